/*
 * Undoes the editing of a list of files in one pass over the catalogue. For each item resetEditing
 * first drops the record's edit data, then stores a new thumbnail, clears the cached pictures and
 * hands the edited copy to the Trash if isEditCacheCopy accepts it. A file without a record skips
 * the catalogue steps but still gets the rest. One commit at the end covers the record changes of
 * the whole list, and when it fails every row is rewritten as failed.
 */
#include "app/fileops/TevFileEditReset.h"

#include "platform/FileManager.h"
#include "platform/Trash.h"
#include "sdk/catalogue/ITevDB4FileDBMgr.h"
#include "sdk/catalogue/TevDatabase.h"
#include "sdk/catalogue/ZRDB.h"
#include "sdk/imaging/ZRJPEGLib.h"
#include "sdk/imaging/ZRMakeThumbnail.h"

#include <sys/stat.h>
#include <unistd.h>

namespace {

// The character after the folder's name must be a slash, so "/a/cache2/x" does not count as inside
// "/a/cache", and neither does the folder itself.
bool isInside(const std::string& path, const std::string& folder) {
    return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/';
}

void removeLargeThumbs(const std::string& path, const std::string& copy) {
    auto db = ZRDB::sharedDB();
    if (!db) return;
    for (const auto& p : {path, copy}) {
        if (p.empty()) continue;
        db->removeFolderCacheOfFile(p);
        const std::string large = ZRDB::largeThumbPathInFolder(db->getLargeThumbParentDirectory(), p);
        if (!large.empty()) ::unlink(large.c_str());
    }
}

} // namespace

bool TevFileEditReset::isEditCacheCopy(const std::string& copy, const std::string& file) {
    if (copy.empty() || pf::FileManager::samePath(copy, file)) return false;
    const std::string folder = TevDatabase::editCacheDirectory();
    // Given an empty folder, isInside would accept any absolute path, because the first character
    // is already the slash it looks for.
    if (folder.empty()) return false;
    // The entry itself (its folder resolved, not a link it is) lies in the edit cache.
    const std::string entry = pf::FileManager::canonicalPath(pf::FileManager::stringByDeletingLastPathComponent(copy)) + "/" +
                              pf::FileManager::lastPathComponent(copy);
    return isInside(entry, pf::FileManager::canonicalPath(folder));
}

TevFileEditResetResult TevFileEditReset::resetEditing(const std::vector<TevFileEditResetItem>& items) {
    TevFileEditResetResult out;
    TevDB4Ref<ITevDB4FileDBMgr> files;
    if (TevDB4_CreateInstance(IID_ITevDB4FileDBMgr, files.put()) != kTevDB4_OK || !files) {
        for (const auto& i : items) out.report.failed(i.path, "IDGM_FAILED_TO_RESET_EDITING");
        // One ID a row is kept even here, so rows and fileIDs can be read by the same index.
        out.fileIDs.assign(items.size(), 0);
        return out;
    }
    for (const auto& item : items) {
        TevDB4Ref<ITevDB4FileDBRecord> rec;
        std::uint64_t fileID = 0;
        if (files->GetFileRecordByPath(item.path, rec.put(), &fileID) == kTevDB4_OK && rec && fileID) {
            if (files->ResetEditingData(fileID) != kTevDB4_OK) {
                out.report.failed(item.path, "IDGM_FAILED_TO_RESET_EDITING");
                out.fileIDs.push_back(fileID);
                continue;
            }
            if (auto bmp = ZRMakeThumbnail::makeRotateThumbnailBitmapRepFromImagePath_thumbSize_checkFileContents(
                    item.path, pf::Size(kThumbWidth, kThumbHeight), true)) {
                const std::vector<std::uint8_t> jpeg = ZRJPEGLib::jpegDataOfBitmap_quality(bmp, 0.9f);
                if (!jpeg.empty()) files->SetThumbnailData(fileID, 2, pf::Data(jpeg.begin(), jpeg.end()));
            }
        } else {
            // The lookup can fail on the record after an ID was written; 0 is what the result
            // promises for a file without one.
            fileID = 0;
        }
        removeLargeThumbs(item.path, item.editCopy);
        if (isEditCacheCopy(item.editCopy, item.path)) {
            struct stat st {};
            // A link in the edit cache goes itself, never what it points to.
            if (::lstat(item.editCopy.c_str(), &st) == 0 && pf::Trash::trashItemAtPath(item.editCopy))
                out.trashed.push_back(item.editCopy);
        }
        out.fileIDs.push_back(fileID);
        out.report.done(item.path, item.path);
    }
    if (files->Commit(kTevDB4CommitFileChanges) != kTevDB4_OK)
        for (auto& row : out.report.rows) row = {row.path, TevFileOutcome::Failed, "IDGM_FAILED_TO_RESET_EDITING", {}, false};
    return out;
}
