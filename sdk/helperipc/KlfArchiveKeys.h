// KlfArchiveKeys: reading the face records' keyed archives. A record decodes its
// keys into one dictionary and builds itself from that, so that records read
// from files and records built from dictionaries pass the same checks.
#pragma once

#include "platform/KeyedArchive.h"
#include "platform/Value.h"

#include <cstdint>
#include <initializer_list>
#include <optional>

// The values under the given keys (absent keys are left out); nothing when the
// archive could not be read.
std::optional<pf::Dictionary> KlfDecodeArchiveKeys(pf::KeyedUnarchiver& coder, std::initializer_list<const char*> keys);

// The integer under key as 32 bits; 0 when it is missing or not a number.
std::int32_t KlfArchivedInt32(const pf::Dictionary& keys, const char* key);
