#include "sdk/thumbnails/TevThumbnailCacheService.h"

#include "sdk/catalogue/ZRDB.h"
#include "sdk/imaging/ZRImageFilter.h"
#include "sdk/imaging/ZRJPEGLib.h"
#include "sdk/imaging/ZRMakeThumbnail.h"
#include "sdk/thumbnails/TevThumbnailCacheFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <map>
#include <mutex>

namespace {

std::mutex gServiceLock;
std::shared_ptr<TevThumbnailCacheService> gService;

// One lock per cache file, so two workers never write the same file at once.
std::mutex& lockForCachePath(const std::string& path)
{
    static std::mutex mapLock;
    static std::map<std::string, std::unique_ptr<std::mutex>> locks;
    std::lock_guard<std::mutex> g(mapLock);
    auto& slot = locks[path];
    if (!slot)
        slot = std::make_unique<std::mutex>();
    return *slot;
}

bool safeAbsolutePath(const std::string& p)
{
    if (p.empty() || p[0] != '/')
        return false;
    std::size_t start = 1;
    while (start <= p.size()) {
        const auto end = std::min(p.find('/', start), p.size());
        const std::string part = p.substr(start, end - start);
        if (part == "." || part == "..")
            return false;
        start = end + 1;
    }
    return true;
}

// The bitmap fitted to a long side (smaller bitmaps stay as they are).
ZRBitmapRef fitToLongSide(const ZRBitmapRef& b, int longSide)
{
    if (!b || longSide <= 0)
        return b;
    const int w = b->width(), h = b->height();
    const int side = std::max(w, h);
    if (side <= longSide)
        return b;
    const double k = double(longSide) / double(side);
    const pf::Size size{std::max(1.0, std::round(w * k)), std::max(1.0, std::round(h * k))};
    auto out = ZRImageFilter::resizeImage_newSize_quality(b, size, 1);
    return out ? out : b;
}

} // namespace

ZRBitmapRef TevThumbnailCacheService::thumbnailForPath(const std::string& sourcePath, int longSide)
{
    if (auto cached = cachedThumbnailForPath(sourcePath, longSide))
        return cached;
    return makeAndStoreThumbnailForPath(sourcePath, longSide);
}

std::shared_ptr<TevThumbnailCacheService> TevThumbnailCacheService::defaultService()
{
    static auto service = std::make_shared<TevDefaultThumbnailCacheService>();
    return service;
}

std::shared_ptr<TevThumbnailCacheService> TevThumbnailCacheService::sharedService()
{
    std::lock_guard<std::mutex> g(gServiceLock);
    return gService ? gService : defaultService();
}

void TevThumbnailCacheService::setSharedService(std::shared_ptr<TevThumbnailCacheService> service)
{
    std::lock_guard<std::mutex> g(gServiceLock);
    gService = std::move(service);
}

std::string TevDefaultThumbnailCacheService::cachePathForSourcePath(const std::string& sourcePath)
{
    if (!safeAbsolutePath(sourcePath))
        return {};
    if (!folder_.empty())
        return folder_ + sourcePath + ".jpg";
    if (auto db = ZRDB::sharedDB())
        return db->getLargeThumbPathByOriginalFullpath(sourcePath);
    return {};
}

// The folder the service's cache files are kept beneath.
std::string TevDefaultThumbnailCacheService::cacheFolder() const
{
    if (!folder_.empty())
        return folder_;
    if (auto db = ZRDB::sharedDB())
        return db->getLargeThumbParentDirectory();
    return {};
}

ZRBitmapRef TevDefaultThumbnailCacheService::cachedThumbnailForPath(const std::string& sourcePath, int longSide)
{
    const std::string cache = cachePathForSourcePath(sourcePath);
    if (cache.empty())
        return nullptr;
    std::lock_guard<std::mutex> g(lockForCachePath(cache));
    return TevThumbnailCacheFile::readJPEG(cacheFolder(), cache, std::min(longSide, kCacheLongSide), sourcePath);
}

ZRBitmapRef TevDefaultThumbnailCacheService::makeAndStoreThumbnailForPath(const std::string& sourcePath, int longSide)
{
    const std::string cache = cachePathForSourcePath(sourcePath);
    if (cache.empty()) {
        // No cache: make the picture at the size asked for only.
        const double side = std::min(longSide, kCacheLongSide);
        return ZRMakeThumbnail::makeRotateThumbnailBitmapRepFromImagePath_thumbSize_checkFileContents(
            sourcePath, pf::Size{side, side}, false);
    }
    const std::string folder = cacheFolder();
    std::lock_guard<std::mutex> g(lockForCachePath(cache));
    // Another worker may have made it while this one waited.
    if (auto made = TevThumbnailCacheFile::readJPEG(folder, cache, std::min(longSide, kCacheLongSide), sourcePath))
        return made;
    ZRBitmapRef large = ZRMakeThumbnail::makeRotateThumbnailBitmapRepFromImagePath_thumbSize_checkFileContents(
        sourcePath, pf::Size{double(kCacheLongSide), double(kCacheLongSide)}, false);
    if (!large)
        return nullptr;
    large = fitToLongSide(large, kCacheLongSide);
    TevThumbnailCacheFile::writeJPEG(folder, cache, large, 0.5f); // made again when lost
    return fitToLongSide(large, longSide);
}

void TevDefaultThumbnailCacheService::removeCachedThumbnailForPath(const std::string& sourcePath)
{
    const std::string cache = cachePathForSourcePath(sourcePath);
    if (cache.empty())
        return;
    std::lock_guard<std::mutex> g(lockForCachePath(cache));
    TevThumbnailCacheFile::remove(cacheFolder(), cache);
}
