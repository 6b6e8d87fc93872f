// The development engine on real DNG files: the forms of a parameter set, the
// save filter chain and its builders, the lens data of opcodes, the fixed edits
// and the development of a file with its record.
#include "RawDevTestSupport.h"

#include "platform/FileContents.h"
#include "sdk/imaging/TevIPFixedEdits.h"
#include "sdk/imaging/ZRImagingInternal.h"
#include "sdk/imaging/testing/ZRTestDNG.h"
#include "sdk/rawdevcontrol/KVRawDevControl.h"
#include "sdk/rawdevcontrol/KVRawDevEngine.h"
#include "sdk/rawdevcontrol/KVRawDevSaveChain.h"
#include "sdk/rawdevcontrol/TevRawProcedure.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <random>
#include <thread>

using namespace rawdevtest;

namespace {

namespace fs = std::filesystem;

// Filter IDs of a chain in list order. The chain builders answer a null image when no filter is
// wanted, and that gives an empty list here, so a case can expect "no chain" simply as {}.
std::vector<int32_t> ids(const KVFilterImageRef& image)
{
    std::vector<int32_t> out;
    if (image)
        for (const auto& f : image->filterList()->filters())
            out.push_back(f->filterID());
    return out;
}

const pf::Value kOn = true;

} // namespace

// The flat parameters go to the batch form, the batch form becomes a record, and the record is
// read back flat and turned into the file saver's form. Each step is checked against the original
// values, so a key lost or renamed on the way shows up.
TEST(RawDevParameterForms, BatchAndFileSaverFormsRoundTrip)
{
    // The set mixes the shapes the conversion has to tell apart: a section with its zrApply flag
    // (trimming), one with no such flag in the set (unsharp mask, although its own section says
    // apply), one that has no switch (exposure bias), plain values and a key that is no section.
    const pf::Value params = dict({
        {"zrTrimming", dict({{"zrTrimmingApply", 1}, {"zrTrimmingX", 10}})},
        {"zrExposureBias", dict({{"zrSettingValue", 0.7}})},
        {"zrUnsharpMask", dict({{"zrUnsharpMaskApply", true}})},
        {"zrApplyTrimming", true},
        {"zrRotate", 90},
        {"zrSelectedMySettingsName", "Warm"},
        {"zrNotASection", dict({})},
    });
    const pf::Value batch = KVRawDevControl::convertParametersToBatchFormat(params);
    const pf::Value& header = batch["zrBatchHeaderState"];
    // The header state of trimming comes from zrApplyTrimming in the flat set. The unsharp mask
    // stays off without zrApplyUnsharpMask even though zrUnsharpMaskApply is true inside its
    // section, while exposure bias counts as applied without a flag.
    EXPECT_TRUE(header["zrTrimming"]["zrStateApply"].boolValue());
    EXPECT_FALSE(header["zrUnsharpMask"]["zrStateApply"].boolValue()) << "its apply flag is missing";
    EXPECT_TRUE(header["zrExposureBias"]["zrStateApply"].boolValue());
    EXPECT_FALSE(batch["zrBatchParams"].contains("zrNotASection"));
    EXPECT_EQ(batch["zrBatchParams"]["zrRawDevPluginInfo"]["zrRotate"].integerValue(), 90);

    pf::Value record = batch;
    // The tilt edit goes straight into the record's zrBatchParams, after the conversion. Reading
    // the record back to flat parameters must leave it out, while the file saver's form must still
    // carry it.
    record.mutableDictionary()["zrBatchParams"].mutableDictionary()["zrEditTilt"] = dict({{"value", 3}});
    const pf::Value back = KVRawDevControl::parametersOfRecord(record);
    EXPECT_EQ(back["zrTrimming"], params["zrTrimming"]);
    EXPECT_EQ(back["zrExposureBias"], params["zrExposureBias"]);
    EXPECT_TRUE(back["zrApplyTrimming"].boolValue());
    EXPECT_FALSE(back["zrApplyUnsharpMask"].boolValue());
    EXPECT_EQ(back["zrRotate"].integerValue(), 90);
    EXPECT_EQ(back["zrSelectedMySettingsName"].stringValue(), "Warm");
    EXPECT_FALSE(back.contains("zrEditTilt")) << "fixed edits stay in the record";

    // Not const, because removing the saver's mark changes the value in place. What remains must
    // still work as a record: zrBatchParams keeps the trimming section and the tilt edit, and no
    // flat apply flags leak into it.
    pf::Value saverForm = KVRawDevControl::convertParametersToKVRawDevFileSaverFormat(record);
    ASSERT_TRUE(saverForm.contains(KVRawDevControl::kFileSaverMark));
    KVRawDevControl::removeKVRawDevFileSaverFormat(saverForm);
    EXPECT_FALSE(saverForm.contains(KVRawDevControl::kFileSaverMark));
    EXPECT_EQ(saverForm["zrBatchParams"]["zrTrimming"], params["zrTrimming"]);
    EXPECT_EQ(saverForm["zrBatchParams"]["zrEditTilt"]["value"].integerValue(), 3);
    EXPECT_FALSE(saverForm["zrBatchParams"].contains("zrApplyTrimming"));
    EXPECT_EQ(KVRawDevControl::parametersOfRecord(saverForm)["zrRotate"].integerValue(), 90);
    // A nil record gives nil parameters, not an empty dictionary, so a caller can tell a file
    // without a record from one with an empty record.
    EXPECT_TRUE(KVRawDevControl::parametersOfRecord(pf::Value()).isNil());
}

// The cases share the same section contents and differ in the flat zrApply flags alone. So a
// filter that appears or is missing can be put down to its flag, not to its section.
TEST(RawDevSaveChain, FiltersFollowTheApplyFlagsInTheirOrder)
{
    TempDir dir;
    auto o = open(writeGrey(dir, "a.dng", 64, 48));
    // Each section that has an apply switch of its own has it on, and the first case still expects
    // no chain: the section's switch does not replace the flat flag. The tone curve says it is not
    // edited, yet its flag alone is enough for a LUT filter.
    const pf::Value sections = dict({
        {"zrDistortion", dict({{"zrDistortionApply", true}, {"zrDistortionManualMode", 1431}, {"zrDistortionManualParam", 20}})},
        {"zrUnsharpMask", dict({{"zrUnsharpMaskApply", true}, {"zrUnsharpMaskAmount", 50}})},
        {"zrToneCurve", dict({{"zrToneCurveEdit", false}})},
        {"zrResize", dict({{"zrResizeApply", true}, {"zrResizeImageWidth", 32}, {"zrResizeImageHeight", 24}})},
        {"zrTrimming", dict({{"zrTrimmingApply", 1}, {"zrTrimmingWidth", 20}, {"zrTrimmingHeight", 10}})},
        {"zrDigitalShift", dict({{"zrDigitalShiftApply", true}, {"zrDigitalShiftAngle", 5}})},
    });
    // Works on a copy, so the flags of one case do not stay behind in the next.
    auto with = [&](std::vector<const char*> flags) {
        pf::Value p = sections;
        for (const char* f : flags)
            p.mutableDictionary()[f] = true;
        return p;
    };
    struct Case {
        const char* what;
        pf::Value params;
        std::vector<int32_t> expected;
    };
    // The last case sets its flags in exactly the reverse of the expected filter order. The
    // chain's order must therefore come from the builder: distortion first on the full picture,
    // then sharpening, tone curve, resizing, trimming and digital shift.
    const std::vector<Case> cases = {
        {"no apply flags: no chain", with({}), {}},
        {"distortion section on without its flag", with({"zrApplyUnsharpMask"}), {kTevFilterUnsharpMask}},
        {"tone curve not edited, flag on", with({"zrApplyToneCurve"}), {kTevFilterLUT}},
        {"every flag, in order",
         with({"zrApplyDigitalShift", "zrApplyTrimming", "zrApplyResize", "zrApplyToneCurve", "zrApplyUnsharpMask",
               "zrApplyDistortionCancel"}),
         {kTevFilterDistortion, kTevFilterUnsharpMask, kTevFilterLUT, kTevFilterResize, kTevFilterTrimming,
          kTevFilterDigitalShift}},
    };
    for (const auto& c : cases) {
        auto image = KVRawDevSaveChain::createFilterImageFromParams_angle_imgProperty_rawProc_subSampling(
            c.params, 0, o.property.get(), o.procedure.get(), 1);
        EXPECT_EQ(ids(image), c.expected) << c.what;
        // The first case has no image to ask, so completeness is checked where a chain was made.
        if (image) {
            EXPECT_TRUE(image->isCompleteImage());
        }
    }
}

TEST(RawDevSaveChain, ResizeAndTrimmingBuilders)
{
    TempDir dir;
    auto o = open(writeGrey(dir, "big.dng", 4000, 3000));
    const pf::Value resize = dict({{"zrResize", dict({{"zrResizeApply", true}, {"zrResizeImageWidth", 1600},
                                                       {"zrResizeImageHeight", 1200}})}});
    struct ResizeCase {
        int angle, w, h;
    };
    // The stored size is that of the unturned picture. A quarter turn either way swaps it, so 1600
    // x 1200 becomes 1200 x 1600 at 90 and -90, while 180 leaves it as it is.
    for (const ResizeCase c : {ResizeCase{0, 1600, 1200}, ResizeCase{90, 1200, 1600}, ResizeCase{-90, 1200, 1600},
                               ResizeCase{180, 1600, 1200}}) {
        TevIPFilterRef f;
        ASSERT_TRUE(KVRawDevSaveChain::createResizeFilter_fromParams_angle_imgProperty_rawProc(
            &f, resize, c.angle, o.property.get(), o.procedure.get()));
        // The builder hands back the base type; the cast is valid because a successful resize
        // builder put a TevIPFilterResize there.
        auto r = std::static_pointer_cast<TevIPFilterResize>(f);
        EXPECT_EQ(r->width(), c.w) << c.angle;
        EXPECT_EQ(r->height(), c.h) << c.angle;
    }
    TevIPFilterRef none;
    // With the section's apply switch off the builder answers false, although a width is given.
    EXPECT_FALSE(KVRawDevSaveChain::createResizeFilter_fromParams_angle_imgProperty_rawProc(
        &none, dict({{"zrResize", dict({{"zrResizeApply", false}, {"zrResizeImageWidth", 10}})}}), 0,
        o.property.get(), o.procedure.get()));

    // One trimming request on the 4000 x 3000 file: x and w are 64-bit so that values too large
    // for the frame's 32-bit numbers can be passed in, s is the sub-sampling, and frame is x, y,
    // width, height as the filter holds them.
    struct TrimCase {
        const char* what;
        int64_t x, w;
        int type, s;
        bool made;
        std::array<int32_t, 4> frame;
        int kind;
    };
    // The right edge: 3900 + 400 passes 4000, so the width is cut to 100. At sub-sampling 8 that
    // cut frame is divided and rounded down: 3900 / 8 = 487, 100 / 8 = 12, 300 / 8 = 37. A start
    // at 4100 leaves nothing inside the picture, and 2 to the power of 36 does not fit 32 bits;
    // both make no filter.
    const std::vector<TrimCase> cases = {
        {"cut at the right edge", 3900, 400, 10, 1, true, {3900, 0, 100, 300}, 0},
        {"divided by the sub-sampling", 3900, 400, 11, 8, true, {487, 0, 12, 37}, 1},
        {"type 13 is kind 0", 10, 400, 13, 1, true, {10, 0, 400, 300}, 0},
        {"a frame without area", 4100, 400, 10, 1, false, {}, 0},
        {"beyond 32 bits", int64_t(1) << 36, int64_t(1) << 36, 10, 1, false, {}, 0},
    };
    for (const auto& c : cases) {
        // zrTrimmingY is left out on purpose; a missing coordinate reads as 0, which is why the
        // expected frames have 0 as their second number.
        const pf::Value p = dict({{"zrTrimming", dict({{"zrTrimmingApply", 1}, {"zrTrimmingType", c.type},
                                                        {"zrTrimmingX", c.x}, {"zrTrimmingWidth", c.w},
                                                        {"zrTrimmingHeight", 300}})}});
        TevIPFilterRef f;
        const bool made = KVRawDevSaveChain::createTrimmingFilter_fromParams_angle_imgProperty_subSampling(
            &f, p, 0, o.property.get(), c.s);
        // ASSERT and not EXPECT: if a filter was expected and not made, f is empty and the reads
        // below would go through a null pointer.
        ASSERT_EQ(made, c.made) << c.what;
        if (!made)
            continue;
        auto t = std::static_pointer_cast<TevIPFilterTrimming>(f);
        EXPECT_EQ(t->frame(), c.frame) << c.what;
        EXPECT_EQ(t->kind(), c.kind) << c.what;
    }
}

TEST(RawDevSaveChain, EngineGenerationsAndToneModes)
{
    TempDir dir;
    // The xmp text sets the file's engine version or shot tone mode; an empty text stands for a
    // file without an XMP packet, which counts as DC7 here.
    struct Case {
        const char* what;
        std::string xmp;
        pf::Value params;
        std::vector<int32_t> expected;
    };
    const pf::Value shading = dict({{"zrApplyShading", true},
                                    {"zrShading", dict({{"zrShadingApply", true}, {"zrShadingManualParam", 100}})}});
    // The first two cases pass the same shading parameters, and the engine version alone decides:
    // DC7 gets the filter, DC11 drops it and gets the conversion to RGB. Tone mode 0 means the
    // mode the file was shot with, so it makes the automatic filter when the XMP says 4 and
    // nothing when the file does not say.
    const std::vector<Case> cases = {
        {"DC7 gets shading", "", shading, {kTevFilterShading}},
        {"DC11 gets no shading, and its conversion", "tevLumio:RawEngineVersion='0xDC110000'", shading,
         {kTevFilterYCbCrToRGB}},
        {"DC9 converts too", "tevLumio:RawEngineVersion='0xDC090000'", dict({}), {kTevFilterYCbCrToRGB}},
        {"tone mode 4", "", dict({{"zrToneMode", dict({{"zrSettingValue", 4}})}}), {kTevFilterAutoToneCorrection}},
        {"tone mode 0 with a default of 4", "tevLumio:ToneMode='4'", dict({{"zrToneMode", dict({{"zrSettingValue", 0}})}}),
         {kTevFilterAutoToneCorrection}},
        {"tone mode 0, default unknown", "", dict({{"zrToneMode", dict({{"zrSettingValue", 0}})}}), {}},
        {"DC11 makes no automatic tone filter", "tevLumio:RawEngineVersion='0xDC110000'",
         dict({{"zrToneMode", dict({{"zrSettingValue", 4}})}}), {kTevFilterYCbCrToRGB}},
    };
    int n = 0;
    for (const auto& c : cases) {
        // Each case gets a file name of its own (g0, g1 and so on). The empty text must stay empty
        // and not be wrapped, or the file would carry a packet without properties instead of none.
        auto o = open(writeGrey(dir, "g" + std::to_string(n++) + ".dng", 64, 48, 0.2, c.xmp.empty() ? "" : xmpWith(c.xmp)));
        auto image = KVRawDevSaveChain::createFilterImageFromParams_angle_imgProperty_rawProc_subSampling(
            c.params, 0, o.property.get(), o.procedure.get(), 1);
        EXPECT_EQ(ids(image), c.expected) << c.what;
    }
}

// Takes the whole path from file and record to finished picture. The sizes show whether trimming,
// sub-sampling and turning were applied, and the pixel comparisons further down show whether a
// fixed edit was.
TEST(RawDevEngine, DevelopsAFileWithItsRecord)
{
    TempDir dir;
    const std::string path = writeGrey(dir, "rec.dng", 96, 64);
    // Orientation 6 asks for a quarter turn, so this 96 x 64 file must come out as 64 x 96 without
    // a rotation in its parameters.
    const std::string turned = writeGrey(dir, "turned.dng", 96, 64, 0.2, "", 6);
    // The extra entries are added after the conversion, directly to zrBatchParams. That is where
    // the engine looks for fixed edits, and they are no part of the flat parameter set.
    auto record = [](pf::Value params, pf::Dictionary extra = {}) {
        pf::Value r = KVRawDevControl::convertParametersToBatchFormat(params);
        for (auto& [k, v] : extra)
            r.mutableDictionary()["zrBatchParams"].mutableDictionary()[k] = v;
        return r;
    };
    struct Case {
        const char* what;
        std::string file;
        pf::Value record;
        int subSampling, w, h;
    };
    const pf::Value trim = dict({{"zrApplyTrimming", true},
                                 {"zrTrimming", dict({{"zrTrimmingApply", 1}, {"zrTrimmingX", 8}, {"zrTrimmingY", 4},
                                                      {"zrTrimmingWidth", 40}, {"zrTrimmingHeight", 30}})}});
    // The trimming frame is given in full-size pixels whatever the sub-sampling: 40 x 30 becomes
    // 20 x 15 at half size. The empty record of the fourth case keeps the file's own orientation
    // in charge.
    const std::vector<Case> cases = {
        {"no record", path, pf::Value(), 1, 96, 64},
        {"trimmed", path, record(trim), 1, 40, 30},
        {"trimmed at half size", path, record(trim), 2, 20, 15},
        {"turned by its orientation", turned, record(dict({})), 1, 64, 96},
        {"turned by its parameters", path, record(dict({{"zrRotate", 90}})), 1, 64, 96},
    };
    for (const auto& c : cases) {
        auto r = KVRawDevEngine::developFile_withRecord_subSampling(c.file, c.record, c.subSampling, {});
        ASSERT_TRUE(r.ok()) << c.what << ": " << r.errorMessage();
        EXPECT_EQ(r.value()->width(), c.w) << c.what;
        EXPECT_EQ(r.value()->height(), c.h) << c.what;
        EXPECT_EQ(r.value()->bitsPerSample(), 16);
        EXPECT_FALSE(r.value()->iccProfile().empty());
    }
    // The fixed edits apply after the chain; an edit switched off does not.
    auto mono = KVRawDevEngine::developFile_withRecord_subSampling(
        path, record(dict({}), {{"zrEditMonochromeSepia", dict({{"zrEditMonochromeSepiaMode", 1}})}}), 1, {});
    ASSERT_TRUE(mono.ok());
    // Column 31 is odd, where the test scene adds 0.3 to red: red 0.5 against green and blue 0.2.
    // On an even column the three are equal anyway and the check would pass without the edit.
    const auto* px = reinterpret_cast<const uint16_t*>(mono.value()->row(30)) + 31 * 3;
    EXPECT_EQ(px[0], px[1]);
    EXPECT_EQ(px[1], px[2]);
    pf::Value off = record(dict({}), {{"zrEditMonochromeSepia", dict({{"zrEditMonochromeSepiaMode", 1}})}});
    // The edit's parameters stay in zrBatchParams; just its state in the header says no. The same
    // pixel must then keep its red, which shows that the header decides.
    off.mutableDictionary()["zrBatchHeaderState"].mutableDictionary()["zrEditMonochromeSepia"] =
        dict({{"zrStateApply", false}});
    auto colour = KVRawDevEngine::developFile_withRecord_subSampling(path, off, 1, {});
    ASSERT_TRUE(colour.ok());
    const auto* cp = reinterpret_cast<const uint16_t*>(colour.value()->row(30)) + 31 * 3;
    EXPECT_NE(cp[0], cp[1]);
}

// The two files hold the same scene and differ in the engine version alone, so a difference
// between the pictures comes from the way through YCbCr.
TEST(RawDevEngine, NewerEnginesDevelopThroughYCbCrToTheSamePicture)
{
    TempDir dir;
    const std::string dc7 = writeGrey(dir, "dc7.dng", 64, 48, 0.3);
    const std::string dc11 = writeGrey(dir, "dc11.dng", 64, 48, 0.3, xmpWith("tevLumio:RawEngineVersion='0xDC110000'"));
    auto a = KVRawDevEngine::developFile_withRecord_subSampling(dc7, pf::Value(), 1, {});
    auto b = KVRawDevEngine::developFile_withRecord_subSampling(dc11, pf::Value(), 1, {});
    ASSERT_TRUE(a.ok() && b.ok());
    // Decoded as YCbCr, the raw procedure's picture differs; the chain converts it back.
    auto o = open(dc11);
    // Decoded directly from the procedure, without the save chain, so this picture is still YCbCr.
    auto ycc = o.procedure->decode(1, {});
    ASSERT_TRUE(ycc.ok());
    int maxDiff = 0, yccDiff = 0;
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64 * 3; ++x) {
            const int av = reinterpret_cast<const uint16_t*>(a.value()->row(y))[x];
            maxDiff = std::max(maxDiff, std::abs(av - reinterpret_cast<const uint16_t*>(b.value()->row(y))[x]));
            yccDiff = std::max(yccDiff, std::abs(av - reinterpret_cast<const uint16_t*>(ycc.value()->row(y))[x]));
        }
    // Going to YCbCr and back rounds twice, which may move a sample by a few steps of 65535. The
    // second check keeps the first honest: if DC11 were decoded as plain RGB the pictures would
    // agree just as well, so the undeveloped YCbCr has to differ by far more.
    EXPECT_LE(maxDiff, 3);
    EXPECT_GT(yccDiff, 1000);
}

TEST(RawDevEngine, AStopEndsTheDevelopment)
{
    TempDir dir;
    const std::string path = writeGrey(dir, "big.dng", 3000, 2000);
    // Atomic, since the timer thread sets it while the development reads it through the stop test.
    std::atomic<bool> stop{false};
    std::thread t([&] {
        // The pause lets the development get under way first. The 3000 x 2000 picture is there so
        // that it is still running when the stop comes.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        stop = true;
    });
    const auto start = std::chrono::steady_clock::now();
    auto r = KVRawDevEngine::developFile_withRecord_subSampling(path, pf::Value(), 1, [&] { return stop.load(); });
    // Joined before the first ASSERT: a failing ASSERT returns from the test, and destroying a
    // thread that was not joined would end the whole process.
    t.join();
    ASSERT_FALSE(r.ok());
    // A stop is reported as an error with the code ECANCELED, so callers can tell it from a file
    // that could not be developed.
    EXPECT_EQ(r.error().code, ECANCELED);
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 5.0);
}

TEST(TevRawProcedure, InitialisesAndFinalisesTheRawLibrary)
{
    // Other tests of the same process may have initialised the library, so the test first brings
    // it to a known state. Without initialisation the camera count is 0 and loads nothing.
    TevRawProcedure::finalizeLibraries();
    EXPECT_FALSE(TevRawProcedure::isInitialized());
    EXPECT_EQ(TevRawProcedure::supportedCameraCount(), 0);
    ASSERT_TRUE(TevRawProcedure::initializeLibraries());
    EXPECT_TRUE(TevRawProcedure::isInitialized());
    EXPECT_GT(TevRawProcedure::supportedCameraCount(), 100);
    EXPECT_FALSE(TevRawProcedure::libraryVersion().empty());
    TevRawProcedure::finalizeLibraries();
    EXPECT_TRUE(TevRawProcedure::libraryVersion().empty());
    // Each thread has a procedure of its own.
    TevRawProcedureRef other;
    // The shared pointer outlives the thread, so its procedure is not freed. Otherwise the main
    // thread's procedure could be given the same address and the comparison would mean nothing.
    std::thread([&] { other = TevRawProcedure::rawProcedure(); }).join();
    EXPECT_NE(other, TevRawProcedure::rawProcedure());
    EXPECT_EQ(TevRawProcedure::rawProcedure(), TevRawProcedure::rawProcedure());
}

TEST(RawDevLensData, GridLinesStayStraightAfterTheOpcodesDistortion)
{
    TempDir dir;
    // The lens bends the picture: the ideal point at radius r is recorded at
    // r (1 + k r^2). The scene is a grid of bright lines in ideal coordinates.
    const int w = 240, h = 160;
    // m is the distance from the centre to the corner pixel, sqrt(119.5^2 + 79.5^2) = 143.5, so a
    // corner has radius 1. The opcode measures its radius on the same scale, which lets the same k
    // serve for the scene and for the correction.
    const double k = 0.25, cx = (w - 1) / 2.0, cy = (h - 1) / 2.0, m = std::sqrt(cx * cx + cy * cy);
    // Goes from a recorded pixel back to the point of the scene it shows, since the scene function
    // is asked for recorded pixels.
    auto ideal = [&](double sx, double sy, double& ix, double& iy) {
        // Invert r_s = r (1 + k r^2) by Newton's method.
        const double dx = (sx - cx) / m, dy = (sy - cy) / m, rs = std::sqrt(dx * dx + dy * dy);
        // The recorded radius is a close first guess, and the function rises steadily, so eight
        // steps are ample. For a corner, rs = 1: the first step gives 1 - 0.25 / 1.75 = 0.857, the
        // second 0.848, and 0.848 (1 + 0.25 x 0.719) is 1 again.
        double r = rs;
        for (int i = 0; i < 8; ++i)
            r -= (r * (1 + k * r * r) - rs) / (1 + 3 * k * r * r);
        // The factor scales both offsets alike, keeping the direction from the centre. At the
        // centre itself the division has no value, and 1 leaves the point where it is.
        const double f = rs > 0 ? r / rs : 1;
        ix = cx + dx * f * m;
        iy = cy + dy * f * m;
    };
    auto scene = [&](int x, int y) {
        double ix, iy;
        ideal(x, y, ix, iy);
        const bool line = std::fmod(ix + 1000, 40.0) < 3 || std::fmod(iy + 1000, 40.0) < 3;
        const double v = line ? 0.8 : 0.05;
        return std::array<double, 3>{v, v, v};
    };
    auto write = [&](const std::string& name, bool withOpcode) {
        ZRTestDNG dng;
        dng.width = w;
        dng.height = h;
        dng.scene = scene;
        // The coefficients are those of the scene's own formula: 1 for r and k for its cube. The
        // correction looks up, for an ideal point, where the lens recorded it, so it needs the
        // forward formula and not its inverse.
        if (withOpcode)
            dng.opcodeList3 = ZRTestDNG::opcodeList({ZRTestDNG::warpRectilinearOpcode({1.0, k, 0, 0}, 0.5, 0.5)});
        dng.write(dir.path(name));
        return dir.path(name);
    };
    const std::string bent = write("bent.dng", false), lens = write("lens.dng", true);
    auto property = TevImgProperty::openFile(lens);
    ASSERT_TRUE(property);
    ASSERT_TRUE(property->isMFTSLensImage());
    EXPECT_NEAR(property->lensData().warp[1], k, 1e-12);
    EXPECT_FALSE(TevImgProperty::openFile(bent)->isMFTSLensImage());
    // How far the grid line near the left edge wanders from one row to another.
    auto wander = [&](const ZRBitmap& b) {
        double lo = 1e9, hi = -1e9;
        // The 20 rows at the top and bottom are left out. Inside, the rows near a horizontal line
        // are skipped as well, because there the whole window is bright and the centre would be
        // that of the window.
        for (int y = 20; y < h - 20; y += 2) {
            if (y % 40 < 12 || y % 40 > 28)
                continue; // rows of the horizontal lines
            double sum = 0, weight = 0;
            for (int x = 22; x < 62; ++x) {
                // The green sample; the scene has equal channels. Weighting the bright samples by
                // their value gives the line's centre to a fraction of a pixel, and the limit of
                // 0.5 keeps the dark ground out.
                const double v = reinterpret_cast<const uint16_t*>(b.row(y))[x * 3 + 1] / 65535.0;
                if (v > 0.5)
                    sum += x * v, weight += v;
            }
            if (weight == 0)
                continue;
            lo = std::min(lo, sum / weight);
            hi = std::max(hi, sum / weight);
        }
        return hi - lo;
    };
    auto plain = KVRawDevEngine::developFile_withRecord_subSampling(bent, pf::Value(), 1, {});
    auto corrected = KVRawDevEngine::developFile_withRecord_subSampling(lens, pf::Value(), 1, {});
    ASSERT_TRUE(plain.ok() && corrected.ok());
    EXPECT_GT(wander(*plain.value()), 2.0);
    EXPECT_LT(wander(*corrected.value()), 1.0);
    // Distortion correction switched on takes the lens data over (no double correction).
    const pf::Value on = dict({{"zrApplyDistortionCancel", true},
                               {"zrDistortion", dict({{"zrDistortionApply", true}, {"zrDistortionType", 1411}})}});
    // The lens data comes from the property, so this chain can be built without a raw procedure.
    // The lens filter stands before the distortion filter.
    auto chain = KVRawDevSaveChain::createFilterImageFromParams_angle_imgProperty_rawProc_subSampling(
        on, 0, property.get(), nullptr, 1);
    EXPECT_EQ(ids(chain), (std::vector<int32_t>{kTevFilterMFTSDistortion, kTevFilterDistortion}));
    // The engine expects a record, so the flat parameters are converted first. Correcting twice
    // would bend the line the other way and fail the limit below.
    auto taken = KVRawDevEngine::developFile_withRecord_subSampling(
        lens, KVRawDevControl::convertParametersToBatchFormat(on), 1, {});
    ASSERT_TRUE(taken.ok());
    EXPECT_LT(wander(*taken.value()), 1.0);
}
