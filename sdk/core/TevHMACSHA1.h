// TevHMACSHA1: HMAC-SHA1 (RFC 2104 over FIPS 180-4 SHA-1) for signing requests.
//
// Use: Initialize a context, SetKey once, Update with the message in any number
// of pieces, Finalize into a 20-byte digest. A key longer than the 64-byte block
// is hashed first, as RFC 2104 says. Update before SetKey signs with an empty key.
// After Finalize the context holds no key material and must be initialised again.
// The context is plain storage of the caller; no allocation happens.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr std::size_t kTevHMACSHA1DigestLength = 20;

struct TevSHA1State {
    std::uint32_t h[5];
    std::uint64_t length; // bytes hashed so far
    std::uint8_t block[64];
    std::size_t blockUsed;
};

struct TevHMACSHA1Context {
    TevSHA1State inner;
    std::uint8_t outerKeyPad[64];
    bool keyed;
};

void TevHMACSHA1Initialize(TevHMACSHA1Context* context);
void TevHMACSHA1SetKey(TevHMACSHA1Context* context, const void* key, std::size_t length);
void TevHMACSHA1Update(TevHMACSHA1Context* context, const void* data, std::size_t length);
void TevHMACSHA1Finalize(TevHMACSHA1Context* context, std::uint8_t digest[kTevHMACSHA1DigestLength]);
