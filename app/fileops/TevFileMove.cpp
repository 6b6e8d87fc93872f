/*
 * Moves files, pairs of files or one folder into a chosen folder, taking a free name there. Both
 * ways in ask spaceRefusal before anything is touched, then go through claimFreeName, which hands
 * a candidate name to a TevFileTransfer move. moveFiles opens a catalogue batch ahead of its loop
 * and commits it after the last move; the paths that commit answers are back in their old places,
 * so their rows are changed from done to failed.
 */
#include "app/fileops/TevFileMove.h"

#include "app/fileops/TevFileTransfer.h"
#include "platform/FileManager.h"
#include "platform/FreeName.h"
#include "platform/Path.h"

#include <cerrno>
#include <set>

namespace {

pf::FileManager& fm() { return pf::FileManager::defaultManager(); }

// The move's names: "IMG_1.JPG" arrives as "IMG_1_0.JPG", "IMG_1_1.JPG" ... when taken.
pf::FreeNameRule moveNames() {
    // Numbering starts at 0 for the first name that is taken.
    pf::FreeNameRule rule;
    rule.firstNumber = 0;
    return rule;
}

// A size that cannot be read counts as 0, so it never causes a refusal for space by itself.
std::uint64_t sizeOf(const std::string& path) {
    auto s = fm().totalSizeOfItemAtPath(path);
    return s ? *s : 0;
}

// A full disk and a used-up quota give the same message, as the user can only free space in either
// case. Codes not listed get the general message.
std::string reasonOf(const pf::Error& e) {
    if (e.code == ENOSPC || e.code == EDQUOT) return "IDGM_NOT_ENOUGH_DISKSPACE";
    if (e.code == ENOENT) return "IDGM_KV2_LINKED_FILE_MISSING";
    return "IDGM_FAILED_TO_MOVE_FILE";
}

// One file into the folder under a free name; answers where it is now.
pf::Result<std::string> moveOne(const std::string& path, const std::string& folder) {
    const std::string name = pf::FileManager::lastPathComponent(path);
    return pf::claimFreeName(folder, name, moveNames(),
                             [&](const std::string& dst) { return TevFileTransfer::moveFile(path, dst); });
}

} // namespace

std::uint64_t TevFileMove::bytesNeededInFolder(const std::vector<std::string>& paths, const std::string& folder) {
    auto target = fm().attributesOfFileSystemForPath(folder);
    std::uint64_t sum = 0;
    for (const auto& p : paths) {
        auto fs = fm().attributesOfFileSystemForPath(p);
        // Skipped only when both file systems are known and equal. If either cannot be read, the
        // item is counted as a copy, which errs towards asking for more room.
        if (target && fs && fs->fileSystemNumber == target->fileSystemNumber) continue;
        sum += sizeOf(p);
        if (!fm().isDirectoryAtPath(p))
            if (const std::string memo = TevFileTransfer::soundMemoOf(p); !memo.empty()) sum += sizeOf(memo);
    }
    return sum;
}

std::string TevFileMove::spaceRefusal(const std::vector<std::string>& paths, const std::string& folder) {
    const std::uint64_t needed = bytesNeededInFolder(paths, folder);
    // Leaving here lets moves within one file system go ahead even on a full disk, and without
    // reading its free space.
    if (needed == 0) return {};
    auto target = fm().attributesOfFileSystemForPath(folder);
    if (!target) return "IDGM_FAILED_TO_MOVE_FILE";
    // An exact fit passes: 500 bytes needed with 500 free is accepted, with 499 free it is
    // refused.
    return target->freeSize < needed ? "IDGM_NOT_ENOUGH_DISKSPACE" : "";
}

TevFileReport TevFileMove::moveFiles(const std::vector<TevFileMoveItem>& items, const std::string& folder) {
    TevFileReport report;
    std::vector<std::string> all;
    for (const auto& i : items) {
        all.push_back(i.path);
        if (!i.partner.empty()) all.push_back(i.partner);
    }
    if (const std::string refusal = spaceRefusal(all, folder); !refusal.empty()) {
        for (const auto& i : items) report.failed(i.path, refusal);
        return report;
    }
    // The records follow in one catalogue transaction; each file is still moved and
    // checked on its own.
    TevFileTransfer::CatalogueBatch batch;
    // Each pass adds exactly one row, on the failing paths too. The loop after the commit relies
    // on this to match rows with items by index.
    for (const auto& item : items) {
        std::string partnerNow;
        if (!item.partner.empty()) {
            auto moved = moveOne(item.partner, folder);
            if (!moved) {
                report.failed(item.path, reasonOf(moved.error()));
                continue;
            }
            partnerNow = *moved;
        }
        auto moved = moveOne(item.path, folder);
        if (!moved) {
            // The pair stays together where it was.
            if (!partnerNow.empty()) (void)TevFileTransfer::moveFile(partnerNow, item.partner);
            report.failed(item.path, reasonOf(moved.error()));
            continue;
        }
        report.done(item.path, *moved);
    }
    const auto back = batch.commit();
    if (back.empty()) return report;
    // Files the catalogue could not keep moved are where they were again.
    const std::set<std::string> returned(back.begin(), back.end());
    for (std::size_t i = 0; i < items.size() && i < report.rows.size(); ++i) {
        auto& row = report.rows[i];
        if (row.outcome != TevFileOutcome::Done) continue;
        // One returned file of a pair is enough to fail the whole item, because a row speaks for
        // both.
        if (returned.count(items[i].path) || (!items[i].partner.empty() && returned.count(items[i].partner)))
            row = {items[i].path, TevFileOutcome::Failed, "IDGM_FAILED_TO_MOVE_FILE", {}, false};
    }
    return report;
}

pf::Result<std::string> TevFileMove::moveFolderInto(const std::string& source, const std::string& folder) {
    if (pf::FileManager::samePath(pf::path::parent(source, "."), folder))
        return pf::Error{EEXIST, "IDGM_FAILED_TO_MOVE_FILE"};
    // Has to be refused before the move starts, since a folder cannot be placed somewhere within
    // its own tree.
    if (TevFileTransfer::isInsideItself(source, folder)) return pf::Error{EINVAL, "IDGM_FAILED_TO_MOVE_FILE"};
    if (const std::string refusal = spaceRefusal({source}, folder); !refusal.empty())
        return pf::Error{ENOSPC, refusal};
    pf::FreeNameRule rule = moveNames();
    // A dot in a folder's name does not start an extension, so a taken "Trip.old" becomes
    // "Trip.old_0" and not "Trip_0.old".
    rule.numberBeforeExtension = false;
    const std::string name = pf::FileManager::lastPathComponent(source);
    auto placed = pf::claimFreeName(folder, name, rule, [&](const std::string& dst) -> pf::Status {
        bool landed = false;
        auto moved = TevFileTransfer::moveFolder(source, dst, &landed);
        // EEXIST goes back untouched so that claimFreeName can tell a taken name from a real
        // failure; the other codes get a message ID.
        if (!moved && moved.error().code == EEXIST) return moved;
        // A move that reports an error after the folder has landed still counts as placed, so the
        // caller learns the new path instead of being told that nothing moved.
        if (!moved && !landed) return pf::Error{moved.error().code, reasonOf(moved.error())};
        return {};
    });
    if (!placed) return pf::Error{placed.error().code, placed.error().code == EEXIST ? "IDGM_FAILED_TO_MOVE_FILE"
                                                                                     : placed.error().message};
    return *placed;
}
