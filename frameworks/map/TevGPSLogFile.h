// TevGPSLogFile: one imported GPS log file, its flags and its addresses.
//
// Read from and written to the catalogue's GPS-log database. The flags live in
// memory until a save; `changed` marks that a save is needed. A save that the
// database refuses answers NO and keeps `changed`, so the edit is not lost and a
// later save tries again. The addresses are stored as one XML property list
// (keys "lang", "s_summary", "s_detail", "g_summary", "g_detail").
#pragma once

#include "frameworks/map/TevGPSLog.h"

#include <optional>
#include <string>
#include <vector>

class ITevDB4GPSLogDBMgr;
class ITevDB4GPSLogFileRecord;

class TevGPSLogFile : public pf::Object {
public:
    // Flag bits of the database's 32-bit flags word.
    static constexpr std::uint32_t kFlagVisible = 1;
    static constexpr std::uint32_t kFlagGroupStart = 2;
    static constexpr std::uint32_t kFlagGroupEnd = 4;

    std::string className() const override { return "TevGPSLogFile"; }

    // The file of an ID, read through the manager (null: a manager of its own); null when unknown.
    static std::shared_ptr<TevGPSLogFile> logFileWithLogFileID_gpsLogDBMgr(std::uint64_t logFileID,
                                                                          ITevDB4GPSLogDBMgr* mgr);
    // The first file catalogued under the path; null when the path or manager is missing or unknown.
    static std::shared_ptr<TevGPSLogFile> logFileWithLogFilePath_gpsLogDBMgr(const std::optional<std::string>& path,
                                                                            ITevDB4GPSLogDBMgr* mgr);
    static std::shared_ptr<TevGPSLogFile> logFileWithLogFileRecord(ITevDB4GPSLogFileRecord* record);
    // A new array sorted by firstDateULL, ascending (equal times keep their order).
    static std::vector<std::shared_ptr<TevGPSLogFile>>
    sortedLogFileArray(const std::vector<std::shared_ptr<TevGPSLogFile>>& files);

    // Writes the flags (or deletes the points of a removed file). YES when the
    // database took it, and then `changed` is cleared.
    bool saveEditInfoWithLogDBMgr(ITevDB4GPSLogDBMgr* mgr);
    bool saveLocationInfoWithDBMgr(ITevDB4GPSLogDBMgr* mgr);
    // Deletes the file's points; NO when they cannot be read or a delete fails.
    bool deleteLogDataWithLogDBMgr(ITevDB4GPSLogDBMgr* mgr);
    // The location text of the address fields (an XML property list).
    std::string locationInfoPropertyListString() const;

    std::uint64_t logFileID() const { return logFileID_; }
    void setLogFileID(std::uint64_t v) { logFileID_ = v; }
    bool visible() const { return visible_; }
    void setVisible(bool v) { visible_ = v; }
    bool removed() const { return removed_; }
    void setRemoved(bool v) { removed_ = v; }
    bool changed() const { return changed_; }
    void setChanged(bool v) { changed_ = v; }
    bool addedToView() const { return addedToView_; }
    void setAddedToView(bool v) { addedToView_ = v; }
    bool hasGroupStartMarker() const { return hasGroupStartMarker_; }
    void setHasGroupStartMarker(bool v) { hasGroupStartMarker_ = v; }
    bool hasGroupEndMarker() const { return hasGroupEndMarker_; }
    void setHasGroupEndMarker(bool v) { hasGroupEndMarker_ = v; }
    std::uint64_t firstDateULL() const { return firstDateULL_; }
    void setFirstDateULL(std::uint64_t v) { firstDateULL_ = v; }
    std::uint64_t lastDateULL() const { return lastDateULL_; }
    void setLastDateULL(std::uint64_t v) { lastDateULL_ = v; }
    const std::optional<std::string>& fileName() const { return fileName_; }
    void setFileName(std::optional<std::string> v) { fileName_ = std::move(v); }
    const std::optional<std::string>& filePath() const { return filePath_; }
    void setFilePath(std::optional<std::string> v) { filePath_ = std::move(v); }
    const TevGPSLogRef& startLog() const { return startLog_; }
    void setStartLog(TevGPSLogRef v) { startLog_ = std::move(v); }
    const TevGPSLogRef& goalLog() const { return goalLog_; }
    void setGoalLog(TevGPSLogRef v) { goalLog_ = std::move(v); }
    const std::optional<std::string>& startAddressSummary() const { return startAddressSummary_; }
    void setStartAddressSummary(std::optional<std::string> v) { startAddressSummary_ = std::move(v); }
    const std::optional<std::string>& startAddressDetail() const { return startAddressDetail_; }
    void setStartAddressDetail(std::optional<std::string> v) { startAddressDetail_ = std::move(v); }
    const std::optional<std::string>& goalAddressSummary() const { return goalAddressSummary_; }
    void setGoalAddressSummary(std::optional<std::string> v) { goalAddressSummary_ = std::move(v); }
    const std::optional<std::string>& goalAddressDetail() const { return goalAddressDetail_; }
    void setGoalAddressDetail(std::optional<std::string> v) { goalAddressDetail_ = std::move(v); }
    const std::optional<std::string>& addressLang() const { return addressLang_; }
    void setAddressLang(std::optional<std::string> v) { addressLang_ = std::move(v); }
    std::int64_t gmtOffsetSecond() const { return gmtOffsetSecond_; }
    void setGmtOffsetSecond(std::int64_t v) { gmtOffsetSecond_ = v; }
    bool gmtOffsetSecondIsValid() const { return gmtOffsetSecondIsValid_; }
    void setGmtOffsetSecondIsValid(bool v) { gmtOffsetSecondIsValid_ = v; }
    bool disallowSaveLocationInfo() const { return disallowSaveLocationInfo_; }
    void setDisallowSaveLocationInfo(bool v) { disallowSaveLocationInfo_ = v; }

private:
    bool writeFlags(ITevDB4GPSLogDBMgr* mgr);

    std::uint64_t logFileID_ = 0;
    bool visible_ = false;
    bool removed_ = false;
    bool changed_ = false;
    bool addedToView_ = false;
    bool hasGroupStartMarker_ = false;
    bool hasGroupEndMarker_ = false;
    std::uint64_t firstDateULL_ = 0;
    std::uint64_t lastDateULL_ = 0;
    std::optional<std::string> fileName_, filePath_;
    TevGPSLogRef startLog_, goalLog_;
    std::optional<std::string> startAddressSummary_, startAddressDetail_;
    std::optional<std::string> goalAddressSummary_, goalAddressDetail_;
    std::optional<std::string> addressLang_;
    std::int64_t gmtOffsetSecond_ = 0;
    bool gmtOffsetSecondIsValid_ = false;
    bool disallowSaveLocationInfo_ = false;
};

using TevGPSLogFileRef = std::shared_ptr<TevGPSLogFile>;
