// ProgressIndicator: a bar (determinate or not) or a spinner.
//
// A determinate bar shows doubleValue within [minValue, maxValue]; an
// indeterminate one and a spinner animate between startAnimation and stopAnimation.
#pragma once

#include "platform/ui/View.h"

namespace pf {

enum class ProgressIndicatorStyle { Bar = 0, Spinning = 1 };

class ProgressIndicator : public View {
public:
    explicit ProgressIndicator(const Rect& frame = Rect(), ProgressIndicatorStyle style = ProgressIndicatorStyle::Bar);
    std::string className() const override { return "ProgressIndicator"; }

    ProgressIndicatorStyle style() const { return style_; }
    void setStyle(ProgressIndicatorStyle s);
    bool isIndeterminate() const { return indeterminate_; }
    void setIndeterminate(bool on);
    double minValue() const { return min_; }
    void setMinValue(double v) { min_ = v; sync(); }
    double maxValue() const { return max_; }
    // Set the limits before the value: setDoubleValue() clamps against those in force, so 250
    // given while the maximum is still 100 is stored as 100.
    void setMaxValue(double v) { max_ = v; sync(); }
    double doubleValue() const { return value_; }
    void setDoubleValue(double v);
    // Stops at the limits, since it goes through setDoubleValue().
    void incrementBy(double d) { setDoubleValue(value_ + d); }
    void startAnimation();
    void stopAnimation();
    bool isAnimating() const { return animating_; }
    bool isDisplayedWhenStopped() const { return displayedWhenStopped_; }
    void setDisplayedWhenStopped(bool on) { displayedWhenStopped_ = on; sync(); }
    void draw(const Rect& dirty) override;

    struct Spin;

private:
    void sync();
    ProgressIndicatorStyle style_;
    double min_ = 0, max_ = 100, value_ = 0;
    // Indeterminate is the default, so a bar shows its value only after setIndeterminate(false).
    bool indeterminate_ = true, animating_ = false, displayedWhenStopped_ = true;
    // Which of the twelve spokes is darkest, 0 to 11.
    int phase_ = 0;
    // A shared_ptr can be destroyed where Spin is incomplete, so this header needs no Qt timer.
    // Destroying the timer also ends the callback that uses this view.
    std::shared_ptr<Spin> spin_;
};

} // namespace pf
