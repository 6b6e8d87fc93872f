// ZRImageFilter: decoding pictures from files and the bitmap operations the
// application asks of its image library (rotate, resize, trim, normalise, colour).
//
// imageWithContentsOfFile_... answers the handle of a decoded picture (its object()
// is the ITevImage, colour type RGB or grey): JPEG, TIFF, PNG and RAW files; for RAW files
// the embedded preview when useScreennail is set and there is one, otherwise the
// development by LibRaw when doDevelopIfNoScreennail is set. Option 2 keeps 16 bits
// per sample where the source has them. Every operation answers nullptr or false on
// failure and never changes its source bitmap.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Geometry.h"
#include "sdk/imaging/TevImage.h"
#include "sdk/imaging/ZRBitmap.h"

class ZRImageFilter {
public:
    static bool initLibrary();
    static void releaseLibrary();

    static TevImageRef imageWithContentsOfFile_applyOrientation_useScreennail_doDevelopIfNoScreennail_applyMultiAspectTrimming(
        const std::string& path, bool applyOrientation, bool useScreennail, bool doDevelopIfNoScreennail,
        bool applyMultiAspectTrimming);
    static TevImageRef imageWithContentsOfFile_applyOrientation_useScreennail_doDevelopIfNoScreennail_applyMultiAspectTrimming_option(
        const std::string& path, bool applyOrientation, bool useScreennail, bool doDevelopIfNoScreennail,
        bool applyMultiAspectTrimming, int32_t option);

    // Quality 0 and 1 bilinear, 2 high quality.
    static ZRBitmapRef resizeImage_newSize_quality(const ZRBitmapRef& image, pf::Size newSize, int32_t quality);
    static bool resizeBitmap_sourceBitmap_size_quality(ZRBitmapRef* out, const ZRBitmapRef& source, pf::Size size,
        int32_t quality);
    // The high-quality resampling (quality 2).
    static bool resizeBitmap_sourceBitmap_size(ZRBitmapRef* out, const ZRBitmapRef& source, pf::Size size);
    // Clockwise by a multiple of 90 degrees.
    static ZRBitmapRef rotateImage_angle(const ZRBitmapRef& image, int32_t angle);
    static bool rotateBitmap_sourceBitmap_angle(ZRBitmapRef* out, const ZRBitmapRef& source, int32_t angle);

    // A TIFF picture from its bytes; with applyColorSpaceRule pixels carrying a profile
    // other than sRGB are converted to sRGB.
    static ZRBitmapRef decodeImageWithTiffDecoder_applyColorSpaceRule(const std::vector<uint8_t>& data,
        bool applyColorSpaceRule);
    // Brings a bitmap to 8 bits per sample, RGB or RGBA, compact rows.
    static bool normalizePixels(ZRBitmapRef& bitmap);

    // The pixels of an image as a bitmap in RGB order (a copy).
    static ZRBitmapRef bitmapImageRepWithITevImage(ITevImage* image);
    static ZRBitmapRef createNSImageFromITevImage(ITevImage* image) { return bitmapImageRepWithITevImage(image); }
    // The part of the picture inside area (pixels, top-left origin), clipped to it.
    static TevImageRef trimmingImage_withArea(const TevImageRef& image, pf::Rect area);

    // The bitmap converted to sRGB from its embedded profile; a copy when it has none
    // or it is sRGB already; nullptr when the conversion is not possible.
    static ZRBitmapRef convertToSRGBImage(const ZRBitmapRef& image);
    // The profile a file's pixels are in: its embedded ICC profile, or Adobe RGB when
    // its Exif says so; empty for sRGB or unknown.
    static std::vector<uint8_t> getColorProfileDataShouldBeAppliedToFile(const std::string& path);
    static bool writeThumbnailOrientation_intoFile(uint16_t orientation, const std::string& path);
};
