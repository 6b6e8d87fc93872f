// Folder records, the folder-contents cache of one folder, custom-sort files and
// the folder databases' file records.
#include "CatalogueTestSupport.h"

#include "sdk/catalogue/ZRDB.h"
#include "sdk/catalogue/ZRDBUtilities.h"

#include <filesystem>

using namespace catalogue_test;
namespace fs = std::filesystem;

namespace {

using ZRDBUtilitiesTest = CatalogueTest;

// Covers which directory entries get into a folder record, and how the two flags separately
// control thumbnail making and registration in the folder database.
TEST_F(ZRDBUtilitiesTest, FolderRecordListsVisibleFilesAndRegistersThem)
{
    auto db = ZRDB::initWithParentDirectory(dir);
    ASSERT_TRUE(db);
    const std::string pics = dir + "/pics";
    fs::create_directories(pics + "/sub");
    // b.jpg is written before a.jpg, and their sizes differ (2 and 1 bytes), so the checks on
    // items[0] and items[1] show that the record is in name order, not creation order.
    writeFileBytes(pics + "/b.jpg", "bb");
    writeFileBytes(pics + "/a.jpg", "a");
    writeFileBytes(pics + "/.hidden", "h");
    // The link points to a file that is itself listed, so its absence from the items can only come
    // from its being a link.
    fs::create_symlink(pics + "/a.jpg", pics + "/link.jpg");

    std::vector<std::string> made;
    // Returning the path length as "format" shows later that the builder was given the full path
    // and not just the file name.
    const ZRDBUtilities::FileRecordBuilder builder = [](const std::string& p) {
        return pf::Value(pf::Dictionary{{"format", pf::Value(p.size())}});
    };
    const ZRDBUtilities::LargeThumbMaker maker = [&](const std::string& p) { made.push_back(p); };

    EXPECT_FALSE(ZRDBUtilities::isFileInSimpleDB(pics + "/a.jpg"));
    // The maker is passed although createLargeThumb is false, so an empty list afterwards proves
    // that the flag, not a missing callback, suppresses the thumbnails.
    pf::Value record = ZRDBUtilities::createFolderDataBaseDictionaryAtPath_createLargeThumb_registFlag(pics, false, true,
                                                                                                       builder, maker);
    ASSERT_TRUE(record.isDictionary());
    EXPECT_EQ(record.dictionaryValue().at("folderPath").stringValue(), pics);
    const auto& items = record.dictionaryValue().at("items").arrayValue();
    // Of the five entries in pics, the subfolder, the dot file and the link are left out. The
    // assertion is fatal because the indexing below needs both items.
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].dictionaryValue().at("fileName").stringValue(), "a.jpg");
    EXPECT_EQ(items[1].dictionaryValue().at("fileSize").integerValue(), 2);
    EXPECT_EQ(items[1].dictionaryValue().at("exif").dictionaryValue().at("format").integerValue(),
              std::int64_t((pics + "/b.jpg").size()));
    EXPECT_TRUE(made.empty());
    EXPECT_TRUE(ZRDBUtilities::isFileInSimpleDB(pics + "/a.jpg"));
    EXPECT_FALSE(ZRDBUtilities::isFileInSimpleDB(pics + "/.hidden"));
    // The folder database is on disk.
    EXPECT_TRUE(fs::exists(db->folderDBSharedDataStore()->getFolderDBPath(pics)));

    // With the flags swapped, the maker is expected to run once per listed file, in the same name
    // order as the items.
    ZRDBUtilities::createFolderDataBaseDictionaryAtPath_createLargeThumb_registFlag(pics, true, false, builder, maker);
    EXPECT_EQ(made, (std::vector<std::string>{pics + "/a.jpg", pics + "/b.jpg"}));
    EXPECT_TRUE(ZRDBUtilities::createFolderDataBaseDictionaryAtPath_createLargeThumb_registFlag(dir + "/none", false, true)
                    .isNil());
    // Without a builder the items carry no record.
    const pf::Value bare = ZRDBUtilities::createFolderDataBaseDictionaryAtPath_createLargeThumb_registFlag(pics, false, false);
    EXPECT_FALSE(bare.dictionaryValue().at("items").arrayValue()[0].dictionaryValue().count("exif"));
}

TEST_F(ZRDBUtilitiesTest, FolderContentsCacheOfOneFolderAndCustomSortFiles)
{
    auto db = ZRDB::initWithParentDirectory(dir);
    ASSERT_TRUE(db->setDirContents_forPath(pf::Array{"a"}, "/pics"));
    ASSERT_TRUE(db->setDirContents_forPath(pf::Array{"b"}, "/pics/sub"));
    ASSERT_TRUE(db->setDirContents_forPath(pf::Array{"c"}, "/"));
    // The entry was stored as "/pics", so the trailing slash must not prevent the match. Only that
    // one folder is cleared: the cached parent "/" and child "/pics/sub" both stay.
    ZRDBUtilities::clearDirContentsCacheForDirectory("/pics/");
    EXPECT_FALSE(db->dirContentsForPath("/pics"));
    EXPECT_TRUE(db->dirContentsForPath("/pics/sub"));
    EXPECT_TRUE(db->dirContentsForPath("/"));

    EXPECT_EQ(ZRDBUtilities::getCustomSortInfoPathForDirectory("/pics/sub"),
              folder + "/FolderDB/pics/sub/CustomSortInfo.plist");
    // Appended below FolderDB like the path above, this one would resolve to FolderDB/etc, outside
    // the folder it names, so the answer is an empty path.
    EXPECT_EQ(ZRDBUtilities::getCustomSortInfoPathForDirectory("/pics/../etc"), "");
}

} // namespace
