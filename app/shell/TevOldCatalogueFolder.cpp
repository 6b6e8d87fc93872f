#include "app/shell/TevOldCatalogueFolder.h"

#include "platform/Folders.h"
#include "sdk/core/ZRInformation.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace fs = std::filesystem;

namespace {

bool sameBytes(const fs::path& a, const fs::path& b)
{
    std::error_code ec;
    if (fs::file_size(a, ec) != fs::file_size(b, ec) || ec)
        return false;
    std::ifstream fa(a, std::ios::binary), fb(b, std::ios::binary);
    if (!fa || !fb)
        return false;
    char ba[1 << 16], bb[1 << 16];
    while (fa && fb) {
        fa.read(ba, sizeof ba);
        fb.read(bb, sizeof bb);
        if (fa.gcount() != fb.gcount() || std::memcmp(ba, bb, std::size_t(fa.gcount())) != 0)
            return false;
    }
    return fa.eof() && fb.eof();
}

// Every entry of `from` is in `to` with the same kind and, for files, the same bytes.
bool sameTree(const fs::path& from, const fs::path& to, std::string& why)
{
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(from, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        const fs::path rel = it->path().lexically_relative(from);
        const fs::path there = to / rel;
        const fs::file_status s = it->symlink_status(ec);
        bool same = false;
        if (fs::is_symlink(s))
            same = fs::is_symlink(fs::symlink_status(there, ec)) && fs::read_symlink(there, ec) == fs::read_symlink(it->path(), ec);
        else if (fs::is_directory(s))
            same = fs::is_directory(fs::symlink_status(there, ec));
        else if (fs::is_regular_file(s))
            same = sameBytes(it->path(), there);
        else
            same = true; // sockets and pipes are not part of a catalogue
        if (!same) {
            why = "the copy of \"" + rel.string() + "\" differs from the original";
            return false;
        }
    }
    if (ec) {
        why = ec.message();
        return false;
    }
    return true;
}

void removeEmptyParents(fs::path p, const fs::path& stopAt)
{
    std::error_code ec;
    while (p.has_parent_path() && p != stopAt && fs::is_directory(p, ec) && fs::is_empty(p, ec)) {
        fs::remove(p, ec);
        p = p.parent_path();
    }
}

} // namespace

std::string TevOldCatalogueFolder::oldCatalogueFolder()
{
    return pf::folderPath(pf::FolderKind::ApplicationSupport) + "/Application Support/" + TevVendorName + "/" +
           TevApplicationName;
}

TevOldCatalogueFolder::Report TevOldCatalogueFolder::moveToCurrentPlace(const std::string& oldFolder,
                                                                        const std::string& newFolder)
{
    Report r;
    r.oldFolder = oldFolder;
    r.newFolder = newFolder;
    std::error_code ec;
    const fs::path from(oldFolder), to(newFolder);
    if (oldFolder.empty() || newFolder.empty() || !fs::is_directory(from, ec))
        return r;
    if (fs::equivalent(from, to, ec))
        return r;
    auto leave = [&](std::string why) {
        r.outcome = Outcome::LeftInPlace;
        r.reason = std::move(why);
        return r;
    };
    if (fs::exists(fs::symlink_status(to, ec)) && !(fs::is_directory(to, ec) && fs::is_empty(to, ec)))
        return leave("the new folder already holds a catalogue");
    fs::create_directories(to.parent_path(), ec);
    if (ec)
        return leave(ec.message());
    // An empty destination folder gives way to the rename.
    if (fs::is_directory(to, ec))
        fs::remove(to, ec);
    if (std::rename(from.c_str(), to.c_str()) == 0) {
        r.outcome = Outcome::Moved;
        removeEmptyParents(from.parent_path(), fs::path(pf::folderPath(pf::FolderKind::ApplicationSupport)));
        return r;
    }
    if (errno != EXDEV)
        return leave(std::strerror(errno));
    // Another file system: a verified copy beside the destination first.
    const fs::path partial = to.parent_path() / (to.filename().string() + ".moving");
    fs::remove_all(partial, ec);
    fs::copy(from, partial, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
    std::string why;
    if (ec) {
        why = ec.message();
    } else if (!sameTree(from, partial, why)) {
        // why is set
    } else if (std::rename(partial.c_str(), to.c_str()) != 0) {
        why = std::strerror(errno);
    } else {
        fs::remove_all(from, ec);
        r.outcome = Outcome::Moved;
        removeEmptyParents(from.parent_path(), fs::path(pf::folderPath(pf::FolderKind::ApplicationSupport)));
        return r;
    }
    fs::remove_all(partial, ec);
    return leave(why);
}
