/*
 * Checks the packing of moments into 64-bit integers, with the UTC calendar day as a decimal
 * number above the low 24 bits and hundredths of a second since midnight within them. The tests go
 * from moments to packed values and back, then from packed values to calendar fields in a given or
 * the local time zone, and from such fields to moments again. Expected moments come from the C
 * library's timegm, not from the code under test. Two tests set the process-wide TZ variable and
 * remove it afterwards.
 */
#include "sdk/catalogue/TevKV3Date.h"

#include <gtest/gtest.h>

namespace {

// The fraction is added after the conversion, since tm_sec holds whole seconds only.
pf::Date utc(int y, int mo, int d, int h, int mi, double s)
{
    // Days from 1970-01-01 by counting through the calendar keeps the test independent of the code.
    std::tm tm {};
    // struct tm counts years from 1900 and months from 0.
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    tm.tm_sec = 0;
    return pf::Date::fromUnix(double(timegm(&tm)) + s);
}

// 12:34:56.78 is 45296 seconds and 78 hundredths, stored as 4529678. The largest time of day,
// 8639999, fits in 24 bits, so the time cannot spill into the day above it.
TEST(TevKV3Date, PacksUtcCalendarDayAndTimeOfDay)
{
    const std::uint64_t v = TevKV3Date::ullValueWithDate(utc(2026, 12, 26, 12, 34, 56.78));
    EXPECT_EQ(v >> 24, 20261226u);
    EXPECT_EQ(v & 0xFFFFFF, std::uint64_t((12 * 3600 + 34 * 60 + 56) * 100 + 78));
    EXPECT_EQ(TevKV3Date::calendarDayOfUllValue(v), 20261226u);
}

TEST(TevKV3Date, RoundTripsAndOrdersLikeTime)
{
    // The dates must stay in ascending order, because each value is compared with the one before.
    // They span the years 1 to 9999 and include a leap day and the last hundredth before a new
    // year.
    const pf::Date dates[] = {utc(1, 1, 1, 0, 0, 0),        utc(1899, 12, 31, 23, 59, 59.99), utc(1970, 1, 1, 0, 0, 0),
                              utc(2000, 2, 29, 6, 0, 0.5), utc(2026, 12, 31, 23, 59, 59.99), utc(2027, 1, 1, 0, 0, 0),
                              utc(9999, 12, 31, 23, 59, 59)};
    std::uint64_t previous = 0;
    for (const auto& d : dates) {
        const std::uint64_t v = TevKV3Date::ullValueWithDate(d);
        ASSERT_NE(v, 0u);
        EXPECT_GT(v, previous) << "values sort as the moments do";
        previous = v;
        auto back = TevKV3Date::dateWithUllValue(v);
        ASSERT_TRUE(back.has_value());
        // Half a hundredth is the most that rounding to the stored unit can cost.
        EXPECT_NEAR(back->unixSeconds(), d.unixSeconds(), 0.005);
        EXPECT_EQ(TevKV3Date::ullValueWithDate(*back), v);
    }
    EXPECT_EQ(TevKV3Date::ullValueWithDate_gmtCalendar(dates[3]), TevKV3Date::ullValueWithDate(dates[3]));
}

TEST(TevKV3Date, ZeroAndInvalidValuesHaveNoDate)
{
    // Each value breaks one rule. A day has 86400 * 100 = 8640000 hundredths, so that number is
    // the first one past the end.
    const std::uint64_t invalid[] = {0,
                                     (std::uint64_t(20261301) << 24),          // month 13
                                     (std::uint64_t(20230229) << 24),          // not a leap year
                                     (std::uint64_t(20261226) << 24) | 8640000, // past the end of the day
                                     (std::uint64_t(100000101) << 24)};        // year 10000
    for (auto v : invalid) {
        EXPECT_FALSE(TevKV3Date::dateWithUllValue(v).has_value()) << v;
        EXPECT_FALSE(TevKV3Date::dateComponentsWithUllValue_timeZone(v, TevKV3TimeZone::gmt()).has_value());
    }
    // These moments lie some 317,000 years either side of 1970. They pack to 0, which itself reads
    // back as no date.
    EXPECT_EQ(TevKV3Date::ullValueWithDate(pf::Date::fromUnix(-1e13)), 0u);
    EXPECT_EQ(TevKV3Date::ullValueWithDate(pf::Date::fromUnix(1e13)), 0u);
}

TEST(TevKV3Date, CalendarFieldsFollowTheTimeZone)
{
    const std::uint64_t v = TevKV3Date::ullValueWithDate(utc(2026, 12, 31, 22, 30, 15.25));
    // Weekdays count from Sunday as 1, so Thursday is 5. At +9 hours, 22:30 becomes 07:30 on 1
    // January 2027, moving day, month, year and weekday together.
    struct Case {
        std::int64_t offset;
        int year, month, day, hour, minute, weekday;
    } cases[] = {
        {0, 2026, 12, 31, 22, 30, 5},        // Thursday
        {9 * 3600, 2027, 1, 1, 7, 30, 6},    // next day, next year, Friday
        {-10 * 3600, 2026, 12, 31, 12, 30, 5},
        {-23 * 3600, 2026, 12, 30, 23, 30, 4},
    };
    for (const auto& c : cases) {
        auto comps = TevKV3Date::dateComponentsWithUllValue_timeZone(v, TevKV3TimeZone::withOffsetSeconds(c.offset));
        ASSERT_TRUE(comps.has_value());
        EXPECT_EQ(comps->year, c.year) << c.offset;
        EXPECT_EQ(comps->month, c.month) << c.offset;
        EXPECT_EQ(comps->day, c.day) << c.offset;
        EXPECT_EQ(comps->hour, c.hour) << c.offset;
        EXPECT_EQ(comps->minute, c.minute) << c.offset;
        EXPECT_EQ(comps->second, 15);
        // The stored 25 hundredths come back as nanoseconds.
        EXPECT_EQ(comps->nanosecond, 250000000);
        EXPECT_EQ(comps->weekday, c.weekday) << c.offset;
        EXPECT_EQ(comps->secondsFromGMT, c.offset);
    }
}

TEST(TevKV3Date, LocalZoneUsesTheSystemOffset)
{
    // tzset makes the C library take up the changed variable.
    setenv("TZ", "Asia/Tokyo", 1);
    tzset();
    const std::uint64_t v = TevKV3Date::ullValueWithDate(utc(2026, 6, 30, 20, 0, 0));
    auto comps = TevKV3Date::dateComponentsWithUllValue(v);
    // TZ is removed before the first assertion, so a failure cannot carry Tokyo time into later
    // tests.
    unsetenv("TZ");
    tzset();
    ASSERT_TRUE(comps.has_value());
    EXPECT_EQ(comps->secondsFromGMT, 9 * 3600);
    // 20:00 UTC on 30 June is 05:00 on 1 July in Tokyo, so the month has to change too.
    EXPECT_EQ(comps->month, 7);
    EXPECT_EQ(comps->day, 1);
    EXPECT_EQ(comps->hour, 5);
}

TEST(TevKV3Date, CalendarFieldsMakeMomentsWithCarryOver)
{
    // Fields outside their usual range carry into the next larger one: day 0 of March is the last
    // day of February, month 13 is the next January and month 0 the December before.
    struct Case {
        int year, month, day, hour, minute, second;
        std::int64_t offset;
        pf::Date expected;
    } cases[] = {
        {2026, 12, 26, 12, 34, 56, 0, utc(2026, 12, 26, 12, 34, 56)},
        {2026, 3, 0, 0, 0, 0, 0, utc(2026, 2, 28, 0, 0, 0)},       // day before the first
        {2024, 3, 0, 0, 0, 0, 0, utc(2024, 2, 29, 0, 0, 0)},       // leap year
        {2026, 12, 32, 23, 59, 59, 0, utc(2027, 1, 1, 23, 59, 59)}, // day after the last
        {2026, 13, 1, 0, 0, 0, 0, utc(2027, 1, 1, 0, 0, 0)},
        {2026, 0, 1, 0, 0, 0, 0, utc(2025, 12, 1, 0, 0, 0)},
        {2027, 1, 1, 7, 30, 0, 9 * 3600, utc(2026, 12, 31, 22, 30, 0)},
    };
    for (const auto& c : cases) {
        TevKV3DateComponents comps;
        comps.year = c.year;
        comps.month = c.month;
        comps.day = c.day;
        comps.hour = c.hour;
        comps.minute = c.minute;
        comps.second = c.second;
        // The fields are local to the given zone: 07:30 on 1 January at +9 hours is 22:30 UTC on
        // 31 December.
        auto d = TevKV3Date::dateWithDateComponents_timeZone(comps, TevKV3TimeZone::withOffsetSeconds(c.offset));
        ASSERT_TRUE(d.has_value()) << c.year << "-" << c.month << "-" << c.day;
        EXPECT_DOUBLE_EQ(d->unixSeconds(), c.expected.unixSeconds()) << c.year << "-" << c.month << "-" << c.day;
    }
    // Fields read back from a value give the same moment.
    const std::uint64_t v = TevKV3Date::ullValueWithDate(utc(2026, 7, 4, 1, 2, 3.5));
    // At -5 hours 01:02:03.5 on 4 July falls on the evening of 3 July, so the way back has to
    // cross midnight again.
    auto comps = TevKV3Date::dateComponentsWithUllValue_timeZone(v, TevKV3TimeZone::withOffsetSeconds(-5 * 3600));
    auto back = TevKV3Date::dateWithDateComponents_timeZone(*comps, TevKV3TimeZone::withOffsetSeconds(-5 * 3600));
    EXPECT_EQ(TevKV3Date::ullValueWithDate(*back), v);
    // Year 0 lies before the first supported year and gives no moment instead of being carried.
    TevKV3DateComponents tooEarly;
    tooEarly.year = 0;
    tooEarly.month = 1;
    tooEarly.day = 1;
    EXPECT_FALSE(TevKV3Date::dateWithDateComponents_timeZone(tooEarly, TevKV3TimeZone::gmt()).has_value());
}

TEST(TevKV3Date, LocalCalendarFieldsRoundTripAcrossDaylightSaving)
{
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
    // Berlin is one hour ahead of UTC in January and two in July, so 10:00 UTC reads as 11 and 12.
    // The way back must use the offset of the date itself, not one fixed offset.
    for (int month : {1, 7}) {
        const std::uint64_t v = TevKV3Date::ullValueWithDate(utc(2026, month, 15, 10, 0, 0));
        auto comps = TevKV3Date::dateComponentsWithUllValue(v);
        ASSERT_TRUE(comps.has_value());
        EXPECT_EQ(comps->hour, month == 1 ? 11 : 12);
        auto back = TevKV3Date::dateWithDateComponents_timeZone(*comps, TevKV3TimeZone::localTimeZone());
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(TevKV3Date::ullValueWithDate(*back), v);
    }
    unsetenv("TZ");
    tzset();
}

} // namespace
