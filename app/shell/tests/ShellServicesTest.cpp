// The asynchronous catalogue provider, the catalogue upgrade and the delegate's services.
#include "ShellTestSupport.h"

#include "app/shell/TevAppDataUpdater.h"
#include "platform/ui/Application.h"
#include "sdk/catalogue/ITevDB4DBUtility.h"
#include "sdk/catalogue/TevDB4Store.h"
#include "sdk/catalogue/TevDatabase.h"
#include "sdk/core/ZRLocalize.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <thread>

using namespace shelltest;
namespace fs = std::filesystem;

namespace {
// The number under "n" lets a test tell which record it got back from a position. The shared
// pointer to a const dictionary lets a reader keep a record without holding the queue.
ZRAppController::DBRecord record(int n)
{
    return std::make_shared<const pf::Dictionary>(pf::Dictionary {{"n", pf::Value(n)}});
}
} // namespace

// Walks the queue through two rounds on one controller. Clean-up takes two ends, the thumbnail
// side's and the provider's. The first round gives both, the second only the provider's, so the
// ended state can still be asked for.
TEST(AsyncDBProvider, QueueEdgesAndTheSecondEndCleansUp)
{
    ZRAppController c;
    EXPECT_FALSE(c.isAsyncDBProvideDidStart());
    c.setObjectToArrayForDBAsyncProvide(record(0)); // no queue yet: dropped
    c.startAsyncDBProvide();
    EXPECT_TRUE(c.isAsyncDBProvideDidStart());
    for (int i = 0; i < 3; ++i)
        c.setObjectToArrayForDBAsyncProvide(record(i));
    // Also shows that the record sent before the start was not kept: otherwise the queue would
    // hold 0, 0, 1, 2 and index 2 would give 1.
    EXPECT_EQ(c.getDBDictionaryInQueByIndex(2)->at("n").integerValue(), 2);
    EXPECT_EQ(c.getDBDictionaryInQueByIndex(3), nullptr); // index equal to the count
    EXPECT_FALSE(c.isAsyncDBProvideDidEndAndGetAllObject(3)); // provider not ended
    // Taken before the clean-up, so that its value can be read again once the queue is gone.
    auto kept = c.getDBDictionaryInQueByIndex(0);
    c.finishAsyncThumbCreate(); // first end: the queue stays
    EXPECT_TRUE(c.isAsyncDBProvideDidStart());
    // The thumbnail side's end does not count as the provider's end.
    EXPECT_FALSE(c.isAsyncDBProvideDidEnd());
    c.finishAsyncDBProvide();
    // The second end cleaned up: the record a reader holds lives on.
    EXPECT_FALSE(c.isAsyncDBProvideDidStart());
    EXPECT_EQ(kept->at("n").integerValue(), 0);
    c.setObjectToArrayForDBAsyncProvide(record(9)); // after clean-up: dropped
    EXPECT_EQ(c.getDBDictionaryInQueByIndex(0), nullptr);

    // A start after the clean-up opens an empty queue: the two records below are the whole count,
    // with nothing left of the first round.
    c.startAsyncDBProvide();
    c.setObjectToArrayForDBAsyncProvide(record(1));
    c.setObjectToArrayForDBAsyncProvide(record(2));
    c.finishAsyncDBProvide();
    EXPECT_TRUE(c.isAsyncDBProvideDidEnd());
    // The argument is compared with the number of records queued, once the provider has ended: 2
    // of 2 means all were fetched, 1 of 2 means one is still to come.
    EXPECT_TRUE(c.isAsyncDBProvideDidEndAndGetAllObject(2));
    EXPECT_FALSE(c.isAsyncDBProvideDidEndAndGetAllObject(1));
    // No thread was ever started: asking it to exit returns at once.
    c.setAsyncDBProvideThreadMustExit();
    EXPECT_FALSE(c.isAsyncDBProvideThreadRunning());
}

// The provider thread fills the queue until it is asked to exit, while a reader takes the first
// 100 records. The order at the end matters: reader joined first, then the exit request, then the
// checks.
TEST(AsyncDBProvider, TheProviderThreadIsAskedToExitAndJoined)
{
    ZRAppController c;
    c.startAsyncDBProvide();
    // The thread body captures both by reference, so the thread must have ended before this scope
    // is left.
    std::atomic<int> produced {0};
    std::atomic<bool> sawExit {false};
    c.startAsyncDBProvideThread([&](ZRAppController& self) {
        while (!self.isAsyncDBProvideThreadMustExit()) {
            // The number is read before it is raised, so the record at index i carries i. The
            // reader's check rests on this.
            self.setObjectToArrayForDBAsyncProvide(record(produced));
            ++produced;
            if (produced % 64 == 0)
                std::this_thread::yield();
        }
        sawExit = true;
        // Only the provider's side ends here, so the queue is not cleaned up and its count can
        // still be checked after the join.
        self.finishAsyncDBProvide();
    });
    EXPECT_TRUE(c.isAsyncDBProvideThreadRunning());
    // A reader on another thread takes records while they come.
    std::thread reader([&] {
        std::uint32_t taken = 0;
        // A null record means that the index is not filled yet: taken stays as it is and the same
        // index is asked for again.
        while (taken < 100)
            if (auto r = c.getDBDictionaryInQueByIndex(taken)) {
                EXPECT_EQ(r->at("n").integerValue(), long(taken));
                ++taken;
            }
    });
    // Must come before the exit request. A provider stopped short of 100 records would leave the
    // reader polling without end.
    reader.join();
    // Returns after the thread has ended, which is why the checks below need no waiting.
    c.setAsyncDBProvideThreadMustExit();
    EXPECT_TRUE(sawExit);
    EXPECT_FALSE(c.isAsyncDBProvideThreadRunning());
    EXPECT_TRUE(c.isAsyncDBProvideDidEnd());
    EXPECT_FALSE(c.isAsyncDBProvideThreadMustExit()); // the provider's end clears the request
    EXPECT_TRUE(c.isAsyncDBProvideDidEndAndGetAllObject(std::uint32_t(produced.load())));
}

// ---- the catalogue upgrade

namespace {

// Gives each test a catalogue of its own in a private home. Tests add rows through the catalogue
// interfaces first, then turn the file back to the first layout with plain SQL, and then run the
// updater on it.
class UpgradeTest : public ::testing::Test {
protected:
    PrivateHome home;
    std::string folder;
    void SetUp() override
    {
        pf::Application::sharedApplication();
        folder = home.root + "/catalogue";
        fs::create_directories(folder);
        // A fatal failure here keeps the test body from running; TearDown still runs.
        ASSERT_TRUE(TevDatabase::initializeLibrary(folder).ok());
    }
    // Also runs after the failed upgrade, when the library is closed already.
    void TearDown() override { TevDatabase::releaseLibrary(); }
    std::string dbPath() const { return folder + "/" + TevDB4Store::kDatabaseFileName; }

    // The path need not lead to an existing file. A failed ASSERT leaves this helper only, not the
    // calling test.
    void addFile(const std::string& path, std::uint32_t flags)
    {
        TevDB4Ref<ITevDB4FileDBMgr> files;
        ASSERT_EQ(TevDB4_CreateInstance(IID_ITevDB4FileDBMgr, files.put()), kTevDB4_OK);
        TevDB4Ref<ITevDB4FileDBRecord> rec;
        ASSERT_EQ(TevDB4_CreateInstance(IID_ITevDB4FileDBRecord, rec.put()), kTevDB4_OK);
        rec->SetFilePath(path);
        rec->SetFileName(fs::path(path).filename().string());
        rec->SetFlags(flags);
        ASSERT_EQ(files->InsertFileRecord(rec.get(), nullptr), kTevDB4_OK);
        ASSERT_EQ(files->Commit(1), kTevDB4_OK);
    }
    struct Stored {
        std::uint32_t flags = 0;
        float latitude = 0, longitude = 0;
    };
    // A path that is not found gives a Stored with all zeroes and does not fail the test by
    // itself.
    Stored stored(const std::string& path)
    {
        TevDB4Ref<ITevDB4FileDBMgr> files;
        EXPECT_EQ(TevDB4_CreateInstance(IID_ITevDB4FileDBMgr, files.put()), kTevDB4_OK);
        TevDB4Ref<ITevDB4FileDBRecord> rec;
        Stored s;
        if (files->GetFileRecordByPath(path, rec.put(), nullptr) != kTevDB4_OK)
            return s;
        rec->GetFlags(&s.flags);
        rec->GetLocation(&s.latitude, &s.longitude);
        return s;
    }
    // Turns the catalogue into one of the first layout (version 1100); with a
    // leftover table that the last upgrade step cannot make over.
    void makeFirstLayout(bool withObstacle)
    {
        // The library lets go of the file before plain SQLite changes it, and opens it again
        // afterwards. Opening does not upgrade: the version still reads 1100 after this.
        TevDatabase::releaseLibrary();
        sqlite3* h = nullptr;
        ASSERT_EQ(sqlite3_open(dbPath().c_str(), &h), SQLITE_OK);
        // The files table and its rows stay. DROP without IF EXISTS fails on a missing name, and
        // sqlite3_exec stops at the first error, so this list must match the indexes the current
        // layout makes. A user_version of 1 is what GetVersion reports as 1100.
        std::string sql = "DROP INDEX files_by_date; DROP INDEX files_by_album; DROP INDEX files_by_import; "
                          "DROP INDEX faces_by_file; DROP INDEX faces_by_individual; DROP INDEX faces_by_group; "
                          "DROP INDEX gps_points_by_date; DROP INDEX gps_points_by_file; DROP INDEX gps_files_by_path; "
                          "DROP INDEX files_by_group; DROP TABLE file_groups; PRAGMA user_version = 1;";
        // Appended last because the statements run in order and the real file_groups must be
        // dropped before its name can be taken.
        if (withObstacle)
            sql += "CREATE TABLE file_groups (leftover TEXT);";
        ASSERT_EQ(sqlite3_exec(h, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(h);
        ASSERT_TRUE(TevDatabase::initializeLibrary(folder).ok());
    }
    std::uint32_t version()
    {
        TevDB4Ref<ITevDB4DBUtility> util;
        EXPECT_EQ(TevDB4_CreateInstance(IID_ITevDB4DBUtility, util.put()), kTevDB4_OK);
        std::uint32_t v = 0;
        EXPECT_EQ(util->GetVersion(&v, nullptr), kTevDB4_OK);
        return v;
    }
    // Needs ImageMagick's convert and exiftool on the machine. The path stands in single quotes in
    // the shell command, so a name must not contain one. The GPS numbers are written without a
    // sign, the hemisphere coming from the N and E references; -overwrite_original avoids a backup
    // copy beside the picture.
    std::string pictureWithGPS(const std::string& name, bool gps)
    {
        const std::string path = home.root + "/" + name;
        const std::string make = "/usr/bin/convert -size 32x24 xc:'#336699' '" + path + "'";
        EXPECT_EQ(std::system(make.c_str()), 0);
        if (gps) {
            const std::string tag = "exiftool -q -overwrite_original -GPSLatitude=35.5 -GPSLatitudeRef=N "
                                    "-GPSLongitude=139.25 -GPSLongitudeRef=E '" + path + "'";
            EXPECT_EQ(std::system(tag.c_str()), 0);
        }
        return path;
    }
};

} // namespace

// The picture has coordinates and flags 1, the very case an upgrade fills in, so unchanged flags
// show that no location pass ran.
TEST_F(UpgradeTest, ACurrentCatalogueIsLeftAlone)
{
    const std::string p = pictureWithGPS("a.jpg", true);
    addFile(p, 1);
    TevAppDataUpdater updater;
    EXPECT_EQ(updater.updateDatabase(), TevAppDataUpdater::Outcome::NotNeeded);
    EXPECT_EQ(stored(p).flags, 1u);
}

TEST_F(UpgradeTest, AnOldCatalogueIsUpgradedAndLocationsFilledIn)
{
    const std::string withGPS = pictureWithGPS("gps.jpg", true);
    const std::string without = pictureWithGPS("plain.jpg", false);
    // No such picture is made: a row whose file is missing must neither stop the upgrade nor
    // change.
    const std::string gone = home.root + "/deleted.jpg";
    addFile(withGPS, 1);
    addFile(without, 1);
    addFile(gone, 1);
    // These three carry coordinates too, so it is their flags alone that keep them out of the
    // filling.
    const std::string skipped5 = pictureWithGPS("five.jpg", true), skipped9 = pictureWithGPS("nine.jpg", true),
                      skipped0 = pictureWithGPS("zero.jpg", true);
    addFile(skipped5, 5);
    addFile(skipped9, 9);
    addFile(skipped0, 0);
    makeFirstLayout(false);
    EXPECT_EQ(version(), 1100u);
    TevAppDataUpdater updater;
    EXPECT_EQ(updater.updateDatabase(), TevAppDataUpdater::Outcome::Upgraded);
    EXPECT_EQ(version(), kTevDB4CurrentCatalogueVersion);
    const Stored s = stored(withGPS);
    // Filling in a location adds 8 to the flags: 1 becomes 9.
    EXPECT_EQ(s.flags, 9u);
    // EXIF keeps degrees, minutes and seconds (35.5 is 35° 30', 139.25 is 139° 15'), hence a
    // tolerance for the way back to a float.
    EXPECT_NEAR(s.latitude, 35.5, 1e-4);
    EXPECT_NEAR(s.longitude, 139.25, 1e-4);
    EXPECT_EQ(stored(without).flags, 1u);
    EXPECT_EQ(stored(gone).flags, 1u);
    EXPECT_EQ(stored(skipped5).flags, 5u);
    EXPECT_EQ(stored(skipped9).flags, 9u);
    EXPECT_EQ(stored(skipped0).flags, 0u);
    EXPECT_FLOAT_EQ(stored(skipped0).latitude, 0.0f);
    EXPECT_FALSE(fs::exists(dbPath() + ".before-upgrade"));
}

TEST_F(UpgradeTest, AFailedUpgradeIsReportedAndTheCatalogueLeftAsItWas)
{
    const std::string p = pictureWithGPS("gps.jpg", true);
    addFile(p, 1);
    makeFirstLayout(true);
    TevAppDataUpdater updater;
    std::vector<std::string> told;
    // Collects the texts instead of showing them; the test expects exactly one.
    updater.setFailureReporter([&](const std::string& text) { told.push_back(text); });
    EXPECT_EQ(updater.updateDatabase(), TevAppDataUpdater::Outcome::Failed);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0], ZRLocalize::getLocalizeObject()->getLocalizedString("IDGM_ZR5_UPDATE_DATABASE_FAILED"));
    EXPECT_FALSE(TevDatabase::isLibraryInitialized());
    // The file is the first layout still, without the indexes the half-done upgrade had made.
    sqlite3* h = nullptr;
    // Opened directly, since the library is closed now, and read-only, so that looking cannot
    // alter what is checked.
    ASSERT_EQ(sqlite3_open_v2(dbPath().c_str(), &h, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* q = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(h, "PRAGMA user_version", -1, &q, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(q), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(q, 0), 1);
    // Finalized before q is used again; a statement left open would also make sqlite3_close refuse
    // with SQLITE_BUSY.
    sqlite3_finalize(q);
    ASSERT_EQ(sqlite3_prepare_v2(h, "SELECT count(*) FROM sqlite_master WHERE name = 'files_by_date'", -1, &q, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_step(q), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(q, 0), 0);
    sqlite3_finalize(q);
    ASSERT_EQ(sqlite3_prepare_v2(h, "SELECT count(*) FROM files", -1, &q, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(q), SQLITE_ROW);
    // The one row added before the upgrade is still there.
    EXPECT_EQ(sqlite3_column_int(q, 0), 1);
    sqlite3_finalize(q);
    sqlite3_close(h);
    EXPECT_FALSE(fs::exists(dbPath() + ".before-upgrade"));
}

// ---- services

TEST(ShellServices, LocalisedTextsAndTheDayLongLogin)
{
    ZRAppController c;
    EXPECT_EQ(c.getLocalizedString("IDGZ_NO_SUCH_TEXT_ANYWHERE"), "IDGZ_NO_SUCH_TEXT_ANYWHERE");
    EXPECT_EQ(c.getDSSDurationString(pf::Value(12)), "--:--");
    EXPECT_FALSE(c.zkLoginID().has_value());
    c.setZKLoginID("user");
    c.setZKUUID("uuid");
    EXPECT_EQ(c.zkLoginID().value_or(""), "user");
    EXPECT_EQ(c.zkUUID().value_or(""), "uuid");
    // A login of yesterday has expired, although the values are kept.
    c.setZKLastLoginDate(pf::Date::fromUnix(double(std::time(nullptr)) - 86400 * 1.5));
    // The date set above lies 129600 seconds, or 36 hours, back.
    EXPECT_FALSE(c.isValidZKLoginIDAndUUID());
    EXPECT_FALSE(c.zkLoginID().has_value());
    // The same ID again does not renew the date.
    c.setZKLoginID("user");
    EXPECT_FALSE(c.isValidZKLoginIDAndUUID());
    c.setZKLoginID("other");
    EXPECT_TRUE(c.isValidZKLoginIDAndUUID());
    // The UUID was not set again: the new ID's fresh date makes the kept one readable.
    EXPECT_EQ(c.zkUUID().value_or(""), "uuid");
    const pf::Color frame = c.defaultCellFrameColor();
    EXPECT_NEAR(frame.red, 0.588, 1e-9);
    EXPECT_EQ(c.defaultCellTextAttr().font.pointSize, 11);
    EXPECT_FALSE(c.isCameraConnected());
    EXPECT_TRUE(c.check_zk_wevra_Usable());
}

TEST(ShellServices, TheCurrentFunctionQuestionMakesTheBrowseWindow)
{
    PrivateHome home;
    pf::Application::sharedApplication();
    // Shared with the controller, so the test can count the recorded calls while the controller is
    // in use.
    auto out = std::make_shared<RecordingOutside>();
    auto c = makeController(out);
    EXPECT_EQ(c->browseWindowController(), nullptr);
    // The window answers: no function yet, then the browse function it starts with.
    EXPECT_EQ(c->getCurrentPluginType(), 0);
    EXPECT_EQ(out->count("browse:create"), 1);
    ASSERT_NE(c->browseWindowController(), nullptr);
    c->browseWindowController()->setPluginObj_browse();
    EXPECT_EQ(c->getCurrentPluginType(), 3);
    // Still one: the second question used the existing window.
    EXPECT_EQ(out->count("browse:create"), 1);
}
