// TevSNSCustomThumbOperation: the work pane's previews of pictures as they will be
// uploaded (corrected, cropped), no larger than the pane's largest thumbnail.
#pragma once

#include "sdk/export/TevCustomThumbOperation.h"

class TevSNSCustomThumbOperation : public TevCustomThumbOperation {
public:
    // The long side of a preview: the work pane's largest thumbnail.
    static constexpr int kPreviewLongSide = 640;

    std::string className() const override { return "TevSNSCustomThumbOperation"; }

    // One thumbnail: a preview written and handed over, or (neither corrected nor
    // cropped) its preview taken away. A picture that cannot be written leaves it as it was.
    void createCustomThumbnail_autoImageCorrection_fileManager(const TevKV3ThumbnailRef& thumb, bool autoImageCorrection,
                                                               const pf::FileManager& fileManager) override;
    // The preview of source in folder; none on failure.
    static std::optional<std::string> createCustomThumbnailFileWithFilePath_dstDir_applyAutoImageCorrection_cropArea(
        const std::string& source, const std::string& folder, bool autoImageCorrection, const pf::Rect& cropArea,
        const pf::FileManager& fileManager = pf::FileManager::defaultManager());
};
