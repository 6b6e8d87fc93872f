// The batch saver's automatic correction on a real photograph: the photograph as it
// is, and copies of it written to disk with their tones squeezed (dark, hazy, flat),
// each loaded back the way the functions load pictures.
#include "sdk/batch/KVBatchProcessFileSaver.h"

#include "sdk/imaging/FileSave.h"
#include "sdk/imaging/TevImageProc.h"
#include "sdk/imaging/ZRImageFilter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <vector>

namespace fs = std::filesystem;

namespace {

const std::string kPhoto = std::string(LUMIO_SOURCE_DIR) + "/sdk/helperipc/testing/testdata/faces3.jpg";

// The folder goes with the object, so it is also removed when a failed ASSERT leaves the test
// early.
struct TempDir {
    std::string path;
    TempDir()
    {
        char tmpl[] = "/tmp/kvcorrect-XXXXXX";
        // mkdtemp fills in the X characters of the array it is given, which is why the template
        // can't be a string literal.
        path = ::mkdtemp(tmpl);
    }
    ~TempDir() { fs::remove_all(path); }
};

// The photograph and its squeezed copies go through the same loader switches, so their samples can
// be compared index by index. Only the option differs between callers.
TevImageRef load(const std::string& path, int option = 0)
{
    return ZRImageFilter::imageWithContentsOfFile_applyOrientation_useScreennail_doDevelopIfNoScreennail_applyMultiAspectTrimming_option(
        path, true, false, true, false, option);
}

// Every sample of the picture as 0..255 (16-bit samples scaled down).
std::vector<double> samples(ITevImage* image)
{
    std::vector<double> out;
    ZRBitmapRef b = ZRImageFilter::bitmapImageRepWithITevImage(image);
    if (!b)
        return out;
    // At most three samples of a pixel are taken: a fourth one would distort the tone statistics.
    // A grey picture gives one value per pixel.
    const int n = std::min(b->samplesPerPixel(), 3);
    for (int y = 0; y < b->height(); ++y)
        for (int x = 0; x < b->width(); ++x)
            for (int c = 0; c < n; ++c) {
                // The step is the full sample count of a pixel, even where fewer are read.
                const std::size_t i = std::size_t(x) * b->samplesPerPixel() + c;
                // 65535 / 257 is exactly 255, so an 8-bit value widened by 257 comes back as
                // itself and both depths share one scale.
                out.push_back(b->bitsPerSample() == 16 ? reinterpret_cast<const uint16_t*>(b->row(y))[i] / 257.0
                                                       : double(b->row(y)[i]));
            }
    return out;
}

// The tonal range the picture uses: its 1% and 99% samples apart.
double range(const std::vector<double>& v)
{
    // Sorts a copy, since callers still need the samples in picture order. Leaving out 1% at each
    // end keeps a few stray samples from deciding the result: with 1000 samples it takes those at
    // index 990 and index 10. The vector must not be empty.
    std::vector<double> s = v;
    std::sort(s.begin(), s.end());
    return s[s.size() * 99 / 100] - s[s.size() / 100];
}

// Average distance per sample, in steps of the 0..255 scale. It pairs samples by index, so b must
// hold at least as many as a, in the same layout.
double meanDifference(const std::vector<double>& a, const std::vector<double>& b)
{
    double sum = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        sum += std::abs(a[i] - b[i]);
    return sum / double(a.size());
}

// A copy of the photograph whose tones run from low to high only, written as a JPEG
// with the photograph's Exif data.
std::string squeezed(const std::string& folder, const std::string& name, int low, int high)
{
    // Returns the path written, or an empty string when loading or saving fails; callers assert on
    // that before they use the file.
    auto image = load(kPhoto);
    ZRBitmapRef b = image ? ZRImageFilter::bitmapImageRepWithITevImage(image->object()) : nullptr;
    if (!b)
        return {};
    for (int y = 0; y < b->height(); ++y)
        for (int i = 0; i < b->width() * b->samplesPerPixel(); ++i) {
            uint8_t& s = b->row(y)[i];
            // Maps 0..255 linearly onto low..high. With 8 and 110, a sample of 0 becomes 8, 128
            // becomes 59 (8 + 51.2, rounded) and 255 becomes 110. Samples are handled as single
            // bytes, so this relies on the photograph loading with 8 bits.
            s = uint8_t(std::lround(low + (high - low) * s / 255.0));
        }
    const std::string path = folder + "/" + name;
    FileSave saver;
    return saver.saveAsExifJpeg_atSrcPath_atDstPath_quality_atomically(b, kPhoto, path, 0.95f, true) == 0 ? path
                                                                                                        : std::string();
}

} // namespace

TEST(KVBatchProcessAutoCorrection, SqueezedTonesOfARealPhotoAreStretchedBackAndAGoodOneBarelyChanges)
{
    TempDir dir;
    auto original = load(kPhoto);
    ASSERT_TRUE(original && original->object());
    const std::vector<double> reference = samples(original->object());
    // The later checks demand a range above 200 after correction, which only makes sense if the
    // source had one to begin with.
    ASSERT_GT(range(reference), 200) << "the photograph uses its full range";

    struct Case {
        const char* name;
        int low, high;
    };
    // The squeezed ranges are 102, 140 and 100 wide, all well short of the 200 that the correction
    // has to reach.
    for (const Case c : {Case{"dark", 8, 110}, Case{"hazy", 110, 250}, Case{"flat", 70, 170}}) {
        SCOPED_TRACE(c.name);
        const std::string path = squeezed(dir.path, std::string(c.name) + ".jpg", c.low, c.high);
        ASSERT_FALSE(path.empty());
        auto image = load(path);
        ASSERT_TRUE(image && image->object());
        // Taken before the correction, which changes the image in place.
        const std::vector<double> before = samples(image->object());
        // Confirms that the copy really lost its range; the 2 extra steps leave room for what JPEG
        // coding does to the tones.
        ASSERT_LT(range(before), double(c.high - c.low) + 2);
        ASSERT_TRUE(KVBatchProcessFileSaver::applyAutoImageCorrectionToImage_withFilePath(image->object(), path));
        const std::vector<double> after = samples(image->object());
        // meanDifference indexes both vectors together, so a change of size has to stop the test
        // here.
        ASSERT_EQ(after.size(), reference.size());
        EXPECT_GT(range(after), 200) << "the full range again";
        // Nearer the photograph it came from than the squeezed copy was.
        EXPECT_LT(meanDifference(after, reference), meanDifference(before, reference) / 3);
        // The check above is relative to how far off the copy was; this one caps the remaining
        // error at 12 steps in absolute terms.
        EXPECT_LT(meanDifference(after, reference), 12);
    }

    // The photograph as it is: its tones stay where they were.
    auto good = load(kPhoto);
    // Guards against overcorrection: on average a sample may move by less than 4 steps, and the
    // range by no more than 8.
    ASSERT_TRUE(KVBatchProcessFileSaver::applyAutoImageCorrectionToImage_withFilePath(good->object(), kPhoto));
    const std::vector<double> corrected = samples(good->object());
    EXPECT_LT(meanDifference(corrected, reference), 4);
    EXPECT_NEAR(range(corrected), range(reference), 8);
}

TEST(KVBatchProcessAutoCorrection, GreyAndSixteenBitPicturesKeepTheirLayout)
{
    TempDir dir;
    const std::string path = squeezed(dir.path, "dark.jpg", 20, 120);
    ASSERT_FALSE(path.empty());

    struct Case {
        const char* name;
        bool grey;
        bool sixteen;
    };
    for (const Case c : {Case{"grey", true, false}, Case{"16-bit colour", false, true}, Case{"16-bit grey", true, true}}) {
        SCOPED_TRACE(c.name);
        auto image = load(path, c.sixteen ? 2 : 0);
        ASSERT_TRUE(image && image->object());
        ITevImage* img = image->object();
        // The grey picture is built from a colour one, then copied into the loaded image, so the
        // correction still gets the object that the loader returned.
        if (c.grey) {
            // The squeezed photograph's green samples as a grey picture.
            ZRBitmapRef rgb = ZRImageFilter::bitmapImageRepWithITevImage(img);
            // One sample per pixel at 8 bits; index 1 of each colour pixel supplies it.
            auto grey = ZRBitmap::create(rgb->width(), rgb->height(), 1, 8);
            for (int y = 0; y < rgb->height(); ++y)
                for (int x = 0; x < rgb->width(); ++x)
                    grey->row(y)[x] = rgb->row(y)[x * rgb->samplesPerPixel() + 1];
            ITevImage* g = nullptr;
            ASSERT_EQ(TevIP2_AttachNSBitmapImageRep(grey, &g), kTevOK);
            ASSERT_EQ(img->CopyFrom(g), kTevOK);
            // CopyFrom has filled img, and g is a raw pointer that nothing else here releases.
            g->Release();
        }
        // Widening comes after the grey step because the grey bitmap is made with 8 bits; the last
        // case needs both.
        if (c.sixteen) {
            ASSERT_EQ(TevIP2_ConvertTo16Bits(nullptr, img), kTevOK);
        }
        const int bits = img->GetBitsPerSample();
        // Makes sure the case has the intended depth before the correction, so the equal check
        // afterwards says something.
        ASSERT_EQ(bits, c.sixteen ? 16 : 8);
        const double before = range(samples(img));
        ASSERT_TRUE(KVBatchProcessFileSaver::applyAutoImageCorrectionToImage_withFilePath(img, path));
        EXPECT_EQ(img->GetColorType() == kTevColorGray, c.grey);
        EXPECT_EQ(img->GetBitsPerSample(), bits);
        // The photograph's width: the correction may change tones but not size.
        EXPECT_EQ(img->GetWidth(), 1162);
        // The source tones span about 100 steps (20 to 120), so a gain of more than 80 means most
        // of the full range is back.
        EXPECT_GT(range(samples(img)), before + 80);
    }
    // A null image is refused with false.
    EXPECT_FALSE(KVBatchProcessFileSaver::applyAutoImageCorrectionToImage_withFilePath(nullptr, path));
}

TEST(KVBatchProcessAutoCorrection, APictureOfNearlyOneToneKeepsItsTone)
{
    struct Case {
        const char* name;
        int low, high;  // the picture's tones, left to right
        double maxGain; // of its range
    };
    // maxGain limits how far the range may grow. From 120..136, 16 steps wide, the result may span
    // at most 16 * 4.05 + 1.5 = 66.3 steps and must span more than 48. A single tone has no range
    // to stretch, so only the 1.5 of rounding slack remains.
    for (const Case c : {Case{"one grey", 128, 128, 0}, Case{"nearly one grey", 120, 136, 4.05},
                         Case{"a dark card", 30, 30, 0}, Case{"a pale sky", 200, 230, 4.05}}) {
        SCOPED_TRACE(c.name);
        auto b = ZRBitmap::create(200, 100, 3, 8);
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 200; ++x)
                for (int k = 0; k < 3; ++k)
                    b->row(y)[x * 3 + k] = uint8_t(c.low + (c.high - c.low) * x / 199);
        ITevImage* image = nullptr;
        ASSERT_EQ(TevIP2_AttachNSBitmapImageRep(b, &image), kTevOK);
        const std::vector<double> before = samples(image);
        // The test writes no file of this name, and the correction must succeed all the same.
        ASSERT_TRUE(KVBatchProcessFileSaver::applyAutoImageCorrectionToImage_withFilePath(image, "card.jpg"));
        const std::vector<double> after = samples(image);
        image->Release();
        // lo and hi start at the opposite ends of the scale, so the first sample replaces them.
        // True extremes are used here, not range(), because the drawn picture has no stray samples
        // to leave out.
        double lo = 255, hi = 0, mean = 0, meanBefore = 0;
        for (std::size_t i = 0; i < after.size(); ++i) {
            lo = std::min(lo, after[i]);
            hi = std::max(hi, after[i]);
            mean += after[i];
            meanBefore += before[i];
        }
        mean /= double(after.size());
        meanBefore /= double(after.size());
        EXPECT_LE(hi - lo, c.maxGain * (c.high - c.low) + 1.5);
        EXPECT_NEAR(mean, meanBefore, 25) << "the tone stays near where it was";
        if (c.low == c.high) {
            EXPECT_NEAR(lo, c.low, 1) << "one tone stays that tone";
            EXPECT_NEAR(hi, c.low, 1);
        } else {
            EXPECT_GT(hi - lo, 3.0 * (c.high - c.low)) << "still stretched";
        }
    }
}


// Eight bits go through one table, sixteen bits sample by sample: both give the same
// tones.
TEST(KVBatchProcessAutoCorrection, EightAndSixteenBitCopiesOfAPictureGetTheSameTones)
{
    TempDir dir;
    const std::string path = squeezed(dir.path, "hazy.jpg", 90, 230);
    ASSERT_FALSE(path.empty());
    auto eight = load(path);
    auto sixteen = load(path);
    ASSERT_TRUE(eight && sixteen);
    // Widened before the correction, so both copies enter it with the same tones and differ only
    // in depth.
    ASSERT_EQ(TevIP2_ConvertTo16Bits(nullptr, sixteen->object()), kTevOK);
    ASSERT_TRUE(KVBatchProcessFileSaver::applyAutoImageCorrectionToImage_withFilePath(eight->object(), path));
    ASSERT_TRUE(KVBatchProcessFileSaver::applyAutoImageCorrectionToImage_withFilePath(sixteen->object(), path));
    ASSERT_EQ(eight->object()->GetBitsPerSample(), 8);
    ASSERT_EQ(sixteen->object()->GetBitsPerSample(), 16);
    const std::vector<double> a = samples(eight->object()), b = samples(sixteen->object());
    ASSERT_EQ(a.size(), b.size());
    double worst = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        worst = std::max(worst, std::abs(a[i] - b[i]));
    // Rounding to the nearest of 256 steps is off by at most 0.5; the remaining 0.01 covers the
    // finer steps of the 16-bit value and floating-point error.
    EXPECT_LE(worst, 0.51) << "eight bits round the sixteen-bit tone";
    EXPECT_GT(range(a), 200);

    // The same picture handed over as an image of its own bitmap: the caller's image
    // is corrected in place, with the same tones.
    auto plain = load(path);
    // Loaded anew, because the image in eight has already been corrected.
    ZRBitmapRef bitmap = ZRImageFilter::bitmapImageRepWithITevImage(plain->object());
    ITevImage* attached = nullptr;
    ASSERT_EQ(TevIP2_AttachNSBitmapImageRep(bitmap, &attached), kTevOK);
    ASSERT_TRUE(KVBatchProcessFileSaver::applyAutoImageCorrectionToImage_withFilePath(attached, path));
    // Compared exactly, with no tolerance: both are 8-bit pictures with the same source tones.
    EXPECT_EQ(samples(attached), a);
    attached->Release();
}
