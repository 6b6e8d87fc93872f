/*
 * Lists a folder's visible regular files into one nested record and answers questions about what
 * the catalogue keeps for a folder. Trailing slashes are trimmed first, so "/a" and "/a/" lead to
 * the same folder database. No state is kept here: each operation fetches the shared ZRDB when
 * called. Without one a folder record is still built, while the other operations do nothing or
 * answer empty or false.
 */
#include "sdk/catalogue/ZRDBUtilities.h"

#include "sdk/catalogue/ZRDB.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <mutex>

namespace fs = std::filesystem;

namespace {
// Keeps at least one character, so "/a/b//" becomes "/a/b" but "/" stays the root.
std::string trimmedFolder(std::string p)
{
    while (p.size() > 1 && p.back() == '/')
        p.pop_back();
    return p;
}
} // namespace

pf::Value ZRDBUtilities::createFolderDataBaseDictionaryAtPath_createLargeThumb_registFlag(
    const std::string& folderPath, bool createLargeThumb, bool registFlag, const FileRecordBuilder& builder,
    const LargeThumbMaker& maker)
{
    const std::string folder = trimmedFolder(folderPath);
    std::error_code ec;
    if (folder.empty() || folder.front() != '/' || !fs::is_directory(folder, ec))
        return pf::Value();
    std::vector<std::string> names;
    // A listing error ends the loop, and the names gathered until then are still used.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.empty() || name.front() == '.')
            continue;
        // lstat does not follow links, so a symbolic link is left out even when it points to a
        // regular file.
        struct stat st {};
        if (::lstat(it->path().c_str(), &st) == 0 && S_ISREG(st.st_mode))
            names.push_back(name);
    }
    // Directory order is unspecified; this one is bytewise, so "B.jpg" comes before "a.jpg".
    std::sort(names.begin(), names.end());

    std::shared_ptr<ZRDBFolderSharedData> shared;
    auto db = ZRDB::sharedDB();
    if (registFlag && db) {
        const std::string dbPath = db->folderDBSharedDataStore()->getFolderDBPath(folder);
        if (!dbPath.empty())
            shared = db->folderDBSharedDataStore()->sharedDataForDBFile_createIfNotFound(dbPath, true);
    }

    pf::Array items;
    for (const auto& name : names) {
        // The root already ends in a slash; without this case its files would become "//name".
        const std::string path = (folder == "/" ? std::string() : folder) + "/" + name;
        struct stat st {};
        // A file can vanish after the listing; it is then skipped.
        if (::stat(path.c_str(), &st) != 0)
            continue;
        pf::Dictionary item;
        item["filePath"] = pf::Value(path);
        item["fileName"] = pf::Value(name);
        item["fileSize"] = pf::Value(std::int64_t(st.st_size));
        item["modificationDate"] = pf::Value(pf::Date::fromUnix(double(st.st_mtim.tv_sec) + st.st_mtim.tv_nsec / 1e9));
        if (builder) {
            pf::Value exif = builder(path);
            if (!exif.isNil())
                item["exif"] = exif;
        }
        if (createLargeThumb && maker)
            maker(path);
        // Must come before the move below, which empties item.
        if (shared)
            shared->setCache_forFile(pf::Value(item), path);
        items.push_back(pf::Value(std::move(item)));
    }
    if (shared)
        db->folderDBSharedDataStore()->saveIfChanged();

    pf::Dictionary record;
    record["folderPath"] = pf::Value(folder);
    record["items"] = pf::Value(std::move(items));
    return pf::Value(std::move(record));
}

void ZRDBUtilities::clearDirContentsCacheForDirectory(const std::string& folderPath)
{
    auto db = ZRDB::sharedDB();
    const std::string folder = trimmedFolder(folderPath);
    if (!db || folder.empty())
        return;
    db->removeDirContentsForPath(folder);
}

std::string ZRDBUtilities::getCustomSortInfoPathForDirectory(const std::string& folderPath)
{
    auto db = ZRDB::sharedDB();
    if (!db)
        return {};
    const std::string dbPath = db->folderDBSharedDataStore()->getFolderDBPath(trimmedFolder(folderPath));
    if (dbPath.empty())
        return {};
    // Swaps the last component of the database path for the sort file's name.
    return fs::path(dbPath).parent_path().string() + "/CustomSortInfo.plist";
}

bool ZRDBUtilities::isFileInSimpleDB(const std::string& filePath)
{
    auto db = ZRDB::sharedDB();
    if (!db || filePath.empty() || filePath.front() != '/')
        return false;
    const std::string folder = fs::path(trimmedFolder(filePath)).parent_path().string();
    const std::string dbPath = db->folderDBSharedDataStore()->getFolderDBPath(folder);
    if (dbPath.empty())
        return false;
    // Passing false keeps a mere question from creating shared data for a folder that has none.
    auto shared = db->folderDBSharedDataStore()->sharedDataForDBFile_createIfNotFound(dbPath, false);
    return shared && shared->cacheForFile(filePath).has_value();
}
