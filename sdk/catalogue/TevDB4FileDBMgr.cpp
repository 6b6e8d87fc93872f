/*
 * Stores and looks up the catalogue's file records, their thumbnails and file groups, and provides
 * the entry point through which callers obtain records and managers. A file record travels as
 * TevDB4FileData: bindFileFields writes its fields into an insert or update, and TevDB4ReadFileRow
 * rebuilds them from a row, so the two must agree with each other and with the column list. Paths
 * are brought to one form before they are stored or looked up, which lets a lookup find a file
 * however its path was written. TevDB4_CreateInstance makes plain records at once, but needs an
 * open store for a manager and upgrades an older catalogue first, except for the utility
 * interface.
 */
#include "sdk/catalogue/TevCataloguePath.h"
#include "sdk/catalogue/TevDB4Object.h"
#include "sdk/catalogue/ITevDB4FaceDBMgr.h"
#include "sdk/catalogue/TevDB4Statements.h"
#include "sdk/catalogue/TevDB4ValueCodec.h"

#include <sqlite3.h>

// --- file record -----------------------------------------------------------

TevDB4Result TevDB4FileDBRecord::GetLocation(float* lat, float* lon)
{
    if (!lat || !lon)
        return kTevDB4_ErrInvalidArg;
    // A missing location is an error of its own and is not reported as 0, 0, which is a valid
    // position.
    if (!d.location)
        return kTevDB4_ErrNoData;
    *lat = d.location->first;
    *lon = d.location->second;
    return kTevDB4_OK;
}

// Decodes stored parameter bytes into a value. No bytes means a nil value and success, which
// mirrors setValue; bytes that do not decode are reported as damage, and out is then left as it
// was.
TevDB4Result TevDB4FileDBRecord::getValue(const pf::Data& stored, pf::Value* out)
{
    if (!out)
        return kTevDB4_ErrInvalidArg;
    if (stored.empty()) {
        *out = pf::Value();
        return kTevDB4_OK;
    }
    auto v = TevDB4ValueCodec::decode(stored);
    if (!v)
        return TevDB4Fail(kTevDB4_ErrCorrupt, "the stored parameters of the record are damaged");
    *out = std::move(*v);
    return kTevDB4_OK;
}

// Counterpart of getValue: a nil value empties the stored bytes, which bindFileFields then writes
// as NULL. This changes the record in memory; the database follows with the next insert or update.
TevDB4Result TevDB4FileDBRecord::setValue(pf::Data& stored, const pf::Value& v)
{
    if (v.isNil()) {
        stored.clear();
        return kTevDB4_OK;
    }
    // Encoding goes into a separate result first, so a value that cannot be encoded leaves the
    // bytes already stored untouched.
    auto e = TevDB4ValueCodec::encode(v);
    if (!e)
        return TevDB4Fail(kTevDB4_ErrInvalidArg, "object references cannot be stored in the catalogue");
    stored = std::move(*e);
    return kTevDB4_OK;
}

// Turns the current row into a new record that the caller owns. The indexes follow the order of
// TEVDB4_FILE_COLUMNS, with the file ID at 0. The other columns carry the same numbers as the
// parameters in bindFileFields: the shooting date is column 5 here and ?5 there.
TevDB4FileDBRecord* TevDB4ReadFileRow(const TevDB4Statement& st)
{
    auto* r = new TevDB4FileDBRecord;
    TevDB4FileData& d = r->d;
    d.fileID = st.uint64(0);
    d.path = st.text(1);
    d.name = st.text(2);
    d.recordType = std::uint16_t(st.int64(3));
    d.flags = std::uint32_t(st.int64(4));
    d.shootingDate = st.uint64(5);
    d.albumID = st.uint64(6);
    d.groupID = st.uint64(7);
    d.importID = st.uint64(8);
    d.favorite = st.int64(9) != 0;
    d.uploadFlag = st.int64(10) != 0;
    // A location needs both coordinates; with either one NULL the record has none, and GetLocation
    // reports no data.
    if (!st.isNull(11) && !st.isNull(12))
        d.location = std::make_pair(float(st.real(11)), float(st.real(12)));
    d.editCacheName = st.text(13);
    // NULL leaves the bytes empty, and empty bytes are written back as NULL, so a record that is
    // read and saved unchanged keeps its NULL columns.
    if (!st.isNull(14))
        d.batchParam = st.blob(14);
    if (!st.isNull(15))
        d.exif = st.blob(15);
    return r;
}

// Adds the rows to the end of the list, in the order of the statement, which must select
// TEVDB4_FILE_COLUMNS and have its parameters bound already.
TevDB4Result TevDB4AppendFileRows(TevDB4Statement& st, TevDB4Connection& conn,
                                  CTevGeneralList<ITevDB4FileDBRecord>* list)
{
    return TevDB4AppendRows(st, conn, list, TevDB4ReadFileRow, "cannot query the catalogue",
                            "cannot read the file records");
}

namespace {

// Binds ?1 to ?15 for both the insert and the update, so the two statements must number their
// fields alike. The file ID is left out: an insert gets it from SQLite and the update binds it as
// ?16.
void bindFileFields(TevDB4Statement& st, const TevDB4FileData& d)
{
    st.bind(1, d.path).bind(2, d.name).bind(3, int(d.recordType)).bind(4, d.flags).bind(5, d.shootingDate);
    st.bind(6, d.albumID).bind(7, d.groupID).bind(8, d.importID).bind(9, int(d.favorite)).bind(10, int(d.uploadFlag));
    // Both coordinates are set or both are NULL, the pairing that TevDB4ReadFileRow expects. The
    // NULLs must be bound here because an update has to erase a location that the record no longer
    // has.
    if (d.location)
        st.bind(11, double(d.location->first)).bind(12, double(d.location->second));
    else
        st.bindNull(11).bindNull(12);
    st.bind(13, d.editCacheName);
    if (d.batchParam.empty())
        st.bindNull(14);
    else
        st.bindBlob(14, d.batchParam.data(), d.batchParam.size());
    if (d.exif.empty())
        st.bindNull(15);
    else
        st.bindBlob(15, d.exif.data(), d.exif.size());
}

// In-memory copy of a file group row. The members are not listed here: each file carries its
// group's ID, and GetFileRecordsOfGroup collects them. The group ID has no setter and is filled by
// InsertGroupRecord or when a row is read.
class FileGroupRecord final : public TevDB4Object<ITevDB4FileGroupRecord> {
public:
    std::uint64_t id = 0, mainFileID = 0;
    std::uint32_t type = 0;
    bool open = false;

    TevDB4Result GetGroupID(std::uint64_t* out) override { return TevDB4Put(out, id); }
    TevDB4Result GetGroupType(std::uint32_t* out) override { return TevDB4Put(out, type); }
    TevDB4Result SetGroupType(std::uint32_t v) override { type = v; return kTevDB4_OK; }
    TevDB4Result GetOpenState(bool* out) override { return TevDB4Put(out, open); }
    TevDB4Result SetOpenState(bool v) override { open = v; return kTevDB4_OK; }
    TevDB4Result GetMainFileID(std::uint64_t* out) override { return TevDB4Put(out, mainFileID); }
    TevDB4Result SetMainFileID(std::uint64_t v) override { mainFileID = v; return kTevDB4_OK; }
};

// Gives null for a null pointer and for a foreign implementation of the interface, so one test on
// the result covers both.
TevDB4FileDBRecord* asRecord(ITevDB4FileDBRecord* r)
{
    return dynamic_cast<TevDB4FileDBRecord*>(r);
}

// A record's path in the catalogue's one form; false (and the record unchanged)
// when it is no catalogue path.
bool normalisePath(TevDB4FileData& d)
{
    auto path = TevCataloguePath(d.path);
    if (!path)
        return false;
    d.path = *path;
    return true;
}

class FileDBMgr final : public TevDB4Manager<ITevDB4FileDBMgr> {
public:
    using TevDB4Manager::TevDB4Manager;

    // Adds a record under a path that must be absolute and not yet catalogued. The caller's record
    // is changed on the way: its path takes the normalised form before the write starts, and on
    // success it also receives the new file ID.
    TevDB4Result InsertFileRecord(ITevDB4FileDBRecord* record, std::uint64_t* fileID) override
    {
        TevDB4FileDBRecord* r = asRecord(record);
        if (!r || r->d.path.empty())
            return TevDB4Fail(kTevDB4_ErrInvalidArg, "a file record needs a path");
        // A rejected path is left unchanged in the record, so the message shows it as the caller
        // wrote it.
        if (!normalisePath(r->d))
            return TevDB4Fail(kTevDB4_ErrInvalidArg, "not an absolute path: " + r->d.path);
        return store_->write([&](TevDB4Connection& c) -> TevDB4Result {
            TevDB4Statement st = c.prepare(
                "INSERT INTO files (path, name, record_type, flags, shooting_date, album_id, group_id, import_id, "
                "favorite, upload_flag, latitude, longitude, edit_cache_name, batch_param, exif) "
                "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15)");
            // Checked before binding so that a failure to prepare is reported with SQLite's own
            // error for it.
            if (!st.valid())
                return TevDB4FailSqlite(sqlite3_errcode(c.handle()), c, "cannot add the file record");
            bindFileFields(st, r->d);
            const int rc = st.step();
            // This is an extended SQLite result code. It is singled out so that a duplicate path
            // comes back as an invalid argument with a clear message; a plain SQLITE_CONSTRAINT
            // would fall through to the general database error below.
            if (rc == SQLITE_CONSTRAINT_UNIQUE)
                return TevDB4Fail(kTevDB4_ErrInvalidArg, "the file " + r->d.path + " is already catalogued");
            if (rc != SQLITE_DONE)
                return TevDB4FailSqlite(rc, c, "cannot add the file record");
            r->d.fileID = std::uint64_t(sqlite3_last_insert_rowid(c.handle()));
            // Notes the new ID and path on the connection, and only after the insert has worked,
            // so a refused record leaves no entry.
            c.addedFiles.emplace_back(r->d.fileID, r->d.path);
            if (fileID)
                *fileID = r->d.fileID;
            return kTevDB4_OK;
        });
    }

    TevDB4Result GetFileRecordByID(std::uint64_t fileID, ITevDB4FileDBRecord** out) override
    {
        if (!out)
            return kTevDB4_ErrInvalidArg;
        *out = nullptr;
        return store_->read([&](TevDB4Connection& c) -> TevDB4Result {
            TevDB4Statement st = c.prepare("SELECT " TEVDB4_FILE_COLUMNS " FROM files WHERE file_id = ?1");
            st.bind(1, fileID);
            return stepOne(st, c, out);
        });
    }

    // Both results are optional, so a caller can ask for the record, for its ID, or just whether
    // the path is catalogued.
    TevDB4Result GetFileRecordByPath(const std::string& path, ITevDB4FileDBRecord** out,
                                     std::uint64_t* fileID) override
    {
        if (out)
            *out = nullptr;
        const auto normal = TevCataloguePath(path);
        return store_->read([&](TevDB4Connection& c) -> TevDB4Result {
            TevDB4Statement st = c.prepare("SELECT " TEVDB4_FILE_COLUMNS " FROM files WHERE path = ?1");
            // Stored paths are normalised, so the search value must be as well. If it cannot be
            // normalised it is searched for as given and the usual outcome is not found, not an
            // invalid argument.
            st.bind(1, normal.value_or(path));
            ITevDB4FileDBRecord* rec = nullptr;
            const TevDB4Result r = stepOne(st, c, &rec);
            if (r != kTevDB4_OK)
                return r;
            if (fileID)
                *fileID = asRecord(rec)->d.fileID;
            // stepOne has created a record in any case. If the caller did not ask for it, it has
            // to be released here after the ID has been taken from it.
            if (out)
                *out = rec;
            else
                rec->Release();
            return kTevDB4_OK;
        });
    }

    // Overwrites all the stored fields of the row named by fileID, including those the caller did
    // not touch, so the record should come from a fresh read. The ID already in the record is
    // ignored and replaced on success.
    TevDB4Result UpdateFileRecord(std::uint64_t fileID, ITevDB4FileDBRecord* record) override
    {
        TevDB4FileDBRecord* r = asRecord(record);
        if (!r || r->d.path.empty())
            return TevDB4Fail(kTevDB4_ErrInvalidArg, "a file record needs a path");
        if (!normalisePath(r->d))
            return TevDB4Fail(kTevDB4_ErrInvalidArg, "not an absolute path: " + r->d.path);
        return store_->write([&](TevDB4Connection& c) -> TevDB4Result {
            TevDB4Statement st = c.prepare(
                "UPDATE files SET path = ?1, name = ?2, record_type = ?3, flags = ?4, shooting_date = ?5, "
                "album_id = ?6, group_id = ?7, import_id = ?8, favorite = ?9, upload_flag = ?10, latitude = ?11, "
                "longitude = ?12, edit_cache_name = ?13, batch_param = ?14, exif = ?15 WHERE file_id = ?16");
            if (!st.valid())
                return TevDB4FailSqlite(sqlite3_errcode(c.handle()), c, "cannot update the file record");
            bindFileFields(st, r->d);
            st.bind(16, fileID);
            const int rc = st.step();
            // Saving a record under its own path is no conflict; this happens when a different row
            // already holds the normalised path.
            if (rc == SQLITE_CONSTRAINT_UNIQUE)
                return TevDB4Fail(kTevDB4_ErrInvalidArg, "another record has the path " + r->d.path);
            if (rc != SQLITE_DONE)
                return TevDB4FailSqlite(rc, c, "cannot update the file record");
            // An update that matches nothing still ends with SQLITE_DONE, so the change count is
            // what reveals an unknown ID. SQLite counts matched rows even if the new values equal
            // the old ones, so saving an unchanged record is not mistaken for a missing one.
            if (sqlite3_changes(c.handle()) == 0)
                return TevDB4Fail(kTevDB4_ErrNotFound, "no file record " + std::to_string(fileID));
            r->d.fileID = fileID;
            return kTevDB4_OK;
        });
    }

    TevDB4Result DeleteFileRecord(std::uint64_t fileID) override
    {
        return store_->write(
            [&](TevDB4Connection& c) -> TevDB4Result {
                // The file row goes first and must exist, so an unknown ID returns before
                // thumbnails or faces are touched.
                TevDB4Statement st = c.prepare("DELETE FROM files WHERE file_id = ?1");
                st.bind(1, fileID);
                TevDB4Result r = TevDB4StepChanged(st, c, "cannot delete the file record",
                                                   "no file record " + std::to_string(fileID));
                if (r != kTevDB4_OK)
                    return r;
                TevDB4Statement th = c.prepare("DELETE FROM thumbnails WHERE file_id = ?1");
                th.bind(1, fileID);
                if ((r = TevDB4StepDone(th, c, "cannot delete the file's thumbnails")) != kTevDB4_OK)
                    return r;
                // The faces outlive the file, with their file link set to 0. The face manager's
                // file count for an individual skips that value for this reason.
                TevDB4Statement fa = c.prepare("UPDATE faces SET file_id = 0 WHERE file_id = ?1");
                fa.bind(1, fileID);
                return TevDB4StepDone(fa, c, "cannot detach the file's faces");
            },
            true);
    }

    // Lists files by a query, or with default conditions when query is null. A maxCount of 0 means
    // no limit and a negative one is refused. Both accepted load options give the same result.
    TevDB4Result GetFileRecordList(ITevDB4Query* query, std::int32_t loadOption, std::int32_t maxCount,
                                   CTevGeneralList<ITevDB4FileDBRecord>* list) override
    {
        if (!list || (loadOption != 0 && loadOption != 1) || maxCount < 0)
            return TevDB4Fail(kTevDB4_ErrInvalidArg, "invalid file list request");
        TevDB4QueryConditions conditions;
        if (query) {
            auto* q = dynamic_cast<TevDB4Query*>(query);
            if (!q)
                return TevDB4Fail(kTevDB4_ErrInvalidArg, "not a catalogue query");
            // Copies the conditions, so the read below works on its own set and not on the
            // caller's query object.
            conditions = q->conditions;
        }
        return store_->read([&](TevDB4Connection& c) -> TevDB4Result {
            TevDB4Statement st = TevDB4PrepareQuery(c, conditions, false);
            if (maxCount == 0)
                return TevDB4AppendFileRows(st, c, list);
            if (!st.valid())
                return TevDB4FailSqlite(sqlite3_errcode(c.handle()), c, "cannot query the catalogue");
            int rc = SQLITE_DONE;
            // The count is tested before the step, so no row is fetched beyond the limit. With
            // maxCount 2 and five matches the loop steps twice, adds two records and stops at n =
            // 2 with rc still SQLITE_ROW.
            for (std::int32_t n = 0; n < maxCount && (rc = st.step()) == SQLITE_ROW; ++n)
                list->AddTail(TevDB4ReadFileRow(st));
            // SQLITE_ROW is a normal end here, since it means that the limit was reached first. On
            // a real error the records added so far stay in the list.
            if (rc != SQLITE_DONE && rc != SQLITE_ROW)
                return TevDB4FailSqlite(rc, c, "cannot read the file records");
            return kTevDB4_OK;
        });
    }

    // Looks the paths up one by one, so the records follow the order of the input. A path that is
    // not catalogued is skipped without an error, so the list can be shorter than the input and
    // must not be matched by position; a path given twice gives two records.
    TevDB4Result GetFileRecordListOfPaths(const std::vector<std::string>& paths,
                                          CTevGeneralList<ITevDB4FileDBRecord>* list) override
    {
        if (!list)
            return kTevDB4_ErrInvalidArg;
        return store_->read([&](TevDB4Connection& c) -> TevDB4Result {
            for (const auto& p : paths) {
                TevDB4Statement st = c.prepare("SELECT " TEVDB4_FILE_COLUMNS " FROM files WHERE path = ?1");
                st.bind(1, TevCataloguePath(p).value_or(p));
                const int rc = st.step();
                if (rc == SQLITE_ROW)
                    list->AddTail(TevDB4ReadFileRow(st));
                else if (rc != SQLITE_DONE)
                    return TevDB4FailSqlite(rc, c, "cannot read the file records");
            }
            return kTevDB4_OK;
        });
    }

    // Accepts two orders, by shooting date or by name. Files that tie, such as a burst with the
    // same date, are ordered by ID so that the sequence stays the same between calls.
    TevDB4Result GetFileRecordsOfAlbum(std::uint64_t albumID, std::int32_t order,
                                       CTevGeneralList<ITevDB4FileDBRecord>* list) override
    {
        if (!list || (order != kTevDB4FileOrderShootingDate && order != kTevDB4FileOrderFileName))
            return TevDB4Fail(kTevDB4_ErrInvalidArg, "invalid album file list request");
        return store_->read([&](TevDB4Connection& c) -> TevDB4Result {
            TevDB4Statement st = order == kTevDB4FileOrderShootingDate
                ? c.prepare("SELECT " TEVDB4_FILE_COLUMNS
                            " FROM files WHERE album_id = ?1 ORDER BY shooting_date, file_id")
                : c.prepare("SELECT " TEVDB4_FILE_COLUMNS " FROM files WHERE album_id = ?1 ORDER BY name, file_id");
            st.bind(1, albumID);
            return TevDB4AppendFileRows(st, c, list);
        });
    }

    TevDB4Result GetFileRecordsOfImport(std::uint64_t importID, CTevGeneralList<ITevDB4FileDBRecord>* list) override
    {
        if (!list)
            return kTevDB4_ErrInvalidArg;
        return store_->read([&](TevDB4Connection& c) -> TevDB4Result {
            TevDB4Statement st = c.prepare("SELECT " TEVDB4_FILE_COLUMNS
                                           " FROM files WHERE import_id = ?1 ORDER BY shooting_date, file_id");
            st.bind(1, importID);
            return TevDB4AppendFileRows(st, c, list);
        });
    }

    TevDB4Result GetFileCountOfAlbum(std::uint64_t albumID, std::uint32_t* count) override
    {
        if (!count)
            return kTevDB4_ErrInvalidArg;
        return store_->read([&](TevDB4Connection& c) -> TevDB4Result {
            TevDB4Statement st = c.prepare("SELECT count(*) FROM files WHERE album_id = ?1");
            st.bind(1, albumID);
            return TevDB4ReadCount(st, c, count, "cannot count the album's files");
        });
    }

    // Returns the files an individual appears in and that individual's faces. Either array may be
    // null if it is not wanted. The arrays are not parallel: a file with two of the faces appears
    // once in files and twice through faces, so they are to be joined by file ID.
    TevDB4Result GetFileAndFaceRecordsOfIndividual(std::uint64_t individualID,
                                                   TevDB4RecordArray<ITevDB4FileDBRecord>* files, std::int32_t option,
                                                   TevDB4RecordArray<ITevDB4FaceDBRecord>* faces) override
    {
        if (option != 0)
            return TevDB4Fail(kTevDB4_ErrInvalidArg, "unknown option");
        return store_->read([&](TevDB4Connection& c) -> TevDB4Result {
            if (files) {
                TevDB4Statement st = c.prepare("SELECT " TEVDB4_FILE_COLUMNS " FROM files WHERE file_id IN "
                                               "(SELECT file_id FROM faces WHERE individual_id = ?1) "
                                               "ORDER BY shooting_date, file_id");
                st.bind(1, individualID);
                const TevDB4Result r = TevDB4FillRecordArray(st, c, files, TevDB4ReadFileRow,
                                                             "cannot query the catalogue",
                                                             "cannot read the individual's files");
                if (r != kTevDB4_OK)
                    return r;
            }
            if (faces) {
                const TevDB4Result r = TevDB4FacesOfIndividual(c, individualID, faces);
                if (r != kTevDB4_OK) {
                    // The files were read successfully, but they are dropped so that a failed call
                    // does not hand back half of the answer.
                    TevDB4ClearRecordArray(files);
                    return r;
                }
            }
            return kTevDB4_OK;
        });
    }

    // Counts rows in the files table, so a file with several faces of the individual counts once
    // and detached faces, whose link is 0, add nothing as long as no file has that ID.
    TevDB4Result GetFileCountOfIndividual(std::uint64_t individualID, std::uint32_t* count) override
    {
        if (!count)
            return kTevDB4_ErrInvalidArg;
        return store_->read([&](TevDB4Connection& c) -> TevDB4Result {
            TevDB4Statement st = c.prepare(
                "SELECT count(*) FROM files WHERE file_id IN (SELECT file_id FROM faces WHERE individual_id = ?1)");
            st.bind(1, individualID);
            return TevDB4ReadCount(st, c, count, "cannot count the individual's files");
        });
    }

    TevDB4Result GetThumbnailData(std::uint64_t fileID, std::int32_t kind, pf::Data* out) override
    {
        if (!out)
            return kTevDB4_ErrInvalidArg;
        return store_->read([&](TevDB4Connection& c) -> TevDB4Result {
            TevDB4Statement st = c.prepare("SELECT data FROM thumbnails WHERE file_id = ?1 AND kind = ?2");
            st.bind(1, fileID).bind(2, kind);
            return TevDB4ReadBlob(st, c, out, "the file has no thumbnail of that kind", "cannot read the thumbnail");
        });
    }

    // Stores or replaces the thumbnail of one kind. The SELECT yields no row when the file is
    // unknown, so nothing is inserted and the missing change is reported as a missing file record.
    TevDB4Result SetThumbnailData(std::uint64_t fileID, std::int32_t kind, const pf::Data& data) override
    {
        return store_->write([&](TevDB4Connection& c) -> TevDB4Result {
            TevDB4Statement st = c.prepare("INSERT OR REPLACE INTO thumbnails (file_id, kind, data) "
                                           "SELECT ?1, ?2, ?3 WHERE EXISTS (SELECT 1 FROM files WHERE file_id = ?1)");
            st.bind(1, fileID).bind(2, kind).bindBlob(3, data.data(), data.size());
            return TevDB4StepChanged(st, c, "cannot store the thumbnail", "no file record " + std::to_string(fileID));
        });
    }

    // Saves the group's own fields; files join it by having its ID set in their records. The new
    // ID goes into the caller's record and, if asked for, into groupID.
    TevDB4Result InsertGroupRecord(ITevDB4FileGroupRecord* record, std::uint64_t* groupID) override
    {
        auto* g = dynamic_cast<FileGroupRecord*>(record);
        if (!g)
            return TevDB4Fail(kTevDB4_ErrInvalidArg, "not a file group record");
        return store_->write([&](TevDB4Connection& c) -> TevDB4Result {
            TevDB4Statement st =
                c.prepare("INSERT INTO file_groups (group_type, is_open, main_file_id) VALUES (?1, ?2, ?3)");
            st.bind(1, g->type).bind(2, int(g->open)).bind(3, g->mainFileID);
            const TevDB4Result res = TevDB4StepInsert(st, c, "cannot add the file group", &g->id);
            if (res == kTevDB4_OK && groupID)
                *groupID = g->id;
            return res;
        });
    }

    TevDB4Result GetGroupRecordByID(std::uint64_t groupID, ITevDB4FileGroupRecord** out) override
    {
        if (!out)
            return kTevDB4_ErrInvalidArg;
        *out = nullptr;
        return store_->read([&](TevDB4Connection& c) -> TevDB4Result {
            TevDB4Statement st =
                c.prepare("SELECT group_id, group_type, is_open, main_file_id FROM file_groups WHERE group_id = ?1");
            st.bind(1, groupID);
            // The reader's indexes follow the column order of the SELECT above, which is used in
            // this one place and so is not shared through a macro.
            return TevDB4ReadOne(
                st, c, out,
                [](const TevDB4Statement& s) {
                    auto* g = new FileGroupRecord;
                    g->id = s.uint64(0);
                    g->type = std::uint32_t(s.int64(1));
                    g->open = s.int64(2) != 0;
                    g->mainFileID = s.uint64(3);
                    return g;
                },
                "no file group " + std::to_string(groupID), "cannot read the file group");
        });
    }

    // The row is chosen by the groupID argument; the ID in the record is not consulted. The files
    // in the group are not affected.
    TevDB4Result UpdateGroupRecord(std::uint64_t groupID, ITevDB4FileGroupRecord* record) override
    {
        auto* g = dynamic_cast<FileGroupRecord*>(record);
        if (!g)
            return TevDB4Fail(kTevDB4_ErrInvalidArg, "not a file group record");
        return store_->write([&](TevDB4Connection& c) -> TevDB4Result {
            TevDB4Statement st = c.prepare(
                "UPDATE file_groups SET group_type = ?1, is_open = ?2, main_file_id = ?3 WHERE group_id = ?4");
            st.bind(1, g->type).bind(2, int(g->open)).bind(3, g->mainFileID).bind(4, groupID);
            return TevDB4StepChanged(st, c, "cannot update the file group", "no file group " + std::to_string(groupID));
        });
    }

    TevDB4Result DeleteGroupRecord(std::uint64_t groupID) override
    {
        return store_->write(
            [&](TevDB4Connection& c) -> TevDB4Result {
                TevDB4Statement st = c.prepare("DELETE FROM file_groups WHERE group_id = ?1");
                st.bind(1, groupID);
                const TevDB4Result r = TevDB4StepChanged(st, c, "cannot delete the file group",
                                                         "no file group " + std::to_string(groupID));
                if (r != kTevDB4_OK)
                    return r;
                // Files stay in the catalogue and only leave the group. A group may have no files,
                // so zero changed rows is accepted here, while the delete above insists on one.
                TevDB4Statement f = c.prepare("UPDATE files SET group_id = 0 WHERE group_id = ?1");
                f.bind(1, groupID);
                return TevDB4StepDone(f, c, "cannot delete the file group");
            },
            true);
    }

    TevDB4Result GetFileRecordsOfGroup(std::uint64_t groupID, CTevGeneralList<ITevDB4FileDBRecord>* list) override
    {
        if (!list)
            return kTevDB4_ErrInvalidArg;
        return store_->read([&](TevDB4Connection& c) {
            TevDB4Statement st = c.prepare("SELECT " TEVDB4_FILE_COLUMNS
                                           " FROM files WHERE group_id = ?1 ORDER BY shooting_date, file_id");
            st.bind(1, groupID);
            return TevDB4AppendFileRows(st, c, list);
        });
    }

    // Drops the edit cache name and the batch parameters in one statement and leaves the rest of
    // the row alone. Records already read keep their old values, and saving such a record with
    // UpdateFileRecord would write them back.
    TevDB4Result ResetEditingData(std::uint64_t fileID) override
    {
        return store_->write([&](TevDB4Connection& c) -> TevDB4Result {
            TevDB4Statement st =
                c.prepare("UPDATE files SET edit_cache_name = '', batch_param = NULL WHERE file_id = ?1");
            st.bind(1, fileID);
            return TevDB4StepChanged(st, c, "cannot reset the editing data", "no file record " + std::to_string(fileID));
        });
    }

private:
    // Shared by the lookups by ID and by path, both of which select TEVDB4_FILE_COLUMNS. On
    // success the caller owns the record placed in out.
    static TevDB4Result stepOne(TevDB4Statement& st, TevDB4Connection& c, ITevDB4FileDBRecord** out)
    {
        if (!st.valid())
            return TevDB4FailSqlite(sqlite3_errcode(c.handle()), c, "cannot query the catalogue");
        return TevDB4ReadOne(st, c, out, TevDB4ReadFileRow, "no such file record", "cannot read the file record");
    }
};

} // namespace

ITevDB4Unknown* TevDB4MakeFileDBMgr(std::shared_ptr<TevDB4Store> store)
{
    return new FileDBMgr(std::move(store));
}

// --- TevDB4_CreateInstance -------------------------------------------------

TevDB4Result TevDB4_CreateInstance(TevDB4IID iid, ITevDB4Unknown** out)
{
    if (!out)
        return TevDB4Fail(kTevDB4_ErrInvalidArg, "no out pointer");
    *out = nullptr;
    // Plain records hold no database state, so they are made before the store is asked for and
    // work even when none is open.
    switch (iid) {
    case IID_ITevDB4FileDBRecord:
        *out = new TevDB4FileDBRecord;
        return kTevDB4_OK;
    case IID_ITevDB4AlbumDBRecord:
        *out = new TevDB4AlbumDBRecord;
        return kTevDB4_OK;
    case IID_ITevDB4IndividualDBRecord:
        *out = TevDB4MakeIndividualDBRecord();
        return kTevDB4_OK;
    case IID_ITevDB4FaceDBRecord:
        *out = TevDB4MakeFaceDBRecord();
        return kTevDB4_OK;
    case IID_ITevDB4FileGroupRecord:
        *out = new FileGroupRecord;
        return kTevDB4_OK;
    // Not an error yet: the managers are handled by the second switch, once there is a store for
    // them.
    default:
        break;
    }
    // Taken before the second switch, so without a store even an unknown identifier is answered
    // with "not initialised" and not with "no interface".
    auto store = TevDB4RequireStore();
    if (!store)
        return kTevDB4_ErrNotInitialized;
    // The utility interface is exempt and can be created on an older catalogue without setting off
    // an upgrade. The other managers may then rely on the current tables and columns.
    if (iid != IID_ITevDB4DBUtility && store->schemaVersion() < TevDB4Store::kCurrentSchemaVersion) {
        // An older catalogue is brought up to date before anything reads it.
        const TevDB4Result r = store->upgrade(nullptr, nullptr);
        // If the upgrade fails no manager is created, and out is still null from the start of the
        // function.
        if (r != kTevDB4_OK)
            return r;
    }
    switch (iid) {
    case IID_ITevDB4FileDBMgr:
        *out = TevDB4MakeFileDBMgr(store);
        break;
    case IID_ITevDB4QueryMgr:
        *out = TevDB4MakeQueryMgr(store);
        break;
    case IID_ITevDB4AlbumDBMgr:
        *out = TevDB4MakeAlbumDBMgr(store);
        break;
    case IID_ITevDB4ImportDBMgr:
        *out = TevDB4MakeImportDBMgr(store);
        break;
    case IID_ITevDB4FaceDBMgr:
        *out = TevDB4MakeFaceDBMgr(store);
        break;
    case IID_ITevDB4GPSLogDBMgr:
        *out = TevDB4MakeGPSLogDBMgr(store);
        break;
    case IID_ITevDB4DBUtility:
        *out = TevDB4MakeDBUtility(store);
        break;
    default:
        return TevDB4Fail(kTevDB4_ErrNoInterface, "unknown interface identifier " + std::to_string(int(iid)));
    }
    // Catches a factory that returned no object, so success always comes with a usable pointer.
    return *out ? kTevDB4_OK : kTevDB4_ErrDatabase;
}
