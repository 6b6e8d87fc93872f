// Shooting date change from the browse window: the date dialogs write the new date
// into the files and the catalogue; the window then refreshes its thumbnails and the
// time line, which orders the photos by that date.
#include "app/browse/ZRBrowsWindowController.h"

#include "app/browse/ZRBrowsWindowControllerPrivate.h"
#include "app/browse/ZRBrowseFileWork.h"
#include "libraries/utilitiesdialog/ZRUtilitiesFileDialogs.h"
#include "platform/NotificationCenter.h"
#include "sdk/catalogue/ZRDBUtilities.h"
#include "sdk/thumbnails/TevKV3Thumbnail.h"
#include "sdk/thumbnails/TevKV3TimeLineView.h"
#include "sdk/ui/ZRUtilitiesDialog.h"

#include <sys/stat.h>

namespace {

// stat follows symbolic links, so a link to a regular file passes, while a dangling link, a folder
// or a path that cannot be examined does not.
bool isFile(const std::string& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

} // namespace

// The item is enabled as soon as one thumbnail is not a folder. Groups are searched through their
// members by recursion, so a group holding nothing but folders does not enable it, nor does an
// empty list.
bool ZRBrowsWindowController::validateChangeDateMenuItem_withThumbnails(
    const std::vector<std::shared_ptr<TevKV3Thumbnail>>& thumbs) const {
    for (const auto& t : thumbs) {
        if (!t) continue;
        if (t->kind() == kTevThumbKindGroup) {
            if (validateChangeDateMenuItem_withThumbnails(t->memberThumbnails())) return true;
            continue;
        }
        if (!t->isDirectory()) return true;
    }
    return false;
}

// One selected path opens the dialog for a single file, several go to changeAllDate, and none does
// nothing.
void ZRBrowsWindowController::changeDate() {
    auto view = cmdTargetThumbnailView();
    if (!view) return;
    const auto paths = selectedOriginalPathsOfTargetView(false);
    if (paths.size() == 1) {
        // The list is kept in a local variable because its address is passed on and must stay
        // valid until the dialog has closed.
        const auto thumbs = view->getSelectedThumbObj();
        changeDateOfFilesInArray_withThumbnailsArray(paths, &thumbs);
        // The called method returns nothing, so the time line is refreshed even if the dialog was
        // cancelled. changeAllDate does its own refresh, which is why the other branch has none.
        refreshTimeLineAfterDateChange();
    } else if (paths.size() > 1) {
        changeAllDate();
    }
}

// For callers that have paths but no thumbnails; the dialog then gets a null thumbnail. The time
// line is not refreshed on this way.
void ZRBrowsWindowController::changeDateOfFilesInArray(const std::vector<std::string>& paths) {
    changeDateOfFilesInArray_withThumbnailsArray(paths, nullptr);
}

void ZRBrowsWindowController::changeDateOfFilesInArray_withThumbnailsArray(
    const std::vector<std::string>& paths, const std::vector<std::shared_ptr<TevKV3Thumbnail>>* thumbnails) {
    if (paths.empty()) return;
    // All paths are checked before the dialog opens, although it receives just the first one. A
    // single missing file stops the whole action.
    for (const auto& p : paths)
        if (!isFile(p)) {
            showFileAlert("IDGM_KV2_LINKED_FILE_MISSING");
            return;
        }
    if (ZRDBUtilities::isFileInSimpleDB(paths.front())) {
        showFileAlert("IDGM_FILE_READONLY");
        return;
    }
    // The installation comes before the dialog is loaded. If loading fails, the method ends
    // without a message.
    ZRUtilitiesFileDialogsInstall();
    ZRUtilitiesDialog dialog;
    if (!dialog.loadDialogType(9)) return;
    ZRUtilitiesSetFileWork(dialog, std::make_shared<ZRBrowseFileWork>());
    dialog.setFromWindow(window_.get());
    dialog.setPath(paths.front());
    dialog.setThumbnail(thumbnails && !thumbnails->empty() ? pf::ObjectRef(thumbnails->front()) : nullptr);
    // The single-file dialog counts just the calendar tab as calendar mode; changeAllDate also
    // counts the album tab.
    dialog.setIsInCalendarMode(getSelectedTabIdentifierInTreeTab() == "calendar");
    // If the dialog does not report success, the notification and the refresh below are skipped.
    if (!dialog.showDialog()) return;
    if (getBrowsMode() == 2)
        pf::NotificationCenter::defaultCenter().postNotificationName_object("zrImageInfoDateRefreshNotification", this);
    // The view state is saved before the refresh, while it still describes what the user was
    // looking at.
    saveDocumentViewState();
    doRefresh(nullptr);
}

// Follows the same steps as the single-file method, but gives the dialog all paths and thumbnails,
// and uses dialog type 10 where that one uses 9.
void ZRBrowsWindowController::changeAllDate() {
    auto view = cmdTargetThumbnailView();
    if (!view) return;
    const auto paths = selectedOriginalPathsOfTargetView(false);
    if (paths.empty()) return;
    // The check covers all files before the first date is written, so a missing one does not leave
    // the batch half done.
    for (const auto& p : paths)
        if (!isFile(p)) {
            showFileAlert("IDGM_KV2_LINKED_FILE_MISSING");
            return;
        }
    ZRUtilitiesFileDialogsInstall();
    ZRUtilitiesDialog dialog;
    if (!dialog.loadDialogType(10)) return;
    ZRUtilitiesSetFileWork(dialog, std::make_shared<ZRBrowseFileWork>());
    dialog.setFromWindow(window_.get());
    dialog.setPathArray(paths);
    const auto thumbs = view->getSelectedThumbObj();
    dialog.setThumbnailsArray(std::vector<pf::ObjectRef>(thumbs.begin(), thumbs.end()));
    // The album tab is "album" in this navigation area, "albumn" in older callers.
    const std::string tab = getSelectedTabIdentifierInTreeTab();
    dialog.setIsInCalendarMode(tab == "calendar" || tab == "albumn" || tab == "album");
    if (!dialog.showDialog()) return;
    // Files that could not be written cause an alert but no early return, since the others may
    // have a new date and the window has to show it.
    if (!dialog.errFiles().empty()) showFileAlert("IDGM_DATE_SOME_NOT_WRITTEN");
    if (getBrowsMode() == 2)
        pf::NotificationCenter::defaultCenter().postNotificationName_object("zrImageInfoDateRefreshNotification", this);
    saveDocumentViewState();
    doRefresh(nullptr);
    refreshTimeLineAfterDateChange();
}

// Reloads the time line without losing the range the user had chosen. A line that is not in a
// window is left alone.
void ZRBrowsWindowController::refreshTimeLineAfterDateChange() {
    auto line = timeLineView();
    if (!line || !line->window()) return;
    // Both ends are read before reloadData and put back after the frame is adjusted, so the reload
    // cannot change the chosen range.
    const auto start = line->activeRangeStart();
    const auto last = line->activeRangeLast();
    line->reloadData();
    line->adjustViewFrame();
    line->setActiveRangeStart(start);
    line->setActiveRangeLast(last);
    line->setNeedsDisplay();
}
