// Moving files: the folder of the folder tree or the selected files into a folder the
// user picks (on disk and in the catalogue, TevFileMove's work), or the selected
// files into another album of the library.
#include "app/browse/ZRBrowsWindowController.h"

#include "app/browse/ZRBrowsWindowControllerPrivate.h"
#include "app/fileops/TevFileMove.h"
#include "app/navigation/ZRTreeViewController.h"
#include "libraries/albumtool/ZRAlbumToolViewController.h"
#include "platform/FileManager.h"
#include "platform/Path.h"
#include "platform/ui/Window.h"
#include "sdk/catalogue/TevDatabase.h"
#include "sdk/folderview/FolderView.h"
#include "sdk/thumbnails/TevKV3Thumbnail.h"
#include "sdk/thumbnails/TevKV3ThumbnailTypes.h"
#include "sdk/ui/KVSelectFolderDialog.h"

#include <algorithm>
#include <set>

namespace {

// The selected thumbnails of a view, each group replaced by its members.
std::vector<TevKV3ThumbnailRef> expandedSelection(const TevKV3ThumbnailView& view) {
    std::vector<TevKV3ThumbnailRef> out;
    for (const auto& t : view.selectedThumbnailsSetIgnoreFilter(true)) {
        if (!t) continue;
        // Expansion goes one level deep: a selected group of three plus one single file gives four
        // entries, and the group's own thumbnail is not among them.
        if (t->kind() == kTevThumbKindGroup)
            for (const auto& m : t->memberThumbnails()) out.push_back(m);
        else
            out.push_back(t);
    }
    return out;
}

} // namespace

// Gives an empty string when the dialog ends with anything but 1, which callers read as a
// cancelled move.
std::string ZRBrowsWindowController::chooseMoveDestination() {
    KVSelectFolderDialog dialog;
    dialog.setTitle(zrbrows::text("IDGZ_MOVE_TO_FOLDER"));
    if (dialog.runModal() != 1) return {};
    return dialog.path();
}

// False without a tree or a window, so a true answer also guarantees that bwcFolderView() is not
// null; validateMoveSelectedFiles() relies on that.
bool ZRBrowsWindowController::folderTreeHasFocus() const {
    auto* tree = bwcFolderView();
    return tree && window_ && window_->firstResponder() == static_cast<pf::Responder*>(tree);
}

void ZRBrowsWindowController::moveSelectedFiles(pf::Object* sender) {
    if (folderTreeHasFocus()) return moveSelectedItemsOfFolderTree(sender);
    if (auto view = activeThumbnailView()) moveSelectedFilesWithSender_thumbnailView(sender, view.get());
}

// Tab 1 moves files on disk, tab 2 changes their album; other tabs do nothing.
// validateMoveSelectedFiles() accepts the same two tabs and must be kept in step.
void ZRBrowsWindowController::moveSelectedFilesWithSender_thumbnailView(pf::Object* sender, TevKV3ThumbnailView* view) {
    const long tab = sourceListSelectedTab();
    if (tab == 1) moveSelectedFilesInFolderModeWithSender_thumbnailView(sender, view);
    else if (tab == 2) moveSelectedFilesInLibraryModeWithSender_thumbnailView(sender, view);
}

void ZRBrowsWindowController::moveSelectedItemsOfFolderTree(pf::Object*) {
    const std::string destination = chooseMoveDestination();
    auto* tree = bwcFolderView();
    if (destination.empty() || !tree) return;
    auto node = tree->getSelectedNode();
    if (!node) return;
    const std::string source = node->getPath();
    const std::string parent = pf::path::parent(source, ".");
    // Moving /a/b into /a stops here, since the parent of the source already is the destination.
    if (pf::FileManager::samePath(parent, destination)) return; // already there
    auto moved = TevFileMove::moveFolderInto(source, destination);
    if (!moved) {
        // A message that starts with "IDG" is itself a text id and is shown as it is; other
        // messages give way to the general one.
        showFileAlert(moved.error().message.rfind("IDG", 0) == 0 ? moved.error().message : "IDGM_FAILED_TO_MOVE_FILE");
        return;
    }
    // Both ends are reloaded: when /a/b becomes /c/b, /a loses a node and /c gains one. The new
    // parent is taken from the path the move returned.
    tree->reloadNodeWithPath(parent);
    tree->reloadNodeWithPath(pf::path::parent(*moved, "."));
    doRefresh(nullptr);
}

// Files go in one batch, then folders one by one. View, tree and alert are brought up to date once
// at the end from both results, so after a partial failure the moved items leave the view and the
// refused ones stay.
void ZRBrowsWindowController::moveSelectedFilesInFolderModeWithSender_thumbnailView(pf::Object*, TevKV3ThumbnailView* view) {
    if (!view) return;
    const auto thumbs = expandedSelection(*view);
    if (thumbs.empty()) return;
    const std::string destination = chooseMoveDestination();
    if (destination.empty()) return;
    std::vector<TevFileMoveItem> items;
    std::vector<TevKV3ThumbnailRef> moving, folderThumbs;
    for (const auto& t : thumbs) {
        if (t->fullPath().empty()) continue;
        if (t->isDirectory()) {
            folderThumbs.push_back(t);
            continue;
        }
        auto partner = t->pairedThumbnail();
        items.push_back({t->fullPath(), partner ? partner->fullPath() : std::string()});
        // Filled in step with items, so moving[i] is the thumbnail of items[i]. The loop over the
        // report needs this to find the thumbnail of a row; a skip added between the two pushes
        // would shift them.
        moving.push_back(t);
    }
    const TevFileReport report = TevFileMove::moveFiles(items, destination);
    std::vector<TevKV3ThumbnailRef> gone;
    // A set, so a folder that loses or receives many files is reloaded once.
    std::set<std::string> folders;
    std::string refusal;
    // Folders shown as thumbnails go with everything in them.
    for (const auto& t : folderThumbs) {
        auto moved = TevFileMove::moveFolderInto(t->fullPath(), destination);
        if (!moved) {
            // The first refusal is kept for the single alert at the end. Folders are handled
            // before the report rows, so a folder's refusal wins over a file's.
            if (refusal.empty()) refusal = moved.error().message;
            continue;
        }
        gone.push_back(t);
        folders.insert(pf::path::parent(t->fullPath(), "."));
        folders.insert(destination);
    }
    for (std::size_t i = 0; i < report.rows.size() && i < moving.size(); ++i) {
        const auto& row = report.rows[i];
        if (row.outcome == TevFileOutcome::Done) {
            gone.push_back(moving[i]);
            folders.insert(pf::path::parent(row.path, "."));
            folders.insert(pf::path::parent(row.newPath, "."));
        } else if (refusal.empty()) {
            refusal = row.reason;
        }
    }
    if (!gone.empty()) view->removeThumbnailsInArray(gone);
    if (auto* tree = bwcFolderView())
        for (const auto& f : folders) tree->reloadNodeWithPath(f);
    view->setNeedsDisplay();
    if (!refusal.empty()) showFileAlert(refusal == "IDGM_NOT_ENOUGH_DISKSPACE" ? refusal : "IDGM_FAILED_TO_MOVE_FILE");
}

// Changes the album recorded in the catalogue; the paths of the files are not touched here.
void ZRBrowsWindowController::moveSelectedFilesInLibraryModeWithSender_thumbnailView(pf::Object*, TevKV3ThumbnailView* view) {
    if (!view) return;
    const auto thumbs = expandedSelection(*view);
    auto chooser = ZRAlbumToolViewController::makeAlbumChooser(false);
    chooser->setFromWindow(window_.get());
    postFullScreenLevelNormal();
    const long answer = chooser->runModal();
    // Posted before the answer is tested, so that a cancelled chooser also gets the overlay level
    // back.
    postFullScreenLevelOverlay();
    const std::uint64_t albumID = chooser->selectedAlbumID();
    chooser->close();
    // Album id 0 counts as no choice, even when the dialog was confirmed.
    if (answer != 1 || albumID == 0) return;
    // The files that change album leave the view, with their group's thumbnail.
    std::vector<TevKV3ThumbnailRef> changing, gone;
    for (const auto& t : thumbs) {
        ITevDB4FileDBRecord* rec = nullptr;
        if (!t->fileDBRecord(&rec) || !rec) continue;
        std::uint64_t old = 0;
        rec->GetAlbumID(&old);
        // The record is released as soon as its album id has been read; nothing below uses it.
        rec->Release();
        changing.push_back(t);
        // With target album 5, files from albums 3 and 5 both go into changing, but just the one
        // from 3 leaves the view.
        if (old == albumID) continue;
        gone.push_back(t);
        if (auto g = t->group(); g && std::find(gone.begin(), gone.end(), g) == gone.end()) gone.push_back(g);
    }
    if (changing.empty()) return;
    // The catalogue is changed before the view, so a failure here leaves the thumbnails where they
    // are.
    if (!TevDatabase::changeAlbumIDOfThumbnailsInArray_toAlbumID_keepGroup_commit_withFileDBMgr_thumbnailView(
            changing, albumID, true, true, nullptr, view)) {
        showFileAlert("IDGM_FAILED_TO_MOVE_FILE");
        return;
    }
    if (!gone.empty()) view->removeThumbnailsInArray(gone);
    doRefresh(nullptr);
}

bool ZRBrowsWindowController::validateMoveSelectedFiles() const {
    if (folderTreeHasFocus()) {
        const std::string p = bwcFolderView()->getSelectedPath();
        return !p.empty() && !ZRTreeViewController::isProtectedFolder(p);
    }
    auto view = activeThumbnailView();
    if (!view || !view->isFocusedView()) return false;
    const long tab = sourceListSelectedTab();
    if (tab != 1 && tab != 2) return false;
    const auto thumbs = expandedSelection(*view);
    // One selected thumbnail with a path is enough, because the folder move skips those without
    // one.
    return std::any_of(thumbs.begin(), thumbs.end(), [](const TevKV3ThumbnailRef& t) { return !t->fullPath().empty(); });
}
