/*
 * Holds pending map edits in two containers with different merge rules. Photo edits sit in a map
 * keyed by path, so a newer edit replaces the older one. Log edits sit in a vector: a show/hide
 * edit replaces the file's previous one, a delete drops what was recorded under that file's ID,
 * and split and combine edits are only appended. The log recorders go through appendLog and then
 * fill any extra field on the entry it has just put at the back.
 */
#include "frameworks/map/TevMapEditInfo.h"

#include "platform/FileManager.h"

#include <algorithm>

std::vector<TevMapEditInfoMarkerRef> TevMapEditInfo::markerEditInfoArray() const
{
    // The vector is new but its pointers are shared, so changing a returned edit changes the
    // stored one.
    std::vector<TevMapEditInfoMarkerRef> out;
    for (const auto& [path, m] : markers_)
        out.push_back(m);
    return out;
}

void TevMapEditInfo::addMarkerPositionChangedInfoWithFullPath_latitude_longitude(
    const std::optional<std::string>& fullPath, float latitude, float longitude)
{
    if (!fullPath)
        return;
    auto m = std::make_shared<TevMapEditInfoMarker>();
    m->setAction(TevMapEditInfoMarker::kActionPositionChanged);
    m->setFullPath(fullPath);
    m->setLatitude(latitude);
    m->setLongitude(longitude);
    // Assignment overwrites whatever was pending for this path: a removal followed by a move
    // leaves just the move.
    markers_[*fullPath] = m;
}

void TevMapEditInfo::addMarkerRemovedInfoWithFullPath(const std::optional<std::string>& fullPath)
{
    if (!fullPath)
        return;
    auto m = std::make_shared<TevMapEditInfoMarker>();
    m->setAction(TevMapEditInfoMarker::kActionRemoved);
    m->setFullPath(fullPath);
    markers_[*fullPath] = m;
}

TevMapEditInfoMarkerRef TevMapEditInfo::markerEditInfoWithFullPath(const std::string& fullPath) const
{
    auto it = markers_.find(fullPath);
    return it == markers_.end() ? nullptr : it->second;
}

void TevMapEditInfo::removeMarkerEditInfoWithFullPath(const std::string& fullPath)
{
    markers_.erase(fullPath);
}

void TevMapEditInfo::appendLog(std::int64_t action, std::uint64_t logFileID)
{
    auto l = std::make_shared<TevMapEditInfoLog>();
    l->setAction(action);
    l->setLogFileID(logFileID);
    logs_.push_back(l);
}

void TevMapEditInfo::addGPSLogShowHideInfoWithLogFileID_visibility(std::uint64_t logFileID, bool visible)
{
    if (logFileID == 0)
        return;
    // Erasing before appending leaves one show/hide entry per file, moved to the end: show 7, then
    // hide 7, leaves only hide 7. Other edits of the file stay.
    std::erase_if(logs_, [&](const TevMapEditInfoLogRef& l) {
        return l->logFileID() == logFileID && l->action() == TevMapEditInfoLog::kActionShowHide;
    });
    appendLog(TevMapEditInfoLog::kActionShowHide, logFileID);
    logs_.back()->setVisible(visible);
}

void TevMapEditInfo::addGPSLogDeleteInfoWithLogFileID_logFilePath(std::uint64_t logFileID,
                                                                  const std::optional<std::string>& logFilePath)
{
    if (logFileID == 0)
        return;
    // Matches on ID alone, whatever the action, so earlier show/hide, marker and combine-source
    // entries of this file go before the delete is added.
    std::erase_if(logs_, [&](const TevMapEditInfoLogRef& l) { return l->logFileID() == logFileID; });
    appendLog(TevMapEditInfoLog::kActionDelete, logFileID);
    logs_.back()->setLogFilePath(logFilePath);
}

void TevMapEditInfo::addGPSLogSplitInfoWithGroupEndLogFileID_groupStartLogFileID(std::uint64_t groupEndLogFileID,
                                                                                 std::uint64_t groupStartLogFileID)
{
    if (groupEndLogFileID == 0 || groupStartLogFileID == 0)
        return;
    // Both IDs were checked above, so a split is recorded as an adjacent end and start pair, never
    // as half of one.
    appendLog(TevMapEditInfoLog::kActionGroupEnd, groupEndLogFileID);
    appendLog(TevMapEditInfoLog::kActionGroupStart, groupStartLogFileID);
}

void TevMapEditInfo::addGPSLogCombineInfoWithSrcLogFileID_dstLogFileID(std::uint64_t srcLogFileID,
                                                                       std::uint64_t dstLogFileID)
{
    if (srcLogFileID == 0 || dstLogFileID == 0)
        return;
    appendLog(TevMapEditInfoLog::kActionCombine, srcLogFileID);
    logs_.back()->setDstLogFileID(dstLogFileID);
}

std::vector<TevMapEditInfoLogRef> TevMapEditInfo::findLogEditInfoWithAction_logFileID(std::int64_t action,
                                                                                      std::uint64_t logFileID) const
{
    std::vector<TevMapEditInfoLogRef> out;
    for (const auto& l : logs_)
        if (l->logFileID() == logFileID && (action == -1 || l->action() == action))
            out.push_back(l);
    return out;
}

bool TevMapEditInfo::isDeletedLogFileWithFilePath(const std::string& path) const
{
    // Compares by path, not by ID. The path is optional in a delete edit, so it is tested before
    // it is dereferenced, and a delete without one matches nothing.
    return std::any_of(logs_.begin(), logs_.end(), [&](const TevMapEditInfoLogRef& l) {
        return l->action() == TevMapEditInfoLog::kActionDelete && l->logFilePath()
            && pf::FileManager::samePath(*l->logFilePath(), path);
    });
}

bool TevMapEditInfo::hasCombine() const
{
    return std::any_of(logs_.begin(), logs_.end(),
                       [](const TevMapEditInfoLogRef& l) { return l->action() == TevMapEditInfoLog::kActionCombine; });
}
