// Context menus of the browse window by data source, source-list row, tab and
// selection count, on real folders and listings.
#include "app/browse/tests/BrowseTestSupport.h"
#include "app/browse/tests/BrowseTestPictures.h"

#include "app/navigation/TevSourceList.h"
#include "platform/ui/Event.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MenuItem.h"
#include "sdk/imaging/FileSave.h"
#include "sdk/imaging/ZRBitmap.h"
#include "sdk/thumbnails/TevKV3Thumbnail.h"
#include "sdk/thumbnails/TevKV3ThumbnailDataSourceAlbumDBRecord.h"
#include "sdk/thumbnails/TevKV3ThumbnailTypes.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

using browsetest::BrowseFixture;
using browsetest::spinUntil;
namespace fs = std::filesystem;

namespace {

// A listing of given files that is not a folder (as the catalogue pages are).
class ListedFiles : public TevKV3ThumbnailDataSource {
public:
    explicit ListedFiles(std::vector<std::string> paths) : paths_(std::move(paths)) {}
    std::string className() const override { return "ListedFiles"; }
    // Makes new thumbnails on each load and keeps the order of the paths, so index 0 is the first
    // path given.
    std::vector<TevKV3ThumbnailRef> loadThumbnails() override {
        std::vector<TevKV3ThumbnailRef> out;
        for (const auto& p : paths_) out.push_back(TevKV3Thumbnail::thumbnailWithPath(p));
        return out;
    }

private:
    std::vector<std::string> paths_;
};

// The album list: three albums.
class AlbumList : public TevKV3ThumbnailDataSourceAlbumDBRecord {
public:
    // The entries are of the album kind and have no file path set here. Their IDs run from 1 to 3,
    // one more than their index.
    std::vector<TevKV3ThumbnailRef> loadThumbnails() override {
        std::vector<TevKV3ThumbnailRef> out;
        for (int i = 0; i < 3; ++i) {
            auto t = std::make_shared<TevKV3Thumbnail>();
            t->setKind(kTevThumbKindAlbum);
            t->setTitle("album " + std::to_string(i));
            t->setAlbumID(std::uint64_t(i + 1));
            out.push_back(t);
        }
        return out;
    }
};

// Opens a window on a folder of three pictures. Tests then change the source-list row, the listing
// and the selection, and ask the window which menu fits.
class BrowseContextMenus : public BrowseFixture {
protected:
    void SetUp() override {
        BrowseFixture::SetUp();
        pf::RunLoop::ensureApplication();
        folder_ = tempDir() + "/pictures";
        fs::create_directories(folder_);
        for (const char* n : {"a.jpg", "b.jpg", "c.jpg"}) {
            ASSERT_TRUE(browsetest::writeTestJPEG(folder_ + "/" + n, 32, 24));
        }
        // Written before the window is made, so that the first listing is this folder.
        defaults().setObject_forKey(pf::Value(folder_), "zrBWOpenDirPathKey");
        window_ = makeWindow();
        window_->showWindow(nullptr);
        window_->startBrowseFunction();
        auto first = window_->firstThumbnailView();
        // Waits for exactly the three files written above. The count ignores the filter, so a
        // filter setting cannot hide a file from it.
        ASSERT_TRUE(spinUntil([&] { return !first->isLoading() && first->numberOfThumbnailsIgnoreFilter(true) == 3; }));
    }
    void TearDown() override {
        // The window is released first, while what the base fixture set up still exists.
        window_.reset();
        BrowseFixture::TearDown();
    }
    TevKV3ThumbnailView& view() { return *window_->firstThumbnailView(); }
    // Replaces the first view's data source and reloads it. The count has to equal what the source
    // delivers, or the wait runs out and the assertion fails.
    void list(const TevKV3ThumbnailDataSourceRef& ds, std::size_t count) {
        view().setDataSource(ds);
        view().reloadDataWithPrepareDataSource_skipEmptyItem_performSync(true, false, true);
        ASSERT_TRUE(spinUntil([&] { return !view().isLoading() && view().numberOfThumbnailsIgnoreFilter(true) == count; }));
    }
    // Selects the first n thumbnails, and none for 0. Each call expands the selection; without
    // that, just the last one would stay selected. No notification is posted, because the tests
    // ask the window directly afterwards. n must not exceed the number listed.
    void selectFirst(std::size_t n) {
        view().unselectAll();
        for (std::size_t i = 0; i < n; ++i)
            view().selectThumbnail_expandSelection_postNotification(view().thumbnailAtIndex(i), true, false);
    }
    std::string folder_;
    std::shared_ptr<ZRBrowsWindowController> window_;
};

} // namespace

TEST_F(BrowseContextMenus, FolderPagesByCount) {
    struct Case {
        std::size_t selected;
        const char* menu;
    } cases[] = {{0, "thumbContextMenuFolder"}, {1, "thumbContextMenuFolderSingleSel"}, {2, "thumbContextMenuFolderMultiSel"}};
    for (const auto& c : cases) {
        selectFirst(c.selected);
        // No thumbnail is passed as hit, so on a folder page the selection count alone picks the
        // name: 0 gives the plain menu, 1 the SingleSel one and 2 the MultiSel one.
        EXPECT_EQ(window_->thumbContextMenuNameForView_hit(view(), nullptr), c.menu) << c.selected;
    }
    // The right click itself: the menu's items are commands of the window, validated as any.
    selectFirst(1);
    const pf::Rect cell = view().thumbFrameWithThumbnailIndex(0);
    // The event carries a point in window coordinates, so the centre of the first cell is
    // converted from the view. The click then lands on the thumbnail that is selected.
    const pf::Point inWindow = view().convertPoint_toView(pf::Point{cell.midX(), cell.midY()}, nullptr);
    auto menu = window_->thumbnailView_needMenuForEvent(&view(), pf::Event::mouseEvent(pf::Event::Type::RightMouseDown, inWindow));
    // Two things can be missing: the answer itself and the menu inside it. Both are checked before
    // the menu is used.
    ASSERT_TRUE(menu && *menu);
    EXPECT_EQ((*menu)->title(), "thumbContextMenuFolderSingleSel");
    auto a = (*menu)->itemWithTag(823);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->title(), "Add to Selection Box A");
    // Here a missing answer counts as disabled, so the test passes only if the window itself
    // enables the item.
    EXPECT_TRUE(window_->validateMenuItem(*a).value_or(false));
    for (const auto& item : (*menu)->itemArray())
        if (!item->isSeparatorItem()) { EXPECT_NE(item->title(), "_NG_") << item->tag(); }
    // Views that are not the window's get none.
    TevKV3ThumbnailView other;
    // Accepts no answer as well as an empty one; both mean that no menu appears.
    EXPECT_EQ(window_->thumbnailView_needMenuForEvent(&other, pf::Event()).value_or(nullptr), nullptr);
}

// Row 1 shows the part the tab plays: with nothing selected, tab 2 gives
// thumbContextMenuLastImport and tab 1 thumbContextMenuLastImportFolder. Row 6 gives the same menu
// with 0 and with 2 selected. Row 8 has the album file menu without a selection, but the photo
// menus with one.
TEST_F(BrowseContextMenus, CataloguePagesByRowTabAndCount) {
    auto* rows = window_->sourceListController();
    ASSERT_NE(rows, nullptr);
    struct Case {
        long row;
        long tab; // 1 folder, 2 album
        // At most 3, the number of files each page below lists.
        std::size_t selected;
        const char* menu;
    } cases[] = {
        {1, 2, 0, "thumbContextMenuLastImport"},       {1, 2, 1, "thumbContextMenuPhotosSingleSel"},
        {14, 2, 2, "thumbContextMenuPhotosMultiSel"},  {1, 1, 0, "thumbContextMenuLastImportFolder"},
        {1, 1, 2, "thumbContextMenuFolderMultiSel"},   {3, 2, 0, "thumbContextMenuFavorite"},
        {4, 2, 1, "thumbContextMenuFavoriteSingleSel"}, {10, 2, 2, "thumbContextMenuFavoriteMultiSel"},
        {11, 2, 1, "thumbContextMenuFavoriteSingleSel"}, {6, 2, 0, "thumbContextMenuDevice"},
        {6, 2, 2, "thumbContextMenuDevice"},           {7, 2, 0, "thumbContextMenuAlbumFile"},
        {7, 2, 1, "thumbContextMenuAlbumFileSingleSel"}, {7, 2, 3, "thumbContextMenuAlbumFileMultiSel"},
        {8, 2, 0, "thumbContextMenuAlbumFile"},        {8, 2, 1, "thumbContextMenuPhotosSingleSel"},
        {8, 2, 2, "thumbContextMenuPhotosMultiSel"},   {2, 2, 1, ""},
        {5, 2, 1, ""},                                 {12, 2, 1, ""},
        {13, 2, 0, ""},
    };
    // Rows the list refused. Rows 1, 3, 7 and 8 are missing from the condition at the end, so the
    // test fails if one of them cannot be selected.
    std::set<long> skipped;
    for (const auto& c : cases) {
        // The tab is chosen before the row, so that the row is looked for in the list of that tab.
        window_->setSourceListSelectedTab(c.tab);
        rows->setSelectedItemTag(c.row);
        // Reading the tag back shows whether the list took the row. Otherwise the case would be
        // judged against the row selected before it.
        if (rows->selectedItemTag() != c.row) { // rows the list cannot show here
            skipped.insert(c.row);
            continue;
        }
        // The row's page, listed as the catalogue lists it.
        list(std::make_shared<ListedFiles>(std::vector<std::string>{folder_ + "/a.jpg", folder_ + "/b.jpg", folder_ + "/c.jpg"}), 3);
        // Comes after the new listing, since the selection has to consist of thumbnails from that
        // listing.
        selectFirst(c.selected);
        EXPECT_EQ(window_->thumbContextMenuNameForView_hit(view(), nullptr), c.menu)
            << "row " << c.row << " tab " << c.tab << " selected " << c.selected;
    }
    // Without devices, uploads, exports or a capture session those rows are not in the list;
    // the selection-box rows come with a catalogue; folders are the folder tab's tree, not a row.
    for (long row : skipped) EXPECT_TRUE(row == 2 || row == 4 || row == 5 || row == 6 || row == 10 || row == 11 || row == 12 || row == 13 || row == 14) << row;
}

TEST_F(BrowseContextMenus, AlbumListGivesTheSelectionMenuOnlyOnASelectedAlbum) {
    auto* rows = window_->sourceListController();
    window_->setSourceListSelectedTab(2);
    rows->setSelectedItemTag(7);
    // Row 7 has to be there, so unlike in the test before, a refusal is a failure and not a skip.
    ASSERT_EQ(rows->selectedItemTag(), 7);
    list(std::make_shared<AlbumList>(), 3);
    selectFirst(1);
    // The first album is selected throughout, and what is hit decides. The selected album gives
    // the Sel menu; the third album, or no album at all, gives the plain one.
    EXPECT_EQ(window_->thumbContextMenuNameForView_hit(view(), view().thumbnailAtIndex(0)), "thumbContextMenuAlbumSel");
    EXPECT_EQ(window_->thumbContextMenuNameForView_hit(view(), view().thumbnailAtIndex(2)), "thumbContextMenuAlbum");
    EXPECT_EQ(window_->thumbContextMenuNameForView_hit(view(), nullptr), "thumbContextMenuAlbum");
}

TEST_F(BrowseContextMenus, SectionHeaderAndDocumentArea) {
    // Right clicks on a header and on the document's background ask the window through the views.
    auto* rows = window_->sourceListController();
    window_->setSourceListSelectedTab(2);
    rows->setSelectedItemTag(1);
    // A header that stands in no window; its delegate is its one link to the controller under
    // test.
    TevSectionHeaderView header;
    header.setDelegate(window_.get());
    if (rows->selectedItemTag() == 1) {
        auto m = header.menuForEvent(pf::Event());
        ASSERT_TRUE(m);
        EXPECT_EQ(m->title(), "thumbContextMenuLastImport");
    }
    window_->setSourceListSelectedTab(1);
    // The same header now gives nothing, so the answer depends on the tab at the time of the click
    // and not on when the header was set up.
    EXPECT_EQ(header.menuForEvent(pf::Event()), nullptr);
    // The document area answers the first view's menu; another document view none.
    selectFirst(0);
    auto folderMenu = window_->documentView()->menuForEvent(pf::Event());
    ASSERT_TRUE(folderMenu);
    EXPECT_EQ(folderMenu->title(), "thumbContextMenuFolder");
    // Has the same delegate as the real document view, so the window must tell the two apart by
    // the view that asks.
    TevKV3DocumentView stranger;
    stranger.setDelegate(window_.get());
    EXPECT_EQ(stranger.menuForEvent(pf::Event()), nullptr);
}
