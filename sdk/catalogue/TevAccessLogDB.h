// TevAccessLogDB: usage counters kept in the catalogue.
//
// A usage-log object gathers counts (flags per log type, history entries,
// counts per log type, connected camera models) and stores them with commit().
// Nothing is stored until logging is ready (setAccessLogIsReady, once start-up
// is done) and the user has agreed to send usage information (given when the
// object is made: the application passes its "TevUDAgreeSendInfo" setting).
// Counts gathered without agreement are dropped at commit. Nothing is read back by the application; the debug export
// writes the stored counts to a file for the maker's support.
#pragma once

#include "platform/Object.h"

#include <cstdint>
#include <string>
#include <vector>

// Count log types of the video upload function: its uploads and the movies they sent.
inline constexpr std::uint32_t logCountExecYouTube = 261;
inline constexpr std::uint32_t logCountFileYouTube = 272;

class TevAccessLogDB : public pf::Object {
public:
    static void setAccessLogIsReady(bool ready);
    static bool accessLogIsReady();
    // The setting that holds the user's agreement.
    static constexpr const char* kAgreementDefaultsKey = "TevUDAgreeSendInfo";

    // usageInformationAgreed: whether what is gathered may be stored (commit).
    explicit TevAccessLogDB(bool usageInformationAgreed = false) : agreed_(usageInformationAgreed) {}

    std::string className() const override { return "TevAccessLogDB"; }

    // Sets the flag bits of a log type.
    void addLogDataFlagWithLogType_flag(std::uint32_t logType, std::uint64_t flag);
    void addHistoryData(std::int64_t historyID);
    void addConnectedDeviceWithModelName(const std::string& modelName);
    void incrementLogDataCountWithLogType_withCount(std::uint32_t logType, std::int64_t count);
    // Stores what was gathered (or drops it without agreement); false when the catalogue refused it.
    bool commit();
    // Writes the stored counts to the debug file (an XML property list with
    // "counts", "history" and "devices") in the catalogue folder; false when it
    // cannot be read or written.
    bool exportLogToDebugFile();
    static std::string debugFilePath();

private:
    struct Entry {
        enum Kind { Flag, History, Device, Count } kind;
        std::uint32_t logType = 0;
        std::int64_t value = 0;
        std::string text;
    };
    std::vector<Entry> pending_;
    bool agreed_ = false;
};
