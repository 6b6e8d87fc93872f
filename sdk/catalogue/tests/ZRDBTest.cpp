/*
 * Runs the catalogue classes against a real SQLite file and real pictures: path sets, colour
 * marks, the access log, moves of files and folders, edit caches and the ZRDB folder layout.
 * Results are checked at up to three levels: through the class, through a separate read-only
 * connection, and after reopen, which tells stored state from state held in memory. Refused writes
 * are staged with FailingVfs, whose counter is process-wide: 0 refuses writes and -1 lifts the
 * limit, so each test that sets it puts it back before going on. The access-log flag, the time
 * zone and notification observers are shared in the same way and are reset by the tests that touch
 * them.
 */
#include "CatalogueTestSupport.h"

#include "sdk/catalogue/ITevDB4FileDBMgr.h"
#include "sdk/catalogue/KVDB.h"
#include "sdk/catalogue/TevAccessLogDB.h"
#include "sdk/catalogue/TevKV3Date.h"
#include "sdk/catalogue/ZRDB.h"
#include "sdk/catalogue/ZRDBColorMark.h"
#include "sdk/catalogue/ZRDBVirtualFolder.h"

#include "platform/NotificationCenter.h"
#include "platform/PropertyList.h"

#include <thread>

using namespace catalogue_test;

namespace {

// Reads one integer through a connection of its own, so it sees only what has been committed. A
// query that fails or gives no row returns -1, which cannot be mistaken for a count of 0.
std::int64_t rawCount(const std::string& db, const char* sql)
{
    sqlite3* h = nullptr;
    sqlite3_open_v2(db.c_str(), &h, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    std::int64_t n = -1;
    if (sqlite3_prepare_v2(h, sql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
        n = sqlite3_column_int64(st, 0);
    // The statement must go first: sqlite3_close refuses to close a connection that still has
    // unfinalized statements.
    sqlite3_finalize(st);
    sqlite3_close(h);
    return n;
}

// Inserts a record for a path and commits it, returning the new ID. No file has to exist at the
// path, and several tests rely on that. The checks are EXPECT because gtest's fatal assertions
// cannot be used in a function that returns a value.
std::uint64_t catalogue(const std::string& path, std::uint64_t shot = 0)
{
    TevDB4Ref<ITevDB4FileDBMgr> mgr;
    EXPECT_EQ(TevDB4_CreateInstance(IID_ITevDB4FileDBMgr, mgr.put()), kTevDB4_OK);
    TevDB4Ref<ITevDB4FileDBRecord> rec;
    EXPECT_EQ(TevDB4_CreateInstance(IID_ITevDB4FileDBRecord, rec.put()), kTevDB4_OK);
    rec->SetFilePath(path);
    rec->SetShootingDateTime(shot);
    std::uint64_t id = 0;
    EXPECT_EQ(mgr->InsertFileRecord(rec.get(), &id), kTevDB4_OK);
    EXPECT_EQ(mgr->Commit(kTevDB4CommitFileChanges), kTevDB4_OK);
    return id;
}

using ZRDBVirtualFolderTest = CatalogueTest;

// The same folder objects are used before and after reopen, so they have to follow the catalogue
// that is open.
TEST_F(ZRDBVirtualFolderTest, PathSetsPersistOrLastOneRun)
{
    auto fav = ZRDBVirtualFolder::favorite();
    auto selA = ZRDBVirtualFolder::selectionA();
    EXPECT_EQ(fav, ZRDBVirtualFolder::favorite());
    EXPECT_EQ(ZRDBVirtualFolder::allVirtualFolders().size(), 6u);
    ASSERT_TRUE(fav->removeAllPaths());
    ASSERT_TRUE(selA->removeAllPaths());
    EXPECT_TRUE(fav->isEmpty());
    ASSERT_TRUE(fav->addPath("/p/a.jpg"));
    ASSERT_TRUE(fav->addPath("/p/b.jpg"));
    // Adding a path twice succeeds but changes nothing: three calls leave two paths.
    ASSERT_TRUE(fav->addPath("/p/a.jpg"));
    ASSERT_TRUE(selA->addPath("/p/a.jpg"));
    EXPECT_TRUE(fav->containsPath("/p/a.jpg"));
    EXPECT_FALSE(fav->containsPath("/p/c.jpg"));
    EXPECT_EQ(fav->count(), 2u);
    ASSERT_TRUE(fav->removePath("/p/b.jpg"));
    // Two paths minus the removed one leave a single row, already committed without any further
    // call.
    EXPECT_EQ(rawCount(dbPath(), "SELECT count(*) FROM virtual_folder_paths WHERE folder = 'favorite'"), 1);

    // Reopening reads the stored sets; quitting empties the temporary ones.
    reopen();
    EXPECT_TRUE(fav->containsPath("/p/a.jpg"));
    EXPECT_TRUE(selA->containsPath("/p/a.jpg"));
    ZRDBVirtualFolder::removeTemporaryFiles();
    EXPECT_TRUE(selA->isEmpty());
    EXPECT_TRUE(fav->containsPath("/p/a.jpg"));
    // The second reopening shows that emptying the temporary set was stored and not just done in
    // memory.
    reopen();
    EXPECT_TRUE(selA->isEmpty());
}

TEST_F(ZRDBVirtualFolderTest, ReplaceDirPrefixTouchesOnlyThatFolder)
{
    auto last = ZRDBVirtualFolder::lastSearchResult();
    last->removeAllPaths();
    // The folder itself and two paths below it must change. /a/xy only shares the leading
    // characters, and /b/a/x has the folder's path in the middle, so both must stay.
    for (const char* p : {"/a/x", "/a/x/1.jpg", "/a/x/sub/2.jpg", "/a/xy/3.jpg", "/b/a/x/4.jpg"})
        last->addPath(p);
    ASSERT_TRUE(last->replaceDirPathFrom_to("/a/x", "/c/z"));
    // The paths come back sorted, so the renamed ones follow the untouched ones.
    EXPECT_EQ(last->allPaths(),
              (std::vector<std::string> {"/a/xy/3.jpg", "/b/a/x/4.jpg", "/c/z", "/c/z/1.jpg", "/c/z/sub/2.jpg"}));
    reopen();
    EXPECT_TRUE(last->containsPath("/c/z/sub/2.jpg"));
    EXPECT_FALSE(last->containsPath("/a/x/1.jpg"));
}

TEST_F(ZRDBVirtualFolderTest, RestrainedChangesAreWrittenOnceAtTheEnd)
{
    auto cap = ZRDBVirtualFolder::captureImported();
    cap->removeAllPaths();
    cap->restrainCreateDBOn();
    cap->restrainCreateDBOn(); // nests
    // One hundred additions and one removal leave 99 paths, which are visible at once through the
    // object while the table still has none.
    for (int i = 0; i < 100; ++i)
        cap->addPath("/cap/" + std::to_string(i));
    cap->removePath("/cap/0");
    EXPECT_TRUE(cap->containsPath("/cap/99"));
    EXPECT_FALSE(cap->containsPath("/cap/0"));
    EXPECT_EQ(rawCount(dbPath(), "SELECT count(*) FROM virtual_folder_paths WHERE folder = 'captureImported'"), 0);
    // This ends only the inner of the two nested calls. It succeeds without writing; the second
    // one brings the count to zero and writes the whole set.
    ASSERT_TRUE(cap->restrainCreateDBOff());
    EXPECT_EQ(rawCount(dbPath(), "SELECT count(*) FROM virtual_folder_paths WHERE folder = 'captureImported'"), 0);
    ASSERT_TRUE(cap->restrainCreateDBOff());
    EXPECT_EQ(rawCount(dbPath(), "SELECT count(*) FROM virtual_folder_paths WHERE folder = 'captureImported'"), 99);
}

TEST_F(ZRDBVirtualFolderTest, RefusedWriteKeepsTheStoredSet)
{
    auto imp = ZRDBVirtualFolder::lastImport();
    imp->removeAllPaths();
    ASSERT_TRUE(imp->addPath("/i/1.jpg"));
    FailingVfs::writesLeft() = 0;
    // An addition that cannot be stored must not stay in memory either, or the object and the
    // table would disagree.
    EXPECT_FALSE(imp->addPath("/i/2.jpg"));
    imp->restrainCreateDBOn();
    // The result is not checked, because under restraint the write is attempted only by
    // restrainCreateDBOff.
    imp->addPath("/i/3.jpg");
    EXPECT_FALSE(imp->restrainCreateDBOff());
    FailingVfs::writesLeft() = -1;
    // The failed write also discards the restrained change, so /i/3.jpg is gone from memory and
    // the set is back to what was last stored.
    EXPECT_EQ(imp->allPaths(), (std::vector<std::string> {"/i/1.jpg"}));
    reopen();
    EXPECT_EQ(imp->allPaths(), (std::vector<std::string> {"/i/1.jpg"}));
}

TEST_F(ZRDBVirtualFolderTest, DeadLinksAreThePathsWithoutFiles)
{
    auto selB = ZRDBVirtualFolder::selectionB();
    selB->removeAllPaths();
    const std::string real = dir + "/real.jpg";
    writeFileBytes(real, "x");
    selB->addPath(real);
    // A path is accepted without a file behind it; only deadLinkFiles compares the set with the
    // disk.
    selB->addPath(dir + "/gone.jpg");
    EXPECT_EQ(selB->deadLinkFiles(), (std::vector<std::string> {dir + "/gone.jpg"}));
}

using ZRDBColorMarkTest = CatalogueTest;

// The paths here are plain strings with no files behind them, since marks are kept by path alone.
TEST_F(ZRDBColorMarkTest, MarksOfPathsFollowMoves)
{
    auto marks = ZRDBColorMark::colorMarks();
    ASSERT_EQ(marks.size(), 3u);
    for (int i = 1; i <= 3; ++i) {
        auto m = ZRDBColorMark::colorMarkWhich(i);
        ASSERT_TRUE(m);
        EXPECT_EQ(m->which(), i);
        EXPECT_TRUE(m->identifier().empty()); // the application names them at start-up
    }
    EXPECT_NE(ZRDBColorMark::colorMarkWhich(1)->color(), ZRDBColorMark::colorMarkWhich(2)->color());
    // Mark numbers run from 1 to 3; the values on either side give no object.
    EXPECT_FALSE(ZRDBColorMark::colorMarkWhich(0));
    EXPECT_FALSE(ZRDBColorMark::colorMarkWhich(4));

    ASSERT_TRUE(ZRDBColorMark::mark_which({"/d/a.jpg", "/d/b.jpg", "/d/sub/c.jpg", "/dx/e.jpg"}, 2));
    // A path carries one mark at a time, so b.jpg leaves mark 2 when it gets mark 3.
    ASSERT_TRUE(ZRDBColorMark::mark_which({"/d/b.jpg"}, 3));
    EXPECT_EQ(ZRDBColorMark::markNumForPath("/d/a.jpg"), 2);
    EXPECT_EQ(ZRDBColorMark::markNumForPath("/d/b.jpg"), 3);
    EXPECT_EQ(ZRDBColorMark::markNumForPath("/nothing"), 0);
    EXPECT_FALSE(ZRDBColorMark::mark_which({"/d/a.jpg"}, 4));

    // Old and new paths are paired by their position in the two lists.
    ASSERT_TRUE(ZRDBColorMark::updatePaths_with({"/d/a.jpg"}, {"/e/a.jpg"}));
    EXPECT_EQ(ZRDBColorMark::markNumForPath("/d/a.jpg"), 0);
    EXPECT_EQ(ZRDBColorMark::markNumForPath("/e/a.jpg"), 2);
    // Lists of different lengths cannot be paired, so the call is refused.
    EXPECT_FALSE(ZRDBColorMark::updatePaths_with({"/x"}, {}));

    ASSERT_TRUE(ZRDBColorMark::changeDirPathInAllColorMark_newPath("/d", "/f"));
    EXPECT_EQ(ZRDBColorMark::markNumForPath("/f/b.jpg"), 3);
    EXPECT_EQ(ZRDBColorMark::markNumForPath("/f/sub/c.jpg"), 2);
    EXPECT_EQ(ZRDBColorMark::markNumForPath("/dx/e.jpg"), 2) << "a sibling with a common prefix stays";
    // Of mark 2's original paths, a.jpg was moved to /e before the folder change and so was not
    // touched by it, c.jpg followed the folder to /f/sub, and the sibling kept its place.
    EXPECT_EQ(ZRDBColorMark::colorMarkWhich(2)->paths(),
              (std::vector<std::string> {"/dx/e.jpg", "/e/a.jpg", "/f/sub/c.jpg"}));

    // A path without a mark in the list does not make the call fail.
    ASSERT_TRUE(ZRDBColorMark::removeMark({"/f/b.jpg", "/not/marked"}));
    EXPECT_EQ(ZRDBColorMark::markNumForPath("/f/b.jpg"), 0);
    // Number 0 is valid here and clears the mark, while 4 was refused above.
    ASSERT_TRUE(ZRDBColorMark::mark_which({"/e/a.jpg"}, 0));
    EXPECT_EQ(ZRDBColorMark::markNumForPath("/e/a.jpg"), 0);
}

TEST_F(ZRDBColorMarkTest, RenamedChainsAndSwapsCarryEveryMark)
{
    ASSERT_TRUE(ZRDBColorMark::mark_which({"/r/1.jpg"}, 1));
    ASSERT_TRUE(ZRDBColorMark::mark_which({"/r/2.jpg"}, 2));
    ASSERT_TRUE(ZRDBColorMark::mark_which({"/r/3.jpg"}, 3));
    // Renumbering: 1 -> 2 and 2 -> 3, listed in that order.
    ASSERT_TRUE(ZRDBColorMark::updatePaths_with({"/r/1.jpg", "/r/2.jpg"}, {"/r/2.jpg", "/r/3.jpg"}));
    // If the pairs were applied one after another, mark 1 would go to /r/2.jpg and then be carried
    // on to /r/3.jpg. All marks must be read before any is written: /r/2.jpg ends with 1, and
    // /r/3.jpg gets 2 in place of its former 3.
    EXPECT_EQ(ZRDBColorMark::markNumForPath("/r/1.jpg"), 0);
    EXPECT_EQ(ZRDBColorMark::markNumForPath("/r/2.jpg"), 1);
    EXPECT_EQ(ZRDBColorMark::markNumForPath("/r/3.jpg"), 2);
    // A swap.
    ASSERT_TRUE(ZRDBColorMark::updatePaths_with({"/r/2.jpg", "/r/3.jpg"}, {"/r/3.jpg", "/r/2.jpg"}));
    // A swap has no order of single steps that works, since whichever goes first overwrites the
    // other's mark.
    EXPECT_EQ(ZRDBColorMark::markNumForPath("/r/2.jpg"), 2);
    EXPECT_EQ(ZRDBColorMark::markNumForPath("/r/3.jpg"), 1);
    // An unmarked file renamed onto a marked name leaves that mark alone.
    ASSERT_TRUE(ZRDBColorMark::updatePaths_with({"/r/none.jpg"}, {"/r/2.jpg"}));
    EXPECT_EQ(ZRDBColorMark::markNumForPath("/r/2.jpg"), 2);
    // A refused write moves nothing.
    FailingVfs::writesLeft() = 0;
    // The refused update must leave the old path marked and the new one unmarked, which is read
    // back after reopening.
    EXPECT_FALSE(ZRDBColorMark::updatePaths_with({"/r/2.jpg"}, {"/r/9.jpg"}));
    FailingVfs::writesLeft() = -1;
    reopen();
    EXPECT_EQ(ZRDBColorMark::markNumForPath("/r/2.jpg"), 2);
    EXPECT_EQ(ZRDBColorMark::markNumForPath("/r/9.jpg"), 0);
}

TEST_F(ZRDBColorMarkTest, CachedColoursFollowChangesAndTheOpenCatalogue)
{
    // Later comparisons need this result to keep the colours as they were read here, even after
    // mark 2 is given another one.
    auto first = ZRDBColorMark::markColors();
    ASSERT_TRUE(first);
    // Marks count from 1 and the array from 0, so mark 2 is found at index 1.
    for (int i = 1; i <= 3; ++i)
        EXPECT_EQ((*first)[std::size_t(i - 1)], ZRDBColorMark::colorMarkWhich(i)->color());

    const ZRDBColor magenta {1, 0, 1, 1};
    ASSERT_TRUE(ZRDBColorMark::colorMarkWhich(2)->setColor(magenta));
    // The earlier call has filled the cache, so a stale copy would still show the old colour here.
    EXPECT_EQ((*ZRDBColorMark::markColors())[1], magenta);
    EXPECT_EQ((*ZRDBColorMark::markColors())[0], (*first)[0]);

    // Another catalogue gives its own colours, and none open gives none.
    TevDatabase::releaseLibrary();
    EXPECT_FALSE(ZRDBColorMark::markColors());
    const std::string other = dir + "/other";
    ASSERT_TRUE(TevDatabase::initializeLibrary(other).ok());
    // The new catalogue must show mark 2 in its starting colour; magenta here would mean that the
    // cache had outlived the catalogue it came from.
    EXPECT_EQ((*ZRDBColorMark::markColors())[1], (*first)[1]);
    // The second catalogue is closed before the fixture's own is opened again, where the stored
    // magenta must reappear.
    TevDatabase::releaseLibrary();
    reopen();
    EXPECT_EQ((*ZRDBColorMark::markColors())[1], magenta);
}

using TevAccessLogDBTest = CatalogueTest;

// Recording needs two conditions: the process-wide ready flag and the agreement given to each log
// object. The case with both comes last, and its rows are the starting point for the second half.
TEST_F(TevAccessLogDBTest, RecordsNothingUntilReadyAndAgreed)
{
    const char* countsSql = "SELECT (SELECT count(*) FROM access_log_counts) + (SELECT count(*) FROM access_log_history)"
                            " + (SELECT count(*) FROM access_log_devices)";
    // With both conditions met, one count row, one history row and one device row make 3. In the
    // other cases the calls are ignored and commit still succeeds.
    struct Case {
        bool ready, agreed;
        std::int64_t rows;
    } cases[] = {{false, false, 0}, {true, false, 0}, {false, true, 0}, {true, true, 3}};
    for (const auto& c : cases) {
        TevAccessLogDB::setAccessLogIsReady(c.ready);
        TevAccessLogDB log(c.agreed);
        log.addLogDataFlagWithLogType_flag(1, 16);
        log.addHistoryData(5);
        log.addConnectedDeviceWithModelName("Camera X");
        EXPECT_TRUE(log.commit());
        EXPECT_EQ(rawCount(dbPath(), countsSql), c.rows) << c.ready << c.agreed;
    }
    TevAccessLogDB more(true);
    more.addLogDataFlagWithLogType_flag(1, 1024);
    more.incrementLogDataCountWithLogType_withCount(260, 1);
    more.incrementLogDataCountWithLogType_withCount(260, 4);
    more.addConnectedDeviceWithModelName("Camera X");
    EXPECT_TRUE(more.commit());
    // Flags of one log type are combined, not replaced: 16 from the loop and 1024 from here give
    // 1040.
    EXPECT_EQ(rawCount(dbPath(), "SELECT flags FROM access_log_counts WHERE log_type = 1"), 16 | 1024);
    // Counts add up within one object before the commit: 1 + 4 = 5.
    EXPECT_EQ(rawCount(dbPath(), "SELECT count FROM access_log_counts WHERE log_type = 260"), 5);
    // The device was logged once in the last loop case and once here, and it stays a single row
    // with a count of 2.
    EXPECT_EQ(rawCount(dbPath(), "SELECT count FROM access_log_devices WHERE model_name = 'Camera X'"), 2);
    ASSERT_TRUE(more.exportLogToDebugFile());
    auto exported = pf::PropertyList::readFromFile(TevAccessLogDB::debugFilePath());
    ASSERT_TRUE(exported.ok()) << exported.errorMessage();
    // Two log types, 1 and 260, were used, so two entries are exported. The history entry with ID
    // 5 comes from the loop.
    EXPECT_EQ((*exported)["counts"].arrayValue().size(), 2u);
    EXPECT_EQ((*exported)["devices"].arrayValue()[0]["count"].integerValue(), 2);
    EXPECT_EQ((*exported)["history"].arrayValue()[0]["historyID"].integerValue(), 5);
    // The flag is static and would otherwise stay on for the tests that follow.
    TevAccessLogDB::setAccessLogIsReady(false);
}

using TevDatabaseTest = CatalogueTest;

TEST_F(TevDatabaseTest, MovingAFileMovesItsRecord)
{
    const std::string src = dir + "/src.jpg", dst = dir + "/dst.jpg";
    writeFileBytes(src, "jpeg");
    const std::uint64_t id = catalogue(src);
    EXPECT_TRUE(TevDatabase::hasEntry());
    int posted = 0;
    // The block captures local variables by reference, so the observer has to be removed before
    // the test ends. It must have run by the time the move returns, because posted is checked
    // right afterwards.
    auto token = pf::NotificationCenter::defaultCenter().addObserverForName_object_usingBlock(
        TevDatabase::kFileMovedNotification, nullptr, [&](const pf::Notification& n) {
            ++posted;
            EXPECT_EQ(n.userInfo().at("dstPath").stringValue(), dst);
        });
    // File ID 0 leaves the record to be found by its path, and the null arguments leave the file
    // manager and database manager to the function.
    ASSERT_TRUE(TevDatabase::moveFilePath_toPath_fileID_option_postNotification_withCommit_fileManager_fileDBMgr(
        src, dst, 0, 0, true, true, nullptr, nullptr));
    pf::NotificationCenter::defaultCenter().removeObserver(token);
    EXPECT_EQ(posted, 1);
    EXPECT_TRUE(std::filesystem::exists(dst));
    EXPECT_FALSE(std::filesystem::exists(src));
    // The ID is the same as before, so the record was changed in place and whatever refers to it
    // still holds.
    EXPECT_EQ(TevDatabase::fileIDOfFile(dst), id);
    EXPECT_EQ(TevDatabase::fileIDOfFile(src), 0u);
    // An existing destination is never overwritten.
    writeFileBytes(src, "other");
    // The refusal must come before anything is touched, so the destination keeps its first
    // contents.
    EXPECT_FALSE(TevDatabase::moveFilePath_toPath_fileID_option_postNotification_withCommit_fileManager_fileDBMgr(
        src, dst, 0, 0, false, true, nullptr, nullptr));
    EXPECT_EQ(readFileBytes(dst), "jpeg");
}

TEST_F(TevDatabaseTest, MovingAFolderMovesTheRecordsBelowIt)
{
    std::filesystem::create_directories(dir + "/old/sub");
    writeFileBytes(dir + "/old/sub/a.jpg", "a");
    const std::uint64_t a = catalogue(dir + "/old/sub/a.jpg");
    // This path begins with the characters of /old but lies in another folder. It has no file on
    // disk; the record alone is what matters.
    const std::uint64_t sibling = catalogue(dir + "/older/b.jpg");
    ASSERT_TRUE(TevDatabase::moveFilePath_toPath_fileID_option_postNotification_withCommit_fileManager_fileDBMgr(
        dir + "/old", dir + "/new", 0, 0, false, true, nullptr, nullptr));
    EXPECT_EQ(TevDatabase::fileIDOfFile(dir + "/new/sub/a.jpg"), a);
    EXPECT_EQ(TevDatabase::fileIDOfFile(dir + "/older/b.jpg"), sibling);
    // Re-linking files that were moved by someone else.
    ASSERT_TRUE(TevDatabase::changeDBLinkFromFileArray_toFileArray({dir + "/older/b.jpg"}, {dir + "/b2.jpg"}));
    // Re-linking works on records only: no file exists at either path, yet the call succeeds and
    // the ID is kept.
    EXPECT_EQ(TevDatabase::fileIDOfFile(dir + "/b2.jpg"), sibling);
}

TEST_F(TevDatabaseTest, FoldersWithNonAsciiNamesMoveTheirRecordsAndMarks)
{
    // Names whose UTF-8 bytes outnumber their characters.
    const std::string old = dir + "/\xc3\x89t\xc3\xa9 \xe5\x86\x99\xe7\x9c\x9f";
    // The old folder name takes 12 bytes for 6 characters and this one 3 bytes for 1. If a length
    // counted in characters were used to cut bytes, or the reverse, the rest of the path would be
    // cut at the wrong place.
    const std::string moved = dir + "/\xe6\x97\x85";
    std::filesystem::create_directories(old + "/sub");
    writeFileBytes(old + "/sub/a.jpg", "a");
    const std::uint64_t a = catalogue(old + "/sub/a.jpg");
    // The added x makes a sibling whose path starts with the full folder name, so the prefix must
    // be followed by a slash to count as a match.
    const std::uint64_t sibling = catalogue(old + "x/b.jpg");
    ASSERT_TRUE(ZRDBColorMark::mark_which({old + "/sub/a.jpg", old + "x/b.jpg"}, 1));
    ASSERT_TRUE(TevDatabase::moveFilePath_toPath_fileID_option_postNotification_withCommit_fileManager_fileDBMgr(
        old, moved, 0, 0, false, true, nullptr, nullptr));
    EXPECT_EQ(TevDatabase::fileIDOfFile(moved + "/sub/a.jpg"), a);
    EXPECT_EQ(TevDatabase::fileIDOfFile(old + "/sub/a.jpg"), 0u);
    EXPECT_EQ(TevDatabase::fileIDOfFile(old + "x/b.jpg"), sibling);

    // The marks are checked through their own call, with the same sibling guarding against a bare
    // prefix match.
    ASSERT_TRUE(ZRDBColorMark::changeDirPathInAllColorMark_newPath(old, moved));
    EXPECT_EQ(ZRDBColorMark::markNumForPath(moved + "/sub/a.jpg"), 1);
    EXPECT_EQ(ZRDBColorMark::markNumForPath(old + "/sub/a.jpg"), 0);
    EXPECT_EQ(ZRDBColorMark::markNumForPath(old + "x/b.jpg"), 1);
}

TEST_F(TevDatabaseTest, FailedCatalogueUpdatePutsTheFileBack)
{
    const std::string src = dir + "/keep.jpg", dst = dir + "/moved.jpg";
    writeFileBytes(src, "data");
    const std::uint64_t id = catalogue(src);
    // Set only after the record has been committed, so that the write refused is the one belonging
    // to the move.
    FailingVfs::writesLeft() = 0;
    EXPECT_FALSE(TevDatabase::moveFilePath_toPath_fileID_option_postNotification_withCommit_fileManager_fileDBMgr(
        src, dst, 0, 0, false, true, nullptr, nullptr));
    FailingVfs::writesLeft() = -1;
    // The file is moved on disk and the catalogue then refuses, so the move has to be undone for
    // file and record to agree again.
    EXPECT_TRUE(std::filesystem::exists(src));
    EXPECT_FALSE(std::filesystem::exists(dst));
    reopen();
    EXPECT_EQ(TevDatabase::fileIDOfFile(src), id);
}

TEST_F(TevDatabaseTest, AFileThatCannotBePutBackIsReported)
{
    const std::string src = dir + "/keep.jpg", dst = dir + "/moved.jpg";
    writeFileBytes(src, "data");
    const std::uint64_t id = catalogue(src);
    // While the catalogue refuses, another file takes the old name, so the move back fails.
    FailingVfs::onRefusedWrite() = [&] {
        // The hook may run for more than one refused write. It creates the newcomer only once the
        // old name is free, that is after the file has been moved away.
        if (!std::filesystem::exists(src))
            writeFileBytes(src, "newcomer");
    };
    FailingVfs::writesLeft() = 0;
    EXPECT_FALSE(TevDatabase::moveFilePath_toPath_fileID_option_postNotification_withCommit_fileManager_fileDBMgr(
        src, dst, 0, 0, false, true, nullptr, nullptr));
    FailingVfs::writesLeft() = -1;
    // The hook refers to local variables of this test and must not outlive them.
    FailingVfs::onRefusedWrite() = nullptr;
    // Read before any further catalogue call, since a later one could replace the last message.
    const std::string report = TevDB4_LastErrorMessage();
    EXPECT_NE(report.find("could not be moved back"), std::string::npos) << report;
    // The report has to name the destination, because that is where the picture now is.
    EXPECT_NE(report.find(dst), std::string::npos) << report;
    // Nothing was overwritten: the moved file and the newcomer are both there.
    EXPECT_EQ(readFileBytes(dst), "data");
    EXPECT_EQ(readFileBytes(src), "newcomer");
    reopen();
    // The catalogue never accepted the move, so the record still names the old path although
    // another file is there now.
    EXPECT_EQ(TevDatabase::fileIDOfFile(src), id);
}

TEST_F(TevDatabaseTest, RefusedFolderMoveLeavesNoRecordBehindInThePendingWork)
{
    // The folder has a record of its own and the destination's record already exists, so
    // the catalogue refuses the move after the records below the folder were re-linked.
    std::filesystem::create_directories(dir + "/old/sub");
    writeFileBytes(dir + "/old/sub/a.jpg", "a");
    const std::uint64_t a = catalogue(dir + "/old/sub/a.jpg");
    catalogue(dir + "/old");
    // Only a record is made and no folder on disk, so the destination is free for the file move
    // and the refusal comes from the catalogue.
    catalogue(dir + "/new");
    // Without a commit the changes would stay in the thread's pending work, so a failure has to
    // take back its own part of it.
    EXPECT_FALSE(TevDatabase::moveFilePath_toPath_fileID_option_postNotification_withCommit_fileManager_fileDBMgr(
        dir + "/old", dir + "/new", 0, 0, false, false, nullptr, nullptr));
    EXPECT_TRUE(std::filesystem::exists(dir + "/old/sub/a.jpg"));
    // Later work of the same thread is committed without the refused re-link.
    catalogue(dir + "/other.jpg");
    reopen();
    // The commit made for other.jpg would have stored the re-linked path if it had still been
    // pending.
    EXPECT_EQ(TevDatabase::fileIDOfFile(dir + "/old/sub/a.jpg"), a);
    EXPECT_EQ(TevDatabase::fileIDOfFile(dir + "/new/sub/a.jpg"), 0u);
}

// The edit cache of a picture is a file name and a set of parameters in its record, plus the file
// itself in the Photos folder. The test takes them through setting, reading back and removal.
TEST_F(TevDatabaseTest, EditCacheFilesAndBatchParameters)
{
    const std::string photo = dir + "/photo.jpg";
    catalogue(photo);
    EXPECT_EQ(TevDatabase::editCacheDirectory(), folder + "/Photos");
    EXPECT_FALSE(TevDatabase::editCacheFileForFile(photo).has_value());
    // A cache name must be one plain path component, so that the result stays within the cache
    // folder. Anything else gives an empty path.
    for (const char* bad : {"../escape.jpg", "a/b.jpg", "", "..", "."})
        EXPECT_EQ(TevDatabase::editCacheFilePathWithNameInDB(bad), "") << bad;
    EXPECT_FALSE(TevDatabase::setEditCacheFileName_forFile_commit_fileDBMgr("../x.jpg", photo, true, nullptr));

    ASSERT_TRUE(TevDatabase::setEditCacheFileName_forFile_commit_fileDBMgr("1.jpg", photo, true, nullptr));
    // The name is stored, but the lookup also asks the disk, so there is no result until the file
    // is written below.
    EXPECT_FALSE(TevDatabase::editCacheFileForFile(photo).has_value()) << "no file on disk yet";
    std::filesystem::create_directories(folder + "/Photos");
    writeFileBytes(folder + "/Photos/1.jpg", "edited");
    ASSERT_TRUE(TevDatabase::editCacheFileForFile(photo).has_value());
    EXPECT_EQ(*TevDatabase::editCacheFileForFile(photo), folder + "/Photos/1.jpg");

    const pf::Value params(pf::Dictionary {{"zrBatchParams", pf::Dictionary {{"crop", pf::Array {1, 2, 3, 4}}}},
                                           {"zrBatchHeaderState", pf::Dictionary {}}});
    // Parameters must be a dictionary; a bare number is refused and stores nothing.
    EXPECT_FALSE(TevDatabase::setEditCacheBatchParam_forFile_commit_fileDBMgr(pf::Value(3), photo, true, nullptr));
    ASSERT_TRUE(TevDatabase::setEditCacheBatchParam_forFile_commit_fileDBMgr(params, photo, true, nullptr));
    reopen();
    EXPECT_EQ(TevDatabase::editCacheBatchParamForFile(photo), params);
    EXPECT_TRUE(TevDatabase::editCacheBatchParamForFile(dir + "/unknown.jpg").isNil());

    // Removal covers all three parts: the file on disk, the stored name and the parameters.
    ASSERT_TRUE(TevDatabase::removeEditCacheForFile_commit(photo, true));
    EXPECT_FALSE(std::filesystem::exists(folder + "/Photos/1.jpg"));
    EXPECT_FALSE(TevDatabase::editCacheFileForFile(photo).has_value());
    EXPECT_TRUE(TevDatabase::editCacheBatchParamForFile(photo).isNil());
}

TEST_F(TevDatabaseTest, ImportsAndMonthLookup)
{
    // The dates below are built in UTC, so the process is switched to UTC too and the month
    // borders do not depend on the machine's zone.
    setenv("TZ", "UTC", 1);
    tzset();
    auto at = [](int y, int m, int d) {
        std::tm tm {};
        tm.tm_year = y - 1900;
        tm.tm_mon = m - 1;
        tm.tm_mday = d;
        return TevKV3Date::ullValueWithDate(pf::Date::fromUnix(double(timegm(&tm))));
    };
    // The later picture is inserted first and so has its ID first. The lookup must go by shooting
    // date and not by order of insertion.
    catalogue("/m/late.jpg", at(2023, 5, 30));
    const std::uint64_t first = catalogue("/m/early.jpg", at(2023, 5, 1));
    catalogue("/m/june.jpg", at(2023, 6, 1));
    EXPECT_EQ(TevDatabase::firstFileIDWithShootingYear_month_fileDBMgr(2023, 5, nullptr), first);
    EXPECT_EQ(TevDatabase::firstFileIDWithShootingYear_month_fileDBMgr(2023, 4, nullptr), 0u);
    // A month without pictures and a month number out of range both give 0, the value for no file.
    EXPECT_EQ(TevDatabase::firstFileIDWithShootingYear_month_fileDBMgr(2023, 13, nullptr), 0u);
    // The zone is process-wide, and tzset is needed again for the removal to take effect.
    unsetenv("TZ");
    tzset();
    EXPECT_NE(TevDatabase::insertImportRecordWithDate_commit(pf::Date::now(), true), 0u);
    EXPECT_EQ(rawCount(dbPath(), "SELECT count(*) FROM imports"), 1);
}

using ZRDBTest = CatalogueTest;

TEST_F(ZRDBTest, FoldersAndFolderContentsCache)
{
    auto db = ZRDB::initWithParentDirectory(dir);
    ASSERT_TRUE(db);
    EXPECT_EQ(ZRDB::sharedDB(), db);
    EXPECT_EQ(db->getRootPath(), folder);
    EXPECT_EQ(db->getLargeThumbParentDirectory(), folder + "/LargeThumbnails");
    // Stored with a trailing slash and read without one: both forms must lead to the same entry.
    ASSERT_TRUE(db->setDirContents_forPath(pf::Array {"a.jpg", "b.jpg"}, "/pics/"));
    ASSERT_TRUE(db->setDirContents_forPath(pf::Array {"x"}, "/pics/sub"));
    ASSERT_TRUE(db->dirContentsForPath("/pics").has_value());
    EXPECT_EQ(db->dirContentsForPath("/pics")->size(), 2u);
    // Only the listing of the folder that directly holds the file is dropped; the sub-folder's
    // listing stays until the whole cache is cleared.
    db->removeFolderCacheOfFile("/pics/a.jpg");
    EXPECT_FALSE(db->dirContentsForPath("/pics").has_value());
    EXPECT_TRUE(db->dirContentsForPath("/pics/sub").has_value());
    db->clearDirContentsCache();
    EXPECT_FALSE(db->dirContentsForPath("/pics/sub").has_value());

    // The thumbnail path repeats the whole original path below LargeThumbnails and adds .jpg to
    // the full name, so b.JPG becomes b.JPG.jpg and keeps apart from a b.tvf beside it. Double
    // slashes collapse; dot components, relative paths, the root and an empty path give an empty
    // string.
    struct Case {
        const char* source;
        std::string expected;
    } cases[] = {
        {"/a/b.JPG", folder + "/LargeThumbnails/a/b.JPG.jpg"},
        {"/a//c d/e.tvf", folder + "/LargeThumbnails/a/c d/e.tvf.jpg"},
        {"/a/../../etc/passwd", ""},
        {"/a/./b.jpg", ""},
        {"relative/b.jpg", ""},
        {"/", ""},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(db->getLargeThumbPathByOriginalFullpath(c.source), c.expected) << c.source;

    auto old = KVDB::initWithParentDirectory(dir);
    old->setZRDB(db);
    EXPECT_EQ(old->getZRDB(), db);
    EXPECT_FALSE(old->hasOldCatalogue());
    std::filesystem::create_directories(dir + "/TEVARNEVistraDB");
    // The file may be empty; that it exists in that folder is enough to count as an old catalogue.
    writeFileBytes(dir + "/TEVARNEVistraDB/PATH_MANAGEMENT.txt", "");
    EXPECT_TRUE(old->hasOldCatalogue());
}

} // namespace

TEST_F(TevDatabaseTest, EditParametersTurnWithThePicture)
{
    const std::string photo = dir + "/photo.jpg";
    catalogue(photo);
    // Builds the stored parameters around one frame. The gamma entry and the header state are the
    // same in every record, so the comparisons also show that a turn leaves them alone.
    auto record = [](pf::Value x, pf::Value y, pf::Value w, pf::Value h) {
        return pf::Value(pf::Dictionary {
            {"zrBatchParams",
             pf::Dictionary {{"zrTrimming", pf::Dictionary {{"zrTrimmingApply", 1}, {"zrTrimmingType", 10},
                                                             {"zrTrimmingX", x}, {"zrTrimmingY", y},
                                                             {"zrTrimmingWidth", w}, {"zrTrimmingHeight", h}}},
                             {"zrEditGamma", pf::Dictionary {{"value", 12}}}}},
            {"zrBatchHeaderState", pf::Dictionary {{"zrTrimming", pf::Dictionary {{"zrStateApply", true}}}}}});
    };
    // A 400 x 300 picture with a frame at (10, 20) of 100 x 50.
    const pf::Size size(400, 300);
    struct Case {
        std::int32_t angle;
        pf::Value expected;
    };
    // At 90 degrees the new x is 300 - 20 - 50 = 230, the new y is the old x, 10, and width and
    // height swap. At 180 they are 400 - 10 - 100 = 290 and 300 - 20 - 50 = 230. At 270 x is the
    // old y, 20, and y is 400 - 10 - 100 = 290; -90 is the same turn. A full turn changes nothing.
    const Case cases[] = {
        {90, record(230, 10, 50, 100)},
        {180, record(290, 230, 100, 50)},
        {270, record(20, 290, 50, 100)},
        {-90, record(20, 290, 50, 100)},
        {360, record(10, 20, 100, 50)},
    };
    for (const auto& c : cases) {
        // Each case starts from the same frame, because the turn overwrites the stored one.
        ASSERT_TRUE(TevDatabase::setEditCacheBatchParam_forFile_commit_fileDBMgr(record(10, 20, 100, 50), photo, true,
                                                                                nullptr));
        EXPECT_TRUE(TevDatabase::rotateEditBatchParamForFile_fileID_withAngle_imageSize_commit_fileDBMgr(
            photo, 0, c.angle, size, true, nullptr))
            << c.angle;
        reopen();
        EXPECT_EQ(TevDatabase::editCacheBatchParamForFile(photo), c.expected) << c.angle;
    }

    // By file ID, with real numbers kept real; four quarter turns come back.
    const std::uint64_t id = TevDatabase::fileIDOfFile(photo);
    ASSERT_NE(id, 0u);
    const pf::Value real = record(10.0, 20.0, 100.0, 50.0);
    ASSERT_TRUE(TevDatabase::setEditCacheBatchParam_forFile_commit_fileDBMgr(real, photo, true, nullptr));
    pf::Size turning = size;
    for (int i = 0; i < 4; ++i) {
        // The path is empty here, so the record is found by its ID alone.
        ASSERT_TRUE(TevDatabase::rotateEditBatchParamForFile_fileID_withAngle_imageSize_commit_fileDBMgr(
            "", id, 90, turning, true, nullptr));
        // Each quarter turn swaps the picture's sides, and the next call needs the size as it is
        // then. After the first turn the frame is at (230, 10) in 300 x 400; the second gives x =
        // 400 - 10 - 100 = 290 and y = 230, which is the 180 degree result above.
        turning = pf::Size(turning.height, turning.width);
    }
    EXPECT_EQ(TevDatabase::editCacheBatchParamForFile(photo), real);

    // Refused angles and unknown files change nothing; a file without parameters is fine.
    EXPECT_FALSE(TevDatabase::rotateEditBatchParamForFile_fileID_withAngle_imageSize_commit_fileDBMgr(
        photo, 0, 45, size, true, nullptr));
    // With ID 0 and an unknown path there is no record to turn, which is a failure, unlike a known
    // file without parameters.
    EXPECT_FALSE(TevDatabase::rotateEditBatchParamForFile_fileID_withAngle_imageSize_commit_fileDBMgr(
        dir + "/unknown.jpg", 0, 90, size, true, nullptr));
    EXPECT_EQ(TevDatabase::editCacheBatchParamForFile(photo), real);
    // A nil value is accepted, unlike the number refused in the edit cache test, and clears the
    // stored parameters.
    ASSERT_TRUE(TevDatabase::setEditCacheBatchParam_forFile_commit_fileDBMgr(pf::Value(), photo, true, nullptr));
    EXPECT_TRUE(TevDatabase::rotateEditBatchParamForFile_fileID_withAngle_imageSize_commit_fileDBMgr(
        photo, 0, 90, size, true, nullptr));
    // The turn must not create parameters where there were none.
    EXPECT_TRUE(TevDatabase::editCacheBatchParamForFile(photo).isNil());
}
