/*
 * Converts between seconds since 1970 and calendar fields through the C library's local time zone,
 * judges whether a movie's recorded time is plausible, and formats calendar fields as text. The
 * two conversions depend on the process's time zone, while the formatters use only the fields they
 * are given. The date-time formatter builds on the date formatter and passes on its empty answer.
 */
#include "sdk/imaging/ZRUtilsDate.h"

#include <cstdio>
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
    // tm_gmtoff counts seconds east of UTC: 19800 becomes 330 minutes.
    d.utcOffsetMinutes = int(tm.tm_gmtoff / 60);
    return d;
}

std::optional<int64_t> ZRUtilsConvCalendarDateToDate(const ZRExifDateTime& w)
{
    std::tm tm {};
    tm.tm_year = w.year - 1900;
    tm.tm_mon = w.month - 1;
    tm.tm_mday = w.day;
    tm.tm_hour = w.hour;
    tm.tm_min = w.minute;
    tm.tm_sec = w.second;
    // -1 lets mktime decide whether daylight saving applies; 0 would move summer times by an hour.
    tm.tm_isdst = -1;
    const std::time_t t = std::mktime(&tm);
    if (t == std::time_t(-1))
        return std::nullopt;
    return int64_t(t);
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

std::string ZRUtilsGetLocalizedShortDateString(int year, int month, int day)
{
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1)
        return {};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    // February 2024 allows 28 + 1 = 29 days; 1900 divides by 100 but not by 400, so it keeps 28.
    if (day > kDays[month - 1] + (month == 2 && leap ? 1 : 0))
        return {};
    char text[32];
    std::snprintf(text, sizeof text, "%04d/%02d/%02d", year, month, day);
    return text;
}

std::string ZRUtilsGetLocalizedShortDateTimeString(int year, int month, int day, int hour, int minute, int second)
{
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 60)
        return {};
    const std::string date = ZRUtilsGetLocalizedShortDateString(year, month, day);
    if (date.empty())
        return {};
    char time[16];
    std::snprintf(time, sizeof time, " %02d:%02d", hour, minute);
    return date + time;
}
