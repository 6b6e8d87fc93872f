/*
 * Builds bitmaps through one validating path: create and createForDecoding both end in make, which
 * answers nullptr for a bad layout, too many pixels or a failed allocation. They differ in whether
 * the buffer is zeroed, and only the decoding route applies the byte budget.
 */
#include "sdk/imaging/ZRBitmap.h"

#include <new>

std::shared_ptr<ZRBitmap> ZRBitmap::create(int width, int height, int samplesPerPixel, int bitsPerSample)
{
    return make(width, height, samplesPerPixel, bitsPerSample, true);
}

std::shared_ptr<ZRBitmap> ZRBitmap::createForDecoding(int width, int height, int samplesPerPixel, int bitsPerSample)
{
    // The sign tests come first because two negative sides would give a positive product; make
    // refuses such sizes itself.
    if (width > 0 && height > 0 && decodedBytes(width, height, samplesPerPixel, bitsPerSample) > kMaxDecodedBytes)
        return nullptr;
    return make(width, height, samplesPerPixel, bitsPerSample, false);
}

std::shared_ptr<ZRBitmap> ZRBitmap::make(int width, int height, int samplesPerPixel, int bitsPerSample, bool zero)
{
    if (width <= 0 || height <= 0)
        return nullptr;
    if (samplesPerPixel != 1 && samplesPerPixel != 3 && samplesPerPixel != 4)
        return nullptr;
    if (bitsPerSample != 8 && bitsPerSample != 16)
        return nullptr;
    if (int64_t(width) * int64_t(height) > kMaxPixels)
        return nullptr;
    std::shared_ptr<ZRBitmap> b(new ZRBitmap());
    b->width_ = width;
    b->height_ = height;
    b->samplesPerPixel_ = samplesPerPixel;
    b->bitsPerSample_ = bitsPerSample;
    b->bytesPerRow_ = std::size_t(width) * samplesPerPixel * (bitsPerSample / 8);
    try {
        // assign writes zeros, while resize leaves the new bytes unset through the allocator's
        // argument-free construct.
        if (zero)
            b->data_.assign(b->bytesPerRow_ * std::size_t(height), 0);
        else
            b->data_.resize(b->bytesPerRow_ * std::size_t(height));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    return b;
}

std::shared_ptr<ZRBitmap> ZRBitmap::copy() const
{
    std::shared_ptr<ZRBitmap> b(new ZRBitmap(*this));
    return b;
}
