/*
 * Sets the favourite flag and clears or reads the upload flag, each of which is stored in more
 * than one place. setFavorite writes the records first and the virtual folder second, and turns
 * the records back if the folder refuses. turnOffUploadFlag handles each item on its own, so one
 * failed file does not stop the others, and gathers the record changes for a commit after the
 * loop. Both upload methods work without a catalogue, on the files' metadata alone.
 */
#include "app/fileops/TevFileFlags.h"

#include "platform/FileManager.h"
#include "sdk/catalogue/ITevDB4FileDBMgr.h"
#include "sdk/catalogue/TevDatabase.h"
#include "sdk/catalogue/ZRDB.h"
#include "sdk/catalogue/ZRDBVirtualFolder.h"
#include "sdk/imaging/ZRExifInfo.h"


namespace {

constexpr const char* kWriteFailed = "IDGM_FAILED_TO_WRITE_UPLOAD_FLAG";

// Answers an empty reference when the library is not initialised or no manager can be created;
// callers test for it and leave the records out.
TevDB4Ref<ITevDB4FileDBMgr> fileManager() {
    TevDB4Ref<ITevDB4FileDBMgr> m;
    if (!TevDatabase::isLibraryInitialized() || TevDB4_CreateInstance(IID_ITevDB4FileDBMgr, m.put()) != kTevDB4_OK)
        return {};
    return m;
}

bool writeUploadFlag(const std::string& path, std::uint32_t flag) {
    auto exif = ZRExifInfo::initWithPath_readOnly(path, false);
    return exif && exif->writeSNSUploadFlag(flag);
}

} // namespace

pf::Status TevFileFlags::setFavorite(const std::vector<std::string>& paths, bool favorite) {
    // The records whose flag this changes, in one write.
    std::vector<std::uint64_t> changed;
    if (TevDatabase::isLibraryInitialized()) {
        // Only the IDs that really changed come back. If A was a favourite already and B was not,
        // setting both answers B alone, so undoing it later leaves A a favourite.
        auto written = TevDatabase::setFavoriteOfFiles_favorite_commit(paths, favorite, true);
        if (!written) return pf::Error::withMessage("the catalogue refused the favourite flags: " + written.error().message);
        changed = std::move(*written);
    }
    auto folder = ZRDBVirtualFolder::favorite();
    folder->restrainCreateDBOn();
    for (const auto& p : paths) favorite ? folder->addPath(p) : folder->removePath(p);
    // The answer given here decides the whole call: adding and removing paths above reports
    // nothing by itself.
    if (folder->restrainCreateDBOff()) return {};
    // The folder kept what it held: the records go back to match it.
    if (!changed.empty()) (void)TevDatabase::setFavoriteOfFileIDs_favorite_commit(changed, !favorite, true);
    return pf::Error::withMessage("the catalogue refused the favourite folder");
}

TevFileReport TevFileFlags::turnOffUploadFlag(const std::vector<TevFileFlagItem>& items) {
    TevFileReport report;
    auto files = fileManager();
    auto db = ZRDB::sharedDB();
    for (const auto& item : items) {
        const bool ownCopy = !item.editCopy.empty() && !pf::FileManager::samePath(item.editCopy, item.path);
        std::uint32_t copyFlag = 0;
        if (ownCopy) {
            // The old flag has to be read before it is cleared, since it is what the copy gets
            // back if the file refuses the write. It stays 0 when the copy cannot be read, and
            // then nothing is put back.
            if (auto e = ZRExifInfo::initWithPath_readOnly(item.editCopy, true)) copyFlag = e->snsUploadFlag();
            if (!writeUploadFlag(item.editCopy, 0)) {
                report.failed(item.path, kWriteFailed);
                continue;
            }
        }
        if (!writeUploadFlag(item.path, 0)) {
            // The copy gets its flag back, so file and copy agree.
            if (ownCopy && copyFlag) (void)writeUploadFlag(item.editCopy, copyFlag);
            report.failed(item.path, kWriteFailed);
            continue;
        }
        if (files) {
            TevDB4Ref<ITevDB4FileDBRecord> rec;
            std::uint64_t id = 0;
            if (files->GetFileRecordByPath(item.path, rec.put(), &id) == kTevDB4_OK && rec && id) {
                rec->SetUploadFlag(false);
                files->UpdateFileRecord(id, rec.get());
            }
        }
        if (db) {
            db->removeFolderCacheOfFile(item.path);
            if (ownCopy) db->removeFolderCacheOfFile(item.editCopy);
        }
        report.done(item.path, item.path);
    }
    if (files) files->Commit(kTevDB4CommitFileChanges);
    return report;
}

bool TevFileFlags::hasUploadFlag(const std::string& path) {
    if (auto files = fileManager()) {
        TevDB4Ref<ITevDB4FileDBRecord> rec;
        bool flag = false;
        // Only a set flag in the record settles the question. A missing record, a failed read or a
        // cleared flag falls through to the file's metadata.
        if (files->GetFileRecordByPath(path, rec.put(), nullptr) == kTevDB4_OK && rec && rec->GetUploadFlag(&flag) == kTevDB4_OK &&
            flag)
            return true;
    }
    auto exif = ZRExifInfo::initWithPath_readOnly(path, true);
    return exif && exif->snsUploadFlag() != 0;
}
