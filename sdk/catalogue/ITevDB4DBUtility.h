// ITevDB4DBUtility: the catalogue's version, its upgrade and its compaction.
//
// The version of a catalogue names its storage layout; a catalogue of an older
// layout answers a version below kTevDB4CurrentCatalogueVersion until
// UpgradeDatabase has brought it up to date.
#pragma once

#include "sdk/catalogue/TevDB4.h"

inline constexpr std::uint32_t kTevDB4CurrentCatalogueVersion = 1300;

// Progress of an upgrade: current item, total items, the caller's context. Answers 0.
using TevDB4ProgressCallback = std::int32_t (*)(std::uint32_t current, std::uint32_t total, void* context);

class ITevDB4DBUtility : public ITevDB4Unknown {
public:
    // The catalogue's version and the library's own (kTevDB4CurrentCatalogueVersion).
    virtual TevDB4Result GetVersion(std::uint32_t* catalogueVersion, std::uint32_t* libraryVersion) = 0;
    // Brings an older catalogue up to date, one step at a time, in one transaction
    // per step; the callback may be null.
    virtual TevDB4Result UpgradeDatabase(TevDB4ProgressCallback callback, void* context) = 0;
    // Compacts the catalogue file (option 1: full compaction).
    virtual TevDB4Result CompactDatabase(std::int32_t option) = 0;
};
