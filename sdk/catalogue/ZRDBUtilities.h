// ZRDBUtilities: catalogue chores around browsed folders: the folder record of a
// folder's files, the folder-contents cache and custom-sort files of a folder, and
// whether a file has a record in its folder database.
//
// A folder record is a dictionary {"folderPath": the folder, "items": one
// dictionary per visible regular file, in name order: "filePath", "fileName",
// "fileSize" and "modificationDate", plus "exif" when a record builder is given}.
// With registFlag the items are stored in the folder's database (folder data
// store of the shared ZRDB) and the database is saved; with createLargeThumb the
// large-thumbnail maker is asked for every file. The builder and the maker are
// passed in by the application, which owns those rules; without them those parts
// are left out. Needs ZRDB::sharedDB for the folder database and the cache.
#pragma once

#include "platform/Value.h"

#include <functional>
#include <string>

class ZRDBUtilities {
public:
    using FileRecordBuilder = std::function<pf::Value(const std::string& filePath)>;
    using LargeThumbMaker = std::function<void(const std::string& filePath)>;

    static pf::Value createFolderDataBaseDictionaryAtPath_createLargeThumb_registFlag(
        const std::string& folderPath, bool createLargeThumb, bool registFlag, const FileRecordBuilder& builder = {},
        const LargeThumbMaker& maker = {});
    // Drops the cached contents of one folder.
    static void clearDirContentsCacheForDirectory(const std::string& folderPath);
    // The file holding a folder's custom sort order, beside its folder database; empty
    // for a path that is not a clean absolute path.
    static std::string getCustomSortInfoPathForDirectory(const std::string& folderPath);
    // Whether the folder database of the file's folder holds a record for the file.
    static bool isFileInSimpleDB(const std::string& filePath);
};
