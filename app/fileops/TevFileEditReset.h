// TevFileEditReset: a file's editing undone: its record forgets the edit, its
// catalogue thumbnail is made anew from the unedited file, its cached pictures go,
// and its edited copy goes to the Trash.
//
// Only an edit-cache entry that lies inside the catalogue's edit-cache folder goes to
// the Trash: never the file itself, and an entry that is a link goes as the link,
// never the picture it points to. A file whose unedited picture
// cannot be read keeps its catalogue thumbnail; its edit is forgotten all the same.
#pragma once

#include "app/fileops/TevFileReport.h"

#include <cstdint>
#include <string>
#include <vector>

struct TevFileEditResetItem {
    std::string path;
    std::string editCopy; // the edited copy the thumbnail shows; empty when none
};

struct TevFileEditResetResult {
    TevFileReport report; // a row a file: done (newPath the file), or failed
    std::vector<std::uint64_t> fileIDs; // the file's catalogue ID by row (0: none)
    std::vector<std::string> trashed;   // edited copies that went to the Trash
};

class TevFileEditReset {
public:
    // The catalogue thumbnail's size (long side 160, as 160 by 120).
    static constexpr double kThumbWidth = 160, kThumbHeight = 120;
    static TevFileEditResetResult resetEditing(const std::vector<TevFileEditResetItem>& items);
    // The entry lies inside the edit-cache folder (its folder's real path) and is not the file.
    static bool isEditCacheCopy(const std::string& copy, const std::string& file);
};
