// The browse window's page set-up command, drops from other programs on its
// thumbnail area through the platform's drag events, and pastes from its folder
// tree, on real folders with a catalogue.
#include "app/browse/tests/BrowseTestPictures.h"
#include "app/browse/tests/BrowseTestSupport.h"

#include "app/navigation/ZRTreeViewController.h"
#include "libraries/printcommon/PrintManager.h"
#include "libraries/printcommon/ZRPrintCommon.h"
#include "platform/NotificationCenter.h"
#include "platform/testing/ModalScript.h"
#include "platform/testing/TestHelpers.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MenuItem.h"
#include "platform/ui/Pasteboard.h"
#include "sdk/ui/ZRFilePasteboard.h"
#include "platform/ui/SavePanel.h"
#include "platform/ui/ViewPrivate.h"
#include "sdk/catalogue/ITevDB4FileDBMgr.h"
#include "sdk/catalogue/TevDatabase.h"
#include "sdk/catalogue/ZRDB.h"
#include "sdk/catalogue/ZRDBColorMark.h"
#include "sdk/folderview/FolderView.h"

#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QPageSize>
#include <QRadioButton>
#include <QUrl>
#include <QWidget>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using browsetest::BrowseFixture;
using browsetest::spinUntil;
using pf::testing::ModalScript;
namespace fs = std::filesystem;

namespace {

using pf::testing::readFileBytes;
using browsetest::writeTestJPEG;

// Drives a real browse window over temporary folders and checks what ends up on disk, in the
// catalogue, in the defaults and on the pasteboard. The fixture opens the catalogue first, then
// makes folder_, which the window shows, and src_, from which files come. show() has to run before
// validate() or dragAndDrop(), as both work through window_. Files reach the window by drag
// events, posted notifications, key presses or the folder tree, and moves are told from copies by
// whether the source still exists. catalogue() commits one file record and returns its id, so a
// test can look for the same id after the file has moved.
std::uint64_t catalogue(const std::string& path) {
    ITevDB4FileDBMgr* files = nullptr;
    EXPECT_EQ(TevDB4_CreateInstance(IID_ITevDB4FileDBMgr, &files), kTevDB4_OK);
    ITevDB4FileDBRecord* rec = nullptr;
    EXPECT_EQ(TevDB4_CreateInstance(IID_ITevDB4FileDBRecord, &rec), kTevDB4_OK);
    rec->SetFilePath(path);
    rec->SetFileName(fs::path(path).filename().string());
    std::uint64_t id = 0;
    EXPECT_EQ(files->InsertFileRecord(rec, &id), kTevDB4_OK);
    rec->Release();
    EXPECT_EQ(files->Commit(kTevDB4CommitAll), kTevDB4_OK);
    files->Release();
    return id;
}

class BrowsePastePageSetup : public BrowseFixture {
protected:
    void SetUp() override {
        BrowseFixture::SetUp();
        // A failed assertion here ends SetUp, and gtest then skips the test body but still runs
        // TearDown.
        ASSERT_TRUE(TevDatabase::initializeLibrary(tempDir() + "/catalogue").ok());
        // Links in the temporary path are resolved once here, because the tests compare paths as
        // plain strings, for example lastSelectedPath() with folder_.
        root_ = fs::canonical(tempDir()).string();
        folder_ = root_ + "/pictures";
        src_ = root_ + "/elsewhere";
        fs::create_directories(folder_);
        fs::create_directories(src_);
        // The general pasteboard is shared by the whole process. Files left on it by an earlier
        // test would enable the paste command that the folder view test expects to find disabled
        // at first.
        pf::Pasteboard::generalPasteboard()->clearContents();
    }
    void TearDown() override {
        // The window is null when SetUp stopped early or the test never called show(). It is
        // closed and dropped before the catalogue is released, so that it does not outlive the
        // library it works on.
        if (window_) window_->close();
        window_.reset();
        TevDatabase::releaseLibrary();
        BrowseFixture::TearDown();
    }
    // Opens the window on folder_ and returns once its thumbnails have settled. The start folder
    // is read from the defaults, so it is set before the window is made. The checks are EXPECTs
    // because gtest's ASSERT macros only work in functions that return void.
    ZRBrowsWindowController& show() {
        defaults().setObject_forKey(pf::Value(folder_), "zrBWOpenDirPathKey");
        window_ = makeWindow();
        window_->showWindow(nullptr);
        window_->startBrowseFunction();
        auto first = window_->firstThumbnailView();
        EXPECT_TRUE(first);
        // Waits for the list and for the thumbnail thread as well, since a test that went on
        // earlier could act on a half-filled view.
        EXPECT_TRUE(spinUntil([&] { return !first->isLoading() && !first->isThumbThreadRunning(); }));
        EXPECT_EQ(window_->lastSelectedPath(), folder_);
        return *window_;
    }
    // Asks the window about a throwaway menu item that carries only a tag and an action. No answer
    // from the window counts as disabled.
    bool validate(ZRBrowseCommandTag tag, const std::string& action = "doPluginToolButton:") {
        pf::MenuItem item("x", action);
        item.setTag(tag);
        return window_->validateMenuItem(item).value_or(false);
    }
    // Drags files from another program over the first thumbnail view and drops
    // them there, as the desktop delivers it; answers whether the drag was taken.
    bool dragAndDrop(const std::vector<std::string>& files, Qt::KeyboardModifiers modifiers) {
        QWidget* target = pf::ui::widgetOf(window_->firstThumbnailView().get());
        EXPECT_NE(target, nullptr);
        if (!target) return false;
        // The events only hold a pointer to this data. It can live on the stack because sendEvent
        // delivers before it returns.
        QMimeData data;
        QList<QUrl> urls;
        for (const auto& f : files) urls.push_back(QUrl::fromLocalFile(QString::fromStdString(f)));
        data.setUrls(urls);
        const QPoint at(20, 20);
        // Both actions are offered, so the target chooses with the help of the modifiers. The
        // tests expect a move without keys and a copy with Ctrl.
        QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, modifiers);
        QApplication::sendEvent(target, &enter);
        // A refused enter ends the drag without a drop, and lastAction_ then keeps its value from
        // the drag before.
        if (!enter.isAccepted()) return false;
        lastAction_ = enter.dropAction();
        // The drop offers only the action settled on enter, so a plain drag that was taken as a
        // move arrives here as a move and nothing else.
        QDropEvent drop(at, enter.dropAction(), &data, Qt::LeftButton, modifiers);
        QApplication::sendEvent(target, &drop);
        return drop.isAccepted();
    }

    std::string root_, folder_, src_;
    Qt::DropAction lastAction_ = Qt::IgnoreAction;
    std::shared_ptr<ZRBrowsWindowController> window_;
};

} // namespace

// Runs the command once with OK and once with Cancel, and reads the page back from the shared
// print manager after each. The command is validated both by its tag, 70, and by the action
// runPageLayout: with tag 0.
TEST_F(BrowsePastePageSetup, PageSetupKeepsTheChosenPageForTheNextPrint) {
    auto& w = show();
    EXPECT_TRUE(validate(70));
    EXPECT_TRUE(validate(0, "runPageLayout:"));
    // The File menu carries the command, enabled.
    std::shared_ptr<pf::MenuItem> item;
    // Searches one level of submenus and keeps the first item found with the tag.
    for (const auto& top : w.mainMenu()->itemArray())
        if (top->submenu() && !item) item = top->submenu()->itemWithTag(70);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->title(), "Page Setup");
    EXPECT_EQ(w.validateMenuItem(*item), std::optional<bool>(true));
    auto manager = PrintManager::sharedTemporaryPrintManager();
    // The manager is shared beyond this test, so its page is kept here and put back on the last
    // line.
    const auto before = manager->pageSetup();
    {
        ModalScript script;
        script.answer(ZRPrintCommon::kPageLayoutWindowIdentifier, pf::ModalResponseOK, [](pf::ModalWindow& w) {
            QWidget* d = ZRPrintCommon::pageLayoutDialogOfWindow(w);
            ASSERT_NE(d, nullptr);
            auto* units = d->findChild<QComboBox*>("unitCombo");
            const int pt = units->findText("Points", Qt::MatchStartsWith);
            units->setCurrentIndex(pt);
            // Qt emits activated only when a user picks an entry, not on setCurrentIndex, so the
            // signal is sent by hand. The unit is changed before the margin is typed, so that 30
            // means points, the value checked further down.
            emit units->activated(pt);
            auto* papers = d->findChild<QComboBox*>("pageSizeCombo");
            papers->setCurrentIndex(papers->findText(QPageSize(QPageSize::Legal).name()));
            d->findChild<QRadioButton*>("landscape")->click();
            d->findChild<QDoubleSpinBox*>("leftMargin")->setValue(30);
        });
        window_->doPluginToolButton_tag(nullptr, 70);
        EXPECT_TRUE(script.isFullyConsumed());
        EXPECT_TRUE(script.problems().empty());
    }
    const auto chosen = manager->pageSetup();
    EXPECT_EQ(chosen.paperName, "Legal");
    EXPECT_EQ(chosen.orientation, PrintManager::Orientation::Landscape);
    EXPECT_NEAR(chosen.leftMargin, 30, 0.01);
    // The application's defaults hold it for the next launch.
    PrintManager next(&pf::UserDefaults::standardUserDefaults());
    EXPECT_EQ(next.pageSetup(), chosen);

    // Cancelled: the page stays.
    {
        ModalScript script;
        script.answer(ZRPrintCommon::kPageLayoutWindowIdentifier, 0, [](pf::ModalWindow& w) {
            // Portrait is clicked before the window is cancelled. If the dialog stored changes at
            // once, the orientation would no longer be the Landscape chosen above.
            ZRPrintCommon::pageLayoutDialogOfWindow(w)->findChild<QRadioButton*>("portrait")->click();
        });
        window_->doPluginToolButton_tag(nullptr, 70);
        EXPECT_TRUE(script.isFullyConsumed());
    }
    EXPECT_EQ(manager->pageSetup(), chosen);
    ASSERT_TRUE(manager->setPageSetup(before));
}

TEST_F(BrowsePastePageSetup, FilesDroppedFromOtherProgramsOnTheThumbnailsReachTheWindow) {
    // Each file holds a different text, so the contents show which one ended up under which name.
    // Both folders have a d.jpg, which forces the paste to find a free name.
    std::ofstream(folder_ + "/d.jpg") << "here";
    std::ofstream(src_ + "/d.jpg") << "dropped";
    std::ofstream(src_ + "/e.jpg") << "copied";
    std::ofstream(src_ + "/f.jpg") << "refused";
    // The mark is set on the source path. After the move it has to be found under the new name,
    // d_1.jpg.
    ASSERT_TRUE(ZRDBColorMark::mark_which({src_ + "/d.jpg"}, 1));
    auto& w = show();
    ASSERT_EQ(w.getSelectedTabIdentifierInTreeTab(), "folder");

    // A plain drag moves, under the paste naming, with the colour mark.
    ASSERT_TRUE(dragAndDrop({src_ + "/d.jpg"}, Qt::NoModifier));
    EXPECT_EQ(lastAction_, Qt::MoveAction);
    EXPECT_FALSE(fs::exists(src_ + "/d.jpg"));
    EXPECT_EQ(readFileBytes(folder_ + "/d.jpg"), "here");
    EXPECT_EQ(readFileBytes(folder_ + "/d_1.jpg"), "dropped");
    EXPECT_EQ(ZRDBColorMark::markNumForPath(folder_ + "/d_1.jpg"), 1);

    // A Ctrl-drag copies.
    ASSERT_TRUE(dragAndDrop({src_ + "/e.jpg"}, Qt::ControlModifier));
    EXPECT_EQ(lastAction_, Qt::CopyAction);
    EXPECT_EQ(readFileBytes(folder_ + "/e.jpg"), "copied");
    EXPECT_TRUE(fs::exists(src_ + "/e.jpg"));

    // On the album tab pictures go to an album the user picks (here the pick is
    // cancelled), nothing lands in the folder, and files that are no pictures are refused.
    std::ofstream(src_ + "/notes.txt") << "text";
    // The tab is chosen by position, and the assertion after it makes sure that position 2 really
    // is the album tab.
    w.setSourceListSelectedTab(2);
    ASSERT_EQ(w.getSelectedTabIdentifierInTreeTab(), "album");
    EXPECT_FALSE(dragAndDrop({src_ + "/notes.txt"}, Qt::NoModifier));
    {
        ModalScript script;
        script.answer("ZRAlbumSelectDialog", 0);
        // The drop counts as taken even though the picker is cancelled. f.jpg holds plain text
        // just like notes.txt, so being accepted cannot depend on picture data that decodes.
        EXPECT_TRUE(dragAndDrop({src_ + "/f.jpg"}, Qt::NoModifier));
        EXPECT_TRUE(script.isFullyConsumed()) << "the album picker was asked";
    }
    EXPECT_TRUE(fs::exists(src_ + "/f.jpg"));
    EXPECT_FALSE(fs::exists(folder_ + "/f.jpg"));
    EXPECT_TRUE(fs::exists(src_ + "/notes.txt"));
}

// Moves one folder twice, from src_/album to folder_/album and then to other/album. The id
// catalogued at the start must be found at each new path, which shows that the record follows the
// file instead of being made anew.
TEST_F(BrowsePastePageSetup, AFolderCutAndPastedInTheTreeMovesOnceWithItsRecords) {
    const std::string album = src_ + "/album";
    fs::create_directories(album);
    fs::create_directories(root_ + "/other");
    ASSERT_TRUE(writeTestJPEG(album + "/p.jpg"));
    const std::uint64_t id = catalogue(album + "/p.jpg");
    auto& w = show();
    auto* tree = w.treeViewController();
    auto* folders = w.bwcFolderView();
    ASSERT_TRUE(tree && folders);
    std::vector<pf::Dictionary> posted;
    std::vector<pf::Object*> senders;
    // A null object means the observer hears this notification from any sender. The sender is kept
    // too, so that the test can check it was the tree.
    auto token = pf::NotificationCenter::defaultCenter().addObserverForName_object_usingBlock(
        "PasetFileToThumbnailViewNotification", nullptr, [&](const pf::Notification& n) {
            posted.push_back(n.userInfo());
            senders.push_back(n.object());
        });

    // Into the folder the window shows.
    ASSERT_TRUE(folders->select(album));
    tree->doCut(nullptr);
    ASSERT_TRUE(folders->select(folder_));
    tree->doPaste(nullptr);
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(senders[0], static_cast<pf::Object*>(tree));
    // The notification names the folder at its new place, not the source, and carries the cut
    // flag. A receiver that pasted it again as a copy would leave an album_1 beside it, which is
    // ruled out below.
    EXPECT_EQ(posted[0].at("zrThumbPasteFilenameKey"), pf::Value(pf::Array{pf::Value(folder_ + "/album")}));
    EXPECT_EQ(posted[0].at("zrThumbPasteCutFilesKey"), pf::Value(true));
    EXPECT_TRUE(fs::exists(folder_ + "/album/p.jpg"));
    EXPECT_FALSE(fs::exists(album));
    EXPECT_FALSE(fs::exists(folder_ + "/album_1")) << "pasted once";
    EXPECT_EQ(TevDatabase::fileIDOfFile(folder_ + "/album/p.jpg"), id);

    // Into another folder than the one shown: it stays where it was pasted.
    ASSERT_TRUE(folders->select(folder_ + "/album"));
    tree->doCut(nullptr);
    ASSERT_TRUE(folders->select(root_ + "/other"));
    tree->doPaste(nullptr);
    // The count runs on from the first paste, so 2 means one more notification.
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_TRUE(fs::exists(root_ + "/other/album/p.jpg"));
    EXPECT_FALSE(fs::exists(folder_ + "/album"));
    EXPECT_EQ(TevDatabase::fileIDOfFile(root_ + "/other/album/p.jpg"), id);
    // Selecting a folder in the tree through select() does not change the folder the window shows.
    EXPECT_EQ(w.lastSelectedPath(), folder_);
    pf::NotificationCenter::defaultCenter().removeObserver(token);
}

TEST_F(BrowsePastePageSetup, PastesDropStaleFolderRecordsAndLeaveCutFilesInTheirOwnFolder) {
    auto db = ZRDB::initWithParentDirectory(root_ + "/support");
    auto store = db->folderDBSharedDataStore();
    std::ofstream(folder_ + "/p.jpg") << "old p";
    std::ofstream(folder_ + "/keep.jpg") << "keep";
    auto data = store->sharedDataForDBFile_createIfNotFound(store->getFolderDBPath(folder_), true);
    for (const char* n : {"p.jpg", "keep.jpg"})
        ASSERT_TRUE(data->setCache_forFile(pf::Value(pf::Dictionary{{"rating", pf::Value(5)}}), folder_ + "/" + n));
    // The records are written out and then dropped from memory, so that the paste has to deal with
    // what is on disk.
    ASSERT_TRUE(store->saveIfChanged());
    store->clearSharedData();
    // Removing the file directly leaves its rating of 5 behind in the folder's records. A new
    // p.jpg would take over that rating if the paste did not clear it.
    fs::remove(folder_ + "/p.jpg");
    std::ofstream(src_ + "/p.jpg") << "new p";
    show();

    // Posts the same notification and keys as the folder tree, but without a sender. The window
    // must already be open to receive it.
    auto paste = [&](const std::vector<std::string>& files, bool cut) {
        pf::Array paths;
        for (const auto& f : files) paths.push_back(pf::Value(f));
        pf::NotificationCenter::defaultCenter().postNotificationName_object_userInfo(
            "PasetFileToThumbnailViewNotification", nullptr,
            {{"zrThumbPasteFilenameKey", pf::Value(paths)}, {"zrThumbPasteCutFilesKey", pf::Value(cut)}});
    };
    paste({src_ + "/p.jpg"}, false);
    EXPECT_EQ(readFileBytes(folder_ + "/p.jpg"), "new p");
    // A new store has nothing cached and reads the file. With false as the last argument it does
    // not create a missing one, so a null result would mean the records were never saved.
    ZRDBFolderDataStore fresh(db->getRootPath());
    auto onDisk = fresh.sharedDataForDBFile_createIfNotFound(fresh.getFolderDBPath(folder_), false);
    ASSERT_TRUE(onDisk);
    EXPECT_FALSE(onDisk->cacheForFile("p.jpg")) << "the pasted file's old record is gone";
    EXPECT_TRUE(onDisk->cacheForFile("keep.jpg"));

    // A cut file pasted into its own folder stays as it is.
    paste({folder_ + "/keep.jpg"}, true);
    EXPECT_EQ(readFileBytes(folder_ + "/keep.jpg"), "keep");
    EXPECT_FALSE(fs::exists(folder_ + "/keep_1.jpg"));
    // A copy pasted there still lands beside it.
    paste({folder_ + "/keep.jpg"}, false);
    EXPECT_EQ(readFileBytes(folder_ + "/keep_1.jpg"), "keep");
}

TEST_F(BrowsePastePageSetup, CopyCutAndPasteKeysOfTheThumbnailsMoveOnlyOnOurOwnOrAFileManagersCut) {
    std::ofstream(folder_ + "/a.jpg") << "aaa";
    show();
    auto view = window_->firstThumbnailView();
    ASSERT_TRUE(view);
    // Sends the key with Ctrl straight to the view, so keyboard focus plays no part.
    auto key = [&](int code) {
        pf::Event e;
        e.type = pf::Event::Type::KeyDown;
        e.keyCode = code;
        e.modifierFlags = pf::ControlKeyMask;
        view->keyDown(e);
    };
    // The thumbnail is looked up by file name, and the assertion stops the test if the folder's
    // listing lacks it.
    TevKV3ThumbnailRef a;
    for (const auto& t : view->thumbnailsIgnoreFilter(true))
        if (t->fileName() == "a.jpg") a = t;
    ASSERT_TRUE(a);
    view->selectThumbnail_expandSelection_postNotification(a, false, true);
    auto pb = pf::Pasteboard::generalPasteboard();

    // Copy puts the file on the pasteboard; a paste here lands beside it.
    key(pf::KeyCode::C);
    EXPECT_EQ(pb->filenames(), std::vector<std::string>{folder_ + "/a.jpg"});
    ASSERT_TRUE(pb->filesForFileManager());
    // The second value of the pair is the cut flag as file managers see it. It is false after a
    // copy and true after the cut below.
    EXPECT_FALSE(pb->filesForFileManager()->second);
    key(pf::KeyCode::V);
    EXPECT_EQ(readFileBytes(folder_ + "/a_1.jpg"), "aaa");
    EXPECT_EQ(readFileBytes(folder_ + "/a.jpg"), "aaa");

    // Cut marks the pasteboard with our token and the file managers' flag.
    key(pf::KeyCode::X);
    EXPECT_EQ(pb->stringForType(pf::kPasteboardTypeString), std::string(kZRPasteboardCutToken));
    ASSERT_TRUE(pb->filesForFileManager());
    EXPECT_TRUE(pb->filesForFileManager()->second);

    // Each case pastes one file from src_ and then looks at whether the source is still there.
    // Only managerCut decides: b.jpg has it set and disappears from src_, while c.jpg and d.jpg
    // stay.
    struct Case {
        const char* name;
        bool managerCut;
        const char* text; // what else is on the pasteboard as text
        bool moved;
    };
    const Case cases[] = {
        {"b.jpg", true, nullptr, true},        // a file manager's cut
        {"c.jpg", false, "cut", false},        // another program's text is no cut marker
        {"d.jpg", false, nullptr, false},      // a plain copy
    };
    for (const auto& c : cases) {
        const std::string source = src_ + "/" + c.name;
        std::ofstream(source) << c.name;
        if (c.text) {
            // The text type is declared only when the case has text, and declaring the types anew
            // replaces what the cut above put on the pasteboard.
            pb->declareTypes({pf::kPasteboardTypeFilenames, pf::kPasteboardTypeString});
            pb->setString_forType(c.text, pf::kPasteboardTypeString);
        } else {
            pb->declareTypes({pf::kPasteboardTypeFilenames});
        }
        pb->setFilenames({source});
        pb->setFilesForFileManager({source}, c.managerCut);
        key(pf::KeyCode::V);
        EXPECT_EQ(readFileBytes(folder_ + "/" + c.name), c.name) << c.name;
        EXPECT_EQ(fs::exists(source), !c.moved) << c.name;
    }

    // Nothing on the pasteboard: the key is not used.
    pb->clearContents();
    EXPECT_FALSE(view->paste(nullptr));
}

TEST_F(BrowsePastePageSetup, TheFolderViewsPastePastesIntoTheFolderShown) {
    show();
    auto* tree = window_->treeViewController();
    ASSERT_NE(tree, nullptr);
    ASSERT_NE(tree->folderView(), nullptr);
    auto pb = pf::Pasteboard::generalPasteboard();
    pf::MenuItem item("x", "");
    item.setTag(112);
    // The fallback is the opposite of the expected answer, here and in the check below, so a view
    // that gives no answer at all fails the test.
    EXPECT_FALSE(tree->folderView_validateMenuItem(*tree->folderView(), item).value_or(true));
    std::ofstream(src_ + "/e.jpg") << "eee";
    // Only file names are put on the pasteboard, with no cut mark, so the paste has to copy and
    // the source must remain.
    pb->declareTypes({pf::kPasteboardTypeFilenames});
    pb->setFilenames({src_ + "/e.jpg"});
    EXPECT_TRUE(tree->folderView_validateMenuItem(*tree->folderView(), item).value_or(false));
    tree->folderView_doPaste(*tree->folderView());
    EXPECT_EQ(readFileBytes(folder_ + "/e.jpg"), "eee");
    EXPECT_TRUE(fs::exists(src_ + "/e.jpg"));
}
