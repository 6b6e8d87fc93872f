/*
 * Checks that TevJSON writes property values as JSON text, reads them back unchanged and answers
 * an error for whatever JSON does not allow. Fixed tables cover the known edges of numbers,
 * escapes and UTF-8, and a randomised test then feeds altered text through the same decode, write
 * and decode path. Two tests switch the process-wide numeric locale to one with a decimal comma
 * and put a locale back before their assertions, since an ASSERT that fails leaves the test at
 * once.
 */
#include "sdk/core/TevJSON.h"

#include <gtest/gtest.h>

#include <clocale>
#include <random>
#include <string>

namespace {

TEST(TevJSON, WritesDictionaryWithEscapesAndLocaleFreeNumbers)
{
    // A locale with a decimal comma must not change the text.
    const char* old = std::setlocale(LC_NUMERIC, nullptr);
    // Copied, because the next setlocale call may overwrite the string this pointer refers to.
    std::string saved = old ? old : "C";
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");

    pf::Dictionary inner{{"id", pf::Value(42)}, {"show", pf::Value(true)}};
    pf::Dictionary dict{
        {"b", pf::Value(1.5)},
        {"a", pf::Value("say \"hi\"\\\n\t\x01 \xE2\x80\xA8 caf\xC3\xA9")},
        {"c", pf::Value(pf::Array{pf::Value(), pf::Value(false), pf::Value(-7)})},
        {"d", pf::Value(inner)},
    };
    auto json = TevJSON::jsonRepresentationWithDictionary(dict);
    // Restored before the first ASSERT, so that a failure cannot leave the other locale to later
    // tests.
    std::setlocale(LC_NUMERIC, saved.c_str());
    ASSERT_TRUE(json.ok()) << json.errorMessage();
    EXPECT_EQ(*json, "{\"a\":\"say \\\"hi\\\"\\\\\\n\\t\\u0001 \\u2028 caf\xC3\xA9\",\"b\":1.5,"
                     "\"c\":[null,false,-7],\"d\":{\"id\":42,\"show\":true}}");

    auto back = TevJSON::decodeString(*json);
    ASSERT_TRUE(back.ok()) << back.errorMessage();
    EXPECT_EQ(*back, pf::Value(dict));
}

TEST(TevJSON, WritesNumbersAndStrings)
{
    // Both ends of the 64-bit range; a detour through double, exact only up to 2^53, would change
    // the digits. The smallest value is written as a subtraction because 9223372036854775808 does
    // not fit in a long long.
    EXPECT_EQ(TevJSON::jsonRepresentationWithNumber(std::uint64_t(18446744073709551615ull)), "18446744073709551615");
    EXPECT_EQ(TevJSON::jsonRepresentationWithNumber(std::int64_t(-9223372036854775807ll - 1)),
              "-9223372036854775808");
    EXPECT_EQ(TevJSON::jsonRepresentationWithNumber(0.1).value(), "0.1");
    EXPECT_FALSE(TevJSON::jsonRepresentationWithNumber(std::numeric_limits<double>::infinity()).ok());
    EXPECT_FALSE(TevJSON::jsonRepresentationWithNumber(std::nan("")).ok());
    // Neither the slashes nor the UTF-8 letters are escaped.
    EXPECT_EQ(TevJSON::jsonRepresentationWithString("/Users/a b/\xE5\x86\x99.jpg").value(),
              "\"/Users/a b/\xE5\x86\x99.jpg\"");
}

TEST(TevJSON, RefusesValuesJsonCannotCarry)
{
    // Raw bytes, a date, broken UTF-8 as a value and as a key, and a NaN inside an array: the
    // check has to reach keys and nested values, not just the outermost one.
    const pf::Value cases[] = {
        pf::Value(pf::Data{1, 2}),
        pf::Value(pf::Date{0}),
        pf::Value(std::string("\xFF\xFE")),
        pf::Value(pf::Dictionary{{"\xC0", pf::Value(1)}}),
        pf::Value(pf::Array{pf::Value(std::numeric_limits<double>::quiet_NaN())}),
    };
    for (const pf::Value& v : cases)
        EXPECT_FALSE(TevJSON::jsonRepresentationWithValue(v).ok()) << v.description();
}

TEST(TevJSON, DecodesValidText)
{
    struct Case {
        std::string text;
        pf::Value expected;
    };
    const Case cases[] = {
        {"{\"status\":\"OK\",\"results\":[]}",
         pf::Value(pf::Dictionary{{"status", pf::Value("OK")}, {"results", pf::Value(pf::Array{})}})},
        {" [1, -0, 2.5e1, 1E-2, 9223372036854775807, 9223372036854775808] ",
         pf::Value(pf::Array{pf::Value(1), pf::Value(0), pf::Value(25.0), pf::Value(0.01),
                             pf::Value(9223372036854775807ll), pf::Value(9223372036854775808.0)})},
        {"\"\\u00e9\\ud83d\\ude00\\/\"", pf::Value("\xC3\xA9\xF0\x9F\x98\x80/")},
        {"true", pf::Value(true)},
        {"null", pf::Value()},
        {"\xEF\xBB\xBF{}", pf::Value(pf::Dictionary{})},
        {"{\"a\":1,\"a\":2}", pf::Value(pf::Dictionary{{"a", pf::Value(2)}})},
        {"1e-400", pf::Value(0.0)},
        // Underflow reads as 0 however it is spelt.
        {"0." + std::string(400, '0') + "1e+50", pf::Value(0.0)},
        {"-" + std::string(400, '0').insert(0, "0.") + "1", pf::Value(-0.0)},
        {"0." + std::string(400, '0') + "1e400", pf::Value(0.1)},
    };
    for (const Case& c : cases) {
        auto v = TevJSON::decodeString(c.text);
        ASSERT_TRUE(v.ok()) << c.text << ": " << v.errorMessage();
        EXPECT_EQ(*v, c.expected) << c.text;
    }
    // Locale-independent reading.
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    auto v = TevJSON::decodeString("3.25");
    std::setlocale(LC_NUMERIC, "C");
    ASSERT_TRUE(v.ok());
    EXPECT_DOUBLE_EQ(v->realValue(), 3.25);
}

TEST(TevJSON, DamagedInputAnswersAnError)
{
    // Among these are surrogates without their partner, as escapes and as the UTF-8 bytes ED A0
    // 80, number forms that C accepts but JSON does not, such as "+1" and ".5", and text after a
    // complete value.
    const char* cases[] = {
        "",
        "   ",
        "{",
        "}",
        "[1,]",
        "[1 2]",
        "{\"a\" 1}",
        "{\"a\":}",
        "{a:1}",
        "{\"a\":1,}",
        "\"unterminated",
        "\"bad \\x escape\"",
        "\"\\u12\"",
        "\"\\ud800\"",
        "\"\\udc00\"",
        "\"\\ud800\\u0041\"",
        "\"tab\tinside\"",
        "\"\xFF\"",
        "\"\xC3\"",
        "\"\xED\xA0\x80\"",
        "01",
        "-",
        "1.",
        ".5",
        "1e",
        "+1",
        "1e400",
        "NaN",
        "Infinity",
        "tru",
        "nul",
        "[] []",
        "{\"a\":1} x",
    };
    for (const char* text : cases) {
        auto v = TevJSON::decodeString(text);
        EXPECT_FALSE(v.ok()) << "accepted: " << text;
        // Only a refusal has a message to look at; it must mention the offset.
        if (!v.ok()) {
            EXPECT_NE(v.errorMessage().find("offset"), std::string::npos) << v.errorMessage();
        }
    }
    // Overflow is damage whatever its spelling: a negative exponent too small to
    // bring the value back into range, or no exponent at all.
    const std::string overflowing[] = {
        "1" + std::string(400, '0') + "e-1",
        "-1" + std::string(400, '0') + "e-1",
        "[1" + std::string(400, '0') + ".5]",
        "1" + std::string(400, '0') + "e-70",
        "0.5e309",
    };
    // The limit of a double is about 1.8e308. A 1 with 400 zeros and e-1 is still 1e399, with e-70
    // still 1e330, and 0.5e309 is 5e308.
    for (const std::string& text : overflowing) {
        auto v = TevJSON::decodeString(text);
        EXPECT_FALSE(v.ok()) << "accepted: " << text.substr(0, 12) << "... (" << text.size() << " chars)";
    }
    // Embedded NUL outside a string is damage, too.
    EXPECT_FALSE(TevJSON::decodeString(std::string_view("[1]\0", 4)).ok());
}

TEST(TevJSON, DeepNestingIsRefusedNotOverflowed)
{
    // A decoder that recursed without a limit could exhaust the stack here; the answer must be an
    // ordinary error. A depth of exactly kMaxDepth is still accepted.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    EXPECT_FALSE(TevJSON::decodeString(deep).ok());
    const std::string ok = std::string(TevJSON::kMaxDepth, '[') + std::string(TevJSON::kMaxDepth, ']');
    EXPECT_TRUE(TevJSON::decodeString(ok).ok());
}

TEST(TevJSON, RandomAndMutatedBytesNeverCrash)
{
    const std::string seed = "{\"status\":\"OK\",\"rows\":[{\"e\":[1,2.5,\"\\u00e9\"],\"t\":true,\"n\":null}]}";
    // The fixed seed gives the same texts on every run, so a failure can be repeated.
    std::mt19937 rng(12345);
    int accepted = 0;
    for (int round = 0; round < 20000; ++round) {
        std::string text = seed;
        const int edits = 1 + int(rng() % 4);
        for (int e = 0; e < edits; ++e) {
            // The position may equal the size, which lets an insertion append at the end;
            // replacing and erasing skip that case. An erase running past the end is cut short by
            // std::string.
            const std::size_t at = rng() % (text.size() + 1);
            switch (rng() % 3) {
            case 0:
                if (at < text.size())
                    text[at] = char(rng() % 256);
                break;
            case 1: text.insert(text.begin() + at, char(rng() % 256)); break;
            case 2:
                if (at < text.size())
                    text.erase(at, 1 + rng() % 3);
                break;
            }
        }
        auto v = TevJSON::decodeString(text);
        if (v.ok()) {
            ++accepted;
            // Whatever is accepted writes back and reads back to the same value.
            auto again = TevJSON::jsonRepresentationWithValue(*v);
            ASSERT_TRUE(again.ok()) << text;
            auto reread = TevJSON::decodeString(*again);
            ASSERT_TRUE(reread.ok()) << *again;
            EXPECT_EQ(*reread, *v) << text;
        }
    }
    // At least one altered text has to be refused, so a decoder that accepted everything would
    // fail here.
    EXPECT_LT(accepted, 20000);
}

} // namespace
