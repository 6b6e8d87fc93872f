// File-type masks, the hand-over filter over real files, the video service's movie
// limits and the command-to-function table.
#include "app/browse/tests/BrowseTestSupport.h"

#include "platform/RunLoop.h"
#include "platform/testing/TestHelpers.h"
#include "sdk/imaging/FileSave.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <unistd.h>

using browsetest::BrowseFixture;

namespace {

using W = ZRBrowsWindowController;

// Two separate lookups are pinned: the mask that limits what the thumbnails show and the mask that
// limits which files are handed over. They agree for types such as 4 and 10 but not for 14, which
// shows by 256 and hands over by 6, so neither can stand in for the other.
TEST(BrowsePluginMasks, DisplayAndHandOverTablesDiffer)
{
    struct Row {
        std::int32_t type, tag;
        long display, handOver;
    };
    // A mask of -1 sets no limit. Type 41 appears twice because its display mask depends on the
    // trigger tag, 1024 for 2103 and 6 for 2101.
    const Row rows[] = {
        {3, 0, -1, -1},     {4, 0, 6, 6},       {10, 0, 6, 6},     {13, 0, 14, 14},   {14, 0, 256, 6},
        {15, 0, 6, -1},     {23, 0, 4, 4},      {26, 0, -1, 14},   {29, 0, -1, 6},    {34, 0, 6, -1},
        {38, 0, 24, 24},    {41, 2103, 1024, -1}, {41, 2101, 6, -1}, {43, 0, -1, -1},   {39, 0, 6, 6},
        {40, 0, -1, -1},    {2, 0, -1, -1},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(W::displayFileTypeMaskForPluginType_triggerTag(r.type, r.tag), r.display) << r.type << "/" << r.tag;
        // The hand-over lookup takes no trigger tag, so both rows of type 41 expect the same -1.
        EXPECT_EQ(W::handOverFileTypeMaskForPluginType(r.type), r.handOver) << r.type;
    }
}

class BrowsePluginFilter : public BrowseFixture {
protected:
    void SetUp() override
    {
        BrowseFixture::SetUp();
        pf::RunLoop::ensureApplication();
        window_ = makeWindow();
        auto bmp = ZRBitmap::create(16, 16, 3, 8);
        FileSave saver;
        // A fatal failure in SetUp keeps the test body from running, so no case is judged against
        // a picture that was not written.
        ASSERT_EQ(saver.saveAsJPEG_atPath_quality_atomically(bmp, path("pic.jpg"), 0.8f, true), 0);
        ASSERT_EQ(saver.saveAsTIFF_atPath_atomically(bmp, path("pic.dng"), true), 0); // a RAW file by its kind
        // The temporary stream closes at the end of the statement, which puts the text on disk
        // before a test reads it.
        std::ofstream(path("notes.txt")) << "text";
    }
    std::string path(const std::string& name) const { return tempDir() + "/" + name; }
    std::shared_ptr<ZRBrowsWindowController> window_;
};

TEST_F(BrowsePluginFilter, HandOverFilterCases)
{
    // The filter reports two kinds of loss separately: `filtered` for an existing file of the
    // wrong kind, `missLink` for a file that is not there. In the e-mail case with gone.jpg and
    // pic.jpg, only the second is accepted, with `missLink` set and `filtered` false.
    struct Case {
        const char* what;
        std::int32_t type;
        std::vector<std::string> paths, pairs;
        std::vector<std::string> accepted, originals;
        bool filtered, missLink;
    };
    // SetUp never creates gone.jpg, so this path stands for a missing file.
    const std::string jpg = path("pic.jpg"), raw = path("pic.dng"), txt = path("notes.txt"), gone = path("gone.jpg");
    const std::vector<Case> cases = {
        {"RAW+JPEG pair selected as its JPEG goes to RAW development as the RAW", 23, {jpg}, {raw}, {jpg}, {raw}, false, false},
        {"a JPEG without a RAW partner is left out of RAW development", 23, {jpg}, {""}, {}, {}, true, false},
        {"a missing file for e-mail", 10, {gone, jpg}, {}, {jpg}, {jpg}, false, true},
        {"a file that is no picture for e-mail", 10, {txt}, {}, {}, {}, true, false},
        {"the light box takes every existing file", 34, {txt, jpg}, {}, {txt, jpg}, {txt, jpg}, false, false},
        {"photo sharing takes every existing file", 41, {txt}, {}, {txt}, {txt}, false, false},
    };
    for (const auto& c : cases) {
        // Starting at true means that a false result has to be written by the call itself.
        bool filtered = true;
        std::vector<std::string> originals;
        // The selected paths serve as their own originals, so the two results differ only where a
        // pair steps in: pic.jpg paired with pic.dng for type 23 is accepted as the JPEG while its
        // original becomes the RAW file. A case without pairs passes a null pointer.
        const auto accepted = window_->filterFileType_originalPaths_pairedThumbs_byPluginType_isFiltered_filteredOriginalPaths(
            c.paths, &c.paths, c.pairs.empty() ? nullptr : &c.pairs, c.type, &filtered, &originals);
        EXPECT_EQ(accepted, c.accepted) << c.what;
        EXPECT_EQ(originals, c.originals) << c.what;
        EXPECT_EQ(filtered, c.filtered) << c.what;
        // The flag lives in the window and outlasts a call. The case after the missing file
        // expects false again, so each call has to start it afresh.
        EXPECT_EQ(window_->missLink(), c.missLink) << c.what;
    }
}

// A WAV file of `seconds` at 200 bytes a second, grown (sparse) to `size` bytes.
void writeSound(const std::string& p, std::uint32_t seconds, std::uint64_t size)
{
    pf::testing::writeSilentWav(p, seconds);
    ::truncate(p.c_str(), off_t(size));
}

TEST_F(BrowsePluginFilter, MovieLimitsOfTheVideoService)
{
    struct Case {
        std::uint32_t seconds;
        std::uint64_t size;
        bool permitted;
    };
    // At 200 bytes a second, 900 s give 180000 bytes, and the 44-byte WAV header makes 180044. The
    // third case is far below the size limit, so its one extra second alone must refuse it.
    const Case cases[] = {
        {900, 180044, true},             // exactly the longest movie
        {900, 2147483649ull, false},     // one byte over the size limit (refused before any probe)
        {901, 200000, false},
        {10, 2000, true},
    };
    for (const auto& c : cases) {
        const std::string p = path("movie-" + std::to_string(c.seconds) + "-" + std::to_string(c.size) + ".wav");
        writeSound(p, c.seconds, c.size);
        EXPECT_EQ(window_->isPermitedMovieForYT(p), c.permitted) << c.seconds << " s, " << c.size << " bytes";
        // Removing each file at once keeps the huge sparse one from staying around for the
        // following cases.
        std::filesystem::remove(p);
    }
    EXPECT_FALSE(window_->isPermitedMovieForYT(path("none.mov")));
}

TEST_F(BrowsePluginFilter, CheckDisplayTypeByPath)
{
    EXPECT_TRUE(W::checkDisplayType_byPath(-1, path("gone.jpg"))); // -1 tests nothing
    // The name alone is not enough: a .jpg path with no file behind it fails as soon as the mask
    // is not -1.
    EXPECT_FALSE(W::checkDisplayType_byPath(6, path("gone.jpg")));
    EXPECT_TRUE(W::checkDisplayType_byPath(6, path("pic.jpg")));
    EXPECT_TRUE(W::checkDisplayType_byPath(4, path("pic.dng")));
    // The JPEG passes mask 6 but not 4, so it is matched by the bit of value 2, while the .dng
    // file passes by 4 alone.
    EXPECT_FALSE(W::checkDisplayType_byPath(4, path("pic.jpg")));
    EXPECT_FALSE(W::checkDisplayType_byPath(24, path("notes.txt")));
}

TEST_F(BrowsePluginFilter, CommandTagsOfTheCurrentFunction)
{
    // The info is set directly, without loading a function, so only the mapping from function type
    // to command tags is tested.
    window_->setCurPluginInfo(ZRPluginInfo{10, 3, 840, 0});
    EXPECT_TRUE(window_->isTagEqualToCurrentPluginType(840));
    // One type can answer to several command tags: type 10 matches 360 as well as 840, although
    // its trigger tag is 840.
    EXPECT_TRUE(window_->isTagEqualToCurrentPluginType(360));
    EXPECT_FALSE(window_->isTagEqualToCurrentPluginType(370));
    window_->setCurPluginInfo(ZRPluginInfo{38, 3, 2100, 0});
    EXPECT_FALSE(window_->isTagEqualToCurrentPluginType(2100)); // no launcher tag names it
}

} // namespace
