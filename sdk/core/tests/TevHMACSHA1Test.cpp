/*
 * Checks the HMAC-SHA1 functions against published digests and checks that the way a message is
 * cut up does not change its digest. The hmac helper runs the whole sequence of Initialize,
 * SetKey, Update and Finalize on a context of its own and returns the digest as lowercase hex, the
 * form in which the expected values are written. The same vectors serve both the whole-message
 * test and the piecewise one.
 */
#include "sdk/core/TevHMACSHA1.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string hex(const std::uint8_t* p, std::size_t n)
{
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < n; ++i) {
        // High half first, so 0x0b gives "0b".
        out += digits[p[i] >> 4];
        out += digits[p[i] & 15];
    }
    return out;
}

std::string hmac(const std::vector<std::uint8_t>& key, const std::string& message, std::size_t pieceSize = 0)
{
    TevHMACSHA1Context context;
    TevHMACSHA1Initialize(&context);
    TevHMACSHA1SetKey(&context, key.data(), key.size());
    // A pieceSize of 0 means one single Update. Otherwise the last piece is cut to what remains:
    // "Hi There" in pieces of 3 goes in as 3, 3 and 2 bytes. An empty message in pieces makes no
    // Update call.
    if (pieceSize == 0) {
        TevHMACSHA1Update(&context, message.data(), message.size());
    } else {
        for (std::size_t at = 0; at < message.size(); at += pieceSize)
            TevHMACSHA1Update(&context, message.data() + at, std::min(pieceSize, message.size() - at));
    }
    std::uint8_t digest[kTevHMACSHA1DigestLength];
    TevHMACSHA1Finalize(&context, digest);
    return hex(digest, sizeof digest);
}

std::vector<std::uint8_t> bytes(std::size_t n, std::uint8_t value)
{
    return std::vector<std::uint8_t>(n, value);
}

std::vector<std::uint8_t> text(const std::string& s)
{
    return {s.begin(), s.end()};
}

struct Vector {
    std::vector<std::uint8_t> key;
    std::string message;
    const char* digest;
};

std::vector<Vector> rfc2202()
{
    // The bytes 0x01 to 0x19 in rising order.
    std::vector<std::uint8_t> key4;
    for (int i = 1; i <= 25; ++i)
        key4.push_back(std::uint8_t(i));
    // The 80-byte keys are longer than SHA-1's 64-byte block, so HMAC uses their hash in place of
    // the key itself.
    return {
        {bytes(20, 0x0b), "Hi There", "b617318655057264e28bc0b6fb378c8ef146be00"},
        {text("Jefe"), "what do ya want for nothing?", "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79"},
        {bytes(20, 0xaa), std::string(50, '\xdd'), "125d7342b9ac11cd91a39af48aa17b4f63f175d3"},
        {key4, std::string(50, '\xcd'), "4c9007f4026250c6bc8414f9bf50c86c2d7235da"},
        {bytes(20, 0x0c), "Test With Truncation", "4c1a03424b55e07fe7f27be1d58bb9324a9a5a04"},
        {bytes(80, 0xaa), "Test Using Larger Than Block-Size Key - Hash Key First",
         "aa4ae5e15272d00e95705637ce8a3b55ed402112"},
        {bytes(80, 0xaa), "Test Using Larger Than Block-Size Key and Larger Than One Block-Size Data",
         "e8e99d0f45237d786d6bbaa7965c7808bbff1a91"},
    };
}

TEST(TevHMACSHA1, Rfc2202Vectors)
{
    for (const Vector& v : rfc2202())
        EXPECT_EQ(hmac(v.key, v.message), v.digest) << v.message;
}

TEST(TevHMACSHA1, MessageInPiecesGivesTheSameDigest)
{
    // Sizes on both sides of the 64-byte block. Only the last message, 73 bytes long, is split by
    // the three large sizes, for example into 63 and 10 bytes; the shorter ones then arrive as one
    // piece.
    for (const Vector& v : rfc2202())
        for (std::size_t piece : {1u, 3u, 63u, 64u, 65u})
            EXPECT_EQ(hmac(v.key, v.message, piece), v.digest) << v.message << " in pieces of " << piece;
}

TEST(TevHMACSHA1, EmptyKeyAndMessage)
{
    // HMAC-SHA1 with an empty key of an empty message.
    EXPECT_EQ(hmac({}, ""), "fbdb1d1b18aa6c08324b7d64b71fb76370690e1d");
    // Without SetKey the key is empty.
    TevHMACSHA1Context context;
    TevHMACSHA1Initialize(&context);
    std::uint8_t digest[kTevHMACSHA1DigestLength];
    TevHMACSHA1Finalize(&context, digest);
    EXPECT_EQ(hex(digest, sizeof digest), "fbdb1d1b18aa6c08324b7d64b71fb76370690e1d");
}

TEST(TevHMACSHA1, LongMessageCrossingManyBlocks)
{
    // Known value: HMAC-SHA1, key "key", of "The quick brown fox jumps over the lazy dog".
    EXPECT_EQ(hmac(text("key"), "The quick brown fox jumps over the lazy dog"),
              "de7c9b85b8b78aa6bc8a7a36f70a90701c9db4d9");
    // A message of exactly 55, 56 and 64 bytes exercises the padding edges; pieces must agree.
    for (std::size_t n : {55u, 56u, 64u, 119u, 120u, 1000u}) {
        // SHA-1 padding needs at least 9 bytes: 55 + 9 fills a block exactly, and 56 spills into
        // another. 119 and 120 are the same edge one block later. The key block that HMAC puts in
        // front is 64 bytes and does not shift it. As 7 does not divide 64, pieces straddle the
        // block borders.
        const std::string message(n, 'x');
        EXPECT_EQ(hmac(text("k"), message), hmac(text("k"), message, 7)) << n;
    }
}

} // namespace
