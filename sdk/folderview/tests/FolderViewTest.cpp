// The folder tree on temporary folders: lazy listing, hidden folders, folders
// added and removed on disk, selection by path with its click notice, rename and
// delete notices, and volumes mounted and unmounted (in a private mount namespace).
#include "sdk/folderview/FolderView.h"

#include "platform/DirectoryWatcher.h"
#include "platform/FileManager.h"
#include "platform/Folders.h"
#include "platform/RunLoop.h"
#include "platform/Task.h"
#include "platform/Workspace.h"
#include "platform/ui/Application.h"
#include "platform/ui/Event.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

// Returns an empty string when the folder cannot be made. Otherwise links are resolved, so that
// paths built from the result can be compared as plain strings.
std::string makeTempDir() {
    std::string tmpl = (fs::temp_directory_path() / "lumio-folderview-XXXXXX").string();
    char* p = mkdtemp(tmpl.data());
    return p ? fs::canonical(p).string() : std::string();
}

// Runs the main run loop in slices of 0.02 seconds until done() holds. A condition that is already
// true returns at once, and one that turns true in the last slice still counts, because it is
// asked again after the deadline. With a condition that stays false it serves as a plain wait.
bool spinUntil(const std::function<bool()>& done, double seconds = 15) {
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return done();
        pf::RunLoop::mainRunLoop().runForTimeInterval(0.02);
    }
    return true;
}

// Keeps the order in which the node holds its children, so comparing the result checks the sorting
// too.
std::vector<std::string> titlesOfChildren(FolderNode& n) {
    std::vector<std::string> out;
    for (auto& c : n.children()) out.push_back(c->title());
    return out;
}

// Lays out folders chosen for the listing rules: alpha and Beta tell sorting without case from
// byte order, which would put Beta first; .thumbs and the jpg must not show up; Empty has nothing
// to expand.
struct FolderViewFixture : ::testing::Test {
    void SetUp() override {
        pf::Application::sharedApplication();
        root = makeTempDir();
        for (const char* d : {"Photos/2023", "Photos/2024/Summer", "Photos/.thumbs", "Empty", "alpha", "Beta"}) fs::create_directories(root + "/" + d);
        std::FILE* f = std::fopen((root + "/Photos/not-a-folder.jpg").c_str(), "w");
        std::fclose(f);
        view = std::make_shared<FolderView>(pf::Rect{0, 0, 240, 400});
        rootNode = std::make_shared<FolderNode>(root, "root", nullptr);
        view->setRootNodes({rootNode});
    }
    std::string root;
    std::shared_ptr<FolderView> view;
    FolderNodeRef rootNode;
};

TEST_F(FolderViewFixture, FoldersAreListedWhenFirstExpanded) {
    EXPECT_FALSE(rootNode->isListed());
    // Before anything is expanded the root is the single row, and making its node has not read the
    // folder.
    EXPECT_EQ(view->numberOfRows(), 1);
    view->expandItem(rootNode);
    ASSERT_TRUE(rootNode->isListed());
    // Sorted without case, files and hidden folders left out.
    EXPECT_EQ(titlesOfChildren(*rootNode), (std::vector<std::string>{"alpha", "Beta", "Empty", "Photos"}));
    auto photos = view->nodeForPath(root + "/Photos");
    ASSERT_TRUE(photos);
    EXPECT_FALSE(photos->isListed()) << "not listed before it is expanded";
    // Photos counts as expandable although it is still unlisted, while Empty does not, so the
    // answer does not wait for a full listing.
    EXPECT_TRUE(view->isExpandable(photos));
    EXPECT_FALSE(view->isExpandable(view->nodeForPath(root + "/Empty")));
    view->expandItem(photos);
    EXPECT_EQ(titlesOfChildren(*photos), (std::vector<std::string>{"2023", "2024"}));
    // One root, its four folders and the two years make 7 rows. Summer is not among them because
    // 2024 is still collapsed.
    EXPECT_EQ(view->numberOfRows(), 1 + 4 + 2);
}

TEST_F(FolderViewFixture, SelectExpandsDownToAFolderAndTheClickIsAnnounced) {
    std::vector<std::string> clicked;
    // The observer is tied to this view and writes to a local vector by reference, so it is
    // removed before the test ends.
    auto token = pf::NotificationCenter::defaultCenter().addObserverForName_object_usingBlock(
        kFolderViewClickedNotification, view.get(), [&](const pf::Notification& n) { clicked.push_back(n.userInfo().at(kFolderViewClickedPathKey).stringValue()); });
    // Nothing has been expanded yet, so select has to open the levels on the way itself. The
    // trailing slash is accepted and is gone from the path reported afterwards.
    ASSERT_TRUE(view->select(root + "/Photos/2024/Summer/"));
    EXPECT_EQ(view->getSelectedPath(), root + "/Photos/2024/Summer");
    EXPECT_TRUE(clicked.empty()) << "selecting does not open";
    // The click carries no event; it announces the folder that is selected at that moment.
    view->singleClick(nullptr);
    EXPECT_EQ(clicked, (std::vector<std::string>{root + "/Photos/2024/Summer"}));
    // A folder that does not exist and a path outside the roots are both refused.
    EXPECT_FALSE(view->select(root + "/Photos/missing"));
    EXPECT_FALSE(view->select("/somewhere/else"));
    // A delegate may refuse the selection.
    struct Refuse : FolderViewDelegate {
        std::optional<bool> folderView_shouldSelectItem(FolderView&, FolderNode&) override { return false; }
    } refuse;
    view->setFolderDelegate(&refuse);
    // A refused selection returns false and leaves the earlier one standing.
    EXPECT_FALSE(view->select(root + "/alpha"));
    EXPECT_EQ(view->getSelectedPath(), root + "/Photos/2024/Summer");
    // The delegate is a local handed over by address, so it is detached before it goes out of
    // scope.
    view->setFolderDelegate(nullptr);
    pf::NotificationCenter::defaultCenter().removeObserver(token);
}

// Both the root and Photos are expanded first, because the new folder appears below one and the
// removed folder below the other. The changes reach the tree while the run loop turns, hence the
// polling instead of a direct check.
TEST_F(FolderViewFixture, FoldersAddedOrRemovedOnDiskAppearAndDisappear) {
    view->expandItem(rootNode);
    auto photos = view->nodeForPath(root + "/Photos");
    view->expandItem(photos);
    fs::create_directories(root + "/Photos/2025");
    ASSERT_TRUE(spinUntil([&] { return view->nodeForPath(root + "/Photos/2025") != nullptr; }));
    fs::remove_all(root + "/alpha");
    ASSERT_TRUE(spinUntil([&] { return view->nodeForPath(root + "/alpha") == nullptr; }));
    EXPECT_EQ(titlesOfChildren(*rootNode), (std::vector<std::string>{"Beta", "Empty", "Photos"}));
    // The node of a folder that stayed is the same object (its expansion is kept).
    EXPECT_EQ(view->nodeForPath(root + "/Photos"), photos);
    EXPECT_TRUE(view->isItemExpanded(photos));
}

TEST_F(FolderViewFixture, TreesGivenOneWatcherShareItAndMoveTheirWatchesToIt) {
    // Expanded before the watcher is given: the watch moves over.
    view->expandItem(rootNode);
    auto shared = std::make_shared<pf::DirectoryWatching>();
    view->setDirectoryWatching(shared);
    // Just the root is watched: the watch belongs to the expanded folder, not to the whole tree
    // below it.
    EXPECT_EQ(shared->watchedDirectories(), std::vector<std::string>{root});
    auto second = std::make_shared<FolderView>(pf::Rect{0, 0, 240, 400});
    second->setDirectoryWatching(shared);
    auto secondRoot = std::make_shared<FolderNode>(root, "root", nullptr);
    second->setRootNodes({secondRoot});
    second->expandItem(secondRoot);
    second->expandItem(second->nodeForPath(root + "/Photos"));
    // Both trees have the root expanded, yet it is listed once. Photos is there on account of the
    // second tree alone.
    EXPECT_EQ(shared->watchedDirectories(), (std::vector<std::string>{root, root + "/Photos"}));

    fs::create_directories(root + "/gamma");
    ASSERT_TRUE(spinUntil([&] { return view->nodeForPath(root + "/gamma") && second->nodeForPath(root + "/gamma"); }));
    // One tree letting go keeps the folder watched for the other.
    second->collapseItem(secondRoot);
    second.reset();
    // With the second tree gone, its watch on Photos is gone too, and the root stays for the first
    // tree.
    EXPECT_EQ(shared->watchedDirectories(), std::vector<std::string>{root});
    fs::remove_all(root + "/gamma");
    EXPECT_TRUE(spinUntil([&] { return view->nodeForPath(root + "/gamma") == nullptr; }));
    view->collapseItem(rootNode);
    // Collapsing the last expanded folder leaves the shared watcher with nothing to watch.
    EXPECT_TRUE(shared->watchedDirectories().empty());
}

TEST_F(FolderViewFixture, FoldersThatCannotBeWatchedAreLookedAtInstead) {
    // A tree made while no file can be opened gets no inotify instance, as past the
    // system's limit: no folder of it can be watched.
    std::shared_ptr<FolderView> blind;
    {
        // dup returns the lowest free descriptor number, and closing it frees that number again.
        // If it is 12, then 0 to 11 are in use, and a limit of 12 makes the next open fail while
        // descriptors already open go on working.
        const int lowestFree = ::dup(0);
        ASSERT_GE(lowestFree, 0);
        ::close(lowestFree);
        rlimit old{};
        ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &old), 0);
        // The copy keeps the hard limit. Lowering just the soft limit means it can be raised again
        // below without special rights.
        rlimit none = old;
        none.rlim_cur = rlim_t(lowestFree);
        ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &none), 0);
        // The low limit covers the construction alone. It is lifted before the tree is expanded,
        // since listing a folder needs a descriptor as well.
        blind = std::make_shared<FolderView>(pf::Rect{0, 0, 240, 400});
        ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &old), 0);
    }
    auto top = std::make_shared<FolderNode>(root, "root", nullptr);
    blind->setRootNodes({top});
    blind->expandItem(top);
    // The expanded root is reported as unwatched, which shows that the low limit had its effect;
    // otherwise the waits below could succeed through an ordinary watch.
    ASSERT_EQ(blind->unwatchedFolders(), std::vector<std::string>{root});
    fs::create_directories(root + "/later");
    // The wait is measured in check intervals, as the change is found by the next periodic look
    // and not by a notice. Four intervals leave room for a slow machine.
    EXPECT_TRUE(spinUntil([&] { return blind->nodeForPath(root + "/later") != nullptr; }, 4 * FolderView::kUnwatchedCheckSeconds));
    fs::remove_all(root + "/alpha");
    EXPECT_TRUE(spinUntil([&] { return blind->nodeForPath(root + "/alpha") == nullptr; }, 4 * FolderView::kUnwatchedCheckSeconds));
    // The new folder is sorted into its place between Empty and Photos, not added at the end.
    EXPECT_EQ(titlesOfChildren(*top), (std::vector<std::string>{"Beta", "Empty", "later", "Photos"}));
    // A collapsed folder is no longer looked at; the tree with a watcher has none to look at.
    blind->collapseItem(top);
    EXPECT_TRUE(blind->unwatchedFolders().empty());
    // The fixture's own view was made under the normal limit, so its expanded root is watched and
    // needs no periodic look.
    view->expandItem(rootNode);
    EXPECT_TRUE(view->unwatchedFolders().empty());
}

// The view posts a notice with the paths and leaves the disk alone; carrying out the rename or the
// deletion is up to whoever observes it.
TEST_F(FolderViewFixture, RenameAndDeleteAreAskedForNotDone) {
    view->select(root + "/Beta");
    std::vector<pf::Dictionary> renames, deletes;
    auto& center = pf::NotificationCenter::defaultCenter();
    auto t1 = center.addObserverForName_object_usingBlock(kFolderViewNodeRenameNotification, view.get(), [&](const pf::Notification& n) { renames.push_back(n.userInfo()); });
    auto t2 = center.addObserverForName_object_usingBlock(kFolderViewNodeDeleteNotification, view.get(), [&](const pf::Notification& n) { deletes.push_back(n.userInfo()); });
    ASSERT_TRUE(view->beginRename());
    view->endRename("Gamma");
    ASSERT_EQ(renames.size(), 1u);
    EXPECT_EQ(renames[0].at(kFolderViewNodeRenameSourcePathKey), pf::Value(root + "/Beta"));
    // The source is a full path, but the new name is the bare name as entered.
    EXPECT_EQ(renames[0].at(kFolderViewNodeRenameNewNameKey), pf::Value("Gamma"));
    pf::Event del;
    del.type = pf::Event::Type::KeyDown;
    del.keyCode = pf::KeyCode::Delete;
    view->keyDown(del);
    ASSERT_EQ(deletes.size(), 1u);
    // The target is still Beta after the rename to Gamma: the tree keeps the old name, because
    // nothing was renamed on disk.
    EXPECT_EQ(deletes[0].at(kFolderViewNodeDeleteTargetPathKey), pf::Value(root + "/Beta"));
    EXPECT_TRUE(fs::is_directory(root + "/Beta"));
    // Beta is still selected, so the refusal comes from the setting and not from a missing
    // selection.
    view->setAllowsRename(false);
    EXPECT_FALSE(view->beginRename());
    center.removeObserver(t1);
    center.removeObserver(t2);
}

TEST_F(FolderViewFixture, EditKeysGoToTheDelegate) {
    // Writes one letter per call, so the log shows both which command arrived and in what order.
    struct Edits : FolderViewEditCommandDelegate {
        std::string log;
        void folderView_doCut(FolderView&) override { log += "x"; }
        void folderView_doCopy(FolderView&) override { log += "c"; }
        void folderView_doPaste(FolderView&) override { log += "v"; }
    } edits;
    view->setEditCommandDelegate(&edits);
    for (const char* k : {"c", "x", "v"}) {
        pf::Event e;
        e.type = pf::Event::Type::KeyDown;
        e.modifierFlags = pf::CommandKeyMask;
        e.charactersIgnoringModifiers = k;
        view->keyDown(e);
    }
    EXPECT_EQ(edits.log, "cxv");
}

TEST(FolderViewRoots, TheMachinesFoldersAreRoots) {
    pf::Application::sharedApplication();
    FolderViewController c;
    auto& roots = c.view()->rootNodes();
    ASSERT_FALSE(roots.empty());
    EXPECT_EQ(roots.front()->getPath(), "/");
    // The home folder may be reached through a link, so its resolved path and its path as given
    // are both accepted.
    EXPECT_TRUE(std::any_of(roots.begin(), roots.end(), [](const auto& r) { return r->getPath() == pf::FileManager::canonicalPath(pf::homeDirectory()) || r->getPath() == pf::homeDirectory(); }));
}

// Runs in a child process in a mount namespace of its own (see the next test):
// a tmpfs mounted below the test folder appears as a root and goes with its unmount.
TEST(FolderViewMount, ChildInPrivateNamespace) {
    // The variable is set by the parent test below. In an ordinary run it is absent and this entry
    // is skipped.
    const char* folder = std::getenv("LUMIO_FOLDERVIEW_MOUNT_CHILD");
    if (!folder) GTEST_SKIP() << "entry point of the mount test's child process";
    std::string parent = folder, card = parent + "/CARD";
    // The new namespace starts as a copy of the mounts, including whether they are shared. Making
    // everything private from / down keeps the mount and unmount below from spreading to the rest
    // of the system.
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        std::printf("unsupported: %s\n", std::strerror(errno));
        return;
    }
    pf::Application::sharedApplication();
    auto& ws = pf::Workspace::sharedWorkspace();
    // The process's own mountinfo lists the mounts of its private namespace. The table and the
    // extra volume folder are set before the controller is made, so it starts out with both.
    ws.setMountTableForTesting("/proc/self/mountinfo", 50);
    ws.notificationCenter();
    FolderView::setAdditionalVolumeFolder(parent);
    FolderViewController c;
    auto& v = *c.view();
    // Looks through the current roots at each call, since the list changes as volumes come and go.
    auto hasRoot = [&] {
        return std::any_of(v.rootNodes().begin(), v.rootNodes().end(), [&](const auto& r) { return r->getPath() == card; });
    };
    std::printf("before %d\n", int(hasRoot()));
    // The condition stays false on purpose: this lets the run loop turn for 0.2 seconds before the
    // mount table changes.
    spinUntil([] { return false; }, 0.2);
    if (::mount("lumio-test", card.c_str(), "tmpfs", 0, "size=1m") != 0) {
        std::printf("unsupported: mount %s\n", std::strerror(errno));
        return;
    }
    // Created after the mount, so these folders lie on the tmpfs and disappear with it.
    fs::create_directories(card + "/DCIM/100CANON");
    std::printf("mounted %d\n", int(spinUntil(hasRoot)));
    std::printf("select %d\n", int(v.select(card + "/DCIM/100CANON")));
    ::umount2(card.c_str(), MNT_DETACH);
    // MNT_DETACH takes the mount out of the tree at once, even while something on it is still in
    // use, so a watch or an open folder of the view cannot block the unmount.
    std::printf("unmounted %d\n", int(spinUntil([&] { return !hasRoot(); })));
    // The selected folder was on the volume, so the selection is expected to be empty by now.
    std::printf("selection %s\n", v.getSelectedPath().empty() ? "none" : v.getSelectedPath().c_str());
    std::fflush(stdout);
}

TEST(FolderViewMount, VolumesMountedAndUnmountedComeAndGo) {
    std::string parent = makeTempDir();
    fs::create_directories(parent + "/CARD");
    pf::Task child;
    // Starts this same test program again for the one child test. A separate process is needed
    // because a changed mount namespace would stay with the process for the tests that follow.
    child.setLaunchPath(fs::read_symlink("/proc/self/exe").string());
    child.setArguments({"--gtest_filter=FolderViewMount.ChildInPrivateNamespace"});
    auto env = std::map<std::string, std::string>{{"LUMIO_FOLDERVIEW_MOUNT_CHILD", parent}};
    // Variables that are not set are left out, as a string cannot be built from a null pointer.
    for (const char* k : {"QT_QPA_PLATFORM", "HOME", "PATH", "XDG_RUNTIME_DIR", "LUMIO_BUNDLE_PATH"})
        if (const char* v = std::getenv(k)) env[k] = v;
    child.setEnvironment(env);
    auto out = pf::Pipe::pipe();
    child.setStandardOutput(out);
    child.setStandardInput(pf::Task::Stream::Null);
    ASSERT_TRUE(child.launch());
    // The output is read to its end before waiting for the exit; the other way round, a child
    // blocked on a full pipe would never finish.
    auto data = out->readDataToEndOfFile();
    child.waitUntilExit();
    ASSERT_TRUE(data);
    std::string text(data->begin(), data->end());
    // A system that forbids the namespace or the mount is a reason to skip, not a failure.
    if (text.find("unsupported: ") != std::string::npos) GTEST_SKIP() << "no private mount namespace here: " << text;
    // The five lines must follow one another directly; the test framework's own output may stand
    // before and after them.
    EXPECT_NE(text.find("before 0\nmounted 1\nselect 1\nunmounted 1\nselection none\n"), std::string::npos) << text;
    EXPECT_EQ(child.terminationStatus(), 0) << text;
}

} // namespace
