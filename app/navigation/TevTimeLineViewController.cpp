/*
 * Builds the time line's view tree in code and turns its buttons and menu into changes of the
 * month strip's active range or scroll position. The constructor runs loadView once; the strip
 * comes later through setTimeLineScrollView and is looked up afresh as the holder's last subview,
 * so each action has to cope with there being none. The range actions write the strip's range ends
 * and light the matching button in the switch group. updateRangeField reads the same ends back for
 * the bar's text, but the range actions don't call it, so whoever changes the range has to see to
 * the text.
 */
#include "app/navigation/TevTimeLineViewController.h"

#include "platform/ui/Button.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MenuItem.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextField.h"
#include "sdk/core/ZRLocalize.h"
#include "sdk/thumbnails/TevKV3TimeLineView.h"
#include "sdk/ui/TevKV3View.h"
#include "sdk/ui/TevNavigationBarView.h"
#include "sdk/ui/TevSkinColorComposer.h"
#include "sdk/ui/TevSkinImageComposer.h"
#include "sdk/ui/TevSwitchGroup.h"
#include "sdk/ui/ZRUtilsDateFormat.h"

#include <algorithm>
#include <ctime>
#include <tuple>

namespace {

std::string localized(const char* id) { return ZRLocalize::getLocalizeObject()->getLocalizedString(id); }

// The table index wraps, so month 0 reads as December and 13 as January. February follows the
// Gregorian rule: 2000 and 2024 give 29 days, 1900 gives 28.
int daysInMonth(int year, int month) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month == 2) return (year % 4 == 0 && (year % 100 != 0 || year % 400 == 0)) ? 29 : 28;
    return days[(month - 1 + 12) % 12];
}

// Components compared as the dates they make (a missing day is the 1st).
std::tuple<int, int, int> key(const TevKV3DateComponents& c) { return {c.year, c.month, c.day ? c.day : 1}; }
// Strictly later: year decides first, then month, then day. Equal dates give false, so the clamps
// in lastYears leave a bound alone when it already matches.
bool later(const TevKV3DateComponents& a, const TevKV3DateComponents& b) { return key(a) > key(b); }

} // namespace

// loadView registers the range buttons with switchGroup_, so the group has to exist before the
// constructor's body runs.
TevTimeLineViewController::TevTimeLineViewController() : switchGroup_(std::make_unique<TevSwitchGroup>()) { loadView(); }

TevTimeLineViewController::~TevTimeLineViewController() {
    // The button handlers capture this, and a button may have other owners that keep it longer
    // than the controller. Clearing them keeps a late click from reaching a destroyed object.
    for (auto& b : buttons_)
        if (b) b->setHandler(nullptr);
    for (auto& b : scroll_)
        if (b) b->setHandler(nullptr);
}

void TevTimeLineViewController::loadView() {
    const double w = 800;
    view_ = std::make_shared<TevKV3View>(pf::Rect(0, 0, w, kViewHeight));
    view_->setAutoresizingMask(pf::ViewWidthSizable);
    view_->setColorComposer(TevSkinColorComposer::skinColorComposerWithSkinID(0x10000071));

    // The bar with the range text and the range buttons on its right.
    bar_ = std::make_shared<TevNavigationBarView>(pf::Rect(0, kStripHeight, w, kBarHeight));
    bar_->setAutoresizingMask(pf::ViewWidthSizable | pf::ViewMinYMargin);
    bar_->setVisibleItems(bar_->visibleItems() & ~1u);
    view_->addSubview(bar_);

    // One table feeds both loops below: the button row takes all five entries, the menu the first
    // four. The order has to match buttons_, because allButton() through selButton() read fixed
    // indexes.
    struct RangeButton {
        const char* title;
        long tag;
        void (TevTimeLineViewController::*action)(pf::Object*);
    } const range[] = {
        {"IDGZ_KL3_TIMELINE_ALL", kAllTag, &TevTimeLineViewController::all},
        {"IDGZ_KL3_TIMELINE_LAST_10_YEARS", kLast10YearsTag, &TevTimeLineViewController::last10Years},
        {"IDGZ_KL3_TIMELINE_LAST_3_YEARS", kLast3YearsTag, &TevTimeLineViewController::last3Years},
        {"IDGZ_KL3_TIMELINE_LAST_YEAR", kLastYearTag, &TevTimeLineViewController::lastYear},
        {"IDGZ_KL3_TIMELINE_SELECTED_RANGE", kSelectedRangeTag, &TevTimeLineViewController::selectedRange},
    };
    const double buttonWidth = 92, gap = 4;
    const double groupWidth = 5 * buttonWidth + 4 * gap;
    // The group is 5 * 92 + 4 * 4 = 476 wide, so in the 800 wide bar it starts at 316 and ends 8
    // short of the right edge. The flexible left margin keeps it at that edge when the bar widens.
    queryButtons_ = std::make_shared<TevKV3View>(pf::Rect(w - groupWidth - 8, 2, groupWidth, kBarHeight - 4));
    queryButtons_->setAutoresizingMask(pf::ViewMinXMargin);
    bar_->addSubview(queryButtons_);
    for (int i = 0; i < 5; ++i) {
        auto b = std::make_shared<pf::Button>(pf::Rect(i * (buttonWidth + gap), 0, buttonWidth, kBarHeight - 4),
                                              pf::ButtonType::PushOnPushOff);
        b->setTitle(localized(range[i].title));
        b->setTag(range[i].tag);
        // Copied for the handler, since the table is local to loadView and is gone when a click
        // comes.
        auto action = range[i].action;
        b->setHandler([this, action](pf::Control& c) { (this->*action)(&c); });
        queryButtons_->addSubview(b);
        switchGroup_->addButton(b);
        buttons_[i] = b;
    }
    // Only the button state is set here; no strip is in the holder yet whose range could be
    // changed.
    switchGroup_->setOnStateButton(buttons_[0].get());

    // The strip between two parking places, each with its scroll buttons: one row,
    // beside the strip, never over its months.
    holder_ = std::make_shared<TevKV3View>(pf::Rect(kParkingWidth, 0, w - 2 * kParkingWidth, kStripHeight));
    holder_->setAutoresizingMask(pf::ViewWidthSizable);
    view_->addSubview(holder_);
    leftParking_ = std::make_shared<TevKV3View>(pf::Rect(0, 0, kParkingWidth, kStripHeight));
    rightParking_ = std::make_shared<TevKV3View>(pf::Rect(w - kParkingWidth, 0, kParkingWidth, kStripHeight));
    rightParking_->setAutoresizingMask(pf::ViewMinXMargin);
    leftParking_->setImageComposer(TevSkinImageComposer::skinImageComposerWithSkinKey("TEV_IDC_TIMELINE_PARKING_LEFT"));
    rightParking_->setImageComposer(TevSkinImageComposer::skinImageComposerWithSkinKey("TEV_IDC_TIMELINE_PARKING_RIGHT"));
    view_->addSubview(leftParking_);
    view_->addSubview(rightParking_);
    const char* arrows[] = {"\u25C0", "\u25C0", "\u25B6", "\u25B6"};
    for (int i = 0; i < 4; ++i) {
        auto b = std::make_shared<pf::Button>(pf::Rect(2, 2, kParkingWidth - 4, kStripHeight - 4));
        b->setTitle(arrows[i]);
        b->setContinuous(true);
        const bool left = i < 2;
        b->setHandler([this, left](pf::Control& c) { left ? scrollLeft(&c) : scrollRight(&c); });
        // The second of each pair shares the first one's place and stays hidden.
        b->setHidden(i % 2 == 1);
        (left ? leftParking_ : rightParking_)->addSubview(b);
        scroll_[i] = b;
    }

    menu_ = pf::Menu::menuWithTitle();
    // Stops before the selected range entry, which has a button but no menu item.
    for (int i = 0; i < 4; ++i) {
        auto item = pf::MenuItem::itemWithTitle(range[i].title);
        item->setTag(range[i].tag);
        auto action = range[i].action;
        // The action gets the button of the same range as its sender, so choosing from the menu
        // runs the same call as clicking that button.
        pf::Button* button = buttons_[i].get();
        item->setHandler([this, action, button](pf::MenuItem&) { (this->*action)(button); });
        menu_->addItem(item);
    }
    if (auto* l = ZRLocalize::getLocalizeObject()) l->localizeObjectsRelativeTo(menu_.get());
}

pf::View* TevTimeLineViewController::timeLineScrollViewSuper() const { return holder_.get(); }
pf::View* TevTimeLineViewController::queryButtonsView() const { return queryButtons_.get(); }

// Null and the scroll view already in place are ignored, so null can't be used to take the strip
// out. The old one leaves before the new one is added, because the holder's last subview counts as
// the strip.
void TevTimeLineViewController::setTimeLineScrollView(const std::shared_ptr<pf::ScrollView>& scrollView) {
    if (!scrollView || scrollView.get() == timeLineScrollView()) return;
    if (auto* old = timeLineScrollView()) old->removeFromSuperview();
    holder_->addSubview(scrollView);
}

pf::ScrollView* TevTimeLineViewController::timeLineScrollView() const {
    const auto& subviews = holder_->subviews();
    return subviews.empty() ? nullptr : dynamic_cast<pf::ScrollView*>(subviews.back().get());
}

TevKV3TimeLineView* TevTimeLineViewController::timeLineView() const {
    auto* scroll = timeLineScrollView();
    return scroll ? dynamic_cast<TevKV3TimeLineView*>(scroll->documentView().get()) : nullptr;
}

TevKV3DateComponents TevTimeLineViewController::today() const {
    if (today_) return *today_;
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    TevKV3DateComponents c;
    // tm_year counts from 1900 and tm_mon from 0.
    c.year = local.tm_year + 1900, c.month = local.tm_mon + 1, c.day = local.tm_mday;
    return c;
}

void TevTimeLineViewController::all(pf::Object* sender) {
    if (auto* line = timeLineView()) {
        // The strip's end dates are passed on without a test for being set, unlike in lastYears,
        // which has to compare them.
        line->setActiveRangeStart(line->firstDateTimeComponents());
        line->setActiveRangeLast(line->lastDateTimeComponents());
        line->setNeedsDisplay();
    }
    (void)sender;
    switchGroup_->setOnStateButton(allButton());
}

void TevTimeLineViewController::last10Years(pf::Object*) { lastYears(10, last10YearsButton()); }
void TevTimeLineViewController::last3Years(pf::Object*) { lastYears(3, last3YearsButton()); }
void TevTimeLineViewController::lastYear(pf::Object*) { lastYears(1, lastYearButton()); }

void TevTimeLineViewController::lastYears(int n, pf::Button* button) {
    const TevKV3DateComponents now = today();
    TevKV3DateComponents start = now;
    // Starting one month after today's month gives n * 12 calendar months with today's month as
    // the last. For n = 1, 15 March 2024 gives 15 April 2023; 10 December 2024 gives month 13 of
    // 2023, which becomes January 2024. From 31 January 2023 the start is 28 February 2022.
    start.year = now.year - n;
    start.month = now.month + 1;
    if (start.month == 13) start.month = 1, start.year += 1;
    // The same day of that month, or its last day (no 31 February).
    start.day = std::min(now.day ? now.day : 1, daysInMonth(start.year, start.month));
    TevKV3DateComponents end = now;
    if (auto* line = timeLineView()) {
        // The start moves up to the strip's first date and the end down to its last. These steps
        // can cross: with a strip ending in June 2015 and a start in April 2023, the end falls
        // before the start, and the start is then set to the end.
        if (const auto& first = line->firstDateTimeComponents(); first && later(*first, start)) start = *first;
        if (const auto& last = line->lastDateTimeComponents(); last && later(now, *last)) end = *last;
        if (later(start, end)) start = end;
        line->setActiveRangeStart(start);
        line->setActiveRangeLast(end);
        line->setNeedsDisplay();
    }
    // Done outside the strip test, so the button lights up even without a strip.
    switchGroup_->setOnStateButton(button);
}

// Only the button lights up; the strip keeps the range it has.
void TevTimeLineViewController::selectedRange(pf::Object*) { switchGroup_->setOnStateButton(selButton()); }

void TevTimeLineViewController::scrollLeft(pf::Object*) {
    auto* scroll = timeLineScrollView();
    if (!scroll) return;
    pf::Rect visible = scroll->documentVisibleRect();
    // Moves by one item width and stops at 0, so a position less than one item from the left edge
    // goes to the edge itself.
    scroll->scrollToPoint(pf::Point(std::max(0.0, visible.origin.x - TevKV3TimeLineViewItemWidth), visible.origin.y));
}

void TevTimeLineViewController::scrollRight(pf::Object*) {
    auto* scroll = timeLineScrollView();
    if (!scroll) return;
    pf::Rect visible = scroll->documentVisibleRect();
    // Sets no right-hand limit of its own, so the target can lie past the last month.
    scroll->scrollToPoint(pf::Point(visible.origin.x + TevKV3TimeLineViewItemWidth, visible.origin.y));
}

std::string TevTimeLineViewController::rangeDatePattern(const std::string& localized) {
    std::string out;
    for (std::size_t i = 0; i < localized.size();) {
        const char c = localized[i];
        std::size_t n = 1;
        while (i + n < localized.size() && localized[i + n] == c) ++n;
        // Works on whole runs of one letter: a run of y of whatever length becomes yyyy, and only
        // a single M is widened. So "d/M/yy" becomes "d/MM/yyyy", while "MMM" and the separators
        // stay as they are.
        if (c == 'y') out += "yyyy";
        else if (c == 'M' && n == 1) out += "MM";
        else out.append(n, c);
        i += n;
    }
    return out;
}

std::string TevTimeLineViewController::rangeTextWithPattern(const std::string& pattern) const {
    auto* line = timeLineView();
    if (!line || !line->activeRangeStart() || !line->activeRangeLast()) return {};
    auto render = [&](const TevKV3DateComponents& c) {
        // A missing day prints as the 1st, which agrees with how key() compares dates.
        return ZRUtilsFormatDateComponentsWithPattern(pattern, c.year, c.month, c.day ? c.day : 1);
    };
    return render(*line->activeRangeStart()) + " - " + render(*line->activeRangeLast());
}

void TevTimeLineViewController::updateRangeField() {
    const std::string text = rangeTextWithPattern(rangeDatePattern(ZRUtilsGetLocalizedDateFormatString(1)));
    // The field is written and shown even when the text is empty, so an old range doesn't stay on
    // display.
    if (auto field = bar_->titleTextField()) {
        field->setStringValue(text);
        field->setHidden(false);
    }
}
