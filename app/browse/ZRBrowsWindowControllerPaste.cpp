// Paste of copied or cut files into the folder shown, and drops onto the thumbnails.
#include "app/browse/ZRBrowsWindowController.h"

#include "app/browse/ZRBrowsWindowControllerTransferPrivate.h"
#include "app/fileops/TevFileTransfer.h"
#include "app/navigation/ZRTreeViewController.h"
#include "platform/FileManager.h"
#include "platform/ui/Pasteboard.h"
#include "sdk/catalogue/TevFolderDBCachePool.h"
#include "sdk/ui/ZRFilePasteboard.h"

#include <filesystem>

namespace fs = std::filesystem;

namespace {

bool isDirectlyIn(const std::string& path, const std::string& folder) {
    return pf::FileManager::samePath(fs::path(path).parent_path().string(), folder);
}

// Pasted and dropped files take the first free name of the paste rule ("a_1.jpg",
// "a_2.jpg" ...; "a.jpg.jpg" goes in as "a.jpg"), never a name that is taken.
TevFileTransferOptions pasteRule(bool move) {
    TevFileTransferOptions o;
    o.move = move;
    o.names.attempts = 100000;
    o.dropDuplicatedExtension = true;
    return o;
}

// A file that did not get where it was sent; one already there did.
bool anyNotDone(const TevFileReport& report) {
    for (const auto& r : report.rows)
        if (r.outcome == TevFileOutcome::Failed || (r.outcome == TevFileOutcome::Skipped && r.reason != "IDGM_FILE_ALREADY_IN_FOLDER") ||
            r.copiedInstead)
            return true;
    return false;
}

} // namespace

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

    // Each copy under a free name; a cut moves the files only when every copy succeeded.
    auto existing = sources;
    std::erase_if(existing, [&](const std::string& s) { return !fs::exists(fs::symlink_status(s, ec)); });
    const TevFileReport report = cut ? TevFileTransfer::moveAllOrNone(existing, folder, pasteRule(true))
                                     : TevFileTransfer::transferPaths(existing, folder, pasteRule(false));
    TevFolderDBCachePool pool;
    for (const auto& r : report.rows) {
        if (r.outcome != TevFileOutcome::Done) continue;
        pool.invalidateCacheForFile(r.newPath);
        if (cut && !r.copiedInstead) pool.invalidateCacheForFile(r.path);
    }
    if (report.anyFailed()) zrtransfer::alert(window_.get(), "IDGM_FAILED_TO_COPY_FILE");
    else if (cut && !report.rows.empty())
        pf::Pasteboard::generalPasteboard()->setPropertyList_forType(pf::Value(), pf::kPasteboardTypeFilenames);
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
    std::vector<std::pair<std::string, std::string>> moved;
    if (folder.empty()) {
        if (failed) *failed = true;
        return moved;
    }
    TevFileTransferOptions move = pasteRule(true);
    // A file dropped onto its own folder stays where it is.
    move.skipFilesOfTheFolder = true;
    const TevFileReport report = TevFileTransfer::transferPaths(paths, folder, move);
    for (const auto* r : report.doneRows(false)) moved.emplace_back(r->path, r->newPath);
    if (failed) *failed = anyNotDone(report);
    return moved;
}

void ZRBrowsWindowController::dropFilesToThumbnailViewForCopy(const std::vector<std::string>& paths) {
    if (navigationTab() != "folder") return;
    const std::string folder = lastSelectedPath_;
    const bool failed = folder.empty() || anyNotDone(TevFileTransfer::transferPaths(paths, folder, pasteRule(false)));
    if (failed) zrtransfer::alert(window_.get(), "IDGM_FAILED_TO_COPY_FILE");
    doRefresh(nullptr);
}
