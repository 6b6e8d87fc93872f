/*
 * Develops a RAW file with its edit-cache record and saves the result as a JPEG. The record is
 * given a new name only after the JPEG has been written, so a failed save leaves the record as it
 * was. Cancellation is looked at on entry, during development and right after it; from then on the
 * save runs to its end.
 */
#include "app/shell/TevEditCacheUpdater.h"

#include "platform/MainQueue.h"
#include "sdk/catalogue/TevDB4Object.h"
#include "sdk/catalogue/TevDatabase.h"
#include "sdk/imaging/FileSave.h"
#include "sdk/imaging/ZRImageFilter.h"
#include "sdk/imaging/ZRRawDevelopEngine.h"
#include "sdk/imaging/ZRUtilsFileType.h"
#include "sdk/thumbnails/TevThumbnailCacheService.h"

#include <filesystem>

std::string TevEditCacheUpdater::newCacheNameForFileID(std::uint64_t fileID)
{
    return "RAW_" + std::to_string(fileID) + ".jpg";
}

std::optional<std::string> TevEditCacheUpdater::pathOfFileID(std::uint64_t fileID) const
{
    TevDB4Ref<ITevDB4FileDBMgr> mgr;
    TevDB4_CreateInstance(IID_ITevDB4FileDBMgr, mgr.put());
    TevDB4Ref<ITevDB4FileDBRecord> record;
    std::string path;
    if (!mgr || fileID == 0 || mgr->GetFileRecordByID(fileID, record.put()) != kTevDB4_OK || !record ||
        record->GetFilePath(&path) != kTevDB4_OK || path.empty())
        return std::nullopt;
    return path;
}

bool TevEditCacheUpdater::updateCacheOfFile(const std::string& path, std::uint64_t fileID,
                                            const TevAsyncUpdateCacheOperation& operation)
{
    if (operation.isCancelled() || ZRUtilsGetFileType(path) != kZRFileTypeRAW)
        return false;
    const pf::Value record = TevDatabase::editCacheBatchParamForFile(path);
    if (!record.isDictionary())
        return false;
    if (fileID == 0)
        fileID = TevDatabase::fileIDOfFile(path);
    auto engine = ZRRawDevelopEngine::shared();
    if (!engine || fileID == 0)
        return false;
    auto developed = (*engine)->developFileWithRecord(path, record, 1, [&operation] { return operation.isCancelled(); });
    if (!developed || operation.isCancelled())
        return false;
    ZRBitmapRef bitmap = developed.value();
    // The profile is copied out before normalizePixels and put back after it, so the JPEG embeds
    // the profile that development gave, whatever the filter does to it.
    const std::vector<uint8_t> icc = bitmap->iccProfile();
    if (!ZRImageFilter::normalizePixels(bitmap))
        return false;
    bitmap->setIccProfile(icc);

    const std::optional<std::string> existing = TevDatabase::editCacheFileForFile(path);
    // Only the last component of the recorded path is used again; the folder comes from the call
    // below. A file with ID 42 and no picture gets RAW_42.jpg.
    const std::string name = existing ? std::filesystem::path(*existing).filename().string() : newCacheNameForFileID(fileID);
    const std::string destination = TevDatabase::editCacheFilePathWithNameInDB(name);
    if (destination.empty())
        return false;
    std::error_code ec;
    std::filesystem::create_directories(TevDatabase::editCacheDirectory(), ec);
    FileSave saver;
    if (saver.saveAsExifJpegFromBitmapRep_atSrcPath_atDstPath_quality_atomically_embedProfile_keepFaceTag(
            bitmap, path, destination, kJpegQuality, true, true, true)
        != 0)
        return false;
    // An existing name is already in the record. If a new one cannot be stored, the JPEG goes
    // again, as no record would lead to it.
    if (!existing && !TevDatabase::setEditCacheFileName_forFile_commit_fileDBMgr(name, path, true, nullptr)) {
        std::filesystem::remove(destination, ec);
        return false;
    }
    // An overwritten picture keeps its path, so a thumbnail cached under that path would be stale.
    pf::mainQueue().async([destination] {
        if (auto cache = TevThumbnailCacheService::sharedService())
            cache->removeCachedThumbnailForPath(destination);
    });
    return true;
}
