// TevGPSLogGroupedData: the GPS-log points of a period, of chosen files or of the
// whole database, joined into groups: files that follow each other within the
// grouping gap (autoCatTimeInterval seconds) form one group, unless a file ends
// a group (end marker), starts one (start marker) or overlaps in time the file
// before it. Groups are the map's tracks and what photos are matched against.
//
// Each loading replaces the groups; a loading that fails leaves none (groupArray
// nullopt). Pending combine edits (TevMapEditInfo) are shown as they will be
// after the save: the combined files are loaded and grouped with the period's,
// each file taken once. Point times are UTC catalogue values. Main thread only.
#pragma once

#include "frameworks/map/TevGPSLogGroup.h"

#include "sdk/catalogue/CTevGeneralList.h"
#include "sdk/thumbnails/TevKV3Thumbnail.h"

#include "platform/Value.h"

#include <cstdint>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

class ITevDB4GPSLogDBRecord;
class TevMapEditInfo;

namespace pf {
class Pasteboard;
}

class TevGPSLogGroupedData : public pf::Object {
public:
    static constexpr std::int64_t kDefaultAutoCatTimeInterval = 28800;
    static constexpr std::int64_t kNotFound = std::numeric_limits<std::int64_t>::max();

    std::string className() const override { return "TevGPSLogGroupedData"; }

    // Loading.
    bool loadWithFirstDate_lastDate_editInfo(const std::optional<pf::Date>& first, const std::optional<pf::Date>& last,
                                             const TevMapEditInfo* editInfo);
    bool loadWithFirstDate_lastDate(const std::optional<pf::Date>& first, const std::optional<pf::Date>& last);
    void loadWithFilePathArray(const std::vector<std::string>& paths);
    bool loadAllLogData();
    // Groups the list's points in list order; the records are released, the items freed.
    std::vector<TevGPSLogGroupRef> loadLogGroupWithLogRecordList_priorLogFileID_gpsLogDBMgr(
        CTevGeneralList<ITevDB4GPSLogDBRecord>& list, std::uint64_t priorLogFileID, ITevDB4GPSLogDBMgr* mgr);
    static std::vector<TevGPSLogFileRef> logFileArrayWithFilePathArray_gpsLogDBMgr(const std::vector<std::string>& paths,
                                                                                   ITevDB4GPSLogDBMgr* mgr);
    static void gpsLogRecordList_withLogFileArray_gpsLogDBMgr(CTevGeneralList<ITevDB4GPSLogDBRecord>& list,
                                                              const std::vector<TevGPSLogFileRef>& files,
                                                              ITevDB4GPSLogDBMgr* mgr);
    static bool checkOverwrapLogFileWithLogFileID_andLogFileID_withGPSLogDBMgr(std::uint64_t a, std::uint64_t b,
                                                                              ITevDB4GPSLogDBMgr* mgr);

    // Queries.
    static TevGPSLogGroupRef queryWithShootingDateTime_groupArray(std::uint64_t time,
                                                                  const std::vector<TevGPSLogGroupRef>& groups);
    static std::optional<std::pair<TevGPSLogRef, TevGPSLogRef>> findNearLog_fromLogArray(
        std::uint64_t time, const std::vector<TevGPSLogRef>& sortedLogs);
    std::int64_t indexOfGroupDataWithID(std::uint64_t mainLogFileID) const;
    TevGPSLogFileRef logFileWithLogFileID(std::uint64_t logFileID) const;
    TevGPSLogGroupRef findLogGroupContainsLogFileID(std::uint64_t logFileID) const;
    TevGPSLogGroupRef findLogGroupContainsLogFilePath(const std::string& path) const;
    TevGPSLogGroupRef findFirstVisibleGroup() const;

    // Editing and saving.
    void addLogGroup(const TevGPSLogGroupRef& group);
    void removeLogGroup(const TevGPSLogGroupRef& group);
    bool saveEditInfoWithLogDBMgr(ITevDB4GPSLogDBMgr* mgr);

    // The loaded groups that dragged groups name; nullopt when the pasteboard has none.
    std::optional<std::vector<TevGPSLogGroupRef>> logGroupArrayWithPasteboard(pf::Pasteboard* pasteboard) const;

    // Properties.
    const std::optional<std::vector<TevGPSLogGroupRef>>& groupArray() const { return groups_; }
    const std::vector<TevGPSLogGroupRef>& removedGroupArray() const { return removed_; }
    std::size_t count() const { return groups_ ? groups_->size() : 0; }
    std::uint64_t priorLogFileID() const { return priorLogFileID_; }
    void setPriorLogFileID(std::uint64_t id) { priorLogFileID_ = id; }
    std::int64_t autoCatTimeInterval() const { return autoCatTimeInterval_; }
    void setAutoCatTimeInterval(std::int64_t seconds) { autoCatTimeInterval_ = seconds; }
    const std::optional<pf::Date>& requestedFirstDate() const { return requestedFirstDate_; }
    void setRequestedFirstDate(std::optional<pf::Date> d) { requestedFirstDate_ = d; }
    const std::optional<pf::Date>& requestedLastDate() const { return requestedLastDate_; }
    void setRequestedLastDate(std::optional<pf::Date> d) { requestedLastDate_ = d; }

    // Test accessors: called only by tests.
    // YES when a group has been removed or a member file of a group has unsaved changes.
    bool changed() const;

private:
    std::optional<std::vector<TevGPSLogGroupRef>> groups_;
    std::vector<TevGPSLogGroupRef> removed_;
    std::uint64_t priorLogFileID_ = 0;
    std::int64_t autoCatTimeInterval_ = kDefaultAutoCatTimeInterval;
    std::optional<pf::Date> requestedFirstDate_, requestedLastDate_;
};

using TevGPSLogGroupedDataRef = std::shared_ptr<TevGPSLogGroupedData>;
