/*
 * Owns the SQLite catalogue file: creates, checks, upgrades and compacts it, and runs the
 * managers' work on it. Opening validates the file before switching it to write-ahead logging;
 * afterwards each thread gets its own connection on first use, which is dropped when the thread
 * ends. Writes open a transaction that stays pending on that connection until commit or rollback,
 * so a thread must commit its own work. Failures map to catalogue codes and leave their reason in
 * a per-thread string. One mutex guards the connection map, another the shared store pointer.
 */
#include "sdk/catalogue/TevDB4Store.h"

#include "sdk/catalogue/TevDBChangesNotifyQueue.h"

#include <sqlite3.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// "TEV4" in the file header marks our catalogue.
constexpr std::int64_t kApplicationID = 0x54455634;

// Files already at layout 1 have run this text and will not run it again, so a change to the
// tables belongs in a further migration, not here. The same holds for the later steps.
const char* const kSchemaV1 = R"SQL(
CREATE TABLE files (
  file_id INTEGER PRIMARY KEY,
  path TEXT NOT NULL UNIQUE,
  name TEXT NOT NULL DEFAULT '',
  record_type INTEGER NOT NULL DEFAULT 0,
  flags INTEGER NOT NULL DEFAULT 0,
  shooting_date INTEGER NOT NULL DEFAULT 0,
  album_id INTEGER NOT NULL DEFAULT 0,
  group_id INTEGER NOT NULL DEFAULT 0,
  import_id INTEGER NOT NULL DEFAULT 0,
  favorite INTEGER NOT NULL DEFAULT 0,
  upload_flag INTEGER NOT NULL DEFAULT 0,
  latitude REAL,
  longitude REAL,
  edit_cache_name TEXT NOT NULL DEFAULT '',
  batch_param BLOB,
  exif BLOB
);
CREATE TABLE thumbnails (
  file_id INTEGER NOT NULL,
  kind INTEGER NOT NULL,
  data BLOB NOT NULL,
  PRIMARY KEY (file_id, kind)
) WITHOUT ROWID;
CREATE TABLE albums (
  album_id INTEGER PRIMARY KEY,
  name TEXT NOT NULL DEFAULT '',
  parent_id INTEGER NOT NULL DEFAULT 0,
  start_date REAL,
  end_date REAL,
  main_file_id INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE album_images (
  album_id INTEGER NOT NULL,
  kind INTEGER NOT NULL,
  data BLOB NOT NULL,
  PRIMARY KEY (album_id, kind)
) WITHOUT ROWID;
CREATE TABLE imports (
  import_id INTEGER PRIMARY KEY,
  import_date REAL NOT NULL
);
CREATE TABLE individuals (
  individual_id INTEGER PRIMARY KEY,
  name TEXT NOT NULL DEFAULT '',
  attribute INTEGER NOT NULL DEFAULT 0,
  option_word INTEGER NOT NULL DEFAULT 0,
  feature BLOB,
  show_recommend INTEGER NOT NULL DEFAULT 1
);
CREATE TABLE individual_images (
  individual_id INTEGER NOT NULL,
  kind INTEGER NOT NULL,
  data BLOB NOT NULL,
  PRIMARY KEY (individual_id, kind)
) WITHOUT ROWID;
CREATE TABLE faces (
  face_id INTEGER PRIMARY KEY,
  file_id INTEGER NOT NULL DEFAULT 0,
  individual_id INTEGER NOT NULL DEFAULT 0,
  group_id INTEGER NOT NULL DEFAULT 0,
  rect_x REAL NOT NULL DEFAULT 0,
  rect_y REAL NOT NULL DEFAULT 0,
  rect_w REAL NOT NULL DEFAULT 0,
  rect_h REAL NOT NULL DEFAULT 0,
  feature BLOB,
  image BLOB
);
CREATE TABLE face_groups (
  group_id INTEGER PRIMARY KEY,
  feature BLOB
);
CREATE TABLE gps_log_files (
  log_file_id INTEGER PRIMARY KEY,
  path TEXT NOT NULL,
  name TEXT NOT NULL DEFAULT '',
  flags INTEGER NOT NULL DEFAULT 0,
  location_info TEXT,
  start_date REAL,
  end_date REAL
);
CREATE TABLE gps_log_points (
  log_id INTEGER PRIMARY KEY,
  log_file_id INTEGER NOT NULL,
  date REAL NOT NULL,
  latitude REAL NOT NULL,
  longitude REAL NOT NULL
);
CREATE TABLE virtual_folder_paths (
  folder TEXT NOT NULL,
  path TEXT NOT NULL,
  PRIMARY KEY (folder, path)
) WITHOUT ROWID;
CREATE TABLE color_mark_paths (
  path TEXT PRIMARY KEY,
  mark INTEGER NOT NULL
) WITHOUT ROWID;
CREATE TABLE color_marks (
  mark INTEGER PRIMARY KEY,
  red REAL NOT NULL, green REAL NOT NULL, blue REAL NOT NULL, alpha REAL NOT NULL,
  identifier TEXT NOT NULL
);
CREATE TABLE dir_contents_cache (
  dir TEXT PRIMARY KEY,
  entries BLOB NOT NULL
) WITHOUT ROWID;
CREATE TABLE access_log_counts (
  log_type INTEGER PRIMARY KEY,
  flags INTEGER NOT NULL DEFAULT 0,
  count INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE access_log_history (
  seq INTEGER PRIMARY KEY,
  history_id INTEGER NOT NULL,
  date REAL NOT NULL
);
CREATE TABLE access_log_devices (
  model_name TEXT PRIMARY KEY,
  count INTEGER NOT NULL DEFAULT 0
) WITHOUT ROWID;
CREATE TABLE settings (
  key TEXT PRIMARY KEY,
  value BLOB
) WITHOUT ROWID;
INSERT INTO color_marks VALUES (1, 0.878431, 0.250980, 0.227451, 1.0, '');
INSERT INTO color_marks VALUES (2, 0.321569, 0.721569, 0.290196, 1.0, '');
INSERT INTO color_marks VALUES (3, 0.603922, 0.360784, 0.800000, 1.0, '');
)SQL";

// Version 2: indexes for the date, album, import and per-file queries.
const char* const kSchemaV2 = R"SQL(
CREATE INDEX files_by_date ON files (shooting_date, file_id);
CREATE INDEX files_by_album ON files (album_id, shooting_date);
CREATE INDEX files_by_import ON files (import_id);
CREATE INDEX faces_by_file ON faces (file_id);
CREATE INDEX faces_by_individual ON faces (individual_id);
CREATE INDEX faces_by_group ON faces (group_id);
CREATE INDEX gps_points_by_date ON gps_log_points (date, log_id);
CREATE INDEX gps_points_by_file ON gps_log_points (log_file_id, date, log_id);
CREATE INDEX gps_files_by_path ON gps_log_files (path);
)SQL";

// Version 3: groups of files shown as one thumbnail.
const char* const kSchemaV3 = R"SQL(
CREATE TABLE file_groups (
  group_id INTEGER PRIMARY KEY,
  group_type INTEGER NOT NULL DEFAULT 0,
  is_open INTEGER NOT NULL DEFAULT 0,
  main_file_id INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX files_by_group ON files (group_id, shooting_date);
)SQL";

// Entry v - 1 takes a file from layout v - 1 to v, so the order is fixed: kMigrations[1] holds the
// indexes that bring layout 1 to 2.
const char* const kMigrations[] = {kSchemaV1, kSchemaV2, kSchemaV3};
static_assert(sizeof(kMigrations) / sizeof(kMigrations[0]) == TevDB4Store::kCurrentSchemaVersion);

// One per thread, so a failure on another thread cannot overwrite the reason. Success does not
// clear it; it means something only after a failing result.
thread_local std::string t_lastError;
std::mutex g_sharedMutex;
std::shared_ptr<TevDB4Store> g_shared;
std::atomic<std::uint64_t> g_nextStoreID {1};

bool isFatal(int rc)
{
    // Extended result codes carry the primary code in the low byte. SQLITE_CONSTRAINT_UNIQUE is
    // 2067, and 2067 & 0xff gives 19, SQLITE_CONSTRAINT, which is not listed: a duplicate path
    // fails its own operation and leaves earlier pending work alive. SQLITE_IOERR_READ, 266, gives
    // 10 and is fatal.
    switch (rc & 0xff) {
    case SQLITE_FULL:
    case SQLITE_IOERR:
    case SQLITE_NOMEM:
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
    case SQLITE_READONLY:
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
    case SQLITE_CANTOPEN:
    case SQLITE_PERM:
    case SQLITE_INTERRUPT:
    case SQLITE_ABORT:
        return true;
    default:
        return false;
    }
}

TevDB4Result codeOfSqlite(int rc)
{
    switch (rc & 0xff) {
    case SQLITE_OK:
    case SQLITE_ROW:
    case SQLITE_DONE:
        return kTevDB4_OK;
    case SQLITE_FULL:
        return kTevDB4_ErrFull;
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_CANTOPEN:
        return kTevDB4_ErrReadOnly;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        return kTevDB4_ErrCorrupt;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return kTevDB4_ErrBusy;
    default:
        return kTevDB4_ErrDatabase;
    }
}

pf::Error storeError(TevDB4Result code, std::string message)
{
    t_lastError = message;
    return pf::Error{code, std::move(message)};
}

// Runs the SQL text of one or more statements on a raw handle.
int execAll(sqlite3* db, const char* sql)
{
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
}

int readSchemaVersion(sqlite3* db, int* version)
{
    sqlite3_stmt* st = nullptr;
    int rc = sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &st, nullptr);
    if (rc != SQLITE_OK)
        return rc;
    rc = sqlite3_step(st);
    if (rc == SQLITE_ROW) {
        *version = sqlite3_column_int(st, 0);
        rc = SQLITE_OK;
    }
    sqlite3_finalize(st);
    return rc;
}

// Applies the migrations after `from`, each in its own transaction.
int migrate(sqlite3* db, int from, TevDB4ProgressCallback callback, void* context, std::string* error)
{
    // Progress counts steps, not layouts: from layout 1 to 3 the total is 2, and the callback gets
    // 1 of 2, then 2 of 2.
    const int total = TevDB4Store::kCurrentSchemaVersion - from;
    for (int v = from + 1; v <= TevDB4Store::kCurrentSchemaVersion; ++v) {
        // IMMEDIATE takes the write lock at once, so the version read next cannot change before
        // this step is done.
        int rc = execAll(db, "BEGIN IMMEDIATE");
        // Another connection may have taken this step while we waited for the lock.
        int now = 0;
        if (rc == SQLITE_OK)
            rc = readSchemaVersion(db, &now);
        // The step is already in the file, and running it again would fail on existing tables. The
        // empty transaction is ended to free the lock, and progress is still reported so the count
        // reaches the total.
        if (rc == SQLITE_OK && now >= v) {
            rc = execAll(db, "COMMIT");
            if (rc != SQLITE_OK)
                execAll(db, "ROLLBACK");
            if (callback)
                callback(std::uint32_t(v - from), std::uint32_t(total), context);
            continue;
        }
        if (rc == SQLITE_OK)
            rc = execAll(db, kMigrations[v - 1]);
        if (rc == SQLITE_OK) {
            const std::string pragma = "PRAGMA user_version = " + std::to_string(v);
            rc = execAll(db, pragma.c_str());
        }
        if (rc == SQLITE_OK && v == 1) {
            const std::string pragma = "PRAGMA application_id = " + std::to_string(kApplicationID);
            rc = execAll(db, pragma.c_str());
        }
        if (rc == SQLITE_OK)
            rc = execAll(db, "COMMIT");
        if (rc != SQLITE_OK) {
            *error = std::string("upgrade to layout ") + std::to_string(v) + " failed: " + sqlite3_errmsg(db);
            // The message above is built first, since ROLLBACK would replace the text of
            // sqlite3_errmsg. Steps committed earlier stay, and a later upgrade goes on from
            // there.
            execAll(db, "ROLLBACK");
            return rc;
        }
        if (callback)
            callback(std::uint32_t(v - from), std::uint32_t(total), context);
    }
    return SQLITE_OK;
}

void configure(sqlite3* db)
{
    sqlite3_busy_timeout(db, 5000);
    sqlite3_extended_result_codes(db, 1);
    // In WAL mode this skips the sync at each commit: a power cut may lose the last commits but
    // does not damage the file.
    execAll(db, "PRAGMA synchronous = NORMAL");
}

} // namespace

// --- TevDB4Statement -------------------------------------------------------

TevDB4Statement::~TevDB4Statement()
{
    if (!stmt_)
        return;
    // A cached statement goes back to the connection ready for its next use: the reset ends its
    // read, and clearing the bindings keeps old values out of a later run. One from prepareOnce
    // belongs to this object and is finalized.
    if (owned_) {
        sqlite3_finalize(stmt_);
    } else {
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
    }
}

TevDB4Statement& TevDB4Statement::bind(int index, std::int64_t v)
{
    // A statement that failed to prepare makes each bind a no-op, so calls can be chained without
    // a check; the failure shows at step, which then gives SQLITE_MISUSE.
    if (stmt_)
        sqlite3_bind_int64(stmt_, index, v);
    return *this;
}

TevDB4Statement& TevDB4Statement::bind(int index, double v)
{
    if (stmt_)
        sqlite3_bind_double(stmt_, index, v);
    return *this;
}

TevDB4Statement& TevDB4Statement::bind(int index, std::string_view v)
{
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so v may go away before the step. The length
    // is passed because a string_view need not end in a zero.
    if (stmt_)
        sqlite3_bind_text(stmt_, index, v.data(), int(v.size()), SQLITE_TRANSIENT);
    return *this;
}

TevDB4Statement& TevDB4Statement::bindBlob(int index, const void* data, std::size_t size)
{
    // SQLite binds a null pointer as NULL, so an empty blob gets a non-null pointer and is stored
    // as a blob of length 0. That matters for columns declared NOT NULL.
    if (stmt_)
        sqlite3_bind_blob(stmt_, index, size ? data : "", int(size), SQLITE_TRANSIENT);
    return *this;
}

TevDB4Statement& TevDB4Statement::bindNull(int index)
{
    if (stmt_)
        sqlite3_bind_null(stmt_, index);
    return *this;
}

int TevDB4Statement::step()
{
    return stmt_ ? sqlite3_step(stmt_) : SQLITE_MISUSE;
}

bool TevDB4Statement::isNull(int col) const
{
    // This and the readers below need a valid statement standing on a row, that is, after step
    // gave SQLITE_ROW.
    return sqlite3_column_type(stmt_, col) == SQLITE_NULL;
}

std::int64_t TevDB4Statement::int64(int col) const
{
    return sqlite3_column_int64(stmt_, col);
}

double TevDB4Statement::real(int col) const
{
    return sqlite3_column_double(stmt_, col);
}

std::string TevDB4Statement::text(int col) const
{
    // The text is fetched before its length, because sqlite3_column_text may convert the value and
    // change the byte count. NULL reads as an empty string.
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, col));
    return p ? std::string(p, std::size_t(sqlite3_column_bytes(stmt_, col))) : std::string();
}

pf::Data TevDB4Statement::blob(int col) const
{
    const auto* p = static_cast<const std::uint8_t*>(sqlite3_column_blob(stmt_, col));
    const int n = sqlite3_column_bytes(stmt_, col);
    // sqlite3_column_blob gives null for NULL and for a blob of length 0, so both read as empty
    // data.
    return p ? pf::Data(p, p + n) : pf::Data();
}

// --- TevDB4Connection ------------------------------------------------------

TevDB4Connection::~TevDB4Connection()
{
    // Statements are finalized first, since an open one would keep sqlite3_close_v2 from really
    // closing the database. Pending work is dropped, not committed.
    for (auto& [key, st] : cache_)
        sqlite3_finalize(st);
    if (inTransaction)
        execAll(db_, "ROLLBACK");
    sqlite3_close_v2(db_);
}

TevDB4Statement TevDB4Connection::prepare(std::string_view sql)
{
    // One compiled statement per SQL text is shared by all callers on this connection, so the same
    // text must not be prepared again while an earlier TevDB4Statement for it is still in use:
    // destroying either resets the other.
    auto it = cache_.find(sql);
    if (it != cache_.end())
        return TevDB4Statement(this, it->second, false);
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v3(db_, sql.data(), int(sql.size()), SQLITE_PREPARE_PERSISTENT, &st, nullptr) != SQLITE_OK)
        return TevDB4Statement(this, nullptr, false);
    cache_.emplace(std::string(sql), st);
    return TevDB4Statement(this, st, false);
}

TevDB4Statement TevDB4Connection::prepareOnce(const std::string& sql)
{
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), int(sql.size()), &st, nullptr) != SQLITE_OK)
        return TevDB4Statement(this, nullptr, true);
    return TevDB4Statement(this, st, true);
}

int TevDB4Connection::exec(const char* sql)
{
    TevDB4Statement st = prepare(sql);
    if (!st.valid())
        return sqlite3_errcode(db_) ? sqlite3_errcode(db_) : SQLITE_ERROR;
    int rc;
    while ((rc = st.step()) == SQLITE_ROW) {
    }
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

std::string TevDB4Connection::errorMessage() const
{
    return sqlite3_errmsg(db_);
}

// --- errors ----------------------------------------------------------------

const std::string& TevDB4_LastErrorMessage()
{
    return t_lastError;
}

TevDB4Result TevDB4Fail(TevDB4Result code, std::string message)
{
    t_lastError = std::move(message);
    return code;
}

TevDB4Result TevDB4FailSqlite(int rc, TevDB4Connection& conn, const char* what)
{
    TevDB4Result code = codeOfSqlite(rc);
    // A failure must not come back as success. TevDB4ReadCount, for instance, passes SQLITE_DONE
    // when the row it expects is missing, which codeOfSqlite maps to kTevDB4_OK.
    if (code == kTevDB4_OK)
        code = kTevDB4_ErrDatabase;
    return TevDB4Fail(code, std::string(what) + ": " + conn.errorMessage());
}

std::string TevDB4Placeholders(std::size_t n)
{
    std::string out;
    out.reserve(n * 3);
    // For 3 the result is "?, ?, ?"; for 0 it is empty.
    for (std::size_t i = 0; i < n; ++i)
        out += i ? ", ?" : "?";
    return out;
}

std::shared_ptr<TevDB4Store> TevDB4RequireStore()
{
    auto store = TevDB4Store::shared();
    if (!store)
        TevDB4Fail(kTevDB4_ErrNotInitialized, "the catalogue library is not initialised");
    return store;
}

// --- TevDB4Store -----------------------------------------------------------

std::shared_ptr<TevDB4Store> TevDB4Store::shared()
{
    // The copy made under the lock keeps the store alive for the caller even if setShared swaps it
    // right after.
    std::lock_guard lock(g_sharedMutex);
    return g_shared;
}

void TevDB4Store::setShared(std::shared_ptr<TevDB4Store> store)
{
    // The previous store is released when old goes out of scope, after the lock is freed, so a
    // destructor that closes connections does not run under g_sharedMutex.
    std::shared_ptr<TevDB4Store> old;
    {
        std::lock_guard lock(g_sharedMutex);
        old = std::move(g_shared);
        g_shared = std::move(store);
    }
}

pf::Result<std::shared_ptr<TevDB4Store>> TevDB4Store::open(const std::string& folder)
{
    if (folder.empty())
        return storeError(kTevDB4_ErrInvalidArg, "no catalogue folder given");
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec || !fs::is_directory(folder))
        return storeError(kTevDB4_ErrReadOnly, "cannot make the catalogue folder " + folder + ": " + ec.message());
    const std::string path = (fs::path(folder) / kDatabaseFileName).string();

    struct stat st {};
    const bool exists = ::stat(path.c_str(), &st) == 0;
    // Only a file that is really absent may be created. Any other stat failure, such as a denied
    // directory, stops here, or the rename below could replace a catalogue that exists.
    if (!exists && errno != ENOENT)
        return storeError(kTevDB4_ErrReadOnly, "cannot read the catalogue file " + path + ": " + std::strerror(errno));

    if (!exists) {
        // Build the new catalogue beside its final name, then rename it into place.
        const std::string temp = path + ".new";
        ::unlink(temp.c_str());
        ::unlink((temp + "-journal").c_str());
        sqlite3* db = nullptr;
        int rc = sqlite3_open_v2(temp.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        std::string error;
        if (rc == SQLITE_OK) {
            configure(db);
            rc = migrate(db, 0, nullptr, nullptr, &error);
        } else {
            error = db ? sqlite3_errmsg(db) : "out of memory";
        }
        // Closed before the rename, so no connection holds the file by its temporary name. If the
        // process dies earlier, the final name is still unused, and the next open deletes the .new
        // file and starts again.
        sqlite3_close_v2(db);
        if (rc == SQLITE_OK && ::rename(temp.c_str(), path.c_str()) != 0) {
            error = std::string("cannot put the new catalogue in place: ") + std::strerror(errno);
            rc = SQLITE_CANTOPEN;
        }
        if (rc != SQLITE_OK) {
            ::unlink(temp.c_str());
            ::unlink((temp + "-journal").c_str());
            return storeError(codeOfSqlite(rc) ? codeOfSqlite(rc) : kTevDB4_ErrDatabase,
                              "cannot create the catalogue " + path + ": " + error);
        }
    } else if (!S_ISREG(st.st_mode) || st.st_size == 0) {
        return storeError(kTevDB4_ErrCorrupt, "the catalogue file " + path
                                                  + " is empty or not a file; it was left as it is");
    }

    std::shared_ptr<TevDB4Store> store(new TevDB4Store(folder, path));
    store->id_ = g_nextStoreID++;

    // Check the file before anything writes to it.
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    if (rc != SQLITE_OK) {
        std::string why = db ? sqlite3_errmsg(db) : "out of memory";
        sqlite3_close_v2(db);
        return storeError(codeOfSqlite(rc), "cannot open the catalogue " + path + ": " + why);
    }
    sqlite3_busy_timeout(db, 5000);
    // Closing this connection must not fold a log into a file that turns out to be damaged.
    sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    std::string problem;
    TevDB4Result code = kTevDB4_OK;
    {
        sqlite3_stmt* q = nullptr;
        rc = sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &q, nullptr);
        if (rc == SQLITE_OK) {
            // quick_check yields one row "ok" for a sound file, or a row for each problem found;
            // the first problem becomes the reason.
            while ((rc = sqlite3_step(q)) == SQLITE_ROW) {
                const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(q, 0));
                if (!t || std::string(t) != "ok") {
                    if (problem.empty())
                        problem = t ? t : "unknown damage";
                }
            }
            if (rc == SQLITE_DONE)
                rc = SQLITE_OK;
        }
        sqlite3_finalize(q);
        if (rc != SQLITE_OK) {
            // A check that fails for a reason without a code of its own counts as damage, while
            // busy, read-only and full keep their codes.
            code = codeOfSqlite(rc) == kTevDB4_ErrDatabase ? kTevDB4_ErrCorrupt : codeOfSqlite(rc);
            problem = sqlite3_errmsg(db);
        } else if (!problem.empty()) {
            code = kTevDB4_ErrCorrupt;
        }
    }
    int version = 0;
    if (code == kTevDB4_OK) {
        sqlite3_stmt* q = nullptr;
        std::int64_t appID = 0;
        if (sqlite3_prepare_v2(db, "PRAGMA application_id", -1, &q, nullptr) == SQLITE_OK
            && sqlite3_step(q) == SQLITE_ROW)
            appID = sqlite3_column_int64(q, 0);
        sqlite3_finalize(q);
        readSchemaVersion(db, &version);
        // Checked before the version, whose number means nothing in a foreign SQLite file.
        if (appID != kApplicationID) {
            code = kTevDB4_ErrCorrupt;
            problem = "the file is not a catalogue";
        } else if (version > kCurrentSchemaVersion) {
            // Older layouts pass: the store opens, and upgrade brings them forward. A number above
            // kCurrentSchemaVersion is refused, because this code does not know that layout.
            code = kTevDB4_ErrVersion;
            problem = "the catalogue was made by a newer version (layout " + std::to_string(version) + ")";
        }
    }
    if (code != kTevDB4_OK) {
        sqlite3_close_v2(db);
        return storeError(code, "cannot use the catalogue " + path + ": " + problem + "; it was left as it is");
    }
    // The journal mode is recorded in the file, so connections opened later use WAL without
    // setting it.
    rc = execAll(db, "PRAGMA journal_mode = WAL");
    sqlite3_close_v2(db);
    if (rc != SQLITE_OK)
        return storeError(codeOfSqlite(rc), "cannot open the catalogue " + path + " for writing");
    return store;
}

TevDB4Store::~TevDB4Store()
{
    // Closing each connection rolls back what its thread had not committed.
    std::lock_guard lock(mutex_);
    connections_.clear();
}

namespace {
// The connection a thread used last, so that repeated calls skip the lookup.
thread_local std::uint64_t t_lastStoreID = 0;
// Valid only together with t_lastStoreID. A destroyed store can leave this pointer behind, but its
// ID is not given out again, so the pointer is no longer used.
thread_local TevDB4Connection* t_lastConnection = nullptr;

// Tells the stores a thread used to drop its connection when the thread ends.
struct ThreadExit {
    std::vector<std::weak_ptr<TevDB4Store>> stores;
    ~ThreadExit()
    {
        for (auto& w : stores)
            if (auto s = w.lock())
                s->closeThreadConnection();
    }
};
thread_local ThreadExit t_threadExit;
} // namespace

pf::Result<TevDB4Connection*> TevDB4Store::openConnection()
{
    sqlite3* db = nullptr;
    // NOMUTEX turns off SQLite's own locking of the connection, which works because connection
    // hands each thread its own. The pointer must not be passed to another thread.
    const int rc = sqlite3_open_v2(path_.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        std::string why = db ? sqlite3_errmsg(db) : "out of memory";
        sqlite3_close_v2(db);
        return storeError(codeOfSqlite(rc), "cannot open the catalogue " + path_ + ": " + why);
    }
    configure(db);
    auto conn = std::make_unique<TevDB4Connection>(db);
    TevDB4Connection* raw = conn.get();
    std::lock_guard lock(mutex_);
    connections_[std::this_thread::get_id()] = std::move(conn);
    t_threadExit.stores.push_back(weak_from_this());
    return raw;
}

TevDB4Connection* TevDB4Store::connection()
{
    // The ID is compared, not the address, as a new store could be allocated where an old one was.
    if (t_lastStoreID == id_ && t_lastConnection)
        return t_lastConnection;
    TevDB4Connection* conn = nullptr;
    {
        std::lock_guard lock(mutex_);
        auto it = connections_.find(std::this_thread::get_id());
        if (it != connections_.end())
            conn = it->second.get();
    }
    if (!conn) {
        auto r = openConnection();
        if (!r) {
            TevDB4Fail(TevDB4Result(r.error().code), r.errorMessage());
            return nullptr;
        }
        conn = *r;
    }
    t_lastStoreID = id_;
    t_lastConnection = conn;
    return conn;
}

void TevDB4Store::closeThreadConnection()
{
    // Declared outside the locked block, so the connection closes, with any rollback, after mutex_
    // is free.
    std::unique_ptr<TevDB4Connection> conn;
    {
        std::lock_guard lock(mutex_);
        auto it = connections_.find(std::this_thread::get_id());
        if (it == connections_.end())
            return;
        conn = std::move(it->second);
        connections_.erase(it);
    }
    if (t_lastConnection == conn.get()) {
        t_lastConnection = nullptr;
        t_lastStoreID = 0;
    }
}

void TevDB4Store::rollback()
{
    TevDB4Connection* conn = connection();
    if (!conn || !conn->inTransaction)
        return;
    execAll(conn->handle(), "ROLLBACK");
    conn->inTransaction = false;
    conn->addedFiles.clear();
}

// Runs fn inside this thread's transaction, beginning one if needed, and leaves it open for
// commit. With atomic, a failing fn is undone on its own by a savepoint; without it, what fn did
// before an ordinary failure stays pending.
TevDB4Result TevDB4Store::write(const std::function<TevDB4Result(TevDB4Connection&)>& fn, bool atomic)
{
    TevDB4Connection* conn = connection();
    if (!conn)
        return codeOfSqlite(SQLITE_CANTOPEN);
    if (!conn->inTransaction) {
        const int rc = conn->exec("BEGIN IMMEDIATE");
        if (rc != SQLITE_OK)
            return TevDB4FailSqlite(rc, *conn, "cannot start writing the catalogue");
        conn->inTransaction = true;
    }
    if (atomic) {
        const int rc = conn->exec("SAVEPOINT tev_op");
        if (rc != SQLITE_OK) {
            const TevDB4Result r = TevDB4FailSqlite(rc, *conn, "cannot start writing the catalogue");
            rollback();
            return r;
        }
    }
    const TevDB4Result r = fn(*conn);
    if (r == kTevDB4_OK) {
        if (atomic) {
            const int rc = conn->exec("RELEASE tev_op");
            if (rc != SQLITE_OK) {
                const TevDB4Result f = TevDB4FailSqlite(rc, *conn, "cannot write the catalogue");
                rollback();
                return f;
            }
        }
        return r;
    }
    // A fatal failure, or a transaction SQLite has ended itself, drops the whole pending work.
    const int err = sqlite3_errcode(conn->handle());
    const std::string reason = t_lastError;
    // sqlite3_get_autocommit is non-zero when no transaction is open, so that test finds one
    // SQLite ended itself. In these cases all work pending on the connection is lost, including
    // earlier successful writes, and the caller has to start again.
    if (isFatal(err) || r == kTevDB4_ErrFull || r == kTevDB4_ErrReadOnly || r == kTevDB4_ErrCorrupt
        || r == kTevDB4_ErrBusy || sqlite3_get_autocommit(conn->handle())) {
        if (!sqlite3_get_autocommit(conn->handle()))
            execAll(conn->handle(), "ROLLBACK");
        conn->inTransaction = false;
        conn->addedFiles.clear();
    } else if (atomic) {
        // ROLLBACK TO undoes fn but keeps the savepoint on the stack, so RELEASE is needed to
        // remove it. Earlier pending writes stay.
        conn->exec("ROLLBACK TO tev_op");
        conn->exec("RELEASE tev_op");
    }
    t_lastError = reason;
    return r;
}

TevDB4Result TevDB4Store::writeNow(const std::function<TevDB4Result(TevDB4Connection&)>& fn)
{
    TevDB4Connection* conn = connection();
    if (!conn)
        return kTevDB4_ErrReadOnly;
    // With work already pending, this write joins it and waits for that commit; committing here
    // would also store the caller's unfinished changes. Otherwise the write is committed at once.
    const bool pending = conn->inTransaction;
    const TevDB4Result r = write(fn, true);
    if (pending)
        return r;
    if (r != kTevDB4_OK) {
        // Nothing else was pending: end the transaction this write began.
        const std::string reason = t_lastError;
        rollback();
        t_lastError = reason;
        return r;
    }
    return commit();
}

TevDB4Result TevDB4Store::read(const std::function<TevDB4Result(TevDB4Connection&)>& fn)
{
    TevDB4Connection* conn = connection();
    if (!conn)
        return kTevDB4_ErrReadOnly;
    // No transaction is begun here. Unless one is already pending, two statements in fn may see
    // different states if another thread commits in between.
    return fn(*conn);
}

TevDB4Result TevDB4Store::commit()
{
    TevDB4Connection* conn = connection();
    if (!conn)
        return kTevDB4_ErrReadOnly;
    // Having nothing pending counts as success, and the pending work of other threads is not
    // touched.
    if (!conn->inTransaction)
        return kTevDB4_OK;
    const int rc = conn->exec("COMMIT");
    if (rc != SQLITE_OK) {
        const TevDB4Result r = TevDB4FailSqlite(rc, *conn, "cannot store the catalogue changes");
        // COMMIT can fail with the transaction still open, for example when the database is busy.
        // It is then rolled back, so a failed commit loses its changes and calling commit again
        // does not bring them back.
        if (!sqlite3_get_autocommit(conn->handle()))
            execAll(conn->handle(), "ROLLBACK");
        conn->inTransaction = false;
        conn->addedFiles.clear();
        return r;
    }
    conn->inTransaction = false;
    // The queue hears of added files after COMMIT has succeeded, so it is not told of rows that
    // may still be rolled back.
    if (!conn->addedFiles.empty()) {
        TevDBChangesNotifyQueue::sharedQueue()->addAddedFiles(conn->addedFiles);
        conn->addedFiles.clear();
    }
    return kTevDB4_OK;
}

int TevDB4Store::schemaVersion()
{
    TevDB4Connection* conn = connection();
    int v = 0;
    if (conn)
        readSchemaVersion(conn->handle(), &v);
    return v;
}

TevDB4Result TevDB4Store::upgrade(TevDB4ProgressCallback callback, void* context)
{
    TevDB4Connection* conn = connection();
    if (!conn)
        return kTevDB4_ErrReadOnly;
    // Each migration step begins its own transaction, and SQLite does not nest BEGIN.
    if (conn->inTransaction)
        return TevDB4Fail(kTevDB4_ErrBusy, "the catalogue cannot be upgraded while changes are pending");
    int from = 0;
    int rc = readSchemaVersion(conn->handle(), &from);
    if (rc != SQLITE_OK)
        return TevDB4FailSqlite(rc, *conn, "cannot read the catalogue version");
    if (from >= kCurrentSchemaVersion)
        return kTevDB4_OK;
    std::string error;
    rc = migrate(conn->handle(), from, callback, context, &error);
    if (rc != SQLITE_OK)
        return TevDB4Fail(codeOfSqlite(rc) ? codeOfSqlite(rc) : kTevDB4_ErrDatabase, error);
    return kTevDB4_OK;
}

TevDB4Result TevDB4Store::compact()
{
    TevDB4Connection* conn = connection();
    if (!conn)
        return kTevDB4_ErrReadOnly;
    // VACUUM cannot run inside a transaction.
    if (conn->inTransaction)
        return TevDB4Fail(kTevDB4_ErrBusy, "the catalogue cannot be compacted while changes are pending");
    int rc = execAll(conn->handle(), "VACUUM");
    // In WAL mode VACUUM writes its result to the log; the checkpoint is there to copy it into the
    // main file and cut the log to zero length.
    if (rc == SQLITE_OK)
        rc = execAll(conn->handle(), "PRAGMA wal_checkpoint(TRUNCATE)");
    if (rc != SQLITE_OK)
        return TevDB4FailSqlite(rc, *conn, "cannot compact the catalogue");
    return kTevDB4_OK;
}
