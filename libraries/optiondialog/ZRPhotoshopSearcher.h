// ZRPhotoshopSearcher: the photo editors installed on this system.
//
// searchPhotoshop reads the desktop entries of the XDG data folders
// ($XDG_DATA_HOME, then $XDG_DATA_DIRS; "applications/*.desktop") and answers,
// in that order and by file name within a folder, one dictionary per
// application that is a raster-graphics editor opening images: "name" (its
// Name) and "path" (the program its Exec line runs, found on PATH when not
// absolute). An entry whose program is missing, hidden or not an application is
// left out; an entry of the same file name in an earlier folder hides later ones.
#pragma once

#include "platform/Value.h"

class ZRPhotoshopSearcher {
public:
    static pf::Array searchPhotoshop();
};
