/*
 * Reads, writes and removes single cache files through the platform calls that work beneath a
 * given folder. Each operation first settles that folder from the cache folder and the path, then
 * passes both on. The JPEG functions add decoding, encoding and an age check around the byte
 * transfer. Failures come back as null, empty or false, so callers can treat a bad entry like a
 * missing one.
 */
#include "sdk/thumbnails/TevThumbnailCacheFile.h"

#include "platform/Path.h"
#include "platform/FileBeneath.h"
#include "sdk/imaging/ZRJPEGLib.h"

#include <sys/stat.h>

#include <filesystem>

std::string TevThumbnailCacheFile::folderBeneathWhichPathIsKept(const std::string& cacheFolder, const std::string& path)
{
    if (!cacheFolder.empty() && pf::relativePathBelow(cacheFolder, path))
        return cacheFolder;
    return pf::path::parent(path, ".");
}

std::vector<std::uint8_t> TevThumbnailCacheFile::readBytes(const std::string& cacheFolder, const std::string& path)
{
    auto bytes = pf::readRegularFileBelow(folderBeneathWhichPathIsKept(cacheFolder, path), path, kMaxBytes);
    // A failed read and an empty file look the same to the caller.
    return bytes ? std::move(bytes.value()) : std::vector<std::uint8_t>();
}

ZRBitmapRef TevThumbnailCacheFile::readJPEG(const std::string& cacheFolder, const std::string& path, int targetSize,
                                            const std::string& source)
{
    if (path.empty())
        return nullptr;
    timespec modified {};
    auto bytes = pf::readRegularFileBelow(folderBeneathWhichPathIsKept(cacheFolder, path), path, kMaxBytes, &modified);
    if (!bytes || bytes->empty())
        return nullptr;
    struct stat st {};
    // Seconds are compared first and nanoseconds only on a tie: a cache file at 100 s 400 ns is
    // stale for a source at 100 s 500 ns, while equal times are accepted. When the source cannot
    // be examined, the age check is skipped and the cached picture is still used.
    if (!source.empty() && ::stat(source.c_str(), &st) == 0
        && (modified.tv_sec < st.st_mtim.tv_sec
            || (modified.tv_sec == st.st_mtim.tv_sec && modified.tv_nsec < st.st_mtim.tv_nsec)))
        return nullptr;
    return ZRJPEGLib::readJPEGData_targetSize_faster(*bytes, targetSize, true);
}

bool TevThumbnailCacheFile::writeBytes(const std::string& cacheFolder, const std::string& path,
                                       const std::vector<std::uint8_t>& bytes, bool flush)
{
    if (path.empty())
        return false;
    // The cache folder itself is made when missing; below it, the writer makes the rest.
    const std::string folder = folderBeneathWhichPathIsKept(cacheFolder, path);
    std::error_code ec;
    // The error is not looked at here; the result of the write below decides the answer.
    std::filesystem::create_directories(folder, ec);
    return pf::writeFileBelow(folder, path, bytes.data(), bytes.size(), flush).ok();
}

bool TevThumbnailCacheFile::writeJPEG(const std::string& cacheFolder, const std::string& path, const ZRBitmapRef& image,
                                      float quality, bool flush)
{
    const std::vector<std::uint8_t> bytes = ZRJPEGLib::jpegDataOfBitmap_quality(image, quality);
    // No bytes means that encoding gave nothing, and an existing cache file is then left as it is.
    return !bytes.empty() && writeBytes(cacheFolder, path, bytes, flush);
}

bool TevThumbnailCacheFile::remove(const std::string& cacheFolder, const std::string& path)
{
    return !path.empty() && pf::removeRegularFileBelow(folderBeneathWhichPathIsKept(cacheFolder, path), path).ok();
}
