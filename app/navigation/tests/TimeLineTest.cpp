// The photos page's time line: the range buttons over a month strip of a known
// span with a fixed today, the range text in three date patterns, and the buttons'
// switch group.
#include "app/navigation/TevTimeLineViewController.h"
#include "app/navigation/tests/NavigationTestSupport.h"

#include "platform/ui/Button.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextField.h"
#include "sdk/thumbnails/TevKV3TimeLineView.h"
#include "sdk/ui/TevNavigationBarView.h"
#include "sdk/ui/TevSwitchGroup.h"
#include "sdk/ui/ZRUtilsDateFormat.h"

#include <gtest/gtest.h>

namespace {

// Drives the photos page's time line controller through its buttons and reads the outcome back
// from the month strip. The strip gets its first and last month, today is fixed where a range
// depends on it, and a click then writes the active range to the strip and moves the on state
// within the switch group. The range text is built from those two range ends, so an end that is
// missing shows up as an empty text. Pattern conversion and scrolling by month are checked apart
// from the buttons.
TevKV3DateComponents ymd(int y, int m, int d) {
    TevKV3DateComponents c;
    c.year = y, c.month = m, c.day = d;
    return c;
}

// Builds the controller with a real scroll view and strip in place of the ones the page would
// supply. The test keeps its own pointer to the strip because ranges are set and read there, not
// on the controller.
struct TimeLine {
    TimeLine() {
        navtest::setUpProcess();
        controller = std::make_shared<TevTimeLineViewController>();
        auto scroll = std::make_shared<pf::ScrollView>(controller->timeLineScrollViewSuper()->bounds());
        controller->setTimeLineScrollView(scroll);
        line = std::make_shared<TevKV3TimeLineView>(pf::Rect(30, 0, 700, 54));
        // The strip goes in after the controller has received the scroll view, so the controller
        // cannot have picked it up in setTimeLineScrollView and has to reach it through the
        // document view.
        scroll->setDocumentView(line);
    }
    // The strip's months from first to last (none: an empty strip).
    void months(std::optional<TevKV3DateComponents> first, std::optional<TevKV3DateComponents> last) {
        line->setFirstDateTimeComponents(first);
        line->setLastDateTimeComponents(last);
    }
    std::shared_ptr<TevTimeLineViewController> controller;
    std::shared_ptr<TevKV3TimeLineView> line;
};

// Numbers are not padded, so expected values read "2026-1-15", and a missing end becomes "none"
// instead of being dereferenced.
std::string text(const std::optional<TevKV3DateComponents>& c) {
    if (!c) return "none";
    return std::to_string(c->year) + "-" + std::to_string(c->month) + "-" + std::to_string(c->day);
}

TEST(TimeLine, LastYearsFollowTodayAndTheCatalogue) {
    // A range of n years starts n years back and one month on, so that the current month is not
    // counted twice: 15 December 2026 with one year gives 15 January 2026. A day the target month
    // lacks falls back to its last day, so 31 January 2026 gives 28 February 2025, and 31 January
    // 2025 gives 29 February 2024.
    struct Case {
        const char* what;
        TevKV3DateComponents today;
        int years;
        // An end that is absent sets no limit on that side, which is why the empty strip yields
        // the plain computed range.
        std::optional<TevKV3DateComponents> first, last;
        const char *start, *end;
    } cases[] = {
        {"December", ymd(2026, 12, 15), 1, ymd(2000, 1, 1), std::nullopt, "2026-1-15", "2026-12-15"},
        {"December, ten years", ymd(2026, 12, 15), 10, ymd(2000, 1, 1), ymd(2027, 1, 1), "2017-1-15", "2026-12-15"},
        {"31 January: no 31 February", ymd(2026, 1, 31), 1, ymd(2000, 1, 1), ymd(2026, 1, 1), "2025-2-28", "2026-1-1"},
        {"31 January of a leap year", ymd(2025, 1, 31), 1, ymd(2000, 1, 1), std::nullopt, "2024-2-29", "2025-1-31"},
        {"a catalogue that starts later", ymd(2026, 6, 10), 10, ymd(2024, 3, 1), ymd(2026, 6, 1), "2024-3-1", "2026-6-1"},
        {"a catalogue that ends earlier", ymd(2026, 6, 10), 3, ymd(2000, 1, 1), ymd(2021, 4, 1), "2021-4-1", "2021-4-1"},
        {"an empty strip", ymd(2026, 6, 10), 3, std::nullopt, std::nullopt, "2023-7-10", "2026-6-10"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new controller for each case keeps the range and button state of the previous case out
        // of this one.
        TimeLine t;
        t.months(c.first, c.last);
        // Today has to be fixed before the click, since the range is worked out from it; otherwise
        // the expected dates would depend on the clock.
        t.controller->setToday(c.today);
        pf::Button* button = c.years == 10 ? t.controller->last10YearsButton()
                             : c.years == 3 ? t.controller->last3YearsButton()
                                            : t.controller->lastYearButton();
        button->performClick();
        // Both ends are held within the strip's months. With today at 10 June 2026, ten years
        // would start on 10 July 2016, but a strip from March 2024 moves that to 1 March 2024. If
        // the strip ends in April 2021, three years back lies wholly after it and both ends become
        // 1 April 2021.
        EXPECT_EQ(text(t.line->activeRangeStart()), c.start);
        EXPECT_EQ(text(t.line->activeRangeLast()), c.end);
        EXPECT_EQ(t.controller->buttonSwitchGroup()->onStateButton(), button);
        EXPECT_EQ(button->state(), pf::OnState);
        // The group is exclusive: the all button, on at the start, has to go off when another is
        // clicked.
        EXPECT_EQ(t.controller->allButton()->state(), pf::OffState);
    }
}

TEST(TimeLine, AllTakesTheStripsMonthsAndTheGroupStartsOnAll) {
    TimeLine t;
    EXPECT_EQ(t.controller->buttonSwitchGroup()->onStateButton(), t.controller->allButton());
    EXPECT_EQ(t.controller->buttonSwitchGroup()->buttonWithTag(5), t.controller->selButton());
    t.months(ymd(2010, 4, 1), ymd(2019, 9, 1));
    // Narrows the range first, so the next click has to widen it back to the whole strip and
    // cannot pass on an untouched state.
    t.controller->lastYearButton()->performClick();
    t.controller->allButton()->performClick();
    EXPECT_EQ(text(t.line->activeRangeStart()), "2010-4-1");
    EXPECT_EQ(text(t.line->activeRangeLast()), "2019-9-1");
    EXPECT_EQ(t.controller->buttonSwitchGroup()->onStateButton(), t.controller->allButton());
    // An empty strip: no range at all, and no text.
    t.months(std::nullopt, std::nullopt);
    t.controller->allButton()->performClick();
    EXPECT_FALSE(t.line->activeRangeStart());
    EXPECT_FALSE(t.line->activeRangeLast());
    // With no range the title field is emptied but stays visible.
    t.controller->updateRangeField();
    EXPECT_EQ(t.controller->navigationBarView()->titleTextField()->stringValue(), "");
    EXPECT_FALSE(t.controller->navigationBarView()->titleTextField()->isHidden());
    // The selected-range button only switches the group.
    t.controller->selectedRange(nullptr);
    EXPECT_EQ(t.controller->buttonSwitchGroup()->onStateButton(), t.controller->selButton());
    EXPECT_FALSE(t.line->activeRangeStart());
}

// Only the year and month parts are widened; the day keeps the width and place it has in the
// localized pattern. So "d/M/y" becomes "d/MM/yyyy", and 1 March 2012 prints as 1/03/2012.
TEST(TimeLine, TheRangeTextHasFourDigitYearsAndTwoDigitMonths) {
    struct Case {
        const char *localized, *pattern, *text;
    } cases[] = {
        {"d/M/y", "d/MM/yyyy", "1/03/2012 - 31/05/2013"},
        {"M/d/yy", "MM/d/yyyy", "03/1/2012 - 05/31/2013"},
        {"yyyy-MM-dd", "yyyy-MM-dd", "2012-03-01 - 2013-05-31"},
        {"dd.MM.yy", "dd.MM.yyyy", "01.03.2012 - 31.05.2013"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.localized);
        TimeLine t;
        t.months(ymd(2010, 1, 1), ymd(2020, 1, 1));
        t.line->setActiveRangeStart(ymd(2012, 3, 1));
        t.line->setActiveRangeLast(ymd(2013, 5, 31));
        const std::string pattern = TevTimeLineViewController::rangeDatePattern(c.localized);
        EXPECT_EQ(pattern, c.pattern);
        EXPECT_EQ(t.controller->rangeTextWithPattern(pattern), c.text);
    }
    // Only one end: no text.
    TimeLine t;
    t.line->setActiveRangeStart(ymd(2012, 3, 1));
    EXPECT_EQ(t.controller->rangeTextWithPattern("yyyy-MM-dd"), "");
}

// Padded and unpadded strftime fields map to different pattern widths: %d gives dd, while %e and
// %-m give a single letter. %D has to be expanded into its three parts.
TEST(TimeLine, TheUsersDateFormatBecomesAPattern) {
    struct Case {
        const char *format, *pattern;
    } cases[] = {{"%m/%d/%y", "MM/dd/yy"}, {"%d.%m.%Y", "dd.MM.yyyy"}, {"%Y-%m-%d", "yyyy-MM-dd"}, {"%e/%-m/%Y", "d/M/yyyy"}, {"%D", "MM/dd/yy"}};
    for (const auto& c : cases) EXPECT_EQ(ZRUtilsDateFormatPatternWithStrftimeFormat(c.format), c.pattern) << c.format;
    EXPECT_FALSE(ZRUtilsGetLocalizedDateFormatString(1).empty());
}

TEST(TimeLine, TheScrollButtonsMoveByOneMonth) {
    TimeLine t;
    t.months(ymd(2000, 1, 1), ymd(2020, 12, 1));
    // The strip was created 700 wide, so its frame is adjusted to the new months before scrolling.
    t.line->adjustViewFrame();
    auto* scroll = t.controller->timeLineScrollView();
    ASSERT_EQ(scroll->documentView().get(), t.line.get());
    EXPECT_EQ(t.controller->timeLineView(), t.line.get());
    scroll->scrollToPoint(pf::Point(10 * TevKV3TimeLineViewItemWidth, 0));
    // The position is read back after scrolling and the checks are relative to it, so they do not
    // rely on the scroll view landing exactly on the requested point.
    const double x = scroll->documentVisibleRect().origin.x;
    t.controller->scrollRightButton1()->performClick();
    EXPECT_NEAR(scroll->documentVisibleRect().origin.x, x + TevKV3TimeLineViewItemWidth, 0.5);
    t.controller->scrollLeftButton1()->performClick();
    t.controller->scrollLeftButton1()->performClick();
    // One step right and two left end one month width to the left of x.
    EXPECT_NEAR(scroll->documentVisibleRect().origin.x, x - TevKV3TimeLineViewItemWidth, 0.5);
    // A second scroll view takes the place of the first.
    auto other = std::make_shared<pf::ScrollView>(pf::Rect(0, 0, 100, 54));
    t.controller->setTimeLineScrollView(other);
    EXPECT_EQ(t.controller->timeLineScrollView(), other.get());
    EXPECT_EQ(scroll->superview(), nullptr);
}

} // namespace
