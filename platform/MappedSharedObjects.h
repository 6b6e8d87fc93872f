// The shared objects mapped into the running process, read from /proc/self/maps:
// every distinct file whose name ends in ".so" or has ".so." in it. Header-only, so
// that a program of the toolkit alone counts by the same rule as the application.
#pragma once

#include <fstream>
#include <set>
#include <string>

namespace pf {

inline std::set<std::string> mappedSharedObjects()
{
    std::set<std::string> found;
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        const auto slash = line.find('/');
        if (slash == std::string::npos)
            continue;
        const std::string path = line.substr(slash);
        const std::string name = path.substr(path.rfind('/') + 1);
        const auto so = name.find(".so");
        if (so != std::string::npos && (so + 3 == name.size() || name[so + 3] == '.'))
            found.insert(path);
    }
    return found;
}

} // namespace pf
