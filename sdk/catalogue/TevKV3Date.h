// TevKV3Date: the catalogue's date value and its conversions.
//
// A catalogue date is an unsigned 64-bit value that packs a UTC moment:
//   bits 24 and up  the calendar day, as the decimal number YYYYMMDD
//   bits 0 to 23    the time of day in hundredths of a second (0 .. 8,639,999)
// Later moments give larger values, so values sort and compare as times do.
// 0 means "not set"; dates before year 1 or after year 9999 have no value.
// Calendar fields of a value are always read through an explicit time zone.
#pragma once

#include "platform/Value.h"

#include <cstdint>
#include <optional>

// A time zone for calendar fields: the system's local zone, GMT, or a fixed offset.
class TevKV3TimeZone {
public:
    static TevKV3TimeZone localTimeZone() { return TevKV3TimeZone(Kind::Local, 0); }
    static TevKV3TimeZone gmt() { return TevKV3TimeZone(Kind::Fixed, 0); }
    static TevKV3TimeZone withOffsetSeconds(std::int64_t seconds) { return TevKV3TimeZone(Kind::Fixed, seconds); }

    // Seconds east of UTC at the given moment (the local zone follows daylight saving).
    std::int64_t secondsFromGMTForDate(const pf::Date& date) const;
    bool isLocal() const { return kind_ == Kind::Local; }

private:
    enum class Kind { Local, Fixed };
    TevKV3TimeZone(Kind k, std::int64_t s) : kind_(k), offset_(s) {}
    Kind kind_;
    std::int64_t offset_;
};

// Calendar fields of a moment in a time zone (Gregorian calendar).
struct TevKV3DateComponents {
    int year = 0;
    int month = 0;      // 1 .. 12
    int day = 0;        // 1 .. 31
    int hour = 0;
    int minute = 0;
    int second = 0;
    int nanosecond = 0;
    int weekday = 0;    // 1 = Sunday .. 7 = Saturday
    std::int64_t secondsFromGMT = 0; // the zone offset the fields were made with

    friend bool operator==(const TevKV3DateComponents&, const TevKV3DateComponents&) = default;
};

class TevKV3Date {
public:
    static constexpr unsigned kTimeBits = 24;
    static constexpr std::uint64_t kTimeMask = (std::uint64_t(1) << kTimeBits) - 1;
    static constexpr std::uint64_t kTicksPerSecond = 100;

    // The date of a value; nullopt for 0 or a value that is not a valid packing.
    static std::optional<pf::Date> dateWithUllValue(std::uint64_t value);
    // The value of a date; 0 when the date lies outside years 1 .. 9999.
    static std::uint64_t ullValueWithDate(const pf::Date& date);
    // The same value: catalogue values are UTC whatever calendar the caller holds.
    static std::uint64_t ullValueWithDate_gmtCalendar(const pf::Date& date) { return ullValueWithDate(date); }

    // Calendar fields of a value in a time zone; nullopt for 0 or an invalid value.
    static std::optional<TevKV3DateComponents> dateComponentsWithUllValue_timeZone(std::uint64_t value,
                                                                                  const TevKV3TimeZone& zone);
    // Calendar fields in the local time zone.
    static std::optional<TevKV3DateComponents> dateComponentsWithUllValue(std::uint64_t value)
    {
        return dateComponentsWithUllValue_timeZone(value, TevKV3TimeZone::localTimeZone());
    }

    // The moment of calendar fields in a time zone. Fields out of range carry over as a
    // calendar does (day 0 is the last day of the month before, month 13 the next
    // January); weekday and secondsFromGMT are not read. nullopt outside years 1 .. 9999.
    static std::optional<pf::Date> dateWithDateComponents_timeZone(const TevKV3DateComponents& components,
                                                                   const TevKV3TimeZone& zone);

    // The UTC calendar day (YYYYMMDD) and time of day of a value.
    static std::uint32_t calendarDayOfUllValue(std::uint64_t value) { return std::uint32_t(value >> kTimeBits); }
    static std::uint32_t timeOfDayOfUllValue(std::uint64_t value) { return std::uint32_t(value & kTimeMask); }
};
