// Closing the browse window: the close check, the retiring of the views and the
// window state written for the next start.
#include "app/browse/ZRBrowsWindowController.h"
#include "app/browse/ZRBrowsFunctionHost.h"
#include "app/browse/ZRBrowsSortFilter.h"
#include "app/browse/ZRBrowsToolbar.h"
#include "app/browse/ZRBrowsStatusBar.h"

#include "app/browse/TevDocumentViewStateStack.h"
#include "app/browse/ZRBrowsWindowControllerPrivate.h"
#include "app/browse/ZRSelectionBoxController.h"
#include "app/navigation/TevBrowseExtension.h"
#include "app/properties/TevPropertyViewController.h"
#include "sdk/folderview/FolderView.h"
#include "platform/Timer.h"
#include "platform/UserDefaults.h"
#include "sdk/operations/TevOperationQueue.h"
#include "sdk/plugin/ZRPlugin.h"
#include "sdk/ui/ZRAlertDialogController.h"
#include "sdk/ui/TevKV3View.h"
#include "sdk/ui/ZRHorizontalSplitView.h"
#include "sdk/ui/ZRUtilitiesDialog.h"

#include <cmath>

namespace {

// Decides whether the browse window may close, winds it down and writes its state for the next
// start. windowShouldClose asks about exports, imports and uploads and then joins the path that a
// quit enters directly; a refusal at any step returns false. windowWillClose does its work once,
// guarded by closed_, and takes the selection before the views are emptied, so that
// setDataToUserDefaults can still write it. The navigation pane's width has separate keys for
// browse mode 1, browse mode 2 and the other functions, and the types listed here have no such
// pane.
bool typeWithoutNavigation(std::int32_t t) {
    return t == 1 || t == 16 || t == 24 || t == 25 || t == 27 || t == 35;
}

} // namespace

// Only an explicit false refuses. No plug-in, or a plug-in that gives no answer, lets the close go
// on.
bool ZRBrowsWindowController::functionRefusesToFinish() {
    if (!functionHost_->plugin()) return false;
    auto answer = functionHost_->plugin()->pluginWillFinish();
    return answer && !*answer;
}

bool ZRBrowsWindowController::hasNavigationArea(const ZRPluginInfo* info) {
    return info && !typeWithoutNavigation(info->pluginType);
}

// The browse function has the area in mode 2 only; with mode 1 the answer is false. Other types
// that have a navigation pane have it in every mode.
bool ZRBrowsWindowController::hasThumbnailArea_browsMode(const ZRPluginInfo* info, std::int32_t browsMode) {
    if (!info || typeWithoutNavigation(info->pluginType)) return false;
    if (info->pluginType == ZRPluginTypeBrowse) return browsMode == 2;
    return true;
}

bool ZRBrowsWindowController::checkBackgroundExport() {
    auto queue = TevOperationQueue::sharedQueue();
    auto* jobs = queue ? queue->exportJobManager() : nullptr;
    // Without a queue or a job manager there is nothing to ask about, so the close may go on.
    if (!jobs) return true;
    ZRAlertDialogController alert;
    alert.setFromWindow(window_.get());
    if (!jobs->checkAllJobFinished() && !alert.doAlertWithYESorNO(zrbrows::text("IDGM_KL3_MSG_EXIT_BATCH_TASK")))
        return false;
    // One question covers all failed jobs: the first unchecked job with failed items raises it,
    // and its answer is the result.
    for (const auto& job : jobs->findJobsWithChecked(false))
        if (job->failedItems()->count() > 0) return alert.doAlertWithYESorNO(zrbrows::text("IDGM_KL3_BATCH_FAILED_CHECK_STATUS"));
    return true;
}

// Each yes is acted on at once, before the next question. An import cancelled here therefore stays
// cancelled even if a later answer keeps the window open.
std::optional<bool> ZRBrowsWindowController::windowShouldClose(pf::Window&) {
    if (!checkBackgroundExport()) return false;
    auto queue = TevOperationQueue::sharedQueue();
    ZRAlertDialogController alert;
    alert.setFromWindow(window_.get());
    if (queue && queue->isImporting()) {
        if (!alert.doAlertWithYESorNO(zrbrows::text("IDGM_KL3_IMPORTING_CANCEL_MSG"))) return false;
        // Both operations are held in local references, so they can be cancelled before the
        // queue's own references are cleared. Either may be null.
        pf::OperationRef scan = queue->scanImportOperation(), import = queue->importOperation();
        if (scan) scan->cancel();
        if (import) import->cancel();
        queue->setScanImportOperation(nullptr);
        queue->setImportOperation(nullptr);
    }
    if (queue && queue->remainUploadOperationsCount() != 0) {
        if (!alert.doAlertWithYESorNO(zrbrows::text("IDGM_KL3_MSG_EXIT_UPLOAD_TASK"))) return false;
        // Waits for the uploads to end, so that the question about failed ones below meets a
        // settled queue.
        queue->cancelUploadingWaitUntilDone(true);
    }
    if (queue && queue->hasFailedUploadTask() &&
        !alert.doAlertWithYESorNO(zrbrows::text("IDGM_KL3_UPLOAD_FAILED_CHECK_STATUS")))
        return false;
    return windowShouldCloseAfterQueueQuestions();
}

std::optional<bool> ZRBrowsWindowController::windowShouldCloseForQuit() {
    // The quit has asked about exports, imports and uploads already, on the same queue.
    return windowShouldCloseAfterQueueQuestions();
}

// The questions come first, selection boxes and then the function. From queue->cancel() on the
// close is decided, and the rest runs through to true.
std::optional<bool> ZRBrowsWindowController::windowShouldCloseAfterQueueQuestions() {
    auto queue = TevOperationQueue::sharedQueue();
    // Files left in the selection boxes.
    if (selectionBoxController_ && !defaults_->integerForKey(ZRBrowsDefaultsKey::zrUDDontShowSelectionAliveAlert) &&
        (!selectionBoxController_->pathsOfBox(1).empty() || !selectionBoxController_->pathsOfBox(2).empty())) {
        auto& nc = pf::NotificationCenter::defaultCenter();
        nc.postNotificationName_object(ZRBrowsNotification::zrFullScreenWindowShouldSetLevelToNormal, this);
        ZRUtilitiesDialog dialog;
        dialog.loadDialogType(11);
        dialog.setFromWindow(window_.get());
        bool checked = false;
        bool ok = dialog.doAlertWithCancelAndCheck_isCheckResult(zrbrows::text("IDGM_KV2_WARNING_SELECTION_CLOSE"), &checked);
        // The tick is stored whatever the answer was, so it also holds after a refused close.
        defaults_->setInteger_forKey(checked ? 1 : 0, ZRBrowsDefaultsKey::zrUDDontShowSelectionAliveAlert);
        defaults_->synchronize();
        // Sent before the answer is tested, so that a refusal also undoes the level change
        // announced before the dialog.
        nc.postNotificationName_object(ZRBrowsNotification::zrFullScreenWindowShouldSetLevelToOverlay, this);
        if (!ok) return false;
    }
    // The current function is asked before the queued work is given up, so that a
    // refused close leaves that work running.
    if (functionRefusesToFinish()) return false;
    if (queue) queue->cancel();
    // Saved here, while the function and the thumbnail views still exist; windowWillClose releases
    // them.
    saveThumbnailAreaState();
    saveNavigationAreaState();
    saveColorMarkSelectionState();
    if (queue) queue->setDontAccept(true);
    if (browseExtension_) browseExtension_->hide();
    // Cancelled and then waited for, so that no automatic import is still at work when the window
    // is taken down.
    if (queue && queue->autoImportManager()) {
        queue->autoImportManager()->cancel();
        queue->autoImportManager()->waitUntilDone();
    }
    return true;
}

void ZRBrowsWindowController::windowWillClose(pf::Window&) {
    // A second run would replace the kept selection with that of the emptied views.
    if (closed_) return;
    // Must come before the data sources are popped below, after which the selection can no longer
    // be read from them.
    closingSelection_ = selectedPathsForState();
    closed_ = true;
    statusBar_->stopUpdates();
    pf::NotificationCenter::defaultCenter().postNotificationName_object(ZRBrowsNotification::zrActivePluginIsChangedNotification, this);
    if (functionHost_->plugin()) {
        // Retired while the host still holds it; only then does the host let it go.
        functionHost_->plugin()->retirePlugin();
        functionHost_->releasePlugin();
    }
    // The views stop before the data sources they draw from are popped.
    stopThumbnailViews();
    popAllThumbnailDataSource();
    if (owner_) owner_->setAsyncDBProvideThreadMustExit();
    if (auto queue = TevOperationQueue::sharedQueue()) queue->setDontNotify(true);
    // Runs after closed_ is set, which makes it write the selection taken above rather than ask
    // the views.
    setDataToUserDefaults();
    if (owner_) owner_->browsWindowDidClose(isGoMenu_);
    isGoMenu_ = false;
}

void ZRBrowsWindowController::performClose() {
    if (window_) window_->performClose();
}


void ZRBrowsWindowController::setDataToUserDefaults() {
    auto& d = *defaults_;
    d.setInteger_forKey(1, ZRBrowsDefaultsKey::zrUDKV20Key);
    if (window_) d.setNSRect_forKey(window_->frame(), "zrUDBrowsWindowFrameIntel64Key");
    d.setInteger_forKey(sourceListSelectedTab(), "TevUDManagementType");
    sortFilter_->writeSavedIndexes();
    // The folder tree's selected node; none removes the value.
    if (FolderView* tree = bwcFolderView()) {
        const std::string selected = tree->getSelectedPath();
        if (selected.empty()) d.removeObjectForKey("zrBWOpenDirPathKey");
        else d.setObject_forKey(pf::Value(selected), "zrBWOpenDirPathKey");
    }
    d.setBool_forKey(includeSubFolder_, "zrUDBrowseIncludeSubDirKey");
    d.setBool_forKey(toolbar_->isShown(), ZRBrowsDefaultsKey::zrUDBrowsToolBarKey);
    if (propertyViewController_) propertyViewController_->setDataToUserDefaults();
    d.setBool_forKey(getPropertyShowHide(), ZRBrowsDefaultsKey::TevUDPropertyState);
    // A width that truncates to 0 is not written, so the last usable width stays stored.
    if (auto* pv = getPropertyView(); pv && long(pv->frame().width()) > 0)
        d.setInteger_forKey(long(pv->frame().width()), ZRBrowsDefaultsKey::TevUDPropertyWidth);
    d.setInteger_forKey(statusBar_->isShown() ? 1 : 0, "zrUDBrowsStatusBarKey");
    // After closing, the selection comes from the copy made in windowWillClose; with the window
    // still open it is read from the views.
    d.setObject_forKey(pf::Value(closed_ ? closingSelection_ : selectedPathsForState()), ZRBrowsDefaultsKey::zrUDBrowsLastSelectedPaths);
    d.setObject_forKey(pf::Value(splitPositionsForState()), ZRBrowsDefaultsKey::zrUDBrowsSplitViewWidths);
    d.synchronize();
}

// Writes under keys that depend on the function and mode. Browse modes 1 and 2 each keep
// visibility and width, other browse modes write nothing, and the remaining functions share one
// width without a visibility.
void ZRBrowsWindowController::saveNavigationAreaState() {
    const std::int32_t type = functionHost_->info().pluginType;
    if (type == ZRPluginTypeNone) return;
    // The fraction is cut off, so 260.7 is stored as 260. Without a tree view the width is 0.
    const long width = treeView_ ? long(std::trunc(treeView_->frame().width())) : 0;
    auto& d = *defaults_;
    if (type == ZRPluginTypeBrowse) {
        if (browsMode_ == 1) {
            d.setBool_forKey(isTreeShow_, ZRBrowsDefaultsKey::UDBrowseNavigationIsVisible);
            d.setInteger_forKey(width, ZRBrowsDefaultsKey::UDBrowseNavigationWidth);
        } else if (browsMode_ == 2) {
            d.setBool_forKey(isTreeShow_, ZRBrowsDefaultsKey::UDEditNavigationIsVisible);
            d.setInteger_forKey(width, ZRBrowsDefaultsKey::UDEditNavigationWidth);
        }
        return;
    }
    if (hasNavigationArea(&functionHost_->info())) d.setInteger_forKey(width, ZRBrowsDefaultsKey::UDFunctionNavigationWidth);
}

// Covers browse mode 1 only and needs both of its keys. The stored visibility is tested for being
// there, but its value is not used.
void ZRBrowsWindowController::restoreNavigationAreaState() {
    if (functionHost_->info().pluginType != ZRPluginTypeBrowse || browsMode_ != 1) return;
    auto& d = *defaults_;
    if (d.objectForKey(ZRBrowsDefaultsKey::UDBrowseNavigationIsVisible).isNil()) return;
    auto stored = d.optionalIntegerForKey(ZRBrowsDefaultsKey::UDBrowseNavigationWidth);
    if (!stored) return;
    // A stored 180 becomes 260, while 400 is taken as it is.
    const double w = std::max(260.0, double(*stored));
    treeView_->setFrameSize(pf::Size(w, treeView_->frame().height()));
    // The parent is resized only while the tree is in a window.
    if (treeView_->window()) treeViewParent_->setFrameSize(pf::Size(w, treeViewParent_->frame().height()));
    // Restoring always ends with the pane shown.
    if (isTreeShow_) doTreeShowHide(nullptr);
    // The call toggles. A visible pane has just been hidden by the line above, so this one shows
    // it in both cases, now at the new width.
    doTreeShowHide(nullptr);
}

// The split view's pane widths, left to right.
pf::Array ZRBrowsWindowController::splitPositionsForState() const {
    pf::Array widths;
    if (!splitView_) return widths;
    for (const auto& v : splitView_->subviews()) widths.push_back(pf::Value(v->frame().width()));
    return widths;
}

void ZRBrowsWindowController::restoreSplitPositions() {
    pf::Value stored = defaults_->objectForKey(ZRBrowsDefaultsKey::zrUDBrowsSplitViewWidths);
    if (!stored.isArray() || stored.arrayValue().empty()) return;
    // The first width is the navigation pane's; the thumbnail pane takes the rest.
    double nav = stored.arrayValue()[0].realValue();
    // The pane needs at least 260 and must leave more than 200 for the rest. In a split view 1000
    // wide, 799 is taken and 800 is not; a width outside the range leaves the panes as they are.
    if (nav >= 260 && nav < splitView_->frame().width() - 200) {
        treeViewParent_->setFrameSize(pf::Size(nav, treeViewParent_->frame().height()));
        treeView_->setFrameSize(pf::Size(nav, treeView_->frame().height()));
    }
    adjustSplitSubviews();
}
