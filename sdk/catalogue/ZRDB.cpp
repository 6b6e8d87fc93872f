/*
 * Builds the paths of the catalogue and its thumbnails, and keeps lists of folder contents in the
 * dir_contents_cache table. The two init functions make an object and publish it as the shared one
 * under a mutex. Thumbnail paths are worked out from strings alone, without touching the disk. The
 * cache methods fetch the open store on each call and do nothing, or answer with a failure, when
 * there is none; their keys are folder paths without trailing slashes.
 */
#include "sdk/catalogue/ZRDB.h"
#include "platform/Path.h"

#include "sdk/catalogue/TevDB4Object.h"
#include "sdk/catalogue/TevDB4ValueCodec.h"

#include <sqlite3.h>

#include <filesystem>
#include <mutex>

namespace fs = std::filesystem;

namespace {
// Guards g_shared, which the init functions replace and sharedDB copies.
std::mutex g_mutex;
std::shared_ptr<ZRDB> g_shared;

// Gives "/a/" and "/a//" the same form as "/a", so that one folder has one cache key. The size
// test keeps "/" from becoming empty.
std::string trimmed(std::string p)
{
    while (p.size() > 1 && p.back() == '/')
        p.pop_back();
    return p;
}
} // namespace

std::shared_ptr<ZRDB> ZRDB::initWithParentDirectory(const std::string& parentDirectory)
{
    if (parentDirectory.empty())
        return nullptr;
    // The constructor is private, so std::make_shared cannot reach it. The object is complete
    // before the lock is taken; holders of the previous shared object keep theirs.
    auto db = std::shared_ptr<ZRDB>(
        new ZRDB(trimmed(parentDirectory), (fs::path(trimmed(parentDirectory)) / kRootFolderName).string()));
    std::lock_guard lock(g_mutex);
    g_shared = db;
    return db;
}

std::shared_ptr<ZRDB> ZRDB::initWithRootDirectory(const std::string& rootDirectory)
{
    const std::string root = trimmed(rootDirectory);
    // Tested after trimming, so "///" is refused just as "/" is.
    if (root.empty() || root == "/")
        return nullptr;
    auto db = std::shared_ptr<ZRDB>(new ZRDB(pf::path::parent(root), root));
    std::lock_guard lock(g_mutex);
    g_shared = db;
    return db;
}

std::shared_ptr<ZRDB> ZRDB::sharedDB()
{
    // Returns a copy made under the lock, so the object stays alive for the caller even if another
    // one is published meanwhile. Null until an init function has succeeded.
    std::lock_guard lock(g_mutex);
    return g_shared;
}

std::string ZRDB::getLargeThumbParentDirectory() const
{
    return (fs::path(root_) / kLargeThumbFolderName).string();
}

std::string ZRDB::getLargeThumbPathByOriginalFullpath(const std::string& sourcePath) const
{
    return largeThumbPathInFolder(getLargeThumbParentDirectory(), sourcePath);
}

std::string ZRDB::largeThumbPathInFolder(const std::string& cacheFolder, const std::string& sourcePath)
{
    // The size test refuses "/" alone, which names no file. A NUL byte is refused because it would
    // end the path early in C file calls.
    if (cacheFolder.empty() || sourcePath.size() < 2 || sourcePath.front() != '/' || sourcePath.find('\0') != std::string::npos)
        return {};
    std::string rel;
    std::size_t i = 1;
    // Takes one component per turn and drops empty ones, so "/a//b.JPG" and "/a/b.JPG" share a
    // cache file. For "/a/b.JPG" (8 characters) the first turn has i = 1, j = 2 and takes "a"; the
    // second has i = 3, finds no further slash, takes "b.JPG" up to j = 8 and leaves i = 9, which
    // ends the loop.
    while (i <= sourcePath.size()) {
        const std::size_t j = std::min(sourcePath.find('/', i), sourcePath.size());
        const std::string part = sourcePath.substr(i, j - i);
        if (part == "." || part == "..")
            return {};
        if (!part.empty()) {
            if (!rel.empty())
                rel += '/';
            rel += part;
        }
        i = j + 1;
    }
    // Reached with nothing collected by paths made of slashes only, such as "//".
    if (rel.empty())
        return {};
    return trimmed(cacheFolder) + "/" + rel + ".jpg";
}

bool ZRDB::setDirContents_forPath(const pf::Array& entries, const std::string& folderPath)
{
    auto store = TevDB4RequireStore();
    auto blob = TevDB4ValueCodec::encode(pf::Value(entries));
    if (!store || !blob)
        return false;
    return store->writeNow([&](TevDB4Connection& c) -> TevDB4Result {
        TevDB4Statement st = c.prepare("INSERT OR REPLACE INTO dir_contents_cache (dir, entries) VALUES (?1, ?2)");
        // The blob is declared outside the lambda, so its bytes outlive the statement that is
        // given a pointer to them.
        st.bind(1, trimmed(folderPath)).bindBlob(2, blob->data(), blob->size());
        const int rc = st.step();
        return rc == SQLITE_DONE ? kTevDB4_OK : TevDB4FailSqlite(rc, c, "cannot cache the folder contents");
    }) == kTevDB4_OK;
}

std::optional<pf::Array> ZRDB::dirContentsForPath(const std::string& folderPath) const
{
    auto store = TevDB4RequireStore();
    if (!store)
        return std::nullopt;
    std::optional<pf::Array> out;
    store->read([&](TevDB4Connection& c) -> TevDB4Result {
        TevDB4Statement st = c.prepare("SELECT entries FROM dir_contents_cache WHERE dir = ?1");
        st.bind(1, trimmed(folderPath));
        // A missing row, a failed step, undecodable bytes and a value that is not an array all
        // leave out empty, so the caller simply reads the folder again. A cached empty folder
        // differs: it comes back as an array with no entries.
        if (st.step() == SQLITE_ROW) {
            auto v = TevDB4ValueCodec::decode(st.blob(0));
            if (v && v->isArray())
                out = v->arrayValue();
        }
        return kTevDB4_OK;
    });
    return out;
}

void ZRDB::removeFolderCacheOfFile(const std::string& path)
{
    auto store = TevDB4RequireStore();
    if (!store || path.empty())
        return;
    store->writeNow([&](TevDB4Connection& c) -> TevDB4Result {
        // The path may be a file or a folder, so both its parent's key and its own are deleted.
        // Deleting no row still ends in SQLITE_DONE and counts as success.
        TevDB4Statement st = c.prepare("DELETE FROM dir_contents_cache WHERE dir = ?1 OR dir = ?2");
        st.bind(1, pf::path::parent(path)).bind(2, trimmed(path));
        const int rc = st.step();
        return rc == SQLITE_DONE ? kTevDB4_OK : TevDB4FailSqlite(rc, c, "cannot drop the folder cache");
    });
}

void ZRDB::clearDirContentsCache()
{
    auto store = TevDB4RequireStore();
    if (!store)
        return;
    store->writeNow([&](TevDB4Connection& c) -> TevDB4Result {
        // exec runs the statement to its end and reports SQLITE_OK, where the stepped statements
        // elsewhere report SQLITE_DONE.
        const int rc = c.exec("DELETE FROM dir_contents_cache");
        return rc == SQLITE_OK ? kTevDB4_OK : TevDB4FailSqlite(rc, c, "cannot clear the folder cache");
    });
}

void ZRDB::clearDirContentsCacheForDirectory(const std::string& folderPath)
{
    auto store = TevDB4RequireStore();
    const std::string folder = trimmed(folderPath);
    if (!store || folder.empty())
        return;
    store->writeNow([&](TevDB4Connection& c) -> TevDB4Result {
        // A prefix comparison by substr, because in a LIKE pattern the "%" and "_" of a folder
        // name would act as wildcards.
        TevDB4Statement st =
            c.prepare("DELETE FROM dir_contents_cache WHERE dir = ?1 OR substr(dir, 1, length(?2)) = ?2");
        // The added slash limits the match to real sub-folders: "/Volumes/X" drops "/Volumes/X/a"
        // but not "/Volumes/X2". "/" already ends in its slash and so matches every absolute path.
        st.bind(1, folder).bind(2, folder == "/" ? folder : folder + "/");
        const int rc = st.step();
        return rc == SQLITE_DONE ? kTevDB4_OK : TevDB4FailSqlite(rc, c, "cannot drop the folder caches");
    });
}

void ZRDB::removeDirContentsForPath(const std::string& folderPath)
{
    auto store = TevDB4RequireStore();
    if (!store || folderPath.empty())
        return;
    store->writeNow([&](TevDB4Connection& c) -> TevDB4Result {
        TevDB4Statement st = c.prepare("DELETE FROM dir_contents_cache WHERE dir = ?1");
        st.bind(1, trimmed(folderPath));
        const int rc = st.step();
        return rc == SQLITE_DONE ? kTevDB4_OK : TevDB4FailSqlite(rc, c, "cannot drop the folder cache");
    });
}
