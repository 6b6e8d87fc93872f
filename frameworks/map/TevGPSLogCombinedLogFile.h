// TevGPSLogCombinedLogFile: a destination log file with the files combined into it
// by edits that are not saved yet.
//
// Its times span the destination and every member; the member IDs keep the
// order they were added in, without repeats and never the destination itself.
#pragma once

#include "frameworks/map/TevGPSLogFile.h"

#include <vector>

class TevGPSLogCombinedLogFile : public pf::Object {
public:
    std::string className() const override { return "TevGPSLogCombinedLogFile"; }

    // Null when the manager is null or the destination cannot be loaded.
    static std::shared_ptr<TevGPSLogCombinedLogFile> combinedLogFileWithLogFileID_gpsLogDBMgr(std::uint64_t logFileID,
                                                                                             ITevDB4GPSLogDBMgr* mgr);

    void addMemberLogFileWithLogFileID_gpsLogDBMgr(std::uint64_t logFileID, ITevDB4GPSLogDBMgr* mgr);
    // The destination, then the members in the order added, each loaded again;
    // files that cannot be loaded are left out. nullopt for a null manager.
    std::optional<std::vector<TevGPSLogFileRef>> memberLogFilesWithGPSLogDBMgr(ITevDB4GPSLogDBMgr* mgr) const;

    std::uint64_t logFileID() const { return logFileID_; }
    void setLogFileID(std::uint64_t v) { logFileID_ = v; }
    std::uint64_t firstDateULL() const { return firstDateULL_; }
    void setFirstDateULL(std::uint64_t v) { firstDateULL_ = v; }
    std::uint64_t lastDateULL() const { return lastDateULL_; }
    void setLastDateULL(std::uint64_t v) { lastDateULL_ = v; }
    const std::vector<std::uint64_t>& memberLogFileIDs() const { return members_; }

private:
    std::uint64_t logFileID_ = 0;
    std::uint64_t firstDateULL_ = 0;
    std::uint64_t lastDateULL_ = 0;
    std::vector<std::uint64_t> members_;
};

using TevGPSLogCombinedLogFileRef = std::shared_ptr<TevGPSLogCombinedLogFile>;
