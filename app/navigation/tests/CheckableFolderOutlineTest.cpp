// The checkable folder outline on a temporary volume: what is listed, tick
// propagation with mixed states, and the files handed to the delegate.
#include "NavigationTestSupport.h"

#include "app/navigation/ZRFolderOutlineViewController.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <cstring>

namespace fs = std::filesystem;

namespace {

// Drives the outline controller over a temporary folder set as the only volume, calling its
// set-value method as a click on a box would, then reads the check states from the items and the
// file lists from the delegate. The fixture builds the folders, sets the volume override, creates
// view and controller, and lifts the override after each test. Backup keeps just the latest list
// from each delegate call, so a test sees one call's files and not a sum. Items are looked up
// among the rows now shown, so a parent has to be expanded before its children can be found.
struct Backup : ZRFolderOutlineViewControllerDelegate {
    std::vector<std::string> added, removed;
    static std::vector<std::string> paths(const pf::Array& a) {
        std::vector<std::string> out;
        // The argument is nested: its element 0 is the list of files, and each file is a
        // dictionary of which the fullPath is kept.
        for (auto& r : a.at(0).arrayValue()) out.push_back(r.dictionaryValue().at("fullPath").stringValue());
        return out;
    }
    void doAddBackupItems(const pf::Array& a) override { added = paths(a); }
    void doRemoveBackupItems(const pf::Array& a) override { removed = paths(a); }
};

struct OutlineFixture : ::testing::Test {
    void SetUp() override {
        navtest::setUpProcess();
        vol = navtest::makeTempDir("vol");
        // Each folder probes a listing rule: tmp and usr are names left out at the root, while the
        // tmp below deep has the same name further down, and Docs has no sub-folders.
        navtest::makeFolders(vol, {"tmp", "usr", ".hidden", "Photos/2023/deep/tmp", "Photos/2024", "Tool.app/Contents/MacOS", "Docs"});
        navtest::writeFile(vol + "/Photos/2023/a.jpg", std::string("\xff\xd8\xff\xe0", 4));
        navtest::writeFile(vol + "/Photos/2024/b.jpg", std::string("\xff\xd8\xff\xe0", 4));
        navtest::writeFile(vol + "/Photos/2024/notes.xyz", "?");
        // The override is static, so it outlasts the fixture; without the reset in TearDown a
        // later test in this process would still list this folder.
        ZRFolderOutlineItem::setVolumePathsForTesting(std::vector<std::string>{vol});
        view = std::make_shared<pf::OutlineView>(pf::Rect{0, 0, 300, 400});
        view->addTableColumn(std::make_shared<pf::TableColumn>(ZRFolderOutlineViewController::kOutlineColumn));
        controller = ZRFolderOutlineViewController::folderOutlineViewWith_andIdentifier(view.get(), "backup");
        controller->setDelegate(&backup);
    }
    void TearDown() override { ZRFolderOutlineItem::setVolumePathsForTesting(std::nullopt); }
    ZRFolderOutlineItemRef item(const std::string& rel) {
        // Walks only the rows on show, so a folder under a collapsed parent gives nullptr. The
        // argument has no leading slash: "Photos" is compared as vol + "/Photos".
        for (long r = 0; r < view->numberOfRows(); ++r)
            if (auto i = std::dynamic_pointer_cast<ZRFolderOutlineItem>(view->itemAtRow(r)); i && i->fullPath() == vol + "/" + rel) return i;
        return nullptr;
    }
    std::vector<std::string> names(ZRFolderOutlineItem& i) {
        std::vector<std::string> out;
        for (auto& c : i.children()) out.push_back(c->relativePath());
        return out;
    }
    std::string vol;
    std::shared_ptr<pf::OutlineView> view;
    std::shared_ptr<ZRFolderOutlineViewController> controller;
    Backup backup;
};

TEST_F(OutlineFixture, RootNamesHiddenFoldersAndApplicationsAreLeftOut) {
    ASSERT_EQ(controller->volumeArray().size(), 1u);
    auto& root = *controller->volumeArray().front();
    EXPECT_EQ(root.fullPath(), vol);
    // Comparing vectors fixes the order too: Docs comes first although SetUp names Photos before
    // it.
    EXPECT_EQ(names(root), (std::vector<std::string>{"Docs", "Photos"}));
    view->expandItem(item("Photos"));
    view->expandItem(item("Photos/2023"));
    view->expandItem(item("Photos/2023/deep"));
    EXPECT_TRUE(item("Photos/2023/deep/tmp")) << "a folder named tmp deeper down is shown";
    EXPECT_FALSE(view->isExpandable(item("Docs"))) << "no sub-folders";
    // A folder without sub-folders answers -1 and not 0, so a comparison with 0 would miss it.
    EXPECT_EQ(item("Docs")->numberOfChildren(), -1);
    EXPECT_TRUE(ZRFolderOutlineItem::isApplication(vol + "/Tool.app"));
}

TEST_F(OutlineFixture, TicksPropagateDownAndUp) {
    view->expandItem(item("Photos"));
    auto photos = item("Photos"), y23 = item("Photos/2023"), y24 = item("Photos/2024");
    auto& root = *controller->volumeArray().front();
    // One of the two children of Photos is ticked, so Photos turns mixed (-1), and a mixed child
    // makes the root mixed as well.
    controller->outlineView_setObjectValue_forTableColumn_byItem(*view, pf::Value(1), nullptr, y23);
    EXPECT_EQ(y23->check(), 1);
    EXPECT_EQ(photos->check(), -1);
    EXPECT_EQ(root.check(), -1);
    controller->outlineView_setObjectValue_forTableColumn_byItem(*view, pf::Value(1), nullptr, y24);
    EXPECT_EQ(photos->check(), 1);
    EXPECT_EQ(root.check(), -1) << "Docs is not ticked";
    controller->outlineView_setObjectValue_forTableColumn_byItem(*view, pf::Value(0), nullptr, y23);
    controller->outlineView_setObjectValue_forTableColumn_byItem(*view, pf::Value(0), nullptr, y24);
    EXPECT_EQ(photos->check(), 0);
    EXPECT_EQ(root.check(), 0);
    // A mixed box clicked becomes checked, and sub-folders listed later come ticked.
    controller->outlineView_setObjectValue_forTableColumn_byItem(*view, pf::Value(1), nullptr, y23);
    // Photos is mixed here, with 2023 at 1 and 2024 at 0. The value -1 is stored as 1 and passed
    // down, which ticks 2024.
    controller->outlineView_setObjectValue_forTableColumn_byItem(*view, pf::Value(-1), nullptr, photos);
    EXPECT_EQ(photos->check(), 1);
    EXPECT_EQ(y24->check(), 1);
    view->expandItem(item("Photos/2023"));
    // The answer is dropped; the call puts the expandability query ahead of the check, to show
    // that the tick taken over from above survives it.
    view->isExpandable(item("Photos/2023/deep"));
    EXPECT_EQ(item("Photos/2023/deep")->check(), 1);
}

TEST_F(OutlineFixture, OnlyChecksWhileTheAddButtonExists) {
    view->expandItem(item("Photos"));
    controller->outlineView_setObjectValue_forTableColumn_byItem(*view, pf::Value(1), nullptr, item("Photos"));
    EXPECT_TRUE(backup.added.empty());
}

TEST_F(OutlineFixture, UntickingHandsTheFilesBackWithoutAProgressSession) {
    controller->setAddButtonExist(false);
    view->expandItem(item("Photos"));
    std::vector<pf::Data> sessions;
    auto t = pf::NotificationCenter::defaultCenter().addObserverForName_object_usingBlock(
        ZRFolderOutlineViewController::kProgressSessionNotification, nullptr,
        [&](const pf::Notification& n) { sessions.push_back(n.userInfo().at(ZRFolderOutlineViewController::kProgressSessionKey).dataValue()); });
    auto y24 = item("Photos/2024");
    // Ticks the item directly, past the controller, so that the notification and the delegate call
    // checked below come from the untick alone.
    y24->setCheck(1);
    controller->outlineView_setObjectValue_forTableColumn_byItem(*view, pf::Value(0), nullptr, y24);
    EXPECT_EQ(backup.removed, (std::vector<std::string>{vol + "/Photos/2024/b.jpg"})) << "only files of a known type";
    ASSERT_EQ(sessions.size(), 1u);
    ASSERT_EQ(sessions[0].size(), 8u);
    // Starts at 1 so that the zero has to come from the eight bytes copied out of the
    // notification.
    std::uint64_t handle = 1;
    std::memcpy(&handle, sessions[0].data(), 8);
    EXPECT_EQ(handle, 0u);
    // All checked folders: the name of the first and one list of every file.
    pf::Array into;
    controller->outlineView_setObjectValue_forTableColumn_byItem(*view, pf::Value(1), nullptr, item("Photos/2023"));
    EXPECT_EQ(controller->getSelectedObject(into), "2023");
    ASSERT_EQ(into.size(), 1u);
    // Photos/2023 holds one file, a.jpg, and the folders below it are empty, so the list inside
    // the single element has one entry.
    EXPECT_EQ(into[0].arrayValue().size(), 1u);
    controller->uncheckAll();
    EXPECT_EQ(item("Photos/2023")->check(), 0);
    pf::NotificationCenter::defaultCenter().removeObserver(t);
}

} // namespace
