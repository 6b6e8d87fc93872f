// The map opened from the photos page: the navigator of months over the map, its range of
// three months choosing the photos in the function's strip, the month steps and the
// period of the GPS-log manager following it.
#include "app/browse/tests/LibraryPagesTestSupport.h"

#include "app/shell/ZRAppController.h"
#include "frameworks/map/TevMapViewController.h"
#include "frameworks/map/tests/MapTestSupport.h"
#include "plugins/map/tests/function/MapLocalServers.h"
#include "plugins/map/TevMapNavigatorWindowController.h"
#include "plugins/map/TevMapPlugin.h"

#include "platform/Bundle.h"
#include "platform/ui/Button.h"
#include "platform/ui/TextField.h"
#include "sdk/browsefunction/ZRBrowseFunctionPlugin.h"
#include "sdk/plugin/ZRUtilsCheckURL.h"

#include <gtest/gtest.h>

using browsetest::spinUntil;
using librarytest::utcValue;

namespace {

TevKV3DateComponents month(int year, int m)
{
    TevKV3DateComponents c;
    c.year = year;
    c.month = m;
    c.day = 1;
    return c;
}

std::pair<int, int> ym(const std::optional<TevKV3DateComponents>& c) { return c ? std::pair{c->year, c->month} : std::pair{0, 0}; }

class MapPhotosPage : public librarytest::LibraryPages {
protected:
    static void SetUpTestSuite()
    {
        maptest::LocalMapServers::start();
        tiles_ = maptest::LocalMapServers::tiles;
    }
    static void TearDownTestSuite()
    {
        maptest::LocalMapServers::stop();
        tiles_ = nullptr;
    }
    void SetUp() override
    {
        LibraryPages::SetUp();
        if (HasFatalFailure()) return;
        maptest::LocalMapServers::pointDefaults();
        auto& d = pf::UserDefaults::standardUserDefaults();
        d.setBool_forKey(false, TevMapPlugin::kHideMapNavigatorKey);
        d.removeObjectForKey(std::string("NSWindow Frame ") + TevMapPlugin::kMapNavigatorFrameName);
        bundle_ = pf::Bundle::bundleWithPath(std::string(LUMIO_PLUGINS_DIR) + "/TevMapPlugin.plugin");
        ASSERT_TRUE(bundle_ && bundle_->principalClass());
    }
    void TearDown() override
    {
        if (window_ && window_->getCurrentPluginType() != 3) leave();
        LibraryPages::TearDown();
    }
    TevMapPlugin* plugin() const { return dynamic_cast<TevMapPlugin*>(window_->currentPlugin().get()); }
    std::shared_ptr<TevMapViewController> map() { return TevMapViewController::sharedController(); }
    bool openMap()
    {
        defaults().setObject_forKey(pf::Value("http://" + tiles_->origin() + "/tiles/0/0/0.png"), kTevUDInternetCheckURL);
        window_->setPluginBundleProvider([b = bundle_](std::int32_t type) { return type == 43 ? b : nullptr; });
        window_->doPluginToolButton_tag(nullptr, 2214);
        if (!spinUntil([&] { return plugin() != nullptr; }, 30)) return false;
        return spinUntil([&] { return map()->didInitialize() && plugin()->locationDataDidLoad(); }, 90);
    }
    void leave()
    {
        window_->doPluginToolButton_tag(nullptr, 310);
        for (int i = 0; i < 3; ++i) pf::RunLoop::currentRunLoop().runForTimeInterval(0.02);
    }
    std::vector<std::string> stripNames()
    {
        std::vector<std::string> out;
        for (const auto& t : plugin()->pluginThumbnailView()->thumbnailsIgnoreFilter(false))
            out.push_back(std::filesystem::path(t->fullPath()).filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }

    static inline maptest::TestServer* tiles_ = nullptr;
    std::shared_ptr<pf::Bundle> bundle_;
};

} // namespace

// The navigator's range rules on a time line of January 2023 to March 2024, as a table.
TEST(MapNavigatorView, TheRangeSpansThreeMonthsInsideTheTimeLine)
{
    TevMapNavigatorView view(pf::Rect(0, 0, 400, 50));
    std::map<int, std::uint32_t> counts;
    for (int k = 0; k < 15; ++k) counts[(2023 + k / 12) * 100 + k % 12 + 1] = 1;
    view.setMonthCounts(counts);
    const struct {
        const char* what;
        bool start;
        TevKV3DateComponents to;
        std::pair<int, int> first, last;
    } cases[] = {
        {"start in November", true, month(2023, 11), {2023, 11}, {2024, 1}},
        {"start before the time line", true, month(2022, 6), {2023, 1}, {2023, 3}},
        {"start too late ends at the last month", true, month(2024, 2), {2024, 1}, {2024, 3}},
        {"end at the second month is refused", false, month(2023, 2), {2024, 1}, {2024, 3}},
        {"end in February", false, month(2024, 2), {2023, 12}, {2024, 2}},
    };
    for (const auto& c : cases) {
        if (c.start) view.setActiveRangeStart(c.to);
        else view.setActiveRangeLast(c.to);
        EXPECT_EQ(ym(view.activeRangeStart()), c.first) << c.what;
        EXPECT_EQ(ym(view.activeRangeLast()), c.last) << c.what;
    }
    EXPECT_EQ(ym(TevMapNavigatorView::monthsAdded(month(2023, 12), 1)), (std::pair{2024, 1}));
    EXPECT_EQ(ym(TevMapNavigatorView::monthsAdded(month(2024, 1), -1)), (std::pair{2023, 12}));
}

// Opened from the photos page the navigator shows the last three months with photos; its
// steps choose the photos in the strip and the manager's period follows it.
TEST_F(MapPhotosPage, TheNavigatorsMonthsChooseThePhotosOfTheMap)
{
    const struct {
        const char* name;
        int month;
    } files[] = {{"jan.jpg", 1}, {"feb.jpg", 2}, {"mar.jpg", 3}, {"apr.jpg", 4}, {"may.jpg", 5}, {"jun.jpg", 6}};
    for (const auto& f : files) addFile(f.name, {.shot = utcValue(2024, f.month, 15)});
    auto& w = open(6);
    w.setSourceListSelectedTab(2);
    list().setSelectedItemTag(kTevSourceListTagPhotos);
    ASSERT_EQ(currentClass(), "TevBrowseExtensionPhotos");
    ASSERT_TRUE(spinUntil([&] { return !view().isLoading() && view().numberOfThumbnails() == 6; }));
    ASSERT_TRUE(openMap());
    auto* nav = plugin()->mapNavigator();
    ASSERT_TRUE(nav);
    EXPECT_TRUE(nav->window()->isVisible());
    EXPECT_FALSE(plugin()->mapNavigatorButton()->isHidden());
    EXPECT_EQ(plugin()->logType(), 2);
    ASSERT_TRUE(plugin()->gpsLogManagerWindowController());
    EXPECT_TRUE(plugin()->gpsLogManagerWindowController()->enableSpecifiedTerm());
    EXPECT_EQ(ym(nav->navigatorView()->activeRangeStart()), (std::pair{2024, 4}));
    EXPECT_EQ(ym(nav->navigatorView()->activeRangeLast()), (std::pair{2024, 6}));
    ASSERT_TRUE(spinUntil([&] { return stripNames() == std::vector<std::string>{"apr.jpg", "jun.jpg", "may.jpg"}; }, 30));
    EXPECT_FALSE(nav->rangeField()->stringValue().empty());

    const struct {
        const char* step;
        std::vector<std::string> shown;
    } steps[] = {
        {"earlier", {"apr.jpg", "mar.jpg", "may.jpg"}},
        {"earlier", {"apr.jpg", "feb.jpg", "mar.jpg"}},
        {"later", {"apr.jpg", "mar.jpg", "may.jpg"}},
    };
    for (const auto& s : steps) {
        const std::string before = nav->rangeField()->stringValue();
        (std::string(s.step) == "earlier" ? nav->selectPrevMonthButton() : nav->selectNextMonthButton())->performClick();
        ASSERT_TRUE(spinUntil([&] { return stripNames() == s.shown; }, 30)) << s.step;
        EXPECT_NE(nav->rangeField()->stringValue(), before);
        // The manager's period is the navigator's months.
        auto* m = plugin()->gpsLogManagerWindowController();
        EXPECT_TRUE(spinUntil([&] {
            const auto start = TevKV3Date::dateComponentsWithUllValue(m->termStartDateULL());
            return start && start->month == nav->navigatorView()->activeRangeStart()->month && start->day == 1;
        }, 30)) << s.step;
    }
    // The button hides it; leaving remembers that.
    plugin()->mapNavigatorButton()->performClick();
    EXPECT_FALSE(nav->window()->isVisible());
    leave();
    EXPECT_TRUE(pf::UserDefaults::standardUserDefaults().boolForKey(TevMapPlugin::kHideMapNavigatorKey));
}
