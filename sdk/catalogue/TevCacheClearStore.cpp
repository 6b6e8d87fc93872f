/*
 * Keeps a scratch list of cache files, with their sizes and times, in an in-memory SQLite table,
 * so that sorting, duplicate removal and totals are done by SQL. The first insert opens a
 * transaction and later inserts join it; the fetches, the totals and the duplicate removal call
 * save() first, which commits what is pending. Hashes of the inserted paths are kept beside the
 * table to skip the duplicate query when it cannot find anything. If the database cannot be set
 * up, the handle stays null, inserts fail and reads give empty results or zero.
 */
#include "sdk/catalogue/TevCacheClearStore.h"

#include <sqlite3.h>

#include <algorithm>
#include <vector>

struct TevCacheClearStore::Impl {
    sqlite3* db = nullptr;
    bool inTransaction = false;
    sqlite3_stmt* insert = nullptr;
    // Hashes of the inserted paths: without a repeated hash there is no repeated path.
    // A plain list, sorted only when duplicates are looked for: cheaper than a hash
    // set kept up to date on every insert.
    std::vector<std::size_t> pathHashes;

    // Sorting brings equal hashes together, which adjacent_find needs: 7, 3, 7 becomes 3, 7, 7 and
    // answers true. Two different paths with the same hash only cost a query that deletes nothing.
    bool maybeDuplicates()
    {
        std::sort(pathHashes.begin(), pathHashes.end());
        return std::adjacent_find(pathHashes.begin(), pathHashes.end()) != pathHashes.end();
    }

    bool exec(const char* sql) { return db && sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }
    // Opens a transaction only when none is open; without it SQLite would commit after every
    // single insert.
    bool begin()
    {
        if (!inTransaction)
            inTransaction = exec("BEGIN");
        return inTransaction;
    }
    std::vector<TevCacheClearItem> fetch(const char* sql)
    {
        std::vector<TevCacheClearItem> out;
        sqlite3_stmt* st = nullptr;
        // A missing database or a statement that cannot be prepared gives an empty list, which
        // callers cannot tell from an empty table.
        if (!db || sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK)
            return out;
        while (sqlite3_step(st) == SQLITE_ROW) {
            TevCacheClearItem item;
            // A NULL column gives a null pointer, which must not be assigned to a string; the path
            // then stays empty.
            if (const unsigned char* t = sqlite3_column_text(st, 0))
                item.filePath = reinterpret_cast<const char*>(t);
            item.fileSize = sqlite3_column_int64(st, 1);
            item.accessTime = sqlite3_column_int64(st, 2);
            item.modificationTime = sqlite3_column_int64(st, 3);
            out.push_back(std::move(item));
        }
        sqlite3_finalize(st);
        return out;
    }
};

TevCacheClearStore::TevCacheClearStore() : d(std::make_unique<Impl>())
{
    // NOMUTEX leaves the connection without a lock of its own, so one object must not be used by
    // two threads at once.
    if (sqlite3_open_v2(":memory:", &d->db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK) {
        // SQLite can hand back a handle even when opening fails, and it still has to be closed.
        sqlite3_close(d->db);
        d->db = nullptr;
        return;
    }
    // Scratch data: no rollback journal, no locking between connections.
    d->exec("PRAGMA journal_mode = OFF");
    d->exec("PRAGMA locking_mode = EXCLUSIVE");
    d->exec("PRAGMA temp_store = MEMORY");
    // A negative size is in KiB, so this allows 64 MiB of page cache.
    d->exec("PRAGMA cache_size = -65536");
    // The id grows with each insert, so it records insertion order; the queries below use it to
    // settle ties and to pick the first row of a path.
    if (!d->exec("CREATE TABLE CacheClearItem (id INTEGER PRIMARY KEY, filePath TEXT, fileSize INTEGER, "
                 "accessTime INTEGER, modificationTime INTEGER)")
        || sqlite3_prepare_v2(d->db,
                              "INSERT INTO CacheClearItem (filePath, fileSize, accessTime, modificationTime) "
                              "VALUES (?1, ?2, ?3, ?4)",
                              -1, &d->insert, nullptr)
            != SQLITE_OK) {
        sqlite3_close(d->db);
        d->db = nullptr;
    }
}

TevCacheClearStore::~TevCacheClearStore()
{
    // The statement goes first, because sqlite3_close refuses a connection that still has
    // unfinalized statements.
    if (d->insert)
        sqlite3_finalize(d->insert);
    if (d->db)
        sqlite3_close(d->db);
}

bool TevCacheClearStore::isOpen() const { return d->db != nullptr; }

bool TevCacheClearStore::insertItem(const TevCacheClearItem& item)
{
    if (!d->db || !d->begin())
        return false;
    // A statement that has been stepped must be reset before new values can be bound to it.
    sqlite3_reset(d->insert);
    // SQLITE_STATIC makes SQLite use the caller's bytes without a copy; the item outlives the step
    // below, and the next insert binds a new path before stepping again.
    sqlite3_bind_text(d->insert, 1, item.filePath.data(), int(item.filePath.size()), SQLITE_STATIC);
    sqlite3_bind_int64(d->insert, 2, item.fileSize);
    sqlite3_bind_int64(d->insert, 3, item.accessTime);
    sqlite3_bind_int64(d->insert, 4, item.modificationTime);
    if (sqlite3_step(d->insert) != SQLITE_DONE)
        return false;
    d->pathHashes.push_back(std::hash<std::string>()(item.filePath));
    return true;
}

bool TevCacheClearStore::save()
{
    if (!d->db)
        return false;
    if (!d->inTransaction)
        return true;
    d->inTransaction = false;
    return d->exec("COMMIT");
}

std::vector<TevCacheClearItem> TevCacheClearStore::fetchItemsSortedByAccessTime()
{
    save();
    // Least recently accessed files come first; equal access times fall back to modification time,
    // then insertion order.
    return d->fetch("SELECT filePath, fileSize, accessTime, modificationTime FROM CacheClearItem "
                    "ORDER BY accessTime ASC, modificationTime ASC, id ASC");
}

std::vector<TevCacheClearItem> TevCacheClearStore::fetchItemsSortedByPath()
{
    save();
    return d->fetch("SELECT filePath, fileSize, accessTime, modificationTime FROM CacheClearItem "
                    "ORDER BY filePath ASC, id ASC");
}

std::size_t TevCacheClearStore::removeDuplicatedItems(const std::function<bool()>& cancelled)
{
    if (!d->db || (cancelled && cancelled()))
        return 0;
    save();
    if (!d->maybeDuplicates())
        return 0;
    // One statement keeps the first row of every path; a cancel interrupts it.
    if (cancelled)
        sqlite3_progress_handler(
            d->db, 1000, [](void* c) { return (*static_cast<const std::function<bool()>*>(c))() ? 1 : 0; },
            const_cast<std::function<bool()>*>(&cancelled));
    // Paths a, b, a with ids 1, 2, 3 keep ids 1 and 2, and the method returns 1.
    const bool ok = d->exec("DELETE FROM CacheClearItem WHERE id NOT IN "
                            "(SELECT MIN(id) FROM CacheClearItem GROUP BY filePath)");
    // The handler points at the caller's function object, so it must be gone before this method
    // returns.
    sqlite3_progress_handler(d->db, 0, nullptr, nullptr);
    if (!ok)
        return 0;
    // std::unique removes only neighbouring repeats; it works here because maybeDuplicates() left
    // the list sorted.
    d->pathHashes.erase(std::unique(d->pathHashes.begin(), d->pathHashes.end()), d->pathHashes.end());
    return std::size_t(sqlite3_changes(d->db));
}

std::vector<TevCacheClearItem> TevCacheClearStore::fetchAllItems()
{
    save();
    return d->fetch("SELECT filePath, fileSize, accessTime, modificationTime FROM CacheClearItem ORDER BY id");
}

std::int64_t TevCacheClearStore::sumFileSize()
{
    save();
    sqlite3_stmt* st = nullptr;
    std::int64_t total = 0;
    // SUM over no rows is NULL, which COALESCE turns into 0.
    if (d->db && sqlite3_prepare_v2(d->db, "SELECT COALESCE(SUM(fileSize), 0) FROM CacheClearItem", -1, &st, nullptr)
            == SQLITE_OK
        && sqlite3_step(st) == SQLITE_ROW)
        total = sqlite3_column_int64(st, 0);
    // Finalizing a null statement does nothing, so this also covers a failed prepare.
    sqlite3_finalize(st);
    return total;
}

std::size_t TevCacheClearStore::count()
{
    save();
    sqlite3_stmt* st = nullptr;
    std::size_t n = 0;
    if (d->db && sqlite3_prepare_v2(d->db, "SELECT COUNT(*) FROM CacheClearItem", -1, &st, nullptr) == SQLITE_OK
        && sqlite3_step(st) == SQLITE_ROW)
        n = std::size_t(sqlite3_column_int64(st, 0));
    sqlite3_finalize(st);
    return n;
}
