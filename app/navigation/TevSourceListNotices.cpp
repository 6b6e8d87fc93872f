#include "app/navigation/TevKV3SourceListTableView.h"
#include "app/navigation/TevSourceList.h"
#include "app/navigation/TevSourceListCells.h"

#include "platform/UserDefaults.h"
#include "platform/Workspace.h"
#include "platform/ui/Event.h"
#include "sdk/ui/ZRSkin.h"

namespace {
constexpr const char* kStartFaceDetection = "TevOperationQueueStartFaceDetection";
constexpr const char* kEndFaceDetection = "TevOperationQueueEndFaceDetection";
} // namespace

bool TevSourceListWindow::pressedShiftKey() { return (pf::Event::currentModifierFlags() & pf::ShiftKeyMask) != 0; }

void TevSourceList::registerObservers() {
    auto& center = pf::NotificationCenter::defaultCenter();
    center.removeObserver(this);
    center.addObserver_selector_name_object(this, [this](const pf::Notification& n) { selectionBoxChanged(n, true); }, kSelectionBoxAddNotification, nullptr);
    center.addObserver_selector_name_object(this, [this](const pf::Notification& n) { selectionBoxChanged(n, false); }, kSelectionBoxRemoveNotification, nullptr);
    center.addObserver_selector_name_object(this, [this](const pf::Notification& n) { deviceTableReloadRequested(n); },
                                            TevKV3SourceListTableDataSourceDevice::kRequestReloadNotification, nullptr);
    center.addObserver_selector_name_object(this, [this](const pf::Notification&) {
        if (auto t = window_ ? window_->sourceListAlbumTable() : nullptr) {
            if (auto ds = window_->sourceListAlbumDataSource(); ds && ds->itemWithTag(kTevSourceListTagPeople)) {
                auto cell = TevSourceListProgressCell::progressIndicatorCellType2();
                cell->startAnimationWithView(t.get());
                ds->itemWithTag(kTevSourceListTagPeople)->setActionCell(cell);
                t->reloadData();
            }
        }
    }, kStartFaceDetection, nullptr);
    center.addObserver_selector_name_object(this, [this](const pf::Notification&) {
        auto ds = window_ ? window_->sourceListAlbumDataSource() : nullptr;
        if (auto row = ds ? ds->itemWithTag(kTevSourceListTagPeople) : nullptr) {
            if (auto* spin = dynamic_cast<TevSourceListProgressCell*>(row->actionCell().get())) spin->stopAnimation();
            row->setActionCell(nullptr);
            if (auto t = window_->sourceListAlbumTable()) t->reloadData();
        }
    }, kEndFaceDetection, nullptr);
    auto& ws = pf::Workspace::sharedWorkspace().notificationCenter();
    ws.removeObserver(this);
    ws.addObserver_selector_name_object(this, [this](const pf::Notification& n) { volumeIsMounted(n); }, pf::kWorkspaceDidMountNotification, nullptr);
    ws.addObserver_selector_name_object(this, [this](const pf::Notification& n) { volumeIsUnmounted(n); }, pf::kWorkspaceDidUnmountNotification, nullptr);
}

bool TevSourceList::reloadDevices() {
    bool changed = window_ && window_->reloadSourceListDeviceTable();
    updateEjectButtonStatus();
    return changed;
}

void TevSourceList::selectFirstDevice() {
    if (!window_ || deviceCount() == 0) return;
    auto table = window_->sourceListDeviceTable();
    auto row = window_->sourceListDeviceDataSource()->itemAtIndex(0);
    if (table) table->selectRowIndexes_byExtendingSelection({0}, false);
    deviceIsSelectedWithTitle_image_tag_representedObject(row->label(), row->iconImage(), row->tag(), row->representedObject());
}

bool TevSourceList::visibleOfDeviceTable() const {
    auto table = window_ ? window_->sourceListDeviceTable() : nullptr;
    return deviceTableVisible_ && (!table || !table->isHidden());
}

void TevSourceList::setVisibleOfDeviceTable(bool visible) {
    if (visible) {
        deviceTableVisible_ = true;
        autoSelectDevice_ = true;
        reloadDevices();
        return;
    }
    if (window_) {
        if (auto* device = dynamic_cast<TevBrowseExtensionDeviceSource*>(window_->browseExtension().get())) device->goBack(nullptr);
    }
    autoSelectDevice_ = false;
    deviceTableVisible_ = false;
}

void TevSourceList::volumeIsMounted(const pf::Notification&) {
    if (!visibleOfDeviceTable()) return;
    long before = deviceCount();
    bool changed = reloadDevices();
    if (!changed || deviceCount() == before) return;
    if (window_ && window_->isBrowseFunctionCurrent() && window_->isBrowseThumbnailMode()) {
        if (autoSelectDevice_ && userDefaults().boolForKey(kAutoSelectDeviceKey)) selectFirstDevice();
    }
}

void TevSourceList::volumeIsUnmounted(const pf::Notification&) {
    if (!visibleOfDeviceTable()) return;
    long before = deviceCount();
    bool changed = reloadDevices();
    if (!changed || deviceCount() == before) return;
    if (!window_ || !window_->isBrowseFunctionCurrent() || !window_->isBrowseThumbnailMode()) return;
    auto view = window_->browseExtension();
    if (view && view->className() == "TevBrowseExtensionDevice") {
        long last = lastVisibleTag();
        if (last != 0)
            setSelectedItemTag(last);
        else
            window_->doChangeToThumbBrowsMode(selectedDirectory());
    }
}

void TevSourceList::deviceTableReloadRequested(const pf::Notification&) {
    if (auto t = window_ ? window_->sourceListDeviceTable() : nullptr) t->reloadData();
    if (window_ && window_->isBrowseFunctionCurrent() && window_->isBrowseThumbnailMode() && autoSelectDevice_ &&
        userDefaults().boolForKey(kAutoSelectDeviceKey))
        selectFirstDevice();
}

void TevSourceList::setActionCell_withItemTag(pf::CellRef cell, long tag) {
    auto ds = window_ ? window_->sourceListRecentActionDataSource() : nullptr;
    auto row = ds ? ds->itemWithTag(tag) : nullptr;
    if (!row) return;
    if (auto* old = dynamic_cast<TevSourceListProgressCell*>(row->actionCell().get())) old->stopAnimation();
    row->setActionCell(std::move(cell));
    if (auto t = window_->sourceListRecentActionTable()) t->reloadData();
}

void TevSourceList::startProgressIndicatorCellType2WithItemTag(long tag) {
    auto cell = TevSourceListProgressCell::progressIndicatorCellType2();
    cell->startAnimationWithView(window_ ? window_->sourceListRecentActionTable().get() : nullptr);
    setActionCell_withItemTag(cell, tag);
}

void TevSourceList::clearActionCellWithItemTag(long tag) { setActionCell_withItemTag(nullptr, tag); }

void TevSourceList::updateEjectButtonStatus() {
    // No export job writes to a device here: every eject cell stays enabled.
    auto ds = window_ ? window_->sourceListDeviceDataSource() : nullptr;
    if (!ds) return;
    for (auto& row : ds->itemArray())
        if (row->actionCell()) row->actionCell()->setEnabled(true);
}
