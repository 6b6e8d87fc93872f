/*
 * Lists the pictures, movies and sounds of a memory card by walking the numbered folders inside
 * its DCIM folder. The card is given either as a folder or as a disk name; the folder wins when
 * both are set, and the card's root is worked out from it again at each request. Folder names are
 * compared without regard to case but used as the disk spells them, since the mounted file system
 * may be case sensitive. Changing either setting marks the source as not prepared.
 */
#include "sdk/thumbnails/TevKV3ThumbnailDataSourceDCF.h"

#include "platform/Path.h"
#include "sdk/devicecom/TevDCCom.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <mutex>
#include <sstream>

namespace {
std::string upper(std::string s)
{
    // The cast matters: toupper is undefined for negative values, which a plain char can hold for
    // non-ASCII bytes.
    for (auto& c : s)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Returns names, not paths, in byte order. stat follows links, so a link to a folder counts as a
// folder; hidden and unreadable entries are left out, and a folder that cannot be opened gives an
// empty list.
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
    // Trailing slashes would hide the last component from the DCIM test: "/media/card/DCIM/"
    // becomes "/media/card/DCIM". A lone "/" is kept.
    while (dcfDirectory_.size() > 1 && dcfDirectory_.back() == '/')
        dcfDirectory_.pop_back();
    prepared_ = false;
}

void TevKV3ThumbnailDataSourceDCF::setMountTablePathForTesting(const std::string& path)
{
    TevDCComHandler::setMountTablePathForTesting(path);
}

std::string TevKV3ThumbnailDataSourceDCF::rootDirectoryWithBSDDiskName(const std::string& name)
{
    return TevDCComHandler::rootDirectoryWithBSDDiskName(name);
}

std::string TevKV3ThumbnailDataSourceDCF::dcimFolderOf(const std::string& folder)
{
    if (folder.empty())
        return {};
    if (upper(pf::path::lastComponent(folder)) == "DCIM")
        return folder;
    // If several spellings exist side by side, the first in byte order is taken, so "DCIM" comes
    // before "dcim".
    for (const auto& name : sortedEntries(folder, true))
        if (upper(name) == "DCIM")
            return folder + "/" + name;
    return {};
}

std::string TevKV3ThumbnailDataSourceDCF::rootDirectory() const
{
    // "/media/card/dcim" gives "/media/card", while a folder with another name is itself the root.
    if (!dcfDirectory_.empty())
        return upper(pf::path::lastComponent(dcfDirectory_)) == "DCIM" ? pf::path::parent(dcfDirectory_, "/") : dcfDirectory_;
    return rootDirectoryWithBSDDiskName(bsdDiskName_);
}

bool TevKV3ThumbnailDataSourceDCF::checkAVCHD() const
{
    // AVCHD movies live outside the DCF tree, in "PRIVATE/AVCHD" or "AVCHD" at the root.
    const std::string root = rootDirectory();
    if (root.empty())
        return false;
    for (const auto& top : sortedEntries(root, true)) {
        if (upper(top) == "AVCHD")
            return true;
        if (upper(top) == "PRIVATE")
            for (const auto& inner : sortedEntries(root + "/" + top, true))
                if (upper(inner) == "AVCHD")
                    return true;
    }
    return false;
}

bool TevKV3ThumbnailDataSourceDCF::isDCFDirectoryName(const std::string& name)
{
    if (name.size() != 8)
        return false;
    // The digits are checked before std::stoi, which would throw on a name such as "ABCDEFGH".
    for (int i = 0; i < 3; ++i)
        if (!std::isdigit(static_cast<unsigned char>(name[i])))
            return false;
    const int number = std::stoi(name.substr(0, 3));
    // Three digits cannot exceed 999, so in effect this refuses 000 to 099: "099ABCDE" fails and
    // "100ABCDE" passes.
    if (number < 100 || number > 999)
        return false;
    for (int i = 3; i < 8; ++i) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        // Lower case is refused here, although the DCIM folder itself may have any case:
        // "100abcde" is not listed.
        if (!(std::isupper(c) || std::isdigit(c) || c == '_'))
            return false;
    }
    return true;
}

std::vector<TevKV3ThumbnailRef> TevKV3ThumbnailDataSourceDCF::loadThumbnails()
{
    std::vector<TevKV3ThumbnailRef> out;
    const std::string dcim = dcimFolderOf(rootDirectory());
    if (dcim.empty())
        return out;
    for (const auto& folder : sortedEntries(dcim, true)) {
        if (!isDCFDirectoryName(folder))
            continue;
        const std::string dir = dcim + "/" + folder;
        for (const auto& name : sortedEntries(dir, false)) {
            // Cancelling returns the files found so far, without colour marks or loaded dates.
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
