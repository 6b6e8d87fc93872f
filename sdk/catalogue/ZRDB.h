// ZRDB: the catalogue object of the application: where the catalogue and its
// caches live, and the cache of folder contents.
//
// initWithParentDirectory takes the folder that holds the catalogue folder
// ("…/TEVARNE"); the catalogue folder (root path) is "TEVARNE Lumio 3" inside
// it and the large-thumbnail cache "LargeThumbnails" inside the root. The last
// object made becomes sharedDB. The folder-contents cache keeps, per folder, the
// list of entries a folder view read last; it lives in the catalogue and needs
// the library to be open (TevDatabase::initializeLibrary on the root path).
// The folder data store keeps the per-file records of browsed folders.
#pragma once

#include "sdk/catalogue/ZRDBFolderDataStore.h"

#include "platform/Object.h"
#include "platform/Value.h"

#include <memory>
#include <optional>
#include <string>

class ZRDB : public pf::Object {
public:
    static constexpr const char* kRootFolderName = "TEVARNE Lumio 3";
    static constexpr const char* kLargeThumbFolderName = "LargeThumbnails";

    static std::shared_ptr<ZRDB> initWithParentDirectory(const std::string& parentDirectory);
    // The catalogue folder itself as the root path, whatever its name (a moved catalogue).
    static std::shared_ptr<ZRDB> initWithRootDirectory(const std::string& rootDirectory);
    static std::shared_ptr<ZRDB> sharedDB();

    std::string className() const override { return "ZRDB"; }

    const std::string& getParentDirectory() const { return parent_; }
    const std::string& getRootPath() const { return root_; }
    std::string getLargeThumbParentDirectory() const;
    // The large (and middle) thumbnail cache file of a source file: the cache folder,
    // the source's absolute path below it, and "jpg" appended as an extension
    // ("/a/b.JPG" -> "<cache>/a/b.JPG.jpg"). Empty for a path that is not absolute
    // or has "." or ".." components, so that a cache path never leaves the folder.
    std::string getLargeThumbPathByOriginalFullpath(const std::string& sourcePath) const;
    // The same rule beneath a given cache folder (empty folder: empty answer).
    static std::string largeThumbPathInFolder(const std::string& cacheFolder, const std::string& sourcePath);

    // Folder contents: the cached entries of a folder (nullopt when none is cached).
    bool setDirContents_forPath(const pf::Array& entries, const std::string& folderPath);
    std::optional<pf::Array> dirContentsForPath(const std::string& folderPath) const;
    // Drops the cache entry of the folder that holds the file (and of the file, when it is a folder).
    void removeFolderCacheOfFile(const std::string& path);
    void clearDirContentsCache();
    // Drops the cache entries of the folder and of every folder below it (an unmounted volume).
    void clearDirContentsCacheForDirectory(const std::string& folderPath);
    // Drops the cache entry of the folder itself only.
    void removeDirContentsForPath(const std::string& folderPath);

    // The store of folder databases below the root path, made with this object.
    const std::shared_ptr<ZRDBFolderDataStore>& folderDBSharedDataStore() const { return folderStore_; }

private:
    ZRDB(std::string parent, std::string root)
        : parent_(std::move(parent)), root_(std::move(root)), folderStore_(std::make_shared<ZRDBFolderDataStore>(root_))
    {
    }
    std::string parent_;
    std::string root_;
    std::shared_ptr<ZRDBFolderDataStore> folderStore_;
};
