// Catalogue benchmark: the catalogue's interfaces against raw sqlite3 prepared
// statements doing the same work on a catalogue file of the same layout.
// Prints the figures and the ratios; it is not a test.
#include "sdk/catalogue/ITevDB4AlbumDBMgr.h"
#include "sdk/catalogue/ITevDB4FileDBMgr.h"
#include "sdk/catalogue/ITevDB4QueryMgr.h"
#include "sdk/catalogue/TevDatabase.h"
#include "sdk/catalogue/TevKV3Date.h"
#include "sdk/catalogue/ZRDBVirtualFolder.h"

#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace {

// Times bulk inserts, a date-range query, album listings and virtual-folder lookups, first through
// the catalogue and then through hand-written SQL, on two catalogues under one temporary folder.
// The order of the phases matters: the file records inserted first are what the range and album
// queries read later. Inserts are timed once because they change the data, while the read phases
// go through best(), which repeats them. Row and hit counts leave the timed lambdas through
// captured variables and are compared before any figure is printed.
constexpr int kFiles = 100000;
constexpr int kAlbums = 1000;
constexpr int kFolderPaths = 10000;
// Five passes over the 2 * kFolderPaths = 20,000 distinct probe paths; raising kFolderPaths alone
// lowers the number of passes.
constexpr int kMembershipTests = 100000;
constexpr int kRepeats = 5;

double seconds(const std::function<void()>& fn)
{
    const auto t0 = std::chrono::steady_clock::now();
    fn();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Takes the fastest of kRepeats runs, so one slow run does not distort the figure. The function
// must be repeatable: it has to leave its statements reset and start its counters afresh. The
// start value only has to exceed a real time.
double best(const std::function<void()>& fn)
{
    double b = 1e300;
    for (int i = 0; i < kRepeats; ++i)
        b = std::min(b, seconds(fn));
    return b;
}

// The number in the file name keeps each path distinct. For i = 12345 the year is 2015 + 5 = 2020
// and the folder 12345 / 1000 = 12, giving .../2020/12/IMG_12345.JPG. The year in the path is
// independent of dateOf(i).
std::string pathOf(int i)
{
    return "/home/user/Pictures/" + std::to_string(2015 + i % 10) + "/" + std::to_string(i / 1000) + "/IMG_"
        + std::to_string(i) + ".JPG";
}

// 100,000 steps of 3153.6 s make 315,360,000 s, or 3650 days, so a window of 365 days covers about
// 10,000 files.
std::uint64_t dateOf(int i)
{
    // Ten years of photos, one every ~53 minutes.
    return TevKV3Date::ullValueWithDate(pf::Date::fromUnix(1420070400.0 + double(i) * 3153.6));
}

// Ends the process from any depth, the timed lambdas included, so callers need no error path after
// it.
void die(const char* what)
{
    std::fprintf(stderr, "bench_catalogue: %s\n", what);
    std::exit(1);
}

// Owns copies of its text, so the raw side also pays for building a record per row and not just
// for stepping through the result.
struct RawRow {
    std::int64_t id, type, flags, shot, album, group, import, fav, up;
    double lat, lon;
    std::string path, name, edit;
    std::vector<unsigned char> params, exif;
};

// The column numbers follow the order of FILE_COLUMNS, so a change to one needs the same change in
// the other.
void readRaw(sqlite3_stmt* st, std::vector<RawRow>& rows)
{
    while (sqlite3_step(st) == SQLITE_ROW) {
        RawRow r;
        r.id = sqlite3_column_int64(st, 0);
        // The text must be copied, because sqlite's pointer is valid only until the next step. The
        // text columns read here must not be NULL, since a std::string cannot be built from a null
        // pointer.
        r.path = reinterpret_cast<const char*>(sqlite3_column_text(st, 1));
        r.name = reinterpret_cast<const char*>(sqlite3_column_text(st, 2));
        r.type = sqlite3_column_int64(st, 3);
        r.flags = sqlite3_column_int64(st, 4);
        r.shot = sqlite3_column_int64(st, 5);
        r.album = sqlite3_column_int64(st, 6);
        r.group = sqlite3_column_int64(st, 7);
        r.import = sqlite3_column_int64(st, 8);
        r.fav = sqlite3_column_int64(st, 9);
        r.up = sqlite3_column_int64(st, 10);
        r.lat = sqlite3_column_double(st, 11);
        r.lon = sqlite3_column_double(st, 12);
        r.edit = reinterpret_cast<const char*>(sqlite3_column_text(st, 13));
        rows.push_back(std::move(r));
    }
    // The next repeat binds and steps the same statement again; binding to a statement that has
    // been stepped but not reset fails with SQLITE_MISUSE.
    sqlite3_reset(st);
}

// A macro and not a constant, so that the compiler can join it with the neighbouring string
// literals into one SQL text.
#define FILE_COLUMNS                                                                                               \
    "file_id, path, name, record_type, flags, shooting_date, album_id, group_id, import_id, favorite, upload_flag, " \
    "latitude, longitude, edit_cache_name, batch_param, exif"

} // namespace

// Declared outside the unnamed namespace, because inside it this would name a different function,
// local to this file and without a definition.
bool benchVirtualFolderSingleAdds(); // bench_virtual_folder.cpp

int main()
{
    // mkdtemp writes the generated name over the X characters, so this has to be a writable array.
    char tmpl[] = "/tmp/bench-catalogue-XXXXXX";
    if (!mkdtemp(tmpl))
        die("no temporary folder");
    const std::string root = tmpl;
    const std::string ours = root + "/ours", raw = root + "/raw";

    // A second catalogue of the same layout for the raw statements.
    if (!TevDatabase::initializeLibrary(raw).ok())
        die("cannot make the raw catalogue");
    // The library is process-wide: the interfaces below are created without naming a folder. The
    // raw catalogue is therefore only laid out and let go, and the library is then initialized on
    // the other folder.
    TevDatabase::releaseLibrary();
    auto st = TevDatabase::initializeLibrary(ours);
    if (!st.ok())
        die(st.errorMessage().c_str());

    sqlite3* db = nullptr;
    // Without SQLITE_OPEN_CREATE this fails if the file does not exist, where it would otherwise
    // make an empty database without the tables.
    if (sqlite3_open_v2((raw + "/TevDB4.sqlite").c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        die("cannot open the raw catalogue");
    // This setting belongs to the connection and is not stored in the file. It decides how often
    // sqlite syncs to disk, so changing it shifts the raw insert rate and the ratio.
    sqlite3_exec(db, "PRAGMA synchronous = NORMAL", nullptr, nullptr, nullptr);

    // --- insert ------------------------------------------------------------
    TevDB4Ref<ITevDB4FileDBMgr> files;
    if (TevDB4_CreateInstance(IID_ITevDB4FileDBMgr, files.put()) != kTevDB4_OK)
        die("no file manager");
    // Building the paths, dates and records is inside the timing, as the raw side also builds its
    // paths and dates while timed.
    const double oursInsert = seconds([&] {
        for (int i = 0; i < kFiles; ++i) {
            TevDB4Ref<ITevDB4FileDBRecord> rec;
            TevDB4_CreateInstance(IID_ITevDB4FileDBRecord, rec.put());
            const std::string path = pathOf(i);
            rec->SetFilePath(path);
            rec->SetFileName(path.substr(path.rfind('/') + 1));
            rec->SetShootingDateTime(dateOf(i));
            // Album ids run from 1 to 1000 and wrap: file 999 goes to album 1000 and file 1000 to
            // album 1 again, which gives each album 100 files.
            rec->SetAlbumID(std::uint64_t(1 + i % kAlbums));
            rec->SetUploadFlag(i % 7 == 0);
            if (files->InsertFileRecord(rec.get(), nullptr) != kTevDB4_OK)
                die(TevDB4_LastErrorMessage().c_str());
        }
        // Commits inside the timed part, matching the COMMIT in the raw lambda, so both figures
        // include writing the transaction out.
        if (files->Commit(kTevDB4CommitFileChanges) != kTevDB4_OK)
            die(TevDB4_LastErrorMessage().c_str());
    });
    const double rawInsert = seconds([&] {
        sqlite3_stmt* ins = nullptr;
        sqlite3_prepare_v2(db,
                           "INSERT INTO files (path, name, record_type, flags, shooting_date, album_id, group_id, "
                           "import_id, favorite, upload_flag, latitude, longitude, edit_cache_name, batch_param, exif) "
                           "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15)",
                           -1, &ins, nullptr);
        // One transaction holds all the rows; without it each step would commit by itself and the
        // raw side would measure 100,000 commits. IMMEDIATE takes the write lock here and not at
        // the first insert.
        sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        for (int i = 0; i < kFiles; ++i) {
            const std::string path = pathOf(i);
            const std::string name = path.substr(path.rfind('/') + 1);
            // The binding outlives this loop pass while the string does not, so sqlite is told to
            // keep its own copy.
            sqlite3_bind_text(ins, 1, path.data(), int(path.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(ins, 2, name.data(), int(name.size()), SQLITE_TRANSIENT);
            sqlite3_bind_int64(ins, 3, 0);
            sqlite3_bind_int64(ins, 4, 0);
            // sqlite integers are signed, so the date is cast; the range query casts its bounds
            // the same way, which keeps the comparison consistent.
            sqlite3_bind_int64(ins, 5, std::int64_t(dateOf(i)));
            sqlite3_bind_int64(ins, 6, 1 + i % kAlbums);
            sqlite3_bind_int64(ins, 7, 0);
            sqlite3_bind_int64(ins, 8, 0);
            sqlite3_bind_int64(ins, 9, 0);
            sqlite3_bind_int64(ins, 10, i % 7 == 0);
            sqlite3_bind_null(ins, 11);
            sqlite3_bind_null(ins, 12);
            sqlite3_bind_text(ins, 13, "", 0, SQLITE_STATIC);
            sqlite3_bind_null(ins, 14);
            sqlite3_bind_null(ins, 15);
            if (sqlite3_step(ins) != SQLITE_DONE)
                die(sqlite3_errmsg(db));
            sqlite3_reset(ins);
        }
        if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
            die(sqlite3_errmsg(db));
        sqlite3_finalize(ins);
    });

    // --- albums ------------------------------------------------------------
    TevDB4Ref<ITevDB4AlbumDBMgr> albums;
    TevDB4_CreateInstance(IID_ITevDB4AlbumDBMgr, albums.put());
    // Setting up the albums is not timed. Both sides get the same names and start dates, one day
    // (86,400 s) apart, so the listing has a definite date order.
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    for (int i = 0; i < kAlbums; ++i) {
        TevDB4Ref<ITevDB4AlbumDBRecord> rec;
        TevDB4_CreateInstance(IID_ITevDB4AlbumDBRecord, rec.put());
        rec->SetName("Album " + std::to_string(i));
        rec->SetStartDate(pf::Date{double(i) * 86400});
        albums->AddAlbumRecord(rec.get(), nullptr);
        const std::string sql = "INSERT INTO albums (name, start_date) VALUES ('Album " + std::to_string(i) + "', "
            + std::to_string(double(i) * 86400) + ")";
        sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
    }
    albums->Commit(kTevDB4CommitFileChanges);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);

    // --- date range query (one year of ten) --------------------------------
    const pf::Date from = *TevKV3Date::dateWithUllValue(dateOf(kFiles / 2));
    const pf::Date to = pf::Date{from.secondsSinceReferenceDate + 365.0 * 86400};
    TevDB4Ref<ITevDB4QueryMgr> queries;
    TevDB4_CreateInstance(IID_ITevDB4QueryMgr, queries.put());
    std::size_t oursRangeRows = 0, rawRangeRows = 0;
    // Creating the query and releasing the list count towards the time. The raw lambda likewise
    // frees its rows before the clock is read, since the vector dies inside it.
    const double oursRange = best([&] {
        TevDB4Ref<ITevDB4Query> q;
        queries->CreateQueryShootingDateRange(1, from, to, q.put());
        CTevGeneralList<ITevDB4FileDBRecord> list;
        files->GetFileRecordList(q.get(), 1, 0, &list);
        oursRangeRows = list.Count();
        list.ReleaseAll();
    });
    // Prepared once outside the timing, so the raw figure covers binding, stepping and copying but
    // not parsing the SQL. BETWEEN includes both bounds.
    sqlite3_stmt* range = nullptr;
    sqlite3_prepare_v2(db, "SELECT " FILE_COLUMNS " FROM files WHERE shooting_date BETWEEN ?1 AND ?2 ORDER BY shooting_date, file_id",
                       -1, &range, nullptr);
    const double rawRange = best([&] {
        sqlite3_bind_int64(range, 1, std::int64_t(TevKV3Date::ullValueWithDate(from)));
        sqlite3_bind_int64(range, 2, std::int64_t(TevKV3Date::ullValueWithDate(to)));
        std::vector<RawRow> rows;
        readRaw(range, rows);
        rawRangeRows = rows.size();
    });

    // --- album listing and one album's files --------------------------------
    std::size_t oursAlbumRows = 0;
    // Album 17 holds the files with i % 1000 == 16, that is 16, 1016 and so on up to 99016: 100
    // rows.
    const double oursAlbums = best([&] {
        CTevGeneralList<ITevDB4AlbumDBRecord> list;
        albums->GetAlbumList(&list);
        oursAlbumRows = list.Count();
        list.ReleaseAll();
        CTevGeneralList<ITevDB4FileDBRecord> fl;
        files->GetFileRecordsOfAlbum(17, 1, &fl);
        fl.ReleaseAll();
    });
    sqlite3_stmt* alist = nullptr;
    // "start_date IS NULL" is 0 for dated albums and 1 for undated ones, so undated albums sort
    // last.
    sqlite3_prepare_v2(db, "SELECT album_id, name, parent_id, start_date, end_date, main_file_id FROM albums ORDER BY start_date IS NULL, start_date, album_id",
                       -1, &alist, nullptr);
    sqlite3_stmt* afiles = nullptr;
    sqlite3_prepare_v2(db, "SELECT " FILE_COLUMNS " FROM files WHERE album_id = ?1 ORDER BY shooting_date, file_id", -1,
                       &afiles, nullptr);
    // Filled by position below, and the members are not in column order: id, parent and main come
    // from columns 0, 2 and 5, then name from 1, start and end from 3 and 4. Reordering them means
    // reordering that initializer too.
    struct RawAlbum {
        std::int64_t id, parent, main;
        std::string name;
        double start, end;
    };
    const double rawAlbums = best([&] {
        std::vector<RawAlbum> out;
        while (sqlite3_step(alist) == SQLITE_ROW)
            out.push_back({sqlite3_column_int64(alist, 0), sqlite3_column_int64(alist, 2), sqlite3_column_int64(alist, 5),
                           reinterpret_cast<const char*>(sqlite3_column_text(alist, 1)), sqlite3_column_double(alist, 3),
                           sqlite3_column_double(alist, 4)});
        sqlite3_reset(alist);
        sqlite3_bind_int64(afiles, 1, 17);
        std::vector<RawRow> rows;
        readRaw(afiles, rows);
    });

    // --- virtual-folder membership -------------------------------------------
    auto fav = ZRDBVirtualFolder::favorite();
    // The adds are bracketed by this call and restrainCreateDBOff(), whose result is checked as
    // the outcome of storing the folder. Only even-numbered paths go in, so that half of the
    // probes miss.
    fav->restrainCreateDBOn();
    for (int i = 0; i < kFolderPaths; ++i)
        fav->addPath(pathOf(i * 2));
    if (!fav->restrainCreateDBOff())
        die("cannot store the virtual folder");
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* vins = nullptr;
    // Gives the raw catalogue the same even-numbered paths, untimed. A path missing here would
    // show up as fewer raw hits in the final comparison.
    sqlite3_prepare_v2(db, "INSERT INTO virtual_folder_paths (folder, path) VALUES ('favorite', ?1)", -1, &vins, nullptr);
    for (int i = 0; i < kFolderPaths; ++i) {
        const std::string p = pathOf(i * 2);
        sqlite3_bind_text(vins, 1, p.data(), int(p.size()), SQLITE_TRANSIENT);
        sqlite3_step(vins);
        sqlite3_reset(vins);
    }
    sqlite3_finalize(vins);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    // Built before the timing so that string building is not measured. Probes cycle through paths
    // 0 to 19,999, and the 10,000 even ones are in the folder, so 50,000 of the 100,000 should
    // hit.
    std::vector<std::string> probes;
    for (int i = 0; i < kMembershipTests; ++i)
        probes.push_back(pathOf(i % (kFolderPaths * 2)));
    // Both sides load the folder's paths from the catalogue into an ordered set
    // and answer every probe from memory.
    int oursHits = 0, rawHits = 0;
    const double oursMember = best([&] {
        // A new object per repeat makes each run pay for loading; one kept across repeats could
        // answer from paths it already holds.
        ZRDBVirtualFolder fresh("favorite", false);
        // Without this the hits of the five repeats would add up and no longer match the count
        // from a single run.
        oursHits = 0;
        for (const auto& p : probes)
            oursHits += fresh.containsPath(p);
    });
    sqlite3_stmt* vq = nullptr;
    sqlite3_prepare_v2(db, "SELECT path FROM virtual_folder_paths WHERE folder = 'favorite'", -1, &vq, nullptr);
    const double rawMember = best([&] {
        std::set<std::string> loaded;
        while (sqlite3_step(vq) == SQLITE_ROW)
            loaded.emplace(reinterpret_cast<const char*>(sqlite3_column_text(vq, 0)));
        sqlite3_reset(vq);
        rawHits = 0;
        for (const auto& p : probes)
            rawHits += loaded.count(p) != 0;
    });

    // sqlite3_close refuses with SQLITE_BUSY while prepared statements remain, so they are
    // finalized first.
    sqlite3_finalize(range);
    sqlite3_finalize(alist);
    sqlite3_finalize(afiles);
    sqlite3_finalize(vq);
    sqlite3_close(db);
    // The interface references are dropped before the library they came from is released. That
    // release must also come before benchVirtualFolderSingleAdds(), which initializes the library
    // on folders of its own.
    files.reset();
    albums.reset();
    queries.reset();
    TevDatabase::releaseLibrary();
    std::error_code ec;
    // The error_code overload does not throw, so a folder that cannot be removed does not cost the
    // results.
    std::filesystem::remove_all(root, ec);

    // Ratios mean nothing if one side returned less, so the range rows and hits must agree, and
    // the album list must hold all 1000 albums, before anything is printed.
    if (oursRangeRows != rawRangeRows || oursHits != rawHits || oursAlbumRows != std::size_t(kAlbums))
        die("the two sides did not do the same work");

    std::printf("catalogue benchmark (%d files, %d albums, %d folder paths)\n", kFiles, kAlbums, kFolderPaths);
    std::printf("%-34s %12s %12s %8s\n", "work", "catalogue", "raw sqlite3", "ratio");
    // The ratio here is of rates, so higher is better: 1.25 s against 1.00 s raw gives 0.80. The
    // rows below divide times instead, so there lower is better: 30 ms against 20 ms gives 1.50.
    std::printf("%-34s %9.0f /s %9.0f /s %8.2f  (rate, target >= 0.80)\n", "insert 100,000 records, 1 commit",
                kFiles / oursInsert, kFiles / rawInsert, rawInsert / oursInsert);
    std::printf("%-34s %9.2f ms %9.2f ms %8.2f  (time, target <= 2.00; %zu rows)\n", "shooting-date range (1 year)",
                oursRange * 1e3, rawRange * 1e3, oursRange / rawRange, oursRangeRows);
    std::printf("%-34s %9.2f ms %9.2f ms %8.2f  (time, target <= 2.00)\n", "album list + one album's files",
                oursAlbums * 1e3, rawAlbums * 1e3, oursAlbums / rawAlbums);
    std::printf("%-34s %9.2f ms %9.2f ms %8.2f  (time, target <= 2.00; load + %d tests, both from memory)\n",
                "virtual-folder load + membership", oursMember * 1e3, rawMember * 1e3, oursMember / rawMember,
                kMembershipTests);
    // Runs last because it prints its own row, which continues this table with the same column
    // widths.
    if (!benchVirtualFolderSingleAdds())
        die("the virtual-folder single adds failed");
    return 0;
}
