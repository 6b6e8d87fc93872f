// Import from a folder (the folder-mode function or a scan import of the library),
// and the importing and last-import rows of the source list while imports run.
#include "app/browse/ZRBrowsWindowController.h"

#include "app/browse/ZRBrowsWindowControllerPrivate.h"
#include "app/navigation/TevImportFolderAlbumAccessory.h"
#include "app/navigation/TevKV3SourceListTableDataSource.h"
#include "app/navigation/TevSourceList.h"
#include "app/navigation/TevSourceListArea.h"
#include "app/navigation/TevSourceListCells.h"
#include "app/browse/ZRBrowsFunctionHost.h"
#include "platform/Folders.h"
#include "platform/MainQueue.h"
#include "platform/RunLoop.h"
#include "platform/UserDefaults.h"
#include "platform/Workspace.h"
#include "sdk/catalogue/TevAccessLogDB.h"
#include "sdk/catalogue/TevKV3ScanImportOperation.h"
#include "sdk/operations/TevOperationQueue.h"
#include "sdk/plugin/ZRPluginInfo.h"
#include "sdk/ui/KVSelectFolderDialog.h"
#include "sdk/ui/ZRAlertDialogController.h"
#include "sdk/ui/ZRCheckBox.h"

#include <chrono>
#include <filesystem>
#include <sys/stat.h>

namespace {

// Starts imports from a folder and keeps the import rows of the source list in step with them.
// importFromFolder first gets a running import out of the way, then goes by the selected tab: tab
// 2 asks for a folder and queues a scan import here, while another tab switches to the
// folder-import function. The start and end notifications later add, animate and remove the
// importing row, and a clean finish can select the last-import row. The shared operation queue and
// the list's auto-select switch tie these steps together.
void recordUsage(pf::UserDefaults& defaults, std::uint64_t flag, std::int64_t history)
{
    TevAccessLogDB log(defaults.boolForKey(TevAccessLogDB::kAgreementDefaultsKey));
    log.addLogDataFlagWithLogType_flag(1, flag);
    log.addHistoryData(history);
    log.commit();
}

// An empty path, or one that stat cannot reach, counts as no folder. stat follows symbolic links,
// so a link to a folder passes.
bool isFolder(const std::string& path)
{
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// weakly_canonical resolves links in the part of the path that exists and tidies the rest, so a
// path that is not there yet still works. On an error the path comes back unchanged, not empty.
std::string canonical(const std::string& path)
{
    std::error_code ec;
    auto c = std::filesystem::weakly_canonical(path, ec);
    return ec ? path : c.string();
}

} // namespace

// Both sides go through canonical before they are compared, so a folder reached through a symbolic
// link is still matched to its volume.
bool ZRBrowsWindowController::isRemovableMediaDirectoryWithVolumes(const std::string& directory,
                                                                   const std::vector<std::string>& volumes)
{
    const std::string dir = canonical(directory);
    for (const auto& volume : volumes) {
        std::string v = canonical(volume);
        // The boundary test below expects the separator right after the volume name, so trailing
        // slashes have to go. The size check keeps a lone "/" whole for the next test.
        while (v.size() > 1 && v.back() == '/')
            v.pop_back();
        // An empty name would match any absolute path, because comparing no characters succeeds
        // and the first character is '/'.
        if (v.empty() || v == "/")
            continue;
        // The character after the prefix must be a separator. With "/Volumes/CARD" as the volume,
        // "/Volumes/CARD/DCIM" matches but "/Volumes/CARD2" does not.
        if (dir == v || (dir.size() > v.size() && dir.compare(0, v.size(), v) == 0 && dir[v.size()] == '/'))
            return true;
    }
    return false;
}

// True means that no import stands in the way: there was none, or the user agreed to cancel it and
// it ended within waitSeconds. False means the user declined or the wait ran out, and the caller
// must not start a new import.
bool ZRBrowsWindowController::askToCancelRunningImport(double waitSeconds)
{
    auto queue = TevOperationQueue::sharedQueue();
    if (!queue || !queue->isImporting())
        return true;
    ZRAlertDialogController alert;
    alert.setFromWindow(window_.get());
    if (!alert.doAlertWithYESorNO(zrbrows::text("IDGM_KL3_MSG_CANCEL_DB_IMPORT")))
        return false;
    // The cancelled import must not jump to the last import when it ends.
    TevSourceList* list = sourceListController();
    if (list)
        list->setEnableAutoSelectLastImport(false);
    queue->cancel();
    // The steady clock keeps the limit right if the system time changes. Running the run loop in
    // slices of 0.01 seconds, instead of sleeping, lets events of this thread be handled while the
    // import winds down.
    const auto start = std::chrono::steady_clock::now();
    while (queue->isImporting() &&
           std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() < waitSeconds)
        pf::RunLoop::currentRunLoop().runForTimeInterval(0.01);
    // On again in either case: a wait that ran out must not leave it off.
    if (list)
        list->setEnableAutoSelectLastImport(true);
    return !queue->isImporting();
}

void ZRBrowsWindowController::importFromFolder(pf::Object* sender)
{
    if (!askToCancelRunningImport(kImportCancelWaitSeconds))
        return;
    TevSourceList* list = sourceListController();
    // With no source list there is no tab to go by, so the folder function is used.
    if (list && list->selectedTab() == 2)
        importFromDirectoryLibrary(sender);
    else
        importFromDirectoryFolder(sender);
}

void ZRBrowsWindowController::importFromDirectoryFolder(pf::Object*)
{
    if (isReady())
        recordUsage(userDefaults(), 1024, 11);
    // The selected tab is stored before the switch to the other function.
    if (TevSourceList* list = sourceListController())
        userDefaults().setInteger_forKey(list->selectedTab(), kImportLastSelectedTabKey);
    setPluginObjWithPluginType_triggerTag(ZRPluginTypeImportFromFolder, kImportFromFolderTriggerTag);
}

void ZRBrowsWindowController::importFromDirectoryLibrary(pf::Object*)
{
    // The modal dialog handles events while it is open, and another owner may let go of this
    // controller meanwhile. This reference keeps it alive until the method returns.
    auto keep = shared_from_this();
    pf::UserDefaults& d = userDefaults();
    if (isReady())
        recordUsage(d, 256, 9);
    TevSourceList* list = sourceListController();
    if (list)
        d.setInteger_forKey(list->selectedTab(), kImportLastSelectedTabKey);

    auto dialog = std::make_shared<KVSelectFolderDialog>();
    // The last source folder may have been deleted or unmounted since, so it is offered only if it
    // is still a folder; otherwise the dialog opens at Pictures.
    const std::string last = d.optionalStringForKey(kImportLastSrcDirKey).value_or("");
    dialog->setPath(isFolder(last) ? last : pf::expandTilde("~/Pictures"));
    dialog->includeSubDirCheck()->setHidden(false);
    dialog->includeSubDirCheck()->setTitle(zrbrows::text("IDGZ_KL3_IMPORT_INCLUDE_SUBFOLDERS"));
    dialog->includeSubDirCheck()->setState(d.boolForKey(kImportIncludeSubDirKey) ? pf::OnState : pf::OffState);
    auto accessory = std::make_shared<TevImportFolderAlbumAccessory>();
    accessory->setCopyFiles(d.boolForKey(kImportCopyFilesKey));
    dialog->setAccessoryView(accessory->view());
    // Leaving here keeps the stored folder, subfolder and copy settings as they were; only the tab
    // and the usage record have been written by now.
    if (dialog->runModal() != 1)
        return;

    const std::string source = dialog->path();
    const bool subFolders = dialog->includeSubDirCheck()->state() == pf::OnState;
    auto op = std::make_shared<TevKV3ScanImportOperation>();
    op->setSrcTopDirectory(source);
    op->setDstTopDirectory(d.optionalStringForKey(kImportDestinationKey).value_or(""));
    op->setImportSubDirectories(subFolders);
    op->setCreateAlbum(true);
    op->setCreateDirByDate(true);
    op->setCopyFiles(accessory->copyFiles());
    // Without copying, the pictures stay on the medium and are out of reach once it is removed. A
    // yes turns copying on; a no goes on with the import as chosen.
    if (!op->copyFiles() && isRemovableMediaDirectoryWithVolumes(source, pf::Workspace::sharedWorkspace().mountedRemovableMedia())) {
        ZRAlertDialogController alert;
        alert.setFromWindow(window_.get());
        if (alert.doAlertWithYESorNO(zrbrows::text("IDGM_KL3_IMPORT_REMOVABLE_WARNING")))
            op->setCopyFiles(true);
    }
    // Read back from the operation, not from the accessory, so that a yes to the warning above is
    // remembered for the next import.
    d.setBool_forKey(op->copyFiles(), kImportCopyFilesKey);
    op->beginNewImport();
    d.setObject_forKey(pf::Value(source), kImportLastSrcDirKey);
    d.setBool_forKey(subFolders, kImportIncludeSubDirKey);
    d.setBool_forKey(true, TevSourceList::kGuideDisplayedKey);
    d.synchronize();

    // The settings are already saved at this point, so they are kept even if there is no queue or
    // it turns the operation down.
    auto queue = TevOperationQueue::sharedQueue();
    if (!queue)
        return;
    op->setOperationQueue(queue);
    if (!queue->setScanImportOperation(op))
        return;
    // Selected only after the queue has taken the operation, so a refused import does not move the
    // selection.
    if (list)
        list->setSelectedItemTag(kTevSourceListTagImporting);
}

std::shared_ptr<pf::Cell> ZRBrowsWindowController::completeIconCell() { return TevSourceListCompleteIconCell(); }

void ZRBrowsWindowController::importOperationDidStart(const pf::Notification&)
{
    TevSourceList* list = sourceListController();
    auto recent = sourceListArea_ ? sourceListArea_->sourceListRecentActionDataSource() : nullptr;
    if (!list || !recent)
        return;
    // A second start notification finds the row in place and adds no duplicate.
    if (!recent->itemWithTag(kTevSourceListTagImporting)) {
        list->addRecentActionWithTitle_image_tag_representedObject_commit_sortOrderIndex(
            zrbrows::text("IDGZ_KL3_SOUCE_AREA_IMPORTING"), TevSourceList::iconForSkinKey("TEV_IDI_SOURCE_LIST_IMPORTING"),
            kTevSourceListTagImporting, pf::Value(), false, 2);
        list->reloadRecentActions();
    }
    // Looked up again because the row may have been added just above.
    if (recent->itemWithTag(kTevSourceListTagImporting))
        list->startProgressIndicatorCellType2WithItemTag(kTevSourceListTagImporting);
    // Takes off the complete icon that an earlier import may have left on the last-import row.
    if (recent->itemWithTag(kTevSourceListTagLastImport))
        list->clearActionCellWithItemTag(kTevSourceListTagLastImport);
}

void ZRBrowsWindowController::importOperationDidEnd(const pf::Notification& n)
{
    // The import that ended: the import operation, else the scan import (which imports itself).
    auto ended = [&]() -> std::shared_ptr<TevKV3ImportOperation> {
        // The keys are tried in order, and one whose object is of another type is passed over, so
        // the result can be null.
        const auto& info = n.userInfo();
        for (const char* key : {kTevImportNotificationOperationKey, kTevImportNotificationScanOperationKey})
            if (auto it = info.find(key); it != info.end())
                if (auto op = it->second.objectAs<TevKV3ImportOperation>())
                    return op;
        return nullptr;
    }();
    TevSourceList* list = sourceListController();
    auto recent = sourceListArea_ ? sourceListArea_->sourceListRecentActionDataSource() : nullptr;
    if (ended && list && recent && (ended->tag() == 1 || ended->tag() == 2)) {
        if (ended->tag() == 1 && recent->itemWithTag(kTevSourceListTagLastImport))
            list->setActionCell_withItemTag(completeIconCell(), kTevSourceListTagLastImport);
        // A queued import that never ran has not finished; a failed one keeps its row.
        if (ended->isFinished() && !ended->firstError()) {
            // The cell is cleared while its row still exists, since the tag finds nothing once the
            // row is removed.
            if (recent->itemWithTag(kTevSourceListTagImporting)) {
                list->clearActionCellWithItemTag(kTevSourceListTagImporting);
                list->removeRecentActionWithTag(kTevSourceListTagImporting);
                list->reloadRecentActions();
            }
            // The jump to the last import is made only if the user is still looking at browse
            // thumbnails and the import was not cancelled. askToCancelRunningImport switches
            // auto-select off during its wait, which holds the jump back here too.
            if (ended->tag() == 1 && functionHost_->info().pluginType == ZRPluginTypeBrowse && browsMode_ == 1 &&
                list->enableAutoSelectLastImport() && !ended->isCancelled())
                list->setSelectedItemTag(kTevSourceListTagLastImport);
        }
    }
    // Reached for any end notification, even one that carries no operation or a failed one.
    startDetectingFaceIfNeeded();
}

bool ZRBrowsWindowController::canImportFromFolder() const
{
    // From the browse function only: another function keeps its own work on the window.
    if (functionHost_->info().pluginType != ZRPluginTypeBrowse)
        return false;
    if (browseExtension_ && browseExtension_->className() == "TevBrowseExtensionDevice")
        return false;
    const TevSourceList* list = sourceListController();
    // Tab 2 runs its import in this class and needs no plugin; the other tabs need the
    // folder-import bundle to be present.
    if (list && list->selectedTab() == 2)
        return true;
    return functionHost_->bundleOfType(ZRPluginTypeImportFromFolder) != nullptr;
}
