// The virtual folder list: rows by hide flags, selection by kind, the click
// notice, the Hide item, and the containers that give the list its height.
#include "NavigationTestSupport.h"

#include "app/navigation/ZRNavigationContainerViews.h"
#include "app/navigation/ZRVirtualFolderView.h"

#include "platform/ui/Menu.h"
#include "platform/ui/MenuItem.h"
#include "platform/ui/ScrollView.h"
#include "sdk/catalogue/ZRDBVirtualFolder.h"

#include <gtest/gtest.h>

namespace {

// Exercises the virtual folder list and the container views that lay it out, mostly by posting
// notices and then reading rows, selection or frames. Show and hide notices change flags in the
// data source, the list reloads its rows from that source, and the height it then demands decides
// where the containers put their other views. The fixture connects list and source anew for each
// test and counts the source's change notices. Its data source is declared before the list, which
// is handed only a raw pointer to it, so it is destroyed after the list. The folder tree parent at
// the end is tested without the fixture.
struct VirtualFolderFixture : ::testing::Test {
    void SetUp() override {
        navtest::setUpProcess();
        ds = std::make_shared<ZRVirtualFolderDataSource>();
        list = std::make_shared<ZRVirtualFolderView>(pf::Rect{0, 0, 200, 100});
        list->setDataSource(ds.get());
        list->awakeFromNib();
        changes = 0;
        // The block captures this, so the observer must be removed in TearDown, before the fixture
        // is destroyed.
        token = pf::NotificationCenter::defaultCenter().addObserverForName_object_usingBlock(ZRVirtualFolderDataSource::kChangedHide, nullptr,
                                                                                            [this](const pf::Notification&) { ++changes; });
    }
    void TearDown() override { pf::NotificationCenter::defaultCenter().removeObserver(token); }
    // Reloading after the notice makes the list read the changed flags, so callers can check rows
    // and heights straight away.
    void post(const char* name) {
        pf::NotificationCenter::defaultCenter().postNotificationName_object(name, nullptr);
        list->reloadData();
    }
    // Reads the titles through the list's own cell values, so it sees the rows in display order.
    std::vector<std::string> rows() {
        std::vector<std::string> out;
        for (long r = 0; r < list->numberOfRows(); ++r) out.push_back(list->objectValueAt(0, r).stringValue());
        return out;
    }
    std::shared_ptr<ZRVirtualFolderDataSource> ds;
    std::shared_ptr<ZRVirtualFolderView> list;
    int changes = 0;
    pf::ObserverToken token;
};

TEST_F(VirtualFolderFixture, RowsFollowTheNotices) {
    list->reloadData();
    EXPECT_EQ(rows(), (std::vector<std::string>{navtest::text("IDGZ_KV2_SELECTION_A"), navtest::text("IDGZ_KV2_SELECTION_B")}));
    post(ZRVirtualFolderDataSource::kHideSelectionBox);
    EXPECT_EQ(list->numberOfRows(), 0);
    // With no rows the demanded height is exactly zero, with no spacing left over.
    EXPECT_DOUBLE_EQ(list->demandedHeight(), 0);
    post(ZRVirtualFolderDataSource::kShowLastImport);
    post(ZRVirtualFolderDataSource::kShowSelectionBox);
    EXPECT_EQ(rows(), (std::vector<std::string>{navtest::text("IDGZ_KL2_LAST_IMPORT_FILES"), navtest::text("IDGZ_KV2_SELECTION_A"), navtest::text("IDGZ_KV2_SELECTION_B")}));
    // Spacing counts only between rows: three rows have two gaps.
    EXPECT_DOUBLE_EQ(list->demandedHeight(), 3 * list->rowHeight() + 2 * list->intercellSpacing().height);
    int before = changes;
    post(ZRVirtualFolderDataSource::kShowLastImport); // already shown: announced again
    // Showing a row that is already shown still sends one change notice, so observers cannot take
    // a notice as proof that a flag changed.
    EXPECT_EQ(changes, before + 1);
}

// Kinds are fixed numbers, while row indexes shift with what is shown. Kind 2 is selection A, at
// row 1 here because the last import sits above it; kind 3 is selection B, and kind 1 the last
// search result.
TEST_F(VirtualFolderFixture, SelectionByKind) {
    post(ZRVirtualFolderDataSource::kShowLastImport);
    // Rows: last import, selection A, selection B.
    EXPECT_TRUE(list->selectVirtualFolder(2));
    EXPECT_EQ(list->selectedRow(), 1);
    EXPECT_EQ(list->selectedVirtualFolderKind(), 2);
    EXPECT_FALSE(list->selectVirtualFolder(1)) << "the last search result is hidden";
    // A failed selection leaves the previous one in place.
    EXPECT_EQ(list->selectedRow(), 1);
    EXPECT_EQ(list->menuForRow(1), nullptr) << "no menu on the selection rows";
    ASSERT_NE(list->menuForRow(0), nullptr);
    // The menu item's tag tells which folder to hide and is not the kind: the last import has tag
    // 1, the last search result tag 2.
    EXPECT_EQ(list->menuForRow(0)->itemAtIndex(0)->tag(), 1);
    post(ZRVirtualFolderDataSource::kShowLastSearchResult);
    ASSERT_NE(list->menuForRow(1), nullptr);
    EXPECT_EQ(list->menuForRow(1)->itemAtIndex(0)->tag(), 2);
    // The search result now takes row 1 and pushes the two selections down, so kind 3 is found at
    // row 3.
    EXPECT_TRUE(list->selectVirtualFolder(1));
    EXPECT_EQ(list->selectedRow(), 1);
    EXPECT_TRUE(list->selectVirtualFolder(3));
    EXPECT_EQ(list->selectedRow(), 3);
    // Kind 0 clears the selection and counts as a success, unlike a kind whose row is hidden.
    EXPECT_TRUE(list->selectVirtualFolder(0));
    EXPECT_EQ(list->selectedRow(), -1);
    post(ZRVirtualFolderDataSource::kHideSelectionBox);
    EXPECT_FALSE(list->selectVirtualFolder(2));
}

TEST_F(VirtualFolderFixture, AClickAnnouncesTheFolderAndHideEmptiesIt) {
    std::string lib = navtest::makeTempDir("lib");
    ASSERT_TRUE(TevDatabase::initializeLibrary(lib).ok());
    post(ZRVirtualFolderDataSource::kShowLastImport);
    std::vector<pf::Dictionary> seen;
    // Filtering on the list as sender keeps out notices from other lists.
    auto t = pf::NotificationCenter::defaultCenter().addObserverForName_object_usingBlock(ZRVirtualFolderView::kSelectedChangeNotification, list.get(),
                                                                                        [&](const pf::Notification& n) { seen.push_back(n.userInfo()); });
    list->singleClick(nullptr);
    EXPECT_TRUE(seen.empty()) << "nothing selected";
    list->selectVirtualFolder(4);
    list->doubleClick(nullptr);
    // Selecting from code and the double click together produce a single notice.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].at(ZRVirtualFolderView::kVirtualFolderKey).objectAs<ZRDBVirtualFolder>(), ZRDBVirtualFolder::lastImport());
    ZRDBVirtualFolder::lastImport()->addPath(lib + "/a.jpg");
    // The argument is the Hide item's tag, not a kind: 1 empties the last import and also hides
    // its row, although its kind is 4.
    list->clearVirtuallFolder(1);
    EXPECT_TRUE(ZRDBVirtualFolder::lastImport()->isEmpty());
    EXPECT_TRUE(ds->hideLastImport());
    // The block holds a reference to the local vector, so it must not outlive this test.
    pf::NotificationCenter::defaultCenter().removeObserver(t);
    TevDatabase::releaseLibrary();
}

// The same scroll view and main view are used under both container classes, which differ in their
// margins. The plain one leaves 4 between list and main view; the second leaves 15 and insets the
// main view by 20.
TEST_F(VirtualFolderFixture, PlaceholdersGiveTheListItsHeight) {
    auto scroll = std::make_shared<pf::ScrollView>(pf::Rect{0, 0, 120, 50});
    scroll->setDocumentView(list);
    auto main = std::make_shared<pf::View>(pf::Rect{0, 0, 160, 10});
    for (bool flipped : {false, true}) {
        std::shared_ptr<ZRVirtualFolderPlaceholderView> place = flipped ? std::make_shared<ZRVirtualFolderPlaceholderView2>(pf::Rect{0, 0, 200, 300})
                                                                         : std::make_shared<ZRVirtualFolderPlaceholderView>(pf::Rect{0, 0, 200, 300});
        main->setFrame(pf::Rect{0, 0, 160, 10});
        place->addSubview(scroll);
        place->addSubview(main);
        place->virtualFolderView = scroll;
        place->list = list.get();
        place->mainView = main;
        // Needed on the second pass too, since the first ended with the selection rows hidden. The
        // notice also comes after the container's fields are set, so the layout it causes can use
        // them.
        post(ZRVirtualFolderDataSource::kShowSelectionBox);
        double h = list->demandedHeight();
        ASSERT_GT(h, 0);
        if (!flipped) {
            EXPECT_EQ(scroll->frame(), (pf::Rect{0, 0, 200, h}));
            // The main view takes what is left of the container's 300 after the list and the gap.
            EXPECT_EQ(main->frame(), (pf::Rect{0, h + 4, 200, 300 - h - 4}));
        } else {
            EXPECT_DOUBLE_EQ(scroll->frame().height(), h);
            EXPECT_DOUBLE_EQ(main->frame().origin.y, h + 15);
            EXPECT_DOUBLE_EQ(main->frame().origin.x, 20);
        }
        post(ZRVirtualFolderDataSource::kHideSelectionBox);
        // An empty list takes no height but its gap stays; hiding the list view altogether, as
        // below, removes the gap too and gives the main view the full 300.
        EXPECT_DOUBLE_EQ(main->frame().origin.y, flipped ? 15 : 4);
        place->setHideVirtualFolderView(true);
        EXPECT_TRUE(scroll->isHidden());
        EXPECT_DOUBLE_EQ(main->frame().origin.y, 0);
        EXPECT_DOUBLE_EQ(main->frame().height(), 300);
        // Both views are detached so that the next container can take them over.
        scroll->removeFromSuperview();
        main->removeFromSuperview();
    }
}

TEST(FolderTreeParent, CollapsingTheHeaderPlateRemovesTheShortcuts) {
    navtest::setUpProcess();
    auto parent = std::make_shared<ZRFolderTreeParentView>(pf::Rect{0, 0, 200, 500});
    parent->treeView = std::make_shared<pf::View>(pf::Rect{0, 0, 10, 10});
    parent->shortcutView = std::make_shared<pf::View>(pf::Rect{0, 0, 10, 80});
    parent->shortcutControlView = std::make_shared<pf::View>(pf::Rect{0, 0, 10, 20});
    parent->expandView = std::make_shared<pf::View>(pf::Rect{0, 0, 10, 18});
    for (auto& v : {parent->treeView, parent->shortcutView, parent->shortcutControlView, parent->expandView}) parent->addSubview(v);
    bool expanded = true;
    // The parent asks this callback for the state; the notice posted below carries none, so the
    // variable must be changed before posting.
    parent->isExpanded = [&] { return expanded; };
    // The views and the callback must be set by now, because the first layout is expected right
    // after this call.
    parent->awakeFromNib();
    // Expanded: controls (4 below), shortcuts (4 below, 9 above), plate, tree (2 below, 20 above).
    EXPECT_EQ(parent->shortcutControlView->frame(), (pf::Rect{0, 4, 200, 20}));
    EXPECT_EQ(parent->shortcutView->frame(), (pf::Rect{9, 28, 182, 80}));
    // The plate's position adds up from the bottom: 4 + 20 for the controls, 4 + 80 for the
    // shortcuts and 9 above them make 117. Its own 18 and a gap of 2 put the tree at 137.
    EXPECT_EQ(parent->expandView->frame(), (pf::Rect{0, 117, 200, 18}));
    EXPECT_EQ(parent->treeView->frame(), (pf::Rect{9, 137, 182, 500 - 137 - 20}));
    expanded = false;
    pf::NotificationCenter::defaultCenter().postNotificationName_object(ZRFolderTreeParentView::kExpandChangedNotification, parent->expandView.get());
    // Collapsing detaches the views, but the parent's shared pointers keep them alive to be added
    // again.
    EXPECT_EQ(parent->shortcutView->superview(), nullptr);
    EXPECT_EQ(parent->shortcutControlView->superview(), nullptr);
    EXPECT_EQ(parent->expandView->frame(), (pf::Rect{0, 0, 200, 18}));
    // The plate drops to 0, so the tree starts at 18 + 2 = 20 and still keeps 20 free at the top.
    EXPECT_EQ(parent->treeView->frame(), (pf::Rect{9, 20, 182, 500 - 20 - 20}));
    expanded = true;
    pf::NotificationCenter::defaultCenter().postNotificationName_object(ZRFolderTreeParentView::kExpandChangedNotification, parent->expandView.get());
    EXPECT_EQ(parent->shortcutView->superview(), parent.get());
    // The shortcuts' height has to survive the round trip, as the layout builds on it.
    EXPECT_DOUBLE_EQ(parent->shortcutView->frame().height(), 80);
}

} // namespace
