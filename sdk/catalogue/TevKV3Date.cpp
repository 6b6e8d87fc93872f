#include "sdk/catalogue/TevKV3Date.h"

#include <cmath>
#include <ctime>

namespace {

constexpr std::int64_t kSecondsPerDay = 86400;

// Days since 1970-01-01 of a proleptic Gregorian date, and back (H. Hinnant's algorithms).
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d)
{
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + std::int64_t(doe) - 719468;
}

void civilFromDays(std::int64_t z, std::int64_t& y, unsigned& m, unsigned& d)
{
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = unsigned(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = std::int64_t(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp + (mp < 10 ? 3 : -9);
    y += m <= 2;
}

unsigned daysInMonth(std::int64_t y, unsigned m)
{
    static const unsigned days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (m == 2 && ((y % 4 == 0 && y % 100 != 0) || y % 400 == 0))
        return 29;
    return days[m - 1];
}

} // namespace

std::int64_t TevKV3TimeZone::secondsFromGMTForDate(const pf::Date& date) const
{
    if (kind_ == Kind::Fixed)
        return offset_;
    const double unix = std::floor(date.unixSeconds());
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
    const std::uint64_t day = value >> kTimeBits;
    const std::uint64_t ticks = value & kTimeMask;
    const std::int64_t y = std::int64_t(day / 10000);
    const unsigned m = unsigned(day / 100 % 100);
    const unsigned d = unsigned(day % 100);
    if (y < 1 || y > 9999 || m < 1 || m > 12 || d < 1 || d > daysInMonth(y, m)
        || ticks >= std::uint64_t(kSecondsPerDay) * kTicksPerSecond)
        return std::nullopt;
    const double unix = double(daysFromCivil(y, m, d) * kSecondsPerDay) + double(ticks) / double(kTicksPerSecond);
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
    const double dayF = std::floor(totalTicks / ticksPerDay);
    if (dayF < -719162.0 || dayF > 2932896.0) // 0001-01-01 .. 9999-12-31
        return 0;
    const std::int64_t days = std::int64_t(dayF);
    const std::uint64_t ticks = std::uint64_t(totalTicks - dayF * ticksPerDay);
    std::int64_t y;
    unsigned m, d;
    civilFromDays(days, y, m, d);
    const std::uint64_t packedDay = std::uint64_t(y) * 10000 + m * 100 + d;
    return (packedDay << kTimeBits) | (ticks & kTimeMask);
}

std::optional<TevKV3DateComponents> TevKV3Date::dateComponentsWithUllValue_timeZone(std::uint64_t value,
                                                                                   const TevKV3TimeZone& zone)
{
    const auto date = dateWithUllValue(value);
    if (!date)
        return std::nullopt;
    const std::int64_t offset = zone.secondsFromGMTForDate(*date);
    const std::int64_t ticks = std::int64_t(std::llround(date->unixSeconds() * double(kTicksPerSecond)))
                               + offset * std::int64_t(kTicksPerSecond);
    const std::int64_t ticksPerDay = kSecondsPerDay * std::int64_t(kTicksPerSecond);
    std::int64_t days = ticks / ticksPerDay;
    std::int64_t rest = ticks % ticksPerDay;
    if (rest < 0) {
        rest += ticksPerDay;
        --days;
    }
    std::int64_t y;
    unsigned m, d;
    civilFromDays(days, y, m, d);
    TevKV3DateComponents c;
    c.year = int(y);
    c.month = int(m);
    c.day = int(d);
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
    std::int64_t year = std::int64_t(c.year) + (month0 >= 0 ? month0 / 12 : (month0 - 11) / 12);
    month0 = ((month0 % 12) + 12) % 12;
    if (year < 0 || year > 10000)
        return std::nullopt;
    const std::int64_t days = daysFromCivil(year, unsigned(month0 + 1), 1) + (std::int64_t(c.day) - 1);
    const double wall = double(days * kSecondsPerDay) + double(c.hour) * 3600.0 + double(c.minute) * 60.0
        + double(c.second) + double(c.nanosecond) / 1e9;
    double unix = wall;
    if (zone.isLocal()) {
        // The offset in force at that wall time: take it at the guess, then once more at the result.
        const std::int64_t first = zone.secondsFromGMTForDate(pf::Date::fromUnix(wall));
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
