// TevThumbnailCacheFile: the one rule for reading, writing and removing a file of a
// thumbnail cache (and any store kept under the catalogue's folder).
//
// A cache file is touched only beneath the real folder of its cache: its path is
// walked one component at a time from that folder without following a link, so a
// link planted inside the cache never carries a write or a removal elsewhere.
// Writes go through a temporary file renamed into place; only a regular file is
// removed, never a folder; reads refuse a file larger than kMaxBytes (the entry is
// then made again). A path that does not lie in the cache folder is kept beneath its
// own folder.
#pragma once

#include "sdk/imaging/ZRBitmap.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class TevThumbnailCacheFile {
public:
    // A thumbnail is well under this; a larger entry is damaged or planted.
    static constexpr std::size_t kMaxBytes = std::size_t(8) << 20;

    // The folder path is kept beneath: cacheFolder when path lies in it, else path's own folder.
    static std::string folderBeneathWhichPathIsKept(const std::string& cacheFolder, const std::string& path);

    // The picture of the cache file fitted to targetSize (0: as stored), when it is a
    // regular JPEG file within the limit and, with a source given, not older than the
    // source; nullptr otherwise.
    static ZRBitmapRef readJPEG(const std::string& cacheFolder, const std::string& path, int targetSize,
                                const std::string& source = {});
    // The bytes of the cache file within the limit; empty when there are none.
    static std::vector<std::uint8_t> readBytes(const std::string& cacheFolder, const std::string& path);
    // Stores the picture as JPEG at quality (0..1); YES when it is in place.
    static bool writeJPEG(const std::string& cacheFolder, const std::string& path, const ZRBitmapRef& image,
                          float quality, bool flush = false);
    // Stores bytes; YES when they are in place.
    static bool writeBytes(const std::string& cacheFolder, const std::string& path, const std::vector<std::uint8_t>& bytes,
                           bool flush = true);
    // Removes the cache file when it is a regular file; YES when it was removed.
    static bool remove(const std::string& cacheFolder, const std::string& path);
};
