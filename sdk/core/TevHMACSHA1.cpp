/*
 * Wraps a streaming HMAC object in C-style calls that ignore a null context.
 */
#include "sdk/core/TevHMACSHA1.h"

#include <algorithm>

void TevHMACSHA1Initialize(TevHMACSHA1Context* context)
{
    if (context)
        context->mac.reset();
}

void TevHMACSHA1SetKey(TevHMACSHA1Context* context, const void* key, std::size_t length)
{
    // Replaces any MAC under way, so data passed before is dropped. A null key counts as empty
    // whatever its length.
    if (context)
        context->mac = std::make_unique<pf::Hmac>(pf::DigestAlgorithm::Sha1, key, key ? length : 0);
}

void TevHMACSHA1Update(TevHMACSHA1Context* context, const void* data, std::size_t length)
{
    if (!context)
        return;
    if (!context->mac)
        TevHMACSHA1SetKey(context, nullptr, 0);
    if (data && length > 0)
        context->mac->update(data, length);
}

void TevHMACSHA1Finalize(TevHMACSHA1Context* context, std::uint8_t digest[kTevHMACSHA1DigestLength])
{
    if (!context || !digest)
        return;
    if (!context->mac)
        TevHMACSHA1SetKey(context, nullptr, 0);
    const std::vector<std::uint8_t> code = context->mac->finish();
    // Never writes past the caller's 20 bytes.
    std::copy_n(code.begin(), std::min(code.size(), kTevHMACSHA1DigestLength), digest);
    context->mac.reset();
}
