// The GPS-log manager window of the map function as the user reaches it: logs chosen in the
// open panel or offered from the catalogue's log folder, listed as groups of files, shown
// and hidden, split, combined by a drop, deleted, and the edits read back from the catalogue
// after the save prompt; the grouping and period dialogs from the window's buttons.
#include "plugins/map/tests/function/MapFunctionFixture.h"

#include "frameworks/map/TevGPSLogFile.h"
#include "frameworks/map/TevGPSLogGroup.h"
#include "plugins/map/TevGPSLogDialogs.h"
#include "plugins/map/TevGPSLogManagerWindowController.h"

#include "sdk/ui/ZRSkin.h"

#include "platform/ui/ImageView.h"
#include "platform/ui/Matrix.h"
#include "platform/ui/OutlineView.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/Slider.h"
#include "platform/ui/TextField.h"
#include "sdk/catalogue/ITevDB4GPSLogDBMgr.h"
#include "sdk/catalogue/TevKV3Date.h"
#include "sdk/catalogue/TevKV3ImportOperation.h"

#include <QFontMetricsF>
#include <QPushButton>

namespace fs = std::filesystem;
using browsetest::spinUntil;
using namespace maptest;

namespace {

// An RMC log of 15 July 2024 (UTC) from h0:m0, a point a minute for `minutes` minutes.
std::string logOf(int h0, int m0, int minutes, double lat0 = 48.0)
{
    std::string out;
    for (int k = 0; k <= minutes; ++k) {
        const int t = h0 * 60 + m0 + k;
        const double lat = lat0 + 0.001 * k, lon = 11.0 + 0.001 * k;
        char body[160];
        std::snprintf(body, sizeof body, "GPRMC,%02d%02d00,A,%02d%07.4f,N,%03d%07.4f,E,1.0,45.0,150724,,", t / 60, t % 60,
                      int(lat), (lat - int(lat)) * 60, int(lon), (lon - int(lon)) * 60);
        out += nmea(body) + "\r\n";
    }
    return out;
}

struct FileState {
    std::size_t points = 0;
    std::uint32_t flags = 0;
};

FileState logInCatalogue(const std::string& path)
{
    TevDB4Ref<ITevDB4GPSLogDBMgr> mgr;
    EXPECT_EQ(TevDB4_CreateInstance(IID_ITevDB4GPSLogDBMgr, mgr.put()), kTevDB4_OK);
    CTevGeneralList<ITevDB4GPSLogFileRecord> files;
    FileState s;
    if (mgr->GetLogFileRecordsByPath(path, &files) != kTevDB4_OK || !files.First()) {
        files.ReleaseAll();
        return s;
    }
    std::uint64_t id = 0;
    files.First()->record->GetLogFileID(&id);
    files.First()->record->GetFlags(&s.flags);
    files.ReleaseAll();
    CTevGeneralList<ITevDB4GPSLogDBRecord> points;
    mgr->GetLogRecordsOfLogFile(id, &points);
    s.points = points.Count();
    points.ReleaseAll();
    return s;
}

template <class T>
void collect(const pf::View& v, std::vector<std::shared_ptr<T>>& out)
{
    for (const auto& s : v.subviews()) {
        if (auto t = std::dynamic_pointer_cast<T>(s)) out.push_back(t);
        collect(*s, out);
    }
}

template <class T>
std::vector<std::shared_ptr<T>> subviewsOf(const pf::View& v)
{
    std::vector<std::shared_ptr<T>> out;
    collect(v, out);
    return out;
}

void pressButtonTitled(const pf::View& v, const std::string& title)
{
    for (const auto& b : subviewsOf<pf::Button>(v))
        if (b->title() == title) return b->performClick();
    ADD_FAILURE() << "no button " << title;
}

class GPSLogManager : public MapFunction {
protected:
    void SetUp() override
    {
        MapFunction::SetUp();
        pf::UserDefaults::standardUserDefaults().setBool_forKey(true, TevMapPlugin::kLogManagerIsVisibleKey);
    }
    TevGPSLogManagerWindowController* manager() { return plugin()->gpsLogManagerWindowController(); }
    pf::OutlineView& list() { return *manager()->outlineView(); }
    std::vector<std::shared_ptr<TevGPSLogGroup>> groups()
    {
        auto set = map()->gpsLogData();
        return set && set->groupArray() ? *set->groupArray() : std::vector<std::shared_ptr<TevGPSLogGroup>>{};
    }
    void importThroughThePanel(const std::vector<std::string>& logs)
    {
        pf::testing::ModalScript script;
        script.answer("openPanel", pf::kModalResponseStop,
                      [&](pf::ModalWindow& w) { EXPECT_TRUE(pf::SavePanel::forWindow(w)->choosePaths(logs)); });
        plugin()->openLogFileButton()->performClick();
        EXPECT_TRUE(script.isFullyConsumed());
    }
    long rowOfFile(const std::string& path)
    {
        for (long r = 0; r < list().numberOfRows(); ++r)
            if (auto f = std::dynamic_pointer_cast<TevGPSLogFile>(list().itemAtRow(r)); f && f->filePath() == path) return r;
        return -1;
    }
    bool menuEnabled(long row, long tag)
    {
        auto menu = manager()->menuForRow(row);
        return menu && enabled(*menu, tag);
    }
    // Answers YES to the alert and performs the menu item of the row.
    void confirm(const std::string& alertID, const std::function<void()>& action)
    {
        pf::testing::ModalScript script;
        script.answer("alert:" + text(alertID), pf::AlertFirstButtonReturn);
        action();
        EXPECT_TRUE(script.isFullyConsumed()) << alertID;
    }
};

} // namespace

// Three logs of one morning make one group; split before the second, hide the third,
// combine by dropping the first group onto the second, save, and read the catalogue back.
TEST_F(GPSLogManager, SplitHideAndCombineAreKeptUntilTheSaveAndThenWrittenIntoTheCatalogue)
{
    photo("a.jpg", "-DateTimeOriginal='2024:07:15 12:30:00'");
    const std::string a = logFile("a.nmea", logOf(10, 0, 20));
    const std::string b = logFile("b.nmea", logOf(10, 30, 20, 48.1));
    const std::string c = logFile("c.nmea", logOf(11, 0, 20, 48.2));
    openWindow(1);
    ASSERT_TRUE(open());
    ASSERT_TRUE(manager());
    EXPECT_TRUE(manager()->isVisible());
    EXPECT_EQ(plugin()->gpsLogButton()->state(), 1);
    importThroughThePanel({a, b, c});
    EXPECT_EQ(manager()->selectedLogType(), 1);
    ASSERT_EQ(groups().size(), 1u);
    ASSERT_EQ(list().numberOfRows(), 1);
    const auto group = groups().front();
    EXPECT_TRUE(list().isExpandable(group));
    list().expandItem(group);
    ASSERT_EQ(list().numberOfRows(), 4);
    EXPECT_EQ(list().selectedRow(), 0); // the imported group is selected
    EXPECT_TRUE(manager()->deleteButton()->isEnabled());
    EXPECT_NE(manager()->startLocationLabel()->stringValue().find("48.000"), std::string::npos);

    // The menus as tables: a single group has no next or previous; no split before the first file.
    const struct {
        long row;
        long tag;
        bool on;
    } menus[] = {{0, 2254, false}, {0, 2255, false}, {0, 2256, true}, {0, 2258, true},
                 {rowOfFile(a), 2257, false}, {rowOfFile(b), 2257, true}, {rowOfFile(c), 2257, true}};
    for (const auto& m : menus) EXPECT_EQ(menuEnabled(m.row, m.tag), m.on) << m.row << " " << m.tag;

    // Split before b: two groups, a alone and b with c.
    manager()->menuForRow(rowOfFile(b));
    confirm("IDGM_KL3_GPSLOG_SEPARATE", [&] { item(*manager()->contextMenu(), 2257)->performAction(); });
    ASSERT_EQ(groups().size(), 2u);
    EXPECT_EQ(groups()[0]->memberLogFilesArraySorted().size(), 1u);
    EXPECT_EQ(groups()[1]->memberLogFilesArraySorted().size(), 2u);
    ASSERT_TRUE(spinUntil([&] { return state("tracks") == 2; }, 30));
    EXPECT_TRUE(menuEnabled(0, 2254));
    EXPECT_FALSE(menuEnabled(0, 2255));

    // Hiding c through its check box hides only c.
    list().expandItem(groups()[1]);
    ASSERT_GE(rowOfFile(c), 0);
    list().setObjectValueAt(pf::Value(0), 0, rowOfFile(c));
    auto cFile = groups()[1]->logFileWithLogFilePath(c);
    ASSERT_TRUE(cFile);
    EXPECT_FALSE(cFile->visible());
    EXPECT_TRUE(groups()[1]->visible());
    ASSERT_EQ(plugin()->editInfo().findLogEditInfoWithAction_logFileID(1, cFile->logFileID()).size(), 1u);

    // A drag of a file row is refused; a drop between rows is refused; a group onto a group combines.
    auto pb = pf::Pasteboard::pasteboardWithUniqueName();
    EXPECT_FALSE(list().writeRowsToPasteboard({rowOfFile(c)}, *pb));
    ASSERT_TRUE(list().writeRowsToPasteboard({0}, *pb));
    pf::DraggingInfo drop;
    drop.pasteboard = pb;
    const long target = list().rowForItem(groups()[1]);
    const pf::Rect r = list().rectOfRow(target);
    EXPECT_FALSE(list().performDrop(drop, pf::Point{r.midX(), r.minY() + 1}));
    EXPECT_EQ(groups().size(), 2u);
    confirm("IDGM_KL3_GPSLOG_COMBINE", [&] { EXPECT_TRUE(list().performDrop(drop, pf::Point{r.midX(), r.midY()})); });
    ASSERT_EQ(groups().size(), 1u);
    const auto combined = groups().front();
    ASSERT_EQ(combined->memberLogFilesArraySorted().size(), 1u);
    const auto main = combined->memberLogFilesArraySorted().front();
    EXPECT_EQ(main->filePath(), b);
    EXPECT_EQ(combined->logArray().size(), 63u);
    EXPECT_FALSE(main->gmtOffsetSecondIsValid());
    EXPECT_FALSE(main->startAddressDetail().has_value());

    // Nothing reached the catalogue yet; YES to the save prompt writes the edits.
    EXPECT_EQ(logInCatalogue(a).points, 21u);
    {
        pf::testing::ModalScript script;
        script.answer("alert:" + text("IDGM_KL3_SAVE_MAP"), pf::AlertFirstButtonReturn);
        leave();
        EXPECT_TRUE(script.isFullyConsumed());
    }
    const auto sa = logInCatalogue(a), sb = logInCatalogue(b), sc = logInCatalogue(c);
    EXPECT_EQ(sa.points, 0u);
    EXPECT_EQ(sc.points, 0u);
    EXPECT_EQ(sb.points, 63u);
    EXPECT_EQ(sa.flags & TevGPSLogFile::kFlagGroupEnd, TevGPSLogFile::kFlagGroupEnd);
    EXPECT_EQ(sb.flags & TevGPSLogFile::kFlagGroupStart, TevGPSLogFile::kFlagGroupStart);
    EXPECT_EQ(sc.flags & TevGPSLogFile::kFlagVisible, 0u);
    // The manager's visibility is kept for the next opening.
    EXPECT_TRUE(pf::UserDefaults::standardUserDefaults().boolForKey(TevMapPlugin::kLogManagerIsVisibleKey));
}

// Deleting a group asks first; NO to the save prompt keeps every point; a pending delete
// blocks importing the same file again.
// The details of a selected group: the start and goal flags of the design, the positions,
// and the addresses and road distance as the web services answer them; a refusing service
// leaves the addresses empty and the distance with its caption alone.
TEST_F(GPSLogManager, TheDetailsShowFlagsPositionsAddressesAndTheDistance)
{
    auto skin = std::make_shared<ZRSkin>();
    ASSERT_TRUE(skin->loadDesign("tsb").ok());
    skin->notifySkinIsChanged();
    photo("a.jpg", "-DateTimeOriginal='2024:07:15 12:30:00'");
    const std::string a = logFile("a.nmea", logOf(10, 0, 20));
    // Addresses and distances are asked over plain HTTP of this machine: a server of their own.
    TestServer plain(kKey, false);
    ASSERT_NE(plain.port(), 0);
    pf::UserDefaults::standardUserDefaults().setObject_forKey(pf::Value(plain.origin()), TevMapViewController::kWebServiceHostKey);
    openWindow(1);
    ASSERT_TRUE(open());
    ASSERT_TRUE(manager());
    const std::string caption = text("IDGZ_GPS_DISTANCE");
    const struct {
        const char* what;
        int status;
        const char* address;
        std::string distance;
    } cases[] = {{"refused", 500, "", caption + ":"},
                 {"answered", 200, "Marienplatz 1, Munich", caption + " : 2.7 km"}};
    for (const auto& c : cases) {
        plain.setAnswers(pf::Dictionary{
            {"/maps/api/geocode/json",
             pf::Dictionary{{"status", c.status},
                            {"body", R"({"status":"OK","results":[{"types":["route"],"formatted_address":"Marienplatz 1, Munich"}]})"}}},
            {"/maps/api/distancematrix/json",
             pf::Dictionary{{"status", c.status},
                            {"body", R"({"status":"OK","rows":[{"elements":[{"status":"OK","distance":{"text":"2.7 km","value":2700}}]}]})"}}}});
        if (list().numberOfRows() == 0) importThroughThePanel({a});
        ASSERT_EQ(groups().size(), 1u) << c.what;
        manager()->reloadDetailDataWithItem(groups().front());
        ASSERT_TRUE(spinUntil([&] { return !manager()->isFetching(); }, 60)) << c.what;
        EXPECT_NE(manager()->startLocationLabel()->stringValue().find("48.000"), std::string::npos) << c.what;
        EXPECT_NE(manager()->goalLocationLabel()->stringValue().find("48.020"), std::string::npos) << c.what;
        EXPECT_EQ(manager()->startAddressLabel()->stringValue(), c.address) << c.what;
        EXPECT_EQ(manager()->goalAddressLabel()->stringValue(), c.address) << c.what;
        EXPECT_EQ(manager()->distanceLabel()->stringValue(), c.distance) << c.what;
        const auto asked = plain.requestsUnder("/maps/api/distancematrix");
        ASSERT_FALSE(asked.empty()) << c.what;
        EXPECT_TRUE(asked.back().signatureOK) << c.what;
        for (const auto& flag : {manager()->startFlagImageView(), manager()->goalFlagImageView()}) {
            ASSERT_TRUE(flag->image()) << c.what;
            EXPECT_FALSE(flag->isHidden());
            EXPECT_TRUE(flag->superview()->bounds().contains(flag->frame())) << c.what;
        }
    }
}

// The matching pull-downs of the control area and of the manager show their title (not a
// bare arrow), room for it, and only their commands in the menu.
TEST_F(GPSLogManager, TheMatchingPullDownsShowTheirTitle)
{
    photo("a.jpg", "-DateTimeOriginal='2024:07:15 12:30:00'");
    openWindow(1);
    ASSERT_TRUE(open());
    ASSERT_TRUE(manager());
    const struct {
        const char* where;
        std::shared_ptr<pf::PopUpButton> button;
        std::vector<long> tags;
    } cases[] = {{"control area",
                  plugin()->gpsLogMatchingButton(),
                  {TevMapPlugin::kTagMatchAllLogs, TevMapPlugin::kTagMatchSelectedAuto, TevMapPlugin::kTagMatchSelectedManual}},
                 {"manager",
                  manager()->logMatchingButton(),
                  {TevGPSLogManagerWindowController::kTagMatchAuto, TevGPSLogManagerWindowController::kTagMatchManual}}};
    for (const auto& c : cases) {
        ASSERT_TRUE(c.button) << c.where;
        const std::string title = text("IDGZ_KL3_GPS_LOG_MATCHING");
        EXPECT_EQ(c.button->title(), title) << c.where;
        auto* shown = qobject_cast<QPushButton*>(pf::ui::widgetOf(c.button.get()));
        ASSERT_TRUE(shown) << c.where;
        EXPECT_EQ(shown->text().toStdString().rfind(title, 0), 0u) << c.where << ": " << shown->text().toStdString();
        // The title and its arrow fit inside the button's padding, in the font it is drawn with.
        EXPECT_LE(QFontMetricsF(shown->font()).horizontalAdvance(shown->text()) + 24, c.button->frame().width()) << c.where;
        std::vector<long> tags;
        for (const auto& it : c.button->menu()->itemArray()) tags.push_back(it->tag());
        EXPECT_EQ(tags, c.tags) << c.where;
    }
}

TEST_F(GPSLogManager, ADeletedLogLeavesTheMapAndOnlyTheSaveRemovesItsPoints)
{
    photo("a.jpg", "-DateTimeOriginal='2024:07:15 12:30:00'");
    const std::string a = logFile("a.nmea", logOf(10, 0, 20));
    const std::string far = logFile("far.nmea", logOf(20, 0, 20)); // ten hours later: a group of its own
    openWindow(1);
    for (const bool save : {false, true}) {
        ASSERT_TRUE(open());
        importThroughThePanel({a, far});
        ASSERT_EQ(groups().size(), 2u) << save;
        list().selectRowIndexes_byExtendingSelection({0}, false);
        {
            pf::testing::ModalScript script;
            script.answer("alert:" + text("IDGM_KL3_GPSLOG_DELETE"), pf::AlertFirstButtonReturn + 1);
            manager()->deleteButton()->performClick();
            EXPECT_TRUE(script.isFullyConsumed());
        }
        EXPECT_EQ(groups().size(), 2u); // NO changes nothing
        confirm("IDGM_KL3_GPSLOG_DELETE", [&] { manager()->deleteButton()->performClick(); });
        ASSERT_EQ(groups().size(), 1u);
        EXPECT_EQ(groups().front()->memberLogFilesArraySorted().front()->filePath(), far);
        EXPECT_EQ(list().numberOfRows(), 1);
        EXPECT_EQ(plugin()->importedLogFiles().count(a), 0u);
        ASSERT_TRUE(spinUntil([&] { return state("tracks") == 1; }, 30));
        // Choosing the deleted file again imports nothing.
        importThroughThePanel({a});
        EXPECT_EQ(groups().size(), 1u);
        pf::testing::ModalScript script;
        script.answer("alert:" + text("IDGM_KL3_SAVE_MAP"), save ? pf::AlertFirstButtonReturn : pf::AlertFirstButtonReturn + 1);
        leave();
        EXPECT_TRUE(script.isFullyConsumed());
        EXPECT_EQ(logInCatalogue(a).points, save ? 0u : 21u) << save;
        EXPECT_EQ(logInCatalogue(far).points, 21u);
    }
}

// Logs found in the catalogue's log folder are offered when their period meets the photos'.
TEST_F(GPSLogManager, FoundLogsOfThePhotosPeriodAreOfferedAndImportedOnYes)
{
    photo("a.jpg", "-DateTimeOriginal='2024:07:15 12:30:00'");
    photo("b.jpg", "-DateTimeOriginal='2024:07:15 14:00:00'");
    const std::string folder = TevKV3ImportOperation::gpsLogDirectory();
    ASSERT_FALSE(folder.empty());
    fs::create_directories(folder);
    // The photos' wall clock is read in this computer's zone: 12:30 and 14:00 local.
    const auto noon = TevKV3Date::dateWithDateComponents_timeZone({2024, 7, 15, 12, 30, 0}, TevKV3TimeZone::gmt());
    ASSERT_TRUE(noon);
    const int first = 12 * 60 + 30 - int(pf::TimeZone::system().offsetAt(*noon) / 60), last = first + 90;
    ASSERT_GE(first, 150);
    const struct {
        const char* name;
        int start, minutes;
        bool offered;
    } cases[] = {
        {"before.nmea", first - 150, 20, false}, // ends before the first photo
        {"spanning.nmea", first - 30, 60, true}, // starts before it and ends after it
        {"inside.nmea", first + 40, 20, true},   // lies between the photos
        {"after.nmea", last + 10, 20, false},    // starts after the last photo
    };
    for (const auto& c : cases)
        std::ofstream(folder + "/" + c.name, std::ios::binary) << logOf(c.start / 60, c.start % 60, c.minutes);
    openWindow(2);
    pf::testing::ModalScript script;
    script.answer("alert:" + text("IDGM_KL3_GPS_LOG_FOUND_AND_READ"), pf::AlertFirstButtonReturn);
    ASSERT_TRUE(open());
    ASSERT_TRUE(spinUntil([&] { return script.isFullyConsumed(); }, 30));
    for (const auto& c : cases)
        EXPECT_EQ(plugin()->importedLogFiles().count(folder + "/" + c.name), c.offered ? 1u : 0u) << c.name;
    EXPECT_EQ(plugin()->logType(), 1);
    EXPECT_EQ(manager()->selectedLogType(), 1);
    EXPECT_EQ(groups().size(), 1u); // within the grouping gap: one group
    std::error_code ec;
    fs::remove_all(folder, ec);
}

// The grouping dialog from the manager's button: whole hours 0-48, stored in seconds, and the
// logs regrouped with the new gap.
TEST_F(GPSLogManager, TheGroupingIntervalIsChosenInWholeHoursAndRegroupsTheLogs)
{
    photo("a.jpg", "-DateTimeOriginal='2024:07:15 12:30:00'");
    const std::string a = logFile("a.nmea", logOf(10, 0, 20));
    const std::string b = logFile("b.nmea", logOf(12, 0, 20)); // 100 minutes after a ends
    openWindow(1);
    ASSERT_TRUE(open());
    importThroughThePanel({a, b});
    ASSERT_EQ(groups().size(), 1u);
    const struct {
        std::int64_t stored;
        int shown;
        int typed;
        bool ok;
        std::int64_t kept;
        std::size_t groups;
    } cases[] = {
        {28800, 8, 1, true, 3600, 2},    // an hour's gap splits them
        {3600, 1, 99, true, 48 * 3600, 1}, // above the top: 48
        {9000, 2, 5, false, 9000, 1},    // cancel keeps the value; shown truncated
    };
    for (const auto& c : cases) {
        pf::UserDefaults::standardUserDefaults().setInteger_forKey(c.stored, TevMapPlugin::kAutoCatTimeIntervalKey);
        pf::testing::ModalScript script;
        script.answer(TevGPSLogAutoCatTimeIntervalWindowController::kWindowIdentifier, pf::kModalResponseStop,
                      [&](pf::ModalWindow& w) {
                          auto* win = dynamic_cast<pf::Window*>(&w);
                          ASSERT_TRUE(win);
                          auto fields = subviewsOf<pf::TextField>(*win->contentView());
                          std::shared_ptr<pf::TextField> field;
                          for (auto& f : fields)
                              if (f->isEditable()) field = f;
                          ASSERT_TRUE(field);
                          EXPECT_EQ(field->intValue(), c.shown) << c.stored;
                          field->setStringValue(std::to_string(c.typed));
                          field->sendAction();
                          pressButtonTitled(*win->contentView(), text(c.ok ? "IDGZ_OK" : "IDGZ_CANCEL"));
                      });
        manager()->intervalButton()->performClick();
        EXPECT_TRUE(script.isFullyConsumed());
        EXPECT_EQ(pf::UserDefaults::standardUserDefaults().integerForKey(TevMapPlugin::kAutoCatTimeIntervalKey), c.kept) << c.stored;
        EXPECT_EQ(groups().size(), c.groups) << c.stored;
    }
}

// The period dialog: its date controls follow the type; a start after the end is refused.
TEST_F(GPSLogManager, ThePeriodDialogRefusesAStartAfterTheEnd)
{
    TevGPSLogSelectTermWindowController dialog;
    const struct {
        std::int64_t type;
        bool enabled;
    } types[] = {{0, false}, {1, true}, {2, false}};
    for (const auto& t : types) {
        dialog.setTermType(t.type);
        for (pf::Control* c : {static_cast<pf::Control*>(dialog.startDateField().get()),
                               static_cast<pf::Control*>(dialog.lastDateButton().get())})
            EXPECT_EQ(c->isEnabled(), t.enabled) << t.type;
    }
    const pf::Date day = pf::Date::fromUnix(1721000000);
    const struct {
        std::optional<pf::Date> start, last;
        bool refused;
    } cases[] = {
        {pf::Date{day.secondsSinceReferenceDate + 86400}, day, true},
        {day, day, false},
        {std::nullopt, day, false},
    };
    for (const auto& c : cases) {
        dialog.setTermType(1);
        dialog.setTermStartDate(c.start);
        dialog.setTermLastDate(c.last);
        EXPECT_EQ(dialog.startDateField()->stringValue().empty(), !c.start.has_value());
        pf::testing::ModalScript script;
        script.answer(TevGPSLogSelectTermWindowController::kWindowIdentifier, pf::kModalResponseStop, [&](pf::ModalWindow&) {
            dialog.ok();
            if (c.refused) dialog.cancel();
        });
        if (c.refused) script.answer("alert:" + text("IDGM_KL3_GPSLOG_PERIOD_ERR"), pf::AlertFirstButtonReturn);
        EXPECT_EQ(dialog.runModal(), c.refused ? 0 : 1);
        EXPECT_TRUE(script.isFullyConsumed());
    }
}

TEST(GPSLogManagerText, PositionsReadWithTheirHemispheres)
{
    const struct {
        float lat, lon;
        const char* ns;
        const char* ew;
        const char* numbers[2];
    } cases[] = {{-0.5f, 0.0f, "IDGZ_GPS_CONT_LATITUDEREFS", "IDGZ_GPS_CONT_LONGITUDEREFE", {" 0.500, ", " 0.000]"}},
                 {48.1234f, -11.5f, "IDGZ_GPS_CONT_LATITUDEREFN", "IDGZ_GPS_CONT_LONGITUDEREFW", {" 48.123, ", " 11.500]"}}};
    for (const auto& c : cases)
        EXPECT_EQ(TevGPSLogManagerWindowController::locationStringWithLatitude_longitude(c.lat, c.lon),
                  "[" + text(c.ns) + c.numbers[0] + text(c.ew) + c.numbers[1]);
}
