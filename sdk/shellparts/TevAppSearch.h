// TevAppSearch: finds installed photo applications.
//
// An installation is a desktop entry (a ".desktop" file in an "applications"
// folder of $XDG_DATA_HOME or $XDG_DATA_DIRS) whose Name is the product's name.
// Each search answers the entries found, in folder order; empty when none.
#pragma once

#include <string>
#include <vector>

class TevAppSearch {
public:
    static std::vector<std::string> searchKA2();       // TEVARNE Atrel 2
    static std::vector<std::string> searchKL2();       // TEVARNE Lumio 2
    static std::vector<std::string> searchKV2();       // TEVARNE Vistra 2
    static std::vector<std::string> searchPhotoShop(); // Adobe Photoshop (any version)
    // The entries whose Name is `name` (or starts with it when prefix is set).
    static std::vector<std::string> searchApplicationNamed(const std::string& name, bool prefix = false);
    // The "applications" folders of $XDG_DATA_HOME and $XDG_DATA_DIRS, in search order.
    static std::vector<std::string> applicationFolders();
};
