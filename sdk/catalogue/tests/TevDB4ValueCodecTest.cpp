/*
 * Round-trips a nested value through the value codec and then feeds the decoder damaged input.
 * Both tests start from the same sample, first intact, then cut short or with bits flipped,
 * followed by random bytes and two hand-built inputs. Refusal shows as an empty result, so a crash
 * or a hang is a failure as well.
 */
#include "sdk/catalogue/TevDB4ValueCodec.h"

#include <gtest/gtest.h>

#include <random>

namespace {

pf::Value sample()
{
    // Mixes nesting with edge values: 1LL << 40 does not fit in 32 bits, the data holds bytes 0
    // and 255, and the text is not plain ASCII.
    return pf::Value(pf::Dictionary {
        {"zrBatchParams", pf::Dictionary {{"exposure", -0.5}, {"on", true}, {"n", 1LL << 40}}},
        {"zrBatchHeaderState", pf::Dictionary {{"exposure", pf::Dictionary {{"zrStateApply", false}}}}},
        {"list", pf::Array {1, "two", 3.5, pf::Value(), pf::Data {0, 255}, pf::Date {123.25}}},
        {"", "empty key"},
        {"utf8", "Tōkyō"},
    });
}

TEST(TevDB4ValueCodec, RoundTripsEveryKindButObjects)
{
    const pf::Value v = sample();
    auto bytes = TevDB4ValueCodec::encode(v);
    ASSERT_TRUE(bytes.has_value());
    auto back = TevDB4ValueCodec::decode(*bytes);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, v);
    // The object sits inside an array, so one unsupported element must make the whole encode fail.
    EXPECT_FALSE(TevDB4ValueCodec::encode(pf::Value(pf::Array {pf::Value(std::make_shared<pf::Object>())})));
}

TEST(TevDB4ValueCodec, DamagedBytesAreRefusedWithoutCrashing)
{
    const pf::Data good = *TevDB4ValueCodec::encode(sample());
    // Every truncation and every single-byte change either decodes or is refused.
    for (std::size_t n = 0; n < good.size(); ++n)
        EXPECT_FALSE(TevDB4ValueCodec::decode(pf::Data(good.begin(), good.begin() + std::ptrdiff_t(n)))) << n;
    // Flips one bit at a time. The result is ignored because a flip inside a number, say, can
    // still give a valid value.
    for (std::size_t i = 0; i < good.size(); ++i)
        for (int bit = 0; bit < 8; ++bit) {
            pf::Data d = good;
            d[i] ^= std::uint8_t(1 << bit);
            (void)TevDB4ValueCodec::decode(d);
        }
    // The fixed seed repeats the same inputs on each run, so a failure can be reproduced.
    std::mt19937 rng(7);
    for (int round = 0; round < 2000; ++round) {
        pf::Data d(rng() % 64);
        for (auto& b : d)
            b = std::uint8_t(rng());
        // Lengths run from 0 to 63, so the first byte may only be set when there is one.
        if (!d.empty())
            d[0] = 0xB1;
        (void)TevDB4ValueCodec::decode(d);
    }
    // A huge declared length is refused, not allocated.
    pf::Data huge {0xB1, std::uint8_t(pf::Value::Type::Array), 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x7f};
    // The eight length bytes are low byte first and read as 0x7fffffffffffffff, with no elements
    // behind them.
    EXPECT_FALSE(TevDB4ValueCodec::decode(huge));
    // Deep nesting is refused.
    pf::Data deep {0xB1};
    for (int i = 0; i < 100; ++i) {
        // Each level is a type byte and an eight-byte count of 1, so 100 levels take 900 bytes.
        deep.push_back(std::uint8_t(pf::Value::Type::Array));
        for (int k = 0; k < 8; ++k)
            deep.push_back(k == 0 ? 1 : 0);
    }
    deep.push_back(0);
    EXPECT_FALSE(TevDB4ValueCodec::decode(deep));
}

} // namespace
