/*
 * Turns 8-bit colour pixels into an owned planar I420 buffer and carries that buffer, its size,
 * dimensions and subsample through keyed archives. An image library picture is locked, described
 * as SourcePixels and passed to the pixel builder, which empties the record first and fills it
 * again only when the conversion has finished. The decoders do not compare the archived dimensions
 * with the buffer length, so isAnalysable has to be asked before the planes are read. Every buffer
 * made here comes from calloc or malloc, because freeBuffer releases it with free.
 */
#include "sdk/helperipc/TevFaceRecognizerImage.h"

#include "sdk/helperipc/KlfArchiveKeys.h"

#include <cstdlib>
#include <cstring>

namespace {

// Arithmetic shift right, rounding toward minus infinity for negative values.
inline int asr10(int v)
{
    // Adding 1023 before the shift rounds the magnitude up, which is the floor of a negative
    // value: -1 gives -1, -1024 gives -1 and -1025 gives -2.
    return v >= 0 ? (v >> 10) : -((-v + 1023) >> 10);
}

// Limits before narrowing, as a bare cast would wrap 256 to 0.
inline std::uint8_t clamp255(int v)
{
    return static_cast<std::uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

} // namespace

TevFaceRecognizerImage::TevFaceRecognizerImage() = default;

TevFaceRecognizerImage::~TevFaceRecognizerImage()
{
    freeBuffer();
}

void TevFaceRecognizerImage::freeBuffer()
{
    // The null pointer left behind makes a second call harmless, so the setter and the destructor
    // can both free without asking.
    std::free(imageDataBuf_);
    imageDataBuf_ = nullptr;
}

void TevFaceRecognizerImage::setImageDataWithPixels_subSample(const SourcePixels* image, std::int32_t subSample)
{
    freeBuffer();
    imageDataBufSize_ = 0;
    width_ = 0;
    height_ = 0;
    // Set before the checks, so that a refused image still leaves the requested subsample in the
    // record.
    subSample_ = subSample;

    if (!image || !image->pixels || image->width == 0 || image->height == 0 || image->bitsPerSample != 8)
        return;
    const int ct = image->colorType;
    // Three bytes per pixel are the minimum because the loop reads bytes 0, 1 and 2; a fourth byte
    // is stepped over.
    if (ct < 2 || ct > 5 || image->bytesPerPixel < 3)
        return;
    const std::uint64_t w = image->width, h = image->height;
    if (static_cast<std::uint64_t>(image->bytesPerRow) < w * image->bytesPerPixel)
        return;
    // Each chroma sample covers a 2x2 block, so an odd last column or row is dropped: 641x481
    // becomes 640x480. A side of one pixel becomes 0 and is refused.
    const std::uint64_t W = w & ~1ull, H = h & ~1ull;
    if (W == 0 || H == 0 || 2 * W * H > 0xFFFFFFFFull)
        return;
    const std::size_t size = static_cast<std::size_t>(2 * W * H);
    // The zero fill matters for the tail behind the three planes, which the loop never writes: at
    // 640x480 that is the last 153600 of 614400 bytes.
    auto* buf = static_cast<std::uint8_t*>(std::calloc(size, 1));
    if (!buf)
        return;

    const int redIndex = (ct == 2 || ct == 3) ? 2 : 0;
    const int blueIndex = 2 - redIndex;
    std::uint8_t* lumaPlane = buf;
    std::uint8_t* cbPlane = buf + W * H;
    std::uint8_t* crPlane = cbPlane + (W * H) / 4;
    const std::size_t bpp = image->bytesPerPixel;

    auto sourceRow = [&](std::uint64_t r) {
        // Counts from the full height h, not the even H, so an odd image loses its bottom picture
        // row in either order. With h = 5 and the flag set, rows 0 to 3 come from memory rows 4 to
        // 1.
        const std::uint64_t src = image->rowOrderFlag ? (h - 1 - r) : r;
        return image->pixels + src * image->bytesPerRow;
    };

    for (std::uint64_t k = 0; k < H / 2; ++k) {
        const std::uint8_t* rows[2] = {sourceRow(2 * k), sourceRow(2 * k + 1)};
        for (std::uint64_t j = 0; j < W / 2; ++j) {
            int sumU = 0, sumV = 0;
            for (int dy = 0; dy < 2; ++dy) {
                for (int dx = 0; dx < 2; ++dx) {
                    const std::uint8_t* p = rows[dy] + (2 * j + dx) * bpp;
                    const int R = p[redIndex], G = p[1], B = p[blueIndex];
                    // The weights add up to 1024, so grey keeps its value and Y stays within 0 to
                    // 255 without a clamp.
                    const int Y = (306 * R + 601 * G + 117 * B) >> 10;
                    lumaPlane[(2 * k + dy) * W + 2 * j + dx] = static_cast<std::uint8_t>(Y);
                    // 131072 is 128 * 1024, the chroma midpoint, so grey gives 128 in both planes.
                    // Pure blue (0, 0, 255) gives Y = 29, a blue difference of 255 and a red
                    // difference of 107.
                    sumU += asr10((B - Y) * 578 + 131072);
                    sumV += asr10((R - Y) * 730 + 131072);
                }
            }
            // The sums hold four samples, one for each pixel of the block, hence the average by 4.
            cbPlane[k * (W / 2) + j] = clamp255(sumU / 4);
            crPlane[k * (W / 2) + j] = clamp255(sumV / 4);
        }
    }
    imageDataBuf_ = buf;
    imageDataBufSize_ = static_cast<std::uint32_t>(size);
    width_ = static_cast<std::uint32_t>(W);
    height_ = static_cast<std::uint32_t>(H);
}

bool TevFaceRecognizerImage::isAnalysable() const
{
    if (!imageDataBuf_ || width_ == 0 || height_ == 0 || (width_ & 1u) || (height_ & 1u))
        return false;
    // Needs only the planes, not the builder's zero tail: 640x480 passes with 460800 bytes. The
    // division is exact because both sides are even.
    const std::uint64_t planes = static_cast<std::uint64_t>(width_) * height_ * 3 / 2;
    return planes <= imageDataBufSize_;
}

pf::Dictionary TevFaceRecognizerImage::archiveKeys() const
{
    pf::Dictionary d;
    if (!imageDataBuf_ || imageDataBufSize_ == 0)
        return d;
    d["imageData"] = pf::Value(pf::Data(imageDataBuf_, imageDataBuf_ + imageDataBufSize_));
    // Goes through int32 to match what encodeWithCoder writes; a width with the top bit set is
    // stored as negative, and the cast to uint32 in initWithArchiveKeys restores its bits.
    d["width"] = pf::Value(static_cast<std::int64_t>(static_cast<std::int32_t>(width_)));
    d["height"] = pf::Value(static_cast<std::int64_t>(static_cast<std::int32_t>(height_)));
    d["subSample"] = pf::Value(static_cast<std::int64_t>(subSample_));
    return d;
}

std::shared_ptr<TevFaceRecognizerImage> TevFaceRecognizerImage::initWithArchiveKeys(const pf::Dictionary& coder)
{
    auto img = std::make_shared<TevFaceRecognizerImage>();
    auto it = coder.find("imageData");
    if (it != coder.end() && it->second.isData()) {
        const pf::Data& data = it->second.dataValue();
        // The size field has 32 bits, so longer data is left out rather than recorded with a cut
        // length.
        if (!data.empty() && data.size() <= 0xFFFFFFFFull) {
            auto* buf = static_cast<std::uint8_t*>(std::malloc(data.size()));
            if (buf) {
                std::memcpy(buf, data.data(), data.size());
                img->imageDataBuf_ = buf;
                img->imageDataBufSize_ = static_cast<std::uint32_t>(data.size());
            }
        }
    }
    img->width_ = static_cast<std::uint32_t>(KlfArchivedInt32(coder, "width"));
    img->height_ = static_cast<std::uint32_t>(KlfArchivedInt32(coder, "height"));
    img->subSample_ = KlfArchivedInt32(coder, "subSample");
    return img;
}

// Writes the same keys as archiveKeys, so a change to one has to be made in the other.
void TevFaceRecognizerImage::encodeWithCoder(pf::KeyedArchiver& coder) const
{
    if (!imageDataBuf_ || imageDataBufSize_ == 0)
        return;
    coder.encodeData_forKey(pf::Data(imageDataBuf_, imageDataBuf_ + imageDataBufSize_), "imageData");
    coder.encodeInt32_forKey(static_cast<std::int32_t>(width_), "width");
    coder.encodeInt32_forKey(static_cast<std::int32_t>(height_), "height");
    coder.encodeInt32_forKey(subSample_, "subSample");
}

std::shared_ptr<TevFaceRecognizerImage> TevFaceRecognizerImage::initWithCoder(pf::KeyedUnarchiver& coder)
{
    // The pixels are copied once, from the archive into the record's buffer.
    auto keys = KlfDecodeArchiveKeys(coder, {"width", "height", "subSample"});
    if (!keys)
        return nullptr;
    // The requested keys leave out "imageData", so this sets the numbers only and the buffer is
    // filled below.
    auto img = initWithArchiveKeys(*keys);
    std::size_t size = 0;
    const std::uint8_t* bytes = coder.decodeBytesForKey_returnedLength("imageData", &size);
    if (bytes && size > 0 && size <= 0xFFFFFFFFull) {
        if (auto* buf = static_cast<std::uint8_t*>(std::malloc(size))) {
            std::memcpy(buf, bytes, size);
            img->imageDataBuf_ = buf;
            img->imageDataBufSize_ = static_cast<std::uint32_t>(size);
        }
    }
    return img;
}

void TevFaceRecognizerImage::registerClass()
{
    // The static initialiser runs once, on the first call, even when several threads call at the
    // same time.
    static const bool registered = pf::registerCodingClass<TevFaceRecognizerImage>(kClassName);
    (void)registered;
}

void TevFaceRecognizerImage::setImageDataWithITevImage_subSample(ITevImage* image, std::int32_t subSample)
{
    setImageDataWithPixels_subSample(nullptr, subSample); // empty, with the new subsample
    // The signed sizes are checked here because the casts below would turn a negative one into a
    // huge unsigned value.
    if (!image || image->GetWidth() <= 0 || image->GetHeight() <= 0 || image->GetBitsPerSample() != 8)
        return;
    void* address = nullptr;
    if (image->LockPixels(&address) != kTevOK || !address)
        return;
    SourcePixels px;
    px.pixels = static_cast<const std::uint8_t*>(address);
    px.width = static_cast<std::uint32_t>(image->GetWidth());
    px.height = static_cast<std::uint32_t>(image->GetHeight());
    px.bytesPerRow = static_cast<std::uint32_t>(image->GetBytesPerRow());
    // Samples equal bytes here only because other depths than 8 bits were turned away above.
    px.bytesPerPixel = static_cast<std::uint32_t>(image->GetSamplesPerPixel());
    px.bitsPerSample = 8;
    px.colorType = image->GetColorType();
    px.rowOrderFlag = image->IsTopDown() ? 0 : 1;
    // The pixels are converted into the record's own buffer before the unlock, so nothing keeps
    // the locked address afterwards.
    setImageDataWithPixels_subSample(&px, subSample);
    image->UnlockPixels();
}
