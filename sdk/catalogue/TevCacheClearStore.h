// TevCacheClearStore: the cache scratch table "CacheClear", one row
// ("CacheClearItem") per cache file with its path, size in bytes and the whole
// seconds since 1970 of its last access and last modification.
//
// The table lives in an in-memory SQLite database owned by the object and is
// gone with it. Inserts gather in one transaction until save(). The object is
// used by one thread (the one that made it). Failures of the store answer false
// or empty results; nothing is thrown.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct TevCacheClearItem {
    std::string filePath;
    std::int64_t fileSize = 0;
    std::int64_t accessTime = 0;
    std::int64_t modificationTime = 0;
};

class TevCacheClearStore {
public:
    static constexpr const char* kModelName = "CacheClear";
    static constexpr const char* kEntityName = "CacheClearItem";

    TevCacheClearStore();
    ~TevCacheClearStore();
    TevCacheClearStore(const TevCacheClearStore&) = delete;
    TevCacheClearStore& operator=(const TevCacheClearStore&) = delete;

    bool insertItem(const TevCacheClearItem& item);
    // Makes the pending inserts and deletions part of the table.
    bool save();
    // Least recently accessed first; among equal access times the older modification first.
    std::vector<TevCacheClearItem> fetchItemsSortedByAccessTime();
    std::vector<TevCacheClearItem> fetchItemsSortedByPath();
    // In the order they were inserted.
    std::vector<TevCacheClearItem> fetchAllItems();
    // Keeps the first row of every path and deletes the others; a cancelled answer
    // true stops it (the table is then as before). Answers the rows deleted.
    std::size_t removeDuplicatedItems(const std::function<bool()>& cancelled = {});
    std::int64_t sumFileSize();

    // Test accessors: called only by tests.
    bool isOpen() const;
    std::size_t count();

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
