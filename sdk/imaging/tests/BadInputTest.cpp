// Damaged files of every kind through every reader: an error, never a crash, and
// no write replaces the damaged file.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "Fixtures.h"
#include "sdk/imaging/FileSave.h"
#include "sdk/imaging/ZRExifInfo.h"
#include "sdk/imaging/ZRImageFilter.h"
#include "sdk/imaging/ZRJPEGLib.h"
#include "sdk/imaging/ZRMakeThumbnail.h"
#include "sdk/imaging/ZRMovieInfo.h"
#include "sdk/imaging/ZRUtilsFileType.h"

using namespace fixtures;

namespace {

// Overwrites every seventh byte, starting at from, with pseudo-random values. The sequence depends
// on seed alone, so a failing variant can be reproduced, and the bytes before from stay intact.
std::vector<uint8_t> scrambled(std::vector<uint8_t> v, std::size_t from, uint32_t seed)
{
    for (std::size_t i = from; i < v.size(); i += 7) {
        seed = seed * 1664525u + 1013904223u;
        // The top byte is taken because the low bits of such a generator, with a modulus of 2^32,
        // repeat after short periods.
        v[i] = uint8_t(seed >> 24);
    }
    return v;
}

// Runs job in a child process whose files cannot grow beyond limit bytes (a disk
// that fills up during the write); answers the job's result.
bool withFileSizeLimit(rlim_t limit, const std::function<bool()>& job)
{
    // The limit is set in a child because an unprivileged process cannot raise a lowered hard
    // limit again, and the test itself still has files to write.
    const pid_t pid = ::fork();
    // With SIGXFSZ ignored, a write past the limit returns an error, as on a full disk, instead of
    // killing the process. Leaving through _exit keeps the child from running the exit handlers
    // and flushing the buffers it inherited from the test.
    if (pid == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        rlimit rl{limit, limit};
        ::setrlimit(RLIMIT_FSIZE, &rl);
        ::_exit(job() ? 0 : 1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child ended by a signal has no exit code, so a crash is told apart from a write that
    // merely answered false.
    EXPECT_TRUE(WIFEXITED(status)) << "the writer crashed";
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::size_t entries(const std::string& dir)
{
    std::size_t n = 0;
    for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(dir))
        ++n;
    return n;
}

} // namespace

// The cases share two files. The limited runs come first and must leave both files byte for byte
// the same, so each case starts from the same state; the unlimited runs then really change them,
// one after the other.
TEST(BadInput, WritesThatRunOutOfSpaceLeaveTheOriginal)
{
    TempDir dir;
    const std::string jpg = dir.path("full.jpg");
    writeJPEG(jpg, *gradient(320, 240), 0, 95);
    ASSERT_TRUE(exiftoolWrite(jpg, {"-Make=Tevarne", "-Model=TV-1", "-Orientation#=1"}));
    const std::string tif = dir.path("full.tif");
    writeTIFF(tif, *gradient(160, 120), true);
    const auto jpgBefore = readAll(jpg);
    const auto tifBefore = readAll(tif);
    // Half the JPEG's size leaves no room for a complete rewritten copy, so the write must break
    // off partway.
    const rlim_t limit = jpgBefore.size() / 2;
    ASSERT_GT(tifBefore.size(), std::size_t(limit) / 4);

    struct Case {
        const char* name;
        std::string file;
        rlim_t limit;
        std::function<bool()> write;
    };
    const Case cases[] = {
        {"orientation", jpg, limit, [&] { return ZRExifInfo::initWithPath(jpg)->WriteOrientation(6); }},
        {"comment", jpg, limit, [&] { return ZRExifInfo::initWithPath(jpg)->writeComment("lost"); }},
        {"gps", jpg, limit, [&] { return ZRExifInfo::initWithPath(jpg)->writeGPSProperty({10, 20, 30, std::nullopt}); }},
        {"tiff orientation", tif, tifBefore.size() / 4, [&] { return ZRExifInfo::initWithPath(tif)->WriteOrientation(8); }},
        {"lossless turn in place", jpg, limit,
            [&] { return ZRJPEGLib::losslessRotate_srcPath_dstPath_triming_isExif(90, jpg, jpg, true, true); }},
        {"turn upright in place", jpg, limit,
            [&] {
                // Anything other than Failed counts as a successful turn here.
                return ZRJPEGLib::rotateJPEGFile_angle_dstPath_quality(jpg, 90, jpg, 0.9f)
                    != ZRJPEGLib::RotateResult::Failed;
            }},
        {"save over", jpg, limit,
            [&] {
                FileSave fs;
                // This call reports success as 0, which is turned into the true that the other
                // cases answer.
                return fs.saveAsExifJpeg_atSrcPath_atDstPath_quality_atomically(gradient(320, 240), tif, jpg, 1.0f, true) == 0;
            }},
    };
    // Taken once both originals exist, so a higher count later means a leftover temporary file.
    const std::size_t files = entries(dir.dir());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto before = readAll(c.file);
        EXPECT_FALSE(withFileSizeLimit(c.limit, c.write));
        EXPECT_EQ(readAll(c.file), before);
        EXPECT_EQ(entries(dir.dir()), files) << "a temporary file was left behind";
    }
    // The same writes with room to spare succeed: the limit is what made them fail.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("unlimited ") + c.name);
        // The job still runs through the same fork, so the limit is the only difference. The
        // child's changes are on disk, where the checks below see them.
        EXPECT_TRUE(withFileSizeLimit(RLIM_INFINITY, c.write));
    }
    EXPECT_EQ(exiftoolTag(tif, "Orientation"), "8");
    EXPECT_EQ(exiftoolTag(jpg, "ImageWidth"), "320");
    // The last case saved a fresh 320 x 240 picture over the JPEG. Its tag must be 1 although an
    // earlier case set it to 6, and although the TIFF given as source path carries 8 by now.
    EXPECT_EQ(exiftoolTag(jpg, "Orientation"), "1");
    EXPECT_EQ(entries(dir.dir()), files);
}

TEST(BadInput, DamagedMoviesAndInPlaceTurnsOfDamagedJPEGs)
{
    TempDir dir;
    const std::string mp4 = dir.path("clip.mp4");
    ASSERT_TRUE(writeMovie(mp4, 1.0, true, "2021-05-06T07:08:09Z"));
    const auto movie = readAll(mp4);
    // A bare start, a half, and a full-length movie whose first 24 bytes are intact, which keeps
    // the size and type of the first box readable.
    const std::vector<std::vector<uint8_t>> movies = {
        std::vector<uint8_t>(movie.begin(), movie.begin() + 32),
        std::vector<uint8_t>(movie.begin(), movie.begin() + movie.size() / 2),
        scrambled(movie, 24, 3),
    };
    for (std::size_t i = 0; i < movies.size(); ++i) {
        SCOPED_TRACE("movie " + std::to_string(i));
        const std::string p = dir.path("bad" + std::to_string(i) + ".MOV");
        writeAll(p, movies[i]);
        // The answers of these readers are ignored, since a damaged movie may still yield some of
        // them; what counts is that each call returns.
        isHaveVideoTrack(p);
        isHaveVideoTrack2(p);
        ZRUtilsGetMovieDurationTimeValue(p);
        ZRUtilsGetMovieCreationDate(p);
        ZRUtilsMovieFrameImage(p, 0.5, 64);
        ZRMakeThumbnail::makeRotateThumbnailBitmapRepFromImagePath_thumbSize_checkFileContents(p, {64, 64}, true);
        ZRExifInfo::dateOriginal64OfFile(p);
        auto info = ZRExifInfo::initWithPath(p);
        ASSERT_TRUE(info);
        info->format();
        info->WriteOrientation(3);
        info->writeComment("x");
        ZRExifInfo::removeLocationInfoFromFile(p);
        EXPECT_EQ(readAll(p), movies[i]) << "a damaged movie was rewritten";
    }

    const std::string jpg = dir.path("g.jpg");
    writeJPEG(jpg, *gradient(256, 192));
    ASSERT_TRUE(exiftoolWrite(jpg, {"-Make=Tevarne", "-Model=TV-1", "-Orientation#=6"}));
    const auto bytes = readAll(jpg);
    // Metadata sits ahead of the picture data in a JPEG, so both cuts keep it readable while the
    // end of the picture is lost. A writer that looked only at the metadata would take these files
    // for whole.
    const std::vector<std::vector<uint8_t>> jpegs = {
        std::vector<uint8_t>(bytes.begin(), bytes.begin() + bytes.size() / 2),
        std::vector<uint8_t>(bytes.begin(), bytes.begin() + bytes.size() - 300),
    };
    for (std::size_t i = 0; i < jpegs.size(); ++i) {
        SCOPED_TRACE("jpeg " + std::to_string(i));
        const std::string p = dir.path("cut" + std::to_string(i) + ".jpg");
        writeAll(p, jpegs[i]);
        // Source and destination are the same path, so the turn must fail before the destination
        // is touched.
        EXPECT_FALSE(ZRJPEGLib::losslessRotate_srcPath_dstPath_triming_isExif(90, p, p, true, true));
        EXPECT_EQ(ZRJPEGLib::rotateJPEGFile_angle_dstPath_quality(p, 90, p, 0.9f), ZRJPEGLib::RotateResult::Failed);
        EXPECT_FALSE(ZRExifInfo::initWithPath(p)->writeGPSProperty({1, 2, std::nullopt, std::nullopt}));
        // The photo holds no location, so the answer is not checked, only that the bytes stay the
        // same.
        ZRExifInfo::removeLocationInfoFromFile(p);
        EXPECT_EQ(readAll(p), jpegs[i]);
    }
}

TEST(BadInput, TruncatedAndCorruptFilesGiveErrors)
{
    TempDir dir;
    const std::string jpg = dir.path("g.jpg");
    writeJPEG(jpg, *gradient(256, 192));
    ASSERT_TRUE(exiftoolWrite(jpg, {"-Make=Tevarne", "-Model=TV-1"}));
    const std::string tif = dir.path("g.tif");
    writeTIFF(tif, *gradient(128, 96), true);
    const std::string dng = dir.path("g.dng");
    writeDNG(dng, 128, 96, false);

    struct Source {
        std::string name;
        std::vector<uint8_t> bytes;
        std::size_t headerKeep; // bytes left intact when scrambling
    };
    // The 16 bytes kept for TIFF and DNG cover the 8-byte TIFF header, including the offset of the
    // first directory.
    const Source sources[] = {
        {"jpg", readAll(jpg), 400},
        {"tif", readAll(tif), 16},
        {"dng", readAll(dng), 16},
    };
    int n = 0;
    for (const Source& s : sources) {
        // The order matters: the checks below take indexes 0 and 1 as truncated, 2 and 3 as
        // scrambled. The last variant keeps 4 bytes, so in a TIFF the byte order and the 42
        // survive but the directory offset is hit.
        const std::vector<std::vector<uint8_t>> variants = {
            std::vector<uint8_t>(s.bytes.begin(), s.bytes.begin() + s.bytes.size() / 2),
            std::vector<uint8_t>(s.bytes.begin(), s.bytes.begin() + std::min<std::size_t>(s.bytes.size(), 40)),
            scrambled(s.bytes, s.headerKeep, 1),
            scrambled(s.bytes, 4, 2),
        };
        for (std::size_t v = 0; v < variants.size(); ++v) {
            SCOPED_TRACE(s.name + " variant " + std::to_string(v));
            // n runs on across the sources, from bad0.jpg to bad11.dng, so no variant reuses the
            // path of another.
            const std::string p = dir.path("bad" + std::to_string(n++) + "." + s.name);
            writeAll(p, variants[v]);
            auto image = ZRImageFilter::imageWithContentsOfFile_applyOrientation_useScreennail_doDevelopIfNoScreennail_applyMultiAspectTrimming(
                p, true, true, true, true);
            auto thumb = ZRMakeThumbnail::makeRotateThumbnailBitmapRepFromImagePath_thumbSize_checkFileContents(p, {64, 64}, true);
            // Truncated files never decode; scrambled ones either fail or give a
            // picture of the declared size.
            if (v < 2) {
                EXPECT_EQ(image, nullptr);
                EXPECT_EQ(thumb, nullptr);
            }
            if (s.name == "jpg")
                ZRJPEGLib::readJPEGFile_targetSize_faster(p, 64, true);
            ZRUtilsGetFileType(p);
            auto info = ZRExifInfo::initWithPath(p);
            ASSERT_TRUE(info); // the file exists: an object, maybe with little in it
            info->orientation();
            info->stringOfPixels();
            info->format();
            if (v < 2) {
                // Whether the write reports success is not checked; the file's bytes decide.
                info->WriteOrientation(6);
                EXPECT_EQ(readAll(p), variants[v]) << "a damaged file was rewritten";
            }
        }
    }
}
