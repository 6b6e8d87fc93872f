// TevAppSearch: finds installed photo applications.
//
// An installation is a desktop entry (a ".desktop" file in an "applications"
// folder of $XDG_DATA_HOME or $XDG_DATA_DIRS) whose Name is the product's name.
// Each search answers the entries found, in folder order; empty when none.
#pragma once

#include "platform/Result.h"

#include <string>
#include <sys/types.h>
#include <vector>

class TevAppSearch {
public:
    static std::vector<std::string> searchKA2();       // TEVARNE Atrel 2
    static std::vector<std::string> searchKL2();       // TEVARNE Lumio 2
    static std::vector<std::string> searchKV2();       // TEVARNE Vistra 2
    // A photo editor: an application of the RasterGraphics category that opens images and
    // whose program is there; hidden entries are left out.
    struct PhotoEditor {
        std::string entry, name, program;
    };
    // The photo editors, first folder first and by file name within a folder; an entry of
    // an earlier folder hides a later one of the same file name.
    static std::vector<PhotoEditor> searchPhotoEditors();
    static std::vector<std::string> searchPhotoShop(); // the photo editors' entries
    // The entries whose Name is `name` (or starts with it when prefix is set).
    static std::vector<std::string> searchApplicationNamed(const std::string& name, bool prefix = false);
    static std::vector<std::string> searchAGPSUtility(); // TEVARNE GPS Assist
    // The entry whose file is "<id>.desktop", first folder first; empty when none.
    static std::string entryWithID(const std::string& desktopID);
    // The entry's Exec as an argument vector: quoting undone, field codes dropped; empty
    // when it has none. The program is the first element, found on PATH when it has no slash.
    static std::vector<std::string> execArgumentsOfEntry(const std::string& entryPath);
    // Starts the entry's program from its argument vector.
    static pf::Result<pid_t> launchEntry(const std::string& entryPath);
    // The "applications" folders of $XDG_DATA_HOME and $XDG_DATA_DIRS, in search order.
    static std::vector<std::string> applicationFolders();
};
