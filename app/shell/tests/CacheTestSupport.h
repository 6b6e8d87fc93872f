// A catalogue of its own for the cache tests: a temporary folder holding the
// catalogue folder, its edit cache and its large thumbnails, and a pictures
// folder of the "user" beside it.
#pragma once

#include "Fixtures.h"
#include "sdk/catalogue/TevDatabase.h"
#include "sdk/catalogue/ZRDB.h"
#include "sdk/core/ZRLocalize.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

namespace cache_test {

namespace fs = std::filesystem;

// Missing parent folders are made first and an existing file is replaced. The data goes out in
// blocks of at most 4096 bytes, so a size of 10000 is written as 4096, 4096 and 1808. A size of 0
// leaves an empty file.
inline void writeSized(const std::string& path, std::size_t size, char fill = 'x')
{
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    std::string block(4096, fill);
    while (size > 0) {
        const std::size_t n = std::min(size, block.size());
        out.write(block.data(), std::streamsize(n));
        size -= n;
    }
}

// Sets access and modification times (seconds since 1970).
inline void setTimes(const std::string& path, std::int64_t atime, std::int64_t mtime)
{
    // With AT_SYMLINK_NOFOLLOW a link gets the times itself and its target keeps its own.
    struct timespec ts[2] = {{time_t(atime), 0}, {time_t(mtime), 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), ts, AT_SYMLINK_NOFOLLOW), 0) << path;
}

// A root that does not exist gives an empty set, so a test can compare before and after without
// creating it.
inline std::set<std::string> filesBelow(const std::string& root)
{
    std::set<std::string> out;
    std::error_code ec;
    if (!fs::exists(root, ec))
        return out;
    // The error_code forms do not throw on a folder that cannot be read. The walk stops there and
    // what was found so far is returned.
    for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
        if (it->is_regular_file() && !it->is_symlink())
            out.insert(it->path().string());
    return out;
}

// The database object comes first because the root path is taken from it, and the library is then
// opened on that root.
class CatalogueFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A function-local static runs its initialiser once per process, so the string table is
        // loaded for the first test and the result is reused by the later ones.
        static bool tableLoaded = [] {
            return ZRLocalize::localizeObject(std::string(LUMIO_SOURCE_DIR) + "/sdk/core/resources/localizeStrings.tlc")
                .ok();
        }();
        ASSERT_TRUE(tableLoaded);
        db = ZRDB::initWithParentDirectory(tmp.dir());
        ASSERT_TRUE(db);
        root = db->getRootPath();
        auto st = TevDatabase::initializeLibrary(root);
        ASSERT_TRUE(st.ok()) << st.errorMessage();
        editCache = root + "/Photos";
        thumbs = db->getLargeThumbParentDirectory();
        pictures = tmp.path("Pictures");
        fs::create_directories(editCache);
        fs::create_directories(thumbs);
        fs::create_directories(pictures);
    }
    // This runs before the members are destroyed, so the library is released while db and tmp
    // still exist.
    void TearDown() override { TevDatabase::releaseLibrary(); }

    // Declared first and therefore destroyed last, after db.
    fixtures::TempDir tmp;
    std::shared_ptr<ZRDB> db;
    std::string root, editCache, thumbs, pictures;
};

} // namespace cache_test
