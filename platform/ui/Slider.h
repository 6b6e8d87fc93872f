// Slider and Stepper: a value within a range, moved by the user.
//
// Values are clamped to [minValue, maxValue]. The slider sends its action when
// the user lets go (or while dragging when continuous); tick marks can hold the
// value to them. The stepper moves by its increment, wrapping when valueWraps.
#pragma once

#include "platform/ui/Control.h"

namespace pf {

class Slider : public Control {
public:
    explicit Slider(const Rect& frame = Rect());
    std::string className() const override { return "Slider"; }

    double minValue() const { return min_; }
    void setMinValue(double v);
    double maxValue() const { return max_; }
    void setMaxValue(double v);
    double doubleValue() const override { return value_; }
    void setDoubleValue(double v) override;
    int intValue() const override { return int(value_); }
    void setIntValue(int v) override { setDoubleValue(v); }
    std::string stringValue() const override;
    void setStringValue(const std::string& s) override;
    Value objectValue() const override { return Value(value_); }
    void setObjectValue(const Value& v) override { setDoubleValue(v.realValue()); }
    bool isVertical() const;
    int numberOfTickMarks() const { return ticks_; }
    void setNumberOfTickMarks(int n);
    bool allowsTickMarkValuesOnly() const { return tickOnly_; }
    void setAllowsTickMarkValuesOnly(bool on) { tickOnly_ = on; }
    double tickMarkValueAtIndex(int i) const;
    double closestTickMarkValueToValue(double v) const;

    // The user moved the knob to v (continuous: during the drag).
    void userMoved(double v, bool finished);

private:
    void sync();
    double min_ = 0, max_ = 1, value_ = 0;
    int ticks_ = 0;
    bool tickOnly_ = false;
    bool syncing_ = false;
};

class Stepper : public Control {
public:
    explicit Stepper(const Rect& frame = Rect());
    std::string className() const override { return "Stepper"; }

    double minValue() const { return min_; }
    void setMinValue(double v) { min_ = v; setDoubleValue(value_); }
    double maxValue() const { return max_; }
    void setMaxValue(double v) { max_ = v; setDoubleValue(value_); }
    double increment() const { return increment_; }
    void setIncrement(double v) { increment_ = v; }
    bool valueWraps() const { return wraps_; }
    void setValueWraps(bool on) { wraps_ = on; }
    bool autorepeat() const { return autorepeat_; }
    void setAutorepeat(bool on) { autorepeat_ = on; }
    double doubleValue() const override { return value_; }
    void setDoubleValue(double v) override;
    int intValue() const override { return int(value_); }
    void setIntValue(int v) override { setDoubleValue(v); }
    std::string stringValue() const override;
    void setStringValue(const std::string& s) override;
    Value objectValue() const override { return Value(value_); }
    void setObjectValue(const Value& v) override { setDoubleValue(v.realValue()); }

    // One click on the up (true) or down arrow.
    void stepUp(bool up);
    void draw(const Rect& dirty) override;
    void mouseDown(Event& e) override;

private:
    double min_ = 0, max_ = 59, value_ = 0, increment_ = 1;
    bool wraps_ = true, autorepeat_ = true;
};

} // namespace pf
