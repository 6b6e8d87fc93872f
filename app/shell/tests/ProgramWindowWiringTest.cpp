// The browse window's own wiring in the running program: the shortcut list of the
// Go menu and the selection-box pane the delegate learns of.
#include "InProcessProgram.h"

#include "app/browse/ZRSelectionBoxController.h"
#include "sdk/ui/ZRShortcutView.h"

#include <gtest/gtest.h>

#include <filesystem>

using lumiotest::InProcessProgram;

TEST(ProgramWindowWiring, TheGoMenuKeepsAShortcutAndTheDelegateDecidesSelectionBoxMembership)
{
    InProcessProgram program({.pictures = 2});
    program.run([&](InProcessProgram& p) {
        ASSERT_TRUE(p.waitForThumbnails(2));
        ZRBrowsWindowController* w = p.window();
        ASSERT_NE(w, nullptr);
        // Go > Add Shortcut keeps the folder shown.
        ASSERT_TRUE(InProcessProgram::isMenuItemEnabled(805));
        EXPECT_TRUE(InProcessProgram::performMenuItem(805));
        ASSERT_EQ(w->shortcutView()->shortcuts().size(), 1u);
        EXPECT_TRUE(std::filesystem::equivalent(w->shortcutView()->shortcuts()[0], p.picturesFolder()));
        // Before the pane exists the delegate knows no boxes; once the window made it, it does.
        EXPECT_FALSE(p.app().checkPathFromArrayInSelectionA({}));
        ASSERT_NE(w->selectionBoxController(), nullptr);
        EXPECT_TRUE(p.app().checkPathFromArrayInSelectionA({}));
        w->selectionBoxController()->addFiles_from_to({p.picturePath(1)}, nullptr, 1);
        EXPECT_TRUE(p.app().checkPathFromArrayInSelectionA({p.picturePath(1)}));
        EXPECT_FALSE(p.app().checkPathFromArrayInSelectionA({p.picturePath(2)}));
        // The A command asks the delegate: one of the two selected is outside, so both go in;
        // then both are in, so both come out.
        ASSERT_TRUE(p.selectThumbnails({0, 1}));
        ASSERT_TRUE(InProcessProgram::isMenuItemEnabled(823));
        EXPECT_TRUE(InProcessProgram::performMenuItem(823));
        EXPECT_TRUE(p.app().checkPathFromArrayInSelectionA({p.picturePath(1), p.picturePath(2)}));
        EXPECT_EQ(w->selectionBoxController()->pathsOfBox(1).size(), 2u);
        EXPECT_TRUE(InProcessProgram::performMenuItem(823));
        EXPECT_FALSE(p.app().checkPathFromArrayInSelectionA({p.picturePath(1)}));
        EXPECT_TRUE(w->selectionBoxController()->pathsOfBox(1).empty());
    });
}
