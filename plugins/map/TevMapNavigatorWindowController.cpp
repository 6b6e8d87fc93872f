/*
 * Shows a time line of months in which the user picks a range of three months, and reports the
 * range to a delegate. The view keeps the last month two after the first: whichever end is set,
 * the other is derived from it. Clicks, drags and the month buttons go through setActiveRangeStart
 * or setActiveRangeLast, which store both ends, refresh the hover area, redraw and notify. The
 * window controller receives that notice, passes it on and rewrites the range label. The
 * indicator's state is 0 at rest, 1 under the pointer and 2 while pressed, and dragging works only
 * in state 2.
 */
#include "plugins/map/TevMapNavigatorWindowController.h"

#include "platform/ui/Button.h"
#include "platform/ui/Event.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "sdk/core/ZRLocalize.h"
#include "sdk/ui/TevLCRImageComposer.h"
#include "sdk/ui/ZRSkin.h"
#include "sdk/ui/ZRUtilsDateFormat.h"

#include <algorithm>
#include <cmath>

namespace {

// Numbers the months consecutively so that ranges can be compared and shifted across years: March
// 2024 is 2024 * 12 + 2 = 24290. The day plays no part.
int key(const TevKV3DateComponents& c) { return c.year * 12 + (c.month - 1); }

std::string text(const std::string& id)
{
    auto* l = ZRLocalize::getLocalizeObject();
    return l ? l->getLocalizedString(id) : id;
}

std::shared_ptr<pf::Button> button(const pf::Rect& r, const std::string& title, std::function<void()> action)
{
    auto b = std::make_shared<pf::Button>(r, pf::ButtonType::MomentaryPushIn);
    b->setTitle(title);
    b->setHandler([action = std::move(action)](pf::Control&) { action(); });
    return b;
}

} // namespace

// --- View ---

TevMapNavigatorView::TevMapNavigatorView(const pf::Rect& frame) : TevKV3TimeLineView(frame)
{
    auto composer = [](const char* look) {
        const std::string base = std::string("TEV_IDC_TIMELINE_CONTROLLER_2_");
        auto c = TevLCRImageComposer::composerWithSkinKeys(base + "LEFT_" + look, base + "CENTER_" + look, base + "RIGHT_" + look);
        c->setSkinEnabled(true);
        return c;
    };
    normal_ = composer("NORMAL");
    hover_ = composer("HOVER");
    pushed_ = composer("PUSHED");
    // mouseMoved and mouseExited keep the hover state, so the view has to ask for both kinds of
    // event.
    setAcceptsMouseMoved(true);
    setTracksMouseEnterExit(true);
}

// Works on the month number, so years carry over: January 2024 less 2 is 24286, which is year 2023
// and month 24286 - 24276 + 1 = 11. The other branch rounds down for negative numbers, since plain
// division would round towards zero and yield a month below 1. The day stays as it was.
TevKV3DateComponents TevMapNavigatorView::monthsAdded(TevKV3DateComponents c, int months)
{
    const int k = key(c) + months;
    c.year = k >= 0 ? k / 12 : (k - 11) / 12;
    c.month = k - c.year * 12 + 1;
    return c;
}

void TevMapNavigatorView::notifyBoth()
{
    if (navDelegate_) navDelegate_->timeLineViewDidSelectActiveRangeBoth(this);
}

// Limits the range to the time line instead of refusing it. With months January to December 2024,
// a start in November would end in January 2025, so the range becomes October to December. On a
// time line shorter than three months this ends in setActiveRangeLast, which refuses, and the
// range stays unchanged. An empty start clears both ends.
void TevMapNavigatorView::setActiveRangeStart(const std::optional<TevKV3DateComponents>& start)
{
    const auto& first = firstDateTimeComponents();
    const auto& last = lastDateTimeComponents();
    if (start && first && last) {
        const auto end = monthsAdded(*start, 2);
        if (key(*start) < key(*first)) return setActiveRangeStart(*first);
        if (key(end) > key(*last)) return setActiveRangeLast(*last);
    }
    // The qualified calls store the ends in the base class. Calling this class's own setters here
    // would make the two call each other without end.
    TevKV3TimeLineView::setActiveRangeStart(start);
    TevKV3TimeLineView::setActiveRangeLast(start ? std::optional(monthsAdded(*start, 2)) : std::nullopt);
    updateTrackingAreas();
    setNeedsDisplay();
    notifyBoth();
}

void TevMapNavigatorView::setActiveRangeLast(const std::optional<TevKV3DateComponents>& last)
{
    const auto& first = firstDateTimeComponents();
    const auto& end = lastDateTimeComponents();
    const auto start = last ? std::optional(monthsAdded(*last, -2)) : std::nullopt;
    // Unlike setActiveRangeStart, a range that does not fit is ignored, with no notice sent. On a
    // time line starting in January, a last month of February would need a start in December, so
    // nothing changes.
    if (last && first && end && (key(*last) > key(*end) || key(*start) < key(*first))) return;
    TevKV3TimeLineView::setActiveRangeLast(last);
    TevKV3TimeLineView::setActiveRangeStart(start);
    updateTrackingAreas();
    setNeedsDisplay();
    notifyBoth();
}

TevKV3TimeLineViewItemRef TevMapNavigatorView::findLastItemHasImage() const
{
    for (auto it = items().rbegin(); it != items().rend(); ++it)
        if ((*it)->photoCount()) return *it;
    return nullptr;
}

pf::Rect TevMapNavigatorView::visibleRect() const
{
    if (auto* s = enclosingScrollView()) return s->documentVisibleRect();
    return bounds();
}

// The result is 0 both for the first month and for a missing date, so callers check that the dates
// exist before they trust the position.
int TevMapNavigatorView::monthsFromFirst(const std::optional<TevKV3DateComponents>& c) const
{
    const auto& first = firstDateTimeComponents();
    return first && c ? numberOfMonthsBetweenDateComponents_andDateComponents(*first, *c) : 0;
}

// The skin's cap image size; a narrow full-height cap when the skin has none.
pf::Size TevMapNavigatorView::capSize(bool left) const
{
    pf::ImageRef image;
    if (auto skin = ZRSkin::currentSkin()) image = skin->imageForSkinKey(left ? normal_->leftKey() : normal_->rightKey());
    if (image && image->size().width > 0 && image->size().height > 0)
        return pf::Size{image->size().width, std::min(image->size().height, bounds().height())};
    return pf::Size{TevKV3TimeLineViewItemWidth / 4, bounds().height()};
}

// With round, the cap is held inside the visible part, leaving room on its right for the other
// cap. If the view shows 100 to 400, caps are 10 wide and the range starts at 500, the left cap
// goes to 380 and the right one to 390, so a small indicator stays at the edge.
pf::Rect TevMapNavigatorView::calcActiveRangeIndicatorLeftRectWithRound(bool round) const
{
    const pf::Size cap = capSize(true);
    pf::Rect r(leftMargin() + monthsFromFirst(activeRangeStart()) * TevKV3TimeLineViewItemWidth, bounds().height() - cap.height,
               cap.width, cap.height);
    if (round) {
        const pf::Rect v = visibleRect();
        r.origin.x = std::max(v.minX(), r.origin.x);
        if (r.maxX() > v.maxX()) r.origin.x = v.maxX() - 2 * cap.width;
    }
    return r;
}

// The 1 added to the month count gives the right edge of the last month, not its left one. With
// round, a range scrolled off to the left puts this cap one cap width inside the visible edge,
// beside the left cap instead of on top of it.
pf::Rect TevMapNavigatorView::calcActiveRangeIndicatorRightRectWithRound(bool round) const
{
    const pf::Size cap = capSize(false);
    const double edge = leftMargin() + (monthsFromFirst(activeRangeLast()) + 1) * TevKV3TimeLineViewItemWidth;
    pf::Rect r(edge - cap.width, bounds().height() - cap.height, cap.width, cap.height);
    if (round) {
        const pf::Rect v = visibleRect();
        if (r.origin.x < v.minX()) r.origin.x = v.minX() + cap.width;
        if (r.maxX() > v.maxX()) r.origin.x = v.maxX() - cap.width;
    }
    return r;
}

// Spans from the left cap to the right one. It is empty while there is no range, which draw and
// updateTrackingAreas test for.
pf::Rect TevMapNavigatorView::activeRangeIndicatorRect(bool keepInView) const
{
    if (!firstDateTimeComponents() || !activeRangeStart() || !activeRangeLast()) return {};
    return calcActiveRangeIndicatorLeftRectWithRound(keepInView).unionWith(calcActiveRangeIndicatorRightRectWithRound(keepInView));
}

// True when the right edge of the three months lies beyond the visible part; mouseDragged then
// scrolls right.
bool TevMapNavigatorView::isActiveRangeIndicatorLeftRightmost() const
{
    if (!firstDateTimeComponents() || !activeRangeStart()) return false;
    const double w = TevKV3TimeLineViewItemWidth;
    return leftMargin() + monthsFromFirst(activeRangeStart()) * w + 3 * w > visibleRect().maxX();
}

// True when the left edge of the range lies before the visible part; mouseDragged then scrolls
// left.
bool TevMapNavigatorView::isActiveRangeIndicatorRightLeftmost() const
{
    if (!firstDateTimeComponents() || !activeRangeStart()) return false;
    return visibleRect().minX() > leftMargin() + monthsFromFirst(activeRangeStart()) * TevKV3TimeLineViewItemWidth;
}

// The area depends on the scroll position as well as on the range, because the caps are held in
// view. It must be worked out again after either changes.
void TevMapNavigatorView::updateTrackingAreas()
{
    const pf::Rect r = activeRangeIndicatorRect(true);
    trackingArea_ = r.width() > 0 && r.height() > 0 ? r : pf::Rect();
}

void TevMapNavigatorView::setIndicatorState(int state)
{
    // Leaving early avoids a redraw when the state stays the same.
    if (indicatorState_ == state) return;
    indicatorState_ = state;
    setNeedsDisplayInRect(activeRangeIndicatorRect(true));
}

void TevMapNavigatorView::scrollToVisibleActiveRange()
{
    // Uses the range's true place. The rectangle held in view is already visible, so scrolling to
    // it would not bring the months themselves into sight.
    if (auto* s = enclosingScrollView()) s->scrollRectToVisible(activeRangeIndicatorRect(false));
    updateTrackingAreas();
}

void TevMapNavigatorView::draw(const pf::Rect& dirty)
{
    // The months are drawn first so that the indicator lies over them.
    TevKV3TimeLineView::draw(dirty);
    const pf::Rect r = activeRangeIndicatorRect(true);
    if (r.isEmpty()) return;
    const auto& composer = indicatorState_ == 2 ? pushed_ : indicatorState_ == 1 ? hover_ : normal_;
    if (composer && composer->naturalSize().height > 0) {
        // The design's indicator is see-through: the months' bars and labels read under it.
        composer->drawInRect(r);
        return;
    }
    // Without the skin's images: a frame, brighter and thicker under the pointer.
    if (auto* g = pf::GraphicsContext::current()) {
        const unsigned colour[] = {0x305080, 0x3d7fd6, 0xc06000};
        g->setStrokeColor(pf::Color::fromRGB(colour[std::clamp(indicatorState_, 0, 2)]));
        g->strokeRect(r.inset(1, 1), indicatorState_ == 0 ? 1.0 : 2.0);
    }
}

// A press on the indicator starts a drag and keeps the old range for mouseUp to compare with. A
// press elsewhere selects the month under the pointer, and moves the range there only if that
// month is outside it.
void TevMapNavigatorView::mouseDown(pf::Event& e)
{
    savedStart_ = activeRangeStart();
    savedLast_ = activeRangeLast();
    const pf::Point p = convertPoint_fromView(e.locationInWindow, nullptr);
    if (activeRangeIndicatorRect(true).contains(p)) {
        pressed_ = true;
        setIndicatorState(2);
        return;
    }
    deselectAll();
    auto item = itemAtPoint(p);
    if (item) {
        selectItem(item, false);
        const auto& c = item->dateComponents();
        if (activeRangeStart() && activeRangeLast() &&
            (key(c) < key(*activeRangeStart()) || key(c) > key(*activeRangeLast())))
            setActiveRangeStart(c);
    }
    updateTrackingAreas();
    setNeedsDisplay();
    // This press is no drag, and setActiveRangeStart has already sent its notice. Clearing the
    // saved ends keeps mouseUp from reporting a change.
    savedStart_.reset();
    savedLast_.reset();
}

void TevMapNavigatorView::mouseDragged(pf::Event& e)
{
    const auto& first = firstDateTimeComponents();
    if (!first || indicatorState_ != 2) return;
    const pf::Point p = convertPoint_fromView(e.locationInWindow, nullptr);
    const double v = (p.x - leftMargin()) / TevKV3TimeLineViewItemWidth;
    // The pointer holds the last of the three months. At 5.75 months from the margin, 3.75 is cut
    // to 3, so the range covers months 3, 4 and 5 counted from 0. Between 1 and 2 the negative
    // result is cut to 0, so the first month can still be reached; further left the move is
    // ignored.
    const int k = int(std::trunc(v - 2));
    if (k < 0) return;
    const auto candidate = monthsAdded(*first, k);
    // Moves within the same month would otherwise notify the delegate again and again.
    if (activeRangeStart() && key(candidate) == key(*activeRangeStart())) return;
    setActiveRangeStart(candidate);
    setNeedsDisplay();
    // The time line follows the pointer two months at a time.
    const pf::Rect shown = visibleRect();
    if (auto* s = enclosingScrollView()) {
        const double step = 2 * TevKV3TimeLineViewItemWidth;
        if (isActiveRangeIndicatorLeftRightmost()) s->scrollToPoint(pf::Point{shown.minX() + step, shown.minY()});
        else if (isActiveRangeIndicatorRightLeftmost())
            s->scrollToPoint(pf::Point{std::max(0.0, shown.minX() - step), shown.minY()});
    }
    // The scrolling above happens after setActiveRangeStart refreshed the area, so it is refreshed
    // once more.
    updateTrackingAreas();
}

void TevMapNavigatorView::mouseUp(pf::Event& e)
{
    // True only after a drag that moved the range by at least one month. It has to be worked out
    // before the saved ends and pressed_ are reset below.
    const bool changed = pressed_ && savedStart_ && savedLast_ &&
                         (!activeRangeStart() || key(*savedStart_) != key(*activeRangeStart()) ||
                          !activeRangeLast() || key(*savedLast_) != key(*activeRangeLast()));
    savedStart_.reset();
    savedLast_.reset();
    pressed_ = false;
    const pf::Point p = convertPoint_fromView(e.locationInWindow, nullptr);
    // The pointer may be released away from the indicator, so the hover state follows from where
    // it is now.
    pointerInIndicator_ = activeRangeIndicatorRect(true).contains(p);
    setIndicatorState(pointerInIndicator_ ? 1 : 0);
    if (!changed) return;
    // During the drag only the navigator delegate was told of each step. The time line's own
    // delegate hears once, at the end.
    if (delegate()) delegate()->timeLineViewDidSelectActiveRange(this);
    notifyBoth();
}

// The pointer's moves tell when it enters or leaves the indicator's area.
void TevMapNavigatorView::mouseMoved(pf::Event& e)
{
    updateTrackingAreas(); // the time line may have scrolled under the pointer
    const bool inside = trackingArea_.contains(convertPoint_fromView(e.locationInWindow, nullptr));
    if (inside == pointerInIndicator_) return;
    pointerInIndicator_ = inside;
    if (inside) {
        // A pressed indicator keeps state 2 until mouseUp, since mouseDragged does nothing in
        // another state.
        if (indicatorState_ != 2) setIndicatorState(1);
    } else if (indicatorState_ == 1) {
        setIndicatorState(0);
    }
}

void TevMapNavigatorView::mouseEntered(pf::Event& e) { TevKV3TimeLineView::mouseEntered(e); }

void TevMapNavigatorView::mouseExited(pf::Event& e)
{
    pointerInIndicator_ = false;
    // Only the hover look is removed. State 2 stays, so a drag goes on when the pointer leaves the
    // view.
    if (indicatorState_ == 1) setIndicatorState(0);
    TevKV3TimeLineView::mouseExited(e);
}

// --- Window ---

TevMapNavigatorWindowController::TevMapNavigatorWindowController() = default;

TevMapNavigatorWindowController::~TevMapNavigatorWindowController()
{
    // Others may still hold the view after this controller is gone, so it must not keep a pointer
    // to it.
    if (view_) view_->setNavigatorDelegate(nullptr);
    if (window_) window_->orderOut();
}

// Creates the window on first use. The scroll, month and label methods use the view or its
// controls without a check, so this has to be called before them.
pf::Window* TevMapNavigatorWindowController::window()
{
    if (!window_) windowDidLoad();
    return window_.get();
}

void TevMapNavigatorWindowController::windowDidLoad()
{
    constexpr double W = 420, H = 112;
    window_ = std::make_shared<pf::Panel>(pf::Rect(0, 0, W, H), pf::TitledWindowMask | pf::ClosableWindowMask);
    window_->setIdentifier(kWindowIdentifier);
    window_->setTitle(text("IDGZ_KL3_MAP_NAVIGATOR"));
    const auto content = window_->contentView();
    left_ = button(pf::Rect(6, 44, 26, 60), "◀", [this] { scrollLeft(); });
    right_ = button(pf::Rect(W - 32, 44, 26, 60), "▶", [this] { scrollRight(); });
    content->addSubview(left_);
    content->addSubview(right_);
    scroll_ = std::make_shared<pf::ScrollView>(pf::Rect(36, 40, W - 72, 66));
    scroll_->setHasHorizontalScroller(true);
    view_ = std::make_shared<TevMapNavigatorView>(pf::Rect(0, 0, W - 72, 50));
    scroll_->setDocumentView(view_);
    content->addSubview(scroll_);
    prev_ = button(pf::Rect(6, 8, 80, 26), text("IDGZ_KL3_MAP_NAVIGATOR_PREV"), [this] { selectPrevMonth(); });
    next_ = button(pf::Rect(W - 86, 8, 80, 26), text("IDGZ_KL3_MAP_NAVIGATOR_NEXT"), [this] { selectNextMonth(); });
    content->addSubview(prev_);
    content->addSubview(next_);
    rangeField_ = pf::TextField::labelWithString("");
    rangeField_->setFrame(pf::Rect(92, 12, W - 184, 18));
    rangeField_->setAlignment(pf::TextAlignment::Center);
    content->addSubview(rangeField_);

    // The months must be loaded before the frame is fitted and a range chosen. The delegate is set
    // before the first range so that this range is announced too.
    view_->reloadData();
    view_->adjustViewFrame();
    view_->setNavigatorDelegate(this);
    if (auto item = view_->findLastItemHasImage()) {
        auto c = item->dateComponents();
        c.day = 1;
        // Starts with the three months ending at the last one that has photos. If fewer than two
        // months come before it on the time line, the call is refused.
        view_->setActiveRangeLast(c);
        pf::Rect r = view_->calcTimeLineItemRect(item);
        // Doubling the width brings one more item's width after that month into view.
        r.size.width *= 2;
        scroll_->scrollRectToVisible(r);
    }
    // Needed here as well: the notice updates the label only when delegate_ is set, and none is
    // sent when no month has photos.
    updateRangeField();
}

// Scrolls by one month without changing the range. The hover area still has to be refreshed, as it
// depends on what is visible.
void TevMapNavigatorWindowController::scrollLeft()
{
    const pf::Rect v = scroll_->documentVisibleRect();
    scroll_->scrollToPoint(pf::Point{std::max(0.0, v.minX() - TevKV3TimeLineViewItemWidth), v.minY()});
    view_->updateTrackingAreas();
}

void TevMapNavigatorWindowController::scrollRight()
{
    const pf::Rect v = scroll_->documentVisibleRect();
    scroll_->scrollToPoint(pf::Point{v.minX() + TevKV3TimeLineViewItemWidth, v.minY()});
    view_->updateTrackingAreas();
}

void TevMapNavigatorWindowController::selectPrevMonth()
{
    const auto& start = view_->activeRangeStart();
    const auto& first = view_->firstDateTimeComponents();
    if (!start) return;
    const auto c = TevMapNavigatorView::monthsAdded(*start, -1);
    // Stops at the first month. Without this test setActiveRangeStart would set the same range
    // again and send another notice.
    if (first && key(c) < key(*first)) return;
    view_->setActiveRangeStart(c);
    view_->scrollToVisibleActiveRange();
}

void TevMapNavigatorWindowController::selectNextMonth()
{
    const auto& last = view_->activeRangeLast();
    const auto& end = view_->lastDateTimeComponents();
    if (!last) return;
    // Moves the last month and lets the start follow, so the end of the time line can be checked
    // directly.
    const auto c = TevMapNavigatorView::monthsAdded(*last, 1);
    if (end && key(c) > key(*end)) return;
    view_->setActiveRangeLast(c);
    view_->scrollToVisibleActiveRange();
}

void TevMapNavigatorWindowController::updateRangeField()
{
    const auto& a = view_->activeRangeStart();
    const auto& b = view_->activeRangeLast();
    if (!a || !b) return rangeField_->setStringValue("");
    // The short date pattern with the whole year and two-digit months.
    std::string pattern;
    const std::string base = ZRUtilsGetLocalizedDateFormatString(1);
    // Takes the pattern one run of equal letters at a time and replaces whole runs, whatever their
    // length. "M/d/yy" becomes "MM/d/yyyy"; other letters and separators are copied as they are.
    for (std::size_t i = 0; i < base.size();) {
        std::size_t j = i;
        while (j < base.size() && base[j] == base[i]) ++j;
        if (base[i] == 'y') pattern += "yyyy";
        else if (base[i] == 'M') pattern += "MM";
        else pattern += base.substr(i, j - i);
        i = j;
    }
    // The day is passed as 1 for both ends, since the range consists of whole months.
    rangeField_->setStringValue(ZRUtilsFormatDateComponentsWithPattern(pattern, a->year, a->month, 1) + " - " +
                                ZRUtilsFormatDateComponentsWithPattern(pattern, b->year, b->month, 1));
}

// The view has stored both ends before it calls this, so the delegate and the label read the new
// range.
void TevMapNavigatorWindowController::timeLineViewDidSelectActiveRangeBoth(TevMapNavigatorView* view)
{
    if (!delegate_) return;
    delegate_->mapNavigatorWindowController_timeLineViewDidSelectActiveRangeBoth(this, view);
    updateRangeField();
}
