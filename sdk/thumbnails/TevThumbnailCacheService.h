// TevThumbnailCacheService: where the thumbnail views get their pictures from.
//
// The application shell implements this over its thumbnail-cache files and sets
// it with setSharedService; until it does, the default service answers: the
// catalogue's cache path rule (ZRDB getLargeThumbPathByOriginalFullpath, when a
// catalogue object exists), pictures made with ZRMakeThumbnail at 640 pixels and
// stored there as JPEG (through TevThumbnailCacheFile, beneath the cache folder
// only). Every call may come from any thread but the main one, at
// the same time for different paths; a service serialises the work on one cache
// file itself.
#pragma once

#include "sdk/imaging/ZRBitmap.h"

#include <memory>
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

// The default service described above. The cache folder may be given explicitly
// (tests, benchmarks); otherwise the shared catalogue object names it, and without
// one pictures are made every time and nothing is stored.
class TevDefaultThumbnailCacheService : public TevThumbnailCacheService {
public:
    TevDefaultThumbnailCacheService() = default;
    explicit TevDefaultThumbnailCacheService(std::string cacheFolder) : folder_(std::move(cacheFolder)) {}

    std::string cachePathForSourcePath(const std::string& sourcePath) override;
    ZRBitmapRef cachedThumbnailForPath(const std::string& sourcePath, int longSide) override;
    ZRBitmapRef makeAndStoreThumbnailForPath(const std::string& sourcePath, int longSide) override;
    void removeCachedThumbnailForPath(const std::string& sourcePath) override;

    static constexpr int kCacheLongSide = 640;

private:
    std::string cacheFolder() const;
    std::string folder_;
};
