/*
 * Writes or removes the GPS position of pictures, first in the files and then in the catalogue.
 * Several threads share the file work and leave their outcome in per-change slots; once they have
 * joined, the calling thread updates the catalogue for the changes whose file step succeeded. The
 * index of a change ties its position, reason, written flag and answer together throughout.
 */
#include "sdk/catalogue/TevKV3ImportOperation.h"

#include "sdk/catalogue/ITevDB4FileDBMgr.h"
#include "sdk/catalogue/TevDB4.h"
#include "sdk/imaging/ZRExifInfo.h"
#include "sdk/imaging/ZRUtilsFileType.h"

#include "platform/FileContents.h"

#include <algorithm>
#include <atomic>
#include <thread>

#include <sys/stat.h>

namespace {

// Writes the file's Exif position (nullopt: removes it) through a checked copy renamed over
// the file. A RAW file Exiv2 cannot write keeps its position in the catalogue only.
bool writeFile(const std::string& path, const std::optional<ZRGPSProperty>& gps, std::string* problem, bool* fileKept)
{
    *fileKept = false;
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        if (problem) *problem = path + ": no such file";
        return false;
    }
    std::string reason;
    if (gps) {
        if (ZRExifInfo::writeGPSPropertyToFile(path, *gps, &reason)) return true;
    } else {
        const auto exif = ZRExifInfo::initWithPath(path);
        if (exif && exif->removeLocationInfo()) return true;
        reason = exif ? exif->lastError() : std::string("the file cannot be read");
    }
    // The type matters only after a failed write, so a RAW file that can be written takes the
    // normal way above. Here success and a reason are given together.
    if (ZRUtilsGetFileType(path) == kZRFileTypeRAW) {
        *fileKept = true;
        if (problem) *problem = path + ": kept in the catalogue only (" + reason + ")";
        return true;
    }
    if (problem) *problem = path + ": " + reason;
    return false;
}

bool writeCatalogue(const std::string& path, const std::optional<ZRGPSProperty>& gps, bool insertIfNot,
                    ITevDB4FileDBMgr* fileDBMgr)
{
    TevDB4Ref<ITevDB4FileDBMgr> own;
    ITevDB4FileDBMgr* mgr = fileDBMgr;
    if (!mgr) {
        if (TevDB4_CreateInstance(IID_ITevDB4FileDBMgr, own.put()) != kTevDB4_OK) return false;
        mgr = own.get();
    }
    TevDB4Ref<ITevDB4FileDBRecord> rec;
    std::uint64_t id = 0;
    if (mgr->GetFileRecordByPath(path, rec.put(), &id) != kTevDB4_OK || !rec) {
        if (!insertIfNot) return true; // not catalogued: the file alone holds it
        // The last argument asks for a commit only when the manager is this function's own; a
        // caller's manager keeps the insertion pending with the rest of its changes.
        if (!TevKV3ImportOperation::
                insertFileToDB_albumID_importDate_directInsert_withFileDBMgr_fileID_fileDBRecord_thumbData_recordType_commit(
                    path, 0, nullptr, true, mgr, &id, rec.put(), nullptr, 0, !fileDBMgr))
            return false;
    }
    if (gps) rec->SetLocation(float(gps->latitude), float(gps->longitude));
    else rec->ClearLocation();
    if (mgr->UpdateFileRecord(id, rec.get()) != kTevDB4_OK) return false;
    // The batch below always passes a manager, so its records are not committed one by one here.
    return fileDBMgr || mgr->Commit(kTevDB4CommitFileChanges) == kTevDB4_OK;
}

// Range check of a position to write.
bool inRange(float latitude, float longitude, const std::string& path, std::string* problem)
{
    // The limits themselves pass, so 90 and -180 are accepted. A NaN compares false and is refused
    // too.
    if (std::abs(latitude) <= 90.0f && std::abs(longitude) <= 180.0f) return true;
    if (problem) *problem = path + ": the position is out of range";
    return false;
}

} // namespace

std::vector<bool> TevKV3ImportOperation::changeLocationInfoWithLocationChanges_insertIfNot_fileDBMgr(
    const std::vector<LocationChange>& changes, bool insertIfNot, ITevDB4FileDBMgr* fileDBMgr,
    std::vector<std::string>* problems)
{
    const std::size_t n = changes.size();
    std::vector<std::optional<ZRGPSProperty>> gps(n);
    std::vector<std::string> reasons(n);
    // Must stay char: the threads set neighbouring elements at the same time, and vector<bool>
    // packs them as bits of one word, which would be a data race. The vector done can be bool, as
    // only the calling thread touches it.
    std::vector<char> written(n, 0);
    std::vector<bool> done(n, false);
    for (std::size_t i = 0; i < n; ++i)
        if (const auto& p = changes[i].position) {
            ZRGPSProperty g;
            g.latitude = p->first;
            g.longitude = p->second;
            gps[i] = g;
        }
    // The files first, several at a time: each checked copy is flushed to the disk before it
    // replaces its file, and those waits overlap; the folders are flushed once each after the
    // files, before the catalogue records the positions.
    std::atomic<std::size_t> next{0};
    pf::FolderFlushBatch folders;
    auto work = [&] {
        pf::FolderFlushBatch::Member member(folders);
        // The atomic counter gives each index to exactly one thread, so the slots need no lock.
        for (std::size_t i = next++; i < n; i = next++) {
            const auto& p = changes[i].position;
            // Skipping leaves written at 0, so neither the file nor the catalogue is touched.
            if (p && !inRange(p->first, p->second, changes[i].path, &reasons[i])) continue;
            bool catalogueOnly = false;
            written[i] = writeFile(changes[i].path, gps[i], &reasons[i], &catalogueOnly) ? 1 : 0;
        }
    };
    // The calling thread is one of the workers, hence the loop from 1: 3 changes on a 16-core
    // machine give min(3, 8) = 3, two threads plus this one. An unknown core count is reported as
    // 0 and becomes 2.
    const std::size_t workers = std::min<std::size_t>(n, std::clamp(std::thread::hardware_concurrency(), 2u, 8u));
    std::vector<std::thread> pool;
    for (std::size_t k = 1; k < workers; ++k) pool.emplace_back(work);
    work();
    for (auto& t : pool) t.join();
    folders.flush();

    // Then the catalogue, in one commit.
    TevDB4Ref<ITevDB4FileDBMgr> own;
    ITevDB4FileDBMgr* mgr = fileDBMgr;
    if (!mgr && TevDB4_CreateInstance(IID_ITevDB4FileDBMgr, own.put()) == kTevDB4_OK) mgr = own.get();
    for (std::size_t i = 0; i < n; ++i) {
        if (!written[i]) continue;
        if (!mgr || !writeCatalogue(changes[i].path, gps[i], insertIfNot, mgr)) {
            reasons[i] = changes[i].path + ": the catalogue cannot be updated";
            continue;
        }
        done[i] = true;
    }
    // Set only when the manager was made here; a caller's manager is left for the caller to
    // commit. If this commit fails no record was kept, so each change marked done is taken back.
    if (own && own->Commit(kTevDB4CommitFileChanges) != kTevDB4_OK)
        for (std::size_t i = 0; i < n; ++i)
            if (done[i]) {
                done[i] = false;
                reasons[i] = changes[i].path + ": the catalogue cannot be updated";
            }
    // Reasons come out in the order of the changes, whichever thread finished first.
    if (problems)
        for (const auto& r : reasons)
            if (!r.empty()) problems->push_back(r);
    return done;
}
