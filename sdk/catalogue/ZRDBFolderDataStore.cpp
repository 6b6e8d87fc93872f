/*
 * Keeps records of the files of browsed folders, with one property-list file per folder in a tree
 * below the catalogue root that mirrors the folders' own paths. ZRDBFolderDataStore turns a folder
 * into its database path and hands out one shared object per path, loaded on first request.
 * Changes stay in memory until saveIfChanged writes them. Each record carries the size and
 * modification time of its file, by which upgradeCache later finds those that no longer fit. The
 * store and each data object have a mutex of their own.
 */
#include "sdk/catalogue/ZRDBFolderDataStore.h"

#include "platform/Path.h"
#include "platform/FileBeneath.h"
#include "platform/PropertyList.h"
#include "sdk/catalogue/TevCataloguePath.h"

#include <filesystem>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

std::optional<std::string> cleanAbsolute(const std::string& path) { return TevCataloguePath(path); }

// Gives the modification time in nanoseconds, so that two changes within one second can differ: 12
// s and 5 ns become 12000000005. On failure both outputs are left as they were.
bool statFile(const std::string& path, std::int64_t& size, std::int64_t& modified)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return false;
    size = std::int64_t(st.st_size);
    modified = std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return true;
}

} // namespace

std::optional<pf::Value> ZRDBFolderSharedData::cacheForFile(const std::string& path) const
{
    std::lock_guard lock(mutex_);
    // Only the file name is the key, so the caller must ask the data object of the file's own
    // folder. The record is returned without a look at the disk; stale ones go in dropStale.
    auto it = entries_.find(pf::path::lastComponent(path));
    if (it == entries_.end())
        return std::nullopt;
    return it->second.record;
}

bool ZRDBFolderSharedData::setCache_forFile(const pf::Value& record, const std::string& path)
{
    // load accepts only dictionaries as records, so anything else would be lost at the next start.
    if (!record.isDictionary())
        return false;
    Entry e;
    e.record = record;
    // The disk is read before the lock is taken. For a file that cannot be read the call fails and
    // an earlier record stays in place.
    if (!statFile(path, e.size, e.modified))
        return false;
    std::lock_guard lock(mutex_);
    entries_[pf::path::lastComponent(path)] = std::move(e);
    changed_ = true;
    return true;
}

void ZRDBFolderSharedData::removeCacheForFile(const std::string& path)
{
    std::lock_guard lock(mutex_);
    // Removing a name that is not there does not mark the data as changed, which spares a needless
    // write.
    if (entries_.erase(pf::path::lastComponent(path)))
        changed_ = true;
}

bool ZRDBFolderSharedData::isChanged() const
{
    std::lock_guard lock(mutex_);
    return changed_;
}

std::size_t ZRDBFolderSharedData::count() const
{
    std::lock_guard lock(mutex_);
    return entries_.size();
}

bool ZRDBFolderSharedData::load()
{
    // Without a store folder, the file's own folder is the limit for reading and writing.
    const std::string folder = storeFolder_.empty() ? pf::path::parent(dbPath_, ".") : storeFolder_;
    auto bytes = pf::readRegularFileBelow(folder, dbPath_, pf::PropertyList::kMaxFileSize);
    if (!bytes)
        return false;
    auto v = pf::PropertyList::read(*bytes);
    if (!v || !v->isDictionary())
        return false;
    std::lock_guard lock(mutex_);
    for (const auto& [name, item] : v->dictionaryValue()) {
        // An entry that lacks a part or has one of the wrong type is skipped alone; the others are
        // still loaded.
        if (!item["record"].isDictionary() || !item["size"].isInteger() || !item["modified"].isInteger())
            continue;
        // Loading does not set changed_, since these entries already match the file.
        entries_[name] = Entry {item["record"], item["size"].integerValue(), item["modified"].integerValue()};
    }
    return true;
}

pf::Status ZRDBFolderSharedData::save()
{
    // The entries are copied under the lock, and the encoding and writing work on the copy, so
    // readers are not held up by the disk.
    pf::Dictionary out;
    {
        std::lock_guard lock(mutex_);
        if (!changed_)
            return {};
        for (const auto& [name, e] : entries_)
            out[name] = pf::Dictionary {{"record", e.record}, {"size", e.size}, {"modified", e.modified}};
    }
    auto bytes = pf::PropertyList::write(pf::Value(std::move(out)), pf::PropertyListFormat::Binary);
    if (!bytes)
        return bytes.error();
    // Written beneath the store's folder, its folders made on the way, never through a link.
    const std::string folder = storeFolder_.empty() ? pf::path::parent(dbPath_, ".") : storeFolder_;
    std::error_code ec;
    fs::create_directories(folder, ec);
    auto st = pf::writeFileBelow(folder, dbPath_, bytes->data(), bytes->size(), true);
    if (!st)
        return pf::Error{st.error().code, "cannot write " + dbPath_ + ": " + st.errorMessage()};
    // Reached only after a successful write. The error returns above leave changed_ set, so the
    // next save tries again.
    std::lock_guard lock(mutex_);
    changed_ = false;
    return {};
}

std::size_t ZRDBFolderSharedData::dropStale(const std::string& folder)
{
    std::lock_guard lock(mutex_);
    std::size_t dropped = 0;
    for (auto it = entries_.begin(); it != entries_.end();) {
        std::int64_t size = 0, modified = 0;
        // A file that is gone, or whose size or time differs in either direction, makes its entry
        // stale. The folder comes without a trailing slash, and is empty for the root, which gives
        // "/name".
        const bool same = statFile(folder + "/" + it->first, size, modified) && size == it->second.size
            && modified == it->second.modified;
        if (same) {
            ++it;
        } else {
            // erase returns the following entry, so the loop must not step on by itself here.
            it = entries_.erase(it);
            ++dropped;
        }
    }
    if (dropped)
        changed_ = true;
    return dropped;
}

std::string ZRDBFolderDataStore::getFolderDBPath(const std::string& folderPath) const
{
    auto clean = cleanAbsolute(folderPath);
    if (!clean)
        return {};
    const std::string base = root_ + "/" + kFolderDBFolderName;
    // With root_ "/r", folder "/Users/a" lands in "/r/", the database folder's name, then
    // "/Users/a/" and the file name. "/" is treated apart, since adding it would double the slash.
    return (*clean == "/" ? base : base + *clean) + "/" + kFolderDBFileName;
}

std::shared_ptr<ZRDBFolderSharedData> ZRDBFolderDataStore::sharedDataForDBFile_createIfNotFound(const std::string& dbPath,
                                                                                                bool createIfNotFound)
{
    const std::string prefix = root_ + "/" + kFolderDBFolderName;
    // The slash after the prefix is tested too, so that a sibling folder whose name merely starts
    // the same way is refused.
    if (dbPath.size() <= prefix.size() || dbPath.compare(0, prefix.size(), prefix) != 0 || dbPath[prefix.size()] != '/')
        return nullptr;
    auto clean = cleanAbsolute(dbPath);
    // Only the clean spelling is accepted, because the path is the map key: two spellings of one
    // file would give two objects that overwrite each other's saves.
    if (!clean || *clean != dbPath || pf::path::lastComponent(dbPath) != kFolderDBFileName)
        return nullptr;
    // Held through the load, so two callers asking at once get the same object.
    std::lock_guard lock(mutex_);
    auto it = shared_.find(dbPath);
    if (it != shared_.end())
        return it->second;
    auto data = std::make_shared<ZRDBFolderSharedData>(dbPath, prefix);
    std::error_code ec;
    const bool exists = fs::exists(dbPath, ec);
    // Nothing is registered in this case, so a later call may still create the data.
    if (!exists && !createIfNotFound)
        return nullptr;
    if (exists)
        data->load(); // unreadable contents count as empty and are rewritten on save
    shared_[dbPath] = data;
    // The reverse of getFolderDBPath: dropping the file name and the prefix leaves the browsed
    // folder, such as "/Users/a". For the database of "/" nothing is left, hence the "/" below.
    std::string folder = fs::path(dbPath).parent_path().string().substr(prefix.size());
    folderOfDB_[dbPath] = folder.empty() ? std::string("/") : folder;
    return data;
}

bool ZRDBFolderDataStore::saveIfChanged()
{
    // The pointers are copied so that the files are written without holding the store's lock.
    std::vector<std::shared_ptr<ZRDBFolderSharedData>> all;
    {
        std::lock_guard lock(mutex_);
        for (auto& [path, d] : shared_)
            all.push_back(d);
    }
    bool ok = true;
    for (auto& d : all)
        ok = d->save().ok() && ok;
    return ok;
}

void ZRDBFolderDataStore::clearSharedData()
{
    // Changes not yet saved are lost to the store, so call saveIfChanged first to keep them.
    // Objects still held elsewhere live on, but the next request for the same path makes a new one
    // from the file.
    std::lock_guard lock(mutex_);
    shared_.clear();
    folderOfDB_.clear();
}

// Looks only at data already handed out, not at every database on disk. The dropped entries leave
// the files at the next saveIfChanged.
std::size_t ZRDBFolderDataStore::upgradeCache()
{
    std::vector<std::pair<std::shared_ptr<ZRDBFolderSharedData>, std::string>> all;
    {
        std::lock_guard lock(mutex_);
        for (auto& [path, d] : shared_)
            all.emplace_back(d, folderOfDB_[path]);
    }
    std::size_t dropped = 0;
    for (auto& [d, folder] : all)
        dropped += d->dropStale(folder == "/" ? std::string() : folder);
    return dropped;
}
