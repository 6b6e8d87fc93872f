// TevImgProperty: the image property of an opened RAW file (TevOpenFile,
// TevGetImgPropertyInstance): sizes, orientation, the camera's recorded crop, the
// engine marks that maker notes would hold (from our XMP namespace) and the lens
// data of the DNG's opcodes.
//
// width and height are those of the full-size development before orientation.
// Without our XMP marks a file is of engine version 0xDC070000, finishing mode 0.
// isMFTSLensImage: the file carries lens data (a WarpRectilinear or a
// FixVignetteRadial opcode).
#pragma once

#include "sdk/imaging/TevIPFilter.h"
#include "sdk/imaging/ZRExifInfo.h"
#include "sdk/imaging/ZRImgPropertyInfo.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class TevImgProperty : public ZRImgPropertyInfo {
public:
    // TevOpenFile (mode 0) and TevGetImgPropertyInstance: nullptr when the file is not
    // a RAW file the RAW support reads.
    static std::shared_ptr<TevImgProperty> openFile(const std::string& path);
    // The same with the file's Exif information read already (read here when null).
    static std::shared_ptr<TevImgProperty> openFile(const std::string& path, const std::shared_ptr<ZRExifInfo>& exif);

    const std::string& path() const override { return path_; }
    int32_t width() const { return width_; }
    int32_t height() const { return height_; }
    uint16_t orientation() const { return orientation_; }
    // left, top, right, bottom of the camera's recorded crop; empty without one.
    std::vector<uint16_t> cropList() const { return crop_; }
    uint32_t rawEngineVersion() const { return engineVersion_; }
    int32_t finishingMode() const { return finishingMode_; }
    bool isApical() const { return apical_; }
    bool isHighRes() const { return highRes_; }
    bool isMFTSLensImage() const { return lens_.hasWarp || lens_.hasVignette; }
    const TevLensData& lensData() const { return lens_; }
    const ZRExifInfoRef& exif() const override { return exif_; }

private:
    std::string path_;
    int32_t width_ = 0, height_ = 0;
    uint16_t orientation_ = 1;
    std::vector<uint16_t> crop_;
    uint32_t engineVersion_ = 0xDC070000;
    int32_t finishingMode_ = 0;
    bool apical_ = false, highRes_ = false;
    TevLensData lens_;
    ZRExifInfoRef exif_;
};
using TevImgPropertyRef = std::shared_ptr<TevImgProperty>;
