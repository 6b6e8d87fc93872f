// Import from a folder in the running window on a catalogue on disk: File > Import from
// Folder on the library tab scans the chosen folder into the library, the importing
// and last-import rows follow the imports that start and end.
#include "app/browse/tests/LibraryPagesTestSupport.h"

#include "app/browse/tests/BrowseEvents.h"
#include "app/browse/tests/BrowseLabelLooks.h"
#include "app/browse/tests/BrowsePluginTestSupport.h"
#include "app/navigation/TevSelectSNSWindowController.h"
#include "platform/ui/Cell.h"
#include "platform/ui/PopUpButton.h"
#include "sdk/imaging/ZRExifInfo.h"
#include "sdk/shellparts/TevAsyncNotifyWindowController.h"
#include "sdk/ui/ZRSkin.h"
#include "sdk/ui/ZRAlertDialogController.h"

#include "app/navigation/TevBrowseExtensionImporting.h"
#include "app/navigation/TevKV3SourceListTableDataSource.h"
#include "app/navigation/TevSourceListArea.h"
#include "app/navigation/TevSourceListCells.h"
#include "app/browse/ZRBrowsFunctionHost.h"
#include "platform/Bundle.h"
#include "platform/Folders.h"
#include "platform/testing/ModalScript.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Button.h"
#include "platform/ui/ProgressIndicator.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MenuItem.h"
#include "platform/ui/SavePanel.h"
#include "sdk/catalogue/ITevDB4AlbumDBMgr.h"
#include "sdk/catalogue/TevDatabase.h"
#include "sdk/catalogue/TevKV3ImportOperation.h"
#include "sdk/core/ZRFormatString.h"
#include "sdk/operations/TevOperationQueue.h"

#include <sys/stat.h>
#include <thread>

namespace fs = std::filesystem;
using browsetest::spinUntil;

namespace {

// Runs imports against a browse window, a catalogue on disk and the shared operation queue. SetUp
// makes a small source tree and sets the library folder as the destination preference. A test then
// opens the window and starts an import through the menu command, importFromFolder() or an
// operation put on the queue, or only posts the start and end notices. Results are read from the
// source list rows, the selected tag, the catalogue and the files on disk. The queue is shared
// state, so SetUp makes it accept and announce operations again before a test uses it.
class LibraryImportFromFolder : public librarytest::LibraryPages {
protected:
    void SetUp() override {
        LibraryPages::SetUp();
        // A fatal assertion in the base SetUp returns only from that function, so the failure has
        // to be checked here before the rest relies on its set-up.
        if (HasFatalFailure()) return;
        // A window closed before leaves the shared queue silent.
        TevOperationQueue::sharedQueue()->setDontNotify(false);
        TevOperationQueue::sharedQueue()->setDontAccept(false);
        source_ = tempDir() + "/card-copy/Trip";
        library_ = tempDir() + "/library";
        // Creates source_ as the parent of Day2 as well. library_ is only a path at this point:
        // nothing here creates it, so a test can tell an import that copied from one that did not.
        fs::create_directories(source_ + "/Day2");
        // Static, so the bitmap is made once and reused by later tests. The three files hold the
        // same picture and differ only in path, and the one in Day2 shows whether sub-folders were
        // included.
        static auto bmp = ZRBitmap::create(32, 24, 3, 8);
        FileSave saver;
        for (const char* name : {"/a.jpg", "/b.jpg", "/Day2/c.jpg"})
            ASSERT_EQ(saver.saveAsJPEG_atPath_quality_atomically(bmp, source_ + name, 0.9f, false), 0);
        defaults().setObject_forKey(pf::Value(library_), ZRBrowsWindowController::kImportDestinationKey);
    }
    // Finds the item by its localized title in the File submenu. It reads window_, so open() must
    // have run, and it gives null when the submenu is missing.
    pf::MenuItemRef fileItem(const char* textID) {
        pf::Menu* file = window_->mainMenuSubmenu(ZRBrowsMainMenu::file);
        return file ? file->itemWithTitle(ZRLocalize::getLocalizeObject()->getLocalizedString(textID)) : nullptr;
    }
    // Looked up afresh on each call, because the importing row comes and goes with the imports. A
    // null result is how the tests see that a row is gone.
    TevKV3SourceListTableDataSourceItemRef row(long tag) {
        return window_->sourceListArea()->sourceListRecentActionDataSource()->itemWithTag(tag);
    }
    // Gives 0 when nothing is selected, so a wait for a certain tag can poll it without a null
    // check.
    long selectedTag() {
        auto item = list().selectedItem();
        return item ? item->tag() : 0;
    }
    // The files of the library folder (below its date folders).
    std::vector<std::string> libraryFiles() {
        std::vector<std::string> out;
        std::error_code ec;
        // With the error code, a library folder that does not exist gives the end iterator instead
        // of an exception. The loop is then skipped and the result is empty, which the test
        // without copying relies on.
        for (auto it = fs::recursive_directory_iterator(library_, ec); it != fs::recursive_directory_iterator(); ++it)
            if (it->is_regular_file()) out.push_back(it->path().string());
        // Directory iteration has no defined order, so sorting makes the result the same from run
        // to run.
        std::sort(out.begin(), out.end());
        return out;
    }
    // Sends an import notice with the shared queue as its sender but without queueing anything, so
    // the rows can be tested without a running import. A null op leaves the info dictionary empty.
    void post(const char* name, const pf::OperationRef& op) {
        pf::Dictionary info;
        if (op) info[kTevImportNotificationOperationKey] = pf::Value(pf::ObjectRef(op));
        pf::NotificationCenter::defaultCenter().postNotification(
            pf::Notification(name, TevOperationQueue::sharedQueue().get(), std::move(info)));
    }
    // Makes an operation for an end notice: it has a tag but no items and no destination, so
    // start() has no file to copy. The failure is set by hand afterwards.
    static std::shared_ptr<TevKV3ImportOperation> endedImport(long tag, bool failed) {
        auto op = std::make_shared<TevKV3ImportOperation>();
        op->setTag(tag);
        op->start();
        if (failed) op->setFirstError(pf::Error{EIO, "import: the copy differs from the original"});
        return op;
    }
    std::string source_, library_;
};

// The menu's command on the library tab: the chooser with the accessory, then the
// scan import on the shared queue copies the tree into date folders with an album per
// folder and ends on the last import.
TEST_F(LibraryImportFromFolder, TheFileMenuImportsAChosenFolderIntoTheLibrary) {
    auto& w = open(0);
    w.setSourceListSelectedTab(2);
    // Both settings are written before the command runs, because the chooser's check boxes are
    // expected to show them.
    defaults().setBool_forKey(true, ZRBrowsWindowController::kImportCopyFilesKey);
    defaults().setBool_forKey(true, ZRBrowsWindowController::kImportIncludeSubDirKey);
    auto item = fileItem("IDGZ_IMPORT_FROM_FOLDER");
    ASSERT_NE(item, nullptr);
    ASSERT_TRUE(w.mainMenuSubmenu(ZRBrowsMainMenu::file)->validateItem(*item));

    // The answer must be registered before performAction(). The chooser is modal, so it is
    // answered while that call runs, and the script can be checked as consumed right after it
    // returns.
    pf::testing::ModalScript script;
    std::map<std::string, bool> boxes; // title: on
    script.answer("openPanel", pf::kModalResponseStop, [&](pf::ModalWindow& m) {
        auto* panel = pf::SavePanel::forWindow(m);
        // A std::function, because the walk calls itself for the subviews. Hidden buttons are left
        // out, and the whole map is compared later, so an extra visible button in the accessory
        // would fail the test as well.
        std::function<void(const pf::View&)> walk = [&](const pf::View& v) {
            if (auto* b = dynamic_cast<const pf::Button*>(&v); b && !b->isHidden()) boxes[b->title()] = b->state() == pf::OnState;
            for (const auto& sub : v.subviews()) walk(*sub);
        };
        if (panel->accessoryView()) walk(*panel->accessoryView());
        panel->choosePaths({source_});
    });
    ASSERT_TRUE(item->performAction());
    EXPECT_TRUE(script.isFullyConsumed());
    auto text = [](const char* id) { return ZRLocalize::getLocalizeObject()->getLocalizedString(id); };
    EXPECT_EQ(boxes, (std::map<std::string, bool>{{text("IDGZ_KL3_IMPORT_INCLUDE_SUBFOLDERS"), true},
                                                   {text("IDGZ_KL3_IMPORT_COPY_FILES"), true}}))
        << "both boxes show their settings";

    // Waits for both effects of a clean end, the jump to the last import and the removal of the
    // importing row, so the checks below do not run in between.
    ASSERT_TRUE(spinUntil([&] { return selectedTag() == kTevSourceListTagLastImport && !row(kTevSourceListTagImporting); }, 60))
        << "selected " << selectedTag();
    // Three files are expected because sub-folders are on: a.jpg and b.jpg from the top and c.jpg
    // from Day2.
    const auto files = libraryFiles();
    ASSERT_EQ(files.size(), 3u);
    for (const auto& f : files) {
        EXPECT_NE(TevDatabase::fileIDOfFile(f), 0u) << f;
        EXPECT_TRUE(ZRDBVirtualFolder::lastImport()->containsPath(f)) << f;
        // Going up twice from library/date/a.jpg gives the library. A file put directly into the
        // library, or one folder deeper, would give another path.
        EXPECT_EQ(fs::path(f).parent_path().parent_path().string(), library_) << "a date folder: " << f;
    }
    // An ID of 0 means that the path is not in the catalogue. The copy has an entry and the
    // original has none.
    EXPECT_EQ(TevDatabase::fileIDOfFile(source_ + "/a.jpg"), 0u) << "copied, not linked";
    EXPECT_EQ(defaults().optionalStringForKey(ZRBrowsWindowController::kImportLastSrcDirKey).value_or(""), source_);
    EXPECT_TRUE(defaults().boolForKey(TevSourceList::kGuideDisplayedKey));
    // The mark is only checked when its icon cell exists. Without one the row has nothing to show.
    if (ZRBrowsWindowController::completeIconCell()) {
        EXPECT_TRUE(row(kTevSourceListTagLastImport)->actionCell()) << "the last import is marked complete";
    }
    EXPECT_FALSE(TevOperationQueue::sharedQueue()->isImporting());
}

// Without copying, the files are catalogued where they are; a stored source folder that
// is gone makes the chooser start at the pictures folder, and a cancelled chooser queues nothing.
TEST_F(LibraryImportFromFolder, WithoutCopyingTheFilesStayWhereTheyAre) {
    auto& w = open(0);
    w.setSourceListSelectedTab(2);
    defaults().setBool_forKey(false, ZRBrowsWindowController::kImportCopyFilesKey);
    defaults().setBool_forKey(false, ZRBrowsWindowController::kImportIncludeSubDirKey);
    // This folder is never created, so the stored path is set but invalid when the chooser asks
    // for its start folder.
    defaults().setObject_forKey(pf::Value(tempDir() + "/gone"), ZRBrowsWindowController::kImportLastSrcDirKey);

    pf::testing::ModalScript script;
    std::string startedAt;
    // The start folder is read before the panel is cancelled, while the handler still has the
    // panel at hand.
    script.answer("openPanel", pf::kModalResponseStop, [&](pf::ModalWindow& m) {
        startedAt = pf::SavePanel::forWindow(m)->directory();
        pf::SavePanel::forWindow(m)->cancel();
    });
    w.importFromFolder(nullptr);
    EXPECT_TRUE(script.isFullyConsumed());
    // The expected folder is worked out on the running machine: ~/Pictures when it is a directory,
    // else the home folder. The test therefore also passes for an account without a pictures
    // folder.
    const std::string pictures = pf::expandTilde("~/Pictures");
    EXPECT_EQ(startedAt, fs::is_directory(pictures) ? pictures : pf::homeDirectory());
    EXPECT_FALSE(TevOperationQueue::sharedQueue()->isImporting()) << "cancelled: nothing queued";

    // The first answer is used up by now, so the same script takes a second one for the second
    // chooser, which this time picks the folder.
    script.answer("openPanel", pf::kModalResponseStop,
                  [&](pf::ModalWindow& m) { pf::SavePanel::forWindow(m)->choosePaths({source_}); });
    w.importFromFolder(nullptr);
    ASSERT_TRUE(spinUntil([&] { return selectedTag() == kTevSourceListTagLastImport && !row(kTevSourceListTagImporting); }, 60))
        << selectedTag();
    EXPECT_NE(TevDatabase::fileIDOfFile(source_ + "/a.jpg"), 0u);
    EXPECT_NE(TevDatabase::fileIDOfFile(source_ + "/b.jpg"), 0u);
    // The top-level files have catalogue entries under their original paths, while the one in Day2
    // must still give 0.
    EXPECT_EQ(TevDatabase::fileIDOfFile(source_ + "/Day2/c.jpg"), 0u) << "sub-folders off";
    EXPECT_TRUE(libraryFiles().empty());
    EXPECT_FALSE(defaults().boolForKey(ZRBrowsWindowController::kImportCopyFilesKey));
}

// The rows follow the notices: two starts add one importing row with a running circle
// and clear the last import's mark; a failed end keeps the row; a clean device import
// (tag 2) removes it without a jump; a clean tag-1 end jumps only while thumbnails show.
TEST_F(LibraryImportFromFolder, TheImportRowsFollowStartsAndEnds) {
    auto& w = open(0);
    w.setSourceListSelectedTab(1);
    // Puts the complete mark on the last-import row first, so that the start notices have
    // something to clear.
    list().setActionCell_withItemTag(ZRBrowsWindowController::completeIconCell(), kTevSourceListTagLastImport);
    post(kTevImportOperationDidStart, nullptr);
    post(kTevImportOperationDidStart, nullptr);
    // Counts over the whole item array, since row() returns a single item and would not show a
    // second importing row.
    int rows = 0;
    for (const auto& r : window_->sourceListArea()->sourceListRecentActionDataSource()->itemArray())
        rows += r->tag() == kTevSourceListTagImporting;
    EXPECT_EQ(rows, 1) << "added once";
    auto* circle = dynamic_cast<TevSourceListProgressCell*>(row(kTevSourceListTagImporting)->actionCell().get());
    ASSERT_NE(circle, nullptr);
    EXPECT_TRUE(circle->isAnimating());
    EXPECT_FALSE(row(kTevSourceListTagLastImport)->actionCell()) << "the last import's mark goes while importing";

    // Taken once before the cases. The first three must leave the selection alone, so it stays
    // valid for them. The case that moves the selection is last for that reason.
    const long before = selectedTag();
    // Each case is an end notice and what must follow. Tag 1 is a library import and tag 2 a
    // device import; browse mode 1 shows thumbnails and 2 an image view. Only a clean library
    // import over thumbnails expects another selection.
    const struct {
        const char* what;
        long tag;
        bool failed;
        int browsMode;
        bool rowStays;
        long selected; // 0: unchanged
    } cases[] = {
        {"a failed library import", 1, true, 1, true, 0},
        {"a clean device import", 2, false, 1, false, 0},
        {"a clean library import over an image view", 1, false, 2, false, 0},
        {"a clean library import over thumbnails", 1, false, 1, false, kTevSourceListTagLastImport},
    };
    for (const auto& c : cases) {
        // A start comes before each end, because a clean end removes the row. After the failed
        // case the row is still there, and this start must cope with that too.
        post(kTevImportOperationDidStart, nullptr);
        // The mode counts at the moment of the end notice, so it is set just before it and put
        // back to thumbnails right after, ahead of the checks.
        w.setBrowsMode(c.browsMode);
        post(kTevImportOperationDidEnd, endedImport(c.tag, c.failed));
        w.setBrowsMode(1);
        EXPECT_EQ(bool(row(kTevSourceListTagImporting)), c.rowStays) << c.what;
        if (c.rowStays) {
            auto* still = dynamic_cast<TevSourceListProgressCell*>(row(kTevSourceListTagImporting)->actionCell().get());
            EXPECT_TRUE(still && still->isAnimating()) << c.what;
        }
        EXPECT_EQ(selectedTag(), c.selected ? c.selected : before) << c.what;
        if (ZRBrowsWindowController::completeIconCell()) {
            // The start notice clears the mark and only the end of a tag 1 import brings it back,
            // even a failed one. So the mark is expected in the first case, absent after the
            // device import and present again in the last two.
            EXPECT_EQ(bool(row(kTevSourceListTagLastImport)->actionCell()), c.tag == 1) << c.what;
        }
    }
}

// The folder tab: the command needs the import-from-a-folder function; with the real
// bundle it opens the function, whose Import copies the folder into the folder-mode
// destination and goes back, and the browse window then shows the last import.
TEST_F(LibraryImportFromFolder, TheFolderTabImportsThroughTheFunction) {
    // The function takes its source, destination and sub-folder settings from these keys. They are
    // set before it opens, so its Import button is enabled without a chooser.
    auto& standard = pf::UserDefaults::standardUserDefaults();
    const std::string destination = tempDir() + "/folders";
    standard.setObject_forKey(pf::Value(source_), "zrUDGetImageLastSrcDirPath");
    standard.setObject_forKey(pf::Value(destination), "zrUDGetImageTransferDestinationPathFolder");
    standard.setBool_forKey(false, "zrUDGetImageIncludeSubDir");
    standard.setBool_forKey(false, "zrUDGetImageCreateDateSubFolder");
    auto& w = open(0);
    w.setSourceListSelectedTab(1);
    auto item = fileItem("IDGZ_IMPORT_FROM_FOLDER");
    ASSERT_NE(item, nullptr);
    // With a provider that has no bundle for any type the command must be disabled. The same item
    // is validated again below with the bundle in place, so the provider alone makes the
    // difference.
    w.setPluginBundleProvider([](std::int32_t) { return nullptr; });
    EXPECT_FALSE(w.mainMenuSubmenu(ZRBrowsMainMenu::file)->validateItem(*item)) << "no function installed";
    // The plug-in is loaded from the build's bundle directory, so it has to be built before this
    // test can pass.
    auto bundle = pf::Bundle::bundleWithPath(std::string(LUMIO_BUILD_BUNDLE_DIR) + "/PlugIns/TevImportFromFolder.plugin");
    ASSERT_TRUE(bundle && bundle->principalClass());
    // The lambda holds its own copy of the bundle reference, so the bundle stays alive as long as
    // the window keeps the provider. Other plug-in types still get null.
    w.setPluginBundleProvider([bundle](std::int32_t type) { return type == ZRPluginTypeImportFromFolder ? bundle : nullptr; });
    ASSERT_TRUE(w.mainMenuSubmenu(ZRBrowsMainMenu::file)->validateItem(*item));
    ASSERT_TRUE(item->performAction());
    ASSERT_TRUE(spinUntil([&] { return w.getCurrentPluginType() == ZRPluginTypeImportFromFolder; }, 10));
    EXPECT_EQ(defaults().integerForKey(ZRBrowsWindowController::kImportLastSelectedTabKey), 1);

    const std::string importTitle = ZRLocalize::getLocalizeObject()->getLocalizedString("IDGZ_KL3_IMPORT");
    // Searches depth first and returns the first button with the Import title. The return type is
    // written out because the lambda returns both a button pointer and nullptr, from which no
    // single type can be deduced.
    std::function<pf::Button*(pf::View&)> find = [&](pf::View& v) -> pf::Button* {
        if (auto* b = dynamic_cast<pf::Button*>(&v); b && b->title() == importTitle) return b;
        for (const auto& sub : v.subviews())
            if (auto* b = find(*sub)) return b;
        return nullptr;
    };
    // The host's view can be null. Then nothing is searched and the assertion below reports it.
    pf::Button* import = w.functionHost().view() ? find(*w.functionHost().view()) : nullptr;
    ASSERT_NE(import, nullptr);
    ASSERT_TRUE(import->isEnabled()) << "the last folder and the destination are set";
    import->performClick();
    // The window must be back in browsing as well as on the last import. The plug-in type alone
    // could change before the rows have followed.
    ASSERT_TRUE(spinUntil([&] {
        return w.getCurrentPluginType() == ZRPluginTypeBrowse && selectedTag() == kTevSourceListTagLastImport &&
               !row(kTevSourceListTagImporting);
    }, 60)) << w.getCurrentPluginType() << " " << selectedTag();
    // Date sub-folders are off, so the files lie directly in the destination, as in folders/a.jpg.
    for (const char* name : {"/a.jpg", "/b.jpg"}) {
        EXPECT_TRUE(fs::exists(destination + name)) << name;
        EXPECT_NE(TevDatabase::fileIDOfFile(destination + name), 0u) << name;
        EXPECT_TRUE(ZRDBVirtualFolder::lastImport()->containsPath(destination + name)) << name;
        EXPECT_TRUE(fs::exists(source_ + name)) << "the folder keeps its files";
    }
    EXPECT_FALSE(fs::exists(destination + "/c.jpg")) << "sub-folders off";
}

// The importing row's page follows a real import: 150 of 400 files copied while the
// 151st (a pipe that nobody writes yet) holds the import shows 37 and the count; the
// error of that file is announced and the import goes on; the page ends with it.
TEST_F(LibraryImportFromFolder, TheImportingPageFollowsTheImport) {
    auto& w = open(0);
    w.setSourceListSelectedTab(1);
    const std::string card = tempDir() + "/many";
    fs::create_directories(card);
    auto item = std::make_shared<TevKV3ImportItem>();
    std::vector<std::string> sources;
    // Names run from IMG_1000.JPG to IMG_1399.JPG. Index 150 is IMG_1150.JPG, the 151st file, so
    // exactly 150 files come before the pipe.
    for (int i = 0; i < 400; ++i) {
        const std::string p = card + "/IMG_" + std::to_string(1000 + i) + ".JPG";
        if (i == 150) {
            // Opening a pipe for reading blocks until someone opens it for writing. That stops the
            // import at a known file for as long as the test needs, without relying on timing.
            ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0);
        } else {
            std::ofstream(p) << "picture " << i;
        }
        sources.push_back(p);
    }
    item->setSrcFileArray(sources);
    auto op = std::make_shared<TevKV3ImportOperation>();
    op->setImportItemArray({item});
    op->setDstDirectory(library_);
    // The tag of a device import, as in the table of TheImportRowsFollowStartsAndEnds.
    op->setTag(2);
    // The operation goes straight to the shared queue, without a chooser. The queue can refuse it,
    // which the returned value tells.
    ASSERT_TRUE(TevOperationQueue::sharedQueue()->setImportOperation(op));
    ASSERT_TRUE(spinUntil([&] { return bool(row(kTevSourceListTagImporting)); }, 30)) << "the importing row comes";
    // Selecting the row opens the page. It must be selected while the import is held, so that the
    // page can be compared with a count that stands still.
    list().setSelectedItemTag(kTevSourceListTagImporting);
    ASSERT_EQ(currentClass(), "TevBrowseExtensionImporting");
    auto page = std::dynamic_pointer_cast<TevBrowseExtensionImporting>(w.currentBrowseExtension());
    ASSERT_TRUE(page);
    // A reference into the page. The shared pointer above keeps it valid even after the window has
    // left the page.
    auto& vc = page->viewController();
    ASSERT_TRUE(vc.view()->superview() != nullptr) << "the page fills the document area";

    // 150 of 400 is 37.5 percent, and the page is expected to show 37, with the fraction dropped.
    // The page can lag behind the operation's count, so the wait covers both.
    ASSERT_TRUE(spinUntil([&] { return op->operationResultCount() == 150 && vc.progressIndicator()->doubleValue() == 37; }, 120))
        << op->operationResultCount() << " " << vc.progressIndicator()->doubleValue();
    EXPECT_EQ(vc.progressTextField()->stringValue(),
              ZRFormatString(ZRLocalize::getLocalizeObject()->getLocalizedString("IDGZ_KL3_IMPORTING_PROGRESS_FORMAT"), {150LL, 400LL}));
    EXPECT_EQ(vc.folderNameField()->stringValue(), "many");
    EXPECT_EQ(vc.folderPathField()->stringValue(), card);
    EXPECT_EQ(vc.curFolderProgressField()->stringValue(), "37 %");
    EXPECT_TRUE(vc.cancelButton()->isEnabled());

    // The pipe gives nothing: that file is an error, announced on the page; Close goes on.
    pf::testing::ModalScript script;
    std::string message;
    // Pushed before the pipe is released, because the alert can come as soon as the import moves
    // on. The handler keeps the alert's text for the check below and finds the Close button by its
    // title, so the button order does not matter.
    script.push(pf::ModalAnswer{{}, pf::kModalResponseStop, [&](pf::ModalWindow& m) {
        if (auto* alert = pf::Alert::forWindow(m)) {
            message = alert->messageText();
            for (std::size_t i = 0; i < alert->buttons().size(); ++i)
                if (alert->buttons()[i]->title() == ZRLocalize::getLocalizeObject()->getLocalizedString("IDGZ_CLOSE"))
                    alert->pressButtonAtIndex(i);
        }
    }});
    { std::ofstream(sources[150]).close(); }
    // The error comes while the import goes on or after it ended, as the main thread gets to it.
    ASSERT_TRUE(spinUntil([&] { return op->isFinished() && script.isFullyConsumed(); }, 120))
        << "finished " << op->isFinished() << ", the error was shown " << script.isFullyConsumed();
    // The page notices the end on its own, possibly after the operation has finished, so its timer
    // needs a wait of its own.
    ASSERT_TRUE(spinUntil([&] { return !page->isProgressTimerRunning(); }, 30));
    EXPECT_EQ(message, ZRLocalize::getLocalizeObject()->getLocalizedString("IDGM_KV2_ERR_ACTION_FILE"));
    // The failed pipe adds no result: 400 files less one gives 399, which also shows that the 249
    // files after it were still imported.
    EXPECT_EQ(op->operationResultCount(), 399u);
    // A finished import cannot be stopped (the page may have left with its row already).
    EXPECT_TRUE(w.currentBrowseExtension() != page || !vc.cancelButton()->isEnabled());
    EXPECT_FALSE(fs::exists(library_ + "/IMG_1150.JPG")) << "nothing of the pipe";
}

// An error the main thread gets to only after the import ended and left the queue (its
// notice waits while the main thread is busy) is still shown on the page.
TEST_F(LibraryImportFromFolder, AnErrorSeenAfterTheImportEndedIsStillShown) {
    auto& w = open(0);
    w.setSourceListSelectedTab(1);
    const std::string card = tempDir() + "/late";
    fs::create_directories(card);
    // The first file is a pipe that holds the import until the test writes to it.
    const std::string pipe = card + "/IMG_0001.JPG";
    // The pipe is the first file here, so the import is held before it has copied anything and the
    // page can be opened in time.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    auto item = std::make_shared<TevKV3ImportItem>();
    item->setSrcFileArray({pipe, source_ + "/a.jpg", source_ + "/b.jpg"});
    auto op = std::make_shared<TevKV3ImportOperation>();
    op->setImportItemArray({item});
    op->setDstDirectory(library_);
    op->setTag(2);
    auto queue = TevOperationQueue::sharedQueue();
    ASSERT_TRUE(queue->setImportOperation(op));
    ASSERT_TRUE(spinUntil([&] { return bool(row(kTevSourceListTagImporting)); }, 30)) << "the importing row comes";
    // The page has to be showing before the pipe is released, because it is the page that must
    // announce the late error.
    list().setSelectedItemTag(kTevSourceListTagImporting);
    ASSERT_EQ(currentClass(), "TevBrowseExtensionImporting");

    pf::testing::ModalScript script;
    std::string message;
    script.push(pf::ModalAnswer{{}, pf::kModalResponseStop, [&](pf::ModalWindow& m) {
        if (auto* alert = pf::Alert::forWindow(m)) message = alert->messageText();
    }});
    // The pipe gives nothing; the import ends and leaves the queue before the main thread looks.
    { std::ofstream(pipe).close(); }
    // This blocks the main thread on purpose. Using spinUntil here would let the error notice
    // through while the import is still on the queue, and the case under test would not occur.
    op->waitUntilFinished();
    // Sleeps without running the event loop, for the same reason, for up to 500 times 10 ms, or 5
    // seconds, until the queue has let go of the operation.
    for (int i = 0; i < 500 && queue->importOperation(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(queue->importOperation(), nullptr);
    // Three files less the empty pipe leave two results.
    EXPECT_EQ(op->operationResultCount(), 2u);
    // The first event processing since the pipe was released, so the waiting notice is handled
    // only now, with no import left on the queue.
    ASSERT_TRUE(spinUntil([&] { return script.isFullyConsumed(); }, 30)) << "the error was shown";
    EXPECT_EQ(message, ZRLocalize::getLocalizeObject()->getLocalizedString("IDGM_KV2_ERR_ACTION_FILE"));
    // A general queue left suspended after the alert would hold back the operations that follow.
    EXPECT_FALSE(queue->generalQueue().isSuspended());
}

// Back goes to what was shown before the page: the folder tree's folder, or nothing
// when the page was the first thing shown.
TEST_F(LibraryImportFromFolder, BackLeavesThePageForWhatCameBefore) {
    auto& w = open(0);
    w.setSourceListSelectedTab(1);
    w.doChangeToThumbBrowsMode(folder_);
    // Records the folder row as the last visible one, so that the history has an entry for Back to
    // return to.
    list().setLastVisibleTag(kTevSourceListTagFolder);
    // The notice carries no operation, so the row appears although nothing imports. That is why it
    // may go once the page is left.
    post(kTevImportOperationDidStart, nullptr);
    ASSERT_TRUE(row(kTevSourceListTagImporting));
    list().setSelectedItemTag(kTevSourceListTagImporting);
    ASSERT_EQ(currentClass(), "TevBrowseExtensionImporting");
    auto page = std::dynamic_pointer_cast<TevBrowseExtensionImporting>(w.currentBrowseExtension());
    ASSERT_TRUE(page);
    // Guards the index below. The newest entry comes first, so with the importing row selected,
    // entry 1 is what was shown before it.
    ASSERT_GE(list().selectedItemHistory().size(), 2u);
    EXPECT_EQ(list().selectedItemHistory()[1], long(kTevSourceListTagFolder));
    page->viewController().backButton()->performClick();
    EXPECT_EQ(w.currentBrowseExtension(), nullptr) << "back in the folder";
    EXPECT_TRUE(spinUntil([&] { return !row(kTevSourceListTagImporting); }, 5)) << "without an import the row goes";
}

// The parameter is the name of the design to load. Deriving from the import fixture gives the page
// tests the same SetUp and helpers.
class ImportingPageLooks : public LibraryImportFromFolder, public ::testing::WithParamInterface<const char*> {};

// The importing page in both designs: its texts read on their background.
TEST_P(ImportingPageLooks, ThePageReadsInTheDesign) {
    const std::string design = GetParam();
    // The design is loaded before the window opens, and a design that fails to load ends the test
    // there.
    auto skin = std::make_shared<ZRSkin>();
    ASSERT_TRUE(skin->loadDesign(design).ok());
    auto& w = open(0);
    w.setSourceListSelectedTab(1);
    // With no import on the queue the page says so a moment after it shows: that alert is
    // answered once it came; any other is answered at once and fails the test (none waits).
    pf::testing::ModalScript script;
    // This answer is tied to the alert by its text, so it is not used up by a different alert. It
    // has to be in place before the row is selected, since showing the page leads to the alert.
    script.answer("alert:" + ZRAlertDialogController::localized("IDGM_KV2_ERR_ACTION_FILE"), pf::kModalResponseStop);
    post(kTevImportOperationDidStart, nullptr);
    list().setSelectedItemTag(kTevSourceListTagImporting);
    auto page = std::dynamic_pointer_cast<TevBrowseExtensionImporting>(w.currentBrowseExtension());
    ASSERT_TRUE(page);
    // A reported problem ends the wait too, so an unexpected alert does not cost the full 20
    // seconds. It is listed at the end of the test.
    EXPECT_TRUE(spinUntil([&] { return script.isFullyConsumed() || !script.problems().empty(); }, 20))
        << "the page's alert that nothing imports";
    auto& vc = page->viewController();
    // No import fills the page, so sample texts are set by hand, with a long path among them. The
    // bar's 37 matches 150 of 400.
    vc.progressTextField()->setStringValue("150 of 400 files imported");
    vc.folderNameField()->setStringValue("100LUMIO");
    vc.folderPathField()->setStringValue("/media/user/CARD/DCIM/100LUMIO");
    vc.updateProgressIndicatorWithValue(37);
    browsetest::expectReadable(*vc.view(), design + " importing page");
    browsetest::shoot(w.getWindow(), "importing-" + design);
    // Gathers the problems into one text, so a failure shows them all at once instead of just the
    // first.
    std::string unexpected;
    for (const auto& p : script.problems())
        unexpected += p + "\n";
    EXPECT_TRUE(unexpected.empty()) << unexpected;
}

// Runs the test once for each design; the suffix /0 in the test name is tsb and /1 is tsb2.
INSTANTIATE_TEST_SUITE_P(BothSkins, ImportingPageLooks, ::testing::Values("tsb", "tsb2"));

// Needs no window: the check takes the volumes as an argument, so the result does not depend on
// what is mounted on the machine.
TEST(ImportFromFolderMedia, AFolderIsOnAVolumeWhenItIsTheVolumeOrBelowIt) {
    // One volume is written without a trailing slash and one with it; both forms must match the
    // folders below them.
    const std::vector<std::string> volumes{"/media/user/CARD", "/run/media/user/STICK/"};
    const struct {
        const char* folder;
        bool removable;
    } cases[] = {
        {"/media/user/CARD", true},       {"/media/user/CARD/DCIM/100LUMIO", true}, {"/run/media/user/STICK/x", true},
        {"/media/user/CARD2/DCIM", false}, {"/media/user", false},                  {"/home/user/Pictures", false},
    };
    // The match has to end at a path separator. /media/user/CARD2/DCIM starts with the characters
    // of /media/user/CARD, but the next one is a 2, so it is another folder. /media/user lies
    // above the volume and does not count either.
    for (const auto& c : cases)
        EXPECT_EQ(ZRBrowsWindowController::isRemovableMediaDirectoryWithVolumes(c.folder, volumes), c.removable) << c.folder;
    // Each absolute path lies below the root, so accepting it as a volume would make the home
    // folder count as removable.
    EXPECT_FALSE(ZRBrowsWindowController::isRemovableMediaDirectoryWithVolumes("/home/user", {"/"})) << "the root is no medium";
}

// A card picture the camera flagged for upload: the import keeps the flag in the
// catalogue and the banner offers the upload; a click on its text shows the last
// import and opens the chosen sharing function for the flagged files, Cancel opens none.
TEST_F(LibraryImportFromFolder, AnImportOfFlaggedFilesOffersToUploadThem) {
    {
        // The flag is written into the source picture before the import reads it. The enclosing
        // block releases the EXIF object as soon as that is done.
        auto exif = ZRExifInfo::initWithPath(source_ + "/a.jpg");
        ASSERT_TRUE(exif && exif->writeSNSUploadFlag(1));
    }
    browsetest::TestFunctions functions;
    ASSERT_TRUE(functions.load());
    auto& w = open(0);
    w.setPluginBundleProvider(functions.provider());
    w.setSourceListSelectedTab(2);
    defaults().setBool_forKey(true, ZRBrowsWindowController::kImportCopyFilesKey);
    // With sub-folders off only a.jpg and b.jpg are imported, one flagged and one not, which is
    // what the map of flags below expects.
    defaults().setBool_forKey(false, ZRBrowsWindowController::kImportIncludeSubDirKey);
    pf::testing::ModalScript script;
    script.answer("openPanel", pf::kModalResponseStop,
                  [&](pf::ModalWindow& m) { pf::SavePanel::forWindow(m)->choosePaths({source_}); });
    w.importFromFolder(nullptr);
    ASSERT_TRUE(spinUntil([&] { return selectedTag() == kTevSourceListTagLastImport && !row(kTevSourceListTagImporting); }, 60));
    auto* banner = list().bannerController();
    // The controller may not exist yet when the import ends. The condition fetches it again until
    // it does and stores it in banner, which the lines below then use.
    ASSERT_TRUE(spinUntil([&] { return banner || (banner = list().bannerController()); }, 5));
    // Group 3 is the upload offer. Waiting for the group keeps a banner about something else from
    // being taken for it.
    ASSERT_TRUE(spinUntil([&] { return banner->groupTag() == 3; }, 5)) << banner->message();
    auto text = [](const char* id) { return ZRLocalize::getLocalizeObject()->getLocalizedString(id); };
    EXPECT_EQ(banner->message(), text("IDGM_KL3_MSG_DETECT_UPLOAD_FLAG") + "\n" + text("IDGM_KL3_MSG_CLICK_TO_UPLAD"));
    EXPECT_DOUBLE_EQ(banner->displaySeconds(), 12);
    // Keyed by file name, because the date folder in the full path depends on the pictures.
    std::map<std::string, bool> flags;
    for (const auto& f : libraryFiles()) {
        auto files = make<ITevDB4FileDBMgr>(IID_ITevDB4FileDBMgr);
        TevDB4Ref<ITevDB4FileDBRecord> rec;
        // Starts as false for each file, so one file's result cannot carry over to the next.
        bool flag = false;
        ASSERT_EQ(files->GetFileRecordByID(TevDatabase::fileIDOfFile(f), rec.put()), kTevDB4_OK) << f;
        rec->GetUploadFlag(&flag);
        flags[fs::path(f).filename().string()] = flag;
    }
    EXPECT_EQ(flags, (std::map<std::string, bool>{{"a.jpg", true}, {"b.jpg", false}}));

    // What the window system hands a click on the middle of the banner's text.
    auto clickBannerText = [&] {
        pf::View& text = *banner->window()->contentView()->subviews().at(0);
        QWidget* top = pf::ui::contentWidgetOf(banner->window());
        const QPointF at = browsetest::widgetPointOf(text, pf::Point(text.bounds().width() / 2, text.bounds().height() / 2));
        // childAt() expects a point in the coordinates of the top widget, so the middle of the
        // text is mapped there first. It returns the deepest visible child at that point, which
        // may be a view lying over the text.
        QWidget* hit = top->childAt(pf::ui::widgetOf(&text)->mapTo(top, at.toPoint()));
        ASSERT_NE(hit, nullptr);
        pf::View* target = nullptr;
        // Turns the widget that was hit back into its view by comparing the widgets of the
        // banner's subviews.
        for (const auto& v : banner->window()->contentView()->subviews())
            if (pf::ui::widgetOf(v.get()) == hit) target = v.get();
        ASSERT_NE(target, nullptr) << "a view of the banner takes the click";
        // The middle of the text goes through window coordinates into those of the target, because
        // a click is given in the coordinates of the view that takes it.
        browsetest::click(*target, target->convertPoint_fromView(text.convertPoint_toView(pf::Point(text.bounds().width() / 2, text.bounds().height() / 2), nullptr), nullptr));
    };
    // answer is the dialog's result and service the tag picked in its pop-up. function is what the
    // window must have open afterwards; for Flickr its third value is the picked service, 2102.
    struct Case {
        const char* what;
        long answer;
        long service;
        ZRPluginInfo function;
    } cases[] = {
        {"Cancel", 0, 2102, {3, 0, 0, 0}},
        {"Flickr", 1, 2102, {41, 3, 2102, 1}},
    };
    for (const auto& c : cases) {
        // Each case starts on the folder tab with the favourites selected, so finding the last
        // import selected afterwards proves that the click led there.
        w.setSourceListSelectedTab(1);
        list().setSelectedItemTag(kTevSourceListTagFavorite);
        // The click hides the banner, so the notice is posted again for each case to bring it
        // back.
        pf::NotificationCenter::defaultCenter().postNotificationName_object(TevSourceList::kImportUploadFlaggedFileNotification, nullptr);
        ASSERT_TRUE(banner->window()->isVisible()) << c.what;
        std::vector<long> offered;
        // Registered before the click, because the dialog opens and is answered while the click is
        // being handled.
        script.answer(TevSelectSNSWindowController::kWindowIdentifier, c.answer, [&](pf::ModalWindow& m) {
            auto* dialog = dynamic_cast<pf::Window*>(&m);
            ASSERT_NE(dialog, nullptr);
            for (const auto& sub : dialog->contentView()->subviews())
                if (auto* popup = dynamic_cast<pf::PopUpButton*>(sub.get())) {
                    for (long i = 0; i < popup->numberOfItems(); ++i) offered.push_back(popup->itemAtIndex(i)->tag());
                    // The service is picked in the Cancel case too, so only the dialog's answer
                    // decides whether a function opens.
                    popup->selectItemWithTag(c.service);
                }
        });
        clickBannerText();
        EXPECT_TRUE(script.isFullyConsumed()) << c.what;
        EXPECT_EQ(offered, (std::vector<long>{2101, 2102, 2103, 2207})) << c.what << ": video upload is not installed";
        EXPECT_FALSE(banner->window()->isVisible()) << c.what;
        EXPECT_EQ(selectedTag(), kTevSourceListTagLastImport) << c.what;
        // After Cancel only the plug-in type is compared; after a choice the whole function must
        // match.
        if (c.function.pluginType == 3) {
            EXPECT_EQ(w.currentPluginInfo().pluginType, 3) << c.what;
        } else {
            EXPECT_EQ(w.currentPluginInfo(), c.function) << c.what;
        }
    }
    // The last case leaves a sharing function open. It is let go while the test functions still
    // exist, since they go out of scope before the fixture's window does, and the final passes
    // handle what is still pending.
    functions.rec.set("willFinish", 1);
    w.setPluginObj(nullptr);
    browsetest::runPasses();
}

// New faces: with the library's thumbnails shown the banner offers the people row and a
// click selects it; on the folder tab it only tells. The face thread posts the notice.
TEST_F(LibraryImportFromFolder, NewFacesAreAnnouncedAndLeadToThePeopleRow) {
    auto& w = open(0);
    auto text = [](const char* id) { return ZRLocalize::getLocalizeObject()->getLocalizedString(id); };
    struct Case {
        const char* what;
        long tab;
        std::string message;
        bool clickable;
    } cases[] = {
        {"library tab", 2, text("IDGM_KL3_MSG_DETECT_FACE_GROUP") + "\n" + text("IDGM_KL3_MSG_CLICK_TO_REGIST_PEOPLE"), true},
        {"folder tab", 1, text("IDGM_KL3_MSG_DETECT_FACE_GROUP"), false},
    };
    for (const auto& c : cases) {
        w.setSourceListSelectedTab(c.tab);
        // The offer to click depends on the library's thumbnails being shown, so the albums row is
        // selected first. It also makes the later jump to the people row visible as a change.
        if (c.tab == 2) list().setSelectedItemTag(kTevSourceListTagAlbums);
        // Posted from a second thread, as the real notice would be. join() makes sure the post has
        // returned, and the spin below lets the main thread show the banner.
        std::thread([] {
            pf::NotificationCenter::defaultCenter().postNotificationName_object(TevSourceList::kNewFaceAvailableNotification, nullptr);
        }).join();
        // Group 4 is the announcement of new faces. The controller is checked for null on each
        // turn, as it may not exist yet.
        ASSERT_TRUE(spinUntil([&] { return list().bannerController() && list().bannerController()->groupTag() == 4; }, 5)) << c.what;
        auto* banner = list().bannerController();
        EXPECT_EQ(banner->message(), c.message) << c.what;
        EXPECT_EQ(banner->hasClickAction(), c.clickable) << c.what;
        if (c.clickable) {
            browsetest::click(*banner->window()->contentView()->subviews().back(), pf::Point(5, 5));
            EXPECT_EQ(selectedTag(), kTevSourceListTagPeople) << c.what;
            EXPECT_FALSE(banner->window()->isVisible()) << c.what;
        }
        // Closes the banner so that the next case does not start with this one still on screen.
        banner->closeBanner();
    }
}

// A file an import cannot read while another page is shown: the importing row shows the
// warning sign at once, while the import still waits on its next file.
TEST_F(LibraryImportFromFolder, AFailedFileMarksTheImportingRow) {
    auto& w = open(0);
    w.setSourceListSelectedTab(1);
    auto skin = std::make_shared<ZRSkin>();
    ASSERT_TRUE(skin->loadDesign("tsb").ok());
    // Without this check a missing image would be null, and a cell without an image could then
    // pass the comparison in warned.
    ASSERT_TRUE(skin->imageForSkinKey("TEV_IDI_SOURCE_LIST_ERROR_OFF_NORMAL"));
    const std::string card = tempDir() + "/failing";
    fs::create_directories(card);
    const std::string held = card + "/IMG_0002.JPG";
    ASSERT_EQ(::mkfifo(held.c_str(), 0600), 0);
    auto item = std::make_shared<TevKV3ImportItem>();
    // The first file is listed but never created, so reading it fails. The pipe after it then
    // keeps the import running while the row is examined.
    item->setSrcFileArray({card + "/IMG_0001.JPG", held});
    auto op = std::make_shared<TevKV3ImportOperation>();
    op->setImportItemArray({item});
    op->setDstDirectory(library_);
    op->setTag(2);
    ASSERT_TRUE(TevOperationQueue::sharedQueue()->setImportOperation(op));
    // Fetches the row and its cell on each poll, since the row may not be there yet and its cell
    // changes from the running circle to an image.
    auto warned = [&] {
        auto r = row(kTevSourceListTagImporting);
        auto* cell = r ? dynamic_cast<pf::ImageCell*>(r->actionCell().get()) : nullptr;
        return cell && cell->image() == skin->imageForSkinKey("TEV_IDI_SOURCE_LIST_ERROR_OFF_NORMAL");
    };
    EXPECT_TRUE(spinUntil(warned, 30)) << "the missing first file marks the row";
    // The mark must not depend on the importing page, so this makes sure that the page was not
    // opened.
    EXPECT_NE(currentClass(), "TevBrowseExtensionImporting");
    EXPECT_TRUE(op->firstError());
    EXPECT_FALSE(op->isFinished()) << "the second file holds the import";
    { std::ofstream(held).close(); }
    // Closing the pipe's writing end gives the import an end of file. The wait keeps the import
    // from running on past the end of the test.
    ASSERT_TRUE(spinUntil([&] { return op->isFinished(); }, 60));
}

} // namespace
