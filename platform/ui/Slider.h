// Slider and Stepper: a value within a range, moved by the user.
//
// Values are clamped to [minValue, maxValue]. The slider sends its action when
// the user lets go (or while dragging when continuous); tick marks can hold the
// value to them. The stepper moves by its increment, wrapping when valueWraps.
#pragma once

#include "platform/ui/Control.h"

namespace pf {

// What the slider and the stepper share: the range and the clamped value in its
// integer, string and object forms. A changed value calls valueChanged.
class RangedControl : public Control {
public:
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

protected:
    RangedControl(const Rect& frame, double min, double max);
    RangedControl(const Rect& frame, std::unique_ptr<Impl> impl, double min, double max);
    virtual void valueChanged() { setNeedsDisplay(); }
    double min_, max_, value_ = 0;
};

class Slider : public RangedControl {
public:
    explicit Slider(const Rect& frame = Rect());
    std::string className() const override { return "Slider"; }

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
    void valueChanged() override { sync(); }
    void sync();
    int ticks_ = 0;
    bool tickOnly_ = false;
    bool syncing_ = false;
};

class Stepper : public RangedControl {
public:
    explicit Stepper(const Rect& frame = Rect());
    std::string className() const override { return "Stepper"; }

    double increment() const { return increment_; }
    void setIncrement(double v) { increment_ = v; }
    bool valueWraps() const { return wraps_; }
    void setValueWraps(bool on) { wraps_ = on; }
    bool autorepeat() const { return autorepeat_; }
    void setAutorepeat(bool on) { autorepeat_ = on; }

    // One click on the up (true) or down arrow.
    void stepUp(bool up);
    void draw(const Rect& dirty) override;
    void mouseDown(Event& e) override;

private:
    double increment_ = 1;
    bool wraps_ = true, autorepeat_ = true;
};

} // namespace pf
