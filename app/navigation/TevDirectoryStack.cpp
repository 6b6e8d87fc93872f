/*
 * Keeps the browse history as two lists of shared entries and moves entries between the ends of
 * those lists on each step back or forward. A folder entry stores a path with the folder's device,
 * inode and birth time. Asking for its path checks the stored place first, then searches below the
 * old parents, and writes a found path back into the entry. Move notices rewrite stored paths in
 * both lists without a search. The stack registers its observers when built and removes them when
 * destroyed.
 */
#include "app/navigation/TevDirectoryStack.h"

#include "platform/FileManager.h"
#include "sdk/folderview/FolderView.h"
#include "platform/UserDefaults.h"
#include "sdk/catalogue/TevDatabase.h"
#include "sdk/core/ZRLocalize.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>

namespace {

constexpr const char* kWillTerminateNotification = "NSApplicationWillTerminateNotification";
// The look-up by inode walks at most this deep below an old parent, and this many folders in all.
constexpr int kSearchDepth = 3;
constexpr int kSearchBudget = 4000;

// Uses stat, so a link to a folder yields the identity of its target. On failure the outputs stay
// as they were, which referenceWithPath relies on to leave the inode at 0.
bool statFolder(const std::string& path, std::uint64_t& dev, std::uint64_t& ino) {
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    dev = std::uint64_t(st.st_dev);
    ino = std::uint64_t(st.st_ino);
    return true;
}

// A found inode may be a reused one: it counts only when the folder kept its name
// (moved) or its parent folder (renamed), and was born when the reference was made.
struct Wanted {
    std::uint64_t dev, ino;
    std::int64_t birth;
    std::string name, parent;
};

// Answers nanoseconds since the epoch, or 0 for unknown: 2 s and 5 ns give 2000000005. The mask is
// tested because statx can succeed on a file system that records no birth time.
std::int64_t birthTime(const std::string& path) {
    struct statx sx{};
    if (::statx(AT_FDCWD, path.c_str(), 0, STATX_BTIME, &sx) != 0 || !(sx.stx_mask & STATX_BTIME)) return 0;
    return std::int64_t(sx.stx_btime.tv_sec) * 1000000000 + sx.stx_btime.tv_nsec;
}

// For an old path /a/x, /b/x passes by name and /a/y by parent, while /b/y fails both. A birth
// time unknown on either side does not reject the hit.
bool isWanted(const std::string& hit, const Wanted& w) {
    if (pf::FileManager::lastPathComponent(hit) != w.name && pf::FileManager::stringByDeletingLastPathComponent(hit) != w.parent) return false;
    std::int64_t b = w.birth ? birthTime(hit) : 0;
    return !w.birth || !b || b == w.birth;
}

// Compares all subfolders of one folder before it descends into them. With depth 3 it opens the
// start folder and three levels below, so candidates lie up to four levels down. The budget is a
// reference, shared by the whole recursion and by the later calls from resolvedPath.
std::string findByInode(const std::string& folder, const Wanted& w, int depth, int& budget, const std::string& skip) {
    const std::uint64_t dev = w.dev, ino = w.ino;
    if (depth < 0 || budget <= 0) return {};
    DIR* d = ::opendir(folder.c_str());
    if (!d) return {};
    std::vector<std::string> subfolders;
    while (dirent* e = ::readdir(d)) {
        std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        std::string child = folder == "/" ? "/" + name : folder + "/" + name;
        struct stat st{};
        // lstat leaves links unfollowed, so a link to a folder is passed over and cannot lead the
        // walk into a loop.
        if (::lstat(child.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;
        // Only folders use up the budget, plain files cost nothing. The folder that takes the last
        // unit is not compared any more.
        if (--budget <= 0) break;
        if (std::uint64_t(st.st_dev) != dev) continue; // another volume
        if (std::uint64_t(st.st_ino) == ino && isWanted(child, w)) {
            ::closedir(d);
            return child;
        }
        // The skipped folder was compared just above but is not entered, because the previous,
        // nearer search started there.
        if (child != skip) subfolders.push_back(child);
    }
    ::closedir(d);
    // Runs after closedir, so the recursion holds one directory handle open at a time, however
    // deep it goes.
    for (const auto& s : subfolders) {
        std::string hit = findByInode(s, w, depth - 1, budget, skip);
        if (!hit.empty()) return hit;
    }
    return {};
}

bool isSameOrBelow(const std::string& path, const std::string& folder) { return FolderNode::isPathSameOrBelow(path, folder); }

} // namespace

TevFileReference TevFileReference::referenceWithPath(const std::string& path) {
    TevFileReference ref;
    ref.path = path;
    if (statFolder(path, ref.device, ref.inode)) ref.birth = birthTime(path);
    return ref;
}

std::string TevFileReference::resolvedPath() const {
    if (!isValid()) return {};
    std::uint64_t dev = 0, ino = 0;
    Wanted w{device, inode, birth, pf::FileManager::lastPathComponent(path), pf::FileManager::stringByDeletingLastPathComponent(path)};
    // At the stored path the name matches by itself, so isWanted decides by birth time here: a
    // folder deleted and made again under the same inode is refused.
    if (statFolder(path, dev, ino) && dev == device && ino == inode && isWanted(path, w)) return path;
    // Nearest old parent first; the parent folder's own tree is searched before its parents'.
    int budget = kSearchBudget;
    std::string searched;
    std::string parent = pf::FileManager::stringByDeletingLastPathComponent(path);
    // For /v/a/b/c this searches below /v/a/b, /v/a and /v in turn. A parent that is gone or on
    // another device is passed over, and the climb goes on.
    for (int level = 0; level < 3 && !parent.empty(); ++level) {
        std::uint64_t pdev = 0, pino = 0;
        if (statFolder(parent, pdev, pino) && pdev == device) {
            std::string hit = findByInode(parent, w, kSearchDepth, budget, searched);
            if (!hit.empty()) return hit;
        }
        if (parent == "/") break;
        searched = parent;
        parent = pf::FileManager::stringByDeletingLastPathComponent(parent);
    }
    return {};
}

// This getter can change the entry and can walk the disk. Storing the found path in the reference
// too makes the next look-up start from the new place, with the new name and parent as its
// criteria.
std::string TevDirectoryStackItem::directoryPath() {
    if (ref_) {
        std::string now = ref_->resolvedPath();
        if (!now.empty() && now != path_) {
            path_ = now;
            ref_->path = now;
        }
    }
    return path_;
}

void TevDirectoryStackItem::setDirectoryPath(const std::string& path) {
    // Setting the same path again keeps the existing reference, and with it the identity of the
    // folder first recorded.
    if (hasPath_ && path == path_) return;
    path_ = path;
    hasPath_ = !path.empty();
    ref_ = path.empty() ? nullptr : std::make_shared<TevFileReference>(TevFileReference::referenceWithPath(path));
}

std::string TevDirectoryStackItem::itemName() {
    auto* loc = ZRLocalize::getLocalizeObject();
    // Without a localiser the text id itself is shown.
    auto text = [&](const char* id) { return loc ? loc->getLocalizedString(id) : std::string(id); };
    switch (itemType_) {
    case kTevDirectoryStackItemFolder: {
        std::string name = pf::FileManager::displayNameAtPath(directoryPath());
        if (isUnavailable() && loc) name += " " + loc->getLocalizedString("IDGZ_NAV_HISTORY_UNAVAILABLE");
        return name;
    }
    case kTevDirectoryStackItemLastSearchResult: return text("IDGZ_KV2_FIND_RESULT");
    case kTevDirectoryStackItemSelectionA: return text("IDGZ_KV2_SELECTION_A");
    case kTevDirectoryStackItemSelectionB: return text("IDGZ_KV2_SELECTION_B");
    case kTevDirectoryStackItemLastImport: return text("IDGZ_KL2_LAST_IMPORT_FILES");
    default: return {};
    }
}

bool TevDirectoryStackItem::isUnavailable() {
    if (itemType_ != kTevDirectoryStackItemFolder) return false;
    return !pf::FileManager::defaultManager().isDirectoryAtPath(directoryPath());
}

// Virtual folders match by type alone. Folders match by canonical path, so two spellings of one
// place count as the same; the cast is needed because directoryPath may update the entry.
bool TevDirectoryStackItem::isSameTarget(const TevDirectoryStackItem* other) {
    if (!other || other->itemType_ != itemType_) return false;
    if (itemType_ != kTevDirectoryStackItemFolder) return true;
    auto* o = const_cast<TevDirectoryStackItem*>(other);
    return pf::FileManager::canonicalPath(directoryPath()) == pf::FileManager::canonicalPath(o->directoryPath());
}

void TevDirectoryStackItem::folderMovedFrom_to(const std::string& from, const std::string& to) {
    if (itemType_ != kTevDirectoryStackItemFolder || from.empty() || !isSameOrBelow(path_, from)) return;
    // With from /a/b and to /c/d, /a/b/x becomes /c/d/x. The stored path is used rather than
    // directoryPath, since the notice speaks of the old place; device and inode stay valid through
    // a move.
    std::string next = to + path_.substr(from.size());
    path_ = next;
    if (ref_) ref_->path = next;
}

std::shared_ptr<TevDirectoryStack> TevDirectoryStack::sharedStack() {
    static std::shared_ptr<TevDirectoryStack> shared;
    if (!shared) shared = std::make_shared<TevDirectoryStack>();
    return shared;
}

TevDirectoryStack::TevDirectoryStack() {
    auto& center = pf::NotificationCenter::defaultCenter();
    quitToken_ = center.addObserverForName_object_usingBlock(kWillTerminateNotification, nullptr, [this](const pf::Notification& n) { callRelease(n); });
    // Serves both notices, which may name their paths srcPath and dstPath or src and dst. A notice
    // with neither complete pair is ignored.
    auto follow = [this](const pf::Notification& n) {
        auto src = n.userInfo().find("srcPath");
        auto dst = n.userInfo().find("dstPath");
        if (src == n.userInfo().end() || dst == n.userInfo().end()) {
            src = n.userInfo().find("src");
            dst = n.userInfo().find("dst");
        }
        if (src == n.userInfo().end() || dst == n.userInfo().end()) return;
        for (auto* list : {&back_, &forward_})
            for (auto& item : *list) item->folderMovedFrom_to(src->second.stringValue(), dst->second.stringValue());
    };
    moveToken_ = center.addObserverForName_object_usingBlock(kFolderMovedNotification, nullptr, follow);
    dbMoveToken_ = center.addObserverForName_object_usingBlock(TevDatabase::kFileMovedNotification, nullptr, follow);
}

// The observer blocks hold a raw pointer to this object, so they must be gone before it is.
TevDirectoryStack::~TevDirectoryStack() {
    auto& center = pf::NotificationCenter::defaultCenter();
    center.removeObserver(quitToken_);
    center.removeObserver(moveToken_);
    center.removeObserver(dbMoveToken_);
}

void TevDirectoryStack::callRelease(const pf::Notification&) {
    auto& defaults = pf::UserDefaults::standardUserDefaults();
    if (auto current = currentItem())
        defaults.setInteger_forKey(current->itemType(), kOpenDirectoryTypeKey);
    else
        defaults.removeObjectForKey(kOpenDirectoryTypeKey);
}

void TevDirectoryStack::addItem(const TevDirectoryStackItemRef& item) {
    if (!enabled_ || !item) return;
    // Returns before the forward list is cleared, so opening the current folder again keeps the
    // way forward.
    if (auto current = currentItem(); current && item->isSameTarget(current.get())) return;
    forward_.clear();
    back_.push_back(item);
    // The 21st entry pushes out the oldest, at the front.
    if (back_.size() > kMaxBackItems) back_.erase(back_.begin());
}

void TevDirectoryStack::clear() {
    back_.clear();
    forward_.clear();
}

TevDirectoryStackItemRef TevDirectoryStack::currentItem() const { return back_.empty() ? nullptr : back_.back(); }

// With one entry left this would leave no current entry, which is why canGoBack asks for two.
void TevDirectoryStack::goBack() {
    if (back_.empty()) return;
    forward_.push_back(back_.back());
    back_.pop_back();
}

void TevDirectoryStack::goForward() {
    if (forward_.empty()) return;
    back_.push_back(forward_.back());
    forward_.pop_back();
}

// Finds the entry by pointer, not by target, and steps one at a time so the order is kept. With
// back A, B and forward D, C, selecting D gives back A, B, C, D.
bool TevDirectoryStack::selectItem(const TevDirectoryStackItem* item) {
    auto in = [item](const std::vector<TevDirectoryStackItemRef>& list) {
        return std::any_of(list.begin(), list.end(), [item](const auto& e) { return e.get() == item; });
    };
    if (!item) return false;
    if (in(forward_)) {
        while (currentItem().get() != item && canGoForward()) goForward();
        return true;
    }
    if (in(back_)) {
        while (currentItem().get() != item && canGoBack()) goBack();
        return true;
    }
    return false;
}
