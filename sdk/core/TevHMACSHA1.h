// TevHMACSHA1: HMAC-SHA1 (RFC 2104) for signing requests, as four calls over
// the platform's HMAC service.
//
// Use: Initialize a context, SetKey once, Update with the message in any number
// of pieces, Finalize into a 20-byte digest. A key longer than the 64-byte block
// is hashed first, as RFC 2104 says. Update before SetKey signs with an empty key.
// After Finalize the context holds no key material and must be initialised again.
#pragma once

#include "platform/Digest.h"

#include <cstddef>
#include <cstdint>
#include <memory>

inline constexpr std::size_t kTevHMACSHA1DigestLength = 20;

struct TevHMACSHA1Context {
    std::unique_ptr<pf::Hmac> mac; // made by SetKey, or with an empty key on first use
};

void TevHMACSHA1Initialize(TevHMACSHA1Context* context);
void TevHMACSHA1SetKey(TevHMACSHA1Context* context, const void* key, std::size_t length);
void TevHMACSHA1Update(TevHMACSHA1Context* context, const void* data, std::size_t length);
void TevHMACSHA1Finalize(TevHMACSHA1Context* context, std::uint8_t digest[kTevHMACSHA1DigestLength]);
