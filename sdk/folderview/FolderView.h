// KVFolderView: the folder tree of the navigation area.
//
// FolderView is an outline of this machine's folders: one root per volume (the
// startup disk "/", the mounted user volumes: removable media and volumes under
// /media, /run/media and /mnt), the home folder and its Pictures folder. A
// folder lists its sub-folders the first time it is expanded (hidden folders,
// starting with ".", are left out); an expanded folder is watched, so folders
// added or removed on disk appear and disappear (a folder the system will not
// watch, past the inotify limit, is looked at every few seconds instead, and the
// first such failure is reported on stderr); volumes mounted or unmounted while
// the tree lives come and go as roots. The tree watches through the watcher it
// is given (setDirectoryWatching: the program's one watcher), or through one of its own.
//
// A click on a folder selects it and posts "folderViewClickedNotification"
// (object the view, user info "clickedPath"). With renaming allowed, a double
// click edits the name in place and posts "zrFolderViewNodeRenameNotification"
// (user info "zrFolderViewNodeRenameSourcePathKey", "zrFolderViewNodeRenameNewNameKey");
// the Delete key posts "zrFolderViewNodeDeleteNotification" (user info
// "zrFolderViewNodeDeleteTargetPathKey"). The tree never renames or deletes by
// itself: the listeners do. Cut, copy and paste keys go to the edit-command delegate.
//
// In check-box mode (the backup function's source tree) every folder shows a check
// box before its name. Ticking a folder takes in everything below it: the ticks
// below it are dropped, and the boxes of its sub-folders show ticked and cannot be
// changed on their own; a folder with ticks below it shows a dash. Every change
// of the ticks calls the checked-paths handler with the ticked folders.
#pragma once

#include "platform/Object.h"
#include "platform/Result.h"
#include "platform/NotificationCenter.h"
#include "platform/ui/OutlineView.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace pf {
class DirectoryWatching;
class MenuItem;
class Timer;
struct Event;
} // namespace pf

class FolderView;

inline constexpr const char* kFolderViewClickedNotification = "folderViewClickedNotification";
inline constexpr const char* kFolderViewClickedPathKey = "clickedPath";
inline constexpr const char* kFolderViewNodeRenameNotification = "zrFolderViewNodeRenameNotification";
inline constexpr const char* kFolderViewNodeRenameSourcePathKey = "zrFolderViewNodeRenameSourcePathKey";
inline constexpr const char* kFolderViewNodeRenameNewNameKey = "zrFolderViewNodeRenameNewNameKey";
inline constexpr const char* kFolderViewNodeDeleteNotification = "zrFolderViewNodeDeleteNotification";
inline constexpr const char* kFolderViewNodeDeleteTargetPathKey = "zrFolderViewNodeDeleteTargetPathKey";

// One folder of the tree.
class FolderNode : public pf::Object {
public:
    FolderNode(std::string path, std::string title, FolderNode* parent) : path_(std::move(path)), title_(std::move(title)), parent_(parent) {}
    std::string className() const override { return "FolderNode"; }
    const std::string& getPath() const { return path_; }
    // The name shown: the folder's display name, or the root's own title.
    const std::string& title() const { return title_; }
    FolderNode* parent() const { return parent_; }
    bool isListed() const { return listed_; }
    const std::vector<std::shared_ptr<FolderNode>>& children() const { return children_; }
    // Lists the sub-folders when not listed yet.
    const std::vector<std::shared_ptr<FolderNode>>& listedChildren();
    // Lists again, keeping the nodes of folders that are still there.
    void relist();
    // Whether the folder has a displayable sub-folder (without listing it).
    bool hasSubfolders() const;
    bool isVolumeRoot() const { return volumeRoot_; }

    // Folders that the tree shows.
    static bool isDisplayedFolderName(const std::string& name);
    // The path is the folder or lies below it ("/" holds every absolute path).
    static bool isPathSameOrBelow(const std::string& path, const std::string& folder);

private:
    friend class FolderView;
    friend class FolderViewController;
    std::string path_, title_;
    FolderNode* parent_;
    std::vector<std::shared_ptr<FolderNode>> children_;
    bool listed_ = false;
    bool volumeRoot_ = false;
};

using FolderNodeRef = std::shared_ptr<FolderNode>;

// Cut, copy and paste of the tree's selected folder; validation of those items.
class FolderViewEditCommandDelegate {
public:
    virtual ~FolderViewEditCommandDelegate() = default;
    virtual void folderView_doCut(FolderView&) {}
    virtual void folderView_doCopy(FolderView&) {}
    virtual void folderView_doPaste(FolderView&) {}
};

class FolderViewDelegate {
public:
    virtual ~FolderViewDelegate() = default;
    virtual std::optional<bool> folderView_shouldSelectItem(FolderView&, FolderNode&) { return std::nullopt; }
    virtual std::optional<bool> folderView_validateMenuItem(FolderView&, pf::MenuItem&) { return std::nullopt; }
};

class FolderView : public pf::OutlineView, public pf::OutlineViewDataSource, public pf::OutlineViewDelegate {
public:
    explicit FolderView(const pf::Rect& frame = pf::Rect());
    ~FolderView() override;
    std::string className() const override { return "FolderView"; }

    // The roots, in order.
    const std::vector<FolderNodeRef>& rootNodes() const { return roots_; }
    void setRootNodes(std::vector<FolderNodeRef> roots);
    // Builds the roots from this machine (volumes, home, Pictures).
    void loadRootNodes();
    // Mount points below this folder count as user volumes too (a test's private mounts).
    static void setAdditionalVolumeFolder(const std::string& folder);
    // The mount points shown as volume roots, from the mounted volumes.
    static std::vector<std::string> userVolumePaths();

    FolderNodeRef getSelectedNode() const;
    std::string getSelectedPath() const;
    // Expands the tree down to the folder and selects it; false when it is not in the tree.
    bool select(const std::string& path);
    // Selects without opening (no click notice).
    bool selectEx(const std::string& path) { return select(path); }
    // Expands down to the folder (the folder itself too when asked).
    FolderNodeRef expandNodeRecursive(const std::string& path, bool expandLast = false);
    // The node of a path, when it is listed in the tree.
    FolderNodeRef nodeForPath(const std::string& path) const;
    // Acts like a click on the selected folder: posts the click notice.
    void singleClick(pf::Object* sender = nullptr);
    void reloadNode(const FolderNodeRef& node);
    void reloadNodeWithPath(const std::string& path);
    void reloadAll();
    // Volumes: a root appears for a mounted volume and goes with it.
    void volumeDidMount(const std::string& path);
    void volumeDidUnmount(const std::string& path);

    bool isActive() const { return active_; }
    void setActive(bool on);
    bool allowsDrag() const { return allowDrag_; }
    void setAllowsDrag(bool on) { allowDrag_ = on; }
    bool allowsDrop() const { return allowDrop_; }
    void setAllowsDrop(bool on) { allowDrop_ = on; }
    bool allowsRename() const { return allowRename_; }
    void setAllowsRename(bool on) { allowRename_ = on; }

    FolderViewEditCommandDelegate* editCommandDelegate() const { return editDelegate_; }
    void setEditCommandDelegate(FolderViewEditCommandDelegate* d) { editDelegate_ = d; }
    FolderViewDelegate* folderDelegate() const { return folderDelegate_; }
    void setFolderDelegate(FolderViewDelegate* d) { folderDelegate_ = d; }
    // Drops of files on a folder: (paths, destination folder, copy) → taken.
    void setDropHandler(std::function<bool(const std::vector<std::string>&, const std::string&, bool)> h) { dropHandler_ = std::move(h); }

    // Check boxes. Leaving the mode clears the ticks (without calling the handler).
    bool isCheckBoxMode() const { return checkBoxMode_; }
    void setCheckBoxMode(bool on);
    // The ticked folders, in the order they were ticked (none lies below another).
    const std::vector<std::string>& checkedPaths() const { return checked_; }
    // Ticked itself or lying below a ticked folder.
    bool isChecked(const std::string& path) const;
    // Some folder below it is ticked, the folder itself is not.
    bool isPartlyChecked(const std::string& path) const;
    // Ticks or unticks a folder as a click on its box does; false when its box
    // cannot change (not in check-box mode, or below a ticked folder).
    bool setChecked(const std::string& path, bool on);
    void setCheckedPathsHandler(std::function<void(const std::vector<std::string>&)> h) { checkedHandler_ = std::move(h); }
    // The box of a row in the view's coordinates (empty outside check-box mode).
    pf::Rect checkBoxRectOfRow(long row) const;

    // Starts an in-place rename of the selected folder; endRename posts the rename notice.
    bool beginRename();
    void endRename(const std::string& newName);
    // The edit commands, as the keys send them.
    void cut();
    void copy();
    void paste();
    void deleteSelected();

    // Outline data source and delegate.
    long outlineView_numberOfChildrenOfItem(pf::OutlineView&, const pf::ObjectRef& item) override;
    pf::ObjectRef outlineView_child_ofItem(pf::OutlineView&, long index, const pf::ObjectRef& item) override;
    bool outlineView_isItemExpandable(pf::OutlineView&, const pf::ObjectRef& item) override;
    pf::Value outlineView_objectValueForTableColumn_byItem(pf::OutlineView&, pf::TableColumn*, const pf::ObjectRef&) override;
    void outlineView_setObjectValue_forTableColumn_byItem(pf::OutlineView&, const pf::Value&, pf::TableColumn*, const pf::ObjectRef&) override;
    bool outlineView_writeItems_toPasteboard(pf::OutlineView&, const std::vector<pf::ObjectRef>&, pf::Pasteboard&) override;
    std::optional<bool> outlineView_shouldEditTableColumn_item(pf::OutlineView&, pf::TableColumn*, const pf::ObjectRef&) override;
    std::optional<bool> outlineView_shouldSelectItem(pf::OutlineView&, const pf::ObjectRef&) override;
    void outlineViewItemDidExpand(pf::OutlineView&, const pf::ObjectRef&) override;
    void outlineViewItemDidCollapse(pf::OutlineView&, const pf::ObjectRef&) override;
    unsigned draggingEntered(pf::DraggingInfo& info) override;
    unsigned draggingUpdated(pf::DraggingInfo& info) override;
    bool performDragOperation(pf::DraggingInfo& info) override;

    void mouseDown(pf::Event& e) override;
    void keyDown(pf::Event& e) override;

    // Expanded folders that could not be watched, looked at every kUnwatchedCheckSeconds.
    std::vector<std::string> unwatchedFolders() const;
    // The watcher the expanded folders are watched through; the folders watched now move to it.
    void setDirectoryWatching(const std::shared_ptr<pf::DirectoryWatching>& watching);
    const std::shared_ptr<pf::DirectoryWatching>& directoryWatching() const { return watching_; }
    static constexpr double kUnwatchedCheckSeconds = 2;

protected:
    double leadingWidthOfRow(long row) const override;
    void drawLeadingOfRow_inRect(long row, const pf::Rect& rect) override;

private:
    void watchChanged(const std::vector<std::string>& paths);
    void watchFolder(const std::string& path);
    void stopWatchingFolder(const std::string& path);
    void checkUnwatchedFolders();
    void observeVolumes();
    FolderNodeRef nodeAtRow(long row) const;
    std::vector<FolderNodeRef> roots_;
    pf::Status subscribe(const std::string& path);
    std::shared_ptr<pf::DirectoryWatching> watching_;
    std::map<std::string, std::shared_ptr<void>> watches_; // folder -> its subscription
    std::map<std::string, std::int64_t> unwatched_; // folder -> its change time when last looked at
    std::shared_ptr<pf::Timer> unwatchedTimer_;
    bool reportedWatchFailure_ = false;
    pf::ObserverToken mountToken_, unmountToken_;
    FolderViewEditCommandDelegate* editDelegate_ = nullptr;
    FolderViewDelegate* folderDelegate_ = nullptr;
    std::function<bool(const std::vector<std::string>&, const std::string&, bool)> dropHandler_;
    std::string renamingPath_;
    std::vector<std::string> checked_;
    std::function<void(const std::vector<std::string>&)> checkedHandler_;
    bool checkBoxMode_ = false;
    bool active_ = true, allowDrag_ = true, allowDrop_ = true, allowRename_ = true;
};

// The controller of a folder tree: owns the view and routes its selection.
class FolderViewController : public pf::Object {
public:
    FolderViewController();
    std::string className() const override { return "FolderViewController"; }
    const std::shared_ptr<FolderView>& view() const { return view_; }
    // The delegate (not retained) is asked before a selection changes.
    void setDelegate(FolderViewDelegate* d) { view_->setFolderDelegate(d); }
    FolderViewDelegate* delegate() const { return view_->folderDelegate(); }

private:
    std::shared_ptr<FolderView> view_;
};
