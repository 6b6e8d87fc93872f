// ZRDBFolderDataStore: the cache of per-file records of browsed folders.
//
// Each folder has a folder database file (getFolderDBPath) below the
// catalogue's "FolderDB" folder, mirroring the folder's absolute path. Its
// contents are held in memory as shared data (ZRDBFolderSharedData): one record
// (a dictionary) per file name, kept with the size and modification time the
// file had when its record was stored. saveIfChanged writes every changed
// folder database atomically; clearSharedData forgets what is in memory;
// upgradeCache drops the records of files that are gone or have changed since.
// A folder database that cannot be read is taken as empty: it holds derived
// data only and is rewritten on the next save. Safe to use from any thread.
#pragma once

#include "platform/Result.h"
#include "platform/Value.h"

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

class ZRDBFolderSharedData : public pf::Object {
public:
    // storeFolder: the folder of the store, which the file is written and read beneath
    // (never through a link); empty: the file's own folder.
    explicit ZRDBFolderSharedData(std::string dbPath, std::string storeFolder = {})
        : dbPath_(std::move(dbPath)), storeFolder_(std::move(storeFolder))
    {
    }
    std::string className() const override { return "ZRDBFolderSharedData"; }

    const std::string& dbPath() const { return dbPath_; }
    // The record of a file (given by its full path or its name in the folder).
    std::optional<pf::Value> cacheForFile(const std::string& path) const;
    // Stores a record (a dictionary) for an existing file; false otherwise.
    bool setCache_forFile(const pf::Value& record, const std::string& path);
    void removeCacheForFile(const std::string& path);

    // Test accessors: called only by tests.
    bool isChanged() const;
    std::size_t count() const;

private:
    friend class ZRDBFolderDataStore;
    struct Entry {
        pf::Value record;
        std::int64_t size = -1;
        std::int64_t modified = 0; // nanoseconds since the epoch
    };
    bool load();
    pf::Status save();
    std::size_t dropStale(const std::string& folder);

    std::string dbPath_;
    std::string storeFolder_;
    mutable std::mutex mutex_;
    std::map<std::string, Entry> entries_;
    bool changed_ = false;
};

class ZRDBFolderDataStore : public pf::Object {
public:
    static constexpr const char* kFolderDBFolderName = "FolderDB";
    static constexpr const char* kFolderDBFileName = "FolderData.plist";

    explicit ZRDBFolderDataStore(std::string rootPath) : root_(std::move(rootPath)) {}
    std::string className() const override { return "ZRDBFolderDataStore"; }

    // The folder database file of a folder; empty for a path that is not absolute
    // or has "." or ".." components.
    std::string getFolderDBPath(const std::string& folderPath) const;
    // The shared data of a folder database file: loaded from the file when there is
    // one, made empty when createIfNotFound is YES, otherwise null.
    std::shared_ptr<ZRDBFolderSharedData> sharedDataForDBFile_createIfNotFound(const std::string& dbPath,
                                                                              bool createIfNotFound);
    // Writes the changed folder databases; false when one could not be written.
    bool saveIfChanged();
    void clearSharedData();
    // Drops the records of files that are gone or changed; answers how many.
    std::size_t upgradeCache();

private:
    std::string root_;
    std::mutex mutex_;
    std::map<std::string, std::shared_ptr<ZRDBFolderSharedData>> shared_;
    std::map<std::string, std::string> folderOfDB_;
};
