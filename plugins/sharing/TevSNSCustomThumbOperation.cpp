#include "plugins/sharing/TevSNSCustomThumbOperation.h"

#include "platform/Path.h"
#include "sdk/batch/KVBatchProcessFileSaver.h"
#include "sdk/imaging/FileSave.h"
#include "sdk/imaging/TevImageProc.h"
#include "sdk/imaging/ZRImageFilter.h"

#include <algorithm>
#include <cmath>

bool TevSNSCustomThumbOperation::applyAutoImageCorrection() const
{
    std::lock_guard<std::mutex> g(lock_);
    return correction_;
}

void TevSNSCustomThumbOperation::setApplyAutoImageCorrection(bool on)
{
    std::lock_guard<std::mutex> g(lock_);
    correction_ = on;
}

std::vector<TevKV3ThumbnailRef> TevSNSCustomThumbOperation::thumbsArray() const
{
    std::lock_guard<std::mutex> g(lock_);
    return thumbs_;
}

void TevSNSCustomThumbOperation::setThumbsArray(std::vector<TevKV3ThumbnailRef> thumbs)
{
    std::lock_guard<std::mutex> g(lock_);
    thumbs_ = std::move(thumbs);
}

std::string TevSNSCustomThumbOperation::dstDir() const
{
    std::lock_guard<std::mutex> g(lock_);
    return folder_;
}

void TevSNSCustomThumbOperation::setDstDir(const std::string& folder)
{
    std::lock_guard<std::mutex> g(lock_);
    folder_ = folder;
}

void TevSNSCustomThumbOperation::main()
{
    const std::vector<TevKV3ThumbnailRef> thumbs = thumbsArray();
    const bool correction = applyAutoImageCorrection();
    const pf::FileManager& fileManager = pf::FileManager::defaultManager();
    for (const auto& thumb : thumbs) {
        if (isCancelled())
            return;
        if (thumb)
            createCustomThumbnail_autoImageCorrection_fileManager(thumb, correction, fileManager);
    }
}

void TevSNSCustomThumbOperation::createCustomThumbnail_autoImageCorrection_fileManager(const TevKV3ThumbnailRef& thumb,
                                                                                     bool autoImageCorrection,
                                                                                     const pf::FileManager& fileManager)
{
    const pf::Rect crop = thumb->userInfo().value_or(pf::Rect());
    // Corrected pictures start from the camera's original, cropped ones from the edited version.
    std::string source;
    if (autoImageCorrection)
        source = thumb->fullPath();
    else if (crop.width() > 0 || crop.height() > 0)
        source = thumb->cacheFullPath();
    if (source.empty()) {
        const std::string old = thumb->customThumbnailFile();
        if (!old.empty()) {
            (void)fileManager.removeItemAtPath(old);
            thumb->setCustomThumbnailFile({});
            thumb->unloadThumbnailImage();
        }
        return;
    }
    if (auto written = createCustomThumbnailFileWithFilePath_dstDir_applyAutoImageCorrection_cropArea(
            source, dstDir(), autoImageCorrection, crop, fileManager)) {
        // The preview it replaces goes: the folder keeps one a picture.
        const std::string old = thumb->customThumbnailFile();
        thumb->setCustomThumbnailFile(*written);
        thumb->unloadThumbnailImage();
        if (!old.empty() && old != *written)
            (void)fileManager.removeItemAtPath(old);
    }
}

std::optional<std::string> TevSNSCustomThumbOperation::createCustomThumbnailFileWithFilePath_dstDir_applyAutoImageCorrection_cropArea(
    const std::string& source, const std::string& folder, bool autoImageCorrection, const pf::Rect& cropArea,
    const pf::FileManager& fileManager)
{
    if (source.empty() || folder.empty())
        return std::nullopt;
    // The correction sees the whole picture, as the upload's does.
    auto image = KVBatchProcessFileSaver::imageForExportWithContentsOfFile_autoImageCorrection(source, autoImageCorrection);
    if (!image)
        return std::nullopt;
    if (cropArea.width() > 0 && cropArea.height() > 0) {
        image = ZRImageFilter::trimmingImage_withArea(image, cropArea);
        if (!image || !image->object())
            return std::nullopt;
    }
    ITevImage* picture = image->object();
    const int w = picture->GetWidth(), h = picture->GetHeight();
    if (std::max(w, h) > kPreviewLongSide) {
        const double scale = double(kPreviewLongSide) / double(std::max(w, h));
        const int nw = std::max(1, int(std::lround(w * scale))), nh = std::max(1, int(std::lround(h * scale)));
        if (TevIP2_Resize(nullptr, picture, nw, nh, 2) != kTevOK)
            return std::nullopt;
    }
    if (!fileManager.createDirectoryAtPath_withIntermediateDirectories(folder, true))
        return std::nullopt;
    std::string name = pf::path::lastComponent(source);
    if (!pf::path::hasExtension(name, "jpg"))
        name += ".jpg";
    const std::string target = fileManager.stringByAppendingUniquePathComponent_startNumber(folder, name, 0);
    if (target.empty())
        return std::nullopt;
    ZRBitmapRef bitmap = ZRImageFilter::createNSImageFromITevImage(picture);
    if (!bitmap)
        return std::nullopt;
    // Written beside the target and renamed over it: a failed write leaves no half file.
    FileSave saver;
    if (saver.saveAsExifJpeg_atSrcPath_atDstPath_quality_atomically(bitmap, source, target, 0.8f, true) != 0)
        return std::nullopt;
    return target;
}
