// RAW development with a parameter set: the checked reader, the sections on real
// DNG files, the declared-size checks and stopping mid-decode.
#include <gtest/gtest.h>

#include "Fixtures.h"
#include "sdk/imaging/KVZRProfile.h"
#include "sdk/imaging/ZRImageFilter.h"
#include "sdk/imaging/ZRImagingInternal.h"
#include "sdk/imaging/ZRRawDevelopSettings.h"
#include "sdk/imaging/ZRRawSupport.h"
#include "sdk/imaging/testing/ZRTestDNG.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>

using namespace fixtures;

namespace {

// Checks how RAW pictures are developed, from the reading of a parameter set to the pixels that
// come out. The settings tests feed nested dictionaries to ZRRawDevelopSettings and look at its
// fields, without any picture. The picture tests write a small synthetic DNG into a TempDir,
// develop it through the shared RAW support and compare 16-bit samples with a neutral development,
// with numbers worked out beforehand or with an external tool. Since results are sRGB-encoded,
// comparisons of light go through srgbToLinear first. A failed development reaches the tests as a
// null bitmap, which they assert on before reading pixels.
pf::Value section(pf::Dictionary d) { return pf::Value(std::move(d)); }

// Undoes the sRGB transfer curve for a value scaled to 0..1. The straight part near black ends at
// 0.04045, which gives about 0.0031; above it the power curve applies.
double srgbToLinear(double v)
{
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

// Mean linear value of each channel over the middle of a 16-bit sRGB picture.
std::array<double, 3> meanLinear(const ZRBitmap& b)
{
    // Only the middle half of each side is averaged, so edge effects of demosaicing stay out. For
    // 64 x 48 that is columns 16 to 47 and rows 12 to 35, or 768 pixels.
    std::array<double, 3> sum{0, 0, 0};
    int n = 0;
    for (int y = b.height() / 4; y < b.height() * 3 / 4; ++y) {
        const auto* p = reinterpret_cast<const uint16_t*>(b.row(y));
        // n advances once per pixel, not per sample, so it is the right divisor for each of the
        // three channel sums.
        for (int x = b.width() / 4; x < b.width() * 3 / 4; ++x, ++n)
            for (int c = 0; c < 3; ++c)
                sum[std::size_t(c)] += srgbToLinear(p[x * 3 + c] / 65535.0);
    }
    // A bitmap too small to have a middle leaves n at 0; dividing by 1 instead then gives zeros
    // rather than NaN.
    for (auto& s : sum)
        s /= std::max(n, 1);
    return sum;
}

// The RAW support's development with a parameter set.
pf::Result<ZRBitmapRef> developed(const std::string& path, const pf::Value& params, int subSampling = 1,
                                  const std::function<bool()>& stop = {})
{
    // The shared support comes wrapped in a result, so a failure to obtain it is passed on as this
    // function's own error.
    auto raw = ZRRawSupport::shared();
    if (!raw)
        return raw.error();
    return (*raw)->develop(path, ZRRawDevelopSettings::fromParameters(params), subSampling, stop);
}

// Variant for tests that expect success: a failure is recorded with its message and answered with
// nullptr. EXPECT does not end the calling test, so callers must assert on the pointer before
// using it.
ZRBitmapRef develop(const std::string& path, const pf::Value& params, int subSampling = 1)
{
    auto r = developed(path, params, subSampling);
    EXPECT_TRUE(r.ok()) << r.errorMessage();
    return r.ok() ? r.value() : nullptr;
}

// Writes a DNG of one uniform linear grey and returns its path. Calling it again with the same
// name writes that path anew, which the damage cases rely on to start from an intact file.
std::string greyDNG(const TempDir& dir, const std::string& name, double grey, int w = 64, int h = 48)
{
    ZRTestDNG dng;
    dng.width = w;
    dng.height = h;
    dng.scene = [grey](int, int) { return std::array<double, 3>{grey, grey, grey}; };
    dng.write(dir.path(name));
    return dir.path(name);
}

// Sets a 32-bit or 16-bit value of a tag of the first IFD of a little-endian TIFF.
void patchTag(const std::string& path, uint16_t tag, uint32_t value)
{
    // The ASSERT and FAIL macros here return from the function without a value, which is why it
    // has to be void. They end only this helper, not the test that called it.
    auto bytes = readAll(path);
    ASSERT_GE(bytes.size(), 8u);
    // Bytes 4 to 7 of a TIFF header hold the offset of the first IFD. The memcpy calls avoid
    // unaligned reads, but they take the bytes in host order, so the host must be little-endian
    // like the file.
    uint32_t ifd;
    std::memcpy(&ifd, &bytes[4], 4);
    uint16_t count;
    std::memcpy(&count, &bytes[ifd], 2);
    for (uint16_t i = 0; i < count; ++i) {
        // An IFD is a 2-byte entry count followed by 12-byte entries: tag at 0, type at 2, value
        // count at 4 and the value or its offset at 8. Entry 3, for instance, starts at ifd + 38.
        uint8_t* e = &bytes[ifd + 2 + i * 12u];
        uint16_t t, type;
        std::memcpy(&t, e, 2);
        std::memcpy(&type, e + 2, 2);
        if (t != tag)
            continue;
        // Type 3 is a 16-bit SHORT kept in the first two bytes of the value field; larger values
        // are cut to 16 bits. Other types get the full 32 bits.
        if (type == 3) {
            const uint16_t v = uint16_t(value);
            std::memcpy(e + 8, &v, 2);
        } else {
            std::memcpy(e + 8, &value, 4);
        }
        writeAll(path, bytes);
        return;
    }
    FAIL() << "tag " << tag << " not found";
}

} // namespace

// Each case hands over one odd parameter and tests just the fields it should affect. A value of
// the wrong type leaves the default, while a number out of range is pulled to the nearest limit,
// for example exposure 40 to 5 and contrast -99 to -5.
TEST(RawDevelopSettings, FieldsOfTheWrongTypeReadAsMissingAndNumbersAreClamped)
{
    struct Case {
        const char* what;
        pf::Dictionary params;
        std::function<bool(const ZRRawDevelopSettings&)> holds;
    };
    // Some cases follow rules other than plain clamping. Tone mode 65540 is 65536 + 4, so its low
    // 16 bits give 4. A white level not above black is moved to black + 1, so 200 and 100 become
    // 200 and 201. A trimming value of 2 still marks the section as present but not as switched
    // on.
    const std::vector<Case> cases = {
        {"exposure as a string", {{"zrExposureBias", section({{"zrSettingValue", "2"}})}},
         [](const auto& s) { return s.exposureEV == 0; }},
        {"exposure clamped", {{"zrExposureBias", section({{"zrSettingValue", 40.0}})}},
         [](const auto& s) { return s.exposureEV == 5.0; }},
        {"section not a dictionary", {{"zrContrast", pf::Value(3)}}, [](const auto& s) { return s.contrast == 0; }},
        {"contrast clamped", {{"zrContrast", section({{"zrSettingValue", -99}})}},
         [](const auto& s) { return s.contrast == -5; }},
        {"apply flag as a string", {{"zrApplyTrimming", "YES"}}, [](const auto& s) { return !s.applyTrimming; }},
        {"trimming on only for 1", {{"zrTrimming", section({{"zrTrimmingApply", 2}})}},
         [](const auto& s) { return s.hasTrimming && !s.trimmingOn; }},
        {"resize side above 65535", {{"zrResize", section({{"zrResizeImageWidth", 1000000}, {"zrResizeImageHeight", -4}})}},
         [](const auto& s) { return s.resizeWidth == 65535 && s.resizeHeight == 0; }},
        {"tone mode read as 16 bits", {{"zrToneMode", section({{"zrSettingValue", 65540}})}},
         [](const auto& s) { return s.hasToneMode && s.toneMode == 4; }},
        {"colour space 2", {{"zrColorSpace", section({{"zrSettingValue", 2}})}},
         [](const auto& s) { return s.colorSpace == 2; }},
        {"levels black above white", {{"zrLevels", section({{"zrLevelsBlack", 200}, {"zrLevelsWhite", 100}})}},
         [](const auto& s) { return s.levelsBlack == 200 && s.levelsWhite == 201; }},
        {"not a dictionary at all", {}, [](const auto& s) { return s.exposureEV == 0 && s.colorSpace == 0 && !s.hasTrimming; }},
    };
    for (const auto& c : cases)
        EXPECT_TRUE(c.holds(ZRRawDevelopSettings::fromParameters(pf::Value(c.params)))) << c.what;
    // Here the whole parameter set is a string, not merely one entry. It has to read like an empty
    // set, with no tone-curve error either.
    const auto none = ZRRawDevelopSettings::fromParameters(pf::Value("not a set"));
    EXPECT_TRUE(none.exposureEV == 0 && !none.applyTrimming && !none.hasToneCurve && none.toneCurveError == kTevOK);
}

// Bad curves are reported through toneCurveError, while coordinates out of range are clamped
// without an error.
TEST(RawDevelopSettings, ToneCurvesAreCheckedClampedAndBounded)
{
    // Builds a curve as one flat list of alternating x and y, so {0, 0, 65535, 65535} is two
    // points.
    auto flat = [](std::vector<int> v) {
        pf::Array a;
        for (int x : v)
            a.push_back(x);
        return pf::Value(a);
    };
    // Puts the curve under test first of the four required curves and fills the others with
    // straight lines, so an error can only come from the first.
    auto curveSet = [&](pf::Value all) {
        pf::Array four{all, flat({0, 0, 65535, 65535}), flat({0, 0, 65535, 65535}), flat({0, 0, 65535, 65535})};
        return pf::Value(pf::Dictionary{{"zrToneCurve", section({{"zrToneCurveNormalizedPoints16", pf::Value(four)}})}});
    };
    std::vector<int> many;
    // Makes 65 points, one over the limit. The largest coordinate is 64000 and x rises throughout,
    // so the number of points is the sole reason for rejection.
    for (int i = 0; i < 65; ++i) {
        many.push_back(i * 1000);
        many.push_back(i * 1000);
    }
    // The first 128 numbers are 64 points, the longest curve that is accepted.
    std::vector<int> sixtyFour(many.begin(), many.begin() + 128);
    struct Case {
        const char* what;
        pf::Value params;
        TevResult error;
    };
    const std::vector<Case> cases = {
        {"two points", curveSet(flat({0, 0, 65535, 65535})), kTevOK},
        {"64 points", curveSet(flat(sixtyFour)), kTevOK},
        {"65 points", curveSet(flat(many)), kTevErrInvalidArg},
        {"x not ascending", curveSet(flat({0, 0, 40000, 10, 30000, 20})), kTevErrInvalidArg},
        {"odd count", curveSet(flat({0, 0, 5})), kTevErrInvalidArg},
        {"three curves", pf::Value(pf::Dictionary{{"zrToneCurve", section({{"zrToneCurveNormalizedPoints16",
                             pf::Value(pf::Array{flat({0, 0}), flat({0, 0}), flat({0, 0})})}})}}),
         kTevErrInvalidArg},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ZRRawDevelopSettings::fromParameters(c.params).toneCurveError, c.error) << c.what;
    // The points (-50, 70000) and (90000, -3) become (0, 65535) and (65535, 0): each coordinate is
    // clamped by itself, and x still ascends afterwards.
    const auto clamped = ZRRawDevelopSettings::fromParameters(curveSet(flat({-50, 70000, 90000, -3})));
    ASSERT_EQ(clamped.toneCurve16[0].size(), 2u);
    EXPECT_EQ(clamped.toneCurve16[0][0].y, 65535);
    EXPECT_EQ(clamped.toneCurve16[0][1].x, 65535);
}

// The expected cx and cw are the clipped left edge and width. A frame starting at 3900 in a
// 4000-pixel picture keeps 100 of its 400 columns, and one starting at 4000 has no column left.
TEST(RawDevelopSettings, FramesAreClippedIn64BitsAndAFrameWithoutAreaIsNone)
{
    struct Case {
        int64_t x, y, w, h, imageW, imageH;
        bool some;
        int64_t cx, cw;
    };
    // A negative origin is moved to 0 before the size is limited, so x = -20 with width 100 keeps
    // all 100 columns rather than 80. In the last case the right edge is 4294966000, which
    // overflows a signed 32-bit sum but still lies inside the picture, so the frame must come back
    // whole.
    const std::vector<Case> cases = {
        {3900, 0, 400, 100, 4000, 3000, true, 3900, 100},
        {-20, -5, 100, 100, 4000, 3000, true, 0, 100},
        {int64_t(1) << 40, 0, int64_t(1) << 40, 10, 4000, 3000, false, 0, 0},
        {10, 10, 0, 100, 4000, 3000, false, 0, 0},
        {4000, 0, 10, 10, 4000, 3000, false, 0, 0},
        {INT64_C(2147483000), 0, INT64_C(2147483000), 10, INT64_C(4294967296), 3000, true, 2147483000, 2147483000},
    };
    for (const auto& c : cases) {
        auto f = ZRRawDevelopSettings::clipFrame(c.x, c.y, c.w, c.h, c.imageW, c.imageH);
        // This has to be an ASSERT on the expected answer; the block below then reads the frame
        // only where there is one.
        ASSERT_EQ(f.has_value(), c.some) << c.x << " " << c.w;
        if (f) {
            EXPECT_EQ(f->x, c.cx);
            EXPECT_EQ(f->width, c.cw);
        }
    }
}

// One exposure step doubles the linear light, so the expected ratio is 2 to the power of ev. Grey
// 0.1 leaves headroom: even +2 brings it to about 0.4, short of clipping.
TEST(RawDevelop, ExposureBiasScalesLinearValues)
{
    TempDir dir;
    const std::string path = greyDNG(dir, "grey.dng", 0.1);
    auto base = develop(path, pf::Value(pf::Dictionary{}));
    ASSERT_TRUE(base);
    const double b = meanLinear(*base)[1];
    struct Case {
        double ev, ratio;
    };
    for (const Case c : {Case{1.0, 2.0}, Case{-1.0, 0.5}, Case{2.0, 4.0}}) {
        auto img = develop(path, pf::Value(pf::Dictionary{{"zrExposureBias", section({{"zrSettingValue", c.ev}})}}));
        ASSERT_TRUE(img);
        const auto m = meanLinear(*img);
        // The tolerance is 3% of the expected ratio, so it scales with the case: 0.12 at +2 and
        // 0.015 at -1.
        EXPECT_NEAR(m[1] / b, c.ratio, c.ratio * 0.03) << c.ev;
        EXPECT_NEAR(m[0], m[1], m[1] * 0.03) << "stays grey";
    }
}

TEST(RawDevelop, WhiteBalanceModesOnAColourCast)
{
    TempDir dir;
    // A grey card recorded under a warm light while the camera noted a neutral light.
    ZRTestDNG dng;
    // An equal neutral asks for no correction between channels, so the as-shot mode must leave the
    // recorded cast in the picture.
    dng.asShotNeutral = {1.0f, 1.0f, 1.0f};
    const double cast[3] = {0.30, 0.20, 0.12};
    // The raw samples are set directly per filter colour instead of through a scene. Green, for
    // instance, is stored as 0.20 * 4095 = 819.
    dng.cfa = [&](int, int, int c) { return uint16_t(std::lround(cast[c] * 4095)); };
    dng.write(dir.path("cast.dng"));
    struct Case {
        const char* what;
        pf::Dictionary wb;
        bool neutral;
    };
    // The custom gains bring red and blue to the level of green: 0.30 * 0.2 / 0.3 and 0.12 * 0.2 /
    // 0.12 are both 0.20.
    const std::vector<Case> cases = {
        {"as shot keeps the cast", {{"zrSettingValue", 0}}, false},
        {"automatic turns the card grey", {{"zrSettingValue", 1}}, true},
        {"custom gains that undo the cast", {{"zrSettingValue", 2}, {"zrWhiteBalanceRedGain", 0.2 / 0.3},
                                               {"zrWhiteBalanceBlueGain", 0.2 / 0.12}},
         true},
    };
    for (const auto& c : cases) {
        auto img = develop(dir.path("cast.dng"), pf::Value(pf::Dictionary{{"zrWhiteBalance", section(c.wb)}}));
        ASSERT_TRUE(img);
        const auto m = meanLinear(*img);
        // Neutral means that red and blue each lie within 5% of green in linear light. The as-shot
        // case must fail this test, which shows that the cast was there to be removed.
        const bool neutral = std::abs(m[0] / m[1] - 1) < 0.05 && std::abs(m[2] / m[1] - 1) < 0.05;
        EXPECT_EQ(neutral, c.neutral) << c.what << ": " << m[0] << " " << m[1] << " " << m[2];
    }
}

TEST(RawDevelop, SaturationContrastAndLevels)
{
    TempDir dir;
    ZRTestDNG dng;
    // A red patch on the left and a dark grey one on the right; the probes at x = 10 and x = 50 in
    // row 24 sit well away from the border at 32.
    dng.scene = [](int x, int) { return x < 32 ? std::array<double, 3>{0.4, 0.1, 0.1} : std::array<double, 3>{0.02, 0.02, 0.02}; };
    dng.write(dir.path("red.dng"));
    auto base = develop(dir.path("red.dng"), pf::Value(pf::Dictionary{}));
    auto sat = develop(dir.path("red.dng"), pf::Value(pf::Dictionary{{"zrSaturation", section({{"zrSettingValue", -5}})}}));
    auto con = develop(dir.path("red.dng"), pf::Value(pf::Dictionary{{"zrContrast", section({{"zrSettingValue", 5}})}}));
    // Linear 0.02 encodes to about 0.15, or 39 on the 0..255 scale of the levels. That is below
    // the black level of 60, so the dark patch must come out as exactly 0.
    auto lev = develop(dir.path("red.dng"),
                       pf::Value(pf::Dictionary{{"zrLevels", section({{"zrLevelsBlack", 60}, {"zrLevelsWhite", 255}})}}));
    ASSERT_TRUE(base && sat && con && lev);
    auto px = [](const ZRBitmap& b, int x, int c) { return reinterpret_cast<const uint16_t*>(b.row(24))[x * 3 + c]; };
    // Less saturation brings red and green together.
    EXPECT_LT(px(*sat, 10, 0) - px(*sat, 10, 1), (px(*base, 10, 0) - px(*base, 10, 1)) / 2);
    // More contrast darkens the dark side.
    EXPECT_LT(px(*con, 50, 1), px(*base, 50, 1));
    // A black level above the dark patch makes it black.
    EXPECT_EQ(px(*lev, 50, 1), 0);
}

TEST(RawDevelop, NeutralParametersMatchDcraw)
{
    // The comparison needs the dcraw program, so the test is skipped where the shell cannot find
    // it.
    if (run({"sh", "-c", "command -v dcraw"}).exitCode != 0)
        GTEST_SKIP() << "dcraw is not installed";
    TempDir dir;
    ZRTestDNG dng;
    dng.width = 96;
    dng.height = 64;
    dng.scene = [](int x, int y) {
        return std::array<double, 3>{0.05 + 0.6 * x / 96.0, 0.1 + 0.5 * y / 64.0, 0.3};
    };
    dng.write(dir.path("scene.dng"));
    // The options ask for linear 16-bit output (-4) as TIFF (-T), with the camera's white balance
    // (-w) and sRGB primaries (-o 1). dcraw puts the result beside its input as scene.tiff.
    ASSERT_EQ(run({"dcraw", "-4", "-T", "-w", "-o", "1", dir.path("scene.dng")}).exitCode, 0);
    auto theirs = zrimaging::decodeTIFF(dir.path("scene.tiff"));
    ASSERT_TRUE(theirs.ok()) << theirs.errorMessage();
    auto ours = develop(dir.path("scene.dng"), pf::Value(pf::Dictionary{}));
    ASSERT_TRUE(ours);
    // Both sizes must agree before the loop, because it walks the two bitmaps with one set of
    // indices.
    ASSERT_EQ(ours->width(), theirs.value()->width());
    ASSERT_EQ(ours->height(), theirs.value()->height());
    // dcraw -4 writes linear values; ours are sRGB-encoded. Compared in linear
    // light over the inner picture (the edges demosaic differently): within 2% of
    // full scale on average, 6% at worst.
    double sum = 0, worst = 0;
    int n = 0;
    for (int y = 4; y < ours->height() - 4; ++y) {
        const auto* a = reinterpret_cast<const uint16_t*>(ours->row(y));
        const auto* b = reinterpret_cast<const uint16_t*>(theirs.value()->row(y));
        // x counts samples rather than pixels, so the 4-pixel margin is multiplied by 3, and n
        // becomes the number of samples compared.
        for (int x = 4 * 3; x < (ours->width() - 4) * 3; ++x, ++n) {
            const double d = std::abs(srgbToLinear(a[x] / 65535.0) - b[x] / 65535.0);
            sum += d;
            worst = std::max(worst, d);
        }
    }
    EXPECT_LT(sum / n, 0.02);
    EXPECT_LT(worst, 0.06);
}

TEST(RawDevelop, ColourSpaceSubSamplingAndOrientation)
{
    TempDir dir;
    const std::string path = greyDNG(dir, "g.dng", 0.2, 96, 64);
    auto adobe = develop(path, pf::Value(pf::Dictionary{{"zrColorSpace", section({{"zrSettingValue", 2}})}}));
    ASSERT_TRUE(adobe);
    EXPECT_EQ(adobe->iccProfile(), KVZRProfile::adobeRGBProfile()->data());
    auto srgb = develop(path, pf::Value(pf::Dictionary{}));
    ASSERT_TRUE(srgb);
    EXPECT_TRUE(KVZRProfile::colorSyncProfileWithData(srgb->iccProfile())->is_sRGBProfile());
    struct Case {
        int s, w, h;
    };
    // Both sides are divided by the sub-sampling factor: 96 x 64 at 8 gives 12 x 8.
    for (const Case c : {Case{1, 96, 64}, Case{2, 48, 32}, Case{4, 24, 16}, Case{8, 12, 8}}) {
        auto img = develop(path, pf::Value(pf::Dictionary{}), c.s);
        ASSERT_TRUE(img);
        EXPECT_EQ(img->width(), c.w) << c.s;
        EXPECT_EQ(img->height(), c.h) << c.s;
    }
    // A factor of 3 has to be refused, not rounded to a neighbour.
    EXPECT_FALSE(developed(path, pf::Value(), 3).ok());
    // Orientation is left to the caller.
    ZRTestDNG turned;
    turned.width = 96;
    turned.height = 64;
    // Orientation 6 means a quarter turn for display. The width staying 96 rather than becoming 64
    // shows that the pixels are returned as stored.
    turned.orientation = 6;
    turned.write(dir.path("turned.dng"));
    auto stored = developed(dir.path("turned.dng"), pf::Value());
    ASSERT_TRUE(stored.ok()) << stored.errorMessage();
    EXPECT_EQ(stored.value()->width(), 96);
}

TEST(RawDevelop, DeclaredSizesAreCheckedBeforeReading)
{
    TempDir dir;
    struct Case {
        const char* what;
        std::function<void(const std::string&)> damage;
    };
    // The damage is done to a finished, valid file, so each case has one thing wrong. Tags 256 and
    // 257 are width and height, and 20000 x 20000 declares 400 megapixels; tag 273 is the offset
    // of the picture data.
    const std::vector<Case> cases = {
        {"above 200 megapixels", [](const std::string& p) { patchTag(p, 256, 20000); patchTag(p, 257, 20000); }},
        {"data cut short", [](const std::string& p) {
             auto b = readAll(p);
             b.resize(b.size() / 2);
             writeAll(p, b);
         }},
        {"data offset past the end", [](const std::string& p) { patchTag(p, 273, 0x7fffff00); }},
    };
    for (const auto& c : cases) {
        // The file is written afresh for each case because the damage changes it in place.
        const std::string path = greyDNG(dir, "bad.dng", 0.2, 256, 128);
        c.damage(path);
        auto r = developed(path, pf::Value());
        EXPECT_FALSE(r.ok()) << c.what;
    }
}

TEST(RawDevelop, AStopEndsADevelopmentMidDecode)
{
    TempDir dir;
    // The picture must be large enough for its development to outlast the 30 ms delay below; if it
    // finished sooner, the call would succeed and the test would fail.
    const std::string path = greyDNG(dir, "big.dng", 0.3, 4000, 3000);
    std::atomic<bool> stop{false};
    const auto start = std::chrono::steady_clock::now();
    // The flag is set from a second thread while the main one is busy in develop, hence the
    // atomic.
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        stop = true;
    });
    auto r = developed(path, pf::Value(), 1, [&] { return stop.load(); });
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Join before any ASSERT: a failing ASSERT returns from the test, and destroying a thread that
    // is still joinable terminates the program.
    stopper.join();
    ASSERT_FALSE(r.ok());
    // A stop is reported with its own code, so a caller can tell it from a damaged file.
    EXPECT_EQ(r.error().code, ECANCELED);
    EXPECT_LT(seconds, 5.0);
}

TEST(RawDevelop, TheOtherSectionsChangeThePictureAsTheyShould)
{
    TempDir dir;
    // Left half a saturated red and right half a dark grey, with noise.
    ZRTestDNG dng;
    dng.width = 96;
    dng.height = 64;
    dng.scene = [](int x, int y) {
        // The noise is a fixed pattern of the position, the same on every run, from -0.02 to just
        // under 0.02. The dark half at 0.03 therefore stays at 0.01 or more and is not clipped at
        // zero.
        const double n = ((x * 7919 + y * 104729) % 97) / 97.0 * 0.04 - 0.02;
        if (x < 48)
            return std::array<double, 3>{0.5 + n, 0.08 + n, 0.05 + n};
        return std::array<double, 3>{0.03 + n, 0.03 + n, 0.03 + n};
    };
    dng.write(dir.path("s.dng"));
    auto sectionOf = [](const char* key, pf::Dictionary fields) {
        return pf::Value(pf::Dictionary{{key, pf::Value(std::move(fields))}});
    };
    auto base = develop(dir.path("s.dng"), pf::Value(pf::Dictionary{}));
    ASSERT_TRUE(base);
    // Returns int so that differences and offsets such as + 2000 are worked out with signed
    // numbers.
    auto px = [](const ZRBitmap& b, int x, int y, int c) {
        return int(reinterpret_cast<const uint16_t*>(b.row(y))[x * 3 + c]);
    };
    // Spread of the green samples over the dark half.
    auto noise = [&](const ZRBitmap& b) {
        double sum = 0, sq = 0;
        int n = 0;
        // The window keeps 8 pixels away from the border at x = 48 and from the picture's edges,
        // so only the noise adds to the spread.
        for (int y = 8; y < 56; ++y)
            for (int x = 56; x < 88; ++x, ++n) {
                const double v = px(b, x, y, 1);
                sum += v;
                sq += v * v;
            }
        // Standard deviation as the root of the mean square minus the squared mean.
        return std::sqrt(sq / n - (sum / n) * (sum / n));
    };
    struct Case {
        const char* what;
        pf::Value params;
        std::function<bool(const ZRBitmap&)> holds;
    };
    // The probes are (10, 30) in the red half and (70, 30) in the dark half. Margins such as 1000
    // are 16-bit steps, about 1.5% of full scale, so that rounding alone cannot satisfy a case.
    // Several checks read base by reference, so it must outlive the list.
    const std::vector<Case> cases = {
        {"monotone is grey", sectionOf("zrPictureMode", {{"zrSettingValue", 5}}),
         [&](const ZRBitmap& b) { return px(b, 10, 30, 0) == px(b, 10, 30, 1) && px(b, 10, 30, 1) == px(b, 10, 30, 2); }},
        {"a red filter brightens red in monotone",
         pf::Value(pf::Dictionary{{"zrPictureMode", pf::Dictionary{{"zrSettingValue", 5}}},
                                  {"zrFilterEffect", pf::Dictionary{{"zrSettingValue", 3}}}}),
         [&](const ZRBitmap& b) {
             // The comparison is with a monotone picture without the filter, not with base, so the
             // gain of 2000 can come only from the filter effect.
             auto plainGrey = develop(dir.path("s.dng"), sectionOf("zrPictureMode", {{"zrSettingValue", 5}}));
             return px(b, 10, 30, 1) > px(*plainGrey, 10, 30, 1) + 2000;
         }},
        {"sepia toning warms the grey",
         pf::Value(pf::Dictionary{{"zrPictureMode", pf::Dictionary{{"zrSettingValue", 5}}},
                                  {"zrPictTone", pf::Dictionary{{"zrSettingValue", 1}}}}),
         [&](const ZRBitmap& b) { return px(b, 10, 30, 0) > px(b, 10, 30, 2) + 1000; }},
        {"vivid saturates", sectionOf("zrPictureMode", {{"zrSettingValue", 1}}),
         [&](const ZRBitmap& b) { return px(b, 10, 30, 1) < px(*base, 10, 30, 1); }},
        {"shadows lifted", sectionOf("zrHilightShadowControl", {{"zrShadowValue", 7}}),
         [&](const ZRBitmap& b) { return px(b, 70, 30, 1) > px(*base, 70, 30, 1) + 1000; }},
        {"highlights lowered", sectionOf("zrHilightShadowControl", {{"zrHilightValue", -7}}),
         [&](const ZRBitmap& b) { return px(b, 10, 30, 0) < px(*base, 10, 30, 0) - 500; }},
        {"noise filter smooths", sectionOf("zrNoiseFilter", {{"zrSettingValue", 3}}),
         [&](const ZRBitmap& b) { return noise(b) < noise(*base) * 0.8; }},
        {"softer sharpness smooths too", sectionOf("zrSharpness", {{"zrSettingValue", -5}}),
         [&](const ZRBitmap& b) { return noise(b) < noise(*base) * 0.9; }},
        {"more sharpness roughens", sectionOf("zrSharpness", {{"zrSettingValue", 5}}),
         [&](const ZRBitmap& b) { return noise(b) > noise(*base) * 1.2; }},
        {"aberration scales red about the centre", sectionOf("zrColorAberration", {{"zrColorAberrationRed", 100}}),
         [&](const ZRBitmap& b) {
             // Columns 47 and 48 lie on either side of the border between red and dark, where even
             // a small shift of the red plane changes samples strongly. The sum has to average
             // more than 200 per row.
             long diff = 0;
             for (int y = 0; y < 64; ++y)
                 diff += std::abs(px(b, 47, y, 0) - px(*base, 47, y, 0)) + std::abs(px(b, 48, y, 0) - px(*base, 48, y, 0));
             return diff > 64 * 200;
         }},
        {"false colour suppression runs", sectionOf("zrFalseColorSuppression", {{"zrSettingValue", 1}}),
         [&](const ZRBitmap& b) { return b.width() == 96 && noise(b) <= noise(*base) * 1.05; }},
    };
    for (const auto& c : cases) {
        auto img = develop(dir.path("s.dng"), c.params);
        ASSERT_TRUE(img) << c.what;
        EXPECT_TRUE(c.holds(*img)) << c.what;
    }
}

TEST(RawDevelop, TheSecondColourSpaceAgreesWithLittleCMSsOwnConversion)
{
    if (run({"sh", "-c", "command -v transicc"}).exitCode != 0)
        GTEST_SKIP() << "transicc is not installed";
    TempDir dir;
    struct Patch {
        double r, g, b;
    };
    const std::string adobe = KVZRProfile::colorSyncProfileFilePathWithColorSpace(true);
    ASSERT_FALSE(adobe.empty());
    // Two coloured patches and a grey one; the first two show errors in the primaries, the grey
    // one errors in the tone curve or white point.
    for (const Patch p : {Patch{0.4, 0.2, 0.1}, Patch{0.05, 0.3, 0.5}, Patch{0.18, 0.18, 0.18}}) {
        ZRTestDNG dng;
        dng.scene = [p](int, int) { return std::array<double, 3>{p.r, p.g, p.b}; };
        dng.write(dir.path("patch.dng"));
        auto srgb = develop(dir.path("patch.dng"), pf::Value(pf::Dictionary{}));
        auto wide = develop(dir.path("patch.dng"),
                            pf::Value(pf::Dictionary{{"zrColorSpace", pf::Dictionary{{"zrSettingValue", 2}}}}));
        ASSERT_TRUE(srgb && wide);
        // Dividing by 257 takes 16-bit samples to the 0..255 scale that transicc reads and prints,
        // since 65535 / 257 = 255.
        auto at = [](const ZRBitmap& b, int c) { return reinterpret_cast<const uint16_t*>(b.row(24))[32 * 3 + c] / 257.0; };
        char cmd[512];
        // Feeds the sRGB result to transicc with relative colorimetric intent (-t1) and terse
        // output (-n). The quotes around *sRGB stop the shell from expanding the star.
        std::snprintf(cmd, sizeof cmd, "printf '%.4f %.4f %.4f\\n' | transicc -t1 -n -i '*sRGB' -o '%s'", at(*srgb, 0),
                      at(*srgb, 1), at(*srgb, 2), adobe.c_str());
        const auto out = run({"sh", "-c", cmd});
        ASSERT_EQ(out.exitCode, 0);
        double r = -1, g = -1, b = -1;
        // Only the last line of the output is parsed. The search starts at size - 2 to pass over
        // the final newline; if there is no earlier one, npos + 1 wraps to 0 and the text is read
        // from its beginning.
        ASSERT_EQ(std::sscanf(out.out.substr(out.out.find_last_of('\n', out.out.size() - 2) + 1).c_str(), "%lf %lf %lf", &r,
                              &g, &b),
                  3)
            << out.out;
        // The tolerance is 1.5 steps of 255, which leaves room for rounding on both ways.
        EXPECT_NEAR(at(*wide, 0), r, 1.5);
        EXPECT_NEAR(at(*wide, 1), g, 1.5);
        EXPECT_NEAR(at(*wide, 2), b, 1.5);
    }
}
