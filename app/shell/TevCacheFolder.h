// TevCacheFolder: the rules for the folders of derived files the catalogue keeps
// beside its database (the edit cache "Photos", the large thumbnails), and for
// telling a missing file from one on a volume that is simply not mounted.
//
// A cache folder counts only when it is a real folder (not a link). Its files are
// the regular files below it; links are neither followed nor listed, so nothing a
// link points at is ever counted or deleted. A file is deleted only when it is a
// regular file (not a link) whose real folder lies inside the real cache folder.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct TevCacheFileEntry {
    std::string path;
    std::int64_t size = 0;
    std::int64_t accessTime = 0;       // whole seconds since 1970
    std::int64_t modificationTime = 0; // whole seconds since 1970
};

class TevCacheFolder {
public:
    // The edit cache: "Photos" of the open catalogue's folder, else of the folder the
    // defaults key "TevUDDBDirectory" names (tilde expanded); empty without either.
    static std::string editCacheFolderOfCatalogue();
    // Calls visit for every regular file below root, deeply; visit answers false to
    // stop. Answers false when root is not a real folder or the walk was stopped.
    static bool enumerateFiles(const std::string& root, const std::function<bool(const TevCacheFileEntry&)>& visit);
    // Whether path may be deleted as a file of one of the cache folders.
    static bool isRemovableCacheFile(const std::string& path, const std::vector<std::string>& roots);
    // Deletes path when it may be deleted; YES when it is gone.
    static bool removeCacheFile(const std::string& path, const std::vector<std::string>& roots);
    // Removes a cache folder with everything in it (links inside are removed as
    // links); nothing when it is not a real folder. YES when it is gone.
    static bool removeCacheFolder(const std::string& root);

    // YES when nothing is at path and it is not on a volume that is merely
    // unmounted: a path below one of the volume roots ("/media", "/run/media",
    // "/mnt") whose nearest existing folder is still on the file system that holds
    // the roots names a card or disk that is not plugged in.
    static bool isMissingFile(const std::string& path);
    static std::vector<std::string> volumeRoots();

    // Test accessors: called only by tests.
    static void setVolumeRoots(std::vector<std::string> roots);
};
