// Qt is used here only, behind the UI layer's private image header.
#include "sdk/thumbnails/ZRThumbImageBridge.h"

#include "platform/ui/ImagePrivate.h"

#include <QImage>

#include <cstring>

pf::ImageRef ZRImageFromBitmap(const ZRBitmap* b)
{
    if (!b || b->width() <= 0 || b->height() <= 0)
        return nullptr;
    const int w = b->width(), h = b->height(), spp = b->samplesPerPixel();
    const bool wide = b->bitsPerSample() == 16;
    QImage img(w, h, spp == 4 ? QImage::Format_RGBA8888 : (spp == 1 ? QImage::Format_Grayscale8 : QImage::Format_RGB888));
    if (img.isNull())
        return nullptr;
    // Rows are copied one by one because a QImage line is padded to a multiple of 4 bytes: 5 RGB
    // pixels fill 15 bytes of a 16-byte line.
    for (int y = 0; y < h; ++y) {
        const uint8_t* src = b->row(y);
        uint8_t* dst = img.scanLine(y);
        if (!wide) {
            std::memcpy(dst, src, std::size_t(w) * spp);
        } else {
            // Keeps the high byte of a 16-bit sample: 65535 becomes 255 and 256 becomes 1, while
            // 255 and below become 0.
            const auto* s16 = reinterpret_cast<const uint16_t*>(src);
            for (int i = 0; i < w * spp; ++i)
                dst[i] = uint8_t(s16[i] >> 8);
        }
    }
    return pf::imageFromQImage(img);
}

ZRBitmapRef ZRBitmapFromImage(const pf::Image* image)
{
    if (!image || !image->isValid() || !image->impl())
        return nullptr;
    // Converting first makes a pixel 4 bytes of plain, not premultiplied RGBA, whatever the image
    // held, which the row copy below relies on.
    const QImage src = image->impl()->image.convertToFormat(QImage::Format_RGBA8888);
    if (src.isNull())
        return nullptr;
    auto b = ZRBitmap::create(src.width(), src.height(), 4, 8);
    if (!b)
        return nullptr;
    for (int y = 0; y < src.height(); ++y)
        std::memcpy(b->row(y), src.constScanLine(y), std::size_t(src.width()) * 4);
    return b;
}
