/*
 * Shows progress as a QProgressBar or as a spinner drawn by hand. Setters store their value and
 * call sync(), which derives the bar's range, value and visibility from the fields. While
 * animating, a timer advances phase_ and asks for a redraw, and draw() turns the phase into the
 * shading of the spokes.
 */
#include "platform/ui/ProgressIndicator.h"

#include "platform/ui/GraphicsContext.h"
#include "platform/ui/ViewPrivate.h"

#include <QProgressBar>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace pf {

struct ProgressIndicator::Spin {
    QTimer timer;
};

namespace {
QProgressBar* bar(const View* v) { return qobject_cast<QProgressBar*>(ui::widgetOf(v)); }
constexpr int kSteps = 10000;
} // namespace

ProgressIndicator::ProgressIndicator(const Rect& frame, ProgressIndicatorStyle style)
    : View(frame), style_(style), spin_(std::make_shared<Spin>()) {
    spin_->timer.setInterval(80);
    QObject::connect(&spin_->timer, &QTimer::timeout, [this] {
        // Twelve phases of 80 ms make one turn in about a second (960 ms).
        phase_ = (phase_ + 1) % 12;
        setNeedsDisplay();
    });
    setStyle(style);
}

void ProgressIndicator::setStyle(ProgressIndicatorStyle s) {
    style_ = s;
    // The widget is swapped only when its kind differs, so setting the same style again keeps it.
    if (s == ProgressIndicatorStyle::Bar && !bar(this)) {
        auto* b = new ui::Hosted<QProgressBar>(impl());
        b->setTextVisible(false);
        View::Impl::replaceWidget(this, b, true);
    } else if (s == ProgressIndicatorStyle::Spinning && bar(this)) {
        View::Impl::replaceWidget(this, new ui::ViewWidget(impl()), false);
    }
    sync();
}

void ProgressIndicator::setIndeterminate(bool on) {
    indeterminate_ = on;
    sync();
}

void ProgressIndicator::setDoubleValue(double v) {
    // std::clamp requires its low bound not to exceed the high one, so the limits are ordered
    // first.
    value_ = std::clamp(v, std::min(min_, max_), std::max(min_, max_));
    sync();
}

void ProgressIndicator::startAnimation() {
    animating_ = true;
    spin_->timer.start();
    sync();
}

void ProgressIndicator::stopAnimation() {
    animating_ = false;
    spin_->timer.stop();
    sync();
}

void ProgressIndicator::sync() {
    if (auto* b = bar(this)) {
        // A range of 0 to 0 is Qt's busy display.
        if (indeterminate_ && animating_) b->setRange(0, 0);
        else {
            b->setRange(0, kSteps);
            double span = max_ - min_;
            // Scales to whole steps: 25 within 0 to 100 gives 2500 of 10000. Equal limits give 0,
            // avoiding a division by zero.
            b->setValue(indeterminate_ ? 0 : span != 0 ? int(std::lround((value_ - min_) / span * kSteps)) : 0);
        }
    }
    if (auto* w = ui::widgetOf(this)) {
        bool show = animating_ || displayedWhenStopped_ || (style_ == ProgressIndicatorStyle::Bar && !indeterminate_);
        // Qt would open a widget without a parent as a window of its own, so it is shown only once
        // it has a superview or window.
        w->setVisible(!isHidden() && show && (superview() || window()));
    }
    setNeedsDisplay();
}

void ProgressIndicator::draw(const Rect& dirty) {
    if (style_ == ProgressIndicatorStyle::Bar) return View::draw(dirty);
    auto* c = GraphicsContext::current();
    if (!c || !animating_) return;
    Rect b = bounds();
    double r = std::min(b.width(), b.height()) / 2;
    for (int i = 0; i < 12; ++i) {
        double a = (i * 30.0) * M_PI / 180.0;
        // The spoke at phase_ is darkest. At phase 3, spoke 3 gets white 0.2, spoke 4 gets 0.25
        // and spoke 2 gets 0.75.
        double shade = ((i - phase_ + 12) % 12) / 12.0;
        c->setStrokeColor(Color::colorWithCalibratedWhite(0.2 + 0.6 * shade));
        BezierPath spoke;
        spoke.moveToPoint(Point{b.midX() + std::cos(a) * r * 0.45, b.midY() + std::sin(a) * r * 0.45});
        spoke.lineToPoint(Point{b.midX() + std::cos(a) * r * 0.9, b.midY() + std::sin(a) * r * 0.9});
        spoke.setLineWidth(std::max(1.0, r / 6));
        c->strokePath(spoke);
    }
}

} // namespace pf
