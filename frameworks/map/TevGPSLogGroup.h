// TevGPSLogGroup: GPS-log files that belong together, with the positions of all of them.
//
// The members are kept by log file ID; memberLogFilesArraySorted lists them by
// first time and is rebuilt after every change of members. The group's
// property list for dragging ("TevGPSLogGroupArrayPboardType") is an array with
// one dictionary per group, whose key "kTevPBKeyGPSLogGroupArray" holds the
// member IDs in sorted order.
#pragma once

#include "frameworks/map/TevGPSLogFile.h"

#include "platform/Value.h"

#include <map>
#include <optional>
#include <vector>

namespace pf {
class Pasteboard;
}

class TevGPSLogGroup : public pf::Object {
public:
    static constexpr const char* kPboardType = "TevGPSLogGroupArrayPboardType";
    static constexpr const char* kPBKeyGPSLogGroupArray = "kTevPBKeyGPSLogGroupArray";

    std::string className() const override { return "TevGPSLogGroup"; }

    // Null when either array is empty.
    static std::shared_ptr<TevGPSLogGroup> groupWithLogFileArray_logArray(const std::vector<TevGPSLogFileRef>& files,
                                                                         const std::vector<TevGPSLogRef>& logs);
    // The pasteboard property list of dragged groups.
    static pf::Value pasteboardPropertyListWithGroupArray(const std::vector<std::shared_ptr<TevGPSLogGroup>>& groups);
    // Declares kPboardType on the pasteboard and puts the dragged groups' property list there.
    static void writeGroupArray_toPasteboard(const std::vector<std::shared_ptr<TevGPSLogGroup>>& groups,
                                             pf::Pasteboard* pasteboard);

    void addLog(const TevGPSLogRef& log);
    void addLogFromArray(const std::vector<TevGPSLogRef>& logs);
    void removeLogInArray(const std::vector<TevGPSLogRef>& logs);
    void sortLog();
    std::vector<TevGPSLogRef> logArrayWithLogFileArray(const std::vector<TevGPSLogFileRef>& files) const;
    TevGPSLogFileRef logFileWithLogFileID(std::uint64_t logFileID) const;
    // The first member in sorted order whose path is the same path.
    TevGPSLogFileRef logFileWithLogFilePath(const std::string& path) const;
    void addLogFile(const TevGPSLogFileRef& file);
    void addLogFileFromArray(const std::vector<TevGPSLogFileRef>& files);
    void removeLogFileInArray(const std::vector<TevGPSLogFileRef>& files);
    void updateTerm();
    // Saves each member in sorted order; the first refusal stops and answers NO.
    bool saveEditInfoWithLogDBMgr(ITevDB4GPSLogDBMgr* mgr);

    std::uint64_t mainLogFileID() const { return mainLogFileID_; }
    void setMainLogFileID(std::uint64_t v) { mainLogFileID_ = v; }
    std::uint64_t firstDateULL() const { return firstDateULL_; }
    void setFirstDateULL(std::uint64_t v) { firstDateULL_ = v; }
    std::uint64_t lastDateULL() const { return lastDateULL_; }
    void setLastDateULL(std::uint64_t v) { lastDateULL_ = v; }
    const std::vector<TevGPSLogRef>& logArray() const { return logArray_; }
    const std::optional<std::string>& displayString() const { return displayString_; }
    void setDisplayString(std::optional<std::string> v) { displayString_ = std::move(v); }
    const std::optional<std::string>& startLocationDisplayString() const { return startLocationDisplayString_; }
    void setStartLocationDisplayString(std::optional<std::string> v) { startLocationDisplayString_ = std::move(v); }
    const std::map<std::uint64_t, TevGPSLogFileRef>& memberLogFiles() const { return memberLogFiles_; }
    const std::vector<TevGPSLogFileRef>& memberLogFilesArraySorted() const { return sorted_; }

    // Any member visible / any member changed (NO without members); the setter marks
    // every member added to the view.
    bool visible() const;
    bool changed() const;
    void setAddedToView(bool v);

    // Test accessors: called only by tests.
    // YES when every member is added to the view (NO without members).
    bool addedToView() const;

private:
    void rebuildSorted();

    std::uint64_t mainLogFileID_ = 0;
    std::uint64_t firstDateULL_ = 0;
    std::uint64_t lastDateULL_ = 0;
    std::vector<TevGPSLogRef> logArray_;
    std::optional<std::string> displayString_, startLocationDisplayString_;
    std::map<std::uint64_t, TevGPSLogFileRef> memberLogFiles_;
    std::vector<TevGPSLogFileRef> sorted_;
};

using TevGPSLogGroupRef = std::shared_ptr<TevGPSLogGroup>;
