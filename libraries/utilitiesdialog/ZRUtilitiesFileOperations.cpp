#include "libraries/utilitiesdialog/ZRUtilitiesFileOperations.h"

#include "platform/CivilDate.h"

#include "platform/FileManager.h"
#include "platform/Trash.h"
#include "sdk/catalogue/ITevDB4FileDBMgr.h"
#include "sdk/catalogue/TevDB4.h"
#include "sdk/catalogue/TevDatabase.h"
#include "sdk/catalogue/TevKV3Date.h"
#include "sdk/catalogue/ZRDBColorMark.h"
#include "sdk/imaging/ZRUtilsFileType.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <set>

namespace {

std::string extensionOf(const std::string& name) {
    const auto dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 ? std::string() : name.substr(dot);
}

bool exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// Moves a file without ever replacing one at the destination.
int moveNoReplace(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    // File systems without the flag: a hard link fails on an existing name.
    if (::link(from.c_str(), to.c_str()) != 0) return errno;
    if (::unlink(from.c_str()) != 0) {
        const int e = errno;
        ::unlink(to.c_str());
        return e;
    }
    return 0;
}

// The catalogue, colour mark and edit copy follow a moved file.
void relink(const std::string& from, const std::string& to) {
    if (!TevDatabase::isLibraryInitialized()) return;
    TevDatabase::changeDBLinkFromFileArray_toFileArray({from}, {to});
    ZRDBColorMark::updatePaths_with({from}, {to});
}

} // namespace

std::string ZRUtilitiesRenameRefusal(const std::string& folder, const std::string& newName, const std::string& ownPath) {
    if (newName.empty()) return "IDGM_RENAME_EMPTY_NAME";
    if (newName.find('/') != std::string::npos || newName.find('\0') != std::string::npos) return "IDGM_RENAME_BAD_CHARACTER";
    // Only "." and ".." themselves are no names; "..hidden.jpg" is a legal one.
    if (newName == "." || newName == "..") return "IDGM_RENAME_BAD_CHARACTER";
    if (newName.size() > 255) return "IDGM_RENAME_TOO_LONG";
    const std::string target = folder + "/" + newName;
    if (target != ownPath && exists(target)) return "IDGM_ALREADY_EXIST";
    return {};
}

pf::Result<std::string> ZRUtilitiesRenameFile(const std::string& path, const std::string& newName) {
    const std::string folder = pf::FileManager::stringByDeletingLastPathComponent(path);
    if (auto refusal = ZRUtilitiesRenameRefusal(folder, newName, path); !refusal.empty())
        return pf::Error::withMessage(refusal);
    const std::string target = folder + "/" + newName;
    if (target == path) return target;
    if (!exists(path)) return pf::Error::withMessage("IDGM_KV2_LINKED_FILE_MISSING");
    if (const int e = moveNoReplace(path, target); e != 0)
        return e == EEXIST ? pf::Error::withMessage("IDGM_ALREADY_EXIST") : pf::Error::fromErrno("rename", e);
    relink(path, target);
    return target;
}

std::vector<std::string> ZRUtilitiesPatternNames(const std::vector<std::string>& paths,
                                                 const ZRUtilitiesRenamePattern& pattern) {
    std::vector<std::string> names;
    long n = pattern.startNumber;
    const int digits = std::clamp(pattern.digits, 1, 9);
    for (const auto& p : paths) {
        std::string number = std::to_string(n < 0 ? -n : n);
        if (int(number.size()) < digits) number.insert(0, std::size_t(digits) - number.size(), '0');
        if (n < 0) number.insert(0, "-");
        names.push_back(pattern.baseName + number + extensionOf(pf::FileManager::lastPathComponent(p)));
        ++n;
    }
    return names;
}

pf::Result<std::vector<std::string>> ZRUtilitiesRenameFiles(const std::vector<std::string>& paths,
                                                            const std::vector<std::string>& names) {
    if (paths.size() != names.size()) return pf::Error::withMessage("IDGM_RENAME_BAD_CHARACTER");
    std::vector<std::string> targets;
    std::set<std::string> taken;
    const std::set<std::string> sources(paths.begin(), paths.end());
    for (std::size_t i = 0; i < paths.size(); ++i) {
        const std::string folder = pf::FileManager::stringByDeletingLastPathComponent(paths[i]);
        auto refusal = ZRUtilitiesRenameRefusal(folder, names[i], paths[i]);
        const std::string target = folder + "/" + names[i];
        // A name another file of the set gives up is still taken while that file is
        // renamed later: such chains are refused rather than ordered.
        if (!refusal.empty()) return pf::Error::withMessage(refusal);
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
        const int e = moveNoReplace(paths[i], targets[i]);
        if (e != 0) {
            for (auto it = done.rbegin(); it != done.rend(); ++it)
                if (targets[*it] != paths[*it] && moveNoReplace(targets[*it], paths[*it]) == 0)
                    relink(targets[*it], paths[*it]);
            return e == EEXIST ? pf::Error::withMessage("IDGM_ALREADY_EXIST") : pf::Error::fromErrno("rename", e);
        }
        relink(paths[i], targets[i]);
        done.push_back(i);
    }
    return targets;
}

std::vector<std::string> ZRUtilitiesSortPaths(const std::vector<std::string>& paths, int sortType) {
    struct Item {
        std::string path;
        std::string name, format;
        int64_t shot = 0;
        int64_t updated = 0;
        std::size_t index = 0;
    };
    std::vector<Item> items;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        Item it;
        it.path = paths[i];
        it.name = pf::FileManager::lastPathComponent(paths[i]);
        it.format = extensionOf(it.name);
        std::transform(it.format.begin(), it.format.end(), it.format.begin(), [](unsigned char c) { return char(std::toupper(c)); });
        it.index = i;
        if (sortType == 1002 || sortType == 1003) it.shot = ZRExifInfo::dateOriginal64OfFile(paths[i]);
        if (sortType == 1006 || sortType == 1007) {
            struct stat st {};
            if (::stat(paths[i].c_str(), &st) == 0) it.updated = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
        }
        items.push_back(std::move(it));
    }
    auto key = [&](const Item& a, const Item& b) -> int {
        switch (sortType) {
        case 1000:
        case 1001: return a.name.compare(b.name);
        case 1002:
        case 1003: return a.shot < b.shot ? -1 : a.shot > b.shot;
        case 1004:
        case 1005: return a.format.compare(b.format);
        case 1006:
        case 1007: return a.updated < b.updated ? -1 : a.updated > b.updated;
        default: return 0;
        }
    };
    const bool descending = sortType >= 1000 && sortType <= 1007 && (sortType % 2) == 1;
    std::stable_sort(items.begin(), items.end(), [&](const Item& a, const Item& b) {
        int c = key(a, b);
        if (c == 0) c = a.name.compare(b.name);
        if (c == 0) return a.index < b.index;
        return descending ? c > 0 : c < 0;
    });
    std::vector<std::string> out;
    for (auto& it : items) out.push_back(std::move(it.path));
    if (sortType == 1008 || sortType < 1000 || sortType > 1008) return paths;
    return out;
}

void ZRUtilitiesForgetFile(const std::string& path) {
    if (!TevDatabase::isLibraryInitialized()) return;
    ZRDBColorMark::removeMark({path});
    TevDB4Ref<ITevDB4FileDBMgr> mgr;
    if (TevDB4_CreateInstance(IID_ITevDB4FileDBMgr, mgr.put()) != kTevDB4_OK || !mgr) return;
    std::uint64_t id = 0;
    if (mgr->GetFileRecordByPath(path, nullptr, &id) != kTevDB4_OK || !id) return;
    TevDatabase::removeEditCacheForFile_commit(path, true);
    if (mgr->DeleteFileRecord(id) == kTevDB4_OK) mgr->Commit(kTevDB4CommitAll);
}

ZRUtilitiesDeleteResult ZRUtilitiesDeleteFiles(const std::vector<std::string>& paths, bool fromStorage) {
    ZRUtilitiesDeleteResult r;
    for (const auto& p : paths) {
        if (fromStorage) {
            if (!exists(p)) {
                r.hasMissLinkFile = true;
                ZRUtilitiesForgetFile(p);
                r.deletedFiles.push_back(p);
                continue;
            }
            if (!pf::Trash::trashItemAtPath(p)) {
                r.errFiles.push_back(p);
                continue;
            }
            r.deletedFromStorageFiles.push_back(p);
        }
        ZRUtilitiesForgetFile(p);
        r.deletedFiles.push_back(p);
    }
    return r;
}

ZRExifDateTime ZRUtilitiesShiftDate(const ZRExifDateTime& date, long long seconds) {
    const int64_t days = pf::daysFromCivil(date.year, unsigned(date.month), unsigned(date.day));
    int64_t total = days * 86400 + date.hour * 3600 + date.minute * 60 + date.second + seconds;
    int64_t newDays = total >= 0 ? total / 86400 : -((-total + 86399) / 86400);
    int64_t rest = total - newDays * 86400;
    ZRExifDateTime out = date;
    const pf::CivilDate civil = pf::civilFromDays(newDays);
    out.year = int(civil.year);
    out.month = int(civil.month);
    out.day = int(civil.day);
    out.hour = int(rest / 3600);
    out.minute = int(rest / 60 % 60);
    out.second = int(rest % 60);
    return out;
}

pf::Status ZRUtilitiesWriteShootingDate(const std::string& path, const ZRExifDateTime& date) {
    const int kind = ZRUtilsGetFileKind(path);
    const int type = ZRUtilsGetFileType(path);
    if (kind != kZRFileKindImage || !(type == kZRFileTypeJPEG || type == kZRFileTypeTIFF || type == kZRFileTypeRAW ||
                                      type == kZRFileTypePNG || type == kZRFileTypeMPO))
        return pf::Error::withMessage("IDGM_DATE_CANNOT_BE_WRITTEN");
    auto info = ZRExifInfo::initWithPath(path);
    if (!info) return pf::Error::withMessage("IDGM_KV2_LINKED_FILE_MISSING");
    if (!info->writeDateTimeOriginal(date)) return pf::Error::withMessage("IDGM_DATE_CANNOT_BE_WRITTEN");
    if (TevDatabase::isLibraryInitialized()) {
        TevDB4Ref<ITevDB4FileDBMgr> mgr;
        TevDB4Ref<ITevDB4FileDBRecord> rec;
        std::uint64_t id = 0;
        if (TevDB4_CreateInstance(IID_ITevDB4FileDBMgr, mgr.put()) == kTevDB4_OK && mgr &&
            mgr->GetFileRecordByPath(path, rec.put(), &id) == kTevDB4_OK && rec) {
            // The record holds the UTC moment: the file's offset, else the local zone's.
            std::int64_t wall = date.wallClockSeconds();
            std::int64_t offset = 0;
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
