/*
 * Passes the utility dialogs' rename, delete and shooting date requests straight to TevFileWork;
 * deletion alone reshapes the answer, sorting its rows into the lists of the dialogs' result type.
 */
#include "app/browse/ZRBrowseFileWork.h"

#include "app/fileops/TevFileWork.h"

std::string ZRBrowseFileWork::renameRefusal(const std::string& folder, const std::string& newName, const std::string& ownPath) {
    return TevFileWork::renameRefusal(folder, newName, ownPath);
}

pf::Result<std::string> ZRBrowseFileWork::renameFile(const std::string& path, const std::string& newName) {
    return TevFileWork::renameFile(path, newName);
}

pf::Result<std::vector<std::string>> ZRBrowseFileWork::renameFiles(const std::vector<std::string>& paths,
                                                                   const std::vector<std::string>& names) {
    return TevFileWork::renameFiles(paths, names);
}

// Done and skipped rows count as deleted, failed rows as errors. With one row of each,
// deletedFiles gets two paths, errFiles gets one and hasMissLinkFile is set.
// deletedFromStorageFiles takes the done row alone, and only when fromStorage is true.
ZRUtilitiesDeleteResult ZRBrowseFileWork::deleteFiles(const std::vector<std::string>& paths, bool fromStorage) {
    ZRUtilitiesDeleteResult result;
    for (const auto& row : TevFileWork::deleteFiles(paths, fromStorage).rows) {
        switch (row.outcome) {
        case TevFileOutcome::Done:
            result.deletedFiles.push_back(row.path);
            if (fromStorage) result.deletedFromStorageFiles.push_back(row.path);
            break;
        case TevFileOutcome::Skipped:
            // Not there to trash: it left the catalogue all the same.
            result.hasMissLinkFile = true;
            result.deletedFiles.push_back(row.path);
            break;
        case TevFileOutcome::Failed: result.errFiles.push_back(row.path); break;
        }
    }
    return result;
}

pf::Status ZRBrowseFileWork::writeShootingDate(const std::string& path, const ZRExifDateTime& date) {
    return TevFileWork::writeShootingDate(path, date);
}
