// ZRDBDeadPaths: the paths of a list that no longer name anything on disk, as
// colour marks and virtual folders report their dead links.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

inline std::vector<std::string> ZRDBDeadPaths(const std::vector<std::string>& paths)
{
    std::vector<std::string> dead;
    for (const auto& p : paths) {
        std::error_code ec;
        if (!std::filesystem::exists(p, ec))
            dead.push_back(p);
    }
    return dead;
}
