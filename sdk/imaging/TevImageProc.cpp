// The image object behind ITevImage and the TevIP2_ operations on it.
#include "sdk/imaging/TevImageProc.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>

#include "sdk/imaging/ZRBitmap.h"
#include "sdk/imaging/ZRImagingInternal.h"

namespace {

// Answers 0 for an unknown type, which TevIP2_CreateImage rejects and which matches no real bitmap
// in wrapBitmap.
int samplesOfColorType(int32_t type)
{
    switch (type) {
    case kTevColorGray: return 1;
    case kTevColorBGR:
    case kTevColorRGB: return 3;
    case kTevColorBGRA:
    case kTevColorRGBA: return 4;
    default: return 0;
    }
}

// Reference-counted image around a shared bitmap. The count starts at 1 for the creator, and the
// private destructor leaves Release as the way to end it. The colour type is kept beside the
// bitmap because the sample count alone cannot tell BGR from RGB.
class CTevImage final : public ITevImage {
public:
    CTevImage(ZRBitmapRef bmp, int32_t colorType) : bmp_(std::move(bmp)), colorType_(colorType) {}

    uint32_t AddRef() override { return ++refs_; }
    uint32_t Release() override
    {
        // The decremented count is taken once and used from then on. Reading refs_ again could
        // show another thread's decrement, and after delete the member no longer exists.
        const uint32_t n = --refs_;
        if (n == 0)
            delete this;
        return n;
    }
    int32_t GetWidth() const override { return bmp_->width(); }
    int32_t GetHeight() const override { return bmp_->height(); }
    int32_t GetColorType() const override { return colorType_; }
    int32_t GetBitsPerSample() const override { return bmp_->bitsPerSample(); }
    int32_t GetSamplesPerPixel() const override { return bmp_->samplesPerPixel(); }
    std::size_t GetBytesPerRow() const override { return bmp_->bytesPerRow(); }
    bool IsTopDown() const override { return true; }

    TevResult LockPixels(void** address) override
    {
        if (!address)
            return kTevErrInvalidArg;
        // The mutex stays locked after this returns, until UnlockPixels is called on the same
        // thread. It is not recursive, so a thread must not lock twice. A null address is refused
        // earlier, leaving nothing to unlock.
        pixelLock_.lock();
        *address = bmp_->bitmapData();
        return kTevOK;
    }
    TevResult UnlockPixels() override
    {
        pixelLock_.unlock();
        return kTevOK;
    }
    TevResult Duplicate(ITevImage** out) const override
    {
        if (!out)
            return kTevErrInvalidArg;
        *out = new CTevImage(bmp_->copy(), colorType_);
        return kTevOK;
    }
    TevResult CopyFrom(ITevImage* source) override
    {
        if (!source)
            return kTevErrInvalidArg;
        ZRBitmapRef other = zrimaging::bitmapOf(source);
        if (!other)
            return kTevErrNoInterface;
        // Takes its own copy of the pixels, so later in-place changes to one image do not show in
        // the other. The colour type has to follow, or the channels would be read in the wrong
        // order.
        bmp_ = other->copy();
        colorType_ = source->GetColorType();
        return kTevOK;
    }
    std::vector<uint8_t> GetProfile() const override { return bmp_->iccProfile(); }
    TevResult SetProfile(const std::vector<uint8_t>& icc) override
    {
        bmp_->setIccProfile(icc);
        return kTevOK;
    }

    // Hands out shared ownership of the live pixels, not a copy; writing through it changes the
    // image.
    ZRBitmapRef bitmap() const { return bmp_; }
    // Other holders of the old bitmap keep it with its old pixels.
    void replace(ZRBitmapRef b) { bmp_ = std::move(b); }

private:
    ~CTevImage() override = default;
    std::atomic<uint32_t> refs_{1};
    ZRBitmapRef bmp_;
    int32_t colorType_;
    std::mutex pixelLock_;
};

// Answers nullptr for any other implementation of ITevImage, which callers report as
// kTevErrNoInterface.
CTevImage* ours(ITevImage* image) { return dynamic_cast<CTevImage*>(image); }

// An empty function stands for no cancel test.
zrimaging::CancelTest cancelOf(TevIPContext* context)
{
    if (context && context->shouldCancel)
        return context->shouldCancel;
    return {};
}

bool cancelled(TevIPContext* context) { return context && context->shouldCancel && context->shouldCancel(); }

// The image of ours an operation works on; no interface for another kind of
// image, cancelled when the context asks so before the work starts.
TevResult startOn(TevIPContext* context, ITevImage* image, CTevImage** img)
{
    *img = ours(image);
    if (!*img)
        return kTevErrNoInterface;
    if (cancelled(context))
        return kTevErrCancelled;
    return kTevOK;
}

// Puts an operation's new bitmap in place of the image's; fails without one.
TevResult replaceWith(CTevImage* img, ZRBitmapRef b)
{
    if (!b)
        return kTevErrFail;
    img->replace(std::move(b));
    return kTevOK;
}

} // namespace

namespace zrimaging {

// Shares the image's bitmap; nullptr for a null image or one of another class.
ZRBitmapRef bitmapOf(ITevImage* image)
{
    CTevImage* img = image ? ours(image) : nullptr;
    return img ? img->bitmap() : nullptr;
}

// The caller receives the first reference and must release it. The sample count has to fit the
// type: a 3-sample bitmap is accepted as RGB or BGR but not as RGBA.
ITevImage* wrapBitmap(const ZRBitmapRef& bmp, int32_t colorType)
{
    if (!bmp || samplesOfColorType(colorType) != bmp->samplesPerPixel())
        return nullptr;
    return new CTevImage(bmp, colorType);
}

ZRBitmapRef rgbBitmapOfImage(ITevImage* image)
{
    ZRBitmapRef b = bitmapOf(image);
    if (!b)
        return nullptr;
    // Works on a copy, so the swap below leaves the image in its own channel order.
    ZRBitmapRef c = b->copy();
    const int32_t type = image->GetColorType();
    if (type == kTevColorBGR || type == kTevColorBGRA) {
        const int spp = c->samplesPerPixel();
        const int bps = c->bytesPerSample();
        for (int y = 0; y < c->height(); ++y) {
            uint8_t* r = c->row(y);
            for (int x = 0; x < c->width(); ++x) {
                uint8_t* p = r + std::size_t(x) * spp * bps;
                // Exchanges the first and third sample byte by byte, which serves both depths:
                // with 16 bits, bytes 0 and 1 trade places with 4 and 5. Green and alpha stay put.
                for (int k = 0; k < bps; ++k)
                    std::swap(p[k], p[2 * bps + k]);
            }
        }
    }
    return c;
}

} // namespace zrimaging

TevResult TevIP2_CreateImage(int32_t width, int32_t height, int32_t colorType, int32_t bitsPerSample,
    ITevImage** out)
{
    if (!out)
        return kTevErrInvalidArg;
    *out = nullptr;
    const int spp = samplesOfColorType(colorType);
    // Checked before anything is allocated; out is already null, so a failing call leaves no stale
    // pointer behind.
    if (spp == 0 || width <= 0 || height <= 0 || (bitsPerSample != 8 && bitsPerSample != 16))
        return kTevErrInvalidArg;
    auto bmp = ZRBitmap::create(width, height, spp, bitsPerSample);
    if (!bmp)
        return kTevErrFail;
    *out = new CTevImage(bmp, colorType);
    return kTevOK;
}

TevResult TevIP2_Resize(TevIPContext* context, ITevImage* image, int32_t width, int32_t height, int32_t mode)
{
    if (!image || width <= 0 || height <= 0 || mode < 0 || mode > 2)
        return kTevErrInvalidArg;
    CTevImage* img = nullptr;
    if (const TevResult r = startOn(context, image, &img); r != kTevOK)
        return r;
    ZRBitmapRef b = zrimaging::resize(*img->bitmap(), width, height, mode, cancelOf(context));
    // A missing bitmap can mean a cancelled or a failed resize, so the context is asked again to
    // tell them apart. The image still has its old pixels in both cases.
    if (!b && cancelled(context))
        return kTevErrCancelled;
    return replaceWith(img, std::move(b));
}

TevResult TevIP2_ResizeMac(TevIPContext* context, ITevImage* image, int32_t width, int32_t height,
    int32_t quality)
{
    // Quality 0 becomes mode 1 and any other value, negative ones included, mode 2, so the range
    // check on mode cannot fail here.
    return TevIP2_Resize(context, image, width, height, quality == 0 ? 1 : 2);
}

TevResult TevIP2_RightAngledRotate(TevIPContext* context, ITevImage* image, int32_t angle, uint32_t /*flags*/)
{
    if (!image || angle % 90 != 0)
        return kTevErrInvalidArg;
    CTevImage* img = nullptr;
    if (const TevResult r = startOn(context, image, &img); r != kTevOK)
        return r;
    // The remainder of a negative angle is negative in C++, so 360 is added before the second
    // remainder: -90 becomes 270 and -720 becomes 0. Full turns thus end without making a new
    // bitmap.
    if (((angle % 360) + 360) % 360 == 0)
        return kTevOK;
    return replaceWith(img, zrimaging::rotateRightAngle(*img->bitmap(), angle));
}

static TevResult convertTo(TevIPContext* context, ITevImage* image, int bits)
{
    if (!image)
        return kTevErrInvalidArg;
    CTevImage* img = nullptr;
    if (const TevResult r = startOn(context, image, &img); r != kTevOK)
        return r;
    // An image already at the wanted depth keeps its bitmap, and with it any sharing with other
    // holders.
    if (img->GetBitsPerSample() == bits)
        return kTevOK;
    return replaceWith(img, zrimaging::convertDepth(*img->bitmap(), bits));
}

TevResult TevIP2_ConvertTo8Bits(TevIPContext* context, ITevImage* image) { return convertTo(context, image, 8); }
TevResult TevIP2_ConvertTo16Bits(TevIPContext* context, ITevImage* image) { return convertTo(context, image, 16); }

TevResult TevIP2_Flip(TevIPContext* context, ITevImage* image, int32_t direction)
{
    if (!image || direction < 1 || direction > 3)
        return kTevErrInvalidArg;
    CTevImage* img = nullptr;
    if (const TevResult r = startOn(context, image, &img); r != kTevOK)
        return r;
    // The flips write into the shared bitmap instead of replacing it, so other holders see them
    // too. Direction 3 has both bits set and runs both flips, which equals a half turn.
    ZRBitmapRef b = img->bitmap();
    if (direction & kTevFlipHorizontal)
        zrimaging::flip(*b, true);
    if (direction & kTevFlipVertical)
        zrimaging::flip(*b, false);
    return kTevOK;
}

// Since the bitmap is shared, a later flip shows in the caller's bitmap, while a resize gives the
// image a new one and leaves the caller's as it was.
TevResult TevIP2_AttachNSBitmapImageRep(const std::shared_ptr<ZRBitmap>& bitmap, ITevImage** out)
{
    if (!out)
        return kTevErrInvalidArg;
    *out = nullptr;
    if (!bitmap)
        return kTevErrInvalidArg;
    const int spp = bitmap->samplesPerPixel();
    *out = new CTevImage(bitmap, spp == 1 ? kTevColorGray : spp == 3 ? kTevColorRGB : kTevColorRGBA);
    return kTevOK;
}

TevResult TevIP2_CalcInscribeRect(double width, double height, const pf::Rect& box, pf::Rect* out)
{
    if (!out)
        return kTevErrInvalidArg;
    // Written as negated comparisons so that NaN is refused along with zero and negative sizes.
    if (!(width > 0) || !(height > 0) || !(box.size.width > 0) || !(box.size.height > 0))
        return kTevErrInvalidArg;
    // The tighter side sets the scale. A 300 x 200 picture in a 600 x 600 box has the ratios 2 and
    // 3, so it becomes 600 x 400 and sits 100 below the box's origin in y.
    const double s = std::min(box.size.width / width, box.size.height / height);
    const double w = width * s, h = height * s;
    *out = pf::Rect(box.origin.x + (box.size.width - w) / 2, box.origin.y + (box.size.height - h) / 2, w, h);
    return kTevOK;
}
