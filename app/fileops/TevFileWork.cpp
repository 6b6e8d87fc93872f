/*
 * Where a file is renamed, trashed or re-dated, that step comes first and the catalogue follows
 * once it has succeeded, so a failure leaves the records as they were. Both rename functions share
 * renameRefusal for the checks and renameNoReplace with relink for the work, while deletePartners
 * filters its pairs and hands the rest to deleteFiles. No state is kept between calls; without an
 * open catalogue, renames and new dates still reach the files.
 */
#include "app/fileops/TevFileWork.h"

#include "platform/FileContents.h"
#include "platform/FileManager.h"
#include "platform/PropertyList.h"
#include "platform/Trash.h"
#include "sdk/catalogue/ITevDB4FileDBMgr.h"
#include "sdk/catalogue/TevDB4.h"
#include "sdk/catalogue/TevDatabase.h"
#include "sdk/catalogue/TevKV3Date.h"
#include "sdk/catalogue/ZRDBColorMark.h"
#include "sdk/imaging/ZRUtilsFileType.h"

#include <sys/stat.h>

#include <cerrno>
#include <ctime>
#include <set>

namespace {

// lstat looks at a link itself, so a link whose target is gone still counts as existing. Any lstat
// failure reads as absent.
bool exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// Renames without ever replacing a file at the destination: 0 or the errno.
int renameNoReplace(const std::string& from, const std::string& to) {
    auto renamed = pf::renameNoReplace(from, to);
    // An error without a code becomes EIO, since 0 would read as success to the callers.
    return renamed ? 0 : (renamed.error().code ? renamed.error().code : EIO);
}

// The catalogue, colour mark and edit copy follow a moved file.
void relink(const std::string& from, const std::string& to) {
    if (!TevDatabase::isLibraryInitialized()) return;
    TevDatabase::changeDBLinkFromFileArray_toFileArray({from}, {to});
    ZRDBColorMark::updatePaths_with({from}, {to});
}

} // namespace

// The text is checked first and the disk last. ownPath lets a file keep its present name; left
// empty, it matches no target.
std::string TevFileWork::renameRefusal(const std::string& folder, const std::string& newName, const std::string& ownPath) {
    if (newName.empty()) return "IDGM_RENAME_EMPTY_NAME";
    // A std::string can hold a NUL, but system calls stop at it: "a.jpg\0x" would be looked up as
    // "a.jpg".
    if (newName.find('/') != std::string::npos || newName.find('\0') != std::string::npos) return "IDGM_RENAME_BAD_CHARACTER";
    // Only "." and ".." themselves are no names; "..hidden.jpg" is a legal one.
    if (newName == "." || newName == "..") return "IDGM_RENAME_BAD_CHARACTER";
    // size() counts bytes, not letters: 128 letters of two bytes in UTF-8 make 256 and are
    // refused.
    if (newName.size() > 255) return "IDGM_RENAME_TOO_LONG";
    const std::string target = folder + "/" + newName;
    if (target != ownPath && exists(target)) return "IDGM_ALREADY_EXIST";
    return {};
}

pf::Result<std::string> TevFileWork::renameFile(const std::string& path, const std::string& newName) {
    const std::string folder = pf::FileManager::stringByDeletingLastPathComponent(path);
    if (auto refusal = renameRefusal(folder, newName, path); !refusal.empty())
        return pf::Error::withMessage(refusal);
    const std::string target = folder + "/" + newName;
    if (target == path) return target;
    if (!exists(path)) return pf::Error::withMessage("IDGM_KV2_LINKED_FILE_MISSING");
    // The name was free when renameRefusal looked, but another program may have taken it since;
    // EEXIST then gives the same message ID as that check.
    if (const int e = renameNoReplace(path, target); e != 0)
        return e == EEXIST ? pf::Error::withMessage("IDGM_ALREADY_EXIST") : pf::Error::fromErrno("rename", e);
    relink(path, target);
    return target;
}

// Works in two passes: the first checks each pair and collects the targets, the second renames in
// the order given.
pf::Result<std::vector<std::string>> TevFileWork::renameFiles(const std::vector<std::string>& paths,
                                                            const std::vector<std::string>& names) {
    if (paths.size() != names.size()) return pf::Error::withMessage("IDGM_RENAME_BAD_CHARACTER");
    std::vector<std::string> targets;
    std::set<std::string> taken;
    const std::set<std::string> sources(paths.begin(), paths.end());
    for (std::size_t i = 0; i < paths.size(); ++i) {
        const std::string folder = pf::FileManager::stringByDeletingLastPathComponent(paths[i]);
        auto refusal = renameRefusal(folder, names[i], paths[i]);
        const std::string target = folder + "/" + names[i];
        // A name another file of the set gives up is still taken while that file is
        // renamed later: such chains are refused rather than ordered.
        if (!refusal.empty()) return pf::Error::withMessage(refusal);
        // Whole paths are compared, so files of two folders may both become x.jpg, while two files
        // of one folder may not.
        if (!taken.insert(target).second) return pf::Error::withMessage("IDGM_ALREADY_EXIST");
        if (!exists(paths[i])) return pf::Error::withMessage("IDGM_KV2_LINKED_FILE_MISSING");
        targets.push_back(target);
    }
    std::vector<std::size_t> done;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        if (targets[i] == paths[i]) {
            done.push_back(i);
            continue;
        }
        const int e = renameNoReplace(paths[i], targets[i]);
        if (e != 0) {
            // Goes back newest first: if index 2 fails, 1 returns, then 0. Records are relinked
            // only where the file did return, so one that cannot keeps its new path in the
            // catalogue too. The caller gets the error that stopped the set.
            for (auto it = done.rbegin(); it != done.rend(); ++it)
                if (targets[*it] != paths[*it] && renameNoReplace(targets[*it], paths[*it]) == 0)
                    relink(targets[*it], paths[*it]);
            return e == EEXIST ? pf::Error::withMessage("IDGM_ALREADY_EXIST") : pf::Error::fromErrno("rename", e);
        }
        relink(paths[i], targets[i]);
        done.push_back(i);
    }
    return targets;
}

void TevFileWork::forgetFile(const std::string& path) { TevDatabase::forgetFile(path); }

TevFileReport TevFileWork::deleteFiles(const std::vector<std::string>& paths, bool fromStorage) {
    TevFileReport report;
    for (const auto& p : paths) {
        if (fromStorage) {
            if (!exists(p)) {
                // Gone already: it leaves the catalogue all the same.
                forgetFile(p);
                report.skipped(p, "IDGM_KV2_LINKED_FILE_MISSING");
                continue;
            }
            // Trashing comes before forgetting: a file that cannot be trashed keeps its record,
            // and the loop goes on with the next path.
            if (!pf::Trash::trashItemAtPath(p)) {
                report.failed(p, "IDGM_ERR_DELETE_FILE");
                continue;
            }
        }
        forgetFile(p);
        report.done(p, {});
    }
    return report;
}

TevFileReport TevFileWork::deletePartners(const std::vector<std::pair<std::string, std::string>>& pairs,
                                          const std::vector<std::string>& deleted) {
    const std::set<std::string> gone(deleted.begin(), deleted.end());
    std::set<std::string> seen;
    std::vector<std::string> partners;
    // A file listed as deleted may only have left the catalogue, so it must also be gone from
    // disk. The insert into seen comes last: a partner shared by two pairs goes once, and one
    // passed over for the first pair can still qualify through the second.
    for (const auto& [file, partner] : pairs)
        if (!partner.empty() && gone.count(file) && !exists(file) && exists(partner) && seen.insert(partner).second)
            partners.push_back(partner);
    return deleteFiles(partners, true);
}

pf::Status TevFileWork::writeShootingDate(const std::string& path, const ZRExifDateTime& date) {
    const int kind = ZRUtilsGetFileKind(path);
    const int type = ZRUtilsGetFileType(path);
    if (kind != kZRFileKindImage || !(type == kZRFileTypeJPEG || type == kZRFileTypeTIFF || type == kZRFileTypeRAW ||
                                      type == kZRFileTypePNG || type == kZRFileTypeMPO))
        return pf::Error::withMessage("IDGM_DATE_CANNOT_BE_WRITTEN");
    auto info = ZRExifInfo::initWithPath(path);
    if (!info) return pf::Error::withMessage("IDGM_KV2_LINKED_FILE_MISSING");
    if (!info->writeDateTimeOriginal(date)) return pf::Error::withMessage("IDGM_DATE_CANNOT_BE_WRITTEN");
    // From here on the result is settled: with no record for the path, or a record that cannot be
    // updated, the date in the file stands and the call still succeeds.
    if (TevDatabase::isLibraryInitialized()) {
        TevDB4Ref<ITevDB4FileDBMgr> mgr;
        TevDB4Ref<ITevDB4FileDBRecord> rec;
        std::uint64_t id = 0;
        if (TevDB4_CreateInstance(IID_ITevDB4FileDBMgr, mgr.put()) == kTevDB4_OK && mgr &&
            mgr->GetFileRecordByPath(path, rec.put(), &id) == kTevDB4_OK && rec) {
            // The record holds the UTC moment: the file's offset, else the local zone's.
            std::int64_t wall = date.wallClockSeconds();
            std::int64_t offset = 0;
            // A given offset of 0 does not fall back to the local zone. Both branches yield
            // seconds east of UTC: 120 minutes give 7200, so a wall clock of 12:00 is stored as
            // 10:00 UTC.
            if (date.utcOffsetMinutes) {
                offset = std::int64_t(*date.utcOffsetMinutes) * 60;
            } else {
                std::time_t t = std::time_t(wall);
                std::tm local{};
                ::localtime_r(&t, &local);
                offset = local.tm_gmtoff;
            }
            const std::uint64_t value = TevKV3Date::ullValueWithDate(pf::Date::fromUnix(double(wall - offset)));
            if (rec->SetShootingDateTime(value) == kTevDB4_OK && mgr->UpdateFileRecord(id, rec.get()) == kTevDB4_OK)
                mgr->Commit(kTevDB4CommitAll);
        }
    }
    return {};
}

pf::Status TevFileWork::writeCustomOrder(const std::string& file, const std::vector<std::string>& names)
{
    if (file.empty())
        return pf::Error::withMessage("no custom order file");
    pf::Array list;
    for (const auto& n : names)
        list.push_back(pf::Value(n));
    return pf::PropertyList::writeToFile(pf::Value(list), file, pf::PropertyListFormat::Binary, false);
}

pf::Result<bool> TevFileWork::takeCustomOrderAlong(const std::string& fromFile, const std::string& toFile, bool move)
{
    // False is a quiet no, also for an empty path, which writeCustomOrder treats as an error. Only
    // a failed move or copy comes back as an error.
    if (fromFile.empty() || toFile.empty() || fromFile == toFile)
        return false;
    auto& fm = pf::FileManager::defaultManager();
    if (!fm.fileExistsAtPath(fromFile) || fm.fileExistsAtPath(toFile))
        return false;
    PF_TRY(move ? fm.moveItemAtPath_toPath(fromFile, toFile) : fm.copyItemAtPath_toPath(fromFile, toFile));
    return true;
}
