/*
 * Builds an in-memory picture of a destination log file joined with other files, writing nothing
 * to the database. Files are loaded through TevGPSLogFile to learn their times, but only their IDs
 * and the joint span are kept. Asking for the member files therefore loads them afresh.
 */
#include "frameworks/map/TevGPSLogCombinedLogFile.h"

#include <algorithm>

TevGPSLogCombinedLogFileRef TevGPSLogCombinedLogFile::combinedLogFileWithLogFileID_gpsLogDBMgr(std::uint64_t logFileID,
                                                                                               ITevDB4GPSLogDBMgr* mgr)
{
    if (!mgr)
        return nullptr;
    auto dst = TevGPSLogFile::logFileWithLogFileID_gpsLogDBMgr(logFileID, mgr);
    if (!dst)
        return nullptr;
    auto combined = std::make_shared<TevGPSLogCombinedLogFile>();
    combined->logFileID_ = logFileID;
    combined->firstDateULL_ = dst->firstDateULL();
    combined->lastDateULL_ = dst->lastDateULL();
    return combined;
}

void TevGPSLogCombinedLogFile::addMemberLogFileWithLogFileID_gpsLogDBMgr(std::uint64_t logFileID,
                                                                         ITevDB4GPSLogDBMgr* mgr)
{
    // The destination and known members are turned away before loading, which keeps the ID list
    // free of repeats.
    if (!mgr || logFileID == logFileID_ || std::find(members_.begin(), members_.end(), logFileID) != members_.end())
        return;
    auto member = TevGPSLogFile::logFileWithLogFileID_gpsLogDBMgr(logFileID, mgr);
    if (!member)
        return;
    // Zero means no time yet, so the first known time replaces it. A span of 100 to 200 joined
    // with a member of 50 to 150 becomes 50 to 200.
    if (firstDateULL_ == 0 || firstDateULL_ > member->firstDateULL())
        firstDateULL_ = member->firstDateULL();
    if (lastDateULL_ == 0 || lastDateULL_ < member->lastDateULL())
        lastDateULL_ = member->lastDateULL();
    members_.push_back(logFileID);
}

std::optional<std::vector<TevGPSLogFileRef>>
TevGPSLogCombinedLogFile::memberLogFilesWithGPSLogDBMgr(ITevDB4GPSLogDBMgr* mgr) const
{
    if (!mgr)
        return std::nullopt;
    std::vector<TevGPSLogFileRef> files;
    if (auto dst = TevGPSLogFile::logFileWithLogFileID_gpsLogDBMgr(logFileID_, mgr))
        files.push_back(dst);
    for (std::uint64_t id : members_)
        if (auto f = TevGPSLogFile::logFileWithLogFileID_gpsLogDBMgr(id, mgr))
            files.push_back(f);
    return files;
}
