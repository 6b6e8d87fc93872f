// The source list with its real tables, data sources and tab: rows, tags,
// selection by tag, the history of shown tags and the restore at launch.
#include "NavigationTestSupport.h"

#include "app/navigation/TevSourceListArea.h"

#include "platform/UserDefaults.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Window.h"
#include "app/navigation/TevSourceListCells.h"
#include "platform/FileManager.h"
#include "platform/Workspace.h"
#include "platform/testing/ModalScript.h"
#include "platform/ui/Alert.h"
#include "sdk/catalogue/ZRDBVirtualFolder.h"
#include "sdk/operations/TevOperationQueue.h"
#include "sdk/shellparts/TevAsyncNotifyWindowController.h"
#include "sdk/ui/ZRSkin.h"

#include <gtest/gtest.h>

#include <fstream>

#include <condition_variable>
#include <mutex>
#include <thread>

using navtest::FakeBrowseWindow;

namespace {

// /dev/shm stands in for a card in the eject tests: a volume root that the recording
// ejector never touches, given a DCF folder of this run's own ("<nnn>LUMIO") while
// the guard lives; empty when /dev/shm is no volume here.
struct ShmCardEntry {
    std::string path;
    ShmCardEntry() {
        auto shm = pf::FileManager::defaultManager().volumeForPath("/dev/shm");
        // /dev/shm must itself be a mount point. If it is a plain folder of another volume, path
        // stays empty and the tests that need a card leave those parts out.
        if (!shm.ok() || shm->mountPoint != "/dev/shm") return;
        std::error_code ec;
        std::filesystem::create_directories("/dev/shm/DCIM", ec);
        for (int n = 100; n <= 999 && path.empty(); ++n) {
            const std::string entry = "/dev/shm/DCIM/" + std::to_string(n) + "LUMIO";
            // create_directory() answers true only when it made the folder, so an entry of another
            // run is never taken over: with 100LUMIO present this run gets 101LUMIO. The loop ends
            // with the first folder made.
            if (std::filesystem::create_directory(entry, ec)) path = entry;
        }
    }
    ~ShmCardEntry() {
        if (path.empty()) return;
        std::error_code ec;
        std::filesystem::remove(path, ec);
        std::filesystem::remove("/dev/shm/DCIM", ec); // only when no other run has an entry there
    }
};

// Builds the real source list area in a borderless window of 220 by 700 points, with recording
// views in place of the browse pages. What the list shows is read from the fake browse window.
struct SourceListFixture : ::testing::Test {
    void SetUp() override {
        navtest::setUpProcess();
        navtest::registerRecordingViews();
        auto& d = pf::UserDefaults::standardUserDefaults();
        // With the guides marked as seen, a selected tag shows its own view. The defaults last for
        // the whole process, so they are set again for each test, and the guide test can switch
        // one off without harm to the next.
        d.setObject_forKey(pf::Value(true), TevSourceList::kGuideDisplayedKey);
        d.setObject_forKey(pf::Value(true), TevSourceList::kPeopleGuideDisplayedKey);
        build();
    }
    // Kept apart from SetUp so that a test can throw the area away and build a second one, as a
    // restart would.
    void build() {
        area = std::make_unique<TevSourceListArea>(&window);
        area->initSourceList(pf::Rect{0, 0, 220, 700});
        win = pf::Window::windowWithContentRect(pf::Rect{0, 0, 220, 700}, pf::BorderlessWindowMask);
        win->contentView()->addSubview(area->treeView());
        area->layout();
    }
    std::vector<long> rowsOf(TevKV3SourceListTableDataSource& ds) {
        std::vector<long> tags;
        for (auto& r : ds.itemArray()) tags.push_back(r->tag());
        return tags;
    }
    TevSourceList& list() { return *area->sourceList(); }

    // The area holds a pointer to this window. Declared first, it is destroyed last.
    FakeBrowseWindow window;
    std::unique_ptr<TevSourceListArea> area;
    std::shared_ptr<pf::Window> win;
};

TEST_F(SourceListFixture, StartRowsAndSortOrder) {
    EXPECT_EQ(rowsOf(*area->sourceListAlbumDataSource()), (std::vector<long>{7, 8, 9}));
    EXPECT_EQ(rowsOf(*area->sourceListRecentActionDataSource()), (std::vector<long>{1, 3}));
    EXPECT_EQ(area->sourceListRecentActionDataSource()->itemAtIndex(0)->label(), navtest::text("IDGZ_KL2_LAST_IMPORT_FILES"));
    // Rows keep ascending sort order; an empty title adds nothing; the capture row once only.
    list().addRecentActionWithTitle_image_tag_representedObject_commit_sortOrderIndex("", nullptr, 13, pf::Value(), true, 8);
    list().addRecentActionWithTitle_image_tag_representedObject_commit_sortOrderIndex("Export", nullptr, 13, pf::Value(), true, 8);
    // Sort order decides the place, not the time of adding: "Importing" with 2 lands between tags
    // 1 and 3 although the export row with 8 was there first.
    list().addRecentActionWithTitle_image_tag_representedObject_commit_sortOrderIndex("Importing", nullptr, 2, pf::Value(), true, 2);
    list().addCaptureItem();
    list().addCaptureItem();
    EXPECT_EQ(rowsOf(*area->sourceListRecentActionDataSource()), (std::vector<long>{1, 2, 3, 13, 14}));
    EXPECT_EQ(area->sourceListRecentActionTable()->numberOfRows(), 5);
    EXPECT_DOUBLE_EQ(area->sourceListRecentActionTable()->frame().height(), 5 * 18);
}

TEST_F(SourceListFixture, AColumnSelectionClearsTheOtherTablesAndWidthGoesToTheLabel) {
    auto recent = area->sourceListRecentActionTable();
    auto album = area->sourceListAlbumTable();
    // A row of another table is selected beforehand, since otherwise its empty selection below
    // would prove nothing.
    album->selectRowIndexes_byExtendingSelection({1}, false);
    ASSERT_TRUE(album->isRowSelected(1));
    recent->selectColumnIndexes_byExtendingSelection({recent->columnWithIdentifier("label")}, false);
    EXPECT_EQ(recent->selectedColumnIndexes().size(), 1u);
    EXPECT_TRUE(album->selectedRowIndexes().empty());
    EXPECT_FALSE(recent->allowsEmptySelection());

    // A narrower column: the table takes its scroll view's width, the icon and action
    // columns keep 20 points and the label takes the rest.
    auto* scroll = recent->enclosingScrollView();
    // One width below and one above the 220 points of the area, so the columns are seen to shrink
    // and to grow. With a content width of 190 the label gets 190 - 40 = 150.
    for (double w : {190.0, 240.0}) {
        scroll->setFrameSize(pf::Size{w, scroll->frame().height()});
        EXPECT_DOUBLE_EQ(recent->frame().width(), scroll->contentSize().width) << w;
        EXPECT_DOUBLE_EQ(recent->tableColumnWithIdentifier("icon")->width(), 20) << w;
        EXPECT_DOUBLE_EQ(recent->tableColumnWithIdentifier("action")->width(), 20) << w;
        EXPECT_DOUBLE_EQ(recent->tableColumnWithIdentifier("label")->width(), recent->frame().width() - 40) << w;
    }
}

TEST_F(SourceListFixture, TheDataSourceKeepsOneRowPerItemAndFindsTheFirstTag) {
    TevKV3SourceListTableDataSource ds;
    // Both items carry tag 5 on purpose: rows are unique by object, not by tag. Adding a twice and
    // a null leaves two rows, and b comes first because its sort index 1 is below the 2 of a.
    auto a = std::make_shared<TevKV3SourceListTableDataSourceItem>("a", nullptr, 5);
    auto b = std::make_shared<TevKV3SourceListTableDataSourceItem>("b", nullptr, 5);
    a->setSortOrderIndex(2);
    b->setSortOrderIndex(1);
    ds.addItem(a);
    ds.addItem(a);
    ds.addItem(nullptr);
    ds.addItem(b);
    EXPECT_EQ(ds.count(), 2);
    EXPECT_EQ(ds.itemAtIndex(0), b);
    // Of several rows with the tag the first one counts, here b at index 0.
    EXPECT_EQ(ds.indexOfItemWithTag(5), 0);
    EXPECT_EQ(ds.indexOfItemWithTag(6), kTevSourceListNotFound);
    // Indexes outside 0 to count - 1 give null, so callers can pass a "no row" value of -1
    // straight through.
    EXPECT_EQ(ds.itemAtIndex(-1), nullptr);
    EXPECT_EQ(ds.itemAtIndex(2), nullptr);
}

TEST_F(SourceListFixture, SelectingATagShowsItsViewAndRecordsIt) {
    // Tag 8 has a visible row in the album tab only, so the tab comes first. Changing it may show
    // views by itself, which is why the record is cleared afterwards.
    area->setSourceListSelectedTab(2);
    window.shownViews.clear();
    list().setSelectedItemTag(8);
    ASSERT_FALSE(window.shownViews.empty());
    EXPECT_EQ(window.shownViews.back(), "TevBrowseExtensionPhotos");
    EXPECT_EQ(list().selectedItemTag(), 8);
    // The shown tag goes to the defaults at once, not at exit; the restore at launch reads it from
    // there.
    EXPECT_EQ(pf::UserDefaults::standardUserDefaults().integerForKey(TevSourceList::kLastVisibleTagKey), 8);
    // Selecting the selected row again shows its view afresh.
    list().setSelectedItemTag(8);
    // One entry for the first selection and one for the repeated one.
    EXPECT_EQ(window.shownViews.size(), 2u);
    // A selection in one table clears the others.
    list().setSelectedItemTag(3);
    EXPECT_EQ(area->sourceListAlbumTable()->selectedRow(), -1);
    EXPECT_EQ(list().selectedItemTag(), 3);
    EXPECT_EQ(window.shownViews.back(), "TevBrowseExtensionFavorite");
    // A tag no visible row has: the albums row in the album tab ...
    list().setSelectedItemTag(12);
    EXPECT_EQ(list().selectedItemTag(), 7);
    // ... and in the folder tab no row, the tree's folder as thumbnails.
    area->setSourceListSelectedTab(1);
    window.thumbFolders.clear();
    list().setSelectedItemTag(8);
    EXPECT_EQ(list().selectedItemTag(), kTevSourceListNotFound);
    // Without a row to select, the list falls back to the folder of the tree and asks for it
    // exactly once.
    EXPECT_EQ(window.thumbFolders.size(), 1u);
}

TEST_F(SourceListFixture, TheHistoryOfShownTags) {
    // Recording the tag that is already at the head adds nothing, so two calls leave one entry.
    list().setLastVisibleTag(3);
    list().setLastVisibleTag(3);
    EXPECT_EQ(list().selectedItemHistory(), (std::vector<long>{3}));
    for (long t = 101; t < 121; ++t) list().setLastVisibleTag(t); // 21 different tags in all
    // Tag 3 and the twenty from 101 to 120 went in; the five newest are left, newest first. Code
    // using the history must not expect old tags to be there.
    EXPECT_EQ(list().selectedItemHistory(), (std::vector<long>{120, 119, 118, 117, 116}));
    // A device at the head is skipped once its row has gone.
    list().setLastVisibleTag(6);
    EXPECT_EQ(list().lastVisibleTag(), 120);
    // Two entries are passed over here: 6, which has no device row, and 120, which the caller
    // excludes. The next one is 119.
    EXPECT_EQ(list().lastVisibleTagWithSkipItemTag(120), 119);
}

TEST_F(SourceListFixture, RestoredTagsByStoredTag) {
    // Of these stored tags, only 1, 7, 8 and 9 come back as themselves. The others give 0, which
    // means nothing to restore: some name rows that may not exist at the next launch, and 99
    // belongs to no row.
    const std::pair<long, long> cases[] = {{1, 1}, {2, 0}, {3, 0}, {6, 0}, {7, 7}, {8, 8}, {9, 9}, {10, 0}, {12, 0}, {14, 0}, {0, 0}, {99, 0}};
    for (auto [stored, restored] : cases) EXPECT_EQ(TevSourceList::restoredTagForStoredTag(stored), restored) << stored;
}

TEST_F(SourceListFixture, TheLastPageAndTabAreRestoredAfterARestart) {
    area->setSourceListSelectedTab(2);
    // The restore reads the tab from this default as well as the tag, so it is stored by hand
    // alongside the tab chosen above.
    pf::UserDefaults::standardUserDefaults().setInteger_forKey(2, TevSourceList::kManagementTypeKey);
    list().setSelectedItemTag(9);
    EXPECT_EQ(window.shownViews.back(), "TevBrowseExtensionPeoples");
    pf::UserDefaults::standardUserDefaults().synchronize();
    // A new window and source list, as after a restart.
    area.reset();
    window.current.reset();
    window.shownViews.clear();
    build();
    list().restoreSourceList();
    EXPECT_EQ(area->sourceListSelectedTab(), 2);
    EXPECT_EQ(list().selectedItemTag(), 9);
    ASSERT_FALSE(window.shownViews.empty());
    EXPECT_EQ(window.shownViews.back(), "TevBrowseExtensionPeoples");
    // This counter is not reset with the other records, so it covers both lives of the source
    // list.
    EXPECT_GE(window.stackClears, 2);
}

TEST_F(SourceListFixture, TheUploadFlagRowFollowsTheTab) {
    area->setSourceListSelectedTab(2);
    EXPECT_NE(area->sourceListRecentActionDataSource()->indexOfItemWithTag(4), kTevSourceListNotFound);
    // The flag row must be the shown one when the tab changes, because the point is what happens
    // when the row in use disappears.
    list().setSelectedItemTag(4);
    EXPECT_EQ(window.shownViews.back(), "TevBrowseExtensionUploadFlag");
    window.thumbFolders.clear();
    area->setSourceListSelectedTab(1);
    EXPECT_EQ(area->sourceListRecentActionDataSource()->indexOfItemWithTag(4), kTevSourceListNotFound);
    // The last shown row has just gone: the folder is shown.
    EXPECT_EQ(window.thumbFolders.size(), 1u);
}

TEST_F(SourceListFixture, SelectionBoxRowsComeAndGo) {
    std::string lib = navtest::makeTempDir("lib");
    // The selection boxes are virtual folders of the catalogue and need an open library; it is
    // released at the end of the test.
    ASSERT_TRUE(TevDatabase::initializeLibrary(lib).ok());
    list().setSelectedItemTag(3);
    auto& center = pf::NotificationCenter::defaultCenter();
    auto a = ZRDBVirtualFolder::selectionA();
    a->addPath(lib + "/one.jpg");
    center.postNotificationName_object_userInfo(TevSourceList::kSelectionBoxAddNotification, nullptr, pf::Dictionary{{"which", pf::Value(1)}});
    // Box 1 has a row, with tag 10, while 7 names no box and is ignored, so the two notifications
    // add one row.
    center.postNotificationName_object_userInfo(TevSourceList::kSelectionBoxAddNotification, nullptr, pf::Dictionary{{"which", pf::Value(7)}});
    EXPECT_EQ(rowsOf(*area->sourceListRecentActionDataSource()), (std::vector<long>{1, 3, 10}));
    EXPECT_EQ(list().selectedItemTag(), 3) << "an added row keeps the selection";
    // Selecting the row first means that its removal has to choose another one; the earlier tag 3
    // is then taken from the history.
    list().setSelectedItemTag(10);
    // Not empty yet: the row stays.
    center.postNotificationName_object_userInfo(TevSourceList::kSelectionBoxRemoveNotification, nullptr, pf::Dictionary{{"which", pf::Value(1)}});
    EXPECT_NE(area->sourceListRecentActionDataSource()->indexOfItemWithTag(10), kTevSourceListNotFound);
    // The notification is the same as before; what differs is the empty box. Removal therefore
    // depends on the content of the box and not on the message alone.
    a->removeAllPaths();
    center.postNotificationName_object_userInfo(TevSourceList::kSelectionBoxRemoveNotification, nullptr, pf::Dictionary{{"which", pf::Value(1)}});
    EXPECT_EQ(area->sourceListRecentActionDataSource()->indexOfItemWithTag(10), kTevSourceListNotFound);
    EXPECT_EQ(list().selectedItemTag(), 3) << "the tag shown before comes back";
    TevDatabase::releaseLibrary();
}

TEST_F(SourceListFixture, RemovingTheSelectedImportingRowSelectsLastImport) {
    list().addRecentActionWithTitle_image_tag_representedObject_commit_sortOrderIndex("Importing", nullptr, 2, pf::Value(), true, 2);
    list().setSelectedItemTag(1);
    list().setSelectedItemTag(2);
    EXPECT_EQ(window.shownViews.back(), "TevBrowseExtensionImporting");
    // An import ends and its row goes away, so its view is recorded under tag 1. That leaves a row
    // to return to, which the removal below relies on.
    EXPECT_EQ(list().selectedItemHistory().front(), 1) << "the importing view records tag 1";
    list().removeRecentActionWithTag(2);
    EXPECT_EQ(list().selectedItemTag(), 1);
    EXPECT_EQ(window.shownViews.back(), "TevBrowseExtensionLastImport");
}

TEST_F(SourceListFixture, TheGuideStandsInButTheTagIsRecorded) {
    pf::UserDefaults::standardUserDefaults().setObject_forKey(pf::Value(false), TevSourceList::kGuideDisplayedKey);
    area->setSourceListSelectedTab(2);
    list().setSelectedItemTag(8);
    EXPECT_EQ(window.shownViews.back(), "TevBrowseExtensionGuide");
    // The tag asked for is stored, not the guide, so the next launch opens the photos rather than
    // the guide.
    EXPECT_EQ(pf::UserDefaults::standardUserDefaults().integerForKey(TevSourceList::kLastVisibleTagKey), 8);
}

TEST_F(SourceListFixture, TagsOfBrowseViews) {
    // The tag is found from the class name. A recording view with that name will do, even for the
    // device view, for which no maker is registered here.
    navtest::RecordingView photos("TevBrowseExtensionPhotos"), guide("TevBrowseExtensionGuide"), device("TevBrowseExtensionDevice");
    EXPECT_EQ(list().sourceListItemTagWithBrowseExtension(nullptr), 0);
    EXPECT_EQ(list().sourceListItemTagWithBrowseExtension(&photos), 8);
    EXPECT_EQ(list().sourceListItemTagWithBrowseExtension(&device), 6);
    // The guide belongs to no row, so it gives 0, as null does.
    EXPECT_EQ(list().sourceListItemTagWithBrowseExtension(&guide), 0);
}

TEST_F(SourceListFixture, FolderLayoutStacksFromTheBottom) {
    // No device: the recent actions sit on the device header, 2 points up.
    area->sourceListDeviceDataSource()->setVolumeSource([] { return std::vector<std::string>{}; });
    area->reloadSourceListDeviceTable();
    auto* deviceScroll = area->sourceListDeviceTable()->enclosingScrollView();
    auto* recentScroll = area->sourceListRecentActionTable()->enclosingScrollView();
    EXPECT_DOUBLE_EQ(deviceScroll->frame().height(), 0);
    EXPECT_DOUBLE_EQ(area->sourceListDeviceHeader()->frame().origin.y, 2);
    EXPECT_DOUBLE_EQ(recentScroll->frame().origin.y, 2 + area->sourceListDeviceHeader()->frame().height());
    // Two start rows of 20 points each.
    EXPECT_DOUBLE_EQ(recentScroll->frame().height(), 2 * 20);
    double tabTop = area->sourceListTab()->frame().origin.y + area->sourceListTab()->frame().height();
    // The lower areas are stacked upwards from y 2 and the tab with its header fills the rest, so
    // the top edge meets the 700 points of the column exactly.
    EXPECT_DOUBLE_EQ(tabTop + area->sourceListTabHeaderView()->frame().height(), 700);
    // A card row: the device table grows and everything above moves up.
    const std::string folder = navtest::makeTempDir("layout");
    const std::string card = navtest::makeCardFolder(folder, "CARD");
    area->sourceListDeviceDataSource()->setVolumeSource([&] { return std::vector<std::string>{card}; });
    // The answer tells whether the rows changed, which callers need in order to announce a card
    // once and not at each reload.
    EXPECT_TRUE(area->reloadSourceListDeviceTable());
    EXPECT_FALSE(area->reloadSourceListDeviceTable()) << "same rows again";
    EXPECT_DOUBLE_EQ(deviceScroll->frame().height(), 20);
    // The header sat at y 2; one device row of 20 points below it lifts it to 22.
    EXPECT_DOUBLE_EQ(area->sourceListDeviceHeader()->frame().origin.y, 22);
    EXPECT_EQ(area->sourceListDeviceDataSource()->itemAtIndex(0)->label(), "CARD");
    std::filesystem::remove_all(folder);
}

// Which volumes are cards: a DCIM folder (any case) with an entry of 8 characters
// whose first three read as 100 to 999.
TEST(DeviceRowsCards, TheDCFTestAsATable) {
    navtest::setUpProcess();
    const std::string folder = navtest::makeTempDir("dcf");
    struct Case {
        const char* name;
        std::vector<std::string> dirs;  // below the volume
        std::vector<std::string> files; // below the volume
        bool card;
    };
    // The number runs from 100 to 999 inclusive and the name must have exactly 8 characters, so
    // 099ABCDE and 100ABCDEF both fail. DCIM itself has to be a folder, but the entry inside may
    // be a file, as 101_0001 shows.
    const Case cases[] = {
        {"099 only", {"DCIM/099ABCDE"}, {}, false},
        {"nine characters", {"DCIM/100ABCDEF"}, {}, false},
        {"100", {"DCIM/100ABCDE"}, {}, true},
        {"999", {"DCIM/999ABCDE"}, {}, true},
        {"lower-case dcim", {"dcim/100abcde"}, {}, true},
        {"letters first", {"DCIM/ABC12345"}, {}, false},
        {"no DCIM", {"PICTURES/100ABCDE"}, {}, false},
        {"DCIM is a file", {}, {"DCIM"}, false},
        {"an 8-character file counts", {"DCIM"}, {"DCIM/101_0001"}, true},
        {"empty DCIM", {"DCIM"}, {}, false},
    };
    int i = 0;
    std::vector<std::string> volumes;
    for (const auto& c : cases) {
        // The folders are numbered like the cases, so the index in volumes is also the index in
        // the table; the expected rows at the end rely on that.
        const std::string volume = folder + "/v" + std::to_string(i++);
        // Made separately because a case may list no folders at all, and a file can be written
        // only into an existing folder. For the same reason the folders of a case are made before
        // its files.
        std::filesystem::create_directories(volume);
        for (const auto& d : c.dirs) std::filesystem::create_directories(volume + "/" + d);
        for (const auto& f : c.files) std::ofstream(volume + "/" + f) << "x";
        EXPECT_EQ(TevKV3SourceListTableDataSourceDevice::checkIsDCFMediaVolume(volume), c.card) << c.name;
        volumes.push_back(volume);
    }
    EXPECT_FALSE(TevKV3SourceListTableDataSourceDevice::checkIsDCFMediaVolume(folder + "/missing"));
    // The rows are the cards only, each with an eject button, in the volumes' order.
    auto rows = std::make_shared<TevKV3SourceListTableDataSourceDevice>();
    rows->setVolumeSource([&] { return volumes; });
    rows->reload();
    std::vector<std::string> listed;
    for (const auto& r : rows->itemArray()) {
        listed.push_back(r->representedObject().stringValue());
        EXPECT_EQ(r->tag(), kTevSourceListTagDevice);
        EXPECT_TRUE(TevKV3SourceListTableDataSourceDevice::isEjectButtonCell(r->actionCell().get()));
    }
    // Cases 2, 3, 4 and 8 are the ones marked as cards: 100, 999, the lower-case folder and the
    // 8-character file.
    EXPECT_EQ(listed, (std::vector<std::string>{volumes[2], volumes[3], volumes[4], volumes[8]}));
    std::filesystem::remove_all(folder);
}

// Equal rows name the same paths in the same order; files belong to the row whose
// root begins their path, case aside.
TEST(DeviceRowsCards, EqualityRootsAndTheRowOfAFile) {
    navtest::setUpProcess();
    const std::string folder = navtest::makeTempDir("rows");
    // CARD is the beginning of CARD2 on purpose. Finding the row of a file by comparing string
    // beginnings alone would give the files of the second card to the first.
    const std::string a = navtest::makeCardFolder(folder, "CARD"), b = navtest::makeCardFolder(folder, "CARD2");
    auto rowsOf = [](std::vector<std::string> volumes) {
        auto rows = std::make_shared<TevKV3SourceListTableDataSourceDevice>();
        // The list is copied into the source, which stays with the rows after this helper has
        // returned.
        rows->setVolumeSource([volumes] { return volumes; });
        rows->reload();
        return rows;
    };
    auto ab = rowsOf({a, b});
    // Paths are compared by the place they name: a trailing slash or a "/./" in the middle makes
    // no difference, while order and number do.
    const struct {
        const char* name;
        std::vector<std::string> other;
        bool equal;
    } cases[] = {
        {"same", {a, b}, true},
        {"same, written differently", {a + "/", folder + "/./CARD2"}, true},
        {"other order", {b, a}, false},
        {"fewer", {a}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TevKV3SourceListTableDataSourceDevice::isEqualItemArray_andItemArray(ab->itemArray(), rowsOf(c.other)->itemArray()), c.equal) << c.name;
    EXPECT_TRUE(TevKV3SourceListTableDataSourceDevice::isEqualItemArray_andItemArray({}, {}));
    // A camera carries a dictionary instead of a path, so there is no root to compare, and even
    // the very same row counts as different.
    auto camera = std::make_shared<TevKV3SourceListTableDataSourceItem>("Camera", nullptr, kTevSourceListTagDevice);
    camera->setRepresentedObject(pf::Value(pf::Dictionary{{"modelName", pf::Value("Camera")}}));
    EXPECT_FALSE(TevKV3SourceListTableDataSourceDevice::isEqualItemArray_andItemArray({camera}, {camera})) << "a camera row is never equal";

    EXPECT_EQ(ab->itemRootDirectoryAtRow(1), b);
    // Rows outside the list, here 2 and -1, give an empty result instead of a path.
    EXPECT_FALSE(ab->itemRootDirectoryAtRow(2));
    EXPECT_FALSE(ab->itemRootDirectoryAtRow(-1));
    // The root itself belongs to its card as well. CARD3 has no row although its name begins with
    // CARD, and a file beside the cards has none either.
    const struct {
        std::string path;
        long row; // -1: none
    } files[] = {
        {a + "/DCIM/100LUMIO/IMG_0001.JPG", 0},
        {b + "/DCIM/100LUMIO/IMG_0001.JPG", 1},
        {folder + "/card/dcim/100lumio/img_0001.jpg", 0},
        {a, 0},
        {folder + "/CARD3/x.jpg", -1},
        {folder + "/x.jpg", -1},
    };
    for (const auto& f : files) {
        auto row = ab->itemWithFile(f.path);
        EXPECT_EQ(row, f.row < 0 ? nullptr : ab->itemAtIndex(f.row)) << f.path;
    }
    std::filesystem::remove_all(folder);
}

// A click on a card row's eject button ejects that card; a click on its label selects it only.
TEST_F(SourceListFixture, TheEjectButtonOfACardRowEjectsIt) {
    // The entry makes /dev/shm pass as a card, so the guard has to live until the end of the test.
    ShmCardEntry shmEntry;
    if (shmEntry.path.empty()) GTEST_SKIP() << "/dev/shm is not a volume here";
    const std::string folder = navtest::makeTempDir("ejectclick");
    const std::string gone = folder + "/ejected";
    const std::string first = navtest::makeCardFolder(folder, "FIRST");
    // The marker file plays the unmounting: as soon as the ejector has written it, the volume
    // source stops listing /dev/shm and the next reload drops the row.
    area->sourceListDeviceDataSource()->setVolumeSource([&] {
        return std::filesystem::exists(gone) ? std::vector<std::string>{first} : std::vector<std::string>{first, "/dev/shm"};
    });
    area->reloadSourceListDeviceTable();
    auto table = area->sourceListDeviceTable();
    ASSERT_EQ(table->numberOfRows(), 2);
    auto& ws = pf::Workspace::sharedWorkspace();
    // The volume's path is appended to the command. In "sh -c script sh path" the word after the
    // script becomes $0 and the path $1, which the script writes to the marker file without a line
    // end, so it can be compared as it is.
    ws.setEjectCommand({"sh", "-c", "printf '%s' \"$1\" > '" + gone + "'", "sh"});
    // Aims at the middle of the cell and converts the point to window coordinates, so the click
    // takes the normal route through the table's mouse handling.
    auto click = [&](const char* column, long row) {
        const pf::Rect cell = table->frameOfCellAtColumn_row(table->columnWithIdentifier(column), row);
        auto e = pf::Event::mouseEvent(pf::Event::Type::LeftMouseDown, table->convertPoint_toView(pf::Point{cell.midX(), cell.midY()}, nullptr), 0,
                                       table->window(), 1);
        table->mouseDown(e);
    };
    // Row 1 is /dev/shm. The label is clicked first to show that selecting a card does not eject
    // it.
    click("label", 1);
    EXPECT_EQ(area->sourceListSelectedItemTag(), kTevSourceListTagDevice);
    EXPECT_FALSE(std::filesystem::exists(gone)) << "the label only selects";
    click("action", 1);
    ASSERT_TRUE(std::filesystem::exists(gone));
    std::ifstream told(gone);
    std::string ejected((std::istreambuf_iterator<char>(told)), std::istreambuf_iterator<char>());
    EXPECT_EQ(ejected, "/dev/shm");
    EXPECT_EQ(area->sourceListDeviceDataSource()->count(), 1);
    // The workspace object is shared by the whole process, so the replaced command is put back for
    // the tests that follow.
    ws.setEjectCommand({"gio", "mount", "--eject"});
    std::filesystem::remove_all(folder);
}

TEST_F(SourceListFixture, EjectTellsWhyAVolumeStaysAndGoesOnWhenItWentAway) {
    const std::string folder = navtest::makeTempDir("eject");
    const std::string gone = folder + "/ejected";
    // This folder passes the card test and gets a row, but it is not a mount point. That is the
    // case where the refusal must come before the ejector is started.
    std::filesystem::create_directories(folder + "/DCIM/100LUMIO");
    ShmCardEntry shmFolder;
    const bool haveVolume = !shmFolder.path.empty();
    struct Case {
        // The reason is text that the alert has to contain; an empty one stands for a successful
        // eject.
        std::string volume;
        std::vector<std::string> ejector;
        std::string reason; // empty: ejected
    };
    const Case cases[] = {
        {folder, {"sh", "-c", "touch '" + gone + "'", "sh"}, "not the root of a volume"},
        {"/dev/shm", {"sh", "-c", "echo 'target is busy' >&2; exit 1", "sh"}, "target is busy"},
        {"/dev/shm", {"sh", "-c", "touch '" + gone + "'", "sh"}, ""},
    };
    auto& ws = pf::Workspace::sharedWorkspace();
    for (const auto& c : cases) {
        // Without a usable /dev/shm the two volume cases are left out; the refusal of a plain
        // folder is still checked.
        if (c.volume == "/dev/shm" && !haveVolume) continue;
        // A marker left by an earlier case would make the volume source answer with an empty list
        // before anything was ejected.
        std::filesystem::remove(gone);
        area->sourceListDeviceDataSource()->setVolumeSource([&] {
            return std::filesystem::exists(gone) ? std::vector<std::string>{} : std::vector<std::string>{c.volume};
        });
        area->reloadSourceListDeviceTable();
        area->sourceListDeviceTable()->selectRowIndexes_byExtendingSelection({0}, false);
        ASSERT_EQ(area->sourceListSelectedItemTag(), kTevSourceListTagDevice) << c.volume;
        ws.setEjectCommand(c.ejector);
        window.thumbFolders.clear();
        pf::testing::ModalScript script;
        std::string told;
        // Notes the identifier of the window, which carries the alert's text, and presses the
        // first button. The answer is queued in the successful case too, where it must be left
        // over.
        script.push(pf::ModalAnswer{{}, pf::kModalResponseStop, [&](pf::ModalWindow& w) {
            told = w.windowIdentifier();
            if (auto* a = pf::Alert::forWindow(w)) a->pressButtonAtIndex(0);
        }});
        area->ejectDevice();
        if (c.reason.empty()) {
            // The one queued answer is still there, so no modal window was opened.
            EXPECT_EQ(script.remaining(), 1u) << "no alert after an eject";
            EXPECT_TRUE(std::filesystem::exists(gone));
            EXPECT_EQ(area->sourceListDeviceDataSource()->count(), 0);
            EXPECT_EQ(window.thumbFolders.size(), 1u) << "back to the folder tree's folder";
        } else {
            ASSERT_TRUE(script.isFullyConsumed()) << c.volume;
            // The alert names the volume by its last path component, "shm" for /dev/shm, and gives
            // the reason: what the ejector wrote to its error output, or the check that stopped
            // it.
            EXPECT_NE(told.find(pf::FileManager::lastPathComponent(c.volume)), std::string::npos) << told;
            EXPECT_NE(told.find(c.reason), std::string::npos) << told;
            EXPECT_FALSE(std::filesystem::exists(gone)) << "the ejector ran for a folder";
            EXPECT_EQ(area->sourceListDeviceDataSource()->count(), 1);
            EXPECT_EQ(area->sourceListSelectedItemTag(), kTevSourceListTagDevice) << "the row stays selected";
            EXPECT_TRUE(window.thumbFolders.empty());
        }
    }
    ws.setEjectCommand({"gio", "mount", "--eject"});
    std::filesystem::remove_all(folder);
}

TEST(SourceListLayout, AlbumLayoutPacksAgainstTheTopAndUnknownTabsLeaveFrames) {
    navtest::setUpProcess();
    auto column = std::make_shared<TevKV3View>(pf::Rect{0, 0, 200, 600});
    auto win = pf::Window::windowWithContentRect(pf::Rect{0, 0, 200, 600}, pf::BorderlessWindowMask);
    win->contentView()->addSubview(column);
    auto header = std::make_shared<pf::View>(pf::Rect{0, 0, 200, 20});
    auto tab = std::make_shared<TevTabView>(pf::Rect{0, 0, 200, 300});
    auto tabHeader = std::make_shared<pf::View>(pf::Rect{0, 0, 200, 26});
    for (auto& v : {header, std::static_pointer_cast<pf::View>(tab), tabHeader}) column->addSubview(v);
    // The layout depends on the identifier of the selected tab; "folder" and "album" have rules of
    // their own and "calendar" stands for one without.
    for (const char* id : {"folder", "album", "calendar"}) tab->addTabViewItem(std::make_shared<pf::TabViewItem>(pf::Value(id)));
    auto m = std::make_shared<TevSourceListLayoutManager>();
    m->setRecentActionHeader(header.get());
    m->setSourceListTab(tab.get());
    m->setTabHeaderView(tabHeader.get());
    column->addLayoutManager(m);
    tab->selectTabViewItemWithIdentifier(pf::Value("album"));
    column->layoutSubviewsWithLayoutManager();
    // The tab's page holds the three album rows whole, inside the tab view's border.
    EXPECT_DOUBLE_EQ(tab->contentRect().height(), 60);
    // What the tab view's frame has beyond its page of 60 points and its row of tabs. It is
    // measured rather than assumed, because it belongs to the tab view and not to the layout.
    double border = tab->frame().height() - 60 - tab->tabHeight();
    EXPECT_GE(border, 0);
    // From the bottom: header 20, page 60, border, tabs and tab header 26. The stack hangs from
    // the top, so its lowest part starts at 600 minus this sum and free space stays below.
    double needed = 20 + 60 + border + tab->tabHeight() + 26;
    EXPECT_DOUBLE_EQ(header->frame().origin.y, 600 - needed);
    EXPECT_DOUBLE_EQ(tabHeader->frame().origin.y + 26, 600);
    pf::Rect before = tab->frame();
    tab->selectTabViewItemWithIdentifier(pf::Value("calendar"));
    // The header is moved by hand first. A layout that placed it again would undo the 5, so the
    // unchanged value shows that the manager did nothing.
    header->setFrameOrigin(pf::Point{0, 5});
    column->layoutSubviewsWithLayoutManager();
    EXPECT_EQ(tab->frame(), before);
    EXPECT_DOUBLE_EQ(header->frame().origin.y, 5);
}

TEST(BrowseWindowLayout, AreasOfTheMiddle) {
    navtest::setUpProcess();
    // y is the origin of the superview's bounds and nav the height of the navigation area; 0
    // stands for a collapsed one.
    struct Case {
        double y;
        bool controlHidden;
        double nav;
    };
    for (auto c : {Case{0, false, 30}, Case{0, true, 30}, Case{0, false, 0}, Case{40, false, 30}}) {
        auto sup = std::make_shared<TevKV3View>(pf::Rect{0, 0, 400, 300});
        sup->setBoundsOrigin(pf::Point{0, c.y});
        auto nav = std::make_shared<pf::View>(pf::Rect{0, 0, 10, c.nav});
        auto control = std::make_shared<pf::View>(pf::Rect{0, 0, 10, 24});
        control->setHidden(c.controlHidden);
        auto doc = std::make_shared<pf::View>(pf::Rect{0, 0, 10, 10});
        auto page = std::make_shared<pf::View>(pf::Rect{3, 3, 10, 10});
        auto scroll1 = std::make_shared<pf::ScrollView>(pf::Rect{0, 0, 10, 10});
        auto scroll2 = std::make_shared<pf::ScrollView>(pf::Rect{0, 0, 10, 10});
        doc->addSubview(page);
        doc->addSubview(scroll1);
        doc->addSubview(scroll2);
        TevBrowseWindowLayoutManager m;
        m.setNavigationAreaView(nav.get());
        m.setControlAreaView(control.get());
        m.setDocumentAreaView(doc.get());
        // The array is empty: the manager places the views it was given through its setters, not
        // those passed in.
        m.layoutSubviewsInArray_withSuperview({}, *sup);
        // The navigation area sits at the top of the visible bounds. With y 40 and height 30 it
        // starts at 40 + 300 - 30 = 310, with y 0 at 270. The width follows the superview.
        EXPECT_EQ(nav->frame(), (pf::Rect{0, c.y + 300 - c.nav, 400, c.nav}));
        EXPECT_EQ(control->frame(), (pf::Rect{0, 0, 400, 24}));
        // With 30 points of navigation, a shown control area leaves the document 300 - 24 - 30 =
        // 246 points from y 24; a hidden one gives up its space, leaving 270 from y 0.
        if (c.controlHidden)
            EXPECT_EQ(doc->frame(), (pf::Rect{0, 0, 400, 300 - c.nav}));
        else
            EXPECT_EQ(doc->frame(), (pf::Rect{0, 24, 400, 300 - 24 - c.nav}));
        // Only the first scroll view in the document area is stretched. A second one and other
        // kinds of views keep their frames.
        EXPECT_EQ(scroll1->frame(), doc->bounds());
        EXPECT_EQ(scroll2->frame(), (pf::Rect{0, 0, 10, 10}));
        EXPECT_EQ(page->frame(), (pf::Rect{3, 3, 10, 10}));
    }
}

} // namespace

namespace {

// An upload or export that runs until the test lets it end.
struct Gate {
    std::mutex m;
    std::condition_variable cv;
    bool open = false;
    void wait() {
        std::unique_lock<std::mutex> l(m);
        // The predicate covers both an early release and a wake-up without a notification.
        cv.wait(l, [&] { return open; });
    }
    void release() {
        {
            std::lock_guard<std::mutex> l(m);
            // Set under the mutex, so a waiter cannot test the flag and fall asleep between the
            // change and the notification.
            open = true;
        }
        cv.notify_all();
    }
};

// Ends as a success or a failure as the test chose. The gate is held by reference and has to
// outlive the operation, so tests wait for the end before their gate goes out of scope.
class GatedUpload : public TevUploadOperation {
public:
    explicit GatedUpload(Gate& g, bool fails) : gate_(g), fails_(fails) {}
    void main() override {
        gate_.wait();
        setFailed(fails_);
    }

private:
    Gate& gate_;
    bool fails_;
};

class GatedWork : public pf::Operation {
public:
    explicit GatedWork(Gate& g) : gate_(g) {}
    void main() override { gate_.wait(); }

private:
    Gate& gate_;
};

// Adds the skin and helpers that read the state of a row from its action cell: a picture, a
// spinner or nothing.
struct StatusRows : SourceListFixture {
    void SetUp() override {
        skin = std::make_shared<ZRSkin>();
        // The design is loaded before the base fixture builds the list. If it fails, SetUp ends
        // here without an area, and googletest skips the test body.
        ASSERT_TRUE(skin->loadDesign("tsb").ok());
        SourceListFixture::SetUp();
    }
    TevKV3SourceListTableDataSourceItemRef row(long tag) { return area->sourceListRecentActionDataSource()->itemWithTag(tag); }
    // Compares the picture by identity with the one the skin hands out. A missing row, another
    // kind of cell or a cell without a picture gives false, so two nulls never count as a match.
    bool shows(long tag, const char* skinKey) {
        auto r = row(tag);
        auto* cell = r ? dynamic_cast<pf::ImageCell*>(r->actionCell().get()) : nullptr;
        return cell && cell->image() && cell->image() == skin->imageForSkinKey(skinKey);
    }
    // False as well when the row is missing or its action cell is no progress cell, so a picture
    // shown in its place reads as "not spinning".
    bool spins(long tag) {
        auto r = row(tag);
        auto* spin = r ? dynamic_cast<TevSourceListProgressCell*>(r->actionCell().get()) : nullptr;
        return spin && spin->isAnimating();
    }
    void post(const char* name) { pf::NotificationCenter::defaultCenter().postNotificationName_object(name, nullptr); }
    std::shared_ptr<ZRSkin> skin;
};

constexpr const char* kDone = "TEV_IDI_SOURCE_LIST_PROGRESS_COMPLETE_OFF_NORMAL";
constexpr const char* kWarning = "TEV_IDI_SOURCE_LIST_ERROR_OFF_NORMAL";

} // namespace

TEST_F(StatusRows, UploadTasksSpinThenShowDoneOrWarning) {
    auto queue = TevOperationQueue::sharedQueue();
    Gate first, second;
    auto ok = std::make_shared<GatedUpload>(first, false);
    ASSERT_TRUE(queue->addUploadOperation(ok));
    // The test sends the queue's notifications itself, so the moment at which the row looks at the
    // queue is under its control.
    post("TevOperationQueueAddedUploadTask");
    ASSERT_TRUE(row(5));
    EXPECT_EQ(row(5)->label(), navtest::text("IDGZ_KL3_SOUCE_AREA_UPLOAD_TASK") + " (1)");
    EXPECT_TRUE(spins(5));
    first.release();
    // The operation has to be over before the notification goes out, because the row is worked out
    // from the state of the queue at that moment.
    ok->waitUntilFinished();
    post("TevOperationQueueFinishedUploadTask");
    EXPECT_TRUE(shows(5, kDone));

    // A failed task: the warning stays while the queue holds it; a new task spins again.
    auto bad = std::make_shared<GatedUpload>(second, true);
    ASSERT_TRUE(queue->addUploadOperation(bad));
    post("TevOperationQueueAddedUploadTask");
    EXPECT_TRUE(spins(5));
    EXPECT_EQ(rowsOf(*area->sourceListRecentActionDataSource()), (std::vector<long>{1, 3, 5})) << "one row for every task";
    second.release();
    bad->waitUntilFinished();
    post("TevOperationQueueFinishedUploadTask");
    EXPECT_TRUE(shows(5, kWarning));
    // A repeated notification must not turn the warning into "done" as long as the failed task is
    // in the queue.
    post("TevOperationQueueFinishedUploadTask");
    EXPECT_TRUE(shows(5, kWarning));
}

// The spinner redraws the table it turns on; a table that goes first (its window
// closed while the row still holds the cell) is let go, and the cell turns on.
TEST(SourceListProgressCell, RedrawsItsViewWhileItLivesAndOutlivesIt) {
    navtest::setUpProcess();
    auto cell = TevSourceListProgressCell::progressIndicatorCellType2();
    auto table = std::make_shared<pf::View>(pf::Rect(0, 0, 20, 20));
    // Cleared so that the flag can become true only through the spinner's own request to redraw.
    table->setNeedsDisplay(false);
    cell->startAnimationWithView(table.get());
    EXPECT_TRUE(navtest::spinUntil([&] { return table->needsDisplay(); }, 5));
    std::weak_ptr<pf::View> gone = table;
    table.reset();
    // The weak pointer has expired, so the cell did not keep the view alive; from here on it must
    // not touch the view either.
    ASSERT_TRUE(gone.expired()) << "the cell keeps no hold on its table";
    // Nearly half a second in four turns gives the animation time to tick without a view. A
    // pointer kept to the destroyed view would be used here.
    for (int i = 0; i < 4; ++i) pf::RunLoop::mainRunLoop().runForTimeInterval(0.12);
    EXPECT_TRUE(cell->isAnimating());
    cell->stopAnimation();
    EXPECT_FALSE(cell->isAnimating());
}

TEST_F(StatusRows, ExportJobsRowFollowsTheJobManager) {
    auto* manager = TevOperationQueue::sharedQueue()->exportJobManager();
    Gate gate;
    // The job wraps an operation held at the gate, so it counts as running until the gate opens.
    auto job = std::make_shared<TevExportJobInfo>("first", std::make_shared<GatedWork>(gate));
    manager->addJob(job);
    post("TevExportAddedJobNotification");
    ASSERT_TRUE(row(13));
    EXPECT_EQ(row(13)->label(), navtest::text("IDGZ_KL3_BATCH_PROCESS_STATUS") + " (1)");
    EXPECT_TRUE(spins(13));
    gate.release();
    job->operation()->waitUntilFinished();
    // Finished from another thread: the row changes on the main thread.
    std::thread([] { pf::NotificationCenter::defaultCenter().postNotificationName_object("TevExportAllJobsFinishedNotification", nullptr); }).join();
    // The notification was posted and handled on another thread, but the main run loop has not
    // turned since, so the row still spins. The picture appears only once spinUntil lets the loop
    // run.
    EXPECT_TRUE(spins(13));
    EXPECT_TRUE(navtest::spinUntil([&] { return shows(13, kDone); }));
    // The user looked at it: nothing to show.
    job->setChecked(true);
    // Any of the export notifications makes the row look at the jobs again; no job has failed
    // here. Since the one finished job was checked, the action cell is dropped.
    post("TevExportFailedJobNotification");
    EXPECT_FALSE(row(13)->actionCell());

    // A job with failed items, not yet looked at: the warning.
    auto failed = std::make_shared<TevExportJobInfo>("second");
    // This job never runs and has no operation. One entry among its failed items is enough for the
    // warning.
    failed->failedItems()->addObject(std::make_shared<TevExportFailedItem>(pf::Dictionary{{kTevExportSourceFilePath, "/nowhere/a.jpg"}}, "unreadable"));
    manager->addJob(failed);
    post("TevExportAddedJobNotification");
    EXPECT_TRUE(shows(13, kWarning));
    // The label counts the jobs in the manager, including the one already looked at.
    EXPECT_EQ(row(13)->label(), navtest::text("IDGZ_KL3_BATCH_PROCESS_STATUS") + " (2)");
}

TEST_F(StatusRows, ACardMountedOrRemovedIsAnnouncedOnce) {
    // Captured by reference, so changing this vector is what puts a card in or takes it out.
    std::vector<std::string> volumes;
    area->sourceListDeviceDataSource()->setVolumeSource([&] { return volumes; });
    // Sets the starting point of no cards. The banners depend on a change against the rows listed
    // before.
    area->reloadSourceListDeviceTable();
    const std::string folder = navtest::makeTempDir("announce");
    volumes = {navtest::makeCardFolder(folder, "CARD")};
    list().volumeIsMounted(pf::Notification(pf::kWorkspaceDidMountNotification));
    ASSERT_TRUE(list().bannerController());
    EXPECT_EQ(list().bannerController()->message(), navtest::text("IDGM_KL3_MSG_CONNECT_CAMERA"));
    EXPECT_DOUBLE_EQ(list().bannerController()->displaySeconds(), 6);
    volumes.clear();
    list().volumeIsUnmounted(pf::Notification(pf::kWorkspaceDidUnmountNotification));
    EXPECT_EQ(list().bannerController()->message(), navtest::text("IDGM_ZR5_ERR_DISCONNECT_CAMERA"));
    // The same notice again changes no row: no new banner.
    list().bannerController()->closeBanner();
    list().volumeIsUnmounted(pf::Notification(pf::kWorkspaceDidUnmountNotification));
    EXPECT_EQ(list().bannerController()->message(), navtest::text("IDGM_ZR5_ERR_DISCONNECT_CAMERA"));
    EXPECT_FALSE(list().bannerController()->window() && list().bannerController()->window()->isVisible());
    std::filesystem::remove_all(folder);
}

// A card an export writes to keeps its eject button disabled while the export runs or
// waits; the other cards' buttons stay enabled, and all come back when the exports end.
TEST_F(StatusRows, ACardAnExportWritesToCannotBeEjectedUntilTheExportsEnd) {
    const std::string folder = navtest::makeTempDir("exportcard");
    const std::string first = navtest::makeCardFolder(folder, "FIRST");
    const std::string second = navtest::makeCardFolder(folder, "SECOND");
    area->sourceListDeviceDataSource()->setVolumeSource([&] { return std::vector<std::string>{first, second}; });
    area->reloadSourceListDeviceTable();
    auto* devices = area->sourceListDeviceDataSource().get();
    ASSERT_EQ(devices->count(), 2);
    // A row without an action cell counts as disabled, so the test also fails if the eject button
    // is lost altogether.
    auto ejectEnabled = [&](long i) {
        auto cell = devices->itemAtIndex(i)->actionCell();
        return cell && cell->isEnabled();
    };
    auto* manager = TevOperationQueue::sharedQueue()->exportJobManager();
    Gate gate;
    // The job's last item names where it writes: the first card's folder.
    pf::Array items{pf::Value(pf::Dictionary{{kTevExportSourceFilePath, pf::Value("/pictures/a.jpg")},
                                             {kTevExportDestFilePath, pf::Value(second + "/DCIM/a.jpg")}}),
                    pf::Value(pf::Dictionary{{kTevExportSourceFilePath, pf::Value("/pictures/b.jpg")},
                                             {kTevExportDestFilePath, pf::Value(first + "/b.jpg")}})};
    // The first item writes to the second card and the last one to the first card. Row 0 is
    // therefore the one to be locked, and row 1 shows that earlier items do not count.
    auto job = std::make_shared<TevExportJobInfo>("to the card", std::make_shared<GatedWork>(gate), items);
    manager->addJob(job);
    post("TevExportAddedJobNotification");
    EXPECT_FALSE(ejectEnabled(0)) << "the card the export writes to";
    EXPECT_TRUE(ejectEnabled(1));
    // A reload of the devices keeps the rule.
    list().reloadDevices();
    EXPECT_FALSE(ejectEnabled(0));
    EXPECT_TRUE(ejectEnabled(1));
    gate.release();
    // The buttons come back by looking at the jobs when the notification arrives, so the job must
    // have ended before it is posted.
    job->operation()->waitUntilFinished();
    post("TevExportAllJobsFinishedNotification");
    EXPECT_TRUE(ejectEnabled(0));
    EXPECT_TRUE(ejectEnabled(1));
    // The job manager belongs to the shared queue and outlives the test; a finished job left in it
    // would still be there for later ones.
    manager->removeFinishedJobs();
    std::filesystem::remove_all(folder);
}
