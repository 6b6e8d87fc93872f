#include "sdk/catalogue/TevCacheClearStore.h"

#include <sqlite3.h>

struct TevCacheClearStore::Impl {
    sqlite3* db = nullptr;
    bool inTransaction = false;
    sqlite3_stmt* insert = nullptr;

    bool exec(const char* sql) { return db && sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }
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
        if (!db || sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK)
            return out;
        while (sqlite3_step(st) == SQLITE_ROW) {
            TevCacheClearItem item;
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
    if (sqlite3_open_v2(":memory:", &d->db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK) {
        sqlite3_close(d->db);
        d->db = nullptr;
        return;
    }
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
    sqlite3_reset(d->insert);
    sqlite3_bind_text(d->insert, 1, item.filePath.data(), int(item.filePath.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int64(d->insert, 2, item.fileSize);
    sqlite3_bind_int64(d->insert, 3, item.accessTime);
    sqlite3_bind_int64(d->insert, 4, item.modificationTime);
    return sqlite3_step(d->insert) == SQLITE_DONE;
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
    if (!d->db)
        return 0;
    save();
    sqlite3_stmt* st = nullptr;
    sqlite3_stmt* del = nullptr;
    if (sqlite3_prepare_v2(d->db, "SELECT id, filePath FROM CacheClearItem ORDER BY filePath ASC, id ASC", -1, &st,
                           nullptr)
            != SQLITE_OK
        || sqlite3_prepare_v2(d->db, "DELETE FROM CacheClearItem WHERE id = ?1", -1, &del, nullptr) != SQLITE_OK) {
        sqlite3_finalize(st);
        sqlite3_finalize(del);
        return 0;
    }
    // The rows to drop are gathered first: the table is not changed under a running query.
    std::vector<sqlite3_int64> drop;
    bool havePrevious = false;
    std::string previous;
    while (sqlite3_step(st) == SQLITE_ROW) {
        if (cancelled && cancelled())
            break;
        const unsigned char* t = sqlite3_column_text(st, 1);
        std::string path = t ? reinterpret_cast<const char*>(t) : "";
        if (havePrevious && path == previous)
            drop.push_back(sqlite3_column_int64(st, 0));
        else {
            previous = std::move(path);
            havePrevious = true;
        }
    }
    sqlite3_finalize(st);
    d->begin();
    std::size_t removed = 0;
    for (auto id : drop) {
        sqlite3_reset(del);
        sqlite3_bind_int64(del, 1, id);
        if (sqlite3_step(del) == SQLITE_DONE)
            ++removed;
    }
    sqlite3_finalize(del);
    save();
    return removed;
}

std::int64_t TevCacheClearStore::sumFileSize()
{
    save();
    sqlite3_stmt* st = nullptr;
    std::int64_t total = 0;
    if (d->db && sqlite3_prepare_v2(d->db, "SELECT COALESCE(SUM(fileSize), 0) FROM CacheClearItem", -1, &st, nullptr)
            == SQLITE_OK
        && sqlite3_step(st) == SQLITE_ROW)
        total = sqlite3_column_int64(st, 0);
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
