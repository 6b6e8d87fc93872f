/*
 * Answers UTC offsets and reads wall-clock times for a zone held either as a fixed number of
 * seconds or as a shared Qt zone behind a void pointer. Each factory fills one of the two, and
 * offsetAt tries the fixed offset first, so the Qt zone is only touched where it was set.
 * momentsOfWallClock collects candidate offsets and keeps those that offsetAt confirms;
 * momentOfWallClock then picks one of its results.
 */
#include "platform/TimeZone.h"

#include <QByteArray>
#include <QDateTime>
#include <QTimeZone>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace pf {

namespace {

// The cast holds because the factories store nothing but a QTimeZone in zone_.
const QTimeZone* qtZone(const std::shared_ptr<const void>& z) { return static_cast<const QTimeZone*>(z.get()); }

} // namespace

std::optional<TimeZone> TimeZone::named(const std::string& identifier)
{
    const QByteArray id = QByteArray::fromStdString(identifier);
    if (identifier.empty() || !QTimeZone::isTimeZoneIdAvailable(id)) return std::nullopt;
    auto zone = std::make_shared<QTimeZone>(id);
    if (!zone->isValid()) return std::nullopt;
    TimeZone tz;
    tz.identifier_ = identifier;
    tz.zone_ = std::move(zone);
    return tz;
}

TimeZone TimeZone::system()
{
    auto zone = std::make_shared<QTimeZone>(QTimeZone::systemTimeZone());
    TimeZone tz;
    tz.identifier_ = zone->id().toStdString();
    tz.zone_ = std::move(zone);
    return tz;
}

TimeZone TimeZone::fixed(std::int32_t secondsEastOfUTC)
{
    TimeZone tz;
    // The sign is written apart from the hours, or -1800 would lose it: it gives "UTC-00:30". Odd
    // seconds are missing from the name but kept in fixed_.
    const int a = std::abs(secondsEastOfUTC);
    char text[16];
    std::snprintf(text, sizeof text, "UTC%c%02d:%02d", secondsEastOfUTC < 0 ? '-' : '+', a / 3600, a / 60 % 60);
    tz.identifier_ = text;
    tz.fixed_ = secondsEastOfUTC;
    return tz;
}

std::int32_t TimeZone::offsetAt(const Date& moment) const
{
    if (fixed_) return *fixed_;
    // Rounds down before 1970 too: -0.5 ms becomes -1, where a plain cast would give 0.
    const auto ms = static_cast<qint64>(std::floor(moment.unixSeconds() * 1000.0));
    return qtZone(zone_)->offsetFromUtc(QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC));
}

TimeZone::WallClockMoments TimeZone::momentsOfWallClock(double wallClockSeconds) const
{
    WallClockMoments out;
    // The offsets in force a day around the time are the only ones it can be read with.
    std::vector<std::int32_t> candidates;
    for (double shift : {-86400.0, 0.0, 86400.0}) {
        const std::int32_t o = offsetAt(Date::fromUnix(wallClockSeconds + shift));
        if (std::find(candidates.begin(), candidates.end(), o) == candidates.end()) candidates.push_back(o);
    }
    for (std::int32_t o : candidates) {
        const Date m = Date::fromUnix(wallClockSeconds - o);
        // An offset counts only if it is in force at the moment it yields. For 02:30 in Berlin's
        // skipped hour, +1 h gives 01:30 UTC, where +2 h applies, and +2 h gives 00:30 UTC, where
        // +1 h applies, so neither is kept.
        if (offsetAt(m) == o && std::find(out.moments.begin(), out.moments.end(), m) == out.moments.end())
            out.moments.push_back(m);
    }
    std::sort(out.moments.begin(), out.moments.end());
    if (out.moments.empty()) {
        // In a gap: read with the offset before it, which lands past the change.
        const std::int32_t before = offsetAt(Date::fromUnix(wallClockSeconds - 86400.0));
        out.instantAfterGap = Date::fromUnix(wallClockSeconds - before);
    }
    return out;
}

Date TimeZone::momentOfWallClock(double wallClockSeconds, const std::optional<Date>& periodStart,
                                 const std::optional<Date>& periodEnd) const
{
    const WallClockMoments m = momentsOfWallClock(wallClockSeconds);
    if (m.moments.empty()) return m.instantAfterGap;
    if (m.moments.size() > 1 && periodStart && periodEnd) {
        std::vector<Date> inside;
        for (const Date& d : m.moments)
            if (*periodStart <= d && d <= *periodEnd) inside.push_back(d);
        if (inside.size() == 1) return inside.front();
    }
    return m.moments.front();
}

} // namespace pf
