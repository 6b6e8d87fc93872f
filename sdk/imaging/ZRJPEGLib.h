// ZRJPEGLib: fast JPEG reading at a target size and lossless JPEG rotation.
//
// readJPEGFile_targetSize_faster decodes with DCT scaling and then resamples so that
// the long side is at most targetSize (smaller pictures keep their size); it does not
// apply the Exif orientation. losslessRotate_srcPath_dstPath_triming_isExif turns the
// compressed data without re-encoding; it refuses (false, nothing written) when the
// transform is not perfect for the file's real MCU size, unless trimming is allowed,
// which drops the partial edge blocks. The destination may be the source: it is
// replaced only after the new file has been decoded back successfully.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sdk/imaging/ZRBitmap.h"

struct ZRJPEGInfo {
    int width = 0;
    int height = 0;
    int mcuWidth = 0;  // pixels of one MCU, from the chroma sampling
    int mcuHeight = 0;
    int subsampling = -1; // TurboJPEG's sampling code
};

class ZRJPEGLib {
public:
    static ZRBitmapRef readJPEGFile_targetSize_faster(const std::string& path, int targetSize, bool faster);
    static ZRBitmapRef readJPEGData_targetSize_faster(const std::vector<uint8_t>& data, int targetSize, bool faster);

    // The picture as JPEG bytes at quality (0..1); empty when it cannot be encoded.
    static std::vector<uint8_t> jpegDataOfBitmap_quality(const ZRBitmapRef& image, float quality);

    static std::optional<ZRJPEGInfo> jpegInfoOfFile(const std::string& path);
    // Whether a clockwise turn by angle is lossless for the file without trimming.
    static bool isPerfectTransformOfFile_angle(const std::string& path, int32_t angle);
    static bool isPerfectTransform(const ZRJPEGInfo& info, int32_t angle);

    enum class RotateResult { Failed, Lossless, Reencoded };
    // Turns a JPEG upright by its Exif orientation and then by angle (clockwise, a
    // multiple of 90), writing orientation 1: losslessly when the total turn is perfect
    // for the file's MCU size and the orientation is not mirrored, otherwise by
    // decoding, turning and re-encoding at quality (0..1) with the source's metadata.
    static RotateResult rotateJPEGFile_angle_dstPath_quality(const std::string& srcPath, int32_t angle,
        const std::string& dstPath, float quality);

    // Frees the TurboJPEG handles of the calling thread (made again when needed).
    static void releaseThreadHandles();

    // angle: clockwise, a multiple of 90. isExif: the Exif pixel dimensions and the
    // embedded thumbnail are turned with the picture.
    static bool losslessRotate_srcPath_dstPath_triming_isExif(int32_t angle, const std::string& srcPath,
        const std::string& dstPath, bool trimming, bool isExif);
};
