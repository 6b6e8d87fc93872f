// Grouping GPS logs imported into a catalogue on disk.
#include "GPSLogTestSupport.h"

#include "frameworks/map/TevGPSLogGroupedData.h"
#include "frameworks/map/TevMapEditInfo.h"

#include "platform/ui/Pasteboard.h"

using namespace gpslog_test;

namespace {

using TevGPSLogGroupedDataTest = CatalogueTest;

// Gives the number of points in each group. A missing group array and one without groups both give
// an empty result, so tests that must tell them apart look at groupArray directly.
std::vector<std::size_t> groupSizes(const TevGPSLogGroupedData& d)
{
    std::vector<std::size_t> out;
    if (d.groupArray())
        for (const auto& g : *d.groupArray())
            out.push_back(g->logArray().size());
    return out;
}

TevGPSLogRef at(std::uint64_t t)
{
    auto l = std::make_shared<TevGPSLog>();
    l->setDateULL(t);
    return l;
}

} // namespace

// Two files with two points each become one group of 4 or are split. Up to 28800 seconds, or 8
// hours, between the files keeps them together, and 28800.9 still counts as 28800. An end marker
// (4) on the first file or a start marker (2) on the second splits them even one second apart. In
// the overlap case the points run 0, 999, 1000, 1004 and change file at each step, which gives
// four groups of one.
TEST_F(TevGPSLogGroupedDataTest, GapsMarkersAndOverlaps)
{
    struct Case {
        const char* name;
        std::uint32_t secondFlags;
        double secondStart; // the first file ends at 1000
        std::uint32_t firstFlags;
        std::vector<std::size_t> groups;
    };
    const std::vector<Case> cases{
        {"gap of the interval", 1, 1000 + 28800, 1, {4}},
        {"a second more", 1, 1000 + 28801, 1, {2, 2}},
        {"fractions do not count", 1, 1000 + 28800.9, 1, {4}},
        {"end marker before", 1, 1001, 1 | 4, {2, 2}},
        {"start marker", 1 | 2, 1001, 1, {2, 2}},
        {"overlap: every change of file", 1, 999, 1, {1, 1, 1, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto mgr = gpsManager();
        // A fresh pair of files for each case, far apart from the others.
        static double base = 0;
        // Cases share one catalogue. The shift of 10,000,000 exceeds the 100,000 loaded below, so
        // files of earlier cases stay out of the result.
        base += 10'000'000;
        const std::uint64_t a = addLogFile(mgr.get(), "/l/a" + std::to_string(base) + ".log", c.firstFlags, {base + 0, base + 1000});
        const std::uint64_t b = addLogFile(mgr.get(), "/l/b" + std::to_string(base) + ".log", c.secondFlags,
                                           {base + c.secondStart, base + c.secondStart + 5});
        TevGPSLogGroupedData d;
        ASSERT_TRUE(d.loadWithFirstDate_lastDate(pf::Date{base - 1}, pf::Date{base + 100000}));
        EXPECT_EQ(groupSizes(d), c.groups);
        // Without a prior ID the first group is named after the file with the earliest point.
        EXPECT_EQ((*d.groupArray())[0]->mainLogFileID(), a);
        EXPECT_TRUE(d.findLogGroupContainsLogFileID(b));
    }
}

// The gaps of 100000 inside the first file are far over the limit but do not split it, as the
// limit applies between files. The second file starts 10 after the first ends and joins it, which
// makes 4 points.
TEST_F(TevGPSLogGroupedDataTest, PointsOfOneFileStayTogetherAndPriorIDWins)
{
    auto mgr = gpsManager();
    const std::uint64_t a = addLogFile(mgr.get(), "/l/one.log", 1, {0, 100000, 200000});
    const std::uint64_t b = addLogFile(mgr.get(), "/l/two.log", 1, {200010});
    TevGPSLogGroupedData d;
    // Set before loading, since the groups get their names while they are formed. Otherwise the
    // earlier file a would name this one.
    d.setPriorLogFileID(b);
    ASSERT_TRUE(d.loadAllLogData());
    ASSERT_EQ(groupSizes(d), std::vector<std::size_t>{4});
    const auto& g = (*d.groupArray())[0];
    EXPECT_EQ(g->mainLogFileID(), b);
    EXPECT_EQ(g->firstDateULL(), ull(0));
    EXPECT_EQ(g->lastDateULL(), ull(200010));
    auto file = d.logFileWithLogFileID(a);
    ASSERT_TRUE(file);
    // Loading also links each file to its own first and last point, here 0 and 200000, not to
    // those of the group.
    EXPECT_EQ(file->startLog()->dateULL(), ull(0));
    EXPECT_EQ(file->goalLog()->dateULL(), ull(200000));
    EXPECT_EQ(d.indexOfGroupDataWithID(b), 0);
    // The index goes by the ID that names a group. File a is a member but does not name one, so it
    // is not found.
    EXPECT_EQ(d.indexOfGroupDataWithID(a), TevGPSLogGroupedData::kNotFound);
    // Loading chosen files, unknown paths left out.
    TevGPSLogGroupedData files;
    files.loadWithFilePathArray({"/l/two.log", "/l/unknown.log"});
    EXPECT_EQ(groupSizes(files), std::vector<std::size_t>{1});
    // A missing date loads nothing.
    EXPECT_FALSE(files.loadWithFirstDate_lastDate(std::nullopt, pf::Date{1}));
    // The refused load also drops the group from the load before it, so stale data does not
    // remain.
    EXPECT_FALSE(files.groupArray());
}

// The list is in time order and holds 20 twice. An exact hit gives the same point on both sides,
// the first of the equal ones; 25 lies between 20 and 30 and gives both. Times before the first or
// after the last point give nothing.
TEST_F(TevGPSLogGroupedDataTest, NearestPointsAroundATime)
{
    const std::vector<TevGPSLogRef> logs{at(10), at(20), at(20), at(30)};
    auto at20 = TevGPSLogGroupedData::findNearLog_fromLogArray(20, logs);
    ASSERT_TRUE(at20);
    EXPECT_EQ(at20->first, logs[1]);
    EXPECT_EQ(at20->second, logs[1]);
    auto at25 = TevGPSLogGroupedData::findNearLog_fromLogArray(25, logs);
    ASSERT_TRUE(at25);
    EXPECT_EQ(at25->first, logs[1]);
    EXPECT_EQ(at25->second, logs[3]);
    EXPECT_FALSE(TevGPSLogGroupedData::findNearLog_fromLogArray(5, logs));
    EXPECT_FALSE(TevGPSLogGroupedData::findNearLog_fromLogArray(35, logs));
}

TEST_F(TevGPSLogGroupedDataTest, DraggedGroupsAndPendingCombines)
{
    auto mgr = gpsManager();
    const std::uint64_t a = addLogFile(mgr.get(), "/l/a.log", 1, {100, 200});
    const std::uint64_t b = addLogFile(mgr.get(), "/l/b.log", 1, {100000, 100100});
    // Outside the period, combined into a by an edit not yet saved.
    const std::uint64_t far = addLogFile(mgr.get(), "/l/far.log", 1, {900000});
    TevGPSLogGroupedData d;
    ASSERT_TRUE(d.loadWithFirstDate_lastDate(pf::Date{0}, pf::Date{200000}));
    // The files are 99800 apart, more than the limit, so they form two groups.
    ASSERT_EQ(groupSizes(d), (std::vector<std::size_t>{2, 2}));

    auto pb = pf::Pasteboard::pasteboardWithUniqueName();
    const auto groupA = (*d.groupArray())[0];
    TevGPSLogGroup::writeGroupArray_toPasteboard({groupA, groupA}, pb.get());
    auto dragged = d.logGroupArrayWithPasteboard(pb.get());
    ASSERT_TRUE(dragged);
    // The pasteboard carries file IDs, and they are turned back into the groups that this object
    // already holds. A group dragged twice comes back twice.
    EXPECT_EQ(*dragged, (std::vector<TevGPSLogGroupRef>{groupA, groupA}));
    EXPECT_FALSE(d.logGroupArrayWithPasteboard(pf::Pasteboard::pasteboardWithUniqueName().get()));

    TevMapEditInfo edits;
    edits.addGPSLogCombineInfoWithSrcLogFileID_dstLogFileID(far, a);
    // b is both a loaded group's member and combined into a: taken once.
    edits.addGPSLogCombineInfoWithSrcLogFileID_dstLogFileID(b, a);
    TevGPSLogGroupedData combined;
    ASSERT_TRUE(combined.loadWithFirstDate_lastDate_editInfo(pf::Date{0}, pf::Date{200000}, &edits));
    std::size_t points = 0;
    for (auto n : groupSizes(combined))
        points += n;
    // Two points of a, two of b and one of far. Taking b a second time would give 7.
    EXPECT_EQ(points, 5u);
    EXPECT_TRUE(combined.findLogGroupContainsLogFileID(far));
    // Removing a group keeps it for saving and marks the data changed.
    EXPECT_FALSE(combined.changed());
    combined.removeLogGroup((*combined.groupArray())[0]);
    EXPECT_TRUE(combined.changed());
    EXPECT_EQ(combined.removedGroupArray().size(), 1u);
    EXPECT_TRUE(combined.saveEditInfoWithLogDBMgr(mgr.get()));
    // No manager means no save, even though there is a removed group waiting.
    EXPECT_FALSE(combined.saveEditInfoWithLogDBMgr(nullptr));
}
