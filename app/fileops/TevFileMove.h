// TevFileMove: the browse window's moves into a folder the user chose: files with
// their RAW+JPEG partners, or one folder with everything in it.
//
// Every move is TevFileTransfer's verified one (across file systems: copy, compare,
// then remove the source) under a free name in the folder; the catalogue's records
// follow. Before anything moves, what has to be copied onto the folder's file system
// is summed (a folder with everything in it, links not followed; a picture with its
// sound memo) and compared with the space free there; a move within one file system
// needs none.
#pragma once

#include "app/fileops/TevFileReport.h"
#include "platform/Result.h"

#include <cstdint>
#include <string>
#include <vector>

struct TevFileMoveItem {
    std::string path;
    std::string partner; // the other file of a RAW+JPEG pair; empty when none
};

class TevFileMove {
public:
    // The bytes moving the paths into folder takes there.
    static std::uint64_t bytesNeededInFolder(const std::vector<std::string>& paths, const std::string& folder);
    // "IDGM_NOT_ENOUGH_DISKSPACE" when the folder's file system has less room than the
    // move takes; empty when it fits.
    static std::string spaceRefusal(const std::vector<std::string>& paths, const std::string& folder);

    // Each item into folder, its partner first. A file whose move fails keeps its place,
    // and a partner that went before it comes back. A row an item: done with the
    // file's new path, or failed with the reason. Nothing moves when the space check
    // refuses (every row failed with its reason).
    static TevFileReport moveFiles(const std::vector<TevFileMoveItem>& items, const std::string& folder);

    // A folder into folder under a free name; answers its new path. Refused when the
    // folder is already there, when the folder would go into or below itself
    // ("IDGM_FAILED_TO_MOVE_FILE"), and when the space check refuses.
    static pf::Result<std::string> moveFolderInto(const std::string& source, const std::string& folder);
};
