// The slideshow's list and start position from a view's thumbnails (real files), and the
// start of a slideshow and of the batch window from the browse window.
#include "app/browse/tests/BrowseTestSupport.h"

#include "platform/RunLoop.h"
#include "platform/testing/ModalScript.h"
#include "sdk/batch/KVBatchProcessWindowController.h"
#include "sdk/imaging/FileSave.h"
#include "sdk/slideshow/KVSlideshowController.h"
#include "sdk/thumbnails/TevKV3Thumbnail.h"
#include "platform/Folders.h"
#include <map>

#include <gtest/gtest.h>

#include <filesystem>

using browsetest::BrowseFixture;

namespace {

// Checks which thumbnails a slideshow gets and in what order, and what the browse window passes on
// when it starts a slideshow or the batch window. Setup writes seven small JPEG files and keeps a
// thumbnail for each under a short name, plus one whose file was never written and a group with
// two members. Short names go in through view() and come back out of names() as file stems, so a
// case reads as plain lists. The list cases call a static function and need no window, while the
// other tests make their own.
class BrowseSlideshowHandOff : public BrowseFixture {
protected:
    void SetUp() override
    {
        BrowseFixture::SetUp();
        pf::RunLoop::ensureApplication();
        for (const char* n : {"t0", "t1", "t2", "t3", "t4", "m1", "m2"}) {
            auto b = ZRBitmap::create(8, 8, 3, 8);
            FileSave saver;
            // The files have to exist on disk, because the slideshow list leaves out thumbnails
            // whose file is missing; 0 is the result for a successful save.
            ASSERT_EQ(saver.saveAsJPEG_atPath_quality_atomically(b, path(n), 0.8f, true), 0);
            thumbs_[n] = TevKV3Thumbnail::thumbnailWithPath(path(n));
        }
        thumbs_["gone"] = TevKV3Thumbnail::thumbnailWithPath(tempDir() + "/gone.jpg");
        // The group is an object of its own on the path of m1, so by stem alone it reads as "m1"
        // too; it is the "m2" after it that shows the members were taken.
        auto group = TevKV3Thumbnail::thumbnailWithPath(path("m1"));
        group->setKind(10);
        group->setMemberThumbnails({thumbs_["m1"], thumbs_["m2"]});
        thumbs_["group"] = group;
    }
    std::string path(const std::string& n) const { return tempDir() + "/" + n + ".jpg"; }
    // Names must be ones SetUp stored, since the map's operator[] would add a null thumbnail for
    // any other.
    std::vector<std::shared_ptr<TevKV3Thumbnail>> view(std::initializer_list<const char*> names)
    {
        std::vector<std::shared_ptr<TevKV3Thumbnail>> v;
        for (const char* n : names)
            v.push_back(thumbs_[n]);
        return v;
    }
    std::vector<std::string> names(const std::vector<std::shared_ptr<TevKV3Thumbnail>>& list)
    {
        std::vector<std::string> out;
        for (const auto& t : list)
            out.push_back(std::filesystem::path(t->fullPath()).stem().string());
        return out;
    }
    std::map<std::string, std::shared_ptr<TevKV3Thumbnail>> thumbs_;
};

TEST_F(BrowseSlideshowHandOff, ListAndStartPosition)
{
    // The selection holds positions in the shown list, not names, while the expected list holds
    // file stems.
    struct Case {
        const char* what;
        std::vector<std::shared_ptr<TevKV3Thumbnail>> shown;
        std::vector<std::size_t> selected;
        bool multiMonitor;
        std::vector<std::string> expected;
    };
    // The start is the first selected thumbnail that exists, or the next existing one, and the
    // list wraps round from there: position 2 of five gives t2, t3, t4, t0, t1. A selection stands
    // alone only when at least two files come out of it. Positions 1 and 2 of t0, gone, t1 leave
    // just t1, so the whole view is used, starting at t1.
    const std::vector<Case> cases = {
        {"two selected, one monitor: exactly those", view({"t0", "t1", "t2", "t3", "t4"}), {1, 3}, false, {"t1", "t3"}},
        {"one selected: the whole view from it, then from the beginning", view({"t0", "t1", "t2", "t3", "t4"}), {2},
         false, {"t2", "t3", "t4", "t0", "t1"}},
        {"several monitors: the whole view though two are selected", view({"t0", "t1", "t2", "t3", "t4"}), {1, 3},
         true, {"t1", "t2", "t3", "t4", "t0"}},
        {"nothing selected: the whole view from its beginning", view({"t0", "t1", "t2"}), {}, false, {"t0", "t1", "t2"}},
        {"one selected group gives its two members, which are enough", view({"t0", "group", "t1"}), {1}, false,
         {"m1", "m2"}},
        {"groups in the whole view give their members", view({"t0", "group", "t1"}), {}, false, {"t0", "m1", "m2", "t1"}},
        {"missing files are left out; the start moves on to the next shown", view({"t0", "gone", "t1", "t2"}), {1},
         false, {"t1", "t2", "t0"}},
        {"a selected missing file beside one that exists: the whole view", view({"t0", "gone", "t1"}), {1, 2}, false,
         {"t1", "t0"}},
        {"nothing exists: an empty list", view({"gone"}), {0}, false, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(names(ZRBrowsWindowController::thumbnailsForSlideShowFrom(c.shown, c.selected, c.multiMonitor)),
                  c.expected)
            << c.what;
}

TEST_F(BrowseSlideshowHandOff, NothingToShowGivesTheAlert)
{
    auto window = makeWindow();
    pf::testing::ModalScript script;
    // Set up before the slideshow is asked for, because the alert blocks inside that call until it
    // is answered.
    script.answer(1000);
    window->doSlideshow(nullptr); // an empty view
    EXPECT_TRUE(script.isFullyConsumed());
    EXPECT_EQ(window->slideshowController(), nullptr);
}

TEST_F(BrowseSlideshowHandOff, BatchWindowGetsTheFolderAndTab)
{
    auto window = makeWindow();
    window->setSourceListSelectedTab(2);
    window->doBatchProcess(nullptr);
    // The controller is shared, so the pointer fetched once here also shows what the second
    // doBatchProcess() call below hands over.
    auto batch = KVBatchProcessWindowController::sharedController();
    EXPECT_EQ(batch->selectedTabIdentifier(), "album");
    EXPECT_EQ(batch->selectedFolder(), pf::expandTilde("~/Pictures"));
    EXPECT_EQ(batch->outputFolder(), pf::expandTilde("~/Pictures"));
    EXPECT_EQ(batch->owner(), window.get());
    window->setSourceListSelectedTab(1);
    window->doBatchProcess(nullptr);
    EXPECT_EQ(batch->selectedTabIdentifier(), "folder");
}

} // namespace
