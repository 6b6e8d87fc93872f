/*
 * Turns the bytes of a GPS log into points sorted by time. readFile loads the file and hands it to
 * readContents, which lets formatOfContents choose the parser and sorts what comes back. The NMEA
 * parser works line by line and carries the current day from dated sentences over to undated ones,
 * so the order of sentences matters to it. The GPX parser walks a parsed XML tree and takes each
 * point's time from the point itself. Bad entries are counted and skipped, while exceeding the
 * point limit fails the whole log.
 */
#include "sdk/catalogue/TevGPSLogReader.h"

#include "platform/CivilDate.h"
#include "platform/FileContents.h"
#include "platform/XmlDocument.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>

namespace {

constexpr std::size_t kMaxSentence = 82;
constexpr std::size_t kMaxMakerSentence = 512;

std::string_view skipBomAndSpace(std::string_view s)
{
    if (s.substr(0, 3) == "\xEF\xBB\xBF") s.remove_prefix(3);
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r' || s.front() == '\n'))
        s.remove_prefix(1);
    return s;
}

bool isDigits(std::string_view s)
{
    // Empty text is refused, so a time or angle that ends in a bare '.' fails where its fraction
    // is checked with this.
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::optional<double> number(std::string_view s)
{
    if (s.empty()) return std::nullopt;
    double v = 0;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    // The whole text must be consumed, so "1.5x" is refused. from_chars also accepts "inf" and
    // "nan", which the finite test keeps out.
    if (r.ec != std::errc() || r.ptr != s.data() + s.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

// The caller must have checked that the n characters from at exist and are digits; nothing is
// tested here. Callers ask for four digits at most, so the int cannot overflow.
int digits(std::string_view s, std::size_t at, std::size_t n)
{
    int v = 0;
    for (std::size_t k = 0; k < n; ++k) v = v * 10 + (s[at + k] - '0');
    return v;
}

// Unix seconds of a UTC civil time; nullopt when a field is out of range.
std::optional<double> unixTime(std::int64_t year, int month, int day, int hour, int minute, double second)
{
    // The month is tested first because daysInMonth is given it as an index of 1 to 12. Seconds
    // may reach 60.999 to admit a leap second, which then runs into the next minute: 23:59:60
    // gives midnight of the following day.
    if (month < 1 || month > 12 || day < 1 || day > int(pf::daysInMonth(year, unsigned(month))) || hour < 0 ||
        hour > 23 || minute < 0 || minute > 59 || second < 0 || second >= 61)
        return std::nullopt;
    return double(pf::daysFromCivil(year, unsigned(month), unsigned(day))) * 86400.0 + hour * 3600.0 + minute * 60.0 +
           second;
}

// ---------------------------------------------------------------------------
// NMEA 0183

struct TimeOfDay {
    double seconds = 0; // since midnight
};

std::optional<TimeOfDay> nmeaTime(std::string_view f)
{
    if (f.size() < 6 || !isDigits(f.substr(0, 6))) return std::nullopt;
    const int h = digits(f, 0, 2), m = digits(f, 2, 2);
    double s = digits(f, 4, 2);
    if (f.size() > 6) {
        if (f[6] != '.' || !isDigits(f.substr(7))) return std::nullopt;
        s += *number(std::string("0") + std::string(f.substr(6)));
    }
    if (h > 23 || m > 59 || s >= 61) return std::nullopt;
    return TimeOfDay{h * 3600.0 + m * 60.0 + s};
}

// Degrees of "ddmm.mmmm" / "dddmm.mmmm" with its hemisphere letter.
std::optional<double> nmeaAngle(std::string_view value, std::string_view hemisphere, int degreeDigits, double limit)
{
    const std::size_t dot = value.find('.');
    const std::size_t intLen = dot == std::string_view::npos ? value.size() : dot;
    // The count of digits before the dot is fixed, since it alone tells where the degrees end.
    // "4807.038" with two degree digits has 4 = 2 + 2, giving 48 degrees and 7.038 minutes, so
    // 48.1173; "807.038" is refused.
    if (intLen != std::size_t(degreeDigits + 2) || !isDigits(value.substr(0, intLen))) return std::nullopt;
    if (dot != std::string_view::npos && !isDigits(value.substr(dot + 1))) return std::nullopt;
    const double deg = digits(value, 0, std::size_t(degreeDigits));
    const auto min = number(value.substr(std::size_t(degreeDigits)));
    if (!min || *min >= 60) return std::nullopt;
    double v = deg + *min / 60.0;
    if (v > limit) return std::nullopt;
    if (hemisphere == "S" || hemisphere == "W") v = -v;
    else if (hemisphere != "N" && hemisphere != "E") return std::nullopt;
    // A limit of 90 marks the value as a latitude, so it must come with N or S, and a longitude
    // with E or W. This catches swapped fields.
    if ((hemisphere == "N" || hemisphere == "S") != (limit == 90)) return std::nullopt;
    return v;
}

// Empty fields are kept, so each value stays at its fixed index, and the result has at least one
// entry even for an empty body. The views point into the caller's text.
std::vector<std::string_view> fields(std::string_view body)
{
    std::vector<std::string_view> out;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = body.find(',', start);
        out.push_back(body.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    return out;
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// The body between '$' and '*' when the line is a sentence with a good checksum.
std::optional<std::string_view> checkedBody(std::string_view line)
{
    // The caller has made sure that the line starts with '$' and has no trailing spaces or line
    // end. Both matter, as the checksum starts at index 1 and its two digits must be the last
    // characters.
    const bool maker = line.size() > 1 && line[1] == 'P';
    if (line.size() > (maker ? kMaxMakerSentence : kMaxSentence)) return std::nullopt;
    const std::size_t star = line.rfind('*');
    if (star == std::string_view::npos || star + 3 != line.size()) return std::nullopt;
    const int hi = hexValue(line[star + 1]), lo = hexValue(line[star + 2]);
    if (hi < 0 || lo < 0) return std::nullopt;
    // The checksum is the XOR of the characters strictly between '$' and '*'. In "$AB*03", 0x41 ^
    // 0x42 = 0x03, which matches the digits.
    unsigned sum = 0;
    for (std::size_t k = 1; k < star; ++k) {
        const auto c = static_cast<unsigned char>(line[k]);
        if (c < 0x20 || c > 0x7E) return std::nullopt;
        sum ^= c;
    }
    if (sum != unsigned(hi * 16 + lo)) return std::nullopt;
    return line.substr(1, star - 1);
}

// A position whose day may still be unknown: a GGA read before any dated sentence waits here until
// setDay fills it in.
struct NmeaFix {
    std::optional<std::int64_t> day; // days since 1970-01-01, once known
    double timeOfDay = 0;
    double latitude = 0, longitude = 0;
};

pf::Result<TevGPSLogReadResult> readNMEA(std::string_view s, const TevGPSLogReadLimits& limits)
{
    TevGPSLogReadResult result;
    result.format = TevGPSLogFormat::NMEA;
    std::vector<NmeaFix> fixes;
    std::optional<std::int64_t> currentDay;
    // Compared only once currentDay is set; whatever sets the day must set this time as well, or
    // the midnight test for GGA goes wrong.
    double lastTimeOfDay = -1;
    bool anyDate = false;

    auto setDay = [&](std::int64_t day, double timeOfDay) {
        anyDate = true;
        // Points read before the first date get it, counted back over midnight.
        if (!currentDay) {
            std::int64_t d = day;
            double next = timeOfDay;
            for (auto it = fixes.rbegin(); it != fixes.rend() && !it->day; ++it) {
                // Walking backwards, a time more than half a day later than the one after it
                // belongs to the previous day. With the first date at 5 s past midnight, a fix at
                // 86390 s gets the day before, since 86390 > 5 + 43200.
                if (it->timeOfDay > next + 43200) --d;
                it->day = d;
                next = it->timeOfDay;
            }
        }
        currentDay = day;
        lastTimeOfDay = timeOfDay;
    };
    // False means that the point limit is reached. A repeat of the last fix's day and time is
    // skipped and returns true, keeping the position that came first, so it cannot exceed the
    // limit.
    auto addFix = [&](std::optional<std::int64_t> day, double timeOfDay, double lat, double lon) -> bool {
        if (!fixes.empty() && fixes.back().timeOfDay == timeOfDay && fixes.back().day == day) return true; // RMC+GGA
        if (fixes.size() >= limits.maxPoints) return false;
        fixes.push_back({day, timeOfDay, lat, lon});
        return true;
    };

    std::size_t pos = 0;
    while (pos < s.size()) {
        std::size_t end = s.find('\n', pos);
        // A last line without a line break is still read; pos then lands past the end and stops
        // the loop.
        if (end == std::string_view::npos) end = s.size();
        std::string_view line = s.substr(pos, end - pos);
        pos = end + 1;
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
        if (line.empty()) continue;
        if (line.front() != '$') {
            ++result.droppedCount;
            continue;
        }
        const auto body = checkedBody(line);
        // Six characters are the least that can hold a five-letter address and its comma.
        if (!body || body->size() < 6) {
            ++result.droppedCount;
            continue;
        }
        const auto f = fields(*body);
        // The first two letters name the talker and are dropped, so "GPRMC" and "GNRMC" both give
        // "RMC". An address of another length gives an empty type, which matches no branch below
        // and is passed over without being counted as dropped.
        const std::string_view type = f[0].size() == 5 ? f[0].substr(2) : std::string_view();
        bool ok = true;
        if (type == "RMC") {
            if (f.size() < 10) ok = false;
            else if (f[2] != "A") ok = false;
            else {
                const auto t = nmeaTime(f[1]);
                const auto lat = nmeaAngle(f[3], f[4], 2, 90);
                const auto lon = nmeaAngle(f[5], f[6], 3, 180);
                const std::string_view d = f[9];
                if (!t || !lat || !lon || d.size() != 6 || !isDigits(d)) ok = false;
                else {
                    // The date is ddmmyy: "230394" gives day 23, month 3 and yy 94, hence 1994,
                    // while yy 12 gives 2012.
                    const int yy = digits(d, 4, 2);
                    const int year = yy >= 80 ? 1900 + yy : 2000 + yy;
                    const auto when = unixTime(year, digits(d, 2, 2), digits(d, 0, 2), 0, 0, 0);
                    if (!when) ok = false;
                    else {
                        // With the time of day left at zero, the seconds are a whole multiple of
                        // 86400 and the division is exact.
                        const auto day = std::int64_t(*when / 86400);
                        // The day is set before the fix is added. If an undated GGA of the same
                        // second came just before, setDay dates it first, and addFix can then
                        // recognise this RMC as its repeat.
                        setDay(day, t->seconds);
                        if (!addFix(day, t->seconds, *lat, *lon))
                            return pf::Error::withMessage("the log has more than " +
                                                          std::to_string(limits.maxPoints) + " points");
                    }
                }
            }
        } else if (type == "GGA") {
            if (f.size() < 7) ok = false;
            else if (f[6].empty() || f[6] == "0") ok = false;
            else {
                const auto t = nmeaTime(f[1]);
                const auto lat = nmeaAngle(f[2], f[3], 2, 90);
                const auto lon = nmeaAngle(f[4], f[5], 3, 180);
                if (!t || !lat || !lon || !isDigits(f[6])) ok = false;
                else {
                    std::optional<std::int64_t> day = currentDay;
                    // A jump back of more than half a day means that midnight has passed: after
                    // 86399 s, a GGA at 1 s gives 43201 < 86399 and moves to the next day. A
                    // smaller step back, from 45320 to 45319, keeps the day.
                    if (day && t->seconds + 43200 < lastTimeOfDay) {
                        day = *day + 1; // past midnight since the last dated sentence
                        currentDay = day;
                    }
                    if (day) lastTimeOfDay = t->seconds;
                    if (!addFix(day, t->seconds, *lat, *lon))
                        return pf::Error::withMessage("the log has more than " + std::to_string(limits.maxPoints) +
                                                      " points");
                }
            }
        } else if (type == "ZDA") {
            const auto t = f.size() >= 5 ? nmeaTime(f[1]) : std::nullopt;
            // A sentence with fewer than five fields leaves t empty, and testing t first keeps the
            // fields below from being read out of bounds.
            if (!t || f[2].size() != 2 || f[3].size() != 2 || f[4].size() != 4 || !isDigits(f[2]) || !isDigits(f[3]) ||
                !isDigits(f[4]))
                ok = false;
            else {
                const auto when = unixTime(digits(f[4], 0, 4), digits(f[3], 0, 2), digits(f[2], 0, 2), 0, 0, 0);
                if (!when) ok = false;
                else setDay(std::int64_t(*when / 86400), t->seconds);
            }
        }
        if (!ok) ++result.droppedCount;
    }
    // One dated sentence is enough, as setDay dates the fixes before it and later ones take
    // currentDay. A log without any fixes passes as an empty result.
    if (!fixes.empty() && !anyDate)
        return pf::Error::withMessage("the log gives times without a date (GGA sentences only): its points "
                                      "cannot be placed in time");
    result.points.reserve(fixes.size());
    for (const auto& x : fixes) {
        if (!x.day) continue;
        result.points.push_back({pf::Date::fromUnix(double(*x.day) * 86400.0 + x.timeOfDay), x.latitude, x.longitude});
    }
    return result;
}

// ---------------------------------------------------------------------------
// GPX

// xsd:dateTime: YYYY-MM-DDThh:mm:ss[.f*][Z|(+|-)hh:mm]; no zone reads as UTC.
std::optional<pf::Date> gpxTime(std::string_view t)
{
    while (!t.empty() && (t.front() == ' ' || t.front() == '\n' || t.front() == '\t' || t.front() == '\r'))
        t.remove_prefix(1);
    while (!t.empty() && (t.back() == ' ' || t.back() == '\n' || t.back() == '\t' || t.back() == '\r'))
        t.remove_suffix(1);
    // 19 is the length of "YYYY-MM-DDThh:mm:ss"; testing it first makes the fixed positions below
    // valid to read.
    if (t.size() < 19 || t[4] != '-' || t[7] != '-' || (t[10] != 'T' && t[10] != 't' && t[10] != ' ') ||
        t[13] != ':' || t[16] != ':')
        return std::nullopt;
    for (std::size_t k : {0, 1, 2, 3, 5, 6, 8, 9, 11, 12, 14, 15, 17, 18})
        if (t[k] < '0' || t[k] > '9') return std::nullopt;
    double second = digits(t, 17, 2);
    std::size_t i = 19;
    if (i < t.size() && t[i] == '.') {
        std::size_t j = i + 1;
        while (j < t.size() && t[j] >= '0' && t[j] <= '9') ++j;
        if (j == i + 1) return std::nullopt;
        second += *number(std::string("0") + std::string(t.substr(i, j - i)));
        i = j;
    }
    double offset = 0;
    if (i < t.size()) {
        if (t.substr(i) == "Z" || t.substr(i) == "z") {
        } else if ((t[i] == '+' || t[i] == '-') && t.size() == i + 6 && t[i + 3] == ':' && isDigits(t.substr(i + 1, 2)) &&
                   isDigits(t.substr(i + 4, 2))) {
            const int h = digits(t, i + 1, 2), m = digits(t, i + 4, 2);
            if (h > 14 || m > 59) return std::nullopt;
            // The offset is how far local time runs ahead of UTC, so it is subtracted at the end:
            // 10:00:00+09:00 has an offset of 32400 s and becomes 01:00:00 UTC.
            offset = (h * 3600.0 + m * 60.0) * (t[i] == '-' ? -1 : 1);
        } else {
            return std::nullopt;
        }
    }
    const auto when = unixTime(digits(t, 0, 4), digits(t, 5, 2), digits(t, 8, 2), digits(t, 11, 2), digits(t, 14, 2),
                               second);
    if (!when) return std::nullopt;
    return pf::Date::fromUnix(*when - offset);
}

// Descends through tracks, segments and routes and appends their points in document order. Other
// elements are passed over with all they contain, without being counted.
void gpxPoints(const pf::xml::Element& e, TevGPSLogReadResult& result, const TevGPSLogReadLimits& limits, bool& over)
{
    for (const auto& c : e.children) {
        const std::string_view n = c.localName();
        if (n == "trk" || n == "trkseg" || n == "rte") {
            gpxPoints(c, result, limits, over);
        } else if (n == "trkpt" || n == "rtept" || n == "wpt") {
            const std::string* la = c.attribute("lat");
            const std::string* lo = c.attribute("lon");
            std::optional<double> lat, lon;
            if (la) lat = number(*la);
            if (lo) lon = number(*lo);
            const pf::xml::Element* timeElement = c.child("time");
            const auto when = timeElement ? gpxTime(timeElement->text) : std::nullopt;
            // Missing coordinates are tested before the optionals are read. A way point without a
            // time is dropped like any other, since it cannot be placed in the log.
            if (!lat || !lon || std::fabs(*lat) > 90 || std::fabs(*lon) > 180 || !when) {
                ++result.droppedCount;
                continue;
            }
            if (result.points.size() >= limits.maxPoints) {
                // This return leaves one level of the recursion only. The outer levels go on, but
                // the list is full and takes no more points, and readGPX turns the flag into an
                // error.
                over = true;
                return;
            }
            result.points.push_back({*when, *lat, *lon});
        }
    }
}

pf::Result<TevGPSLogReadResult> readGPX(std::string_view s, const TevGPSLogReadLimits& limits)
{
    pf::xml::Limits xl;
    xl.maxBytes = limits.maxBytes;
    xl.maxDepth = 32;
    // Eight elements for each point and 1024 besides: the default of 2,000,000 points allows
    // 16,001,024.
    xl.maxElements = limits.maxPoints * 8 + 1024;
    auto doc = pf::xml::parse(s, xl);
    if (!doc) return pf::Error::withMessage("GPX: " + doc.errorMessage());
    if (doc->localName() != "gpx") return pf::Error::withMessage("GPX: the root element is not <gpx>");
    const std::string* version = doc->attribute("version");
    // A missing version attribute is accepted; only a stated version other than these two is
    // refused.
    if (version && *version != "1.0" && *version != "1.1")
        return pf::Error::withMessage("GPX version " + *version + " is not supported");
    TevGPSLogReadResult result;
    result.format = TevGPSLogFormat::GPX;
    bool over = false;
    gpxPoints(*doc, result, limits, over);
    if (over) return pf::Error::withMessage("the log has more than " + std::to_string(limits.maxPoints) + " points");
    return result;
}

} // namespace

TevGPSLogFormat TevGPSLogReader::formatOfContents(std::string_view contents)
{
    const std::string_view s = skipBomAndSpace(contents);
    // Anything that starts with '<' goes to the GPX parser, which refuses other XML by its root
    // element.
    if (s.substr(0, 1) == "<") return TevGPSLogFormat::GPX;
    // The comma must lie within the six characters after '$', as it does at index 6 in "$GPRMC,".
    if (s.size() >= 7 && s[0] == '$' && s.substr(1, 6).find(',') != std::string_view::npos) return TevGPSLogFormat::NMEA;
    // A logger may write a header before its first sentence.
    const std::size_t first = s.substr(0, 4096).find("\n$");
    // The line that starts with '$' must begin within the first 4096 characters, but its comma may
    // come later.
    if (first != std::string_view::npos && s.find(',', first) != std::string_view::npos) return TevGPSLogFormat::NMEA;
    return TevGPSLogFormat::Unknown;
}

pf::Result<TevGPSLogReadResult> TevGPSLogReader::readContents(std::string_view contents,
                                                              const TevGPSLogReadLimits& limits)
{
    // Checked here as well as in readFile, because contents can be passed in directly.
    if (contents.size() > limits.maxBytes)
        return pf::Error::withMessage("the log of " + std::to_string(contents.size()) + " bytes is larger than " +
                                      std::to_string(limits.maxBytes));
    // This error stands when the format is unknown; the other cases replace it.
    pf::Result<TevGPSLogReadResult> r = pf::Error::withMessage("not a GPS log (neither NMEA 0183 nor GPX)");
    switch (formatOfContents(contents)) {
    case TevGPSLogFormat::NMEA: r = readNMEA(contents, limits); break;
    case TevGPSLogFormat::GPX: r = readGPX(contents, limits); break;
    case TevGPSLogFormat::Unknown: break;
    }
    // File order need not be time order, for instance when a GPX file lists way points before
    // tracks. TevGPSLogData relies on the sorting when it takes the first and last point as the
    // log's period.
    if (r)
        std::stable_sort(r->points.begin(), r->points.end(),
                         [](const TevGPSLogPoint& a, const TevGPSLogPoint& b) { return a.date < b.date; });
    return r;
}

pf::Result<TevGPSLogReadResult> TevGPSLogReader::readFile(const std::string& path, const TevGPSLogReadLimits& limits)
{
    pf::FileReadOptions options;
    options.maxSize = limits.maxBytes;
    auto bytes = pf::readFileContents(path, options);
    if (!bytes) return bytes.error();
    // The view is needed only during this call, as the points hold plain values and nothing that
    // refers to the bytes.
    auto r = readContents(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()), limits);
    if (!r) return pf::Error::withMessage(path + ": " + r.errorMessage());
    return r;
}
