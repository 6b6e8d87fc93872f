#include "sdk/catalogue/TevKV3ImportOperation.h"

#include "sdk/catalogue/TevDB4.h"
#include "sdk/catalogue/TevDatabase.h"

#include <filesystem>
#include <sys/stat.h>

bool TevKV3ImportOperation::
    insertFileToDB_albumID_importDate_directInsert_withFileDBMgr_fileID_fileDBRecord_thumbData_recordType_commit(
        const std::string& path, std::uint64_t albumID, const pf::Date* importDate, bool,
        ITevDB4FileDBMgr* fileDBMgr, std::uint64_t* fileID, ITevDB4FileDBRecord** fileDBRecord,
        const pf::Data* thumbData, std::uint16_t recordType, bool commit)
{
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    TevDB4Ref<ITevDB4FileDBMgr> own;
    ITevDB4FileDBMgr* mgr = fileDBMgr;
    if (!mgr) {
        if (TevDB4_CreateInstance(IID_ITevDB4FileDBMgr, own.put()) != kTevDB4_OK)
            return false;
        mgr = own.get();
        commit = true;
    }
    if (const std::uint64_t existing = TevDatabase::fileIDOfFile(path)) {
        if (fileID)
            *fileID = existing;
        return true;
    }
    TevDB4Ref<ITevDB4FileDBRecord> rec;
    if (TevDB4_CreateInstance(IID_ITevDB4FileDBRecord, rec.put()) != kTevDB4_OK)
        return false;
    rec->SetFilePath(path);
    rec->SetFileName(std::filesystem::path(path).filename().string());
    rec->SetRecordType(recordType);
    rec->SetAlbumID(albumID);
    if (importDate)
        rec->SetImportID(TevDatabase::insertImportRecordWithDate_commit(*importDate, false));
    std::uint64_t id = 0;
    if (mgr->InsertFileRecord(rec.get(), &id) != kTevDB4_OK)
        return false;
    if (thumbData && !thumbData->empty())
        mgr->SetThumbnailData(id, 0, *thumbData);
    if (commit && mgr->Commit(kTevDB4CommitFileChanges) != kTevDB4_OK)
        return false;
    if (fileID)
        *fileID = id;
    if (fileDBRecord) {
        rec->AddRef();
        *fileDBRecord = rec.get();
    }
    return true;
}
