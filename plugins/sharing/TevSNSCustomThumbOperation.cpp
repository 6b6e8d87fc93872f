/*
 * Chooses the picture a preview is made from, has the preview written, and then swaps it in on the
 * thumbnail. With nothing to correct or crop, the existing preview is removed instead.
 */
#include "plugins/sharing/TevSNSCustomThumbOperation.h"

void TevSNSCustomThumbOperation::createCustomThumbnail_autoImageCorrection_fileManager(const TevKV3ThumbnailRef& thumb,
                                                                                     bool autoImageCorrection,
                                                                                     const pf::FileManager& fileManager)
{
    const pf::Rect crop = thumb->userInfo().value_or(pf::Rect());
    // Corrected pictures start from the camera's original, cropped ones from the edited version.
    std::string source;
    // Correction decides the source even when there is a crop too; the crop is still passed on
    // below.
    if (autoImageCorrection)
        source = thumb->fullPath();
    else if (crop.width() > 0 || crop.height() > 0)
        source = thumb->cacheFullPath();
    // Reached with neither correction nor crop, and also when the chosen path is empty.
    if (source.empty()) {
        removeCustomThumbnail(thumb, fileManager);
        return;
    }
    if (auto written = createCustomThumbnailFileWithFilePath_dstDir_applyAutoImageCorrection_cropArea(
            source, dstDir(), autoImageCorrection, crop, fileManager)) {
        // The preview it replaces goes: the folder keeps one a picture.
        const std::string old = thumb->customThumbnailFile();
        // The new file is set before the old one is deleted, so the thumbnail does not name a
        // missing file in between. If both paths are equal, deleting would destroy the preview
        // just written.
        setCustomThumbnail(thumb, *written);
        if (!old.empty() && old != *written)
            (void)fileManager.removeItemAtPath(old);
    }
}

std::optional<std::string> TevSNSCustomThumbOperation::createCustomThumbnailFileWithFilePath_dstDir_applyAutoImageCorrection_cropArea(
    const std::string& source, const std::string& folder, bool autoImageCorrection, const pf::Rect& cropArea,
    const pf::FileManager& fileManager)
{
    // The same limit is passed for width and height, so upright and wide pictures are treated
    // alike.
    return createCustomThumbnailFileWithSrcFile_dstDir_applyAutoImageCorrection_cropArea_dstImageSize(
        source, folder, autoImageCorrection, cropArea, pf::Size(kPreviewLongSide, kPreviewLongSide), 0.8f, fileManager);
}
