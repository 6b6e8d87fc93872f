/*
 * Holds the platform's calendar arithmetic to known answers: a date to a signed day count with
 * 1970-01-01 as 0, the count back to a date, and the length of a month.
 */
#include "platform/CivilDate.h"

#include <gtest/gtest.h>

TEST(CivilDate, DayNumbersBothWays)
{
    struct Case {
        std::int64_t year;
        unsigned month, day;
        std::int64_t days;
    };
    // Day numbers as Python's datetime counts them.
    const Case cases[] = {
        {1, 1, 1, -719162},      {1600, 2, 29, -135081}, {1900, 3, 1, -25508},  {1969, 12, 31, -1},
        {1970, 1, 1, 0},         {2000, 2, 29, 11016},   {2024, 12, 31, 20088}, {9999, 12, 31, 2932896},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(pf::daysFromCivil(c.year, c.month, c.day), c.days) << c.year << "-" << c.month << "-" << c.day;
        const pf::CivilDate back = pf::civilFromDays(c.days);
        EXPECT_EQ(back.year, c.year);
        EXPECT_EQ(back.month, c.month);
        EXPECT_EQ(back.day, c.day);
    }
    // A day past the month's end counts on into the next month.
    EXPECT_EQ(pf::daysFromCivil(2021, 1, 32), pf::daysFromCivil(2021, 2, 1));
    // 2023 is no leap year, so day 29 of February is one past the end and equals 1 March.
    EXPECT_EQ(pf::daysFromCivil(2023, 2, 29), pf::daysFromCivil(2023, 3, 1));
}

TEST(CivilDate, MonthLengthsFollowTheLeapYearRule)
{
    const struct {
        std::int64_t year;
        unsigned month, days;
    } cases[] = {{1900, 2, 28}, {2000, 2, 29}, {2023, 2, 28}, {2024, 2, 29}, {2024, 4, 30}, {2024, 12, 31}};
    // 1900 divides by 100 but not by 400 and keeps 28 days in February; 2000 divides by 400 and
    // gets 29.
    for (const auto& c : cases)
        EXPECT_EQ(pf::daysInMonth(c.year, c.month), c.days) << c.year << "-" << c.month;
}
