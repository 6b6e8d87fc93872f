/*
 * Compares digests and keyed digests (HMAC) with known answers, all as hex text. Tables of
 * published vectors exercise the one-shot calls; other checks feed update in pieces and read the
 * result with finish, which yields a digest once per object. The last test writes generated bytes
 * to a temporary file and sets the incremental digest against what sha1sum and sha256sum print for
 * it, so it needs both commands and a writable /tmp.
 */
#include "platform/Digest.h"

#include "platform/testing/TestHelpers.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

std::string hexOf(std::vector<std::uint8_t> d) { return pf::Digest::hex(d); }

} // namespace

TEST(Digest, PublishedVectors)
{
    // FIPS 180-2 examples, and the one-million-'a' message in pieces.
    struct Case {
        pf::DigestAlgorithm algorithm;
        std::string message;
        const char* expected;
    };
    const Case cases[] = {
        {pf::DigestAlgorithm::Sha1, "abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {pf::DigestAlgorithm::Sha1, "", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {pf::DigestAlgorithm::Sha1, "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
        {pf::DigestAlgorithm::Sha256, "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {pf::DigestAlgorithm::Sha256, "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {pf::DigestAlgorithm::Sha256, "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(hexOf(pf::Digest::of(c.algorithm, c.message)), c.expected) << c.message;
        EXPECT_EQ(pf::Digest::of(c.algorithm, c.message).size(), pf::digestLength(c.algorithm));
    }

    pf::Digest sha1(pf::DigestAlgorithm::Sha1), sha256(pf::DigestAlgorithm::Sha256);
    const std::string piece(1000, 'a');
    // A thousand pieces of 1000 bytes make the million. Since 1000 is 15 * 64 + 40, pieces end
    // inside a block and the object must carry the rest over to the next update.
    for (int i = 0; i < 1000; ++i) {
        sha1.update(piece);
        sha256.update(piece);
    }
    EXPECT_EQ(hexOf(sha1.finish()), "34aa973cd4c4daa4f61eeb2bdbad27316534016f");
    EXPECT_EQ(hexOf(sha256.finish()), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

TEST(Digest, SpentObjectAnswersNothingMore)
{
    pf::Digest d(pf::DigestAlgorithm::Sha256);
    d.update("abc");
    EXPECT_EQ(d.finish().size(), 32u);
    // The first finish spent the object, so this update must have no effect and the second finish
    // gives an empty vector, not a digest of "more".
    d.update("more");
    EXPECT_TRUE(d.finish().empty());
}

TEST(Hmac, Rfc2202AndRfc4231Vectors)
{
    struct Case {
        pf::DigestAlgorithm algorithm;
        std::string key;
        std::string message;
        const char* expected;
    };
    const Case cases[] = {
        // RFC 2202, HMAC-SHA-1 cases 1, 2, 3 and 6 (a key longer than the block).
        {pf::DigestAlgorithm::Sha1, std::string(20, '\x0b'), "Hi There", "b617318655057264e28bc0b6fb378c8ef146be00"},
        {pf::DigestAlgorithm::Sha1, "Jefe", "what do ya want for nothing?", "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79"},
        {pf::DigestAlgorithm::Sha1, std::string(20, '\xaa'), std::string(50, '\xdd'),
         "125d7342b9ac11cd91a39af48aa17b4f63f175d3"},
        {pf::DigestAlgorithm::Sha1, std::string(80, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First",
         "aa4ae5e15272d00e95705637ce8a3b55ed402112"},
        // RFC 4231, HMAC-SHA-256 cases 1 and 2.
        {pf::DigestAlgorithm::Sha256, std::string(20, '\x0b'), "Hi There",
         "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
        {pf::DigestAlgorithm::Sha256, "Jefe", "what do ya want for nothing?",
         "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
        // An empty key and message.
        {pf::DigestAlgorithm::Sha1, "", "", "fbdb1d1b18aa6c08324b7d64b71fb76370690e1d"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(hexOf(pf::Hmac::of(c.algorithm, c.key, c.message)), c.expected) << c.message;

    // In pieces, the same code.
    pf::Hmac h(pf::DigestAlgorithm::Sha1, "Jefe", 4);
    for (char ch : std::string("what do ya want for nothing?"))
        h.update(&ch, 1);
    EXPECT_EQ(hexOf(h.finish()), "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79");
}

TEST(Digest, MatchesTheSystemsChecksumTools)
{
    // Lengths around the 64-byte block and its padding, fed in uneven pieces as reads deliver them.
    char dirTemplate[] = "/tmp/lumio-digest-XXXXXX";
    ASSERT_NE(::mkdtemp(dirTemplate), nullptr);
    const std::string dir = dirTemplate;
    // Padding adds at least one byte and an 8-byte length: 55 + 1 + 8 = 64 still fills one block,
    // while 56 spills into a second. Length 0 runs finish with no update at all.
    for (std::size_t n : {std::size_t(0), std::size_t(3), std::size_t(55), std::size_t(56), std::size_t(64),
                          std::size_t(1000), std::size_t(3 * 1024 * 1024 + 7)}) {
        std::string bytes(n, '\0');
        // Seeded from the length alone, so a failing case repeats with the same bytes. Unsigned
        // arithmetic wraps, and length 0 starts from 1.
        std::uint32_t x = std::uint32_t(n) * 2654435761u + 1;
        for (char& c : bytes) {
            x = x * 1103515245u + 12345u;
            // The top byte is taken because the low bits of such a generator repeat after short
            // cycles.
            c = char(x >> 24);
        }
        const std::string path = dir + "/f";
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before a tool reads it.
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
        for (auto [algorithm, tool] : {std::pair{pf::DigestAlgorithm::Sha1, "sha1sum"},
                                       std::pair{pf::DigestAlgorithm::Sha256, "sha256sum"}}) {
            pf::Digest d(algorithm);
            // For 1000 bytes the pieces are 777 and 223; min keeps the last one within the buffer.
            for (std::size_t at = 0; at < bytes.size(); at += 777)
                d.update(bytes.data() + at, std::min<std::size_t>(777, bytes.size() - at));
            // The tool prints the hex digest first and the file name after it, so two characters
            // per digest byte are kept: 40 or 64.
            const std::string theirs = pf::testing::commandOutput(std::string(tool) + " '" + path + "'")
                                           .substr(0, 2 * pf::digestLength(algorithm));
            EXPECT_EQ(hexOf(d.finish()), theirs) << tool << " " << n;
        }
    }
    std::filesystem::remove_all(dir);
}
