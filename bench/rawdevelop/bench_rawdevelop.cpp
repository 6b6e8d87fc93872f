// RAW development figures on a 24-megapixel DNG: full development to a 16-bit TIFF
// against LibRaw's dcraw_emu, custom thumbnails against dcraw_emu -h and LibRaw's
// unpack alone, a control change on a 2560 x 1600 quick image against one Little
// CMS transform of as many pixels, and the longest stop.
#include "sdk/imaging/FileSave.h"
#include "sdk/imaging/TevIPFilter.h"
#include "sdk/imaging/ZRImageFilter.h"
#include "sdk/imaging/ZRRawSupport.h"
#include "sdk/imaging/testing/ZRTestDNG.h"
#include "sdk/rawdevcontrol/KVRawDevControl.h"
#include "sdk/rawdevcontrol/KVRawDevEngine.h"

#include "bench/common/BenchProcess.h"

#include <lcms2.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>
#include <vector>


namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

// Keeps the shortest of the runs, since other work on the machine can lengthen a run. The result
// starts at 1e9, so f has to run at least once for the figure to mean anything. The first run also
// warms the caches for those after it.
template <class F>
double best(int runs, const F& f)
{
    double b = 1e9;
    for (int i = 0; i < runs; ++i) {
        const auto t = Clock::now();
        f();
        b = std::min(b, seconds(t));
    }
    return b;
}

using bench::runProgram;

pf::Value dict(pf::Dictionary d) { return pf::Value(std::move(d)); }

} // namespace

int main()
{
    namespace fs = std::filesystem;
    // mkdtemp writes the chosen name over the six X characters, so the template has to be a
    // writable array and not a string literal.
    char tmpl[] = "/tmp/bench-rawdevelop-XXXXXX";
    const fs::path dir = ::mkdtemp(tmpl);
    const std::string dng = (dir / "24mp.dng").string();
    ZRTestDNG scene;
    scene.width = 6000;
    scene.height = 4000;
    // Red rises from left to right, green from top to bottom, and blue alternates between 0.2 and
    // 0.3 in squares of 64 pixels. At x 3000, y 2000 red and green are both 0.3; 46 + 31 = 77 is
    // odd, so blue is 0.3 as well.
    scene.scene = [](int x, int y) {
        return std::array<double, 3>{0.05 + 0.5 * x / 6000.0, 0.1 + 0.4 * y / 4000.0, 0.2 + 0.1 * ((x / 64 + y / 64) % 2)};
    };
    scene.write(dng);
    std::printf("RAW development, %s, 6000 x 4000 DNG, %u cores\n", ZRRawSupport::shared().ok()
                    ? (*ZRRawSupport::shared())->libraryVersion().c_str() : "no RAW support",
                std::thread::hardware_concurrency());

    // An empty parameter set goes through the same conversion as the typical one, so both records
    // reach the engine in the same form.
    const pf::Value neutral = KVRawDevControl::convertParametersToBatchFormat(dict({}));
    // Each inner array is a flat run of x, y pairs. The first lifts 20000 to 26000 between fixed
    // ends; the other three run straight from 0 to 65535 and change nothing.
    pf::Array curve{pf::Array{0, 0, 20000, 26000, 65535, 65535}, pf::Array{0, 0, 65535, 65535},
                    pf::Array{0, 0, 65535, 65535}, pf::Array{0, 0, 65535, 65535}};
    // The trimming rectangle has to stay inside the 6000 x 4000 picture: 300 + 5400 = 5700 across
    // and 200 + 3600 = 3800 down.
    const pf::Value typical = KVRawDevControl::convertParametersToBatchFormat(dict({
        {"zrExposureBias", dict({{"zrSettingValue", 0.7}})},
        {"zrContrast", dict({{"zrSettingValue", 2}})},
        {"zrSaturation", dict({{"zrSettingValue", 1}})},
        {"zrApplyToneCurve", true},
        {"zrToneCurve", dict({{"zrToneCurveEdit", true}, {"zrToneCurveNormalizedPoints16", pf::Value(curve)}})},
        {"zrApplyUnsharpMask", true},
        {"zrUnsharpMask", dict({{"zrUnsharpMaskApply", true}, {"zrUnsharpMaskAmount", 80}, {"zrUnsharpMaskRadius", 1.2}})},
        {"zrApplyTrimming", true},
        {"zrTrimming", dict({{"zrTrimmingApply", 1}, {"zrTrimmingType", 10}, {"zrTrimmingX", 300}, {"zrTrimmingY", 200},
                             {"zrTrimmingWidth", 5400}, {"zrTrimmingHeight", 3600}})},
    }));
    auto toTiff = [&](const pf::Value& record, const std::string& out) {
        auto r = KVRawDevEngine::developFile_withRecord_subSampling(dng, record, 1, {});
        if (!r)
            return;
        FileSave saver;
        saver.setFlushesToDisk(false);
        saver.saveAsTIFFFromBitmapRep_atSrcPath_atDstPath_atomically_embedProfile_bitsPerSample(r.value(), "", out, true,
                                                                                              true, 16);
    };
    // The same development as in the next figure but with its result dropped, so the difference
    // between the two is what the TIFF writer costs.
    const double developOnly = best(2, [&] { (void)KVRawDevEngine::developFile_withRecord_subSampling(dng, neutral, 1, {}); });
    const double ours = best(2, [&] { toTiff(neutral, (dir / "ours.tif").string()); });
    // The options ask for comparable work: -T a TIFF, -6 16 bits, -w the camera's white balance,
    // -q 3 AHD interpolation and -o 1 sRGB output. The picture lands beside the DNG, so it goes
    // with the temporary folder.
    const double theirs = best(2, [&] { runProgram({"dcraw_emu", "-T", "-6", "-w", "-q", "3", "-o", "1", dng}); });
    const double typ = best(2, [&] { toTiff(typical, (dir / "typical.tif").string()); });
    std::printf("full development to a 16-bit TIFF: neutral %.3f s (the development %.3f s, the rest the writer's "
                "TIFF and its check), dcraw_emu -T -6 -w -q 3 -o 1 %.3f s (%.2fx, development alone %.2fx; target within "
                "1.3x); typical set %.3f s\n",
                ours, developOnly, theirs, theirs > 0 ? ours / theirs : 0.0, theirs > 0 ? developOnly / theirs : 0.0,
                typ);

    // The height follows the picture's 3:2 shape: 320 * 4000 / 6000 = 213.3, taken as 213. The
    // resize is inside the timed function, so the figure covers development and scaling together.
    auto thumbnail = [&] {
        auto r = KVRawDevEngine::developFile_withRecord_subSampling(dng, neutral, 8, {});
        if (r)
            ZRImageFilter::resizeImage_newSize_quality(r.value(), pf::Size{320, 213}, 2);
    };
    const double thumb = best(3, thumbnail);
    const double half = best(3, [&] { runProgram({"dcraw_emu", "-h", dng}); });
    const double unpack = best(3, [&] { (*ZRRawSupport::shared())->readsBack(dng); });
    std::printf("custom thumbnail (sub-sampling 8, 320 px): %.3f s, dcraw_emu -h %.3f s (%.2fx; target within 1.5x), "
                "LibRaw unpack alone %.3f s\n",
                thumb, half, half > 0 ? thumb / half : 0.0, unpack);

    // A control change: the quick image's post-filters (a tone curve) on 2560 x 1600.
    auto quick = ZRBitmap::create(2560, 1600, 3, 16);
    // Each row is written as 2560 * 3 separate 16-bit samples. The mask wraps the sums that pass
    // 65535: the last sample is 7679 * 7 + 1599 * 13 = 74540, stored as 9004.
    for (int y = 0; y < 1600; ++y)
        for (int x = 0; x < 2560 * 3; ++x)
            reinterpret_cast<uint16_t*>(quick->row(y))[x] = uint16_t((x * 7 + y * 13) & 0xFFFF);
    std::vector<uint16_t> t0, t1;
    ZRRawToneCurvePoint pts[] = {{0, 0}, {20000, 26000}, {65535, 65535}};
    // 65536 entries give one for each value a 16-bit sample can take. The first table bends
    // through the three points, the second is built from no points at all, and only the first of
    // the four slots below gets the bent one.
    TevIP2_CreateToneCurveLUT(&t0, pts, 3, 65536);
    TevIP2_CreateToneCurveLUT(&t1, nullptr, 0, 65536);
    TevIPFilterLUT lut;
    lut.setTables(t0, t1, t1, t1);
    // The filter is handed a fresh copy each run, so all five start from the same pixels and not
    // from an already curved image. The copying is part of the measured time.
    const double change = best(5, [&] {
        ZRBitmapRef img = quick->copy();
        lut.apply(img, 1, {});
    });
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    // cmsFLAGS_NOCACHE turns off Little CMS's memory of the last converted colour, so repeated
    // pixels get no short cut.
    cmsHTRANSFORM xf = cmsCreateTransform(srgb, TYPE_RGB_16, srgb, TYPE_RGB_16, INTENT_PERCEPTUAL, cmsFLAGS_NOCACHE);
    std::vector<uint16_t> buf(std::size_t(2560) * 1600 * 3);
    // The whole image is passed as one line of 2560 * 1600 pixels. That needs rows that follow
    // each other without padding, 2560 * 3 * 2 = 15360 bytes apiece, and an output buffer of the
    // same packed size.
    const double lcms = best(3, [&] { cmsDoTransform(xf, quick->bitmapData(), buf.data(), 2560 * 1600); });
    cmsDeleteTransform(xf);
    cmsCloseProfile(srgb);
    std::printf("control change on the 2560 x 1600 quick image: %.1f ms (target under 50 ms), one Little CMS "
                "transform of as many pixels %.1f ms\n",
                change * 1000, lcms * 1000);

    double longest = 0;
    // The delays are spread from 5 to 600 ms so that the request can fall into different stages of
    // the development.
    for (int delay : {5, 20, 60, 150, 300, 600}) {
        std::atomic<bool> stop{false};
        // A plain variable is enough here: the stopper writes it before it sets the atomic flag,
        // and it is read after the join, so the two threads do not touch it at the same time.
        Clock::time_point asked;
        std::thread stopper([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(delay));
            asked = Clock::now();
            stop = true;
        });
        auto r = KVRawDevEngine::developFile_withRecord_subSampling(dng, typical, 1, [&] { return stop.load(); });
        // Taken before the join, so that waiting for the stopper thread does not count as stopping
        // time.
        const auto done = Clock::now();
        stopper.join();
        // A development that finished before it was asked to stop says nothing about stopping and
        // is left out. With a delay of 300 ms and a development of 200 ms, done - asked would be
        // -100 ms. If none of the six is stopped, the figure stays 0.
        if (!r)
            longest = std::max(longest, std::chrono::duration<double>(done - asked).count());
    }
    std::printf("longest stop of a development: %.1f ms\n", longest * 1000);
    // With an error code, a failed removal does not throw, and the figures already printed still
    // end in a normal exit.
    std::error_code ec;
    fs::remove_all(dir, ec);
    return 0;
}
