/*
 * Rebuilds a path component by component with single slashes, giving up at a "." or ".." part:
 * "/a//b/" becomes "/a/b" and "///" becomes "/".
 */
#include "sdk/catalogue/TevCataloguePath.h"

#include <algorithm>

std::optional<std::string> TevCataloguePath(const std::string& path)
{
    if (path.empty() || path.front() != '/' || path.find('\0') != std::string::npos)
        return std::nullopt;
    std::string out;
    std::size_t i = 1;
    while (i <= path.size()) {
        // Without a further slash the component runs to the end of the string.
        const std::size_t j = std::min(path.find('/', i), path.size());
        const std::string part = path.substr(i, j - i);
        if (part == "." || part == "..")
            return std::nullopt;
        if (!part.empty())
            out += "/" + part;
        i = j + 1;
    }
    return out.empty() ? std::string("/") : out;
}
