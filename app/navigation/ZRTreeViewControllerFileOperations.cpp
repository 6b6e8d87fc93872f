/*
 * Carries out the folder tree's commands that touch the disk: copy, cut, paste, trash, rename and
 * new folder. A menu command or a node notification first settles on a path, then runs the checks
 * that fit it, and then hands the work to the file manager, the transfer code or the Trash. After
 * a change the tree reloads the parent or destination folder. Moves and renames also have the
 * window rewrite the paths it holds and post a notice with the old and new path. Where
 * targetedPath fills a set of saved rows, that set must go back through restoreSelection on each
 * way out.
 */
#include "app/navigation/ZRTreeViewController.h"

#include "app/fileops/TevFileTransfer.h"

#include "platform/Path.h"
#include "platform/FileManager.h"
#include "platform/Folders.h"
#include "platform/Trash.h"
#include "platform/Workspace.h"
#include "platform/ui/MenuItem.h"
#include "platform/ui/Pasteboard.h"
#include "sdk/core/ZRLocalize.h"
#include "sdk/ui/ZRFilePasteboard.h"

#include <climits>
#include <sys/stat.h>

namespace {

pf::FileManager& fm() { return pf::FileManager::defaultManager(); }

bool isSameOrBelow(const std::string& path, const std::string& folder) { return FolderNode::isPathSameOrBelow(path, folder); }


// The notice carries no sender, so the two paths in the user info are all a receiver has to go by.
void postFolderMoved(const std::string& from, const std::string& to) {
    pf::NotificationCenter::defaultCenter().postNotificationName_object_userInfo(
        TevDirectoryStack::kFolderMovedNotification, nullptr, pf::Dictionary{{"src", pf::Value(from)}, {"dst", pf::Value(to)}});
}

} // namespace

// Returns the id of the message to show, or an empty string when the name can be used. The empty
// name is tested first so that it gets its own message. A leading dot is accepted here.
std::string ZRTreeViewController::renameRefusal(const std::string& newName) {
    if (newName.empty()) return "IDGM_TYPE_NEW_NAME_1";
    // Both sides count bytes, not letters. Where NAME_MAX is 255, a name of 85 three-byte UTF-8
    // letters just fits and one of 86 is refused.
    if (newName.size() > NAME_MAX) return "IDGM_ILLEGAL_LETTERS_MAC";
    // The two dot names already stand for the folder itself and its parent, a slash would make the
    // name a path into another folder, and an embedded null would cut it short in C calls.
    if (newName == "." || newName == ".." || newName.find('/') != std::string::npos || newName.find('\0') != std::string::npos)
        return "IDGM_ZR5_PROHIBITION_STR";
    return {};
}

bool ZRTreeViewController::isMoveOrCopyInsideItself(const std::string& source, const std::string& destination) {
    return TevFileTransfer::isInsideItself(source, destination);
}

// Tells whether a folder must not be moved, renamed or deleted. An empty path counts as protected,
// so a caller that ends up without a path is refused. Paths are compared in canonical form, so a
// different spelling of the same folder gives the same answer.
bool ZRTreeViewController::isProtectedFolder(const std::string& rawPath) {
    if (rawPath.empty()) return true;
    std::string path = pf::FileManager::canonicalPath(rawPath);
    // Covers the root and its direct children: /home is refused here, while /home/user goes on to
    // the tests below.
    if (path == "/" || pf::path::parent(path) == "/") return true;
    if (path == pf::FileManager::canonicalPath(pf::homeDirectory())) return true;
    // These folders are protected with everything beneath them, so /usr/local/share is refused
    // through /usr. The home folder and the mount points match only as themselves.
    for (const char* system : {"/usr", "/etc", "/bin", "/sbin", "/lib", "/lib32", "/lib64", "/boot", "/proc", "/sys", "/dev", "/var", "/opt", "/srv", "/snap"})
        if (isSameOrBelow(path, system)) return true;
    for (const auto& v : fm().mountedVolumes())
        if (pf::FileManager::canonicalPath(v.mountPoint) == path) return true;
    return false;
}

// The destination is the full path of the new copy, so the inside-itself test takes its parent:
// copying /a/b to /a/b/c/b asks about /a/b and /a/b/c. An existing destination is refused, which
// means a copy is not merged into a folder already there.
bool ZRTreeViewController::copyDirectory(const std::string& source, const std::string& destination) {
    if (isMoveOrCopyInsideItself(source, pf::path::parent(destination)) || fm().fileExistsAtPath(destination)) return false;
    return bool(fm().copyItemAtPath_toPath(source, destination));
}

// Copy, cut and paste.

void ZRTreeViewController::doCopy(pf::Object*) {
    std::set<long> saved;
    std::string path = targetedPath(saved);
    if (!path.empty()) ZRPutFilesOnPasteboard({path}, false);
    // Runs even when no path was found, because targetedPath has already been given the set to
    // fill.
    restoreSelection(saved);
}

void ZRTreeViewController::folderView_doCopy(FolderView& view) {
    std::string path = view.getSelectedPath();
    if (!path.empty()) ZRPutFilesOnPasteboard({path}, false);
}

void ZRTreeViewController::doCut(pf::Object*) {
    // Cut reads the view's selected path directly instead of calling targetedPath, so there are no
    // saved rows to put back.
    auto* view = folderView();
    std::string path = view ? view->getSelectedPath() : std::string();
    if (path.empty()) return;
    // A cut folder must be movable: not a protected folder, its parent writable.
    if (isProtectedFolder(path) || !fm().isWritableFileAtPath(pf::path::parent(path))) {
        showMessage("IDGM_FILE_READONLY");
        return;
    }
    // The true flag marks the paths as cut. doPaste reads it back as pasted.cut and moves the
    // folder then; until that point nothing on disk changes.
    ZRPutFilesOnPasteboard({path}, true);
    pf::NotificationCenter::defaultCenter().postNotificationName_object(kReloadForCutNotification, this);
}

void ZRTreeViewController::folderView_doCut(FolderView&) { doCut(nullptr); }

void ZRTreeViewController::folderView_doPaste(FolderView&) {
    if (window_) window_->pasteToSummaryThumbView(this);
}

// Handles each source on its own, so one failure does not stop the rest. A move gives two results:
// the return value says whether it succeeded, and landed says whether the folder is now at its new
// place. Paths are updated by landed alone, so a move that reports failure but did land brings
// both the message and the new paths.
void ZRTreeViewController::moveCutFolders(const std::vector<std::string>& sources, const std::string& destination) {
    std::vector<std::string> moved;
    bool failed = false;
    for (const auto& src : sources) {
        std::string dst = pf::FileManager::stringByAppendingPathComponent(destination, pf::FileManager::lastPathComponent(src));
        // Counts neither as moved nor as failed. If all sources are skipped this way, no message
        // appears and the pasteboard keeps its contents.
        if (pf::FileManager::samePath(pf::path::parent(src), destination)) continue; // already there
        bool landed = false;
        if (!TevFileTransfer::moveFolder(src, dst, &landed)) failed = true;
        if (!landed) continue;
        if (window_) {
            window_->replaceDirPathInSelectionBoxFrom_to(src, dst);
            window_->replaceDirPathFrom_to(src, dst);
        }
        postFolderMoved(src, dst);
        moved.push_back(dst);
    }
    if (failed) showMessage("IDGM_FAILED_TO_MOVE_FILE");
    if (!moved.empty()) {
        pf::NotificationCenter::defaultCenter().postNotificationName_object_userInfo(
            kPasteFileToThumbnailViewNotification, this, pf::Dictionary{{kThumbPasteFilenameKey, pf::Value(pf::Array(moved.begin(), moved.end()))}, {kThumbPasteCutFilesKey, pf::Value(true)}});
        // Once a folder has moved, its old path on the pasteboard leads nowhere, so a second paste
        // must not find it.
        pf::Pasteboard::generalPasteboard()->clearContents();
    }
}

// A cut pasteboard moves all its entries, while a copied one uses only the first. Both need a
// destination and at least one path.
void ZRTreeViewController::doPaste(pf::Object*) {
    std::set<long> saved;
    std::string destination = targetedPath(saved);
    const ZRPasteboardFiles pasted = ZRFilesOnPasteboard();
    const std::vector<std::string>& names = pasted.paths;
    if (destination.empty() || names.empty()) return restoreSelection(saved);
    const bool cut = pasted.cut;
    auto& center = pf::NotificationCenter::defaultCenter();
    if (cut) {
        // All sources are checked before the first move, so a single missing one leaves the others
        // where they are.
        for (const auto& p : names)
            if (!fm().fileExistsAtPath(p)) return restoreSelection(saved);
        moveCutFolders(names, destination);
        center.postNotificationName_object(kReloadForCutNotification, this);
    } else {
        const std::string& source = names.front();
        // The copy keeps the last component of its source: /a/pics pasted into /b becomes /b/pics.
        // If that exists, copyDirectory refuses and the failure message is shown.
        std::string target = pf::FileManager::stringByAppendingPathComponent(destination, pf::FileManager::lastPathComponent(source));
        if (fm().fileExistsAtPath(source)) {
            if (copyDirectory(source, target)) {
                center.postNotificationName_object_userInfo(kCustomSortPathUpdateNotification, this,
                                                            pf::Dictionary{{"src", pf::Value(source)}, {"dst", pf::Value(target)}, {"mv", pf::Value(false)}});
                if (auto* view = folderView()) {
                    // The reload comes before the selection, since the new folder needs a row in
                    // the tree before it can be selected.
                    view->reloadNodeWithPath(destination);
                    view->selectEx(target);
                }
            } else {
                showMessage("IDGM_FAILED_TO_COPY_FILE");
            }
            center.postNotificationName_object(kReloadForCutNotification, this);
        }
    }
    if (auto* view = folderView()) view->reloadNodeWithPath(destination);
    restoreSelection(saved);
}

// Move to the Trash.

void ZRTreeViewController::doTrash(pf::Object*) {
    std::set<long> saved;
    std::string path = targetedPath(saved);
    // The path is already held in a local, so the selection can go back before any message or
    // question appears.
    restoreSelection(saved);
    if (path.empty()) return;
    // The folder must still be there, on a mounted volume, and be no system folder.
    if (!fm().isDirectoryAtPath(path) || !fm().volumeForPath(path) || isProtectedFolder(path)) {
        showMessage("IDGM_NAV_FOLDER_CANNOT_BE_DELETED");
        return;
    }
    trashPath(path);
}

// Asks the user, then deletes. It does not check for protected folders itself; doTrash and notify
// do that before they call it.
void ZRTreeViewController::trashPath(const std::string& path) {
    if (!askMessage("IDGM_DELETE_FOLDER")) return;
    // With Shift held the folder is removed outright and does not reach the Trash. Without a
    // window the key cannot be asked for, and the Trash is used.
    bool ok = window_ && window_->pressedShiftKey() ? bool(fm().removeItemAtPath(path)) : bool(pf::Trash::trashItemAtPath(path));
    if (!ok) {
        showMessage("IDGM_ERR_DELETE_FILE");
        return;
    }
    if (auto* view = folderView()) {
        // The deleted folder's row is gone, so the parent is reloaded, selected and clicked in its
        // place.
        std::string parent = pf::path::parent(path);
        view->reloadNodeWithPath(parent);
        view->selectEx(parent);
        view->singleClick(this);
    }
}

void ZRTreeViewController::notify(const pf::Notification& n) {
    const auto& info = n.userInfo();
    auto text = [&](const char* key) {
        auto it = info.find(key);
        // A missing key reads as an empty string. An empty target ends the delete, an empty source
        // ends the rename, and an empty new name draws the refusal message.
        return it == info.end() ? std::string() : it->second.stringValue();
    };
    if (n.name() == kFolderViewNodeDeleteNotification) {
        std::string target = text(kFolderViewNodeDeleteTargetPathKey);
        if (target.empty() || !fm().fileExistsAtPath(target)) return;
        auto& ws = pf::Workspace::sharedWorkspace();
        // Mount points and protected folders are passed over without a message here, unlike in
        // doTrash.
        for (const auto& list : {ws.mountedLocalVolumePaths(), ws.mountedRemovableMedia()})
            for (const auto& v : list)
                if (pf::FileManager::samePath(v, target)) return;
        if (isProtectedFolder(target)) return;
        trashPath(target);
    } else if (n.name() == kFolderViewNodeRenameNotification) {
        renameInPlace(text(kFolderViewNodeRenameSourcePathKey), text(kFolderViewNodeRenameNewNameKey));
    }
}

// Rename and new folder.

void ZRTreeViewController::doRename(pf::MenuItem* sender) {
    auto* view = folderView();
    if (!view) return;
    std::string path;
    long clicked = view->clickedRow();
    // The clicked row counts only when a menu item sent the command. Otherwise, or when that row
    // holds no folder node, the selected path is used.
    if (sender && clicked >= 0)
        if (auto node = std::dynamic_pointer_cast<FolderNode>(view->itemAtRow(clicked))) path = node->getPath();
    if (path.empty()) path = view->getSelectedPath();
    if (path.empty()) return;
    auto name = askName("IDGM_NAV_RENAME_FOLDER", pf::FileManager::lastPathComponent(path));
    // No name at all ends the command quietly, whereas an empty name goes on to renameInPlace and
    // gets its message.
    if (!name) return;
    renameInPlace(path, *name);
}

// Serves both the menu command and the rename notification. An unchanged name returns before any
// check. The rename itself is a move within the same parent: /a/old with the name new becomes a
// move to /a/new.
void ZRTreeViewController::renameInPlace(const std::string& source, const std::string& newName) {
    if (source.empty() || newName == pf::FileManager::lastPathComponent(source)) return;
    std::string refusal = renameRefusal(newName);
    if (!refusal.empty()) return showMessage(refusal);
    if (isProtectedFolder(source)) return showMessage("IDGM_FAILED_TO_CREATE_FOLDER");
    std::string parent = pf::path::parent(source);
    std::string target = pf::FileManager::stringByAppendingPathComponent(parent, newName);
    // Names with a leading dot pass renameRefusal, so only a failed move tells them apart, with a
    // message of their own.
    if (!TevFileTransfer::moveFolder(source, target))
        return showMessage(newName[0] == '.' ? "IDGM_KV2_ERR_DOT_START_FILE_NAME" : "IDGM_FAILED_TO_CREATE_FOLDER");
    if (auto* view = folderView()) view->reloadNodeWithPath(parent);
    if (window_) {
        window_->replaceDirPathInSelectionBoxFrom_to(source, target);
        window_->replaceDirPathFrom_to(source, target);
    }
    postFolderMoved(source, target);
}

void ZRTreeViewController::doNewFolder(pf::Object*) {
    if (!folderViewController_) return;
    std::set<long> saved;
    std::string parent = targetedPath(saved);
    restoreSelection(saved);
    if (parent.empty()) return;
    // Tested before the name is asked for, so the user does not type a name that could not be
    // used.
    if (fm().isLockedAtPath(parent) || !fm().isWritableFileAtPath(parent)) return showMessage("IDGZ_ZR5_FILE_MEDIA_WRITEPROTECT");
    // When newFolderName_ is set, it supplies the name and no dialog opens. An empty name from
    // either source ends the command.
    std::optional<std::string> name = newFolderName_ ? std::optional<std::string>(newFolderName_(parent)) : askName("IDGM_NAV_NEW_FOLDER_NAME", localizedNewFolderName());
    if (!name || name->empty()) return;
    std::string refusal = renameRefusal(*name);
    if (!refusal.empty()) return showMessage(refusal);
    std::string target = pf::FileManager::stringByAppendingPathComponent(parent, *name);
    // The false argument means that missing parents are not created, so the parent must still
    // exist at this point.
    if (fm().fileExistsAtPath(target) || !fm().createDirectoryAtPath_withIntermediateDirectories(target, false))
        return showMessage("IDGM_FAILED_TO_CREATE_FOLDER");
    auto* view = folderView();
    view->reloadNodeWithPath(parent);
    // When the window will not let the thumbnail selection change, the folder is still created and
    // the parent reloaded, but the new folder is not opened.
    if (!window_ || window_->canSelectAnotherThumbnail()) {
        view->selectEx(target);
        view->singleClick(this);
    }
    pf::NotificationCenter::defaultCenter().postNotificationName_object(kTreeViewDidChangedNotification, nullptr);
}

std::string ZRTreeViewController::localizedNewFolderName() {
    auto* loc = ZRLocalize::getLocalizeObject();
    return loc ? loc->getLocalizedString("IDGZ_NAV_UNTITLED_FOLDER") : std::string("untitled folder");
}
