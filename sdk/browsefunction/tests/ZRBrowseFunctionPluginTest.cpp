// The browse function's image view over real pictures: screen-size decoding turned
// upright and then the whole picture, fit and actual size, scrolling kept inside the view, previous and next
// through its strip, its questions and validation.
#include "sdk/browsefunction/ZRBrowseFunctionPlugin.h"
#include "sdk/browsefunction/ZRBrowseImageView.h"

#include "platform/RunLoop.h"
#include "platform/testing/TestHelpers.h"
#include "platform/ui/MenuItem.h"
#include "sdk/imaging/FileSave.h"
#include "sdk/imaging/ZRExifInfo.h"
#include "sdk/thumbnails/TevKV3ThumbnailView.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>

namespace fs = std::filesystem;

namespace {

// Runs the main loop until the condition holds or the limit runs out, and returns which of the two
// happened. Callers wrap it in ASSERT_TRUE so that a picture that never arrives ends the test.
const auto runUntil = [](const std::function<bool()>& done, double limit = 30) {
    return pf::testing::runMainLoopUntil(done, limit);
};

// Host that answers mode 2, the value the tests pass to changeBrowsMode to show a picture, and
// counts the requests to change mode instead of acting on them.
class Host : public pf::Object, public ZRPluginHost {
public:
    int modeChanges = 0;
    int getBrowsMode() const override { return 2; }
    void doBrowsChangeModeWithSelectedPath_originalPath(const std::string*, const std::string*) override { ++modeChanges; }
};

class BrowseFunctionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        pf::RunLoop::ensureApplication();
        // mkdtemp writes the final name over the XXXXXX in place, so the template has to be a
        // mutable string and dir_ is taken from it only after the call.
        std::string templ = (fs::temp_directory_path() / "zrbrowsefn-XXXXXX").string();
        ASSERT_NE(::mkdtemp(templ.data()), nullptr);
        dir_ = templ;
        // The second picture exceeds both the decode size and the view, so it exercises the two
        // decoding passes and scrolling. The other two are smaller than the 1000 x 1000 decode
        // size.
        const int sizes[3][2] = {{400, 300}, {3000, 2000}, {300, 100}};
        for (int i = 0; i < 3; ++i) {
            auto b = ZRBitmap::create(sizes[i][0], sizes[i][1], 3, 8);
            FileSave saver;
            const std::string p = (dir_ / ("v" + std::to_string(i) + ".jpg")).string();
            ASSERT_EQ(saver.saveAsJPEG_atPath_quality_atomically(b, p, 0.8f, true), 0);
            paths_.push_back(p);
        }
        // EXIF orientation 6 asks for a quarter turn, so the file stored as 300 x 100 must be
        // shown as 100 x 300. Only the third file is turned.
        auto exif = ZRExifInfo::initWithPath(paths_[2]);
        ASSERT_TRUE(exif && exif->WriteOrientation(6));
        plugin_ = std::dynamic_pointer_cast<ZRBrowseFunctionPlugin>(ZRBrowseFunctionPluginClass()->createPlugin());
        ASSERT_TRUE(plugin_);
        root_ = plugin_->initPluginWithFrame_andPath_parentObj(pf::Rect(0, 0, 800, 696), std::nullopt, &host_);
        ASSERT_TRUE(root_);
        // Set before any picture is shown, so that the first pass does not depend on the screen of
        // the machine running the tests. 3000 x 2000 then scales by a third to 1000 x 667.
        plugin_->imageView()->setDecodeSize(pf::Size(1000, 1000));
    }
    void TearDown() override
    {
        plugin_->retirePlugin();
        plugin_.reset();
        // With an error code, remove_all reports a failed deletion there instead of throwing out
        // of TearDown.
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    // The count is a running total since the view was made, not per entry: a test that has already
    // waited for 1 waits for 2 next. A timeout returns only from this helper, so the tests assert
    // image() themselves before using it.
    void waitForPicture(std::size_t count)
    {
        ASSERT_TRUE(runUntil([&] { return plugin_->imageView()->loadedCount() >= count; }));
    }
    fs::path dir_;
    std::vector<std::string> paths_;
    Host host_;
    std::shared_ptr<ZRBrowseFunctionPlugin> plugin_;
    std::shared_ptr<pf::View> root_;
};

TEST_F(BrowseFunctionTest, IsTheBrowseTypeAndAnswersItsQuestions)
{
    EXPECT_EQ(ZRBrowseFunctionPluginClass()->getPluginInfo().pluginType, 3);
    EXPECT_TRUE(plugin_->answersChangeBrowsMode());
    // An answered "no" differs from no answer: the optional must hold false, and an empty one
    // would fail the comparison.
    EXPECT_EQ(plugin_->changeToEditMode(nullptr), std::optional<bool>(false));
    EXPECT_FALSE(plugin_->getSavePath().has_value());
    EXPECT_EQ(plugin_->canSelectAnotherThumbnail(), std::optional<bool>(true));
    EXPECT_EQ(plugin_->mouseButtonUpWithCanSelectAnotherThumbnail(), std::optional<bool>(false));
    EXPECT_FALSE(plugin_->imagePath().has_value()); // nothing shown yet
    auto tool = plugin_->initPluginToolWithFrame_parentObj(pf::Rect(0, 0, 600, 60), &host_);
    auto edit = plugin_->initPluginToolEditWithFrame_parentObj(pf::Rect(0, 0, 600, 60), &host_);
    // Each result is tested twice, first that the plugin answered at all, then that the answer
    // holds a view.
    ASSERT_TRUE(tool && *tool && edit && *edit);
    EXPECT_EQ(plugin_->getPluginToolView().value(), *tool);
    EXPECT_EQ(plugin_->getPluginToolEditView().value(), *edit);
    ASSERT_TRUE(plugin_->getEditPluginMenu().value());
    pf::MenuItem change;
    change.setTag(ZRBrowseFunctionTagChangeMode);
    plugin_->doPluginMenuSelect(&change);
    EXPECT_EQ(host_.modeChanges, 1);
}

TEST_F(BrowseFunctionTest, ShowsTheChosenFileAtScreenSizeUprightAndWalksTheStrip)
{
    plugin_->setObjectPaths_originalPaths_sender(paths_, paths_, &host_);
    EXPECT_EQ(plugin_->pluginThumbnailView()->numberOfThumbnails(), 3u);
    plugin_->setObjectPath_sender({paths_[1]}, &host_);
    plugin_->changeBrowsMode(2);
    waitForPicture(1);
    auto* view = plugin_->imageView();
    EXPECT_EQ(view->currentIndex(), 1u);
    EXPECT_EQ(plugin_->imagePath(), paths_[1]);
    EXPECT_EQ(plugin_->imageOriginalPath(), paths_[1]);
    ASSERT_TRUE(view->image());
    // First decoded at the screen's size, the file's own size known already; then whole.
    EXPECT_EQ(view->pixelSize(), pf::Size(3000, 2000));
    // The whole picture may already have replaced the first one when the wait returns, so the
    // reduced size is checked only while the first is still shown. The height is 2000 / 3 rounded,
    // 667.
    if (!view->isFullResolution()) {
        EXPECT_EQ(view->image()->pixelSize(), pf::Size(1000, 667));
    }
    ASSERT_TRUE(runUntil([&] { return view->isFullResolution(); }));
    EXPECT_EQ(view->image()->pixelSize(), pf::Size(3000, 2000));

    // Fit shows it whole; actual size one to one, moved only as far as it reaches.
    const pf::Size area = view->bounds().size;
    // The half point allows for rounding in the fitted rectangle.
    EXPECT_LE(view->imageRect().size.width, area.width + 0.5);
    EXPECT_LE(view->imageRect().size.height, area.height + 0.5);
    EXPECT_LT(view->drawScale(), 1.0);
    pf::MenuItem actual;
    actual.setTag(ZRBrowseFunctionTagActualSize);
    EXPECT_EQ(plugin_->validatePluginMenuItem(actual), std::optional<bool>(true));
    plugin_->doPluginMenuSelect(&actual);
    EXPECT_DOUBLE_EQ(view->drawScale(), 1.0);
    // Both distances go far past the edges, in opposite directions, so the offsets that result are
    // the limits themselves.
    view->scrollBy(10000, -10000);
    const double k = view->backingScaleFactor();
    // The picture is centred at offset 0 and can move by half of what sticks out on each side. In
    // a view 800 points wide at a backing scale of 1, that is (3000 - 800) / 2 = 1100. On a dense
    // screen the height may fit entirely, which makes maxY negative, hence the floor at 0 below.
    const double maxX = (3000 / k - area.width) / 2, maxY = (2000 / k - area.height) / 2;
    EXPECT_DOUBLE_EQ(view->scrollOffset().x, maxX);
    EXPECT_DOUBLE_EQ(view->scrollOffset().y, -std::max(0.0, maxY));

    struct Step {
        int tag;
        std::size_t index;
        pf::Size pixels; // upright
        bool previousEnabled, nextEnabled;
    };
    // The walk starts at index 1, where the test left the view, and each row depends on the one
    // before it. It reaches both ends of the list, where one direction must be disabled.
    const Step steps[] = {
        {ZRBrowseFunctionTagNext, 2, {100, 300}, true, false},
        {ZRBrowseFunctionTagNext, 2, {100, 300}, true, false}, // at the end: stays
        {ZRBrowseFunctionTagPrevious, 1, {3000, 2000}, true, true},
        {ZRBrowseFunctionTagPrevious, 0, {400, 300}, false, true},
    };
    for (const auto& s : steps) {
        pf::MenuItem item;
        item.setTag(s.tag);
        plugin_->doPluginMenuSelect(&item);
        // Waiting for full resolution matters for the 3000 x 2000 file, whose first picture would
        // have 1000 x 667 pixels and fail the size check.
        ASSERT_TRUE(runUntil([&] { return !view->isLoading() && view->isFullResolution(); }));
        EXPECT_EQ(view->currentIndex(), s.index);
        ASSERT_TRUE(view->image());
        EXPECT_EQ(view->image()->pixelSize(), s.pixels) << s.index;
        EXPECT_EQ(view->zoom(), ZRBrowseImageView::Zoom::ActualSize); // zoom stays as chosen
        pf::MenuItem prev, next;
        prev.setTag(ZRBrowseFunctionTagPrevious);
        next.setTag(ZRBrowseFunctionTagNext);
        EXPECT_EQ(plugin_->validatePluginMenuItem(prev), std::optional<bool>(s.previousEnabled)) << s.index;
        EXPECT_EQ(plugin_->validatePluginMenuItem(next), std::optional<bool>(s.nextEnabled)) << s.index;
    }
    pf::MenuItem editItem;
    editItem.setTag(ZRBrowseFunctionTagEdit);
    EXPECT_EQ(plugin_->validatePluginMenuItem(editItem), std::optional<bool>(false));
    auto status = plugin_->pluginStatusBarStrings();
    ASSERT_TRUE(status);
    EXPECT_EQ(status->at(0), "v0.jpg");
    // The position counts from 1, so index 0 of three files reads "1 / 3".
    EXPECT_EQ(status->at(1), "1 / 3");
    EXPECT_EQ(status->at(2), "400 x 300");
    // Going back to thumbnails: fit again, and the host's own status bar.
    plugin_->prepareChangeBrowsMode(2);
    plugin_->changeBrowsMode(1);
    // The loop above left the zoom at ActualSize, so Fit here shows that leaving the picture
    // resets it.
    EXPECT_EQ(view->zoom(), ZRBrowseImageView::Zoom::Fit);
    EXPECT_FALSE(plugin_->pluginStatusBarStrings().has_value());
}

TEST_F(BrowseFunctionTest, ReloadReadsTheShownPictureAndTheStripAgain)
{
    plugin_->setObjectPaths_originalPaths_sender(paths_, paths_, &host_);
    plugin_->setObjectPath_sender({paths_[0]}, &host_);
    plugin_->changeBrowsMode(2);
    waitForPicture(1);
    auto* view = plugin_->imageView();
    ASSERT_TRUE(view->image());
    // This file is smaller than the decode size, so its first picture already has the file's own
    // size and there is no need to wait for a whole one.
    EXPECT_EQ(view->image()->pixelSize(), pf::Size(400, 300));
    // Another program rewrites the file shown (turned, say).
    {
        // Both dimensions differ from the old 400 x 300, so a picture kept from before the reload
        // cannot pass the check below.
        auto b = ZRBitmap::create(200, 500, 3, 8);
        FileSave saver;
        ASSERT_EQ(saver.saveAsJPEG_atPath_quality_atomically(b, paths_[0], 0.8f, true), 0);
    }
    plugin_->doReload(nullptr);
    waitForPicture(2);
    ASSERT_TRUE(view->image());
    EXPECT_EQ(view->image()->pixelSize(), pf::Size(200, 500));
    // The reload must keep the entry shown and refill the strip without losing or doubling its
    // three files.
    EXPECT_EQ(view->currentIndex(), 0u);
    EXPECT_EQ(plugin_->pluginThumbnailView()->numberOfThumbnails(), 3u);
}

// Empty lists and a null sender must leave the plugin answering: no path, no picture, and Next
// disabled. In the view, canShowNext compares index_ + 1 with the size, here 1 < 0, so an empty
// list needs no subtraction that could wrap around.
TEST_F(BrowseFunctionTest, EmptyHandOverShowsNothing)
{
    plugin_->setObjectPaths_originalPaths_sender({}, {}, nullptr);
    plugin_->setObjectPath_sender({}, &host_);
    EXPECT_FALSE(plugin_->imagePath().has_value());
    EXPECT_EQ(plugin_->imageView()->image(), nullptr);
    pf::MenuItem next;
    next.setTag(ZRBrowseFunctionTagNext);
    EXPECT_EQ(plugin_->validatePluginMenuItem(next), std::optional<bool>(false));
}

} // namespace
