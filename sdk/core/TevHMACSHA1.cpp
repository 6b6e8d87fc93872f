#include "sdk/core/TevHMACSHA1.h"

#include <cstring>

namespace {

std::uint32_t rotl(std::uint32_t v, int n)
{
    return (v << n) | (v >> (32 - n));
}

void sha1Init(TevSHA1State& s)
{
    s.h[0] = 0x67452301u;
    s.h[1] = 0xEFCDAB89u;
    s.h[2] = 0x98BADCFEu;
    s.h[3] = 0x10325476u;
    s.h[4] = 0xC3D2E1F0u;
    s.length = 0;
    s.blockUsed = 0;
}

void sha1Block(TevSHA1State& s, const std::uint8_t* p)
{
    std::uint32_t w[80];
    for (int i = 0; i < 16; ++i)
        w[i] = (std::uint32_t(p[4 * i]) << 24) | (std::uint32_t(p[4 * i + 1]) << 16) |
               (std::uint32_t(p[4 * i + 2]) << 8) | std::uint32_t(p[4 * i + 3]);
    for (int i = 16; i < 80; ++i)
        w[i] = rotl(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
    std::uint32_t a = s.h[0], b = s.h[1], c = s.h[2], d = s.h[3], e = s.h[4];
    for (int i = 0; i < 80; ++i) {
        std::uint32_t f, k;
        if (i < 20) {
            f = (b & c) | (~b & d);
            k = 0x5A827999u;
        } else if (i < 40) {
            f = b ^ c ^ d;
            k = 0x6ED9EBA1u;
        } else if (i < 60) {
            f = (b & c) | (b & d) | (c & d);
            k = 0x8F1BBCDCu;
        } else {
            f = b ^ c ^ d;
            k = 0xCA62C1D6u;
        }
        std::uint32_t t = rotl(a, 5) + f + e + k + w[i];
        e = d;
        d = c;
        c = rotl(b, 30);
        b = a;
        a = t;
    }
    s.h[0] += a;
    s.h[1] += b;
    s.h[2] += c;
    s.h[3] += d;
    s.h[4] += e;
}

void sha1Update(TevSHA1State& s, const std::uint8_t* p, std::size_t n)
{
    s.length += n;
    while (n > 0) {
        std::size_t take = 64 - s.blockUsed;
        if (take > n)
            take = n;
        std::memcpy(s.block + s.blockUsed, p, take);
        s.blockUsed += take;
        p += take;
        n -= take;
        if (s.blockUsed == 64) {
            sha1Block(s, s.block);
            s.blockUsed = 0;
        }
    }
}

void sha1Final(TevSHA1State& s, std::uint8_t out[20])
{
    const std::uint64_t bits = s.length * 8;
    const std::uint8_t one = 0x80;
    const std::uint8_t zero = 0;
    sha1Update(s, &one, 1);
    while (s.blockUsed != 56)
        sha1Update(s, &zero, 1);
    std::uint8_t len[8];
    for (int i = 0; i < 8; ++i)
        len[i] = std::uint8_t(bits >> (56 - 8 * i));
    sha1Update(s, len, 8);
    for (int i = 0; i < 5; ++i) {
        out[4 * i] = std::uint8_t(s.h[i] >> 24);
        out[4 * i + 1] = std::uint8_t(s.h[i] >> 16);
        out[4 * i + 2] = std::uint8_t(s.h[i] >> 8);
        out[4 * i + 3] = std::uint8_t(s.h[i]);
    }
}

void wipe(void* p, std::size_t n)
{
    volatile std::uint8_t* v = static_cast<volatile std::uint8_t*>(p);
    while (n--)
        *v++ = 0;
}

} // namespace

void TevHMACSHA1Initialize(TevHMACSHA1Context* context)
{
    if (!context)
        return;
    wipe(context, sizeof *context);
    sha1Init(context->inner);
    context->keyed = false;
}

void TevHMACSHA1SetKey(TevHMACSHA1Context* context, const void* key, std::size_t length)
{
    if (!context)
        return;
    std::uint8_t block[64] = {};
    if (key && length > 64) {
        TevSHA1State s;
        sha1Init(s);
        sha1Update(s, static_cast<const std::uint8_t*>(key), length);
        sha1Final(s, block);
        wipe(&s, sizeof s);
    } else if (key && length > 0) {
        std::memcpy(block, key, length);
    }
    std::uint8_t innerPad[64];
    for (int i = 0; i < 64; ++i) {
        innerPad[i] = block[i] ^ 0x36;
        context->outerKeyPad[i] = block[i] ^ 0x5c;
    }
    sha1Init(context->inner);
    sha1Update(context->inner, innerPad, 64);
    context->keyed = true;
    wipe(block, sizeof block);
    wipe(innerPad, sizeof innerPad);
}

void TevHMACSHA1Update(TevHMACSHA1Context* context, const void* data, std::size_t length)
{
    if (!context)
        return;
    if (!context->keyed)
        TevHMACSHA1SetKey(context, nullptr, 0);
    if (data && length > 0)
        sha1Update(context->inner, static_cast<const std::uint8_t*>(data), length);
}

void TevHMACSHA1Finalize(TevHMACSHA1Context* context, std::uint8_t digest[kTevHMACSHA1DigestLength])
{
    if (!context || !digest)
        return;
    if (!context->keyed)
        TevHMACSHA1SetKey(context, nullptr, 0);
    std::uint8_t innerDigest[20];
    sha1Final(context->inner, innerDigest);
    TevSHA1State outer;
    sha1Init(outer);
    sha1Update(outer, context->outerKeyPad, 64);
    sha1Update(outer, innerDigest, 20);
    sha1Final(outer, digest);
    wipe(&outer, sizeof outer);
    wipe(innerDigest, sizeof innerDigest);
    wipe(context, sizeof *context);
}
