// TevImage: an object that holds one reference to an ITevImage, the handle that the
// image filter answers for a loaded picture (its object() is the image interface).
//
// initWithTevImage adds a reference to the given image; initWithBitmapImageRep wraps
// the bitmap's pixels (RGB order). The reference is released with the object.
#pragma once

#include <cstddef>
#include <memory>

#include "platform/Geometry.h"
#include "sdk/imaging/ITevImage.h"
#include "sdk/imaging/ZRBitmap.h"

class TevImage {
public:
    static std::shared_ptr<TevImage> initWithTevImage(ITevImage* image);
    static std::shared_ptr<TevImage> initWithBitmapImageRep(const ZRBitmapRef& bitmap);
    ~TevImage();
    TevImage(const TevImage&) = delete;
    TevImage& operator=(const TevImage&) = delete;

    // The image interface, not retained for the caller (AddRef to keep it).
    ITevImage* tevImage() const { return image_; }
    ITevImage* object() const { return image_; }

    pf::Size imageSize() const;
    std::size_t bytesPerRow() const;
    int32_t colorType() const;
    int32_t bitsPerPixel() const;
    int32_t bitsPerSample() const;
    bool isTopDown() const;

    // Pixel access between lockMutex and unlockMutex.
    void lockMutex();
    void* pixelBuffer() const { return pixels_; }
    void unlockMutex();

private:
    explicit TevImage(ITevImage* image) : image_(image) {}
    ITevImage* image_ = nullptr;
    void* pixels_ = nullptr;
};

using TevImageRef = std::shared_ptr<TevImage>;
