/*
 * Shows the mounted volumes' folders as a tree of check boxes, keeps the boxes of parents and
 * children in step, and collects the files below ticked folders. The constructor makes one item
 * per volume, and an item reads its subfolders from disk when they are first asked for. A click
 * arrives through outlineView_setObjectValue_forTableColumn_byItem and goes to tick, which updates
 * the boxes and, if isAddButtonExist_ is off, searches the folder and tells the delegate. Check
 * states are 1 for ticked, 0 for clear and -1 for mixed. tick keeps the progress window's session
 * in session_, where folderLeafSearch polls it to stop early.
 */
#include "app/navigation/ZRFolderOutlineViewController.h"

#include "platform/Path.h"
#include "platform/FileManager.h"
#include "platform/NotificationCenter.h"
#include "platform/Workspace.h"
#include "platform/ui/Cell.h"
#include "sdk/core/ZRLocalize.h"
#include "sdk/imaging/ZRUtilsFileType.h"
#include "sdk/ui/ZRProgress2DlgController.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>

namespace {

// While this holds a value, volumePaths answers it instead of the workspace's list. An empty
// vector means no volumes at all; nullopt brings the real list back.
std::optional<std::vector<std::string>> gVolumesForTesting;

// stat follows symbolic links, so a link to a folder counts as a folder. A path that can't be
// examined counts as none.
bool isDirectory(const std::string& path) {
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}


std::vector<std::string> entriesOf(const std::string& folder) {
    std::vector<std::string> out;
    DIR* d = ::opendir(folder.c_str());
    if (!d) return out;
    while (dirent* e = ::readdir(d)) {
        std::string n = e->d_name;
        if (n != "." && n != "..") out.push_back(n);
    }
    ::closedir(d);
    // readdir promises no order. Sorting by bytes gives a steady one, with "Zoo" before "apple".
    std::sort(out.begin(), out.end());
    return out;
}

// The names a volume's root never shows: the platform's own and this system's.
const char* const kHiddenInRoot[] = {
    "Desktop DB", "Desktop DF", "Desktop Folder", "NAVMac800QSFile", "Network", "TheFindByContentFolder", "TheVolumeSettingsFolder",
    "Trash", "Volumes", "automount", "bin", "cores", "dev", "etc", "mach", "mach.sym", "mach_kernel", "private", "sbin", "tmp", "usr",
    "var", "home", "net",
    // Linux's own folders in the root.
    "boot", "lib", "lib32", "lib64", "libx32", "lost+found", "proc", "run", "snap", "srv", "sys", "opt", "root", "media", "mnt",
};

} // namespace

ZRFolderOutlineItem::ZRFolderOutlineItem(const std::string& path, ZRFolderOutlineItem* parent) : parent_(parent) {
    // An item without a parent has to be the root: fullPath would answer just "disk" for a
    // parentless "/media/disk".
    relativePath_ = path == "/" ? "/" : pf::FileManager::lastPathComponent(path);
}

std::string ZRFolderOutlineItem::fullPath() const {
    if (!parent_) return relativePath_;
    // Walks up through parent_ at each call, so all ancestors have to be alive still.
    return pf::path::join(parent_->fullPath(), relativePath_);
}

const std::vector<ZRFolderOutlineItemRef>& ZRFolderOutlineItem::children() {
    if (listed_) return children_;
    // Set before the checks, so the folder is read at most once, even if it is refused or can't be
    // opened. Folders made on disk afterwards don't appear in this item.
    listed_ = true;
    std::string path = fullPath();
    if (!isDirectory(path) || !isDisplay(path) || isApplication(path)) return children_;
    for (const auto& name : entriesOf(path)) {
        std::string child = pf::path::join(path, name);
        if (isDirectory(child) && isDisplay(child) && !isApplication(child)) children_.push_back(std::make_shared<ZRFolderOutlineItem>(child, this));
    }
    return children_;
}

ZRFolderOutlineItemRef ZRFolderOutlineItem::childAtIndex(long i) {
    auto& kids = children();
    return i >= 0 && i < long(kids.size()) ? kids[size_t(i)] : nullptr;
}

long ZRFolderOutlineItem::numberOfChildren() {
    auto& kids = children();
    // -1 marks a folder without subfolders. outlineView_isItemExpandable tests for it, and
    // outlineView_numberOfChildrenOfItem raises it back to 0 for the view. Asking for the number
    // lists the folder.
    return kids.empty() ? -1 : long(kids.size());
}

std::vector<std::string> ZRFolderOutlineItem::volumePaths() {
    if (gVolumesForTesting) return *gVolumesForTesting;
    return pf::Workspace::sharedWorkspace().mountedLocalVolumePaths();
}

void ZRFolderOutlineItem::setVolumePathsForTesting(std::optional<std::vector<std::string>> paths) { gVolumesForTesting = std::move(paths); }

long ZRFolderOutlineItem::numberOfVolume() { return long(volumePaths().size()); }

ZRFolderOutlineItemRef ZRFolderOutlineItem::volumeItem(long index) {
    auto paths = volumePaths();
    if (index < 0 || index >= long(paths.size())) return nullptr;
    const std::string& path = paths[size_t(index)];
    if (path == "/") return std::make_shared<ZRFolderOutlineItem>(path, nullptr);
    // A chain from the root down to the volume, so that the answered item's full path is the volume path.
    auto node = std::make_shared<ZRFolderOutlineItem>("/", nullptr);
    std::string sofar = "/";
    size_t pos = 1;
    // For "/media/disk" this makes items for "/", "media" and "disk" and answers the last. After a
    // trailing slash pos equals the size, and the component is empty; that and a doubled slash are
    // skipped below.
    while (pos <= path.size()) {
        size_t next = path.find('/', pos);
        std::string comp = path.substr(pos, next == std::string::npos ? std::string::npos : next - pos);
        if (!comp.empty()) {
            sofar = pf::path::join(sofar, comp);
            auto child = std::make_shared<ZRFolderOutlineItem>(sofar, node.get());
            // The child only points at its parent, so chain_ has to own it; otherwise the upper
            // items would be gone when this function returns. The chain's items never list the
            // child among their own children.
            child->chain_ = node;
            node = child;
        }
        if (next == std::string::npos) break;
        pos = next + 1;
    }
    return node;
}

// Goes downwards only. Callers follow it with setCheckToParent to bring the ancestors into line.
void ZRFolderOutlineItem::setCheckWithParentOrChild(long state) {
    check_ = state;
    setCheckToChildren(state);
}

void ZRFolderOutlineItem::setCheckToChildren(long state) {
    check_ = state;
    if (!listed_) return; // folders listed later follow their parent when shown
    for (auto& c : children_) c->setCheckToChildren(state);
}

void ZRFolderOutlineItem::setCheckToParent(long) {
    // Goes from the nearest ancestor up, because each state is worked out from direct children
    // that may just have changed. All 1 gives 1, all 0 gives 0, anything else -1, so a single
    // mixed child makes its parent mixed too. An ancestor with no listed children, such as one in
    // volumeItem's chain, gets 0. The argument plays no part.
    ZRFolderOutlineItem* p = parent_;
    while (p) {
        long state = 0;
        if (p->listed_ && !p->children_.empty()) {
            bool all = true, none = true;
            for (auto& c : p->children_) {
                if (c->check_ != 1) all = false;
                if (c->check_ != 0) none = false;
            }
            state = all ? 1 : none ? 0 : -1;
        }
        p->check_ = state;
        p = p->parent_;
    }
}

// Names with a leading dot are hidden everywhere, but the fixed list applies only directly inside
// a volume's root: "/usr" and "/Volumes/disk/tmp" are hidden, while "/data/usr" is shown as long
// as "/data" is no volume.
bool ZRFolderOutlineItem::isDisplay(const std::string& path) {
    std::string name = pf::FileManager::lastPathComponent(path);
    if (!name.empty() && name[0] == '.') return false;
    std::string parent = pf::FileManager::stringByDeletingLastPathComponent(path);
    std::string grand = pf::FileManager::stringByDeletingLastPathComponent(parent);
    bool inRoot = parent == "/" || grand == "/Network" || grand == "/Volumes";
    if (!inRoot) {
        // Finds volumes mounted in other places, such as "/media/disk".
        for (const auto& v : volumePaths())
            if (v != "/" && parent == v) inRoot = true;
    }
    if (!inRoot) return true;
    for (const char* hidden : kHiddenInRoot)
        if (name == hidden) return false;
    return true;
}

// The inner folder test also catches a bundle whose name lacks the extension. children and
// folderLeafSearch both treat such a folder as closed and don't go into it.
bool ZRFolderOutlineItem::isApplication(const std::string& path) {
    std::string ext = pf::FileManager::pathExtension(path);
    if (ext == "app" || ext == "APP") return true;
    return isDirectory(path + "/Contents/MacOS");
}

std::shared_ptr<ZRFolderOutlineViewController> ZRFolderOutlineViewController::folderOutlineViewWith_andIdentifier(pf::OutlineView* view, const std::string& id) {
    return std::make_shared<ZRFolderOutlineViewController>(view, id);
}

ZRFolderOutlineViewController::ZRFolderOutlineViewController(pf::OutlineView* view, const std::string&) : outView_(view) {
    // Each round reads the volume list again, so a volume that has gone in the meantime can give
    // null and is left out.
    for (long i = 0; i < ZRFolderOutlineItem::numberOfVolume(); ++i)
        if (auto v = ZRFolderOutlineItem::volumeItem(i)) volumes_.push_back(v);
    // While this is true, tick changes only the boxes; the files can still be fetched with
    // getSelectedObject.
    isAddButtonExist_ = true;
    if (!outView_) return;
    if (auto* column = outView_->tableColumnWithIdentifier(kOutlineColumn)) {
        auto cell = std::make_shared<pf::ButtonCell>(pf::ButtonCell::Kind::CheckBox);
        cell->setTitle("");
        cell->setEditable(true);
        column->setDataCell(cell);
    }
    outView_->setDataSource(this);
    outView_->setDelegate(this);
    expandItems();
}

ZRFolderOutlineViewController::~ZRFolderOutlineViewController() {
    // Lets go of the view only if this controller is still its data source, so a controller that
    // has taken the view over keeps its connection.
    if (outView_ && outView_->outlineDataSource() == this) {
        outView_->setDelegate(nullptr);
        outView_->setDataSource(nullptr);
    }
}

std::string ZRFolderOutlineViewController::getSelectedPath() const {
    if (!outView_ || outView_->selectedRow() < 0) return {};
    auto item = std::dynamic_pointer_cast<ZRFolderOutlineItem>(outView_->itemAtRow(outView_->selectedRow()));
    return item ? item->fullPath() : std::string();
}

long ZRFolderOutlineViewController::outlineView_numberOfChildrenOfItem(pf::OutlineView&, const pf::ObjectRef& item) {
    // A null item stands for the invisible top of the tree, whose children are the volumes.
    if (!item) return long(volumes_.size());
    auto i = std::dynamic_pointer_cast<ZRFolderOutlineItem>(item);
    return i ? std::max(0L, i->numberOfChildren()) : 0;
}

pf::ObjectRef ZRFolderOutlineViewController::outlineView_child_ofItem(pf::OutlineView&, long index, const pf::ObjectRef& item) {
    if (!item) return index >= 0 && index < long(volumes_.size()) ? volumes_[size_t(index)] : nullptr;
    auto i = std::dynamic_pointer_cast<ZRFolderOutlineItem>(item);
    return i ? i->childAtIndex(index) : nullptr;
}

bool ZRFolderOutlineViewController::outlineView_isItemExpandable(pf::OutlineView&, const pf::ObjectRef& item) {
    if (!item) return true;
    auto i = std::dynamic_pointer_cast<ZRFolderOutlineItem>(item);
    if (!i) return false;
    // An item listed after its parent was ticked missed setCheckToChildren, so it takes the tick
    // over here. Only a full tick is handed down this way.
    if (i->parent() && i->parent()->check() == 1) i->setCheck(1);
    return i->numberOfChildren() != -1;
}

pf::Value ZRFolderOutlineViewController::outlineView_objectValueForTableColumn_byItem(pf::OutlineView&, pf::TableColumn* column, const pf::ObjectRef& item) {
    auto i = std::dynamic_pointer_cast<ZRFolderOutlineItem>(item);
    if (!i) return pf::Value();
    // The rows share the column's cell, so its title has to be set for the item whose value is
    // being asked for.
    if (column)
        if (auto* cell = dynamic_cast<pf::ButtonCell*>(column->dataCell().get())) cell->setTitle(pf::FileManager::displayNameAtPath(i->fullPath()));
    return pf::Value(i->check());
}

void ZRFolderOutlineViewController::outlineView_setObjectValue_forTableColumn_byItem(pf::OutlineView&, const pf::Value& v, pf::TableColumn*, const pf::ObjectRef& item) {
    auto i = std::dynamic_pointer_cast<ZRFolderOutlineItem>(item);
    if (!i) return;
    long state = long(v.integerValue());
    if (state == -1) state = 1; // a click on a mixed box checks it
    tick(*i, state);
}

void ZRFolderOutlineViewController::tick(ZRFolderOutlineItem& item, long state) {
    // Read before the boxes change, because the delegate hears of a removal only when a full tick
    // is cleared. Going from mixed to clear reports nothing.
    long before = item.check();
    item.setCheckWithParentOrChild(state);
    item.setCheckToParent(state);
    if (outView_ && !volumes_.empty()) outView_->reloadItem_reloadChildren(volumes_.front(), true);
    if (!delegate_ || isAddButtonExist_) return;
    std::shared_ptr<ZRProgress2DlgController> progress;
    // Only ticking opens the progress window and can be cancelled; clearing a tick searches
    // without a session of its own.
    if (state == 1) {
        progress = std::make_shared<ZRProgress2DlgController>();
        auto* loc = ZRLocalize::getLocalizeObject();
        progress->setWindowTitle(loc ? loc->getLocalizedString("IDGZ_FIND_PROGRESS") : "");
        progress->setMessage2(loc ? loc->getLocalizedString("IDGM_ZR5_FIND_BACKUPDATA") : "");
        progress->setIndeterminate(true);
        session_ = progress->showProgressWithCancel();
    }
    // The session has to be in place by now, as the search polls it. A cancelled search returns
    // what it has found so far, and that part goes to the delegate like a full result.
    pf::Array files = folderLeafSearch(item.fullPath());
    // The session handle as 8 bytes (all zero without a session).
    std::uint64_t handle = reinterpret_cast<std::uintptr_t>(session_.get());
    pf::Data bytes(8);
    std::memcpy(bytes.data(), &handle, 8);
    pf::NotificationCenter::defaultCenter().postNotificationName_object_userInfo(kProgressSessionNotification, this,
                                                                              pf::Dictionary{{kProgressSessionKey, pf::Value(bytes)}});
    if (state == 1) {
        // The files go in as one element, an array within an array, the same shape that
        // getSelectedObject appends.
        delegate_->doAddBackupItems(pf::Array{pf::Value(files)});
        pf::NotificationCenter::defaultCenter().postNotificationName_object(kGetPathsNotification, this);
    } else if (before == 1 && state == 0) {
        delegate_->doRemoveBackupItems(pf::Array{pf::Value(files)});
    }
    if (progress) {
        progress->CloseProgress();
        // Later searches would otherwise go on polling a session whose window is closed.
        session_.reset();
    }
}

pf::Array ZRFolderOutlineViewController::folderLeafSearch(const std::string& folder) {
    pf::Array out;
    // Tested again for each subfolder through the recursion, so hidden folders and bundles are
    // left out at every depth.
    if (!ZRFolderOutlineItem::isDisplay(folder) || ZRFolderOutlineItem::isApplication(folder) || folder == "/System") return out;
    for (const auto& name : entriesOf(folder)) {
        // Gives the modal session a turn before each entry, which lets the window react during a
        // long search. Any answer but continue ends this level with its partial list, and the
        // levels above ask again at their own next entry.
        if (session_ && pf::runModalSession(session_) != pf::kModalResponseContinue) return out;
        std::string path = pf::path::join(folder, name);
        if (isDirectory(path)) {
            for (auto& v : folderLeafSearch(path)) out.push_back(v);
        } else if (isValidFileAtPath(path)) {
            out.push_back(pf::Value(pf::Dictionary{{"fullPath", pf::Value(path)}}));
        }
    }
    return out;
}

bool ZRFolderOutlineViewController::isValidFileAtPath(const std::string& path) { return ZRUtilsGetFileType(path) != kZRFileTypeUnknown; }

// A ticked folder stands for everything below it, so only the topmost ticked folders are listed.
// If "/a" is mixed, "/a/b" ticked and "/a/c" clear, the result is just "/a/b".
std::vector<std::string> ZRFolderOutlineViewController::getCheckedArrayAtVolume(ZRFolderOutlineItem& volume) {
    std::vector<std::string> out;
    if (volume.check() == 1)
        out.push_back(volume.fullPath());
    else if (volume.check() == -1)
        getSelectedObjectLeaf_withInArray(out, volume);
    return out;
}

void ZRFolderOutlineViewController::getSelectedObjectLeaf_withInArray(std::vector<std::string>& into, ZRFolderOutlineItem& item) {
    // Asked first because children() would otherwise read the folder from disk.
    if (!item.isListed()) return;
    for (auto& c : item.children()) {
        if (c->check() == 1)
            into.push_back(c->fullPath());
        else if (c->check() == -1)
            getSelectedObjectLeaf_withInArray(into, *c);
    }
}

// Appends exactly one element to into, even when no files are found, and answers the last path
// component of the first ticked folder, or "" when nothing is ticked.
std::string ZRFolderOutlineViewController::getSelectedObject(pf::Array& into) {
    std::vector<std::string> checked;
    for (auto& v : volumes_)
        for (auto& p : getCheckedArrayAtVolume(*v)) checked.push_back(p);
    pf::Array files;
    for (const auto& p : checked)
        for (auto& f : folderLeafSearch(p)) files.push_back(f);
    into.push_back(pf::Value(files));
    return checked.empty() ? std::string() : pf::FileManager::lastPathComponent(checked.front());
}

void ZRFolderOutlineViewController::uncheckAll() {
    for (auto& v : volumes_) {
        v->setCheckWithParentOrChild(0);
        // Volumes below the root have a chain of items above them, which is cleared here as well.
        // The delegate isn't told.
        v->setCheckToParent(0);
        if (outView_) outView_->reloadItem_reloadChildren(v, true);
    }
}

void ZRFolderOutlineViewController::expandItems() {
    // Only the first volume is opened. The width is measured afterwards, as expanding brings in
    // new rows that may be wider.
    if (outView_ && !volumes_.empty()) outView_->expandItem(volumes_.front());
    updateFolderViewWidth();
}

double ZRFolderOutlineViewController::maxWidthOutlineView() {
    double widest = 0;
    if (outView_) {
        pf::Font font = pf::Font::systemFontOfSize(0);
        // Ends at the first row that has no folder item, which is also how it finds the end of the
        // list. A name 100 wide at level 2 with an indentation of 16 needs 100 + 35 + 12 + 32 =
        // 179.
        for (long r = 0; auto item = std::dynamic_pointer_cast<ZRFolderOutlineItem>(outView_->itemAtRow(r)); ++r) {
            double w = font.widthOfString(pf::FileManager::displayNameAtPath(item->fullPath())) + 35 + 12 + outView_->levelForRow(r) * outView_->indentationPerLevel();
            widest = std::max(widest, w);
        }
    }
    currentColumnWidth_ = widest;
    return widest;
}

void ZRFolderOutlineViewController::updateFolderViewWidth() {
    double w = maxWidthOutlineView();
    // A width of 0 means that no row was measured, and the column then keeps the width it has.
    if (!outView_ || w <= 0) return;
    if (auto* column = outView_->tableColumnWithIdentifier(kOutlineColumn)) column->setWidth(w);
}
