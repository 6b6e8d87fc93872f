/*
 * Writes a set of indexes with its process ID and token to a keyed archive, and rebuilds it from
 * one. Reading gives null when the list is not an array or holds an unusable entry, so callers
 * must check the result.
 */
#include "sdk/thumbnails/TevKV3IndexSet.h"

#include <mutex>

void TevKV3IndexSet::encodeWithCoder(pf::KeyedArchiver& c) const
{
    pf::Array list;
    for (auto i : indexes_)
        list.push_back(pf::Value(std::int64_t(i)));
    c.encodeObject_forKey(pf::Value(list), "indexes");
    c.encodeInt64_forKey(pid_, "pid");
    c.encodeInt64_forKey(std::int64_t(token_), "token");
}

std::shared_ptr<TevKV3IndexSet> TevKV3IndexSet::initWithCoder(pf::KeyedUnarchiver& c)
{
    auto set = std::make_shared<TevKV3IndexSet>();
    const pf::Value list = c.decodeObjectOfClasses_forKey({}, "indexes");
    if (!list.isArray())
        return nullptr;
    for (const auto& v : list.arrayValue()) {
        // A negative number would turn into a huge index when cast to size_t, so one such entry
        // rejects the whole archive.
        if (!v.isInteger() || v.integerValue() < 0)
            return nullptr;
        set->indexes_.insert(std::size_t(v.integerValue()));
    }
    set->pid_ = c.decodeInt64ForKey("pid");
    set->token_ = std::uint64_t(c.decodeInt64ForKey("token"));
    return set;
}

void TevKV3IndexSet::registerClass()
{
    static std::once_flag once;
    std::call_once(once, [] { pf::registerCodingClass<TevKV3IndexSet>("TevKV3IndexSet"); });
}

namespace {
// Initialising this constant registers the class during static initialisation; the once flag makes
// further calls harmless.
const bool registered = (TevKV3IndexSet::registerClass(), true);
}
