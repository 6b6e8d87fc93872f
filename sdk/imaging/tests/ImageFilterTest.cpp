/*
 * Runs pictures through decoding, thumbnails, bitmap operations and colour conversion, and judges
 * the results by size, depth and a few sampled colours. Most inputs are the four-colour picture
 * from quadrants, whose corners differ, so one call to corners reveals a wrong turn, a flip or
 * swapped channels. Files are written by the fixtures into a TempDir, altered by exiftool or
 * convert where a tag or format is needed, and read back through decode or the function under
 * test. Damaged, missing and out-of-range input is expected to give null or false.
 */
#include <gtest/gtest.h>

#include <turbojpeg.h>

#include <array>
#include <cstring>

#include "Fixtures.h"
#include "sdk/imaging/FileSave.h"
#include "sdk/imaging/KVZRProfile.h"
#include "sdk/imaging/TevImageProc.h"
#include "sdk/imaging/ZRExifInfo.h"
#include "sdk/imaging/ZRImageFilter.h"
#include "sdk/imaging/ZRMakeThumbnail.h"
#include "sdk/imaging/ZRUtilsImage.h"

using namespace fixtures;

namespace {

enum Colour { Red, Green, Blue, White, Other };

// Reduces a pixel to a named colour so that JPEG loss and resampling do not upset comparisons. A
// channel counts as on above 180. A 16-bit sample is cut to its high byte first, so 65535 becomes
// 255 and one threshold serves both depths. Mixtures such as yellow, and dark pixels, give Other.
// The bitmap needs at least three samples per pixel.
Colour colourAt(const ZRBitmap& b, int x, int y)
{
    const int bps = b.bytesPerSample();
    auto v = [&](int c) {
        const uint8_t* p = b.row(y) + (std::size_t(x) * b.samplesPerPixel() + c) * bps;
        return bps == 1 ? int(p[0]) : int(*reinterpret_cast<const uint16_t*>(p) >> 8);
    };
    const bool r = v(0) > 180, g = v(1) > 180, bl = v(2) > 180;
    if (r && g && bl) return White;
    if (r && !g && !bl) return Red;
    if (!r && g && !bl) return Green;
    if (!r && !g && bl) return Blue;
    return Other;
}

// Colours at the four corners: top-left, top-right, bottom-left, bottom-right.
std::array<Colour, 4> corners(const ZRBitmap& b)
{
    // Samples lie two pixels in from each edge: at width 64 the columns are 2 and 61. This keeps
    // off the outermost pixels, and each quadrant must be at least three pixels wide and high for
    // the sample to fall inside it.
    const int w = b.width() - 3, h = b.height() - 3;
    return {colourAt(b, 2, 2), colourAt(b, w, 2), colourAt(b, 2, h), colourAt(b, w, h)};
}

// Wraps the long loader call, whose arguments follow the order of the words in its name;
// multi-aspect trimming stays off. The loaded image is turned into a bitmap so that tests can read
// pixels. Returns null when loading fails, which several tests rely on.
ZRBitmapRef decode(const std::string& path, bool orient = true, bool screennail = false, bool develop = true,
    int option = 0)
{
    auto img = ZRImageFilter::imageWithContentsOfFile_applyOrientation_useScreennail_doDevelopIfNoScreennail_applyMultiAspectTrimming_option(
        path, orient, screennail, develop, false, option);
    return img ? ZRImageFilter::bitmapImageRepWithITevImage(img->object()) : nullptr;
}

} // namespace

TEST(ZRImageFilter, DecodesJPEGsWithEveryOrientation)
{
    TempDir dir;
    // The upright picture has red, green / blue, white; each tag says how it was stored.
    struct Case {
        uint16_t orientation;
        std::array<Colour, 4> stored; // what the file holds, so that applying the tag gives R G / B W
        bool swapped;
    };
    // Each row gives the stored corners in the order of corners(). With tag 6 the first stored row
    // is the right side of the upright picture and the first column is its top, so the file begins
    // with Green, then White, and its last row holds Red and Blue.
    const Case cases[] = {
        {1, {Red, Green, Blue, White}, false},
        {2, {Green, Red, White, Blue}, false},
        {3, {White, Blue, Green, Red}, false},
        {4, {Blue, White, Red, Green}, false},
        {5, {Red, Blue, Green, White}, true},
        {6, {Green, White, Red, Blue}, true},
        {7, {White, Green, Blue, Red}, true},
        {8, {Blue, Red, White, Green}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.orientation);
        // Tags 5 to 8 exchange the axes, so those files are stored as 48x64 to come out upright as
        // 64x48.
        const int w = c.swapped ? 48 : 64, h = c.swapped ? 64 : 48;
        auto stored = ZRBitmap::create(w, h, 3, 8);
        const uint8_t rgb[4][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // Numbers the quadrants 0 to 3 in the order of stored. For a 64x48 file, x = 40
                // and y = 10 give 0 + 1, the top right.
                const int q = (y >= h / 2 ? 2 : 0) + (x >= w / 2 ? 1 : 0);
                std::memcpy(stored->row(y) + x * 3, rgb[c.stored[q]], 3);
            }
        const std::string p = dir.path("o" + std::to_string(c.orientation) + ".jpg");
        // Odd tags use 4:2:0 and even ones 4:4:4, so turning is tried with and without reduced
        // chroma.
        writeJPEG(p, *stored, c.orientation % 2 ? TJSAMP_420 : TJSAMP_444, 95);
        // The # suffix tells exiftool to take the number as the raw tag value. The tag goes in
        // after encoding, since writeJPEG replaces the whole file.
        ASSERT_TRUE(exiftoolWrite(p, {"-Orientation#=" + std::to_string(c.orientation)}));
        auto up = decode(p);
        ASSERT_TRUE(up);
        EXPECT_EQ(up->width(), 64);
        EXPECT_EQ(up->height(), 48);
        EXPECT_EQ(corners(*up), (std::array<Colour, 4>{Red, Green, Blue, White}));
        // With orientation switched off, the pixels must come back as the file holds them.
        auto raw = decode(p, false);
        EXPECT_EQ(corners(*raw), c.stored);
        // This thumbnail follows the tag and keeps the proportions: 64x48 fitted into 32x32 gives
        // 32x24.
        auto thumb = ZRMakeThumbnail::makeRotateThumbnailBitmapRepFromImagePath_thumbSize_checkFileContents(p, {32, 32}, true);
        ASSERT_TRUE(thumb);
        EXPECT_EQ(thumb->width(), 32);
        EXPECT_EQ(thumb->height(), 24);
        EXPECT_EQ(corners(*thumb), (std::array<Colour, 4>{Red, Green, Blue, White}));
        // The plain thumbnail ignores the tag, so its corners match the stored layout.
        auto plain = ZRMakeThumbnail::makeThumbnailFromImagePath_thumbSize(p, {32, 32});
        ASSERT_TRUE(plain);
        EXPECT_EQ(corners(*plain), c.stored);
    }
}

TEST(ZRImageFilter, TIFFEightAndSixteenBits)
{
    TempDir dir;
    const std::string t16 = dir.path("deep.tif");
    writeTIFF(t16, *quadrants(40, 30, 16), true);
    // Option 2 keeps the 16 bits of the file; the same file read with the default option 0 below
    // comes out with 8.
    auto kept = decode(t16, true, false, true, 2);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->bitsPerSample(), 16);
    EXPECT_EQ(corners(*kept), (std::array<Colour, 4>{Red, Green, Blue, White}));
    auto reduced = decode(t16);
    ASSERT_TRUE(reduced);
    EXPECT_EQ(reduced->bitsPerSample(), 8);
    const std::string t8 = dir.path("flat.TIF");
    writeTIFF(t8, *quadrants(40, 30), true);
    auto eight = decode(t8);
    ASSERT_TRUE(eight);
    EXPECT_EQ(corners(*eight), (std::array<Colour, 4>{Red, Green, Blue, White}));
    // Reducing from 16-bit samples must also keep the proportions: 40x30 fitted into 20x20 gives
    // 20x15.
    auto thumb = ZRMakeThumbnail::makeThumbnailFromImagePath_thumbSize(t16, {20, 20});
    ASSERT_TRUE(thumb);
    EXPECT_EQ(thumb->width(), 20);
    EXPECT_EQ(thumb->height(), 15);
    EXPECT_EQ(ZRImageFilter::decodeImageWithTiffDecoder_applyColorSpaceRule(readAll(t8), true)->width(), 40);
    // Bytes too short to be a TIFF must give null.
    EXPECT_EQ(ZRImageFilter::decodeImageWithTiffDecoder_applyColorSpaceRule({1, 2, 3}, true), nullptr);
}

TEST(ZRImageFilter, RawPreviewOrDevelopment)
{
    TempDir dir;
    const std::string withPreview = dir.path("p.dng");
    writeDNG(withPreview, 64, 48, true);
    const std::string bare = dir.path("b.DNG");
    writeDNG(bare, 64, 48, false);

    // Asks for the embedded preview with development forbidden, so the small size proves where the
    // pixels came from.
    auto preview = decode(withPreview, true, true, false);
    ASSERT_TRUE(preview);
    EXPECT_EQ(preview->width(), 16); // the embedded quarter-size picture
    EXPECT_EQ(colourAt(*preview, 4, 4), Red);

    // The preview is wanted here too, but the file has none, so the loader falls back to
    // developing the sensor data. The result has the full size, 16 bits under option 2, and a
    // colour profile attached.
    auto developed = decode(bare, true, true, true, 2);
    ASSERT_TRUE(developed);
    EXPECT_EQ(developed->width(), 64);
    EXPECT_EQ(developed->height(), 48);
    EXPECT_EQ(developed->bitsPerSample(), 16);
    EXPECT_FALSE(developed->iccProfile().empty());
    // No preview and no development asked for: nothing.
    EXPECT_EQ(decode(bare, true, true, false), nullptr);

    // A thumbnail can still be had without an embedded preview, and it is brought down to 8 bits.
    auto thumb = ZRMakeThumbnail::makeThumbnailFromImagePath_thumbSize(bare, {16, 16});
    ASSERT_TRUE(thumb);
    EXPECT_LE(thumb->width(), 16);
    EXPECT_EQ(thumb->bitsPerSample(), 8);
}

TEST(ZRImageFilter, BitmapOperations)
{
    auto q = quadrants(40, 20);
    // A positive angle turns clockwise: the bottom-left Blue moves to the top left, and 40x20
    // becomes 20 wide. The call with -90 goes the other way and brings the top-right Green there.
    auto turned = ZRImageFilter::rotateImage_angle(q, 90);
    ASSERT_TRUE(turned);
    EXPECT_EQ(turned->width(), 20);
    EXPECT_EQ(corners(*turned), (std::array<Colour, 4>{Blue, Red, White, Green}));
    ZRBitmapRef out;
    EXPECT_TRUE(ZRImageFilter::rotateBitmap_sourceBitmap_angle(&out, q, -90));
    EXPECT_EQ(corners(*out), (std::array<Colour, 4>{Green, White, Red, Blue}));
    // An angle of 30 is refused, not rounded to a quarter turn.
    EXPECT_FALSE(ZRImageFilter::rotateBitmap_sourceBitmap_angle(&out, q, 30));
    EXPECT_EQ(ZRImageFilter::rotateImage_angle(nullptr, 90), nullptr);

    auto small = ZRImageFilter::resizeImage_newSize_quality(q, {20, 10}, 2);
    ASSERT_TRUE(small);
    EXPECT_EQ(corners(*small), (std::array<Colour, 4>{Red, Green, Blue, White}));
    EXPECT_TRUE(ZRImageFilter::resizeBitmap_sourceBitmap_size_quality(&out, q, {80, 40}, 0));
    EXPECT_EQ(out->width(), 80);
    // A zero side is refused with null.
    EXPECT_EQ(ZRImageFilter::resizeImage_newSize_quality(q, {0, 5}, 2), nullptr);
    ZRBitmapRef fitted;
    // The source is 2:1 and the target 4:3; the result must have exactly the size asked for, with
    // the colours still in their corners.
    ASSERT_TRUE(ZRImageFilter::resizeBitmap_sourceBitmap_size(&fitted, q, {16, 12}));
    EXPECT_EQ(fitted->width(), 16);
    EXPECT_EQ(fitted->height(), 12);
    EXPECT_EQ(corners(*fitted), (std::array<Colour, 4>{Red, Green, Blue, White}));
    EXPECT_EQ(q->width(), 40); // the source is left alone
    EXPECT_FALSE(ZRImageFilter::resizeBitmap_sourceBitmap_size(&fitted, nullptr, {10, 4}));
    EXPECT_FALSE(ZRImageFilter::resizeBitmap_sourceBitmap_size(nullptr, q, {10, 4}));

    auto deep = quadrants(8, 8, 16);
    // The result is seen through the same variable: a 16-bit bitmap goes in and deep reads as 8
    // bits afterwards.
    ASSERT_TRUE(ZRImageFilter::normalizePixels(deep));
    EXPECT_EQ(deep->bitsPerSample(), 8);
    EXPECT_EQ(deep->samplesPerPixel(), 3);

    auto handle = TevImage::initWithBitmapImageRep(quadrants(40, 20));
    // The area runs past the 40x20 picture and is cut to the 20x10 that remain. White at its
    // centre also shows that y counts down from the top; counted from the bottom, the part would
    // be Green.
    auto part = ZRImageFilter::trimmingImage_withArea(handle, pf::Rect(20, 10, 100, 100)); // clipped
    ASSERT_TRUE(part);
    EXPECT_EQ(part->imageSize(), (pf::Size{20, 10}));
    auto bmp = ZRImageFilter::bitmapImageRepWithITevImage(part->object());
    EXPECT_EQ(colourAt(*bmp, 5, 5), White);
    // An area that starts beyond the picture leaves nothing to cut out, so the result is null.
    EXPECT_EQ(ZRImageFilter::trimmingImage_withArea(handle, pf::Rect(50, 50, 10, 10)), nullptr);

    // BGR images come out in RGB order.
    ITevImage* bgr = nullptr;
    ASSERT_EQ(TevIP2_CreateImage(2, 1, kTevColorBGR, 8, &bgr), kTevOK);
    void* px = nullptr;
    bgr->LockPixels(&px);
    // Byte 0 of a BGR pixel is blue, so after conversion the 255 must be found at index 2 and not
    // at index 0. The pixel pointer is used only between LockPixels and UnlockPixels.
    static_cast<uint8_t*>(px)[0] = 255; // blue
    bgr->UnlockPixels();
    auto rgb = ZRImageFilter::bitmapImageRepWithITevImage(bgr);
    EXPECT_EQ(rgb->row(0)[2], 255);
    EXPECT_EQ(rgb->row(0)[0], 0);
    // The image was created through a raw pointer, so the test gives up its reference by hand.
    bgr->Release();
}

TEST(ZRImageFilter, ColourProfilesOfFilesAndConversion)
{
    TempDir dir;
    auto adobe = KVZRProfile::adobeRGBProfile();
    auto srgb = KVZRProfile::sRGBProfile();
    ASSERT_TRUE(adobe && srgb);
    EXPECT_TRUE(srgb->is_sRGBProfile());
    EXPECT_FALSE(adobe->is_sRGBProfile());
    EXPECT_TRUE(adobe->isOutputProfile());
    EXPECT_EQ(KVZRProfile::colorSyncProfileWithData({1, 2, 3}), nullptr);
    // At 500 bytes this is longer than the 128-byte ICC header, so length alone cannot be what
    // rejects it.
    std::vector<uint8_t> junk(500, 0x41);
    EXPECT_EQ(KVZRProfile::colorSyncProfileWithData(junk), nullptr);

    // True selects the Adobe RGB file and false the sRGB one. The profile loaded from the path
    // must match the built-in one byte for byte.
    const std::string path = KVZRProfile::colorSyncProfileFilePathWithColorSpace(true);
    ASSERT_FALSE(path.empty());
    auto fromFile = KVZRProfile::colorSyncProfileWithFile(path);
    ASSERT_TRUE(fromFile);
    EXPECT_EQ(fromFile->data(), adobe->data());
    EXPECT_TRUE(KVZRProfile::colorSyncProfileWithFile(KVZRProfile::colorSyncProfileFilePathWithColorSpace(false))->is_sRGBProfile());

    // A saturated Adobe RGB green is outside sRGB: converting changes it.
    auto g = ZRBitmap::create(4, 4, 3, 8);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            g->row(y)[x * 3 + 1] = 200;
    // The profile must be attached before converting, since it is what says the numbers are Adobe
    // RGB. It also stays on g for the JPEG saved further down, which embeds it.
    g->setIccProfile(adobe->data());
    auto converted = ZRImageFilter::convertToSRGBImage(g);
    ASSERT_TRUE(converted);
    // The converted bitmap must carry the sRGB profile, or a later step would read its new numbers
    // as Adobe RGB.
    EXPECT_EQ(converted->iccProfile(), srgb->data());
    EXPECT_NE(std::memcmp(converted->bitmapData(), g->bitmapData(), g->byteCount()), 0);
    auto untagged = ZRBitmap::create(4, 4, 3, 8);
    auto same = ZRImageFilter::convertToSRGBImage(untagged);
    EXPECT_EQ(std::memcmp(same->bitmapData(), untagged->bitmapData(), untagged->byteCount()), 0);

    // A JPEG with an embedded profile answers it; an Exif Adobe RGB file answers Adobe RGB.
    const std::string tagged = dir.path("tagged.jpg");
    ASSERT_EQ(FileSave().saveAsJPEG_atPath_quality_atomically(g, tagged, 0.9f, true), 0);
    EXPECT_EQ(ZRImageFilter::getColorProfileDataShouldBeAppliedToFile(tagged), adobe->data());
    const std::string exifAdobe = dir.path("exif.jpg");
    writeJPEG(exifAdobe, *gradient(8, 8));
    // The same file is asked before and after tagging, which shows that the second answer comes
    // from the Exif tags and not from the pixels.
    EXPECT_TRUE(ZRImageFilter::getColorProfileDataShouldBeAppliedToFile(exifAdobe).empty());
    // Exif has no direct value for Adobe RGB in the standard; it is marked by an uncalibrated
    // colour space, 65535, together with the interoperability index R03.
    ASSERT_TRUE(exiftoolWrite(exifAdobe, {"-ColorSpace#=65535", "-InteropIndex=R03"}));
    EXPECT_EQ(ZRImageFilter::getColorProfileDataShouldBeAppliedToFile(exifAdobe), adobe->data());
}

TEST(ZRImageFilter, PNGPictures)
{
    TempDir dir;
    const std::string tif = dir.path("q.tif");
    writeTIFF(tif, *quadrants(40, 30), false);
    const std::string png = dir.path("q.PNG");
    // The fixtures have no PNG writer, so ImageMagick's convert makes the file from a TIFF and
    // must be installed at this path.
    ASSERT_EQ(run({"/usr/bin/convert", tif, png}).exitCode, 0);
    auto b = decode(png);
    ASSERT_TRUE(b);
    EXPECT_EQ(corners(*b), (std::array<Colour, 4>{Red, Green, Blue, White}));
    auto thumb = ZRMakeThumbnail::makeThumbnailFromImagePath_thumbSize(png, {20, 20});
    ASSERT_TRUE(thumb);
    EXPECT_EQ(thumb->width(), 20);
    // A cut in the compressed data is an error.
    const std::string big = dir.path("big.png");
    // The TIFF path is reused for a larger gradient, so that the PNG has plenty of compressed
    // data. Half of the file then still holds the signature and header, and the cut falls within
    // the picture data.
    writeTIFF(tif, *gradient(300, 200), false);
    ASSERT_EQ(run({"/usr/bin/convert", tif, big}).exitCode, 0);
    auto bytes = readAll(big);
    bytes.resize(bytes.size() / 2);
    writeAll(big, bytes);
    EXPECT_EQ(decode(big), nullptr);
}

TEST(ZRImageFilter, WholePicturesFromBytesAndFiles)
{
    TempDir dir;
    const std::string jpg = dir.path("turned.jpg");
    writeJPEG(jpg, *quadrants(48, 32), 0, 95);
    // The tag asks for a quarter turn, but the functions tested here are expected to return the
    // picture as stored, 48x32. A result 32 wide would mean the tag had been applied.
    ASSERT_TRUE(exiftoolWrite(jpg, {"-Orientation#=6"}));
    const std::string tif = dir.path("deep.tif");
    writeTIFF(tif, *quadrants(40, 30, 16), true);
    const std::string png = dir.path("q.png");
    ASSERT_EQ(run({"/usr/bin/convert", tif, png}).exitCode, 0);
    const std::string dng = dir.path("p.dng");
    writeDNG(dng, 64, 48, true);
    // Takes the preview's bytes out of the DNG, so that they can be decoded without the file
    // around them.
    const auto preview = ZRExifInfo::initWithPath(dng)->subImageDataByType(2);
    ASSERT_FALSE(preview.empty());

    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        int width, height;
    };
    const Case cases[] = {
        {"jpeg as stored", readAll(jpg), 48, 32},
        {"16-bit tiff", readAll(tif), 40, 30},
        {"png", readAll(png), 40, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto b = ZRUtilsImageFromDataWithoutCache(c.bytes, 1);
        ASSERT_TRUE(b);
        EXPECT_EQ(b->width(), c.width);
        EXPECT_EQ(b->height(), c.height);
        // The depth must be 8 for each row, including the TIFF stored with 16 bits.
        EXPECT_EQ(b->bitsPerSample(), 8);
        EXPECT_EQ(corners(*b), (std::array<Colour, 4>{Red, Green, Blue, White}));
    }
    auto fromPreview = ZRUtilsImageFromDataWithoutCache(preview, 1);
    ASSERT_TRUE(fromPreview);
    EXPECT_EQ(fromPreview->width(), 16); // the fixture's preview is a quarter of the picture
    EXPECT_EQ(fromPreview->height(), 12);
    // Reading by path must agree with reading the bytes: 48 wide, with the orientation tag ignored
    // again.
    auto fromFile = ZRUtilsReadImageWithoutCache(jpg, 1);
    ASSERT_TRUE(fromFile);
    EXPECT_EQ(fromFile->width(), 48);

    const auto jpegBytes = readAll(jpg);
    // The bad inputs are no bytes, a JPEG cut in half, a run of one repeated byte, and a
    // little-endian TIFF header whose directory offset, 0x7FFFFFFF, lies far beyond its 8 bytes.
    const std::vector<std::vector<uint8_t>> bad = {
        {},
        std::vector<uint8_t>(jpegBytes.begin(), jpegBytes.begin() + jpegBytes.size() / 2),
        std::vector<uint8_t>(200, 0x5A),
        {'I', 'I', '*', 0, 0xFF, 0xFF, 0xFF, 0x7F},
    };
    for (std::size_t i = 0; i < bad.size(); ++i)
        EXPECT_EQ(ZRUtilsImageFromDataWithoutCache(bad[i], 1), nullptr) << i;
    // A missing file and a folder must both give null and not throw.
    EXPECT_EQ(ZRUtilsReadImageWithoutCache(dir.path("absent.jpg"), 1), nullptr);
    EXPECT_EQ(ZRUtilsReadImageWithoutCache(dir.dir(), 1), nullptr);
}
