// The shell and the browse window as one running program: what the delegate asks of
// the window, the management type, the folder kept over a quit.
#include "InProcessProgram.h"

#include "app/navigation/TevKV3SourceListTableDataSource.h"
#include "app/navigation/TevKV3SourceListTableView.h"
#include "app/navigation/TevSourceList.h"
#include "app/navigation/TevSourceListArea.h"
#include "app/shell/TevSelectModeWindowController.h"
#include "platform/ui/Button.h"
#include "platform/ui/Matrix.h"
#include "sdk/core/ZRLocalize.h"

#include <gtest/gtest.h>
#include "sdk/folderview/FolderView.h"

using lumiotest::InProcessProgram;
using lumiotest::findView;

namespace {

// Clicks the row of the tag in a source-list table, as the user does.
bool clickSourceListRow(ZRBrowsWindowController& w, long tag)
{
    TevSourceListArea* area = w.sourceListArea();
    if (!area)
        return false;
    // Table and data source come from the same area, so the index looked up in the data source is
    // the row to select in the table.
    auto table = area->sourceListRecentActionTable();
    const long row = area->sourceListRecentActionDataSource()->indexOfItemWithTag(tag);
    if (!table || row < 0)
        return false;
    // Passing false for extending makes this row replace the earlier selection, as a plain click
    // would.
    table->selectRowIndexes_byExtendingSelection({row}, false);
    InProcessProgram::spin(0.1);
    // The tag is read back from the window after the spin, so true means the selection took
    // effect, not merely that the row was found.
    return w.sourceListArea()->sourceListSelectedItemTag() == tag;
}

} // namespace

TEST(ProgramWiring, TheDelegateAnswersTheFunctionTheWindowShows)
{
    InProcessProgram program({.pictures = 2});
    // The values are carried out of the lambda and checked after the run. An ASSERT inside leaves
    // just the lambda, so the starting values must make the later checks fail: with switched still
    // false, the test stops before during is compared.
    int before = 0, during = 0;
    bool switched = false;
    program.run([&](InProcessProgram& p) {
        ASSERT_TRUE(p.waitForThumbnails(2));
        before = p.app().getCurrentPluginType();
        // Tools > Backup makes the backup function current.
        ASSERT_TRUE(p.performMenuItem(373));
        // The menu command may take effect later, so the event loop turns until the window reports
        // type 37 or the limit of 20 runs out. The delegate is asked right after, while the
        // program still runs.
        switched = p.spinUntil([&] { return p.window()->curPluginInfo().pluginType == 37; }, 20);
        during = p.app().getCurrentPluginType();
    });
    EXPECT_TRUE(program.quitCompleted());
    EXPECT_EQ(before, 3);
    ASSERT_TRUE(switched);
    EXPECT_EQ(during, 37);
}

TEST(ProgramWiring, TheFirstRunGuidesManagementTypeReachesTheSourceList)
{
    // With launchedBefore false the launch brings up the guide and the consent window. Both
    // answers are registered before run, because the windows appear during it.
    InProcessProgram program({.pictures = 1, .launchedBefore = false});
    // Own settings, library management, then OK; then the consent window.
    program.modal().answer("SelectModeWindow", pf::kModalResponseContinue, [](pf::ModalWindow& w) {
        auto* window = dynamic_cast<pf::Window*>(&w);
        ASSERT_NE(window, nullptr);
        auto* guide = dynamic_cast<TevSelectModeWindowController*>(window->delegate());
        ASSERT_NE(guide, nullptr);
        guide->customButton()->performClick();
        // The tag of the chosen cell is the value followed through the test: 2 here must come out
        // as the stored setting and as the selected tab.
        auto cell = guide->managementTypeMatrix()->cellWithTag(2);
        ASSERT_TRUE(cell);
        cell->performClick();
        guide->okButton()->performClick();
    });
    program.modal().answer("AskSendInfoWindow", 1);
    long tab = 0, stored = 0;
    program.run([&](InProcessProgram& p) {
        tab = p.window()->sourceListSelectedTab();
        stored = pf::UserDefaults::standardUserDefaults().integerForKey("TevUDManagementType");
    });
    // The vector comparison also fixes the order: the guide comes first, then the consent window,
    // and no other launch window is recorded.
    EXPECT_EQ(program.launchWindows(), (std::vector<std::string>{"first-run guide", "consent window"}));
    EXPECT_EQ(stored, 2);
    EXPECT_EQ(tab, 2);
}

TEST(ProgramWiring, TheManagementTypeIsTheSourceListsTabAndComesBackAtTheNextStart)
{
    struct Case {
        long tab;
        bool newFolderOffered;
    };
    // Each case starts on the opposite tab, so the click has something to change: for tab 2 the
    // setting is 1, for tab 1 it is 2.
    for (const Case& k : {Case{2, false}, Case{1, true}}) {
        SCOPED_TRACE(k.tab);
        {
            InProcessProgram program({.pictures = 1,
                                      .settings = {{"TevUDManagementType", pf::Value(k.tab == 1 ? 2 : 1)},
                                                   {"TevUDHideChangeLibraryToFolderMessage", pf::Value(true)},
                                                   {"TevUDHideChangeFolderToLibraryMessage", pf::Value(true)}}});
            // Starts as the opposite of the expected answer, so leaving the lambda early cannot
            // pass the check below.
            bool newFolder = !k.newFolderOffered;
            program.run([&](InProcessProgram& p) {
                ASSERT_EQ(p.window()->sourceListSelectedTab(), k.tab == 1 ? 2 : 1);
                // The tab header's button switches to the other management type.
                auto& button = p.window()->sourceListArea()->sourceListInactiveTabHeaderButton();
                ASSERT_TRUE(button);
                button->performClick();
                InProcessProgram::spin(0.1);
                ASSERT_EQ(p.window()->sourceListSelectedTab(), k.tab);
                newFolder = p.isMenuItemEnabled(804);
            });
            EXPECT_TRUE(program.quitCompleted());
            EXPECT_EQ(newFolder, k.newFolderOffered) << "New Folder follows the tab";
            EXPECT_EQ(pf::UserDefaults::standardUserDefaults().integerForKey("TevUDManagementType"), k.tab);
        }
        // The first program's scope has ended here. These settings name no management type, so the
        // tab has to come from the value the first run left in the user defaults.
        InProcessProgram again({.pictures = 1, .folderTab = false});
        // Zero is neither tab, so a run that never reads the window fails.
        long restored = 0;
        again.run([&](InProcessProgram& p) { restored = p.window()->sourceListSelectedTab(); });
        EXPECT_EQ(restored, k.tab);
    }
}

TEST(ProgramWiring, ALibraryRowShowsItsPageAndTheQuitKeepsTheFolder)
{
    InProcessProgram program({.pictures = 2});
    std::string pageClass, treeFolder, afterPage, back;
    program.run([&](InProcessProgram& p) {
        ASSERT_TRUE(p.waitForThumbnails(2));
        // Window and folder tree agree at the start; the library page then separates them,
        // emptying the window's path while the tree keeps its own.
        ASSERT_EQ(p.window()->lastSelectedPath(), p.picturesFolder());
        ASSERT_EQ(p.window()->bwcFolderView()->getSelectedPath(), p.picturesFolder());
        // Favourites shows its own page, with no favourite yet the guide; the folder tree keeps its folder.
        ASSERT_TRUE(clickSourceListRow(*p.window(), kTevSourceListTagFavorite));
        // Without a page the name stays empty and the class check fails instead of a null pointer
        // being followed.
        if (auto page = p.window()->browseExtension())
            pageClass = page->className();
        treeFolder = p.window()->bwcFolderView()->getSelectedPath();
        afterPage = p.window()->lastSelectedPath();
        // The folder tree's folder shows its thumbnails again.
        p.window()->bwcFolderView()->singleClick(p.window());
        InProcessProgram::spin(0.1);
        p.waitForThumbnails(2);
        back = p.window()->lastSelectedPath();
        // The quit happens on the library page.
        ASSERT_TRUE(clickSourceListRow(*p.window(), kTevSourceListTagFavorite));
    });
    EXPECT_TRUE(program.quitCompleted());
    EXPECT_EQ(pageClass, "TevBrowseExtensionGuide");
    EXPECT_EQ(treeFolder, program.picturesFolder());
    EXPECT_EQ(afterPage, "") << "a library page is no folder";
    EXPECT_EQ(back, program.picturesFolder());
    // At the quit the window shows a library page, whose path is empty, yet the stored path must
    // still be the pictures folder.
    EXPECT_EQ(pf::UserDefaults::standardUserDefaults().stringForKey("zrBWOpenDirPathKey"), program.picturesFolder());
}
