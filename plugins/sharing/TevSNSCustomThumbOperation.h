// TevSNSCustomThumbOperation: writes the work pane's previews of pictures as they will
// be uploaded (corrected, cropped) and hands each to its thumbnail, which then draws
// that file instead of the picture. Runs on the sharing function's own queue, one
// operation at a time; cancelling is seen between thumbnails.
#pragma once

#include "platform/FileManager.h"
#include "platform/Geometry.h"
#include "platform/OperationQueue.h"
#include "sdk/thumbnails/TevKV3Thumbnail.h"

#include <mutex>
#include <optional>
#include <string>
#include <vector>

class TevSNSCustomThumbOperation : public pf::Operation {
public:
    // The long side of a preview: the work pane's largest thumbnail.
    static constexpr int kPreviewLongSide = 640;

    std::string className() const override { return "TevSNSCustomThumbOperation"; }

    bool applyAutoImageCorrection() const;
    void setApplyAutoImageCorrection(bool on);
    std::vector<TevKV3ThumbnailRef> thumbsArray() const;
    void setThumbsArray(std::vector<TevKV3ThumbnailRef> thumbs);
    std::string dstDir() const;
    void setDstDir(const std::string& folder);

    void main() override;

    // One thumbnail: a preview written and handed over, or (neither corrected nor
    // cropped) its preview taken away. A picture that cannot be written leaves it as it was.
    void createCustomThumbnail_autoImageCorrection_fileManager(const TevKV3ThumbnailRef& thumb, bool autoImageCorrection,
                                                               const pf::FileManager& fileManager);
    // The preview of source in folder (made when missing) under the source's name (".jpg"
    // added unless it has it), never over an existing file; none on failure.
    static std::optional<std::string> createCustomThumbnailFileWithFilePath_dstDir_applyAutoImageCorrection_cropArea(
        const std::string& source, const std::string& folder, bool autoImageCorrection, const pf::Rect& cropArea,
        const pf::FileManager& fileManager = pf::FileManager::defaultManager());

private:
    mutable std::mutex lock_;
    bool correction_ = false;
    std::vector<TevKV3ThumbnailRef> thumbs_;
    std::string folder_;
};
