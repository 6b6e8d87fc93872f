// The browse history: recording, back and forward, the pop-up, and folders that
// were renamed, moved or whose volume went away meanwhile.
#include "NavigationTestSupport.h"

#include "app/navigation/TevDirectoryStack.h"
#include "app/navigation/ZRTreeViewController.h"

#include "platform/UserDefaults.h"
#include "platform/ui/MenuItem.h"
#include "platform/testing/ModalScript.h"
#include "platform/ui/PopUpButton.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

// Makes a new object on each call, so when two calls for one path count as a repeat, the stack has
// compared targets and not pointers.
TevDirectoryStackItemRef folder(const std::string& path) {
    auto e = std::make_shared<TevDirectoryStackItem>();
    e->setDirectoryPath(path);
    return e;
}

// An entry with a type and no directory path; the tests use kinds 2, 3 and 4 as history entries.
TevDirectoryStackItemRef virtualFolder(int kind) {
    auto e = std::make_shared<TevDirectoryStackItem>();
    e->setItemType(kind);
    return e;
}

struct HistoryFixture : ::testing::Test {
    void SetUp() override {
        navtest::setUpProcess();
        root = navtest::makeTempDir("history");
        navtest::makeFolders(root, {"A", "B", "C", "D", "E", "twin1/Same", "twin2/Same"});
        stack = TevDirectoryStack::sharedStack();
        // The stack is shared by the whole process, so entries and the enabled flag outlive a
        // test. One test ends with recording switched off; without these two calls a later test in
        // the same run would record nothing.
        stack->clear();
        stack->setEnabled(true);
        controller = std::make_shared<ZRTreeViewController>();
        controller->setBrowsWindowController(&window);
        controller->awakeFromNib();
    }
    // Adds the entry first and then refreshes the buttons and the pop-up, so that checks on the
    // controls see the new state.
    void record(const std::string& name) {
        stack->addItem(folder(root + "/" + name));
        controller->adjustEnableOfBrowseHistoryControls();
        controller->adjustItemsOfBrowseHistoryPopupButton();
    }
    std::vector<std::string> popupTitles() { return controller->historyPopupButton()->itemTitles(); }

    std::string root;
    std::shared_ptr<TevDirectoryStack> stack;
    // Declared before controller and therefore destroyed after it, because the controller is
    // handed the plain address of this member.
    navtest::FakeBrowseWindow window;
    std::shared_ptr<ZRTreeViewController> controller;
};

TEST_F(HistoryFixture, SameTargetTwiceInARowIsOneEntry) {
    record("A");
    record("A");
    EXPECT_EQ(stack->backItemArray().size(), 1u);
    // The back list includes the current entry, so one entry means there is nowhere to go back to.
    EXPECT_FALSE(stack->canGoBack());
    EXPECT_FALSE(controller->goBackButton()->isEnabled());
    EXPECT_FALSE(controller->historyPopupButton()->isEnabled());
    record("B");
    record("A");
    // Only a direct repeat is merged: A, B, A stays three entries.
    EXPECT_EQ(stack->backItemArray().size(), 3u);
    stack->addItem(virtualFolder(2));
    stack->addItem(virtualFolder(2));
    stack->addItem(virtualFolder(3));
    // Three folders, one entry for the repeated kind 2 and one for kind 3 make five.
    EXPECT_EQ(stack->backItemArray().size(), 5u);
    // Disabled recording records nothing.
    stack->setEnabled(false);
    record("C");
    EXPECT_EQ(stack->backItemArray().size(), 5u);
}

TEST_F(HistoryFixture, AtMostTwentyEntriesBack) {
    for (int i = 0; i < 21; ++i) {
        fs::create_directories(root + "/n" + std::to_string(i));
        record("n" + std::to_string(i));
    }
    ASSERT_EQ(stack->backItemArray().size(), 20u);
    // Of the 21 folders n0 to n20 the oldest, n0, has been dropped to keep twenty.
    EXPECT_EQ(stack->backItemArray().front()->directoryPath(), root + "/n1");
}

TEST_F(HistoryFixture, BackTwiceThenANewFolderDropsTheForwardList) {
    for (const char* n : {"A", "B", "C", "D"}) record(n);
    controller->doGoBack(nullptr);
    controller->doGoBack(nullptr);
    // After two steps back from D the back list is A, B with the current entry last, and C and D
    // wait in the forward list.
    ASSERT_EQ(stack->backItemArray().size(), 2u);
    ASSERT_EQ(stack->forwardItemArray().size(), 2u);
    EXPECT_EQ(popupTitles(), (std::vector<std::string>{"D", "C", "B", "A"}));
    // The pop-up runs from newest to oldest with the forward entries on top, so the index of the
    // current entry equals the number of forward entries, here 2 for B.
    EXPECT_EQ(controller->historyPopupButton()->indexOfSelectedItem(), 2);
    EXPECT_EQ(window.goneTo, (std::vector<std::string>{root + "/C", root + "/B"}));
    EXPECT_TRUE(controller->goForwardButton()->isEnabled());
    // Showing the entry does not record it again.
    EXPECT_EQ(stack->backItemArray().size(), 2u);
    // Recording the current target again keeps the forward list.
    record("B");
    EXPECT_EQ(stack->forwardItemArray().size(), 2u);
    record("E");
    EXPECT_TRUE(stack->forwardItemArray().empty());
    // C and D went with the forward list, and E sits on top of what was left of the back list.
    EXPECT_EQ(popupTitles(), (std::vector<std::string>{"E", "B", "A"}));
}

TEST_F(HistoryFixture, ThePopupJumpsToAnEntry) {
    for (const char* n : {"A", "B", "C", "D"}) record(n);
    controller->historyPopupButton()->selectItemAtIndex(3); // A
    controller->doSelectHistory(nullptr);
    EXPECT_EQ(stack->currentItem()->directoryPath(), root + "/A");
    // One jump from D to A moves B, C and D to the forward list together.
    EXPECT_EQ(stack->forwardItemArray().size(), 3u);
    EXPECT_EQ(window.goneTo.back(), root + "/A");
    controller->historyPopupButton()->selectItemAtIndex(0); // D, forward
    controller->doSelectHistory(nullptr);
    EXPECT_EQ(stack->currentItem()->directoryPath(), root + "/D");
    // An entry in neither list: nothing happens.
    auto stranger = folder(root + "/E");
    // The folder exists on disk, so the refusal comes from the entry not being in the history.
    EXPECT_FALSE(stack->selectItem(stranger.get()));
}

TEST_F(HistoryFixture, TwoFoldersOfOneNameAreTwoItems) {
    record("twin1/Same");
    record("twin2/Same");
    // If equal titles were merged, the pop-up would hold fewer items than the history and its
    // indexes would no longer match the entries.
    EXPECT_EQ(popupTitles(), (std::vector<std::string>{"Same", "Same"}));
}

TEST_F(HistoryFixture, BackAndForwardAcrossAFolderRenamedMeanwhile) {
    record("A");
    record("B");
    record("C");
    // Renamed behind our back (another program): found again by its inode.
    fs::rename(root + "/B", root + "/B renamed");
    controller->doGoBack(nullptr);
    EXPECT_EQ(window.goneTo.back(), root + "/B renamed");
    // Moved deeper by another program, then renamed by our own folder operation notice.
    fs::create_directories(root + "/deep/er");
    fs::rename(root + "/A", root + "/deep/er/A");
    controller->doGoBack(nullptr);
    EXPECT_EQ(window.goneTo.back(), root + "/deep/er/A");
    // Posted while the folder still has its old name, so the entry hears of C2 before C2 exists on
    // disk.
    pf::NotificationCenter::defaultCenter().postNotificationName_object_userInfo(
        TevDirectoryStack::kFolderMovedNotification, nullptr, pf::Dictionary{{"src", pf::Value(root + "/C")}, {"dst", pf::Value(root + "/C2")}});
    fs::rename(root + "/C", root + "/C2");
    // The current entry is A, so the first step forward reaches the renamed B and the second
    // reaches C2.
    controller->doGoForward(nullptr);
    controller->doGoForward(nullptr);
    EXPECT_EQ(window.goneTo.back(), root + "/C2");
    // The pop-up shows the new names.
    auto& menu = controller->historyPopupButton()->menu();
    // Validation is called by hand for each item because no menu is opened here; the titles are
    // read afterwards. They show just the last path component, so the folder now in deep/er is
    // still "A".
    for (auto& item : menu->itemArray()) controller->validateMenuItem(*item);
    EXPECT_EQ(controller->historyPopupButton()->itemTitles(), (std::vector<std::string>{"C2", "B renamed", "A"}));
}

TEST_F(HistoryFixture, AFolderThatIsGoneStaysAndShowsUnavailable) {
    record("A");
    record("D");
    fs::remove_all(root + "/A");
    controller->doGoBack(nullptr);
    // Still in the history at its last path; the window reports it cannot show it.
    EXPECT_EQ(window.goneTo.back(), root + "/A");
    EXPECT_TRUE(stack->currentItem()->isUnavailable());
    EXPECT_NE(stack->currentItem()->itemName().find(navtest::text("IDGZ_NAV_HISTORY_UNAVAILABLE")), std::string::npos);
    // A alone is left in the back list: the missing folder was neither skipped nor removed.
    EXPECT_EQ(stack->backItemArray().size(), 1u);
}

TEST_F(HistoryFixture, VirtualFolderEntriesAndTheirNames) {
    const std::pair<int, const char*> names[] = {{1, "IDGZ_KV2_FIND_RESULT"}, {2, "IDGZ_KV2_SELECTION_A"}, {3, "IDGZ_KV2_SELECTION_B"}, {4, "IDGZ_KL2_LAST_IMPORT_FILES"}};
    for (auto [kind, id] : names) EXPECT_EQ(virtualFolder(kind)->itemName(), navtest::text(id));
    // A kind without a name gives an empty string, not an error.
    EXPECT_EQ(virtualFolder(9)->itemName(), "");
    record("A");
    stack->addItem(virtualFolder(3));
    stack->addItem(virtualFolder(4));
    pf::testing::ModalScript script;
    // The answer has to be scripted before doGoBack, since the alert comes up during that call.
    script.answer("alert:" + navtest::text("IDGM_NOT_EXIST_FOLDER"), pf::kModalResponseStop);
    controller->doGoBack(nullptr);
    EXPECT_EQ(window.goneToVirtual, (std::vector<long>{3}));
    // Shows that the alert really appeared; goneToVirtual alone proves only that the window was
    // asked for kind 3.
    EXPECT_TRUE(script.isFullyConsumed());
    EXPECT_TRUE(script.problems().empty());
    // Kind 3 cannot be shown here: a message, and the history has still moved.
    EXPECT_EQ(stack->currentItem()->itemType(), 3);
}

TEST_F(HistoryFixture, QuitKeepsTheCurrentType) {
    auto& d = pf::UserDefaults::standardUserDefaults();
    stack->addItem(virtualFolder(4));
    pf::NotificationCenter::defaultCenter().postNotificationName_object("NSApplicationWillTerminateNotification", nullptr);
    EXPECT_EQ(d.integerForKey(TevDirectoryStack::kOpenDirectoryTypeKey), 4);
    stack->clear();
    pf::NotificationCenter::defaultCenter().postNotificationName_object("NSApplicationWillTerminateNotification", nullptr);
    // Quitting with an empty history removes the key, so the 4 stored by the first notification
    // does not survive as a stale type.
    EXPECT_TRUE(d.objectForKey(TevDirectoryStack::kOpenDirectoryTypeKey).isNil());
}

} // namespace
