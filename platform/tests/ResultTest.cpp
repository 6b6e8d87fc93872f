/*
 * Tests how pf::Result and pf::Status carry values and errors, with PF_TRY as the early return.
 * Small helpers chain parsing and an evenness check, and the tests compare the value, the error
 * text and the steps reached before a failure. A death test then covers access to the value of a
 * failed Result.
 */
#include "platform/Result.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using pf::Error;
using pf::Result;
using pf::Status;

namespace {

Result<int> parsePositive(const std::string& text)
{
    // The empty check is needed because find_first_not_of also returns npos for empty text, and
    // stoi would then throw. A sign or space counts as a non-digit, so "-4" is refused.
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos)
        return Error::withMessage("not a number: " + text);
    return std::stoi(text);
}

Status checkEven(int n)
{
    if (n % 2)
        return Error{EINVAL, "odd"};
    return {};
}

// Holds the steps of the latest doubledEven call only, since each call clears it first.
std::vector<std::string> gSteps;

// Doubles an even number; every failure on the way is passed up unchanged.
Result<int> doubledEven(const std::string& text)
{
    gSteps.clear();
    const int n = PF_TRY(parsePositive(text));
    gSteps.push_back("parsed");
    PF_TRY(checkEven(n));
    gSteps.push_back("checked");
    return 2 * n;
}

Status allEven(const std::vector<std::string>& texts)
{
    // The inner PF_TRY yields the int and the outer one checks the Status. Either returns at once,
    // so the earliest bad element decides the error.
    for (const std::string& t : texts)
        PF_TRY(checkEven(PF_TRY(parsePositive(t))));
    return {};
}

Result<std::unique_ptr<int>> boxed(int v) { return std::make_unique<int>(v); }

Result<int> unboxed(int v)
{
    std::unique_ptr<int> p = PF_TRY(boxed(v)); // move-only values are moved out
    return *p + 1;
}

} // namespace

TEST(Result, TryPassesTheFirstFailureUpAndYieldsValues)
{
    struct Case {
        const char* text;
        bool ok;
        int value;
        const char* error;
        std::vector<std::string> steps;
    };
    const Case cases[] = {
        {"21", false, 0, "odd", {"parsed"}},
        {"20", true, 40, "", {"parsed", "checked"}},
        {"x1", false, 0, "not a number: x1", {}},
    };
    for (const Case& c : cases) {
        auto r = doubledEven(c.text);
        ASSERT_EQ(r.ok(), c.ok) << c.text;
        if (c.ok)
            EXPECT_EQ(*r, c.value);
        else
            EXPECT_EQ(r.errorMessage(), c.error);
        EXPECT_EQ(gSteps, c.steps) << c.text;
    }
    EXPECT_EQ(doubledEven("21").error().code, EINVAL);

    EXPECT_TRUE(allEven({"2", "4"}));
    EXPECT_EQ(allEven({"2", "3", "x"}).errorMessage(), "odd");
    EXPECT_EQ(allEven({"2", "x", "3"}).errorMessage(), "not a number: x");
    EXPECT_EQ(unboxed(41).valueOr(0), 42);
}

TEST(ResultDeathTest, TheValueOfAFailedResultEndsTheProcessWithItsError)
{
    // The threadsafe style runs each death statement in a freshly executed child process, so the
    // failed object stays usable here.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    Result<std::string> failed = Error::withMessage("disk full");
    EXPECT_EQ(failed.valueOr("fallback"), "fallback");
    EXPECT_DEATH((void)failed.value(), "value of a failed Result: disk full");
    EXPECT_DEATH((void)failed->size(), "disk full");
    EXPECT_DEATH((void)*Result<int>(Error::withMessage("gone")), "gone");
}
