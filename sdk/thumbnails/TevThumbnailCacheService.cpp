/*
 * Answers thumbnail requests from a folder of JPEG files and makes the pictures that are missing
 * there. A request turns the source path into a cache path, takes that path's lock, and reads,
 * writes or removes the file through TevThumbnailCacheFile. Cached pictures are stored at one size
 * and scaled to the wanted side when they are answered. The service in use is a replaceable global
 * that falls back to a default one.
 */
#include "sdk/thumbnails/TevThumbnailCacheService.h"

#include "sdk/catalogue/ZRDB.h"
#include "sdk/imaging/ZRImageFilter.h"
#include "sdk/imaging/ZRMakeThumbnail.h"
#include "sdk/thumbnails/TevThumbnailCacheFile.h"

#include <algorithm>
#include <cmath>

namespace {

// Guards gService, which is null while the default service is in use.
std::mutex gServiceLock;
std::shared_ptr<TevThumbnailCacheService> gService;

// Holds a path's lock for a scope.
struct HeldPathLock {
    // Shares ownership, so the lock object outlives the scope that holds it.
    std::shared_ptr<pf::Lock> lock;
    explicit HeldPathLock(std::shared_ptr<pf::Lock> l) : lock(std::move(l)) { lock->lock(); }
    ~HeldPathLock() { lock->unlock(); }
};

// The picture fitted to a long side; one that fits already stays as it is.
ZRBitmapRef fitted(const ZRBitmapRef& image, int longSide)
{
    if (!image || longSide <= 0 || std::max(image->width(), image->height()) <= longSide)
        return image;
    return TevDefaultThumbnailCacheService::resizedToFit(image, pf::Size{double(longSide), double(longSide)});
}

} // namespace

// Each of the two steps takes the path's lock for itself; it must not be held here around them.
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
    // The caller gets its own reference, so a service replaced meanwhile lives on until its
    // current users are done.
    return gService ? gService : defaultService();
}

void TevThumbnailCacheService::setSharedService(std::shared_ptr<TevThumbnailCacheService> service)
{
    std::lock_guard<std::mutex> g(gServiceLock);
    gService = std::move(service);
}

std::string TevThumbnailCacheFolder::cachePathForSource(const std::string& sourcePath) const
{
    return ZRDB::largeThumbPathInFolder(folder, sourcePath);
}

std::shared_ptr<pf::Lock> TevPathLocks::lockForPath(const std::string& path)
{
    std::lock_guard monitor(monitor_);
    // The map makes a null entry for a new path, which is filled before the monitor is released;
    // that is why two threads cannot create different locks for one path.
    auto& lock = locks_[path];
    if (!lock)
        lock = std::make_shared<pf::Lock>();
    return lock;
}

TevDefaultThumbnailCacheService::TevDefaultThumbnailCacheService()
    : followsCatalogue_(true), locks_(std::make_shared<TevPathLocks>())
{
}

// Passing a shared set of locks lets other code exclude this service from the same cache files;
// without one the service makes its own.
TevDefaultThumbnailCacheService::TevDefaultThumbnailCacheService(TevThumbnailCacheFolder cacheFolder,
                                                                 std::shared_ptr<TevPathLocks> locks)
    : folder_(std::move(cacheFolder)), locks_(locks ? std::move(locks) : std::make_shared<TevPathLocks>())
{
}

// The long side takes the target's value and the other follows from the ratio. For a target of 640
// x 640, a source of 6000 x 4000 has ratio 1.5 and gives 640 x 427, and 4000 x 6000 gives 427 x
// 640. Squares take the first branch.
pf::Size TevDefaultThumbnailCacheService::fitSize(pf::Size source, pf::Size target)
{
    if (source.width <= 0 || source.height <= 0)
        return pf::Size{0, 0};
    const float r = float(source.width / source.height);
    if (source.width >= source.height)
        return pf::Size{target.width, std::round(target.width / r)};
    return pf::Size{std::round(r * target.height), target.height};
}

ZRBitmapRef TevDefaultThumbnailCacheService::resizedToFit(const ZRBitmapRef& image, pf::Size target)
{
    if (!image)
        return nullptr;
    const pf::Size size = fitSize(image->size(), target);
    // Very narrow pictures can round to nothing: 2000 x 1 fitted to 640 gives a height of 0.32,
    // rounded to 0.
    if (size.width < 1 || size.height < 1)
        return nullptr;
    return ZRImageFilter::resizeImage_newSize_quality(image, size, 2);
}

TevThumbnailCacheFolder TevDefaultThumbnailCacheService::cacheFolder() const
{
    if (!followsCatalogue_)
        return folder_;
    // Asked anew at each call, so a change of the shared catalogue or its folder takes effect with
    // the next request.
    auto db = ZRDB::sharedDB();
    return TevThumbnailCacheFolder{db ? db->getLargeThumbParentDirectory() : std::string()};
}

std::string TevDefaultThumbnailCacheService::cachePathForSourcePath(const std::string& sourcePath)
{
    return cacheFolder().cachePathForSource(sourcePath);
}

ZRBitmapRef TevDefaultThumbnailCacheService::cachedThumbnailForPath(const std::string& sourcePath, int longSide)
{
    // Fetched once and used for both the path and the file access, so the two agree even if the
    // catalogue changes during the call.
    const TevThumbnailCacheFolder folder = cacheFolder();
    const std::string cache = folder.cachePathForSource(sourcePath);
    if (cache.empty())
        return nullptr;
    HeldPathLock held(locks_->lockForPath(cache));
    // A negative side becomes 0, which asks for the picture as stored.
    return TevThumbnailCacheFile::readJPEG(folder.folder, cache, std::max(longSide, 0), sourcePath);
}

ZRBitmapRef TevDefaultThumbnailCacheService::makeAndStoreThumbnailForPath(const std::string& sourcePath, int longSide)
{
    // Made at the cache size whatever side was asked for, so that the stored file can serve later
    // requests for other sides.
    const double side = kCacheLongSide;
    ZRBitmapRef image = ZRMakeThumbnail::makeRotateThumbnailBitmapRepFromImagePath_thumbSize_checkFileContents(
        sourcePath, pf::Size{side, side}, false);
    if (!image)
        return nullptr;
    const TevThumbnailCacheFolder folder = cacheFolder();
    const std::string cache = folder.cachePathForSource(sourcePath);
    if (!cache.empty()) {
        // Taken only after the picture is made, so the slow decoding does not block others working
        // on the same cache file.
        HeldPathLock held(locks_->lockForPath(cache));
        // The fit also enlarges: a picture of 320 x 240 is stored as 640 x 480.
        ZRBitmapRef stored = resizedToFit(image, pf::Size{side, side});
        // Made again when the write is lost; the picture is answered either way.
        if (stored && stored->width() > 0 && stored->height() > 0
            && TevThumbnailCacheFile::writeJPEG(folder.folder, cache, stored, kCacheQuality))
            image = stored;
    }
    // Only scales down. A side of 160 turns 640 x 480 into 160 x 120, while a side of 1000 or 0
    // returns the picture unchanged.
    return fitted(image, longSide);
}

void TevDefaultThumbnailCacheService::removeCachedThumbnailForPath(const std::string& sourcePath)
{
    const TevThumbnailCacheFolder folder = cacheFolder();
    const std::string cache = folder.cachePathForSource(sourcePath);
    if (cache.empty())
        return;
    // Waits for a read or write of the same file under this lock to finish before removing it.
    HeldPathLock held(locks_->lockForPath(cache));
    TevThumbnailCacheFile::remove(folder.folder, cache);
}
