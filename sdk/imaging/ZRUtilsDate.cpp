#include "sdk/imaging/ZRUtilsDate.h"

#include <ctime>

ZRExifDateTime ZRUtilsConvDateToCalendarDate(int64_t unixSeconds)
{
    const std::time_t t = std::time_t(unixSeconds);
    std::tm tm {};
    localtime_r(&t, &tm);
    ZRExifDateTime d;
    d.year = tm.tm_year + 1900;
    d.month = tm.tm_mon + 1;
    d.day = tm.tm_mday;
    d.hour = tm.tm_hour;
    d.minute = tm.tm_min;
    d.second = tm.tm_sec;
    d.utcOffsetMinutes = int(tm.tm_gmtoff / 60);
    return d;
}

bool IsValidMovieCreationDate(std::optional<int64_t> unixSeconds, std::optional<int64_t> now)
{
    if (!unixSeconds)
        return false;
    // 1905-01-01 00:00:00 UTC.
    constexpr int64_t kFirstValid = -2051222400;
    const int64_t current = now ? *now : int64_t(std::time(nullptr));
    return *unixSeconds >= kFirstValid && *unixSeconds <= current + 86400;
}
