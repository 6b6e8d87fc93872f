// Paste of copied or cut files into the folder shown, and drops onto the thumbnails.
#include "app/browse/ZRBrowsWindowController.h"

#include "app/browse/ZRBrowsWindowControllerTransferPrivate.h"
#include "app/navigation/ZRTreeViewController.h"
#include "platform/FileManager.h"
#include "platform/FreeName.h"
#include "platform/ui/Pasteboard.h"
#include "sdk/catalogue/TevDatabase.h"
#include "sdk/catalogue/TevFolderDBCachePool.h"
#include "sdk/catalogue/ZRDBColorMark.h"
#include "sdk/ui/ZRFilePasteboard.h"

#include <cerrno>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

// "a.jpg.jpg" becomes "a.jpg"; any other name stays.
std::string deletingDuplicatedPathExtension(const std::string& name) {
    const auto dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) return name;
    const std::string ext = name.substr(dot);
    const std::string rest = name.substr(0, dot);
    if (rest.size() > ext.size() && rest.compare(rest.size() - ext.size(), ext.size(), ext) == 0) return rest;
    return name;
}

// A name that stays one entry of its folder.
bool isPlainName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

bool isDirectlyIn(const std::string& path, const std::string& folder) {
    return pf::FileManager::samePath(fs::path(path).parent_path().string(), folder);
}

// Copies or moves one file into folder under the first free name of the paste rule;
// a name taken meanwhile is skipped, never replaced. Answers the new path ("" on failure).
std::string transferIntoFolder(const std::string& source, const std::string& folder, bool move) {
    auto& fm = pf::FileManager::defaultManager();
    for (int attempt = 0; attempt < 10000; ++attempt) {
        const std::string name = ZRBrowsWindowController::pasteDestinationNameInFolder(folder, source);
        if (name.empty()) return {};
        const std::string dst = (fs::path(folder) / name).string();
        pf::Status s = move ? fm.moveItemAtPath_toPath(source, dst) : fm.copyItemAtPath_toPath(source, dst);
        if (s) return dst;
        if (s.error().code != EEXIST) return {};
    }
    return {};
}

} // namespace

std::string ZRBrowsWindowController::pasteDestinationNameInFolder(const std::string& folder,
                                                                 const std::string& sourcePath) {
    const std::string name = deletingDuplicatedPathExtension(fs::path(sourcePath).filename().string());
    if (!isPlainName(name)) return {};
    return pf::freeNameInFolder(folder, name, {.attempts = 100000});
}

void ZRBrowsWindowController::pasteFilesFromPasteboardNotification(const pf::Notification& n) {
    const std::string folder = lastSelectedPath_;
    std::error_code ec;
    if (folder.empty() || !fs::is_directory(folder, ec)) return;
    // The navigation tree pastes cut folders itself (their catalogue records go
    // with them) and tells the paths they got: only the view is out of date.
    if (auto* tree = treeViewController(); tree && n.object() == tree) {
        doRefresh(nullptr);
        return;
    }
    const auto& info = n.userInfo();
    std::vector<std::string> sources;
    if (auto it = info.find(kThumbPasteFilenameKey); it != info.end() && it->second.isArray())
        for (const auto& v : it->second.arrayValue())
            if (v.isString() && !v.stringValue().empty()) sources.push_back(v.stringValue());
    bool cut = false;
    if (auto it = info.find(kThumbPasteCutFilesKey); it != info.end()) cut = it->second.boolValue();
    // A cut file pasted into its own folder is already where it goes.
    if (cut) std::erase_if(sources, [&](const std::string& s) { return isDirectlyIn(s, folder); });

    auto& fm = pf::FileManager::defaultManager();
    if (cut) {
        std::uint64_t total = 0;
        for (const auto& s : sources)
            if (auto a = fm.attributesOfItemAtPath(s)) total += a.value().size;
        auto space = fm.attributesOfFileSystemForPath(folder);
        if (space && space.value().freeSize < total) {
            zrtransfer::alert(window_.get(), "IDGM_ERR_DISKSPACE");
            return;
        }
    }

    // Each copy under a free name; the pairs of copied sources and their new paths.
    std::vector<std::string> copiedFrom, copiedTo;
    TevFolderDBCachePool pool;
    bool failed = false;
    for (const auto& src : sources) {
        if (!fs::exists(fs::symlink_status(src, ec))) continue;
        // A copy pasted onto its own folder lands beside its source, never onto it.
        const std::string dst = transferIntoFolder(src, folder, false);
        if (dst.empty()) {
            failed = true;
            continue;
        }
        pool.invalidateCacheForFile(dst);
        copiedFrom.push_back(src);
        copiedTo.push_back(dst);
    }
    if (failed) {
        zrtransfer::alert(window_.get(), "IDGM_FAILED_TO_COPY_FILE");
    } else if (cut && !copiedFrom.empty()) {
        // The marks follow the files to the names they really got.
        ZRDBColorMark::updatePaths_with(copiedFrom, copiedTo);
        for (const auto& src : copiedFrom) {
            (void)fm.removeItemAtPath(src);
            pool.invalidateCacheForFile(src);
        }
        pf::Pasteboard::generalPasteboard()->setPropertyList_forType(pf::Value(), pf::kPasteboardTypeFilenames);
    }
    pool.clearPool();
    doRefresh(nullptr);
}

void ZRBrowsWindowController::dropFilesToThumbnailViewForMove(const std::vector<std::string>& paths) {
    if (navigationTab() != "folder") return;
    const std::string folder = lastSelectedPath_;
    bool failed = folder.empty();
    if (!failed) (void)moveFilesIntoFolder(paths, folder, &failed);
    if (failed) zrtransfer::alert(window_.get(), "IDGM_FAILED_TO_MOVE_FILE");
    doRefresh(nullptr);
}

std::vector<std::pair<std::string, std::string>> ZRBrowsWindowController::moveFilesIntoFolder(
    const std::vector<std::string>& paths, const std::string& folder, bool* failed) {
    std::vector<std::string> from, to;
    bool ok = !folder.empty();
    for (const auto& p : paths) {
        if (!ok) break;
        // A file dropped onto its own folder stays where it is.
        if (isDirectlyIn(p, folder)) continue;
        const std::string dst = transferIntoFolder(p, folder, true);
        if (dst.empty()) ok = false;
        else {
            from.push_back(p);
            to.push_back(dst);
        }
    }
    if (!from.empty()) {
        (void)TevDatabase::changeDBLinkFromFileArray_toFileArray(from, to);
        ZRDBColorMark::updatePaths_with(from, to);
    }
    if (failed) *failed = !ok;
    std::vector<std::pair<std::string, std::string>> moved;
    for (std::size_t i = 0; i < from.size(); ++i) moved.emplace_back(from[i], to[i]);
    return moved;
}

void ZRBrowsWindowController::dropFilesToThumbnailViewForCopy(const std::vector<std::string>& paths) {
    if (navigationTab() != "folder") return;
    const std::string folder = lastSelectedPath_;
    bool ok = !folder.empty();
    for (const auto& p : paths) {
        if (!ok) break;
        if (transferIntoFolder(p, folder, false).empty()) ok = false;
    }
    if (!ok) zrtransfer::alert(window_.get(), "IDGM_FAILED_TO_COPY_FILE");
    doRefresh(nullptr);
}
