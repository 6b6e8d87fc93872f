/*
 * Runs the image operations on small images whose pixel values tell where each pixel came from.
 * The tests change an image in place through the TevIP2 functions, then read its size, depth and
 * pixels back between LockPixels and UnlockPixels. Failing calls are checked by their result code,
 * and in some cases also by the image keeping its size. The last test passes in an implementation
 * that refuses access to its pixels, to show that the operations answer an error for it.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "Fixtures.h"
#include "sdk/imaging/TevImage.h"
#include "sdk/imaging/TevImageProc.h"

namespace {

// Owns one reference and gives it back at the end of the scope, also when a failed ASSERT leaves
// the test early.
struct ImageRef {
    ITevImage* p = nullptr;
    ~ImageRef()
    {
        if (p)
            p->Release();
    }
};

// A 3 x 2 RGB image whose pixel (x, y) holds the values (x, y, 7).
ImageRef numbered(int w = 3, int h = 2)
{
    ImageRef r;
    EXPECT_EQ(TevIP2_CreateImage(w, h, kTevColorRGB, 8, &r.p), kTevOK);
    void* px = nullptr;
    r.p->LockPixels(&px);
    auto* base = static_cast<uint8_t*>(px);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Rows are stepped by GetBytesPerRow, not by w * 3, so padding at the end of a row
            // would do no harm. Pixel (2, 1) lies one row plus 6 bytes in and holds (2, 1, 7).
            uint8_t* p = base + y * r.p->GetBytesPerRow() + x * 3;
            p[0] = uint8_t(x);
            p[1] = uint8_t(y);
            p[2] = 7;
        }
    r.p->UnlockPixels();
    return r;
}

// For an image from numbered() the pair is the pixel's original (x, y), whatever has been done to
// the image since. The address assumes 8-bit samples, three to a pixel; the constant third sample
// is left out.
std::pair<int, int> at(ITevImage* img, int x, int y)
{
    void* px = nullptr;
    img->LockPixels(&px);
    const uint8_t* p = static_cast<uint8_t*>(px) + y * img->GetBytesPerRow() + x * 3;
    std::pair<int, int> v{p[0], p[1]};
    img->UnlockPixels();
    return v;
}

} // namespace

TEST(TevIP2, RightAngledRotationByAnyMultipleOf90)
{
    // Where the source's top-left (0,0) and top-right (2,0) pixels land.
    struct Case {
        // The size expected after the turn: a quarter turn swaps 3 x 2 into 2 x 3, a half or full
        // turn keeps it.
        int angle, w, h;
        std::pair<int, int> topLeftValue; // value of the new (0,0)
    };
    // A half turn brings the old bottom-right (2, 1) to the top-left, and 270 clockwise brings the
    // old top-right (2, 0) there. Negative angles and those over 360 must match their equivalent,
    // as 450 = 360 + 90 does.
    const Case cases[] = {
        {90, 2, 3, {0, 1}},   // clockwise: old bottom-left becomes top-left
        {-270, 2, 3, {0, 1}},
        {180, 3, 2, {2, 1}},
        {270, 2, 3, {2, 0}},
        {-90, 2, 3, {2, 0}},
        {450, 2, 3, {0, 1}},
        {0, 3, 2, {0, 0}},
        {360, 3, 2, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.angle);
        // A new image for each case, because the rotation changes the image itself and the turns
        // would otherwise add up.
        ImageRef img = numbered();
        ASSERT_EQ(TevIP2_RightAngledRotate(nullptr, img.p, c.angle, 0), kTevOK);
        EXPECT_EQ(img.p->GetWidth(), c.w);
        EXPECT_EQ(img.p->GetHeight(), c.h);
        EXPECT_EQ(at(img.p, 0, 0), c.topLeftValue);
    }
    ImageRef img = numbered();
    // An angle that is no multiple of 90 is refused and leaves the image 3 wide.
    EXPECT_EQ(TevIP2_RightAngledRotate(nullptr, img.p, 45, 0), kTevErrInvalidArg);
    EXPECT_EQ(img.p->GetWidth(), 3);
    EXPECT_EQ(TevIP2_RightAngledRotate(nullptr, nullptr, 90, 0), kTevErrInvalidArg);
}

TEST(TevIP2, ResizeModesAndErrors)
{
    auto bmp = fixtures::quadrants(64, 32);
    ITevImage* img = nullptr;
    ASSERT_EQ(TevIP2_AttachNSBitmapImageRep(bmp, &img), kTevOK);
    // Going from 64 x 32 to 16 x 8, each result pixel stands for a 4 x 4 block of the source, so
    // the two corners read below lie well inside their quadrants.
    ASSERT_EQ(TevIP2_Resize(nullptr, img, 16, 8, 2), kTevOK);
    EXPECT_EQ(img->GetWidth(), 16);
    EXPECT_EQ(img->GetHeight(), 8);
    // Area averaging keeps the quadrants pure away from the seams.
    void* px = nullptr;
    img->LockPixels(&px);
    const uint8_t* p = static_cast<uint8_t*>(px);
    EXPECT_EQ(p[0], 255);
    EXPECT_EQ(p[1], 0);
    // The last pixel of the 16 x 8 result: row 7, column 15.
    const uint8_t* br = p + 7 * img->GetBytesPerRow() + 15 * 3;
    EXPECT_EQ(br[0], 255);
    EXPECT_EQ(br[1], 255);
    EXPECT_EQ(br[2], 255);
    img->UnlockPixels();
    // The attached bitmap itself is not changed by a resize (new buffer).
    EXPECT_EQ(bmp->width(), 64);

    // A zero width, an unknown mode and a null image are each refused as invalid arguments.
    EXPECT_EQ(TevIP2_Resize(nullptr, img, 0, 8, 2), kTevErrInvalidArg);
    EXPECT_EQ(TevIP2_Resize(nullptr, img, 8, 8, 7), kTevErrInvalidArg);
    EXPECT_EQ(TevIP2_Resize(nullptr, nullptr, 8, 8, 2), kTevErrInvalidArg);
    ASSERT_EQ(TevIP2_ResizeMac(nullptr, img, 40, 20, 0), kTevOK);
    EXPECT_EQ(img->GetWidth(), 40);

    // The callback answers true at its first call, which asks the operation to stop. A cancelled
    // resize has to leave the image as it was, so the width stays at the 40 set above.
    TevIPContext cancel{[] { return true; }};
    EXPECT_EQ(TevIP2_Resize(&cancel, img, 10, 5, 2), kTevErrCancelled);
    EXPECT_EQ(img->GetWidth(), 40);
    img->Release();
}

TEST(TevIP2, DepthConversionFlipAndAttach)
{
    auto bmp = fixtures::quadrants(4, 4);
    ITevImage* img = nullptr;
    ASSERT_EQ(TevIP2_AttachNSBitmapImageRep(bmp, &img), kTevOK);
    EXPECT_EQ(img->GetColorType(), kTevColorRGB);
    // Attaching shares the pixels: a flip shows in the bitmap.
    ASSERT_EQ(TevIP2_Flip(nullptr, img, kTevFlipHorizontal), kTevOK);
    EXPECT_EQ(bmp->row(0)[0], 0);
    EXPECT_EQ(bmp->row(0)[1], 255); // green came to the left
    // This flip acts on the result of the first one. Together they make a half turn, which is why
    // the old bottom-right pixel is now at the start of row 0.
    ASSERT_EQ(TevIP2_Flip(nullptr, img, kTevFlipVertical), kTevOK);
    EXPECT_EQ(bmp->row(0)[0], 255); // white bottom-right is now top-left
    EXPECT_EQ(bmp->row(0)[2], 255);
    EXPECT_EQ(TevIP2_Flip(nullptr, img, 9), kTevErrInvalidArg);

    ASSERT_EQ(TevIP2_ConvertTo16Bits(nullptr, img), kTevOK);
    EXPECT_EQ(img->GetBitsPerSample(), 16);
    void* px = nullptr;
    img->LockPixels(&px);
    // Full scale must stay full scale: 255 * 257 = 65535, whereas a plain shift by 8 bits would
    // give 65280.
    EXPECT_EQ(static_cast<uint16_t*>(px)[0], 65535);
    img->UnlockPixels();
    ASSERT_EQ(TevIP2_ConvertTo8Bits(nullptr, img), kTevOK);
    EXPECT_EQ(img->GetBitsPerSample(), 8);
    // Locked again rather than reusing px, since a pointer from an earlier lock says nothing about
    // the buffer after a conversion.
    img->LockPixels(&px);
    EXPECT_EQ(static_cast<uint8_t*>(px)[0], 255);
    img->UnlockPixels();

    ITevImage* dup = nullptr;
    ASSERT_EQ(img->Duplicate(&dup), kTevOK);
    EXPECT_EQ(dup->GetWidth(), 4);
    // The duplicate has its own reference, so it is released separately from img.
    dup->Release();
    img->Release();
    // img still holds the address of the released image here; the failing call must overwrite it
    // with null, as the next line checks.
    EXPECT_EQ(TevIP2_AttachNSBitmapImageRep(nullptr, &img), kTevErrInvalidArg);
    EXPECT_EQ(img, nullptr);
    EXPECT_EQ(TevIP2_CreateImage(4, 4, 99, 8, &img), kTevErrInvalidArg);
}

TEST(TevIP2, InscribedRectangleKeepsProportions)
{
    pf::Rect r;
    // The scale is the smaller of 320/400 and 320/200, so 0.8. That gives 320 x 160, centred by
    // (320 - 160) / 2 = 80.
    ASSERT_EQ(TevIP2_CalcInscribeRect(400, 200, pf::Rect(0, 0, 320, 320), &r), kTevOK);
    EXPECT_DOUBLE_EQ(r.size.width, 320);
    EXPECT_DOUBLE_EQ(r.size.height, 160);
    EXPECT_DOUBLE_EQ(r.origin.y, 80);
    // Here the height decides: 100/300 gives a width of 33.333.
    ASSERT_EQ(TevIP2_CalcInscribeRect(100, 300, pf::Rect(10, 10, 100, 100), &r), kTevOK);
    EXPECT_NEAR(r.size.width, 33.333, 0.01);
    EXPECT_DOUBLE_EQ(r.size.height, 100);
    EXPECT_EQ(TevIP2_CalcInscribeRect(0, 300, pf::Rect(0, 0, 100, 100), &r), kTevErrInvalidArg);
    EXPECT_EQ(TevIP2_CalcInscribeRect(10, 10, pf::Rect(0, 0, 100, 100), nullptr), kTevErrInvalidArg);
}

TEST(TevImage, WrapperHoldsAReferenceAndLocksPixels)
{
    ITevImage* raw = nullptr;
    ASSERT_EQ(TevIP2_CreateImage(5, 3, kTevColorBGRA, 8, &raw), kTevOK);
    {
        auto wrapper = TevImage::initWithTevImage(raw);
        // From here raw is a borrowed pointer: the wrapper holds the last reference and drops it
        // at the end of the block.
        raw->Release(); // the wrapper keeps it alive
        EXPECT_EQ(wrapper->imageSize(), (pf::Size{5, 3}));
        EXPECT_EQ(wrapper->bitsPerPixel(), 32);
        EXPECT_EQ(wrapper->colorType(), kTevColorBGRA);
        // Five pixels of four bytes, with no padding.
        EXPECT_EQ(wrapper->bytesPerRow(), 20u);
        EXPECT_TRUE(wrapper->isTopDown());
        // The buffer address is given out between lockMutex and unlockMutex, and is null before
        // and after.
        EXPECT_EQ(wrapper->pixelBuffer(), nullptr);
        wrapper->lockMutex();
        EXPECT_NE(wrapper->pixelBuffer(), nullptr);
        wrapper->unlockMutex();
        EXPECT_EQ(wrapper->pixelBuffer(), nullptr);
    }
    EXPECT_EQ(TevImage::initWithTevImage(nullptr), nullptr);
    EXPECT_EQ(TevImage::initWithBitmapImageRep(nullptr), nullptr);
}

namespace {

// An image of some other implementation: the operations cannot reach its pixels.
class ForeignImage : public ITevImage {
public:
    // The counts are fixed because the object lives on the test's stack and must not delete
    // itself.
    uint32_t AddRef() override { return 2; }
    uint32_t Release() override { return 1; }
    int32_t GetWidth() const override { return 4; }
    int32_t GetHeight() const override { return 4; }
    int32_t GetColorType() const override { return kTevColorRGB; }
    int32_t GetBitsPerSample() const override { return 8; }
    int32_t GetSamplesPerPixel() const override { return 3; }
    // Agrees with the other getters: 4 pixels * 3 samples * 1 byte. The description is plausible,
    // so a refusal comes from the pixels being out of reach.
    std::size_t GetBytesPerRow() const override { return 12; }
    bool IsTopDown() const override { return true; }
    TevResult LockPixels(void**) override { return kTevErrNoInterface; }
    TevResult UnlockPixels() override { return kTevOK; }
    TevResult Duplicate(ITevImage**) const override { return kTevErrNoInterface; }
    TevResult CopyFrom(ITevImage*) override { return kTevErrNoInterface; }
    std::vector<uint8_t> GetProfile() const override { return {}; }
    TevResult SetProfile(const std::vector<uint8_t>&) override { return kTevErrNoInterface; }
};

} // namespace

TEST(TevIP2, ForeignImagesAreNotSupported)
{
    ForeignImage foreign;
    // The arguments in these calls are valid for a 4 x 4 RGB image, which sets this error apart
    // from kTevErrInvalidArg.
    EXPECT_EQ(TevIP2_Resize(nullptr, &foreign, 2, 2, 2), kTevErrNoInterface);
    EXPECT_EQ(TevIP2_RightAngledRotate(nullptr, &foreign, 90, 0), kTevErrNoInterface);
    EXPECT_EQ(TevIP2_ConvertTo16Bits(nullptr, &foreign), kTevErrNoInterface);
    EXPECT_EQ(TevIP2_Flip(nullptr, &foreign, kTevFlipVertical), kTevErrNoInterface);
    ImageRef ours = numbered();
    EXPECT_EQ(ours.p->CopyFrom(&foreign), kTevErrNoInterface);
    EXPECT_EQ(ours.p->CopyFrom(nullptr), kTevErrInvalidArg);
    ImageRef other = numbered(5, 4);
    // The copy takes over the source's size as well: a 3 x 2 image becomes 5 wide.
    ASSERT_EQ(ours.p->CopyFrom(other.p), kTevOK);
    EXPECT_EQ(ours.p->GetWidth(), 5);
}
