// The file work behind the utility dialogs: renaming one or several files,
// deleting files to the trash and out of the catalogue, writing shooting dates.
//
// Renames stay inside the file's folder: a name with "/", the names "." and "..",
// an empty name and a name that is taken are refused, and the move itself never
// replaces a file that appears meanwhile. The catalogue's record (with its groups
// and albums), the colour mark and the edit copy follow a renamed file; a deleted
// file's record and colour mark go. Several renames are checked as a whole before
// any is made, and a failure part way moves the files already renamed back.
#pragma once

#include "platform/Result.h"
#include "sdk/imaging/ZRExifInfo.h"

#include <string>
#include <vector>

// Empty when the name may be given to a file of the folder, else the message ID.
std::string ZRUtilitiesRenameRefusal(const std::string& folder, const std::string& newName,
                                     const std::string& ownPath = {});

// Renames a file in its folder; answers the new path.
pf::Result<std::string> ZRUtilitiesRenameFile(const std::string& path, const std::string& newName);

// The names of several files from a pattern: base, then the number (zero padded to
// digits), then the file's own extension.
struct ZRUtilitiesRenamePattern {
    std::string baseName;
    long startNumber = 1;
    int digits = 3;
};
std::vector<std::string> ZRUtilitiesPatternNames(const std::vector<std::string>& paths,
                                                 const ZRUtilitiesRenamePattern& pattern);

// Renames paths[i] to names[i]; answers the new paths in the same order. Nothing is
// renamed when any name is refused or two files would take one name.
pf::Result<std::vector<std::string>> ZRUtilitiesRenameFiles(const std::vector<std::string>& paths,
                                                            const std::vector<std::string>& names);

// Files ordered for numbering by a sort kind (1000 to 1008: name, shooting date,
// format, update date, each ascending or descending; 1008 keeps the given order).
std::vector<std::string> ZRUtilitiesSortPaths(const std::vector<std::string>& paths, int sortType);

struct ZRUtilitiesDeleteResult {
    std::vector<std::string> deletedFiles;            // gone from the catalogue or the folder
    std::vector<std::string> deletedFromStorageFiles; // moved to the trash
    std::vector<std::string> errFiles;                // could not be moved to the trash
    bool hasMissLinkFile = false;                     // a file to trash was not there
};
// fromStorage: the files go to the trash; otherwise only their catalogue records go.
ZRUtilitiesDeleteResult ZRUtilitiesDeleteFiles(const std::vector<std::string>& paths, bool fromStorage);
// Drops a file's catalogue record, edit copy and colour mark (the file stays).
void ZRUtilitiesForgetFile(const std::string& path);

// Writes the shooting date into the file (Exif DateTimeOriginal, and DateTimeDigitized
// when the file has it) and its catalogue record.
pf::Status ZRUtilitiesWriteShootingDate(const std::string& path, const ZRExifDateTime& date);
// The date moved by seconds (calendar arithmetic on the wall-clock fields).
ZRExifDateTime ZRUtilitiesShiftDate(const ZRExifDateTime& date, long long seconds);
