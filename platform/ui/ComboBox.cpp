/*
 * Backs the control with a QComboBox that owns both the list and the text, so the string stored in
 * the Control base is not used here. A choice from the list and the end of typing both arrive at
 * userChanged(), which sends the action if the control is enabled.
 */
#include "platform/ui/ComboBox.h"

#include "platform/ui/ViewPrivate.h"

#include <QComboBox>
#include <QLineEdit>

namespace pf {

namespace {
QComboBox* combo(const View* v) { return qobject_cast<QComboBox*>(ui::widgetOf(v)); }
} // namespace

ComboBox::ComboBox(const Rect& frame) : Control(frame, std::make_unique<View::Impl>(true)) {
    auto* c = new ui::Hosted<QComboBox>(impl());
    // Must precede the lineEdit() call below: a QComboBox has a line edit only while it is
    // editable.
    c->setEditable(true);
    // Typed text stays out of the list of suggestions.
    c->setInsertPolicy(QComboBox::NoInsert);
    // activated reports choices by the user only, so selectItemAtIndex() changes the item without
    // sending the action.
    QObject::connect(c, QOverload<int>::of(&QComboBox::activated), [this](int) { userChanged(); });
    QObject::connect(c->lineEdit(), &QLineEdit::editingFinished, [this] { userChanged(); });
    View::Impl::replaceWidget(this, c, true);
}

void ComboBox::addItemWithObjectValue(const std::string& s) { combo(this)->addItem(QString::fromStdString(s)); }
void ComboBox::addItemsWithObjectValues(const std::vector<std::string>& items) {
    for (auto& s : items) addItemWithObjectValue(s);
}
void ComboBox::removeAllItems() {
    // clear() also empties the edit field, so what was typed is saved and put back.
    QString keep = combo(this)->currentText();
    combo(this)->clear();
    combo(this)->setEditText(keep);
}
long ComboBox::numberOfItems() const { return combo(this)->count(); }
std::string ComboBox::itemObjectValueAtIndex(long i) const { return combo(this)->itemText(int(i)).toStdString(); }
long ComboBox::indexOfItemWithObjectValue(const std::string& s) const {
    // Gives -1 when nothing matches.
    return combo(this)->findText(QString::fromStdString(s), Qt::MatchExactly);
}
// Works from the text, not the widget's index: typing an item's exact text counts as selecting it,
// and of two equal items the first is reported.
long ComboBox::indexOfSelectedItem() const { return indexOfItemWithObjectValue(stringValue()); }
void ComboBox::selectItemAtIndex(long i) {
    if (i >= 0 && i < numberOfItems()) combo(this)->setCurrentIndex(int(i));
}
void ComboBox::setNumberOfVisibleItems(long n) { combo(this)->setMaxVisibleItems(int(n)); }
bool ComboBox::isEditable() const { return combo(this)->isEditable(); }
void ComboBox::setEditable(bool on) { combo(this)->setEditable(on); }
std::string ComboBox::stringValue() const { return combo(this)->currentText().toStdString(); }
void ComboBox::setStringValue(const std::string& s) {
    // An editable box takes any text. Otherwise the text must be in the list; if it is not, index
    // -1 leaves nothing selected.
    if (isEditable()) combo(this)->setEditText(QString::fromStdString(s));
    else combo(this)->setCurrentIndex(int(indexOfItemWithObjectValue(s)));
}
void ComboBox::userChanged() {
    if (isEnabled()) sendAction();
}

} // namespace pf
