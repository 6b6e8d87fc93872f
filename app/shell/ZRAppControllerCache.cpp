// The thumbnail-cache files of the catalogue, the small-thumbnail record, the Exif
// record kept with each file, and the per-path locks around cache files.
#include "app/shell/ZRAppController.h"
#include "app/shell/ZRAppControllerCacheState.h"

#include "platform/FileContents.h"
#include "platform/FileManager.h"
#include "platform/Lock.h"
#include "sdk/catalogue/ZRDB.h"
#include "sdk/catalogue/ZRDBUtilities.h"
#include "sdk/imaging/FileSave.h"
#include "sdk/imaging/ZRBitmap.h"
#include "sdk/imaging/ZRExifInfo.h"
#include "sdk/imaging/ZRImageFilter.h"
#include "sdk/imaging/ZRJPEGLib.h"
#include "sdk/imaging/ZRMakeThumbnail.h"
#include "sdk/imaging/ZRUtilsFileType.h"
#include "sdk/imaging/ZRUtilsImage.h"
#include "sdk/thumbnails/TevThumbnailCacheFile.h"
#include "sdk/thumbnails/TevThumbnailCacheService.h"

#include <cmath>
#include <cstdlib>
#include <map>
#include <mutex>
#include <thread>


// Makes, reads and removes the cached thumbnail JPEGs of the catalogue, and builds the
// small-thumbnail and Exif records kept with each file. A source path is mapped by the catalogue
// database to a cache path; the picture is decoded from the source, fitted to a size and written
// beneath the cache folder, and later calls read it back from there. Without a catalogue the
// folder and the mapped paths are empty strings, which callers test for. The per-path locks and
// the cache service live in one state object, created on first use under a mutex.
ZRAppControllerCacheState& ZRAppController::cacheState()
{
    // The mutex is static, so it serves every controller; two threads asking first at the same
    // moment still get one state and therefore one set of path locks.
    static std::mutex made;
    std::lock_guard lock(made);
    if (!cacheState_)
        cacheState_ = std::make_shared<ZRAppControllerCacheState>();
    // The reference outlives the lock, which works because the state is set once here and not
    // replaced. Its members need their own mutexes; this one covers the creation only.
    return *cacheState_;
}

namespace {

// The long side of the large thumbnails, the catalogue's thumbnail cache pictures.
constexpr int kLargeSide = TevDefaultThumbnailCacheService::kCacheLongSide;

// Decides by the file name extension alone; the content is not opened.
bool isEmbeddedPreviewRaw(const std::string& path)
{
    return pf::FileManager::hasExtension(path, "tvf") || pf::FileManager::hasExtension(path, "tvi");
}

bool hasPixels(const ZRBitmapRef& image) { return image && image->width() > 0 && image->height() > 0; }

// The image of a source for its thumbnail, and whether it is a RAW file's own preview.
ZRBitmapRef thumbnailSourceImage(const std::string& sourcePath, bool* embedded)
{
    *embedded = false;
    // These RAW files are not developed here: without readable info or a stored preview the result
    // is null, and the general reader below is not tried. The embedded flag is set only once
    // preview bytes exist, though decoding them can still give null, so callers check the pixels
    // as well.
    if (isEmbeddedPreviewRaw(sourcePath)) {
        auto info = ZRExifInfo::initWithPath_readOnly(sourcePath, true);
        if (!info)
            return nullptr;
        const std::vector<uint8_t> preview = info->subImageDataByType(2);
        if (preview.empty())
            return nullptr;
        *embedded = true;
        return ZRUtilsImageFromDataWithoutCache(preview, 1);
    }
    const int32_t type = ZRUtilsGetFileType(sourcePath);
    // A null from the fast JPEG reader is not final; control falls through to the general reader,
    // which opens the same file again.
    if (type == kZRFileTypeJPEG || type == kZRFileTypeMPO)
        if (auto image = ZRJPEGLib::readJPEGFile_targetSize_faster(sourcePath, kLargeSide, true))
            return image;
    return ZRUtilsReadImageWithoutCache(sourcePath, 1);
}

// The folder the catalogue's cache files are kept beneath; empty without a catalogue.
std::string cacheFolder()
{
    auto db = ZRDB::sharedDB();
    return db ? db->getLargeThumbParentDirectory() : std::string();
}

// A cache path's folders are made on the way by the cache writer; another path's
// folder is made here, as the caller chose it.
bool prepareFolderOf(const std::string& dstPath)
{
    if (dstPath.empty())
        return false;
    // A path beneath the cache root returns true without any folder being made here. For a path
    // elsewhere, or with no catalogue, the parent folder must exist or be creatable, and a path
    // with no parent part fails.
    const std::string root = cacheFolder();
    if (!root.empty() && TevThumbnailCacheFile::folderBeneathWhichPathIsKept(root, dstPath) == root)
        return true;
    const std::string folder = pf::FileManager::stringByDeletingLastPathComponent(dstPath);
    auto& fm = pf::FileManager::defaultManager();
    return !folder.empty() && (fm.isDirectoryAtPath(folder) || fm.createDirectoryAtPath_withIntermediateDirectories(folder, true).ok());
}

// The stored picture of a cache file, read within the cache's limit.
ZRBitmapRef readCacheImage(const std::string& path)
{
    // Empty bytes stand for a missing or unreadable cache file and become null, which callers take
    // as the signal to go back to the source.
    const std::vector<std::uint8_t> bytes = TevThumbnailCacheFile::readBytes(cacheFolder(), path);
    return bytes.empty() ? nullptr : ZRUtilsImageFromDataWithoutCache(bytes, 1);
}

} // namespace

pf::Size ZRAppController::fitSize(pf::Size source, pf::Size target)
{
    return TevDefaultThumbnailCacheService::fitSize(source, target);
}

bool ZRAppController::makeDirectories(const std::string& folderPath)
{
    // An empty path is refused, while a folder that already exists counts as success, so repeated
    // calls are harmless.
    if (folderPath.empty())
        return false;
    auto& fm = pf::FileManager::defaultManager();
    if (fm.isDirectoryAtPath(folderPath))
        return true;
    return fm.createDirectoryAtPath_withIntermediateDirectories(folderPath, true).ok();
}

namespace {
// Writes a cache JPEG beneath the cache folder through a temporary file renamed into
// place; false when the picture has no pixels or the write fails (a link on the way).
bool writeCacheJPEG(const ZRBitmapRef& image, const std::string& dstPath)
{
    if (!hasPixels(image) || dstPath.empty())
        return false;
    return TevThumbnailCacheFile::writeJPEG(cacheFolder(), dstPath, image,
                                            TevDefaultThumbnailCacheService::kCacheQuality); // made again when lost
}

ZRBitmapRef resizedToFit(const ZRBitmapRef& image, pf::Size size)
{
    return TevDefaultThumbnailCacheService::resizedToFit(image, size);
}
} // namespace

// An empty optional means success; a value tells which stage failed. The folder is prepared first,
// so an unusable destination costs no decoding. kSaveLargeThumbNoImage covers a source that gives
// no pixels, before or after resizing, and kSaveLargeThumbNotWritten covers the folder and the
// write.
std::optional<int> ZRAppController::saveLargeThumbnail_dstPath_size(const std::string& sourcePath,
                                                                    const std::string& dstPath, pf::Size size)
{
    if (!prepareFolderOf(dstPath))
        return kSaveLargeThumbNotWritten;
    bool embedded = false;
    ZRBitmapRef image = thumbnailSourceImage(sourcePath, &embedded);
    if (!hasPixels(image))
        return kSaveLargeThumbNoImage;
    // A RAW file's own preview is stored at the size it has; the size argument applies to the
    // other sources only.
    if (!embedded)
        image = resizedToFit(image, size);
    if (!hasPixels(image))
        return kSaveLargeThumbNoImage;
    if (!writeCacheJPEG(image, dstPath))
        return kSaveLargeThumbNotWritten;
    return std::nullopt;
}

// Returns the picture that was written, resized or not, and null when nothing was written. A
// caller that still needs its picture after a failed write must keep its own reference.
ZRBitmapRef ZRAppController::saveLargeThumbnail_dstPath_size_needResize(const ZRBitmapRef& image,
                                                                        const std::string& dstPath, pf::Size size,
                                                                        bool needResize)
{
    if (!image || !prepareFolderOf(dstPath))
        return nullptr;
    ZRBitmapRef written = needResize ? resizedToFit(image, size) : image;
    if (!writeCacheJPEG(written, dstPath))
        return nullptr;
    return written;
}

// Packs a bitmap fitted to the size into a dictionary of raw pixels, the caller's kind and the
// layout needed to rebuild the bitmap. An image without pixels gives a nil value, which callers
// must tell from a record.
pf::Value ZRAppController::makeSmallThumb_size_kind(const ZRBitmapRef& image, pf::Size size, const pf::Value& kind)
{
    if (!hasPixels(image))
        return pf::Value();
    ZRBitmapRef small = resizedToFit(image, size);
    if (!hasPixels(small))
        return pf::Value();
    pf::Dictionary rep;
    rep["width"] = pf::Value(std::int32_t(small->width()));
    rep["height"] = pf::Value(std::int32_t(small->height()));
    rep["bps"] = pf::Value(std::int32_t(small->bitsPerSample()));
    rep["spp"] = pf::Value(std::int32_t(small->samplesPerPixel()));
    rep["hasAlpha"] = pf::Value(std::int32_t(small->hasAlpha() ? 1 : 0));
    rep["isPlanar"] = pf::Value(std::int32_t(0));
    rep["rBytes"] = pf::Value(std::int32_t(small->bytesPerRow()));
    rep["pBits"] = pf::Value(std::int32_t(small->bitsPerPixel()));
    // The byte count follows the row stride, not the width: 120 rows of 480 bytes give 57600. Rows
    // may carry padding, so whoever rebuilds the picture has to step by rBytes.
    const std::size_t bytes = small->bytesPerRow() * std::size_t(small->height());
    pf::Dictionary record;
    record["thumbImage"] = pf::Value(pf::Data(small->bitmapData(), small->bitmapData() + bytes));
    record["kind"] = kind;
    record["repInfo"] = pf::Value(std::move(rep));
    return pf::Value(std::move(record));
}

// Tries three sources in order: the cache file, the original, then the caller's fallback data.
// Only the original leads to a cache write; a small thumbnail from fallback data leaves no large
// one behind, so the next call tries the original again.
pf::Value ZRAppController::saveLargeThumbnail_dstPath_size_andMakeSmallThumb_smallSize_kind(
    const std::string& sourcePath, const std::string& dstPath, pf::Size largeSize, const pf::Data* fallbackImageData,
    pf::Size smallSize, const pf::Value& kind)
{
    if (!prepareFolderOf(dstPath))
        return pf::Value();
    // A readable cache file ends the work here, without comparing it with the source; a changed
    // original needs its cache file removed first, as removeLargeMiddleThumbByOriginalFullpath
    // does.
    if (auto cached = readCacheImage(dstPath))
        return makeSmallThumb_size_kind(cached, smallSize, kind);
    bool embedded = false;
    ZRBitmapRef image = thumbnailSourceImage(sourcePath, &embedded);
    if (hasPixels(image)) {
        pf::Value record = makeSmallThumb_size_kind(image, smallSize, kind);
        ZRBitmapRef large = embedded ? image : resizedToFit(image, largeSize);
        // The write result is ignored on purpose of the return value: the small record is already
        // made and stays valid when the large picture can't be stored.
        writeCacheJPEG(large, dstPath);
        return record;
    }
    if (fallbackImageData && !fallbackImageData->empty())
        return makeSmallThumb_size_kind(ZRUtilsImageFromDataWithoutCache(*fallbackImageData, 1), smallSize, kind);
    return pf::Value();
}

// Serves the cached picture when there is one, otherwise decodes the source and stores the result.
// Without a catalogue the cache path is empty, and the picture is still decoded and returned but
// not kept.
ZRBitmapRef ZRAppController::getAndSaveMiddleImageByOriginalPath(const std::string& sourcePath)
{
    const std::string cachePath = getMiddleThumbPathByOriginalFullpath(sourcePath);
    auto& fm = pf::FileManager::defaultManager();
    if (!cachePath.empty())
        if (auto cached = readCacheImage(cachePath))
            return cached;
    if (fm.isDirectoryAtPath(sourcePath))
        return nullptr;
    const pf::Size size{double(kLargeSide), double(kLargeSide)};
    ZRBitmapRef image;
    // Stays true for pictures of unknown size, namely a RAW preview or a full read. It turns false
    // only when the thumbnail maker has already been given the target size, which spares a second
    // scaling.
    bool resize = true;
    if (isEmbeddedPreviewRaw(sourcePath)) {
        auto info = ZRExifInfo::initWithPath_readOnly(sourcePath, true);
        if (info) {
            const auto preview = info->subImageDataByType(2);
            if (!preview.empty())
                image = ZRUtilsImageFromDataWithoutCache(preview, 1);
        }
    } else {
        image = ZRMakeThumbnail::makeThumbnailFromImagePath_thumbSize(sourcePath, size);
        if (image)
            resize = false;
        else
            image = ZRUtilsReadImageWithoutCache(sourcePath, 1);
    }
    // Saving is a side effect whose failure does not matter to the caller. The returned picture is
    // the decoded one, so with resize set it can be larger than the file a later call reads from
    // the cache.
    if (image && !cachePath.empty())
        saveLargeThumbnail_dstPath_size_needResize(image, cachePath, size, resize);
    return image;
}

std::string ZRAppController::getLargeThumbPathByOriginalFullpath(const std::string& sourcePath) const
{
    auto db = ZRDB::sharedDB();
    return db ? db->getLargeThumbPathByOriginalFullpath(sourcePath) : std::string();
}

// Middle and large thumbnails share one file, so removing or rewriting one affects the other.
std::string ZRAppController::getMiddleThumbPathByOriginalFullpath(const std::string& sourcePath) const
{
    return getLargeThumbPathByOriginalFullpath(sourcePath);
}

namespace {
ZRBitmapRef readJPEGAt(const std::string& path, int target)
{
    // The type test comes first, so other formats give null here and are not passed to the JPEG
    // reader.
    const int32_t type = ZRUtilsGetFileType(path);
    if (type != kZRFileTypeJPEG && type != kZRFileTypeMPO)
        return nullptr;
    return ZRJPEGLib::readJPEGFile_targetSize_faster(path, target, true);
}
} // namespace

ZRBitmapRef ZRAppController::getLargeThumbImageByPath(const std::string& path) const { return readJPEGAt(path, kLargeSide); }
ZRBitmapRef ZRAppController::getMiddleThumbImageByPath(const std::string& path) const { return readJPEGAt(path, kLargeSide); }
ZRBitmapRef ZRAppController::getOriginalThumbImage800pxByPath(const std::string& path) const
{
    return readJPEGAt(path, 800);
}
ZRBitmapRef ZRAppController::readJPEGFast(const std::string& path) const { return readJPEGAt(path, 0); }

ZRBitmapRef ZRAppController::getLargeThumbImageByOriginalFullpath(const std::string& sourcePath) const
{
    const std::string cachePath = getLargeThumbPathByOriginalFullpath(sourcePath);
    // Reads through the cache file helper with the root folder, unlike the by-path readers above,
    // which open whatever path they are given.
    return cachePath.empty() ? nullptr : TevThumbnailCacheFile::readJPEG(cacheFolder(), cachePath, kLargeSide);
}

void ZRAppController::removeLargeMiddleThumbByOriginalFullpath(const std::string& sourcePath)
{
    const std::string cachePath = getLargeThumbPathByOriginalFullpath(sourcePath);
    if (cachePath.empty())
        return;
    // Only a regular file beneath the cache folder goes: never a folder, never through a link.
    TevThumbnailCacheFile::remove(cacheFolder(), cachePath);
    const std::string middle = getMiddleThumbPathByOriginalFullpath(sourcePath);
    // Both lookups give the same path as long as the middle size maps to the large one; the test
    // avoids a second removal of the same file.
    if (middle != cachePath)
        TevThumbnailCacheFile::remove(cacheFolder(), middle);
}

pf::Value ZRAppController::createFolderDataBaseDictionaryAtPath(const std::string& folderPath)
{
    return createFolderDataBaseDictionaryAtPath_createLargeThumb_registFlag(folderPath, false, true);
}

pf::Value ZRAppController::createFolderDataBaseDictionaryAtPath_createLargeThumb_registFlag(
    const std::string& folderPath, bool createLargeThumb, bool registFlag)
{
    // The service is held by value in the callback, so it stays alive even if
    // thumbnailCacheService() replaces it meanwhile. The other callback holds a bare this, so the
    // controller must outlive its use.
    auto cache = thumbnailCacheService();
    return ZRDBUtilities::createFolderDataBaseDictionaryAtPath_createLargeThumb_registFlag(
        folderPath, createLargeThumb, registFlag, [this](const std::string& path) { return getExifDictionaryForDB(path); },
        [cache](const std::string& path) {
            // Called for its effect on the cache; the returned picture is dropped.
            cache->thumbnailForPath(path, TevDefaultThumbnailCacheService::kCacheLongSide);
        });
}

pf::Value ZRAppController::getExifDictionaryForDB(const std::string& path)
{
    auto info = ZRExifInfo::initWithPath_readOnly(path, true);
    if (!info)
        return pf::Value();
    return getExifDictionaryForDB_exifInfo(path, info.get());
}

// The path is not used; everything comes from the info object. Calendar, panorama, drive and
// trimming keys are added only when the file has them, so readers must allow for their absence.
pf::Value ZRAppController::getExifDictionaryForDB_exifInfo(const std::string&, const ZRExifInfo* info)
{
    if (!info)
        return pf::Value();
    pf::Dictionary record;
    record["format"] = pf::Value(std::uint64_t(info->format()));
    if (auto date = info->dateTimeOriginalExifOnly()) {
        pf::Dictionary calendar;
        calendar["year"] = pf::Value(date->year);
        calendar["month"] = pf::Value(date->month);
        calendar["day"] = pf::Value(date->day);
        calendar["hour"] = pf::Value(date->hour);
        calendar["minute"] = pf::Value(date->minute);
        calendar["second"] = pf::Value(date->second);
        // A missing key means the offset is unknown, which differs from a stored 0.
        if (date->utcOffsetMinutes)
            calendar["utcOffsetMinutes"] = pf::Value(*date->utcOffsetMinutes);
        record["calendar"] = pf::Value(std::move(calendar));
    }
    record["orient"] = pf::Value(unsigned(info->orientation()));
    record["thumbOrient"] = pf::Value(unsigned(info->thumbnailOrientation()));
    std::uint16_t mode = 0, num = 0;
    if (info->isPanorama_panoNum(&mode, &num)) {
        record["panoMode"] = pf::Value(unsigned(mode));
        record["panoNum"] = pf::Value(unsigned(num));
    }
    // Cleared so that values from the panorama query can't carry over into the drive query.
    mode = num = 0;
    if (info->isDriveShot_driveNum(&mode, &num)) {
        record["driveMode"] = pf::Value(unsigned(mode));
        record["driveNum"] = pf::Value(unsigned(num));
    }
    const pf::Rect trim = info->multiAspectTrimmingRectApplyOrientation(false);
    const pf::Size output = info->outputImageSize();
    // Recorded only for a real crop: with an output of 4000 by 3000, a trim of 4000 by 2250 is
    // kept because one side differs, while 4000 by 3000 is left out. An empty rectangle is left
    // out too.
    if (trim.size.width > 0 && trim.size.height > 0
        && (trim.size.width != output.width || trim.size.height != output.height)) {
        pf::Dictionary rect, size, dict;
        rect["x"] = pf::Value(std::int32_t(trim.origin.x));
        rect["y"] = pf::Value(std::int32_t(trim.origin.y));
        rect["w"] = pf::Value(std::int32_t(trim.size.width));
        rect["h"] = pf::Value(std::int32_t(trim.size.height));
        size["w"] = pf::Value(std::int32_t(output.width));
        size["h"] = pf::Value(std::int32_t(output.height));
        dict["MULTIASPECT_TRIMMING_RECT"] = pf::Value(std::move(rect));
        dict["MULTIASPECT_TRIMMING_OUTPUTSIZE"] = pf::Value(std::move(size));
        record["MULTIASPECT_TRIMMING_DICT"] = pf::Value(std::move(dict));
    }
    return pf::Value(std::move(record));
}

std::shared_ptr<pf::Lock> ZRAppController::lockForPath(const std::string& path)
{
    return cacheState().pathLocks->lockForPath(path);
}

// Returns one shared service for the current cache folder and builds another when the catalogue's
// folder has changed. Holders of the earlier service keep it through their pointer. Both use the
// same path locks, so work on one path stays coordinated across the change.
std::shared_ptr<TevThumbnailCacheService> ZRAppController::thumbnailCacheService()
{
    auto& state = cacheState();
    // Fetched before the mutex is taken, so the database is not called while the mutex is held.
    const std::string folder = cacheFolder();
    std::lock_guard guard(state.thumbnailCacheMutex);
    if (!state.thumbnailCache || state.thumbnailCacheFolder != folder) {
        state.thumbnailCache =
            std::make_shared<TevDefaultThumbnailCacheService>(TevThumbnailCacheFolder{folder}, state.pathLocks);
        state.thumbnailCacheFolder = folder;
    }
    return state.thumbnailCache;
}

// The sweep runs on a detached thread that owns a copy of the root path and touches nothing of the
// controller, so it may outlast it.
void ZRAppController::installCacheServices()
{
    // Temporary files a crash left in the catalogue's folders go, away from the launch.
    if (auto db = ZRDB::sharedDB())
        std::thread([root = db->getRootPath()] { pf::sweepStaleTemporariesBelow(root); }).detach();
    TevThumbnailCacheService::setSharedService(thumbnailCacheService());
}
