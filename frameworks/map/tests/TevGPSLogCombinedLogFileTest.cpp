/*
 * Checks how a combined log file takes in other files, and how a collection of them is cut down to
 * a period. The tests write log file records through addLogFile, then build combined files from
 * the IDs it returns. Adding a member widens the first and last time at once, while the member
 * files themselves are loaded on request, so a record deleted in between changes the later list.
 */
#include "GPSLogTestSupport.h"

#include "frameworks/map/TevGPSLogCombinedLogFileCollection.h"

using namespace gpslog_test;

namespace {

using TevGPSLogCombinedLogFileTest = CatalogueTest;

TEST_F(TevGPSLogCombinedLogFileTest, MembersWidenTheTimesOnce)
{
    auto mgr = gpsManager();
    const std::uint64_t dst = addLogFile(mgr.get(), "/l/dst.log", 0, {100, 200});
    const std::uint64_t early = addLogFile(mgr.get(), "/l/early.log", 0, {50, 60});
    const std::uint64_t late = addLogFile(mgr.get(), "/l/late.log", 0, {300});
    const std::uint64_t gone = addLogFile(mgr.get(), "/l/gone.log", 0, {10, 900});

    // No object is made without a manager or for an ID that has no record.
    EXPECT_FALSE(TevGPSLogCombinedLogFile::combinedLogFileWithLogFileID_gpsLogDBMgr(dst, nullptr));
    EXPECT_FALSE(TevGPSLogCombinedLogFile::combinedLogFileWithLogFileID_gpsLogDBMgr(9999, mgr.get()));
    auto c = TevGPSLogCombinedLogFile::combinedLogFileWithLogFileID_gpsLogDBMgr(dst, mgr.get());
    ASSERT_TRUE(c);
    EXPECT_EQ(c->logFileID(), dst);
    EXPECT_EQ(c->firstDateULL(), ull(100));
    EXPECT_EQ(c->lastDateULL(), ull(200));

    c->addMemberLogFileWithLogFileID_gpsLogDBMgr(late, mgr.get());
    c->addMemberLogFileWithLogFileID_gpsLogDBMgr(late, mgr.get()); // once only
    c->addMemberLogFileWithLogFileID_gpsLogDBMgr(dst, mgr.get());  // never itself
    c->addMemberLogFileWithLogFileID_gpsLogDBMgr(early, nullptr);  // no manager: nothing
    c->addMemberLogFileWithLogFileID_gpsLogDBMgr(early, mgr.get());
    // A member whose log file is gone from the database is left out.
    ASSERT_EQ(mgr->DeleteLogFileRecord(gone), kTevDB4_OK);
    c->addMemberLogFileWithLogFileID_gpsLogDBMgr(gone, mgr.get());
    // IDs stand in the order of adding, not of time. Had gone been taken in, the times below would
    // be 10 and 900 instead of 50 and 300.
    EXPECT_EQ(c->memberLogFileIDs(), (std::vector<std::uint64_t> {late, early}));
    EXPECT_EQ(c->firstDateULL(), ull(50));
    EXPECT_EQ(c->lastDateULL(), ull(300));

    // A missing manager gives no list at all, which callers can tell from an empty one.
    EXPECT_FALSE(c->memberLogFilesWithGPSLogDBMgr(nullptr).has_value());
    auto files = c->memberLogFilesWithGPSLogDBMgr(mgr.get());
    ASSERT_TRUE(files.has_value());
    std::vector<std::uint64_t> ids;
    for (auto& f : *files)
        ids.push_back(f->logFileID());
    // The combined file itself comes first, then its members in the order of adding.
    EXPECT_EQ(ids, (std::vector<std::uint64_t> {dst, late, early}));
    // A member deleted after it was added is left out of the loaded files.
    ASSERT_EQ(mgr->DeleteLogFileRecord(late), kTevDB4_OK);
    files = c->memberLogFilesWithGPSLogDBMgr(mgr.get());
    ASSERT_EQ(files->size(), 2u);
}

// With A = 1000 and B = 2000, a file stays if its span touches the period, ends included: 500 to
// 1000 stays, 500 to 999 goes.
TEST_F(TevGPSLogCombinedLogFileTest, CollectionDropsFilesOutsideThePeriod)
{
    auto mgr = gpsManager();
    struct Case {
        const char* name;
        std::vector<double> times;
        bool stays;
    } cases[] = {
        {"spans the period", {500, 5000}, true},
        {"ends exactly at A", {500, 1000}, true},
        {"starts exactly at B", {2000, 2500}, true},
        {"inside", {1200, 1300}, true},
        {"ends before A", {500, 999}, false},
        {"starts after B", {2001, 3000}, false},
    };
    TevGPSLogCombinedLogFileCollection collection;
    // A null entry is ignored, so the count below is 6, one for each case.
    collection.addCombinedLogFile(nullptr);
    std::map<std::uint64_t, const Case*> byID;
    for (const auto& c : cases) {
        const std::uint64_t id = addLogFile(mgr.get(), std::string("/l/") + c.name, 0, c.times);
        auto combined = TevGPSLogCombinedLogFile::combinedLogFileWithLogFileID_gpsLogDBMgr(id, mgr.get());
        ASSERT_TRUE(combined);
        collection.addCombinedLogFile(combined);
        byID[id] = &c;
    }
    EXPECT_EQ(collection.count(), 6u);
    // Replacing under the same ID keeps the count.
    collection.addCombinedLogFile(TevGPSLogCombinedLogFile::combinedLogFileWithLogFileID_gpsLogDBMgr(byID.begin()->first, mgr.get()));
    EXPECT_EQ(collection.count(), 6u);
    // With one date missing nothing is removed, not even the file that starts at 2001, after the
    // given end.
    collection.removeCombinedLogFileOuterDate_andDate(std::nullopt, pf::Date{2000});
    EXPECT_EQ(collection.count(), 6u);
    collection.removeCombinedLogFileOuterDate_andDate(pf::Date{1000}, pf::Date{2000});
    for (const auto& [id, c] : byID)
        EXPECT_EQ(collection.combinedLogFileWithLogFileID(id) != nullptr, c->stays) << c->name;
    EXPECT_EQ(collection.count(), 4u);
    EXPECT_EQ(collection.allFiles().size(), 4u);
}

} // namespace
