/*
 * Checks the conversion between moments and wall-clock times, mostly with named zones and with
 * times on or near clock changes. Moments are Unix seconds, while a wall-clock time is the number
 * those same digits would give if they were UTC. One direction asks for the offset at a moment;
 * the other asks for the moments a wall clock names, which may be one, two or none, and for the
 * single moment to use, which a period can decide.
 */
#include "platform/TimeZone.h"

#include "platform/testing/TestHelpers.h"

#include <gtest/gtest.h>

#include <ctime>

namespace {

using pf::testing::utcSeconds;

TEST(TimeZone, OffsetsAtMomentsFollowDaylightSaving)
{
    // Pairs of rows enclose a change by one second: Berlin moves at 01:00 UTC on 31 March, so
    // 00:59:59 still gives 3600 and 01:00:00 gives 7200. Kathmandu (5 h 45 min) and Lord Howe,
    // which moves by half an hour from 39600 to 37800, rule out offsets kept in whole hours.
    const struct {
        const char* zone;
        double moment;
        int offset;
    } cases[] = {
        {"Europe/Berlin", utcSeconds(2024, 1, 15, 12, 0), 3600},
        {"Europe/Berlin", utcSeconds(2024, 7, 15, 12, 0), 7200},
        {"Europe/Berlin", utcSeconds(2024, 3, 31, 0, 59, 59), 3600},
        {"Europe/Berlin", utcSeconds(2024, 3, 31, 1, 0, 0), 7200},
        {"America/New_York", utcSeconds(2024, 3, 10, 6, 59, 59), -18000},
        {"America/New_York", utcSeconds(2024, 3, 10, 7, 0, 0), -14400},
        {"Asia/Kolkata", utcSeconds(2024, 6, 1, 0, 0), 19800},
        {"Asia/Kathmandu", utcSeconds(2024, 6, 1, 0, 0), 20700},
        {"Australia/Lord_Howe", utcSeconds(2024, 1, 15, 0, 0), 39600},
        {"Australia/Lord_Howe", utcSeconds(2024, 6, 15, 0, 0), 37800},
    };
    for (const auto& c : cases) {
        const auto zone = pf::TimeZone::named(c.zone);
        ASSERT_TRUE(zone) << c.zone;
        EXPECT_EQ(zone->identifier(), c.zone);
        EXPECT_EQ(zone->offsetAt(pf::Date::fromUnix(c.moment)), c.offset) << c.zone << " at " << c.moment;
    }
    EXPECT_FALSE(pf::TimeZone::named("Mars/Olympus_Mons"));
    EXPECT_FALSE(pf::TimeZone::named(""));
    EXPECT_EQ(pf::TimeZone::fixed(19800).offsetAt(pf::Date::fromUnix(utcSeconds(2024, 1, 1, 0, 0))), 19800);
    // The sign belongs to the whole offset: 34200 seconds are 9 h 30 min, whereas rounding the
    // negative hours down would give -10.
    EXPECT_EQ(pf::TimeZone::fixed(-34200).identifier(), "UTC-09:30");
}

// Wall-clock times as the zone's clocks show them, with the moments they name.
TEST(TimeZone, WallClockTimesInRepeatedAndSkippedHours)
{
    // An empty moments list marks a skipped time, and afterGap counts only then; its 0 elsewhere
    // is unused. A skipped time is read with the offset from before the gap: Berlin's 02:30 minus
    // 1 h is 01:30 UTC, which the clocks there show as 03:30.
    const struct {
        const char* what;
        const char* zone;
        double wallClock;
        std::vector<double> moments;
        double afterGap;
    } cases[] = {
        {"Berlin ordinary", "Europe/Berlin", utcSeconds(2024, 7, 1, 12, 0), {utcSeconds(2024, 7, 1, 10, 0)}, 0},
        {"Berlin skipped", "Europe/Berlin", utcSeconds(2024, 3, 31, 2, 30), {}, utcSeconds(2024, 3, 31, 1, 30)},
        {"Berlin repeated", "Europe/Berlin", utcSeconds(2024, 10, 27, 2, 30), {utcSeconds(2024, 10, 27, 0, 30), utcSeconds(2024, 10, 27, 1, 30)}, 0},
        {"New York skipped", "America/New_York", utcSeconds(2024, 3, 10, 2, 30), {}, utcSeconds(2024, 3, 10, 7, 30)},
        {"New York repeated", "America/New_York", utcSeconds(2024, 11, 3, 1, 30), {utcSeconds(2024, 11, 3, 5, 30), utcSeconds(2024, 11, 3, 6, 30)}, 0},
        {"New York before the change", "America/New_York", utcSeconds(2024, 11, 3, 0, 59), {utcSeconds(2024, 11, 3, 4, 59)}, 0},
        {"Kathmandu", "Asia/Kathmandu", utcSeconds(2024, 5, 1, 9, 0), {utcSeconds(2024, 5, 1, 3, 15)}, 0},
        {"Lord Howe repeated half hour", "Australia/Lord_Howe", utcSeconds(2024, 4, 7, 1, 45),
         {utcSeconds(2024, 4, 6, 14, 45), utcSeconds(2024, 4, 6, 15, 15)}, 0},
        {"Lord Howe skipped half hour", "Australia/Lord_Howe", utcSeconds(2024, 10, 6, 2, 15), {}, utcSeconds(2024, 10, 5, 15, 45)},
    };
    for (const auto& c : cases) {
        const auto zone = pf::TimeZone::named(c.zone);
        ASSERT_TRUE(zone) << c.what;
        const auto m = zone->momentsOfWallClock(c.wallClock);
        // Stops the test on a different count, because the loop below indexes the answer by the
        // expected size.
        ASSERT_EQ(m.moments.size(), c.moments.size()) << c.what;
        for (size_t k = 0; k < c.moments.size(); ++k)
            EXPECT_DOUBLE_EQ(m.moments[k].unixSeconds(), c.moments[k]) << c.what;
        if (c.moments.empty()) {
            EXPECT_DOUBLE_EQ(m.instantAfterGap.unixSeconds(), c.afterGap) << c.what;
            // Without a period, the single answer for a skipped time is the same instant after the
            // gap.
            EXPECT_DOUBLE_EQ(zone->momentOfWallClock(c.wallClock).unixSeconds(), c.afterGap) << c.what;
        }
    }
}

TEST(TimeZone, ARepeatedTimeTakesTheMomentInsideThePeriod)
{
    const auto berlin = pf::TimeZone::named("Europe/Berlin");
    ASSERT_TRUE(berlin);
    // Clocks show 02:30 twice that night: at 00:30 UTC with the 2 h offset and at 01:30 UTC with
    // the 1 h offset.
    const double wall = utcSeconds(2024, 10, 27, 2, 30);
    const auto first = pf::Date::fromUnix(utcSeconds(2024, 10, 27, 0, 30));
    const auto second = pf::Date::fromUnix(utcSeconds(2024, 10, 27, 1, 30));
    EXPECT_EQ(berlin->momentOfWallClock(wall), first);
    // Only 01:30 UTC lies between 01:00 and 03:00, so the period overrides the usual choice of the
    // earlier moment.
    EXPECT_EQ(berlin->momentOfWallClock(wall, pf::Date::fromUnix(utcSeconds(2024, 10, 27, 1, 0)),
                                        pf::Date::fromUnix(utcSeconds(2024, 10, 27, 3, 0))),
              second);
    EXPECT_EQ(berlin->momentOfWallClock(wall, pf::Date::fromUnix(utcSeconds(2024, 10, 26, 0, 0)),
                                        pf::Date::fromUnix(utcSeconds(2024, 10, 27, 1, 0))),
              first);
    // Both inside: the earlier.
    EXPECT_EQ(berlin->momentOfWallClock(wall, pf::Date::fromUnix(utcSeconds(2024, 10, 26, 0, 0)),
                                        pf::Date::fromUnix(utcSeconds(2024, 10, 28, 0, 0))),
              first);
}

} // namespace
