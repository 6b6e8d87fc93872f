// Core work of the window: custom sort, captions, search start, emptied virtual
// folders, face detection start, and the status-bar indicator of export jobs with
// its progress window.
#include "app/browse/ZRBrowsWindowController.h"
#include "app/browse/ZRBrowsFunctionHost.h"
#include "app/browse/ZRBrowsSortFilter.h"
#include "app/fileops/TevFileWork.h"
#include "app/browse/ZRBrowsStatusBar.h"

#include "app/browse/TevStatusBarExternalProcessViewController.h"
#include "app/browse/ZRBrowsWindowControllerPrivate.h"
#include "app/browse/ZRSelectionBoxController.h"
#include "app/navigation/TevDirectoryStack.h"
#include "app/navigation/TevSourceList.h"
#include "app/navigation/TevSourceListArea.h"
#include "app/navigation/ZRTreeViewController.h"
#include "app/navigation/ZRVirtualFolderView.h"
#include "platform/Path.h"
#include "platform/FileManager.h"
#include "platform/PropertyList.h"
#include "platform/Timer.h"
#include "platform/UserDefaults.h"
#include "platform/Workspace.h"
#include "platform/ui/MenuItem.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/TextField.h"
#include "sdk/catalogue/ZRDBVirtualFolder.h"
#include "sdk/core/ZRFormatString.h"
#include "sdk/folderview/FolderView.h"
#include "sdk/operations/TevOperationQueue.h"
#include "sdk/plugin/ZRPlugin.h"
#include "sdk/shellparts/TevAsyncNotifyWindowController.h"
#include "sdk/thumbnails/TevKV3ThumbnailDataSourceDirectory.h"
#include "sdk/ui/TevKV3View.h"

#include <cstdio>

// ---- Emptied virtual folders

namespace {

// An emptied virtual folder that is shown gives way to the folder selected in the tree,
// or, without one, to an empty view.
void leaveEmptiedVirtualFolder(ZRBrowsWindowController& w, std::int32_t kind) {
    // The entry on top of the history tells what is shown now. If it has another item type, the
    // user is already looking at something else and the view must be left alone.
    auto item = TevDirectoryStack::sharedStack()->currentItem();
    if (!item || item->itemType() != kind) return;
    // Without a folder view the path stays empty, which skips goToDirectory. The thumbnails are
    // then removed, as they are when goToDirectory returns false.
    const std::string folder = w.bwcFolderView() ? w.bwcFolderView()->getSelectedPath() : std::string();
    if (!folder.empty() && w.goToDirectory(folder)) return;
    if (auto v = w.activeThumbnailView()) v->deleteThumbnails();
}

} // namespace

// 1 is the item type that the current history entry must have for the view to change. The
// notification itself is not read.
void ZRBrowsWindowController::lastSearchResultIsCleared(const pf::Notification&) { leaveEmptiedVirtualFolder(*this, 1); }

// Works like the search case above, but for history entries of item type 4.
void ZRBrowsWindowController::lastImportIsCleared(const pf::Notification&) { leaveEmptiedVirtualFolder(*this, 4); }

// Returns from a virtual folder to lastSelectedPath_ as a new step in the history, not by going
// back. The entry goes on the shared stack first, so that the history buttons and popup are
// adjusted with it already there. The virtual folder row is then unselected before the refresh.
void ZRBrowsWindowController::backToFolder() {
    auto item = std::make_shared<TevDirectoryStackItem>();
    item->setDirectoryPath(lastSelectedPath_);
    TevDirectoryStack::sharedStack()->addItem(item);
    if (auto* tree = treeViewController()) {
        tree->adjustEnableOfBrowseHistoryControls();
        tree->adjustItemsOfBrowseHistoryPopupButton();
    }
    unselectVirtualFolderItem();
    doRefresh(nullptr);
}

// Reacts only when the changed box is the one on show. which is 1 for the first box, 2 for the
// second and 3 for both. With kind 2 selected, which 3 gives box 1 and the list is shown again.
// With kind 3 selected, which 1 leaves box at 0 and nothing happens.
void ZRBrowsWindowController::selectionBoxChanged(long which) {
    auto list = sourceListArea_ ? sourceListArea_->virtualFolderView() : nullptr;
    if (!list) return;
    const long kind = list->selectedVirtualFolderKind();
    int box = 0;
    if (kind == 2 && (which == 1 || which == 3)) box = 1;
    if (kind == 3 && (which == 2 || which == 3)) box = 2;
    if (!box) return;
    // A window without a selection box controller counts as having an empty box, so it also goes
    // back to the folder.
    const bool empty = !selectionBoxController_ || selectionBoxController_->pathsOfBox(box).empty();
    if (empty) backToFolder();
    else zrActionVirtualFolderSelectedChanged(box == 1 ? ZRDBVirtualFolder::selectionA() : ZRDBVirtualFolder::selectionB());
}

// ---- Custom sort order files

void ZRBrowsWindowController::writeCustomSort(const pf::Array& thumbnails) {
    // An empty list returns before anything is written, so an order file saved earlier is not
    // replaced by an empty one.
    if (thumbnails.empty()) return;
    const std::string file = TevKV3ThumbnailDataSourceDirectory::getCustomSortInfoPathForDirectory(lastSelectedPath_);
    if (file.empty()) return;
    std::vector<std::string> names;
    for (const auto& v : thumbnails) {
        auto t = v.objectAs<TevKV3Thumbnail>();
        if (!t) continue;
        // Only the last path component is kept, because the order file belongs to one directory,
        // lastSelectedPath_. The sequence of the names is the order itself, so they must be pushed
        // in the sequence of the array.
        const std::string name = pf::path::lastComponent(t->fullPath());
        if (!name.empty()) names.push_back(name);
    }
    // The order on screen stays as it is; only the next visit loses it.
    if (auto kept = TevFileWork::writeCustomOrder(file, names); !kept)
        std::fprintf(stderr, "custom order not kept: %s\n", kept.errorMessage().c_str());
    // Runs even after a failed write, so the sort setting matches the order the user has just made
    // on screen.
    sortFilter_->selectCustomOrder(true);
}

// Lets the custom order follow a directory from src to dst. Both arguments are directories; the
// paths of their order files are derived here. The move flag is handed on unchanged. A failure is
// only logged and not reported to the caller, so the caller's own work goes on.
void ZRBrowsWindowController::moveCustomSortFile(const std::string& src, const std::string& dst, bool move) {
    if (src.empty() || dst.empty()) return;
    auto taken = TevFileWork::takeCustomOrderAlong(TevKV3ThumbnailDataSourceDirectory::getCustomSortInfoPathForDirectory(src),
                                                   TevKV3ThumbnailDataSourceDirectory::getCustomSortInfoPathForDirectory(dst), move);
    if (!taken) std::fprintf(stderr, "custom order not taken along: %s\n", taken.errorMessage().c_str());
}

// ---- Captions and search

void ZRBrowsWindowController::applyCaptionItemsFromNotification(const pf::Notification& n) {
    const auto& info = n.userInfo();
    // A key that is absent counts as off, so the sender must include every caption that should
    // stay visible.
    auto flag = [&](const char* key) {
        auto it = info.find(key);
        return it != info.end() && it->second.integerValue() != 0;
    };
    bool name = flag("fileName"), date = flag("shootingDate"), format = flag("format");
    // The three choices are stored before any view is looked up. They are therefore kept even when
    // there is no view to update, and also when the data source or the layout overrides them
    // further down.
    defaults_->setBool_forKey(name, "zrUDOptionDispFileNameInThumbViewKey");
    defaults_->setBool_forKey(date, "zrUDOptionDispDateInThumbViewKey");
    defaults_->setBool_forKey(format, "zrUDOptionDispFormatInThumbViewKey");
    thumbNeedsDisplayInfoInPlugin_ = flag("ShowInfoInPluginThumb");

    std::vector<ThumbViewRef> targets;
    // In browse mode 1 all the views of the window are updated. Otherwise the plugin's single
    // thumbnail view is the target, if it has one.
    if (functionHost_->info().pluginType == ZRPluginTypeBrowse && browsMode_ == 1) targets = thumbsViewArray_;
    else if (functionHost_->plugin())
        if (auto v = functionHost_->plugin()->pluginThumbnailView()) targets.push_back(v);
    if (targets.empty()) return;
    // The data source of the first view decides for all targets. A bit in validInfo says which of
    // its options count: 1 for the file name, 8 for the shooting date. With validInfo 9 both
    // replace the user's choice; with 8 only the date does. The format is not overridden here.
    if (auto ds = targets.front()->dataSource())
        if (auto opt = ds->thumbViewOption()) {
            if (opt->validInfo() & 1) name = opt->needDisplayFileName();
            if (opt->validInfo() & 8) date = opt->needDisplayShootingDate();
        }
    // This comes after the data source's options, so a spread view loses all three captions
    // whatever was asked for, unless ShowInfoInPluginThumb was set in the notification.
    if (targets.front()->widthSpread() && !thumbNeedsDisplayInfoInPlugin_) name = date = format = false;
    for (const auto& v : targets) {
        v->setNeedDisplayName(name);
        v->setNeedDisplayDate(date);
        v->setNeedDisplayFormat(format);
        // Row heights depend on the captions, so the flags must be set first. The frame is
        // adjusted after the heights, and the redraw is asked for last.
        v->updateLineHeightOfRange(0, v->numberOfRows());
        v->adjustViewFrame(true);
        v->setNeedsDisplay();
    }
}

// Puts the search result title in place of the path and locks the field, since that title is not a
// path to edit. Nothing here unlocks it again.
void ZRBrowsWindowController::searchStarted() {
    if (!addressField_) return;
    addressField_->setStringValue(zrbrows::text("IDGZ_KV2_FIND_RESULT"));
    addressField_->setEditable(false);
}

// Hands the file to the workspace to open. The result tells whether opening succeeded, not whether
// the sound was played to its end.
bool ZRBrowsWindowController::doSoundPlay(const std::string& path) {
    return pf::Workspace::sharedWorkspace().openFile(path).ok();
}

// ---- Face detection

void ZRBrowsWindowController::startDetectingFaceIfNeeded() {
    // Needs both the user's setting and a maker. The maker may also return null, and then nothing
    // is queued.
    if (!defaults_->boolForKey("TevUDUseFaceDetection") || !faceDetectionMaker_) return;
    if (auto op = faceDetectionMaker_()) TevOperationQueue::sharedQueue()->addFaceDetectionOperation(op);
}

// ---- Export jobs

void ZRBrowsWindowController::insertStatusBarExternalProcessView() {
    // The controller is made on first need and then reused, so the calls for later jobs find it in
    // place. The job manager is attached only at that moment. statusBar_ must already exist, as it
    // is used without a check.
    if (!externalProcessController_) {
        externalProcessController_ = std::make_shared<TevStatusBarExternalProcessViewController>();
        if (auto queue = TevOperationQueue::sharedQueue()) externalProcessController_->setJobManager(queue->exportJobManager());
    }
    auto& bar = statusBar_->view();
    pf::View* indicator = externalProcessController_->view();
    // Checking the superview lets this method be called for each job without adding the indicator
    // twice.
    if (indicator->superview() != &bar) bar.addSubview(externalProcessController_->viewRef());
    for (const auto& m : bar.layoutManagers())
        if (auto* align = dynamic_cast<TevAlignLayoutManager*>(m.get()); align && align->horizontal() == 3) {
            // The manager with horizontal value 3 is narrowed to the indicator alone, so it no
            // longer places other views of the bar. This has to be done before the layout call
            // below to take effect.
            align->setOnlyAffectViewArray({indicator});
            align->setMargin(pf::Size(6, 0));
        }
    bar.layoutSubviewsWithLayoutManager();
}

void ZRBrowsWindowController::showExportBanner(const std::string& text, const std::string& icon, double seconds) {
    exportBannerTexts_.push_back(text);
    exportBanner_ = TevAsyncNotifyWindowController::sharedController();
    // The banner can outlive the window. A weak reference keeps the click action from holding the
    // window alive, and a click after the window has gone does nothing.
    std::weak_ptr<pf::Object> weak = weak_from_this();
    TevAsyncNotify request;
    request.message = text;
    request.iconName = icon;
    request.displaySeconds = seconds;
    request.action = [weak] {
        if (auto self = std::dynamic_pointer_cast<ZRBrowsWindowController>(weak.lock())) self->exportJobMessageAction(nullptr);
    };
    exportBanner_->requestNotify(std::move(request));
}

namespace {

// Returns null when the notification carries no job, so both callers test the result before they
// use it.
std::shared_ptr<TevExportJobInfo> exportJobOf(const pf::Notification& n) {
    auto it = n.userInfo().find(kTevExportJobInfoKey);
    return it == n.userInfo().end() ? nullptr : it->second.objectAs<TevExportJobInfo>();
}

// Adds the hint about clicking as a second line. The click leads to exportJobMessageAction.
std::string withClickLine(const std::string& message) {
    return message + "\n" + zrbrows::text("IDGM_KL3_MSG_BATCH_TASK_BALLOON_CLICK");
}

} // namespace

void ZRBrowsWindowController::statusBarExportAddedJobNotification(const pf::Notification& n) {
    // The indicator goes in before the setting is read, so the status bar shows export jobs even
    // for users who turned the messages off.
    insertStatusBarExternalProcessView();
    auto job = exportJobOf(n);
    // A notice without its job has no number to tell.
    if (!job || !defaults_->boolForKey("TevUDExportNotifyWithPopupMessage")) return;
    const unsigned long long id = job->jobID();
    showExportBanner(withClickLine(ZRFormatString(zrbrows::text("IDGM_KL3_MSG_ACCEPT_BATCH_TASK_BALLOON"), {id})),
                     "TEV_IDC_DLG_INFO_ICON", 2);
}

void ZRBrowsWindowController::exportJobFinishedNotification(const pf::Notification& n) {
    if (!defaults_->boolForKey("TevUDExportNotifyWithPopupMessage")) return;
    auto job = exportJobOf(n);
    // Only a job that ran to its end is announced.
    if (!job || job->status() != TevExportJobInfo::Finished) return;
    const unsigned long long id = job->jobID();
    // A job can be Finished and still have failed items. It then gets the warning icon and stays
    // for 4 seconds instead of 2, and its text is given the job number but no item count.
    if (job->failedItems() && job->failedItems()->count() > 0) {
        showExportBanner(withClickLine(ZRFormatString(zrbrows::text("IDGM_KL3_MSG_ERROR_BATCH_TASK_BALLOON"), {id})),
                         "TEV_IDC_DLG_WARNING_ICON", 4);
        return;
    }
    // Counts the items the job started with. This branch is reached only without failed items.
    const int items = int(job->initialItemDictionaries().size());
    showExportBanner(withClickLine(ZRFormatString(zrbrows::text("IDGM_KL3_MSG_END_BATCH_TASK_BALLOON"), {id, items})),
                     "TEV_IDC_DLG_INFO_ICON", 2);
}

// Shows the jobs where the window has room for them: as the export row of the source list in
// browse mode 1, otherwise in the progress window. It also serves clicks on the banner, which pass
// a null sender.
void ZRBrowsWindowController::exportJobMessageAction(pf::Object* sender) {
    if (functionHost_->info().pluginType == ZRPluginTypeBrowse && browsMode_ == 1) {
        if (auto* list = sourceListController()) list->setSelectedItemTag(kTevSourceListTagExportJob);
        return;
    }
    // Makes sure the controller exists, since the next line uses it without a check.
    insertStatusBarExternalProcessView();
    externalProcessController_->showProgressWindow(sender);
}

// Works as a toggle. Visibility and closing are asked of the class, not of this window's
// controller, so a visible progress window can be closed even when this window has no controller.
// Opening does need one, and without it the command does nothing.
void ZRBrowsWindowController::showExportJobProgressWindow(pf::Object* sender) {
    if (TevStatusBarExternalProcessViewController::isProgressWindowVisible()) {
        TevStatusBarExternalProcessViewController::closeProgressWindow();
        return;
    }
    if (externalProcessController_) externalProcessController_->showProgressWindow(sender);
}

// The item stays disabled until this window has made its controller, which happens with the first
// export job it is told about. The check mark follows the visibility of the progress window.
bool ZRBrowsWindowController::validateShowExportJobProgressWindowMenuItem(pf::MenuItem& item) {
    if (!externalProcessController_) return false;
    item.setState(TevStatusBarExternalProcessViewController::isProgressWindowVisible() ? pf::OnState : pf::OffState);
    return true;
}
