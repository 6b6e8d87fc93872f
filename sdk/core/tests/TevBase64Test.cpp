#include "sdk/core/TevBase64.h"

#include <gtest/gtest.h>

// RFC 4648 test vectors in both alphabets, and text an encoder never makes.
TEST(TevBase64, VectorsAndStrictDecoding)
{
    struct Case {
        std::string plain, standard;
    };
    for (const Case& c : std::vector<Case>{{"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"},
                                          {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}}) {
        const pf::Data bytes(c.plain.begin(), c.plain.end());
        EXPECT_EQ(TevBase64::encode(bytes), c.standard);
        EXPECT_EQ(TevBase64::decode(c.standard), bytes) << c.standard;
    }
    const pf::Data high{0xFB, 0xFF, 0xBF, 0xFE};
    EXPECT_EQ(TevBase64::encode(high), "+/+//g==");
    EXPECT_EQ(TevBase64::encode(high, true), "-_-__g==");
    EXPECT_EQ(TevBase64::decode("-_-__g==", true), high);
    EXPECT_EQ(TevBase64::decode("-_-__g", true), high); // padding may be left off
    for (const char* bad : {"-_-__g==", "Zm9v\n", "Zg=", "Z", "Zh==", "Zm9v===", "Zm=9"})
        EXPECT_FALSE(TevBase64::decode(bad).has_value()) << bad;
    // The published signing key decodes to 20 bytes and encodes back to itself.
    auto key = TevBase64::decode("vNIXE0xscrmjlyV-12Nj_BvUPaw=", true);
    ASSERT_TRUE(key);
    EXPECT_EQ(key->size(), 20u);
    EXPECT_EQ(TevBase64::encode(*key, true), "vNIXE0xscrmjlyV-12Nj_BvUPaw=");
}
