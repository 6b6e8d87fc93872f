// TevMapEditInfo: the map edits that wait for the user to save or discard them.
//
// Photo edits (TevMapEditInfoMarker): at most one per photo, keyed by full
// path; action 1 sets a position, action 2 removes it. Log edits
// (TevMapEditInfoLog), in the order recorded: 1 show or hide a file, 2 delete
// it, 3 group-start marker, 4 group-end marker, 5 combine a file into another.
// Recording operations ignore a null path and log file ID 0.
#pragma once

#include "platform/Object.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class TevMapEditInfoMarker : public pf::Object {
public:
    static constexpr std::int64_t kActionPositionChanged = 1;
    static constexpr std::int64_t kActionRemoved = 2;

    std::string className() const override { return "TevMapEditInfoMarker"; }
    std::int64_t action() const { return action_; }
    void setAction(std::int64_t v) { action_ = v; }
    const std::optional<std::string>& fullPath() const { return fullPath_; }
    void setFullPath(std::optional<std::string> v) { fullPath_ = std::move(v); }
    float latitude() const { return latitude_; }
    void setLatitude(float v) { latitude_ = v; }
    float longitude() const { return longitude_; }
    void setLongitude(float v) { longitude_ = v; }

private:
    std::int64_t action_ = 0;
    std::optional<std::string> fullPath_;
    float latitude_ = 0, longitude_ = 0;
};

class TevMapEditInfoLog : public pf::Object {
public:
    static constexpr std::int64_t kActionShowHide = 1;
    static constexpr std::int64_t kActionDelete = 2;
    static constexpr std::int64_t kActionGroupStart = 3;
    static constexpr std::int64_t kActionGroupEnd = 4;
    static constexpr std::int64_t kActionCombine = 5;

    std::string className() const override { return "TevMapEditInfoLog"; }
    std::int64_t action() const { return action_; }
    void setAction(std::int64_t v) { action_ = v; }
    std::uint64_t logFileID() const { return logFileID_; }
    void setLogFileID(std::uint64_t v) { logFileID_ = v; }
    const std::optional<std::string>& logFilePath() const { return logFilePath_; }
    void setLogFilePath(std::optional<std::string> v) { logFilePath_ = std::move(v); }
    bool visible() const { return visible_; }
    void setVisible(bool v) { visible_ = v; }
    std::uint64_t dstLogFileID() const { return dstLogFileID_; }
    void setDstLogFileID(std::uint64_t v) { dstLogFileID_ = v; }

private:
    std::int64_t action_ = 0;
    std::uint64_t logFileID_ = 0;
    std::optional<std::string> logFilePath_;
    bool visible_ = false;
    std::uint64_t dstLogFileID_ = 0;
};

using TevMapEditInfoMarkerRef = std::shared_ptr<TevMapEditInfoMarker>;
using TevMapEditInfoLogRef = std::shared_ptr<TevMapEditInfoLog>;

class TevMapEditInfo : public pf::Object {
public:
    std::string className() const override { return "TevMapEditInfo"; }

    bool empty() const { return markers_.empty() && logs_.empty(); }
    // All marker edits, in no particular order; the log edits in recorded order.
    std::vector<TevMapEditInfoMarkerRef> markerEditInfoArray() const;
    const std::vector<TevMapEditInfoLogRef>& logEditInfoArray() const { return logs_; }

    void addMarkerPositionChangedInfoWithFullPath_latitude_longitude(const std::optional<std::string>& fullPath,
                                                                    float latitude, float longitude);
    void addMarkerRemovedInfoWithFullPath(const std::optional<std::string>& fullPath);
    TevMapEditInfoMarkerRef markerEditInfoWithFullPath(const std::string& fullPath) const;
    void removeMarkerEditInfoWithFullPath(const std::string& fullPath);
    void clearMarkerEditInfo() { markers_.clear(); }

    void addGPSLogShowHideInfoWithLogFileID_visibility(std::uint64_t logFileID, bool visible);
    void addGPSLogDeleteInfoWithLogFileID_logFilePath(std::uint64_t logFileID,
                                                      const std::optional<std::string>& logFilePath);
    void addGPSLogSplitInfoWithGroupEndLogFileID_groupStartLogFileID(std::uint64_t groupEndLogFileID,
                                                                     std::uint64_t groupStartLogFileID);
    void addGPSLogCombineInfoWithSrcLogFileID_dstLogFileID(std::uint64_t srcLogFileID, std::uint64_t dstLogFileID);
    bool isDeletedLogFileWithFilePath(const std::string& path) const;
    bool hasCombine() const;

    // Test accessors: called only by tests.
    // The log edits of the file with the action (-1: any action), in recorded order.
    std::vector<TevMapEditInfoLogRef> findLogEditInfoWithAction_logFileID(std::int64_t action,
                                                                          std::uint64_t logFileID) const;

private:
    void appendLog(std::int64_t action, std::uint64_t logFileID);

    std::map<std::string, TevMapEditInfoMarkerRef> markers_;
    std::vector<TevMapEditInfoLogRef> logs_;
};
