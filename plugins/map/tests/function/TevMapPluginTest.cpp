// The map function as the user reaches it: the real bundle opened by its command in the
// browse window on a folder of JPEGs (Exif written by exiftool), the shared map page on tiles
// of a server on 127.0.0.1, the time-zone service on another; GPS logs chosen in the open
// panel, matching, the save prompt, and exiftool reading the files back.
#include "app/browse/tests/BrowseTestPictures.h"
#include "app/browse/tests/BrowseTestSupport.h"
#include "app/shell/ZRAppController.h"
#include "frameworks/map/TevGPSLogGroupedData.h"
#include "frameworks/map/TevMapEditInfo.h"
#include "frameworks/map/TevMapViewController.h"
#include "frameworks/map/tests/MapTestSupport.h"
#include "plugins/map/TevGPSLogMatchingManualWindowController.h"
#include "plugins/map/TevMapPlugin.h"

#include "platform/Bundle.h"
#include "platform/TimeZone.h"
#include "platform/testing/ModalScript.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Button.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MenuItem.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/SavePanel.h"
#include "platform/ui/Slider.h"
#include "platform/web/WebView.h"
#include "sdk/browsefunction/ZRBrowseFunctionPlugin.h"
#include "sdk/catalogue/ITevDB4FileDBMgr.h"
#include "sdk/catalogue/TevDB4.h"
#include "sdk/catalogue/ZRDBVirtualFolder.h"
#include "sdk/core/ZRLocalize.h"
#include "sdk/operations/TevOperationQueue.h"
#include "sdk/plugin/ZRUtilsCheckURL.h"
#include "sdk/thumbnails/TevKV3Thumbnail.h"
#include "sdk/thumbnails/TevKV3ThumbnailView.h"

#include "platform/testing/TestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using browsetest::spinUntil;

namespace {

constexpr const char* kKey = "vNIXE0xscrmjlyV-12Nj_BvUPaw=";

std::string run(const std::string& command) { return pf::testing::commandOutput(command); }

std::string quoted(const std::string& s) { return "'" + s + "'"; }

std::string text(const std::string& id) { return ZRLocalize::getLocalizeObject()->getLocalizedString(id); }

std::string nmea(const std::string& body)
{
    unsigned sum = 0;
    for (char c : body) sum ^= static_cast<unsigned char>(c);
    char tail[8];
    std::snprintf(tail, sizeof tail, "*%02X", sum);
    return "$" + body + tail;
}

// A log of 15 July 2024 from 10:00 to 11:00 UTC, a point a minute, going north-east by
// 0.001 degrees a minute from (48, 11).
std::string julyLog()
{
    std::string out;
    for (int k = 0; k <= 60; ++k) {
        const int h = 10 + k / 60, m = k % 60;
        const double lat = 48.0 + 0.001 * k, lon = 11.0 + 0.001 * k;
        char body[160];
        std::snprintf(body, sizeof body, "GPRMC,%02d%02d00,A,%02d%07.4f,N,%03d%07.4f,E,1.0,45.0,150724,,", h, m, int(lat),
                      (lat - int(lat)) * 60, int(lon), (lon - int(lon)) * 60);
        out += nmea(body) + "\r\n";
    }
    return out;
}

std::pair<double, double> exifPosition(const std::string& path)
{
    const std::string s = run("exiftool -n -s3 -GPSLatitude -GPSLongitude " + quoted(path));
    const auto nl = s.find('\n');
    if (nl == std::string::npos) return {NAN, NAN};
    return {std::stod(s.substr(0, nl)), std::stod(s.substr(nl + 1))};
}

class MapFunction : public browsetest::BrowseFixture {
protected:
    static void SetUpTestSuite()
    {
        tiles_ = new maptest::TestServer();
        services_ = new maptest::TestServer(kKey, true);
        appController_ = new ZRAppController();
        pf::Application::sharedApplication().setApplicationDelegate(appController_);
    }
    static void TearDownTestSuite()
    {
        delete tiles_;
        delete services_;
        tiles_ = services_ = nullptr;
    }
    void SetUp() override
    {
        BrowseFixture::SetUp();
        pf::RunLoop::ensureApplication();
        ASSERT_NE(tiles_->port(), 0);
        ASSERT_NE(services_->port(), 0);
        auto& d = pf::UserDefaults::standardUserDefaults();
        d.setObject_forKey(pf::Value("http://" + tiles_->origin() + "/tiles/{z}/{x}/{y}.png"),
                           TevMapViewController::kTileURLTemplateKey);
        d.setObject_forKey(pf::Value("Test tiles"), TevMapViewController::kTileAttributionKey);
        d.setObject_forKey(pf::Value(services_->origin()), TevMapViewController::kWebServiceHostKey);
        d.setObject_forKey(pf::Value("clientID"), TevMapViewController::kClientIdentifierKey);
        d.setObject_forKey(pf::Value(kKey), TevMapViewController::kSigningKeyKey);
        d.setObject_forKey(pf::Value(services_->certificateFile()), TevMapViewController::kTrustedCAFileKey);
        d.setInteger_forKey(28800, TevMapPlugin::kAutoCatTimeIntervalKey);
        d.removeObjectForKey(TevMapPlugin::kLastSelectedLogDirectoryKey);
        services_->setAnswers(pf::Dictionary{
            {"/maps/api/timezone/json",
             pf::Dictionary{{"body", R"({"status":"OK","rawOffset":3600,"dstOffset":3600,"timeZoneId":"Europe/Berlin"})"}}}});
        ASSERT_TRUE(TevDatabase::initializeLibrary(tempDir() + "/catalogue").ok());
        ZRDBVirtualFolder::removeTemporaryFiles();
        // The pictures live away from /tmp: the folder tree lists every folder above them.
        std::string pattern = "/var/tmp/mapfunction-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
        fs::create_directories(folder_ + "/photos");
        bundle_ = pf::Bundle::bundleWithPath(std::string(LUMIO_PLUGINS_DIR) + "/TevMapPlugin.plugin");
        ASSERT_TRUE(bundle_ && bundle_->principalClass());
    }
    void TearDown() override
    {
        if (window_ && window_->getCurrentPluginType() != 3) {
            pf::testing::ModalScript script;
            script.answer("alert:" + text("IDGM_KL3_SAVE_MAP"), pf::AlertFirstButtonReturn + 1);
            leave();
        }
        window_.reset();
        TevDatabase::releaseLibrary();
        std::error_code ec;
        if (!folder_.empty()) fs::remove_all(folder_, ec);
        BrowseFixture::TearDown();
    }
    std::string photo(const std::string& name, const std::string& tags)
    {
        const std::string p = folder_ + "/photos/" + name;
        EXPECT_TRUE(browsetest::writeTestJPEG(p, 64, 48, 90));
        run("exiftool -q -overwrite_original -Make=Tevarne -Model=T1 " + tags + " " + quoted(p));
        return p;
    }
    std::string logFile(const std::string& name, const std::string& contents)
    {
        fs::create_directories(folder_ + "/logs");
        const std::string p = folder_ + "/logs/" + name;
        std::ofstream(p, std::ios::binary) << contents;
        return p;
    }
    void openWindow(std::size_t expected)
    {
        defaults().setObject_forKey(pf::Value(folder_ + "/photos"), "zrBWOpenDirPathKey");
        // The function needs the network: the check asks the local tile server.
        defaults().setObject_forKey(pf::Value("http://" + tiles_->origin() + "/tiles/0/0/0.png"), kTevUDInternetCheckURL);
        window_ = makeWindow();
        window_->setPluginBundleProvider([b = bundle_](std::int32_t type) { return type == 43 ? b : nullptr; });
        window_->setBrowseFunctionClass(ZRBrowseFunctionPluginClass());
        window_->showWindow(nullptr);
        window_->startBrowseFunction();
        auto first = window_->firstThumbnailView();
        ASSERT_TRUE(first);
        ASSERT_TRUE(spinUntil([&] { return !first->isLoading() && first->numberOfThumbnails() == expected; }, 30));
    }
    TevMapPlugin* plugin() const { return dynamic_cast<TevMapPlugin*>(window_->currentPlugin().get()); }
    std::shared_ptr<TevMapViewController> map() { return TevMapViewController::sharedController(); }
    pf::Value page(const std::string& script)
    {
        bool done = false;
        pf::Value out;
        map()->webView()->evaluateWebScript(script, [&](const pf::Value& v) {
            out = v;
            done = true;
        });
        spinUntil([&] { return done; }, 20);
        return out;
    }
    long state(const char* field) { return long(page(std::string("mapState().") + field).integerValue()); }
    // Tools > Map (2214) as the menu sends it.
    bool open()
    {
        window_->doPluginToolButton_tag(nullptr, 2214);
        if (!spinUntil([&] { return plugin() != nullptr; }, 30)) return false;
        return spinUntil([&] { return map()->didInitialize() && plugin()->locationDataDidLoad(); }, 90);
    }
    void leave()
    {
        window_->doPluginToolButton_tag(nullptr, 310);
        for (int i = 0; i < 3; ++i) pf::RunLoop::currentRunLoop().runForTimeInterval(0.02);
    }
    std::shared_ptr<pf::MenuItem> item(pf::Menu& menu, long tag)
    {
        for (long i = 0; i < menu.numberOfItems(); ++i)
            if (auto it = menu.itemAtIndex(i); it && it->tag() == tag) return it;
        return nullptr;
    }
    bool enabled(pf::Menu& menu, long tag)
    {
        auto it = item(menu, tag);
        return it && menu.validateItem(*it);
    }
    TevKV3ThumbnailRef thumb(const std::string& path)
    {
        for (const auto& t : plugin()->pluginThumbnailView()->thumbnailsIgnoreFilter(true))
            if (t->fullPath() == path) return t;
        return nullptr;
    }
    std::optional<std::pair<float, float>> catalogued(const std::string& path)
    {
        TevDB4Ref<ITevDB4FileDBMgr> mgr;
        EXPECT_EQ(TevDB4_CreateInstance(IID_ITevDB4FileDBMgr, mgr.put()), kTevDB4_OK);
        TevDB4Ref<ITevDB4FileDBRecord> rec;
        float la = 0, lo = 0;
        if (mgr->GetFileRecordByPath(path, rec.put(), nullptr) != kTevDB4_OK || !rec || rec->GetLocation(&la, &lo) != kTevDB4_OK)
            return std::nullopt;
        return std::make_pair(la, lo);
    }
    // Imports through the open-log button and the open panel.
    void importThroughThePanel(const std::string& log)
    {
        pf::testing::ModalScript script;
        script.answer("openPanel", pf::kModalResponseStop,
                      [&](pf::ModalWindow& w) { EXPECT_TRUE(pf::SavePanel::forWindow(w)->choosePaths({log})); });
        plugin()->openLogFileButton()->performClick();
        EXPECT_TRUE(script.isFullyConsumed());
    }

    static inline maptest::TestServer* tiles_ = nullptr;
    static inline maptest::TestServer* services_ = nullptr;
    static inline ZRAppController* appController_ = nullptr;
    std::string folder_;
    std::shared_ptr<pf::Bundle> bundle_;
    std::shared_ptr<ZRBrowsWindowController> window_;
};

} // namespace

TEST_F(MapFunction, TheBundleIsTheMapFunctionAndWantsImagesOrMovies)
{
    auto* cls = dynamic_cast<ZRPluginClass*>(bundle_->principalClass());
    ASSERT_NE(cls, nullptr);
    EXPECT_EQ(cls->getPluginInfo().pluginType, 43);
    EXPECT_EQ(cls->getPluginInfo().pluginForm, 3);
    EXPECT_TRUE(cls->checkPluginNeedsInternet());
}

// A user's round: the photos' pins, a camera's log chosen in the panel, matching across
// zones, saving, and exiftool reading the positions.
TEST_F(MapFunction, ALogImportedMatchedAndSavedPutsThePositionsIntoTheFiles)
{
    const std::string located = photo("a.jpg", "-DateTimeOriginal='2024:07:15 12:10:00' -GPSLatitude=35.5 "
                                               "-GPSLatitudeRef=N -GPSLongitude=139.5 -GPSLongitudeRef=E");
    // Berlin wall clock, 10:30 UTC; and a clock that recorded its own offset, 10:45 UTC.
    const std::string wall = photo("b.jpg", "-DateTimeOriginal='2024:07:15 12:30:00'");
    const std::string zoned = photo("c.jpg", "-DateTimeOriginal='2024:07:15 19:45:00' -OffsetTimeOriginal=+09:00");
    const std::string outside = photo("d.jpg", "-DateTimeOriginal='2024:07:15 15:00:00'");
    const std::string log = logFile("camera.log", julyLog());
    openWindow(4);
    ASSERT_TRUE(open());
    EXPECT_EQ(map()->view()->superview(), plugin()->mapViewContainer().get());
    ASSERT_TRUE(spinUntil([&] { return state("markers") == 1; }, 30));
    EXPECT_TRUE(plugin()->openLogFileButton()->isEnabled()); // folder browsing shows logs

    importThroughThePanel(log);
    EXPECT_EQ(plugin()->importedLogFiles().count(log), 1u);
    EXPECT_EQ(plugin()->logType(), 1);
    ASSERT_TRUE(map()->gpsLogData());
    EXPECT_EQ(map()->gpsLogData()->count(), 1u);
    ASSERT_TRUE(spinUntil([&] { return state("tracks") == 1 && state("trackPoints") == 61; }, 30));
    EXPECT_EQ(pf::UserDefaults::standardUserDefaults().stringForKey(TevMapPlugin::kLastSelectedLogDirectoryKey),
              folder_ + "/logs");

    auto all = item(*plugin()->gpsLogMatchingButton()->menu(), TevMapPlugin::kTagMatchAllLogs);
    ASSERT_TRUE(all);
    ASSERT_TRUE(enabled(*plugin()->gpsLogMatchingButton()->menu(), TevMapPlugin::kTagMatchAllLogs));
    {
        pf::testing::ModalScript script;
        script.answer("alert:" + text("IDGM_KL3_COMPLETE_GPS_LOG_MATCHING"), pf::AlertFirstButtonReturn);
        all->performAction();
        ASSERT_TRUE(spinUntil([&] { return !plugin()->isMatching(); }, 30));
        EXPECT_TRUE(script.isFullyConsumed());
    }
    EXPECT_FALSE(services_->requestsUnder("/maps/api/timezone/json").empty());
    const struct {
        std::string path;
        double lat, lon;
    } expected[] = {{wall, 48.030, 11.030}, {zoned, 48.045, 11.045}};
    for (const auto& e : expected) {
        auto t = thumb(e.path);
        ASSERT_TRUE(t && t->hasLocationData()) << e.path;
        EXPECT_NEAR(t->latitude(), e.lat, 1e-5) << e.path;
        EXPECT_NEAR(t->longitude(), e.lon, 1e-5) << e.path;
    }
    EXPECT_FALSE(thumb(outside)->hasLocationData());
    EXPECT_NEAR(thumb(located)->latitude(), 35.5, 1e-5); // Exif GPS never moved
    ASSERT_TRUE(spinUntil([&] { return state("markers") == 3; }, 30));

    // Leaving asks once; YES writes file and catalogue.
    const std::string outsideDigest = pf::testing::readFileBytes(outside);
    {
        pf::testing::ModalScript script;
        script.answer("alert:" + text("IDGM_KL3_SAVE_MAP"), pf::AlertFirstButtonReturn);
        leave();
        EXPECT_TRUE(script.isFullyConsumed());
    }
    EXPECT_EQ(window_->getCurrentPluginType(), 3);
    for (const auto& e : expected) {
        const auto p = exifPosition(e.path);
        EXPECT_NEAR(p.first, e.lat, 1e-5) << e.path;
        EXPECT_NEAR(p.second, e.lon, 1e-5) << e.path;
        const auto c = catalogued(e.path);
        ASSERT_TRUE(c) << e.path;
        EXPECT_NEAR(c->first, e.lat, 1e-5);
    }
    EXPECT_NEAR(exifPosition(located).first, 35.5, 1e-6);
    EXPECT_EQ(pf::testing::readFileBytes(outside), outsideDigest);
}

// A pin moved on the page and one removed; NO keeps every file as it was, YES writes both.
TEST_F(MapFunction, MovedAndRemovedPinsAreWrittenOnlyOnYes)
{
    const std::string a = photo("a.jpg", "-GPSLatitude=10.0 -GPSLatitudeRef=N -GPSLongitude=20.0 -GPSLongitudeRef=E");
    const std::string b = photo("b.jpg", "-GPSLatitude=30.0 -GPSLatitudeRef=S -GPSLongitude=40.0 -GPSLongitudeRef=W");
    openWindow(2);
    for (const bool save : {false, true}) {
        ASSERT_TRUE(open());
        ASSERT_TRUE(spinUntil([&] { return state("markers") == 2; }, 30))
            << save << " " << thumb(a)->hasLocationData() << thumb(b)->hasLocationData() << " "
            << run("exiftool -n -s3 -GPSLatitude " + quoted(a) + " " + quoted(b));
        const std::string pa = "\"" + TevMapViewController::escapeStringForJavaScript(a) + "\"";
        const std::string pb = "\"" + TevMapViewController::escapeStringForJavaScript(b) + "\"";
        page("(function(){var m=mapMarker(" + pa + ");m.setLatLng([12.5,22.25]);m.fire('dragend');return 1;})()");
        page("(function(){var m=mapMarker(" + pb + ");m.openPopup();return 1;})()");
        ASSERT_TRUE(spinUntil([&] { return plugin()->editInfo().markerEditInfoWithFullPath(a) != nullptr; }, 20));
        ASSERT_TRUE(spinUntil([&] { return plugin()->balloonOpened(); }, 20));
        EXPECT_TRUE(plugin()->deleteButton()->isEnabled());
        plugin()->deleteButton()->performClick();
        ASSERT_TRUE(spinUntil([&] { return plugin()->editInfo().markerEditInfoWithFullPath(b) != nullptr; }, 20));
        EXPECT_EQ(plugin()->editInfo().markerEditInfoWithFullPath(b)->action(), 2);
        EXPECT_FALSE(thumb(b)->hasLocationData());

        const std::string da = pf::testing::readFileBytes(a);
        const std::string db = pf::testing::readFileBytes(b);
        pf::testing::ModalScript script;
        script.answer("alert:" + text("IDGM_KL3_SAVE_MAP"), save ? pf::AlertFirstButtonReturn : pf::AlertFirstButtonReturn + 1);
        leave();
        EXPECT_TRUE(script.isFullyConsumed());
        if (!save) {
            EXPECT_EQ(pf::testing::readFileBytes(a), da);
            EXPECT_EQ(pf::testing::readFileBytes(b), db);
            continue;
        }
        EXPECT_NEAR(exifPosition(a).first, 12.5, 1e-5);
        EXPECT_NEAR(exifPosition(a).second, 22.25, 1e-5);
        EXPECT_EQ(run("exiftool -n -s3 -GPSLatitude " + quoted(b)), "");
        EXPECT_FALSE(catalogued(b));
    }
}

TEST_F(MapFunction, CommandsAreEnabledOnlyWhereTheyAct)
{
    const std::string a = photo("a.jpg", "-GPSLatitude=10.0 -GPSLatitudeRef=N -GPSLongitude=20.0 -GPSLongitudeRef=E");
    photo("b.jpg", "");
    openWindow(2);
    ASSERT_TRUE(open());
    auto& menu = *plugin()->pluginMenu();
    auto strip = plugin()->pluginThumbnailView();
    // tag, nothing selected, the located photo selected, both selected
    const struct {
        long tag;
        bool none, one, both;
    } rows[] = {
        {TevMapPlugin::kTagSetPin, false, true, true},
        {TevMapPlugin::kTagViewPin, false, true, false},
        {TevMapPlugin::kTagRemovePin, false, false, false},
        {TevMapPlugin::kTagMatchAllLogs, false, false, false},
        {TevMapPlugin::kTagMatchSelectedAuto, false, false, false},
        {TevMapPlugin::kTagOpenLogFile, true, true, true},
    };
    std::size_t located = 0;
    for (std::size_t i = 0; i < strip->numberOfThumbnails(); ++i)
        if (strip->thumbnailsIgnoreFilter(false)[i]->fullPath() == a) located = i;
    for (int step = 0; step < 3; ++step) {
        if (step == 0) strip->selectThumbnailsAtIndexes_expandSelection_postNotification({}, false, true);
        if (step == 1) strip->selectThumbnailsAtIndexes_expandSelection_postNotification({located}, false, true);
        if (step == 2) strip->selectThumbnailsAtIndexes_expandSelection_postNotification({0, 1}, false, true);
        for (const auto& r : rows) {
            const bool want = step == 0 ? r.none : step == 1 ? r.one : r.both;
            EXPECT_EQ(enabled(menu, r.tag), want) << "tag " << r.tag << " step " << step;
        }
    }
    // The remove-pin command follows the page's balloon.
    plugin()->mapViewControllerOpenedBalloon(map().get());
    EXPECT_TRUE(enabled(menu, TevMapPlugin::kTagRemovePin));
    plugin()->mapViewControllerClosedBalloon(map().get());
    EXPECT_FALSE(enabled(menu, TevMapPlugin::kTagRemovePin));
    // Zoom 14 clusters whatever the button says; 15 lets the button decide.
    plugin()->clusterPinsButton()->setState(0);
    plugin()->mapViewController_changedZoomLevel(map().get(), "zoom:14");
    EXPECT_TRUE(plugin()->clusterPinsButton()->isHidden());
    EXPECT_TRUE(spinUntil([&] { return page("mapState().clustered").boolValue(); }, 10));
    plugin()->mapViewController_changedZoomLevel(map().get(), "zoom:15");
    EXPECT_FALSE(plugin()->clusterPinsButton()->isHidden());
    EXPECT_TRUE(spinUntil([&] { return !page("mapState().clustered").boolValue(); }, 10));
    EXPECT_EQ(plugin()->zoomSlider()->intValue(), 15);
}

TEST_F(MapFunction, FromTheTwentyFirstOpeningTheMemoryWarningShows)
{
    photo("a.jpg", "");
    openWindow(1);
    const std::string warning = "alert:" + text("IDGM_KL3_WARNING_MAP_MEMORY_LEAK");
    // Openings before the first of this test count too: the counter lives as long as the program.
    for (std::int64_t before = 0; before < 20;) {
        pf::testing::ModalScript script;
        ASSERT_TRUE(open());
        before = plugin()->openingCount();
        EXPECT_TRUE(script.problems().empty()) << "opening " << before;
        leave();
    }
    for (int k = 0; k < 2; ++k) {
        pf::testing::ModalScript script;
        script.answer(warning, pf::AlertFirstButtonReturn);
        ASSERT_TRUE(open());
        EXPECT_TRUE(script.isFullyConsumed());
        leave();
    }
}

// The manual dialog: quarter hours from -12:00 to +14:00; +05:30 places by the wall clock less
// five and a half hours, whatever the log's zone.
TEST_F(MapFunction, ManualMatchingTakesTheOffsetGiven)
{
    TevGPSLogMatchingManualWindowController dialog;
    auto& items = *dialog.offsetPopup()->menu();
    EXPECT_EQ(items.numberOfItems(), 105);
    EXPECT_EQ(items.itemAtIndex(0)->tag(), -12 * 3600);
    EXPECT_EQ(items.itemAtIndex(104)->tag(), 14 * 3600);
    EXPECT_EQ(TevGPSLogMatchingManualWindowController::offsetText(5 * 3600 + 1800), "+05:30");
    EXPECT_EQ(TevGPSLogMatchingManualWindowController::offsetText(-(9 * 3600 + 1800)), "-09:30");
    EXPECT_EQ(dialog.gmtOffsetSecond(), pf::TimeZone::system().offsetAt(pf::Date::now()));

    const std::string kolkata = photo("k.jpg", "-DateTimeOriginal='2024:07:15 16:00:00'"); // 10:30 UTC at +05:30
    const std::string log = logFile("camera.log", julyLog());
    openWindow(1);
    ASSERT_TRUE(open());
    importThroughThePanel(log);
    ASSERT_TRUE(map()->gpsLogData() && map()->gpsLogData()->count() == 1);
    const auto group = map()->gpsLogData()->groupArray()->front();
    map()->selectTrackWithLogFileID(group->mainLogFileID());
    ASSERT_TRUE(enabled(*plugin()->gpsLogMatchingButton()->menu(), TevMapPlugin::kTagMatchSelectedManual));

    const std::size_t zoneRequests = services_->requestsUnder("/maps/api/timezone/json").size();
    pf::testing::ModalScript script;
    std::size_t countOnCancel = 99;
    // First run: manual +05:30, then cancelled: nothing changes.
    script.answer(TevGPSLogMatchingManualWindowController::kWindowIdentifier, pf::kModalResponseStop,
                  [&](pf::ModalWindow&) {
                      auto* d = plugin()->manualMatchingDialog();
                      ASSERT_NE(d, nullptr);
                      d->setMatchingType(1);
                      d->setGmtOffsetSecond(5 * 3600 + 1800);
                      countOnCancel = d->selectedThumbnails().size();
                      pf::Application::sharedApplication().stopModalWithCode(0);
                  });
    item(*plugin()->gpsLogMatchingButton()->menu(), TevMapPlugin::kTagMatchSelectedManual)->performAction();
    EXPECT_EQ(countOnCancel, 1u);
    EXPECT_FALSE(thumb(kolkata)->hasLocationData());
    // Second run: OK.
    script.answer(TevGPSLogMatchingManualWindowController::kWindowIdentifier, pf::kModalResponseStop,
                  [&](pf::ModalWindow&) {
                      auto* d = plugin()->manualMatchingDialog();
                      ASSERT_NE(d, nullptr);
                      d->setMatchingType(1);
                      d->setGmtOffsetSecond(5 * 3600 + 1800);
                      EXPECT_TRUE(d->okButton()->isEnabled());
                      d->okButton()->performClick();
                  });
    script.answer("alert:" + text("IDGM_KL3_COMPLETE_GPS_LOG_MATCHING"), pf::AlertFirstButtonReturn);
    item(*plugin()->gpsLogMatchingButton()->menu(), TevMapPlugin::kTagMatchSelectedManual)->performAction();
    EXPECT_TRUE(script.isFullyConsumed());
    ASSERT_TRUE(thumb(kolkata)->hasLocationData());
    EXPECT_NEAR(thumb(kolkata)->latitude(), 48.030, 1e-5);
    EXPECT_EQ(services_->requestsUnder("/maps/api/timezone/json").size(), zoneRequests); // never asked
    EXPECT_NE(plugin()->editInfo().markerEditInfoWithFullPath(kolkata), nullptr);
}
