/*
 * Checks that merging two dictionaries keeps the first's entries unless the second has the same
 * key, without merging nested sections: "s" with x and y becomes just the second's x = 5. Values
 * that are no dictionary count as empty.
 */
#include <gtest/gtest.h>

#include "sdk/core/ZRUtilsDictionary.h"

TEST(ZRUtilsMergeDictionary, TheSecondsEntriesReplaceWholeEntriesOfTheFirst)
{
    using D = pf::Dictionary;
    struct Case {
        pf::Value first, second, expected;
        const char* what;
    };
    const Case cases[] = {
        {D{{"a", 1}, {"s", D{{"x", 1}, {"y", 2}}}}, D{{"s", D{{"x", 5}}}, {"b", 2}},
         D{{"a", 1}, {"b", 2}, {"s", D{{"x", 5}}}}, "a section is replaced as a whole"},
        {pf::Value(), D{{"b", 2}}, D{{"b", 2}}, "nil counts as empty"},
        {D{{"a", 1}}, pf::Value("text"), D{{"a", 1}}, "a second that is no dictionary adds nothing"},
        {pf::Value(3), pf::Value(), D{}, "neither gives an empty dictionary"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ZRUtilsMergeDictionary(c.first, c.second), c.expected) << c.what;
}
