// The output stage's tables against Little CMS's own transform, on LibRaw's linear
// development of DNG fixtures and through the RAW support's whole development.
#include <gtest/gtest.h>

#include "sdk/imaging/KVZRProfile.h"
#include "sdk/imaging/ZRRawDevelopSettings.h"
#include "sdk/imaging/ZRRawSupport.h"
#include "sdk/imaging/raw/ZRRawOutputStage.h"
#include "sdk/imaging/testing/ZRTestDNG.h"

#include <libraw/libraw.h>
#include <lcms2.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <unistd.h>

namespace {

// A fresh directory for one test, removed with its contents when the test leaves scope, also after
// a failed ASSERT. The error code overload keeps the destructor from throwing over a failed
// removal.
struct Dir {
    std::filesystem::path path;
    Dir()
    {
        char t[] = "/tmp/raw-output-stage-XXXXXX";
        path = ::mkdtemp(t);
    }
    ~Dir()
    {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

// LibRaw's linear 16-bit development, as the RAW support asks for it.
std::vector<uint16_t> linearDevelopment(const std::string& path, int& w, int& h)
{
    // The settings below have to be in place before dcraw_process(), which reads them. Gamma 1 and
    // no automatic brightening keep the samples proportional to light, which the linear input
    // profile assumes.
    auto raw = std::make_unique<LibRaw>();
    EXPECT_EQ(raw->open_file(path.c_str()), LIBRAW_SUCCESS);
    auto& p = raw->imgdata.params;
    p.output_bps = 16;
    p.gamm[0] = p.gamm[1] = 1.0;
    p.no_auto_bright = 1;
    p.output_color = 1;
    p.user_qual = 3;
    // No rotation, so w and h come back in the order the fixture was written.
    p.user_flip = 0;
    p.use_camera_wb = 1;
    EXPECT_EQ(raw->unpack(), LIBRAW_SUCCESS);
    EXPECT_EQ(raw->dcraw_process(), LIBRAW_SUCCESS);
    int err = 0;
    libraw_processed_image_t* img = raw->dcraw_make_mem_image(&err);
    // An empty result leaves w and h as the caller set them; the callers start them at 0 and
    // notice the mismatch.
    if (!img)
        return {};
    w = img->width;
    h = img->height;
    std::vector<uint16_t> out(std::size_t(w) * h * 3);
    // Two bytes a sample and three samples a pixel, matching output_bps = 16 above.
    std::memcpy(out.data(), img->data, out.size() * 2);
    LibRaw::dcraw_clear_mem(img);
    return out;
}

// Owns a profile pair and the 16-bit transform between them, from linear sRGB primaries to the
// given ICC profile. The same handles go to create(), so the tables and the reference describe one
// conversion. Copying it would close the handles twice.
struct Transform {
    cmsHPROFILE in = ZRRawOutputStage::linearSRGBProfile(), out = nullptr;
    cmsHTRANSFORM xf = nullptr;
    explicit Transform(const std::vector<uint8_t>& icc)
    {
        out = cmsOpenProfileFromMem(icc.data(), cmsUInt32Number(icc.size()));
        // Little CMS normally remembers the last pixel inside the transform; this flag turns that
        // off.
        xf = cmsCreateTransform(in, TYPE_RGB_16, out, TYPE_RGB_16, INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOCACHE);
    }
    ~Transform()
    {
        if (xf)
            cmsDeleteTransform(xf);
        cmsCloseProfile(in);
        if (out)
            cmsCloseProfile(out);
    }
};

int maxDifference(const std::vector<uint16_t>& a, const std::vector<uint16_t>& b)
{
    int d = 0;
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        d = std::max(d, std::abs(int(a[i]) - int(b[i])));
    // A size mismatch returns the largest possible difference, so a short picture cannot pass a
    // tolerance of 1.
    return a.size() == b.size() ? d : 65535;
}

struct Scene {
    const char* name;
    std::function<std::array<double, 3>(int, int)> colour;
};

const Scene kScenes[] = {
    {"ramps", [](int x, int y) { return std::array<double, 3>{x / 255.0, y / 191.0, (x + y) / 446.0}; }},
    {"deep shadows", [](int x, int y) {
         // Red reaches 0.004, green 0.002 and blue just under 0.001. As linear light these lie on
         // both sides of 64/65536, about 0.00098, where the stage changes from exact evaluation to
         // its table.
         return std::array<double, 3>{x / 255.0 * 0.004, y / 191.0 * 0.002, ((x * 7 + y * 3) % 64) / 64.0 * 0.001};
     }},
    {"saturated patches", [](int x, int y) {
         // Tiles of 32 pixels repeat along the diagonals. At x = 70, y = 40, k is 3 and v is 0.2,
         // giving (0.01, 0.2, 0.02); k of 0, 1 and 2 push red, green and blue up in turn.
         const int k = (x / 32 + y / 32) % 6;
         const double v = 0.2 + 0.1 * (k % 3);
         return std::array<double, 3>{k == 0 ? 1.0 : v * 0.05, k == 1 ? 0.9 : v, k == 2 ? 1.0 : v * 0.1};
     }},
    {"clipped highlights", [](int x, int) { return std::array<double, 3>{1.5, 0.8 + x / 255.0, 2.0}; }},
};

} // namespace

// The tables give Little CMS's 16-bit result within one code value, for both output
// profiles, on every pixel of LibRaw's development of each scene.
TEST(RawOutputStage, TablesMatchLittleCMSOnDevelopedFixtures)
{
    Dir dir;
    for (int space : {0, 2}) {
        const auto profile = space == 2 ? KVZRProfile::adobeRGBProfile() : KVZRProfile::sRGBProfile();
        ASSERT_TRUE(profile);
        Transform t(profile->data());
        ASSERT_TRUE(t.xf);
        auto stage = ZRRawOutputStage::create(t.in, t.out, t.xf);
        ASSERT_TRUE(stage) << "colour space " << space;
        EXPECT_LE(stage->probeDifference(), 1);
        for (const Scene& scene : kScenes) {
            SCOPED_TRACE(std::string(scene.name) + ", colour space " + std::to_string(space));
            ZRTestDNG dng;
            dng.width = 256;
            dng.height = 192;
            dng.scene = scene.colour;
            const std::string path = (dir.path / "scene.dng").string();
            dng.write(path);
            int w = 0, h = 0;
            const std::vector<uint16_t> linear = linearDevelopment(path, w, h);
            // Two empty pictures would compare as equal, so the size is settled before the
            // comparison.
            ASSERT_EQ(linear.size(), std::size_t(256) * 192 * 3);
            std::vector<uint16_t> slow(linear.size()), fast = linear;
            cmsDoTransform(t.xf, linear.data(), slow.data(), cmsUInt32Number(w * h));
            stage->apply(fast.data(), w * h);
            EXPECT_LE(maxDifference(fast, slow), 1);
        }
        // Every code value of every channel on its own.
        std::vector<uint16_t> all(65536 * 3 * 3, 0);
        // One channel runs through its codes while the other two stay 0. Channel 1 at code 10 is
        // pixel 65546, sample 196639.
        for (int c = 0; c < 3; ++c)
            for (int v = 0; v < 65536; ++v)
                all[(std::size_t(c) * 65536 + std::size_t(v)) * 3 + std::size_t(c)] = uint16_t(v);
        std::vector<uint16_t> slow(all.size()), fast = all;
        cmsDoTransform(t.xf, all.data(), slow.data(), cmsUInt32Number(all.size() / 3));
        stage->apply(fast.data(), int(all.size() / 3));
        EXPECT_LE(maxDifference(fast, slow), 1);
    }
}

// A pair that is not two matrix-shaper RGB profiles, or a reference the tables
// disagree with, gets no stage: the development then goes through Little CMS.
TEST(RawOutputStage, NoStageUnlessTheTablesAgree)
{
    // Both transforms start from the same input profile, so the mismatched pair below builds its
    // tables without trouble and is refused at the probe comparison.
    Transform srgb(KVZRProfile::sRGBProfile()->data());
    Transform adobe(KVZRProfile::adobeRGBProfile()->data());
    // Tables for sRGB checked against the transform to Adobe RGB.
    EXPECT_FALSE(ZRRawOutputStage::create(srgb.in, srgb.out, adobe.xf));
    // Output to Lab.
    cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
    // Refused by the profile checks, before the reference is used.
    EXPECT_FALSE(ZRRawOutputStage::create(srgb.in, lab, srgb.xf));
    cmsCloseProfile(lab);
    EXPECT_FALSE(ZRRawOutputStage::create(srgb.in, srgb.out, nullptr));
    // The matching pair still gets a stage, which ties the refusals above to their mismatched
    // arguments.
    EXPECT_TRUE(ZRRawOutputStage::create(adobe.in, adobe.out, adobe.xf));
}

// The RAW support's whole neutral development equals LibRaw's linear development
// through Little CMS within one code value, in both colour spaces.
TEST(RawOutputStage, NeutralDevelopmentMatchesTheSlowPath)
{
    Dir dir;
    ZRTestDNG dng;
    dng.width = 320;
    dng.height = 240;
    // The ramp was scaled for 256 by 192 pixels. At this size x = 319 asks for 1.25, which the
    // writer clamps, so the picture also holds clipped red.
    dng.scene = kScenes[0].colour;
    const std::string path = (dir.path / "neutral.dng").string();
    dng.write(path);
    auto raw = ZRRawSupport::shared();
    ASSERT_TRUE(raw.ok()) << raw.errorMessage();
    int w = 0, h = 0;
    const std::vector<uint16_t> linear = linearDevelopment(path, w, h);
    for (int space : {0, 2}) {
        SCOPED_TRACE(space);
        ZRRawDevelopSettings s;
        // The same number selects the development's colour space here and the expected profile
        // below; the two must stay in step.
        s.colorSpace = space;
        auto developed = (*raw)->develop(path, s, 1, {});
        ASSERT_TRUE(developed.ok()) << developed.errorMessage();
        const ZRBitmap& b = *developed.value();
        ASSERT_EQ(b.width(), w);
        ASSERT_EQ(b.height(), h);
        ASSERT_EQ(b.bitsPerSample(), 16);
        const auto profile = space == 2 ? KVZRProfile::adobeRGBProfile() : KVZRProfile::sRGBProfile();
        EXPECT_EQ(b.iccProfile(), profile->data());
        Transform t(profile->data());
        std::vector<uint16_t> slow(linear.size()), ours(linear.size());
        cmsDoTransform(t.xf, linear.data(), slow.data(), cmsUInt32Number(w * h));
        // Packs the rows into one tight buffer, six bytes a pixel, to line up with slow. The size
        // and depth assertions above have to hold before these raw copies.
        for (int y = 0; y < h; ++y)
            std::memcpy(&ours[std::size_t(y) * w * 3], b.row(y), std::size_t(w) * 6);
        EXPECT_LE(maxDifference(ours, slow), 1);
    }
}
