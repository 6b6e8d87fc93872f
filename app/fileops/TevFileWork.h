// TevFileWork: renaming, deleting and re-dating files with their catalogue records.
//
// Renames stay inside the file's folder: a name with "/", the names "." and "..",
// an empty name and a name that is taken are refused (the reason a message ID), and
// the rename itself never replaces a file that appears meanwhile. The catalogue's
// record (with its groups and albums), the colour mark and the edit copy follow a
// renamed file. Several renames are checked as a whole before any is made, and a
// failure part way moves the files already renamed back.
//
// A deletion moves files to the Trash (or only forgets them in the catalogue); a
// deleted file's record, edit copy and colour mark go. A shooting date is written into
// the file (Exif DateTimeOriginal, and DateTimeDigitized when the file has it) and
// into its record. A folder's custom order file follows the folder's files when they
// go to another folder.
#pragma once

#include "app/fileops/TevFileReport.h"
#include "platform/Result.h"
#include "sdk/imaging/ZRExifInfo.h"

#include <string>
#include <utility>
#include <vector>

class TevFileWork {
public:
    // Empty when the name may be given to a file of the folder, else the message ID.
    static std::string renameRefusal(const std::string& folder, const std::string& newName,
                                     const std::string& ownPath = {});
    // Renames a file in its folder; answers the new path.
    static pf::Result<std::string> renameFile(const std::string& path, const std::string& newName);
    // Renames paths[i] to names[i]; answers the new paths in the same order. Nothing is
    // renamed when any name is refused or two files would take one name.
    static pf::Result<std::vector<std::string>> renameFiles(const std::vector<std::string>& paths,
                                                            const std::vector<std::string>& names);

    // fromStorage: the files go to the Trash, and out of the catalogue; otherwise they
    // only leave the catalogue. A row a file: done, skipped ("IDGM_KV2_LINKED_FILE_MISSING":
    // a file to trash that was not there, forgotten all the same) or failed.
    static TevFileReport deleteFiles(const std::vector<std::string>& paths, bool fromStorage);
    // The partners of RAW+JPEG pairs (file, partner) follow their files to the Trash: each
    // only when its file was deleted and is gone; a partner's record, edit copy and mark go
    // too. A row a partner that went (done) or could not go (failed).
    static TevFileReport deletePartners(const std::vector<std::pair<std::string, std::string>>& pairs,
                                        const std::vector<std::string>& deleted);
    // Drops a file's catalogue record, edit copy and colour mark (the file stays).
    static void forgetFile(const std::string& path);

    static pf::Status writeShootingDate(const std::string& path, const ZRExifDateTime& date);

    // A folder's own order of file names (the custom sort), written as a binary property list.
    static pf::Status writeCustomOrder(const std::string& file, const std::vector<std::string>& names);
    // Takes a folder's order file along to the order file of another folder, moved or copied.
    // No (nothing taken) when there is none to take or the destination keeps one already,
    // which is never replaced.
    static pf::Result<bool> takeCustomOrderAlong(const std::string& fromFile, const std::string& toFile, bool move);
};
