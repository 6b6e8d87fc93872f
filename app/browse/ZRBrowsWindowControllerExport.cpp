// Save as, export as and the time-lapse movie of the selected thumbnails.
#include "app/browse/ZRBrowsWindowController.h"

#include "app/browse/ZRBrowsWindowControllerTransferPrivate.h"
#include "app/navigation/TevSourceList.h"
#include "app/properties/TevPropertyViewController.h"
#include "platform/Path.h"
#include "platform/Timer.h"
#include "platform/UserDefaults.h"
#include "platform/ui/MenuItem.h"
#include "sdk/catalogue/TevAccessLogDB.h"
#include "sdk/export/TevExportCommand.h"
#include "sdk/export/TevExportTimeLapseMovieCommand.h"
#include "sdk/export/TevSaveFileAsCommand.h"
#include "sdk/folderview/FolderView.h"
#include "sdk/shellparts/TevGroupMoviePreviewWindowController.h"
#include "sdk/thumbnails/TevKV3Thumbnail.h"
#include "sdk/thumbnails/TevKV3ThumbnailTypes.h"
#include "sdk/thumbnails/TevKV3ThumbnailView.h"
#include "sdk/thumbnails/TevThumbInstanceMgr.h"

#include <filesystem>

namespace {

// The flag and the history entry are both added before the single commit, so new entries belong
// above that call.
void recordUsage(bool agreed, std::uint64_t flag, std::int64_t history) {
    TevAccessLogDB log(agreed);
    log.addLogDataFlagWithLogType_flag(1, flag);
    log.addHistoryData(history);
    log.commit();
}

} // namespace

std::string ZRBrowsWindowController::transferWorkingDirectory(const std::string& firstFile,
                                                              const std::string& subFolder) const {
    // On tab 1 the first file's own folder wins and subFolder is ignored: "/a/b/x.jpg" gives
    // "/a/b". Otherwise a destination "/out" with "Timelapse" gives "/out/Timelapse".
    if (sourceListSelectedTab() == 1 && !firstFile.empty()) return pf::path::parent(firstFile);
    std::string dest = defaults_->optionalStringForKey("zrUDGetImageTransferDestinationPath").value_or("");
    // An empty destination is returned as it is. Joining it with subFolder would yield a relative
    // path that depends on the process's current directory.
    if (dest.empty() || subFolder.empty()) return dest;
    return (std::filesystem::path(dest) / subFolder).string();
}

bool ZRBrowsWindowController::validateSaveFileAsMenuItem(pf::MenuItem&) { return !transferTargetThumbnails(false).empty(); }
bool ZRBrowsWindowController::validateExportFileAsMenuItem(pf::MenuItem&) { return !transferTargetThumbnails(false).empty(); }
bool ZRBrowsWindowController::validateExportTimeLapseMovieMenuItem(pf::MenuItem&) {
    return !transferTargetThumbnails(false).empty();
}

void ZRBrowsWindowController::saveFileAs(pf::Object*) {
    auto command = std::make_shared<TevSaveFileAsCommand>();
    command->setBrowseWindowController(shared_from_this());
    command->setTargetThumbnails(transferTargetThumbnails(true));
    command->mainProcess();
    // Lets go of this method's hold on the command, and through it on the controller and
    // thumbnails, before the source list is dealt with.
    command.reset();
    if (sourceListSelectedTab() == 2)
        if (auto* list = sourceListController())
            TevThumbInstanceMgr::sharedManager()->pushEmptyItemWithSourceListTag(list->selectedItemTag());
}

void ZRBrowsWindowController::exportFileAs(pf::Object*) {
    auto command = std::make_shared<TevExportCommand>();
    command->setMakeAccessLog(true);
    command->setEnableExternalProcess(true);
    auto sources = transferTargetThumbnails(true);
    // An empty selection leaves before sources.front() is read and before any usage is recorded.
    if (sources.empty()) return;
    command->setWorkingDirectory(transferWorkingDirectory(sources.front()->fullPath(), ""));
    command->setSrcThumbnailsArray(sources);
    command->mainProcess();
    if (sourceListSelectedTab() == 2)
        if (auto* list = sourceListController())
            TevThumbInstanceMgr::sharedManager()->pushEmptyItemWithSourceListTag(list->selectedItemTag());
    if (isReady_) recordUsage(userDefaults().boolForKey(TevAccessLogDB::kAgreementDefaultsKey), 16, 5);
}

bool ZRBrowsWindowController::timeLapseReopenPending() const {
    // The stored timer is not cleared when it fires, so its presence alone does not mean that a
    // reopening is still to come.
    const auto& timer = transferState().timeLapseReopenTimer;
    return timer && timer->isValid();
}

void ZRBrowsWindowController::showGroupMovie(pf::Object*) {
    TevKV3ThumbnailRef first;
    if (auto view = cmdTargetThumbnailView()) {
        const auto selected = view->selectedThumbnailsSetIgnoreFilter(false);
        if (!selected.empty()) first = selected.front();
    }
    // The property view's thumbnail is used only when the target view has no selection. The cast
    // gives null for any other thumbnail type, which then ends the method.
    if (!first && propertyViewController_) first = std::dynamic_pointer_cast<TevKV3Thumbnail>(propertyViewController_->thumbnail());
    if (!first) return;
    auto preview = TevGroupMoviePreviewWindowController::sharedController();
    preview->setThumbnails(first->groupMovieThumbnails());
    preview->showWindow(nullptr);
}

// One export can take several passes through this method. The shared command carries the pictures
// and the window from pass to pass, and a timer starts the next pass after a preview.
void ZRBrowsWindowController::exportTimeLapseMovie(pf::Object*) {
    auto command = TevExportTimeLapseMovieCommand::sharedCommand();
    // Cleared at the start of each pass, so a cancel left from the previous preview cannot
    // schedule another reopening by itself.
    command->setCancelPreview(false);
    // A saved window means this pass reopens an export already under way. The selection is then
    // not read again, and the pictures chosen at first stay.
    if (!command->savedWindowController()) {
        std::vector<TevKV3ThumbnailRef> stills;
        bool otherKinds = false;
        for (const auto& t : transferTargetThumbnails(true)) {
            if (t->kind() == kTevThumbKindImage) stills.push_back(t);
            else otherKinds = true;
        }
        command->setSourceThumbnails(stills);
        command->setSourceListSelectedTab(int(sourceListSelectedTab()));
        command->setWorkingDirectory(transferWorkingDirectory(stills.empty() ? "" : stills.front()->fullPath(), "Timelapse"));
        // Three images and one movie bring up the movie warning and the export goes on with the
        // three images. One image and two movies bring up the selection warning, and the size test
        // below stops the export.
        if (stills.size() < 2) {
            zrtransfer::alert(window_.get(), "IDGM_KL3_TIMELAPSE_WARNING_SELECT_FILES");
        } else if (otherKinds) {
            zrtransfer::alert(window_.get(), "IDGM_KL3_TIMELAPSE_WARNING_MOVIE_FILE");
        }
    }
    if (command->sourceThumbnails().size() >= 2) {
        if (command->runExportWindow()) {
            if (sourceListSelectedTab() == 1) {
                // The last selected path serves only when the folder view has no selected node.
                // The list is refreshed just when the shown folder is the one that received the
                // movie.
                std::string shown = lastSelectedPath_;
                if (auto* folders = bwcFolderView())
                    if (auto node = folders->getSelectedNode()) shown = node->getPath();
                if (!shown.empty() && shown == pf::path::parent(command->destinationFile())) doRefresh(nullptr);
            }
        } else if (command->savedWindowController()) {
            // The preview runs modally and ends cancelled; either way the export
            // window comes back with the same pictures shortly after.
            if (!command->cancelPreview()) command->showFullScreenPreview();
            // Asked again because the flag may have changed while the preview was showing.
            if (command->cancelPreview()) {
                std::weak_ptr<pf::Object> weak = weak_from_this();
                // A one-shot timer starts the next pass from the run loop once this call has
                // returned, instead of nesting passes inside each other. The weak reference lets
                // the window close in the meantime.
                transferState().timeLapseReopenTimer = pf::Timer::scheduledTimerWithTimeInterval_target_repeats(
                    0.1, this,
                    [weak](pf::Timer&) {
                        if (auto self = std::static_pointer_cast<ZRBrowsWindowController>(weak.lock()))
                            self->exportTimeLapseMovie(nullptr);
                    },
                    false);
            }
        }
        if (isReady_) recordUsage(userDefaults().boolForKey(TevAccessLogDB::kAgreementDefaultsKey), 0x20000, 18);
    }
    // The shared command is kept only while it holds a window for the coming pass; releasing it
    // earlier would lose the chosen pictures.
    if (!command->savedWindowController()) TevExportTimeLapseMovieCommand::releaseSharedCommand();
}
