// Control: a view that the user operates, with a value, a tag and a target/action.
//
// Operating the control sends its action: the handler when one is set, else the
// action name to the target (not retained) or, without one, along the responder
// chain. Values are kept as the control shows them; intValue and doubleValue read
// the string form when the control holds text.
#pragma once

#include "platform/ui/Font.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/View.h"

#include <functional>
#include <string>

namespace pf {

class Control : public View {
public:
    explicit Control(const Rect& frame = Rect());
    std::string className() const override { return "Control"; }

    const std::string& action() const { return action_; }
    void setAction(const std::string& a) { action_ = a; }
    Responder* target() const { return target_; }
    void setTarget(Responder* t) { target_ = t; }
    void setHandler(std::function<void(Control&)> h) { handler_ = std::move(h); }
    // Sends the action as the user's operation does; true when someone performed it.
    bool sendAction();

    bool isEnabled() const { return enabled_; }
    virtual void setEnabled(bool on);
    bool isContinuous() const { return continuous_; }
    void setContinuous(bool on) { continuous_ = on; }

    virtual std::string stringValue() const { return string_; }
    virtual void setStringValue(const std::string& s);
    virtual int intValue() const;
    virtual void setIntValue(int v) { setDoubleValue(v); }
    long integerValue() const { return intValue(); }
    void setIntegerValue(long v) { setIntValue(int(v)); }
    virtual double doubleValue() const;
    virtual void setDoubleValue(double v);
    float floatValue() const { return float(doubleValue()); }
    void setFloatValue(float v) { setDoubleValue(v); }
    // The value as a Value (string or number, whichever the control holds).
    virtual Value objectValue() const;
    virtual void setObjectValue(const Value& v);

    const Font& font() const { return font_; }
    virtual void setFont(const Font& f);
    TextAlignment alignment() const { return alignment_; }
    virtual void setAlignment(TextAlignment a) { alignment_ = a; setNeedsDisplay(); }

    std::string title() const override { return stringValue(); }
    void setTitle(const std::string& t) override { setStringValue(t); }
    bool hasTitle() const override { return true; }

    // Forwarded to the widget; subclasses set their own value.
    void takeValueFrom(Control& other) { setObjectValue(other.objectValue()); }

protected:
    Control(const Rect& frame, std::unique_ptr<Impl> impl);
    virtual void enabledChanged() {}

private:
    std::string action_;
    Responder* target_ = nullptr;
    std::function<void(Control&)> handler_;
    std::string string_;
    std::string numberString_;
    double number_ = 0;
    bool holdsNumber_ = false;
    Font font_ = Font::systemFontOfSize(0);
    TextAlignment alignment_ = TextAlignment::Natural;
    bool enabled_ = true;
    bool continuous_ = false;
};

} // namespace pf
