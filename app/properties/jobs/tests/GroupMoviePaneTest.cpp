// The group movie pane in the real browse window's property panel, on groups of
// movies made by ffmpeg and on a group without movies.
#include "app/browse/tests/BrowseTestPictures.h"
#include "app/browse/tests/BrowseTestSupport.h"
#include "app/properties/TevGroupMoviePropViewController.h"
#include "app/properties/TevPropertyViewController.h"
#include "platform/Task.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/TextField.h"
#include "sdk/catalogue/ITevDB4FileDBMgr.h"
#include "sdk/catalogue/TevDatabase.h"
#include "sdk/shellparts/TevGroupMoviePreviewWindowController.h"
#include "sdk/thumbnails/TevKV3Thumbnail.h"
#include "sdk/thumbnails/TevKV3ThumbnailTypes.h"
#include "sdk/ui/TevPropPushButton.h"
#include "sdk/ui/ZRSkin.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

// Gives true only when the task returned a result, ffmpeg exited with 0 and the file is there. The
// callers assert on it, so a machine without ffmpeg at this absolute path fails these tests rather
// than skipping them.
bool writeMovie(const std::string& path, const char* colour)
{
    // The lavfi source draws a plain one-second clip, so no input file is needed, and -y
    // overwrites an existing one. The yuv420p format halves the colour planes both ways, so a
    // changed size should keep width and height even, as 64 by 48 are.
    auto r = pf::Task::run("/usr/bin/ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i",
                                               std::string("color=c=") + colour + ":s=64x48:d=1", "-pix_fmt",
                                               "yuv420p", path});
    return r && r->status == 0 && fs::exists(path);
}

// SetUp opens a real browse window and fetches its property panel. The tests build a group with
// group(), hand it to the panel with setThumbnail and then ask the panel for the movie pane, so
// the pane is reached the way the window reaches it.
class GroupMoviePane : public browsetest::CatalogueFolderFixture {
protected:
    void SetUp() override
    {
        CatalogueFolderFixture::SetUp();
        // A fatal assertion in the base SetUp only leaves that function, so it has to be checked
        // here before the window is built on top of it.
        if (HasFatalFailure())
            return;
        window_ = makeWindow();
        window_->showWindow(nullptr);
        window_->startBrowseFunction();
        if (!window_->isPropertyVisible())
            window_->doPluginToolButton_tag(nullptr, 80);
        panel_ = window_->propertyViewController();
        ASSERT_NE(panel_, nullptr);
    }
    void TearDown() override
    {
        // The preview controller is shared and would outlive the test. It goes before the window,
        // and the next test starts without one.
        TevGroupMoviePreviewWindowController::releaseSharedController();
        window_.reset();
        CatalogueFolderFixture::TearDown();
    }
    // A group thumbnail of the members with a catalogue group record of the type (none: no record).
    std::shared_ptr<TevKV3Thumbnail> group(const std::vector<std::string>& members, std::optional<std::uint32_t> type)
    {
        // Each member points back to the group and the group lists its members in the given order,
        // which later decides which movie comes first.
        auto g = std::make_shared<TevKV3Thumbnail>();
        g->setKind(kTevThumbKindGroup);
        std::vector<std::shared_ptr<TevKV3Thumbnail>> thumbs;
        for (const auto& m : members) {
            thumbs.push_back(TevKV3Thumbnail::thumbnailWithPath(m));
            thumbs.back()->setGroup(g);
        }
        g->setMemberThumbnails(thumbs);
        // An empty member list has no front element, so such a group keeps no path.
        if (!thumbs.empty())
            g->setFullPath(members.front());
        if (type) {
            ITevDB4FileDBMgr* files = nullptr;
            ITevDB4FileGroupRecord* rec = nullptr;
            // EXPECT is used because the fatal ASSERT macros return without a value and do not
            // compile in a function that returns one.
            EXPECT_EQ(TevDB4_CreateInstance(IID_ITevDB4FileDBMgr, &files), kTevDB4_OK);
            EXPECT_EQ(TevDB4_CreateInstance(IID_ITevDB4FileGroupRecord, &rec), kTevDB4_OK);
            rec->SetGroupType(*type);
            std::uint64_t id = 0;
            EXPECT_EQ(files->InsertGroupRecord(rec, &id), kTevDB4_OK);
            g->setGroupFileDBRecord(rec);
            // Gives up the local reference once the group has been handed the record.
            rec->Release();
            files->Release();
        }
        return g;
    }
    std::shared_ptr<ZRBrowsWindowController> window_;
    TevPropertyViewController* panel_ = nullptr;
};

// The group holds one still picture in each case, so the record's type alone decides about the
// pane. The cases share one panel: the third follows two that showed the pane, so it also checks
// that the pane goes away again.
TEST_F(GroupMoviePane, AddedForIntervalAndSequentialGroupsOnly)
{
    ASSERT_TRUE(browsetest::writeTestJPEG(path("a.jpg")));
    struct Case {
        std::optional<std::uint32_t> type;
        bool pane;
    } cases[] = {{0x08000007u, true}, {0x02000010u, true}, {0x05000000u, false}, {0x00000001u, false}, {std::nullopt, false}};
    for (const auto& c : cases) {
        // A failure prints the type in decimal, 0x08000007 as 134217735; a group without a record
        // prints 0, which none of the listed types uses.
        SCOPED_TRACE(c.type ? *c.type : 0);
        panel_->setThumbnail(group({path("a.jpg")}, c.type));
        auto pane = panel_->paneOfClass<TevGroupMoviePropViewController>();
        EXPECT_EQ(pane != nullptr, c.pane);
        if (pane) {
            EXPECT_EQ(panel_->subViewControllers()[1], pane) << "under the thumbnail pane";
            EXPECT_FALSE(pane->expanded());
        }
    }
}

// The still leads the group, so the picture, the play list and the count must come from the
// filtered movies and not from the first member.
TEST_F(GroupMoviePane, PreviewOfTheFirstMoviePlayAndTimeLapseButtons)
{
    ASSERT_TRUE(writeMovie(path("red.mp4"), "red"));
    ASSERT_TRUE(writeMovie(path("blue.mp4"), "blue"));
    ASSERT_TRUE(browsetest::writeTestJPEG(path("still.jpg"), 64, 48, 30));
    auto g = group({path("still.jpg"), path("red.mp4"), path("blue.mp4")}, 0x08000001u);
    ASSERT_EQ(g->groupMovieThumbnails().size(), 2u);
    panel_->setThumbnail(g);
    auto pane = panel_->paneOfClass<TevGroupMoviePropViewController>();
    ASSERT_NE(pane, nullptr);
    auto image = pane->groupMovieImageView()->image();
    ASSERT_NE(image, nullptr);
    // The first movie's frame: red in the middle.
    const unsigned rgba = image->pixelRGBA(int(image->pixelSize().width / 2), int(image->pixelSize().height / 2));
    // Red sits in the top byte and green in the next: 0xFE0000FF gives 254 and 0. The limits are
    // wide because video encoding and colour conversion do not return exactly 255 and 0.
    EXPECT_GT((rgba >> 24) & 0xff, 180u);
    EXPECT_LT((rgba >> 16) & 0xff, 80u);
    EXPECT_FALSE(pane->showGroupMovieButton()->isHidden());
    EXPECT_FALSE(pane->exportTimeLapseMovieButton()->isHidden());
    // The count is taken after the panel has loaded the picture, so any further load raises it.
    const int loads = pane->imageLoadCount();
    pane->setThumbnail(g);
    EXPECT_EQ(pane->imageLoadCount(), loads) << "the same group again loads nothing";

    // Play shows the group's movies in the preview window.
    pane->showGroupMovieButton()->performClick();
    // TearDown releases the shared controller after each test, so one found here was made during
    // this test.
    ASSERT_TRUE(TevGroupMoviePreviewWindowController::hasSharedController());
    auto preview = TevGroupMoviePreviewWindowController::sharedController();
    ASSERT_EQ(preview->thumbnails().size(), 2u);
    EXPECT_EQ(preview->thumbnails()[0]->fullPath(), path("red.mp4"));
    EXPECT_TRUE(preview->window()->isVisible());
    // The position counts from 1 and the total counts movies, so it reads 2 although the group has
    // three members.
    EXPECT_EQ(preview->titleField()->stringValue(), "red.mp4 (1 / 2)");
    preview->showNext(nullptr);
    EXPECT_EQ(preview->titleField()->stringValue(), "blue.mp4 (2 / 2)");
}

// The pane depends on the group's type, so it appears here too. With no movie to play, the play
// button hides while the time-lapse button stays.
TEST_F(GroupMoviePane, AGroupWithoutMoviesShowsItsOwnPicture)
{
    ASSERT_TRUE(browsetest::writeTestJPEG(path("one.jpg"), 64, 48, 200));
    ASSERT_TRUE(browsetest::writeTestJPEG(path("two.jpg"), 64, 48, 200));
    auto g = group({path("one.jpg"), path("two.jpg")}, 0x02000003u);
    EXPECT_TRUE(g->groupMovieThumbnails().empty());
    panel_->setThumbnail(g);
    auto pane = panel_->paneOfClass<TevGroupMoviePropViewController>();
    ASSERT_NE(pane, nullptr);
    ASSERT_NE(pane->groupMovieImageView()->image(), nullptr);
    EXPECT_TRUE(pane->showGroupMovieButton()->isHidden());
    EXPECT_FALSE(pane->exportTimeLapseMovieButton()->isHidden());
}

// The base SetUp runs before the test body, so the window already exists when the body loads the
// design named by the parameter.
class GroupMoviePaneLooks : public GroupMoviePane, public ::testing::WithParamInterface<const char*> {};

// In both designs the pane's button reads in full; with LUMIO_SHOT_DIR set the
// window with the pane and the preview window are written there.
TEST_P(GroupMoviePaneLooks, ThePaneAndThePreviewInTheDesign)
{
    const std::string design = GetParam();
    auto skin = std::make_shared<ZRSkin>();
    ASSERT_TRUE(skin->loadDesign(design).ok());
    ASSERT_TRUE(writeMovie(path("green.mp4"), "green"));
    ASSERT_TRUE(writeMovie(path("orange.mp4"), "orange"));
    auto g = group({path("green.mp4"), path("orange.mp4")}, 0x02000001u);
    panel_->setThumbnail(g);
    auto pane = panel_->paneOfClass<TevGroupMoviePropViewController>();
    ASSERT_NE(pane, nullptr);
    const auto& play = pane->showGroupMovieButton();
    // The title needs 16 units of room beyond its own width: a title 60 wide asks for a button of
    // at least 76.
    EXPECT_LE(play->font().sizeOfString(play->title()).width + 16, play->frame().width());
    // A few rounds of event handling let pending layout and drawing happen before the window is
    // grabbed.
    for (int i = 0; i < 5; ++i)
        pf::Application::processEvents();
    browsetest::grabWindow(window_->window(), "groupmovie-" + design + "-pane");
    // Calls the action directly, without a sender; the click itself is covered by the play test
    // above.
    pane->showGroupMovie(nullptr);
    auto preview = TevGroupMoviePreviewWindowController::sharedController();
    for (int i = 0; i < 5; ++i)
        pf::Application::processEvents();
    browsetest::grabWindow(preview->window(), "groupmovie-" + design + "-preview");
    EXPECT_EQ(preview->titleField()->stringValue(), "green.mp4 (1 / 2)");
}

// Each design becomes a test of its own, ending in /0 for the first value and /1 for the second.
INSTANTIATE_TEST_SUITE_P(BothSkins, GroupMoviePaneLooks, ::testing::Values("tsb", "tsb2"));

} // namespace
