// PNG reading and writing on libpng's simplified interface.
#include <png.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "sdk/imaging/ZRImagingInternal.h"

namespace zrimaging {
namespace {

// Deflate turns one byte into at most 1032 (a run coded in its shortest form), so
// the image data of the file bounds the rows it can deliver.
constexpr std::uint64_t kMaxDeflateRatio = 1032;

std::uint64_t bigEndian32(const uint8_t* p)
{
    return (std::uint64_t(p[0]) << 24) | (std::uint64_t(p[1]) << 16) | (std::uint64_t(p[2]) << 8) | p[3];
}

// Whether the file's image data can hold the rows that its header declares.
bool plausibleImageData(const std::vector<uint8_t>& data, const png_image& image)
{
    std::uint64_t compressed = 0;
    std::size_t pos = 8;
    uint8_t bitDepth = 8, colourType = 2;
    while (pos + 12 <= data.size()) {
        const std::uint64_t length = bigEndian32(&data[pos]);
        const uint8_t* type = &data[pos + 4];
        if (std::memcmp(type, "IHDR", 4) == 0 && length >= 13 && pos + 8 + 13 <= data.size()) {
            bitDepth = data[pos + 16];
            colourType = data[pos + 17];
        } else if (std::memcmp(type, "IDAT", 4) == 0) {
            compressed += length;
        } else if (std::memcmp(type, "IEND", 4) == 0) {
            break;
        }
        pos += 12 + std::size_t(std::min<std::uint64_t>(length, data.size()));
    }
    const int channels = colourType == 0 || colourType == 3 ? 1 : colourType == 4 ? 2 : colourType == 2 ? 3 : 4;
    const std::uint64_t rowBytes = (std::uint64_t(image.width) * channels * bitDepth + 7) / 8;
    // Half the pixel bytes: a safe lower bound, interlaced or not.
    const std::uint64_t raw = std::uint64_t(image.height) * rowBytes / 2;
    return compressed * kMaxDeflateRatio + 1024 >= raw;
}

} // namespace

pf::Result<ZRBitmapRef> decodePNGData(const std::vector<uint8_t>& data)
{
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, data.data(), data.size()))
        return pf::Error::withMessage(std::string("PNG: ") + image.message);
    if (image.width == 0 || image.height == 0 || int64_t(image.width) * image.height > ZRBitmap::kMaxPixels) {
        png_image_free(&image);
        return pf::Error::withMessage("PNG: unusable dimensions");
    }
    // 8-bit sRGB; transparent parts are laid on white as a viewer shows them.
    image.format = PNG_FORMAT_RGB;
    if (!plausibleImageData(data, image)) {
        png_image_free(&image);
        return pf::Error::withMessage("PNG: the file is too short for the picture it declares");
    }
    // Rows are written as they are decoded: memory is committed only for those.
    auto bmp = ZRBitmap::createForDecoding(int(image.width), int(image.height), 3, 8);
    if (!bmp) {
        png_image_free(&image);
        return pf::Error::withMessage(ZRBitmap::decodedBytes(int(image.width), int(image.height), 3, 8) >
                                              ZRBitmap::kMaxDecodedBytes
                                          ? "PNG: the picture is too large to decode"
                                          : "PNG: out of memory");
    }
    png_color white{255, 255, 255};
    if (!png_image_finish_read(&image, &white, bmp->bitmapData(), png_int_32(bmp->bytesPerRow()), nullptr))
        return pf::Error::withMessage(std::string("PNG: ") + image.message);
    return bmp;
}

pf::Result<std::vector<uint8_t>> encodePNG(const ZRBitmap& bmp)
{
    // libpng's simplified writer takes 16-bit samples as linear light: 8 bits only.
    if (bmp.bitsPerSample() != 8)
        return pf::Error::withMessage("PNG: 8 bits per sample only");
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(bmp.width());
    image.height = png_uint_32(bmp.height());
    switch (bmp.samplesPerPixel()) {
    case 1: image.format = PNG_FORMAT_GRAY; break;
    case 2: image.format = PNG_FORMAT_GA; break;
    case 3: image.format = PNG_FORMAT_RGB; break;
    case 4: image.format = PNG_FORMAT_RGBA; break;
    default: return pf::Error::withMessage("PNG: 1 to 4 samples per pixel only");
    }
    const png_int_32 stride = png_int_32(bmp.bytesPerRow());
    png_alloc_size_t size = 0;
    if (!png_image_write_get_memory_size(image, size, 0, bmp.bitmapData(), stride, nullptr))
        return pf::Error::withMessage(std::string("PNG: ") + image.message);
    std::vector<uint8_t> out(size);
    if (!png_image_write_to_memory(&image, out.data(), &size, 0, bmp.bitmapData(), stride, nullptr))
        return pf::Error::withMessage(std::string("PNG: ") + image.message);
    out.resize(size);
    return out;
}

} // namespace zrimaging
