// TevFileFlags: the favourite and upload flags of files.
//
// The favourite flag lives in the file's catalogue record and in the favourite
// virtual folder; setting it changes both or neither. The upload flag lives in the
// file's own metadata, in that of its edited copy and in the record; clearing it
// writes the copy first, then the file, and only then the record, so a file whose
// flag cannot be written keeps it everywhere.
#pragma once

#include "app/fileops/TevFileReport.h"
#include "platform/Result.h"

#include <string>
#include <vector>

struct TevFileFlagItem {
    std::string path;
    std::string editCopy; // the edited copy shown in its place; empty or the file itself when none
};

class TevFileFlags {
public:
    // The records of the files (those that have one) and the favourite folder, in one
    // write; on failure neither changed.
    static pf::Status setFavorite(const std::vector<std::string>& paths, bool favorite);

    // Upload flag 0 in each file (and its edited copy when that is another file), its
    // record and the folder caches of both. A row a file: done, or failed
    // ("IDGM_FAILED_TO_WRITE_UPLOAD_FLAG") with the flag left as it was.
    static TevFileReport turnOffUploadFlag(const std::vector<TevFileFlagItem>& items);
    // The file's record or its metadata carries the upload flag.
    static bool hasUploadFlag(const std::string& path);
};
