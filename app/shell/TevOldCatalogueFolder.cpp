/*
 * Moves a whole catalogue folder to a new path and reports the outcome. moveToCurrentPlace runs
 * its checks first, then tries a plain rename, and copies only when the rename reports a different
 * file system. Each exit returns the same Report, so a caller reads outcome first and reason only
 * for LeftInPlace. Both successful ways end in removeEmptyParents, which clears the emptied
 * folders above the old place.
 */
#include "app/shell/TevOldCatalogueFolder.h"

#include "platform/Folders.h"
#include "sdk/catalogue/TevCatalogueMove.h"
#include "sdk/core/ZRInformation.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// Climbs from p and deletes each folder that is empty, ending at the first one that still holds
// something or at stopAt, which itself stays. The comparison is by path text, so stopAt must be
// spelled as the parents of p are.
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
    // symlink_status does not follow a link, so a dangling link at the destination also counts as
    // occupied and is left alone.
    if (fs::exists(fs::symlink_status(to, ec)) && !(fs::is_directory(to, ec) && fs::is_empty(to, ec)))
        return leave("the new folder already holds a catalogue");
    // The rename needs an existing parent folder.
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
    // A partial copy left by an interrupted run would make the copy fail on files that already
    // exist.
    fs::remove_all(partial, ec);
    fs::copy(from, partial, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
    std::string why;
    if (ec) {
        why = ec.message();
    } else if (!TevSameTree(from, partial, why)) {
        // why is set
    } else if (std::rename(partial.c_str(), to.c_str()) != 0) {
        why = std::strerror(errno);
    } else {
        // The original goes only now that the compared copy bears the final name; an error here
        // leaves remnants but the outcome stays Moved.
        fs::remove_all(from, ec);
        r.outcome = Outcome::Moved;
        removeEmptyParents(from.parent_path(), fs::path(pf::folderPath(pf::FolderKind::ApplicationSupport)));
        return r;
    }
    fs::remove_all(partial, ec);
    return leave(why);
}
