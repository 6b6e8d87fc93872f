// TimeZone: named time zones of the system's time-zone database (tzdata).
//
// A zone answers its offset from UTC at a moment (daylight saving included) and turns a
// wall-clock time of the zone into the moments it names: one as a rule, two in the hour
// that is repeated when the clocks go back (earlier first), none in the hour skipped when
// they go forward; for a skipped time, instantAfterGap answers the moment the clocks read
// that time plus the length of the gap (02:30 in a skipped hour 02:00-03:00 is 03:30).
// Wall-clock times are seconds since 1970-01-01 00:00 read as if they were UTC.
#pragma once

#include "platform/Value.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pf {

class TimeZone {
public:
    // The zone of an IANA identifier ("Europe/Berlin"); nullopt for an unknown one.
    static std::optional<TimeZone> named(const std::string& identifier);
    // The zone of this computer (TZ, else /etc/localtime).
    static TimeZone system();
    // A zone of a fixed offset from UTC (seconds east).
    static TimeZone fixed(std::int32_t secondsEastOfUTC);

    const std::string& identifier() const { return identifier_; }
    std::int32_t offsetAt(const Date& moment) const;

    struct WallClockMoments {
        std::vector<Date> moments; // ascending: 0, 1 or 2
        Date instantAfterGap;      // for a skipped time only
    };
    WallClockMoments momentsOfWallClock(double wallClockSeconds) const;
    // The moment a wall-clock time names: the only one; in a repeated hour the one inside
    // [periodStart, periodEnd] when exactly one is, else the earlier; in a gap the moment past it.
    Date momentOfWallClock(double wallClockSeconds, const std::optional<Date>& periodStart = std::nullopt,
                           const std::optional<Date>& periodEnd = std::nullopt) const;

private:
    std::string identifier_;
    std::optional<std::int32_t> fixed_;
    std::shared_ptr<const void> zone_; // the Qt zone
};

} // namespace pf
