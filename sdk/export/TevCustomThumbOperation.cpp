/*
 * Makes custom thumbnail files in the background and ties them to their thumbnails. The settings
 * are guarded by lock_, and main works on copies of the list and the correction flag, so setting
 * them during a run does not affect the thumbnails still to come. A file is made by reading the
 * source, correcting, cropping and fitting it, then saving a JPEG under an unused name in the
 * destination folder.
 */
#include "sdk/export/TevCustomThumbOperation.h"

#include "platform/Path.h"
#include "sdk/batch/KVBatchProcessFileSaver.h"
#include "sdk/imaging/FileSave.h"
#include "sdk/imaging/TevImageProc.h"
#include "sdk/imaging/ZRImageFilter.h"
#include "sdk/ui/TevKV3Geometry.h"

#include <algorithm>
#include <cmath>

bool TevCustomThumbOperation::applyAutoImageCorrection() const
{
    std::lock_guard<std::mutex> g(lock_);
    return correction_;
}

void TevCustomThumbOperation::setApplyAutoImageCorrection(bool on)
{
    std::lock_guard<std::mutex> g(lock_);
    correction_ = on;
}

std::vector<TevKV3ThumbnailRef> TevCustomThumbOperation::thumbsArray() const
{
    std::lock_guard<std::mutex> g(lock_);
    return thumbs_;
}

void TevCustomThumbOperation::setThumbsArray(std::vector<TevKV3ThumbnailRef> thumbs)
{
    std::lock_guard<std::mutex> g(lock_);
    thumbs_ = std::move(thumbs);
}

std::string TevCustomThumbOperation::dstDir() const
{
    std::lock_guard<std::mutex> g(lock_);
    return folder_;
}

void TevCustomThumbOperation::setDstDir(const std::string& folder)
{
    std::lock_guard<std::mutex> g(lock_);
    folder_ = folder;
}

void TevCustomThumbOperation::main()
{
    const std::vector<TevKV3ThumbnailRef> thumbs = thumbsArray();
    const bool correction = applyAutoImageCorrection();
    const pf::FileManager& fileManager = pf::FileManager::defaultManager();
    for (const auto& thumb : thumbs) {
        // Cancelling takes effect between thumbnails; one already begun is finished.
        if (isCancelled())
            break;
        if (thumb)
            createCustomThumbnail_autoImageCorrection_fileManager(thumb, correction, fileManager);
    }
}

void TevCustomThumbOperation::setCustomThumbnail(const TevKV3ThumbnailRef& thumb, const std::string& file)
{
    // The path changes before the loaded image is dropped, so a load that follows finds the new
    // file.
    thumb->setCustomThumbnailFile(file);
    thumb->unloadThumbnailImage();
}

void TevCustomThumbOperation::removeCustomThumbnail(const TevKV3ThumbnailRef& thumb, const pf::FileManager& fileManager)
{
    const std::string old = thumb->customThumbnailFile();
    if (old.empty())
        return;
    (void)fileManager.removeItemAtPath(old);
    // Reached even if the file could not be removed, for example because it was already gone; the
    // thumbnail lets go of the path either way.
    thumb->setCustomThumbnailFile({});
    thumb->unloadThumbnailImage();
}

pf::Result<TevImageRef> TevCustomThumbOperation::imageOfFile_autoImageCorrection_cropArea_dstImageSize(
    const std::string& source, bool autoImageCorrection, const pf::Rect& cropArea, const pf::Size& bound)
{
    // The correction sees the whole picture.
    auto image = KVBatchProcessFileSaver::imageForExportWithContentsOfFile_autoImageCorrection(source, autoImageCorrection);
    if (!image || !image->object())
        return pf::Error::withMessage("cannot read " + source);
    // An area without width or height means no crop, not an error.
    if (cropArea.width() > 0 && cropArea.height() > 0) {
        // A stored area is clipped to the picture.
        const pf::Rect whole(0, 0, image->object()->GetWidth(), image->object()->GetHeight());
        // In a 400x300 picture an area at (350, 200) of 100x200 becomes 50x100. If less than one
        // pixel remains on a side, the call fails rather than fall back to the whole picture.
        const pf::Rect area = cropArea.intersection(whole);
        if (area.width() < 1 || area.height() < 1)
            return pf::Error::withMessage(source + ": the crop area lies outside the picture");
        image = ZRImageFilter::trimmingImage_withArea(image, area);
        if (!image || !image->object())
            return pf::Error::withMessage("cannot crop " + source);
    }
    // The fit follows the crop, so the bound applies to the cropped picture and its proportions. A
    // bound without width or height leaves the size alone.
    if (bound.width > 0 && bound.height > 0) {
        ITevImage* picture = image->object();
        const pf::Size fitted = TevKV3Geometry::changeSizeWithKeepingAspectRatio_containerSize(
            pf::Size(picture->GetWidth(), picture->GetHeight()), bound);
        // Sides are rounded to whole pixels, 106.67 to 107. If one rounds to 0, or the size is
        // already right, the resize is skipped and the picture is returned as it is.
        const int w = int(std::lround(fitted.width)), h = int(std::lround(fitted.height));
        if (w > 0 && h > 0 && (w != picture->GetWidth() || h != picture->GetHeight()) &&
            TevIP2_Resize(nullptr, picture, w, h, 2) != kTevOK)
            return pf::Error::withMessage("cannot resize " + source);
    }
    return image;
}

// Answers the path of the new file, or nullopt on any failure; the message from the image step is
// not passed on.
std::optional<std::string>
TevCustomThumbOperation::createCustomThumbnailFileWithSrcFile_dstDir_applyAutoImageCorrection_cropArea_dstImageSize(
    const std::string& source, const std::string& folder, bool autoImageCorrection, const pf::Rect& cropArea,
    const pf::Size& bound, float quality, const pf::FileManager& fileManager)
{
    if (source.empty() || folder.empty())
        return std::nullopt;
    auto image = imageOfFile_autoImageCorrection_cropArea_dstImageSize(source, autoImageCorrection, cropArea, bound);
    if (!image)
        return std::nullopt;
    // The folder is created only once the image is ready, so an unreadable source leaves no new
    // folder behind.
    if (!fileManager.createDirectoryAtPath_withIntermediateDirectories(folder, true))
        return std::nullopt;
    // The old extension is kept: a.png becomes a.png.jpg and does not compete with a.jpg for a
    // name.
    std::string name = pf::path::lastComponent(source);
    if (!pf::path::hasExtension(name, "jpg"))
        name += ".jpg";
    // Sources from different folders may share a name, so a free one is chosen instead of
    // overwriting an earlier thumbnail.
    const std::string target = fileManager.stringByAppendingUniquePathComponent_startNumber(folder, name, 0);
    if (target.empty())
        return std::nullopt;
    ZRBitmapRef bitmap = ZRImageFilter::createNSImageFromITevImage((*image)->object());
    if (!bitmap)
        return std::nullopt;
    // Written beside the target and renamed over it: a failed write leaves no half file.
    FileSave saver;
    if (saver.saveAsExifJpeg_atSrcPath_atDstPath_quality_atomically(bitmap, source, target, quality, true) != 0)
        return std::nullopt;
    return target;
}
