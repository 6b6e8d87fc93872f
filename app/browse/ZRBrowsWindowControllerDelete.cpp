// Delete from the browse window: the selected files go to the trash (folders) or
// out of the catalogue and, when the user asks, to the trash too (library), after
// the delete dialog confirmed it. The thumbnails, the selection boxes, the colour
// marks and the catalogue records of the deleted files go with them; the partner of
// a RAW+JPEG pair follows its file to the trash once that file is gone. Albums and
// people have deletions of their own; the folder tree and the shortcut list delete
// their own items when they have the keyboard focus.
#include "app/browse/ZRBrowsWindowController.h"
#include "app/browse/ZRBrowsFunctionHost.h"

#include "app/browse/ZRBrowsWindowControllerPrivate.h"
#include "app/browse/ZRSelectionBoxController.h"
#include "app/navigation/TevBrowseExtension.h"
#include "app/navigation/TevSourceList.h"
#include "app/navigation/ZRTreeViewController.h"
#include "app/properties/TevPropertyViewController.h"
#include "libraries/utilitiesdialog/ZRUtilitiesFileDialogs.h"
#include "app/browse/ZRBrowseFileWork.h"
#include "app/fileops/TevFileWork.h"
#include "platform/Path.h"
#include "platform/NotificationCenter.h"
#include "platform/Trash.h"
#include "platform/ui/Window.h"
#include "sdk/catalogue/ZRDBUtilities.h"
#include "sdk/folderview/FolderView.h"
#include "sdk/plugin/ZRLightBoxContainer.h"
#include "sdk/plugin/ZRPlugin.h"
#include "sdk/slideshow/KVSlideshowController.h"
#include "sdk/thumbnails/TevControlAreaDispInfo.h"
#include "sdk/thumbnails/TevKV3Thumbnail.h"
#include "sdk/thumbnails/TevKV3ThumbnailDataSource.h"
#include "sdk/ui/ZRShortcutView.h"
#include "sdk/ui/ZRUtilitiesDialog.h"

#include <sys/stat.h>

#include <algorithm>
#include <set>

// The keyboard focus chooses what is deleted: the folder tree, the shortcut list, or otherwise the
// thumbnails. validateMenuItemFileDelete tests in the same order, and the two must stay in step or
// the menu would be enabled for a different target.
void ZRBrowsWindowController::doFileDeleteCommand(pf::Object* sender) {
    if (window_ && bwcFolderView() && window_->firstResponder() == bwcFolderView()) {
        // With the focus in the tree and no folder selected, the command ends here. It must not
        // fall through and delete thumbnails that the user was not working on.
        if (auto* tree = treeViewController(); tree && !bwcFolderView()->getSelectedPath().empty()) tree->doTrash(sender);
        return;
    }
    if (window_ && shortcutView_ && window_->firstResponder() == shortcutView_.get()) {
        shortcutView_->deleteSelectedItem(sender);
        return;
    }
    doFileDelete(sender);
}

// Null paths mean that the files are taken from the current selection; true means that the plugin
// is asked first and told afterwards.
void ZRBrowsWindowController::doFileDelete(pf::Object*) { doFileDeleteWithCheckPluginType_filePathArray(true, nullptr); }

// Short form for callers that have no thumbnails at hand. Without them no RAW+JPEG partner can be
// found, so with given paths only those files are deleted.
bool ZRBrowsWindowController::doFileDeleteWithCheckPluginType_filePathArray(bool checkPlugin,
                                                                           const std::vector<std::string>* paths) {
    return doFileDeleteWithCheckPluginType_filePathArray_thumbnailsArray_thumbnailsForPaired(checkPlugin, paths, nullptr,
                                                                                            nullptr);
}

// Uses the focus order of doFileDeleteCommand. For thumbnails it needs a selection, and it also
// respects a data source that hides its delete button, the condition under which the deletion
// itself refuses.
bool ZRBrowsWindowController::validateMenuItemFileDelete() const {
    if (window_ && bwcFolderView() && window_->firstResponder() == bwcFolderView())
        return !bwcFolderView()->getSelectedPath().empty();
    if (window_ && shortcutView_ && window_->firstResponder() == shortcutView_.get())
        return shortcutView_->hasSelectedShortcut();
    auto view = cmdTargetThumbnailView();
    if (!view || !view->isThumbSelected()) return false;
    if (auto ds = view->dataSource(); ds && ds->controlAreaDispInfo() && !ds->controlAreaDispInfo()->visibleDeleteButton())
        return false;
    return true;
}

bool ZRBrowsWindowController::doFileDeleteWithCheckPluginType_filePathArray_thumbnailsArray_thumbnailsForPaired(
    bool checkPlugin, const std::vector<std::string>* givenPaths,
    const std::vector<std::shared_ptr<TevKV3Thumbnail>>* givenThumbs,
    const std::vector<std::shared_ptr<TevKV3Thumbnail>>* givenPaired) {
    // The light box in full screen over a slide show only takes the file out of its panes.
    if (KVSlideshowController::runningSlideshow() && functionHost_->info().pluginType == ZRPluginTypeLightBox && functionHost_->plugin())
        if (auto container = functionHost_->plugin()->containerView(); container && *container)
            if (auto* box = dynamic_cast<ZRLightBoxContainer*>(container->get()); box && box->isFullScreenMode())
                return givenPaths && !givenPaths->empty() && box->removeFromLightBox(givenPaths->front());
    // A browse view may take the deletion over.
    if (TevBrowseExtensionAnswer::didFileDelete(browseExtension_.get(), nullptr)) return true;
    auto view = cmdTargetThumbnailView();
    // Only the first selected thumbnail is looked at, as the loop ends after one round. Its kind
    // decides for the whole selection. Given paths skip this test.
    if (!givenPaths && view) {
        for (const auto& t : view->getSelectedThumbObj()) {
            // Albums and people have deletions of their own.
            if (t && t->kind() == kTevThumbKindAlbum) return deleteSelectedAlbums(nullptr);
            if (t && t->kind() == kTevThumbKindPerson) return deleteSelectedIndividuals(nullptr);
            break;
        }
    }
    // Applies to given paths as well: while the target view hides its delete button, nothing is
    // deleted.
    if (view)
        if (auto ds = view->dataSource(); ds && ds->controlAreaDispInfo() && !ds->controlAreaDispInfo()->visibleDeleteButton())
            return false;

    std::vector<std::string> paths;
    std::vector<std::shared_ptr<TevKV3Thumbnail>> thumbs, paired;
    // Paths from the caller come first, then the folder selected in a focused tree, then the
    // selected thumbnails. thumbs matters later for finding partners and paired is for the dialog;
    // both stay empty for a tree folder.
    if (givenPaths) {
        paths = *givenPaths;
        if (givenThumbs) thumbs = *givenThumbs;
        if (givenPaired) paired = *givenPaired;
    } else if (window_ && bwcFolderView() && window_->firstResponder() == bwcFolderView() &&
               !bwcFolderView()->getSelectedPath().empty()) {
        paths = {bwcFolderView()->getSelectedPath()};
    } else if (view) {
        paths = selectedOriginalPathsOfTargetView(false);
        thumbs = view->getSelectedThumbObj();
        paired = thumbs;
    }
    // A plugin other than the browse one can stop the deletion. No answer counts as a refusal.
    if (checkPlugin && functionHost_->plugin() && functionHost_->info().pluginType != ZRPluginTypeBrowse)
        if (!functionHost_->plugin()->pluginWillFileDelete(paths).value_or(false)) return false;

    // Files of a mounted read-only catalogue are never deleted.
    const auto before = paths.size();
    paths.erase(std::remove_if(paths.begin(), paths.end(), [](const std::string& p) { return ZRDBUtilities::isFileInSimpleDB(p); }),
                paths.end());
    // A smaller count means that some files were taken out. With 5 paths of which 2 are read-only,
    // the alert appears and the other 3 go on to the dialog. If all were read-only, the method
    // ends on the next line.
    if (paths.size() != before) showFileAlert("IDGM_ERR_DELETE_FILE");
    if (paths.empty()) return false;

    // The property view lets go of its thumbnail before the dialog opens, so it is cleared even if
    // the user then cancels.
    if (propertyViewController_) propertyViewController_->setThumbnail(nullptr);
    ZRUtilitiesFileDialogsInstall();
    ZRUtilitiesDialog dialog;
    if (!dialog.loadDialogType(6)) return false;
    ZRUtilitiesSetFileWork(dialog, std::make_shared<ZRBrowseFileWork>());
    dialog.setFromWindow(window_.get());

    // Decides between deleting from a folder and deleting from the library. Tab 1, or no tab (0 or
    // less), means folder. In tab 2 the row decides: 14 is a folder, 3 refuses, and others such as
    // 5 are the library, as is 0 when there is no list. Any higher tab refuses.
    const long tab = sourceListSelectedTab();
    bool folderTab = false;
    if (tab == 2) {
        const long row = sourceListController() ? sourceListController()->selectedItemTag() : 0;
        if (row == 3) return false;
        folderTab = row == 14;
    } else if (tab == 1 || tab <= 0) {
        folderTab = true;
    } else {
        return false;
    }
    // The choice to delete from storage too is offered only in the library. In a folder the file
    // itself is what gets deleted, so there is nothing to choose.
    dialog.setSelectableDeleteFromStorage(!folderTab);
    dialog.setHelpButtonTitle(folderTab ? "IDH_FOLDER_DELETE_IMG" : "IDH_LIBRARY_DELETE_IMG");
    dialog.setPathArray(paths);
    std::vector<pf::ObjectRef> pairedObjects(paired.begin(), paired.end());
    dialog.setThumbArrayForPaired(pairedObjects);
    const bool confirmed = dialog.showDialog();
    // The dialog keeps two lists. For a folder, the files that left the storage count; for the
    // library, the files it reports as deleted. Everything below works from this list and not from
    // paths, so files that failed stay in the views.
    const std::vector<std::string> deleted = folderTab ? dialog.deletedFromStorageFiles() : dialog.deletedFiles();
    bool answer = false;
    // Notifications and the reload of the tree need both a confirmed dialog and at least one
    // deleted file. Only then does the method return true from here on.
    if (confirmed && !deleted.empty()) {
        pf::Dictionary info;
        pf::Array list;
        for (const auto& p : deleted) list.push_back(pf::Value(p));
        info["deletedPath"] = pf::Value(list);
        pf::NotificationCenter::defaultCenter().postNotificationName_object_userInfo("zrThumbnailDeleteNotification", this, info);
        if (getBrowsMode() == 2)
            pf::NotificationCenter::defaultCenter().postNotificationName_object("zrRemoveImageControllViewNotification", nullptr);
        if (folderTab && bwcFolderView()) {
            // A set, so that each folder is reloaded once: /a/1.jpg and /a/2.jpg give a single
            // reload of /a.
            std::set<std::string> parents;
            for (const auto& p : deleted) parents.insert(pf::path::parent(p));
            for (const auto& folder : parents) bwcFolderView()->reloadNodeWithPath(folder);
        }
        answer = true;
    }
    // Does not ask for confirmed. If files went before the dialog ended unconfirmed, they still
    // have to leave the selection boxes and the views, although the answer stays false.
    if (!deleted.empty()) {
        if (auto* boxes = selectionBoxController()) {
            // A file can be in both boxes, so it is taken out of 1 and of 2.
            boxes->unregistFilesByPath_fromWhich(deleted, 1);
            boxes->unregistFilesByPath_fromWhich(deleted, 2);
        }
        for (const auto& v : thumbsViewArray_) {
            if (!v) continue;
            // The thumbnails are looked up first and removed together, so the view does not change
            // during the search. The lookup ignores the filter, because a deleted file may be
            // hidden by it and would come back when the filter is lifted.
            std::vector<TevKV3ThumbnailRef> gone;
            for (const auto& p : deleted)
                if (auto t = v->thumbnailWithPath_ignoreFilter(p, true)) gone.push_back(t);
            if (!gone.empty()) v->removeThumbnailsInArray(gone);
            v->setNeedsDisplay();
        }
        if (checkPlugin && functionHost_->plugin() && functionHost_->info().pluginType != ZRPluginTypeBrowse)
            functionHost_->plugin()->pluginDidFileDelete_errorFiles_userCancel(deleted, dialog.errFiles(), answer);
    }
    refreshTimeLineAfterDateChange();
    // The partner of a deleted RAW+JPEG pair follows it, only once its file is gone.
    std::vector<std::pair<std::string, std::string>> pairs;
    // thumbs still holds the selected thumbnails although the views have dropped them, so their
    // paths and partners can be read here. Without thumbs the list of pairs stays empty.
    for (const auto& t : thumbs)
        if (t)
            if (auto p = t->pairedThumbnail()) pairs.emplace_back(t->fullPath(), p->fullPath());
    const auto partners = TevFileWork::deletePartners(pairs, deleted).doneRows();
    for (const auto* row : partners)
        for (const auto& v : thumbsViewArray_)
            if (v)
                if (auto t = v->thumbnailWithPath_ignoreFilter(row->path, true)) v->removeThumbnailsInArray({t});
    // The status bar follows the view: the files that went are no longer counted or named.
    if (!deleted.empty() || !partners.empty()) updateStatusBar();
    // The dialog is asked about missing files before it is closed.
    if (dialog.hasMissLinkFile()) showFileAlert("IDGM_KV2_MISSING_FILES_NOT_DELETEED_FROM_DISK");
    dialog.closeDialog();
    return answer;
}
