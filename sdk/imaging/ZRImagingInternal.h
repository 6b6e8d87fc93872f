// Internal helpers of ZRImaging shared by its files; not part of the interface that
// other modules use.
#pragma once

#include <cerrno>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/Bundle.h"
#include "platform/Geometry.h"
#include "platform/Object.h"
#include "platform/Result.h"
#include "sdk/imaging/ZRBitmap.h"

class ITevImage;

namespace Exiv2 {
class Image;
}

namespace zrimaging {

using CancelTest = std::function<bool()>;

// Pixel operations on bitmaps; nullptr when the new bitmap cannot be made or the
// cancel test answered true.
ZRBitmapRef resize(const ZRBitmap& src, int width, int height, int mode, const CancelTest& cancel = {});
ZRBitmapRef rotateRightAngle(const ZRBitmap& src, int angle); // angle a multiple of 90
void flip(ZRBitmap& bmp, bool horizontal);
ZRBitmapRef applyExifOrientation(const ZRBitmap& src, int orientation); // 1..8; others copy
ZRBitmapRef convertDepth(const ZRBitmap& src, int bitsPerSample);
ZRBitmapRef crop(const ZRBitmap& src, int x, int y, int width, int height);
// 8-bit RGB or RGBA (grey becomes RGB); 16-bit samples are reduced.
ZRBitmapRef toRGB8(const ZRBitmap& src, bool keepAlpha);
// The size that fits w x h into box keeping the aspect ratio (at least 1 x 1).
void fitInto(int w, int h, int boxW, int boxH, int& outW, int& outH);

// The bitmap behind an image of ours (nullptr for a foreign implementation), and
// the colour type it is tagged with.
ZRBitmapRef bitmapOf(ITevImage* image);
// A new image around a bitmap with the given colour type (one reference).
ITevImage* wrapBitmap(const ZRBitmapRef& bmp, int32_t colorType);
// Pixels of an image as a bitmap in RGB order (copy).
ZRBitmapRef rgbBitmapOfImage(ITevImage* image);

// Runs work(begin, end) over [0, count) in blocks on all cores (at most 8 threads),
// the calling thread included; false when cancel answered true between blocks.
bool parallelBlocks(int count, int blockSize, const std::function<void(int begin, int end)>& work,
                    const CancelTest& cancel = {});

// Runs op(x, y, rgb) over every pixel of an 8- or 16-bit bitmap of 3 or 4 samples
// in blocks on all cores, the colour as 0..1 floats, written back clamped (alpha
// stays); false when cancel answered true between blocks. op must only touch its pixel.
bool forEachPixelRGB(ZRBitmap& b, const std::function<void(int x, int y, float rgb[3])>& op,
                     const CancelTest& cancel = {});
// The colour of a pixel as forEachPixelRGB reads it.
void readRGB(const ZRBitmap& b, int x, int y, float rgb[3]);
// Resamples an 8- or 16-bit RGB(A) picture into a new one: source(x, y) answers
// where output pixel (x, y) comes from (bilinear; outside the picture stays black,
// alpha comes from the same pixel). kTevErrCancelled when cancelled.
uint32_t remapPixels(ZRBitmapRef& image, const std::function<void(double x, double y, double& sx, double& sy)>& source,
                     const CancelTest& cancel = {});

// Whole-file helpers.
pf::Result<std::vector<uint8_t>> readFile(const std::string& path, std::size_t limit = std::size_t(1) << 31);
// Writes the bytes as the whole file at path, creating or truncating it.
pf::Status writeFile(const std::string& path, const std::vector<uint8_t>& bytes);
std::string lowerExtension(const std::string& path);

// Replaces target by a new file: writer fills a temporary file in the target's folder,
// verify checks it, and only then it is renamed over the target. The temporary file is
// removed on every failure. The target's permission bits are kept when it exists.
pf::Status replaceFileVerified(const std::string& target,
    const std::function<pf::Status(const std::string& tempPath)>& writer,
    const std::function<pf::Status(const std::string& tempPath)>& verify, bool flush = true);
pf::Status copyFile(const std::string& from, const std::string& to);

// Runs once before the first Exiv2 call in the process (XMP namespace of ours).
void ensureExiv2();
// Reads the metadata of the file at path, lets edit change it and writes it back.
// An Exiv2 failure answers an error that starts with failure.
pf::Status editMetadata(const std::string& path, const std::function<void(Exiv2::Image&)>& edit,
    const char* failure = "metadata write failed");

} // namespace zrimaging

namespace zrimaging {

// JPEG through TurboJPEG. decodeJPEG answers 8-bit RGB (grey stays grey) reduced by
// DCT scaling to the smallest scale whose long side is still at least minLongSide
// (0: full size); a damaged stream is an error, not a grey picture.
// keepDamaged: a picture whose data is damaged or cut short gives what decodes,
// marked damaged, instead of an error.
pf::Result<ZRBitmapRef> decodeJPEG(const uint8_t* data, std::size_t size, int minLongSide, bool fast,
                                   bool keepDamaged = false);
// quality 1..100; 4:4:4 sampling from quality 90 up, 4:2:0 below. The bitmap's ICC
// profile is embedded.
pf::Result<std::vector<uint8_t>> encodeJPEG(const ZRBitmap& bmp, int quality);
std::vector<uint8_t> jpegICCProfile(const uint8_t* data, std::size_t size);
void jpegInsertICCProfile(std::vector<uint8_t>& jpeg, const std::vector<uint8_t>& icc);
// Width and height of a JPEG stream from its header.
bool jpegDimensions(const uint8_t* data, std::size_t size, int& width, int& height);

// PNG through libpng: 8-bit RGB, transparency laid on white.
pf::Result<ZRBitmapRef> decodePNGData(const std::vector<uint8_t>& data);
// PNG of 8 bits, grey, grey and alpha, RGB or RGBA, as the bitmap is.
pf::Result<std::vector<uint8_t>> encodePNG(const ZRBitmap& bmp);

// TIFF through libtiff: 8 or 16 bits, grey, RGB or RGBA, any compression libtiff reads.
pf::Result<ZRBitmapRef> decodeTIFF(const std::string& path);
pf::Result<ZRBitmapRef> decodeTIFFData(const std::vector<uint8_t>& data);

} // namespace zrimaging

namespace zrimaging {
// Uncompressed TIFF of the bitmap (8 or 16 bits, its profile embedded) at path.
// Whether the TIFF at path, as encodeTIFF writes it, holds bmp: header and directory
// readable with its size, samples and depth, every strip inside the file, the first
// and last strips equal to its rows. Far cheaper than decoding the whole file.
pf::Status checkTIFF(const std::string& path, const ZRBitmap& bmp);
pf::Status encodeTIFF(const ZRBitmap& bmp, const std::string& path, double resolution = 72.0, int resolutionUnit = 2);
} // namespace zrimaging

namespace zrimaging {

struct DecodeOptions {
    bool applyOrientation = true;
    bool useScreennail = false;   // RAW: the embedded preview
    bool developIfNoScreennail = true;
    bool applyTrimming = false;   // multi-aspect rectangle
    bool keep16Bits = false;
    bool halfSizeRaw = false;     // RAW development at half size (thumbnails)
    int minLongSide = 0;          // JPEG: DCT scaling down to this long side
    bool fast = false;
    bool keepDamaged = false;     // JPEG: what a damaged file holds, marked damaged
};

// Decodes any still picture we read (JPEG, TIFF, RAW), or a movie's first frame.
pf::Result<ZRBitmapRef> decodeFile(const std::string& path, const DecodeOptions& options);

} // namespace zrimaging

struct ZRMPProperty;
namespace zrimaging {
// The MP index of a JPEG byte stream (its first APP2 "MPF" segment); false when
// there is none or it cannot be read. Entry offsets are made absolute and entries
// that do not lie inside the bytes are dropped.
bool parseMPIndex(const uint8_t* bytes, std::size_t size, ZRMPProperty& out);
} // namespace zrimaging

namespace zrimaging {
// The object the principal class of Frameworks/lib<name>.so makes, as a T; the error
// starts with notInstalled when the library is missing or broken.
template <class T>
pf::Result<T*> loadFrameworkObjectOf(const std::string& name, const std::string& notInstalled)
{
    auto object = pf::Bundle::principalObjectOfFrameworkLibrary(name, notInstalled);
    if (!object)
        return object.error();
    if (auto* typed = dynamic_cast<T*>(object->get()))
        return typed;
    return pf::Error{ENOENT, notInstalled + " (lib" + name + ".so makes another kind of object)"};
}
} // namespace zrimaging
