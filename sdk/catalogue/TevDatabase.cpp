/*
 * Carries out catalogue operations that combine a database change with other steps, such as moving
 * a file on disk, deleting an edit-cache file or updating many records. initializeLibrary puts one
 * store in place for the process, and the other methods reach it through TevDB4RequireStore or
 * through manager objects, so it has to run first. A typical method takes the caller's manager or
 * makes one, reads a record or runs SQL, writes the change, and lets finish decide on the commit.
 * Work that must hold as a whole runs inside store->write, either directly or through asOneStep,
 * before that commit.
 */
#include "sdk/catalogue/TevDatabase.h"

#include "sdk/catalogue/ITevDB4FaceDBMgr.h"
#include "sdk/catalogue/ITevDB4ImportDBMgr.h"
#include "sdk/catalogue/TevCataloguePath.h"
#include "sdk/catalogue/TevDB4Object.h"
#include "sdk/catalogue/TevKV3Date.h"
#include "sdk/catalogue/ZRDBColorMark.h"

#include "platform/Path.h"
#include "platform/FileManager.h"
#include "platform/NotificationCenter.h"
#include "platform/TurnGeometry.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

// The given manager with a reference, or a new one.
template <class M>
TevDB4Ref<M> managerOr(M* given, TevDB4IID iid)
{
    if (given)
        return TevDB4Ref<M>::retain(given);
    TevDB4Ref<M> mgr;
    // The result of the creation is not passed on, so callers have to test the returned reference
    // before they use it.
    TevDB4_CreateInstance(iid, mgr.put());
    return mgr;
}

TevDB4Ref<ITevDB4FileDBMgr> fileMgrOr(ITevDB4FileDBMgr* given)
{
    return managerOr(given, IID_ITevDB4FileDBMgr);
}

TevDB4Ref<ITevDB4FaceDBMgr> faceMgrOr(ITevDB4FaceDBMgr* given)
{
    return managerOr(given, IID_ITevDB4FaceDBMgr);
}

// Commits when asked and answers whether the work so far holds.
template <class M>
bool finish(M& mgr, bool ok, bool commit, std::uint32_t kind = kTevDB4CommitFileChanges)
{
    // A failed step skips the commit but undoes nothing by itself: earlier writes stay in the
    // pending work. Callers that need all or nothing wrap their steps in asOneStep and pass its
    // outcome here.
    if (ok && commit)
        ok = mgr->Commit(kind) == kTevDB4_OK;
    return ok;
}

// Changes the record of a file and stores it, committing when asked.
template <class Change>
bool updateRecordOfFile(ITevDB4FileDBMgr* given, const std::string& path, bool commit, Change change)
{
    // The path must already be catalogued: a missing record answers false and none is created. The
    // record pointer handed to change is borrowed from rec and valid only during the call.
    auto mgr = fileMgrOr(given);
    TevDB4Ref<ITevDB4FileDBRecord> rec;
    std::uint64_t id = 0;
    if (!mgr || mgr->GetFileRecordByPath(path, rec.put(), &id) != kTevDB4_OK)
        return false;
    // The && keeps a record that change refused from being stored. finish then sees false and does
    // not commit.
    const bool ok = change(rec.get()) && mgr->UpdateFileRecord(id, rec.get()) == kTevDB4_OK;
    return finish(mgr, ok, commit);
}

bool isPlainFileName(const std::string& name)
{
    // These names are joined to a folder, so one that would name the folder itself, its parent or
    // something deeper is refused: "a.jpg" passes, while "", ".." and "b/a.jpg" do not. An
    // embedded null character would cut the name short in C file calls.
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos
        && name.find('\0') == std::string::npos;
}

// Rewrites the path prefix of every record below a folder.
TevDB4Result relinkFolder(const std::string& from, const std::string& to)
{
    // Both folders are expected without a trailing slash, since one is added below. The record of
    // the folder path itself lies outside the range, so callers follow up with relinkFile. File
    // names need no change, because only the leading part of each path differs.
    auto store = TevDB4RequireStore();
    if (!store)
        return kTevDB4_ErrNotInitialized;
    return store->write(
        [&](TevDB4Connection& c) -> TevDB4Result {
            // The paths below the folder are those in [from + "/", from + "0"): texts compare
            // byte by byte, and substr counts characters, hence length() of the prefix itself.
            TevDB4Statement st = c.prepare(
                "UPDATE files SET path = ?2 || substr(path, length(?1) + 1) WHERE path >= ?1 AND path < ?3");
            // '0' is the character right after '/', which makes the third value the first text
            // past the folder. Moving "/a/b" to "/c" binds "/a/b/", "/c/" and "/a/b0":
            // "/a/b/x.jpg" keeps its text from character 6 and becomes "/c/x.jpg", while
            // "/a/b2/y.jpg" sorts after "/a/b0" and is left alone.
            st.bind(1, from + "/").bind(2, to + "/").bind(3, from + "0");
            const int rc = st.step();
            // This is the extended SQLite code for a unique constraint, told apart so that the
            // caller gets a message naming the occupied target rather than a general database
            // error.
            if (rc == SQLITE_CONSTRAINT_UNIQUE)
                return TevDB4Fail(kTevDB4_ErrInvalidArg, "records already exist below " + to);
            // An update that matches no row also ends in SQLITE_DONE, so a folder without
            // catalogued files counts as success.
            if (rc != SQLITE_DONE)
                return TevDB4FailSqlite(rc, c, "cannot re-link the folder's records");
            return kTevDB4_OK;
        },
        true);
}

// Runs catalogue steps so that a refusal of any of them undoes them all, leaving
// none of them in this thread's pending work.
template <class F>
TevDB4Result asOneStep(F&& steps)
{
    auto store = TevDB4RequireStore();
    if (!store)
        return kTevDB4_ErrNotInitialized;
    // The steps may call store->write again, as relinkFolder does, so writes nest here. Only the
    // result that steps returns counts as a refusal: a code the lambda turns into kTevDB4_OK, as
    // the callers do with kTevDB4_ErrNotFound, keeps what was written.
    return store->write([&](TevDB4Connection&) -> TevDB4Result { return steps(); }, true);
}

// Moves the record of one path to another; kTevDB4_ErrNotFound when the path is not catalogued.
TevDB4Result relinkFile(ITevDB4FileDBMgr* mgr, std::uint64_t fileID, const std::string& from, const std::string& to)
{
    TevDB4Ref<ITevDB4FileDBRecord> rec;
    // A given ID wins and the old path is then not looked at. With 0 the lookup by path fills in
    // this local copy of fileID, which the update below needs.
    TevDB4Result r = fileID ? mgr->GetFileRecordByID(fileID, rec.put())
                            : mgr->GetFileRecordByPath(from, rec.put(), &fileID);
    if (r != kTevDB4_OK)
        return r;
    // The record holds the path and its last component separately, so both change together: a move
    // to "/b/y.jpg" stores that path and the name "y.jpg".
    rec->SetFilePath(to);
    rec->SetFileName(pf::path::lastComponent(to));
    return mgr->UpdateFileRecord(fileID, rec.get());
}

} // namespace

pf::Status TevDatabase::initializeLibrary(const std::string& catalogueFolder)
{
    auto store = TevDB4Store::open(catalogueFolder);
    if (!store)
        return store.error();
    // Reached only after a successful open, so a failed one leaves the shared store as it was.
    TevDB4Store::setShared(*store);
    return {};
}

void TevDatabase::releaseLibrary()
{
    TevDB4Store::setShared(nullptr);
}

bool TevDatabase::isLibraryInitialized()
{
    return TevDB4Store::shared() != nullptr;
}

std::string TevDatabase::libraryFolder()
{
    auto store = TevDB4Store::shared();
    return store ? store->folder() : std::string();
}

bool TevDatabase::hasEntry()
{
    auto store = TevDB4RequireStore();
    if (!store)
        return false;
    bool any = false;
    store->read([&](TevDB4Connection& c) -> TevDB4Result {
        // EXISTS answers a single row holding 0 or 1 and can stop at the first record, so the cost
        // does not grow with the catalogue as a count would. A failed read leaves any false.
        TevDB4Statement st = c.prepare("SELECT EXISTS (SELECT 1 FROM files)");
        if (st.step() == SQLITE_ROW)
            any = st.int64(0) != 0;
        return kTevDB4_OK;
    });
    return any;
}

std::uint64_t TevDatabase::fileIDOfFile(const std::string& path)
{
    auto mgr = fileMgrOr(nullptr);
    std::uint64_t id = 0;
    // Only the ID is wanted, so no record is asked for. The answer 0 covers a failed lookup as
    // well as an unknown path.
    if (!mgr || mgr->GetFileRecordByPath(path, nullptr, &id) != kTevDB4_OK)
        return 0;
    return id;
}

bool TevDatabase::moveFilePath_toPath_fileID_option_postNotification_withCommit_fileManager_fileDBMgr(
    const std::string& srcPath, const std::string& dstPath, std::uint64_t fileID, std::int32_t option,
    bool postNotification, bool commit, const pf::FileManager* fileManager, ITevDB4FileDBMgr* fileDBMgr)
{
    if (srcPath.empty() || dstPath.empty() || option != 0)
        return false;
    auto mgr = fileMgrOr(fileDBMgr);
    if (!mgr)
        return false;
    const pf::FileManager& fm = fileManager ? *fileManager : pf::FileManager::defaultManager();
    std::error_code ec;
    // The error_code form keeps filesystem errors from throwing. Refusing an occupied target
    // before the move means there is nothing to put back yet.
    if (fs::exists(dstPath, ec))
        return false;
    // Has to be asked before the move, because srcPath no longer exists afterwards and the
    // folder's records would then not be re-linked.
    const bool isFolder = fs::is_directory(srcPath, ec);
    if (!fm.moveItemAtPath_toPath(srcPath, dstPath))
        return false;
    // The disk has changed by now, so the records follow in one step. For a folder, the records
    // below it go first and then the folder's own record, if it has one; a folder path without a
    // record ends in kTevDB4_ErrNotFound, which must not undo the re-linked files.
    TevDB4Result r = asOneStep([&]() -> TevDB4Result {
        TevDB4Result s = isFolder ? relinkFolder(srcPath, dstPath) : kTevDB4_OK;
        if (s == kTevDB4_OK) {
            s = relinkFile(mgr.get(), fileID, srcPath, dstPath);
            if (s == kTevDB4_ErrNotFound)
                s = kTevDB4_OK; // a file the catalogue does not know moves on disk only
        }
        return s;
    });
    // Without commit the move on disk is already done while the record change is still pending. A
    // caller that drops its pending work then has to move the file back itself.
    if (r == kTevDB4_OK && commit)
        r = mgr->Commit(kTevDB4CommitFileChanges);
    if (r != kTevDB4_OK) {
        // The catalogue could not follow: put the file back where its record says it is.
        const std::string refusal = TevDB4_LastErrorMessage();
        // The refusal text was copied beforehand because TevDB4Fail below replaces the last error
        // message, and the combined message needs both reasons.
        pf::Status back = fm.moveItemAtPath_toPath(dstPath, srcPath);
        if (!back.ok()) {
            // The file stays at the new path while its record names the old one: say so.
            const std::string message = "the catalogue refused moving " + srcPath + " to " + dstPath + " (" +
                                        refusal + "), and the file could not be moved back: " +
                                        back.errorMessage() + "; it is now at " + dstPath;
            std::fprintf(stderr, "TevDatabase: %s\n", message.c_str());
            TevDB4Fail(kTevDB4_ErrDatabase, message);
        }
        return false;
    }
    // Posted only after the records were written and any requested commit succeeded. With commit
    // false, observers hear of the move while the change is still pending.
    if (postNotification)
        pf::NotificationCenter::defaultCenter().postNotificationName_object_userInfo(
            kFileMovedNotification, nullptr, pf::Dictionary {{"srcPath", srcPath}, {"dstPath", dstPath}});
    return true;
}

bool TevDatabase::changeDBLinkFromFileArray_toFileArray(const std::vector<std::string>& from,
                                                        const std::vector<std::string>& to, bool commit)
{
    // Entries are paired by index, so lists of different length are refused before anything is
    // written.
    if (from.size() != to.size())
        return false;
    auto mgr = fileMgrOr(nullptr);
    if (!mgr)
        return false;
    const bool ok = asOneStep([&]() -> TevDB4Result {
        for (std::size_t i = 0; i < from.size(); ++i) {
            std::error_code ec;
            // The new path is tested, not the old one, because the files have already moved and
            // nothing is expected at from[i].
            TevDB4Result r = fs::is_directory(to[i], ec) ? relinkFolder(from[i], to[i]) : kTevDB4_OK;
            if (r == kTevDB4_OK)
                r = relinkFile(mgr.get(), 0, from[i], to[i]);
            // A missing record lets the loop go on to the next pair. Any other failure leaves the
            // step, which also undoes the pairs handled before it.
            if (r != kTevDB4_OK && r != kTevDB4_ErrNotFound)
                return r;
        }
        return kTevDB4_OK;
    }) == kTevDB4_OK;
    return finish(mgr, ok, commit);
}

pf::Result<std::vector<std::uint64_t>> TevDatabase::setFavoriteOfFiles_favorite_commit(
    const std::vector<std::string>& paths, bool favorite, bool commit)
{
    auto store = TevDB4RequireStore();
    if (!store)
        return pf::Error::withMessage(TevDB4_LastErrorMessage());
    std::vector<std::string> normal;
    normal.reserve(paths.size());
    // The SQL below compares path texts directly, so the paths are first brought into the form
    // TevCataloguePath gives. A path it cannot convert is dropped and treated like one without a
    // record.
    for (const auto& p : paths)
        if (auto n = TevCataloguePath(p))
            normal.push_back(std::move(*n));
    std::vector<std::uint64_t> changed;
    TevDB4Result r = store->write(
        [&](TevDB4Connection& c) -> TevDB4Result {
            // A statement a chunk of paths: one statement is cheaper than one a file.
            for (std::size_t from = 0; from < normal.size(); from += kTevDB4RowsAStatement) {
                // SQLite limits the parameters of one statement, hence the chunks. If the chunk
                // size were 100, then 250 paths would run as 100, 100 and 50. An empty list runs
                // no statement and still succeeds.
                const std::size_t n = std::min(kTevDB4RowsAStatement, normal.size() - from);
                TevDB4Statement st = c.prepareOnce("UPDATE files SET favorite = ?1 WHERE favorite <> ?1 AND path IN ("
                                               + TevDB4Placeholders(n) + ") RETURNING file_id");
                // The flag takes parameter 1, so the paths are bound from 2 on: normal[from] goes
                // to 2 and the last of the chunk to n + 1.
                st.bind(1, int(favorite));
                for (std::size_t i = 0; i < n; ++i)
                    st.bind(int(i + 2), normal[from + i]);
                int rc = st.step();
                // Each returned row is a record whose flag really differed, thanks to favorite <>
                // ?1. A path given twice is therefore reported once, even across chunks: the
                // second chunk finds the flag already set. Stepping has to go on to SQLITE_DONE to
                // collect all IDs and to notice an error.
                for (; rc == SQLITE_ROW; rc = st.step())
                    changed.push_back(st.uint64(0));
                if (rc != SQLITE_DONE)
                    return TevDB4FailSqlite(rc, c, "cannot store the favourite flag");
            }
            return kTevDB4_OK;
        },
        true);
    if (r == kTevDB4_OK && commit)
        r = store->commit();
    if (r != kTevDB4_OK)
        return pf::Error::withMessage(TevDB4_LastErrorMessage());
    return changed;
}

bool TevDatabase::setFavoriteOfFileIDs_favorite_commit(const std::vector<std::uint64_t>& fileIDs, bool favorite,
                                                      bool commit)
{
    auto store = TevDB4RequireStore();
    if (!store)
        return false;
    TevDB4Result r = store->write(
        [&](TevDB4Connection& c) -> TevDB4Result {
            for (std::size_t from = 0; from < fileIDs.size(); from += kTevDB4RowsAStatement) {
                const std::size_t n = std::min(kTevDB4RowsAStatement, fileIDs.size() - from);
                // Unlike the version by path, this writes the flag whatever its old value and
                // reports no IDs. IDs without a record match nothing and do not make the call
                // fail.
                TevDB4Statement st =
                    c.prepareOnce("UPDATE files SET favorite = ?1 WHERE file_id IN (" + TevDB4Placeholders(n) + ")");
                st.bind(1, int(favorite));
                for (std::size_t i = 0; i < n; ++i)
                    st.bind(int(i + 2), fileIDs[from + i]);
                if (const int rc = st.step(); rc != SQLITE_DONE)
                    return TevDB4FailSqlite(rc, c, "cannot store the favourite flag");
            }
            return kTevDB4_OK;
        },
        true);
    if (r == kTevDB4_OK && commit)
        r = store->commit();
    return r == kTevDB4_OK;
}

bool TevDatabase::shootingDateTimeRange_withAlbumID_fileDBMgr(std::uint64_t range[2], std::uint64_t albumID,
                                                              ITevDB4FileDBMgr* fileDBMgr)
{
    if (!range)
        return false;
    // Cleared before anything can fail, so the caller never reads leftover values after a false
    // answer.
    range[0] = range[1] = 0;
    auto mgr = fileMgrOr(fileDBMgr); // reads go through this thread's connection
    auto store = TevDB4RequireStore();
    if (!mgr || !store)
        return false;
    return store->read([&](TevDB4Connection& c) -> TevDB4Result {
        // Files with a shooting_date of 0 are left out, or they would pull the minimum down to 0.
        // Dates 0, 500 and 900 give the range 500 to 900.
        TevDB4Statement st = c.prepare(
            "SELECT min(shooting_date), max(shooting_date) FROM files WHERE album_id = ?1 AND shooting_date <> 0");
        st.bind(1, albumID);
        const int rc = st.step();
        if (rc != SQLITE_ROW)
            return TevDB4FailSqlite(rc, c, "cannot read the album's dates");
        // An aggregate without GROUP BY yields one row even when no file matches, and its values
        // are then NULL. The range stays 0 and 0 and the call still answers true.
        if (!st.isNull(0)) {
            range[0] = st.uint64(0);
            range[1] = st.uint64(1);
        }
        return kTevDB4_OK;
    }) == kTevDB4_OK;
}

std::uint64_t TevDatabase::insertImportRecordWithDate_commit(const pf::Date& date, bool commit)
{
    TevDB4Ref<ITevDB4ImportDBMgr> mgr;
    if (TevDB4_CreateInstance(IID_ITevDB4ImportDBMgr, mgr.put()) != kTevDB4_OK)
        return 0;
    std::uint64_t id = 0;
    if (mgr->InsertImportRecord(date, &id) != kTevDB4_OK)
        return 0;
    // A refused commit also answers 0. With commit false the returned ID belongs to a record that
    // is still pending.
    return finish(mgr, true, commit) ? id : 0;
}

std::uint64_t TevDatabase::firstFileIDWithShootingYear_month_fileDBMgr(int year, int month,
                                                                       ITevDB4FileDBMgr* fileDBMgr)
{
    if (month < 1 || month > 12 || year < 1 || year > 9999)
        return 0;
    auto mgr = fileMgrOr(fileDBMgr);
    auto store = TevDB4RequireStore();
    if (!mgr || !store)
        return 0;
    // The month's bounds in the local calendar, as UTC catalogue values.
    auto localStart = [](int y, int m) -> std::uint64_t {
        std::tm tm {};
        tm.tm_year = y - 1900;
        tm.tm_mon = m - 1;
        tm.tm_mday = 1;
        // A negative tm_isdst lets mktime work out whether daylight saving time applies on that
        // day. The fields above use C's offsets: March 2024 is tm_year 124 and tm_mon 2.
        tm.tm_isdst = -1;
        const std::time_t t = std::mktime(&tm);
        return TevKV3Date::ullValueWithDate(pf::Date::fromUnix(double(t)));
    };
    const std::uint64_t first = localStart(year, month);
    // The end is the start of the following month and is itself excluded, so midnight on 1 April
    // counts as April. December 2023 ends at 1 January 2024.
    const std::uint64_t next = month == 12 ? localStart(year + 1, 1) : localStart(year, month + 1);
    // A lower bound of 0 would let in files whose shooting_date is 0, which the album range above
    // leaves out as well.
    if (first == 0)
        return 0;
    std::uint64_t id = 0;
    store->read([&](TevDB4Connection& c) -> TevDB4Result {
        // Sorting by file_id after the date makes the answer stable: of two files with the same
        // earliest date, the lower ID wins.
        TevDB4Statement st = c.prepare("SELECT file_id FROM files WHERE shooting_date >= ?1 AND shooting_date < ?2 "
                                       "ORDER BY shooting_date, file_id LIMIT 1");
        // When the end has no value, the largest signed 64-bit number, 2^63 - 1, takes its place.
        // That is also the largest integer SQLite stores, so the range is then open upwards in
        // practice.
        st.bind(1, first).bind(2, next ? next : ~std::uint64_t(0) >> 1);
        if (st.step() == SQLITE_ROW)
            id = st.uint64(0);
        return kTevDB4_OK;
    });
    return id;
}

std::string TevDatabase::editCacheDirectory()
{
    // Without an open library the folder is empty, and so is the answer; joining would otherwise
    // give a relative "Photos". The directory is only named here, not created.
    const std::string folder = libraryFolder();
    return folder.empty() ? std::string() : (fs::path(folder) / kEditCacheFolderName).string();
}

std::string TevDatabase::editCacheFilePathWithNameInDB(const std::string& name)
{
    const std::string dir = editCacheDirectory();
    // Names read from records are checked again, because fs::path's / operator lets an absolute
    // name replace dir altogether. Refusing the empty name matters too: it stands for a record
    // without an edit copy, and joining it would give the folder itself.
    if (dir.empty() || !isPlainFileName(name))
        return {};
    return (fs::path(dir) / name).string();
}

std::optional<std::string> TevDatabase::editCacheFileForFile(const std::string& path)
{
    auto mgr = fileMgrOr(nullptr);
    TevDB4Ref<ITevDB4FileDBRecord> rec;
    if (!mgr || mgr->GetFileRecordByPath(path, rec.put(), nullptr) != kTevDB4_OK)
        return std::nullopt;
    std::string name;
    rec->GetEditCacheName(&name);
    const std::string full = editCacheFilePathWithNameInDB(name);
    std::error_code ec;
    // A record without an edit-cache name ends here through the empty path. A named file that is
    // gone from disk gives the same answer, so callers cannot tell the two apart.
    if (full.empty() || !fs::is_regular_file(full, ec))
        return std::nullopt;
    return full;
}

pf::Value TevDatabase::editCacheBatchParamForFile(const std::string& path)
{
    auto mgr = fileMgrOr(nullptr);
    TevDB4Ref<ITevDB4FileDBRecord> rec;
    // Starts as nil and is returned that way when the lookup fails.
    pf::Value v;
    if (mgr && mgr->GetFileRecordByPath(path, rec.put(), nullptr) == kTevDB4_OK)
        rec->GetBatchParam(&v);
    return v;
}

bool TevDatabase::setEditCacheBatchParam_forFile_commit_fileDBMgr(const pf::Value& params, const std::string& path,
                                                                 bool commit, ITevDB4FileDBMgr* fileDBMgr)
{
    // Nil is let through because it clears the stored parameters; any other value has to be a
    // dictionary.
    if (!params.isNil() && !params.isDictionary())
        return false;
    return updateRecordOfFile(fileDBMgr, path, commit,
                              [&](ITevDB4FileDBRecord* rec) { return rec->SetBatchParam(params) == kTevDB4_OK; });
}

bool TevDatabase::setEditCacheFileName_forFile_commit_fileDBMgr(const std::string& name, const std::string& path,
                                                               bool commit, ITevDB4FileDBMgr* fileDBMgr)
{
    // The empty name is allowed on purpose, as it takes the edit copy's name off the record,
    // whereas isPlainFileName refuses it.
    if (!name.empty() && !isPlainFileName(name))
        return false;
    return updateRecordOfFile(fileDBMgr, path, commit, [&](ITevDB4FileDBRecord* rec) {
        rec->SetEditCacheName(name);
        return true;
    });
}

bool TevDatabase::removeRawDevParamsOfFiles_commit_withFileDBMgr(const std::vector<std::string>& paths, bool commit,
                                                                  ITevDB4FileDBMgr* fileDBMgr)
{
    auto mgr = fileMgrOr(fileDBMgr);
    if (!mgr)
        return false;
    bool ok = true;
    for (const auto& path : paths) {
        TevDB4Ref<ITevDB4FileDBRecord> rec;
        std::uint64_t id = 0;
        if (mgr->GetFileRecordByPath(path, rec.put(), &id) != kTevDB4_OK)
            continue;
        pf::Value record;
        rec->GetBatchParam(&record);
        if (!record.isDictionary())
            continue;
        pf::Dictionary kept;
        // The result is built up from nothing, so whatever is not copied here disappears,
        // including every other top-level entry of the record.
        for (const char* part : {"zrBatchParams", "zrBatchHeaderState"}) {
            const pf::Value& sections = record[part];
            if (!sections.isDictionary())
                continue;
            pf::Dictionary edits;
            // With a start position of 0, rfind can match only at the beginning, which makes this
            // a prefix test: "zrEditX" is kept, "zrOther" and "myzrEdit" are not.
            for (const auto& [key, value] : sections.dictionaryValue())
                if (key.rfind("zrEdit", 0) == 0)
                    edits[key] = value;
            if (!edits.empty())
                kept[part] = std::move(edits);
        }
        // With nothing left to keep, nil is stored instead of an empty dictionary, so the record
        // reads as having no parameters.
        const pf::Value stripped = kept.empty() ? pf::Value() : pf::Value(std::move(kept));
        // Records that already hold only kept sections are not written again, so a second run over
        // the same files stores nothing.
        if (stripped == record)
            continue;
        // ok stands last so that an earlier failure does not short-circuit the writes for this
        // file. Once false it stays false: if the second of three files fails, the third is still
        // written, but finish does not commit.
        ok = rec->SetBatchParam(stripped) == kTevDB4_OK && mgr->UpdateFileRecord(id, rec.get()) == kTevDB4_OK && ok;
    }
    return finish(mgr, ok, commit);
}

bool TevDatabase::removeEditCacheForFile_commit(const std::string& path, bool commit)
{
    auto mgr = fileMgrOr(nullptr);
    TevDB4Ref<ITevDB4FileDBRecord> rec;
    std::uint64_t id = 0;
    if (!mgr || mgr->GetFileRecordByPath(path, rec.put(), &id) != kTevDB4_OK)
        return false;
    std::string name;
    // The name is fetched before the reset clears it, since it is needed below to find the file.
    rec->GetEditCacheName(&name);
    if (mgr->ResetEditingData(id) != kTevDB4_OK)
        return false;
    if (!finish(mgr, true, commit))
        return false;
    // The file goes once the record no longer names it.
    const std::string full = editCacheFilePathWithNameInDB(name);
    std::error_code ec;
    // Removing a file that is already gone is no error for fs::remove, and any real error is left
    // in ec. The answer speaks for the catalogue, not for the disk.
    if (!full.empty())
        fs::remove(full, ec);
    return true;
}

void TevDatabase::forgetFile(const std::string& path)
{
    if (!isLibraryInitialized())
        return;
    // Comes before the record lookup, so the colour mark goes even when the file has no record.
    ZRDBColorMark::removeMark({path});
    auto mgr = fileMgrOr(nullptr);
    std::uint64_t id = 0;
    if (!mgr || mgr->GetFileRecordByPath(path, nullptr, &id) != kTevDB4_OK || !id)
        return;
    // Has to run before the record is deleted, because the edit copy is found through the name in
    // that record. Its answer is not used: the record goes even if this step fails.
    removeEditCacheForFile_commit(path, true);
    if (mgr->DeleteFileRecord(id) == kTevDB4_OK)
        mgr->Commit(kTevDB4CommitAll);
}

bool TevDatabase::setShowRecommend_withIndividualID_commit_faceDBMgr(bool show, std::uint64_t individualID,
                                                                    bool commit, ITevDB4FaceDBMgr* faceDBMgr)
{
    auto mgr = faceMgrOr(faceDBMgr);
    return mgr && finish(mgr, mgr->SetShowRecommend(individualID, show) == kTevDB4_OK, commit);
}

pf::Data TevDatabase::individualImageWithIndividualID_faceDBMgr(std::uint64_t individualID, ITevDB4FaceDBMgr* faceDBMgr)
{
    pf::Data data;
    // Only the given manager is used here; none is created in its place, unlike in the
    // neighbouring methods. A failed read answers fresh empty data.
    if (!faceDBMgr || faceDBMgr->GetIndividualImage(individualID, 2, &data) != kTevDB4_OK)
        return {};
    return data;
}

bool TevDatabase::isVisibleRecommendWithIndividualID_faceDBMgr(std::uint64_t individualID,
                                                               ITevDB4FaceDBMgr* faceDBMgr)
{
    auto mgr = faceMgrOr(faceDBMgr);
    bool show = false;
    // False stands for a failed lookup as well as for a person whose recommendation is hidden.
    return mgr && mgr->GetShowRecommend(individualID, &show) == kTevDB4_OK && show;
}

bool TevDatabase::changeIndividualIDOfFaceID_toIndividualID_commit_withFaceDBMgr(std::uint64_t faceID,
                                                                                std::uint64_t individualID,
                                                                                bool commit,
                                                                                ITevDB4FaceDBMgr* faceDBMgr)
{
    auto mgr = faceMgrOr(faceDBMgr);
    TevDB4Ref<ITevDB4FaceDBRecord> face;
    if (!mgr || mgr->GetFace(faceID, 1, face.put()) != kTevDB4_OK)
        return false;
    // Only the individual changes; the rest of the face is written back as it was read.
    // insertIndividualWithFaceIDArray_individualName_commit_faceDBMgr uses this method for each of
    // its faces.
    face->SetIndividualID(individualID);
    return finish(mgr, mgr->UpdateFace(faceID, 1, face.get()) == kTevDB4_OK, commit);
}

bool TevDatabase::setIndividualIDOfFacesInFileWithFileID_fromIndividualID_toIndividualID_withFaceDBMgr(
    std::uint64_t fileID, std::uint64_t fromIndividualID, std::uint64_t toIndividualID, ITevDB4FaceDBMgr* faceDBMgr)
{
    auto mgr = faceMgrOr(faceDBMgr);
    if (!mgr)
        return false;
    TevDB4RecordArray<ITevDB4FaceDBRecord> faces;
    if (mgr->GetFacesOfFile(fileID, &faces) != kTevDB4_OK)
        return false;
    bool ok = true;
    // The loop ends at the first failed update instead of returning, so that the array is still
    // cleared below.
    for (std::uint32_t i = 0; i < faces.count && ok; ++i) {
        std::uint64_t ind = 0, id = 0;
        faces.records[i]->GetIndividualID(&ind);
        faces.records[i]->GetFaceID(&id);
        if (ind != fromIndividualID)
            continue;
        faces.records[i]->SetIndividualID(toIndividualID);
        ok = mgr->UpdateFace(id, 1, faces.records[i]) == kTevDB4_OK;
    }
    TevDB4ClearRecordArray(&faces);
    // There is no commit parameter: a manager made here commits at once, while a given one leaves
    // the change for its owner to commit.
    return finish(mgr, ok, !faceDBMgr);
}

bool TevDatabase::insertIndividualWithFaceIDArray_individualName_commit_faceDBMgr(
    const std::vector<std::uint64_t>& faceIDs, const std::string& name, bool commit, ITevDB4FaceDBMgr* faceDBMgr)
{
    auto mgr = faceMgrOr(faceDBMgr);
    TevDB4Ref<ITevDB4IndividualDBRecord> rec;
    if (!mgr || TevDB4_CreateInstance(IID_ITevDB4IndividualDBRecord, rec.put()) != kTevDB4_OK)
        return false;
    rec->SetAttribute(1);
    rec->SetName(name);
    // The person and the move of its faces stand or fall together.
    const bool ok = asOneStep([&]() -> TevDB4Result {
        std::uint64_t id = 0;
        TevDB4Result r = mgr->InsertIndividual(rec.get(), &id);
        // The faces go through the same manager with commit false, so nothing is committed
        // halfway; finish does that once. Any face that cannot be moved, for whatever reason,
        // becomes kTevDB4_ErrNotFound and takes the new person with it. An empty list creates a
        // person without faces.
        for (std::size_t i = 0; i < faceIDs.size() && r == kTevDB4_OK; ++i)
            if (!changeIndividualIDOfFaceID_toIndividualID_commit_withFaceDBMgr(faceIDs[i], id, false, mgr.get()))
                r = kTevDB4_ErrNotFound;
        return r;
    }) == kTevDB4_OK;
    return finish(mgr, ok, commit);
}

bool TevDatabase::removeAllNoIndividualFaceFeaturePointGroupsWithCommit_faceDBMgr(bool commit,
                                                                                 ITevDB4FaceDBMgr* faceDBMgr)
{
    auto mgr = faceMgrOr(faceDBMgr);
    if (!mgr)
        return false;
    TevDB4RecordArray<ITevDB4FaceFeatureGroupRecord> groups;
    if (mgr->GetUnregisteredFaceFeatureGroupList(1, &groups, 0) != kTevDB4_OK)
        return false;
    bool ok = true;
    // The groups were listed beforehand, so deleting them does not disturb the loop. The first
    // failure stops it and keeps finish from committing.
    for (std::uint32_t i = 0; i < groups.count && ok; ++i) {
        std::uint64_t id = 0;
        groups.records[i]->GetGroupID(&id);
        ok = mgr->DeleteFaceFeatureGroup(id, 1) == kTevDB4_OK;
    }
    TevDB4ClearRecordArray(&groups);
    return finish(mgr, ok, commit);
}

bool TevDatabase::addIndividualFeaturePointData_withIndividualID_faceDBMgr(const pf::Data& featurePointData,
                                                                         std::uint64_t individualID,
                                                                         ITevDB4FaceDBMgr* faceDBMgr)
{
    if (featurePointData.empty() || !individualID)
        return false;
    auto mgr = faceMgrOr(faceDBMgr);
    if (!mgr)
        return false;
    pf::Data data;
    const TevDB4Result r = mgr->GetIndividualFeatureData(individualID, 1, &data);
    // An individual without data yet is the normal first case, and appending then starts from
    // empty. Any other error has to stop here, or the write below would replace data that could
    // not be read.
    if (r != kTevDB4_OK && r != kTevDB4_ErrNoData)
        return false;
    // The new bytes go behind the stored ones, and the whole is written back: 300 stored bytes and
    // 100 new ones become 400.
    data.insert(data.end(), featurePointData.begin(), featurePointData.end());
    return finish(mgr, mgr->SetIndividualFeatureData(individualID, data) == kTevDB4_OK, !faceDBMgr);
}

bool TevDatabase::rotateFaceFrameWithFileDBRecord_angle_imageSize_commit_faceDBMgr(ITevDB4FileDBRecord* record,
                                                                                 std::int32_t angle,
                                                                                 const pf::Size& imageSize,
                                                                                 bool commit,
                                                                                 ITevDB4FaceDBMgr* faceDBMgr)
{
    // C++ keeps the sign of a remainder, so 360 is added before the second one: -90 becomes 270,
    // 450 becomes 90 and -360 becomes 0.
    const int turn = ((angle % 360) + 360) % 360;
    std::uint64_t fileID = 0;
    if (!record || turn % 90 || record->GetFileID(&fileID) != kTevDB4_OK || !fileID)
        return false;
    // Full turns leave the frames as they are. The check comes after the validation, so a missing
    // record answers false even for an angle of 0.
    if (turn == 0)
        return true;
    auto mgr = faceMgrOr(faceDBMgr);
    if (!mgr)
        return false;
    TevDB4RecordArray<ITevDB4FaceDBRecord> faces;
    if (mgr->GetFacesOfFile(fileID, &faces) != kTevDB4_OK)
        return false;
    bool ok = true;
    for (std::uint32_t i = 0; i < faces.count && ok; ++i) {
        ITevDB4FaceDBRecord* face = faces.records[i];
        float x = 0, y = 0, w = 0, h = 0;
        std::uint64_t faceID = 0;
        ok = face->GetFaceID(&faceID) == kTevDB4_OK && face->GetFaceRect(&x, &y, &w, &h) == kTevDB4_OK;
        if (!ok)
            break;
        // imageSize is the size before the turn and is the same for all frames of the picture.
        // Passing the size after a quarter turn would misplace them, since width and height have
        // then changed places.
        const pf::Rect turned = pf::rectTurnedWithPicture(pf::Rect(x, y, w, h), imageSize, turn);
        face->SetFaceRect(float(turned.origin.x), float(turned.origin.y), float(turned.size.width),
                          float(turned.size.height));
        ok = mgr->UpdateFace(faceID, 1, face) == kTevDB4_OK;
    }
    // Also reached after a break, which is why the loop does not return on failure. With no faces
    // the loop is skipped and the answer depends only on the commit.
    TevDB4ClearRecordArray(&faces);
    return finish(mgr, ok, commit);
}
