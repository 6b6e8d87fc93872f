/*
 * Owns one reference to an image interface for as long as the wrapper lives, and forwards size,
 * format and pixel access to it.
 */
#include "sdk/imaging/TevImage.h"

#include "sdk/imaging/TevImageProc.h"

std::shared_ptr<TevImage> TevImage::initWithTevImage(ITevImage* image)
{
    if (!image)
        return nullptr;
    image->AddRef();
    return std::shared_ptr<TevImage>(new TevImage(image));
}

std::shared_ptr<TevImage> TevImage::initWithBitmapImageRep(const ZRBitmapRef& bitmap)
{
    ITevImage* image = nullptr;
    if (TevIP2_AttachNSBitmapImageRep(bitmap, &image) != kTevOK || !image)
        return nullptr;
    // The new image arrives with its first reference, which passes to the wrapper; another AddRef
    // here would leak it.
    return std::shared_ptr<TevImage>(new TevImage(image));
}

TevImage::~TevImage()
{
    // A lock still held is given back first, because Release may destroy the image.
    if (pixels_)
        image_->UnlockPixels();
    image_->Release();
}

pf::Size TevImage::imageSize() const { return pf::Size{double(image_->GetWidth()), double(image_->GetHeight())}; }
std::size_t TevImage::bytesPerRow() const { return image_->GetBytesPerRow(); }
int32_t TevImage::colorType() const { return image_->GetColorType(); }
int32_t TevImage::bitsPerPixel() const { return image_->GetBitsPerSample() * image_->GetSamplesPerPixel(); }
int32_t TevImage::bitsPerSample() const { return image_->GetBitsPerSample(); }
bool TevImage::isTopDown() const { return image_->IsTopDown(); }

void TevImage::lockMutex()
{
    void* p = nullptr;
    // A failed lock leaves pixels_ null, which makes unlockMutex and the destructor skip the
    // unlock.
    if (image_->LockPixels(&p) == kTevOK)
        pixels_ = p;
}

void TevImage::unlockMutex()
{
    if (!pixels_)
        return;
    pixels_ = nullptr;
    image_->UnlockPixels();
}
