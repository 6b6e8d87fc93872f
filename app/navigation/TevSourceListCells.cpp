/*
 * Draws the spinner as twelve small squares on a circle and makes the image cells for the done and
 * warning marks. Starting the spinner sets a repeating timer that advances phase_ and asks the
 * view to redraw; the drawing then turns the circle by that phase.
 */
#include "app/navigation/TevSourceListCells.h"

#include "platform/ui/GraphicsContext.h"
#include "platform/ui/View.h"
#include "sdk/ui/ZRSkin.h"

#include <cmath>

std::shared_ptr<TevSourceListProgressCell> TevSourceListProgressCell::progressIndicatorCellType2() {
    return std::make_shared<TevSourceListProgressCell>();
}

// The timer's callback holds a plain this pointer, so the timer must be invalidated before the
// cell goes away.
TevSourceListProgressCell::~TevSourceListProgressCell() { stopAnimation(); }

// Stopping first means that a second start replaces the running timer instead of adding another.
void TevSourceListProgressCell::startAnimationWithView(pf::View* view) {
    stopAnimation();
    // The view is held weakly: a table closed with its window while the cell still turns is not drawn.
    if (view) view_ = view->weak_from_this();
    timer_ = pf::Timer::scheduledTimerWithTimeInterval_target_repeats(0.1, nullptr, [this](pf::Timer&) {
        // Twelve steps of 0.1 seconds make one full turn in about 1.2 seconds.
        phase_ = (phase_ + 1) % 12;
        if (auto v = std::static_pointer_cast<pf::View>(view_.lock())) v->setNeedsDisplay();
    }, true);
}

void TevSourceListProgressCell::stopAnimation() {
    if (timer_) timer_->invalidate();
    timer_.reset();
    view_.reset();
}

void TevSourceListProgressCell::drawWithFrame_inView(const pf::Rect& frame, pf::View&) {
    auto* c = pf::GraphicsContext::current();
    if (!c) return;
    double r = std::min(frame.width(), frame.height()) * 0.35;
    double cx = frame.midX(), cy = frame.midY();
    for (int i = 0; i < 12; ++i) {
        double a = (i + phase_) * M_PI / 6;
        // Opacity climbs from 0.2 at i = 0 to 1 at i = 11. With phase_ 3, the brightest square has
        // the angle 14 * 30 = 420 degrees, which is 60.
        double alpha = 0.2 + 0.8 * double(i) / 11;
        c->setFillColor(pf::Color::colorWithCalibratedWhite(0.45, alpha));
        c->fillRect(pf::Rect{cx + std::cos(a) * r - 1, cy + std::sin(a) * r - 1, 2, 2});
    }
}

namespace {
pf::CellRef markCell(const char* key) {
    auto skin = ZRSkin::currentSkin();
    auto img = skin ? skin->imageForSkinKey(key) : nullptr;
    // A missing skin or image gives a null cell, so callers must allow for null.
    if (!img) return nullptr;
    auto cell = std::make_shared<pf::ImageCell>();
    cell->setImage(img);
    cell->setAlignment(pf::TextAlignment::Center);
    return cell;
}
} // namespace

pf::CellRef TevSourceListCompleteIconCell() { return markCell("TEV_IDI_SOURCE_LIST_PROGRESS_COMPLETE_OFF_NORMAL"); }
pf::CellRef TevSourceListWarningIconCell() { return markCell("TEV_IDI_SOURCE_LIST_ERROR_OFF_NORMAL"); }
