/*
 * Makes a small bitmap of a picture or movie file that fits a given box. The three public methods
 * share one helper and differ in whether the picture is turned upright, whether a damaged file may
 * still give a result, and whether name and content must agree first. The helper picks a decoder
 * by file kind, brings the result to 8 bits without a fourth sample, and then shrinks it if it is
 * still too large.
 */
#include "sdk/imaging/ZRMakeThumbnail.h"

#include <algorithm>
#include <cmath>

#include "sdk/imaging/ZRImagingInternal.h"
#include "sdk/imaging/ZRMovieInfo.h"
#include "sdk/imaging/ZRUtilsFileType.h"

namespace {

ZRBitmapRef makeThumbnail(const std::string& path, pf::Size size, bool upright, bool keepDamaged = false)
{
    // Fractions are dropped so that the result cannot exceed the box: 160.9 becomes 160, and a
    // side below 1 gives nullptr.
    const int bw = int(std::floor(size.width)), bh = int(std::floor(size.height));
    if (bw <= 0 || bh <= 0)
        return nullptr;
    const int32_t type = ZRUtilsGetFileType(path);
    ZRBitmapRef b;
    if (ZRUtilsGetFileKindWithType(type) == kZRFileKindMovie) {
        // Only the long side is bounded here, so the frame can still be too tall: for a 160 by 120
        // box, a 90 by 160 portrait frame is reduced further below.
        b = ZRUtilsMovieFrameImage(path, 0, std::max(bw, bh));
    } else {
        zrimaging::DecodeOptions o;
        o.applyOrientation = upright;
        o.useScreennail = true;
        o.developIfNoScreennail = true;
        o.halfSizeRaw = true;
        o.fast = true;
        // DCT scaling keeps at least the box's long side so that the resampling
        // below only ever reduces.
        o.minLongSide = std::max(bw, bh);
        o.keepDamaged = keepDamaged;
        auto d = zrimaging::decodeFile(path, o);
        if (!d)
            return nullptr;
        b = d.value();
    }
    if (!b)
        return nullptr;
    // Read before the conversions, since toRGB8 and resize each replace b with another bitmap; the
    // mark is put back at the end.
    const bool damaged = b->isDamaged();
    if (b->bitsPerSample() != 8 || b->samplesPerPixel() == 4) {
        b = zrimaging::toRGB8(*b, false);
        if (!b)
            return nullptr;
    }
    if (b->width() > bw || b->height() > bh) {
        int w = 0, h = 0;
        zrimaging::fitInto(b->width(), b->height(), bw, bh, w, h);
        b = zrimaging::resize(*b, w, h, 2);
        if (!b)
            return nullptr;
    }
    b->setDamaged(damaged);
    return b;
}

} // namespace

ZRBitmapRef ZRMakeThumbnail::makeThumbnailFromImagePath_thumbSize(const std::string& path, pf::Size thumbSize)
{
    return makeThumbnail(path, thumbSize, false);
}

ZRBitmapRef ZRMakeThumbnail::makeRotateThumbnailBitmapRepFromImagePath_thumbSize_checkFileContents(
    const std::string& path, pf::Size thumbSize, bool checkFileContents)
{
    if (checkFileContents) {
        const int32_t byName = ZRUtilsGetFileTypeByExtension(path);
        const int32_t byContent = ZRUtilsGetFileType(path);
        if (ZRUtilsGetFileKindWithType(byName) != ZRUtilsGetFileKindWithType(byContent))
            return nullptr;
        // Files of the same kind can still differ in format, so JPEG is checked separately. JPEG
        // and MPO count as one: a JPEG name with MPO content passes.
        if ((byName == kZRFileTypeJPEG || byName == kZRFileTypeMPO) != (byContent == kZRFileTypeJPEG || byContent == kZRFileTypeMPO))
            return nullptr;
    }
    return makeThumbnail(path, thumbSize, true);
}

ZRBitmapRef ZRMakeThumbnail::makeViewableBitmapFromImagePath_thumbSize(const std::string& path, pf::Size thumbSize)
{
    return makeThumbnail(path, thumbSize, true, true);
}
