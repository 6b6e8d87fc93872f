// TextField: a one-line text control, editable or a label; SecureTextField hides
// what is typed; SearchField adds a clear button and sends its action as the text changes.
//
// While editing, a formatter refuses texts it finds invalid (the previous text
// stays). Editing ends when the field loses focus or Return is pressed; the
// delegate (not retained) then hears controlTextDidEndEditing with the text
// movement: Return 16, Tab 17, Backtab 18, other 0 (the platform's codes), and
// the action is sent for Return (or on every end when sendsActionOnEndEditing).
#pragma once

#include "platform/ui/Color.h"
#include "platform/ui/Control.h"
#include "platform/ui/Formatter.h"

#include <memory>
#include <utility>

namespace pf {

class TextField;

enum TextMovement { OtherTextMovement = 0, ReturnTextMovement = 0x10, TabTextMovement = 0x11,
                    BacktabTextMovement = 0x12, CancelTextMovement = 0x17 };

class TextFieldDelegate {
public:
    virtual ~TextFieldDelegate() = default;
    virtual void controlTextDidBeginEditing(TextField&) {}
    virtual void controlTextDidChange(TextField&) {}
    virtual void controlTextDidEndEditing(TextField&, int /*textMovement*/) {}
};

class TextField : public Control {
public:
    explicit TextField(const Rect& frame = Rect());
    static std::shared_ptr<TextField> labelWithString(const std::string& s);
    std::string className() const override { return "TextField"; }

    std::string stringValue() const override;
    void setStringValue(const std::string& s) override;
    Value objectValue() const override;
    void setObjectValue(const Value& v) override;
    void setFont(const Font& f) override;
    void setAlignment(TextAlignment a) override;

    bool isEditable() const { return editable_; }
    void setEditable(bool on);
    bool isSelectable() const { return selectable_; }
    void setSelectable(bool on);
    bool isBezeled() const { return bezeled_; }
    void setBezeled(bool on);
    bool isBordered() const { return bordered_; }
    void setBordered(bool on);
    bool drawsBackground() const { return drawsBackground_; }
    void setDrawsBackground(bool on);
    void setBackgroundColor(const Color& c);
    void setTextColor(const Color& c);
    std::string placeholderString() const { return placeholder_; }
    void setPlaceholderString(const std::string& s);
    bool sendsActionOnEndEditing() const { return sendsOnEnd_; }
    void setSendsActionOnEndEditing(bool on) { sendsOnEnd_ = on; }

    std::shared_ptr<Formatter> formatter() const { return formatter_; }
    void setFormatter(std::shared_ptr<Formatter> f) { formatter_ = std::move(f); }
    TextFieldDelegate* delegate() const { return delegate_; }
    void setDelegate(TextFieldDelegate* d) { delegate_ = d; }

    bool acceptsFirstResponder() const override { return editable_ || selectable_; }
    void selectText();
    // The selected part of the text, in bytes of stringValue() (location, length);
    // setting it does not take the focus.
    void setSelectedRange(std::size_t location, std::size_t length);
    std::pair<std::size_t, std::size_t> selectedRange() const;
    bool isEditing() const { return editing_; }
    // Ends editing as the user's key would (Return, Tab ...), telling the delegate.
    void endEditingWithMovement(int movement);
    // Types text at the insertion point as the keyboard does (the formatter applies).
    void insertText(const std::string& s);

    bool respondsToAction(const std::string& action) const override;
    bool performAction(const std::string& action, Object* sender) override;

    // Used by the widget.
    void widgetTextEdited(const std::string& now);
    void widgetFocusLost(int movement);

protected:
    explicit TextField(const Rect& frame, bool secure);

private:
    void applyStyle();
    std::string accepted_;
    std::string placeholder_;
    std::shared_ptr<Formatter> formatter_;
    TextFieldDelegate* delegate_ = nullptr;
    bool editable_ = true, selectable_ = true, bezeled_ = true, bordered_ = false, drawsBackground_ = true;
    bool sendsOnEnd_ = false;
    bool editing_ = false;
    bool reverting_ = false;
};

class SecureTextField : public TextField {
public:
    explicit SecureTextField(const Rect& frame = Rect()) : TextField(frame, true) {}
    std::string className() const override { return "SecureTextField"; }
};

class SearchField : public TextField {
public:
    explicit SearchField(const Rect& frame = Rect());
    std::string className() const override { return "SearchField"; }
    // Sends the action on every change (true) or only when Return is pressed.
    void setSendsSearchStringImmediately(bool on) { immediate_ = on; }
    bool sendsSearchStringImmediately() const { return immediate_; }

private:
    bool immediate_ = true;
};

} // namespace pf
