/*
 * Walks, checks and deletes files below cache folders, and decides whether a path that can't be
 * found is really gone. The walk works on open directory descriptors and passes each regular file
 * to a visitor. Deletion is a separate step that checks the path again, since it may have changed
 * after it was listed. The volume roots used by the missing-file test are the only shared state; a
 * mutex guards them and readers get a copy.
 */
#include "app/shell/TevCacheFolder.h"

#include "platform/FileBeneath.h"
#include "platform/FileManager.h"
#include "platform/Folders.h"
#include "platform/UserDefaults.h"
#include "sdk/catalogue/TevDatabase.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <mutex>

namespace {

std::mutex g_rootsMutex;
std::vector<std::string> g_volumeRoots{"/media", "/run/media", "/mnt"};

bool isRealFolder(const std::string& path)
{
    // lstat looks at the entry itself, so a link to a folder is refused.
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool isInside(const std::string& path, const std::string& root)
{
    // The test for '/' keeps siblings apart: "/a/b" is inside "/a", while "/ab" and "/a" itself
    // are not. The root must come without a trailing slash.
    return path.size() > root.size() && path.compare(0, root.size(), root) == 0 && path[root.size()] == '/';
}

// Walks the folder open as fd; false when visit asked to stop.
bool walk(int fd, const std::string& prefix, const std::function<bool(const TevCacheFileEntry&)>& visit)
{
    // On success the stream owns fd and closedir releases it; on failure fd is still ours to
    // close.
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        // A folder that can't be read is skipped and doesn't stop the walk of the others.
        return true;
    }
    bool go = true;
    // One entry for the folder, its path rewritten in place: no allocation per file.
    TevCacheFileEntry entry;
    entry.path = prefix + "/";
    // Length of the folder part, to which the path is cut back before each name. With prefix "/c"
    // it is 3, so "/c/a.jpg" becomes "/c/b.jpg". The entry is reused, so a visitor must copy what
    // it wants to keep.
    const std::size_t stem = entry.path.size();
    while (go) {
        errno = 0;
        const dirent* e = ::readdir(dir);
        if (!e)
            break;
        const char* name = e->d_name;
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
            continue;
        struct stat st {};
        // An entry that vanished since readdir is skipped. Links are reported as links here, so
        // they match neither branch below.
        if (::fstatat(::dirfd(dir), name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        entry.path.resize(stem);
        entry.path += name;
        if (S_ISREG(st.st_mode)) {
            entry.size = std::int64_t(st.st_size);
            entry.accessTime = std::int64_t(st.st_atim.tv_sec);
            entry.modificationTime = std::int64_t(st.st_mtim.tv_sec);
            go = visit(entry);
        } else if (S_ISDIR(st.st_mode)) {
            // O_NOFOLLOW makes the open fail if the folder was replaced by a link after the
            // fstatat above.
            const int sub = ::openat(::dirfd(dir), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (sub >= 0)
                go = walk(sub, entry.path, visit);
        }
    }
    ::closedir(dir);
    return go;
}

std::string nearestExistingAncestor(std::string path)
{
    while (!path.empty() && path != "/") {
        struct stat st {};
        if (::lstat(path.c_str(), &st) == 0)
            return path;
        path = pf::FileManager::stringByDeletingLastPathComponent(path);
    }
    return "/";
}

} // namespace

bool TevCacheFolder::enumerateFiles(const std::string& root,
                                    const std::function<bool(const TevCacheFileEntry&)>& visit)
{
    if (!isRealFolder(root))
        return false;
    const int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    std::string prefix = root;
    // Trailing slashes are dropped so that the reported paths don't contain a double one.
    while (prefix.size() > 1 && prefix.back() == '/')
        prefix.pop_back();
    return walk(fd, prefix, visit);
}

bool TevCacheFolder::isRemovableCacheFile(const std::string& path, const std::vector<std::string>& roots)
{
    struct stat st {};
    if (path.empty() || ::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    // The containing folder is resolved, not the file, so links in the middle of the path can't
    // make an outside folder look like an inside one.
    const std::string folder =
        pf::FileManager::canonicalPath(pf::FileManager::stringByDeletingLastPathComponent(path));
    for (const auto& root : roots) {
        if (root.empty() || !isRealFolder(root))
            continue;
        const std::string real = pf::FileManager::canonicalPath(root);
        if (folder == real || isInside(folder, real))
            return true;
    }
    return false;
}

bool TevCacheFolder::removeCacheFile(const std::string& path, const std::vector<std::string>& roots)
{
    // The loop below tries each root both as given and resolved, because the path may be spelled
    // either way.
    if (!isRemovableCacheFile(path, roots))
        return false;
    // Removed by the cache files' one rule: walked from the cache folder without
    // following a link, and only while it is a regular file.
    for (const auto& root : roots)
        for (const std::string& form : {root, pf::FileManager::canonicalPath(root)})
            if (!form.empty() && pf::relativePathBelow(form, path))
                return pf::removeRegularFileBelow(form, path).ok();
    // Reached when the path lies in a root but its spelling starts with neither form.
    return false;
}

bool TevCacheFolder::removeCacheFolder(const std::string& root)
{
    if (!isRealFolder(root))
        return false;
    std::error_code ec;
    // remove_all removes links themselves and never descends through them.
    std::filesystem::remove_all(root, ec);
    // Looks again after the removal, so success means that no error was reported and no folder is
    // left.
    return !ec && !isRealFolder(root);
}

bool TevCacheFolder::isMissingFile(const std::string& path)
{
    struct stat st {};
    if (path.empty() || ::lstat(path.c_str(), &st) == 0)
        return false;
    // For "/media/card/a.jpg" without the card, the nearest existing folder is "/media" and the
    // holder is "/". If both are on one device, the answer is false. With the card mounted at
    // "/media/card" the devices differ, and the file counts as missing.
    for (const auto& root : volumeRoots()) {
        if (!isInside(path, root))
            continue;
        const std::string existing = nearestExistingAncestor(path);
        const std::string holder =
            nearestExistingAncestor(pf::FileManager::stringByDeletingLastPathComponent(root));
        struct stat a {}, b {};
        if (::stat(existing.c_str(), &a) == 0 && ::stat(holder.c_str(), &b) == 0 && a.st_dev == b.st_dev)
            return false; // no volume of that path is mounted
    }
    return true;
}

void TevCacheFolder::setVolumeRoots(std::vector<std::string> roots)
{
    std::lock_guard lock(g_rootsMutex);
    g_volumeRoots = std::move(roots);
}

std::vector<std::string> TevCacheFolder::volumeRoots()
{
    std::lock_guard lock(g_rootsMutex);
    return g_volumeRoots;
}

std::string TevCacheFolder::editCacheFolderOfCatalogue()
{
    if (TevDatabase::isLibraryInitialized()) {
        // An open catalogue takes precedence; an empty answer from it falls through to the
        // defaults key.
        const std::string dir = TevDatabase::editCacheDirectory();
        if (!dir.empty())
            return dir;
    }
    const std::string dir = pf::expandTilde(pf::UserDefaults::standardUserDefaults().stringForKey("TevUDDBDirectory"));
    return dir.empty() ? std::string() : dir + "/" + TevDatabase::kEditCacheFolderName;
}
