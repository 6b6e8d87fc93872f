/*
 * Wraps a QLineEdit as a Control and turns its signals, keys and focus changes into editing
 * sessions reported to a delegate. User edits arrive in widgetTextEdited, which either puts back
 * accepted_ when the formatter refuses the text, or records the new text, opens a session through
 * editing_ and reports the change. Return, Escape and focus loss close the session in
 * endEditingWithMovement, which may also send the action. Editable, selectable, frame and
 * background flags reach the widget through applyStyle.
 */
#include "platform/ui/TextField.h"

#include "platform/ui/GraphicsContextPrivate.h"
#include "platform/ui/ViewPrivate.h"
#include "platform/ui/Window.h"

#include <QFocusEvent>
#include <QLineEdit>

#include <algorithm>

namespace pf {

namespace {

class LineEdit : public ui::Hosted<QLineEdit> {
public:
    LineEdit(View::Impl* d, TextField* f) : Hosted<QLineEdit>(d), field(f) {}
    TextField* field;

protected:
    void focusOutEvent(QFocusEvent* e) override {
        QLineEdit::focusOutEvent(e);
        int movement = e->reason() == Qt::TabFocusReason ? TabTextMovement
                     : e->reason() == Qt::BacktabFocusReason ? BacktabTextMovement : OtherTextMovement;
        // Switching windows or opening a popup such as the context menu leaves the session open,
        // so coming back continues the same edit.
        if (e->reason() != Qt::ActiveWindowFocusReason && e->reason() != Qt::PopupFocusReason)
            field->widgetFocusLost(movement);
    }
    void keyPressEvent(QKeyEvent* e) override {
        // Return is consumed here rather than passed to QLineEdit. Selecting the text afterwards
        // lets the next typing replace it.
        if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && !isReadOnly()) {
            field->endEditingWithMovement(ReturnTextMovement);
            selectAll();
            return;
        }
        if (e->key() == Qt::Key_Escape && !isReadOnly() && field->isEditing()) {
            // The key still travels (a dialog's cancel button may take it).
            field->endEditingWithMovement(CancelTextMovement);
        }
        Hosted<QLineEdit>::keyPressEvent(e);
    }
};

// Null when the view has no widget or one of another class, so test the result before using it.
QLineEdit* edit(const View* v) { return qobject_cast<QLineEdit*>(ui::widgetOf(v)); }

} // namespace

TextField::TextField(const Rect& frame) : TextField(frame, false) {}

TextField::TextField(const Rect& frame, bool secure) : Control(frame, std::make_unique<View::Impl>(true)) {
    auto* e = new LineEdit(impl(), this);
    if (secure) e->setEchoMode(QLineEdit::Password);
    // textEdited fires for user edits but not for setText, so setStringValue does not open a
    // session or notify the delegate.
    QObject::connect(e, &QLineEdit::textEdited, [this](const QString& t) { widgetTextEdited(t.toStdString()); });
    // The widget must be in place before applyStyle, which finds it through edit() and does
    // nothing without one.
    View::Impl::replaceWidget(this, e, true);
    applyStyle();
}

std::shared_ptr<TextField> TextField::labelWithString(const std::string& s) {
    auto f = std::make_shared<TextField>(Rect());
    f->setEditable(false);
    f->setSelectable(false);
    f->setBezeled(false);
    f->setDrawsBackground(false);
    f->setStringValue(s);
    Size sz = f->font().sizeOfString(s);
    // Leaves room around the measured text: a string measuring 40 by 14 gives a 46 by 18 label.
    f->setFrameSize(Size{sz.width + 6, sz.height + 4});
    return f;
}

std::string TextField::stringValue() const {
    auto* e = edit(this);
    return e ? e->text().toStdString() : std::string();
}

void TextField::setStringValue(const std::string& s) {
    if (auto* e = edit(this)) {
        e->setText(QString::fromStdString(s));
        // setText leaves the cursor at the end; moving it to the start shows the beginning of a
        // long text.
        e->setCursorPosition(0);
    }
    // Text set by code bypasses the formatter and becomes what a later refused edit falls back to.
    accepted_ = s;
    Control::setStringValue(s);
}

// With a formatter the value is parsed from the current text on each call, and text that does not
// parse gives an empty Value.
Value TextField::objectValue() const {
    if (formatter_) {
        if (auto v = formatter_->objectValueForString(stringValue())) return *v;
        return Value();
    }
    return Control::objectValue();
}

void TextField::setObjectValue(const Value& v) {
    if (formatter_) return setStringValue(formatter_->stringForObjectValue(v));
    Control::setObjectValue(v);
}

void TextField::setFont(const Font& f) { Control::setFont(f); }

void TextField::setAlignment(TextAlignment a) {
    Control::setAlignment(a);
    if (auto* e = edit(this))
        e->setAlignment(a == TextAlignment::Right ? Qt::AlignRight : a == TextAlignment::Center ? Qt::AlignHCenter : Qt::AlignLeft);
}

// Turning editing on also turns selection on, but turning it off leaves selection as it was, so a
// plain label has to switch off both.
void TextField::setEditable(bool on) {
    editable_ = on;
    if (on) selectable_ = true;
    applyStyle();
}

void TextField::setSelectable(bool on) {
    selectable_ = on;
    applyStyle();
}

void TextField::setBezeled(bool on) {
    bezeled_ = on;
    applyStyle();
}

void TextField::setBordered(bool on) {
    bordered_ = on;
    applyStyle();
}

void TextField::setDrawsBackground(bool on) {
    drawsBackground_ = on;
    applyStyle();
}

void TextField::setBackgroundColor(const Color& c) { setPaletteColor(edit(this), QPalette::Base, c); }

void TextField::setTextColor(const Color& c) { setPaletteColor(edit(this), QPalette::Text, c); }

void TextField::setPlaceholderString(const std::string& s) {
    placeholder_ = s;
    if (auto* e = edit(this)) e->setPlaceholderText(QString::fromStdString(s));
}

void TextField::applyStyle() {
    auto* e = edit(this);
    if (!e) return;
    e->setReadOnly(!editable_);
    e->setFrame(bezeled_ || bordered_);
    // Editable wins over selectable: an editable field takes focus by Tab or click, a merely
    // selectable one by click alone.
    e->setFocusPolicy(editable_ ? Qt::StrongFocus : selectable_ ? Qt::ClickFocus : Qt::NoFocus);
    if (!editable_ && !selectable_) e->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    e->setStyleSheet(drawsBackground_ ? QString() : QStringLiteral("QLineEdit { background: transparent; }"));
}

void TextField::selectText() {
    if (auto* e = edit(this)) {
        if (Window* w = window()) w->makeFirstResponder(this);
        e->selectAll();
    }
}

// Offsets are UTF-8 bytes while QLineEdit counts UTF-16 units, so each part is converted and
// measured. In "aéb", location 3 and length 1 become start 2 and count 1, selecting "b".
void TextField::setSelectedRange(std::size_t location, std::size_t length) {
    auto* e = edit(this);
    if (!e) return;
    const std::string s = e->text().toStdString();
    // Clamping location first keeps the subtraction below from wrapping around; a location past
    // the end becomes an empty range there.
    location = std::min(location, s.size());
    length = std::min(length, s.size() - location);
    const int start = int(QString::fromStdString(s.substr(0, location)).size());
    const int count = int(QString::fromStdString(s.substr(location, length)).size());
    e->setSelection(start, count);
}

std::pair<std::size_t, std::size_t> TextField::selectedRange() const {
    auto* e = edit(this);
    // Without a selection the answer is the cursor's byte offset with length 0, or {0, 0} without
    // a widget.
    if (!e || !e->hasSelectedText()) return {e ? std::size_t(e->text().left(e->cursorPosition()).toStdString().size()) : 0, 0};
    const QString t = e->text();
    const int start = e->selectionStart();
    return {std::size_t(t.left(start).toStdString().size()), std::size_t(e->selectedText().toStdString().size())};
}

void TextField::widgetTextEdited(const std::string& now) {
    if (reverting_) return;
    // A refused edit changes neither accepted_ nor editing_ and is not reported. If accepted_ is
    // "12" and "12a" is refused, the text returns to "12" and the cursor moves from 3 to 2.
    if (formatter_ && !formatter_->isPartialStringValid(now)) {
        reverting_ = true;
        if (auto* e = edit(this)) {
            int pos = e->cursorPosition();
            e->setText(QString::fromStdString(accepted_));
            e->setCursorPosition(std::min(pos, int(e->text().size())));
        }
        reverting_ = false;
        return;
    }
    // State is updated before the delegate is called, and the first accepted edit reports the
    // beginning of editing before the change itself.
    accepted_ = now;
    Control::setStringValue(now);
    if (!editing_) {
        editing_ = true;
        if (delegate_) delegate_->controlTextDidBeginEditing(*this);
    }
    if (delegate_) delegate_->controlTextDidChange(*this);
    if (auto* sf = dynamic_cast<SearchField*>(this); sf && sf->sendsSearchStringImmediately()) sendAction();
}

void TextField::insertText(const std::string& s) {
    auto* e = edit(this);
    if (!e || !editable_) return;
    e->insert(QString::fromStdString(s)); // reaches widgetTextEdited through the widget's signal
    // Reports the text only if the signal has not already done so; after a refusal it equals
    // accepted_ again, so nothing is sent twice.
    if (e->text().toStdString() != accepted_) widgetTextEdited(e->text().toStdString());
}

void TextField::endEditingWithMovement(int movement) {
    // Holds the field alive in case the delegate drops the last reference to it before sendAction
    // runs.
    auto keep = weak_from_this().lock();
    bool was = editing_;
    // Cleared before the delegate is called, so a focus loss caused by that call does not end the
    // same session again.
    editing_ = false;
    if (was && delegate_) delegate_->controlTextDidEndEditing(*this, movement);
    // Return sends the action even when nothing was edited; other movements need both an open
    // session and sendsOnEnd_.
    if (movement == ReturnTextMovement || (was && sendsOnEnd_)) sendAction();
}

void TextField::widgetFocusLost(int movement) {
    if (editing_) endEditingWithMovement(movement);
}

bool TextField::respondsToAction(const std::string& a) const {
    return a == "copy:" || a == "selectAll:" || (editable_ && (a == "cut:" || a == "paste:" || a == "delete:"));
}

bool TextField::performAction(const std::string& a, Object*) {
    auto* e = edit(this);
    if (!e || !respondsToAction(a)) return false;
    if (a == "delete:") e->del();
    else ui::performEditAction(e, a);
    // Catches changes the widget did not announce through textEdited; copying or selecting leaves
    // the text equal to accepted_ and reports nothing.
    if (e->text().toStdString() != accepted_) widgetTextEdited(e->text().toStdString());
    return true;
}

SearchField::SearchField(const Rect& frame) : TextField(frame) {
    if (auto* e = edit(this)) e->setClearButtonEnabled(true);
}

} // namespace pf
