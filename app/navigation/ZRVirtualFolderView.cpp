/*
 * Turns three hide flags into the rows of a small table and keeps icons, selection and menus in
 * step with them. Show and hide notices reach the data source, which sets a flag and posts
 * kChangedHide; the row order is worked out anew at each query. The view maps its selected row to
 * a folder and posts it on a click. Choosing Hide in a row's menu empties the folder and posts a
 * hide notice, which travels back to the data source and sets the flag there.
 */
#include "app/navigation/ZRVirtualFolderView.h"

#include "platform/ui/Menu.h"
#include "platform/ui/MenuItem.h"
#include "sdk/catalogue/ZRDBVirtualFolder.h"
#include "sdk/core/ZRLocalize.h"
#include "sdk/ui/ZRSkin.h"

namespace {
// Falls back both without a localizer and when the localizer returns an empty string, so a missing
// translation does not leave a blank row.
std::string localizedOr(const char* id, const char* fallback) {
    auto* loc = ZRLocalize::getLocalizeObject();
    if (!loc) return fallback;
    std::string s = loc->getLocalizedString(id);
    return s.empty() ? std::string(fallback) : s;
}
} // namespace

ZRVirtualFolderDataSource::ZRVirtualFolderDataSource() {
    auto& center = pf::NotificationCenter::defaultCenter();
    // The null object means that a notice counts whoever sends it. This is needed because the view
    // posts the hide notices with itself as the sender.
    for (const char* name : {kShowLastSearchResult, kHideLastSearchResult, kShowSelectionBox, kHideSelectionBox, kShowLastImport, kHideLastImport})
        center.addObserver_selector_name_object(this, [this](const pf::Notification& n) { notify(n); }, name, nullptr);
    center.addObserver_selector_name_object(this, [this](const pf::Notification& n) { handleSkinChanged(n); }, "ZRSkinChangeSkin", nullptr);
    // Without a current skin the icons stay null until a skin change brings them.
    if (auto skin = ZRSkin::currentSkin()) {
        iconA_ = skin->imageForSkinKey("TEV_IDI_22_VIRTUAL_FOLDER_A");
        iconB_ = skin->imageForSkinKey("TEV_IDI_22_VIRTUAL_FOLDER_B");
        iconLastSearchResult_ = skin->imageForSkinKey("TEV_IDI_22_VIRTUAL_FOLDER_SEARCH_RESULTS");
        iconLastImport_ = skin->imageForSkinKey("TEV_IDI_SOURCE_LIST_LAST_IMPORT_OFF_NORMAL");
    }
}

// The registered handlers capture this, so they must be removed before the object is gone.
ZRVirtualFolderDataSource::~ZRVirtualFolderDataSource() { pf::NotificationCenter::defaultCenter().removeObserver(this); }

namespace {
void postChangedHide(ZRVirtualFolderDataSource* ds) {
    pf::NotificationCenter::defaultCenter().postNotificationName_object(ZRVirtualFolderDataSource::kChangedHide, ds);
}
} // namespace

// This setter and the two below post the change even when the flag already had the value, so a
// receiver can get the same state twice.
void ZRVirtualFolderDataSource::setHideLastSearchResult(bool on) {
    hideLastSearchResult_ = on;
    postChangedHide(this);
}
void ZRVirtualFolderDataSource::setHideSelectionBox(bool on) {
    hideSelectionBox_ = on;
    postChangedHide(this);
}
void ZRVirtualFolderDataSource::setHideLastImport(bool on) {
    hideLastImport_ = on;
    postChangedHide(this);
}

void ZRVirtualFolderDataSource::notify(const pf::Notification& n) {
    const std::string& name = n.name();
    if (name == kShowLastSearchResult) setHideLastSearchResult(false);
    else if (name == kHideLastSearchResult) setHideLastSearchResult(true);
    else if (name == kShowSelectionBox) setHideSelectionBox(false);
    else if (name == kHideSelectionBox) setHideSelectionBox(true);
    else if (name == kShowLastImport) setHideLastImport(false);
    else if (name == kHideLastImport) setHideLastImport(true);
}

void ZRVirtualFolderDataSource::handleSkinChanged(const pf::Notification& n) {
    auto it = n.userInfo().find("ZRSKeySkinInfo");
    // The icons are dropped before the notice is examined, so one without a skin dictionary leaves
    // them null instead of keeping images of the former skin.
    iconA_ = iconB_ = iconLastSearchResult_ = iconLastImport_ = nullptr;
    if (it == n.userInfo().end() || !it->second.isDictionary()) return;
    const auto& info = it->second.dictionaryValue();
    auto image = [&](const char* key) -> pf::ImageRef {
        auto i = info.find(key);
        return i == info.end() ? nullptr : i->second.objectAs<pf::Image>();
    };
    // Two keys are tried for this icon, and the second is the one the constructor uses.
    iconLastImport_ = image("KEY_TEV_IDI_SOURCE_LIST_LAST_IMPORT");
    if (!iconLastImport_) iconLastImport_ = image("TEV_IDI_SOURCE_LIST_LAST_IMPORT_OFF_NORMAL");
    iconLastSearchResult_ = image("TEV_IDI_22_VIRTUAL_FOLDER_SEARCH_RESULTS");
    iconA_ = image("TEV_IDI_22_VIRTUAL_FOLDER_A");
    iconB_ = image("TEV_IDI_22_VIRTUAL_FOLDER_B");
}

// The order of the pushes is the row order. selectVirtualFolder and menuForRow work out rows from
// the flags by the same order, so a change here must be made there too. With the initial flags the
// result is {2, 3}; with all rows shown it is {4, 1, 2, 3}.
std::vector<long> ZRVirtualFolderDataSource::visibleKinds() const {
    std::vector<long> kinds;
    if (!hideLastImport_) kinds.push_back(kZRVirtualFolderLastImport);
    if (!hideLastSearchResult_) kinds.push_back(kZRVirtualFolderLastSearchResult);
    if (!hideSelectionBox_) {
        kinds.push_back(kZRVirtualFolderSelectionA);
        kinds.push_back(kZRVirtualFolderSelectionB);
    }
    return kinds;
}

std::string ZRVirtualFolderDataSource::nameOfKind(long kind) {
    switch (kind) {
    case kZRVirtualFolderLastImport: return localizedOr("IDGZ_KL2_LAST_IMPORT_FILES", "last import");
    case kZRVirtualFolderLastSearchResult: return localizedOr("IDGZ_KV2_FIND_RESULT", "last search result");
    case kZRVirtualFolderSelectionA: return localizedOr("IDGZ_KV2_SELECTION_A", "selection A");
    case kZRVirtualFolderSelectionB: return localizedOr("IDGZ_KV2_SELECTION_B", "selection B");
    default: return {};
    }
}

// An unknown kind gives null, which singleClick takes as no folder to report.
std::shared_ptr<ZRDBVirtualFolder> ZRVirtualFolderDataSource::virtualFolderOfKind(long kind) {
    switch (kind) {
    case kZRVirtualFolderLastImport: return ZRDBVirtualFolder::lastImport();
    case kZRVirtualFolderLastSearchResult: return ZRDBVirtualFolder::lastSearchResult();
    case kZRVirtualFolderSelectionA: return ZRDBVirtualFolder::selectionA();
    case kZRVirtualFolderSelectionB: return ZRDBVirtualFolder::selectionB();
    default: return nullptr;
    }
}

long ZRVirtualFolderDataSource::numberOfRowsInTableView(pf::TableView&) { return long(visibleKinds().size()); }

pf::Value ZRVirtualFolderDataSource::tableView_objectValueForTableColumn_row(pf::TableView&, pf::TableColumn* column, long row) {
    auto kinds = visibleKinds();
    // The flags can change between the table's count of its rows and this call, so a row past the
    // end gives an empty value.
    if (row < 0 || row >= long(kinds.size())) return pf::Value();
    long kind = kinds[size_t(row)];
    if (column && column->dataCell()) {
        // Selection B is the remaining case, which holds because visibleKinds yields just these
        // four kinds. The cell belongs to the column and serves all rows, so the image is set each
        // time, even to null; otherwise the icon of the row fetched before would stay.
        pf::ImageRef icon = kind == kZRVirtualFolderLastImport ? iconLastImport_
                          : kind == kZRVirtualFolderLastSearchResult ? iconLastSearchResult_
                          : kind == kZRVirtualFolderSelectionA ? iconA_ : iconB_;
        column->dataCell()->setImage(icon);
    }
    return pf::Value(nameOfKind(kind));
}

ZRVirtualFolderView::ZRVirtualFolderView(const pf::Rect& frame) : ZRTableView(frame) {
    auto column = std::make_shared<pf::TableColumn>("virtualFolder");
    // The default frame has no width, so the column gets 200 in that case.
    column->setWidth(frame.width() > 0 ? frame.width() : 200);
    column->setEditable(false);
    column->setDataCell(std::make_shared<ZRVirtualFolderCell>());
    addTableColumn(column);
    setRowHeight(18);
    setIntercellSpacing(pf::Size{0, 0});
}

// Replaces the first column's cell with the one that draws icons, and connects the clicks. The
// constructor does not connect them, so a view made in code needs this call as well.
void ZRVirtualFolderView::awakeFromNib() {
    if (numberOfColumns() > 0) tableColumns().front()->setDataCell(std::make_shared<ZRVirtualFolderCell>());
    setAction([this](pf::TableView&) { singleClick(this); });
    setDoubleAction([this](pf::TableView&) { doubleClick(this); });
}

// Gives null when there is no data source or one of another type; callers must test for it.
ZRVirtualFolderDataSource* ZRVirtualFolderView::virtualFolderDataSource() const { return dynamic_cast<ZRVirtualFolderDataSource*>(dataSource()); }

// Zero is kZRVirtualFolderNone and stands for no data source, no selection and a row beyond the
// visible kinds alike.
long ZRVirtualFolderView::selectedVirtualFolderKind() const {
    auto* ds = virtualFolderDataSource();
    long row = selectedRow();
    if (!ds || row < 0) return 0;
    auto kinds = ds->visibleKinds();
    return row < long(kinds.size()) ? kinds[size_t(row)] : 0;
}

// Returns false when the wanted row is hidden or lies outside the table. A kind without a row,
// such as kZRVirtualFolderNone, clears the selection and counts as success.
bool ZRVirtualFolderView::selectVirtualFolder(long kind) {
    auto* ds = virtualFolderDataSource();
    if (!ds) return false;
    long row = -1;
    switch (kind) {
    case kZRVirtualFolderLastImport:
        if (ds->hideLastImport()) return false;
        row = 0;
        break;
    case kZRVirtualFolderLastSearchResult:
        if (ds->hideLastSearchResult()) return false;
        row = ds->hideLastImport() ? 0 : 1;
        break;
    case kZRVirtualFolderSelectionA:
    case kZRVirtualFolderSelectionB:
        // Counts the rows above. With last import shown and last search result hidden, selection B
        // is at 1 + 0 + 1 = row 2.
        row = (ds->hideLastImport() ? 0 : 1) + (ds->hideLastSearchResult() ? 0 : 1) + (kind == kZRVirtualFolderSelectionB ? 1 : 0);
        break;
    default:
        // Must come before deselectAll, since a table that forbids an empty selection may keep its
        // row. The setting stays on afterwards.
        setAllowsEmptySelection(true);
        deselectAll();
        return true;
    }
    // Also catches a hidden selection box: with last import and last search result shown,
    // selection A comes out as row 2 of a two-row table and is refused.
    if (row >= numberOfRows()) return false;
    selectRowIndexes_byExtendingSelection({row}, false);
    return true;
}

void ZRVirtualFolderView::singleClick(pf::Object*) {
    long row = selectedRow();
    auto* ds = virtualFolderDataSource();
    if (row < 0 || !ds) return;
    auto kinds = ds->visibleKinds();
    pf::Dictionary info;
    // The notice goes out even when no folder is found, then without the folder key, so receivers
    // must check for it.
    if (row < long(kinds.size()))
        if (auto folder = ZRVirtualFolderDataSource::virtualFolderOfKind(kinds[size_t(row)])) info[kVirtualFolderKey] = pf::Value(folder);
    pf::NotificationCenter::defaultCenter().postNotificationName_object_userInfo(kSelectedChangeNotification, this, info);
}

// Asks the data source and not the table, so the height follows the flags even before a reload.
// Spacing counts only between rows: four rows of 18 with no spacing need 72.
double ZRVirtualFolderView::demandedHeight() const {
    long rows = dataSource() ? dataSource()->numberOfRowsInTableView(*const_cast<ZRVirtualFolderView*>(this)) : 0;
    if (rows <= 0) return 0;
    return double(rows) * rowHeight() + double(rows - 1) * intercellSpacing().height;
}

void ZRVirtualFolderView::mouseDown(pf::Event& e) {
    if (vfDelegate_) {
        auto answer = vfDelegate_->virtualFolderView_shouldHandleMouseDown(*this, e);
        // Only an explicit false swallows the click; a delegate that gives no answer lets it
        // through.
        if (answer && !*answer) return;
    }
    ZRTableView::mouseDown(e);
}

// Gives the view as a whole the menu of the first row that can be hidden, last import before last
// search result. A right click on a certain row goes through menuForEvent instead.
void ZRVirtualFolderView::reloadData() {
    ZRTableView::reloadData();
    auto* ds = virtualFolderDataSource();
    if (!ds || numberOfColumns() == 0) return;
    std::shared_ptr<pf::Menu> menu;
    if (!ds->hideLastImport())
        menu = createContextMenuWithTag(1);
    else if (!ds->hideLastSearchResult())
        menu = createContextMenuWithTag(2);
    if (menu) setMenu(menu);
}

std::shared_ptr<pf::Menu> ZRVirtualFolderView::menuForRow(long row) {
    auto* ds = virtualFolderDataSource();
    if (!ds) return nullptr;
    // Row 0 is last import if shown, else last search result if shown, else a selection row, which
    // has no menu. Row 1 can be last search result only when last import sits above it.
    if (row == 0) {
        if (!ds->hideLastImport()) return createContextMenuWithTag(1);
        if (!ds->hideLastSearchResult()) return createContextMenuWithTag(2);
        return nullptr;
    }
    if (row == 1 && !ds->hideLastImport() && !ds->hideLastSearchResult()) return createContextMenuWithTag(2);
    return nullptr;
}

std::shared_ptr<pf::Menu> ZRVirtualFolderView::menuForEvent(const pf::Event& e) {
    // The event gives a point in window coordinates, while the row and column tests need it in the
    // view's own.
    pf::Point p = convertPoint_fromView(e.locationInWindow, nullptr);
    if (columnAtPoint(p) != 0) return nullptr;
    return menuForRow(rowAtPoint(p));
}

std::shared_ptr<pf::Menu> ZRVirtualFolderView::createContextMenuWithTag(long tag) {
    auto menu = pf::Menu::menuWithTitle("virtualFolder");
    auto item = pf::MenuItem::itemWithTitle(localizedOr("IDGZ_KV2_HIDE", "Hide"));
    item->setTag(tag);
    // The item's tag tells clearVirtuallFolder which folder is meant. The handler holds a plain
    // pointer to the view, so the menu must not be used after the view is gone.
    item->setHandler([this](pf::MenuItem& i) { clearVirtuallFolder(i.tag()); });
    menu->addItem(item);
    return menu;
}

// The tags are those of the menu, not ZRVirtualFolderKind values: 1 means last import here, but
// last search result in the enum.
void ZRVirtualFolderView::clearVirtuallFolder(long tag) {
    std::shared_ptr<ZRDBVirtualFolder> folder;
    const char* notice = nullptr;
    if (tag == 1) {
        folder = ZRDBVirtualFolder::lastImport();
        notice = ZRVirtualFolderDataSource::kHideLastImport;
    } else if (tag == 2) {
        folder = ZRDBVirtualFolder::lastSearchResult();
        notice = ZRVirtualFolderDataSource::kHideLastSearchResult;
    } else {
        return;
    }
    // The two restrain calls enclose the removal and must stay paired. The notice follows last, so
    // the folder is already empty when its row is hidden.
    folder->restrainCreateDBOn();
    folder->removeAllPaths();
    folder->restrainCreateDBOff();
    pf::NotificationCenter::defaultCenter().postNotificationName_object(notice, this);
}
