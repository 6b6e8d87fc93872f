// The running program used with the mouse and the keys: events go through the
// platform's event path to the real window, as the window system delivers them.
#include "InProcessProgram.h"

#include "platform/testingevents/Events.h"
#include "platform/ui/Button.h"
#include "sdk/thumbnails/TevKV3ThumbnailView.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;
using lumiotest::InProcessProgram;
namespace ev = pf::testing;

namespace {

pf::Point centreOfThumbnail(TevKV3ThumbnailView& view, std::size_t index)
{
    const pf::Rect f = view.imageFrameInCellFrame(view.thumbFrameWithThumbnailIndex(index));
    return pf::Point{f.midX(), f.midY()};
}

// The button of the tag that is on screen in the window.
pf::Button* shownButton(pf::View* in, long tag)
{
    if (!in || in->isHidden())
        return nullptr;
    if (auto* b = dynamic_cast<pf::Button*>(in); b && b->tag() == tag)
        return b;
    for (const auto& sub : in->subviews())
        if (pf::Button* b = shownButton(sub.get(), tag))
            return b;
    return nullptr;
}

bool statusSays(InProcessProgram& p, const std::string& text)
{
    return InProcessProgram::spinUntil(
        [&] { return p.window()->statusBarShownText().find(text) != std::string::npos; }, 10);
}

} // namespace

// A double click opens the picture; the arrow key walks to the next; the viewer's
// Browse button brings the grid back with that picture chosen.
TEST(ProgramEvents, ADoubleClickOpensAPictureTheArrowWalksAndAClickReturns)
{
    InProcessProgram program({.pictures = 3});
    program.run([&](InProcessProgram& p) {
        ASSERT_TRUE(p.waitForThumbnails(3, 20));
        auto view = p.thumbnailView();
        if (!p.window()->isStatusBarShow())
            p.window()->doStatusBarShowHide(nullptr);
        // Picture n is 64 + n pixels wide: the status bar's size tells which is shown.
        ev::doubleClick(*view, centreOfThumbnail(*view, 1));
        ASSERT_TRUE(p.spinUntil([&] { return p.window()->browsMode() == 2; }, 10));
        EXPECT_TRUE(statusSays(p, "66 x 48")) << p.window()->statusBarShownText();

        ASSERT_TRUE(ev::pressKey(p.window()->window(), "Right"));
        EXPECT_TRUE(statusSays(p, "67 x 48")) << p.window()->statusBarShownText();

        pf::Button* thumbnails = shownButton(p.window()->window()->contentView().get(), 130);
        ASSERT_NE(thumbnails, nullptr);
        p.window()->validateControlBarButtons();
        EXPECT_TRUE(thumbnails->isEnabled());
        ev::click(*thumbnails, pf::Point{thumbnails->bounds().midX(), thumbnails->bounds().midY()});
        ASSERT_TRUE(p.spinUntil([&] { return p.window()->browsMode() == 1; }, 10));
        auto shown = p.thumbnailView();
        ASSERT_TRUE(shown);
        EXPECT_EQ(shown->selectedThumbnailsIndexesIgnoreFilter(false), (std::vector<std::size_t>{2}));
    });
    EXPECT_FALSE(program.timedOut());
    for (const auto& problem : program.modal().problems())
        ADD_FAILURE() << problem;
}

// Ctrl+A chooses every picture; Delete asks, and No keeps every file; a right click
// on a picture chooses it and shows the picture's menu.
TEST(ProgramEvents, TheKeysChooseAndAskAndARightClickGivesThePicturesMenu)
{
    InProcessProgram program({.pictures = 3});
    bool asked = false;
    program.modal().answer("ZRDeleteFilesDialog", 0, [&](pf::ModalWindow&) { asked = true; });
    program.modal().answer("menu:thumbContextMenuFolderSingleSel", -1);
    program.run([&](InProcessProgram& p) {
        ASSERT_TRUE(p.waitForThumbnails(3, 20));
        auto view = p.thumbnailView();
        pf::Window* window = p.window()->window();
        ev::click(*view, centreOfThumbnail(*view, 0));
        ASSERT_TRUE(ev::pressKey(window, "a", ev::ControlModifier));
        EXPECT_EQ(view->selectedThumbnailsIndexesIgnoreFilter(false).size(), 3u);

        ASSERT_TRUE(ev::pressKey(window, "Delete"));
        EXPECT_TRUE(p.spinUntil([&] { return asked; }, 10));
        for (int i = 1; i <= 3; ++i)
            EXPECT_TRUE(fs::exists(p.picturePath(i))) << i;

        // A click beside the pictures lets the choice go; a right click on a picture
        // then chooses it alone.
        const pf::Rect last = view->thumbFrameWithThumbnailIndex(2);
        ev::click(*view, pf::Point{last.maxX() + 40, last.midY()});
        EXPECT_TRUE(view->selectedThumbnailsIndexesIgnoreFilter(false).empty());
        ev::rightClick(*view, centreOfThumbnail(*view, 2));
        EXPECT_TRUE(p.spinUntil([&] { return p.modal().isFullyConsumed(); }, 10));
        EXPECT_EQ(view->selectedThumbnailsIndexesIgnoreFilter(false), (std::vector<std::size_t>{2}));
    });
    EXPECT_FALSE(program.timedOut());
    for (const auto& problem : program.modal().problems())
        ADD_FAILURE() << problem;
}
