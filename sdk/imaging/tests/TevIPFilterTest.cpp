// The development's filters on real pictures: tone-curve tables, trimming, the
// unsharp mask, automatic tone, digital shift and the lens data of DNG opcodes.
#include <gtest/gtest.h>

#include "sdk/imaging/TevIPFilter.h"
#include "sdk/imaging/TevIPFixedEdits.h"
#include "sdk/imaging/testing/ZRTestDNG.h"

#include <cmath>
#include <random>

namespace {

// Runs the development's filters one at a time on small synthetic 16-bit RGB pictures whose right
// answer can be worked out by hand, and checks the parsing of lens data and the building of a
// filter list. A picture comes from a function of position and channel, a filter is given its
// values and then applied, and single samples or bright runs are read back. Filters work on the
// bitmap reference they are given and may change its size, so tests that need the source again
// apply them to a copy.
ZRBitmapRef filled(int w, int h, const std::function<uint16_t(int x, int y, int c)>& f)
{
    auto b = ZRBitmap::create(w, h, 3, 16);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c)
                reinterpret_cast<uint16_t*>(b->row(y))[x * 3 + c] = f(x, y, c);
    return b;
}

// Reads one interleaved sample without a range check; callers must stay inside the bitmap, whose
// size a filter may have changed.
uint16_t at(const ZRBitmap& b, int x, int y, int c) { return reinterpret_cast<const uint16_t*>(b.row(y))[x * 3 + c]; }

// Width of the bright run of a row.
int brightWidth(const ZRBitmap& b, int y)
{
    // Counts green samples above half scale. That equals the width of the run only because the
    // test pictures have a single bright area per row.
    int n = 0;
    for (int x = 0; x < b.width(); ++x)
        n += at(b, x, y, 1) > 32768;
    return n;
}

} // namespace

TEST(TevToneCurveLUT, TablesFollowThePointsAtEverySize)
{
    std::vector<uint16_t> t;
    const ZRRawToneCurvePoint identity[] = {{0, 0}, {65535, 65535}};
    const ZRRawToneCurvePoint inverted[] = {{0, 65535}, {65535, 0}};
    const ZRRawToneCurvePoint lifted[] = {{0, 0}, {32768, 49152}, {65535, 65535}};
    struct Case {
        const ZRRawToneCurvePoint* p;
        int n, size, probe, expected, tolerance;
    };
    // Points are given on a 16-bit scale, but a table of a given size holds values from 0 to size
    // - 1, so the inverted curve starts at 4095 in a table of 4096. With 256 entries, index 128
    // stands for about 32896, whose lifted value near 49200 scales to about 191.5, hence 192 with
    // a tolerance of 1. No points at all gives the identity.
    for (const Case c : {Case{identity, 2, 256, 100, 100, 0}, Case{identity, 2, 4096, 4000, 4000, 0},
                         Case{inverted, 2, 4096, 0, 4095, 0}, Case{lifted, 3, 65536, 32768, 49152, 2},
                         Case{lifted, 3, 256, 128, 192, 1}, Case{nullptr, 0, 1024, 77, 77, 0}}) {
        ASSERT_EQ(TevIP2_CreateToneCurveLUT(&t, c.p, c.n, c.size), kTevOK);
        ASSERT_EQ(t.size(), std::size_t(c.size));
        EXPECT_NEAR(t[std::size_t(c.probe)], c.expected, c.tolerance) << c.size;
    }
    // Monotone between monotone points.
    ASSERT_EQ(TevIP2_CreateToneCurveLUT(&t, lifted, 3, 65536), kTevOK);
    // A smooth curve through rising points could overshoot and dip between them; the sorted table
    // shows that it does not.
    EXPECT_TRUE(std::is_sorted(t.begin(), t.end()));
    const ZRRawToneCurvePoint unsorted[] = {{100, 0}, {50, 10}};
    // Each refusal has one cause: x falling from 100 to 50, a table size of 300, no output vector
    // and, further down, 65 points.
    EXPECT_EQ(TevIP2_CreateToneCurveLUT(&t, unsorted, 2, 256), kTevErrInvalidArg);
    EXPECT_EQ(TevIP2_CreateToneCurveLUT(&t, identity, 2, 300), kTevErrInvalidArg);
    EXPECT_EQ(TevIP2_CreateToneCurveLUT(nullptr, identity, 2, 256), kTevErrInvalidArg);
    std::vector<ZRRawToneCurvePoint> many(65);
    for (int i = 0; i < 65; ++i)
        many[std::size_t(i)] = {i * 1000, i * 1000};
    EXPECT_EQ(TevIP2_CreateToneCurveLUT(&t, many.data(), 65, 256), kTevErrInvalidArg);
}

TEST(TevIPFilters, LookUpTablesTrimmingAndAutomaticTone)
{
    auto grey = filled(40, 30, [](int x, int, int) { return uint16_t(20000 + x * 100); });
    std::vector<uint16_t> inv;
    const ZRRawToneCurvePoint inverted[] = {{0, 65535}, {65535, 0}};
    ASSERT_EQ(TevIP2_CreateToneCurveLUT(&inv, inverted, 2, 65536), kTevOK);
    std::vector<uint16_t> id;
    ASSERT_EQ(TevIP2_CreateToneCurveLUT(&id, nullptr, 0, 65536), kTevOK);
    TevIPFilterLUT lut;
    // The first table applies to every channel and the fourth to blue alone. Red is therefore
    // inverted once, 65535 - 20000 = 45535, while blue is inverted twice and returns to 20000.
    lut.setTables(inv, id, id, inv);
    ZRBitmapRef img = grey->copy();
    ASSERT_EQ(lut.apply(img, 1, {}), kTevOK);
    EXPECT_EQ(at(*img, 0, 0, 0), 65535 - 20000);
    EXPECT_EQ(at(*img, 0, 0, 2), 20000) << "blue inverted twice";

    TevIPFilterTrimming trim;
    // The frame reaches past the right edge and is clipped: from x = 30 only 10 of 100 columns
    // remain in a 40-pixel picture. The new first sample is the old column 30, 20000 + 30 * 100 =
    // 23000.
    trim.setFrame(30, 5, 100, 10);
    img = grey->copy();
    ASSERT_EQ(trim.apply(img, 1, {}), kTevOK);
    EXPECT_EQ(img->width(), 10);
    EXPECT_EQ(img->height(), 10);
    EXPECT_EQ(at(*img, 0, 0, 0), 23000);
    // Starting at x = 50 leaves nothing of the frame inside the picture. The filter has to report
    // that and keep the bitmap unchanged.
    trim.setFrame(50, 0, 10, 10);
    img = grey->copy();
    EXPECT_NE(trim.apply(img, 1, {}), kTevOK);
    EXPECT_EQ(img->width(), 40) << "left as it was";

    TevIPFilterAutoToneCorrection tone;
    // The ramp covers only 20000 to 23900; automatic tone must stretch it to nearly the full
    // range, so its ends land close to 0 and 65535.
    tone.setValue(1);
    img = grey->copy();
    ASSERT_EQ(tone.apply(img, 1, {}), kTevOK);
    EXPECT_LT(at(*img, 0, 0, 1), 1000);
    EXPECT_GT(at(*img, 39, 0, 1), 64000);
}

TEST(TevIPFilters, UnsharpMaskSharpensAnEdgeAboveItsThreshold)
{
    auto edge = filled(40, 10, [](int x, int, int) { return uint16_t(x < 20 ? 16000 : 48000); });
    struct Case {
        int amount, threshold;
        bool sharper;
    };
    // Sharpening shows as overshoot: a sample beside the edge passes the flat level of its own
    // side. An amount of 0 adds nothing, and the step of 32000, about half of full scale, stays
    // under a threshold of 255.
    for (const Case c : {Case{100, 0, true}, Case{0, 0, false}, Case{100, 255, false}}) {
        TevIPFilterUnsharpMask usm;
        usm.setValues(c.amount, 2.0f, c.threshold);
        ZRBitmapRef img = edge->copy();
        ASSERT_EQ(usm.apply(img, 1, {}), kTevOK);
        EXPECT_EQ(at(*img, 21, 5, 1) > 48000, c.sharper) << c.amount << " " << c.threshold;
        EXPECT_EQ(at(*img, 18, 5, 1) < 16000, c.sharper);
    }
}

TEST(TevIPFilters, DigitalShiftSquaresATrapezoid)
{
    // A trapezoid narrower at the top by a factor 1 - sin(10 degrees), centred.
    const int w = 200, h = 160;
    const double t = std::sin(10 * M_PI / 180);
    auto trapezoid = filled(w, h, [&](int x, int y, int) {
        // Half the width grows from about 49.6 at the top to 60 at the bottom, which makes rows of
        // 100 and 120 bright pixels.
        const double half = 60 * (1 - t * (1 - y / double(h - 1)));
        return uint16_t(std::abs(x - (w - 1) / 2.0) <= half ? 60000 : 1000);
    });
    // Confirms that the input is clearly slanted, since otherwise the equal widths below would
    // prove nothing.
    EXPECT_LT(brightWidth(*trapezoid, 0), brightWidth(*trapezoid, h - 1) - 15);
    CTevIPFilterDigitalShift shift;
    shift.setValues(0, 10, 100); // the bottom keeps its width
    ZRBitmapRef img = trapezoid->copy();
    ASSERT_EQ(shift.apply(img, 1, {}), kTevOK);
    // Rows 2 and h - 3 are compared rather than the outermost ones, where resampling meets the
    // border.
    EXPECT_NEAR(brightWidth(*img, 2), brightWidth(*img, h - 3), 2);
    EXPECT_NEAR(brightWidth(*img, h - 3), brightWidth(*trapezoid, h - 3), 2);
    // The same picture turned a quarter: the correction turns with it.
    ZRBitmapRef turned = filled(h, w, [&](int x, int y, int c) { return at(*trapezoid, y, h - 1 - x, c); });
    CTevIPFilterDigitalShift quarter;
    // Width now runs along the columns. Given the picture's angle, the filter must make the same
    // values act in that direction, so bright pixels are counted down a column below.
    quarter.setImageAngle(90);
    quarter.setValues(0, 10, 100);
    ASSERT_EQ(quarter.apply(turned, 1, {}), kTevOK);
    auto column = [&](int x) {
        int n = 0;
        for (int y = 0; y < turned->height(); ++y)
            n += at(*turned, x, y, 1) > 32768;
        return n;
    };
    EXPECT_NEAR(column(2), column(h - 3), 2);
}

TEST(TevDNGOpcodes, ReadsLensDataAndStaysInsideItsBytes)
{
    const auto list = ZRTestDNG::opcodeList({ZRTestDNG::warpRectilinearOpcode({1.0, -0.05, 0.01, 0}, 0.5, 0.45),
                                             ZRTestDNG::fixVignetteRadialOpcode({-0.3, 0.05, 0, 0, 0}, 0.5, 0.5)});
    auto lens = TevParseDNGOpcodeList(list.data(), list.size());
    ASSERT_TRUE(lens);
    EXPECT_TRUE(lens->hasWarp);
    EXPECT_TRUE(lens->hasVignette);
    EXPECT_DOUBLE_EQ(lens->warp[1], -0.05);
    EXPECT_DOUBLE_EQ(lens->warpCy, 0.45);
    EXPECT_DOUBLE_EQ(lens->vignette[0], -0.3);
    // Every cut answers without reading past the end; only the whole list parses.
    for (std::size_t n = 0; n < list.size(); ++n) {
        // The copy holds exactly n bytes, so a read past the cut would leave the vector, where a
        // memory checker can see it. A cut after the first opcode may still yield the warp, which
        // is why only both flags together are ruled out.
        std::vector<uint8_t> cut(list.begin(), list.begin() + long(n));
        auto r = TevParseDNGOpcodeList(cut.empty() ? nullptr : cut.data(), cut.size());
        EXPECT_FALSE(r && r->hasWarp && r->hasVignette) << n;
    }
    // Random damage never crashes and never answers values that are not numbers.
    std::mt19937 random(7);
    for (int i = 0; i < 5000; ++i) {
        std::vector<uint8_t> damaged = list;
        // The limit is drawn again on each pass, so at least one byte and at most six are
        // overwritten. Afterwards up to 7 bytes are cut from the end as well.
        for (int k = 0; k < 1 + int(random() % 6); ++k)
            damaged[random() % damaged.size()] = uint8_t(random());
        damaged.resize(damaged.size() - random() % 8);
        if (auto r = TevParseDNGOpcodeList(damaged.data(), damaged.size())) {
            for (double v : r->warp)
                EXPECT_TRUE(std::isfinite(v));
        }
    }
}

TEST(TevFixedEdits, SectionsBecomeFiltersInTheirOrder)
{
    pf::Dictionary params{{"zrEditGamma", pf::Dictionary{{"value", 20}}},
                          {"zrEditBrightContrast", pf::Dictionary{{"zrEditBrightness", 40}}},
                          {"zrEditMonochromeSepia", pf::Dictionary{{"zrEditMonochromeSepiaMode", 2}}},
                          {"zrEditColorBalance", pf::Dictionary{{"zrEditRed", "much"}}}};
    pf::Dictionary header{{"zrEditMonochromeSepia", pf::Dictionary{{"zrStateApply", false}}}};
    const pf::Value record(pf::Dictionary{{"zrBatchParams", params}, {"zrBatchHeaderState", header}});
    // The filters follow the order of these keys, not that of the dictionary. Two sections yield
    // no filter: sepia is switched off in the header state, and colour balance holds a string
    // where a number belongs.
    const std::vector<std::string> keys = {"zrEditBrightContrast", "zrEditColorBalance", "zrEditGamma",
                                           "zrEditMonochromeSepia"};
    auto list = TevIPCreateFixedEditFilterList(record, keys);
    ASSERT_TRUE(list);
    std::vector<int32_t> ids;
    for (const auto& f : list->filters())
        ids.push_back(f->filterID());
    EXPECT_EQ(ids, (std::vector<int32_t>{kTevFilterBrightContrast, kTevFilterGamma}));
    ZRBitmapRef img = filled(4, 4, [](int, int, int) { return uint16_t(32768); });
    // Starts at -1 so that the 0 expected afterwards must have been written by applyAll.
    int failed = -1;
    ASSERT_EQ(list->applyAll(img, 1, &failed), kTevOK);
    EXPECT_EQ(failed, 0);
    // 0.5 + 0.2 brighter, then gamma 2.0 (exponent 0.5).
    EXPECT_NEAR(at(*img, 1, 1, 0) / 65535.0, std::sqrt(0.7), 0.01);
    // A record that is not a dictionary gives no list at all.
    EXPECT_FALSE(TevIPCreateFixedEditFilterList(pf::Value(), keys));
}
