/*
 * Trims trailing slashes before taking the last component: "/a/b/" is looked up as "/a/b", "//"
 * gives "/".
 */
#include "platform/FileManager.h"

namespace pf {

std::string FileManager::displayNameAtPath(const std::string& path)
{
    std::string p = path;
    while (p.size() > 1 && p.back() == '/')
        p.pop_back();
    if (p == "/")
        return "/";
    return lastPathComponent(p);
}

} // namespace pf
