/*
 * Exercises the per-folder record files that ZRDB keeps under its FolderDB directory, using real
 * files in a temporary directory. A picture folder's path is turned into the path of its database
 * file, that path gives a shared in-memory object, and records put there reach the disk only
 * through saveIfChanged. Tests call clearSharedData between saving and reading back, because
 * otherwise the store would hand out the object it already holds. Damaged files, links and paths
 * outside the store are tried as well.
 */
#include "CatalogueTestSupport.h"

#include "sdk/catalogue/ZRDB.h"

#include <chrono>
#include <thread>

using namespace catalogue_test;

namespace {

// Pictures and store both live below one temporary directory, so a single removal clears
// everything. The ZRDB is created anew for each test, and the store is obtained from it.
class ZRDBFolderDataStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = makeTempDir();
        photos = dir + "/photos";
        std::filesystem::create_directories(photos);
        writeFileBytes(photos + "/a.jpg", "aaaa");
        writeFileBytes(photos + "/b.jpg", "bb");
        db = ZRDB::initWithParentDirectory(dir + "/support");
        store = db->folderDBSharedDataStore();
    }
    void TearDown() override
    {
        // With an error code the removal reports a failure instead of throwing out of TearDown.
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    std::string dir, photos;
    std::shared_ptr<ZRDB> db;
    std::shared_ptr<ZRDBFolderDataStore> store;
};

TEST_F(ZRDBFolderDataStoreTest, FolderDatabasePathsStayInsideTheStore)
{
    const std::string base = db->getRootPath() + "/FolderDB";
    // Repeated and trailing slashes collapse, and the root folder maps to the base directory
    // itself. A path with a parent step, a relative path and an empty one give an empty string,
    // which means no database path.
    struct Case {
        std::string folder, expected;
    } cases[] = {
        {"/pics/2024", base + "/pics/2024/FolderData.plist"},
        {"/pics//2024/", base + "/pics/2024/FolderData.plist"},
        {"/", base + "/FolderData.plist"},
        {"/pics/../etc", ""},
        {"pics", ""},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(store->getFolderDBPath(c.folder), c.expected) << c.folder;
    EXPECT_FALSE(store->sharedDataForDBFile_createIfNotFound("/etc/FolderData.plist", true));
    // FolderDBX merely begins with the same characters as FolderDB, so a plain string prefix test
    // would accept it. The case after it lies inside the store but has the wrong file name.
    EXPECT_FALSE(store->sharedDataForDBFile_createIfNotFound(base + "X/p/FolderData.plist", true));
    EXPECT_FALSE(store->sharedDataForDBFile_createIfNotFound(base + "/p/other.plist", true));
}

TEST_F(ZRDBFolderDataStoreTest, RecordsAreSavedLoadedAndRemoved)
{
    const std::string path = store->getFolderDBPath(photos);
    EXPECT_FALSE(store->sharedDataForDBFile_createIfNotFound(path, false)) << "nothing yet";
    auto data = store->sharedDataForDBFile_createIfNotFound(path, true);
    ASSERT_TRUE(data);
    EXPECT_EQ(store->sharedDataForDBFile_createIfNotFound(path, false), data) << "one shared object per file";
    ASSERT_TRUE(data->setCache_forFile(pf::Value(pf::Dictionary {{"format", 1}}), photos + "/a.jpg"));
    ASSERT_TRUE(data->setCache_forFile(pf::Value(pf::Dictionary {{"format", 2}}), photos + "/b.jpg"));
    // A record needs an existing file and a dictionary as its value; the next two calls each break
    // one of these rules.
    EXPECT_FALSE(data->setCache_forFile(pf::Value(pf::Dictionary {}), photos + "/missing.jpg"));
    EXPECT_FALSE(data->setCache_forFile(pf::Value(3), photos + "/a.jpg"));
    EXPECT_TRUE(data->isChanged());
    ASSERT_TRUE(store->saveIfChanged());
    EXPECT_FALSE(data->isChanged());
    EXPECT_TRUE(std::filesystem::exists(path));

    // Dropping the shared objects forces the next request to read the file. The test still holds
    // data, so the new object cannot reuse its address and the inequality below means something.
    store->clearSharedData();
    auto again = store->sharedDataForDBFile_createIfNotFound(path, false);
    ASSERT_TRUE(again);
    EXPECT_NE(again, data);
    ASSERT_TRUE(again->cacheForFile(photos + "/b.jpg").has_value());
    // Records can be asked for by full path or by bare file name; both lead to the same entry.
    EXPECT_EQ((*again->cacheForFile("b.jpg"))["format"].integerValue(), 2);
    again->removeCacheForFile(photos + "/a.jpg");
    EXPECT_FALSE(again->cacheForFile("a.jpg").has_value());
    ASSERT_TRUE(store->saveIfChanged());
    store->clearSharedData();
    // Two records were stored and one removed, so one must come back from disk.
    EXPECT_EQ(store->sharedDataForDBFile_createIfNotFound(path, false)->count(), 1u);
}

TEST_F(ZRDBFolderDataStoreTest, UpgradeDropsRecordsOfChangedOrVanishedFiles)
{
    auto data = store->sharedDataForDBFile_createIfNotFound(store->getFolderDBPath(photos), true);
    writeFileBytes(photos + "/c.jpg", "c");
    for (const char* n : {"a.jpg", "b.jpg", "c.jpg"})
        ASSERT_TRUE(data->setCache_forFile(pf::Value(pf::Dictionary {{"n", n}}), photos + "/" + n));
    ASSERT_TRUE(store->saveIfChanged());
    // Nothing has changed since the records were made, so the upgrade must drop none.
    EXPECT_EQ(store->upgradeCache(), 0u);
    // The new contents are 16 bytes against 4, so the file differs in size even if its
    // modification time falls within the same clock tick.
    writeFileBytes(photos + "/a.jpg", "changed contents");
    std::filesystem::remove(photos + "/c.jpg");
    // One changed file and one vanished file make two; b.jpg keeps its record.
    EXPECT_EQ(store->upgradeCache(), 2u);
    EXPECT_FALSE(data->cacheForFile("a.jpg").has_value());
    EXPECT_TRUE(data->cacheForFile("b.jpg").has_value());
    EXPECT_FALSE(data->cacheForFile("c.jpg").has_value());
    // The upgrade changes the shared object only, so a save is still due afterwards.
    EXPECT_TRUE(data->isChanged());
}

TEST_F(ZRDBFolderDataStoreTest, DamagedFolderDatabaseCountsAsEmpty)
{
    const std::string path = store->getFolderDBPath(photos);
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    // The text starts with the marker of a binary property list, so it looks right at first and
    // fails only when parsed further.
    writeFileBytes(path, "bplist00 this is not a property list");
    // The file exists, so an object is returned even without the create flag, unlike for a missing
    // file.
    auto data = store->sharedDataForDBFile_createIfNotFound(path, false);
    ASSERT_TRUE(data);
    EXPECT_EQ(data->count(), 0u);
    ASSERT_TRUE(data->setCache_forFile(pf::Value(pf::Dictionary {{"ok", true}}), photos + "/a.jpg"));
    ASSERT_TRUE(store->saveIfChanged());
    store->clearSharedData();
    // Reading one record back from disk shows that the save replaced the damaged file.
    EXPECT_EQ(store->sharedDataForDBFile_createIfNotFound(path, false)->count(), 1u);
}

} // namespace

namespace {

TEST_F(ZRDBFolderDataStoreTest, ALinkInsideTheStoreNeverCarriesTheFileElsewhere)
{
    // The store's folder of the pictures folder made a link to a folder of the user's.
    const std::string documents = dir + "/documents";
    std::filesystem::create_directories(documents);
    const std::string path = store->getFolderDBPath(photos);
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    // Only the parent is created, because the last component must be free for the link to take its
    // name.
    std::filesystem::create_directories(folder.parent_path());
    std::filesystem::create_symlink(documents, folder);
    writeFileBytes(documents + "/FolderData.plist", "the user's own file");

    auto data = store->sharedDataForDBFile_createIfNotFound(path, true);
    ASSERT_TRUE(data);
    EXPECT_EQ(data->count(), 0u) << "nothing is read through the link";
    ASSERT_TRUE(data->setCache_forFile(pf::Value(pf::Dictionary {{"format", 1}}), photos + "/a.jpg"));
    EXPECT_FALSE(store->saveIfChanged()) << "the write is refused";
    EXPECT_EQ(readFileBytes(documents + "/FolderData.plist"), "the user's own file");
    // One entry means that the refused write left no temporary file behind in the linked folder
    // either.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(documents), std::filesystem::directory_iterator()), 1);
}

} // namespace
