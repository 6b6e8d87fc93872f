/*
 * Places a small text label over a scroll view and removes it after a pause. Each showText call
 * updates, positions and attaches the label, then calls hideWindow(true), which restarts the
 * countdown. The label object is made on first use and kept for later calls, even while it is off
 * screen.
 */
#include "sdk/thumbnails/TevKV3ScrollPopUpWindowController.h"

#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextField.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr double kMargin = 6, kHeight = 24;
}

TevKV3ScrollPopUpWindowController::TevKV3ScrollPopUpWindowController() = default;

TevKV3ScrollPopUpWindowController::~TevKV3ScrollPopUpWindowController() {
    if (timer_) timer_->invalidate();
    if (label_) label_->removeFromSuperview();
}

void TevKV3ScrollPopUpWindowController::showText_inScrollView_position(const std::string& text, pf::ScrollView& scroll,
                                                                       double position) {
    if (!label_) {
        label_ = std::make_shared<pf::TextField>(pf::Rect(0, 0, 100, kHeight));
        label_->setEditable(false);
        label_->setBezeled(false);
        label_->setBordered(false);
        label_->setDrawsBackground(true);
        label_->setBackgroundColor(pf::Color::colorWithCalibratedWhite(0.15, 0.85));
        label_->setTextColor(pf::Color::whiteColor());
        label_->setAlignment(pf::TextAlignment::Center);
        label_->setFont(pf::Font::boldSystemFontOfSize(13));
    }
    label_->setStringValue(text);
    const pf::Size size = label_->font().sizeOfString(text);
    const double w = std::ceil(size.width) + 20;
    const pf::Rect bounds = scroll.bounds();
    // The label sits left of the scroller with a margin between them; in a very narrow view the
    // left margin wins when the frame is set.
    const double x = bounds.width() - pf::ScrollView::scrollerWidth() - kMargin - w;
    // The travel leaves out the label's height and both margins. In a 400 high view it is 400 - 24
    // - 12 = 364, so position 0.25 gives 6 + 91 = 97 from the top. Unflipped, that is y = 400 - 97
    // - 24 = 279.
    const double room = std::max(0.0, bounds.height() - kHeight - 2 * kMargin);
    const double down = kMargin + room * std::clamp(position, 0.0, 1.0);
    const double y = scroll.isFlipped() ? down : bounds.height() - down - kHeight;
    label_->setFrame(pf::Rect(std::max(kMargin, x), y, w, kHeight));
    // The same label may still hang in another scroll view, so it is taken out there before it is
    // added here.
    if (label_->superview() != &scroll) {
        label_->removeFromSuperview();
        scroll.addSubview(label_);
    }
    label_->setHidden(false);
    hideWindow(true);
}

void TevKV3ScrollPopUpWindowController::hideWindow(bool animate) {
    // The earlier timer has to go first, or it would remove the label before the new delay is
    // over.
    if (timer_) timer_->invalidate();
    timer_.reset();
    if (!label_) return;
    if (!animate) {
        label_->removeFromSuperview();
        return;
    }
    // The timer's block holds the label weakly and doesn't touch this controller, so it doesn't
    // keep the label alive.
    std::weak_ptr<pf::TextField> weak = label_;
    timer_ = pf::Timer::scheduledTimerWithTimeInterval_target_repeats(
        kHideDelay, nullptr,
        [weak](pf::Timer&) {
            if (auto l = weak.lock()) l->removeFromSuperview();
        },
        false);
}

bool TevKV3ScrollPopUpWindowController::isShown() const { return label_ && label_->superview() && !label_->isHidden(); }

std::string TevKV3ScrollPopUpWindowController::text() const { return label_ ? label_->stringValue() : std::string(); }
