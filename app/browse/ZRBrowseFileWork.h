// ZRBrowseFileWork: the file work the browse window gives the utility dialogs it
// opens (rename, delete, shooting dates): TevFileWork of app/fileops.
#pragma once

#include "libraries/utilitiesdialog/ZRUtilitiesFileWork.h"

class ZRBrowseFileWork : public ZRUtilitiesFileWork {
public:
    std::string renameRefusal(const std::string& folder, const std::string& newName, const std::string& ownPath) override;
    pf::Result<std::string> renameFile(const std::string& path, const std::string& newName) override;
    pf::Result<std::vector<std::string>> renameFiles(const std::vector<std::string>& paths,
                                                     const std::vector<std::string>& names) override;
    ZRUtilitiesDeleteResult deleteFiles(const std::vector<std::string>& paths, bool fromStorage) override;
    pf::Status writeShootingDate(const std::string& path, const ZRExifDateTime& date) override;
};
