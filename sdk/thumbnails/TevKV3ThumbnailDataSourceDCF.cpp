#include "sdk/thumbnails/TevKV3ThumbnailDataSourceDCF.h"

#include "platform/Path.h"
#include "platform/MountTable.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <mutex>
#include <sstream>

namespace {
std::mutex gMountLock;
std::string gMountTable = "/proc/self/mounts";

std::vector<std::string> sortedEntries(const std::string& dir, bool wantDirs)
{
    std::vector<std::string> out;
    DIR* d = ::opendir(dir.c_str());
    if (!d)
        return out;
    while (dirent* e = ::readdir(d)) {
        if (e->d_name[0] == '.')
            continue;
        const std::string p = dir + "/" + e->d_name;
        struct stat st{};
        if (::stat(p.c_str(), &st) != 0)
            continue;
        if (S_ISDIR(st.st_mode) == wantDirs)
            out.emplace_back(e->d_name);
    }
    ::closedir(d);
    std::sort(out.begin(), out.end());
    return out;
}
} // namespace

TevKV3ThumbnailDataSourceDCF::TevKV3ThumbnailDataSourceDCF() { arrangement_.sortKind = kTevSortNameAscending; }

void TevKV3ThumbnailDataSourceDCF::setBSDDiskName(const std::string& name)
{
    bsdDiskName_ = name;
    prepared_ = false;
}

void TevKV3ThumbnailDataSourceDCF::setDcfMediaDirectory(const std::string& dcimPath)
{
    dcfDirectory_ = dcimPath;
    while (dcfDirectory_.size() > 1 && dcfDirectory_.back() == '/')
        dcfDirectory_.pop_back();
    prepared_ = false;
}

void TevKV3ThumbnailDataSourceDCF::setMountTablePathForTesting(const std::string& path)
{
    std::lock_guard<std::mutex> g(gMountLock);
    gMountTable = path.empty() ? "/proc/self/mounts" : path;
}

std::string TevKV3ThumbnailDataSourceDCF::rootDirectoryWithBSDDiskName(const std::string& name)
{
    if (name.empty())
        return {};
    const std::string device = name[0] == '/' ? name : "/dev/" + name;
    std::string table;
    {
        std::lock_guard<std::mutex> g(gMountLock);
        table = gMountTable;
    }
    std::ifstream in(table);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string dev, mount;
        if (!(fields >> dev >> mount))
            continue;
        if (pf::mounts::unescapedMountField(dev) == device)
            return pf::mounts::unescapedMountField(mount);
    }
    return {};
}

std::string TevKV3ThumbnailDataSourceDCF::rootDirectory() const
{
    if (!dcfDirectory_.empty()) {
        return pf::path::parent(dcfDirectory_, "/");
    }
    return rootDirectoryWithBSDDiskName(bsdDiskName_);
}

bool TevKV3ThumbnailDataSourceDCF::isDCFDirectoryName(const std::string& name)
{
    if (name.size() != 8)
        return false;
    for (int i = 0; i < 3; ++i)
        if (!std::isdigit(static_cast<unsigned char>(name[i])))
            return false;
    const int number = std::stoi(name.substr(0, 3));
    if (number < 100 || number > 999)
        return false;
    for (int i = 3; i < 8; ++i) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        if (!(std::isupper(c) || std::isdigit(c) || c == '_'))
            return false;
    }
    return true;
}

std::vector<TevKV3ThumbnailRef> TevKV3ThumbnailDataSourceDCF::loadThumbnails()
{
    std::vector<TevKV3ThumbnailRef> out;
    std::string dcim = dcfDirectory_;
    if (dcim.empty()) {
        const std::string root = rootDirectoryWithBSDDiskName(bsdDiskName_);
        if (root.empty())
            return out;
        dcim = root + "/DCIM";
    }
    for (const auto& folder : sortedEntries(dcim, true)) {
        if (!isDCFDirectoryName(folder))
            continue;
        const std::string dir = dcim + "/" + folder;
        for (const auto& name : sortedEntries(dir, false)) {
            if (cancelled_.load())
                return out;
            auto t = TevKV3Thumbnail::thumbnailWithPath(dir + "/" + name);
            if (t->kind() == kTevThumbKindImage || t->kind() == kTevThumbKindMovie || t->kind() == kTevThumbKindSound)
                out.push_back(t);
        }
    }
    applyColorMarks(out);
    if (needsFileDates_.load())
        for (const auto& t : out)
            t->loadThumbnailData();
    return out;
}
