// The desktop picture written from real pictures: fitted to the screen, a new name
// each time, nothing left behind on a failure, the earlier pictures removed.
#include "app/fileops/TevFileDesktopPicture.h"

#include "FileOpsTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

namespace fs = std::filesystem;

namespace {

using DesktopPicture = fileopstest::CatalogueFixture;

// The error code keeps a missing folder from throwing: it gives an empty set, just as an empty
// folder does.
std::set<std::string> namesIn(const std::string& folder) {
    std::set<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec)) names.insert(e.path().filename().string());
    return names;
}

// Cuts pixelsOf's text at its first colon, so pixel bytes that happen to equal a colon do no harm.
// A picture that cannot be read gives an empty string.
std::string sizeOf(const std::string& path) {
    const std::string px = fileopstest::pixelsOf(path);
    return px.substr(0, px.find(':'));
}

} // namespace

TEST_F(DesktopPicture, IsWrittenFittedUnderANewNameEachTimeAndTheEarlierGo) {
    const std::string big = path("big.jpg"), small = path("small.jpg");
    ASSERT_TRUE(fileopstest::writePicture(big, 400, 300));
    ASSERT_TRUE(fileopstest::writePicture(small, 40, 30));
    // Nothing in the test makes this folder, so the first write has to.
    const std::string folder = dir_ + "/backgrounds/app";
    struct Row {
        std::string source;
        pf::Size screen;
        const char* name;
        const char* size;
    } rows[] = {
        {big, {200, 200}, "WallPaper.jpg", "200x150"},
        {big, {800, 100}, "WallPaper1.jpg", "133x100"}, // fitted to the tighter side
        {small, {200, 200}, "WallPaper2.jpg", "40x30"},  // never made larger
    };
    // The rows share one folder and depend on their order, as each name follows from the pictures
    // already there. For 400x300 on 200x200 the scale is the smaller of 0.5 and 0.67, giving
    // 200x150; on 800x100 it is a third, giving 133x100.
    for (const auto& r : rows) {
        auto written = TevFileDesktopPicture::write(r.source, r.screen, folder);
        ASSERT_TRUE(written.ok()) << written.errorMessage();
        EXPECT_EQ(fs::path(written.value()).filename().string(), r.name);
        EXPECT_EQ(sizeOf(written.value()), r.size) << r.name;
    }
    std::ofstream(folder + "/notes.txt") << "kept";
    // The path given is the one to keep: WallPaper.jpg goes, and so does WallPaper2.jpg although
    // it was written later. The text file shows that other files in the folder stay.
    TevFileDesktopPicture::removeEarlier(folder + "/WallPaper1.jpg", folder);
    EXPECT_EQ(namesIn(folder), (std::set<std::string>{"WallPaper1.jpg", "notes.txt"}));
    EXPECT_EQ(sizeOf(big), "400x300") << "the source stays as it was";
}

TEST_F(DesktopPicture, AFailureSaysWhyAndLeavesNoFile) {
    const std::string folder = dir_ + "/backgrounds/app";
    std::ofstream(path("broken.jpg")) << "not a picture";
    struct Row {
        std::string source, folder;
        const char* reason;
    } rows[] = {
        {path("broken.jpg"), folder, "cannot read the picture of"},
        {path("gone.jpg"), folder, "cannot read the picture of"},
        {path("ok.jpg"), path("ok.jpg") + "/under-a-file", "cannot make"},
    };
    // The third row's folder lies under this regular file, where no folder can be made. The
    // picture itself is readable, so the failure must come from the folder.
    ASSERT_TRUE(fileopstest::writePicture(path("ok.jpg"), 40, 30));
    for (const auto& r : rows) {
        auto written = TevFileDesktopPicture::write(r.source, {200, 200}, r.folder);
        ASSERT_FALSE(written.ok()) << r.source;
        EXPECT_NE(written.errorMessage().find(r.reason), std::string::npos) << written.errorMessage();
    }
    // Holds whether the folder was made and left empty or never made at all.
    EXPECT_TRUE(namesIn(folder).empty());
}

TEST_F(DesktopPicture, KindsThatCanBeShown) {
    ASSERT_TRUE(fileopstest::writePicture(path("a.jpg"), 40, 30));
    std::ofstream(path("notes.txt")) << "text";
    EXPECT_TRUE(TevFileDesktopPicture::canBeDesktopPicture(path("a.jpg")));
    EXPECT_FALSE(TevFileDesktopPicture::canBeDesktopPicture(path("notes.txt")));
}

TEST(DesktopPictureSize, IsFittedToTheScreenAndNeverMadeLarger) {
    struct Row {
        pf::Size image, screen, written;
    };
    // The smaller of the two ratios sets the scale: 6000x4000 on 2880x1800 compares 0.48 with 0.45
    // and gives 2700x1800, while 3000x1000 compares 0.96 with 1.8 and gives 2880x960. A screen of
    // 0x0 leaves the image's size as it is.
    const Row rows[] = {
        {{6000, 4000}, {2880, 1800}, {2700, 1800}},
        {{800, 600}, {2880, 1800}, {800, 600}},
        {{4000, 6000}, {2880, 1800}, {1200, 1800}},
        {{3000, 1000}, {2880, 1800}, {2880, 960}},
        {{3000, 1000}, {0, 0}, {3000, 1000}},
    };
    for (const auto& r : rows) {
        const pf::Size s = TevFileDesktopPicture::sizeForImage_targetSize(r.image, r.screen);
        EXPECT_EQ(s.width, r.written.width) << r.image.width << "x" << r.image.height;
        EXPECT_EQ(s.height, r.written.height) << r.image.width << "x" << r.image.height;
    }
}
