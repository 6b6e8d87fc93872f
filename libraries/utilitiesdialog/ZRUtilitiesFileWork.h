// ZRUtilitiesFileWork: what the file dialogs of the utilities do to files and the
// catalogue when the user confirms them: rename one or several files, delete files,
// write shooting dates. The work lives above the dialogs; whoever opens a dialog gives
// it the work (ZRUtilitiesSetFileWork), and a dialog without it does nothing.
#pragma once

#include "platform/Result.h"
#include "sdk/imaging/ZRExifInfo.h"

#include <memory>
#include <string>
#include <vector>

struct ZRUtilitiesDeleteResult {
    std::vector<std::string> deletedFiles;            // gone from the catalogue or the folder
    std::vector<std::string> deletedFromStorageFiles; // moved to the trash
    std::vector<std::string> errFiles;                // could not be moved to the trash
    bool hasMissLinkFile = false;                     // a file to trash was not there
};

class ZRUtilitiesFileWork {
public:
    virtual ~ZRUtilitiesFileWork() = default;
    // Empty when the name may be given to a file of the folder, else the message ID.
    virtual std::string renameRefusal(const std::string& folder, const std::string& newName, const std::string& ownPath) = 0;
    // Renames a file in its folder; answers the new path (a refusal as its message ID).
    virtual pf::Result<std::string> renameFile(const std::string& path, const std::string& newName) = 0;
    // Renames paths[i] to names[i], all or none; answers the new paths in the same order.
    virtual pf::Result<std::vector<std::string>> renameFiles(const std::vector<std::string>& paths,
                                                             const std::vector<std::string>& names) = 0;
    // fromStorage: the files go to the trash; otherwise only their catalogue records go.
    virtual ZRUtilitiesDeleteResult deleteFiles(const std::vector<std::string>& paths, bool fromStorage) = 0;
    // The date into the file and its catalogue record.
    virtual pf::Status writeShootingDate(const std::string& path, const ZRExifDateTime& date) = 0;
};
