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
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewPrivate.h"
#include "platform/ui/Window.h"
#include "platform/testing/TestHelpers.h"
#include "platform/web/WebView.h"
#include "sdk/browsefunction/ZRBrowseFunctionPlugin.h"
#include "sdk/catalogue/ITevDB4AlbumDBMgr.h"
#include "sdk/plugin/ZRUtilsCheckURL.h"

#include <QApplication>
#include <QMouseEvent>

#include <gtest/gtest.h>

using browsetest::spinUntil;
using librarytest::utcValue;

namespace {

// The day is set to 1, the same day the last test expects the GPS-log manager's period to start
// on.
TevKV3DateComponents month(int year, int m)
{
    TevKV3DateComponents c;
    c.year = year;
    c.month = m;
    c.day = 1;
    return c;
}

// An unset date gives {0, 0}, which matches no month in the tables, so a range without a start or
// end fails the comparison instead of being dereferenced.
std::pair<int, int> ym(const std::optional<TevKV3DateComponents>& c) { return c ? std::pair{c->year, c->month} : std::pair{0, 0}; }

// A test adds its files first, then calls open(), selects a page, waits until that page lists its
// photos, and only then calls openMap(). The map takes the photos the page holds, so opening it
// earlier would race with the page's loading. plugin() and the helpers built on it need window_ to
// exist.
class MapPhotosPage : public librarytest::LibraryPages {
protected:
    // The local servers are started once and shared by the tests of this suite. What a test
    // changes in the user defaults is therefore put back in SetUp, not here.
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
        // A failed ASSERT in the base SetUp returns from that function alone. Without this check
        // the code below would go on with a half-prepared fixture.
        if (HasFatalFailure()) return;
        maptest::LocalMapServers::pointDefaults();
        auto& d = pf::UserDefaults::standardUserDefaults();
        // Leaving the map after hiding the navigator stores true under this key, as the last test
        // checks. Without the reset, a test running after it would open the map with the navigator
        // hidden.
        d.setBool_forKey(false, TevMapPlugin::kHideMapNavigatorKey);
        // The navigator's remembered window frame is dropped too, so its place does not depend on
        // an earlier run.
        d.removeObjectForKey(std::string("NSWindow Frame ") + TevMapPlugin::kMapNavigatorFrameName);
        bundle_ = pf::Bundle::bundleWithPath(std::string(LUMIO_PLUGINS_DIR) + "/TevMapPlugin.plugin");
        ASSERT_TRUE(bundle_ && bundle_->principalClass());
    }
    void TearDown() override
    {
        // Type 3 is what the window reports once the map is left. A test stopped by a failed
        // ASSERT while the map is open is brought back to browsing here, before the base class
        // takes its parts down.
        if (window_ && window_->getCurrentPluginType() != 3) leave();
        LibraryPages::TearDown();
    }
    // The cast gives null while some other function is the current one, which is what openMap()
    // polls for after sending the command.
    TevMapPlugin* plugin() const { return dynamic_cast<TevMapPlugin*>(window_->currentPlugin().get()); }
    std::shared_ptr<TevMapViewController> map() { return TevMapViewController::sharedController(); }
    // Returns false if either wait runs out: first for the map function to become the current
    // plug-in, then for the shared map page and the photos' positions to be loaded. Callers wrap
    // it in ASSERT_TRUE, because what follows dereferences plugin().
    bool openMap()
    {
        // The address used for the internet check is set to a tile of the local server, so the
        // check does not depend on an outside connection.
        defaults().setObject_forKey(pf::Value("http://" + tiles_->origin() + "/tiles/0/0/0.png"), kTevUDInternetCheckURL);
        // The bundle loaded in SetUp is handed out for type 43, the map function's type; other
        // types get null. The lambda keeps its own shared reference to the bundle.
        window_->setPluginBundleProvider([b = bundle_](std::int32_t type) { return type == 43 ? b : nullptr; });
        window_->doPluginToolButton_tag(nullptr, 2214);
        if (!spinUntil([&] { return plugin() != nullptr; }, 30)) return false;
        return spinUntil([&] { return map()->didInitialize() && plugin()->locationDataDidLoad(); }, 90);
    }
    void leave()
    {
        window_->doPluginToolButton_tag(nullptr, 310);
        // A few short turns of the run loop let work queued by the switch back run before the
        // caller goes on to check the page or close the window.
        for (int i = 0; i < 3; ++i) pf::RunLoop::currentRunLoop().runForTimeInterval(0.02);
    }
    // The names are sorted, so the comparison does not depend on the strip's order. Expected lists
    // must therefore be alphabetical: April to June is written apr, jun, may.
    std::vector<std::string> stripNames()
    {
        std::vector<std::string> out;
        for (const auto& t : plugin()->pluginThumbnailView()->thumbnailsIgnoreFilter(false))
            out.push_back(std::filesystem::path(t->fullPath()).filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }

    // Turns the script's answer, which arrives through a callback, into a return value by running
    // the loop until it is there. Without an answer the result is -1, which equals no number of
    // photos, so a caller polling for a count goes on waiting.
    long markersOnThePage()
    {
        bool done = false;
        long out = -1;
        map()->webView()->evaluateWebScript("mapState().markers", [&](const pf::Value& v) {
            out = long(v.integerValue());
            done = true;
        });
        spinUntil([&] { return done; }, 20);
        return out;
    }

    // Borrowed from LocalMapServers and not owned here: set when the suite starts and cleared
    // after the servers stop.
    static inline maptest::TestServer* tiles_ = nullptr;
    std::shared_ptr<pf::Bundle> bundle_;
};

} // namespace

// The navigator's range rules on a time line of January 2023 to March 2024, as a table.
TEST(MapNavigatorView, TheRangeSpansThreeMonthsInsideTheTimeLine)
{
    TevMapNavigatorView view(pf::Rect(0, 0, 400, 50));
    std::map<int, std::uint32_t> counts;
    // Keys are year * 100 + month. k = 0 gives 202301, k = 11 gives 202312, k = 12 carries over to
    // 202401, and k = 14 ends at 202403.
    for (int k = 0; k < 15; ++k) counts[(2023 + k / 12) * 100 + k % 12 + 1] = 1;
    view.setMonthCounts(counts);
    // The rows run in order on one view, so each starts from the range the row before it left. The
    // refused row depends on this: an end in February 2023 would need a start in December 2022,
    // before the time line, so January to March 2024 from the previous row stays. A start in
    // February 2024 would reach April, so the range is moved back to begin in January.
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
        // Setting one end moves the other along with it, which is why both ends are checked
        // whichever one was set.
        if (c.start) view.setActiveRangeStart(c.to);
        else view.setActiveRangeLast(c.to);
        EXPECT_EQ(ym(view.activeRangeStart()), c.first) << c.what;
        EXPECT_EQ(ym(view.activeRangeLast()), c.last) << c.what;
    }
    // A step of one month has to carry the year in both directions, from December to January and
    // back.
    EXPECT_EQ(ym(TevMapNavigatorView::monthsAdded(month(2023, 12), 1)), (std::pair{2024, 1}));
    EXPECT_EQ(ym(TevMapNavigatorView::monthsAdded(month(2024, 1), -1)), (std::pair{2023, 12}));
}

// A time line of 24 months (2023 and 2024) in a window, 200 points of it visible, as the
// navigator window holds it; the pointer driven by real mouse events.
class MapNavigatorIndicator : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Widgets cannot be created before the application object exists, so this comes ahead of
        // the window.
        pf::RunLoop::ensureApplication();
        window_ = pf::Window::windowWithContentRect(pf::Rect(0, 0, 240, 120), pf::TitledWindowMask);
        scroll_ = std::make_shared<pf::ScrollView>(pf::Rect(20, 20, 200, 66));
        scroll_->setHasHorizontalScroller(true);
        view_ = std::make_shared<TevMapNavigatorView>(pf::Rect(0, 0, 200, 50));
        std::map<int, std::uint32_t> counts;
        // The counts run 1, 2, 3, 4 and repeat, so no month of the time line is empty.
        for (int k = 0; k < 24; ++k) counts[(2023 + k / 12) * 100 + k % 12 + 1] = 1 + k % 4;
        view_->setMonthCounts(counts);
        scroll_->setDocumentView(view_);
        window_->contentView()->addSubview(scroll_);
        // The view was created only as wide as the visible part. Once it is the scroll view's
        // document it is fitted to its 24 months, which gives the tests something to scroll.
        view_->adjustViewFrame();
        window_->makeKeyAndOrderFront();
    }
    void TearDown() override { window_->orderOut(); }
    // The view is flipped: its points are its widget's own coordinates.
    void send(QEvent::Type type, const pf::Point& p, Qt::MouseButton button = Qt::NoButton, Qt::MouseButtons held = Qt::NoButton)
    {
        QWidget* w = pf::ui::widgetOf(view_.get());
        const QPointF local(p.x, p.y);
        // Qt tells the button that changed from the buttons held down. A drag is thus a MouseMove
        // with no changed button and the left one held, while a release names the left button and
        // holds none.
        QMouseEvent e(type, local, w->mapToGlobal(local), button, held, Qt::NoModifier);
        // sendEvent delivers the event before it returns, so a test can check the view's state on
        // the next line.
        QApplication::sendEvent(w, &e);
    }
    // A leave event carries no position, so the point given in a table row for this step is not
    // used.
    void leaveView()
    {
        QEvent e(QEvent::Leave);
        QApplication::sendEvent(pf::ui::widgetOf(view_.get()), &e);
    }
    std::shared_ptr<pf::Window> window_;
    std::shared_ptr<pf::ScrollView> scroll_;
    std::shared_ptr<TevMapNavigatorView> view_;
};

// The caps lie on the range's first and last month; kept in view they stay inside the
// visible part, at least two caps wide.
TEST_F(MapNavigatorIndicator, TheCapsFollowTheRangeAndStayInView)
{
    const double W = TevKV3TimeLineViewItemWidth;
    const double shown = scroll_->documentVisibleRect().width();
    // The table below counts on eight to nine months being visible. July to September 2023 covers
    // 6 W to 9 W, so its right end is then cut while its start stays in view.
    ASSERT_GT(shown, 8 * W);
    ASSERT_LT(shown, 9 * W);
    const double cap = view_->calcActiveRangeIndicatorLeftRectWithRound(false).width();
    ASSERT_GT(cap, 0);
    // Two caps must be narrower than three months; otherwise a range squeezed to its least width
    // would look the same as a whole one.
    ASSERT_LT(2 * cap, 3 * W);
    // A month's left edge is its index from January 2023 times W: October 2024 has index 21, so
    // its range spans 21 W to 24 W. Kept in view at scroll position 0, that range is pushed
    // against the right edge and is two caps wide. January to March 2023, seen from scroll
    // position 300, is pushed against the left edge in the same way.
    const struct {
        const char* what;
        TevKV3DateComponents start;
        double scrolledTo;
        double left, right;         // the union's edges, not kept in view
        double keptLeft, keptRight; // kept in view
    } cases[] = {
        {"the first months", month(2023, 1), 0, 0, 3 * W, 0, 3 * W},
        {"cut by the right edge", month(2023, 7), 0, 6 * W, 9 * W, 6 * W, shown},
        {"beyond the right edge", month(2024, 10), 0, 21 * W, 24 * W, shown - 2 * cap, shown},
        {"before the left edge", month(2023, 1), 300, 0, 3 * W, 300, 300 + 2 * cap},
        {"inside, scrolled", month(2024, 1), 250, 12 * W, 15 * W, 12 * W, 15 * W},
    };
    for (const auto& c : cases) {
        view_->setActiveRangeStart(c.start);
        scroll_->scrollToPoint(pf::Point{c.scrolledTo, 0});
        // The tracking area depends on both the range and the scroll position, so it is renewed
        // after both are set and before it is compared below.
        view_->updateTrackingAreas();
        // A scroll view may stop short of the requested point. The expected edges hold only for
        // the exact position, so the row ends the test if it was not reached.
        ASSERT_NEAR(scroll_->documentVisibleRect().minX(), c.scrolledTo, 0.5) << c.what;
        const pf::Rect free = view_->activeRangeIndicatorRect(false);
        const pf::Rect kept = view_->activeRangeIndicatorRect(true);
        EXPECT_NEAR(free.minX(), c.left, 0.01) << c.what;
        EXPECT_NEAR(free.maxX(), c.right, 0.01) << c.what;
        EXPECT_NEAR(kept.minX(), c.keptLeft, 0.01) << c.what;
        EXPECT_NEAR(kept.maxX(), c.keptRight, 0.01) << c.what;
        EXPECT_NEAR(view_->calcActiveRangeIndicatorLeftRect().minX(), c.keptLeft, 0.01) << c.what;
        EXPECT_NEAR(view_->calcActiveRangeIndicatorRightRect().maxX(), c.keptRight, 0.01) << c.what;
        // The caps sit on the bottom of the time line (the view is flipped).
        EXPECT_NEAR(kept.maxY(), view_->bounds().height(), 0.01) << c.what;
        // The area that reacts to the pointer has to be the rectangle kept in view, not the full
        // range, so that hovering works where the caps are.
        EXPECT_EQ(view_->indicatorTrackingArea(), kept) << c.what;
    }
}

// The pointer over the indicator shows its hover look, pressing it the pushed one; leaving
// it, or the time line, goes back to normal, and a release over it to hover.
TEST_F(MapNavigatorIndicator, ThePointerHoversPressesAndLeavesTheIndicator)
{
    // Starting in February leaves January free to the left of the indicator, which gives the drag
    // below a point that is off the indicator but still on the time line.
    view_->setActiveRangeStart(month(2023, 2));
    scroll_->scrollToPoint(pf::Point{0, 0});
    const pf::Rect ind = view_->activeRangeIndicatorRect(true);
    const pf::Point inside{ind.midX(), ind.midY()};
    const pf::Point outside{ind.maxX() + 30, ind.midY()};
    const pf::Point above{ind.midX(), ind.minY() - 5};
    // Over the first month: a drag there moves nothing.
    const pf::Point first{TevKV3TimeLineViewItemWidth / 2, ind.minY() - 5};
    enum Step { Move, Press, Drag, Release, Leave };
    // The steps form one sequence, each beginning in the state the one before left. While the
    // button is held the pushed look (2) stays even off the indicator; the place of the release
    // then decides between hover (1) and normal (0).
    const struct {
        const char* what;
        Step step;
        pf::Point where;
        int state;
    } steps[] = {
        {"over the months", Move, outside, 0},
        {"onto the indicator", Move, inside, 1},
        {"still on it", Move, inside, 1},
        {"off it, above", Move, above, 0},
        {"back on it", Move, inside, 1},
        {"pressed", Press, inside, 2},
        {"released on it", Release, inside, 1},
        {"off the time line", Leave, inside, 0},
        {"on it again", Move, inside, 1},
        {"pressed again", Press, inside, 2},
        {"dragged off it", Drag, first, 2},
        {"released off it", Release, first, 0},
    };
    ASSERT_EQ(view_->leftIndicatorState(), 0);
    for (const auto& s : steps) {
        switch (s.step) {
        case Move: send(QEvent::MouseMove, s.where); break;
        case Press: send(QEvent::MouseButtonPress, s.where, Qt::LeftButton, Qt::LeftButton); break;
        case Drag: send(QEvent::MouseMove, s.where, Qt::NoButton, Qt::LeftButton); break;
        case Release: send(QEvent::MouseButtonRelease, s.where, Qt::LeftButton, Qt::NoButton); break;
        case Leave: leaveView(); break;
        }
        // Both caps are checked at every step, because they change their look together as one
        // indicator.
        EXPECT_EQ(view_->leftIndicatorState(), s.state) << s.what;
        EXPECT_EQ(view_->rightIndicatorState(), s.state) << s.what;
    }
}

// Dragging the indicator past the visible right edge scrolls the time line on, two months
// at a time, and the range follows the pointer, which holds its last month.
TEST_F(MapNavigatorIndicator, ADragPastTheEdgeScrollsTheTimeLine)
{
    const double W = TevKV3TimeLineViewItemWidth;
    view_->setActiveRangeStart(month(2023, 1));
    scroll_->scrollToPoint(pf::Point{0, 0});
    const pf::Rect ind = view_->activeRangeIndicatorRect(true);
    send(QEvent::MouseButtonPress, pf::Point{ind.midX(), ind.midY()}, Qt::LeftButton, Qt::LeftButton);
    ASSERT_EQ(view_->leftIndicatorState(), 2);
    // A single move is enough: 8.5 W lies in the month with index 8, September 2023. As the last
    // of three months it makes July the first, and the time line scrolls by 2 W.
    send(QEvent::MouseMove, pf::Point{8.5 * W, ind.midY()}, Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(ym(view_->activeRangeStart()), (std::pair{2023, 7}));
    EXPECT_EQ(ym(view_->activeRangeLast()), (std::pair{2023, 9}));
    EXPECT_NEAR(scroll_->documentVisibleRect().minX(), 2 * W, 0.5);
    send(QEvent::MouseButtonRelease, pf::Point{8.5 * W, ind.midY()}, Qt::LeftButton, Qt::NoButton);
    // After the scroll the test does not settle whether the release counts as on or off the
    // indicator, so it asks only that the pushed look is gone.
    EXPECT_NE(view_->leftIndicatorState(), 2);
}

// Opened from the photos page the navigator shows the last three months with photos; its
// steps choose the photos in the strip and the manager's period follows it.
// The map opened from each page that offers it takes that page's photos into its strip and
// their positions as pins; the GPS-log commands are offered on the pages whose photos can be
// matched (not the favourites), and the navigator belongs to the photos page.
TEST_F(MapPhotosPage, TheMapOpensFromEachPageWithThatPagesPhotos)
{
    auto albums = make<ITevDB4AlbumDBMgr>(IID_ITevDB4AlbumDBMgr);
    auto album = make<ITevDB4AlbumDBRecord>(IID_ITevDB4AlbumDBRecord);
    album->SetName("Summer");
    // Receives the id of the new album record, which is then given to the two files that belong to
    // the album.
    std::uint64_t summer = 0;
    ASSERT_EQ(albums->AddAlbumRecord(album.get(), &summer), kTevDB4_OK);
    ASSERT_EQ(albums->Commit(kTevDB4CommitAll), kTevDB4_OK);
    addFile("a.jpg", {.shot = utcValue(2024, 7, 15), .album = summer});
    addFile("b.jpg", {.shot = utcValue(2024, 7, 16), .album = summer});
    addFile("c.jpg", {.shot = utcValue(2024, 7, 17)});
    // All three files get the same position, yet the marker count is expected to equal the number
    // of photos, so pins at one place must still be counted singly.
    for (const char* n : {"a.jpg", "b.jpg", "c.jpg"})
        pf::testing::commandOutput("exiftool -q -overwrite_original -GPSLatitude=48.1 -GPSLatitudeRef=N -GPSLongitude=11.5 "
                                   "-GPSLongitudeRef=E '" + path(n) + "'");
    // One photo goes to the last import and a different one to the favourites, so the strip shows
    // which page the map was really opened from.
    ASSERT_TRUE(ZRDBVirtualFolder::lastImport()->addPath(path("c.jpg")));
    ASSERT_TRUE(ZRDBVirtualFolder::favorite()->addPath(path("a.jpg")));

    enum Page { Folder, Photos, Album, LastImport, Favourites };
    const struct {
        const char* what;
        Page page;
        std::vector<std::string> photos;
        bool logs, navigator;
    } cases[] = {
        {"the folder", Folder, {"a.jpg", "b.jpg", "c.jpg"}, true, false},
        {"the photos", Photos, {"a.jpg", "b.jpg", "c.jpg"}, true, true},
        {"an album", Album, {"a.jpg", "b.jpg"}, true, false},
        {"the last import", LastImport, {"c.jpg"}, true, false},
        {"the favourites", Favourites, {"a.jpg"}, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each row works in a new window; the one from the row before has already been brought
        // back from the map by leave().
        if (window_) window_->close();
        auto& w = open(3);
        switch (c.page) {
        // Nothing is selected here, because the window opens on the folder itself.
        case Folder: break;
        case Photos:
            w.setSourceListSelectedTab(2);
            list().setSelectedItemTag(kTevSourceListTagPhotos);
            break;
        case Album: {
            w.setSourceListSelectedTab(2);
            list().setSelectedItemTag(kTevSourceListTagAlbums);
            // The albums page first lists albums, not photos: the single thumbnail stands for
            // "Summer". Its record is what opens the album's own photos.
            ASSERT_TRUE(spinUntil([&] { return !view().isLoading() && view().numberOfThumbnails() == 1; }));
            ITevDB4AlbumDBRecord* record = nullptr;
            ASSERT_TRUE(view().thumbnailsIgnoreFilter(true).front()->albumDBRecord(&record) && record);
            w.pushFileThumbnailDataSourceWithAlbumDBRecord(record);
            // The record was handed out through the pointer argument, so the reference is given
            // back once the window has been told which album to show.
            record->Release();
            break;
        }
        case LastImport:
            w.setSourceListSelectedTab(1);
            list().setSelectedItemTag(kTevSourceListTagLastImport);
            break;
        case Favourites:
            w.setSourceListSelectedTab(1);
            list().setSelectedItemTag(kTevSourceListTagFavorite);
            break;
        }
        // The page must show its own photos before the map opens, or the strip could be filled
        // from the page shown before.
        ASSERT_TRUE(spinUntil([&] { return shown(c.photos); })) << currentClass();
        ASSERT_TRUE(openMap());
        EXPECT_TRUE(spinUntil([&] { return stripNames() == c.photos; }, 30));
        EXPECT_TRUE(spinUntil([&] { return markersOnThePage() == long(c.photos.size()); }, 30));
        EXPECT_EQ(plugin()->isVisibleGPSLogData(), c.logs);
        EXPECT_EQ(plugin()->openLogFileButton()->isEnabled(), c.logs);
        // On pages without a navigator the pointer may be null; the && turns that into false
        // before the window is asked for.
        EXPECT_EQ(plugin()->mapNavigator() && plugin()->mapNavigator()->window()->isVisible(), c.navigator);
        EXPECT_EQ(plugin()->mapNavigatorButton()->isHidden(), !c.navigator);
        leave();
        EXPECT_EQ(w.getCurrentPluginType(), 3);
    }
}

// Six photos, one in each month from January to June 2024, so a step of one month takes exactly
// one photo out of the strip and brings one in.
TEST_F(MapPhotosPage, TheNavigatorsMonthsChooseThePhotosOfTheMap)
{
    const struct {
        const char* name;
        int month;
    } files[] = {{"jan.jpg", 1}, {"feb.jpg", 2}, {"mar.jpg", 3}, {"apr.jpg", 4}, {"may.jpg", 5}, {"jun.jpg", 6}};
    // The 15th keeps each photo well inside its month, so a time-zone offset cannot move it into
    // the next or previous one.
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
    // June is the last month with a photo, so the three months ending there start in April.
    EXPECT_EQ(ym(nav->navigatorView()->activeRangeStart()), (std::pair{2024, 4}));
    EXPECT_EQ(ym(nav->navigatorView()->activeRangeLast()), (std::pair{2024, 6}));
    ASSERT_TRUE(spinUntil([&] { return stripNames() == std::vector<std::string>{"apr.jpg", "jun.jpg", "may.jpg"}; }, 30));
    EXPECT_FALSE(nav->rangeField()->stringValue().empty());

    // The steps add up from April to June: earlier gives March to May, earlier again February to
    // April, and later returns to March to May.
    const struct {
        const char* step;
        std::vector<std::string> shown;
    } steps[] = {
        {"earlier", {"apr.jpg", "mar.jpg", "may.jpg"}},
        {"earlier", {"apr.jpg", "feb.jpg", "mar.jpg"}},
        {"later", {"apr.jpg", "mar.jpg", "may.jpg"}},
    };
    for (const auto& s : steps) {
        // The text is read before the click, so the check after it proves that the range shown has
        // changed, without fixing the date format.
        const std::string before = nav->rangeField()->stringValue();
        (std::string(s.step) == "earlier" ? nav->selectPrevMonthButton() : nav->selectNextMonthButton())->performClick();
        ASSERT_TRUE(spinUntil([&] { return stripNames() == s.shown; }, 30)) << s.step;
        EXPECT_NE(nav->rangeField()->stringValue(), before);
        // The manager's period is the navigator's months.
        auto* m = plugin()->gpsLogManagerWindowController();
        // The manager may follow a little after the strip, so its start is polled. The stored
        // value is turned back into a date, which must be the first day of the navigator's first
        // month; an unreadable value counts as not there yet.
        EXPECT_TRUE(spinUntil([&] {
            const auto start = TevKV3Date::dateComponentsWithUllValue(m->termStartDateULL());
            return start && start->month == nav->navigatorView()->activeRangeStart()->month && start->day == 1;
        }, 30)) << s.step;
    }
    // The button hides it; leaving remembers that.
    plugin()->mapNavigatorButton()->performClick();
    EXPECT_FALSE(nav->window()->isVisible());
    // The stored choice is read only after the map has been left, since leaving is what the test
    // expects to record it.
    leave();
    EXPECT_TRUE(pf::UserDefaults::standardUserDefaults().boolForKey(TevMapPlugin::kHideMapNavigatorKey));
    // The navigator's months chose the map's photos only: the page still lists all of them.
    EXPECT_EQ(currentClass(), "TevBrowseExtensionPhotos");
    EXPECT_TRUE(spinUntil([&] {
        return !view().isLoading() &&
               shownNames() == std::vector<std::string>{"apr.jpg", "feb.jpg", "jan.jpg", "jun.jpg", "mar.jpg", "may.jpg"};
    }, 30)) << shownNames().size();
}
