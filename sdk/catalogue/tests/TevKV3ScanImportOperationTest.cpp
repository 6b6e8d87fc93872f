// The scan import of a folder tree on a catalogue on disk: which files it finds,
// copies into date folders or records in place, an album per folder, and the
// last-import folder.
#include "sdk/catalogue/TevKV3ScanImportOperation.h"

#include "sdk/catalogue/ITevDB4AlbumDBMgr.h"
#include "sdk/catalogue/ITevDB4FileDBMgr.h"
#include "sdk/catalogue/TevDB4.h"
#include "sdk/catalogue/TevDatabase.h"
#include "sdk/catalogue/ZRDBVirtualFolder.h"
#include "sdk/catalogue/tests/CatalogueTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <utime.h>

namespace fs = std::filesystem;
using catalogue_test::readFileBytes;
using catalogue_test::writeFileBytes;

namespace {

// The source tree holds four files the scan must find and four entries it must pass over: a text
// file, a hidden file, a picture inside a hidden folder and a symbolic link. The destination
// folder is named but not created, so a test can tell from its existence whether anything was
// copied.
class TevKV3ScanImportTest : public catalogue_test::CatalogueTest {
protected:
    void SetUp() override
    {
        CatalogueTest::SetUp();
        // A fatal failure in the base SetUp ends only that function, so without this check the
        // tree would be built under an unprepared directory.
        if (HasFatalFailure())
            return;
        src = dir + "/Holiday";
        out = dir + "/Library";
        fs::create_directories(src + "/Beach");
        fs::create_directories(src + "/.thumbs");
        // 2024-05-17 12:00 and 2023-01-02 12:00 local time.
        picture(src + "/IMG_0001.JPG", "first", 2024, 5, 17);
        picture(src + "/IMG_0002.JPG", "second", 2024, 5, 17);
        // The different year gives this file a date folder of its own, 20230102 instead of
        // 20240517.
        picture(src + "/Beach/IMG_0100.JPG", "beach", 2023, 1, 2);
        picture(src + "/MVI_0003.MOV", "movie", 2024, 5, 17);
        writeFileBytes(src + "/notes.txt", "not a picture");
        writeFileBytes(src + "/.hidden.JPG", "hidden");
        writeFileBytes(src + "/.thumbs/IMG_9999.JPG", "cache");
        // The link leads to a picture that is found anyway, so a walk that followed links would
        // list it twice.
        fs::create_symlink(src + "/IMG_0001.JPG", src + "/link.JPG");
    }
    static void picture(const std::string& path, const std::string& bytes, int y, int m, int d)
    {
        writeFileBytes(path, bytes);
        std::tm tm{};
        tm.tm_year = y - 1900;
        tm.tm_mon = m - 1;
        tm.tm_mday = d;
        // Noon keeps the day stable: with tm_isdst at -1 mktime works out summer time itself, and
        // an hour either way still falls on the same date. The month counts from 0 and the year
        // from 1900, so 2024-05-17 is stored as 124, 4, 17.
        tm.tm_hour = 12;
        tm.tm_isdst = -1;
        const std::time_t t = std::mktime(&tm);
        const utimbuf times{t, t};
        ::utime(path.c_str(), &times);
    }
    // Returns the operation ready but not started, so a test can still change a setting. Albums
    // and date folders are on even when copy is false, which lets the in-place test show that date
    // folders play no part there.
    std::shared_ptr<TevKV3ScanImportOperation> scan(bool copy, bool subFolders)
    {
        auto op = std::make_shared<TevKV3ScanImportOperation>();
        op->setSrcTopDirectory(src);
        op->setDstTopDirectory(out);
        op->setImportSubDirectories(subFolders);
        op->setCreateAlbum(true);
        op->setCreateDirByDate(true);
        op->setCopyFiles(copy);
        return op;
    }
    std::string src, out;
};

TEST_F(TevKV3ScanImportTest, FindsPicturesAndMoviesFolderByFolder)
{
    // Each folder becomes one item named after its last path component. The file lists are
    // compared in order, and the top folder comes before its sub-folder.
    const struct {
        bool subFolders;
        std::vector<std::pair<std::string, std::vector<std::string>>> items;
    } cases[] = {
        {false, {{"Holiday", {src + "/IMG_0001.JPG", src + "/IMG_0002.JPG", src + "/MVI_0003.MOV"}}}},
        {true,
         {{"Holiday", {src + "/IMG_0001.JPG", src + "/IMG_0002.JPG", src + "/MVI_0003.MOV"}},
          {"Beach", {src + "/Beach/IMG_0100.JPG"}}}},
    };
    for (const auto& c : cases) {
        const auto items = TevKV3ScanImportOperation::scanItemsInDirectory(src, c.subFolders);
        // Fatal on purpose, because the loop below indexes the expected items with the same i.
        ASSERT_EQ(items.size(), c.items.size()) << "sub-folders " << c.subFolders;
        for (std::size_t i = 0; i < items.size(); ++i) {
            EXPECT_EQ(items[i]->albumName(), c.items[i].first);
            EXPECT_EQ(items[i]->srcFileArray(), c.items[i].second) << "no text, hidden file, hidden folder or link";
        }
    }
    // The callback answers true from its first call, so even the top folder must yield no item.
    EXPECT_TRUE(TevKV3ScanImportOperation::scanItemsInDirectory(src, true, [] { return true; }).empty())
        << "a cancelled walk finds nothing";
}

TEST_F(TevKV3ScanImportTest, CopiesIntoDateFoldersWithAnAlbumPerFolder)
{
    auto last = ZRDBVirtualFolder::lastImport();
    ASSERT_NE(last, nullptr);
    // Emptied first, so that the containsPath checks below can only be met by this run.
    last->removeAllPaths();
    auto op = scan(true, true);
    op->setVirtualFolder(last);
    // The helper sets no tag, so this is the operation's own default.
    EXPECT_EQ(op->tag(), 1);
    op->start();
    ASSERT_TRUE(op->isFinished());
    EXPECT_FALSE(op->firstError().has_value()) << op->firstError()->message;
    // The date folder comes from the file's modification time and the album from its source
    // folder. Beach/IMG_0100.JPG therefore lands in 20230102 but belongs to the album Beach.
    const std::pair<std::string, std::string> copies[] = {
        {out + "/20240517/IMG_0001.JPG", "Holiday"}, {out + "/20240517/IMG_0002.JPG", "Holiday"},
        {out + "/20240517/MVI_0003.MOV", "Holiday"}, {out + "/20230102/IMG_0100.JPG", "Beach"}};
    for (const auto& [copy, album] : copies) {
        ASSERT_TRUE(fs::exists(copy)) << copy;
        EXPECT_NE(TevDatabase::fileIDOfFile(copy), 0u) << copy;
        EXPECT_EQ(catalogue_test::albumNameOfFile(copy), album) << copy;
        EXPECT_TRUE(last->containsPath(copy)) << copy;
    }
    EXPECT_EQ(readFileBytes(out + "/20230102/IMG_0100.JPG"), "beach");
    EXPECT_EQ(op->operationResultCount(), 4u);
    EXPECT_EQ(TevDatabase::fileIDOfFile(src + "/IMG_0001.JPG"), 0u) << "the source is not catalogued";
    EXPECT_TRUE(fs::exists(src + "/IMG_0001.JPG")) << "the source stays";
}

TEST_F(TevKV3ScanImportTest, WithoutCopyingRecordsTheFilesWhereTheyAre)
{
    // Neither copying nor sub-folders: the records must carry the source paths themselves.
    auto op = scan(false, false);
    op->start();
    EXPECT_FALSE(op->firstError().has_value());
    for (const char* name : {"/IMG_0001.JPG", "/IMG_0002.JPG", "/MVI_0003.MOV"}) {
        EXPECT_NE(TevDatabase::fileIDOfFile(src + name), 0u) << name;
        EXPECT_EQ(catalogue_test::albumNameOfFile(src + name), "Holiday") << name;
    }
    EXPECT_EQ(TevDatabase::fileIDOfFile(src + "/Beach/IMG_0100.JPG"), 0u) << "sub-folders off";
    EXPECT_FALSE(fs::exists(out)) << "nothing copied";

    // Again: every file is known, so no second album is made.
    auto again = scan(false, false);
    again->start();
    // Known files still count as results, although they add no record set of their own to the
    // albums.
    EXPECT_EQ(again->operationResultCount(), 3u);
    TevDB4Ref<ITevDB4AlbumDBMgr> albums;
    ASSERT_EQ(TevDB4_CreateInstance(IID_ITevDB4AlbumDBMgr, albums.put()), kTevDB4_OK);
    CTevGeneralList<ITevDB4AlbumDBRecord> list;
    ASSERT_EQ(albums->GetAlbumList(&list), kTevDB4_OK);
    int holidays = 0;
    // The names are read while the list still holds its records; ReleaseAll comes only after the
    // loop. Each exact match adds 1, so a duplicate album would give 2.
    for (auto* i = list.First(); i; i = i->next) {
        std::string name;
        i->record->GetName(&name);
        holidays += name == "Holiday";
    }
    list.ReleaseAll();
    EXPECT_EQ(holidays, 1);
}

TEST_F(TevKV3ScanImportTest, AMissingSourceOrDestinationIsAnError)
{
    auto gone = scan(true, false);
    gone->setSrcTopDirectory(dir + "/nowhere");
    gone->start();
    ASSERT_TRUE(gone->firstError().has_value());
    // The source is valid here, so the empty destination is the only thing that can make this run
    // fail.
    auto noDestination = scan(true, false);
    noDestination->setDstTopDirectory("");
    noDestination->start();
    ASSERT_TRUE(noDestination->firstError().has_value());
    EXPECT_EQ(TevDatabase::fileIDOfFile(src + "/IMG_0001.JPG"), 0u);
}

} // namespace
