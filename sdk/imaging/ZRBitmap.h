// ZRBitmap: a decoded picture in memory, the stand-in for the platform's bitmap
// image representation and image objects that the imaging calls pass around.
//
// Pixels are interleaved, top row first, 8 or 16 bits per sample (16-bit samples in
// host order), 1 (grey), 3 (RGB) or 4 (RGBA, alpha not premultiplied) samples per
// pixel, rows of bytesPerRow bytes (at least width * samples * bytes per sample).
// An embedded ICC profile travels with the pixels. Bitmaps are shared by
// std::shared_ptr; the calls that change one say so.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "platform/Geometry.h"

class ZRBitmap {
public:
    // A zero-filled bitmap; nullptr when a dimension is not positive, the layout is not
    // one of the above or the buffer would be unreasonably large.
    static std::shared_ptr<ZRBitmap> create(int width, int height, int samplesPerPixel, int bitsPerSample);
    // A bitmap for a decoder to fill: its pixels are left as they are (memory is
    // committed only for the rows the decoder writes); nullptr as create answers it,
    // and when the pixels would take more than kMaxDecodedBytes.
    static std::shared_ptr<ZRBitmap> createForDecoding(int width, int height, int samplesPerPixel,
                                                       int bitsPerSample);

    int width() const { return width_; }
    int height() const { return height_; }
    int samplesPerPixel() const { return samplesPerPixel_; }
    int bitsPerSample() const { return bitsPerSample_; }
    int bitsPerPixel() const { return samplesPerPixel_ * bitsPerSample_; }
    int bytesPerSample() const { return bitsPerSample_ / 8; }
    int bytesPerPixel() const { return samplesPerPixel_ * bytesPerSample(); }
    std::size_t bytesPerRow() const { return bytesPerRow_; }
    bool hasAlpha() const { return samplesPerPixel_ == 4; }
    pf::Size size() const { return pf::Size{double(width_), double(height_)}; }

    uint8_t* bitmapData() { return data_.data(); }
    const uint8_t* bitmapData() const { return data_.data(); }
    uint8_t* row(int y) { return data_.data() + std::size_t(y) * bytesPerRow_; }
    const uint8_t* row(int y) const { return data_.data() + std::size_t(y) * bytesPerRow_; }
    std::size_t byteCount() const { return data_.size(); }

    // ICC profile bytes; empty when the picture carries none.
    const std::vector<uint8_t>& iccProfile() const { return icc_; }
    void setIccProfile(std::vector<uint8_t> icc) { icc_ = std::move(icc); }
    // YES when the decoder met damaged data (a file cut short): the part it read is
    // shown, the rest holds the decoder's filler.
    bool isDamaged() const { return damaged_; }
    void setDamaged(bool on) { damaged_ = on; }

    std::shared_ptr<ZRBitmap> copy() const;

    // Largest accepted pixel count (side limits keep corrupt headers from allocating
    // absurd buffers).
    static constexpr int64_t kMaxPixels = int64_t(1) << 30;
    // The budget of one decoded picture (a 350-megapixel RGB panorama fits).
    static constexpr int64_t kMaxDecodedBytes = int64_t(1) << 30;
    // The bytes a decoded picture of that layout takes.
    static int64_t decodedBytes(int width, int height, int samplesPerPixel, int bitsPerSample)
    {
        return int64_t(width) * height * samplesPerPixel * (bitsPerSample / 8);
    }

private:
    // Leaves new elements uninitialised, so a large buffer costs no zero-fill.
    template <class T>
    struct UninitialisedAllocator : std::allocator<T> {
        template <class U>
        struct rebind {
            using other = UninitialisedAllocator<U>;
        };
        UninitialisedAllocator() = default;
        template <class U>
        UninitialisedAllocator(const UninitialisedAllocator<U>&) {}
        template <class U>
        void construct(U* p) noexcept
        {
            ::new (static_cast<void*>(p)) U;
        }
        template <class U, class... Args>
        void construct(U* p, Args&&... args)
        {
            ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
        }
    };
    static std::shared_ptr<ZRBitmap> make(int width, int height, int samplesPerPixel, int bitsPerSample, bool zero);

    ZRBitmap() = default;
    int width_ = 0;
    int height_ = 0;
    int samplesPerPixel_ = 0;
    int bitsPerSample_ = 0;
    std::size_t bytesPerRow_ = 0;
    std::vector<uint8_t, UninitialisedAllocator<uint8_t>> data_;
    std::vector<uint8_t> icc_;
    bool damaged_ = false;
};

using ZRBitmapRef = std::shared_ptr<ZRBitmap>;
