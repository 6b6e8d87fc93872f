/*
 * Checks the list of edits that wait to be saved, for photo markers and for GPS logs. Marker edits
 * are kept by path, at most one for a photo, with the newest winning. Log edits form an ordered
 * list in which a new edit may replace an earlier one for the same file or be appended after it.
 * The tests compare action numbers, so these are fixed values that other code can depend on.
 */
#include "frameworks/map/TevMapEditInfo.h"

#include <gtest/gtest.h>

namespace {

// Reduces each edit to its action and file ID, so a whole list can be compared at once, order
// included.
std::vector<std::pair<std::int64_t, std::uint64_t>> actions(const std::vector<TevMapEditInfoLogRef>& logs)
{
    std::vector<std::pair<std::int64_t, std::uint64_t>> out;
    for (auto& l : logs)
        out.push_back({l->action(), l->logFileID()});
    return out;
}

TEST(TevMapEditInfo, OnePendingEditPerPhoto)
{
    TevMapEditInfo info;
    EXPECT_TRUE(info.empty());
    // An edit without a path is ignored and leaves the object empty.
    info.addMarkerPositionChangedInfoWithFullPath_latitude_longitude(std::nullopt, 1, 2);
    info.addMarkerRemovedInfoWithFullPath(std::nullopt);
    EXPECT_TRUE(info.empty());
    info.addMarkerPositionChangedInfoWithFullPath_latitude_longitude(std::string("/p/a.jpg"), 1, 2);
    EXPECT_FALSE(info.empty());
    info.addMarkerPositionChangedInfoWithFullPath_latitude_longitude(std::string("/p/a.jpg"), 3, 4);
    ASSERT_EQ(info.markerEditInfoArray().size(), 1u);
    auto m = info.markerEditInfoWithFullPath("/p/a.jpg");
    ASSERT_TRUE(m);
    // For markers, 1 is a changed position and 2 a removal. The second call overwrote the
    // coordinates 1, 2 with 3, 4.
    EXPECT_EQ(m->action(), 1);
    EXPECT_FLOAT_EQ(m->latitude(), 3);
    EXPECT_FLOAT_EQ(m->longitude(), 4);
    info.addMarkerRemovedInfoWithFullPath(std::string("/p/a.jpg"));
    EXPECT_EQ(info.markerEditInfoArray().size(), 1u);
    // The removal takes the place of the pending move, so a photo is not moved first and then
    // removed.
    EXPECT_EQ(info.markerEditInfoWithFullPath("/p/a.jpg")->action(), 2);
    info.addMarkerRemovedInfoWithFullPath(std::string("/p/b.jpg"));
    info.removeMarkerEditInfoWithFullPath("/p/b.jpg");
    EXPECT_FALSE(info.markerEditInfoWithFullPath("/p/b.jpg"));
    info.clearMarkerEditInfo();
    EXPECT_TRUE(info.empty());
}

TEST(TevMapEditInfo, LogEditsKeepTheirOrderRules)
{
    TevMapEditInfo info;
    info.addGPSLogShowHideInfoWithLogFileID_visibility(3, true);
    info.addGPSLogShowHideInfoWithLogFileID_visibility(3, false);
    // For logs, 1 is show or hide. The second call replaces the first, which leaves one entry with
    // the later value, false.
    ASSERT_EQ(actions(info.logEditInfoArray()), (std::vector<std::pair<std::int64_t, std::uint64_t>> {{1, 3}}));
    EXPECT_FALSE(info.logEditInfoArray()[0]->visible());

    // Deleting after showing leaves only the delete; showing after deleting appends.
    info.addGPSLogDeleteInfoWithLogFileID_logFilePath(3, std::string("/logs/3.log"));
    EXPECT_EQ(actions(info.logEditInfoArray()), (std::vector<std::pair<std::int64_t, std::uint64_t>> {{2, 3}}));
    info.addGPSLogShowHideInfoWithLogFileID_visibility(3, true);
    // Order matters here: the delete (2) stays and the show (1) goes behind it.
    EXPECT_EQ(actions(info.logEditInfoArray()),
              (std::vector<std::pair<std::int64_t, std::uint64_t>> {{2, 3}, {1, 3}}));

    info.addGPSLogSplitInfoWithGroupEndLogFileID_groupStartLogFileID(7, 8);
    // An ID of 0 stands for no file. This call and the others with a 0 below add nothing to the
    // list.
    info.addGPSLogSplitInfoWithGroupEndLogFileID_groupStartLogFileID(0, 8);
    info.addGPSLogCombineInfoWithSrcLogFileID_dstLogFileID(5, 9);
    info.addGPSLogCombineInfoWithSrcLogFileID_dstLogFileID(5, 0);
    info.addGPSLogShowHideInfoWithLogFileID_visibility(0, true);
    info.addGPSLogDeleteInfoWithLogFileID_logFilePath(0, std::string("/x"));
    // One split becomes two entries, 4 for file 7 that ends a group and 3 for file 8 that starts
    // one. The combine (5) is stored under its source, file 5, and keeps 9 as its target.
    EXPECT_EQ(actions(info.logEditInfoArray()),
              (std::vector<std::pair<std::int64_t, std::uint64_t>> {{2, 3}, {1, 3}, {4, 7}, {3, 8}, {5, 5}}));
    EXPECT_EQ(info.logEditInfoArray()[4]->dstLogFileID(), 9u);
    EXPECT_TRUE(info.hasCombine());

    // An action of -1 matches every action, and the results keep the order of the list.
    EXPECT_EQ(actions(info.findLogEditInfoWithAction_logFileID(-1, 3)),
              (std::vector<std::pair<std::int64_t, std::uint64_t>> {{2, 3}, {1, 3}}));
    EXPECT_EQ(actions(info.findLogEditInfoWithAction_logFileID(1, 3)),
              (std::vector<std::pair<std::int64_t, std::uint64_t>> {{1, 3}}));
    EXPECT_TRUE(info.findLogEditInfoWithAction_logFileID(5, 3).empty());

    // The path was stored with the delete edit for file 3; the later show edit does not cancel it.
    EXPECT_TRUE(info.isDeletedLogFileWithFilePath("/logs/3.log"));
    EXPECT_FALSE(info.isDeletedLogFileWithFilePath("/logs/4.log"));
    EXPECT_FALSE(info.empty());
}

// A split alone must not count as a combine, even though both change how files are grouped.
TEST(TevMapEditInfo, NoCombineWithoutCombineEdits)
{
    TevMapEditInfo info;
    EXPECT_FALSE(info.hasCombine());
    info.addGPSLogSplitInfoWithGroupEndLogFileID_groupStartLogFileID(1, 2);
    EXPECT_FALSE(info.hasCombine());
}

} // namespace
