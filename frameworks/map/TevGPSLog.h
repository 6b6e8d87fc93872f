// TevGPSLog: one timed position of a GPS log.
//
// dateULL is a catalogue date value in UTC (0: not set).
#pragma once

#include "platform/Object.h"

#include <cstdint>
#include <memory>

// Holds plain values with no checks of its own, and zero stands for not set in the IDs and the
// date. Each point carries the ID of its log file, so a group holding points of several files can
// pick out those of one file without asking the database.
class TevGPSLog : public pf::Object {
public:
    std::string className() const override { return "TevGPSLog"; }

    std::uint64_t logID() const { return logID_; }
    void setLogID(std::uint64_t v) { logID_ = v; }
    std::uint64_t dateULL() const { return dateULL_; }
    void setDateULL(std::uint64_t v) { dateULL_ = v; }
    std::uint64_t logFileID() const { return logFileID_; }
    void setLogFileID(std::uint64_t v) { logFileID_ = v; }
    float latitude() const { return latitude_; }
    void setLatitude(float v) { latitude_ = v; }
    float longitude() const { return longitude_; }
    void setLongitude(float v) { longitude_ = v; }

private:
    std::uint64_t logID_ = 0;
    std::uint64_t dateULL_ = 0;
    std::uint64_t logFileID_ = 0;
    float latitude_ = 0;
    float longitude_ = 0;
};

using TevGPSLogRef = std::shared_ptr<TevGPSLog>;
