/*
 * Writes a moment as a UTC text of fixed form and reads such a text, with whatever offset it
 * names, back to the second.
 */
#include "app/shell/TevDateDescription.h"

#include <cstdio>

std::string TevDateDescription(std::time_t t)
{
    std::tm tm{};
    gmtime_r(&t, &tm);
    char text[40];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S +0000", &tm);
    return text;
}

std::optional<std::time_t> TevParseDateDescription(const std::string& s)
{
    std::tm tm{};
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, se = 0, off = 0;
    char sign = '+';
    if (std::sscanf(s.c_str(), "%d-%d-%d %d:%d:%d %c%4d", &y, &mo, &d, &h, &mi, &se, &sign, &off) != 8)
        return std::nullopt;
    if ((sign != '+' && sign != '-') || mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || se > 60)
        return std::nullopt;
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    tm.tm_sec = se;
    // The offset's digits are hhmm: +0530 gives 5 * 3600 + 30 * 60 = 19800 seconds, taken off to
    // reach UTC.
    const long offset = (off / 100) * 3600L + (off % 100) * 60L;
    return timegm(&tm) - (sign == '-' ? -offset : offset);
}
