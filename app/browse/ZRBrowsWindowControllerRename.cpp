// Rename from the browse window: one file through the one-file dialog, several by a
// name pattern; the partner of a RAW+JPEG pair takes the same base name with its own
// extension; the thumbnails take their new paths and the views sort again. An album
// or a person is renamed in the catalogue; the folder tree and the shortcut list
// rename their own items when they have the keyboard focus.
#include "app/browse/ZRBrowsWindowController.h"
#include "app/browse/ZRBrowsSortFilter.h"

#include "app/browse/ZRBrowsWindowControllerPrivate.h"
#include "app/navigation/ZRTreeViewController.h"
#include "libraries/utilitiesdialog/ZRUtilitiesFileDialogs.h"
#include "app/browse/ZRBrowseFileWork.h"
#include "app/fileops/TevFileWork.h"
#include "platform/FileManager.h"
#include "platform/NotificationCenter.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/Window.h"
#include "sdk/catalogue/ZRDBUtilities.h"
#include "sdk/folderview/FolderView.h"
#include "sdk/thumbnails/TevKV3Thumbnail.h"
#include "sdk/thumbnails/TevKV3ThumbnailDataSource.h"
#include "sdk/thumbnails/TevKV3ThumbnailDataSourceAlbumDBRecord.h"
#include "sdk/thumbnails/TevKV3ThumbnailDataSourceIndividual.h"
#include "sdk/ui/ZRShortcutView.h"
#include "sdk/ui/ZRUtilitiesDialog.h"

#include <algorithm>

namespace {

// Renames what is selected in the browse window and brings the window in line with the new names.
// The keyboard focus decides between folder tree, shortcut list and thumbnails. For files a dialog
// comes first, then the thumbnails and their RAW+JPEG partners take the new paths, while a map
// from old to new path is filled. renamedFilesDidChange() sends that map out at the end and has
// the views sorted again.
std::string stem(const std::string& name) {
    // The last dot counts: "IMG.1.JPG" gives "IMG.1". A leading dot does not start an extension,
    // so ".hidden" stays whole.
    const auto dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

// Keeps the dot and follows the same rule as stem(), so the two parts joined always give the name
// back.
std::string extension(const std::string& name) {
    const auto dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 ? std::string() : name.substr(dot);
}

// The partner takes the new base name with its own extension; YES when it moved.
bool renamePartner(const TevKV3ThumbnailRef& thumb, const std::string& newPath) {
    auto partner = thumb ? thumb->pairedThumbnail() : nullptr;
    if (!partner || partner->fullPath().empty()) return false;
    // If the file became "Trip.JPG" and the partner is "DSC1.NEF", the partner is renamed to
    // "Trip.NEF" in its own folder.
    const std::string name = stem(pf::FileManager::lastPathComponent(newPath)) + extension(pf::FileManager::lastPathComponent(partner->fullPath()));
    auto moved = TevFileWork::renameFile(partner->fullPath(), name);
    // The partner's thumbnail keeps its old path when its file could not be renamed.
    if (!moved) return false;
    partner->setFullPath(moved.value());
    return true;
}

} // namespace

int ZRBrowsWindowController::renameSortTypeForSortPopIndex(long index) {
    // Indexed by the position in the sort pop-up, and not in numeric order: position 4 gives 1006
    // and position 6 gives 1004. A position outside the table, such as -1, gives 1000.
    static const int types[] = {1000, 1001, 1002, 1003, 1006, 1007, 1004, 1005, 1008};
    return index >= 0 && index < long(std::size(types)) ? types[index] : 1000;
}

// Tests the focus in the same order as changeNameCommand(), so that the menu item is enabled for
// the very part the command would act on. Keep the two in step.
bool ZRBrowsWindowController::validateMenuItemChangeName() const {
    if (window_ && bwcFolderView() && window_->firstResponder() == bwcFolderView())
        return bwcFolderView()->getSelectedNode() != nullptr;
    if (window_ && shortcutView_ && window_->firstResponder() == shortcutView_.get())
        return shortcutView_->hasSelectedShortcut();
    auto view = cmdTargetThumbnailView();
    if (!view || !view->isThumbSelected()) return false;
    const auto selected = view->getSelectedThumbObj();
    // One album or one person at a time; a face or a mixed selection is not renamed.
    for (const auto& t : selected)
        if (t && (t->kind() == kTevThumbKindAlbum || t->kind() == kTevThumbKindPerson))
            return selected.size() == 1 && (t->kind() == kTevThumbKindAlbum || t->format() == kTevThumbFormatIndividual);
    return true;
}

void ZRBrowsWindowController::changeNameCommand(pf::Object* sender) {
    if (window_ && bwcFolderView() && window_->firstResponder() == bwcFolderView()) {
        const std::string path = bwcFolderView()->getSelectedPath();
        if (path.empty()) return;
        // The parent folder is reloaded, since the node of the old name no longer matches a folder
        // on disk.
        if (auto renamed = changeNameWithPath(path)) bwcFolderView()->reloadNodeWithPath(pf::FileManager::stringByDeletingLastPathComponent(*renamed));
        return;
    }
    if (window_ && shortcutView_ && window_->firstResponder() == shortcutView_.get()) {
        shortcutView_->renameSelectedItem(sender);
        return;
    }
    if (cmdTargetThumbnailView()) changeName();
}

// Runs the one-file dialog. No value means that the dialog could not be loaded or was not
// confirmed; callers take a returned path as a rename already done.
std::optional<std::string> ZRBrowsWindowController::changeNameWithPath(const std::string& path) {
    ZRUtilitiesFileDialogsInstall();
    ZRUtilitiesDialog dialog;
    if (!dialog.loadDialogType(4)) return std::nullopt;
    ZRUtilitiesSetFileWork(dialog, std::make_shared<ZRBrowseFileWork>());
    dialog.setFromWindow(window_.get());
    dialog.setPath(path);
    if (!dialog.showDialog()) return std::nullopt;
    return dialog.newPath();
}

// Renames by the number of original paths: none means an album or person, one uses the one-file
// dialog, several use the name pattern.
void ZRBrowsWindowController::changeName() {
    auto view = cmdTargetThumbnailView();
    if (!view) return;
    const auto selected = view->getSelectedThumbObj();
    const auto paths = selectedOriginalPathsOfTargetView(false);
    if (paths.empty()) {
        auto* ds = view->dataSource().get();
        // The type of the data source tells album from person; with another source nothing
        // happens.
        if (dynamic_cast<TevKV3ThumbnailDataSourceAlbumDBRecord*>(ds)) changeAlbumName();
        else if (dynamic_cast<TevKV3ThumbnailDataSourceIndividual*>(ds)) changeIndividualName();
        return;
    }
    pf::Dictionary map;
    // Holds the map by reference, so entries added after this line are sent too.
    auto post = [&] { renamedFilesDidChange(map); };
    if (paths.size() == 1) {
        auto renamed = changeNameWithPath(paths.front());
        if (!renamed) return;
        // With no selected thumbnail the file is looked up by its path, including those the filter
        // hides.
        auto thumb = selected.empty() ? view->thumbnailWithPath_ignoreFilter(paths.front(), true) : selected.front();
        if (thumb) {
            thumb->setFullPath(*renamed);
            renamePartner(thumb, *renamed);
        }
        map[paths.front()] = pf::Value(*renamed);
        post();
        return;
    }
    // One folder among several selected items stops the whole rename before the dialog appears.
    for (const auto& t : selected)
        if (t && t->isDirectory()) {
            showFileAlert("IDGM_KV2_ERR_INPOS_CHANGE_ALL_FILENAME");
            return;
        }
    KVRenameDialog dialog;
    dialog.setFileWork(std::make_shared<ZRBrowseFileWork>());
    dialog.setFromWindow(window_.get());
    dialog.setSortType(renameSortTypeForSortPopIndex(sortFilter_->selectedSortIndex()));
    dialog.setOriginalPaths(paths);
    dialog.setVisibleCustomSort(sourceListSelectedTab() == 1);
    if (!dialog.show()) return;
    // After a failed rename no thumbnail path is changed and no notice is sent.
    if (!dialog.rename()) {
        showFileAlert("IDGM_RENAME_FAILED");
        return;
    }
    auto active = activeThumbnailView();
    for (const auto& entry : dialog.sourcePathAndNewName()) {
        // The dialog gives bare names, so the old folder is put in front: "/p/a.jpg" with the new
        // name "b.jpg" gives "/p/b.jpg".
        const std::string newPath = pf::FileManager::stringByDeletingLastPathComponent(entry.originalPath) + "/" + entry.convetedName;
        map[entry.originalPath] = pf::Value(newPath);
        auto thumb = active ? active->thumbnailWithPath_ignoreFilter(entry.originalPath, true) : nullptr;
        // The map entry is already made, so observers hear of the rename even when the active view
        // has no such thumbnail.
        if (!thumb) continue;
        thumb->setFullPath(newPath);
        renamePartner(thumb, newPath);
    }
    if (active) active->setNeedsDisplay();
    post();
}

// Renames the selected files through dialog type 5, leaving out those that isFileInSimpleDB()
// reports. If none remain, no dialog appears.
void ZRBrowsWindowController::changeAllName() {
    auto view = cmdTargetThumbnailView();
    if (!view) return;
    auto paths = selectedOriginalPathsOfTargetView(false);
    paths.erase(std::remove_if(paths.begin(), paths.end(), [](const std::string& p) { return ZRDBUtilities::isFileInSimpleDB(p); }),
                paths.end());
    if (paths.empty()) return;
    ZRUtilitiesFileDialogsInstall();
    ZRUtilitiesDialog dialog;
    if (!dialog.loadDialogType(5)) return;
    ZRUtilitiesSetFileWork(dialog, std::make_shared<ZRBrowseFileWork>());
    dialog.setFromWindow(window_.get());
    dialog.setPathArray(paths);
    if (!dialog.showDialog()) return;
    const auto newPaths = dialog.getNewPathArray();
    pf::Dictionary map;
    auto active = activeThumbnailView();
    // Old and new paths are paired by index; the shorter list sets the end.
    for (std::size_t i = 0; i < paths.size() && i < newPaths.size(); ++i) {
        map[paths[i]] = pf::Value(newPaths[i]);
        if (auto thumb = active ? active->thumbnailWithPath_ignoreFilter(paths[i], false) : nullptr) {
            // The path is set with the thumbnail's present kind, so the kind survives the change.
            // The shown file name is set separately.
            thumb->setFullPath_thumbKind(newPaths[i], thumb->kind());
            thumb->setFileName(pf::FileManager::lastPathComponent(newPaths[i]));
            renamePartner(thumb, newPaths[i]);
        }
    }
    if (active) active->setNeedsDisplay();
    renamedFilesDidChange(map);
}

// Takes a map from old to new full path and sends it under the key "paths".
void ZRBrowsWindowController::renamedFilesDidChange(const pf::Dictionary& oldToNew) {
    pf::Dictionary info;
    info["paths"] = pf::Value(oldToNew);
    pf::NotificationCenter::defaultCenter().postNotificationName_object_userInfo("zrThumbInfoChangedNotification", this, info);
    // Mode 2 is also reported for functions other than browse, so the name refresh goes out for
    // them too.
    if (getBrowsMode() == 2)
        pf::NotificationCenter::defaultCenter().postNotificationName_object("zrImageInfoNameRefreshNotification", this);
    // Names may be the sort key, so the present order is applied again, with the pop-up button as
    // the sender.
    doThumbSort(&sortFilter_->sortPopUpButton());
}
