/*
 * Holds a control's value as text, remembers the number that text was made from, and forwards the
 * enabled state and font to the native widget if there is one. Reading and writing go through the
 * virtual stringValue() and setStringValue(), so a subclass that keeps its text elsewhere still
 * gets the number conversions.
 */
#include "platform/ui/Control.h"

#include "platform/ui/Application.h"
#include "platform/ui/GraphicsContextPrivate.h"
#include "platform/ui/ViewPrivate.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace pf {

Control::Control(const Rect& frame) : View(frame) {}
Control::Control(const Rect& frame, std::unique_ptr<Impl> impl) : View(frame, std::move(impl)) {}

bool Control::sendAction() {
    if (!enabled_) return false;
    return ui::sendHandlerOrAction<Control>(*this, handler_, action_, target_);
}

void Control::setEnabled(bool on) {
    // Set before enabledChanged() so that the hook sees the new state.
    enabled_ = on;
    if (auto* w = ui::widgetOf(this)) w->setEnabled(on);
    enabledChanged();
    setNeedsDisplay();
}

void Control::setStringValue(const std::string& s) {
    string_ = s;
    setNeedsDisplay();
}

namespace {
double parseLeadingNumber(const std::string& s) {
    // Leading number of the text, locale-independent; 0 when there is none.
    size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    double v = 0;
    const char* b = s.data() + i;
    const char* e = s.data() + s.size();
    // std::from_chars rejects a leading plus, so it is skipped here: "+12.5 kg" reads as 12.5. A
    // number out of range for a double gives 0.
    if (b < e && *b == '+') ++b;
    auto r = std::from_chars(b, e, v);
    return r.ec == std::errc() ? v : 0.0;
}
std::string formatNumber(double v) {
    char buf[64];
    // Whole numbers below 1e15 are written as integers, since the shortest form of 1000000 would
    // be "1e+06". The rest get the shortest text that reads back as the same double.
    if (std::floor(v) == v && std::abs(v) < 1e15) {
        auto r = std::to_chars(buf, buf + sizeof buf, static_cast<long long>(v));
        return std::string(buf, r.ptr);
    }
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}
} // namespace

// Cuts towards zero: 2.9 gives 2 and -2.9 gives -2.
int Control::intValue() const { return int(std::lround(std::trunc(doubleValue()))); }

double Control::doubleValue() const {
    std::string s = stringValue();
    // The remembered number counts only while the text is still the one made from it. Once the
    // text differs, it is parsed instead, so setStringValue() need not reset anything.
    return holdsNumber_ && s == numberString_ ? number_ : parseLeadingNumber(s);
}

void Control::setDoubleValue(double v) {
    numberString_ = formatNumber(v);
    setStringValue(numberString_);
    number_ = v;
    holdsNumber_ = true;
}

Value Control::objectValue() const {
    std::string s = stringValue();
    return holdsNumber_ && s == numberString_ ? Value(number_) : Value(s);
}

void Control::setObjectValue(const Value& v) {
    if (v.isNumber()) setDoubleValue(v.realValue());
    else if (v.isString()) setStringValue(v.stringValue());
    else setStringValue({});
}

void Control::setFont(const Font& f) {
    font_ = f;
    if (auto* w = ui::widgetOf(this)) w->setFont(toQFont(f));
    setNeedsDisplay();
}

} // namespace pf
