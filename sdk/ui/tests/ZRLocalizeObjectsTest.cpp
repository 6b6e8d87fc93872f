/*
 * Checks that localizing replaces string IDs in place throughout an object tree. Both tests fill a
 * table of their own from the same text, build menus or a window with IDs as texts, run the walk
 * from the root and read the texts back from the objects. Texts that are not IDs, IDs the table
 * lacks, action names and the selection must come through unchanged, and null roots must be
 * accepted.
 */
#include "sdk/core/ZRLocalize.h"

#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MenuItem.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

namespace {

// One entry a line: the ID, a tab, the text. The doubled backslash in IDGZ_TWO_LINES puts a
// backslash and an n into the table, while the localized text must hold a real line break.
const char* kTable = "IDGZ_FILE\tFile\n"
                     "IDGZ_OPEN\tOpen...\n"
                     "IDGZ_RECENT\tOpen Recent\n"
                     "IDGZ_CLEAR\tClear Menu\n"
                     "IDGZ_TIP\tOpens a folder\n"
                     "IDGZ_WINDOW\tPreferences\n"
                     "IDGZ_OK\tOK\n"
                     "IDGZ_TWO_LINES\tSoftware\\nUpdate\n"
                     "IDGZ_SEARCH\tSearch\n"
                     "IDGZ_SMALL\tSmall\n"
                     "IDGZ_LARGE\tLarge\n"
                     "IDGZ_COPY\tCopy\n";

TEST(ZRLocalizeObjects, MenusAndSubmenus)
{
    ZRLocalize table;
    ASSERT_TRUE(table.loadTableFromText(kTable).ok());
    auto menu = pf::Menu::menuWithTitle("IDGZ_FILE");
    auto open = menu->addItemWithTitle_action_keyEquivalent("IDGZ_OPEN", "openFolder:", "o");
    open->setToolTip("IDGZ_TIP");
    auto recent = menu->addItemWithTitle_action_keyEquivalent("IDGZ_RECENT", "", "");
    auto sub = pf::Menu::menuWithTitle("IDGZ_RECENT");
    auto clear = sub->addItemWithTitle_action_keyEquivalent("IDGZ_CLEAR", "clearRecent:", "");
    auto plain = sub->addItemWithTitle_action_keyEquivalent("/Users/me/Pictures", "openRecent:", "");
    auto unknown = sub->addItemWithTitle_action_keyEquivalent("IDGZ_NOT_IN_TABLE", "x:", "");
    // The submenu hangs from an item, so it is reached only through the walk from menu; sub is
    // never passed to the table directly.
    menu->setSubmenu_forItem(sub, recent.get());

    table.localizeObjectsRelativeTo(menu.get());
    EXPECT_EQ(menu->title(), "File");
    EXPECT_EQ(open->title(), "Open...");
    EXPECT_EQ(open->toolTip(), "Opens a folder");
    EXPECT_EQ(open->action(), "openFolder:");
    EXPECT_EQ(recent->title(), "Open Recent");
    EXPECT_EQ(sub->title(), "Open Recent");
    EXPECT_EQ(clear->title(), "Clear Menu");
    EXPECT_EQ(plain->title(), "/Users/me/Pictures"); // not an ID: unchanged
    EXPECT_EQ(unknown->title(), "IDGZ_NOT_IN_TABLE"); // never "_NG_" in a menu

    // A second walk changes nothing more.
    table.localizeObjectsRelativeTo(menu.get());
    // "Open..." is no ID, so the translated text must survive a second lookup.
    EXPECT_EQ(open->title(), "Open...");
    // The cast picks the overload; a bare nullptr would fit the menu, view and window versions
    // alike.
    table.localizeObjectsRelativeTo(static_cast<pf::Menu*>(nullptr));
}

TEST(ZRLocalizeObjects, WindowsAndViewTrees)
{
    pf::Application::sharedApplication();
    ZRLocalize table;
    ASSERT_TRUE(table.loadTableFromText(kTable).ok());

    auto window = pf::Window::windowWithContentRect(pf::Rect(0, 0, 300, 200), pf::TitledWindowMask);
    window->setTitle("IDGZ_WINDOW");
    auto content = std::make_shared<pf::View>(pf::Rect(0, 0, 300, 200));
    window->setContentView(content);

    auto ok = std::make_shared<pf::Button>(pf::Rect(10, 10, 80, 24));
    ok->setTitle("IDGZ_OK");
    ok->setToolTip("IDGZ_TIP");
    auto group = std::make_shared<pf::View>(pf::Rect(10, 40, 200, 100));
    auto twoLines = std::make_shared<pf::TextField>(pf::Rect(0, 0, 100, 40));
    twoLines->setStringValue("IDGZ_TWO_LINES");
    auto search = std::make_shared<pf::TextField>(pf::Rect(0, 50, 100, 20));
    search->setPlaceholderString("IDGZ_SEARCH");
    // Typed text and placeholder sit in the same field: the walk must translate the placeholder
    // and leave "holiday" alone.
    search->setStringValue("holiday");
    auto popUp = std::make_shared<pf::PopUpButton>(pf::Rect(100, 0, 100, 24));
    popUp->addItemWithTitle("IDGZ_SMALL");
    popUp->addItemWithTitle("IDGZ_LARGE");
    // The second item is selected before the walk, so its index must stay 1 while the shown title
    // becomes "Large".
    popUp->selectItemAtIndex(1);
    auto contextMenu = pf::Menu::menuWithTitle();
    auto copy = contextMenu->addItemWithTitle_action_keyEquivalent("IDGZ_COPY", "copy:", "");
    // This menu is attached to a nested view, so the walk must look at a view's menu as well as
    // its subviews.
    group->setMenu(contextMenu);
    content->addSubview(ok);
    content->addSubview(group);
    group->addSubview(twoLines);
    group->addSubview(search);
    group->addSubview(popUp);

    table.localizeObjectsRelativeTo(window.get());
    EXPECT_EQ(window->title(), "Preferences");
    EXPECT_EQ(ok->title(), "OK");
    EXPECT_EQ(ok->toolTip(), "Opens a folder");
    EXPECT_EQ(twoLines->stringValue(), "Software\nUpdate");
    EXPECT_EQ(search->placeholderString(), "Search");
    EXPECT_EQ(search->stringValue(), "holiday");
    EXPECT_EQ(popUp->itemAtIndex(0)->title(), "Small");
    EXPECT_EQ(popUp->itemAtIndex(1)->title(), "Large");
    EXPECT_EQ(popUp->indexOfSelectedItem(), 1);
    EXPECT_EQ(popUp->titleOfSelectedItem(), "Large");
    EXPECT_EQ(popUp->title(), "Large");
    EXPECT_EQ(copy->title(), "Copy");
    table.localizeObjectsRelativeTo(static_cast<pf::View*>(nullptr));
    table.localizeObjectsRelativeTo(static_cast<pf::Window*>(nullptr));
}

} // namespace
