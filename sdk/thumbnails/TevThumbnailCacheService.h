// TevThumbnailCacheService: where the thumbnail views get their pictures from.
//
// TevDefaultThumbnailCacheService is the one implementation: the catalogue's cache
// path rule over a cache folder (given as a value, or the shared catalogue's when
// none is given), pictures made with ZRMakeThumbnail at 640 pixels, fitted to 640
// and stored there as JPEG (through TevThumbnailCacheFile, beneath the cache folder
// only). Every call may come from any thread but the main one, at the same time for
// different paths; the service takes the cache file's lock (TevPathLocks, which the
// application may share with its own cache operations) around its work on it.
#pragma once

#include "platform/Geometry.h"
#include "platform/Lock.h"
#include "sdk/imaging/ZRBitmap.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>

class TevThumbnailCacheService {
public:
    virtual ~TevThumbnailCacheService() = default;

    // The cache file of a source file; empty when there is no cache for it.
    virtual std::string cachePathForSourcePath(const std::string& sourcePath) = 0;
    // The cached picture fitted to longSide pixels, when a cache file exists that is
    // not older than the source; nullptr otherwise (nothing is made).
    virtual ZRBitmapRef cachedThumbnailForPath(const std::string& sourcePath, int longSide) = 0;
    // Makes the picture from the source (upright), stores it as the cache file when
    // there is a cache, and answers it fitted to longSide; nullptr when the source
    // gives no picture.
    virtual ZRBitmapRef makeAndStoreThumbnailForPath(const std::string& sourcePath, int longSide) = 0;
    // Drops the cache file of a source (the source changed or went away).
    virtual void removeCachedThumbnailForPath(const std::string& sourcePath) = 0;

    // The cached picture or, when there is none, a new one made and stored.
    ZRBitmapRef thumbnailForPath(const std::string& sourcePath, int longSide);

    // The service the views use; never null.
    static std::shared_ptr<TevThumbnailCacheService> sharedService();
    // nullptr puts the default service back.
    static void setSharedService(std::shared_ptr<TevThumbnailCacheService> service);
    static std::shared_ptr<TevThumbnailCacheService> defaultService();
};

// The catalogue's cache-folder rule as a value: the folder the cache files are kept
// beneath and, in it, a source's cache file (ZRDB's large-thumbnail rule).
struct TevThumbnailCacheFolder {
    std::string folder; // empty: no cache; pictures are made every time, nothing is stored
    std::string cachePathForSource(const std::string& sourcePath) const;
};

// Per-path locks: one plain lock per path, made on first request (two threads asking
// for a new path get the same lock) and kept for the life of the object.
class TevPathLocks {
public:
    std::shared_ptr<pf::Lock> lockForPath(const std::string& path);

private:
    std::mutex monitor_;
    std::map<std::string, std::shared_ptr<pf::Lock>> locks_;
};

class TevDefaultThumbnailCacheService : public TevThumbnailCacheService {
public:
    // Follows the shared catalogue object (ZRDB::sharedDB); without one there is no cache.
    TevDefaultThumbnailCacheService();
    explicit TevDefaultThumbnailCacheService(TevThumbnailCacheFolder cacheFolder,
                                             std::shared_ptr<TevPathLocks> locks = nullptr);
    // A cache folder given by its path (tests, benchmarks).
    explicit TevDefaultThumbnailCacheService(std::string cacheFolder)
        : TevDefaultThumbnailCacheService(TevThumbnailCacheFolder{std::move(cacheFolder)}) {}

    std::string cachePathForSourcePath(const std::string& sourcePath) override;
    ZRBitmapRef cachedThumbnailForPath(const std::string& sourcePath, int longSide) override;
    ZRBitmapRef makeAndStoreThumbnailForPath(const std::string& sourcePath, int longSide) override;
    void removeCachedThumbnailForPath(const std::string& sourcePath) override;

    static constexpr int kCacheLongSide = 640;
    static constexpr float kCacheQuality = 0.5f;

    // The fit rule of the cache pictures: source scaled so that its long side is the
    // target's (up or down); 0 x 0 for an empty source.
    static pf::Size fitSize(pf::Size source, pf::Size target);
    // The image resized by the fit rule; nullptr when the fitted size is under a pixel.
    static ZRBitmapRef resizedToFit(const ZRBitmapRef& image, pf::Size target);

private:
    TevThumbnailCacheFolder cacheFolder() const;

    bool followsCatalogue_ = false;
    TevThumbnailCacheFolder folder_;
    std::shared_ptr<TevPathLocks> locks_;
};
