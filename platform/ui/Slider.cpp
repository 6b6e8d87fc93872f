/*
 * Keeps a number within a range and lets the user change it, through a hosted QSlider or a drawn
 * pair of arrows. The slider maps its range onto integer positions from 0 to kSteps: user moves go
 * through userMoved into the value, and sync writes the value back to the knob. The syncing_ flag
 * keeps that write from being taken for another user move. The stepper has no Qt control of its
 * own; it draws itself and turns clicks into steps.
 */
#include "platform/ui/Slider.h"

#include "platform/ui/ViewPrivate.h"

#include <QSlider>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace pf {

namespace {
constexpr int kSteps = 100000; // resolution of the Qt slider
QSlider* qslider(const View* v) { return qobject_cast<QSlider*>(ui::widgetOf(v)); }
// Whole numbers take the integer form, so 1000000 does not come out as "1e+06"; 2.5 stays "2.5".
std::string numberString(double v) {
    char buf[64];
    auto r = std::floor(v) == v ? std::to_chars(buf, buf + sizeof buf, static_cast<long long>(v)) : std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}
// Reads a leading number and ignores the rest: "12abc" gives 12. Text without a number at its very
// start, a leading space included, gives 0.
double parse(const std::string& s) {
    double v = 0;
    std::from_chars(s.data(), s.data() + s.size(), v);
    return v;
}
} // namespace

RangedControl::RangedControl(const Rect& frame, double min, double max) : Control(frame), min_(min), max_(max) {}
RangedControl::RangedControl(const Rect& frame, std::unique_ptr<Impl> impl, double min, double max)
    : Control(frame, std::move(impl)), min_(min), max_(max) {}

// Setting the value again clamps it to the new range and refreshes the control.
void RangedControl::setMinValue(double v) {
    min_ = v;
    setDoubleValue(value_);
}

void RangedControl::setMaxValue(double v) {
    max_ = v;
    setDoubleValue(value_);
}

void RangedControl::setDoubleValue(double v) {
    // The bounds are sorted first because std::clamp requires them in order, and min_ may be above
    // max_, if only between two setter calls.
    value_ = std::clamp(v, std::min(min_, max_), std::max(min_, max_));
    valueChanged();
}

std::string RangedControl::stringValue() const { return numberString(value_); }
void RangedControl::setStringValue(const std::string& s) { setDoubleValue(parse(s)); }

// ---- Slider

Slider::Slider(const Rect& frame) : RangedControl(frame, std::make_unique<View::Impl>(true), 0, 1) {
    auto* s = new ui::Hosted<QSlider>(impl(), frame.height() > frame.width() ? Qt::Vertical : Qt::Horizontal);
    s->setRange(0, kSteps);
    QObject::connect(s, &QSlider::sliderMoved, [this](int pos) {
        // In a range of 0 to 10, position 25000 gives 2.5.
        if (!syncing_) userMoved(min_ + (max_ - min_) * pos / kSteps, false);
    });
    QObject::connect(s, &QSlider::sliderReleased, [this] {
        if (auto* q = qslider(this)) userMoved(min_ + (max_ - min_) * q->value() / kSteps, true);
    });
    QObject::connect(s, &QSlider::actionTriggered, [this](int action) {
        // Handles keys and clicks in the groove; drags are left to sliderMoved. Qt emits this
        // signal before value() changes, so the new place is read from sliderPosition().
        if (syncing_ || action == QAbstractSlider::SliderMove) return;
        auto* q = qslider(this);
        if (q) userMoved(min_ + (max_ - min_) * q->sliderPosition() / kSteps, true);
    });
    View::Impl::replaceWidget(this, s, true);
    sync();
}

bool Slider::isVertical() const { return frame().height() > frame().width(); }

void Slider::setNumberOfTickMarks(int n) {
    ticks_ = std::max(0, n);
    if (auto* q = qslider(this)) {
        q->setTickPosition(ticks_ ? QSlider::TicksBelow : QSlider::NoTicks);
        // Five marks have four gaps, so the interval is 100000 / 4 = 25000.
        q->setTickInterval(ticks_ > 1 ? kSteps / (ticks_ - 1) : 0);
    }
}

double Slider::tickMarkValueAtIndex(int i) const {
    if (ticks_ <= 1) return min_;
    return min_ + (max_ - min_) * i / (ticks_ - 1);
}

double Slider::closestTickMarkValueToValue(double v) const {
    if (ticks_ <= 0) return v;
    double best = tickMarkValueAtIndex(0);
    // The strict comparison lets the lower index win a tie: with five marks over 0 to 1, 0.125
    // gives 0, not 0.25.
    for (int i = 1; i < ticks_; ++i)
        if (std::abs(tickMarkValueAtIndex(i) - v) < std::abs(best - v)) best = tickMarkValueAtIndex(i);
    return best;
}

void Slider::userMoved(double v, bool finished) {
    if (!isEnabled()) return;
    if (tickOnly_) v = closestTickMarkValueToValue(v);
    // Also moves the knob, through valueChanged and sync, so it snaps to the mark chosen above.
    setDoubleValue(v);
    if (finished || isContinuous()) sendAction();
}

void Slider::sync() {
    auto* q = qslider(this);
    if (!q) return;
    // During a drag, setValue can emit sliderMoved, which would lead back here.
    syncing_ = true;
    double span = max_ - min_;
    q->setValue(span != 0 ? int(std::lround((value_ - min_) / span * kSteps)) : 0);
    syncing_ = false;
}

// ---- Stepper

Stepper::Stepper(const Rect& frame) : RangedControl(frame, 0, 59) {}

// Sets value_ directly, since setDoubleValue would clamp before the wrap could be seen. Wrapping
// goes to the far end without carrying the excess: in 0 to 59 with increment 5, 57 steps up to 0,
// not 3. The action is sent even when the value stays at its limit.
void Stepper::stepUp(bool up) {
    if (!isEnabled()) return;
    double v = value_ + (up ? increment_ : -increment_);
    if (v > max_) v = wraps_ ? min_ : max_;
    if (v < min_) v = wraps_ ? max_ : min_;
    value_ = v;
    setNeedsDisplay();
    sendAction();
}

// The up arrow fills the upper half and the down arrow the lower, the same split that mouseDown
// tests.
void Stepper::draw(const Rect&) {
    auto* c = GraphicsContext::current();
    if (!c) return;
    Rect b = bounds();
    double h = b.height() / 2;
    c->setFillColor(Color::controlColor());
    c->fillRect(b);
    c->setStrokeColor(Color::darkGrayColor());
    c->strokeRect(b.inset(0.5, 0.5));
    c->strokePath([&] {
        BezierPath p;
        p.moveToPoint(Point{b.minX(), b.minY() + h});
        p.lineToPoint(Point{b.maxX(), b.minY() + h});
        return p;
    }());
    Color arrow = isEnabled() ? Color::controlTextColor() : Color::disabledControlTextColor();
    c->setFillColor(arrow);
    double cx = b.midX(), w = std::min(b.width() * 0.5, 8.0);
    BezierPath up, down;
    up.moveToPoint(Point{cx - w / 2, b.minY() + h + h * 0.3});
    up.lineToPoint(Point{cx + w / 2, b.minY() + h + h * 0.3});
    up.lineToPoint(Point{cx, b.maxY() - h * 0.3});
    up.closePath();
    down.moveToPoint(Point{cx - w / 2, b.minY() + h - h * 0.3});
    down.lineToPoint(Point{cx + w / 2, b.minY() + h - h * 0.3});
    down.lineToPoint(Point{cx, b.minY() + h * 0.3});
    down.closePath();
    c->fillPath(up);
    c->fillPath(down);
}

void Stepper::mouseDown(Event& e) {
    Point p = convertPoint_fromView(e.locationInWindow, nullptr);
    // A click exactly on the dividing line counts as up.
    stepUp(p.y >= bounds().midY());
}

} // namespace pf
