// TevCatalogueMove: moves what belongs to a catalogue from its folder to another.
//
// Only the catalogue's own entries move (the database, its write-ahead log, the
// large thumbnails, the edit cache and the folder records); whatever else the
// folder holds stays. On one file system each entry is renamed; across file
// systems the entries are copied into a folder beside the target, compared with
// the originals byte for byte and the database checked, renamed into place, and
// the old entries are removed last. Entries the target held before are replaced
// only once the new ones are whole; any failure puts everything back as it was.
#pragma once

#include "platform/Result.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

class TevCatalogueMove {
public:
    // What prepare answers.
    static constexpr int kReady = 0;
    static constexpr int kCannotCreateFolder = -1;
    static constexpr int kNotEnoughSpace = -2;
    static constexpr int kRefused = 1;

    // The names, inside a catalogue folder, of what belongs to the catalogue.
    static const std::vector<std::string>& entryNames();

    // Checks a move from `from` to `to` and makes the target folder. No `from`: the
    // catalogue at `to` is used as it is. Both must be absolute; a target equal to,
    // inside or around the old folder is refused. `why` tells a failure.
    static int prepare(const std::optional<std::string>& from, const std::string& to, std::string* why = nullptr);

    // Moves (after prepare answered kReady). A failure leaves the old catalogue whole.
    static pf::Status run(const std::optional<std::string>& from, const std::string& to);
};

// Every entry below `from` is below `to` with the same kind and, for files, the same
// bytes; `why` names the first difference.
bool TevSameTree(const std::filesystem::path& from, const std::filesystem::path& to, std::string& why);
