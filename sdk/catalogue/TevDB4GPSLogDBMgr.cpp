/*
 * Keeps GPS log files and their points in two SQLite tables, gps_log_files and gps_log_points,
 * joined by log_file_id. Writes go through the store's writeNow and queries through read, each as
 * a callback that prepares statements on the connection it receives. Rows come back as in-memory
 * record objects, detached from the database. Each file row also carries a start and end date
 * derived from its points: inserts widen that range, while deleting a point or moving points
 * recomputes it. Code that adds another way to change points has to keep these two columns in
 * step.
 */
#include "sdk/catalogue/ITevDB4GPSLogDBMgr.h"
#include "sdk/catalogue/TevDB4Object.h"
#include "sdk/catalogue/TevDB4Statements.h"

#include <sqlite3.h>

namespace {

// Snapshot of one gps_log_files row. The setters change only this object; the new values reach the
// database when the record is passed to UpdateLogFileRecord.
class GPSLogFileRecord final : public TevDB4Object<ITevDB4GPSLogFileRecord> {
public:
    std::uint64_t id = 0;
    std::string path, name;
    std::uint32_t flags = 0;
    // Unset stands for SQL NULL and is distinct from an empty string. SetLocationInfo always
    // leaves it set, so passing an empty text stores an empty text, not NULL.
    std::optional<std::string> location;
    // Present only when the row has both a start and an end date; a file without points has
    // neither.
    std::optional<std::pair<pf::Date, pf::Date>> period;

    TevDB4Result GetLogFileID(std::uint64_t* out) override { return TevDB4Put(out, id); }
    TevDB4Result GetFilePath(std::string* out) override { return TevDB4Put(out, path); }
    TevDB4Result GetFileName(std::string* out) override { return TevDB4Put(out, name); }
    TevDB4Result GetPeriod(pf::Date* start, pf::Date* end) override
    {
        // Both pointers are checked before either is written, so the caller gets the whole period
        // or nothing.
        if (!start || !end)
            return kTevDB4_ErrInvalidArg;
        if (!period)
            return kTevDB4_ErrNoData;
        *start = period->first;
        *end = period->second;
        return kTevDB4_OK;
    }
    TevDB4Result GetFlags(std::uint32_t* out) override { return TevDB4Put(out, flags); }
    TevDB4Result SetFlags(std::uint32_t v) override { flags = v; return kTevDB4_OK; }
    TevDB4Result GetLocationInfo(std::string* out) override { return TevDB4PutOptional(out, location); }
    TevDB4Result SetLocationInfo(const std::string& text) override { location = text; return kTevDB4_OK; }
};

// Snapshot of one gps_log_points row. It has no setters, so a point is changed only by deleting or
// moving it through the manager.
class GPSLogDBRecord final : public TevDB4Object<ITevDB4GPSLogDBRecord> {
public:
    std::uint64_t id = 0, fileID = 0;
    pf::Date date;
    float latitude = 0, longitude = 0;

    TevDB4Result GetLogID(std::uint64_t* out) override { return TevDB4Put(out, id); }
    TevDB4Result GetLogFileID(std::uint64_t* out) override { return TevDB4Put(out, fileID); }
    TevDB4Result GetDate(pf::Date* out) override { return TevDB4Put(out, date); }
    TevDB4Result GetPosition(float* lat, float* lon) override
    {
        if (!lat || !lon)
            return kTevDB4_ErrInvalidArg;
        *lat = latitude;
        *lon = longitude;
        return kTevDB4_OK;
    }
};

// The order here is a contract with readLogFile, which fetches columns by index: 0 is log_file_id
// and 6 is end_date. Change both together.
#define TEVDB4_LOGFILE_COLUMNS "log_file_id, path, name, flags, location_info, start_date, end_date"
// Read by index in readPoint, so the order of the names must match the indexes there.
#define TEVDB4_POINT_COLUMNS "log_id, log_file_id, date, latitude, longitude"

GPSLogFileRecord* readLogFile(const TevDB4Statement& st)
{
    auto* r = new GPSLogFileRecord;
    r->id = st.uint64(0);
    r->path = st.text(1);
    r->name = st.text(2);
    // Fetched as a 64-bit integer and then narrowed, so a value with the top bit set, such as
    // 2147483648, keeps its bits.
    r->flags = std::uint32_t(st.int64(3));
    if (!st.isNull(4))
        r->location = st.text(4);
    // A half-filled range counts as no period, which makes GetPeriod answer kTevDB4_ErrNoData.
    if (!st.isNull(5) && !st.isNull(6))
        r->period = std::make_pair(pf::Date{st.real(5)}, pf::Date{st.real(6)});
    return r;
}

GPSLogDBRecord* readPoint(const TevDB4Statement& st)
{
    auto* p = new GPSLogDBRecord;
    p->id = st.uint64(0);
    p->fileID = st.uint64(1);
    p->date = pf::Date{st.real(2)};
    p->latitude = float(st.real(3));
    p->longitude = float(st.real(4));
    return p;
}

// Shared tail of the three point queries. The statement must select TEVDB4_POINT_COLUMNS and have
// its parameters bound already.
TevDB4Result appendPoints(TevDB4Statement& st, TevDB4Connection& c, CTevGeneralList<ITevDB4GPSLogDBRecord>* list)
{
    return TevDB4AppendRows(st, c, list, readPoint, "cannot query the GPS logs", "cannot read the GPS log points");
}

// Sets a log file's period from its remaining points.
TevDB4Result refreshPeriod(TevDB4Connection& c, std::uint64_t logFileID)
{
    // Over zero rows min() and max() yield NULL, so a file that has lost its last point goes back
    // to having no period. A full recomputation is needed here because removing a point can shrink
    // the range: with dates 10, 20 and 30, deleting 30 must bring the end back to 20.
    TevDB4Statement st = c.prepare("UPDATE gps_log_files SET "
                                   "start_date = (SELECT min(date) FROM gps_log_points WHERE log_file_id = ?1), "
                                   "end_date = (SELECT max(date) FROM gps_log_points WHERE log_file_id = ?1) "
                                   "WHERE log_file_id = ?1");
    st.bind(1, logFileID);
    return TevDB4StepDone(st, c, "cannot update the log file's period");
}

class GPSLogDBMgr final : public TevDB4Manager<ITevDB4GPSLogDBMgr> {
public:
    using TevDB4Manager::TevDB4Manager;

    TevDB4Result InsertLogFileRecord(const std::string& filePath, const std::string& fileName, std::uint32_t flags,
                                     std::uint64_t* logFileID) override
    {
        if (filePath.empty())
            return TevDB4Fail(kTevDB4_ErrInvalidArg, "a log file needs a path");
        // The callback captures arguments by reference, here and in the other methods, so it must
        // run before the method returns.
        return store_->writeNow([&](TevDB4Connection& c) -> TevDB4Result {
            // start_date, end_date and location_info are left out; the dates are filled in by the
            // first point added.
            TevDB4Statement st = c.prepare("INSERT INTO gps_log_files (path, name, flags) VALUES (?1, ?2, ?3)");
            st.bind(1, filePath).bind(2, fileName).bind(3, flags);
            return TevDB4StepInsert(st, c, "cannot add the log file", logFileID);
        });
    }

    TevDB4Result InsertLogRecord(std::uint64_t logFileID, const pf::Date& date, float latitude, float longitude,
                                 std::uint64_t* logID) override
    {
        return store_->writeNow(
            [&](TevDB4Connection& c) -> TevDB4Result {
                // The INSERT takes its row from a SELECT guarded by EXISTS, so an unknown file
                // yields no row and no orphan point is created. That zero-change case is what the
                // "no log file" text is for.
                TevDB4Statement st = c.prepare(
                    "INSERT INTO gps_log_points (log_file_id, date, latitude, longitude) "
                    "SELECT ?1, ?2, ?3, ?4 WHERE EXISTS (SELECT 1 FROM gps_log_files WHERE log_file_id = ?1)");
                st.bind(1, logFileID).bind(2, date.secondsSinceReferenceDate);
                st.bind(3, double(latitude)).bind(4, double(longitude));
                const TevDB4Result r =
                    TevDB4StepChanged(st, c, "cannot add the log point", "no log file " + std::to_string(logFileID));
                if (r != kTevDB4_OK)
                    return r;
                // Must be read before any other INSERT on this connection, as SQLite remembers
                // only the latest rowid. It is written ahead of the period update, so callers
                // should use it only when the method returns kTevDB4_OK.
                if (logID)
                    *logID = std::uint64_t(sqlite3_last_insert_rowid(c.handle()));
                // Widens the stored range without rescanning the points. SQLite's two-argument
                // min() and max() return NULL if either argument is NULL, hence the coalesce. A
                // first point dated 250 gives 250 to 250; a stored range of 100 to 200 becomes 100
                // to 250.
                TevDB4Statement p = c.prepare(
                    "UPDATE gps_log_files SET start_date = min(coalesce(start_date, ?2), ?2), "
                    "end_date = max(coalesce(end_date, ?2), ?2) WHERE log_file_id = ?1");
                p.bind(1, logFileID).bind(2, date.secondsSinceReferenceDate);
                return TevDB4StepDone(p, c, "cannot update the log file");
            });
    }

    TevDB4Result InsertLogRecords(std::uint64_t logFileID, const std::vector<Point>& points) override
    {
        // An empty batch succeeds without checking that the file exists; the return also protects
        // points.front() below.
        if (points.empty())
            return kTevDB4_OK;
        return store_->writeNow([&](TevDB4Connection& c) -> TevDB4Result {
                // Tracks the earliest and latest date of the batch, which need not be sorted, so
                // the file row is updated once after the loop. Dates 250, 90 and 150 give first 90
                // and last 250; a stored range of 100 to 200 then becomes 90 to 250.
                double first = points.front().date.secondsSinceReferenceDate, last = first;
                for (const Point& p : points) {
                    TevDB4Statement st = c.prepare(
                        "INSERT INTO gps_log_points (log_file_id, date, latitude, longitude) "
                        "SELECT ?1, ?2, ?3, ?4 WHERE EXISTS (SELECT 1 FROM gps_log_files WHERE log_file_id = ?1)");
                    st.bind(1, logFileID).bind(2, p.date.secondsSinceReferenceDate);
                    st.bind(3, double(p.latitude)).bind(4, double(p.longitude));
                    const TevDB4Result r = TevDB4StepChanged(st, c, "cannot add the log point",
                                                             "no log file " + std::to_string(logFileID));
                    if (r != kTevDB4_OK)
                        return r;
                    first = std::min(first, p.date.secondsSinceReferenceDate);
                    last = std::max(last, p.date.secondsSinceReferenceDate);
                }
                TevDB4Statement u = c.prepare(
                    "UPDATE gps_log_files SET start_date = min(coalesce(start_date, ?2), ?2), "
                    "end_date = max(coalesce(end_date, ?3), ?3) WHERE log_file_id = ?1");
                u.bind(1, logFileID).bind(2, first).bind(3, last);
                return TevDB4StepDone(u, c, "cannot update the log file");
            });
    }

    TevDB4Result UpdateLogFileRecord(std::uint64_t logFileID, ITevDB4GPSLogFileRecord* record) override
    {
        // Only records made by this file's own class are accepted, since the code reads its fields
        // directly. A null record also fails the cast and is rejected.
        auto* r = dynamic_cast<GPSLogFileRecord*>(record);
        if (!r)
            return TevDB4Fail(kTevDB4_ErrInvalidArg, "not a log file record");
        return store_->writeNow([&](TevDB4Connection& c) -> TevDB4Result {
            // Writes just the flags and location; path, name and period stay as stored. The row is
            // picked by the logFileID argument, not by the id inside the record.
            TevDB4Statement st =
                c.prepare("UPDATE gps_log_files SET flags = ?1, location_info = ?2 WHERE log_file_id = ?3");
            st.bind(1, r->flags);
            if (r->location)
                st.bind(2, *r->location);
            else
                st.bindNull(2);
            st.bind(3, logFileID);
            return TevDB4StepChanged(st, c, "cannot update the log file", "no log file " + std::to_string(logFileID));
        });
    }

    TevDB4Result GetLogFileRecordByID(std::uint64_t logFileID, ITevDB4GPSLogFileRecord** out) override
    {
        if (!out)
            return kTevDB4_ErrInvalidArg;
        *out = nullptr;
        // The output was cleared first, so a caller never sees its old pointer after a failed
        // lookup.
        return store_->read([&](TevDB4Connection& c) -> TevDB4Result {
            TevDB4Statement st =
                c.prepare("SELECT " TEVDB4_LOGFILE_COLUMNS " FROM gps_log_files WHERE log_file_id = ?1");
            st.bind(1, logFileID);
            return TevDB4ReadOne(st, c, out, readLogFile, "no log file " + std::to_string(logFileID),
                                 "cannot read the log file");
        });
    }

    TevDB4Result GetLogFileRecordsByPath(const std::string& filePath,
                                         CTevGeneralList<ITevDB4GPSLogFileRecord>* list) override
    {
        if (!list)
            return kTevDB4_ErrInvalidArg;
        return store_->read([&](TevDB4Connection& c) -> TevDB4Result {
            // Inserting does not check for an existing path, so several files may match; they are
            // listed by ascending id.
            TevDB4Statement st = c.prepare("SELECT " TEVDB4_LOGFILE_COLUMNS
                                           " FROM gps_log_files WHERE path = ?1 ORDER BY log_file_id");
            st.bind(1, filePath);
            return TevDB4AppendRows(st, c, list, readLogFile, "cannot query the GPS logs", "cannot read the log files");
        });
    }

    TevDB4Result DeleteLogFileRecord(std::uint64_t logFileID) override
    {
        return store_->writeNow(
            [&](TevDB4Connection& c) -> TevDB4Result {
                // Points go first, so that no point is left referring to a deleted file. Having
                // none is fine; only the second statement reports a missing file.
                TevDB4Statement p = c.prepare("DELETE FROM gps_log_points WHERE log_file_id = ?1");
                p.bind(1, logFileID);
                const TevDB4Result r = TevDB4StepDone(p, c, "cannot delete the log points");
                if (r != kTevDB4_OK)
                    return r;
                TevDB4Statement f = c.prepare("DELETE FROM gps_log_files WHERE log_file_id = ?1");
                f.bind(1, logFileID);
                return TevDB4StepChanged(f, c, "cannot delete the log file", "no log file " + std::to_string(logFileID));
            });
    }

    TevDB4Result DeleteLogRecord(std::uint64_t logID) override
    {
        return store_->writeNow(
            [&](TevDB4Connection& c) -> TevDB4Result {
                // The owning file has to be looked up before the delete, because afterwards
                // nothing links the point to the file whose period needs refreshing.
                TevDB4Statement q = c.prepare("SELECT log_file_id FROM gps_log_points WHERE log_id = ?1");
                q.bind(1, logID);
                int rc = q.step();
                if (rc == SQLITE_DONE)
                    return TevDB4Fail(kTevDB4_ErrNotFound, "no log point " + std::to_string(logID));
                if (rc != SQLITE_ROW)
                    return TevDB4FailSqlite(rc, c, "cannot read the log point");
                const std::uint64_t fileID = q.uint64(0);
                TevDB4Statement d = c.prepare("DELETE FROM gps_log_points WHERE log_id = ?1");
                d.bind(1, logID);
                const TevDB4Result r = TevDB4StepDone(d, c, "cannot delete the log point");
                return r == kTevDB4_OK ? refreshPeriod(c, fileID) : r;
            });
    }

    TevDB4Result MoveLogRecordsOfLogFile(std::uint64_t srcLogFileID, std::uint64_t dstLogFileID) override
    {
        // Rejected up front, before any statement runs.
        if (srcLogFileID == dstLogFileID)
            return TevDB4Fail(kTevDB4_ErrInvalidArg, "a log file cannot be moved into itself");
        return store_->writeNow([&](TevDB4Connection& c) -> TevDB4Result {
            // The UPDATE below would accept any destination id, so its existence is checked first.
            // The source is not looked up.
            TevDB4Statement q = c.prepare("SELECT 1 FROM gps_log_files WHERE log_file_id = ?1");
            q.bind(1, dstLogFileID);
            const int rc = q.step();
            if (rc == SQLITE_DONE)
                return TevDB4Fail(kTevDB4_ErrNotFound, "no log file " + std::to_string(dstLogFileID));
            if (rc != SQLITE_ROW)
                return TevDB4FailSqlite(rc, c, "cannot read the log file");
            TevDB4Statement u = c.prepare("UPDATE gps_log_points SET log_file_id = ?2 WHERE log_file_id = ?1");
            u.bind(1, srcLogFileID).bind(2, dstLogFileID);
            TevDB4Result r = TevDB4StepDone(u, c, "cannot move the log points");
            // Both ranges change: the source, whose file row remains, ends up without a period,
            // and the destination may grow.
            if (r == kTevDB4_OK)
                r = refreshPeriod(c, srcLogFileID);
            return r == kTevDB4_OK ? refreshPeriod(c, dstLogFileID) : r;
        });
    }

    TevDB4Result GetAllLogRecords(CTevGeneralList<ITevDB4GPSLogDBRecord>* list, std::int32_t option) override
    {
        // 1 is the only option value accepted.
        if (!list || option != 1)
            return TevDB4Fail(kTevDB4_ErrInvalidArg, "invalid point list request");
        return store_->read([&](TevDB4Connection& c) {
            // Sorting by log_id after date gives points with equal dates a stable order; the other
            // point queries do the same.
            TevDB4Statement st =
                c.prepare("SELECT " TEVDB4_POINT_COLUMNS " FROM gps_log_points ORDER BY date, log_id");
            return appendPoints(st, c, list);
        });
    }

    TevDB4Result GetLogRecordsInPeriod(const pf::Date& first, const pf::Date& last,
                                       CTevGeneralList<ITevDB4GPSLogDBRecord>* list) override
    {
        if (!list)
            return kTevDB4_ErrInvalidArg;
        return store_->read([&](TevDB4Connection& c) {
            // BETWEEN includes both ends, so points dated exactly first or last are returned. If
            // first is later than last, nothing matches.
            TevDB4Statement st = c.prepare("SELECT " TEVDB4_POINT_COLUMNS
                                           " FROM gps_log_points WHERE date BETWEEN ?1 AND ?2 ORDER BY date, log_id");
            st.bind(1, first.secondsSinceReferenceDate).bind(2, last.secondsSinceReferenceDate);
            return appendPoints(st, c, list);
        });
    }

    TevDB4Result GetLogRecordsOfLogFile(std::uint64_t logFileID,
                                        CTevGeneralList<ITevDB4GPSLogDBRecord>* list) override
    {
        if (!list)
            return kTevDB4_ErrInvalidArg;
        return store_->read([&](TevDB4Connection& c) {
            // Filters on the points table alone, so an unknown file id simply matches no rows.
            TevDB4Statement st = c.prepare("SELECT " TEVDB4_POINT_COLUMNS
                                           " FROM gps_log_points WHERE log_file_id = ?1 ORDER BY date, log_id");
            st.bind(1, logFileID);
            return appendPoints(st, c, list);
        });
    }
};

} // namespace

// The manager class is local to this file, so this function is how other code obtains one. The
// manager shares ownership of the store it is given.
ITevDB4Unknown* TevDB4MakeGPSLogDBMgr(std::shared_ptr<TevDB4Store> store)
{
    return new GPSLogDBMgr(std::move(store));
}
