/*
 * Tests the catalogue library through its interfaces: records, queries, albums, location logs,
 * faces, groups, notices, upgrades, and damaged files or full disks. Most tests use the fixture's
 * open catalogue: they create managers by interface ID, change records, commit, then reopen the
 * library and create new managers to see what reached the disk. File changes stay pending on the
 * calling thread until a commit, while location log changes are stored at once. Raw SQLite
 * connections inspect or alter the database from outside the library, and the failing VFS's shared
 * write counter simulates a full disk; it must be set back to -1 afterwards.
 */
#include "CatalogueTestSupport.h"
#include "sdk/catalogue/tests/TevDB4TestRef.h"

#include "sdk/catalogue/ITevDB4AlbumDBMgr.h"
#include "sdk/catalogue/ITevDB4DBUtility.h"
#include "sdk/catalogue/ITevDB4FaceDBMgr.h"
#include "sdk/catalogue/ITevDB4FileDBMgr.h"
#include "sdk/catalogue/ITevDB4GPSLogDBMgr.h"
#include "sdk/catalogue/ITevDB4ImportDBMgr.h"
#include "sdk/catalogue/ITevDB4QueryMgr.h"
#include "sdk/catalogue/TevDBChangesNotifyQueue.h"
#include "sdk/catalogue/TevKV3Date.h"

#include "platform/NotificationCenter.h"

#include <thread>
#include <vector>

using namespace catalogue_test;

namespace {

// Builds the date in UTC through timegm, so results do not depend on the machine's time zone. tm
// counts years from 1900 and months from 0: day(2021, 3, 1) stores year 121, month 2, day 1 and
// hour 12, which is noon on 1 March 2021.
pf::Date day(int y, int m, int d, int h = 12)
{
    std::tm tm {};
    tm.tm_year = y - 1900;
    tm.tm_mon = m - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    return pf::Date::fromUnix(double(timegm(&tm)));
}

// Inserts a record whose file name is the last part of the path. The insertion stays pending until
// the caller commits on the same thread. A failure is reported without stopping the test, because
// ASSERT cannot be used in a function that returns a value; the ID returned is then whatever the
// insert left, starting from 0.
std::uint64_t addFile(ITevDB4FileDBMgr* mgr, const std::string& path, pf::Date shot, std::uint64_t album = 0,
                      bool upload = false, std::uint64_t importID = 0)
{
    auto rec = make<ITevDB4FileDBRecord>(IID_ITevDB4FileDBRecord);
    rec->SetFilePath(path);
    rec->SetFileName(std::filesystem::path(path).filename().string());
    rec->SetShootingDateTime(TevKV3Date::ullValueWithDate(shot));
    rec->SetAlbumID(album);
    rec->SetUploadFlag(upload);
    rec->SetImportID(importID);
    std::uint64_t id = 0;
    EXPECT_EQ(mgr->InsertFileRecord(rec.get(), &id), kTevDB4_OK) << TevDB4_LastErrorMessage();
    return id;
}

std::vector<std::string> pathsOf(CTevGeneralList<ITevDB4FileDBRecord>& list)
{
    std::vector<std::string> out;
    for (auto* i = list.First(); i; i = i->next) {
        std::string p;
        i->record->GetFilePath(&p);
        out.push_back(p);
    }
    // The list is emptied here, so a test can hand the same list object to its next query.
    list.ReleaseAll();
    return out;
}

// Counts rows through a separate read-only connection, so it sees committed rows and not work
// pending inside the library. A failed open or query gives 0, the same as an empty table.
std::size_t countFilesRaw(const std::string& db)
{
    sqlite3* h = nullptr;
    sqlite3_open_v2(db.c_str(), &h, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    std::size_t n = 0;
    if (sqlite3_prepare_v2(h, "SELECT count(*) FROM files", -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
        n = std::size_t(sqlite3_column_int64(st, 0));
    // The statement must be finalized first; sqlite3_close refuses to close a connection that
    // still has one.
    sqlite3_finalize(st);
    sqlite3_close(h);
    return n;
}

// A plain TEST without the fixture, so nothing opens a library before it. The release at the start
// makes sure of that whatever ran earlier in the process.
TEST(TevDB4, ManagersNeedAnOpenLibrary)
{
    TevDatabase::releaseLibrary();
    ITevDB4FileDBMgr* mgr = nullptr;
    EXPECT_EQ(TevDB4_CreateInstance(IID_ITevDB4FileDBMgr, &mgr), kTevDB4_ErrNotInitialized);
    EXPECT_EQ(mgr, nullptr);
    EXPECT_FALSE(TevDB4_LastErrorMessage().empty());
    // A record is a value and needs no library.
    ITevDB4FileDBRecord* rec = nullptr;
    ASSERT_EQ(TevDB4_CreateInstance(IID_ITevDB4FileDBRecord, &rec), kTevDB4_OK);
    // Release returns the remaining reference count; 0 shows that the caller held the single
    // reference.
    EXPECT_EQ(rec->Release(), 0u);
}

using TevDB4Catalogue = CatalogueTest;

// The type of the out pointer has to agree with the interface ID. Asking for the file manager with
// an album manager pointer is refused and leaves the pointer null, and so is an ID that names no
// interface, such as 999.
TEST_F(TevDB4Catalogue, WrongInterfaceTypeIsRefused)
{
    ITevDB4AlbumDBMgr* album = nullptr;
    EXPECT_EQ(TevDB4_CreateInstance(IID_ITevDB4FileDBMgr, &album), kTevDB4_ErrNoInterface);
    EXPECT_EQ(album, nullptr);
    ITevDB4Unknown* any = nullptr;
    EXPECT_EQ(TevDB4_CreateInstance(TevDB4IID(999), &any), kTevDB4_ErrNoInterface);
}

TEST_F(TevDB4Catalogue, RecordsRoundTripEveryFieldAndUnsafeText)
{
    auto mgr = make<ITevDB4FileDBMgr>(IID_ITevDB4FileDBMgr);
    // Quotes, a semicolon and an SQL comment mark would change the meaning of a statement if the
    // path were pasted into its text. The lookup after reopening shows that it is stored and
    // matched as plain data.
    const std::string path = "/photos/O'Brien \"x\"; DROP TABLE files;--.jpg";
    auto rec = make<ITevDB4FileDBRecord>(IID_ITevDB4FileDBRecord);
    rec->SetFilePath(path);
    rec->SetFileName("name'\"");
    rec->SetRecordType(2);
    // The top bit is set, so the value does not fit a signed 32-bit integer; it must come back
    // unchanged.
    rec->SetFlags(0x80000005u);
    rec->SetShootingDateTime(TevKV3Date::ullValueWithDate(day(2020, 5, 6)));
    // No album, group or import with these IDs exists. Inserting a file does not check them, so
    // they come back as plain numbers.
    rec->SetAlbumID(7);
    rec->SetGroupID(8);
    rec->SetImportID(9);
    rec->SetFavorite(true);
    rec->SetUploadFlag(true);
    rec->SetLocation(35.5f, -139.25f);
    rec->SetEditCacheName("17.jpg");
    // Nested dictionaries, a real number and raw bytes go in together, to show that the parameters
    // keep both structure and value types.
    rec->SetBatchParam(pf::Value(pf::Dictionary {{"zrBatchParams", pf::Dictionary {{"exposure", 0.5}}},
                                                 {"data", pf::Data {0, 1, 2}}}));
    std::uint64_t id = 0;
    ASSERT_EQ(mgr->InsertFileRecord(rec.get(), &id), kTevDB4_OK) << TevDB4_LastErrorMessage();
    ASSERT_EQ(mgr->Commit(kTevDB4CommitFileChanges), kTevDB4_OK);
    // Reopening between the commit and the checks makes the record come from the file, not from
    // anything held in memory.
    reopen();
    mgr = make<ITevDB4FileDBMgr>(IID_ITevDB4FileDBMgr);
    TevDB4Ref<ITevDB4FileDBRecord> back;
    std::uint64_t foundID = 0;
    ASSERT_EQ(mgr->GetFileRecordByPath(path, back.put(), &foundID), kTevDB4_OK);
    EXPECT_EQ(foundID, id);
    std::string s;
    back->GetFileName(&s);
    EXPECT_EQ(s, "name'\"");
    std::uint16_t type;
    std::uint32_t flags;
    std::uint64_t u;
    bool b;
    float lat, lon;
    back->GetRecordType(&type);
    EXPECT_EQ(type, 2);
    back->GetFlags(&flags);
    EXPECT_EQ(flags, 0x80000005u);
    back->GetAlbumID(&u);
    EXPECT_EQ(u, 7u);
    back->GetGroupID(&u);
    EXPECT_EQ(u, 8u);
    back->GetImportID(&u);
    EXPECT_EQ(u, 9u);
    back->GetFavorite(&b);
    EXPECT_TRUE(b);
    ASSERT_EQ(back->GetLocation(&lat, &lon), kTevDB4_OK);
    EXPECT_FLOAT_EQ(lat, 35.5f);
    EXPECT_FLOAT_EQ(lon, -139.25f);
    pf::Value params;
    back->GetBatchParam(&params);
    EXPECT_EQ(params["zrBatchParams"]["exposure"].realValue(), 0.5);
    EXPECT_EQ(params["data"].dataValue(), (pf::Data {0, 1, 2}));
    EXPECT_EQ(countFilesRaw(dbPath()), 1u);

    // The same path cannot be catalogued twice, and the refusal keeps earlier pending work.
    addFile(mgr.get(), "/photos/b.jpg", day(2020, 1, 1));
    auto dup = make<ITevDB4FileDBRecord>(IID_ITevDB4FileDBRecord);
    dup->SetFilePath(path);
    // The refusal must not roll back the thread's open work: /photos/b.jpg was added just before
    // and is still uncommitted. After the commit the raw count is 2, the first file plus b.jpg.
    EXPECT_EQ(mgr->InsertFileRecord(dup.get(), nullptr), kTevDB4_ErrInvalidArg);
    ASSERT_EQ(mgr->Commit(kTevDB4CommitFileChanges), kTevDB4_OK);
    EXPECT_EQ(countFilesRaw(dbPath()), 2u);
    // A record without location says so.
    TevDB4Ref<ITevDB4FileDBRecord> noLoc;
    ASSERT_EQ(mgr->GetFileRecordByPath("/photos/b.jpg", noLoc.put(), nullptr), kTevDB4_OK);
    EXPECT_EQ(noLoc->GetLocation(&lat, &lon), kTevDB4_ErrNoData);
    // Both outputs may be null, which makes this call usable as a plain existence check.
    EXPECT_EQ(mgr->GetFileRecordByPath("/nowhere", nullptr, nullptr), kTevDB4_ErrNotFound);
}

// Paths are brought to one form before they are stored or compared: repeated slashes become one
// and a trailing slash is dropped. "." and ".." are not resolved, so /p/./trip/x.jpg does not find
// the file stored as /p/trip/x.jpg.
TEST_F(TevDB4Catalogue, OneFileHasOneRecordWhateverFormItsPathIsGivenIn)
{
    auto mgr = make<ITevDB4FileDBMgr>(IID_ITevDB4FileDBMgr);
    const std::uint64_t id = addFile(mgr.get(), "/p//trip/x.jpg", day(2021, 5, 6));
    ASSERT_NE(id, 0u);
    struct Case {
        std::string given;
        bool sameFile;
    } cases[] = {
        {"/p/trip/x.jpg", true}, {"/p//trip/x.jpg", true}, {"//p/trip//x.jpg", true}, {"/p/trip/x.jpg/", true},
        {"p/trip/x.jpg", false}, {"/p/./trip/x.jpg", false}, {"/p/q/../trip/x.jpg", false},
    };
    for (const auto& c : cases) {
        std::uint64_t found = 0;
        const TevDB4Result r = mgr->GetFileRecordByPath(c.given, nullptr, &found);
        // Both parts must hold for a match: the lookup succeeds and returns the ID from the first
        // insert. For the last three paths the lookup has to miss.
        EXPECT_EQ(r == kTevDB4_OK && found == id, c.sameFile) << c.given;
        // Another record under another form of the same path is refused; a path that is
        // not absolute is refused as well.
        auto rec = make<ITevDB4FileDBRecord>(IID_ITevDB4FileDBRecord);
        rec->SetFilePath(c.given);
        // Refused for all seven paths: the first four because the file is already catalogued, the
        // relative one and the two with dot segments because such paths are not accepted.
        EXPECT_EQ(mgr->InsertFileRecord(rec.get(), nullptr), kTevDB4_ErrInvalidArg) << c.given;
    }
    TevDB4Ref<ITevDB4FileDBRecord> stored;
    ASSERT_EQ(mgr->GetFileRecordByID(id, stored.put()), kTevDB4_OK);
    std::string path;
    stored->GetFilePath(&path);
    EXPECT_EQ(path, "/p/trip/x.jpg");
    // A trailing slash is not kept by an update either.
    stored->SetFilePath("/p/trip/y.jpg/");
    ASSERT_EQ(mgr->UpdateFileRecord(id, stored.get()), kTevDB4_OK);
    EXPECT_EQ(mgr->GetFileRecordByPath("/p/trip/y.jpg", nullptr, nullptr), kTevDB4_OK);
    stored->SetFilePath("relative.jpg");
    // A refused update changes nothing, so the record is still found under y.jpg on the next line.
    EXPECT_EQ(mgr->UpdateFileRecord(id, stored.get()), kTevDB4_ErrInvalidArg);
    EXPECT_EQ(mgr->GetFileRecordByPath("/p/trip/y.jpg", nullptr, nullptr), kTevDB4_OK);
    ASSERT_EQ(mgr->Commit(kTevDB4CommitFileChanges), kTevDB4_OK);
    // One row shows that none of the refused inserts left anything behind for the commit to write.
    EXPECT_EQ(countFilesRaw(dbPath()), 1u);
}

// Pending work belongs to the thread and not to the manager that made it. It is visible on that
// thread at once and to other threads and connections after a commit.
TEST_F(TevDB4Catalogue, CommitMakesPermanentEverythingSinceTheLastCommit)
{
    auto mgr = make<ITevDB4FileDBMgr>(IID_ITevDB4FileDBMgr);
    addFile(mgr.get(), "/a.jpg", day(2020, 1, 1));
    // Work pending on this thread is visible here but not to other threads or readers.
    EXPECT_NE(TevDatabase::fileIDOfFile("/a.jpg"), 0u);
    // Starts at 1 so that the expected 0 has to come from the lookup in the other thread.
    std::uint64_t seenByOther = 1;
    std::thread([&] { seenByOther = TevDatabase::fileIDOfFile("/a.jpg"); }).join();
    EXPECT_EQ(seenByOther, 0u);
    EXPECT_EQ(countFilesRaw(dbPath()), 0u);
    // A second manager of the same thread commits the first one's work too.
    auto other = make<ITevDB4FileDBMgr>(IID_ITevDB4FileDBMgr);
    // 7 is no known kind of commit, so it is refused and the pending file stays pending.
    EXPECT_EQ(other->Commit(7), kTevDB4_ErrInvalidArg);
    // The kind given here is for group states, yet the file added through the other manager
    // becomes permanent as well: a commit covers everything pending on the thread.
    ASSERT_EQ(other->Commit(kTevDB4CommitGroupStates), kTevDB4_OK);
    std::thread([&] { seenByOther = TevDatabase::fileIDOfFile("/a.jpg"); }).join();
    EXPECT_NE(seenByOther, 0u);
    // Work left uncommitted when the library closes is dropped.
    addFile(mgr.get(), "/b.jpg", day(2020, 1, 2));
    // The managers are let go before the library they belong to is closed.
    mgr.reset();
    other.reset();
    reopen();
    EXPECT_EQ(TevDatabase::fileIDOfFile("/b.jpg"), 0u);
    EXPECT_NE(TevDatabase::fileIDOfFile("/a.jpg"), 0u);
}

// Four threads add 50 files each under their own folder, so no paths collide and 4 x 50 = 200 rows
// must arrive. SQLite admits one writer at a time, so the threads also have to wait for each other
// without an insert or commit failing.
TEST_F(TevDB4Catalogue, ThreadsWorkOnTheirOwnConnections)
{
    std::vector<std::thread> threads;
    std::atomic<int> failures {0};
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t, &failures] {
            // Created inside the thread, because a manager works on the connection of the thread
            // that uses it.
            TevDB4Ref<ITevDB4FileDBMgr> mgr;
            if (TevDB4_CreateInstance(IID_ITevDB4FileDBMgr, mgr.put()) != kTevDB4_OK) {
                ++failures;
                return;
            }
            for (int i = 0; i < 50; ++i)
                addFile(mgr.get(), "/t" + std::to_string(t) + "/" + std::to_string(i) + ".jpg", day(2021, 1, 1 + i % 28));
            if (mgr->Commit(kTevDB4CommitFileChanges) != kTevDB4_OK)
                ++failures;
        });
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(countFilesRaw(dbPath()), 200u);
}

// Files go in out of date order, so a result sorted by shooting date cannot be mistaken for
// insertion order.
TEST_F(TevDB4Catalogue, QueriesSelectAndOrderFiles)
{
    auto mgr = make<ITevDB4FileDBMgr>(IID_ITevDB4FileDBMgr);
    addFile(mgr.get(), "/c.jpg", day(2021, 3, 1), 0, true);
    addFile(mgr.get(), "/a.jpg", day(2021, 1, 1));
    // Midnight on 1 February and, on the next line, 23:00 on 28 February are exactly the ends of
    // the first range below, which tests that both ends count as inside.
    addFile(mgr.get(), "/b.jpg", day(2021, 2, 1, 0), 0, true);
    addFile(mgr.get(), "/d.jpg", day(2021, 2, 28, 23));
    // A time millions of years before 1970 counts as "no date". Such a file sorts before the dated
    // ones in the full list.
    addFile(mgr.get(), "/nodate.jpg", pf::Date::fromUnix(-1e14));
    auto qm = make<ITevDB4QueryMgr>(IID_ITevDB4QueryMgr);

    TevDB4Ref<ITevDB4Query> all;
    ASSERT_EQ(qm->CreateQueryAllFiles(0, 1, all.put()), kTevDB4_OK);
    CTevGeneralList<ITevDB4FileDBRecord> list;
    ASSERT_EQ(mgr->GetFileRecordList(all.get(), 1, 0, &list), kTevDB4_OK);
    EXPECT_EQ(pathsOf(list), (std::vector<std::string> {"/nodate.jpg", "/a.jpg", "/b.jpg", "/d.jpg", "/c.jpg"}));
    // A null query means all files. The last number limits the result, so 2 returns two of the
    // five records, while the 0 used elsewhere sets no limit.
    ASSERT_EQ(mgr->GetFileRecordList(nullptr, 1, 2, &list), kTevDB4_OK);
    EXPECT_EQ(pathsOf(list).size(), 2u);

    struct Case {
        pf::Date first, last;
        std::vector<std::string> expected;
    } cases[] = {
        {day(2021, 2, 1, 0), day(2021, 2, 28, 23), {"/b.jpg", "/d.jpg"}}, // both ends included
        {day(2021, 1, 2), day(2021, 1, 31), {}},
        {pf::Date::fromUnix(-1e14), day(2021, 1, 1), {"/a.jpg"}},         // undated files never match
    };
    // The third case starts at the very value /nodate.jpg was given and still returns just /a.jpg,
    // so undated files are left out by rule and not by comparing dates.
    for (const auto& c : cases) {
        TevDB4Ref<ITevDB4Query> q;
        ASSERT_EQ(qm->CreateQueryShootingDateRange(1, c.first, c.last, q.put()), kTevDB4_OK);
        ASSERT_EQ(mgr->GetFileRecordList(q.get(), 1, 0, &list), kTevDB4_OK);
        EXPECT_EQ(pathsOf(list), c.expected);
        // Starts at 99 so that a count which is not written shows up, above all in the case that
        // expects 0.
        std::uint32_t n = 99;
        ASSERT_EQ(q->GetCount(&n), kTevDB4_OK);
        EXPECT_EQ(n, c.expected.size());
    }
    TevDB4Ref<ITevDB4Query> up;
    ASSERT_EQ(qm->CreateQueryUploadFlag(up.put()), kTevDB4_OK);
    ASSERT_EQ(mgr->GetFileRecordList(up.get(), 1, 0, &list), kTevDB4_OK);
    EXPECT_EQ(pathsOf(list), (std::vector<std::string> {"/b.jpg", "/c.jpg"}));
    // The result follows the order of the given paths, not the dates: c (March) comes before a
    // (January). The unknown path is skipped without an error.
    ASSERT_EQ(mgr->GetFileRecordListOfPaths({"/c.jpg", "/missing", "/a.jpg"}, &list), kTevDB4_OK);
    EXPECT_EQ(pathsOf(list), (std::vector<std::string> {"/c.jpg", "/a.jpg"}));
}

// Albums, imports and files refer to each other by ID. The second album starts earlier than the
// first, and h2 is added before h1, so each list has to be sorted by date to pass.
TEST_F(TevDB4Catalogue, AlbumsAndImports)
{
    auto albums = make<ITevDB4AlbumDBMgr>(IID_ITevDB4AlbumDBMgr);
    auto rec = make<ITevDB4AlbumDBRecord>(IID_ITevDB4AlbumDBRecord);
    rec->SetName("Holiday");
    rec->SetStartDate(day(2021, 7, 1));
    std::uint64_t aid = 0;
    ASSERT_EQ(albums->AddAlbumRecord(rec.get(), &aid), kTevDB4_OK);
    auto rec2 = make<ITevDB4AlbumDBRecord>(IID_ITevDB4AlbumDBRecord);
    rec2->SetName("Earlier");
    rec2->SetStartDate(day(2020, 1, 1));
    std::uint64_t aid2 = 0;
    ASSERT_EQ(albums->AddAlbumRecord(rec2.get(), &aid2), kTevDB4_OK);
    ASSERT_EQ(albums->SetAlbumImage(aid, 2, pf::Data {9, 8, 7}), kTevDB4_OK);
    // An image needs an existing album; an unknown ID is reported instead of storing an image that
    // belongs to nothing.
    EXPECT_EQ(albums->SetAlbumImage(12345, 2, pf::Data {1}), kTevDB4_ErrNotFound);

    auto imports = make<ITevDB4ImportDBMgr>(IID_ITevDB4ImportDBMgr);
    std::uint64_t i1 = 0, i2 = 0;
    ASSERT_EQ(imports->InsertImportRecord(day(2021, 7, 1), &i1), kTevDB4_OK);
    ASSERT_EQ(imports->InsertImportRecord(day(2021, 7, 2), &i2), kTevDB4_OK);
    auto files = make<ITevDB4FileDBMgr>(IID_ITevDB4FileDBMgr);
    addFile(files.get(), "/h2.jpg", day(2021, 7, 3), aid, false, i2);
    addFile(files.get(), "/h1.jpg", day(2021, 7, 2), aid, false, i2);
    addFile(files.get(), "/old.jpg", day(2020, 1, 1), aid2, false, i1);
    ASSERT_EQ(files->Commit(kTevDB4CommitFileChanges), kTevDB4_OK);

    CTevGeneralList<ITevDB4AlbumDBRecord> alist;
    ASSERT_EQ(albums->GetAlbumList(&alist), kTevDB4_OK);
    std::vector<std::string> names;
    for (auto* i = alist.First(); i; i = i->next) {
        std::string n;
        i->record->GetName(&n);
        names.push_back(n);
    }
    alist.ReleaseAll();
    // Sorted by start date: the album from January 2020 precedes the one from July 2021, although
    // it was added second.
    EXPECT_EQ(names, (std::vector<std::string> {"Earlier", "Holiday"}));

    TevDB4Ref<ITevDB4AlbumDBRecord> got;
    ASSERT_EQ(albums->GetAlbumRecordByID(aid, got.put()), kTevDB4_OK);
    got->SetName("Summer");
    ASSERT_EQ(albums->UpdateAlbumRecord(aid, got.get()), kTevDB4_OK);
    ASSERT_EQ(albums->Commit(kTevDB4CommitFileChanges), kTevDB4_OK);
    // The new name and the image are read back after a reopen, and the managers are made again for
    // the newly opened library.
    reopen();
    albums = make<ITevDB4AlbumDBMgr>(IID_ITevDB4AlbumDBMgr);
    ASSERT_EQ(albums->GetAlbumRecordByID(aid, got.put()), kTevDB4_OK);
    std::string name;
    got->GetName(&name);
    EXPECT_EQ(name, "Summer");
    pf::Date end;
    // No end date was set, and that is reported as missing data rather than as some default date.
    EXPECT_EQ(got->GetEndDate(&end), kTevDB4_ErrNoData);
    pf::Data img;
    ASSERT_EQ(albums->GetAlbumImage(aid, 2, &img), kTevDB4_OK);
    EXPECT_EQ(img, (pf::Data {9, 8, 7}));

    files = make<ITevDB4FileDBMgr>(IID_ITevDB4FileDBMgr);
    CTevGeneralList<ITevDB4FileDBRecord> list;
    ASSERT_EQ(files->GetFileRecordsOfAlbum(aid, kTevDB4FileOrderShootingDate, &list), kTevDB4_OK);
    EXPECT_EQ(pathsOf(list), (std::vector<std::string> {"/h1.jpg", "/h2.jpg"}));
    std::uint32_t count = 0;
    ASSERT_EQ(files->GetFileCountOfAlbum(aid, &count), kTevDB4_OK);
    EXPECT_EQ(count, 2u);
    std::uint64_t range[2];
    // Fills the pair with the earliest and latest shooting times in the album, in stored form: h1
    // on 2 July and h2 on 3 July. /old.jpg belongs to the other album and does not widen the
    // range.
    ASSERT_TRUE(TevDatabase::shootingDateTimeRange_withAlbumID_fileDBMgr(range, aid, files.get()));
    EXPECT_EQ(range[0], TevKV3Date::ullValueWithDate(day(2021, 7, 2)));
    EXPECT_EQ(range[1], TevKV3Date::ullValueWithDate(day(2021, 7, 3)));

    imports = make<ITevDB4ImportDBMgr>(IID_ITevDB4ImportDBMgr);
    TevDB4Ref<ITevDB4ImportDBRecord> last;
    // Two imports were recorded, dated 1 and 2 July; the later one must come back, and the files
    // of the first import must not appear in its list.
    ASSERT_EQ(imports->GetLastImportRecord(last.put()), kTevDB4_OK);
    std::uint64_t lastID = 0;
    last->GetImportID(&lastID);
    EXPECT_EQ(lastID, i2);
    ASSERT_EQ(imports->GetFileListOfImport(lastID, &list), kTevDB4_OK);
    EXPECT_EQ(pathsOf(list), (std::vector<std::string> {"/h1.jpg", "/h2.jpg"}));
}

// A log file's period is derived from its points and follows each insertion and deletion. Location
// log changes are stored at once, so this test commits nothing, even before it reopens the
// library.
TEST_F(TevDB4Catalogue, GPSLogsKeepPeriodsAndTimeOrder)
{
    auto gps = make<ITevDB4GPSLogDBMgr>(IID_ITevDB4GPSLogDBMgr);
    std::uint64_t f1 = 0, f2 = 0;
    ASSERT_EQ(gps->InsertLogFileRecord("/logs/a.log", "a.log", 1, &f1), kTevDB4_OK);
    ASSERT_EQ(gps->InsertLogFileRecord("/logs/b.log", "b.log", 0, &f2), kTevDB4_OK);
    TevDB4Ref<ITevDB4GPSLogFileRecord> rec;
    ASSERT_EQ(gps->GetLogFileRecordByID(f1, rec.put()), kTevDB4_OK);
    pf::Date s, e;
    // Without points there is no period, and without a text there is no location info; both are
    // reported as missing data.
    EXPECT_EQ(rec->GetPeriod(&s, &e), kTevDB4_ErrNoData);
    std::string text;
    EXPECT_EQ(rec->GetLocationInfo(&text), kTevDB4_ErrNoData);
    std::uint64_t p[4];
    // The points go in out of time order and alternate between two files: 300.5 and 100 in the
    // first, 200 and 400 in the second. The half second checks that fractions of a second are
    // kept.
    ASSERT_EQ(gps->InsertLogRecord(f1, pf::Date{300.5}, 1, 2, &p[0]), kTevDB4_OK);
    ASSERT_EQ(gps->InsertLogRecord(f1, pf::Date{100}, 3, 4, &p[1]), kTevDB4_OK);
    ASSERT_EQ(gps->InsertLogRecord(f2, pf::Date{200}, 5, 6, &p[2]), kTevDB4_OK);
    ASSERT_EQ(gps->InsertLogRecord(f2, pf::Date{400}, 7, 8, &p[3]), kTevDB4_OK);
    EXPECT_EQ(gps->InsertLogRecord(999, pf::Date{1}, 0, 0, nullptr), kTevDB4_ErrNotFound);
    // Written at once: another thread sees them without a commit.
    std::size_t seen = 0;
    std::thread([&] {
        TevDB4Ref<ITevDB4GPSLogDBMgr> g;
        TevDB4_CreateInstance(IID_ITevDB4GPSLogDBMgr, g.put());
        CTevGeneralList<ITevDB4GPSLogDBRecord> all;
        g->GetAllLogRecords(&all, 1);
        seen = all.Count();
        all.ReleaseAll();
    }).join();
    EXPECT_EQ(seen, 4u);

    // Collects the times and empties the list, as pathsOf does for files, so one list object
    // serves several queries.
    auto datesOf = [](CTevGeneralList<ITevDB4GPSLogDBRecord>& l) {
        std::vector<double> out;
        for (auto* i = l.First(); i; i = i->next) {
            pf::Date d;
            i->record->GetDate(&d);
            out.push_back(d.secondsSinceReferenceDate);
        }
        l.ReleaseAll();
        return out;
    };
    CTevGeneralList<ITevDB4GPSLogDBRecord> list;
    ASSERT_EQ(gps->GetAllLogRecords(&list, 1), kTevDB4_OK);
    EXPECT_EQ(datesOf(list), (std::vector<double> {100, 200, 300.5, 400}));
    // Both ends are inside the period: of 100, 200, 300.5 and 400, the points at exactly 200 and
    // 300.5 are returned, from two different files.
    ASSERT_EQ(gps->GetLogRecordsInPeriod(pf::Date{200}, pf::Date{300.5}, &list), kTevDB4_OK);
    EXPECT_EQ(datesOf(list), (std::vector<double> {200, 300.5}));
    ASSERT_EQ(gps->GetLogRecordsOfLogFile(f1, &list), kTevDB4_OK);
    EXPECT_EQ(datesOf(list), (std::vector<double> {100, 300.5}));

    ASSERT_EQ(gps->GetLogFileRecordByID(f1, rec.put()), kTevDB4_OK);
    ASSERT_EQ(rec->GetPeriod(&s, &e), kTevDB4_OK);
    EXPECT_EQ(s.secondsSinceReferenceDate, 100);
    EXPECT_EQ(e.secondsSinceReferenceDate, 300.5);
    // Removing the latest point, 300.5, leaves only 100 in the file, so its period shrinks to
    // start and end at 100. The record must be fetched again, since the one held earlier is a copy
    // of the older state.
    ASSERT_EQ(gps->DeleteLogRecord(p[0]), kTevDB4_OK);
    ASSERT_EQ(gps->GetLogFileRecordByID(f1, rec.put()), kTevDB4_OK);
    ASSERT_EQ(rec->GetPeriod(&s, &e), kTevDB4_OK);
    EXPECT_EQ(e.secondsSinceReferenceDate, 100);
    EXPECT_EQ(gps->DeleteLogRecord(p[0]), kTevDB4_ErrNotFound);

    rec->SetFlags(0x9);
    rec->SetLocationInfo("<plist/>");
    // Neither the flags nor the text are committed; finding them after the reopen shows that the
    // update was stored at once.
    ASSERT_EQ(gps->UpdateLogFileRecord(f1, rec.get()), kTevDB4_OK);
    reopen();
    gps = make<ITevDB4GPSLogDBMgr>(IID_ITevDB4GPSLogDBMgr);
    CTevGeneralList<ITevDB4GPSLogFileRecord> byPath;
    ASSERT_EQ(gps->GetLogFileRecordsByPath("/logs/a.log", &byPath), kTevDB4_OK);
    ASSERT_EQ(byPath.Count(), 1u);
    std::uint32_t flags = 0;
    byPath.First()->record->GetFlags(&flags);
    EXPECT_EQ(flags, 0x9u);
    ASSERT_EQ(byPath.First()->record->GetLocationInfo(&text), kTevDB4_OK);
    EXPECT_EQ(text, "<plist/>");
    byPath.ReleaseAll();
    // Deleting a log file takes its points with it: 200 and 400 go, 300.5 was deleted before, and
    // 100 remains.
    ASSERT_EQ(gps->DeleteLogFileRecord(f2), kTevDB4_OK);
    ASSERT_EQ(gps->GetAllLogRecords(&list, 1), kTevDB4_OK);
    EXPECT_EQ(datesOf(list), (std::vector<double> {100}));
}

// Combining logs: every point of one file moves into another, the periods follow both.
TEST_F(TevDB4Catalogue, GPSLogPointsMoveIntoAnotherFile)
{
    auto gps = make<ITevDB4GPSLogDBMgr>(IID_ITevDB4GPSLogDBMgr);
    std::uint64_t a = 0, b = 0;
    ASSERT_EQ(gps->InsertLogFileRecord("/logs/a.log", "a.log", 1, &a), kTevDB4_OK);
    ASSERT_EQ(gps->InsertLogFileRecord("/logs/b.log", "b.log", 1, &b), kTevDB4_OK);
    ASSERT_EQ(gps->InsertLogRecords(a, {{pf::Date{100}, 1, 1}, {pf::Date{200}, 2, 2}}), kTevDB4_OK);
    ASSERT_EQ(gps->InsertLogRecords(b, {{pf::Date{500}, 5, 5}}), kTevDB4_OK);
    // The two points at 100 and 200 join the one at 500, so the target holds three points and its
    // period becomes 100 to 500. The emptied file keeps its record but has no period any more.
    ASSERT_EQ(gps->MoveLogRecordsOfLogFile(a, b), kTevDB4_OK);
    reopen();
    gps = make<ITevDB4GPSLogDBMgr>(IID_ITevDB4GPSLogDBMgr);
    CTevGeneralList<ITevDB4GPSLogDBRecord> list;
    ASSERT_EQ(gps->GetLogRecordsOfLogFile(b, &list), kTevDB4_OK);
    EXPECT_EQ(list.Count(), 3u);
    list.ReleaseAll();
    ASSERT_EQ(gps->GetLogRecordsOfLogFile(a, &list), kTevDB4_OK);
    EXPECT_EQ(list.Count(), 0u);
    list.ReleaseAll();
    TevDB4Ref<ITevDB4GPSLogFileRecord> rec;
    pf::Date s, e;
    ASSERT_EQ(gps->GetLogFileRecordByID(b, rec.put()), kTevDB4_OK);
    ASSERT_EQ(rec->GetPeriod(&s, &e), kTevDB4_OK);
    EXPECT_EQ(s.secondsSinceReferenceDate, 100);
    EXPECT_EQ(e.secondsSinceReferenceDate, 500);
    ASSERT_EQ(gps->GetLogFileRecordByID(a, rec.put()), kTevDB4_OK);
    EXPECT_EQ(rec->GetPeriod(&s, &e), kTevDB4_ErrNoData);
    // A missing target or the file itself is refused and moves nothing.
    EXPECT_EQ(gps->MoveLogRecordsOfLogFile(b, 999), kTevDB4_ErrNotFound);
    // Source and target must differ; the count of 3 below shows that neither refused call touched
    // the points.
    EXPECT_EQ(gps->MoveLogRecordsOfLogFile(b, b), kTevDB4_ErrInvalidArg);
    ASSERT_EQ(gps->GetLogRecordsOfLogFile(b, &list), kTevDB4_OK);
    EXPECT_EQ(list.Count(), 3u);
    list.ReleaseAll();
}

// Three faces lie in one file: two are grouped and then named, the third stays alone in a second
// group. The checks follow what naming, cleaning up and detaching do to the file counts and
// groups.
TEST_F(TevDB4Catalogue, FacesGroupsAndIndividuals)
{
    auto files = make<ITevDB4FileDBMgr>(IID_ITevDB4FileDBMgr);
    const std::uint64_t file = addFile(files.get(), "/f.jpg", day(2022, 1, 1));
    auto faces = make<ITevDB4FaceDBMgr>(IID_ITevDB4FaceDBMgr);
    std::uint64_t faceIDs[3];
    // The loop variable is a reference, so each insert writes the new face ID straight into the
    // array.
    for (auto& id : faceIDs) {
        auto f = make<ITevDB4FaceDBRecord>(IID_ITevDB4FaceDBRecord);
        f->SetFileID(file);
        f->SetFaceRect(0.1f, 0.2f, 0.3f, 0.4f);
        ASSERT_EQ(faces->InsertFace(f.get(), pf::Data {1, 2}, pf::Data {3}, &id), kTevDB4_OK);
    }
    std::uint64_t g1 = 0, g2 = 0;
    ASSERT_EQ(faces->InsertFaceFeatureGroup({faceIDs[0], faceIDs[1]}, pf::Data {5}, &g1), kTevDB4_OK);
    // The empty data means that this group has no feature of its own, which is reported as missing
    // data further down.
    ASSERT_EQ(faces->InsertFaceFeatureGroup({faceIDs[2]}, {}, &g2), kTevDB4_OK);
    TevDB4RecordArray<ITevDB4FaceFeatureGroupRecord> groups;
    // Neither group has a named face yet, so both are listed, in the order they were inserted.
    ASSERT_EQ(faces->GetUnregisteredFaceFeatureGroupList(1, &groups, 0), kTevDB4_OK);
    ASSERT_EQ(groups.count, 2u);
    std::vector<std::uint64_t> ids;
    groups.records[0]->GetFaceIDs(&ids);
    EXPECT_EQ(ids, (std::vector<std::uint64_t> {faceIDs[0], faceIDs[1]}));
    pf::Data feature;
    EXPECT_EQ(groups.records[1]->GetFeaturePointData(&feature), kTevDB4_ErrNoData);
    // Releases the records and resets the array, so the same object can take the next result.
    TevDB4ClearRecordArray(&groups);
    EXPECT_EQ(groups.records, nullptr);

    ASSERT_TRUE(TevDatabase::insertIndividualWithFaceIDArray_individualName_commit_faceDBMgr(
        {faceIDs[0], faceIDs[1]}, "Alice", true, faces.get()));
    TevDB4RecordArray<ITevDB4IndividualDBRecord> people;
    ASSERT_EQ(faces->GetIndividualList(1, &people, 4), kTevDB4_OK);
    ASSERT_EQ(people.count, 1u);
    std::uint64_t alice = 0;
    std::uint32_t attribute = 0;
    people.records[0]->GetIndividualID(&alice);
    people.records[0]->GetAttribute(&attribute);
    EXPECT_EQ(attribute, 1u);
    TevDB4ClearRecordArray(&people);
    std::uint32_t n = 0;
    // Files are counted, not faces: both of Alice's faces are in /f.jpg, so the answer is 1. The
    // file manager must agree with the face manager.
    ASSERT_EQ(faces->GetFileCountOfIndividual(alice, &n), kTevDB4_OK);
    EXPECT_EQ(n, 1u);
    ASSERT_EQ(files->GetFileCountOfIndividual(alice, &n), kTevDB4_OK);
    EXPECT_EQ(n, 1u);
    TevDB4RecordArray<ITevDB4FileDBRecord> herFiles;
    TevDB4RecordArray<ITevDB4FaceDBRecord> herFaces;
    // The files and faces come back as separate arrays of different lengths: one file, two faces.
    ASSERT_EQ(files->GetFileAndFaceRecordsOfIndividual(alice, &herFiles, 0, &herFaces), kTevDB4_OK);
    ASSERT_EQ(herFiles.count, 1u);
    EXPECT_EQ(herFaces.count, 2u);
    std::string herPath;
    herFiles.records[0]->GetFilePath(&herPath);
    EXPECT_EQ(herPath, "/f.jpg");
    TevDB4ClearRecordArray(&herFiles);
    TevDB4ClearRecordArray(&herFaces);
    ASSERT_EQ(faces->Commit(), kTevDB4_OK);

    // Only the group without a named face is dropped.
    ASSERT_TRUE(TevDatabase::removeAllNoIndividualFaceFeaturePointGroupsWithCommit_faceDBMgr(true, nullptr));
    ASSERT_EQ(faces->GetFaceFeatureGroupList(1, &groups), kTevDB4_OK);
    ASSERT_EQ(groups.count, 1u);
    std::uint64_t left = 0;
    groups.records[0]->GetGroupID(&left);
    EXPECT_EQ(left, g1);
    TevDB4ClearRecordArray(&groups);

    // Individual 0 means "nobody", so this detaches Alice's faces in the file. She remains as an
    // individual with a file count of 0, and her recommendation setting can still be read and
    // changed.
    ASSERT_TRUE(TevDatabase::setIndividualIDOfFacesInFileWithFileID_fromIndividualID_toIndividualID_withFaceDBMgr(
        file, alice, 0, nullptr));
    ASSERT_EQ(faces->GetFileCountOfIndividual(alice, &n), kTevDB4_OK);
    EXPECT_EQ(n, 0u);
    EXPECT_TRUE(TevDatabase::isVisibleRecommendWithIndividualID_faceDBMgr(alice, nullptr));
    ASSERT_TRUE(TevDatabase::setShowRecommend_withIndividualID_commit_faceDBMgr(false, alice, true, nullptr));
    EXPECT_FALSE(TevDatabase::isVisibleRecommendWithIndividualID_faceDBMgr(alice, nullptr));
    // Returns the second block of data given to InsertFace, the single byte 3, so the two blocks
    // are kept apart.
    EXPECT_EQ(faces->GetFaceImage(faceIDs[0], 2, 1, 0, &feature), kTevDB4_OK);
    EXPECT_EQ(feature, (pf::Data {3}));
    EXPECT_EQ(faces->GetIndividualList(3, &people, 4), kTevDB4_ErrInvalidArg);
}

TEST_F(TevDB4Catalogue, ThumbnailsEditingDataAndDeletion)
{
    auto mgr = make<ITevDB4FileDBMgr>(IID_ITevDB4FileDBMgr);
    const std::uint64_t id = addFile(mgr.get(), "/t.jpg", day(2020, 1, 1));
    pf::Data thumb;
    // The file exists but has no thumbnail yet, which is missing data; the unknown file ID two
    // lines below is "not found" instead.
    EXPECT_EQ(mgr->GetThumbnailData(id, 2, &thumb), kTevDB4_ErrNoData);
    ASSERT_EQ(mgr->SetThumbnailData(id, 2, pf::Data {1, 2, 3}), kTevDB4_OK);
    EXPECT_EQ(mgr->SetThumbnailData(id + 100, 2, pf::Data {1}), kTevDB4_ErrNotFound);
    ASSERT_EQ(mgr->GetThumbnailData(id, 2, &thumb), kTevDB4_OK);
    EXPECT_EQ(thumb, (pf::Data {1, 2, 3}));

    TevDB4Ref<ITevDB4FileDBRecord> rec;
    ASSERT_EQ(mgr->GetFileRecordByID(id, rec.put()), kTevDB4_OK);
    rec->SetEditCacheName("9.jpg");
    rec->SetBatchParam(pf::Value(pf::Dictionary {{"k", 1}}));
    ASSERT_EQ(mgr->UpdateFileRecord(id, rec.get()), kTevDB4_OK);
    // Clears the cache name and the parameters together while the file record itself stays.
    ASSERT_EQ(mgr->ResetEditingData(id), kTevDB4_OK);
    ASSERT_EQ(mgr->GetFileRecordByID(id, rec.put()), kTevDB4_OK);
    // Both variables start with other values, so a getter that leaves its output untouched would
    // fail the checks for empty and nil.
    std::string name = "x";
    pf::Value params(1);
    rec->GetEditCacheName(&name);
    rec->GetBatchParam(&params);
    EXPECT_EQ(name, "");
    EXPECT_TRUE(params.isNil());
    // Object references cannot be stored.
    EXPECT_EQ(rec->SetBatchParam(pf::Value(std::make_shared<pf::Object>())), kTevDB4_ErrInvalidArg);

    ASSERT_EQ(mgr->DeleteFileRecord(id), kTevDB4_OK);
    EXPECT_EQ(mgr->DeleteFileRecord(id), kTevDB4_ErrNotFound);
    // The failed lookup also leaves rec empty, which is what makes the update at the end of this
    // test pass a null record.
    EXPECT_EQ(mgr->GetFileRecordByID(id, rec.put()), kTevDB4_ErrNotFound);
    // The thumbnail is deleted together with its file.
    EXPECT_EQ(mgr->GetThumbnailData(id, 2, &thumb), kTevDB4_ErrNoData);
    EXPECT_EQ(mgr->UpdateFileRecord(id, rec.get()), kTevDB4_ErrInvalidArg) << "a null record";
}

// Groups are records of their own, and files point to them through a group ID. The later file is
// added first, so the list of the group has to be sorted by date to pass.
TEST_F(TevDB4Catalogue, FileGroupsKeepTypeAndOpenState)
{
    auto mgr = make<ITevDB4FileDBMgr>(IID_ITevDB4FileDBMgr);
    auto group = make<ITevDB4FileGroupRecord>(IID_ITevDB4FileGroupRecord);
    group->SetGroupType(0x08000003u);
    std::uint64_t gid = 0;
    ASSERT_EQ(mgr->InsertGroupRecord(group.get(), &gid), kTevDB4_OK);
    const std::uint64_t a = addFile(mgr.get(), "/g/2.jpg", day(2020, 1, 2));
    const std::uint64_t b = addFile(mgr.get(), "/g/1.jpg", day(2020, 1, 1));
    for (std::uint64_t id : {a, b}) {
        TevDB4Ref<ITevDB4FileDBRecord> rec;
        ASSERT_EQ(mgr->GetFileRecordByID(id, rec.put()), kTevDB4_OK);
        rec->SetGroupID(gid);
        ASSERT_EQ(mgr->UpdateFileRecord(id, rec.get()), kTevDB4_OK);
    }
    TevDB4Ref<ITevDB4FileGroupRecord> got;
    ASSERT_EQ(mgr->GetGroupRecordByID(gid, got.put()), kTevDB4_OK);
    // The open state is changed on a fetched copy; it reaches the catalogue through
    // UpdateGroupRecord and the disk through the commit.
    got->SetOpenState(true);
    ASSERT_EQ(mgr->UpdateGroupRecord(gid, got.get()), kTevDB4_OK);
    ASSERT_EQ(mgr->Commit(kTevDB4CommitGroupStates), kTevDB4_OK);
    reopen();
    mgr = make<ITevDB4FileDBMgr>(IID_ITevDB4FileDBMgr);
    ASSERT_EQ(mgr->GetGroupRecordByID(gid, got.put()), kTevDB4_OK);
    bool open = false;
    std::uint32_t type = 0;
    got->GetOpenState(&open);
    got->GetGroupType(&type);
    EXPECT_TRUE(open);
    // Compares the top byte: 0x08000003 shifted right by 24 bits gives 0x08.
    EXPECT_EQ(type >> 24, 0x08u);
    CTevGeneralList<ITevDB4FileDBRecord> list;
    ASSERT_EQ(mgr->GetFileRecordsOfGroup(gid, &list), kTevDB4_OK);
    EXPECT_EQ(pathsOf(list), (std::vector<std::string> {"/g/1.jpg", "/g/2.jpg"}));
    ASSERT_EQ(mgr->DeleteGroupRecord(gid), kTevDB4_OK);
    EXPECT_EQ(mgr->GetGroupRecordByID(gid, got.put()), kTevDB4_ErrNotFound);
    // Once the group is gone, asking for its files still succeeds and gives an empty list, while
    // asking for the group itself reports "not found".
    ASSERT_EQ(mgr->GetFileRecordsOfGroup(gid, &list), kTevDB4_OK);
    EXPECT_TRUE(list.IsEmpty());
}

// Additions wait until their commit succeeds and are then announced together in one notice.
// Posting is a separate step, so the test calls postNotifications itself at each stage.
TEST_F(TevDB4Catalogue, CommittedAdditionsAreAnnouncedOnce)
{
    // The queue is shared by the process, so what earlier tests left in it is thrown away first.
    TevDBChangesNotifyQueue::releaseSharedQueue();
    std::vector<pf::Dictionary> notices;
    // The block refers to the local notices vector, so the observer has to be removed before the
    // test returns.
    auto token = pf::NotificationCenter::defaultCenter().addObserverForName_object_usingBlock(
        TevDBChangesNotifyQueue::kAddedFilesNotification, nullptr,
        [&](const pf::Notification& n) { notices.push_back(n.userInfo()); });
    auto mgr = make<ITevDB4FileDBMgr>(IID_ITevDB4FileDBMgr);
    const std::uint64_t a = addFile(mgr.get(), "/n/a.jpg", day(2020, 1, 1));
    const std::uint64_t b = addFile(mgr.get(), "/n/b.jpg", day(2020, 1, 2));
    TevDBChangesNotifyQueue::sharedQueue()->postNotifications();
    EXPECT_TRUE(notices.empty()) << "nothing is announced before the commit";
    ASSERT_EQ(mgr->Commit(kTevDB4CommitFileChanges), kTevDB4_OK);
    TevDBChangesNotifyQueue::sharedQueue()->postNotifications();
    TevDBChangesNotifyQueue::sharedQueue()->postNotifications();
    // The second post finds nothing left to send, so there is one notice, with IDs and paths in
    // the order the files were added.
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0]["fileIDs"], pf::Value(pf::Array {pf::Value(static_cast<unsigned long long>(a)),
                                                          pf::Value(static_cast<unsigned long long>(b))}));
    EXPECT_EQ(notices[0]["paths"], pf::Value(pf::Array {"/n/a.jpg", "/n/b.jpg"}));

    // Additions that never reach the disk are never announced.
    addFile(mgr.get(), "/n/c.jpg", day(2020, 1, 3));
    // With no writes left the commit fails, and the announcement of c.jpg has to vanish along with
    // its row.
    FailingVfs::writesLeft() = 0;
    EXPECT_NE(mgr->Commit(kTevDB4CommitFileChanges), kTevDB4_OK);
    FailingVfs::writesLeft() = -1;
    addFile(mgr.get(), "/n/d.jpg", day(2020, 1, 4));
    mgr.reset();
    reopen(); // the pending addition of d is dropped with the library
    // Nothing may be left waiting: c was dropped by the failed commit, d by closing the library
    // before a commit.
    EXPECT_EQ(TevDBChangesNotifyQueue::sharedQueue()->pendingCount(), 0u);
    TevDBChangesNotifyQueue::sharedQueue()->postNotifications();
    EXPECT_EQ(notices.size(), 1u);
    pf::NotificationCenter::defaultCenter().removeObserver(token);
}

// --- damaged files and failed writes ---------------------------------------

TEST_F(TevDB4Catalogue, DamagedCatalogueIsRefusedAndKept)
{
    auto mgr = make<ITevDB4FileDBMgr>(IID_ITevDB4FileDBMgr);
    // Two thousand long paths spread the table over many pages, so that cutting or garbling the
    // file hits stored records.
    for (int i = 0; i < 2000; ++i)
        addFile(mgr.get(), "/many/" + std::to_string(i) + "-with-a-longer-name-to-fill-pages.jpg", day(2020, 1, 1));
    ASSERT_EQ(mgr->Commit(kTevDB4CommitFileChanges), kTevDB4_OK);
    mgr.reset();
    TevDatabase::releaseLibrary();
    // Fold the WAL into the file so the damage below hits real content.
    {
        sqlite3* h = nullptr;
        sqlite3_open(dbPath().c_str(), &h);
        // Leaving write-ahead mode after the checkpoint makes the single file complete, so the
        // copy taken next holds all records.
        sqlite3_exec(h, "PRAGMA wal_checkpoint(TRUNCATE); PRAGMA journal_mode=DELETE;", nullptr, nullptr, nullptr);
        sqlite3_close(h);
    }
    const std::string good = readFileBytes(dbPath());
    ASSERT_GT(good.size(), 8192u);

    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"truncated", good.substr(0, good.size() / 2)},
        {"empty", std::string()},
        {"not a database", std::string(4096, 'x')},
        {"garbled pages", good.substr(0, 4096) + std::string(good.size() - 4096, '\x5a')},
    };
    // SQLite itself treats a file of zero length as a new database, so the empty case depends on a
    // check by the catalogue. The garbled case keeps the first 4096 bytes with the valid header,
    // so a look at the header alone would not find the damage.
    for (const auto& c : cases) {
        writeFileBytes(dbPath(), c.bytes);
        auto st = TevDatabase::initializeLibrary(folder);
        EXPECT_FALSE(st.ok()) << c.what;
        EXPECT_TRUE(st.error().code == kTevDB4_ErrCorrupt) << c.what << ": " << st.errorMessage();
        EXPECT_NE(st.errorMessage().find("TevDB4.sqlite"), std::string::npos) << st.errorMessage();
        EXPECT_FALSE(TevDatabase::isLibraryInitialized());
        EXPECT_EQ(readFileBytes(dbPath()), c.bytes) << c.what << ": the file must stay as it was";
    }
    // The intact file opens again with all its records.
    writeFileBytes(dbPath(), good);
    ASSERT_TRUE(TevDatabase::initializeLibrary(folder).ok());
    EXPECT_EQ(countFilesRaw(dbPath()), 2000u);
}

TEST_F(TevDB4Catalogue, DamagedCatalogueWithAPendingLogIsKept)
{
    auto mgr = make<ITevDB4FileDBMgr>(IID_ITevDB4FileDBMgr);
    for (int i = 0; i < 2000; ++i)
        addFile(mgr.get(), "/w/" + std::to_string(i) + "-with-a-longer-name-to-fill-pages.jpg", day(2020, 1, 1));
    ASSERT_EQ(mgr->Commit(kTevDB4CommitFileChanges), kTevDB4_OK);
    mgr.reset();
    TevDatabase::releaseLibrary();
    // Leave committed changes in the write-ahead log, as after a crash.
    sqlite3* h = nullptr;
    ASSERT_EQ(sqlite3_open(dbPath().c_str(), &h), SQLITE_OK);
    // Normally the last connection to close copies the log into the database and deletes it. With
    // this setting the -wal file stays behind, holding the UPDATE made below.
    sqlite3_db_config(h, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    ASSERT_EQ(sqlite3_exec(h, "UPDATE files SET flags = 1", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(h);
    ASSERT_TRUE(std::filesystem::exists(dbPath() + "-wal"));
    const std::string whole = readFileBytes(dbPath());
    // A third of the file remains, so header and log look usable while most pages are missing.
    // Both files have to stay unchanged after the refusal, since the log may hold changes that are
    // nowhere else.
    const std::string damaged = whole.substr(0, whole.size() / 3);
    writeFileBytes(dbPath(), damaged);
    const std::string wal = readFileBytes(dbPath() + "-wal");
    auto st = TevDatabase::initializeLibrary(folder);
    ASSERT_FALSE(st.ok());
    EXPECT_EQ(st.error().code, kTevDB4_ErrCorrupt) << st.errorMessage();
    EXPECT_EQ(readFileBytes(dbPath()), damaged);
    EXPECT_EQ(readFileBytes(dbPath() + "-wal"), wal);
}

// Opening the library leaves an older layout as it is; creating a file manager upgrades it. Six
// threads do so together, and the upgrade must happen once without an error in the others.
TEST_F(TevDB4Catalogue, ManagersOfManyThreadsUpgradeAnOldCatalogueOnce)
{
    TevDatabase::releaseLibrary();
    sqlite3* h = nullptr;
    ASSERT_EQ(sqlite3_open(dbPath().c_str(), &h), SQLITE_OK);
    // Turns the new catalogue into one of layout 2 by removing the group table with its index and
    // lowering the stored number.
    ASSERT_EQ(sqlite3_exec(h, "DROP INDEX files_by_group; DROP TABLE file_groups; PRAGMA user_version = 2;", nullptr,
                           nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(h);
    ASSERT_TRUE(TevDatabase::initializeLibrary(folder).ok());
    std::atomic<int> failures {0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t)
        threads.emplace_back([&] {
            TevDB4Ref<ITevDB4FileDBMgr> m;
            if (TevDB4_CreateInstance(IID_ITevDB4FileDBMgr, m.put()) != kTevDB4_OK)
                ++failures;
        });
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(failures.load(), 0);
    // The utility reports the version without upgrading, so the current version seen here is the
    // work of the managers above.
    auto util = make<ITevDB4DBUtility>(IID_ITevDB4DBUtility);
    std::uint32_t version = 0;
    ASSERT_EQ(util->GetVersion(&version, nullptr), kTevDB4_OK);
    EXPECT_EQ(version, kTevDB4CurrentCatalogueVersion);
}

// A layout number above the known ones gives a version error, which is kept apart from damage. A
// database with somebody else's table counts as not being a catalogue and must keep its bytes.
TEST_F(TevDB4Catalogue, ForeignOrNewerDatabasesAreRefused)
{
    TevDatabase::releaseLibrary();
    sqlite3* h = nullptr;
    ASSERT_EQ(sqlite3_open(dbPath().c_str(), &h), SQLITE_OK);
    sqlite3_exec(h, "PRAGMA user_version = 99", nullptr, nullptr, nullptr);
    sqlite3_close(h);
    auto st = TevDatabase::initializeLibrary(folder);
    ASSERT_FALSE(st.ok());
    EXPECT_EQ(st.error().code, kTevDB4_ErrVersion);

    const std::string other = dir + "/other";
    std::filesystem::create_directories(other);
    ASSERT_EQ(sqlite3_open((other + "/TevDB4.sqlite").c_str(), &h), SQLITE_OK);
    sqlite3_exec(h, "CREATE TABLE mine (x); INSERT INTO mine VALUES (1);", nullptr, nullptr, nullptr);
    sqlite3_close(h);
    const std::string before = readFileBytes(other + "/TevDB4.sqlite");
    st = TevDatabase::initializeLibrary(other);
    ASSERT_FALSE(st.ok());
    EXPECT_EQ(st.error().code, kTevDB4_ErrCorrupt);
    EXPECT_EQ(readFileBytes(other + "/TevDB4.sqlite"), before);
}

// A commit that fails halfway must leave the earlier state: ten files are committed, 500 more are
// lost with the failed commit, and one added later brings the count to 11.
TEST_F(TevDB4Catalogue, FailedWriteRollsBackAndLeavesTheCatalogueUnchanged)
{
    auto mgr = make<ITevDB4FileDBMgr>(IID_ITevDB4FileDBMgr);
    for (int i = 0; i < 10; ++i)
        addFile(mgr.get(), "/kept/" + std::to_string(i) + ".jpg", day(2020, 1, 1 + i));
    ASSERT_EQ(mgr->Commit(kTevDB4CommitFileChanges), kTevDB4_OK);

    // Pending work, then the disk fills up while the commit writes it out.
    for (int i = 0; i < 500; ++i)
        addFile(mgr.get(), "/lost/" + std::to_string(i) + ".jpg", day(2021, 1, 1));
    // Three writes pass and the fourth is refused, so the commit fails after part of its data has
    // been written, which is harder to undo than a failure at the first write.
    FailingVfs::writesLeft() = 3;
    const TevDB4Result r = mgr->Commit(kTevDB4CommitFileChanges);
    // Writes are allowed again before the checks, since closing and reopening the library need
    // them.
    FailingVfs::writesLeft() = -1;
    EXPECT_EQ(r, kTevDB4_ErrFull) << TevDB4_LastErrorMessage();
    EXPECT_FALSE(TevDB4_LastErrorMessage().empty());
    // Nothing of the failed work remains, on this thread or on disk.
    EXPECT_EQ(TevDatabase::fileIDOfFile("/lost/0.jpg"), 0u);
    mgr.reset();
    reopen();
    EXPECT_EQ(countFilesRaw(dbPath()), 10u);
    mgr = make<ITevDB4FileDBMgr>(IID_ITevDB4FileDBMgr);
    EXPECT_NE(TevDatabase::fileIDOfFile("/kept/9.jpg"), 0u);
    // And the catalogue keeps working afterwards.
    addFile(mgr.get(), "/after.jpg", day(2022, 1, 1));
    ASSERT_EQ(mgr->Commit(kTevDB4CommitFileChanges), kTevDB4_OK);
    EXPECT_EQ(countFilesRaw(dbPath()), 11u);
}

TEST_F(TevDB4Catalogue, WriteStoredAtOnceThatFailsKeepsTheOldValue)
{
    // A write stored at once meets a full disk: the old value stays.
    auto gps = make<ITevDB4GPSLogDBMgr>(IID_ITevDB4GPSLogDBMgr);
    std::uint64_t f = 0;
    ASSERT_EQ(gps->InsertLogFileRecord("/l.log", "l", 0, &f), kTevDB4_OK);
    // 200,000 characters need many pages, so storing the text cannot do without writes.
    std::string big(200000, 'p');
    FailingVfs::writesLeft() = 0;
    TevDB4Ref<ITevDB4GPSLogFileRecord> lf;
    // Reading still works with the counter at 0, because only writes are refused; the failure then
    // falls on the update.
    ASSERT_EQ(gps->GetLogFileRecordByID(f, lf.put()), kTevDB4_OK);
    lf->SetLocationInfo(big);
    const TevDB4Result r = gps->UpdateLogFileRecord(f, lf.get());
    FailingVfs::writesLeft() = -1;
    EXPECT_NE(r, kTevDB4_OK);
    reopen();
    gps = make<ITevDB4GPSLogDBMgr>(IID_ITevDB4GPSLogDBMgr);
    ASSERT_EQ(gps->GetLogFileRecordByID(f, lf.put()), kTevDB4_OK);
    std::string text;
    // The record had no text before the failed update, so "no data" is the old value that has to
    // survive.
    EXPECT_EQ(lf->GetLocationInfo(&text), kTevDB4_ErrNoData);
}

// Creation is stopped after two writes. Neither the catalogue nor its .new working file may
// remain, or the next start would meet a half-made database; the second attempt in the same folder
// then succeeds.
TEST_F(TevDB4Catalogue, NewCatalogueAppearsWholeOrNotAtAll)
{
    TevDatabase::releaseLibrary();
    const std::string fresh = dir + "/fresh/deeper";
    FailingVfs::writesLeft() = 2;
    auto st = TevDatabase::initializeLibrary(fresh);
    FailingVfs::writesLeft() = -1;
    EXPECT_FALSE(st.ok());
    EXPECT_FALSE(std::filesystem::exists(fresh + "/TevDB4.sqlite"));
    EXPECT_FALSE(std::filesystem::exists(fresh + "/TevDB4.sqlite.new"));
    ASSERT_TRUE(TevDatabase::initializeLibrary(fresh).ok());
    EXPECT_TRUE(std::filesystem::exists(fresh + "/TevDB4.sqlite"));
    EXPECT_FALSE(std::filesystem::exists(fresh + "/TevDB4.sqlite.new"));
}

TEST_F(TevDB4Catalogue, OlderLayoutIsUpgradedStepByStep)
{
    auto files = make<ITevDB4FileDBMgr>(IID_ITevDB4FileDBMgr);
    addFile(files.get(), "/x.jpg", day(2020, 1, 1));
    ASSERT_EQ(files->Commit(1), kTevDB4_OK);
    files.reset();
    TevDatabase::releaseLibrary();
    // Make it a catalogue of the first layout: no indexes, layout 1.
    sqlite3* h = nullptr;
    ASSERT_EQ(sqlite3_open(dbPath().c_str(), &h), SQLITE_OK);
    // Indexes and the group table go first, then the layout number is set to 1, so that the
    // upgrade has to rebuild what is missing while the files table keeps its row.
    ASSERT_EQ(sqlite3_exec(h,
                           "DROP INDEX files_by_date; DROP INDEX files_by_album; DROP INDEX files_by_import; "
                           "DROP INDEX faces_by_file; DROP INDEX faces_by_individual; DROP INDEX faces_by_group; "
                           "DROP INDEX gps_points_by_date; DROP INDEX gps_points_by_file; DROP INDEX gps_files_by_path; "
                           "DROP INDEX files_by_group; DROP TABLE file_groups; PRAGMA user_version = 1;",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(h);
    ASSERT_TRUE(TevDatabase::initializeLibrary(folder).ok());

    // The utility is used here instead of a file manager, because creating a file manager would
    // upgrade the catalogue before its old version could be read.
    auto util = make<ITevDB4DBUtility>(IID_ITevDB4DBUtility);
    std::uint32_t version = 0, library = 0;
    ASSERT_EQ(util->GetVersion(&version, &library), kTevDB4_OK);
    // Layout number 1 is reported as version 1100; after both upgrade steps the version is 1300.
    EXPECT_EQ(version, 1100u);
    EXPECT_EQ(library, kTevDB4CurrentCatalogueVersion);
    std::vector<std::pair<std::uint32_t, std::uint32_t>> progress;
    // The plus sign turns the lambda into a plain function pointer. It therefore cannot capture
    // anything, and the vector travels through the context argument instead.
    auto cb = +[](std::uint32_t cur, std::uint32_t total, void* ctx) -> std::int32_t {
        static_cast<std::vector<std::pair<std::uint32_t, std::uint32_t>>*>(ctx)->push_back({cur, total});
        return 0;
    };
    ASSERT_EQ(util->UpgradeDatabase(cb, &progress), kTevDB4_OK);
    // One call for each step, with the step number and the total: two steps lead from the first
    // layout to the current one.
    EXPECT_EQ(progress, (std::vector<std::pair<std::uint32_t, std::uint32_t>> {{1, 2}, {2, 2}}));
    ASSERT_EQ(util->GetVersion(&version, nullptr), kTevDB4_OK);
    EXPECT_EQ(version, 1300u);
    // The new layout works: groups can be stored.
    files = make<ITevDB4FileDBMgr>(IID_ITevDB4FileDBMgr);
    auto group = make<ITevDB4FileGroupRecord>(IID_ITevDB4FileGroupRecord);
    EXPECT_EQ(files->InsertGroupRecord(group.get(), nullptr), kTevDB4_OK);
    EXPECT_EQ(files->Commit(1), kTevDB4_OK);
    files.reset();
    EXPECT_NE(TevDatabase::fileIDOfFile("/x.jpg"), 0u);
    ASSERT_EQ(util->CompactDatabase(1), kTevDB4_OK);
    EXPECT_EQ(util->CompactDatabase(2), kTevDB4_ErrInvalidArg);
    util.reset();
    // The library is closed before a raw connection looks for the index, which shows that the
    // upgrade also restored what the test had dropped and that this reached the file.
    TevDatabase::releaseLibrary();
    ASSERT_EQ(sqlite3_open(dbPath().c_str(), &h), SQLITE_OK);
    sqlite3_stmt* q = nullptr;
    sqlite3_prepare_v2(h, "SELECT count(*) FROM sqlite_master WHERE type = 'index' AND name = 'files_by_date'", -1, &q,
                       nullptr);
    ASSERT_EQ(sqlite3_step(q), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(q, 0), 1);
    sqlite3_finalize(q);
    sqlite3_close(h);
}

} // namespace

// Removing raw development parameters filters the stored edits entry by entry: exposure, plugin
// and saver settings go, the tilt edit and its header state stay. The file c gets the same
// parameters as a but is not in the list, so it must remain unchanged.
TEST_F(TevDB4Catalogue, RawDevelopmentParametersAreForgottenAndTheImageEditsStay)
{
    auto mgr = make<ITevDB4FileDBMgr>(IID_ITevDB4FileDBMgr);
    addFile(mgr.get(), "/raw/a.dng", day(2021, 5, 1));
    addFile(mgr.get(), "/raw/b.dng", day(2021, 5, 2));
    addFile(mgr.get(), "/raw/c.dng", day(2021, 5, 3));
    const pf::Value mixed = pf::Dictionary{
        {"zrBatchParams", pf::Dictionary{{"zrExposureBias", pf::Dictionary{{"zrSettingValue", 0.7}}},
                                         {"zrRawDevPluginInfo", pf::Dictionary{{"zrRotate", 90}}},
                                         {"zrEditTilt", pf::Dictionary{{"value", 30}}}}},
        {"zrBatchHeaderState", pf::Dictionary{{"zrExposureBias", pf::Dictionary{{"zrStateApply", true}}},
                                              {"zrEditTilt", pf::Dictionary{{"zrStateApply", true}}}}},
        {"zrRawDevFileSaverFormat", pf::Dictionary{}}};
    const pf::Value rawOnly = pf::Dictionary{
        {"zrBatchParams", pf::Dictionary{{"zrTrimming", pf::Dictionary{{"zrTrimmingApply", 1}}}}}};
    ASSERT_TRUE(TevDatabase::setEditCacheBatchParam_forFile_commit_fileDBMgr(mixed, "/raw/a.dng", false, mgr.get()));
    ASSERT_TRUE(TevDatabase::setEditCacheBatchParam_forFile_commit_fileDBMgr(rawOnly, "/raw/b.dng", false, mgr.get()));
    // The true in this call commits, and as all three changes were made on one thread, it makes
    // those for a and b permanent too.
    ASSERT_TRUE(TevDatabase::setEditCacheBatchParam_forFile_commit_fileDBMgr(mixed, "/raw/c.dng", true, mgr.get()));

    // A path the catalogue does not know is passed over; the others are committed.
    ASSERT_TRUE(TevDatabase::removeRawDevParamsOfFiles_commit_withFileDBMgr({"/raw/a.dng", "/elsewhere.dng", "/raw/b.dng"},
                                                                            true, nullptr));
    const pf::Value a = TevDatabase::editCacheBatchParamForFile("/raw/a.dng");
    EXPECT_EQ(a, pf::Value(pf::Dictionary{
                     {"zrBatchParams", pf::Dictionary{{"zrEditTilt", pf::Dictionary{{"value", 30}}}}},
                     {"zrBatchHeaderState", pf::Dictionary{{"zrEditTilt", pf::Dictionary{{"zrStateApply", true}}}}}}));
    // Trimming was the sole entry, so the parameters become nil and not a dictionary with empty
    // parts.
    EXPECT_TRUE(TevDatabase::editCacheBatchParamForFile("/raw/b.dng").isNil()) << "nothing left: cleared";
    EXPECT_EQ(TevDatabase::editCacheBatchParamForFile("/raw/c.dng"), mixed) << "not asked for";
    // Without a catalogue nothing can be done.
    TevDatabase::releaseLibrary();
    // With the library closed the helper cannot get a manager of its own and answers false.
    EXPECT_FALSE(TevDatabase::removeRawDevParamsOfFiles_commit_withFileDBMgr({"/raw/c.dng"}, true, nullptr));
}
