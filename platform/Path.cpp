/*
 * Takes slash-separated paths apart and joins them by searching the text. Trailing slashes are cut
 * first, so "/a/b/" and "/a/b" give the same parts. The extension functions build on one another:
 * the extension is sought in the last component, and the other two work from that answer.
 */
#include "platform/Path.h"

#include <algorithm>
#include <cctype>

namespace pf::path {

namespace {

std::string_view trimmed(std::string_view p)
{
    // The last character is kept, so "///" becomes "/" and not an empty path.
    while (p.size() > 1 && p.back() == '/')
        p.remove_suffix(1);
    return p;
}

} // namespace

std::string parent(std::string_view path, std::string_view whenBare)
{
    const std::string_view p = trimmed(path);
    const auto slash = p.rfind('/');
    if (slash == std::string_view::npos)
        return std::string(whenBare);
    if (slash == 0)
        return "/";
    return std::string(p.substr(0, slash));
}

std::string join(std::string_view folder, std::string_view name)
{
    // Without this case the slash added below would turn a relative name into an absolute path.
    if (folder.empty())
        return std::string(name);
    const std::string_view f = trimmed(folder);
    std::string out(f);
    if (f != "/")
        out += '/';
    out += name;
    return out;
}

std::string lastComponent(std::string_view path)
{
    const std::string_view p = trimmed(path);
    if (p == "/")
        return "/";
    const auto slash = p.rfind('/');
    return std::string(slash == std::string_view::npos ? p : p.substr(slash + 1));
}

std::string extension(std::string_view path)
{
    const std::string name = lastComponent(path);
    const auto dot = name.rfind('.');
    // A name ending in a dot also answers empty, so withoutExtension("a.") keeps the dot.
    if (dot == std::string::npos || dot == 0)
        return {};
    return name.substr(dot + 1);
}

std::string withoutExtension(std::string_view path)
{
    const std::string ext = extension(path);
    const std::string_view p = trimmed(path);
    return std::string(ext.empty() ? p : p.substr(0, p.size() - ext.size() - 1));
}

bool hasExtension(std::string_view path, std::string_view ext)
{
    const std::string mine = extension(path);
    return mine.size() == ext.size() && std::equal(mine.begin(), mine.end(), ext.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
           });
}

} // namespace pf::path
