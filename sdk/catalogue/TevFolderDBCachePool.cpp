/*
 * Keeps folder data in a map keyed by database path, so files of one folder share one loaded
 * object. Invalidating a file goes through the same lookup and may therefore load its folder's
 * data first.
 */
#include "sdk/catalogue/TevFolderDBCachePool.h"

#include "sdk/catalogue/TevDatabase.h"
#include "sdk/catalogue/ZRDB.h"

#include "platform/FileManager.h"

TevFolderDBCachePool::TevFolderDBCachePool(std::shared_ptr<ZRDBFolderDataStore> store) : store_(std::move(store)) {
    if (!store_)
        if (auto db = ZRDB::sharedDB()) store_ = db->folderDBSharedDataStore();
}

// The result of the save is lost here; a caller that must know of a failure calls clearPool itself
// beforehand.
TevFolderDBCachePool::~TevFolderDBCachePool() { clearPool(); }

std::shared_ptr<ZRDBFolderSharedData> TevFolderDBCachePool::cacheDataWithFile(const std::string& path) {
    if (!store_) return nullptr;
    const std::string dbPath = store_->getFolderDBPath(pf::FileManager::stringByDeletingLastPathComponent(path));
    if (dbPath.empty()) return nullptr;
    if (auto it = pool_.find(dbPath); it != pool_.end()) return it->second;
    auto data = store_->sharedDataForDBFile_createIfNotFound(dbPath, false);
    // A null result is not pooled, so the store is asked again next time.
    if (data) pool_.emplace(dbPath, data);
    return data;
}

void TevFolderDBCachePool::invalidateCacheForFile(const std::string& path) {
    if (path.empty()) return;
    if (auto data = cacheDataWithFile(path)) data->removeCacheForFile(path);
    if (TevDatabase::isLibraryInitialized())
        if (auto db = ZRDB::sharedDB()) db->removeFolderCacheOfFile(path);
}

bool TevFolderDBCachePool::clearPool() {
    if (pool_.empty()) return true;
    // Saving comes before the pool lets go of its data. The pool is emptied even when the save
    // fails.
    const bool saved = !store_ || store_->saveIfChanged();
    pool_.clear();
    return saved;
}
