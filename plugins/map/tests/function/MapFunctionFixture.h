// The map function's test fixture: the real bundle opened by its command in the browse
// window on a folder of JPEGs (Exif written by exiftool), the shared map page on tiles of a
// server on 127.0.0.1, the web services on another; helpers to write photos and GPS logs.
#pragma once

#include "app/browse/tests/BrowseTestPictures.h"
#include "app/browse/tests/BrowseTestSupport.h"
#include "app/shell/ZRAppController.h"
#include "frameworks/map/TevGPSLogGroupedData.h"
#include "frameworks/map/TevMapEditInfo.h"
#include "frameworks/map/TevMapViewController.h"
#include "frameworks/map/tests/MapTestSupport.h"
#include "plugins/map/tests/function/MapLocalServers.h"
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

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using browsetest::spinUntil;

namespace maptest {


inline std::string run(const std::string& command) { return pf::testing::commandOutput(command); }

inline std::string quoted(const std::string& s) { return "'" + s + "'"; }

// Looks texts up by identifier, so tests do not depend on the language in use.
inline std::string text(const std::string& id) { return ZRLocalize::getLocalizeObject()->getLocalizedString(id); }

// Wraps a body as an NMEA sentence: the checksum is the XOR of the characters between "$" and "*",
// as two hex digits. "AB" gives 0x41 ^ 0x42 = 0x03, so "$AB*03".
inline std::string nmea(const std::string& body)
{
    unsigned sum = 0;
    // Without the cast a negative char would set the high bits of sum and print more than two
    // digits.
    for (char c : body) sum ^= static_cast<unsigned char>(c);
    char tail[8];
    std::snprintf(tail, sizeof tail, "*%02X", sum);
    return "$" + body + tail;
}

// A log of 15 July 2024 from 10:00 to 11:00 UTC, a point a minute, going north-east by
// 0.001 degrees a minute from (48, 11).
inline std::string julyLog()
{
    std::string out;
    for (int k = 0; k <= 60; ++k) {
        // k = 60 rolls over to 11:00, the 61st and last point.
        const int h = 10 + k / 60, m = k % 60;
        const double lat = 48.0 + 0.001 * k, lon = 11.0 + 0.001 * k;
        char body[160];
        // NMEA writes degrees and minutes run together: 48.001 is 48 degrees and 0.06 minutes,
        // "4800.0600", and longitude 11.001 is "01100.0600" with three digits of degrees. The
        // minutes reach 3.6 at most, so rounding cannot produce 60.
        std::snprintf(body, sizeof body, "GPRMC,%02d%02d00,A,%02d%07.4f,N,%03d%07.4f,E,1.0,45.0,150724,,", h, m, int(lat),
                      (lat - int(lat)) * 60, int(lon), (lon - int(lon)) * 60);
        out += nmea(body) + "\r\n";
    }
    return out;
}

inline std::pair<double, double> exifPosition(const std::string& path)
{
    const std::string s = run("exiftool -n -s3 -GPSLatitude -GPSLongitude " + quoted(path));
    const auto nl = s.find('\n');
    // Without a line break fewer than two values were printed. NAN equals nothing, so a comparison
    // with the result fails instead of passing by accident.
    if (nl == std::string::npos) return {NAN, NAN};
    return {std::stod(s.substr(0, nl)), std::stod(s.substr(nl + 1))};
}

// Tests call the helpers in order: photo() and logFile() write the input, openWindow() shows the
// folder, open() starts the map, and the remaining helpers work on the running function. A
// position can then be checked in three places: the file by exifPosition(), the page by
// pinPosition() and the catalogue by catalogued().
class MapFunction : public browsetest::BrowseFixture {
protected:
    static void SetUpTestSuite()
    {
        // The servers are shared by the whole suite. LocalMapServers owns them, so tiles_ and
        // services_ are borrowed and are cleared once stop() has deleted them.
        LocalMapServers::start();
        tiles_ = LocalMapServers::tiles;
        services_ = LocalMapServers::services;
    }
    static void TearDownTestSuite()
    {
        LocalMapServers::stop();
        tiles_ = services_ = nullptr;
    }
    void SetUp() override
    {
        BrowseFixture::SetUp();
        pf::RunLoop::ensureApplication();
        // Fails here rather than in a later wait when a server has no port. GoogleTest still runs
        // TearDown() after a failed SetUp(), which is why TearDown() checks window_ and folder_
        // first.
        ASSERT_NE(tiles_->port(), 0);
        ASSERT_NE(services_->port(), 0);
        LocalMapServers::pointDefaults();
        auto& d = pf::UserDefaults::standardUserDefaults();
        // User defaults outlive a test, so these two are put into a known state each time.
        d.setInteger_forKey(28800, TevMapPlugin::kAutoCatTimeIntervalKey);
        d.removeObjectForKey(TevMapPlugin::kLastSelectedLogDirectoryKey);
        // The same answer for any place: 3600 + 3600 s is UTC+2, Berlin in July. A photo taken at
        // 12:00 by the camera's clock thus belongs to 10:00 UTC, the first point of julyLog().
        services_->setAnswers(pf::Dictionary{
            {"/maps/api/timezone/json",
             pf::Dictionary{{"body", R"({"status":"OK","rawOffset":3600,"dstOffset":3600,"timeZoneId":"Europe/Berlin"})"}}}});
        ASSERT_TRUE(TevDatabase::initializeLibrary(tempDir() + "/catalogue").ok());
        ZRDBVirtualFolder::removeTemporaryFiles();
        // The pictures live away from /tmp: the folder tree lists every folder above them.
        std::string pattern = "/var/tmp/mapfunction-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        // Assigned only once mkdtemp has succeeded, so TearDown() never removes a folder this test
        // did not make.
        folder_ = pattern;
        fs::create_directories(folder_ + "/photos");
        bundle_ = pf::Bundle::bundleWithPath(std::string(LUMIO_PLUGINS_DIR) + "/TevMapPlugin.plugin");
        ASSERT_TRUE(bundle_ && bundle_->principalClass());
    }
    void TearDown() override
    {
        if (window_ && window_->getCurrentPluginType() != 3) {
            // A test may end with unsaved edits, and leaving then raises a modal alert that would
            // block the run. The script must be in place before leave(); it answers with the
            // second button.
            pf::testing::ModalScript script;
            script.answer("alert:" + text("IDGM_KL3_SAVE_MAP"), pf::AlertFirstButtonReturn + 1);
            leave();
        }
        // The window goes first, while the catalogue and the pictures it works on still exist.
        window_.reset();
        TevDatabase::releaseLibrary();
        std::error_code ec;
        if (!folder_.empty()) fs::remove_all(folder_, ec);
        BrowseFixture::TearDown();
    }
    // Returns the photo's full path. tags go into the shell command as they are, so values with
    // spaces must come quoted.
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
        // Binary mode keeps the line ends as given. The temporary stream closes at the end of the
        // statement, so the file is complete on return.
        std::ofstream(p, std::ios::binary) << contents;
        return p;
    }
    // The photos must be written beforehand, and expected is their exact number. A failed ASSERT
    // leaves only this helper, not the calling test; the same holds for selectPaths() and
    // moveOneAndRemoveOther().
    void openWindow(std::size_t expected)
    {
        defaults().setObject_forKey(pf::Value(folder_ + "/photos"), "zrBWOpenDirPathKey");
        // The function needs the network: the check asks the local tile server.
        defaults().setObject_forKey(pf::Value("http://" + tiles_->origin() + "/tiles/0/0/0.png"), kTevUDInternetCheckURL);
        window_ = makeWindow();
        // Type 43 is answered with the bundle under test and other types with none.
        window_->setPluginBundleProvider([b = bundle_](std::int32_t type) { return type == 43 ? b : nullptr; });
        window_->setBrowseFunctionClass(ZRBrowseFunctionPluginClass());
        window_->showWindow(nullptr);
        window_->startBrowseFunction();
        auto first = window_->firstThumbnailView();
        ASSERT_TRUE(first);
        ASSERT_TRUE(spinUntil([&] { return !first->isLoading() && first->numberOfThumbnails() == expected; }, 30));
    }
    // Null while the current plugin is not the map. The pointer does not own the plugin, so fetch
    // it anew after leave() instead of keeping it.
    TevMapPlugin* plugin() const { return dynamic_cast<TevMapPlugin*>(window_->currentPlugin().get()); }
    std::shared_ptr<TevMapViewController> map() { return TevMapViewController::sharedController(); }
    // Makes the asynchronous script call synchronous by running the loop until the callback
    // arrives. When the wait runs out, the result is a default Value.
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
        // First the plugin has to exist, then the page and the location data have to be ready. The
        // second wait uses plugin() unchecked, so it must come after the first.
        if (!spinUntil([&] { return plugin() != nullptr; }, 30)) return false;
        return spinUntil([&] { return map()->didInitialize() && plugin()->locationDataDidLoad(); }, 90);
    }
    void leave()
    {
        window_->doPluginToolButton_tag(nullptr, 310);
        // A few short turns of the run loop let work queued by leaving take place.
        for (int i = 0; i < 3; ++i) pf::RunLoop::currentRunLoop().runForTimeInterval(0.02);
    }
    // Searches the menu's own items, not submenus; null when no item has the tag.
    std::shared_ptr<pf::MenuItem> item(pf::Menu& menu, long tag)
    {
        for (long i = 0; i < menu.numberOfItems(); ++i)
            if (auto it = menu.itemAtIndex(i); it && it->tag() == tag) return it;
        return nullptr;
    }
    bool enabled(pf::Menu& menu, long tag)
    {
        // Asks the menu to validate the item now. A missing item also gives false, so check item()
        // where the difference matters.
        auto it = item(menu, tag);
        return it && menu.validateItem(*it);
    }
    // Selects the strip's thumbnails of the paths.
    void selectPaths(const std::vector<std::string>& paths)
    {
        auto strip = plugin()->pluginThumbnailView();
        std::vector<std::size_t> indexes;
        const auto all = strip->thumbnailsIgnoreFilter(false);
        for (std::size_t i = 0; i < all.size(); ++i)
            if (std::find(paths.begin(), paths.end(), all[i]->fullPath()) != paths.end()) indexes.push_back(i);
        // Catches a path the strip does not show: three paths with two found gives 2 against 3.
        ASSERT_EQ(indexes.size(), paths.size());
        strip->selectThumbnailsAtIndexes_expandSelection_postNotification(indexes, false, true);
    }
    // Moves a's pin on the page to (12.5, 22.25) and removes b's through its balloon and the
    // delete button: two pending edits.
    void moveOneAndRemoveOther(const std::string& a, const std::string& b)
    {
        const std::string pa = "\"" + TevMapViewController::escapeStringForJavaScript(a) + "\"";
        const std::string pb = "\"" + TevMapViewController::escapeStringForJavaScript(b) + "\"";
        // Leaflet's setLatLng moves the pin without the events of a drag, so dragend is fired by
        // hand to report the move as a user's drag would.
        page("(function(){var m=mapMarker(" + pa + ");m.setLatLng([12.5,22.25]);m.fire('dragend');return 1;})()");
        page("(function(){var m=mapMarker(" + pb + ");m.openPopup();return 1;})()");
        // The page reports back asynchronously, so the edit and the open balloon are waited for
        // before the delete button is used.
        ASSERT_TRUE(spinUntil([&] { return plugin()->editInfo().markerEditInfoWithFullPath(a) != nullptr; }, 20));
        ASSERT_TRUE(spinUntil([&] { return plugin()->balloonOpened(); }, 20));
        EXPECT_TRUE(plugin()->deleteButton()->isEnabled());
        plugin()->deleteButton()->performClick();
        // A removal is itself recorded as an edit of b, hence the wait for an entry to appear and
        // not to vanish.
        ASSERT_TRUE(spinUntil([&] { return plugin()->editInfo().markerEditInfoWithFullPath(b) != nullptr; }, 20));
    }
    // The page's pin of the path: its latitude and longitude, nullopt without a pin.
    std::optional<std::pair<double, double>> pinPosition(const std::string& path)
    {
        const std::string p = "\"" + TevMapViewController::escapeStringForJavaScript(path) + "\"";
        const auto v = page("(function(){var m=mapMarker(" + p + ");if(!m)return null;var l=m.getLatLng();return [l.lat,l.lng];})()");
        // The script returns null when the path has no pin, which is not an array and becomes
        // nullopt.
        if (!v.isArray() || v.arrayValue().size() != 2) return std::nullopt;
        return std::make_pair(v.arrayValue()[0].realValue(), v.arrayValue()[1].realValue());
    }
    TevKV3ThumbnailRef thumb(const std::string& path)
    {
        for (const auto& t : plugin()->pluginThumbnailView()->thumbnailsIgnoreFilter(true))
            if (t->fullPath() == path) return t;
        return nullptr;
    }
    // Reads the position from the catalogue's record, not from the file. nullopt covers both a
    // missing record and a record without a location; the values are floats, so compare them with
    // a tolerance.
    std::optional<std::pair<float, float>> catalogued(const std::string& path)
    {
        TevDB4Ref<ITevDB4FileDBMgr> mgr;
        EXPECT_EQ(TevDB4_CreateInstance(IID_ITevDB4FileDBMgr, mgr.put()), kTevDB4_OK);
        TevDB4Ref<ITevDB4FileDBRecord> rec;
        float la = 0, lo = 0;
        // The order matters: rec may be used only after the lookup has succeeded and filled it.
        if (mgr->GetFileRecordByPath(path, rec.put(), nullptr) != kTevDB4_OK || !rec || rec->GetLocation(&la, &lo) != kTevDB4_OK)
            return std::nullopt;
        return std::make_pair(la, lo);
    }
    // Imports through the open-log button and the open panel.
    void importThroughThePanel(const std::string& log)
    {
        // The answer is registered before the click because the panel runs modally inside
        // performClick().
        pf::testing::ModalScript script;
        script.answer("openPanel", pf::kModalResponseStop,
                      [&](pf::ModalWindow& w) { EXPECT_TRUE(pf::SavePanel::forWindow(w)->choosePaths({log})); });
        plugin()->openLogFileButton()->performClick();
        // Shows that the panel really opened; a button that did nothing would otherwise go
        // unnoticed.
        EXPECT_TRUE(script.isFullyConsumed());
    }

    static inline maptest::TestServer* tiles_ = nullptr;
    static inline maptest::TestServer* services_ = nullptr;
    std::string folder_;
    std::shared_ptr<pf::Bundle> bundle_;
    // Null until openWindow(), so the helpers that go through plugin() need that call first.
    std::shared_ptr<ZRBrowsWindowController> window_;
};

} // namespace maptest
