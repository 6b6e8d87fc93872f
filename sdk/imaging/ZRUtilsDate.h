// Date helpers of the imaging library: a moment as calendar fields of the local
// time zone, and the plausibility test of a movie's recorded creation time.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "sdk/imaging/ZRExifInfo.h"

// The moment (seconds since 1970, UTC) as wall-clock fields of the local time zone,
// with that zone's offset at the moment.
ZRExifDateTime ZRUtilsConvDateToCalendarDate(int64_t unixSeconds);

// The other way: wall-clock fields read in the local time zone (the offset field is
// ignored) as seconds since 1970, UTC; nothing for fields the zone cannot place.
std::optional<int64_t> ZRUtilsConvCalendarDateToDate(const ZRExifDateTime& localFields);

// A movie's creation time is taken only when it is known and lies after 1904 (the
// container's zero time, written by cameras whose clock was never set) and no more
// than a day after `now` (seconds since 1970; the current time when absent).
bool IsValidMovieCreationDate(std::optional<int64_t> unixSeconds, std::optional<int64_t> now = std::nullopt);

// A calendar day as the short date the application shows ("YYYY/MM/DD"); empty for
// a day the Gregorian calendar does not have.
std::string ZRUtilsGetLocalizedShortDateString(int year, int month, int day);
// Calendar fields as the short date and time the application shows
// ("YYYY/MM/DD HH:MM"); empty for fields that are no moment.
std::string ZRUtilsGetLocalizedShortDateTimeString(int year, int month, int day, int hour, int minute, int second);
