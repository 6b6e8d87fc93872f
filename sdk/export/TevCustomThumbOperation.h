// TevCustomThumbOperation: writes a function's previews of pictures as they will be
// sent (corrected, cropped, fitted into a bound) and hands each to its thumbnail,
// which then draws that file instead of the picture. Runs on the function's own queue,
// one operation at a time; cancelling is seen between thumbnails. Each function's
// operation says which thumbnails need a preview and how it is written.
#pragma once

#include "platform/FileManager.h"
#include "platform/Geometry.h"
#include "platform/OperationQueue.h"
#include "platform/Result.h"
#include "sdk/imaging/TevImage.h"
#include "sdk/thumbnails/TevKV3Thumbnail.h"

#include <mutex>
#include <optional>
#include <string>
#include <vector>

class TevCustomThumbOperation : public pf::Operation {
public:
    std::string className() const override { return "TevCustomThumbOperation"; }

    bool applyAutoImageCorrection() const;
    void setApplyAutoImageCorrection(bool on);
    std::vector<TevKV3ThumbnailRef> thumbsArray() const;
    void setThumbsArray(std::vector<TevKV3ThumbnailRef> thumbs);
    std::string dstDir() const;
    void setDstDir(const std::string& folder);

    // Every thumbnail in order until cancelled.
    void main() override;

    // One thumbnail: its preview written and handed over, or taken away when it needs none.
    virtual void createCustomThumbnail_autoImageCorrection_fileManager(const TevKV3ThumbnailRef& thumb,
                                                                       bool autoImageCorrection,
                                                                       const pf::FileManager& fileManager) = 0;

    // The picture as it is sent: upright (a RAW file developed), corrected when asked,
    // cropped to the area clipped to the picture (an area without width or height is
    // none), fitted into bound keeping its aspect (a zero bound keeps its size).
    static pf::Result<TevImageRef> imageOfFile_autoImageCorrection_cropArea_dstImageSize(const std::string& source,
                                                                                      bool autoImageCorrection,
                                                                                      const pf::Rect& cropArea,
                                                                                      const pf::Size& bound);
    // That picture as an Exif JPEG (the source's Exif) of quality in folder (made when
    // missing) under the source's name (".jpg" added unless it ends so), never over an
    // existing file; none on failure.
    static std::optional<std::string> createCustomThumbnailFileWithSrcFile_dstDir_applyAutoImageCorrection_cropArea_dstImageSize(
        const std::string& source, const std::string& folder, bool autoImageCorrection, const pf::Rect& cropArea,
        const pf::Size& bound, float quality, const pf::FileManager& fileManager = pf::FileManager::defaultManager());

protected:
    // The thumbnail draws file from now on.
    static void setCustomThumbnail(const TevKV3ThumbnailRef& thumb, const std::string& file);
    // The thumbnail's preview is deleted and it draws its picture again.
    static void removeCustomThumbnail(const TevKV3ThumbnailRef& thumb, const pf::FileManager& fileManager);

private:
    mutable std::mutex lock_;
    bool correction_ = false;
    std::vector<TevKV3ThumbnailRef> thumbs_;
    std::string folder_;
};
