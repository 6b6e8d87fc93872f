// The movie and RAW supports are libraries loaded on the first movie or RAW file:
// before it nothing of FFmpeg or LibRaw is mapped; without it (missing or broken)
// those files answer "no" with the reason, and every other file still decodes.
// Each scenario runs in a fresh process.
#include <gtest/gtest.h>

#include <cstdlib>

#include "Fixtures.h"
#include "platform/MappedSharedObjects.h"
#include "platform/testing/TestChild.h"
#include "sdk/imaging/ZRExifInfo.h"
#include "sdk/imaging/ZRImageFilter.h"
#include "sdk/imaging/ZRMakeThumbnail.h"
#include "sdk/imaging/ZRMovieInfo.h"
#include "sdk/imaging/ZRRawSupport.h"

using namespace fixtures;

namespace {

// Only the name after the last slash is compared, so a folder that happens to carry the library's
// name does not count. A path without a slash works too: rfind gives npos, and adding 1 wraps it
// to 0.
bool mapped(const std::string& fileNamePart)
{
    for (const auto& path : pf::mappedSharedObjects())
        if (path.substr(path.rfind('/') + 1).find(fileNamePart) != std::string::npos)
            return true;
    return false;
}

std::string env(const char* name)
{
    // An unset variable reads as empty, because building a std::string from a null pointer is
    // undefined.
    const char* v = std::getenv(name);
    return v ? v : "";
}

// These names serve twice: to look for the mapped library, and to tell the helpers which library
// file a child has to do without.
const std::string kLibrary = std::string("lib") + ZRMovieSupport::kLibraryName + ".so";
const std::string kRawLibrary = std::string("lib") + ZRRawSupport::kLibraryName + ".so";

// Screennails are off and developing is on, so the picture has to come from the RAW data through
// the library and not from an embedded preview.
TevImageRef developed(const std::string& path)
{
    return ZRImageFilter::imageWithContentsOfFile_applyOrientation_useScreennail_doDevelopIfNoScreennail_applyMultiAspectTrimming(
        path, false, false, true, false);
}

// A movie, a JPEG and a RAW file in a folder of their own.
struct Files {
    TempDir dir;
    Files()
    {
        // The ASSERT macros return from the function and cannot be used in a constructor, so a
        // failed fixture is reported here and the test goes on.
        EXPECT_TRUE(writeMovie(dir.path("clip.mp4"), 1.0, true));
        writeJPEG(dir.path("picture.jpg"), *quadrants(64, 48));
        writeDNG(dir.path("raw.dng"), 64, 48, false);
    }
};

} // namespace

// Meant for the child process started by the parent test below, which sets MOVIE_TEST_DIR. The
// order of steps matters: the checks that nothing is mapped prove something only in a process that
// has not yet touched a movie.
TEST(MovieSupportChild, FirstMovieLoadsTheLibrary)
{
    const std::string movie = env("MOVIE_TEST_DIR") + "/clip.mp4";
    const std::string picture = env("MOVIE_TEST_DIR") + "/picture.jpg";
    // Pictures need none of it.
    ASSERT_TRUE(ZRMakeThumbnail::makeThumbnailFromImagePath_thumbSize(picture, {64, 64}));
    EXPECT_FALSE(mapped(kLibrary));
    EXPECT_FALSE(mapped("libavformat"));
    EXPECT_FALSE(mapped("libavcodec"));

    // This is the first call on the movie, so it has to bring the library in by itself; the
    // mapping checks that follow depend on it.
    EXPECT_NEAR(ZRUtilsGetMovieDurationTimeValue(movie).seconds(), 1.0, 0.05);
    EXPECT_TRUE(mapped(kLibrary));
    EXPECT_TRUE(mapped("libavformat"));
    EXPECT_TRUE(isHaveVideoTrack(movie));
    auto thumb = ZRMakeThumbnail::makeThumbnailFromImagePath_thumbSize(movie, {64, 64});
    ASSERT_TRUE(thumb);
    EXPECT_EQ(thumb->width(), 64);
    EXPECT_EQ(thumb->height(), 48);
}

TEST(MovieSupport, LoadsOnTheFirstMovieOnly)
{
    Files f;
    // A status of 0 means the child's checks passed. The files must stay in place until the child
    // has ended, so f is held across the call.
    EXPECT_EQ(runTestChild("MovieSupportChild.FirstMovieLoadsTheLibrary", {{"MOVIE_TEST_DIR", f.dir.dir()}}), 0);
}

TEST(MovieSupportChild, WithoutTheLibraryMoviesAnswerNo)
{
    const std::string dir = env("MOVIE_TEST_DIR");
    const std::string movie = dir + "/clip.mp4";
    auto support = ZRMovieSupport::shared();
    ASSERT_FALSE(support);
    // Finding the text by rfind from position 0 tests for a prefix: the message opens with the
    // fixed sentence, and the library's file name may come anywhere in it.
    EXPECT_EQ(support.errorMessage().rfind(ZRMovieSupport::kNotInstalledMessage, 0), 0u) << support.errorMessage();
    EXPECT_NE(support.errorMessage().find(kLibrary), std::string::npos) << support.errorMessage();

    // Each probe has its own way of saying no (false, an invalid time, no date, a null image), and
    // none may throw or crash when the library is absent.
    EXPECT_FALSE(isHaveVideoTrack(movie));
    EXPECT_FALSE(isHaveVideoTrack2(movie));
    EXPECT_FALSE(ZRUtilsGetMovieDurationTimeValue(movie).isValid());
    EXPECT_FALSE(ZRUtilsGetMovieCreationDate(movie));
    EXPECT_EQ(ZRUtilsMovieFrameImage(movie, 0, 64), nullptr);
    EXPECT_EQ(ZRMakeThumbnail::makeThumbnailFromImagePath_thumbSize(movie, {64, 64}), nullptr);
    EXPECT_EQ(ZRImageFilter::imageWithContentsOfFile_applyOrientation_useScreennail_doDevelopIfNoScreennail_applyMultiAspectTrimming(
                  movie, true, true, true, false),
              nullptr);
    // Asked once: the answer stays the same.
    EXPECT_EQ(ZRMovieSupport::shared().errorMessage(), support.errorMessage());
    // After all these calls FFmpeg must still be unmapped, so a failed load may not leave part of
    // it behind.
    EXPECT_FALSE(mapped("libavformat"));

    // Everything else still works: a JPEG and a RAW file make their pictures.
    auto jpeg = ZRMakeThumbnail::makeThumbnailFromImagePath_thumbSize(dir + "/picture.jpg", {32, 32});
    ASSERT_TRUE(jpeg);
    EXPECT_EQ(jpeg->width(), 32);
    auto raw = developed(dir + "/raw.dng");
    ASSERT_TRUE(raw);
    EXPECT_EQ(raw->imageSize().width, 64);
}

TEST(MovieSupport, AMissingOrBrokenLibraryIsAClearErrorForMoviesOnly)
{
    Files f;
    // The helper runs the child under several conditions and answers a description and exit status
    // for each, so a failure names the condition that broke.
    for (const auto& [what, status] :
         runTestChildWithoutLibrary("MovieSupportChild.WithoutTheLibraryMoviesAnswerNo", kLibrary, {{"MOVIE_TEST_DIR", f.dir.dir()}}))
        EXPECT_EQ(status, 0) << what;
}

TEST(RawSupportChild, FirstRawFileLoadsTheLibrary)
{
    const std::string dir = env("MOVIE_TEST_DIR");
    ASSERT_TRUE(ZRMakeThumbnail::makeThumbnailFromImagePath_thumbSize(dir + "/picture.jpg", {64, 64}));
    EXPECT_FALSE(mapped(kRawLibrary));
    EXPECT_FALSE(mapped("libraw"));

    // Asking for the picture's information is enough to load the RAW library; no developing is
    // needed first.
    auto info = ZRExifInfo::initWithPath(dir + "/raw.dng");
    ASSERT_TRUE(info);
    EXPECT_EQ(info->imageSize(), (pf::Size{64, 48}));
    EXPECT_TRUE(mapped(kRawLibrary));
    EXPECT_TRUE(mapped("libraw"));
    auto raw = developed(dir + "/raw.dng");
    ASSERT_TRUE(raw);
    EXPECT_EQ(raw->imageSize(), (pf::Size{64, 48}));
}

TEST(RawSupportChild, WithoutTheLibraryRawFilesAnswerNo)
{
    const std::string dir = env("MOVIE_TEST_DIR");
    auto support = ZRRawSupport::shared();
    ASSERT_FALSE(support);
    EXPECT_EQ(support.errorMessage().rfind(ZRRawSupport::kNotInstalledMessage, 0), 0u) << support.errorMessage();
    EXPECT_EQ(developed(dir + "/raw.dng"), nullptr);
    EXPECT_EQ(ZRMakeThumbnail::makeThumbnailFromImagePath_thumbSize(dir + "/raw.dng", {32, 32}), nullptr);
    EXPECT_FALSE(mapped("libraw"));

    // Everything else still works: a JPEG and a movie make their pictures.
    EXPECT_TRUE(ZRMakeThumbnail::makeThumbnailFromImagePath_thumbSize(dir + "/picture.jpg", {32, 32}));
    // The two supports are independent: the movie library must still load in a process where the
    // RAW library could not.
    EXPECT_TRUE(ZRMakeThumbnail::makeThumbnailFromImagePath_thumbSize(dir + "/clip.mp4", {32, 32}));
}

TEST(RawSupport, LoadsOnTheFirstRawFileAndIsAClearErrorWithout)
{
    Files f;
    EXPECT_EQ(runTestChild("RawSupportChild.FirstRawFileLoadsTheLibrary", {{"MOVIE_TEST_DIR", f.dir.dir()}}), 0);
    // Only the RAW library is named for the copied application folder, which is why the child can
    // still expect a movie thumbnail. LUMIO_BUNDLE_PATH points the child to the copy, so app has
    // to live until that run ends.
    ApplicationFolderCopy app(std::map<std::string, std::string>{{kRawLibrary, ""}});
    EXPECT_EQ(runTestChild("RawSupportChild.WithoutTheLibraryRawFilesAnswerNo",
                           {{"MOVIE_TEST_DIR", f.dir.dir()}, {"LUMIO_BUNDLE_PATH", app.path()}}),
              0);
}
