// The art filter and the image-edit function's fixed edits on synthetic pictures,
// each mode and edit as a case of what it must do to the pixels.
#include <gtest/gtest.h>

#include "sdk/imaging/TevIPArtFilter.h"
#include "sdk/imaging/TevIPFixedEdits.h"

#include <cmath>
#include <cstring>
#include <functional>

namespace {

using Scene = std::function<std::array<double, 3>(int x, int y)>;

// Samples the scene at each pixel into a three-channel picture of 8 or 16 bits. Values outside
// 0..1 are clamped first, then rounded by adding a half: 0.5 is stored as 32768 at 16 bits and 128
// at 8 bits.
ZRBitmapRef picture(int w, int h, const Scene& scene, int bits = 16)
{
    auto b = ZRBitmap::create(w, h, 3, bits);
    const double maxv = bits == 16 ? 65535 : 255;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const auto c = scene(x, y);
            for (int k = 0; k < 3; ++k) {
                const double v = std::clamp(c[std::size_t(k)], 0.0, 1.0) * maxv + 0.5;
                if (bits == 16)
                    reinterpret_cast<uint16_t*>(b->row(y))[x * 3 + k] = uint16_t(v);
                else
                    b->row(y)[x * 3 + k] = uint8_t(v);
            }
        }
    return b;
}

// Scales a pixel back to 0..1 for either depth, so the thresholds below do not depend on it. It
// reads three channels.
std::array<double, 3> at(const ZRBitmapRef& b, int x, int y)
{
    std::array<double, 3> c{};
    for (int k = 0; k < 3; ++k)
        c[std::size_t(k)] = b->bitsPerSample() == 16 ? reinterpret_cast<const uint16_t*>(b->row(y))[x * 3 + k] / 65535.0
                                                     : b->row(y)[x * 3 + k] / 255.0;
    return c;
}

// The distance between the largest and smallest channel: 0 for a grey, 0.25 for kMuted.
double chroma(const std::array<double, 3>& c) { return std::max({c[0], c[1], c[2]}) - std::min({c[0], c[1], c[2]}); }
double lum(const std::array<double, 3>& c) { return 0.299 * c[0] + 0.587 * c[1] + 0.114 * c[2]; }

// The steepest step between neighbours along a row.
double steepestStep(const ZRBitmapRef& b, int y)
{
    double best = 0;
    for (int x = 1; x < b->width(); ++x)
        best = std::max(best, std::abs(lum(at(b, x, y)) - lum(at(b, x - 1, y))));
    return best;
}

// The three inputs of the art cases: a dull warm colour for saturation, a flat grey for grain,
// shading and tint, and a vertical edge between columns 31 and 32 for blur. The edge is a step of
// 0.6.
const Scene kMuted = [](int, int) { return std::array<double, 3>{0.6, 0.45, 0.35}; };
const Scene kGrey = [](int, int) { return std::array<double, 3>{0.5, 0.5, 0.5}; };
const Scene kEdge = [](int x, int) { return x < 32 ? std::array<double, 3>{0.2, 0.2, 0.2} : std::array<double, 3>{0.8, 0.8, 0.8}; };

// Renders one mode over a fresh picture, which the filter changes in place. A failed apply() is
// recorded but the picture is still returned, since a helper with a return value cannot use
// ASSERT.
ZRBitmapRef art(int mode, const Scene& scene, int angle = 0, int w = 64, int h = 64)
{
    auto image = picture(w, h, scene);
    TevIPFilterArt f;
    f.setArtType(mode);
    f.setImageAngle(angle);
    EXPECT_EQ(f.apply(image, 1, {}), kTevOK) << mode;
    return image;
}

// Wraps the fields in the nested record the filter list is built from and asks for that one key.
// Without a list the failure is recorded and the untouched picture comes back, so the caller's
// check runs on the input.
ZRBitmapRef edited(const char* key, pf::Dictionary fields, const Scene& scene, int w = 64, int h = 64, int bits = 16)
{
    auto image = picture(w, h, scene, bits);
    const pf::Value record = pf::Dictionary{{"zrBatchParams", pf::Dictionary{{key, pf::Value(std::move(fields))}}}};
    auto list = TevIPCreateFixedEditFilterList(record, {key});
    EXPECT_TRUE(list) << key;
    if (list) {
        int failed = 0;
        EXPECT_EQ(list->applyAll(image, 1, &failed), kTevOK);
        EXPECT_EQ(failed, 0);
    }
    return image;
}

} // namespace

TEST(ArtFilter, EachModeDoesItsLook)
{
    const auto muted = at(picture(4, 4, kMuted), 0, 0);
    struct Case {
        int mode;
        const char* what;
        std::function<bool()> holds;
    };
    // The conditions are lambdas, so nothing is rendered until the loop below calls them. They
    // hold muted by reference.
    const Case cases[] = {
        {1, "pop art: stronger colours", [&] { return chroma(at(art(1, kMuted), 10, 10)) > chroma(muted) * 1.4; }},
        {2, "soft focus: the edge softens", [&] { return steepestStep(art(2, kEdge), 20) < 0.6 * 0.7; }},
        {3, "pale: blacks lift, colours pale",
         [&] {
             // Two renders: the muted scene must lose chroma, and pure black must rise above 0.15.
             const auto c = at(art(3, kMuted), 10, 10);
             return chroma(c) < chroma(muted) && at(art(3, [](int, int) { return std::array<double, 3>{0, 0, 0}; }), 5, 5)[0] > 0.15;
         }},
        {5, "grainy film: monochrome with grain",
         [&] {
             const auto g = art(5, kGrey);
             const auto c = at(g, 10, 10);
             bool varies = false;
             // One pixel in the row differing from the reference pixel by more than 0.02 is
             // enough. The low chroma asked for below shows that the reference pixel stays
             // neutral.
             for (int x = 0; x < 20; ++x)
                 varies = varies || std::abs(at(g, x, 10)[0] - c[0]) > 0.02;
             return chroma(c) < 1e-4 && varies;
         }},
        {6, "pin hole: dark corners",
         [&] {
             const auto p = art(6, kGrey);
             return lum(at(p, 0, 0)) < 0.5 * lum(at(p, 32, 32));
         }},
        {9, "diorama: a sharp band, blurred above",
         [&] {
             // Edges across the picture: the middle row keeps its step, the top row loses it.
             const auto d = art(9, kEdge);
             // Of the input's step of 0.6, the middle row must keep more than 0.5 and row 2 less
             // than 0.3.
             return steepestStep(d, 32) > 0.5 && steepestStep(d, 2) < 0.3;
         }},
        {36, "vintage: warm", [&] {
             const auto c = at(art(36, kGrey), 32, 32);
             return c[0] > c[2] + 0.1;
         }},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(c.holds()) << c.mode << " " << c.what;
    // Ties the table to the filter: a newly supported mode fails here until it gets a case of its
    // own.
    EXPECT_EQ(TevIPFilterArt::supportedModes().size(), std::size(cases));
}

TEST(ArtFilter, GrainIsTheSameEachTimeAndTheDioramaBandFollowsTheAngle)
{
    // Two separate renders are compared byte for byte; the third supplies the length.
    EXPECT_EQ(std::memcmp(art(5, kGrey)->bitmapData(), art(5, kGrey)->bitmapData(), art(5, kGrey)->byteCount()), 0);
    // Turned a quarter, the band runs down the stored pixels: a horizontal edge keeps
    // its step in the middle column only.
    const Scene rows = [](int, int y) {
        return y < 32 ? std::array<double, 3>{0.2, 0.2, 0.2} : std::array<double, 3>{0.8, 0.8, 0.8};
    };
    const auto d = art(9, rows, 90);
    // The step from row 31 to row 32 in one column, which is where the horizontal edge lies.
    auto columnStep = [&](int x) { return std::abs(lum(at(d, x, 32)) - lum(at(d, x, 31))); };
    EXPECT_GT(columnStep(32), 0.5);
    EXPECT_LT(columnStep(1), 0.3);

    TevIPFilterArt f;
    auto image = picture(8, 8, kGrey);
    f.setArtType(4);
    EXPECT_EQ(f.apply(image, 1, {}), kTevErrInvalidArg) << "not a mode of ours";
    auto grey = ZRBitmap::create(8, 8, 1, 8);
    f.setArtType(1);
    // The mode is valid again by now, so the refusal comes from the single-channel picture.
    EXPECT_EQ(f.apply(grey, 1, {}), kTevErrNoInterface);
    // Mode and picture are both acceptable here, which leaves the cancel callback as the reason
    // for stopping.
    EXPECT_EQ(f.apply(image, 1, [] { return true; }), kTevErrCancelled);
}

TEST(FixedEdits, EachEditChangesThePixelsAsItSays)
{
    const Scene red = [](int, int) { return std::array<double, 3>{0.8, 0.1, 0.1}; };
    struct Case {
        const char* key;
        pf::Dictionary fields;
        Scene scene;
        std::function<bool(const ZRBitmapRef&)> holds;
        const char* what;
    };
    // Each threshold is set against a known input. A hue turn of 120 carries red (0.8, 0.1, 0.1)
    // to about (0.1, 0.8, 0.1). Softening must halve the edge's step of 0.6, and sharpening must
    // push column 30 below its original 0.2 and column 33 above its original 0.8.
    const Case cases[] = {
        {"zrEditHSL", {{"zrEditHue", 120}}, red,
         [](const ZRBitmapRef& b) { const auto c = at(b, 5, 5); return c[1] > 0.7 && c[0] < 0.2; }, "red turns green"},
        {"zrEditHSL", {{"zrEditSaturation", -100}}, red,
         [](const ZRBitmapRef& b) { return chroma(at(b, 5, 5)) < 0.01; }, "no saturation is grey"},
        {"zrEditHSL", {{"zrEditLightness", 100}}, red,
         [](const ZRBitmapRef& b) { return lum(at(b, 5, 5)) > 0.99; }, "full lightness is white"},
        {"zrEditSharpnessBlur", {{"value", -10}}, kEdge,
         [](const ZRBitmapRef& b) { return steepestStep(b, 10) < 0.3; }, "softer: the edge spreads"},
        {"zrEditSharpnessBlur", {{"value", 10}}, kEdge,
         [](const ZRBitmapRef& b) { return lum(at(b, 30, 10)) < 0.15 && lum(at(b, 33, 10)) > 0.85; },
         "sharper: the edge overshoots"},
        {"zrEditColorFilter", {{"zrEditColorFilterColor", 1}, {"zrEditColorFilterDensity", 100}},
         [](int, int) { return std::array<double, 3>{1, 1, 1}; },
         [](const ZRBitmapRef& b) { const auto c = at(b, 5, 5); return c[0] > 0.99 && c[2] < 0.25; },
         "a red filter passes red"},
        {"zrEditFisheye", {{"value", 100}}, [](int x, int) {
             // A black line three pixels wide, columns 39 to 41.
             return std::abs(x - 40) <= 1 ? std::array<double, 3>{0, 0, 0} : std::array<double, 3>{1, 1, 1};
         },
         [](const ZRBitmapRef& b) {
             // A dark column right of the centre moves outwards in the middle row.
             int dark = -1;
             // Keeps the rightmost dark column. The unedited picture would give 41, so passing
             // needs a shift of at least two columns; with no dark pixel the value stays -1 and
             // the case fails.
             for (int x = 0; x < 64; ++x)
                 if (lum(at(b, x, 32)) < 0.5) dark = x;
             return dark > 42;
         },
         "the centre bulges"},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(c.holds(edited(c.key, c.fields, c.scene))) << c.key << ": " << c.what;
}

TEST(FixedEdits, NoiseReductionSmoothsFlatAreasAndKeepsEdgesAndTiltTurnsWithoutEmptyCorners)
{
    const Scene noisy = [](int x, int y) {
        // A fixed pattern instead of random noise, so the result repeats. n takes 17 levels from
        // -0.5 to about 0.44, which moves the base by at most 0.04; at x = 1, y = 0 the remainder
        // is 14 and the value about 0.276.
        const double n = ((x * 7919 + y * 104729) % 17) / 17.0 - 0.5;
        const double base = x < 32 ? 0.25 : 0.75;
        return std::array<double, 3>{base + 0.08 * n, base + 0.08 * n, base + 0.08 * n};
    };
    // The standard deviation of luminance over 880 pixels on the dark side. The area stays clear
    // of the border and of the edge at column 32, either of which could add a spread that is not
    // noise.
    auto spread = [](const ZRBitmapRef& b) {
        double sum = 0, sq = 0;
        int n = 0;
        for (int y = 10; y < 54; ++y)
            for (int x = 4; x < 24; ++x) {
                const double l = lum(at(b, x, y));
                sum += l;
                sq += l * l;
                ++n;
            }
        // Rounding can bring the variance of a flat area just below zero, and the square root
        // would then be NaN.
        return std::sqrt(std::max(0.0, sq / n - (sum / n) * (sum / n)));
    };
    const auto before = picture(64, 64, noisy);
    const auto after = edited("zrEditNoiseReduction", {{"value", 10}}, noisy);
    EXPECT_LT(spread(after), 0.5 * spread(before));
    // The two columns lie on either side of the edge, where the input differs by 0.5 give or take
    // the noise.
    EXPECT_GT(lum(at(after, 34, 20)) - lum(at(after, 29, 20)), 0.4) << "the edge stays";

    // A horizontal line through the middle leans after a 10 degree turn; corners are filled.
    const Scene line = [](int, int y) {
        return std::abs(y - 32) <= 1 ? std::array<double, 3>{0, 0, 0} : std::array<double, 3>{1, 1, 1};
    };
    const auto tilted = edited("zrEditTilt", {{"value", 100}}, line, 128, 64);
    // The topmost of the darkest rows in a column, since a later row has to be strictly darker to
    // replace it.
    auto darkRow = [&](int x) {
        int best = 0;
        for (int y = 0; y < 64; ++y)
            if (lum(at(tilted, x, y)) < lum(at(tilted, x, best))) best = y;
        return best;
    };
    // At 10 degrees the line climbs or falls about 19 rows over these 107 columns; a level line
    // would give 0.
    EXPECT_GT(std::abs(darkRow(10) - darkRow(117)), 8);
    // The scene is white at the corners, so a dark value here would mean the turn left a gap.
    EXPECT_GT(lum(at(tilted, 0, 0)), 0.9);
    EXPECT_GT(lum(at(tilted, 127, 63)), 0.9);
    // Neutral values give no filter; 8-bit pictures take the edits too.
    EXPECT_FALSE(TevIPCreateFixedEditFilterList(
        pf::Dictionary{{"zrBatchParams", pf::Dictionary{{"zrEditTilt", pf::Dictionary{{"value", 0}}},
                                                        {"zrEditHSL", pf::Dictionary{}}}}},
        {"zrEditTilt", "zrEditHSL"}));
    // The last argument selects 8 bits a sample. The input's chroma is 0.8, so a result near 0
    // shows that the edit reached the pixels.
    const auto eight = edited("zrEditHSL", {{"zrEditSaturation", -100}}, [](int, int) { return std::array<double, 3>{0.9, 0.2, 0.1}; }, 8, 8, 8);
    EXPECT_LT(chroma(at(eight, 2, 2)), 0.01);
}
