#include "sdk/shellparts/TevAppSearch.h"

#include "platform/FileManager.h"
#include "platform/Folders.h"

#include <cstdlib>
#include <fstream>
#include <set>

namespace {

// The Name of the desktop entry's main group; empty when it has none.
std::string entryName(const std::string& path)
{
    std::ifstream in(path);
    std::string line;
    bool inMain = false;
    while (std::getline(in, line)) {
        if (!line.empty() && line.front() == '[') {
            inMain = line == "[Desktop Entry]";
            continue;
        }
        if (inMain && line.compare(0, 5, "Name=") == 0)
            return line.substr(5);
    }
    return {};
}

} // namespace

std::vector<std::string> TevAppSearch::applicationFolders()
{
    std::vector<std::string> folders;
    const char* home = std::getenv("XDG_DATA_HOME");
    folders.push_back(std::string(home && *home ? home : (pf::homeDirectory() + "/.local/share").c_str()) +
                      "/applications");
    const char* dirs = std::getenv("XDG_DATA_DIRS");
    std::string list = dirs && *dirs ? dirs : "/usr/local/share:/usr/share";
    std::size_t start = 0;
    while (start <= list.size()) {
        const std::size_t end = list.find(':', start);
        const std::string d = list.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!d.empty())
            folders.push_back(d + "/applications");
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return folders;
}

std::vector<std::string> TevAppSearch::searchApplicationNamed(const std::string& name, bool prefix)
{
    std::vector<std::string> found;
    std::set<std::string> seen;
    pf::FileManager fm;
    for (const auto& folder : applicationFolders()) {
        auto entries = fm.contentsOfDirectoryAtPath(folder);
        if (!entries)
            continue;
        for (const auto& e : entries.value()) {
            if (e.size() < 8 || e.compare(e.size() - 8, 8, ".desktop") != 0 || seen.count(e))
                continue;
            const std::string n = entryName(folder + "/" + e);
            if (n == name || (prefix && n.compare(0, name.size(), name) == 0)) {
                seen.insert(e); // an entry of an earlier folder hides a later one of the same file name
                found.push_back(folder + "/" + e);
            }
        }
    }
    return found;
}

std::vector<std::string> TevAppSearch::searchKA2() { return searchApplicationNamed("TEVARNE Atrel 2"); }
std::vector<std::string> TevAppSearch::searchKL2() { return searchApplicationNamed("TEVARNE Lumio 2"); }
std::vector<std::string> TevAppSearch::searchKV2() { return searchApplicationNamed("TEVARNE Vistra 2"); }
std::vector<std::string> TevAppSearch::searchPhotoShop() { return searchApplicationNamed("Adobe Photoshop", true); }
