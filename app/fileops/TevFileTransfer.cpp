/*
 * Moves and copies files and folders while keeping the catalogue records, colour marks and sound
 * memos in step with them. transfer picks a free name per file and hands each move to moveFile,
 * which renames within one file system and otherwise copies, compares, relinks and then unlinks.
 * Renames made while a CatalogueBatch lives on the thread leave their records in one open
 * transaction, and the batch remembers the pairs so that undo can rename them back. moveFolder and
 * moveAllOrNone follow the same order for trees and whole selections: the source is removed after
 * its copy has been compared and its record relinked.
 */
#include "app/fileops/TevFileTransfer.h"

#include "platform/Path.h"
#include "platform/FileContents.h"
#include "platform/FileManager.h"
#include "sdk/catalogue/TevDB4Store.h"
#include "sdk/catalogue/TevDatabase.h"
#include "sdk/catalogue/ZRDBColorMark.h"
#include "sdk/catalogue/ZRDBVirtualFolder.h"
#include "sdk/imaging/ZRUtilsFileType.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fstream>

namespace {

pf::FileManager& fm() { return pf::FileManager::defaultManager(); }

// lstat looks at the entry itself, so a symbolic link whose target is gone still counts as
// existing and still occupies its name.
bool exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// The source is looked at without following a link, since a rename moves the link itself; the
// folder is followed, since the file lands where it points. If either lookup fails the answer is
// false and the caller takes the copying route.
bool sameFileSystem(const std::string& path, const std::string& folder) {
    struct stat a {}, b {};
    return ::lstat(path.c_str(), &a) == 0 && ::stat(folder.c_str(), &b) == 0 && a.st_dev == b.st_dev;
}

bool isDirectlyIn(const std::string& path, const std::string& folder) {
    return pf::FileManager::samePath(pf::path::parent(path, "."), folder);
}

// Refuses names that would lead out of the destination folder or name the folder itself once
// joined to it.
bool isPlainName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

// "a.jpg.jpg" becomes "a.jpg"; any other name stays.
std::string withoutDuplicatedExtension(const std::string& name) {
    const auto dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) return name;
    const std::string ext = name.substr(dot);
    const std::string rest = name.substr(0, dot);
    // For "a.jpg.jpg" ext is ".jpg" and rest is "a.jpg", which ends in ext and is longer, so rest
    // is the answer. ".jpg.jpg" stays, because its rest ".jpg" is no longer than ext. The
    // comparison is case-sensitive, and one repetition is dropped per call.
    if (rest.size() > ext.size() && rest.compare(rest.size() - ext.size(), ext.size(), ext) == 0) return rest;
    return name;
}

// The extension of a name with its dot ("" when none).
std::string extensionOf(const std::string& path) {
    const std::string ext = pf::path::extension(path);
    return ext.empty() ? std::string() : "." + ext;
}

bool catalogueOpen() { return TevDatabase::isLibraryInitialized(); }

// The innermost batch of this thread. Being thread-local, it leaves moves running on other threads
// to store their records file by file.
thread_local TevFileTransfer::CatalogueBatch* t_batch = nullptr;

// The record of a moved file follows it; without an open catalogue there is none.
// Inside a batch a renamed file's record waits in the pending work.
bool relink(const std::string& from, const std::string& to, bool deferred = false) {
    // A closed catalogue counts as success, so files can be moved without one. The last argument
    // asks for an immediate store; it is false only when the caller allows deferring and a batch
    // is there to commit later.
    return !catalogueOpen() || TevDatabase::changeDBLinkFromFileArray_toFileArray({from}, {to}, !(deferred && t_batch));
}

// This thread's pending catalogue work was dropped (a failure that rolled it all back).
bool pendingWorkLost() {
    // An open transaction on this thread's connection is the sign that earlier deferred records
    // are still waiting; no store or no connection counts as lost.
    auto store = TevDB4Store::shared();
    TevDB4Connection* conn = store ? store->connection() : nullptr;
    return !conn || !conn->inTransaction;
}

// Turns an errno into the message ID shown in the report. Codes without a message of their own,
// such as the EIO of a copy that differs, get the general move or copy failure.
std::string reasonOf(const pf::Error& e, bool move) {
    if (e.code == ENOSPC || e.code == EDQUOT) return "IDGM_ERR_DISKSPACE";
    if (e.code == EACCES || e.code == EPERM || e.code == EROFS) return "IDGM_FILE_READONLY";
    if (e.code == ENOENT) return "IDGM_KV2_LINKED_FILE_MISSING";
    return move ? "IDGM_FAILED_TO_MOVE_FILE" : "IDGM_FAILED_TO_COPY_FILE";
}

// The sound memo of a picture goes beside the picture's new path under its name.
void memoFollows(const std::string& picture, const std::string& newPicture, bool move) {
    // Results are ignored here: the picture has already landed, and a memo that cannot follow does
    // not change its outcome.
    if (ZRUtilsGetFileKind(picture) != kZRFileKindImage) return;
    const std::string memo = TevFileTransfer::soundMemoOf(picture);
    if (memo.empty()) return;
    // The memo takes the picture's new base name but keeps its own extension: with p.wav beside
    // p.jpg, a picture that lands as p-2.jpg gets p-2.wav.
    const std::string memoDest = pf::FileManager::stringByDeletingPathExtension(newPicture) + extensionOf(memo);
    // A memo already at the destination is kept, and the picture's own memo then stays where it
    // was.
    if (exists(memoDest)) return;
    if (move) (void)TevFileTransfer::moveFile(memo, memoDest);
    else (void)fm().copyItemAtPath_toPath(memo, memoDest);
}

} // namespace

// Reads both files in step, one chunk at a time. A file that cannot be opened makes the answer
// false, so callers treat an unreadable copy as a different one.
bool TevFileTransfer::sameContents(const std::string& a, const std::string& b) {
    std::ifstream fa(a, std::ios::binary), fb(b, std::ios::binary);
    if (!fa || !fb) return false;
    static constexpr std::size_t kChunk = 65536;
    std::vector<char> ba(kChunk), bb(kChunk);
    while (true) {
        fa.read(ba.data(), kChunk);
        fb.read(bb.data(), kChunk);
        if (fa.gcount() != fb.gcount() || !std::equal(ba.begin(), ba.begin() + fa.gcount(), bb.begin())) return false;
        // A short read ends the loop, and both streams must have stopped at their end rather than
        // on a read error. Two files of 100000 bytes compare 65536, then 34464 with both at the
        // end; a length of exactly 65536 needs a second round that reads nothing.
        if (!fa || !fb) return fa.eof() && fb.eof();
    }
}

std::string TevFileTransfer::soundMemoOf(const std::string& picture) {
    const std::string base = pf::FileManager::stringByDeletingPathExtension(picture);
    for (const char* ext : {".wav", ".WAV"})
        if (fm().fileExistsAtPath(base + ext)) return base + ext;
    return {};
}

pf::Status TevFileTransfer::moveFile(const std::string& src, const std::string& dst, bool* copiedInstead) {
    // Reset at each call because transfer may try several names with the same flag; an earlier
    // attempt must not colour the result.
    if (copiedInstead) *copiedInstead = false;
    struct stat st {};
    if (::lstat(src.c_str(), &st) != 0) return pf::Error::fromErrno("move " + src);
    const std::string destFolder = pf::path::parent(dst, ".");
    if (sameFileSystem(src, destFolder)) {
        // The rename comes before the record, so a taken name or a refused rename returns with the
        // catalogue untouched.
        PF_TRY(pf::renameNoReplace(src, dst));
        if (relink(src, dst, true)) {
            // Without an open catalogue no record is pending, so there is nothing for a later undo
            // to bring back into agreement.
            if (t_batch && catalogueOpen()) t_batch->renamed(src, dst);
            return {};
        }
        // The catalogue could not follow: the file goes back where its record says it is,
        // and so do the batch's files when their pending records went too.
        const bool back = pf::renameNoReplace(dst, src).ok();
        // This file is already back by its own rename and was not yet noted in the batch, so undo
        // handles just the earlier ones.
        if (t_batch && pendingWorkLost()) t_batch->undo();
        if (back) return pf::Error::withMessage("the catalogue refused moving " + src);
        return pf::Error::withMessage("the catalogue refused moving " + src + ", and it stays at " + dst);
    }
    // Across file systems: the source goes only once its copy is complete and equal.
    if (::access(src.c_str(), W_OK) != 0 || ::access(pf::path::parent(src, ".").c_str(), W_OK) != 0)
        return pf::Error::fromErrno("move " + src + ": it cannot be removed", EACCES);
    // The byte comparison below makes sense for regular files only, so links and other kinds are
    // refused before anything is copied.
    if (!S_ISREG(st.st_mode)) return pf::Error{ENOTSUP, "move " + src + ": not a file"};
    PF_TRY(fm().copyItemAtPath_toPath(src, dst));
    if (!sameContents(src, dst)) {
        // Only the copy this move made is taken back.
        (void)fm().removeItemAtPath(dst);
        return pf::Error{EIO, "move " + src + ": the copy differs from the original"};
    }
    // The record moves to the copy and is stored (with the batch's pending records)
    // before the source goes.
    const bool linked = relink(src, dst);
    // The record above is stored at once, and the batch's waiting records go with it. Once stored,
    // those renames must leave the undo list, or a later failure would move files back whose
    // records already point to the new place. If the transaction is gone instead, they go back
    // now.
    if (t_batch) {
        if (linked || !pendingWorkLost()) t_batch->stored();
        else t_batch->undo();
    }
    // The source still owns its record, so it stays and the new file is reported as a plain copy;
    // the call itself succeeds.
    if (!linked) {
        if (copiedInstead) *copiedInstead = true;
        return {};
    }
    if (::unlink(src.c_str()) != 0) {
        // The source cannot go: its record goes back to it and the copy stays a copy.
        (void)relink(dst, src);
        if (copiedInstead) *copiedInstead = true;
    }
    return {};
}

// Batches nest: the newer one takes over the thread and remembers the outer one. They must
// therefore end in reverse order on the thread that made them.
TevFileTransfer::CatalogueBatch::CatalogueBatch() : outer_(t_batch) { t_batch = this; }

// Commits before handing the thread back to the outer batch. A caller who needs to know which
// files went back calls commit itself, since nothing can be read afterwards.
TevFileTransfer::CatalogueBatch::~CatalogueBatch() {
    if (!renamed_.empty()) (void)commit();
    t_batch = outer_;
}

std::vector<std::string> TevFileTransfer::CatalogueBatch::commit() {
    if (!renamed_.empty()) {
        auto store = TevDB4Store::shared();
        // A missing store is treated like a refused commit: the records are not stored, so the
        // files return to the names the catalogue knows.
        if (!store || store->commit() != kTevDB4_OK) undo();
    }
    renamed_.clear();
    // The list covers the whole life of the batch, including files put back by an undo during an
    // earlier move.
    return putBack_;
}

// Last first matters when a name was reused. After x went to y and z to x, going backwards returns
// x to z and then y to x; forwards, y could not go back because x is still taken.
void TevFileTransfer::CatalogueBatch::undo() {
    for (auto it = renamed_.rbegin(); it != renamed_.rend(); ++it) {
        if (pf::renameNoReplace(it->second, it->first)) {
            putBack_.push_back(it->first);
        } else {
            // The old name may have been taken meanwhile, and the rename does not replace. The
            // file then stays at its new place, is logged and is missing from putBack_.
            std::fprintf(stderr, "TevFileTransfer: the catalogue lost the move of %s, which stays at %s\n",
                         it->first.c_str(), it->second.c_str());
        }
    }
    renamed_.clear();
}

TevFileReport TevFileTransfer::transfer(const std::vector<TevFileTransferItem>& items, const std::string& folder,
                                        const TevFileTransferOptions& options) {
    TevFileReport report;
    std::vector<std::string> markOld, markNew;
    for (const auto& item : items) {
        // Called before the checks, so files that end up skipped are announced too.
        if (options.beforeEach) options.beforeEach(item.path);
        if (!exists(item.path)) {
            report.skipped(item.path, "IDGM_KV2_LINKED_FILE_MISSING");
            continue;
        }
        if (options.skipFilesOfTheFolder && isDirectlyIn(item.path, folder)) {
            report.skipped(item.path, "IDGM_FILE_ALREADY_IN_FOLDER");
            continue;
        }
        std::string name = pf::FileManager::lastPathComponent(item.path);
        if (options.dropDuplicatedExtension) name = withoutDuplicatedExtension(name);
        if (!isPlainName(name)) {
            report.failed(item.path, options.move ? "IDGM_FAILED_TO_MOVE_FILE" : "IDGM_FAILED_TO_COPY_FILE");
            continue;
        }
        bool copiedInstead = false;
        // A substitute source counts for copies alone; a move takes the file itself, as its record
        // and marks belong to that path.
        const std::string source = !options.move && !item.copyFrom.empty() ? item.copyFrom : item.path;
        // The callback does the real move or copy for each name tried, so there is no gap between
        // finding a name free and taking it.
        auto placed = pf::claimFreeName(folder, name, options.names, [&](const std::string& dst) {
            return options.move ? moveFile(item.path, dst, &copiedInstead) : fm().copyItemAtPath_toPath(source, dst);
        });
        if (!placed) {
            report.failed(item.path, reasonOf(placed.error(), options.move));
            continue;
        }
        // When the source could not go, its marks stay with it and its memo is copied rather than
        // moved, since the source remains the original.
        const bool moved = options.move && !copiedInstead;
        if (moved) {
            markOld.push_back(item.path);
            markNew.push_back(*placed);
        }
        if (options.soundMemoFollows) memoFollows(item.path, *placed, moved);
        report.done(item.path, *placed, options.move && copiedInstead);
    }
    // Colour marks follow the files to the names they really got.
    if (!markOld.empty()) ZRDBColorMark::updatePaths_with(markOld, markNew);
    return report;
}

bool TevFileTransfer::isInsideItself(const std::string& source, const std::string& destination) {
    const std::string s = pf::FileManager::canonicalPath(source), d = pf::FileManager::canonicalPath(destination);
    // A shared prefix is not enough: "/a/bc" begins with "/a/b", but the next character is "c" and
    // not "/", so it lies outside, while "/a/b/c" lies inside. The root is handled apart because
    // its own slash already ends the prefix.
    return d == s || (d.size() > s.size() && d.compare(0, s.size(), s) == 0 && (s == "/" || d[s.size()] == '/'));
}

namespace {

// Every entry below a is below b as well, of the same kind, files with equal bytes.
bool sameTree(const std::string& a, const std::string& b) {
    auto left = fm().subpathsOfDirectoryAtPath(a), right = fm().subpathsOfDirectoryAtPath(b);
    // The listings are compared first, so a missing or extra entry, or a folder that cannot be
    // listed, ends the check before any file is read.
    if (!left || !right || *left != *right) return false;
    for (const auto& rel : *left) {
        struct stat sa {}, sb {};
        const std::string pa = a + "/" + rel, pb = b + "/" + rel;
        if (::lstat(pa.c_str(), &sa) != 0 || ::lstat(pb.c_str(), &sb) != 0) return false;
        if ((sa.st_mode & S_IFMT) != (sb.st_mode & S_IFMT)) return false;
        if (S_ISREG(sa.st_mode) && !TevFileTransfer::sameContents(pa, pb)) return false;
    }
    return true;
}

} // namespace

pf::Status TevFileTransfer::moveFolder(const std::string& src, const std::string& dst, bool* landed) {
    if (landed) *landed = false;
    if (!fm().isDirectoryAtPath(src)) return pf::Error{ENOTDIR, "move " + src + ": not a folder"};
    // Tests the parent of dst, because dst itself does not exist yet. A dst directly inside src is
    // caught too, as its parent is then src.
    if (isInsideItself(src, pf::path::parent(dst, "."))) return pf::Error{EINVAL, "move " + src + " into itself"};
    if (exists(dst)) return pf::Error{EEXIST, "move to " + dst + ": it exists"};
    // Stays a success unless the source could be removed only in part.
    pf::Status moved;
    if (sameFileSystem(src, pf::path::parent(dst, "."))) {
        // With an open catalogue its own call takes the place of the rename, so no separate relink
        // follows on this branch.
        if (!catalogueOpen()) PF_TRY(pf::renameNoReplace(src, dst));
        else if (!TevDatabase::moveFilePath_toPath_fileID_option_postNotification_withCommit_fileManager_fileDBMgr(
                     src, dst, 0, 0, true, true, nullptr, nullptr))
            return pf::Error::withMessage("the catalogue refused moving " + src);
    } else {
        // Across file systems: the source goes only once the whole copy is there and equal.
        if (::access(pf::path::parent(src, ".").c_str(), W_OK) != 0)
            return pf::Error::fromErrno("move " + src + ": it cannot be removed", EACCES);
        PF_TRY(fm().copyItemAtPath_toPath(src, dst));
        if (!sameTree(src, dst)) {
            (void)fm().removeItemAtPath(dst);
            return pf::Error{EIO, "move " + src + ": the copy differs from the original"};
        }
        // The source is still whole at this point, so dropping the copy restores the state before
        // the call.
        if (!relink(src, dst)) {
            (void)fm().removeItemAtPath(dst);
            return pf::Error::withMessage("the catalogue refused moving " + src);
        }
        if (auto removed = fm().removeItemAtPath(src); !removed) {
            // Comparing again tells whether the failed removal took anything. If the trees still
            // match, the move can be taken back; otherwise the copy is the only complete tree and
            // must be kept.
            if (sameTree(src, dst)) {
                // Nothing of the source went: it stays the folder, with its records.
                (void)relink(dst, src);
                (void)fm().removeItemAtPath(dst);
                return removed;
            }
            // Part of the source is gone: the whole copy keeps the records and marks.
            moved = pf::Error{removed.error().code, "move " + src + ": copied, but part of the source stays"};
        }
    }
    // Reached also with an error in moved, so callers must read landed, not just the status, to
    // know where the folder is now. The marks and virtual folders below change only here, after
    // each return that leaves the folder at src.
    if (landed) *landed = true;
    ZRDBColorMark::changeDirPathInAllColorMark_newPath(src, dst);
    for (const auto& vf : ZRDBVirtualFolder::allVirtualFolders()) vf->replaceDirPathFrom_to(src, dst);
    return moved;
}

TevFileReport TevFileTransfer::transferPaths(const std::vector<std::string>& paths, const std::string& folder,
                                             const TevFileTransferOptions& options) {
    std::vector<TevFileTransferItem> items;
    for (const auto& p : paths) items.push_back({p, {}});
    return transfer(items, folder, options);
}

TevFileReport TevFileTransfer::moveAllOrNone(const std::vector<std::string>& paths, const std::string& folder,
                                             const TevFileTransferOptions& options) {
    // The first pass is an ordinary copy with the caller's naming rules. Marks are not touched in
    // it, because transfer updates them for moves only, and memos are left out.
    TevFileTransferOptions copying = options;
    copying.move = false;
    copying.soundMemoFollows = false;
    TevFileReport copies = transferPaths(paths, folder, copying);
    // A copy that does not hold its source's bytes counts as failed; it goes again.
    for (auto& row : copies.rows)
        if (row.outcome == TevFileOutcome::Done && !sameContents(row.path, row.newPath)) {
            (void)fm().removeItemAtPath(row.newPath);
            row = {row.path, TevFileOutcome::Failed, "IDGM_FAILED_TO_COPY_FILE", {}, false};
        }
    if (copies.anyFailed()) {
        // The copies that succeeded are kept and flagged as copies, so the report does not claim
        // that their sources moved.
        for (auto& row : copies.rows)
            if (row.outcome == TevFileOutcome::Done) row.copiedInstead = true;
        return copies;
    }
    TevFileReport report;
    std::vector<std::string> from, to;
    for (const auto& row : copies.rows) {
        // No row has failed by now, so what is not done was skipped and passes through unchanged,
        // its source untouched.
        if (row.outcome != TevFileOutcome::Done) {
            report.rows.push_back(row);
            continue;
        }
        // From here on each file stands alone: a record that cannot follow, or a source that
        // cannot be removed, leaves that file as a copy and the loop goes on.
        if (!relink(row.path, row.newPath)) {
            report.done(row.path, row.newPath, true);
            continue;
        }
        if (!fm().removeItemAtPath(row.path)) {
            (void)relink(row.newPath, row.path);
            report.done(row.path, row.newPath, true);
            continue;
        }
        // Only files whose source is really gone are collected, so the marks of a source that
        // stayed remain on it.
        from.push_back(row.path);
        to.push_back(row.newPath);
        report.done(row.path, row.newPath);
    }
    if (!from.empty()) ZRDBColorMark::updatePaths_with(from, to);
    return report;
}
