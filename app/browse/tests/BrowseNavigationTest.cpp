// The browse window's navigation on real folders and a real catalogue: the
// history commands, new folder, virtual folders shown as thumbnails.
#include "app/browse/tests/BrowseTestSupport.h"

#include "app/browse/ZRSelectionBoxController.h"
#include "app/navigation/TevBrowseExtension.h"
#include "app/navigation/TevDirectoryStack.h"
#include "app/navigation/TevSourceList.h"
#include "app/navigation/TevSourceListArea.h"
#include "app/navigation/ZRTreeViewController.h"
#include "app/navigation/ZRNavigationContainerViews.h"
#include "app/navigation/ZRVirtualFolderView.h"
#include "platform/NotificationCenter.h"
#include "platform/testing/ModalScript.h"
#include "platform/ui/Alert.h"
#include "platform/ui/MenuItem.h"
#include "platform/ui/TextField.h"
#include "sdk/catalogue/ITevDB4FileDBMgr.h"
#include "sdk/catalogue/TevDatabase.h"
#include "sdk/catalogue/ZRDBVirtualFolder.h"
#include "sdk/imaging/FileSave.h"
#include "sdk/imaging/ZRBitmap.h"
#include "sdk/thumbnails/TevKV3Thumbnail.h"
#include "sdk/ui/TevSourceListHeaderPlateView.h"
#include "sdk/ui/ZRShortcutView.h"
#include "sdk/thumbnails/TevKV3ThumbnailDataSourceDBFileRecord.h"
#include "sdk/thumbnails/TevKV3ThumbnailDataSourceDirectory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

using browsetest::BrowseFixture;
using browsetest::spinUntil;
namespace fs = std::filesystem;

namespace {

// Expected titles and messages are looked up by identifier instead of being spelled out, so the
// checks that use them do not depend on the language the tests run in.
std::string text(const char* id) { return ZRLocalize::getLocalizeObject()->getLocalizedString(id); }

// Writes a plain 64 by 48 picture with three 8-bit channels. The save call reports success as 0,
// which becomes true here; a bitmap that could not be created gives false.
bool writeJPEG(const std::string& path) {
    auto bmp = ZRBitmap::create(64, 48, 3, 8);
    if (!bmp) return false;
    // Sets 64 * 3 = 192 bytes in each of the 48 rows. Each row is reached through row(y), so
    // nothing here assumes that rows lie next to each other in memory.
    for (int y = 0; y < 48; ++y) std::fill(bmp->row(y), bmp->row(y) + 64 * 3, std::uint8_t(90));
    FileSave saver;
    return saver.saveAsJPEG_atPath_quality_atomically(bmp, path, 0.9f, false) == 0;
}

// A browse view that answers nothing: only its presence matters here.
class SilentView : public TevBrowseExtension {
public:
    std::string className() const override { return "SilentView"; }
    bool show() override { return true; }
    bool hide() override { return true; }
};

// Gives each test its own catalogue and three picture folders: a holds two files, b one and c
// three. The counts differ so that waiting for a number of thumbnails also tells which folder
// arrived. A test calls open() first, since shownNames(), validate() and choose() all use window_
// without checking it.
class BrowseNavigation : public BrowseFixture {
protected:
    void SetUp() override {
        BrowseFixture::SetUp();
        auto st = TevDatabase::initializeLibrary(tempDir() + "/catalogue");
        ASSERT_TRUE(st.ok()) << st.errorMessage();
        // canonical() resolves symbolic links in the temporary path. The tests compare paths as
        // plain strings, so root_ has to be in one settled form.
        root_ = fs::canonical(tempDir()).string() + "/pictures";
        for (const char* f : {"a", "b", "c"}) fs::create_directories(root_ + "/" + f);
        for (const char* p : {"a/1.jpg", "a/2.jpg", "b/3.jpg", "c/4.jpg", "c/5.jpg", "c/6.jpg"})
            ASSERT_TRUE(writeJPEG(root_ + "/" + p)) << p;
    }
    // Runs even when SetUp stopped at a failed assertion, hence the test for a null window_. The
    // window is closed and dropped before the catalogue is released. The virtual folders are
    // reached through static functions and outlive the fixture, so their paths are removed to keep
    // them out of the next test.
    void TearDown() override {
        if (window_) window_->close();
        window_.reset();
        for (auto& f : ZRDBVirtualFolder::allVirtualFolders()) f->removeAllPaths();
        TevDatabase::releaseLibrary();
        BrowseFixture::TearDown();
    }
    ZRBrowsWindowController& open(const std::string& folder) {
        // The start folder is stored before the window is made, so it is in place by the time
        // startBrowseFunction() runs.
        defaults().setObject_forKey(pf::Value(folder), "zrBWOpenDirPathKey");
        window_ = makeWindow();
        window_->showWindow(nullptr);
        window_->startBrowseFunction();
        // The reference stays valid until TearDown or another open() replaces window_.
        return *window_;
    }
    // The first view's file names once it has finished loading.
    std::vector<std::string> shownNames(std::size_t expected) {
        auto first = window_->firstThumbnailView();
        EXPECT_TRUE(first);
        std::vector<std::string> names;
        // EXPECT_TRUE records a missing view but does not stop the function, so this return keeps
        // the null pointer from being used below.
        if (!first) return names;
        // Both conditions are needed: the count alone could be reached while loading still runs,
        // and an idle view could still hold the previous folder. On a timeout the message shows
        // the count actually reached.
        EXPECT_TRUE(spinUntil([&] { return !first->isLoading() && first->numberOfThumbnailsIgnoreFilter(true) == expected; }))
            << first->numberOfThumbnailsIgnoreFilter(true);
        for (const auto& t : first->thumbnailsIgnoreFilter(true)) names.push_back(t->fileName());
        // Sorted so that the expected lists can be written by name, whatever order the view uses.
        std::sort(names.begin(), names.end());
        return names;
    }
    bool validate(ZRBrowseCommandTag tag) {
        pf::MenuItem item("x", "doPluginToolButton:");
        item.setTag(tag);
        // A window that gives no answer counts as disabled here, so EXPECT_TRUE on the result
        // needs an explicit yes.
        return window_->validateMenuItem(item).value_or(false);
    }
    // A menu item with the tag, as the menu sends it.
    void choose(ZRBrowseCommandTag tag) {
        pf::MenuItem item("x", "doPluginToolButton:");
        item.setTag(tag);
        // The tag argument is 0, so the command can only be found from the sender's own tag. The
        // history test also covers the reverse, a null sender with the tag passed as the argument.
        window_->doPluginToolButton_tag(&item, 0);
    }
    // Inserts one record per path and commits them together at the end. Objects from
    // TevDB4_CreateInstance are released by hand, each record within its own turn of the loop. A
    // failed ASSERT leaves only this helper, not the test that called it.
    void addToCatalogue(const std::vector<std::string>& paths) {
        ITevDB4FileDBMgr* files = nullptr;
        ASSERT_EQ(TevDB4_CreateInstance(IID_ITevDB4FileDBMgr, &files), kTevDB4_OK);
        for (const auto& p : paths) {
            ITevDB4FileDBRecord* rec = nullptr;
            ASSERT_EQ(TevDB4_CreateInstance(IID_ITevDB4FileDBRecord, &rec), kTevDB4_OK);
            rec->SetFilePath(p);
            rec->SetFileName(fs::path(p).filename().string());
            std::uint64_t id = 0;
            EXPECT_EQ(files->InsertFileRecord(rec, &id), kTevDB4_OK);
            rec->Release();
        }
        EXPECT_EQ(files->Commit(kTevDB4CommitAll), kTevDB4_OK);
        files->Release();
    }
    // The cast gives null when a plain folder is on top, which makes the result false. Virtual
    // folders are compared by pointer, so another folder object with the same files would not
    // match.
    bool topIsVirtualFolder(const std::shared_ptr<ZRDBVirtualFolder>& f) {
        auto ds = std::dynamic_pointer_cast<TevKV3ThumbnailDataSourceDBFileRecord>(window_->currentThumbnailDataSource());
        return ds && ds->virtualFolder() == f;
    }

    std::string root_;
    std::shared_ptr<ZRBrowsWindowController> window_;
};

} // namespace

TEST_F(BrowseNavigation, BackAndForwardCommandsWalkTheFoldersShown) {
    auto& w = open(root_ + "/a");
    ASSERT_TRUE(w.goToDirectory(root_ + "/a"));
    EXPECT_EQ(shownNames(2), (std::vector<std::string>{"1.jpg", "2.jpg"}));
    ASSERT_TRUE(w.goToDirectory(root_ + "/b"));
    ASSERT_TRUE(w.goToDirectory(root_ + "/c"));
    EXPECT_EQ(shownNames(3).size(), 3u);
    // The history now reads a, b, c with c current: 2202 steps back and is on, 2203 steps forward
    // and has nowhere to go.
    EXPECT_TRUE(validate(2202));
    EXPECT_FALSE(validate(2203));

    choose(2202);
    EXPECT_EQ(w.lastSelectedPath(), root_ + "/b");
    EXPECT_EQ(shownNames(1), std::vector<std::string>{"3.jpg"});
    EXPECT_TRUE(validate(2203));
    choose(2202);
    EXPECT_EQ(w.lastSelectedPath(), root_ + "/a");
    EXPECT_EQ(shownNames(2), (std::vector<std::string>{"1.jpg", "2.jpg"}));
    // At a there is nothing earlier, although the window was opened on a and then sent to a once
    // more: the repeated visit left no extra step behind.
    EXPECT_FALSE(validate(2202));
    // The folder tree has to follow the history as well, not just the thumbnails.
    EXPECT_EQ(w.bwcFolderView()->getSelectedPath(), root_ + "/a");

    // The tag given with no sender, as the tool strip sends it.
    w.doPluginToolButton_tag(nullptr, 2203);
    EXPECT_EQ(w.lastSelectedPath(), root_ + "/b");
    EXPECT_EQ(shownNames(1), std::vector<std::string>{"3.jpg"});
    // Going back did not add entries of its own: one step forward remains.
    EXPECT_TRUE(validate(2203));
    // With b current in a, b, c there is one step on either side, so both commands are on.
    EXPECT_TRUE(validate(2202));
}

// Each case brings about one condition that must switch the back command off, then takes it away
// again. Checking after the undo shows that this condition alone was the cause, and it leaves the
// window ready for the next case.
TEST_F(BrowseNavigation, HistoryCommandsAreOffUnlessFolderThumbnailsAreShown) {
    auto& w = open(root_ + "/a");
    ASSERT_TRUE(w.goToDirectory(root_ + "/a"));
    ASSERT_TRUE(w.goToDirectory(root_ + "/b"));
    // Without a step to go back to, the command would be off anyway and the cases below would
    // prove nothing.
    ASSERT_TRUE(validate(2202));

    struct Case {
        const char* what;
        std::function<void()> apply, undo;
    };
    const std::vector<Case> cases = {
        {"a browse view shown", [&] { w.setBrowseExtension(std::make_shared<SilentView>()); },
         [&] { w.setBrowseExtension(nullptr); }},
        {"the image view", [&] { w.setBrowsMode(2); }, [&] { w.setBrowsMode(1); }},
        {"the library tab", [&] { w.setSourceListSelectedTab(2); }, [&] { w.setSourceListSelectedTab(1); }},
        {"another function", [&] { auto i = w.curPluginInfo(); i.pluginType = 34; w.setCurPluginInfo(i); },
         [&] { auto i = w.curPluginInfo(); i.pluginType = 3; w.setCurPluginInfo(i); }},
    };
    for (const auto& c : cases) {
        c.apply();
        EXPECT_FALSE(validate(2202)) << c.what;
        c.undo();
        EXPECT_TRUE(validate(2202)) << c.what;
    }
}

TEST_F(BrowseNavigation, NewFolderAndFirstDeviceCommands) {
    auto& w = open(root_ + "/a");
    ASSERT_TRUE(w.goToDirectory(root_ + "/b"));
    EXPECT_TRUE(validate(804));
    // Supplies the name directly, so the command can run through without anyone typing one.
    w.treeViewController()->setNewFolderNameProvider([](const std::string&) { return std::string("fresh"); });
    choose(804);
    EXPECT_TRUE(fs::is_directory(root_ + "/b/fresh"));
    // The new folder is created inside b, the folder shown, and becomes the selection both in the
    // tree and in the window.
    EXPECT_EQ(w.bwcFolderView()->getSelectedPath(), root_ + "/b/fresh");
    EXPECT_EQ(w.lastSelectedPath(), root_ + "/b/fresh");

    // Tab 2 is the library, where both folder commands must be off; returning to tab 1 has to
    // bring 804 back.
    w.setSourceListSelectedTab(2);
    EXPECT_FALSE(validate(804));
    EXPECT_FALSE(validate(805));
    w.setSourceListSelectedTab(1);
    EXPECT_TRUE(validate(804));

    // No removable volume in the test's namespace: nothing to select.
    ASSERT_EQ(w.sourceListController()->deviceCount(), 0);
    EXPECT_FALSE(validate(320));
    // choose() does not consult validate(), so this runs the disabled command itself and shows
    // that it leaves the selection alone.
    choose(320);
    EXPECT_EQ(w.lastSelectedPath(), root_ + "/b/fresh");
}

TEST_F(BrowseNavigation, VirtualFoldersShowTheirCatalogueFiles) {
    // One file from a and two from c, so no single folder on disk shows the same set.
    const std::vector<std::string> imported = {root_ + "/a/1.jpg", root_ + "/c/4.jpg", root_ + "/c/6.jpg"};
    addToCatalogue(imported);
    auto& w = open(root_ + "/b");
    ASSERT_TRUE(w.goToDirectory(root_ + "/b"));
    EXPECT_EQ(shownNames(1), std::vector<std::string>{"3.jpg"});
    for (const auto& p : imported) ASSERT_TRUE(ZRDBVirtualFolder::lastImport()->addPath(p));
    pf::NotificationCenter::defaultCenter().postNotificationName_object(ZRVirtualFolderDataSource::kShowLastImport, nullptr);

    ASSERT_TRUE(w.goToVirtualFolder(4));
    EXPECT_TRUE(topIsVirtualFolder(ZRDBVirtualFolder::lastImport()));
    // The names matter here, not just the count, because folder c also holds three pictures.
    EXPECT_EQ(shownNames(3), (std::vector<std::string>{"1.jpg", "4.jpg", "6.jpg"}));
    EXPECT_EQ(w.addressField()->stringValue(), text("IDGZ_KL2_LAST_IMPORT_FILES"));
    EXPECT_FALSE(w.addressField()->isEditable());
    // A virtual folder has no path on disk, so the selected path is empty and the address field
    // shows a title that cannot be edited.
    EXPECT_TRUE(w.lastSelectedPath().empty());
    EXPECT_FALSE(w.firstThumbnailView()->canExchangeThumbnails());
    // The visit is recorded in the shared history with type 4, the same number that was passed to
    // goToVirtualFolder(). This entry is what the forward command returns to below.
    EXPECT_EQ(TevDirectoryStack::sharedStack()->currentItem()->itemType(), 4);

    // Back to the folder, then forward to the virtual folder through the history.
    ASSERT_TRUE(validate(2202));
    // Stepping back must undo everything the virtual folder changed: b's single picture returns,
    // and the address field is editable again with the path in it.
    choose(2202);
    EXPECT_EQ(shownNames(1), std::vector<std::string>{"3.jpg"});
    EXPECT_TRUE(w.addressField()->isEditable());
    EXPECT_EQ(w.addressField()->stringValue(), root_ + "/b");
    choose(2203);
    // A count of three would also fit folder c, so the source itself is checked first.
    EXPECT_TRUE(topIsVirtualFolder(ZRDBVirtualFolder::lastImport()));
    EXPECT_EQ(shownNames(3).size(), 3u);
}

TEST_F(BrowseNavigation, EmptyOrUnmadeVirtualFoldersLeaveTheDocumentAreaEmpty) {
    addToCatalogue({root_ + "/a/2.jpg"});
    auto& w = open(root_ + "/b");
    ASSERT_TRUE(w.goToDirectory(root_ + "/b"));
    EXPECT_EQ(shownNames(1).size(), 1u);

    // Selection A holds a file, but the boxes were never made: nothing is pushed.
    ASSERT_TRUE(ZRDBVirtualFolder::selectionA()->addPath(root_ + "/a/2.jpg"));
    // Calls the selection handler directly, so no row for selection A has to be visible in the
    // source list.
    w.zrActionVirtualFolderSelectedChanged(ZRDBVirtualFolder::selectionA());
    // The source for b is gone as well: the handler empties the stack even when it has nothing to
    // put there.
    EXPECT_TRUE(w.thumbsDataSourceArray().empty());
    EXPECT_EQ(w.addressField()->stringValue(), text("IDGZ_KV2_SELECTION_A"));
    // The history and the title move on to selection A although no thumbnails are shown.
    EXPECT_EQ(TevDirectoryStack::sharedStack()->currentItem()->itemType(), 2);

    // An empty last search result.
    w.zrActionVirtualFolderSelectedChanged(ZRDBVirtualFolder::lastSearchResult());
    EXPECT_TRUE(w.thumbsDataSourceArray().empty());
    EXPECT_EQ(w.addressField()->stringValue(), text("IDGZ_KV2_FIND_RESULT"));

    // Once the boxes exist and box A holds the file, it is shown; the box's row comes with it.
    ASSERT_TRUE(w.selectionBoxController());
    // Removes the path added by hand, so that the box has to put the file in by itself.
    ZRDBVirtualFolder::selectionA()->removeAllPaths();
    EXPECT_EQ(w.selectionBoxController()->addFiles_from_to({root_ + "/a/2.jpg"}, nullptr, 1).size(), 1u);
    EXPECT_TRUE(w.sourceListController()->isVisibleItemTag(10));
    // The same call that showed nothing earlier now pushes a source, because the box exists and
    // holds the file.
    w.zrActionVirtualFolderSelectedChanged(ZRDBVirtualFolder::selectionA());
    EXPECT_TRUE(topIsVirtualFolder(ZRDBVirtualFolder::selectionA()));
    EXPECT_EQ(shownNames(1), std::vector<std::string>{"2.jpg"});
}

// Checks the stacking order first, then folds and unfolds the plate, then enlarges the window. The
// heights measured before folding are the reference for every later step, so nothing may resize
// the views before they are taken.
TEST_F(BrowseNavigation, TheShortcutPlateFoldsTheShortcutsUnderTheSourceList) {
    auto& w = open(root_ + "/a");
    auto* parent = w.folderTreeParentView();
    ASSERT_TRUE(parent);
    auto* shortcuts = static_cast<pf::View*>(w.shortcutView());
    auto column = w.sourceListArea()->treeView();
    auto plate = std::dynamic_pointer_cast<TevSourceListHeaderPlateView>(parent->expandView);
    ASSERT_TRUE(plate);
    EXPECT_EQ(shortcuts->superview(), parent);
    EXPECT_EQ(column->superview(), parent);
    EXPECT_EQ(plate->title(), text("IDGZ_NAV_SHORTCUTS"));
    // Bottom to top: the shortcuts, their plate, the source-list column, up to 20 points below the top.
    EXPECT_LT(shortcuts->frame().maxY(), plate->frame().minY());
    EXPECT_LE(plate->frame().maxY(), column->frame().minY());
    EXPECT_DOUBLE_EQ(column->frame().maxY(), parent->bounds().height() - 20);
    const double expandedHeight = column->frame().height();
    const double shortcutHeight = shortcuts->frame().height();

    plate->setExpandedPlate(false);
    // Folding takes the shortcuts out of the parent view instead of merely hiding them, and the
    // plate drops to the bottom edge. The column gains the freed space: shortcuts 100 points high
    // would make it 117 taller.
    EXPECT_EQ(shortcuts->superview(), nullptr);
    EXPECT_DOUBLE_EQ(plate->frame().minY(), 0);
    // The shortcuts with their paddings (4 below, 9 above) and the 4 below their controls.
    EXPECT_DOUBLE_EQ(column->frame().height(), expandedHeight + shortcutHeight + 4 + 9 + 4);
    // Unfolding has to restore the very same heights, so a fold and unfold leaves no drift.
    plate->setExpandedPlate(true);
    EXPECT_EQ(shortcuts->superview(), parent);
    EXPECT_DOUBLE_EQ(shortcuts->frame().height(), shortcutHeight);
    EXPECT_DOUBLE_EQ(column->frame().height(), expandedHeight);
    // The window grows: the column takes the height, the shortcuts keep theirs.
    pf::Rect f = w.window()->frame();
    w.window()->setFrame(pf::Rect{f.origin.x, f.origin.y, f.width(), f.height() + 100});
    EXPECT_DOUBLE_EQ(shortcuts->frame().height(), shortcutHeight);
    EXPECT_DOUBLE_EQ(column->frame().height(), expandedHeight + 100);
}

TEST_F(BrowseNavigation, ReturnInTheAddressFieldGoesToTheFolderTyped) {
    auto& w = open(root_ + "/a");
    ASSERT_TRUE(w.goToDirectory(root_ + "/a"));
    auto* field = w.addressField();
    ASSERT_TRUE(field->isEditable());
    // Sets the text and then ends editing with the Return movement, which is how a typed path
    // reaches the window.
    field->setStringValue(root_ + "/c");
    field->endEditingWithMovement(pf::ReturnTextMovement);
    EXPECT_EQ(w.lastSelectedPath(), root_ + "/c");
    EXPECT_EQ(shownNames(3), (std::vector<std::string>{"4.jpg", "5.jpg", "6.jpg"}));
    // Nothing there: the user is told and the folder shown stays.
    pf::testing::ModalScript script;
    // The answer is queued before editing ends, because the alert is modal and has to be dealt
    // with while endEditingWithMovement() is still running.
    script.answer("alert:" + text("IDGM_FOLDER_NOT_FOUND"), pf::kModalResponseStop,
                  [](pf::ModalWindow& win) { pf::Alert::forWindow(win)->pressButtonAtIndex(0); });
    field->setStringValue(root_ + "/nowhere");
    field->endEditingWithMovement(pf::ReturnTextMovement);
    // A consumed script proves that the alert really appeared; an unchanged folder alone would
    // not.
    EXPECT_TRUE(script.isFullyConsumed());
    EXPECT_EQ(w.lastSelectedPath(), root_ + "/c");
}
