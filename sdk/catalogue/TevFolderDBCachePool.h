// TevFolderDBCachePool: the folder databases one file operation touches.
//
// A copy or move that lands files in folders makes the folders' cached records
// and listings stale. The pool loads each folder database once for the whole
// operation (cacheDataWithFile), drops the records of the files it is told of
// together with the cached listing of their folder (invalidateCacheForFile), and
// writes the changed folder databases when it is cleared (clearPool, also done
// when the pool goes away). Without a store (no catalogue open) it does nothing.
#pragma once

#include "sdk/catalogue/ZRDBFolderDataStore.h"

#include "platform/Object.h"

#include <map>
#include <memory>
#include <string>

class TevFolderDBCachePool : public pf::Object {
public:
    // The catalogue's own store (ZRDB::sharedDB) when none is given.
    explicit TevFolderDBCachePool(std::shared_ptr<ZRDBFolderDataStore> store = nullptr);
    ~TevFolderDBCachePool() override;
    std::string className() const override { return "TevFolderDBCachePool"; }

    // The shared data of the folder database of the file's folder; null when that
    // folder has none.
    std::shared_ptr<ZRDBFolderSharedData> cacheDataWithFile(const std::string& path);
    // Forgets the file's record and the cached listing of its folder.
    void invalidateCacheForFile(const std::string& path);
    // Writes the changed folder databases and empties the pool; false when one
    // could not be written.
    bool clearPool();

private:
    std::shared_ptr<ZRDBFolderDataStore> store_;
    std::map<std::string, std::shared_ptr<ZRDBFolderSharedData>> pool_; // by folder database path
};
