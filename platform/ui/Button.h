// Button: push, toggle, check-box and radio buttons.
//
// A push button sends its action when clicked; a toggle or check box flips its
// state (on/off, or through mixed when allowed) and then sends it. A radio
// button turns on when clicked; radio groups are a Matrix. performClick works as
// a click does, and does nothing on a disabled button.
#pragma once

#include "platform/ui/Control.h"
#include "platform/ui/Image.h"
#include "platform/ui/MenuItem.h"

namespace pf {

enum class ButtonType { MomentaryPushIn, PushOnPushOff, Toggle, Switch, Radio, MomentaryChange };

class Button : public Control {
public:
    explicit Button(const Rect& frame = Rect(), ButtonType type = ButtonType::MomentaryPushIn);
    std::string className() const override { return "Button"; }

    ButtonType buttonType() const { return type_; }
    void setButtonType(ButtonType t);
    std::string title() const override { return title_; }
    void setTitle(const std::string& t) override;
    std::string stringValue() const override { return title_; }
    void setStringValue(const std::string& s) override { setTitle(s); }
    const std::string& alternateTitle() const { return alternateTitle_; }
    void setAlternateTitle(const std::string& t) { alternateTitle_ = t; refresh(); }
    ImageRef image() const { return image_; }
    void setImage(ImageRef img);
    ImageRef alternateImage() const { return alternateImage_; }
    void setAlternateImage(ImageRef img) { alternateImage_ = std::move(img); refresh(); }
    bool isBordered() const { return bordered_; }
    void setBordered(bool on);
    bool allowsMixedState() const { return allowsMixed_; }
    void setAllowsMixedState(bool on) { allowsMixed_ = on; }
    const std::string& keyEquivalent() const { return keyEquivalent_; }
    void setKeyEquivalent(const std::string& k) { keyEquivalent_ = k; }

    int state() const { return state_; }
    void setState(int s);
    int intValue() const override { return type_ == ButtonType::MomentaryPushIn ? Control::intValue() : state_; }
    void setIntValue(int v) override { setState(v); }
    double doubleValue() const override { return state_; }
    void setDoubleValue(double v) override { setState(int(v)); }
    Value objectValue() const override { return Value(state_); }
    void setObjectValue(const Value& v) override { setState(int(v.integerValue())); }

    void performClick();
    // Called by the widget when the user clicked.
    void userClicked();

    bool isHighlighted() const;

protected:
    void refresh();

private:
    void makeWidget();
    ButtonType type_;
    std::string title_, alternateTitle_, keyEquivalent_;
    ImageRef image_, alternateImage_;
    int state_ = OffState;
    bool bordered_ = true;
    bool allowsMixed_ = false;
};

} // namespace pf
