// Folder operations of the navigation area on a temporary tree: copy, cut and
// paste, rename (in place and refused), new folder, move to the Trash, with the
// catalogue's records and the virtual folders following.
#include "NavigationTestSupport.h"

#include "app/navigation/ZRTreeViewController.h"

#include "platform/Folders.h"
#include "platform/Workspace.h"
#include "platform/testing/ModalScript.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MenuItem.h"
#include "platform/ui/Pasteboard.h"
#include "sdk/catalogue/ITevDB4FileDBMgr.h"
#include "sdk/catalogue/TevDB4.h"
#include "sdk/catalogue/TevKV3Date.h"
#include "sdk/catalogue/ZRDBVirtualFolder.h"

#include <gtest/gtest.h>

#include <climits>
#include <unistd.h>
#include <filesystem>

namespace fs = std::filesystem;
using pf::testing::ModalScript;

namespace {

// Each test works on its own temporary tree and library, with a real folder view and tree
// controller and a fake browse window. Commands are started through the controller or by posting
// the notifications of the folder view, and the results are read back from the disk, the
// catalogue, the view and the fake.
struct FolderOpsFixture : ::testing::Test {
    void SetUp() override {
        // Has to come first: it points the settings at a private folder and loads the string table
        // that navtest::text() reads when an alert is expected.
        navtest::setUpProcess();
        root = navtest::makeTempDir("ops");
        navtest::makeFolders(root, {"src/inner", "dst", "other"});
        navtest::writeFile(root + "/src/photo.jpg", "jpeg");
        lib = navtest::makeTempDir("lib");
        // A failed ASSERT leaves SetUp here; googletest then skips the test body but still runs
        // TearDown.
        ASSERT_TRUE(TevDatabase::initializeLibrary(lib).ok());
        controller = std::make_shared<FolderViewController>();
        auto rootNode = std::make_shared<FolderNode>(root, "root", nullptr);
        controller->view()->setRootNodes({rootNode});
        controller->view()->expandItem(rootNode);
        tree = std::make_shared<ZRTreeViewController>();
        tree->setBrowsWindowController(&window);
        tree->awakeFromNib();
        tree->setFolderViewController(controller);
        // The general pasteboard is shared by the tests of the process. Without the clearing, a
        // copy or cut of an earlier test could still be pasted, and the check for "nothing to
        // paste" would depend on the test order.
        pf::Pasteboard::generalPasteboard()->clearContents();
    }
    void TearDown() override { TevDatabase::releaseLibrary(); }

    FolderView& view() { return *controller->view(); }
    // The ASSERT returns from this helper only. The test is marked as failed but goes on with
    // whatever row was selected before.
    void selectRow(const std::string& rel) { ASSERT_TRUE(view().select(root + "/" + rel)) << rel; }
    // Inserts a record for the path, commits it and answers its id. The checks are EXPECTs because
    // ASSERT needs a function returning void; when the insert fails the id can stay 0, the value
    // fileIDOfFile also gives for a path without a record.
    std::uint64_t catalogue(const std::string& path) {
        TevDB4Ref<ITevDB4FileDBMgr> mgr;
        EXPECT_EQ(TevDB4_CreateInstance(IID_ITevDB4FileDBMgr, mgr.put()), kTevDB4_OK);
        TevDB4Ref<ITevDB4FileDBRecord> rec;
        EXPECT_EQ(TevDB4_CreateInstance(IID_ITevDB4FileDBRecord, rec.put()), kTevDB4_OK);
        rec->SetFilePath(path);
        rec->SetFileName(fs::path(path).filename().string());
        std::uint64_t id = 0;
        EXPECT_EQ(mgr->InsertFileRecord(rec.get(), &id), kTevDB4_OK) << TevDB4_LastErrorMessage();
        EXPECT_EQ(mgr->Commit(kTevDB4CommitFileChanges), kTevDB4_OK);
        return id;
    }
    // Builds the callback that presses a button of the alert behind a modal window. The index is
    // captured by value because the callback runs later, when the alert is up and this call has
    // long returned.
    static std::function<void(pf::ModalWindow&)> press(size_t index) {
        return [index](pf::ModalWindow& w) {
            pf::Alert* a = pf::Alert::forWindow(w);
            ASSERT_NE(a, nullptr);
            a->pressButtonAtIndex(index);
        };
    }
    // The expected window is identified by "alert:" and the localized text of the message id, so
    // an answer is tied to one message and not just to the next alert. Button 0 is pressed unless
    // the test says otherwise.
    static void answerAlert(ModalScript& script, const char* id, size_t button = 0) {
        script.answer("alert:" + navtest::text(id), pf::kModalResponseStop, press(button));
    }

    std::string root, lib;
    // Declared before the tree controller, which is given its address. Members go in reverse
    // order, so the fixture lets go of the controller while the window still exists.
    navtest::FakeBrowseWindow window;
    std::shared_ptr<FolderViewController> controller;
    std::shared_ptr<ZRTreeViewController> tree;
};

TEST_F(FolderOpsFixture, RenameChecksTheNameFirst) {
    // The refusal is the id of the message to show; an empty one means that the name is accepted.
    struct Case {
        std::string name;
        std::string refusal;
    };
    // The length limit is inclusive: NAME_MAX characters pass and one more is refused, which is
    // 255 against 256 where NAME_MAX is 255. "." and ".." are refused as whole names, while a
    // leading dot as in ".hidden" is fine.
    const Case cases[] = {
        {"", "IDGM_TYPE_NEW_NAME_1"},
        {"a/b", "IDGM_ZR5_PROHIBITION_STR"},
        {"/", "IDGM_ZR5_PROHIBITION_STR"},
        {"..", "IDGM_ZR5_PROHIBITION_STR"},
        {".", "IDGM_ZR5_PROHIBITION_STR"},
        {std::string(NAME_MAX + 1, 'x'), "IDGM_ILLEGAL_LETTERS_MAC"},
        {std::string(NAME_MAX, 'x'), ""},
        {".hidden", ""},
        {"Holiday 2024", ""},
    };
    // The name is cut to 20 characters in the failure text only, to keep the long cases readable;
    // the check gets the full name.
    for (const auto& c : cases) EXPECT_EQ(ZRTreeViewController::renameRefusal(c.name), c.refusal) << c.name.substr(0, 20);
}

TEST_F(FolderOpsFixture, InPlaceRenameMovesCatalogueMarksAndVirtualFolders) {
    std::uint64_t id = catalogue(root + "/src/photo.jpg");
    ASSERT_NE(id, 0u);
    // Both virtual folders hold the photo by path, so a rename of its parent folder has to rewrite
    // their entries or they would point at nothing.
    ZRDBVirtualFolder::lastImport()->addPath(root + "/src/photo.jpg");
    ZRDBVirtualFolder::lastSearchResult()->addPath(root + "/src/photo.jpg");
    // Sends the rename the way the folder view announces an edited name, as source path plus new
    // name, so the test covers the notification handling and not just the rename itself.
    auto post = [&](const std::string& name) {
        pf::NotificationCenter::defaultCenter().postNotificationName_object_userInfo(
            kFolderViewNodeRenameNotification, &view(),
            pf::Dictionary{{kFolderViewNodeRenameSourcePathKey, pf::Value(root + "/src")}, {kFolderViewNodeRenameNewNameKey, pf::Value(name)}});
    };
    post("src"); // the same name: nothing, no message
    EXPECT_TRUE(fs::exists(root + "/src"));
    post("renamed");
    EXPECT_FALSE(fs::exists(root + "/src"));
    EXPECT_TRUE(fs::exists(root + "/renamed/photo.jpg"));
    // The same id under the new path shows that the record was moved rather than inserted anew; 0
    // under the old path shows that none was left behind.
    EXPECT_EQ(TevDatabase::fileIDOfFile(root + "/renamed/photo.jpg"), id);
    EXPECT_EQ(TevDatabase::fileIDOfFile(root + "/src/photo.jpg"), 0u);
    EXPECT_TRUE(ZRDBVirtualFolder::lastImport()->containsPath(root + "/renamed/photo.jpg"));
    EXPECT_TRUE(ZRDBVirtualFolder::lastSearchResult()->containsPath(root + "/renamed/photo.jpg"));
    // Two renames were posted but one replacement is recorded: renaming "src" to "src" must not
    // reach the browse window.
    ASSERT_EQ(window.replaced.size(), 1u);
    EXPECT_EQ(window.replaced[0], std::make_pair(root + "/src", root + "/renamed"));
    EXPECT_TRUE(view().nodeForPath(root + "/renamed")) << "the tree lists the new name";
}

TEST_F(FolderOpsFixture, RefusedRenamesSayWhyAndKeepTheFolder) {
    // The first four names fail the check of the name itself. "x/../../escape" would otherwise
    // resolve to a folder above the temporary root. "dst" is a proper name, so its refusal comes
    // from the later step that looks at the disk.
    const std::pair<std::string, const char*> cases[] = {
        {"", "IDGM_TYPE_NEW_NAME_1"},
        {"..", "IDGM_ZR5_PROHIBITION_STR"},
        {"x/../../escape", "IDGM_ZR5_PROHIBITION_STR"},
        {std::string(300, 'n'), "IDGM_ILLEGAL_LETTERS_MAC"},
        {"dst", "IDGM_FAILED_TO_CREATE_FOLDER"}, // a folder of that name is there
    };
    for (const auto& [name, message] : cases) {
        // A fresh script per case ties the consumed answer to this name; with one script for the
        // loop, a missing alert could be hidden by the alert of another case.
        ModalScript script;
        answerAlert(script, message);
        pf::NotificationCenter::defaultCenter().postNotificationName_object_userInfo(
            kFolderViewNodeRenameNotification, &view(),
            pf::Dictionary{{kFolderViewNodeRenameSourcePathKey, pf::Value(root + "/src")}, {kFolderViewNodeRenameNewNameKey, pf::Value(name)}});
        // Consumed means that the expected alert did appear, and the empty problem list means that
        // nothing unexpected came with it.
        EXPECT_TRUE(script.isFullyConsumed()) << message;
        EXPECT_TRUE(script.problems().empty()) << message;
        // The photo is checked because dst is empty here, and POSIX rename() may replace an empty
        // folder. Without an explicit refusal, src could take the place of dst without any error
        // from the system.
        EXPECT_TRUE(fs::exists(root + "/src/photo.jpg")) << message;
        EXPECT_TRUE(fs::is_directory(root + "/dst")) << message;
    }
}

TEST_F(FolderOpsFixture, CopyThenPasteOnAnotherFolderKeepsTheSelection) {
    // "other" is copied first and "src" afterwards, so the paste also shows that a second copy
    // replaces the first on the pasteboard.
    selectRow("other");
    std::vector<pf::Dictionary> sortUpdates;
    auto token = pf::NotificationCenter::defaultCenter().addObserverForName_object_usingBlock(
        ZRTreeViewController::kCustomSortPathUpdateNotification, nullptr, [&](const pf::Notification& n) { sortUpdates.push_back(n.userInfo()); });
    // Without a clicked row the command works on the selection.
    tree->doCopy(nullptr);
    EXPECT_EQ(pf::Pasteboard::generalPasteboard()->filenames(), (std::vector<std::string>{root + "/other"}));
    selectRow("src");
    tree->doCopy(nullptr);
    // The selected folder is the paste target, so the selection has to move from the source to dst
    // between the two commands.
    selectRow("dst");
    tree->doPaste(nullptr);
    EXPECT_TRUE(fs::exists(root + "/dst/src/photo.jpg"));
    EXPECT_TRUE(fs::exists(root + "/src/photo.jpg"));
    // One update for one pasted folder. Its "mv" entry is false for a copy, and "dst" holds the
    // path of the new folder itself, root/dst/src, not the folder pasted into.
    ASSERT_EQ(sortUpdates.size(), 1u);
    EXPECT_EQ(sortUpdates[0].at("mv"), pf::Value(false));
    EXPECT_EQ(sortUpdates[0].at("dst"), pf::Value(root + "/dst/src"));
    EXPECT_EQ(view().getSelectedPath(), root + "/dst") << "the selection before the command is back";
    EXPECT_TRUE(view().nodeForPath(root + "/dst/src")) << "the copy is listed";
    // The block writes to a local vector, so the observer is removed before the vector goes out of
    // scope.
    pf::NotificationCenter::defaultCenter().removeObserver(token);
}

TEST_F(FolderOpsFixture, AFolderIsNeverCopiedOrMovedIntoItself) {
    // A folder counts as inside itself, so pasting src onto src is refused just like pasting it
    // onto src/inner.
    EXPECT_TRUE(ZRTreeViewController::isMoveOrCopyInsideItself(root + "/src", root + "/src"));
    EXPECT_TRUE(ZRTreeViewController::isMoveOrCopyInsideItself(root + "/src", root + "/src/inner"));
    // "srcx" begins with "src" but is a sibling. A bare comparison of string beginnings would take
    // it for a subfolder; the match has to end at a path separator.
    EXPECT_FALSE(ZRTreeViewController::isMoveOrCopyInsideItself(root + "/src", root + "/srcx"));
    EXPECT_FALSE(ZRTreeViewController::isMoveOrCopyInsideItself(root + "/src", root + "/dst"));
    // Copy src, paste onto src/inner: refused with the copy message, nothing written.
    selectRow("src");
    tree->doCopy(nullptr);
    selectRow("src/inner");
    {
        // The script lives for this one paste, so its consumed answer cannot be confused with that
        // of the cut further down.
        ModalScript script;
        answerAlert(script, "IDGM_FAILED_TO_COPY_FILE");
        tree->doPaste(nullptr);
        EXPECT_TRUE(script.isFullyConsumed());
    }
    EXPECT_FALSE(fs::exists(root + "/src/inner/src"));
    // Cut src, paste into src/inner: refused, src stays where it is.
    selectRow("src");
    // The cut replaces the copy on the pasteboard. The same paste command now takes the moving
    // path, which has its own refusal message.
    tree->doCut(nullptr);
    selectRow("src/inner");
    {
        ModalScript script;
        answerAlert(script, "IDGM_FAILED_TO_MOVE_FILE");
        tree->doPaste(nullptr);
        EXPECT_TRUE(script.isFullyConsumed());
    }
    // A refused move must leave the source complete; the photo inside shows that the folder was
    // not half moved.
    EXPECT_TRUE(fs::exists(root + "/src/photo.jpg"));
    EXPECT_FALSE(fs::exists(root + "/src/inner/src"));
}

TEST_F(FolderOpsFixture, CutThenPasteMovesTheFolderAndItsRecords) {
    std::uint64_t id = catalogue(root + "/src/photo.jpg");
    selectRow("src");
    int reloads = 0;
    auto token = pf::NotificationCenter::defaultCenter().addObserverForName_object_usingBlock(
        ZRTreeViewController::kReloadForCutNotification, nullptr, [&](const pf::Notification&) { ++reloads; });
    tree->doCut(nullptr);
    // The notification comes once for the cut and once more for the paste, hence 1 here and 2
    // below.
    EXPECT_EQ(reloads, 1);
    // The second half of the pair tells cut from copy. The ASSERT is needed before it is read,
    // because the result may be empty.
    auto files = pf::Pasteboard::generalPasteboard()->filesForFileManager();
    ASSERT_TRUE(files);
    EXPECT_TRUE(files->second) << "marked as cut for file managers too";
    selectRow("dst");
    tree->doPaste(nullptr);
    EXPECT_EQ(reloads, 2);
    EXPECT_TRUE(fs::exists(root + "/dst/src/photo.jpg"));
    EXPECT_FALSE(fs::exists(root + "/src"));
    // The id is that of the record made before the cut, so the catalogue entry travelled with the
    // file.
    EXPECT_EQ(TevDatabase::fileIDOfFile(root + "/dst/src/photo.jpg"), id);
    pf::NotificationCenter::defaultCenter().removeObserver(token);
}

TEST_F(FolderOpsFixture, CutFoldersThatVanishedAreNotPasted) {
    selectRow("src");
    tree->doCut(nullptr);
    // Moves the folder behind the controller's back: the pasteboard still names root/src, which no
    // longer exists. The paste must neither make an empty dst/src nor go looking for the folder
    // under its new name.
    fs::rename(root + "/src", root + "/elsewhere");
    selectRow("dst");
    tree->doPaste(nullptr);
    EXPECT_FALSE(fs::exists(root + "/dst/src"));
    EXPECT_TRUE(fs::exists(root + "/elsewhere/photo.jpg"));
}

TEST_F(FolderOpsFixture, PasteIsDisabledWithoutFileNamesAndEverythingWithoutSelection) {
    auto menu = tree->contextMenu();
    // Menu items are found by tag, so the test does not depend on their order or titles. The tags
    // must exist in the context menu, since the result is dereferenced.
    auto item = [&](long tag) { return menu->itemWithTag(tag); };
    view().deselectAll();
    for (long tag : {61L, 3000L, 3001L, 3002L, 3003L, 3006L}) EXPECT_EQ(tree->validateMenuItem(*item(tag)), false) << tag;
    selectRow("src");
    EXPECT_EQ(tree->validateMenuItem(*item(3001)), false) << "nothing to paste";
    // Tag 3000 needs just a selected folder, while 3001 also needs file names on the pasteboard,
    // which the doCopy below supplies.
    EXPECT_EQ(tree->validateMenuItem(*item(3000)), true);
    tree->doCopy(nullptr);
    EXPECT_EQ(tree->validateMenuItem(*item(3001)), true);
    // Switching the context menu off outweighs the selection: the item enabled a moment ago is
    // refused with src still selected.
    tree->setNeedContextMenu(false);
    EXPECT_EQ(tree->validateMenuItem(*item(3000)), false);
}

TEST_F(FolderOpsFixture, NewFolderIsCreatedSelectedAndAnnounced) {
    selectRow("dst");
    // Supplies the name in place of asking for it. The provider stays set, so the write-protected
    // case further down would create "Fresh" as well if it were not refused.
    tree->setNewFolderNameProvider([](const std::string&) { return std::string("Fresh"); });
    std::vector<std::string> clicked;
    auto token = pf::NotificationCenter::defaultCenter().addObserverForName_object_usingBlock(
        kFolderViewClickedNotification, nullptr, [&](const pf::Notification& n) { clicked.push_back(n.userInfo().at(kFolderViewClickedPathKey).stringValue()); });
    tree->doNewFolder(nullptr);
    EXPECT_TRUE(fs::is_directory(root + "/dst/Fresh"));
    EXPECT_EQ(view().getSelectedPath(), root + "/dst/Fresh");
    // One announcement with the path of the new folder, through the same notification as a click
    // on a row, so listeners follow the new selection.
    EXPECT_EQ(clicked, (std::vector<std::string>{root + "/dst/Fresh"}));
    // A write-protected folder: the message, no folder.
    fs::permissions(root + "/other", fs::perms::owner_read | fs::perms::owner_exec);
    // The permission bits do not bind the superuser. When the process can write in spite of them,
    // the refusal cannot be provoked and this part is left out.
    if (::access((root + "/other").c_str(), W_OK) != 0) {
        selectRow("other");
        ModalScript script;
        answerAlert(script, "IDGZ_ZR5_FILE_MEDIA_WRITEPROTECT");
        tree->doNewFolder(nullptr);
        EXPECT_TRUE(script.isFullyConsumed());
        EXPECT_FALSE(fs::exists(root + "/other/Fresh"));
    }
    // Runs whether or not the block above did, so the folder is writable again at the end.
    fs::permissions(root + "/other", fs::perms::owner_all);
    pf::NotificationCenter::defaultCenter().removeObserver(token);
}

TEST_F(FolderOpsFixture, MoveToTheTrashAsksAndSelectsTheParent) {
    selectRow("src/inner");
    {
        ModalScript script;
        // Button 1 cancels and button 0 confirms; both runs get the same question.
        answerAlert(script, "IDGM_DELETE_FOLDER", 1);
        tree->doTrash(nullptr);
    }
    EXPECT_TRUE(fs::exists(root + "/src/inner")) << "cancelled";
    {
        ModalScript script;
        answerAlert(script, "IDGM_DELETE_FOLDER", 0);
        // The fake window reports Shift as held, which makes the command delete the folder
        // directly, so a test run leaves nothing in the Trash of the user.
        window.shift = true; // Shift: deleted for good
        tree->doTrash(nullptr);
        EXPECT_TRUE(script.isFullyConsumed());
    }
    EXPECT_FALSE(fs::exists(root + "/src/inner"));
    // The selected folder has gone, and the selection moves up to its parent instead of ending
    // empty.
    EXPECT_EQ(view().getSelectedPath(), root + "/src");
}

TEST_F(FolderOpsFixture, DeleteRequestsSpareVolumesAndSystemFolders) {
    // The root, two system folders, the home folder and a path that does not exist: requests for
    // these are dropped silently. No answer is queued, so a question would show up in the script.
    for (const std::string& target : {std::string("/"), std::string("/usr"), std::string("/etc"), pf::homeDirectory(), root + "/missing"}) {
        ModalScript script; // any question would be a problem
        pf::NotificationCenter::defaultCenter().postNotificationName_object_userInfo(kFolderViewNodeDeleteNotification, &view(),
                                                                                  pf::Dictionary{{kFolderViewNodeDeleteTargetPathKey, pf::Value(target)}});
        EXPECT_TRUE(script.problems().empty()) << target;
        EXPECT_TRUE(script.answeredWindows().empty()) << target;
    }
    // Every mounted local volume is protected by its root path, while an ordinary folder such as
    // root/src is not.
    for (const auto& v : pf::Workspace::sharedWorkspace().mountedLocalVolumePaths()) EXPECT_TRUE(ZRTreeViewController::isProtectedFolder(v)) << v;
    EXPECT_FALSE(ZRTreeViewController::isProtectedFolder(root + "/src"));
    // The context menu checks too: a system folder is refused with a message.
    auto system = std::make_shared<FolderNode>("/usr", "usr", nullptr);
    // /usr becomes the tree's root node so that there is a row to select; the temporary tree does
    // not contain it.
    view().setRootNodes({system});
    view().select("/usr");
    ModalScript script;
    answerAlert(script, "IDGM_NAV_FOLDER_CANNOT_BE_DELETED");
    tree->doTrash(nullptr);
    EXPECT_TRUE(script.isFullyConsumed());
    EXPECT_TRUE(fs::exists("/usr"));
}

} // namespace
