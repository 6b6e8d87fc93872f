/*
 * Encoding goes byte by byte: a two-byte letter gives two escapes, a NUL does not end the text,
 * and a percent sign is escaped even where it already begins an escape.
 */
#include "sdk/core/TevPercentEncoding.h"

#include <gtest/gtest.h>

TEST(TevPercentEncoding, OnlyTheUnreservedCharactersStandAsTheyAre)
{
    struct Case {
        std::string text, encoded;
    };
    const Case cases[] = {
        {"", ""},
        {"AZaz09-._~", "AZaz09-._~"},
        {"a b+c", "a%20b%2Bc"},
        {"m-4711&uuid=x/y?z#", "m-4711%26uuid%3Dx%2Fy%3Fz%23"},
        {"é", "%C3%A9"},
        {std::string("\0\x7F\xFF", 3), "%00%7F%FF"},
        {"%41", "%2541"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TevPercentEncoded(c.text), c.encoded) << c.text;
}
