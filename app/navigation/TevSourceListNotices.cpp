#include "app/navigation/TevKV3SourceListTableView.h"
#include "app/navigation/TevSourceList.h"
#include "app/navigation/TevSourceListCells.h"
#include "app/navigation/TevSelectSNSWindowController.h"

#include "platform/MainQueue.h"
#include "platform/ModalSession.h"
#include "platform/ui/Application.h"
#include "platform/ui/Menu.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/Window.h"
#include "platform/UserDefaults.h"
#include "platform/Workspace.h"
#include "platform/ui/Event.h"
#include "sdk/core/ZRFormatString.h"
#include "sdk/core/ZRLocalize.h"
#include "sdk/catalogue/TevKV3ImportOperation.h"
#include "sdk/devicecom/TevDeviceDetector.h"
#include "sdk/operations/TevOperationQueue.h"
#include "sdk/shellparts/TevAsyncNotifyWindowController.h"
#include "sdk/ui/ZRSkin.h"

#include <algorithm>
#include <functional>

namespace {
constexpr const char* kStartFaceDetection = "TevOperationQueueStartFaceDetection";
constexpr const char* kEndFaceDetection = "TevOperationQueueEndFaceDetection";
constexpr const char* kAddedUploadTask = "TevOperationQueueAddedUploadTask";
constexpr const char* kFinishedUploadTask = "TevOperationQueueFinishedUploadTask";
constexpr const char* kExportAddedJob = "TevExportAddedJobNotification";
constexpr const char* kExportAllJobsFinished = "TevExportAllJobsFinishedNotification";
constexpr const char* kExportFailedJob = "TevExportFailedJobNotification";
constexpr const char* kExportSuspendChanged = "TevExportJogSuspendStatusChanged";
constexpr double kDeviceBannerSeconds = 6;
constexpr double kUploadFlagBannerSeconds = 12;
constexpr double kNewFaceBannerSeconds = 6;
enum : long { kBannerDeviceConnected = 1, kBannerDeviceRemoved = 2, kBannerUploadFlag = 3, kBannerNewFace = 4 };
// Function option bit 0: opened by the source list for the upload-flagged files.
constexpr std::uint32_t kOptionUploadFlaggedFiles = 1;

std::string text(const char* id) {
    auto* loc = ZRLocalize::getLocalizeObject();
    return loc ? loc->getLocalizedString(id) : std::string(id);
}

// "Label (count)".
std::string countedLabel(const char* id, std::size_t count) { return ZRFormatString("%@ (%u)", {text(id), (unsigned long)count}); }

bool isSpinner(const pf::CellRef& cell) { return dynamic_cast<TevSourceListProgressCell*>(cell.get()) != nullptr; }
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
    center.addObserver_selector_name_object(this, [this](const pf::Notification& n) { addedUploadTask(n); }, kAddedUploadTask, nullptr);
    center.addObserver_selector_name_object(this, [this](const pf::Notification& n) { finishedUploadTask(n); }, kFinishedUploadTask, nullptr);
    center.addObserver_selector_name_object(this, [this](const pf::Notification& n) { exportJobAddedNotification(n); }, kExportAddedJob, nullptr);
    center.addObserver_selector_name_object(this, [this](const pf::Notification& n) { exportJobSuspendStatusChanged(n); }, kExportSuspendChanged, nullptr);
    // These two may arrive from the export threads: handled on the main thread.
    std::weak_ptr<pf::Object> weak = weak_from_this();
    auto onMain = [weak](std::function<void(TevSourceList&)> work) {
        return [weak, work](const pf::Notification&) {
            auto run = [weak, work] {
                if (auto self = std::static_pointer_cast<TevSourceList>(weak.lock())) work(*self);
            };
            if (pf::isMainThread()) run();
            else pf::mainQueue().async(run);
        };
    };
    // Posted on the main thread by the import; the importing page registers later, so this runs first.
    center.addObserver_selector_name_object(this, [this](const pf::Notification& n) { importErrorOccurred(n); },
                                            TevKV3ImportOperation::kErrorOccurredNotification, nullptr);
    // The import and face threads post these.
    center.addObserver_selector_name_object(this, onMain([](TevSourceList& l) { l.notifyUploadFlaggedFile(pf::Notification(kImportUploadFlaggedFileNotification)); }),
                                            kImportUploadFlaggedFileNotification, nullptr);
    center.addObserver_selector_name_object(this, onMain([](TevSourceList& l) { l.notifyNewFaceAvailable(pf::Notification(kNewFaceAvailableNotification)); }),
                                            kNewFaceAvailableNotification, nullptr);
    center.addObserver_selector_name_object(this, onMain([](TevSourceList& l) { l.allExportJobFinishedNotification(pf::Notification(kExportAllJobsFinished)); }),
                                            kExportAllJobsFinished, nullptr);
    center.addObserver_selector_name_object(this, onMain([](TevSourceList& l) { l.exportJobFailedNotification(pf::Notification(kExportFailedJob)); }),
                                            kExportFailedJob, nullptr);
    auto& ws = pf::Workspace::sharedWorkspace().notificationCenter();
    ws.removeObserver(this);
    ws.addObserver_selector_name_object(this, [this](const pf::Notification& n) { volumeIsMounted(n); }, pf::kWorkspaceDidMountNotification, nullptr);
    ws.addObserver_selector_name_object(this, [this](const pf::Notification& n) { volumeIsUnmounted(n); }, pf::kWorkspaceDidUnmountNotification, nullptr);
    // Only the application's detector is listened to (none: no camera notices).
    if (auto detector = TevDeviceDetector::sharedDetector()) {
        center.addObserver_selector_name_object(this, [this](const pf::Notification& n) { deviceIsConnected(n); },
                                                kTevDeviceDetectorDeviceIsConnected, detector.get());
        center.addObserver_selector_name_object(this, [this](const pf::Notification& n) { deviceIsDisconnected(n); },
                                                kTevDeviceDetectorDeviceIsRemoved, detector.get());
    }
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
    if (!changed) return;
    devicesAppeared(before);
}

void TevSourceList::deviceIsConnected(const pf::Notification& n) {
    if (!visibleOfDeviceTable()) return;
    if (auto ds = window_ ? window_->sourceListDeviceDataSource() : nullptr) {
        auto it = n.userInfo().find(kTevDeviceDetectorDevicePropertiesArray);
        ds->setLastNotifiedProperties(it != n.userInfo().end() ? it->second : pf::Value());
    }
    long before = deviceCount();
    reloadDevices();
    devicesAppeared(before);
}

void TevSourceList::devicesAppeared(long before) {
    if (deviceCount() == before) return;
    if (window_ && window_->isBrowseFunctionCurrent() && window_->isBrowseThumbnailMode()) {
        if (autoSelectDevice_ && userDefaults().boolForKey(kAutoSelectDeviceKey)) selectFirstDevice();
        requestBanner(text("IDGM_KL3_MSG_CONNECT_CAMERA"), kDeviceBannerSeconds, kBannerDeviceConnected);
    }
}

void TevSourceList::volumeIsUnmounted(const pf::Notification&) {
    if (!visibleOfDeviceTable()) return;
    long before = deviceCount();
    bool changed = reloadDevices();
    if (!changed) return;
    devicesWent(before);
}

void TevSourceList::deviceIsDisconnected(const pf::Notification&) {
    if (!visibleOfDeviceTable()) return;
    if (auto ds = window_ ? window_->sourceListDeviceDataSource() : nullptr) ds->setLastNotifiedProperties(pf::Value());
    long before = deviceCount();
    reloadDevices();
    devicesWent(before);
}

void TevSourceList::devicesWent(long before) {
    if (deviceCount() == before) return;
    if (!window_ || !window_->isBrowseFunctionCurrent() || !window_->isBrowseThumbnailMode()) return;
    auto view = window_->browseExtension();
    if (view && view->className() == "TevBrowseExtensionDevice") {
        long last = lastVisibleTag();
        if (last != 0)
            setSelectedItemTag(last);
        else
            window_->doChangeToThumbBrowsMode(selectedDirectory());
    }
    requestBanner(text("IDGM_ZR5_ERR_DISCONNECT_CAMERA"), kDeviceBannerSeconds, kBannerDeviceRemoved);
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
    auto ds = window_ ? window_->sourceListDeviceDataSource() : nullptr;
    if (!ds) return;
    for (auto& row : ds->itemArray())
        if (row->actionCell()) row->actionCell()->setEnabled(true);
    // A card or camera an export writes to cannot be ejected until the exports end.
    auto* manager = TevOperationQueue::sharedQueue() ? TevOperationQueue::sharedQueue()->exportJobManager() : nullptr;
    if (!manager) return;
    bool changed = false;
    for (const auto& job : manager->jobs()) {
        if (!job || job->isFinished()) continue;
        const pf::Array items = job->initialItemDictionaries();
        if (items.empty() || !items.back().isDictionary()) continue;
        const pf::Dictionary& last = items.back().dictionaryValue();
        auto it = last.find(kTevExportDestFilePath);
        if (it == last.end() || !it->second.isString()) continue;
        if (auto row = ds->itemWithFile(it->second.stringValue()); row && row->actionCell()) {
            row->actionCell()->setEnabled(false);
            changed = true;
        }
    }
    if (changed)
        if (auto t = window_->sourceListDeviceTable()) t->reloadData();
}

void TevSourceList::requestBanner(const std::string& message, double seconds, long groupTag, std::function<void()> onClick) {
    if (!banner_) banner_ = std::make_shared<TevAsyncNotifyWindowController>();
    banner_->requestNotify(message, seconds, groupTag, std::move(onClick));
}

void TevSourceList::notifyUploadFlaggedFile(const pf::Notification&) {
    // The region that leaves out the online-service notices gets none.
    if (!window_ || window_->checkOnlineServiceUsable()) return;
    std::weak_ptr<pf::Object> weak = weak_from_this();
    requestBanner(text("IDGM_KL3_MSG_DETECT_UPLOAD_FLAG") + "\n" + text("IDGM_KL3_MSG_CLICK_TO_UPLAD"), kUploadFlagBannerSeconds,
                  kBannerUploadFlag, [weak] {
                      if (auto self = std::static_pointer_cast<TevSourceList>(weak.lock())) self->actionForUploadFlaggedFile();
                  });
}

void TevSourceList::actionForUploadFlaggedFile() {
    if (!window_) return;
    if (!window_->isBrowseFunctionCurrent() || !window_->isBrowseThumbnailMode()) {
        window_->exitPlugin();
        if (!window_->isBrowseFunctionCurrent() || !window_->isBrowseThumbnailMode()) return;
    }
    setSelectedItemTag(kTevSourceListTagLastImport);
    TevSourceListWindow* window = window_;
    auto dialog = std::make_shared<TevSelectSNSWindowController>([window](std::int64_t type) { return window->isPluginTypeInstalled(type); });
    dialog->showWindow(nullptr);
    const long code = pf::Application::sharedApplication().runModalForWindow(*dialog->window());
    if (code != 0) {
        const std::int64_t type = dialog->selectedPluginType();
        auto item = dialog->servicePopup()->selectedItem();
        // The web views are the program's own engine: no browser version to check.
        if (type != 0 && item)
            window_->setPluginObjWithPluginType_triggerTag_option(std::int32_t(type), std::int32_t(item->tag()), kOptionUploadFlaggedFiles);
    }
    dialog->close();
}

void TevSourceList::notifyNewFaceAvailable(const pf::Notification&) {
    const bool offerPeople = window_ && window_->isBrowseFunctionCurrent() && window_->isBrowseThumbnailMode() &&
                             selectedTabIdentifier() == "album";
    if (!offerPeople) {
        requestBanner(text("IDGM_KL3_MSG_DETECT_FACE_GROUP"), kNewFaceBannerSeconds, kBannerNewFace);
        return;
    }
    std::weak_ptr<pf::Object> weak = weak_from_this();
    requestBanner(text("IDGM_KL3_MSG_DETECT_FACE_GROUP") + "\n" + text("IDGM_KL3_MSG_CLICK_TO_REGIST_PEOPLE"), kNewFaceBannerSeconds,
                  kBannerNewFace, [weak] {
                      if (auto self = std::static_pointer_cast<TevSourceList>(weak.lock())) self->actionForNewFaceAvailable();
                  });
}

void TevSourceList::importErrorOccurred(const pf::Notification& n) {
    auto queue = TevOperationQueue::sharedQueue();
    if (!queue) return;
    for (const auto& op : {queue->importOperation(), queue->scanImportOperation()}) {
        auto import = std::dynamic_pointer_cast<TevKV3ImportOperation>(op);
        if (!import || n.object() != import.get()) continue;
        if (import->firstError()) setActionCell_withItemTag(TevSourceListWarningIconCell(), kTevSourceListTagImporting);
        return;
    }
}

void TevSourceList::actionForNewFaceAvailable() {
    // The click has closed the banner already; the row follows only while the library's thumbnails show.
    if (window_ && window_->isBrowseFunctionCurrent() && window_->isBrowseThumbnailMode() && selectedTabIdentifier() == "album")
        setSelectedItemTag(kTevSourceListTagPeople);
}

void TevSourceList::addedUploadTask(const pf::Notification&) {
    auto ds = window_ ? window_->sourceListRecentActionDataSource() : nullptr;
    if (!ds) return;
    if (!ds->itemWithTag(kTevSourceListTagUploadTask))
        addRecentActionWithTitle_image_tag_representedObject_commit_sortOrderIndex(
            text("IDGZ_KL3_SOUCE_AREA_UPLOAD_TASK"), iconForSkinKey("TEV_IDI_SOURCE_LIST_UPLOAD_TASK"), kTevSourceListTagUploadTask, pf::Value(), true, 7);
    auto row = ds->itemWithTag(kTevSourceListTagUploadTask);
    if (!row) return;
    row->setLabel(countedLabel("IDGZ_KL3_SOUCE_AREA_UPLOAD_TASK", TevOperationQueue::sharedQueue()->uploadOperations().size()));
    startProgressIndicatorCellType2WithItemTag(kTevSourceListTagUploadTask);
}

void TevSourceList::finishedUploadTask(const pf::Notification&) {
    auto ds = window_ ? window_->sourceListRecentActionDataSource() : nullptr;
    if (!ds || !ds->itemWithTag(kTevSourceListTagUploadTask)) return;
    setActionCell_withItemTag(TevOperationQueue::sharedQueue()->hasFailedUploadTask() ? TevSourceListWarningIconCell() : TevSourceListCompleteIconCell(),
                              kTevSourceListTagUploadTask);
}

void TevSourceList::exportJobAddedNotification(const pf::Notification&) {
    auto ds = window_ ? window_->sourceListRecentActionDataSource() : nullptr;
    if (!ds) return;
    if (!ds->itemWithTag(kTevSourceListTagExportJob))
        addRecentActionWithTitle_image_tag_representedObject_commit_sortOrderIndex(
            text("IDGZ_KL3_BATCH_PROCESS_STATUS"), iconForSkinKey("TEV_IDI_SOURCE_LIST_BATCH_TASK"), kTevSourceListTagExportJob, pf::Value(), true, 8);
    updateExportJobItemStatus();
    updateEjectButtonStatus();
}

void TevSourceList::updateExportJobItemStatus() {
    auto ds = window_ ? window_->sourceListRecentActionDataSource() : nullptr;
    auto row = ds ? ds->itemWithTag(kTevSourceListTagExportJob) : nullptr;
    auto* manager = TevOperationQueue::sharedQueue()->exportJobManager();
    if (!row || !manager) return;
    auto jobs = manager->jobs();
    const bool executing = manager->remainJobCount() > 0;
    const bool suspended = manager->suspended();
    auto unseen = manager->findJobsWithChecked(false);
    bool failed = std::any_of(unseen.begin(), unseen.end(), [](const auto& j) { return j->failedItems()->count() > 0; });
    auto stopSpinner = [&] {
        if (auto* spin = dynamic_cast<TevSourceListProgressCell*>(row->actionCell().get())) spin->stopAnimation();
    };
    if (failed) {
        stopSpinner();
        row->setActionCell(TevSourceListWarningIconCell());
    } else if (executing) {
        if (suspended) {
            stopSpinner();
            row->setActionCell(nullptr);
        } else if (!isSpinner(row->actionCell())) {
            auto cell = TevSourceListProgressCell::progressIndicatorCellType2();
            cell->startAnimationWithView(window_->sourceListRecentActionTable().get());
            row->setActionCell(cell);
        }
    } else {
        stopSpinner();
        row->setActionCell(unseen.empty() ? nullptr : TevSourceListCompleteIconCell());
    }
    row->setLabel(countedLabel("IDGZ_KL3_BATCH_PROCESS_STATUS", jobs.size()));
    if (auto t = window_->sourceListRecentActionTable()) t->reloadData();
}

void TevSourceList::exportJobSuspendStatusChanged(const pf::Notification&) { updateExportJobItemStatus(); }

void TevSourceList::exportJobFailedNotification(const pf::Notification&) { updateExportJobItemStatus(); }

void TevSourceList::allExportJobFinishedNotification(const pf::Notification&) {
    updateExportJobItemStatus();
    auto ds = window_ ? window_->sourceListDeviceDataSource() : nullptr;
    if (!ds) return;
    for (auto& row : ds->itemArray())
        if (row->actionCell()) row->actionCell()->setEnabled(true);
    if (auto t = window_->sourceListDeviceTable()) t->setNeedsDisplay();
}
