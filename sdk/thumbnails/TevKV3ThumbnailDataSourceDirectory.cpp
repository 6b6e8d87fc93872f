#include "sdk/thumbnails/TevKV3ThumbnailDataSourceDirectory.h"

#include "sdk/catalogue/ZRDB.h"

#include "platform/DirectoryWatcher.h"
#include "platform/PropertyList.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <mutex>
#include <set>
#include <unordered_map>

namespace {
std::mutex gHookLock;
TevKV3ThumbnailDataSourceDirectory::CustomSortPathHook gHook;

std::string joinPath(const std::string& dir, const std::string& name)
{
    if (!dir.empty() && dir.back() == '/')
        return dir + name;
    return dir + "/" + name;
}

std::string parentOf(const std::string& p)
{
    const auto slash = p.find_last_of('/');
    if (slash == std::string::npos)
        return {};
    return slash == 0 ? "/" : p.substr(0, slash);
}

bool safeAbsolute(const std::string& p)
{
    if (p.empty() || p[0] != '/')
        return false;
    return p.find("/../") == std::string::npos && p.find("/./") == std::string::npos &&
           !(p.size() >= 3 && p.compare(p.size() - 3, 3, "/..") == 0) &&
           !(p.size() >= 2 && p.compare(p.size() - 2, 2, "/.") == 0);
}

void listFolder(const std::string& dir, bool recurse, int depth, std::vector<TevKV3ThumbnailRef>& out,
                const std::atomic<bool>& cancelled, bool withStat)
{
    DIR* d = ::opendir(dir.c_str());
    if (!d)
        return;
    std::vector<std::pair<std::string, unsigned char>> names;
    while (dirent* e = ::readdir(d)) {
        if (e->d_name[0] == '.')
            continue; // hidden files, "." and ".."
        names.emplace_back(e->d_name, e->d_type);
    }
    ::closedir(d);
    std::sort(names.begin(), names.end());
    for (const auto& [n, type] : names) {
        if (cancelled.load())
            return;
        // The entry's type saves a stat; links and unknown types are looked at.
        auto t = (type == DT_REG || type == DT_DIR) && !withStat
                     ? TevKV3Thumbnail::thumbnailWithPath_isDirectory(joinPath(dir, n), type == DT_DIR)
                     : TevKV3Thumbnail::thumbnailWithPath(joinPath(dir, n));
        if (t->isDirectory() && recurse) {
            if (depth < 32)
                listFolder(t->fullPath(), true, depth + 1, out, cancelled, withStat);
            continue;
        }
        out.push_back(std::move(t));
    }
}
} // namespace

TevKV3ThumbnailDataSourceDirectory::TevKV3ThumbnailDataSourceDirectory() = default;

TevKV3ThumbnailDataSourceDirectory::TevKV3ThumbnailDataSourceDirectory(const std::string& path) : directory_(path) {}

TevKV3ThumbnailDataSourceDirectory::~TevKV3ThumbnailDataSourceDirectory() = default;

std::string TevKV3ThumbnailDataSourceDirectory::directoryPath() const { return directory_; }

void TevKV3ThumbnailDataSourceDirectory::setDirectoryPath(const std::string& path)
{
    if (path == directory_)
        return;
    directory_ = path;
    watcher_.reset();
    prepared_ = false;
}

void TevKV3ThumbnailDataSourceDirectory::setWatchDirectory(bool on)
{
    watch_ = on;
    if (!on)
        watcher_.reset();
    else if (prepared_)
        startWatching();
}

std::vector<TevKV3ThumbnailRef> TevKV3ThumbnailDataSourceDirectory::loadThumbnails()
{
    std::vector<TevKV3ThumbnailRef> out;
    if (directory_.empty())
        return out;
    {
        auto order = readCustomSortFile(getCustomSortInfoPathForDirectory(directory_));
        std::lock_guard<std::mutex> g(pendingLock_);
        pendingOrder_ = std::move(order);
    }
    listFolder(directory_, includeSubFolder_, 0, out, cancelled_, needsFileStat_.load());
    applyColorMarks(out);
    if (needsFileDates_.load())
        for (const auto& t : out) {
            if (cancelled_.load())
                break;
            t->loadThumbnailData();
        }
    return out;
}

void TevKV3ThumbnailDataSourceDirectory::preparedListingWillArrange()
{
    std::lock_guard<std::mutex> g(pendingLock_);
    customOrder_ = std::move(pendingOrder_);
    pendingOrder_.reset();
}

void TevKV3ThumbnailDataSourceDirectory::preparedListingDidArrange() { startWatching(); }

void TevKV3ThumbnailDataSourceDirectory::startWatching()
{
    if (!watch_ || directory_.empty() || watcher_)
        return;
    std::weak_ptr<TevKV3ThumbnailDataSourceDirectory> weak =
        std::static_pointer_cast<TevKV3ThumbnailDataSourceDirectory>(shared_from_this());
    watcher_ = std::make_unique<pf::DirectoryWatcher>(
        [weak](const std::vector<std::string>& changed) {
            if (auto self = weak.lock())
                self->directoryDidChange(changed);
        },
        0.1);
    if (!watcher_->watchDirectory(directory_))
        watcher_.reset();
}

void TevKV3ThumbnailDataSourceDirectory::directoryDidChange(const std::vector<std::string>& changedPaths)
{
    std::unordered_map<std::string, TevKV3ThumbnailRef> byPath;
    for (const auto& t : items_)
        byPath.emplace(t->fullPath(), t);
    std::vector<TevKV3ThumbnailRef> gone, added;
    bool changed = false;
    for (const auto& p : changedPaths) {
        if (p == directory_) {
            struct stat st{};
            if (::stat(p.c_str(), &st) != 0) { // the folder itself went away
                gone = items_;
                break;
            }
            continue;
        }
        if (parentOf(p) != directory_)
            continue;
        const auto slash = p.find_last_of('/');
        if (p[slash + 1] == '.')
            continue;
        struct stat st{};
        const bool exists = ::stat(p.c_str(), &st) == 0;
        auto it = byPath.find(p);
        if (!exists) {
            if (it != byPath.end())
                gone.push_back(it->second);
            continue;
        }
        if (it == byPath.end()) {
            auto t = TevKV3Thumbnail::thumbnailWithPath(p);
            if (t->isDirectory() && includeSubFolder_)
                continue;
            added.push_back(t);
        } else {
            auto& t = it->second;
            const double mtime = double(st.st_mtim.tv_sec) + double(st.st_mtim.tv_nsec) / 1e9;
            if (mtime != t->modificationDate() || std::uint64_t(st.st_size) != t->fileSize()) {
                t->setModificationDate(mtime);
                t->setFileSize(std::uint64_t(st.st_size));
                t->setCompleteLoadData(false);
                t->invalidateImage();
                changed = true;
            }
        }
    }
    if (gone.empty() && added.empty() && !changed)
        return;
    if (!gone.empty())
        removeThumbnails(gone);
    if (!added.empty())
        addThumbnails(added);
    if (gone.empty() && added.empty())
        ++generation_;
    postContentsChanged();
}

std::optional<std::vector<std::string>> TevKV3ThumbnailDataSourceDirectory::customSortArray() const
{
    return customOrder_;
}

bool TevKV3ThumbnailDataSourceDirectory::writeCustomSortArray()
{
    const std::string path = getCustomSortInfoPathForDirectory(directory_);
    if (path.empty() || !customOrder_)
        return false;
    pf::Array names;
    for (const auto& n : *customOrder_)
        names.push_back(pf::Value(n));
    const std::string dir = parentOf(path);
    std::string partial;
    for (std::size_t i = 1; i <= dir.size(); ++i)
        if (i == dir.size() || dir[i] == '/')
            ::mkdir(dir.substr(0, i).c_str(), 0755);
    return pf::PropertyList::writeToFile(pf::Value(names), path, pf::PropertyListFormat::Binary, false).ok();
}

void TevKV3ThumbnailDataSourceDirectory::setCustomSortInfoPathHook(CustomSortPathHook hook)
{
    std::lock_guard<std::mutex> g(gHookLock);
    gHook = std::move(hook);
}

std::string TevKV3ThumbnailDataSourceDirectory::getCustomSortInfoPathForDirectory(const std::string& directory)
{
    if (!safeAbsolute(directory))
        return {};
    {
        std::lock_guard<std::mutex> g(gHookLock);
        if (gHook)
            return gHook(directory);
    }
    // Without a hook: a file per folder under the catalogue folder, mirroring the folder's path.
    if (auto db = ZRDB::sharedDB()) {
        std::string dir = directory;
        while (dir.size() > 1 && dir.back() == '/')
            dir.pop_back();
        return db->getRootPath() + "/CustomSortInfo" + (dir == "/" ? std::string() : dir) + "/CustomSort.plist";
    }
    return {};
}

std::optional<std::vector<std::string>> TevKV3ThumbnailDataSourceDirectory::readCustomSortFile(const std::string& path)
{
    if (path.empty())
        return std::nullopt;
    auto r = pf::PropertyList::readFromFile(path);
    if (!r.ok() || !r.value().isArray())
        return std::nullopt;
    std::vector<std::string> out;
    for (const auto& v : r.value().arrayValue()) {
        if (!v.isString())
            return std::nullopt;
        out.push_back(v.stringValue());
    }
    return out;
}
