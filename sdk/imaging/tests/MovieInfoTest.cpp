/*
 * Tries the movie probes, single frame grabs and the sequential frame reader on short movies
 * generated into a temporary folder. Good movies are set against sound-only, missing, cut and
 * overwritten ones, so the refusals are covered as well as the answers. Durations are compared
 * with a tolerance, while picture sizes and the creation date must match exactly.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "Fixtures.h"
#include "sdk/imaging/ZRMakeThumbnail.h"
#include "sdk/imaging/ZRMovieInfo.h"

using namespace fixtures;

TEST(MovieProbes, DurationVideoTrackDateAndFrame)
{
    TempDir dir;
    // The extension is in capitals here and in mixed case in a later test, so recognition may not
    // depend on lower case.
    const std::string mp4 = dir.path("clip.MP4");
    ASSERT_TRUE(writeMovie(mp4, 1.0, true, "2021-05-06T07:08:09Z"));
    const std::string sound = dir.path("tone.m4a");
    ASSERT_TRUE(writeMovie(sound, 0.5, false));

    EXPECT_TRUE(isHaveVideoTrack(mp4));
    EXPECT_FALSE(isHaveVideoTrack(sound));
    const ZRTimeValue d = ZRUtilsGetMovieDurationTimeValue(mp4);
    ASSERT_TRUE(d.isValid());
    EXPECT_NEAR(d.seconds(), 1.0, 0.05);
    EXPECT_NEAR(ZRUtilsGetMovieDurationTimeValue(sound).seconds(), 0.5, 0.05);
    // This is 2021-05-06 07:08:09 UTC, the date given to writeMovie, in seconds since 1970. The
    // sound file was written without a date and must answer none.
    EXPECT_EQ(ZRUtilsGetMovieCreationDate(mp4), 1620284889);
    EXPECT_FALSE(ZRUtilsGetMovieCreationDate(sound));

    // A size limit of 0 means no limit, so the frame keeps its 160 x 120; the limit of 80 further
    // down halves both sides.
    auto frame = ZRUtilsMovieFrameImage(mp4, 0, 0);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->width(), 160);
    EXPECT_EQ(frame->height(), 120);
    auto later = ZRUtilsMovieFrameImage(mp4, 0.5, 80);
    ASSERT_TRUE(later);
    EXPECT_EQ(later->width(), 80);
    EXPECT_EQ(later->height(), 60);
    EXPECT_EQ(ZRUtilsMovieFrameImage(sound, 0, 0), nullptr);

    auto thumb = ZRMakeThumbnail::makeThumbnailFromImagePath_thumbSize(mp4, {64, 64});
    ASSERT_TRUE(thumb);
    EXPECT_EQ(thumb->width(), 64);
    EXPECT_EQ(thumb->height(), 48);
}

TEST(MovieProbes, DamagedAndMissingFilesAnswerNo)
{
    TempDir dir;
    const std::string mp4 = dir.path("clip.mp4");
    ASSERT_TRUE(writeMovie(mp4, 1.0, true));
    auto bytes = readAll(mp4);
    std::vector<std::vector<uint8_t>> damaged = {
        std::vector<uint8_t>(bytes.begin(), bytes.begin() + 64),
        std::vector<uint8_t>(bytes.begin(), bytes.begin() + bytes.size() / 3),
        {},
    };
    std::vector<uint8_t> noise(bytes.size());
    // The noise is computed, not random, so a failure can be repeated with the same bytes.
    for (std::size_t i = 0; i < noise.size(); ++i)
        noise[i] = uint8_t((i * 2654435761u) >> 13);
    damaged.push_back(noise);
    for (std::size_t i = 0; i < damaged.size(); ++i) {
        SCOPED_TRACE(i);
        const std::string p = dir.path("bad" + std::to_string(i) + ".mp4");
        writeAll(p, damaged[i]);
        // Whatever a damaged file gives, it gives it without bringing the caller down,
        // and a probe that finds nothing answers no.
        const ZRTimeValue d = ZRUtilsGetMovieDurationTimeValue(p);
        // A cut file may still show a video track, and then a frame is allowed but not required;
        // only a file without a track must give no frame.
        if (!isHaveVideoTrack(p)) {
            EXPECT_EQ(ZRUtilsMovieFrameImage(p, 0, 64), nullptr);
        }
        // Even an invalid duration has to turn into a number of zero or more; NaN would fail here
        // too, as comparisons with it are false.
        EXPECT_GE(d.seconds(), 0.0);
    }
    EXPECT_FALSE(isHaveVideoTrack(dir.path("absent.mp4")));
    EXPECT_FALSE(ZRUtilsGetMovieDurationTimeValue(dir.path("absent.mp4")).isValid());
    EXPECT_FALSE(ZRUtilsGetMovieCreationDate(dir.path("absent.mp4")));
    // The numbers follow the order of the list: bad2 is the empty file and bad3 the noise, neither
    // of which can hold a track.
    EXPECT_FALSE(isHaveVideoTrack(dir.path("bad2.mp4")));
    EXPECT_FALSE(isHaveVideoTrack(dir.path("bad3.mp4")));
}

TEST(MovieProbes, PlayableVideoTrackNeedsFramesThatDecode)
{
    TempDir dir;
    const std::string mp4 = dir.path("clip.Mov");
    ASSERT_TRUE(writeMovie(mp4, 1.0, true));
    const std::string sound = dir.path("tone.m4a");
    ASSERT_TRUE(writeMovie(sound, 0.5, false));
    EXPECT_TRUE(isHaveVideoTrack2(mp4));
    EXPECT_FALSE(isHaveVideoTrack2(sound));
    EXPECT_FALSE(isHaveVideoTrack2(dir.path("absent.mp4")));

    // The same movie with its picture data wiped: the track is still declared, but
    // nothing of it can be played.
    auto bytes = readAll(mp4);
    const std::string tag = "mdat";
    auto at = std::search(bytes.begin(), bytes.end(), tag.begin(), tag.end());
    ASSERT_NE(at, bytes.end());
    // An MP4 box opens with a four-byte big-endian size followed by its four-letter type, so the
    // box begins 4 bytes before the tag.
    const std::size_t start = std::size_t(at - bytes.begin()) - 4;
    const uint32_t boxSize = uint32_t(bytes[start]) << 24 | uint32_t(bytes[start + 1]) << 16
        | uint32_t(bytes[start + 2]) << 8 | uint32_t(bytes[start + 3]);
    // The size counts the 8 header bytes. The special values 0 (up to the end of the file) and 1
    // (a 64-bit size follows) are not handled here and stop the test.
    ASSERT_GT(boxSize, 8u);
    ASSERT_LE(start + boxSize, bytes.size());
    // Only the payload is zeroed. The header and the file's length stay as they were, so the
    // movie's index still points to the right places and the track is still found.
    std::fill(bytes.begin() + long(start) + 8, bytes.begin() + long(start + boxSize), uint8_t(0));
    const std::string wiped = dir.path("wiped.mov");
    writeAll(wiped, bytes);
    EXPECT_TRUE(isHaveVideoTrack(wiped));
    EXPECT_FALSE(isHaveVideoTrack2(wiped));
}

TEST(MovieProbes, FrameReaderGivesEveryFrameInOrderFittedWithItsTime)
{
    TempDir dir;
    const std::string mp4 = dir.path("clip.mp4");
    ASSERT_TRUE(writeMovie(mp4, 1.0, true));
    const std::string sound = dir.path("tone.m4a");
    ASSERT_TRUE(writeMovie(sound, 0.5, false));
    auto support = ZRMovieSupport::shared();
    ASSERT_TRUE(support.ok());

    struct Case {
        int maxSide, width, height;
    };
    // The third case shows that a limit above the picture's own size does not enlarge it.
    for (const Case& c : {Case{0, 160, 120}, Case{80, 80, 60}, Case{400, 160, 120}}) {
        SCOPED_TRACE(c.maxSide);
        // A reader runs once from front to back, so each size opens its own.
        auto reader = (*support)->openFrameReader(mp4, c.maxSide);
        ASSERT_TRUE(reader);
        std::vector<double> times;
        std::vector<std::vector<uint8_t>> pixels;
        while (auto f = reader->nextFrame()) {
            ASSERT_TRUE(f->image);
            EXPECT_EQ(f->image->width(), c.width);
            EXPECT_EQ(f->image->height(), c.height);
            times.push_back(f->seconds);
            // The pixels are copied out so that the first frame can still be compared once the
            // reader has moved on to the last.
            pixels.emplace_back(f->image->bitmapData(), f->image->bitmapData() + f->image->bytesPerRow() * std::size_t(c.height));
        }
        ASSERT_EQ(times.size(), 10u) << "one second at ten frames a second";
        // At ten frames a second frame 3 is due at 0.3 seconds; a skipped, repeated or misordered
        // frame would shift the times.
        for (std::size_t i = 0; i < times.size(); ++i)
            EXPECT_NEAR(times[i], 0.1 * double(i), 0.001) << i;
        EXPECT_NE(pixels.front(), pixels.back()) << "the test source moves";
        EXPECT_FALSE(reader->nextFrame()) << "the end stays the end";
    }
    EXPECT_EQ((*support)->openFrameReader(sound, 0), nullptr);
    EXPECT_EQ((*support)->openFrameReader(dir.path("absent.mp4"), 0), nullptr);

    // A movie cut off in its picture data gives what decodes, then ends.
    auto bytes = readAll(mp4);
    const std::string cut = dir.path("cut.mp4");
    writeAll(cut, std::vector<uint8_t>(bytes.begin(), bytes.begin() + long(bytes.size() * 2 / 3)));
    // Opening may be refused if the cut took away what the reader needs to start, so null is
    // accepted. If it opens, the loop must come to an end with fewer than the full ten frames.
    if (auto reader = (*support)->openFrameReader(cut, 64)) {
        std::size_t frames = 0;
        while (reader->nextFrame())
            ++frames;
        EXPECT_LT(frames, 10u);
    }
}
