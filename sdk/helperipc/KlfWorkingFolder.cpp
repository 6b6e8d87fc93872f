#include "sdk/helperipc/KlfWorkingFolder.h"

#include <climits>
#include <cstdlib>
#include <sys/stat.h>

namespace {

std::string realPath(const std::string& p)
{
    char buf[PATH_MAX];
    if (!::realpath(p.c_str(), buf))
        return {};
    return buf;
}

} // namespace

KlfWorkingFolder::KlfWorkingFolder(const std::string& folder)
{
    struct stat st {};
    const std::string r = folder.empty() ? std::string() : realPath(folder);
    if (!r.empty() && ::stat(r.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        root_ = r;
}

std::string KlfWorkingFolder::resolve(const std::string& path) const
{
    if (root_.empty() || path.empty() || path.back() == '/')
        return {};
    const auto slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? std::string(".") : (slash == 0 ? "/" : path.substr(0, slash));
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.empty() || name == "." || name == "..")
        return {};
    const std::string realDir = realPath(dir);
    if (realDir.empty())
        return {};
    if (realDir != root_ && realDir.compare(0, root_.size() + 1, root_ + "/") != 0)
        return {};
    const std::string full = realDir + "/" + name;
    struct stat st {};
    if (::lstat(full.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
        return {};
    return full;
}
