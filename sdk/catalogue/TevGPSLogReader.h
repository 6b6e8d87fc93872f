// TevGPSLogReader: the points of a GPS log file, NMEA 0183 or GPX 1.0/1.1, told apart by content.
//
// NMEA: RMC (date, time, position), GGA (time, position; the date comes from the RMC or ZDA
// sentences of the same file) and ZDA (date) sentences of any talker. A sentence with a wrong
// or missing checksum, an over-long line (82 characters, 512 for maker sentences "$P..."), a
// void RMC, a GGA without fix or a field out of range is dropped and counted. Two-digit years
// 80 to 99 are 19xx. GGA points in a file that gives no date anywhere are refused, never
// guessed. GPX: track, route and way points with a time (zoned and fractional times read, no
// zone means UTC); points without a time or out of range are dropped and counted; the XML is
// read by the bounded reader (a DOCTYPE is refused).
//
// Points come sorted by time (stable); times are UTC moments.
#pragma once

#include "platform/Result.h"
#include "platform/Value.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

struct TevGPSLogPoint {
    pf::Date date;
    double latitude = 0;
    double longitude = 0;
};

enum class TevGPSLogFormat { Unknown, NMEA, GPX };

struct TevGPSLogReadResult {
    TevGPSLogFormat format = TevGPSLogFormat::Unknown;
    std::vector<TevGPSLogPoint> points;
    std::size_t droppedCount = 0; // sentences or points that were refused
};

struct TevGPSLogReadLimits {
    std::size_t maxBytes = 256u << 20;
    std::size_t maxPoints = 2'000'000;
};

class TevGPSLogReader {
public:
    static TevGPSLogFormat formatOfContents(std::string_view contents);
    static pf::Result<TevGPSLogReadResult> readContents(std::string_view contents,
                                                        const TevGPSLogReadLimits& limits = {});
    static pf::Result<TevGPSLogReadResult> readFile(const std::string& path, const TevGPSLogReadLimits& limits = {});
};
