// CivilDate: dates of the proleptic Gregorian calendar and their day numbers
// counted from 1970-01-01, on <chrono>'s calendar.
//
// Years are those <chrono> holds (-32767 to 32767); callers bound the years of
// their formats before they ask.
#pragma once

#include <chrono>
#include <cstdint>

namespace pf {

struct CivilDate {
    std::int64_t year = 1970;
    unsigned month = 1; // 1..12
    unsigned day = 1;   // 1..31
};

// Days since 1970-01-01. A day past the end of its month counts on into the next.
inline std::int64_t daysFromCivil(std::int64_t year, unsigned month, unsigned day)
{
    namespace c = std::chrono;
    const c::year_month_day date{c::year(int(year)), c::month(month), c::day(day)};
    return c::sys_days(date).time_since_epoch().count();
}

inline CivilDate civilFromDays(std::int64_t days)
{
    namespace c = std::chrono;
    const c::year_month_day date{c::sys_days(c::days(days))};
    return {int(date.year()), unsigned(date.month()), unsigned(date.day())};
}

inline unsigned daysInMonth(std::int64_t year, unsigned month)
{
    namespace c = std::chrono;
    return unsigned(c::year_month_day_last(c::year(int(year)), c::month_day_last(c::month(month))).day());
}

} // namespace pf
