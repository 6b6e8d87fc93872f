// Time-lapse movies from generated pictures, read back with ffprobe.
#include "sdk/export/TevTimeLapseMovieWriter.h"

#include "platform/FileContents.h"
#include "platform/Task.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

// A folder for the pictures and the movie together, removed with its contents when the test ends,
// also after a failed ASSERT.
struct TempDir {
    std::string path;
    TempDir()
    {
        std::string t = (fs::temp_directory_path() / "timelapse-XXXXXX").string();
        path = ::mkdtemp(t.data()) ? t : std::string();
    }
    ~TempDir() { fs::remove_all(path); }
};

// A picture drawn by ImageMagick: a colour field with a mark, so frames differ.
std::string makePicture(const std::string& dir, const std::string& name, const std::string& size,
                        const std::string& colour)
{
    const std::string path = dir + "/" + name;
    // The circle has its centre at 40,40 and passes through 60,60, a radius of about 28 pixels, so
    // it fits in the smallest picture used here, 320x240. convert takes the file format from the
    // extension, which is how c.tif becomes a TIFF.
    auto r = pf::Task::run("/usr/bin/convert",
                           {"-size", size, "xc:" + colour, "-fill", "white", "-draw", "circle 40,40 60,60", path});
    EXPECT_TRUE(r && r->status == 0) << name;
    return path;
}

// Asks for plain key=value lines without section marks and returns them as a map. If ffprobe
// cannot be started the map is empty; looking a field up then gives an empty string and the
// comparison fails.
std::map<std::string, std::string> probe(const std::string& movie)
{
    auto r = pf::Task::run("/usr/bin/ffprobe", {"-v", "error", "-count_frames", "-select_streams", "v:0",
                                                 "-show_entries",
                                                 "stream=codec_name,width,height,r_frame_rate,nb_read_frames,pix_fmt",
                                                 "-show_entries", "format=format_name", "-of", "default=nw=1", movie});
    std::map<std::string, std::string> fields;
    if (!r)
        return fields;
    std::istringstream in(r->standardOutput);
    std::string line;
    // Splits at the first equals sign, so a value may hold one itself. Lines without one are
    // skipped.
    while (std::getline(in, line))
        if (auto eq = line.find('='); eq != std::string::npos)
            fields[line.substr(0, eq)] = line.substr(eq + 1);
    return fields;
}

// Lists names that start with ".timelapse-"; rfind from position 0 is a test of the beginning. The
// folder's own name has no leading dot and is not among its entries anyway.
std::vector<std::string> leftovers(const std::string& dir)
{
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().filename().string().rfind(".timelapse-", 0) == 0)
            names.push_back(e.path().filename().string());
    return names;
}

} // namespace

// Mixes sizes, both orientations and two file formats, because one movie needs a single frame size
// whatever the pictures are.
TEST(TimeLapseMovie, StillPicturesBecomeAnH264MovieOfOneFrameEach)
{
    TempDir dir;
    const std::vector<std::string> pictures = {
        makePicture(dir.path, "a.jpg", "640x480", "red"),
        makePicture(dir.path, "b.jpg", "480x640", "green"), // portrait: letterboxed
        makePicture(dir.path, "c.tif", "800x600", "blue"),
        makePicture(dir.path, "d.jpg", "640x480", "yellow"),
    };
    std::vector<std::size_t> steps;
    const std::string movie = dir.path + "/Timelapse.mp4";
    TevTimeLapseMovieSettings settings;
    settings.width = 320;
    settings.height = 240;
    settings.framesPerSecond = 5;
    // Progress is reported after each picture, with the count so far and an unchanging total. The
    // four steps are complete when writeMovie returns.
    auto s = TevTimeLapseMovieWriter::writeMovie(pictures, movie, settings,
                                                 [&](std::size_t done, std::size_t total) {
                                                     EXPECT_EQ(total, pictures.size());
                                                     steps.push_back(done);
                                                 });
    ASSERT_TRUE(s.ok()) << s.errorMessage();
    EXPECT_EQ(steps, (std::vector<std::size_t>{1, 2, 3, 4}));
    auto f = probe(movie);
    EXPECT_EQ(f["codec_name"], "h264");
    EXPECT_EQ(f["width"], "320");
    EXPECT_EQ(f["height"], "240");
    EXPECT_EQ(f["r_frame_rate"], "5/1");
    // Four pictures, one frame each: 0.8 seconds at 5 frames a second.
    EXPECT_EQ(f["nb_read_frames"], "4");
    EXPECT_EQ(f["pix_fmt"], "yuv420p");
    // ffprobe names this container by a list of related formats, so mp4 is looked for within the
    // value.
    EXPECT_NE(f["format_name"].find("mp4"), std::string::npos);
    EXPECT_TRUE(leftovers(dir.path).empty());
    // A new file of the user's: 0666 less the umask, as other programs make theirs.
    struct stat st {};
    ASSERT_EQ(::stat(movie.c_str(), &st), 0);
    // The mask drops the file type and keeps the permission bits. With a umask of 022 this is
    // 0644; a file made by mkstemp and just renamed would have 0600 and fail.
    EXPECT_EQ(st.st_mode & 07777, 0666 & ~pf::currentUmask());
}

// The cases share one folder, so the search for leftovers at the end covers every failed run at
// once.
TEST(TimeLapseMovie, RefusedSettingsAndFailuresLeaveNoMovie)
{
    TempDir dir;
    const std::string a = makePicture(dir.path, "a.jpg", "320x240", "red");
    const std::string b = makePicture(dir.path, "b.jpg", "320x240", "blue");
    {
        std::ofstream(dir.path + "/damaged.jpg") << "\xff\xd8\xff\xe0 not really a picture";
    }
    const std::string existing = dir.path + "/existing.mp4";
    // The unnamed stream is destroyed at the end of the statement, so the text is on disk before a
    // case runs.
    std::ofstream(existing) << "keep me";

    TevTimeLapseMovieSettings good;
    good.width = 160;
    good.height = 120;
    // Copies the good settings and applies one change, so a refused case is wrong in a single
    // value.
    auto with = [&](auto change) {
        TevTimeLapseMovieSettings s = good;
        change(s);
        return s;
    };
    struct Case {
        const char* what;
        std::vector<std::string> pictures;
        std::string destination;
        TevTimeLapseMovieSettings settings;
        int code;
    };
    // An odd width is refused because yuv420p stores colour at half the width and height. The
    // damaged picture comes second, so that failure arrives after a good frame.
    const Case cases[] = {
        {"no pictures", {}, dir.path + "/m1.mp4", good, EINVAL},
        {"odd width", {a, b}, dir.path + "/m2.mp4", with([](auto& s) { s.width = 161; }), EINVAL},
        {"no frame rate", {a, b}, dir.path + "/m3.mp4", with([](auto& s) { s.framesPerSecond = 0; }), EINVAL},
        {"an existing file", {a, b}, existing, good, EEXIST},
        {"a damaged picture", {a, dir.path + "/damaged.jpg", b}, dir.path + "/m4.mp4", good, EINVAL},
        {"a missing picture", {a, dir.path + "/gone.jpg"}, dir.path + "/m5.mp4", good, EINVAL},
    };
    for (const auto& c : cases) {
        auto s = TevTimeLapseMovieWriter::writeMovie(c.pictures, c.destination, c.settings);
        // Must be an ASSERT, since the next line reads the error of a result that has to be a
        // failure.
        ASSERT_FALSE(s.ok()) << c.what;
        EXPECT_EQ(s.error().code, c.code) << c.what << ": " << s.errorMessage();
        // The existing file is meant to be there still; its content is compared after the loop.
        if (c.destination != existing) {
            EXPECT_FALSE(fs::exists(c.destination)) << c.what;
        }
    }
    std::ifstream in(existing);
    std::string kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(kept, "keep me");

    // Cancelled after the first frame.
    std::atomic<bool> cancel{false};
    // The callback sets the flag when the first picture is done, while two are still to come. The
    // writer has to notice it between pictures and end with ECANCELED.
    auto s = TevTimeLapseMovieWriter::writeMovie({a, b, a}, dir.path + "/m6.mp4", good,
                                                 [&](std::size_t, std::size_t) { cancel = true; }, &cancel);
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(s.error().code, ECANCELED);
    EXPECT_FALSE(fs::exists(dir.path + "/m6.mp4"));
    EXPECT_TRUE(leftovers(dir.path).empty());
}
