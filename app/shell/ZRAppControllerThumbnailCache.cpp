// The thumbnail views' cache service over the delegate's thumbnail-cache files,
// and the catalogue utility's record builder and large-thumbnail maker.
#include "app/shell/ZRAppController.h"

#include "platform/FileContents.h"
#include "platform/FileManager.h"
#include "platform/Lock.h"
#include "sdk/catalogue/ZRDBUtilities.h"
#include "sdk/imaging/ZRBitmap.h"
#include "sdk/imaging/ZRImageFilter.h"
#include "sdk/imaging/ZRJPEGLib.h"
#include "sdk/imaging/ZRMakeThumbnail.h"
#include "sdk/catalogue/ZRDB.h"
#include "sdk/thumbnails/TevThumbnailCacheFile.h"
#include "sdk/thumbnails/TevThumbnailCacheService.h"

#include <sys/stat.h>

#include <thread>

namespace {

// Side in pixels of the square box for stored thumbnails, whatever size a view asks for.
constexpr double kCacheSide = 640;

// Holds a path's lock for a scope.
struct PathLock {
    // Shares ownership, so the lock object cannot vanish before the destructor unlocks it. The
    // pointer must not be null.
    std::shared_ptr<pf::Lock> lock;
    explicit PathLock(std::shared_ptr<pf::Lock> l) : lock(std::move(l)) { lock->lock(); }
    ~PathLock() { lock->unlock(); }
};

// Shrinks but never enlarges. A longSide of 0 or less means no limit: a 640 x 480 image comes back
// as the same object for 0 and for 800, and is resized for 160.
ZRBitmapRef fitted(const ZRBitmapRef& image, int longSide)
{
    if (!image || longSide <= 0 || std::max(image->width(), image->height()) <= longSide)
        return image;
    const pf::Size s = ZRAppController::fitSize(image->size(), pf::Size{double(longSide), double(longSide)});
    // A very long, thin image can shrink to less than one pixel on its short side; the answer is
    // then null.
    if (s.width < 1 || s.height < 1)
        return nullptr;
    return ZRImageFilter::resizeImage_newSize_quality(image, s, 2);
}

// Answers the thumbnail views by way of the delegate, which knows the cache paths and owns the
// lock for each. Reading, storing and removing take the lock of the same cache path, so none of
// them meets a file another is halfway through. The delegate is held weakly and looked up anew in
// each call.
class ZRAppControllerThumbnailCacheService : public TevThumbnailCacheService {
public:
    explicit ZRAppControllerThumbnailCacheService(std::weak_ptr<ZRAppController> app) : app_(std::move(app)) {}

    std::string cachePathForSourcePath(const std::string& sourcePath) override
    {
        auto app = app_.lock();
        return app ? app->getLargeThumbPathByOriginalFullpath(sourcePath) : std::string();
    }

    ZRBitmapRef cachedThumbnailForPath(const std::string& sourcePath, int longSide) override
    {
        auto app = app_.lock();
        const std::string cache = app ? app->getLargeThumbPathByOriginalFullpath(sourcePath) : std::string();
        // Covers two cases: no cache path for this source, and a delegate already gone. The use of
        // app below relies on this test.
        if (cache.empty())
            return nullptr;
        PathLock held(app->lockForPath(cache));
        auto db = ZRDB::sharedDB();
        // A negative longSide is passed on as 0.
        return TevThumbnailCacheFile::readJPEG(db ? db->getLargeThumbParentDirectory() : std::string(), cache,
                                               longSide > 0 ? longSide : 0, sourcePath);
    }

    ZRBitmapRef makeAndStoreThumbnailForPath(const std::string& sourcePath, int longSide) override
    {
        // The slow decoding happens before the lock is taken, so other users of this cache path do
        // not wait for it.
        auto image = ZRMakeThumbnail::makeRotateThumbnailBitmapRepFromImagePath_thumbSize_checkFileContents(
            sourcePath, pf::Size{kCacheSide, kCacheSide}, false);
        if (!image)
            return nullptr;
        auto app = app_.lock();
        const std::string cache = app ? app->getLargeThumbPathByOriginalFullpath(sourcePath) : std::string();
        if (!cache.empty()) {
            PathLock held(app->lockForPath(cache));
            // If storing fails, the image just made is still used, so the view gets its thumbnail
            // without a cache file.
            if (auto stored = app->saveLargeThumbnail_dstPath_size_needResize(image, cache, {kCacheSide, kCacheSide},
                                                                               true))
                image = stored;
        }
        // Fitted after storing, so a request for 160 still leaves the 640 version in the cache for
        // larger requests.
        return fitted(image, longSide);
    }

    void removeCachedThumbnailForPath(const std::string& sourcePath) override
    {
        auto app = app_.lock();
        const std::string cache = app ? app->getLargeThumbPathByOriginalFullpath(sourcePath) : std::string();
        if (cache.empty())
            return;
        PathLock held(app->lockForPath(cache));
        app->removeLargeMiddleThumbByOriginalFullpath(sourcePath);
    }

private:
    std::weak_ptr<ZRAppController> app_;
};

} // namespace

void ZRAppController::installCacheServices()
{
    // Only a delegate owned by a shared_ptr can be reached from the services' threads.
    auto self = std::dynamic_pointer_cast<ZRAppController>(weak_from_this().lock());
    // Null when no shared_ptr owns the delegate, for example during its construction; nothing is
    // installed then.
    if (!self)
        return;
    // The service and the record builder outlive this call. Capturing the strong pointer in them
    // would keep the delegate alive for as long as they stay installed.
    std::weak_ptr<ZRAppController> weak = self;
    // Temporary files a crash left in the catalogue's folders go, away from the launch.
    if (auto db = ZRDB::sharedDB())
        std::thread([root = db->getRootPath()] { pf::sweepStaleTemporariesBelow(root); }).detach();
    TevThumbnailCacheService::setSharedService(std::make_shared<ZRAppControllerThumbnailCacheService>(weak));
    ZRDBUtilities::setFileRecordBuilder([weak](const std::string& path) {
        auto app = weak.lock();
        // Answers a nil value once the delegate is gone.
        return app ? app->getExifDictionaryForDB(path) : pf::Value();
    });
    // Called for its effect on the cache; the bitmap is dropped. The service is looked up at each
    // call, so a shared service set later is the one used.
    ZRDBUtilities::setLargeThumbMaker([](const std::string& path) {
        TevThumbnailCacheService::sharedService()->thumbnailForPath(path, int(kCacheSide));
    });
}
