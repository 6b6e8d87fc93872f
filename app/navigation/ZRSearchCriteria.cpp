/*
 * Reads typed values out of a criteria dictionary and converts between dates, times, texts and
 * colour-mark tags. The readers answer nullopt for a missing key as well as for a wrong type, so
 * callers choose their own default. The date helpers go two ways: localDate and localFields use
 * the machine's time zone, while wallClockSeconds ignores zones so that plain calendar fields can
 * be compared.
 */
#include "app/navigation/ZRSearchCriteria.h"

#include "platform/CivilDate.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace ZRSearchCriteria {

namespace {
// The pointer leads into the dictionary and holds only while that entry exists.
const pf::Value* find(const pf::Dictionary& d, const char* key) {
    auto it = d.find(key);
    return it == d.end() ? nullptr : &it->second;
}
// Takes the first run of digits and skips what precedes it, signs included: "-5" gives 5, "12ab3"
// gives 12, no digits give 0. Stopping once past 1000000 keeps the value well inside an int.
int readInt(const std::string& s) {
    long v = 0;
    bool any = false;
    for (char c : s) {
        if (c < '0' || c > '9') {
            if (any) break;
            continue;
        }
        any = true;
        v = v * 10 + (c - '0');
        if (v > 1000000) break;
    }
    return int(v);
}
} // namespace

std::optional<std::string> string(const pf::Dictionary& d, const char* key) {
    const pf::Value* v = find(d, key);
    if (!v || !v->isString()) return std::nullopt;
    return v->stringValue();
}

std::optional<bool> boolean(const pf::Dictionary& d, const char* key) {
    const pf::Value* v = find(d, key);
    if (!v || !(v->isBool() || v->isInteger())) return std::nullopt;
    return v->boolValue();
}

std::optional<long> integer(const pf::Dictionary& d, const char* key) {
    const pf::Value* v = find(d, key);
    if (!v || !(v->isInteger() || v->isBool())) return std::nullopt;
    return long(v->integerValue());
}

std::optional<pf::Date> date(const pf::Dictionary& d, const char* key) {
    const pf::Value* v = find(d, key);
    if (!v || !v->isDate()) return std::nullopt;
    return v->dateValue();
}

pf::Date localDate(int year, int month, int day, int hour, int minute, int second) {
    month = std::clamp(month, 1, 12);
    // The month is clamped first because the day's limit depends on it: 31 February 2024 becomes
    // the 29th.
    day = std::clamp(day, 1, int(pf::daysInMonth(year, unsigned(month))));
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = std::clamp(hour, 0, 23);
    t.tm_min = std::clamp(minute, 0, 59);
    t.tm_sec = std::clamp(second, 0, 59);
    // -1 lets mktime decide whether summer time applies on that date.
    t.tm_isdst = -1;
    return pf::Date::fromUnix(double(std::mktime(&t)));
}

LocalFields localFields(pf::Date d) {
    // Rounded rather than cut off, so a fraction just below a full second doesn't lose that
    // second.
    const std::time_t s = std::time_t(std::llround(d.unixSeconds()));
    std::tm t{};
    localtime_r(&s, &t);
    return {t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec};
}

// For 2 January 1970, 00:01:05 this is 86400 + 65 = 86465.
long long wallClockSeconds(const LocalFields& f) {
    return (long long)pf::daysFromCivil(f.year, unsigned(f.month), unsigned(f.day)) * 86400LL + f.hour * 3600LL +
           f.minute * 60LL + f.second;
}

TimeOfDay parseTime(const std::string& text) {
    const auto first = text.find(':'), last = text.rfind(':');
    TimeOfDay t;
    if (first == std::string::npos) {
        t.hour = readInt(text);
        return t;
    }
    t.hour = readInt(text.substr(0, first));
    // "10:30:15" has two colons and gives all three parts; "10:30" has first equal to last and
    // leaves the seconds 0. In "1:2:3:4" the minutes text is "2:3", read as 2, and the seconds are
    // 4.
    if (last > first) {
        t.minute = readInt(text.substr(first + 1, last - first - 1));
        t.second = readInt(text.substr(last + 1));
    } else {
        t.minute = readInt(text.substr(first + 1));
    }
    return t;
}

std::string timeText(const TimeOfDay& t) {
    char buf[16];
    // The clamp keeps each part to two digits so the text fits the buffer; it does not limit to
    // 59, so 75 minutes stay "75".
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", std::clamp(t.hour, 0, 99), std::clamp(t.minute, 0, 99),
                  std::clamp(t.second, 0, 99));
    return buf;
}

// Larger combinations are tested first, since a pair would also match a single mark. kNoMark
// counts only when alone: 64 gives 6508, but 65 gives 6501.
long colorMarkTagForFlags(long flags) {
    if (flags == 0) return 6500;
    if (flags == kNoMark) return 6508;
    const bool m1 = flags & kMark1, m2 = flags & kMark2, m3 = flags & kMark3;
    if (m1 && m2 && m3) return 6507;
    if (m2 && m3) return 6506;
    if (m1 && m3) return 6505;
    if (m1 && m2) return 6504;
    if (m1) return 6501;
    if (m2) return 6502;
    if (m3) return 6503;
    return 6500;
}

long colorMarkFlagsForTag(long tag) {
    // Indexed by tag - 6500 and the inverse of the function above: 6505 gives 5, marks 1 and 3.
    // Tags outside the range give 0, like 6500.
    static const long flags[] = {0, 1, 2, 4, 3, 5, 6, 7, 64};
    if (tag < 6500 || tag > 6508) return 0;
    return flags[tag - 6500];
}

} // namespace ZRSearchCriteria
