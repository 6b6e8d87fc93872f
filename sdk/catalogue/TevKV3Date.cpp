/*
 * Converts between the catalogue's packed 64-bit values, moments as pf::Date, and calendar fields
 * in a time zone. Reading a value unpacks and checks it first, then adds the zone's offset and
 * splits the sum into fields. The other way builds wall-clock seconds from the fields, subtracts
 * the offset and packs the result once to check its range. Nothing is kept between calls; only the
 * local zone depends on the system's settings.
 */
#include "sdk/catalogue/TevKV3Date.h"

#include "platform/CivilDate.h"

#include <cmath>
#include <ctime>

namespace {

constexpr std::int64_t kSecondsPerDay = 86400;


} // namespace

std::int64_t TevKV3TimeZone::secondsFromGMTForDate(const pf::Date& date) const
{
    if (kind_ == Kind::Fixed)
        return offset_;
    const double unix = std::floor(date.unixSeconds());
    // Written as a negated range so that NaN fails too. The bounds reach somewhat beyond years 1
    // to 9999 and keep the cast to time_t in range.
    if (!(unix > -6.7e10 && unix < 2.6e11))
        return 0;
    std::time_t t = static_cast<std::time_t>(unix);
    std::tm tm {};
    if (!localtime_r(&t, &tm))
        return 0;
    return tm.tm_gmtoff;
}

std::optional<pf::Date> TevKV3Date::dateWithUllValue(std::uint64_t value)
{
    if (value == 0)
        return std::nullopt;
    // For 2024-03-15 12:00:00 UTC the upper bits give 20240315 and the lower ones 4,320,000: year
    // 2024, month 202403 % 100 = 3, day 15.
    const std::uint64_t day = value >> kTimeBits;
    const std::uint64_t ticks = value & kTimeMask;
    const std::int64_t y = std::int64_t(day / 10000);
    const unsigned m = unsigned(day / 100 % 100);
    const unsigned d = unsigned(day % 100);
    // The month is tested before daysInMonth is called with it. The tick test is needed because 24
    // bits can hold up to 16,777,215, past the 8,640,000 ticks of a day.
    if (y < 1 || y > 9999 || m < 1 || m > 12 || d < 1 || d > pf::daysInMonth(y, m)
        || ticks >= std::uint64_t(kSecondsPerDay) * kTicksPerSecond)
        return std::nullopt;
    const double unix = double(pf::daysFromCivil(y, m, d) * kSecondsPerDay) + double(ticks) / double(kTicksPerSecond);
    return pf::Date::fromUnix(unix);
}

std::uint64_t TevKV3Date::ullValueWithDate(const pf::Date& date)
{
    const double unix = date.unixSeconds();
    if (!std::isfinite(unix))
        return 0;
    // Round to the nearest hundredth so that a value survives a round trip through a date.
    const double totalTicks = std::round(unix * double(kTicksPerSecond));
    const double ticksPerDay = double(kSecondsPerDay * std::int64_t(kTicksPerSecond));
    // Floor, not truncation, puts moments before 1970 in the right day: one tick before the epoch
    // gives day -1 and tick 8,639,999, which is 1969-12-31 23:59:59.99.
    const double dayF = std::floor(totalTicks / ticksPerDay);
    if (dayF < -719162.0 || dayF > 2932896.0) // 0001-01-01 .. 9999-12-31
        return 0;
    const std::int64_t days = std::int64_t(dayF);
    const std::uint64_t ticks = std::uint64_t(totalTicks - dayF * ticksPerDay);
    const pf::CivilDate civil = pf::civilFromDays(days);
    const std::uint64_t packedDay = std::uint64_t(civil.year) * 10000 + civil.month * 100 + civil.day;
    return (packedDay << kTimeBits) | (ticks & kTimeMask);
}

std::optional<TevKV3DateComponents> TevKV3Date::dateComponentsWithUllValue_timeZone(std::uint64_t value,
                                                                                   const TevKV3TimeZone& zone)
{
    const auto date = dateWithUllValue(value);
    if (!date)
        return std::nullopt;
    const std::int64_t offset = zone.secondsFromGMTForDate(*date);
    // Whole ticks from here on, so no fraction error can move a field.
    const std::int64_t ticks = std::int64_t(std::llround(date->unixSeconds() * double(kTicksPerSecond)))
                               + offset * std::int64_t(kTicksPerSecond);
    const std::int64_t ticksPerDay = kSecondsPerDay * std::int64_t(kTicksPerSecond);
    std::int64_t days = ticks / ticksPerDay;
    std::int64_t rest = ticks % ticksPerDay;
    // Division truncates towards zero. The epoch at offset -18000 is -1,800,000 ticks: day 0 with
    // a negative rest, corrected to day -1 and 6,840,000 ticks, or 19:00.
    if (rest < 0) {
        rest += ticksPerDay;
        --days;
    }
    const pf::CivilDate civil = pf::civilFromDays(days);
    TevKV3DateComponents c;
    c.year = int(civil.year);
    c.month = int(civil.month);
    c.day = int(civil.day);
    const std::int64_t secs = rest / std::int64_t(kTicksPerSecond);
    c.hour = int(secs / 3600);
    c.minute = int(secs / 60 % 60);
    c.second = int(secs % 60);
    c.nanosecond = int(rest % std::int64_t(kTicksPerSecond)) * (1000000000 / int(kTicksPerSecond));
    // 1970-01-01 was a Thursday (weekday 5).
    c.weekday = int(((days % 7) + 7 + 4) % 7) + 1;
    c.secondsFromGMT = offset;
    return c;
}

std::optional<pf::Date> TevKV3Date::dateWithDateComponents_timeZone(const TevKV3DateComponents& c,
                                                                   const TevKV3TimeZone& zone)
{
    // Carry months into years, then count days from the first of the month.
    std::int64_t month0 = std::int64_t(c.month) - 1;
    // Month 0 gives month0 -1 and so December of the year before; month 13 gives 12 and so January
    // of the next.
    std::int64_t year = std::int64_t(c.year) + (month0 >= 0 ? month0 / 12 : (month0 - 11) / 12);
    month0 = ((month0 % 12) + 12) % 12;
    // One spare year on each side, since the day or the offset may still carry the moment back
    // into range; the packing at the end decides.
    if (year < 0 || year > 10000)
        return std::nullopt;
    const std::int64_t days = pf::daysFromCivil(year, unsigned(month0 + 1), 1) + (std::int64_t(c.day) - 1);
    const double wall = double(days * kSecondsPerDay) + double(c.hour) * 3600.0 + double(c.minute) * 60.0
        + double(c.second) + double(c.nanosecond) / 1e9;
    double unix = wall;
    if (zone.isLocal()) {
        // The offset in force at that wall time: take it at the guess, then once more at the result.
        const std::int64_t first = zone.secondsFromGMTForDate(pf::Date::fromUnix(wall));
        // Take a zone that goes from one to two hours east at 01:00 UTC. Wall time 01:30 that day
        // is first read as UTC and answers 7200; 23:30 UTC then answers 3600, giving 00:30 UTC.
        const std::int64_t second = zone.secondsFromGMTForDate(pf::Date::fromUnix(wall - double(first)));
        unix = wall - double(second);
    } else {
        unix = wall - double(zone.secondsFromGMTForDate(pf::Date::fromUnix(wall)));
    }
    const pf::Date d = pf::Date::fromUnix(unix);
    if (ullValueWithDate(d) == 0)
        return std::nullopt;
    return d;
}
