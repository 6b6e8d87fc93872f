/*
 * Shows the folders of the disk as an outline, reading a folder's contents only when they are
 * needed. The view is its own data source and delegate: the outline asks it for children, and the
 * nodes list themselves on first use and keep the result. Expanding a folder starts a watch on it
 * and collapsing ends the watch; where the system refuses one, a timer compares change times
 * instead. Both routes end in watchChanged, which lists the affected nodes again. Clicks, renames
 * and deletions are only announced by notification, and drops go to a handler, so the disk is not
 * changed here.
 */
#include "sdk/folderview/FolderView.h"

#include "platform/Path.h"
#include "platform/DirectoryWatcher.h"
#include "platform/FileManager.h"
#include "platform/Folders.h"
#include "platform/Timer.h"
#include "platform/Workspace.h"
#include "platform/ui/Event.h"
#include "platform/ui/MenuItem.h"
#include "platform/ui/Pasteboard.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <iterator>
#include <unordered_map>

namespace {

// Shared by all folder views of the process.
std::string gAdditionalVolumeFolder;

bool isDirectory(const std::string& path) {
    struct stat st{};
    // stat follows symbolic links, so a link to a folder counts as a folder.
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool isSameOrBelow(const std::string& path, const std::string& folder) { return FolderNode::isPathSameOrBelow(path, folder); }

std::string lowered(std::string s) {
    for (auto& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The displayable sub-folder names of a folder, sorted without case.
std::vector<std::string> subfolderNames(const std::string& path, bool firstOnly = false) {
    // With firstOnly the scan stops at the first match in directory order, so the result then only
    // tells whether there is a sub-folder, not which one sorts first. A folder that cannot be
    // opened looks empty.
    std::vector<std::string> names;
    DIR* d = ::opendir(path.c_str());
    if (!d) return names;
    while (dirent* e = ::readdir(d)) {
        std::string name = e->d_name;
        if (!FolderNode::isDisplayedFolderName(name)) continue;
        if (!isDirectory(pf::path::join(path, name))) continue;
        names.push_back(name);
        if (firstOnly) break;
    }
    ::closedir(d);
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        auto la = lowered(a), lb = lowered(b);
        // Names that differ only in case are ordered by their bytes, so "Art" comes before "art"
        // whatever order the disk returns them in.
        return la != lb ? la < lb : a < b;
    });
    return names;
}

bool isUserVolumeMountPoint(const std::string& mountPoint, bool removable) {
    if (mountPoint == "/") return false; // the startup disk is a root of its own
    if (removable) return true;
    for (const char* prefix : {"/media/", "/run/media/", "/mnt/"})
        if (mountPoint.rfind(prefix, 0) == 0) return true;
    // The additional folder itself is not a volume; only mount points below it are.
    return !gAdditionalVolumeFolder.empty() && isSameOrBelow(mountPoint, gAdditionalVolumeFolder) && mountPoint != gAdditionalVolumeFolder;
}

} // namespace

bool FolderNode::isPathSameOrBelow(const std::string& path, const std::string& folder) {
    // The general rule below would fail for "/", because in "/home" the character after the prefix
    // is "h" and not a slash.
    if (folder == "/") return !path.empty() && path[0] == '/';
    // The slash check stops matches on half a name. For folder "/a/b", the path "/a/b/c" has a
    // slash at index 4 and is below it, while "/a/bc" has a "c" there and is not.
    return path == folder || (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/');
}

bool FolderNode::isDisplayedFolderName(const std::string& name) {
    // The dot rule also removes "." and "..", without which the tree would lead back into itself.
    return !name.empty() && name[0] != '.';
}

const std::vector<std::shared_ptr<FolderNode>>& FolderNode::listedChildren() {
    // The returned reference is to the live list. A later relist replaces its contents, so
    // iterators into it must not be held across one.
    if (!listed_) relist();
    return children_;
}

void FolderNode::relist() {
    // Nodes already listed are kept; looked up by path so that a folder of thousands stays quick.
    std::unordered_map<std::string, std::shared_ptr<FolderNode>> known;
    known.reserve(children_.size());
    for (const auto& c : children_) known.emplace(c->path_, c);
    std::vector<std::shared_ptr<FolderNode>> next;
    for (const auto& name : subfolderNames(path_)) {
        std::string child = pf::path::join(path_, name);
        auto old = known.find(child);
        // A reused node keeps the children it has already listed, so refreshing a parent does not
        // throw away the tree below it. Nodes whose folders are gone are simply not carried over.
        next.push_back(old != known.end() ? old->second : std::make_shared<FolderNode>(child, pf::FileManager::displayNameAtPath(child), this));
    }
    children_ = std::move(next);
    listed_ = true;
}

bool FolderNode::hasSubfolders() const {
    if (listed_) return !children_.empty();
    // An unlisted folder is only probed up to its first sub-folder. No child nodes are made, which
    // keeps drawing the expansion arrows cheap.
    return !subfolderNames(path_, true).empty();
}

FolderView::FolderView(const pf::Rect& frame) : OutlineView(frame) {
    auto column = std::make_shared<pf::TableColumn>("folder");
    column->setWidth(frame.width() > 0 ? frame.width() : 200);
    column->setEditable(true);
    addTableColumn(column);
    setRowHeight(18);
    setAllowsEmptySelection(true);
    watching_ = std::make_shared<pf::DirectoryWatching>();
    setAction([this](pf::TableView&) { singleClick(this); });
    setDoubleAction([this](pf::TableView&) {
        if (allowRename_) beginRename();
    });
    OutlineView::setDataSource(this);
    OutlineView::setDelegate(this);
    registerForDraggedTypes({pf::kPasteboardTypeFilenames});
}

FolderView::~FolderView() {
    // The timer, the watches and both observers hold blocks that capture this view, so all of them
    // have to be cut off before it goes away.
    if (unwatchedTimer_) unwatchedTimer_->invalidate();
    watches_.clear();
    auto& center = pf::Workspace::sharedWorkspace().notificationCenter();
    if (mountToken_) center.removeObserver(mountToken_);
    if (unmountToken_) center.removeObserver(unmountToken_);
}

// Setting this does not refresh any view. It counts from the next loading of the roots or the next
// mount notice.
void FolderView::setAdditionalVolumeFolder(const std::string& folder) { gAdditionalVolumeFolder = folder; }

std::vector<std::string> FolderView::userVolumePaths() {
    std::vector<std::string> out;
    for (const auto& v : pf::FileManager::defaultManager().mountedVolumes())
        if (isUserVolumeMountPoint(v.mountPoint, v.removable)) out.push_back(v.mountPoint);
    return out;
}

void FolderView::setRootNodes(std::vector<FolderNodeRef> roots) {
    // Every root gets the mark, the home and Pictures folders as much as real volumes. It keeps
    // them from being renamed or dragged, and the references passed in must not be null.
    for (auto& r : roots) r->volumeRoot_ = true;
    roots_ = std::move(roots);
    reloadData();
}

void FolderView::loadRootNodes() {
    std::vector<FolderNodeRef> roots;
    auto add = [&](const std::string& path) {
        if (path.empty() || !isDirectory(path)) return;
        // The same folder can be offered twice, for instance when the Pictures folder is the home
        // folder itself; it is then shown once, at its first place.
        if (std::any_of(roots.begin(), roots.end(), [&](const auto& r) { return r->getPath() == path; })) return;
        roots.push_back(std::make_shared<FolderNode>(path, pf::FileManager::displayNameAtPath(path), nullptr));
    };
    add("/");
    add(pf::homeDirectory());
    add(pf::folderPath(pf::FolderKind::Pictures));
    for (const auto& v : userVolumePaths()) add(v);
    setRootNodes(std::move(roots));
    observeVolumes();
}

void FolderView::observeVolumes() {
    // The roots may be loaded again at any time. The token makes sure that the observers are
    // registered only once.
    if (mountToken_) return;
    auto& center = pf::Workspace::sharedWorkspace().notificationCenter();
    mountToken_ = center.addObserverForName_object_usingBlock(pf::kWorkspaceDidMountNotification, nullptr, [this](const pf::Notification& n) {
        auto it = n.userInfo().find(pf::kWorkspaceDevicePathKey);
        if (it != n.userInfo().end()) volumeDidMount(it->second.stringValue());
    });
    unmountToken_ = center.addObserverForName_object_usingBlock(pf::kWorkspaceDidUnmountNotification, nullptr, [this](const pf::Notification& n) {
        auto it = n.userInfo().find(pf::kWorkspaceDevicePathKey);
        if (it != n.userInfo().end()) volumeDidUnmount(it->second.stringValue());
    });
}

void FolderView::volumeDidMount(const std::string& path) {
    auto vol = pf::FileManager::defaultManager().volumeForPath(path);
    // If the volume cannot be looked up it counts as not removable, and only its place in the file
    // system decides.
    bool removable = vol && vol->removable;
    if (!isUserVolumeMountPoint(path, removable) || !isDirectory(path)) return;
    // A repeated notice, or a volume already found while loading the roots, must not add a second
    // root.
    if (std::any_of(roots_.begin(), roots_.end(), [&](const auto& r) { return r->getPath() == path; })) return;
    auto node = std::make_shared<FolderNode>(path, pf::FileManager::displayNameAtPath(path), nullptr);
    node->volumeRoot_ = true;
    roots_.push_back(node);
    reloadData();
    // The folder the volume covers changed under any listed parent too.
    reloadNodeWithPath(pf::FileManager::stringByDeletingLastPathComponent(path));
}

void FolderView::volumeDidUnmount(const std::string& path) {
    auto before = roots_.size();
    // The watch is ended while the root still exists, before the erase below drops it.
    for (auto& r : roots_)
        if (r->getPath() == path) stopWatchingFolder(path);
    roots_.erase(std::remove_if(roots_.begin(), roots_.end(), [&](const auto& r) { return r->getPath() == path; }), roots_.end());
    if (roots_.size() != before) reloadData();
}

FolderNodeRef FolderView::nodeAtRow(long row) const { return std::dynamic_pointer_cast<FolderNode>(itemAtRow(row)); }

FolderNodeRef FolderView::getSelectedNode() const { return nodeAtRow(selectedRow()); }

std::string FolderView::getSelectedPath() const {
    auto n = getSelectedNode();
    return n ? n->getPath() : std::string();
}

FolderNodeRef FolderView::nodeForPath(const std::string& path) const {
    // Only rows now in the outline are searched, so a folder under a collapsed parent is not found
    // even if its node exists.
    for (long r = 0; r < numberOfRows(); ++r)
        if (auto n = nodeAtRow(r); n && n->getPath() == path) return n;
    return nullptr;
}

FolderNodeRef FolderView::expandNodeRecursive(const std::string& rawPath, bool expandLast) {
    std::string path = rawPath;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    // The root that holds the path most closely.
    FolderNodeRef node;
    // The longest matching root wins. With the roots "/", "/home/u" and "/home/u/Pictures", the
    // path "/home/u/Pictures/May" starts from the last one, which saves opening the levels above
    // it.
    for (auto& r : roots_)
        if (isSameOrBelow(path, r->getPath()) && (!node || r->getPath().size() > node->getPath().size())) node = r;
    if (!node) return nullptr;
    // Goes down one level per turn. From the root "/p" to "/p/2020/May" it finds "/p/2020" and
    // expands "/p", then finds "May" and expands "/p/2020", and stops there. A hidden or missing
    // folder on the way gives null, and the levels opened until then stay open.
    while (node->getPath() != path) {
        FolderNodeRef next;
        for (auto& c : node->listedChildren())
            if (isSameOrBelow(path, c->getPath())) next = c;
        if (!next) return nullptr;
        expandItem(node);
        node = next;
    }
    if (expandLast) expandItem(node);
    return node;
}

bool FolderView::select(const std::string& path) {
    auto node = expandNodeRecursive(path);
    if (!node) return false;
    long row = rowForItem(node);
    if (row < 0) return false;
    // An empty answer from the delegate means no opinion and lets the selection go ahead; only an
    // explicit false stops it.
    if (folderDelegate_)
        if (auto ok = folderDelegate_->folderView_shouldSelectItem(*this, *node); ok && !*ok) return false;
    selectRowIndexes_byExtendingSelection({row}, false);
    scrollRowToVisible(row);
    // The table may still decline the row, so success is read back from the actual selection.
    return selectedRow() == row;
}

void FolderView::singleClick(pf::Object*) {
    auto node = getSelectedNode();
    if (!node) return;
    pf::NotificationCenter::defaultCenter().postNotificationName_object_userInfo(
        kFolderViewClickedNotification, this, pf::Dictionary{{kFolderViewClickedPathKey, pf::Value(node->getPath())}});
}

void FolderView::reloadNode(const FolderNodeRef& node) {
    if (!node) return reloadAll();
    // A node that was never listed needs no refresh, as it reads the disk when it is first opened.
    if (node->isListed()) node->relist();
    reloadData();
}

void FolderView::reloadNodeWithPath(const std::string& path) {
    std::function<FolderNodeRef(const FolderNodeRef&)> find = [&](const FolderNodeRef& n) -> FolderNodeRef {
        if (n->getPath() == path) return n;
        // Going down only where the path can lie avoids a walk through the whole tree, and
        // unlisted nodes have no children to search.
        if (!n->isListed() || !isSameOrBelow(path, n->getPath())) return nullptr;
        for (auto& c : n->children())
            if (auto hit = find(c)) return hit;
        return nullptr;
    };
    bool changed = false;
    // All roots are searched because one folder can appear in several places: the home folder is a
    // root and can also be listed under "/". The view is reloaded once, after all copies are up to
    // date.
    for (auto& r : roots_)
        if (auto n = find(r); n && n->isListed()) {
            n->relist();
            changed = true;
        }
    if (changed) reloadData();
}

void FolderView::reloadAll() {
    std::function<void(const FolderNodeRef&)> relist = [&](const FolderNodeRef& n) {
        if (!n->isListed()) return;
        // The parent comes first, so that the recursion no longer visits children that have
        // disappeared.
        n->relist();
        for (auto& c : n->children()) relist(c);
    };
    for (auto& r : roots_) relist(r);
    reloadData();
}

void FolderView::watchChanged(const std::vector<std::string>& paths) {
    std::vector<std::string> parents;
    for (const auto& p : paths) {
        // The parent is refreshed too, since the changed folder may itself have been added,
        // removed or renamed. A change in "/a/b" refreshes "/a" and then "/a/b"; the sort puts
        // parents first and lets duplicates be removed.
        parents.push_back(pf::FileManager::stringByDeletingLastPathComponent(p));
        parents.push_back(p);
    }
    std::sort(parents.begin(), parents.end());
    parents.erase(std::unique(parents.begin(), parents.end()), parents.end());
    for (const auto& p : parents) reloadNodeWithPath(p);
}

void FolderView::setActive(bool on) {
    active_ = on;
    setNeedsDisplay();
}

long FolderView::outlineView_numberOfChildrenOfItem(pf::OutlineView&, const pf::ObjectRef& item) {
    // The outline uses a null item for its invisible top level, whose children are the roots.
    if (!item) return long(roots_.size());
    auto node = std::dynamic_pointer_cast<FolderNode>(item);
    return node ? long(node->listedChildren().size()) : 0;
}

pf::ObjectRef FolderView::outlineView_child_ofItem(pf::OutlineView&, long index, const pf::ObjectRef& item) {
    if (!item) return index >= 0 && index < long(roots_.size()) ? roots_[size_t(index)] : nullptr;
    auto node = std::dynamic_pointer_cast<FolderNode>(item);
    if (!node) return nullptr;
    auto& kids = node->listedChildren();
    return index >= 0 && index < long(kids.size()) ? kids[size_t(index)] : nullptr;
}

bool FolderView::outlineView_isItemExpandable(pf::OutlineView&, const pf::ObjectRef& item) {
    if (!item) return true;
    auto node = std::dynamic_pointer_cast<FolderNode>(item);
    return node && node->hasSubfolders();
}

pf::Value FolderView::outlineView_objectValueForTableColumn_byItem(pf::OutlineView&, pf::TableColumn*, const pf::ObjectRef& item) {
    auto node = std::dynamic_pointer_cast<FolderNode>(item);
    return node ? pf::Value(node->title()) : pf::Value();
}

void FolderView::outlineView_setObjectValue_forTableColumn_byItem(pf::OutlineView&, const pf::Value& v, pf::TableColumn*, const pf::ObjectRef& item) {
    auto node = std::dynamic_pointer_cast<FolderNode>(item);
    // Only the edit begun by beginRename is accepted. The node's title is not touched here;
    // endRename passes the typed text on.
    if (!node || renamingPath_ != node->getPath()) return;
    endRename(v.stringValue());
}

bool FolderView::outlineView_writeItems_toPasteboard(pf::OutlineView&, const std::vector<pf::ObjectRef>& items, pf::Pasteboard& pb) {
    if (!allowDrag_) return false;
    std::vector<std::string> paths;
    for (auto& i : items)
        if (auto n = std::dynamic_pointer_cast<FolderNode>(i); n && !n->isVolumeRoot()) paths.push_back(n->getPath());
    if (paths.empty()) return false;
    pb.declareTypes({pf::kPasteboardTypeFilenames});
    return pb.setFilenames(paths);
}

std::optional<bool> FolderView::outlineView_shouldEditTableColumn_item(pf::OutlineView&, pf::TableColumn*, const pf::ObjectRef& item) {
    auto node = std::dynamic_pointer_cast<FolderNode>(item);
    // Editing is refused unless beginRename has named this very node, so the table cannot open the
    // editor by a route of its own.
    return node && !renamingPath_.empty() && node->getPath() == renamingPath_;
}

std::optional<bool> FolderView::outlineView_shouldSelectItem(pf::OutlineView&, const pf::ObjectRef& item) {
    auto node = std::dynamic_pointer_cast<FolderNode>(item);
    if (!node) return false;
    if (folderDelegate_) return folderDelegate_->folderView_shouldSelectItem(*this, *node);
    // Without a delegate the question is left to the outline's own default.
    return std::nullopt;
}

void FolderView::outlineViewItemDidExpand(pf::OutlineView&, const pf::ObjectRef& item) {
    if (auto n = std::dynamic_pointer_cast<FolderNode>(item)) {
        n->listedChildren();
        watchFolder(n->getPath());
    }
}

void FolderView::outlineViewItemDidCollapse(pf::OutlineView&, const pf::ObjectRef& item) {
    if (auto n = std::dynamic_pointer_cast<FolderNode>(item)) stopWatchingFolder(n->getPath());
}

namespace {

// The folder's change time in nanoseconds; -1 when it cannot be read.
std::int64_t changeStamp(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return -1;
    // A folder's modification time moves when entries are added, removed or renamed in it, but not
    // for changes deeper down. One second and 5 nanoseconds give 1000000005.
    return std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

} // namespace

pf::Status FolderView::subscribe(const std::string& path) {
    // On failure PF_TRY returns the error from here, so watches_ holds only subscriptions that
    // were really made.
    auto sub = PF_TRY(
        watching_->watchDirectory_callback(path, [this](const std::vector<std::string>& paths) { watchChanged(paths); }));
    watches_[path] = std::move(sub);
    return {};
}

void FolderView::setDirectoryWatching(const std::shared_ptr<pf::DirectoryWatching>& watching) {
    if (!watching || watching == watching_) return;
    std::vector<std::string> folders;
    // The paths are copied first because clearing the map ends the old subscriptions. This happens
    // while the old watcher is still held. Folders in unwatched_ are not moved here; the next
    // timer check tries them on the new watcher.
    for (const auto& entry : watches_) folders.push_back(entry.first);
    watches_.clear();
    watching_ = watching;
    for (const auto& f : folders) watchFolder(f);
}

void FolderView::watchFolder(const std::string& path) {
    if (watches_.count(path)) return;
    auto watched = subscribe(path);
    if (watched) return;
    // The reason is printed once per view, as a system out of watches would otherwise repeat it
    // for every folder opened.
    if (!reportedWatchFailure_) {
        reportedWatchFailure_ = true;
        std::fprintf(stderr, "FolderView: %s; such folders are looked at every %g seconds instead\n",
                     watched.errorMessage().c_str(), kUnwatchedCheckSeconds);
    }
    // The present change time is the baseline, so only changes after this moment are reported by
    // the timer.
    unwatched_[path] = changeStamp(path);
    if (!unwatchedTimer_)
        unwatchedTimer_ = pf::Timer::scheduledTimerWithTimeInterval_target_repeats(
            kUnwatchedCheckSeconds, this, [this](pf::Timer&) { checkUnwatchedFolders(); }, true);
}

void FolderView::stopWatchingFolder(const std::string& path) {
    // A folder may be in either map, and erasing a missing key does nothing. The timer stops with
    // the last unwatched folder.
    watches_.erase(path);
    unwatched_.erase(path);
    if (unwatched_.empty() && unwatchedTimer_) {
        unwatchedTimer_->invalidate();
        unwatchedTimer_.reset();
    }
}

void FolderView::checkUnwatchedFolders() {
    std::vector<std::string> changed;
    for (auto it = unwatched_.begin(); it != unwatched_.end();) {
        const std::int64_t now = changeStamp(it->first);
        // A folder that disappears changes to -1 and is reported once, not at every check. When it
        // comes back its time differs from -1, so it is reported again.
        if (now != it->second) changed.push_back(it->first);
        it->second = now;
        // Watched again once the system takes it (watches were freed, the folder is back).
        it = subscribe(it->first).ok() ? unwatched_.erase(it) : std::next(it);
    }
    if (unwatched_.empty() && unwatchedTimer_) {
        unwatchedTimer_->invalidate();
        unwatchedTimer_.reset();
    }
    // Reported only after the loop, so that nothing reached from watchChanged can alter unwatched_
    // while it is being walked.
    if (!changed.empty()) watchChanged(changed);
}

std::vector<std::string> FolderView::unwatchedFolders() const {
    std::vector<std::string> out;
    for (const auto& entry : unwatched_) out.push_back(entry.first);
    return out;
}

bool FolderView::beginRename() {
    auto node = getSelectedNode();
    if (!allowRename_ || !node || node->isVolumeRoot()) return false;
    // Must be set before the editor is opened, because the question whether this row may be edited
    // is answered by comparing with this path.
    renamingPath_ = node->getPath();
    editColumn_row(0, selectedRow());
    return true;
}

void FolderView::endRename(const std::string& newName) {
    std::string source = renamingPath_;
    // Cleared before the notice is posted, so an observer may begin another rename at once and a
    // second commit of the same edit finds nothing to do.
    renamingPath_.clear();
    if (source.empty()) return;
    pf::NotificationCenter::defaultCenter().postNotificationName_object_userInfo(
        kFolderViewNodeRenameNotification, this,
        pf::Dictionary{{kFolderViewNodeRenameSourcePathKey, pf::Value(source)}, {kFolderViewNodeRenameNewNameKey, pf::Value(newName)}});
}

void FolderView::cut() {
    if (editDelegate_) editDelegate_->folderView_doCut(*this);
}
void FolderView::copy() {
    if (editDelegate_) editDelegate_->folderView_doCopy(*this);
}
void FolderView::paste() {
    if (editDelegate_) editDelegate_->folderView_doPaste(*this);
}

void FolderView::deleteSelected() {
    auto node = getSelectedNode();
    if (!node) return;
    // This is only a request: the folder and its node stay as they are until an observer acts and
    // the tree is refreshed.
    pf::NotificationCenter::defaultCenter().postNotificationName_object_userInfo(
        kFolderViewNodeDeleteNotification, this, pf::Dictionary{{kFolderViewNodeDeleteTargetPathKey, pf::Value(node->getPath())}});
}

namespace {
std::vector<std::string> draggedFolderPaths(const pf::DraggingInfo& info) {
    return info.pasteboard ? info.pasteboard->filenames() : std::vector<std::string>{};
}
} // namespace

unsigned FolderView::draggingEntered(pf::DraggingInfo& info) { return draggingUpdated(info); }

unsigned FolderView::draggingUpdated(pf::DraggingInfo& info) {
    // Also run at the moment of dropping, so a handler or setting that was taken away during the
    // drag is noticed.
    if (!allowDrop_ || !dropHandler_ || draggedFolderPaths(info).empty()) return pf::DragOperationNone;
    pf::Point p = convertPoint_fromView(info.draggingLocation, nullptr);
    if (!nodeAtRow(rowAtPoint(p))) return pf::DragOperationNone;
    return (info.modifierFlags & pf::AlternateKeyMask) ? pf::DragOperationCopy : pf::DragOperationMove;
}

bool FolderView::performDragOperation(pf::DraggingInfo& info) {
    // Passing this check guarantees a handler and a node under the pointer, which is why neither
    // is tested again below.
    if (draggingUpdated(info) == pf::DragOperationNone) return false;
    pf::Point p = convertPoint_fromView(info.draggingLocation, nullptr);
    auto node = nodeAtRow(rowAtPoint(p));
    bool taken = dropHandler_(draggedFolderPaths(info), node->getPath(), (info.modifierFlags & pf::AlternateKeyMask) != 0);
    // The target is listed again at once, without waiting for its watch, which a collapsed folder
    // does not have.
    if (taken) reloadNode(node);
    return taken;
}

void FolderView::mouseDown(pf::Event& e) {
    setActive(true);
    if (checkBoxMode_) {
        const pf::Point p = convertPoint_fromView(e.locationInWindow, nullptr);
        const long row = rowAtPoint(p);
        const pf::Rect box = checkBoxRectOfRow(row);
        // The box takes clicks 3 points beyond either side: from 20 to 34 it reacts at 17 up to,
        // but not including, 37. The row has already settled the vertical position. Such a click
        // toggles the mark and leaves the selection alone.
        if (auto node = nodeAtRow(row); node && p.x >= box.minX() - 3 && p.x < box.maxX() + 3) {
            setChecked(node->getPath(), !isChecked(node->getPath()));
            return;
        }
    }
    OutlineView::mouseDown(e);
}

void FolderView::keyDown(pf::Event& e) {
    if (e.keyCode == pf::KeyCode::Delete || e.keyCode == pf::KeyCode::ForwardDelete) return deleteSelected();
    if (e.modifierFlags & pf::CommandKeyMask) {
        if (e.charactersIgnoringModifiers == "x") return cut();
        if (e.charactersIgnoringModifiers == "c") return copy();
        if (e.charactersIgnoringModifiers == "v") return paste();
    }
    // With renaming switched off, Return goes on to the outline like any other key.
    if ((e.keyCode == pf::KeyCode::Return || e.keyCode == pf::KeyCode::Enter) && allowRename_) {
        beginRename();
        return;
    }
    OutlineView::keyDown(e);
}

FolderViewController::FolderViewController() : view_(std::make_shared<FolderView>(pf::Rect{0, 0, 220, 300})) {
    // Loading the roots also begins the observation of volumes, so the tree follows mounts from
    // here on.
    view_->loadRootNodes();
}
