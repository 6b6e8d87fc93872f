// Decoding of picture files (TurboJPEG, libtiff, the RAW support) and the image filter's
// bitmap operations.
#include "sdk/imaging/ZRImageFilter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "sdk/imaging/KVZRProfile.h"
#include "sdk/imaging/TevImageProc.h"
#include "sdk/imaging/ZRExifInfo.h"
#include "sdk/imaging/ZRJPEGLib.h"
#include "sdk/imaging/ZRImagingInternal.h"
#include "sdk/imaging/ZRMovieInfo.h"
#include "sdk/imaging/ZRRawSupport.h"
#include "sdk/imaging/ZRUtilsFileType.h"

namespace zrimaging {
namespace {

// wasPreview is cleared before the first return, so the caller has a defined value even when RAW
// support is unavailable.
pf::Result<ZRBitmapRef> decodeRaw(const std::string& path, const DecodeOptions& o, bool& wasPreview)
{
    wasPreview = false;
    auto raw = ZRRawSupport::shared();
    if (!raw)
        return pf::Error::withMessage(path + ": " + raw.errorMessage());
    return (*raw)->decode(path, o.useScreennail, o.developIfNoScreennail, o.keep16Bits, o.halfSizeRaw, wasPreview);
}

} // namespace

// Picks a decoder by file type, then trims, then orients. Trimming has to come first because the
// rectangle is in stored coordinates, which turning the picture would invalidate. Movies return
// their frame directly and skip both steps.
pf::Result<ZRBitmapRef> decodeFile(const std::string& path, const DecodeOptions& o)
{
    const int32_t type = ZRUtilsGetFileType(path);
    // Starts out as an error, so a type that no case handles falls through to the failure return
    // below.
    pf::Result<ZRBitmapRef> bmp = pf::Error::withMessage("unsupported file: " + path);
    bool previewOfRaw = false; // a preview is smaller than the developed picture
    switch (type) {
    case kZRFileTypeJPEG:
    case kZRFileTypeMPO: {
        auto data = readFile(path);
        if (!data)
            return data.error();
        bmp = decodeJPEG(data->data(), data->size(), o.minLongSide, o.fast, o.keepDamaged);
        break;
    }
    case kZRFileTypeTIFF:
        bmp = decodeTIFF(path);
        // A 16-bit TIFF is reduced here after decoding, whereas the RAW decoder is handed
        // keep16Bits and deals with it itself.
        if (bmp && !o.keep16Bits && bmp.value()->bitsPerSample() == 16) {
            ZRBitmapRef e = convertDepth(*bmp.value(), 8);
            if (!e)
                return pf::Error::withMessage("out of memory");
            bmp = e;
        }
        break;
    case kZRFileTypeRAW:
        bmp = decodeRaw(path, o, previewOfRaw);
        break;
    case kZRFileTypePNG: {
        auto data = readFile(path);
        if (!data)
            return data.error();
        bmp = decodePNGData(data.value());
        break;
    }
    case kZRFileTypeMOV:
    case kZRFileTypeMP4:
    case kZRFileTypeAVI:
    case kZRFileTypeMPEG: {
        // Checked before asking for a frame so that the error carries the reason movie support is
        // unavailable, not just that no frame came out.
        if (auto movies = ZRMovieSupport::shared(); !movies)
            return pf::Error::withMessage(path + ": " + movies.errorMessage());
        ZRBitmapRef f = ZRUtilsMovieFrameImage(path, 0, 0);
        if (!f)
            return pf::Error::withMessage("movie: no frame could be decoded: " + path);
        return f;
    }
    default:
        break;
    }
    if (!bmp)
        return bmp;
    ZRBitmapRef b = bmp.value();
    // With neither step wanted, the metadata is not read at all.
    if (!o.applyOrientation && !o.applyTrimming)
        return b;
    // Trimming and orienting may replace b with another bitmap, so the mark is remembered here and
    // set on whichever one is returned.
    const bool damaged = b->isDamaged();
    auto exif = ZRExifInfo::initWithPath_readOnly(path, true);
    // Without metadata the decoded picture is still returned, untrimmed and unturned.
    if (!exif)
        return b;
    if (o.applyTrimming) {
        const pf::Rect r = exif->multiAspectTrimmingRect();
        const pf::Size full = exif->outputImageSize();
        if (!r.isEmpty() && full.width > 0 && full.height > 0) {
            // The rectangle is in the developed picture's pixels; a preview or a
            // scaled decode is smaller, so scale it along.
            const double sx = b->width() / full.width, sy = b->height() / full.height;
            const int x = int(std::lround(r.origin.x * sx)), y = int(std::lround(r.origin.y * sy));
            // Position and size are rounded separately and can together pass the edge. At scale
            // 0.1 on a 100-wide bitmap, x 5 rounds to 1 and width 995 to 100, so the width is cut
            // to 99.
            const int w = std::min(b->width() - x, int(std::lround(r.size.width * sx)));
            const int h = std::min(b->height() - y, int(std::lround(r.size.height * sy)));
            // A crop that yields nothing leaves the whole picture in place; a failed orientation
            // below is an error instead.
            if (ZRBitmapRef c = crop(*b, x, y, w, h))
                b = c;
        }
    }
    if (o.applyOrientation) {
        const uint16_t orient = exif->orientation();
        // 1 means the picture is already upright, and a missing tag reads as 0xFFFF, so both skip
        // the turn.
        if (orient >= 2 && orient <= 8) {
            ZRBitmapRef r = applyExifOrientation(*b, orient);
            if (!r)
                return pf::Error::withMessage("out of memory");
            b = r;
        }
    }
    b->setDamaged(damaged);
    return b;
}

} // namespace zrimaging

bool ZRImageFilter::initLibrary()
{
    zrimaging::ensureExiv2();
    return true;
}

void ZRImageFilter::releaseLibrary()
{
    // Exiv2's XMP toolkit stays initialised: other threads may still read metadata
    // while the application winds down. The calling thread's codec handles go.
    ZRJPEGLib::releaseThreadHandles();
}

// Option 0 means 16-bit sources are not kept at that depth.
TevImageRef ZRImageFilter::imageWithContentsOfFile_applyOrientation_useScreennail_doDevelopIfNoScreennail_applyMultiAspectTrimming(
    const std::string& path, bool applyOrientation, bool useScreennail, bool doDevelopIfNoScreennail,
    bool applyMultiAspectTrimming)
{
    return imageWithContentsOfFile_applyOrientation_useScreennail_doDevelopIfNoScreennail_applyMultiAspectTrimming_option(
        path, applyOrientation, useScreennail, doDevelopIfNoScreennail, applyMultiAspectTrimming, 0);
}

// The reason for a failed decode is dropped here; callers who need the message have to use
// decodeFile.
TevImageRef ZRImageFilter::imageWithContentsOfFile_applyOrientation_useScreennail_doDevelopIfNoScreennail_applyMultiAspectTrimming_option(
    const std::string& path, bool applyOrientation, bool useScreennail, bool doDevelopIfNoScreennail,
    bool applyMultiAspectTrimming, int32_t option)
{
    zrimaging::DecodeOptions o;
    o.applyOrientation = applyOrientation;
    o.useScreennail = useScreennail;
    o.developIfNoScreennail = doDevelopIfNoScreennail;
    o.applyTrimming = applyMultiAspectTrimming;
    // Only the value 2 asks for 16 bits; any other option is accepted and treated like 0.
    o.keep16Bits = option == 2;
    auto bmp = zrimaging::decodeFile(path, o);
    if (!bmp)
        return nullptr;
    return TevImage::initWithBitmapImageRep(bmp.value());
}

ZRBitmapRef ZRImageFilter::resizeImage_newSize_quality(const ZRBitmapRef& image, pf::Size newSize, int32_t quality)
{
    if (!image)
        return nullptr;
    // Sizes are rounded to the nearest pixel before the test, so a side of 0.4 becomes 0 and is
    // refused, while 0.5 becomes 1.
    const int w = int(std::lround(newSize.width)), h = int(std::lround(newSize.height));
    if (w <= 0 || h <= 0)
        return nullptr;
    // Quality is folded into two levels: 2 and above give 2, everything lower, including 0 and
    // negative values, gives 1.
    return zrimaging::resize(*image, w, h, quality >= 2 ? 2 : 1);
}

// *out is overwritten on failure too, so a bitmap it held before is replaced by null.
bool ZRImageFilter::resizeBitmap_sourceBitmap_size_quality(ZRBitmapRef* out, const ZRBitmapRef& source, pf::Size size,
    int32_t quality)
{
    if (!out)
        return false;
    *out = resizeImage_newSize_quality(source, size, quality);
    return *out != nullptr;
}

bool ZRImageFilter::resizeBitmap_sourceBitmap_size(ZRBitmapRef* out, const ZRBitmapRef& source, pf::Size size)
{
    return resizeBitmap_sourceBitmap_size_quality(out, source, size, 2);
}

ZRBitmapRef ZRImageFilter::rotateImage_angle(const ZRBitmapRef& image, int32_t angle)
{
    // Negative angles and those beyond a full turn pass as long as they are multiples of 90, such
    // as -90 or 450; 45 gives nullptr.
    if (!image || angle % 90 != 0)
        return nullptr;
    return zrimaging::rotateRightAngle(*image, angle);
}

bool ZRImageFilter::rotateBitmap_sourceBitmap_angle(ZRBitmapRef* out, const ZRBitmapRef& source, int32_t angle)
{
    if (!out)
        return false;
    *out = rotateImage_angle(source, angle);
    return *out != nullptr;
}

// With the rule applied, a decodable picture can still give nullptr, namely when its embedded
// profile cannot be used by convertToSRGBImage.
ZRBitmapRef ZRImageFilter::decodeImageWithTiffDecoder_applyColorSpaceRule(const std::vector<uint8_t>& data,
    bool applyColorSpaceRule)
{
    auto bmp = zrimaging::decodeTIFFData(data);
    if (!bmp)
        return nullptr;
    if (!applyColorSpaceRule)
        return bmp.value();
    return convertToSRGBImage(bmp.value());
}

// Eight-bit bitmaps with more than one sample stay as they are; grey or deeper ones are converted.
// The caller's reference is replaced only on success, and other holders of the old bitmap keep it
// unchanged.
bool ZRImageFilter::normalizePixels(ZRBitmapRef& bitmap)
{
    if (!bitmap)
        return false;
    if (bitmap->bitsPerSample() == 8 && bitmap->samplesPerPixel() != 1)
        return true;
    ZRBitmapRef n = zrimaging::toRGB8(*bitmap, true);
    if (!n)
        return false;
    bitmap = n;
    return true;
}

ZRBitmapRef ZRImageFilter::bitmapImageRepWithITevImage(ITevImage* image)
{
    return image ? zrimaging::rgbBitmapOfImage(image) : nullptr;
}

// The area may have a negative width or height, as from a drag to the left: x 300 with width -100
// covers 200 to 300. It is then clipped to the bitmap, and a failed crop gives nullptr.
TevImageRef ZRImageFilter::trimmingImage_withArea(const TevImageRef& image, pf::Rect area)
{
    if (!image)
        return nullptr;
    ZRBitmapRef b = zrimaging::bitmapOf(image->object());
    if (!b)
        return nullptr;
    double x0 = std::min(area.origin.x, area.origin.x + area.size.width);
    double y0 = std::min(area.origin.y, area.origin.y + area.size.height);
    double x1 = std::max(area.origin.x, area.origin.x + area.size.width);
    double y1 = std::max(area.origin.y, area.origin.y + area.size.height);
    x0 = std::max(0.0, x0);
    y0 = std::max(0.0, y0);
    x1 = std::min(double(b->width()), x1);
    y1 = std::min(double(b->height()), y1);
    const int x = int(std::floor(x0)), y = int(std::floor(y0));
    // The right and bottom edges are floored rather than the size, so areas sharing an edge meet
    // without gap or overlap: x 10.6 with width 5.6 ends at 16.2 and gives x 10, w 6.
    const int w = int(std::floor(x1)) - x, h = int(std::floor(y1)) - y;
    ZRBitmapRef c = zrimaging::crop(*b, x, y, w, h);
    if (!c)
        return nullptr;
    ITevImage* img = zrimaging::wrapBitmap(c, image->colorType());
    if (!img)
        return nullptr;
    // r is made before the reference from wrapBitmap is released; the other order could destroy
    // the picture while it is still needed.
    TevImageRef r = TevImage::initWithTevImage(img);
    img->Release();
    return r;
}

// A bitmap without a profile is taken as sRGB already. Both unconverted cases return a copy, so
// the result can be changed without touching the input. A profile that cannot be read gives
// nullptr, not a picture with unconverted colours.
ZRBitmapRef ZRImageFilter::convertToSRGBImage(const ZRBitmapRef& image)
{
    if (!image)
        return nullptr;
    if (image->iccProfile().empty())
        return image->copy();
    auto profile = KVZRProfile::colorSyncProfileWithData(image->iccProfile());
    if (!profile)
        return nullptr;
    if (profile->is_sRGBProfile())
        return image->copy();
    return profile->convertBitmapToSRGB(*image);
}

// An embedded profile wins over the Exif colour space, which is consulted for every other case,
// including file types not examined for a profile here. An empty result means that neither source
// gave one.
std::vector<uint8_t> ZRImageFilter::getColorProfileDataShouldBeAppliedToFile(const std::string& path)
{
    const int32_t type = ZRUtilsGetFileType(path);
    if (type == kZRFileTypeJPEG || type == kZRFileTypeMPO) {
        auto data = zrimaging::readFile(path);
        if (data) {
            // Only the header segments are needed.
            auto icc = zrimaging::jpegICCProfile(data->data(), data->size());
            if (!icc.empty())
                return icc;
        }
    } else if (type == kZRFileTypeTIFF) {
        // The whole picture is decoded to reach its profile, so this costs far more for a TIFF
        // than for a JPEG.
        auto bmp = zrimaging::decodeTIFF(path);
        if (bmp && !bmp.value()->iccProfile().empty())
            return bmp.value()->iccProfile();
    }
    // Exif: colour space "uncalibrated" with the R03 interoperability index is Adobe RGB.
    auto exif = ZRExifInfo::initWithPath_readOnly(path, true);
    if (exif && exif->isAdobeRGB()) {
        auto p = KVZRProfile::adobeRGBProfile();
        if (p)
            return p->data();
    }
    return {};
}

bool ZRImageFilter::writeThumbnailOrientation_intoFile(uint16_t orientation, const std::string& path)
{
    // Opened with readOnly false because a read-only object refuses writes. A file that cannot be
    // opened gives false, just as a failed write does.
    auto exif = ZRExifInfo::initWithPath_readOnly(path, false);
    return exif && exif->writeThumbnailOrientation(orientation);
}
