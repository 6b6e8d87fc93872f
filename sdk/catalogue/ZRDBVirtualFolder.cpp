/*
 * Keeps named sets of paths in memory and mirrors them in the virtual_folder_paths table, one row
 * per folder and path. Public operations that touch the set take the folder's mutex and call
 * loadIfNeeded before anything else; the private helpers expect both to be done already. Edits
 * come down to a set of added and a set of removed paths, which change hands to store and then
 * applies to memory. While changes are held back, only memory and the two pending sets move, and
 * the last restrainCreateDBOff stores the net difference.
 */
#include "sdk/catalogue/ZRDBVirtualFolder.h"

#include "sdk/catalogue/TevDB4Store.h"
#include "sdk/catalogue/TevDB4Statements.h"
#include "sdk/catalogue/ZRDBDeadPaths.h"

#include <sqlite3.h>

#include <algorithm>

namespace {

// Search and append happen under one lock, so two threads asking for the same name cannot make two
// folders. The temporary flag counts only on the call that makes the folder.
std::shared_ptr<ZRDBVirtualFolder> folderNamed(const char* name, bool temporary)
{
    static std::mutex m;
    static std::vector<std::shared_ptr<ZRDBVirtualFolder>> folders;
    std::lock_guard lock(m);
    for (auto& f : folders)
        if (f->name() == name)
            return f;
    folders.push_back(std::make_shared<ZRDBVirtualFolder>(name, temporary));
    return folders.back();
}

// The character after the prefix must be a slash: "/a/bc" is not below "/a/b". Expects dir without
// a trailing slash.
bool below(const std::string& path, const std::string& dir)
{
    return path == dir || (path.size() > dir.size() && path.compare(0, dir.size(), dir) == 0 && path[dir.size()] == '/');
}

} // namespace

// The name is also the key of the folder's rows in the catalogue, so changing it would cut the
// folder off from its stored paths.
std::shared_ptr<ZRDBVirtualFolder> ZRDBVirtualFolder::selectionA() { return folderNamed("selectionA", true); }
std::shared_ptr<ZRDBVirtualFolder> ZRDBVirtualFolder::selectionB() { return folderNamed("selectionB", true); }
std::shared_ptr<ZRDBVirtualFolder> ZRDBVirtualFolder::lastSearchResult() { return folderNamed("lastSearchResult", true); }
std::shared_ptr<ZRDBVirtualFolder> ZRDBVirtualFolder::lastImport() { return folderNamed("lastImport", false); }
std::shared_ptr<ZRDBVirtualFolder> ZRDBVirtualFolder::favorite() { return folderNamed("favorite", false); }
std::shared_ptr<ZRDBVirtualFolder> ZRDBVirtualFolder::captureImported() { return folderNamed("captureImported", false); }

std::vector<std::shared_ptr<ZRDBVirtualFolder>> ZRDBVirtualFolder::allVirtualFolders()
{
    return {selectionA(), selectionB(), lastSearchResult(), lastImport(), favorite(), captureImported()};
}

void ZRDBVirtualFolder::removeTemporaryFiles()
{
    // Folders not used in this run are made here and loaded by removeAllPaths, so rows left from
    // an earlier run go too.
    for (auto& f : allVirtualFolders())
        if (f->isTemporary())
            f->removeAllPaths();
}

void ZRDBVirtualFolder::loadIfNeeded()
{
    auto st = TevDB4Store::shared();
    // The weak reference does not keep a closed store alive, and once that store is gone it locks
    // to null, so a new store at the same address is not taken for the old one.
    if (loaded_ && loadedFrom_.lock() == st)
        return;
    // The pending sets and the depth describe changes against the previous store's contents, so
    // they are reset together with the paths.
    paths_.clear();
    pendingAdded_.clear();
    pendingRemoved_.clear();
    restrainDepth_ = 0;
    loaded_ = true;
    loadedFrom_ = st;
    if (!st)
        return;
    st->read([&](TevDB4Connection& c) -> TevDB4Result {
        TevDB4Statement q = c.prepare("SELECT path FROM virtual_folder_paths WHERE folder = ?1");
        q.bind(1, name_);
        while (q.step() == SQLITE_ROW)
            paths_.insert(q.text(0));
        return kTevDB4_OK;
    });
}

bool ZRDBVirtualFolder::store(const std::set<std::string>& added, const std::set<std::string>& removed)
{
    auto st = TevDB4Store::shared();
    if (!st)
        return TevDB4Fail(kTevDB4_ErrNotInitialized, "the catalogue library is not initialised") == kTevDB4_OK;
    return st->writeNow([&](TevDB4Connection& c) -> TevDB4Result {
        // A statement a chunk of paths.
        const std::vector<std::string> gone(removed.begin(), removed.end());
        // Each round takes at most the row limit and the last one the remainder: with a limit of
        // 100, 250 paths would go as 100, 100 and 50.
        for (std::size_t from = 0; from < gone.size(); from += kTevDB4RowsAStatement) {
            const std::size_t n = std::min(kTevDB4RowsAStatement, gone.size() - from);
            TevDB4Statement d = c.prepareOnce("DELETE FROM virtual_folder_paths WHERE folder = ?1 AND path IN ("
                                          + TevDB4Placeholders(n) + ")");
            d.bind(1, name_);
            for (std::size_t k = 0; k < n; ++k)
                d.bind(int(k + 2), gone[from + k]);
            if (const TevDB4Result r = TevDB4StepDone(d, c, "cannot change the virtual folder"); r != kTevDB4_OK)
                return r;
        }
        const std::vector<std::string> come(added.begin(), added.end());
        for (std::size_t from = 0; from < come.size(); from += kTevDB4RowsAStatement) {
            const std::size_t n = std::min(kTevDB4RowsAStatement, come.size() - from);
            std::string values;
            // ?1 is the folder in every row, and a bare ? takes the next free number. Two rows
            // give "(?1, ?), (?1, ?)", whose paths are parameters 2 and 3, hence k + 2 below.
            for (std::size_t k = 0; k < n; ++k)
                values += k ? ", (?1, ?)" : "(?1, ?)";
            TevDB4Statement i = c.prepareOnce("INSERT OR IGNORE INTO virtual_folder_paths (folder, path) VALUES " + values);
            i.bind(1, name_);
            for (std::size_t k = 0; k < n; ++k)
                i.bind(int(k + 2), come[from + k]);
            if (const TevDB4Result r = TevDB4StepDone(i, c, "cannot change the virtual folder"); r != kTevDB4_OK)
                return r;
        }
        return kTevDB4_OK;
    }) == kTevDB4_OK;
}

// Makes `next` the folder's contents.
bool ZRDBVirtualFolder::apply(const std::set<std::string>& next)
{
    // With paths_ {a, b} and next {b, c}, added is {c} and removed is {a}; b is not written again.
    // set_difference needs sorted input, which std::set gives.
    std::set<std::string> added, removed;
    std::set_difference(next.begin(), next.end(), paths_.begin(), paths_.end(), std::inserter(added, added.end()));
    std::set_difference(paths_.begin(), paths_.end(), next.begin(), next.end(), std::inserter(removed, removed.end()));
    return change(added, removed);
}

// Adds paths known to be new and removes paths known to be there, in place (a
// single add or remove costs O(log n)): written at once, or noted against what
// the catalogue holds while changes are held back.
bool ZRDBVirtualFolder::change(const std::set<std::string>& added, const std::set<std::string>& removed)
{
    if (added.empty() && removed.empty())
        return true;
    // The write comes before memory is touched, so a refused change needs no undoing here.
    if (restrainDepth_ == 0 && !store(added, removed))
        return false;
    for (const auto& p : removed) {
        paths_.erase(p);
        // Removing a path that was added during the same hold cancels the addition instead of
        // noting a removal. The pending sets thus stay disjoint and hold only the net difference.
        if (restrainDepth_ > 0 && pendingAdded_.erase(p) == 0)
            pendingRemoved_.insert(p);
    }
    for (const auto& p : added) {
        paths_.insert(p);
        if (restrainDepth_ > 0 && pendingRemoved_.erase(p) == 0)
            pendingAdded_.insert(p);
    }
    return true;
}

bool ZRDBVirtualFolder::containsPath(const std::string& path)
{
    std::lock_guard lock(mutex_);
    loadIfNeeded();
    return paths_.count(path) != 0;
}

bool ZRDBVirtualFolder::addPath(const std::string& path)
{
    if (path.empty())
        return false;
    std::lock_guard lock(mutex_);
    loadIfNeeded();
    // Keeps the rule of change that added paths are new, and saves a write.
    if (paths_.count(path))
        return true;
    return change({path}, {});
}

bool ZRDBVirtualFolder::removePath(const std::string& path)
{
    return removePathsInArray({path});
}

bool ZRDBVirtualFolder::removePathsInArray(const std::vector<std::string>& paths)
{
    std::lock_guard lock(mutex_);
    loadIfNeeded();
    // Unknown paths are passed over and duplicates collapse in the set; if nothing is left, change
    // answers true without writing.
    std::set<std::string> removed;
    for (const auto& p : paths)
        if (paths_.count(p))
            removed.insert(p);
    return change({}, removed);
}

bool ZRDBVirtualFolder::removeAllPaths()
{
    std::lock_guard lock(mutex_);
    loadIfNeeded();
    return apply(std::set<std::string>());
}

bool ZRDBVirtualFolder::isEmpty()
{
    std::lock_guard lock(mutex_);
    loadIfNeeded();
    return paths_.empty();
}

std::size_t ZRDBVirtualFolder::count()
{
    std::lock_guard lock(mutex_);
    loadIfNeeded();
    return paths_.size();
}

std::vector<std::string> ZRDBVirtualFolder::allPaths()
{
    std::lock_guard lock(mutex_);
    loadIfNeeded();
    return {paths_.begin(), paths_.end()};
}

bool ZRDBVirtualFolder::replaceDirPathFrom_to(const std::string& from, const std::string& to)
{
    if (from.empty() || to.empty())
        return false;
    std::lock_guard lock(mutex_);
    loadIfNeeded();
    std::set<std::string> next;
    // With from "/a/b" and to "/x", "/a/b/c.jpg" becomes "/x/c.jpg" while "/a/bc.jpg" stays. Paths
    // that become equal merge into one.
    for (const auto& p : paths_)
        next.insert(below(p, from) ? to + p.substr(from.size()) : p);
    return apply(next);
}

std::vector<std::string> ZRDBVirtualFolder::deadLinkFiles()
{
    // Takes no lock itself: allPaths locks the mutex, which is not recursive, and returns a copy,
    // so the folder is not blocked while the files are checked.
    return ZRDBDeadPaths(allPaths());
}

void ZRDBVirtualFolder::restrainCreateDBOn()
{
    std::lock_guard lock(mutex_);
    // Loading must come before the increment, because a reload sets the depth back to 0.
    loadIfNeeded();
    ++restrainDepth_;
}

bool ZRDBVirtualFolder::restrainCreateDBOff()
{
    std::lock_guard lock(mutex_);
    loadIfNeeded();
    // An unmatched call changes nothing, and an inner one only lowers the depth: from 2 to 1 it
    // answers true with the changes still pending.
    if (restrainDepth_ == 0 || --restrainDepth_ > 0)
        return true;
    const bool stored = (pendingAdded_.empty() && pendingRemoved_.empty()) || store(pendingAdded_, pendingRemoved_);
    // Undoes the net difference: stored {a, b} with c added and a removed stands as {b, c} in
    // memory, and goes back to {a, b}.
    if (!stored) {
        // The folder stays as the catalogue holds it.
        for (const auto& p : pendingAdded_)
            paths_.erase(p);
        paths_.insert(pendingRemoved_.begin(), pendingRemoved_.end());
    }
    pendingAdded_.clear();
    pendingRemoved_.clear();
    return stored;
}
