/*
 * Places child views along one axis with gaps for the dividers between them, and turns mouse drags
 * into new sizes. Divider positions are not stored: divider i starts where subview i ends, so the
 * subviews' frames are the only record of the layout. adjustSubviews rescales the shown subviews
 * to fill the view, while layoutInOrder keeps their sizes and only repacks them. A drag runs from
 * mouseDown, which records the divider and the grab offset, through mouseDragged and
 * setPosition_ofDividerAtIndex, which limits the position with constrainedPosition, to mouseUp,
 * which clears the drag.
 */
#include "platform/ui/SplitView.h"

#include "platform/ui/GraphicsContext.h"
#include "platform/ui/ViewPrivate.h"

#include <algorithm>
#include <cmath>

namespace pf {

SplitView::SplitView(const Rect& frame) : View(frame) {
    // Qt reports mouse moves without a pressed button only when tracking is on.
    if (auto* w = ui::widgetOf(this)) w->setMouseTracking(true);
}

double SplitView::dividerThickness() const {
    switch (style_) {
    case SplitViewDividerStyle::Thin: return 1;
    case SplitViewDividerStyle::PaneSplitter: return 10;
    // Thick leaves the switch and takes the 9 below, as would a value outside the enumeration.
    case SplitViewDividerStyle::Thick: break;
    }
    return 9;
}

double SplitView::extent(const View& v) const { return vertical_ ? v.frame().width() : v.frame().height(); }

// Collapsed means hidden and a direct child of this view; null or a view from elsewhere gives
// false.
bool SplitView::isSubviewCollapsed(const View* v) const { return v && v->superview() == this && v->isHidden(); }

void SplitView::setSubview_collapsed(View* v, bool collapsed) {
    if (!v || v->superview() != this) return;
    v->setHidden(collapsed);
    adjustSubviews();
}

// Places the subviews one after the other with their current sizes.
void SplitView::layoutInOrder() {
    double t = dividerThickness(), pos = 0;
    Size s = frame().size;
    for (auto& v : subviews()) {
        // A hidden subview takes no extent, yet the divider after it still advances the position,
        // so the dividers keep their count and order.
        double e = v->isHidden() ? 0 : std::max(0.0, extent(*v));
        if (vertical_) v->setFrame(Rect(pos, 0, e, s.height));
        else v->setFrame(Rect(0, pos, s.width, e));
        pos += e + t;
    }
    setNeedsDisplay();
}

// Scales each shown subview by room / sum. With thickness 9, a length of 309 and two panes of 50
// and 150, the room is 300 and the sum 200, so they become 75 and 225, placed at 0 and 84.
void SplitView::adjustSubviews() {
    const auto& subs = subviews();
    if (subs.empty()) return;
    if (delegate_) delegate_->splitViewWillResizeSubviews(*this);
    double t = dividerThickness();
    double total = vertical_ ? frame().width() : frame().height();
    // There is one divider fewer than there are subviews; a view too small for its dividers leaves
    // a room of 0, not a negative one.
    double room = std::max(0.0, total - t * double(subs.size() - 1));
    double sum = 0;
    int shown = 0;
    for (auto& v : subs)
        if (!v->isHidden()) {
            sum += std::max(0.0, extent(*v));
            ++shown;
        }
    double pos = 0;
    Size s = frame().size;
    for (auto& v : subs) {
        double e = 0;
        // When all shown subviews have no extent there are no proportions to keep, so they share
        // the room equally; this also avoids dividing by zero.
        if (!v->isHidden()) e = sum > 0 ? std::max(0.0, extent(*v)) * room / sum : (shown ? room / shown : 0);
        if (vertical_) v->setFrame(Rect(pos, 0, e, s.height));
        else v->setFrame(Rect(0, pos, s.width, e));
        pos += e + t;
    }
    setNeedsDisplay();
    if (delegate_) delegate_->splitViewDidResizeSubviews(*this);
}

void SplitView::resizeSubviewsWithOldSize(const Size& oldSize) {
    if (delegate_ && delegate_->splitView_resizeSubviewsWithOldSize(*this, oldSize)) return;
    adjustSubviews();
}

// The last subview has no divider after it, so its index, like a negative one, gives 0. A real
// divider can also be at 0, so callers check the index themselves.
double SplitView::positionOfDividerAtIndex(long index) const {
    const auto& subs = subviews();
    if (index < 0 || index + 1 >= long(subs.size())) return 0;
    const View& v = *subs[size_t(index)];
    return vertical_ ? v.frame().maxX() : v.frame().maxY();
}

// Applies the delegate's answers first and the geometry last, so no delegate can push a divider
// over its neighbours. With two panes in a length of 209, thickness 9 and least extents 40 and 60,
// the range is 40 to 140: a proposal of 180 gives 140 and one of 10 gives 40.
double SplitView::constrainedPosition(double proposed, long index) const {
    double p = proposed;
    auto* self = const_cast<SplitView*>(this);
    if (delegate_) {
        if (auto c = delegate_->splitView_constrainSplitPosition_ofSubviewAt(*self, p, index)) p = *c;
        auto mn = delegate_->splitView_constrainMinCoordinate_ofSubviewAt(*self, proposed, index);
        auto mx = delegate_->splitView_constrainMaxCoordinate_ofSubviewAt(*self, proposed, index);
        // The minimum is applied after the maximum, so it wins if the two contradict each other.
        // Both were asked with the original proposal, not with the adjusted p.
        if (mx && p > *mx) p = *mx;
        if (mn && p < *mn) p = *mn;
    }
    // Never past the neighbours' far edges.
    const auto& subs = subviews();
    double t = dividerThickness();
    double lo = index > 0 ? positionOfDividerAtIndex(index - 1) + t : 0;
    double hi;
    if (index + 2 < long(subs.size())) hi = positionOfDividerAtIndex(index + 1) - t;
    else hi = (vertical_ ? frame().width() : frame().height()) - t;
    // Neither shown neighbour below its least extent (a pane of no extent is put away).
    auto least = [&](long i) {
        const View& v = *subs[size_t(i)];
        return i < long(minimumExtents_.size()) && extent(v) > 0 ? minimumExtents_[size_t(i)] : 0.0;
    };
    if (index + 1 < long(subs.size())) {
        const View& a = *subs[size_t(index)];
        const View& b = *subs[size_t(index + 1)];
        lo = std::max(lo, (vertical_ ? a.frame().minX() : a.frame().minY()) + least(index));
        if (!b.isHidden()) hi = std::min(hi, (vertical_ ? b.frame().maxX() : b.frame().maxY()) - t - least(index + 1));
    }
    // std::clamp needs its upper bound not to be below the lower one; when the panes are too small
    // for both limits, lo wins.
    return std::clamp(p, lo, std::max(lo, hi));
}

void SplitView::setPosition_ofDividerAtIndex(double position, long index) {
    const auto& subs = subviews();
    if (index < 0 || index + 1 >= long(subs.size())) return;
    double t = dividerThickness();
    double p = constrainedPosition(position, index);
    View& a = *subs[size_t(index)];
    View& b = *subs[size_t(index + 1)];
    // Both outer edges are read before any resizing, because the two panes trade the space between
    // them. From 0 to 209 with thickness 9 and p at 120, the panes get 120 and 80, and later
    // subviews stay where they are.
    double start = vertical_ ? a.frame().minX() : a.frame().minY();
    double end = vertical_ ? b.frame().maxX() : b.frame().maxY();
    if (b.isHidden()) end = start + extent(a) + t;
    double ea = std::max(0.0, p - start), eb = std::max(0.0, end - (p + t));
    if (delegate_) delegate_->splitViewWillResizeSubviews(*this);
    if (vertical_) {
        a.setFrameSize(Size{ea, a.frame().height()});
        b.setFrameSize(Size{eb, b.frame().height()});
    } else {
        a.setFrameSize(Size{a.frame().width(), ea});
        b.setFrameSize(Size{b.frame().width(), eb});
    }
    // The calls above change only sizes; this moves the second pane's origin to follow the new
    // divider position.
    layoutInOrder();
    if (delegate_) delegate_->splitViewDidResizeSubviews(*this);
}

long SplitView::dividerIndexAtPoint(const Point& p) const {
    // A thin divider is widened to a 4 unit target, half of the excess on each side: one at 100
    // with thickness 1 is hit from 98.5 up to, but not including, 102.5.
    double t = std::max(dividerThickness(), 4.0);
    double c = vertical_ ? p.x : p.y;
    for (long i = 0; i + 1 < long(subviews().size()); ++i) {
        double pos = positionOfDividerAtIndex(i);
        if (c >= pos - (t - dividerThickness()) / 2 && c < pos + dividerThickness() + (t - dividerThickness()) / 2) return i;
    }
    return -1;
}

void SplitView::draw(const Rect&) {
    auto* c = GraphicsContext::current();
    if (!c) return;
    double t = dividerThickness();
    c->setFillColor(style_ == SplitViewDividerStyle::Thin ? Color::grayColor() : Color::colorWithCalibratedWhite(0.82));
    for (long i = 0; i + 1 < long(subviews().size()); ++i) {
        double pos = positionOfDividerAtIndex(i);
        c->fillRect(vertical_ ? Rect(pos, 0, t, frame().height()) : Rect(0, pos, frame().width(), t));
    }
}

void SplitView::mouseDown(Event& e) {
    Point p = convertPoint_fromView(e.locationInWindow, nullptr);
    dragging_ = dividerIndexAtPoint(p);
    if (dragging_ < 0) return View::mouseDown(e);
    // Remembers where within the divider it was grabbed, so it does not jump to the pointer:
    // grabbed at 104 with the divider at 100, a move to 130 proposes 126.
    dragOffset_ = (vertical_ ? p.x : p.y) - positionOfDividerAtIndex(dragging_);
}

void SplitView::mouseDragged(Event& e) {
    if (dragging_ < 0) return View::mouseDragged(e);
    Point p = convertPoint_fromView(e.locationInWindow, nullptr);
    double proposed = (vertical_ ? p.x : p.y) - dragOffset_;
    const auto& subs = subviews();
    View* a = subs[size_t(dragging_)].get();
    // Dragging far past a collapsible pane's limit collapses it.
    if (delegate_ && proposed < (vertical_ ? a->frame().minX() : a->frame().minY()) + 8) {
        if (delegate_->splitView_canCollapseSubview(*this, *a).value_or(false)) {
            setSubview_collapsed(a, true);
            return;
        }
    }
    if (a->isHidden()) {
        a->setHidden(false);
        a->setFrameSize(vertical_ ? Size{0, a->frame().height()} : Size{a->frame().width(), 0});
        // The reopened pane starts with no extent, and the frames are repacked first because
        // setPosition_ofDividerAtIndex reads its edges from them.
        layoutInOrder();
    }
    setPosition_ofDividerAtIndex(proposed, dragging_);
}

void SplitView::mouseUp(Event& e) {
    if (dragging_ < 0) return View::mouseUp(e);
    dragging_ = -1;
}

} // namespace pf
