// The folder database pool of a file operation on a real catalogue: records and
// listings of the files it is told of go, the others stay, changes reach disk.
#include "CatalogueTestSupport.h"

#include "sdk/catalogue/TevFolderDBCachePool.h"
#include "sdk/catalogue/ZRDB.h"

using namespace catalogue_test;

namespace {

// Each test starts with three pictures in photos, a stored record for each, and listings for dir,
// photos and photos/sub, so that memory, disk and listings can be checked apart.
class FolderDBCachePoolTest : public CatalogueTest {
protected:
    void SetUp() override
    {
        CatalogueTest::SetUp();
        photos = dir + "/photos";
        std::filesystem::create_directories(photos + "/sub");
        for (const char* name : {"a.jpg", "b.jpg", "c.jpg"})
            writeFileBytes(photos + "/" + name, name);
        db = ZRDB::initWithParentDirectory(dir);
        store = db->folderDBSharedDataStore();
        auto data = store->sharedDataForDBFile_createIfNotFound(store->getFolderDBPath(photos), true);
        for (const char* name : {"a.jpg", "b.jpg", "c.jpg"})
            ASSERT_TRUE(data->setCache_forFile(pf::Value(pf::Dictionary {{"rating", pf::Value(3)}}), photos + "/" + name));
        ASSERT_TRUE(store->saveIfChanged());
        // The records are saved before the shared data is cleared, so what the tests later look
        // for is already on disk.
        store->clearSharedData();
        ASSERT_TRUE(db->setDirContents_forPath(pf::Array {"a.jpg", "b.jpg", "c.jpg", "sub"}, photos));
        ASSERT_TRUE(db->setDirContents_forPath(pf::Array {}, photos + "/sub"));
        ASSERT_TRUE(db->setDirContents_forPath(pf::Array {"photos"}, dir));
    }
    // What a fresh store reads from disk for a file.
    bool recordOnDisk(const std::string& file)
    {
        // A second store over the same root keeps the answer independent of what the fixture's
        // store or a pool holds in memory. Passing false means a missing database reads as no
        // record instead of being created by the check.
        ZRDBFolderDataStore fresh(db->getRootPath());
        auto data = fresh.sharedDataForDBFile_createIfNotFound(fresh.getFolderDBPath(photos), false);
        return data && data->cacheForFile(file).has_value();
    }
    std::string photos;
    std::shared_ptr<ZRDB> db;
    std::shared_ptr<ZRDBFolderDataStore> store;
};

TEST_F(FolderDBCachePoolTest, InvalidatedFilesLoseTheirRecordsAndTheirFolderListing)
{
    {
        // The inner block ends the pool's life before the last check, which depends on its
        // destructor.
        TevFolderDBCachePool pool; // the catalogue's own store
        auto first = pool.cacheDataWithFile(photos + "/a.jpg");
        ASSERT_TRUE(first);
        EXPECT_EQ(pool.cacheDataWithFile(photos + "/b.jpg"), first) << "one folder database, loaded once";
        EXPECT_EQ(first->count(), 3u);
        pool.invalidateCacheForFile(photos + "/a.jpg");
        pool.invalidateCacheForFile(photos + "/c.jpg");
        // Records are found by bare name here and by full path in SetUp; both forms reach the same
        // entry.
        EXPECT_FALSE(first->cacheForFile("a.jpg"));
        EXPECT_TRUE(first->cacheForFile("b.jpg"));
        EXPECT_FALSE(db->dirContentsForPath(photos)) << "the folder is listed afresh";
        EXPECT_TRUE(db->dirContentsForPath(dir)) << "its parent's listing stays";
        EXPECT_TRUE(db->dirContentsForPath(photos + "/sub"));
        EXPECT_TRUE(recordOnDisk(photos + "/a.jpg")) << "written when the pool is cleared";
        EXPECT_TRUE(pool.clearPool());
        EXPECT_FALSE(recordOnDisk(photos + "/a.jpg"));
        EXPECT_FALSE(recordOnDisk(photos + "/c.jpg"));
        EXPECT_TRUE(recordOnDisk(photos + "/b.jpg"));
        // No clearPool follows this change, so the check after the block passes only if the
        // destructor writes it.
        pool.invalidateCacheForFile(photos + "/b.jpg");
    }
    EXPECT_FALSE(recordOnDisk(photos + "/b.jpg")) << "a pool going away writes what it changed";
}

TEST_F(FolderDBCachePoolTest, FoldersWithoutDatabasesAndBadPathsAreLeftAlone)
{
    TevFolderDBCachePool pool(store);
    // In order: a folder without a database, a relative path, a path with "..", and an empty one.
    struct Case {
        std::string path;
    } cases[] = {{photos + "/sub/new.jpg"}, {"relative/a.jpg"}, {photos + "/../photos/a.jpg"}, {""}};
    for (const auto& c : cases) {
        EXPECT_FALSE(pool.cacheDataWithFile(c.path)) << c.path;
        pool.invalidateCacheForFile(c.path);
    }
    EXPECT_FALSE(std::filesystem::exists(store->getFolderDBPath(photos + "/sub"))) << "no folder database made";
    EXPECT_TRUE(pool.clearPool());
    // The ".." path would name this very file if it were normalised, so the surviving record shows
    // that it was refused instead.
    EXPECT_TRUE(recordOnDisk(photos + "/a.jpg"));
}

} // namespace
