// The map function as the user reaches it: the real bundle opened by its command in the
// browse window on a folder of JPEGs (Exif written by exiftool), the shared map page on tiles
// of a server on 127.0.0.1, the time-zone service on another; GPS logs chosen in the open
// panel, matching, the save prompt, and exiftool reading the files back.
#include "plugins/map/tests/function/MapFunctionFixture.h"

namespace fs = std::filesystem;
using browsetest::spinUntil;
using namespace maptest;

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

// A zone name this computer's tzdata does not know: the log's place takes the offset the
// service gives for the log's time (here +02:00), so a Berlin wall clock still lands right.
TEST_F(MapFunction, AnUnknownZoneOfTheLogsPlaceTakesTheOffsetAtTheLogsTime)
{
    services_->setAnswers(pf::Dictionary{
        {"/maps/api/timezone/json",
         pf::Dictionary{{"body", R"({"status":"OK","rawOffset":3600,"dstOffset":3600,"timeZoneId":"Nowhere/Unknown_Zone"})"}}}});
    ASSERT_FALSE(pf::TimeZone::named("Nowhere/Unknown_Zone"));
    const std::string wall = photo("b.jpg", "-DateTimeOriginal='2024:07:15 12:30:00'"); // 10:30 UTC at +02:00
    const std::string log = logFile("camera.log", julyLog());
    openWindow(1);
    ASSERT_TRUE(open());
    importThroughThePanel(log);
    ASSERT_TRUE(map()->gpsLogData() && map()->gpsLogData()->count() == 1);
    const std::size_t before = services_->requestsUnder("/maps/api/timezone/json").size();
    pf::testing::ModalScript script;
    script.answer("alert:" + text("IDGM_KL3_COMPLETE_GPS_LOG_MATCHING"), pf::AlertFirstButtonReturn);
    item(*plugin()->gpsLogMatchingButton()->menu(), TevMapPlugin::kTagMatchAllLogs)->performAction();
    ASSERT_TRUE(spinUntil([&] { return !plugin()->isMatching(); }, 30));
    EXPECT_TRUE(script.isFullyConsumed());
    // The zone's name, then the offset: two requests for the one log.
    EXPECT_EQ(services_->requestsUnder("/maps/api/timezone/json").size(), before + 2);
    auto t = thumb(wall);
    ASSERT_TRUE(t && t->hasLocationData());
    EXPECT_NEAR(t->latitude(), 48.030, 1e-5);
    EXPECT_NEAR(t->longitude(), 11.030, 1e-5);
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
        ASSERT_NO_FATAL_FAILURE(moveOneAndRemoveOther(a, b));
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

// Pending edits shape the pins when the strip reloads (a new picture arrived in the folder):
// the moved photo is shown where it was moved to, the removed one gets no pin; YES then writes
// both edits.
TEST_F(MapFunction, PendingMarkerEditsOutliveAReloadOfTheStrip)
{
    const std::string a = photo("a.jpg", "-GPSLatitude=10.0 -GPSLatitudeRef=N -GPSLongitude=20.0 -GPSLongitudeRef=E");
    const std::string b = photo("b.jpg", "-GPSLatitude=30.0 -GPSLatitudeRef=S -GPSLongitude=40.0 -GPSLongitudeRef=W");
    openWindow(2);
    ASSERT_TRUE(open());
    ASSERT_TRUE(spinUntil([&] { return state("markers") == 2; }, 30));
    ASSERT_NO_FATAL_FAILURE(moveOneAndRemoveOther(a, b));

    photo("c.jpg", "");
    auto strip = plugin()->pluginThumbnailView();
    strip->reloadData();
    ASSERT_TRUE(spinUntil([&] { return !strip->isLoading() && strip->numberOfThumbnails() == 3; }, 30));
    ASSERT_TRUE(spinUntil([&] { return plugin()->locationDataDidLoad(); }, 30));
    ASSERT_TRUE(spinUntil([&] { return state("markers") == 1; }, 30));
    const auto moved = pinPosition(a);
    ASSERT_TRUE(moved);
    EXPECT_NEAR(moved->first, 12.5, 1e-5);
    EXPECT_NEAR(moved->second, 22.25, 1e-5);
    EXPECT_FALSE(pinPosition(b));
    EXPECT_NEAR(thumb(a)->latitude(), 12.5, 1e-5);
    EXPECT_FALSE(thumb(b)->hasLocationData());
    EXPECT_EQ(plugin()->editInfo().markerEditInfoWithFullPath(b)->action(), TevMapEditInfoMarker::kActionRemoved);
    EXPECT_NEAR(exifPosition(a).first, 10.0, 1e-6); // nothing written before the save

    pf::testing::ModalScript script;
    script.answer("alert:" + text("IDGM_KL3_SAVE_MAP"), pf::AlertFirstButtonReturn);
    leave();
    EXPECT_TRUE(script.isFullyConsumed());
    EXPECT_NEAR(exifPosition(a).first, 12.5, 1e-5);
    EXPECT_NEAR(exifPosition(a).second, 22.25, 1e-5);
    EXPECT_EQ(run("exiftool -n -s3 -GPSLatitude " + quoted(b)), "");
}

// Pins counted over the plug-in's life: up to 100,000 nothing is said; the 100,001st and every
// addition after it warn, and the pins still go in.
TEST_F(MapFunction, FromThe100001stPinEveryAdditionWarns)
{
    const std::vector<std::string> paths = {photo("a.jpg", ""), photo("b.jpg", ""), photo("c.jpg", "")};
    openWindow(3);
    ASSERT_TRUE(open());
    // The loading's insertion run is over (it closes the progress): none of the photos had a pin.
    ASSERT_TRUE(spinUntil([&] { return plugin()->progressDialog() == nullptr; }, 30));
    EXPECT_EQ(plugin()->accumulationPinCount(), 0);
    plugin()->setAccumulationPinCount(TevMapPlugin::kPinCountWarningLimit - 1);
    const std::string warning = "alert:" + text("IDGM_KL3_ERR_ADD_TO_MAP_TO_MANY_LOG");
    const struct {
        std::size_t photo;
        std::int64_t countAfter;
        bool warns;
    } rows[] = {
        {0, TevMapPlugin::kPinCountWarningLimit, false},
        {1, TevMapPlugin::kPinCountWarningLimit + 1, true},
        {2, TevMapPlugin::kPinCountWarningLimit + 2, true},
    };
    long markers = 0;
    for (const auto& r : rows) {
        SCOPED_TRACE(r.countAfter);
        selectPaths({paths[r.photo]});
        pf::testing::ModalScript script;
        if (r.warns) script.answer(warning, pf::AlertFirstButtonReturn);
        auto setPin = item(*plugin()->pluginMenu(), TevMapPlugin::kTagSetPin);
        ASSERT_TRUE(setPin && enabled(*plugin()->pluginMenu(), TevMapPlugin::kTagSetPin));
        setPin->performAction();
        EXPECT_TRUE(script.isFullyConsumed());
        EXPECT_TRUE(script.problems().empty()) << script.problems().front();
        EXPECT_EQ(plugin()->accumulationPinCount(), r.countAfter);
        ++markers;
        EXPECT_TRUE(spinUntil([&] { return state("markers") == markers; }, 30));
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

// The strip's context menu as a right click asks for it, by what is selected: the items it
// offers and how they validate, then what the function's items and the host's do.
TEST_F(MapFunction, TheStripsMenuFollowsTheSelection)
{
    const std::string located = photo("a.jpg", "-GPSLatitude=10.0 -GPSLatitudeRef=N -GPSLongitude=20.0 -GPSLongitudeRef=E");
    const std::string plain = photo("b.jpg", "-DateTimeOriginal='2024:07:15 12:30:00'");
    openWindow(2);
    ASSERT_TRUE(open());
    ASSERT_TRUE(spinUntil([&] { return state("markers") == 1; }, 30));
    auto strip = plugin()->pluginThumbnailView();
    auto select = [&](const std::vector<std::string>& paths) { ASSERT_NO_FATAL_FAILURE(selectPaths(paths)); };
    auto menu = [&] {
        auto m = plugin()->thumbnailView_needMenuForEvent(
            strip.get(), pf::Event::mouseEvent(pf::Event::Type::RightMouseDown, pf::Point{5, 5}, 0, strip->window(), 1));
        return m ? *m : nullptr;
    };
    // An item anywhere in the menu or its submenus.
    std::function<std::shared_ptr<pf::MenuItem>(pf::Menu&, long, pf::Menu**)> find = [&](pf::Menu& m, long tag, pf::Menu** owner) {
        for (const auto& it : m.itemArray()) {
            if (it->tag() == tag && !it->isSeparatorItem()) {
                if (owner) *owner = &m;
                return it;
            }
            if (it->submenu())
                if (auto found = find(*it->submenu(), tag, owner)) return found;
        }
        return std::shared_ptr<pf::MenuItem>();
    };
    enum Look { Absent, Off, On };
    const struct {
        const char* what;
        std::vector<std::string> selection;
        std::vector<std::pair<long, Look>> items;
    } cases[] = {
        {"nothing selected", {},
         {{TevMapPlugin::kTagSetPin, Absent}, {TevMapPlugin::kTagViewPin, Absent}, {700, Absent}, {823, Absent},
          {TevMapPlugin::kTagSelectGroupMembers, Absent}, {1610, On}, {114, On}, {297, On}}},
        {"a located photo", {located},
         {{TevMapPlugin::kTagSetPin, On}, {TevMapPlugin::kTagViewPin, On}, {700, On}, {823, On}, {824, On},
          {TevMapPlugin::kTagSelectGroupMembers, Off}, {1610, On}, {2211, On}, {114, On}}},
        {"a photo without a position", {plain},
         {{TevMapPlugin::kTagSetPin, On}, {TevMapPlugin::kTagViewPin, Off}, {700, On}, {2211, On}}},
        {"both photos", {located, plain},
         {{TevMapPlugin::kTagSetPin, On}, {TevMapPlugin::kTagViewPin, Absent}, {TevMapPlugin::kTagSelectGroupMembers, Absent},
          {2211, Absent}, {700, On}, {114, On}}},
    };
    for (const auto& c : cases) {
        select(c.selection);
        auto m = menu();
        ASSERT_TRUE(m) << c.what;
        for (const auto& [tag, look] : c.items) {
            pf::Menu* owner = nullptr;
            auto it = find(*m, tag, &owner);
            EXPECT_EQ(it != nullptr, look != Absent) << c.what << ": " << tag;
            if (it && look != Absent) {
                EXPECT_EQ(owner->validateItem(*it), look == On) << c.what << ": " << tag;
            }
        }
    }

    // Set Pin puts the photo without a position on the map, a pending edit until the save.
    select({plain});
    auto m = menu();
    find(*m, TevMapPlugin::kTagSetPin, nullptr)->performAction();
    EXPECT_TRUE(spinUntil([&] { return state("markers") == 2; }, 30));
    EXPECT_TRUE(spinUntil([&] { return plugin()->editInfo().markerEditInfoWithFullPath(plain) != nullptr; }, 20));
    // View Pin centres the map on the located photo.
    select({located});
    find(*menu(), TevMapPlugin::kTagViewPin, nullptr)->performAction();
    EXPECT_TRUE(spinUntil([&] {
        const auto c = page("mapState().center").arrayValue();
        return c.size() == 2 && std::fabs(c[0].realValue() - 10) < 1e-3 && std::fabs(c[1].realValue() - 20) < 1e-3;
    }, 20));
    // The host's colour mark goes onto the selected photo.
    find(*menu(), 700, nullptr)->performAction();
    EXPECT_TRUE(spinUntil([&] { return thumb(located)->colorMark() == 1; }, 20));
    EXPECT_EQ(thumb(plain)->colorMark(), 0);
    // Select All takes both.
    find(*menu(), 114, nullptr)->performAction();
    EXPECT_EQ(strip->selectedThumbnailsSetIgnoreFilter(false).size(), 2u);
}
