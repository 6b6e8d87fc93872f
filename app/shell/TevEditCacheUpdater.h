// TevEditCacheUpdater: the shell's rebuild of a file's edit-cache picture, run by
// the shared queue for path-only requests.
//
// A RAW file with an edit-cache record is developed with it as saved files are
// (the RAW development engine, loaded on first use: the record's parameters, the
// save filter chain and the fixed edits) and written as a JPEG with the file's
// Exif into the catalogue's "Photos" folder: over the picture the record names, or
// under a new name that the record then names. Other files, files without a record
// and cancelled requests rebuild nothing.
#pragma once

#include "sdk/operations/TevOperationQueue.h"

#include <string>

class TevEditCacheUpdater final : public TevAsyncCacheUpdater {
public:
    static constexpr float kJpegQuality = 0.95f;
    bool updateCacheOfFile(const std::string& path, std::uint64_t fileID,
                           const TevAsyncUpdateCacheOperation& operation) override;
    std::optional<std::string> pathOfFileID(std::uint64_t fileID) const override;
    // The edit-cache file name given to a file that has none.
    static std::string newCacheNameForFileID(std::uint64_t fileID);
};
