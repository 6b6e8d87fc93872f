/*
 * Gathers named values from an archive into a dictionary and hands integers back out of it.
 */
#include "sdk/helperipc/KlfArchiveKeys.h"

std::optional<pf::Dictionary> KlfDecodeArchiveKeys(pf::KeyedUnarchiver& coder, std::initializer_list<const char*> keys)
{
    pf::Dictionary out;
    for (const char* key : keys) {
        pf::Value v = coder.decodeObjectOfClasses_forKey({}, key);
        if (!v.isNil())
            out[key] = std::move(v);
    }
    // Asked once after the loop: a failure at any key discards the values gathered before it.
    if (coder.failed())
        return std::nullopt;
    return out;
}

std::int32_t KlfArchivedInt32(const pf::Dictionary& keys, const char* key)
{
    auto it = keys.find(key);
    if (it == keys.end())
        return 0;
    auto v = it->second.toInteger();
    return v ? static_cast<std::int32_t>(*v) : 0;
}
