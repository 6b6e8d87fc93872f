/*
 * Builds the left column of the browse window (folder/album tab, recent actions, devices) and is
 * the window a TevSourceList talks to about rows, tabs and selection. initSourceList makes the
 * views, the three row sources and the TevSourceList, and has to run before the row and selection
 * calls, which use those members unchecked. A selected row travels from
 * tableViewSelectionDidChange through sourceListTableItemIsSelectedInView to the TevSourceList; in
 * the other direction setSourceListSelectedItemTag finds the table holding a tag and selects the
 * row there. The selection has no copy in this class: it is read from the tables and the tab when
 * asked for. Calls about the rest of the window go on to an optional host, with a fallback where
 * there is none.
 */
#include "app/navigation/TevSourceListArea.h"
#include "sdk/devicecom/TevDCCom.h"

#include "platform/Workspace.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "sdk/catalogue/ZRDBVirtualFolder.h"
#include "sdk/core/ZRFormatString.h"
#include "sdk/core/ZRLocalize.h"
#include "sdk/ui/TevFrameImageComposer.h"
#include "sdk/ui/TevLCRImageComposer.h"
#include "sdk/ui/TevLRFrameImageComposer.h"
#include "sdk/ui/TevSkinImageComposer.h"
#include "sdk/ui/ZRIconedCell.h"
#include "sdk/ui/ZRSkin.h"
#include "sdk/ui/ZRUtilitiesDialog.h"

namespace {

// Without a localize object the identifier itself is returned, so labels show the key instead of
// staying empty.
std::string localized(const std::string& id) {
    auto* loc = ZRLocalize::getLocalizeObject();
    return loc ? loc->getLocalizedString(id) : id;
}

constexpr double kHeaderHeight = 20;
constexpr double kTabHeaderHeight = 26;
// Room kept for the history bar, which is itself 24 high. The bar starts 26 under the tree and the
// virtual folders end 28 under it, which leaves a gap of 2 on both sides of the bar.
// initSourceList and layout() both count with this value and have to agree.
constexpr double kHistoryBarHeight = 26;

// What the tab header shows while the tab named by identifier is active. The icon and label
// describe that active mode; the button key and tip describe the other mode, the one the button
// leads to.
struct TabHeader {
    const char* identifier;
    const char* buttonKey;
    const char* buttonTip;
    const char* icon;
    const char* label;
};
// The identifiers have to equal those given to the tab items in initSourceList, since
// updateTabHeader finds its entry by comparing them.
constexpr TabHeader kTabHeaders[] = {
    {"folder", "TEV_IDI_SOURCE_LIST_LIBRARY_BTN", "IDGZ_KL3_MODE_LIBRARY", "TEV_IDI_SOURCE_LIST_TAB_ICON_FOLDER", "IDGZ_ZR5_FOLDER"},
    {"album", "TEV_IDI_SOURCE_LIST_FOLDER_BTN", "IDGZ_KL3_MODE_FOLDER", "TEV_IDI_SOURCE_LIST_TAB_ICON_LIBRARY", "IDGZ_KL3_MODE_LIBRARY"},
};

// Gives a table its three columns in display order. The identifier "action" is also looked up
// elsewhere: the eject click and tableView_dataCellForTableColumn_row both recognise the column by
// it, so it can't be renamed here alone.
void addColumns(pf::TableView& table, double width) {
    auto icon = std::make_shared<pf::TableColumn>("icon");
    // The icon and action columns keep their width; the label takes what the table gains or loses.
    icon->setWidth(20);
    icon->setMinWidth(20);
    icon->setMaxWidth(20);
    icon->setDataCell(std::make_shared<pf::ImageCell>());
    auto label = std::make_shared<pf::TableColumn>("label");
    // The 46 covers the two fixed columns of 20 and 6 to spare: a table 200 wide gets a label of
    // 154. Narrow tables stop at 40, so a width of 80 gives 40 and not 34.
    label->setWidth(std::max(40.0, width - 46));
    label->setDataCell(std::make_shared<ZRIconedCell>());
    auto action = std::make_shared<pf::TableColumn>("action");
    action->setWidth(20);
    action->setMinWidth(20);
    action->setMaxWidth(20);
    action->setDataCell(std::make_shared<pf::ImageCell>());
    for (auto& c : {icon, label, action}) {
        c->setEditable(false);
        table.addTableColumn(c);
    }
}

} // namespace

// The host is kept as a bare pointer and isn't owned, so it has to outlive this object. It may be
// null; the forwarding methods at the end test for that. No view exists until initSourceList runs.
TevSourceListArea::TevSourceListArea(TevSourceListWindow* host) : host_(host) {}

// The observer blocks capture this, and the tables and the tab hold this as their delegate. The
// views are shared and may live on in a view tree, so these ties are cut before the members go.
// The null tests cover an area whose initSourceList was not run.
TevSourceListArea::~TevSourceListArea() {
    if (virtualFolderObserver_) pf::NotificationCenter::defaultCenter().removeObserver(virtualFolderObserver_);
    if (skinObserver_) pf::NotificationCenter::defaultCenter().removeObserver(skinObserver_);
    for (auto t : {recentTable_, deviceTable_, albumTable_})
        if (t) t->setDelegate(nullptr);
    if (tab_) tab_->setDelegate(nullptr);
}

// Makes one source-list table inside its own scroll view and adds that to the given parent. The
// table is returned and the scroll view comes back through the reference, because the headers fold
// the scroll view and not the table. The source is passed as a bare pointer: the caller has to
// keep it alive, which the members do.
std::shared_ptr<TevKV3SourceListTableView> TevSourceListArea::makeTable(const std::shared_ptr<TevKV3SourceListTableDataSource>& source, pf::View& into,
                                                                        const pf::Rect& frame, std::shared_ptr<pf::ScrollView>& scroll) {
    scroll = std::make_shared<pf::ScrollView>(frame);
    scroll->setHasVerticalScroller(false);
    scroll->setAutoresizingMask(pf::ViewWidthSizable);
    auto table = std::make_shared<TevKV3SourceListTableView>(pf::Rect{0, 0, frame.width(), frame.height()});
    addColumns(*table, frame.width());
    table->setIntercellSpacing(pf::Size{0, 0});
    table->setDataSource(source.get());
    table->setDelegate(this);
    table->setNotifyMouseDownInSelectedCell(true);
    table->setAutoresizingMask(pf::ViewWidthSizable);
    scroll->setDocumentView(table);
    into.addSubview(scroll);
    return table;
}

// Builds the whole column once. The order carries dependencies: row sources before their tables,
// tables and headers before the layout managers that point at them, and the tab's delegate near
// the end, when all that its callbacks touch exists.
void TevSourceListArea::initSourceList(const pf::Rect& frame) {
    double W = frame.width();
    column_ = std::make_shared<TevKV3View>(frame);
    column_->setAutoresizingMask(pf::ViewHeightSizable);
    column_->setFrameImageComposer(TevFrameImageComposer::scrollViewFrameImageComposer());

    sourceList_ = std::make_shared<TevSourceList>();
    sourceList_->setUserDefaults(defaults_);
    // The source list gets this area as its window and not the host, so its questions about rows
    // are answered here and its other requests pass through the forwarding methods.
    sourceList_->setBrowseWindowController(this);

    // The sources have to exist before makeTable, which hands their bare pointers to the tables.
    recentSource_ = std::make_shared<TevKV3SourceListTableDataSource>();
    deviceSource_ = std::make_shared<TevKV3SourceListTableDataSourceDevice>();
    albumSource_ = std::make_shared<TevKV3SourceListTableDataSource>();

    // Top down: tab header, tab, recent actions, devices (the layout manager places them).
    tab_ = std::make_shared<TevTabView>(pf::Rect{0, 0, W, frame.height() - 200});
    tab_->initTabView_defaultItemSize(14, pf::Size{108, 24});
    tab_->setAutoresizingMask(pf::ViewWidthSizable);
    column_->addSubview(tab_);

    recentHeader_ = std::make_shared<TevSourceListHeaderPlateView>(pf::Rect{0, 0, W, kHeaderHeight});
    recentHeader_->createTextLabelWithFrame(pf::Rect{18, 2, W - 24, 16});
    recentHeader_->setTitle(localized("IDGZ_NAV_RECENT_ACTIONS"));
    recentHeader_->setExpanded(true);
    column_->addSubview(recentHeader_);
    // The table starts with no height; layout() gives it its place once the layout manager is
    // attached.
    recentTable_ = makeTable(recentSource_, *column_, pf::Rect{0, 0, W, 0}, recentScroll_);

    deviceHeader_ = std::make_shared<TevSourceListHeaderPlateView>(pf::Rect{0, 0, W, kHeaderHeight});
    deviceHeader_->createTextLabelWithFrame(pf::Rect{18, 2, W - 24, 16});
    deviceHeader_->setTitle(localized("IDGZ_NAV_DEVICES"));
    deviceHeader_->setExpanded(true);
    column_->addSubview(deviceHeader_);
    deviceTable_ = makeTable(deviceSource_, *column_, pf::Rect{0, 0, W, 0}, deviceScroll_);
    // A click on a row's eject button ejects that row's device (the click has selected it).
    deviceTable_->setAction([this](pf::TableView& table) {
        // A negative column or row means the click hit no cell. The column is compared by
        // identifier and not by a fixed number, so the test holds if the columns change order.
        const long column = table.clickedColumn(), row = table.clickedRow();
        if (column < 0 || row < 0 || table.columnWithIdentifier("action") != column) return;
        auto item = deviceSource_->itemAtIndex(row);
        // A disabled eject button is ignored, as is an action cell of another kind. ejectDevice
        // takes no row: it works on the selected item.
        if (item && TevKV3SourceListTableDataSourceDevice::isEjectButtonCell(item->actionCell().get()) && item->actionCell()->isEnabled())
            ejectDevice();
    });
    recentHeader_->setFoldedView(recentScroll_.get());
    recentHeader_->setUserObject(pf::Value(recentScroll_));
    deviceHeader_->setFoldedView(deviceScroll_.get());
    deviceHeader_->setUserObject(pf::Value(deviceScroll_));

    // Tab header: the active mode's icon and name, and the button to the other mode.
    tabHeader_ = std::make_shared<TevKV3View>(pf::Rect{0, 0, W, kTabHeaderHeight});
    tabHeader_->setAutoresizingMask(pf::ViewWidthSizable);
    auto lcr = TevLCRImageComposer::composerWithSkinKeys("TEV_IDC_SAUCE_LIST_TAB_BTN_LEFT_INACTIVE", "TEV_IDC_SAUCE_LIST_TAB_BTN_CENTER_INACTIVE",
                                                         "TEV_IDC_SAUCE_LIST_TAB_BTN_RIGHT_INACTIVE");
    lcr->setSkinEnabled(true);
    lcr->update();
    tabHeader_->setImageComposer(lcr);
    tabHeader_->setFrameImageComposer(TevLRFrameImageComposer::composerWithSkinKeys("TEV_IDC_SAUCE_LIST_FLDR_TREE_FRAME_LEFT", "TEV_IDC_SAUCE_LIST_FLDR_TREE_FRAME_RIGHT"));
    activeIcon_ = std::make_shared<pf::ImageView>(pf::Rect{6, 5, 16, 16});
    activeField_ = pf::TextField::labelWithString(localized("IDGZ_ZR5_FOLDER"));
    activeField_->setFrame(pf::Rect{26, 4, W - 64, 18});
    // The skin may have no text colour of its own; the field then keeps the colour it has.
    if (auto c = ZRSkin::currentTextColor()) activeField_->setTextColor(*c);
    // The colour above is read once, so it has to be read again at each skin change. The returned
    // observer is kept because the destructor needs it to unregister the block.
    skinObserver_ = pf::NotificationCenter::defaultCenter().addObserverForName_object_usingBlock(kZRSkinChangeSkin, nullptr, [this](const pf::Notification&) {
        if (auto c = ZRSkin::currentTextColor()) activeField_->setTextColor(*c);
    });
    inactiveButton_ = std::make_shared<pf::Button>(pf::Rect{W - 32, 2, 28, 22});
    inactiveButton_->setAutoresizingMask(pf::ViewMinXMargin);
    inactiveButton_->setHandler([this](pf::Control& c) { toggleManagementType(&c); });
    tabHeader_->addSubview(activeIcon_);
    tabHeader_->addSubview(activeField_);
    tabHeader_->addSubview(inactiveButton_);
    column_->addSubview(tabHeader_);

    // The "folder" page: the folder tree, below it the history controls and the virtual folders.
    auto folderItem = std::make_shared<pf::TabViewItem>(pf::Value("folder"));
    folderItem->setLabel(localized("IDGZ_ZR5_FOLDER"));
    auto albumItem = std::make_shared<pf::TabViewItem>(pf::Value("album"));
    albumItem->setLabel(localized("IDGZ_KL3_MODE_LIBRARY"));
    // The folder page has to be added first: layout() fetches it as the item at index 0.
    tab_->addTabViewItem(folderItem);
    tab_->addTabViewItem(albumItem);

    folderViewController_ = std::make_shared<FolderViewController>();
    auto& page = folderItem->view();
    pf::Rect pageBounds = page->bounds();
    // The page may still be small or without height at this point. The minimum leaves the tree at
    // least 60: a page of height 0 counts as the reduction plus 60, and the tree gets the 60.
    // Without it the scroll view could start with a negative height.
    double pageH = std::max(pageBounds.height(), TevSourceListTabLayoutManager::kFolderViewHeightReduction + 60);
    folderScroll_ = std::make_shared<pf::ScrollView>(pf::Rect{0, TevSourceListTabLayoutManager::kFolderViewHeightReduction, W, pageH - TevSourceListTabLayoutManager::kFolderViewHeightReduction});
    folderScroll_->setHasVerticalScroller(true);
    folderScroll_->setAutoresizingMask(pf::ViewWidthSizable | pf::ViewHeightSizable);
    folderScroll_->setDocumentView(folderViewController_->view());
    page->addSubview(folderScroll_);

    treeViewController_ = std::make_shared<ZRTreeViewController>();
    treeViewController_->setBrowsWindowController(this);
    treeViewController_->awakeFromNib();
    treeViewController_->setFolderViewController(folderViewController_);
    auto history = treeViewController_->historyControlsView();
    // The bar sits directly under the tree, whose lower edge is at the height reduction. layout()
    // later repeats this sum with the tree's real position.
    history->setFrame(pf::Rect{4, TevSourceListTabLayoutManager::kFolderViewHeightReduction - kHistoryBarHeight, W - 8, 24});
    history->setAutoresizingMask(pf::ViewWidthSizable);
    page->addSubview(history);

    virtualFolderDataSource_ = std::make_shared<ZRVirtualFolderDataSource>();
    virtualFolderView_ = std::make_shared<ZRVirtualFolderView>(pf::Rect{0, 0, W, 80});
    virtualFolderView_->setDataSource(virtualFolderDataSource_.get());
    virtualFolderView_->awakeFromNib();
    virtualFolderScroll_ = std::make_shared<pf::ScrollView>(pf::Rect{0, 0, W, 80});
    virtualFolderScroll_->setAutoresizingMask(pf::ViewWidthSizable);
    virtualFolderScroll_->setDocumentView(virtualFolderView_);
    virtualFolderPlace_ = std::make_shared<ZRVirtualFolderPlaceholderView2>(pf::Rect{0, 0, W, TevSourceListTabLayoutManager::kFolderViewHeightReduction - kHistoryBarHeight - 2});
    virtualFolderPlace_->setAutoresizingMask(pf::ViewWidthSizable);
    virtualFolderPlace_->addSubview(virtualFolderScroll_);
    // The placeholder's two pointers are filled before awakeFromNib, in the order a nib would do
    // it: outlets first, then the wake-up call.
    virtualFolderPlace_->virtualFolderView = virtualFolderScroll_;
    virtualFolderPlace_->list = virtualFolderView_.get();
    virtualFolderPlace_->awakeFromNib();
    page->addSubview(virtualFolderPlace_);
    // The flipped placeholder leaves the list alone: its rows are reloaded here.
    virtualFolderObserver_ = pf::NotificationCenter::defaultCenter().addObserverForName_object_usingBlock(
        ZRVirtualFolderDataSource::kChangedHide, virtualFolderDataSource_.get(), [this](const pf::Notification&) {
            virtualFolderView_->reloadData();
            virtualFolderPlace_->relocationView();
        });

    // The "album" page: the library table.
    albumTable_ = makeTable(albumSource_, *albumItem->view(), pf::Rect{0, 0, W, TevSourceListLayoutManager::kAlbumTableHeight}, albumScroll_);

    // The managers get bare pointers to views that this area holds in its members. Replacing one
    // of these views later means telling its manager as well.
    tabManager_ = std::make_shared<TevSourceListTabLayoutManager>();
    tabManager_->setFolderView(folderViewController_->view().get());
    tabManager_->setAlbumTable(albumTable_.get());
    tab_->addLayoutManager(tabManager_);

    columnManager_ = std::make_shared<TevSourceListLayoutManager>();
    columnManager_->setRecentActionHeader(recentHeader_.get());
    columnManager_->setRecentActionTable(recentTable_.get());
    columnManager_->setDeviceHeader(deviceHeader_.get());
    columnManager_->setDeviceTable(deviceTable_.get());
    columnManager_->setSourceListTab(tab_.get());
    columnManager_->setTabHeaderView(tabHeader_.get());
    column_->addLayoutManager(columnManager_);

    TevKV3SourceListTableView::makeRelationBetweenViewsInArray({recentTable_, deviceTable_, albumTable_});
    // The first device reload waits until both layout managers are attached, because
    // reloadSourceListDeviceTable ends with a layout of the column.
    sourceList_->reloadDevices();

    // The start rows: the library table first, then the two recent actions.
    for (long tag : {7L, 8L, 9L}) {
        // Maps a tag to its icon key and sort order. Every tag in the loop needs an entry, since
        // at() throws for a missing one.
        static const std::map<long, std::pair<const char*, long>> icons = {
            {7, {"TEV_IDI_SOURCE_LIST_ALBUM", 1}}, {8, {"TEV_IDI_SOURCE_LIST_PHOTOS", 2}}, {9, {"TEV_IDI_SOURCE_LIST_PEOPLE", 3}}};
        sourceList_->addAlbumItemWithTitle_image_tag_representedObject_commit_sortOrderIndex(TevSourceList::localizedLabelForTag(tag),
                                                                                           TevSourceList::iconForSkinKey(icons.at(tag).first), tag, pf::Value(), false,
                                                                                           icons.at(tag).second);
    }
    // Commit is false for the start rows, so they are added without a reload each; the three
    // reloads further down show them together. The sort orders 1 and 4 leave 2 and 3 unused
    // between these two rows.
    sourceList_->addRecentActionWithTitle_image_tag_representedObject_commit_sortOrderIndex(TevSourceList::localizedLabelForTag(1),
                                                                                          TevSourceList::iconForSkinKey("TEV_IDI_SOURCE_LIST_LAST_IMPORT"), 1, pf::Value(), false, 1);
    sourceList_->addRecentActionWithTitle_image_tag_representedObject_commit_sortOrderIndex(TevSourceList::localizedLabelForTag(3),
                                                                                          TevSourceList::iconForSkinKey("TEV_IDI_SOURCE_LIST_FAVORITE"), 3, pf::Value(), false, 4);
    recentTable_->reloadData();
    albumTable_->reloadData();
    deviceTable_->reloadData();
    // Set only now, so no tab change during the building reaches tabView_didSelectTabViewItem,
    // which works with the tree controller, the header and the source list. For the same reason
    // the header is filled by hand on the next line.
    tab_->setDelegate(this);
    updateTabHeader("folder");
    layout();
}

// Places everything from the outside in: the column gives the tab its size, the tab then lays out
// its pages, and the folder page's lower part is fitted last because it reads where the tree ended
// up. Before initSourceList it does nothing.
void TevSourceListArea::layout() {
    if (!column_) return;
    column_->layoutSubviewsWithLayoutManager();
    tab_->layoutSubviewsWithLayoutManager();
    // The folder page: history bar and virtual folders in the room under the tree.
    if (auto item = tab_->tabViewItemAtIndex(0)) {
        double pageW = item->view()->bounds().width();
        // The tree's lower edge is the height left for the two views under it. With 120 the
        // virtual folders get 120 - 26 - 2 = 92 and the bar starts at 94. With 20 both sums are
        // negative and are held at 0.
        double below = folderScroll_->frame().origin.y;
        virtualFolderPlace_->setFrame(pf::Rect{0, 0, pageW, std::max(0.0, below - kHistoryBarHeight - 2)});
        treeViewController_->historyControlsView()->setFrame(pf::Rect{4, std::max(0.0, below - kHistoryBarHeight), pageW - 8, 24});
    }
}

// Shows the entry of kTabHeaders for the given identifier. An unknown or empty identifier matches
// nothing and leaves the header as it was.
void TevSourceListArea::updateTabHeader(const std::string& identifier) {
    for (const auto& h : kTabHeaders) {
        if (identifier != h.identifier) continue;
        inactiveButton_->setImage(TevSkinImageComposer::skinImageComposerWithSkinKey(h.buttonKey, "_OFF_NORMAL")->imageWithSize(pf::Size{20, 20}));
        inactiveButton_->setToolTip(localized(h.buttonTip));
        activeIcon_->setImage(TevSkinImageComposer::skinImageComposerWithSkinKey(h.icon, "_OFF_NORMAL")->imageWithSize(pf::Size{16, 16}));
        activeField_->setStringValue(localized(h.label));
        tabHeader_->setNeedsDisplay();
    }
}

// An empty string stands for no tab view yet, no selected page, or an identifier that isn't a
// string.
std::string TevSourceListArea::sourceListSelectedTabIdentifier() {
    auto item = tab_ ? tab_->selectedTabViewItem() : nullptr;
    return item && item->identifier().isString() ? item->identifier().stringValue() : std::string();
}

// Tab numbers as the source list uses them: 1 folder, 2 album, 0 when neither is selected.
long TevSourceListArea::sourceListSelectedTab() {
    std::string id = sourceListSelectedTabIdentifier();
    return id == "folder" ? 1 : id == "album" ? 2 : 0;
}

// Takes 1 or 2 and ignores other values, including the 0 that sourceListSelectedTab may return.
// The header isn't touched here; it follows in tabView_didSelectTabViewItem.
void TevSourceListArea::setSourceListSelectedTab(long tab) {
    if (!tab_ || (tab != 1 && tab != 2)) return;
    tab_->selectTabViewItemWithIdentifier(pf::Value(tab == 1 ? "folder" : "album"));
}

// With a host the switch is left entirely to it and the tab isn't changed here. Alone, the area
// flips the tab itself: 1 becomes 2, and 2 or 0 becomes 1.
void TevSourceListArea::toggleManagementType(pf::Object* sender) {
    if (host_) return host_->toggleManagementType(sender);
    setSourceListSelectedTab(sourceListSelectedTab() == 1 ? 2 : 1);
}

std::string TevSourceListArea::sourceListSelectedDirectory() {
    auto* v = folderView();
    return v ? v->getSelectedPath() : std::string();
}

void TevSourceListArea::selectSourceListDirectory(const std::string& path) {
    if (auto* v = folderView()) v->select(path);
}

// Adds a row to the recent actions. With commit false the row is only put into the source, and the
// caller has to reload the table and lay out the column, as initSourceList does for its start
// rows.
void TevSourceListArea::addSourceListRecentActionWithTitle_image_tag_representedObject_commit_sortOrderIndex(const std::string& title, TevImageComposerRef image,
                                                                                                          long tag, const pf::Value& object, bool commit, long sort) {
    // Both values are read before the row is added, while the table's row number still fits the
    // source. The tag identifies the selected row afterwards, when its number may have changed: if
    // favorites was row 1 and the new row lands above it, it is row 2.
    bool hadSelection = recentTable_->selectedRow() >= 0;
    long selectedTag = sourceListSelectedItemTag();
    auto item = std::make_shared<TevKV3SourceListTableDataSourceItem>(title, std::move(image), tag);
    item->setRepresentedObject(object);
    item->setSortOrderIndex(sort);
    recentSource_->addItem(item);
    if (!commit) return;
    recentTable_->reloadData();
    if (hadSelection) {
        // The insertion must not move the selection to another row.
        long row = recentSource_->indexOfItemWithTag(selectedTag);
        // When a device or album row is the selected item, its tag is normally not among the
        // recent actions; the lookup then finds nothing and this table's selection is left alone.
        if (row != kTevSourceListNotFound) recentTable_->selectRowIndexes_byExtendingSelection({row}, false);
    }
    layout();
}

// Removes the row with this tag; a tag without a row is ignored, so callers needn't test first.
void TevSourceListArea::removeSourceListRecentActionWithTag(long tag) {
    long index = recentSource_->indexOfItemWithTag(tag);
    if (index == kTevSourceListNotFound) return;
    // Read before the removal, because index refers to the old rows and the two have to be
    // compared on the same footing.
    long selectedRow = recentTable_->selectedRow();
    recentSource_->removeItemAtIndex(index);
    if (selectedRow == index) {
        // Empty selection has to be allowed before deselectAll can leave the table without a
        // selected row. Otherwise the selection would stay on the row number, where the next row
        // has moved up.
        recentTable_->setAllowsEmptySelection(true);
        recentTable_->deselectAll();
    }
    recentTable_->reloadData();
    layout();
}

void TevSourceListArea::addSourceListAlbumItemWithTitle_image_tag_representedObject_commit_sortOrderIndex(const std::string& title, TevImageComposerRef image,
                                                                                                       long tag, const pf::Value& object, bool commit, long sort) {
    auto item = std::make_shared<TevKV3SourceListTableDataSourceItem>(title, std::move(image), tag);
    item->setRepresentedObject(object);
    item->setSortOrderIndex(sort);
    albumSource_->addItem(item);
    // Without commit the caller reloads the album table itself, as with the recent actions.
    if (commit) albumTable_->reloadData();
}

// Reads the devices anew and tells whether the rows differ from before. The old rows are taken
// ahead of reload(), since the comparison at the end needs both lists. The table is reloaded and
// laid out even when nothing changed.
bool TevSourceListArea::reloadSourceListDeviceTable() {
    auto before = deviceSource_->itemArray();
    deviceSource_->reload();
    deviceTable_->reloadData();
    layout();
    return !TevKV3SourceListTableDataSourceDevice::isEqualItemArray_andItemArray(before, deviceSource_->itemArray());
}

// Merges the selections of the three tables into one answer, later tables overriding earlier ones:
// a device row beats a recent action, and an album row beats both. The album table counts only on
// the album tab; on the folder tab a row still selected in it is ignored. Null means that no row
// is selected.
TevKV3SourceListTableDataSourceItemRef TevSourceListArea::sourceListSelectedItem() {
    TevKV3SourceListTableDataSourceItemRef item = recentSource_->itemAtIndex(recentTable_->selectedRow());
    if (auto d = deviceSource_->itemAtIndex(deviceTable_->selectedRow())) item = d;
    if (sourceListSelectedTab() == 2)
        if (auto a = albumSource_->itemAtIndex(albumTable_->selectedRow())) item = a;
    return item;
}

// Gives kTevSourceListNotFound, not 0, when nothing is selected.
long TevSourceListArea::sourceListSelectedItemTag() {
    auto item = sourceListSelectedItem();
    return item ? item->tag() : kTevSourceListNotFound;
}

// Recent actions and devices stand outside the tab and count on either page. Library rows count
// only while the album tab is selected: tag 8 is visible there and not on the folder tab.
bool TevSourceListArea::isSourceListVisibleItemTag(long tag) {
    if (recentSource_->indexOfItemWithTag(tag) != kTevSourceListNotFound || deviceSource_->indexOfItemWithTag(tag) != kTevSourceListNotFound) return true;
    return sourceListSelectedTab() == 2 && albumSource_->indexOfItemWithTag(tag) != kTevSourceListNotFound;
}

// Searches all three sources whatever tab is selected, so unlike isSourceListVisibleItemTag it
// also finds library rows from the folder tab. The first match wins. The cast gives the list a
// single element type.
TevKV3SourceListTableDataSourceItemRef TevSourceListArea::sourceListItemWithTag(long tag) {
    for (auto& ds : {recentSource_, std::static_pointer_cast<TevKV3SourceListTableDataSource>(deviceSource_), albumSource_})
        if (auto item = ds->itemWithTag(tag)) return item;
    return nullptr;
}

// Selects the row of a tag, or falls back when the tag has no visible row. On the folder tab the
// fallback is the thumbnails of the selected folder with no row selected; otherwise it is the
// albums row. So tag 5 without its task row leads to tag 7 on the album tab, and tag 8 on the
// folder tab leads to the folder's thumbnails.
void TevSourceListArea::setSourceListSelectedItemTag(long tag) {
    if (!isSourceListVisibleItemTag(tag)) {
        if (sourceListSelectedTab() == 1) {
            sourceList_->unselectAll();
            doChangeToThumbBrowsMode(sourceList_->selectedDirectory());
            return;
        }
        tag = kTevSourceListTagAlbums;
    }
    std::pair<std::shared_ptr<TevKV3SourceListTableView>, std::shared_ptr<TevKV3SourceListTableDataSource>> tables[] = {
        {recentTable_, recentSource_}, {deviceTable_, deviceSource_}, {albumTable_, albumSource_}};
    for (auto& [table, source] : tables) {
        long row = source->indexOfItemWithTag(tag);
        if (row == kTevSourceListNotFound) continue;
        // Selecting a row that is already the sole selection changes nothing, so no selection
        // change would be reported. The handler is called directly to have the row's view shown
        // again. In the other case the report comes through tableViewSelectionDidChange.
        if (table->isRowSelected(row) && table->numberOfSelectedRows() == 1)
            sourceListTableItemIsSelectedInView(table.get());
        else
            table->selectRowIndexes_byExtendingSelection({row}, false);
        return;
    }
}

// Reports a table's selected row to the source list through the method that belongs to that table.
// A cleared selection, a foreign table or a row without an item is dropped silently, so
// deselecting doesn't change the shown view.
void TevSourceListArea::sourceListTableItemIsSelectedInView(pf::TableView* table) {
    if (!table || table->selectedRow() < 0) return;
    std::shared_ptr<TevKV3SourceListTableDataSource> source =
        table == recentTable_.get() ? recentSource_ : table == deviceTable_.get() ? std::static_pointer_cast<TevKV3SourceListTableDataSource>(deviceSource_)
                                                   : table == albumTable_.get() ? albumSource_ : nullptr;
    if (!source) return;
    auto item = source->itemAtIndex(table->selectedRow());
    if (!item) return;
    if (table == recentTable_.get())
        sourceList_->recentActionIsSelectedWithTitle_image_tag_representedObject(item->label(), item->iconImage(), item->tag(), item->representedObject());
    else if (table == deviceTable_.get())
        sourceList_->deviceIsSelectedWithTitle_image_tag_representedObject(item->label(), item->iconImage(), item->tag(), item->representedObject());
    else
        sourceList_->albumItemIsSelectedWithTitle_image_tag_representedObject(item->label(), item->iconImage(), item->tag(), item->representedObject());
    // The selection now lies in a table, so the folder tree is set inactive. This comes after the
    // report, whatever view that led to.
    if (auto* v = folderView()) v->setActive(false);
}

// Ejects the device of the selected row, then picks what to show next. Any other selected row, or
// none, ends it at once.
void TevSourceListArea::ejectDevice() {
    auto item = sourceListSelectedItem();
    if (!item || item->tag() != kTevSourceListTagDevice) return;
    // A card at its path, a mass-storage camera at its disk's mount; a PTP camera has no eject button.
    std::string volume;
    // The represented object tells the kinds apart: a string is the card's path, a device info is
    // a camera. When neither yields a volume, the eject is skipped, but the rows are still
    // reloaded and a new selection is made.
    if (item->representedObject().isString()) volume = item->representedObject().stringValue();
    else if (auto info = item->representedObject().objectAs<TevDCComDeviceInfo>();
             info && info->deviceComHandlerType == TevDCComDeviceInfo::kHandlerTypeMassStorage)
        volume = TevDCComHandler::rootDirectoryWithBSDDiskName(info->BSDDiskName);
    if (!volume.empty()) {
        clearDocumentViewStateStack();
        // A volume still in use stays, with its row: the user is told why.
        if (auto ejected = pf::Workspace::sharedWorkspace().unmountAndEjectDeviceAtPath(volume); !ejected) {
            ZRUtilitiesDialog::showMessage(ZRFormatString(localized("IDGM_TEV_DEVICE_NOT_EJECTED"), {item->label(), ejected.errorMessage()}));
            return;
        }
    }
    // Reached after a successful eject or when there was nothing to eject; a failed one has
    // returned above with rows and selection unchanged.
    deviceSource_->reload();
    deviceTable_->reloadData();
    sourceList_->updateEjectButtonStatus();
    // Another device takes over if one is left. Otherwise the last shown tag is restored, with 0
    // meaning there is none and the folder's thumbnails are shown. A tag that is already selected
    // isn't selected again, which would show its view a second time.
    if (deviceSource_->count() > 0) return sourceList_->selectFirstDevice();
    long last = sourceList_->lastVisibleTag();
    if (last == 0)
        doChangeToThumbBrowsMode(sourceList_->selectedDirectory());
    else if (last != sourceListSelectedItemTag())
        setSourceListSelectedItemTag(last);
}

// Entry point for selection changes, by click or by code. The address test lets through just the
// three tables of this area.
void TevSourceListArea::tableViewSelectionDidChange(pf::TableView& table) {
    if (&table == recentTable_.get() || &table == deviceTable_.get() || &table == albumTable_.get()) sourceListTableItemIsSelectedInView(&table);
}

// Supplies the action cell row by row, so that one device can show an eject button while another
// row shows something else. Null is the answer for the other columns, a call without a column, and
// a row without an item.
pf::CellRef TevSourceListArea::tableView_dataCellForTableColumn_row(pf::TableView& table, pf::TableColumn* column, long row) {
    if (!column || column->identifier() != "action") return nullptr;
    std::shared_ptr<TevKV3SourceListTableDataSource> source =
        &table == recentTable_.get() ? recentSource_ : &table == deviceTable_.get() ? std::static_pointer_cast<TevKV3SourceListTableDataSource>(deviceSource_)
                                                      : &table == albumTable_.get() ? albumSource_ : nullptr;
    auto item = source ? source->itemAtIndex(row) : nullptr;
    return item ? item->actionCell() : nullptr;
}

// The tree controller alone decides whether the tab may change.
std::optional<bool> TevSourceListArea::tabView_shouldSelectTabViewItem(pf::TabView& t, pf::TabViewItem& i) {
    return treeViewController_->tabView_shouldSelectTabViewItem(t, i);
}

// Runs after a tab change. The new page is laid out first, and the source list is told last, when
// the page, the tree controller and the header already match the new tab.
void TevSourceListArea::tabView_didSelectTabViewItem(pf::TabView& tabView, pf::TabViewItem& item) {
    layout();
    treeViewController_->tabView_didSelectTabViewItem(tabView, item);
    std::string id = item.identifier().isString() ? item.identifier().stringValue() : std::string();
    updateTabHeader(id);
    sourceList_->changedSelectedTab();
}

// Passed to the host.
void TevSourceListArea::setBrowseExtension(const TevBrowseExtensionRef& v) { if (host_) host_->setBrowseExtension(v); }
// Without a host there is no browse view to show or hide, so both answer false.
bool TevSourceListArea::showBrowseExtension() { return host_ && host_->showBrowseExtension(); }
bool TevSourceListArea::hideBrowseExtension() { return host_ && host_->hideBrowseExtension(); }
TevBrowseExtensionRef TevSourceListArea::browseExtension() { return host_ ? host_->browseExtension() : nullptr; }
// This and the next two answer true without a host, so an area used alone counts as ready and as
// showing thumbnails in the browse function.
bool TevSourceListArea::isReady() { return !host_ || host_->isReady(); }
bool TevSourceListArea::isBrowseFunctionCurrent() { return !host_ || host_->isBrowseFunctionCurrent(); }
bool TevSourceListArea::isBrowseThumbnailMode() { return !host_ || host_->isBrowseThumbnailMode(); }
void TevSourceListArea::setLastSelectedPath(const std::string& p) { if (host_) host_->setLastSelectedPath(p); }
std::string TevSourceListArea::lastSelectedPath() { return host_ ? host_->lastSelectedPath() : std::string(); }
void TevSourceListArea::doChangeToThumbBrowsMode(const std::string& p) { if (host_) host_->doChangeToThumbBrowsMode(p); }
void TevSourceListArea::clearDocumentViewStateStack() { if (host_) host_->clearDocumentViewStateStack(); }
void TevSourceListArea::setVisibleIndividualProperty(bool on) { if (host_) host_->setVisibleIndividualProperty(on); }
void TevSourceListArea::setSNSUploadFlagVisibility(int v) { if (host_) host_->setSNSUploadFlagVisibility(v); }
bool TevSourceListArea::canSelectAnotherThumbnail() { return !host_ || host_->canSelectAnotherThumbnail(); }
// Besides forwarding, this clears the area's own virtual folder list, and does so first. The null
// test allows a call before the list is built.
void TevSourceListArea::unselectVirtualFolderItem() {
    if (virtualFolderView_) virtualFolderView_->selectVirtualFolder(0);
    if (host_) host_->unselectVirtualFolderItem();
}
void TevSourceListArea::treeViewTabItemDidSelect(const std::string& id) { if (host_) host_->treeViewTabItemDidSelect(id); }
// Without a host the contents are put together here and are of type "folder". The path key is left
// out when no folder is selected, so a reader has to test for it and can't expect an empty string.
pf::Dictionary TevSourceListArea::selectedNavigationContents() {
    if (host_) return host_->selectedNavigationContents();
    pf::Dictionary d{{"zrBrowsNavigationContentsTypeKey", pf::Value("folder")}};
    if (auto p = sourceListSelectedDirectory(); !p.empty()) d["zrBrowsNavigationContentsFolderPathKey"] = pf::Value(p);
    return d;
}
void TevSourceListArea::pasteToSummaryThumbView(pf::Object* s) { if (host_) host_->pasteToSummaryThumbView(s); }
bool TevSourceListArea::validateSummaryThumbViewMenuItem(pf::MenuItem& i) { return host_ && host_->validateSummaryThumbViewMenuItem(i); }
void TevSourceListArea::replaceDirPathFrom_to(const std::string& f, const std::string& t) { if (host_) host_->replaceDirPathFrom_to(f, t); }
void TevSourceListArea::doPluginToolButton_tag(pf::Object* s, long tag) { if (host_) host_->doPluginToolButton_tag(s, tag); }
void TevSourceListArea::moveSelectedFiles(pf::Object* s) { if (host_) host_->moveSelectedFiles(s); }
// Without a host the item is reported as not valid, in line with the menu actions above, which
// then do nothing.
bool TevSourceListArea::validateMenuItem(pf::MenuItem& i) { return host_ && host_->validateMenuItem(i); }
bool TevSourceListArea::goToDirectory(const std::string& p) { return host_ && host_->goToDirectory(p); }
bool TevSourceListArea::goToVirtualFolder(long k) { return host_ && host_->goToVirtualFolder(k); }
void TevSourceListArea::replaceDirPathInSelectionBoxFrom_to(const std::string& f, const std::string& t) { if (host_) host_->replaceDirPathInSelectionBoxFrom_to(f, t); }
// The fallback names the base class on purpose: an unqualified call would come back to this
// override and recurse without end.
bool TevSourceListArea::pressedShiftKey() { return host_ ? host_->pressedShiftKey() : TevSourceListWindow::pressedShiftKey(); }
