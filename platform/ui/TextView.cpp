/*
 * Wraps a QPlainTextEdit as a multi-line text view and tells a delegate about changes and the end
 * of editing. The widget's textChanged signal leads to widgetChanged, which marks the view as
 * edited, and the next focus loss reports the end once and clears the mark. Text set through
 * setString is kept out of this path by settingText_.
 */
#include "platform/ui/TextView.h"

#include "platform/ui/GraphicsContextPrivate.h"
#include "platform/ui/ViewPrivate.h"

#include <QPlainTextEdit>
#include <QScrollBar>

namespace pf {

namespace {
class PlainEdit : public ui::Hosted<QPlainTextEdit> {
public:
    PlainEdit(View::Impl* d, TextView* t) : Hosted<QPlainTextEdit>(d), owner(t) {}
    TextView* owner;

protected:
    void focusOutEvent(QFocusEvent* e) override {
        QPlainTextEdit::focusOutEvent(e);
        owner->widgetFocusLost();
    }
};
QPlainTextEdit* edit(const View* v) { return qobject_cast<QPlainTextEdit*>(ui::widgetOf(v)); }
} // namespace

TextView::TextView(const Rect& frame) : View(frame, std::make_unique<View::Impl>(true)) {
    auto* e = new PlainEdit(impl(), this);
    QObject::connect(e, &QPlainTextEdit::textChanged, [this] { widgetChanged(); });
    View::Impl::replaceWidget(this, e, true);
}

std::string TextView::string() const {
    auto* e = edit(this);
    return e ? e->toPlainText().toStdString() : std::string();
}

void TextView::setString(const std::string& s) {
    // textChanged also fires for setPlainText, so the flag must surround the call. An edit already
    // pending in edited_ stays pending.
    settingText_ = true;
    if (auto* e = edit(this)) e->setPlainText(QString::fromStdString(s));
    settingText_ = false;
}

void TextView::setEditable(bool on) {
    editable_ = on;
    if (auto* e = edit(this)) e->setReadOnly(!on);
}

void TextView::setSelectable(bool on) {
    selectable_ = on;
    // The flags depend on editable_ at the time of the call. Switching selection off also stops
    // typing, though editable_ keeps its value.
    if (auto* e = edit(this))
        e->setTextInteractionFlags(on ? (editable_ ? Qt::TextEditorInteraction : Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard)
                                      : Qt::NoTextInteraction);
}

void TextView::setHasVerticalScroller(bool on) {
    if (auto* e = edit(this)) e->setVerticalScrollBarPolicy(on ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
}

void TextView::setHasHorizontalScroller(bool on) {
    if (auto* e = edit(this)) e->setHorizontalScrollBarPolicy(on ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
}

void TextView::setFont(const Font& f) {
    if (auto* e = edit(this)) e->setFont(toQFont(f));
}

void TextView::setTextColor(const Color& c) { setPaletteColor(edit(this), QPalette::Text, c); }

void TextView::setBackgroundColor(const Color& c) { setPaletteColor(edit(this), QPalette::Base, c); }

// Off removes the frame as well as the fill; the viewport is a separate widget from the frame and
// has its own fill setting.
void TextView::setDrawsBackground(bool on) {
    if (auto* e = edit(this)) {
        e->setFrameShape(on ? QFrame::StyledPanel : QFrame::NoFrame);
        e->viewport()->setAutoFillBackground(on);
        e->setStyleSheet(on ? QString() : QStringLiteral("QPlainTextEdit { background: transparent; }"));
    }
}

void TextView::insertText(const std::string& s) {
    // Counts as an edit, unlike setString: the delegate hears the change, and the next focus loss
    // reports the end.
    if (auto* e = edit(this); e && editable_) e->insertPlainText(QString::fromStdString(s));
}

void TextView::scrollToEnd() {
    if (auto* e = edit(this)) e->verticalScrollBar()->setValue(e->verticalScrollBar()->maximum());
}

void TextView::widgetChanged() {
    if (settingText_) return;
    edited_ = true;
    if (delegate_) delegate_->textDidChange(*this);
}

void TextView::widgetFocusLost() {
    // Losing focus without a change since the last report is silent. The reason for the loss is
    // not examined, so switching windows also ends editing.
    if (!edited_) return;
    edited_ = false;
    if (delegate_) delegate_->textDidEndEditing(*this);
}

bool TextView::respondsToAction(const std::string& a) const {
    return a == "copy:" || a == "selectAll:" || (editable_ && (a == "cut:" || a == "paste:"));
}

bool TextView::performAction(const std::string& a, Object*) {
    auto* e = edit(this);
    if (!e || !respondsToAction(a)) return false;
    // Cut and paste reach the delegate through textChanged, so no comparison of texts is needed
    // afterwards.
    ui::performEditAction(e, a);
    return true;
}

} // namespace pf
