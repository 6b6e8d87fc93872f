// PNG reading on libpng's simplified interface.
#include <png.h>

#include <cstring>

#include "sdk/imaging/ZRImagingInternal.h"

namespace zrimaging {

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
    auto bmp = ZRBitmap::create(int(image.width), int(image.height), 3, 8);
    if (!bmp) {
        png_image_free(&image);
        return pf::Error::withMessage("PNG: out of memory");
    }
    png_color white{255, 255, 255};
    if (!png_image_finish_read(&image, &white, bmp->bitmapData(), png_int_32(bmp->bytesPerRow()), nullptr))
        return pf::Error::withMessage(std::string("PNG: ") + image.message);
    return bmp;
}

} // namespace zrimaging
