/*
 * Pins down how a value holding nil, numbers, text, containers or object references converts,
 * compares and copies, and how dates map to Unix time.
 */
#include "platform/Value.h"

#include <gtest/gtest.h>

namespace {

struct Thing : pf::Object {
    std::string className() const override { return "Thing"; }
};

TEST(Value, TypedGettersTellAbsentFromZero)
{
    pf::Value nil;
    EXPECT_FALSE(nil.toInteger().has_value());
    EXPECT_FALSE(nil.toBool().has_value());
    pf::Value zero(0);
    ASSERT_TRUE(zero.toInteger().has_value());
    EXPECT_EQ(*zero.toInteger(), 0);
    EXPECT_EQ(*zero.toBool(), false);
    // The value's own getter does not parse text, unlike integerForKey in the defaults.
    EXPECT_FALSE(pf::Value("0").toInteger().has_value());
}

TEST(Value, NumbersCompareAcrossKinds)
{
    EXPECT_EQ(pf::Value(3), pf::Value(3.0));
    EXPECT_NE(pf::Value(3), pf::Value(3.5));
    // Booleans stay a kind of their own, although 3 equals 3.0.
    EXPECT_NE(pf::Value(1), pf::Value(true));
    EXPECT_EQ(*pf::Value(2.9).toInteger(), 2);
    // Too large for a 64-bit integer, so there is no answer instead of an overflowing cast.
    EXPECT_FALSE(pf::Value(1e300).toInteger().has_value());
}

TEST(Value, DictionaryLookupAndDeepCopy)
{
    pf::Dictionary d{{"a", 1}, {"b", pf::Array{pf::Value("x"), pf::Value(2.5)}}};
    pf::Value v(d);
    EXPECT_EQ(v["a"].integerValue(), 1);
    EXPECT_TRUE(v["missing"].isNil());
    EXPECT_TRUE(pf::Value(5)["a"].isNil());
    pf::Value copy = v;
    // Changing the copy must leave v at 1.
    copy.mutableDictionary()["a"] = 2;
    EXPECT_EQ(v["a"].integerValue(), 1);
    EXPECT_NE(v, copy);
}

TEST(Value, ObjectReferencesShareIdentity)
{
    auto t = std::make_shared<Thing>();
    pf::Value a(t), b(t), c(std::make_shared<Thing>());
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    EXPECT_EQ(a.objectAs<Thing>(), t);
    EXPECT_EQ(a.description(), "<Thing>");
    EXPECT_TRUE(pf::Value(std::shared_ptr<Thing>()).isNil());
}

TEST(Date, UnixConversionRoundTrips)
{
    // 978307200 is 2001-01-01 00:00 UTC in Unix time, the reference date.
    auto d = pf::Date::fromUnix(978307200.0);
    EXPECT_DOUBLE_EQ(d.secondsSinceReferenceDate, 0.0);
    EXPECT_DOUBLE_EQ(pf::Date{12.5}.unixSeconds(), 978307212.5);
}

} // namespace
