/*
 * Checks reduced-size decoding, lossless rotation by whole blocks and the re-encoding fallback on
 * pictures made on the spot. Each test writes JPEGs of chosen size and chroma subsampling into a
 * temporary folder, runs the library on them, and reads the results back through the library's own
 * decoder or header probe. Where the library should not judge itself, jpegtran and exiftool serve
 * as outside references. Case tables hold the expected sizes, and SCOPED_TRACE names the row that
 * failed.
 */
#include <gtest/gtest.h>

#include <turbojpeg.h>

#include <cstring>

#include "Fixtures.h"
#include "sdk/imaging/ZRExifInfo.h"
#include "sdk/imaging/ZRJPEGLib.h"

using namespace fixtures;

TEST(ZRJPEGLib, ScaledReadsFitTheTargetSize)
{
    TempDir dir;
    struct Case {
        int w, h, target, expectW, expectH;
    };
    // The longer side comes down to the target and the other follows in proportion: 1600 x 1200 at
    // 640 gives 1200 * 640 / 1600 = 480. For 1601 x 1199 at 800 the short side works out at 599.1,
    // so 599 is expected.
    const Case cases[] = {
        {1600, 1200, 640, 640, 480},
        {1200, 1600, 640, 480, 640},
        {1000, 1000, 160, 160, 160},
        {300, 200, 640, 300, 200}, // smaller pictures keep their size
        {1601, 1199, 800, 800, 599},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + "@" + std::to_string(c.target));
        const std::string p = dir.path("s.jpg");
        writeJPEG(p, *quadrants(c.w, c.h), TJSAMP_420, 85);
        // Both settings of the flag must reach the same exact size and colours; the quicker way
        // may not round differently.
        for (bool faster : {true, false}) {
            auto b = ZRJPEGLib::readJPEGFile_targetSize_faster(p, c.target, faster);
            ASSERT_TRUE(b);
            EXPECT_EQ(b->width(), c.expectW);
            EXPECT_EQ(b->height(), c.expectH);
            // Quadrant colours survive the reduction.
            const uint8_t* tl = b->row(2) + 2 * 3;
            // The sample lies two pixels in from the corner, and limits stand in for exact values
            // because JPEG is lossy.
            EXPECT_GT(tl[0], 200);
            EXPECT_LT(tl[1], 60);
            // Counted back from the far corner at three bytes a pixel: in a 640 x 480 result this
            // is row 477, pixel 637.
            const uint8_t* br = b->row(b->height() - 3) + (b->width() - 3) * 3;
            EXPECT_GT(br[1], 200);
            EXPECT_GT(br[2], 200);
        }
    }
    EXPECT_EQ(ZRJPEGLib::readJPEGFile_targetSize_faster(dir.path("none.jpg"), 640, true), nullptr);
}

TEST(ZRJPEGLib, DamagedFilesAreErrors)
{
    TempDir dir;
    const std::string p = dir.path("d.jpg");
    writeJPEG(p, *gradient(512, 384), TJSAMP_420, 90);
    auto bytes = readAll(p);
    // The cuts fall at different depths: halfway through the file, 20 bytes in, right after the
    // start-of-image marker with one byte of the next, and at nothing at all.
    const std::vector<std::vector<uint8_t>> damaged = {
        std::vector<uint8_t>(bytes.begin(), bytes.begin() + bytes.size() / 2),
        std::vector<uint8_t>(bytes.begin(), bytes.begin() + 20),
        {0xFF, 0xD8, 0xFF},
        {},
    };
    for (std::size_t i = 0; i < damaged.size(); ++i) {
        SCOPED_TRACE(i);
        writeAll(p, damaged[i]);
        EXPECT_EQ(ZRJPEGLib::readJPEGFile_targetSize_faster(p, 160, true), nullptr);
        EXPECT_FALSE(ZRJPEGLib::losslessRotate_srcPath_dstPath_triming_isExif(90, p, dir.path("out.jpg"), false, false));
        // A failure leaves nothing behind that spoils the next sound file on this thread.
        const std::string good = dir.path("good.jpg");
        // The sound bytes were read before p was first overwritten, so the good file can be
        // rebuilt in each round.
        writeAll(good, bytes);
        EXPECT_TRUE(ZRJPEGLib::readJPEGFile_targetSize_faster(good, 160, true));
        EXPECT_TRUE(ZRJPEGLib::losslessRotate_srcPath_dstPath_triming_isExif(180, good, dir.path("out.jpg"), true, false));
    }
}

TEST(ZRJPEGLib, PerfectTransformFollowsTheRealMCUSize)
{
    struct Case {
        int w, h, samp, angle;
        bool perfect;
    };
    // Which side must hold whole MCUs depends on the angle: the height for 90, the width for 270,
    // both for 180, none for 0. So 32 x 20 in 4:2:2 turns by 270 since 32 is two MCUs of 16,
    // though 20 is not a multiple of the MCU height 8.
    const Case cases[] = {
        {64, 48, TJSAMP_444, 90, true},
        {24, 40, TJSAMP_444, 180, true},
        {24, 40, TJSAMP_420, 180, false}, // multiples of 8, but the MCU is 16 x 16
        {24, 32, TJSAMP_420, 90, true},   // the height is what must be whole for 90
        {24, 32, TJSAMP_420, 270, false}, // and the width for 270
        {32, 20, TJSAMP_422, 270, true},
        {30, 30, TJSAMP_444, 90, false},
        {30, 30, TJSAMP_444, 0, true},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " samp " + std::to_string(c.samp) + " angle "
            + std::to_string(c.angle));
        const std::string p = dir.path("p.jpg");
        writeJPEG(p, *gradient(c.w, c.h), c.samp, 90);
        auto info = ZRJPEGLib::jpegInfoOfFile(p);
        ASSERT_TRUE(info);
        EXPECT_EQ(info->mcuWidth, tjMCUWidth[c.samp]);
        EXPECT_EQ(ZRJPEGLib::isPerfectTransformOfFile_angle(p, c.angle), c.perfect);
        const auto before = readAll(p);
        // Source and destination are the same path, the case where a refusal that came too late
        // would cost the original.
        const bool rotated = ZRJPEGLib::losslessRotate_srcPath_dstPath_triming_isExif(c.angle, p, p, false, false);
        EXPECT_EQ(rotated, c.perfect);
        if (!rotated) {
            EXPECT_EQ(readAll(p), before); // a refused turn leaves the file alone
        }
    }
}

TEST(ZRJPEGLib, LosslessRotationMatchesJpegtranAndKeepsExif)
{
    TempDir dir;
    for (int samp : {TJSAMP_444, TJSAMP_420}) {
        SCOPED_TRACE(samp);
        const std::string src = dir.path("src.jpg");
        // Both 64 and 48 are multiples of 8 and of 16, so all three angles are perfect in either
        // subsampling and nothing needs trimming.
        writeJPEG(src, *quadrants(64, 48), samp, 92);
        ASSERT_TRUE(exiftoolWrite(src, {"-Make=Tevarne", "-Model=TV-1", "-ExifImageWidth=64", "-ExifImageHeight=48",
                                           "-Orientation#=1"}));
        for (int angle : {90, 180, 270}) {
            SCOPED_TRACE(angle);
            const std::string ours = dir.path("ours.jpg");
            const std::string theirs = dir.path("theirs.jpg");
            ASSERT_TRUE(ZRJPEGLib::losslessRotate_srcPath_dstPath_triming_isExif(angle, src, ours, false, true));
            // With -perfect jpegtran fails instead of leaving partial blocks in place, so a zero
            // exit code proves the reference is a true full turn.
            ASSERT_EQ(run({"jpegtran", "-rotate", std::to_string(angle), "-perfect", "-outfile", theirs, src}).exitCode, 0);
            // A target of 0 reads the picture at full size, so every pixel takes part in the
            // comparison.
            auto a = ZRJPEGLib::readJPEGFile_targetSize_faster(ours, 0, false);
            auto b = ZRJPEGLib::readJPEGFile_targetSize_faster(theirs, 0, false);
            ASSERT_TRUE(a && b);
            ASSERT_EQ(a->width(), b->width());
            ASSERT_EQ(a->height(), b->height());
            // Exact equality is fair here: both files hold the same rearranged coefficients and go
            // through the same decoder.
            EXPECT_EQ(std::memcmp(a->bitmapData(), b->bitmapData(), a->byteCount()), 0);
            const bool swapped = angle != 180;
            // A quarter turn swaps the sides, so the Exif width must become the old height, 48; a
            // half turn keeps 64.
            EXPECT_EQ(exiftoolTag(ours, "ExifImageWidth"), swapped ? "48" : "64");
            EXPECT_EQ(exiftoolTag(ours, "Model", false), "TV-1");
        }
    }
    // Trimming drops the partial blocks where a perfect turn is impossible.
    const std::string odd = dir.path("odd.jpg");
    writeJPEG(odd, *gradient(40, 40), TJSAMP_420, 90);
    ASSERT_TRUE(ZRJPEGLib::losslessRotate_srcPath_dstPath_triming_isExif(270, odd, dir.path("trim.jpg"), true, false));
    auto t = ZRJPEGLib::jpegInfoOfFile(dir.path("trim.jpg"));
    ASSERT_TRUE(t);
    // For 270 the width has to be whole: 40 is two MCUs of 16 and 8 over, so it is cut to 32. The
    // turn then makes that the height, while the untouched old height of 40 becomes the width.
    EXPECT_EQ(t->width, 40);
    EXPECT_EQ(t->height, 32);
    // An angle that is not a quarter turn is refused even with trimming allowed.
    EXPECT_FALSE(ZRJPEGLib::losslessRotate_srcPath_dstPath_triming_isExif(45, odd, dir.path("x.jpg"), true, false));
}

TEST(ZRJPEGLib, RotationFallsBackToReencodingWhenNotLossless)
{
    TempDir dir;
    struct Case {
        int w, h, samp;
        int orientation, angle;
        ZRJPEGLib::RotateResult expected;
        int outW, outH;
    };
    // The turn made is the one the orientation tag asks for plus the given angle: tag 6 stands for
    // 90, and 90 more makes 180; tag 8 stands for 270, and 90 more comes back to 0. The output
    // size is that of the upright picture after the extra turn, so 64 x 48 with tag 6 is upright
    // at 48 x 64 and ends at 64 x 48.
    const Case cases[] = {
        {64, 48, TJSAMP_444, 6, 90, ZRJPEGLib::RotateResult::Lossless, 64, 48},   // total 180
        {64, 48, TJSAMP_420, 1, 270, ZRJPEGLib::RotateResult::Lossless, 48, 64},
        {40, 48, TJSAMP_420, 1, 270, ZRJPEGLib::RotateResult::Reencoded, 48, 40}, // width not whole MCUs
        {64, 48, TJSAMP_444, 5, 90, ZRJPEGLib::RotateResult::Reencoded, 64, 48},  // mirrored tag
        {64, 48, TJSAMP_444, 8, 90, ZRJPEGLib::RotateResult::Lossless, 64, 48},   // total 0: a copy
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.orientation) + "+" + std::to_string(c.angle) + " samp " + std::to_string(c.samp));
        const std::string src = dir.path("src.jpg");
        writeJPEG(src, *quadrants(c.w, c.h), c.samp, 95);
        ASSERT_TRUE(exiftoolWrite(src, {"-Model=TV-1", "-Orientation#=" + std::to_string(c.orientation)}));
        const std::string dst = dir.path("dst.jpg");
        EXPECT_EQ(ZRJPEGLib::rotateJPEGFile_angle_dstPath_quality(src, c.angle, dst, 0.99f), c.expected);
        auto info = ZRJPEGLib::jpegInfoOfFile(dst);
        ASSERT_TRUE(info);
        EXPECT_EQ(info->width, c.outW);
        EXPECT_EQ(info->height, c.outH);
        // The pixels now carry the whole turn, so the tag must be 1; the old value would make
        // viewers turn the picture again.
        EXPECT_EQ(exiftoolTag(dst, "Orientation"), "1");
        EXPECT_EQ(exiftoolTag(dst, "Model", false), "TV-1");
    }
    // The turned picture: upright by its tag, then a quarter turn clockwise.
    const std::string src = dir.path("q.jpg");
    // A height of 40 is two and a half MCUs of 16, which rules out a lossless 90 and forces the
    // re-encoding path.
    writeJPEG(src, *quadrants(48, 40), TJSAMP_420, 95);
    ASSERT_TRUE(ZRJPEGLib::rotateJPEGFile_angle_dstPath_quality(src, 90, dir.path("q90.jpg"), 0.99f)
        == ZRJPEGLib::RotateResult::Reencoded);
    auto b = ZRJPEGLib::readJPEGFile_targetSize_faster(dir.path("q90.jpg"), 0, false);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->width(), 40);
    const uint8_t* tl = b->row(2) + 2 * 3; // blue (old bottom-left) comes to the top left
    EXPECT_LT(tl[0], 60);
    EXPECT_GT(tl[2], 200);
    EXPECT_EQ(ZRJPEGLib::rotateJPEGFile_angle_dstPath_quality(dir.path("none.jpg"), 90, dir.path("x.jpg"), 0.9f),
        ZRJPEGLib::RotateResult::Failed);
}
