/*
 * Upgrades an old catalogue in place, then fills in the shooting positions of its files.
 * updateDatabase drives it: it closes the library, copies the database files aside, reopens the
 * library and runs the upgrade, then either puts the copies back or deletes them. Only after a
 * successful upgrade are the file records filtered by their flag bits, given a position from Exif
 * and committed together. Both steps report through one TevGeneralProgressUserInfo.
 */
#include "app/shell/TevAppDataUpdater.h"

#include "platform/FileManager.h"
#include "sdk/catalogue/ITevDB4DBUtility.h"
#include "sdk/catalogue/TevDB4Store.h"
#include "sdk/catalogue/TevDatabase.h"
#include "sdk/core/ZRFormatString.h"
#include "sdk/core/ZRLocalize.h"
#include "sdk/imaging/ZRExifInfo.h"
#include "sdk/ui/ZRProgress2DlgController.h"
#include "sdk/ui/ZRUtilitiesDialog.h"

#include <cstdio>

namespace {

std::string localized(const char* id) { return ZRLocalize::getLocalizeObject()->getLocalizedString(id); }

void showPercent(TevGeneralProgressUserInfo& info, double percent)
{
    const double value = info.calcProgressValueWithCurItemValue(percent);
    if (info.progressDialog) {
        info.progressDialog->setDoubleValue(value);
        info.progressDialog->setMessage3(ZRFormatString("%d%%", {int(value)}));
    }
    if (info.modalSession)
        (void)pf::runModalSession(info.modalSession);
}

std::int32_t progressCallback(std::uint32_t current, std::uint32_t total, void* context)
{
    // The cast before the division keeps the fraction: 50 of 200 gives 25.0, where integer
    // division would give 0.
    if (context && total > 0)
        showPercent(*static_cast<TevGeneralProgressUserInfo*>(context), double(current) / double(total) * 100.0);
    return 0;
}

// The catalogue file and its companions, copied aside and put back.
class CatalogueBackup {
public:
    explicit CatalogueBackup(std::string folder) : folder_(std::move(folder)) {}
    bool make()
    {
        pf::FileManager fm;
        for (const char* suffix : {"", "-wal"}) {
            // An older copy has to go first: if there is no -wal file this time, restore() would
            // otherwise put a stale one beside the catalogue.
            const std::string file = path(suffix);
            (void)fm.removeItemAtPath(file + kBackup);
            // A missing file is passed over and is no failure. A failed copy may leave an earlier
            // one behind, which discard() clears up.
            if (fm.fileExistsAtPath(file) && !fm.copyItemAtPath_toPath(file, file + kBackup))
                return false;
        }
        return true;
    }
    bool restore()
    {
        pf::FileManager fm;
        bool ok = true;
        // The live files go first, so that no -wal or -shm from the failed upgrade is paired with
        // the older database. The -shm file has no copy because SQLite can rebuild it from the
        // -wal.
        for (const char* suffix : {"", "-wal", "-shm"})
            (void)fm.removeItemAtPath(path(suffix));
        // The move stands before "&& ok", so the second file is still tried after the first one
        // failed.
        for (const char* suffix : {"", "-wal"})
            if (fm.fileExistsAtPath(path(suffix) + kBackup))
                ok = fm.moveItemAtPath_toPath(path(suffix) + kBackup, path(suffix)).ok() && ok;
        return ok;
    }
    void discard()
    {
        pf::FileManager fm;
        for (const char* suffix : {"", "-wal"})
            (void)fm.removeItemAtPath(path(suffix) + kBackup);
    }

private:
    static constexpr const char* kBackup = ".before-upgrade";
    std::string path(const char* suffix) const
    {
        return folder_ + "/" + TevDB4Store::kDatabaseFileName + suffix;
    }
    std::string folder_;
};

} // namespace

bool TevAppDataUpdater::checkShouldUpdateLocationWithFile(ITevDB4FileDBRecord* record)
{
    std::uint32_t flags = 0;
    if (!record || record->GetFlags(&flags) != kTevDB4_OK)
        return false;
    // Flags 1 or 3 pass, 5 and 9 do not. Bit 8 is set once a position is stored, so a finished
    // record is not picked again.
    return (flags & 1u) && !(flags & 4u) && !(flags & 8u);
}

bool TevAppDataUpdater::findFileRecordShouldUpdateLocation_withFileDBMgr(CTevGeneralList<ITevDB4FileDBRecord>* list,
                                                                        ITevDB4FileDBMgr* manager)
{
    if (!list || !manager)
        return false;
    list->ReleaseAll();
    CTevGeneralList<ITevDB4FileDBRecord> all;
    if (manager->GetFileRecordList(nullptr, 1, 0, &all) != kTevDB4_OK) {
        all.ReleaseAll();
        return false;
    }
    // Each record either moves to list, where the caller must release it, or is released here.
    // Null records fail the check and never reach list.
    for (auto* item = all.First(); item; item = item->next) {
        if (checkShouldUpdateLocationWithFile(item->record))
            list->AddTail(item->record);
        else if (item->record)
            item->record->Release();
    }
    all.FreeItems();
    return !list->IsEmpty();
}

bool TevAppDataUpdater::updateLocationInfoWithFileDBRecord_fileDBMgr(ITevDB4FileDBRecord* record,
                                                                    ITevDB4FileDBMgr* manager)
{
    std::uint32_t flags = 0;
    if (!record || !manager || record->GetFlags(&flags) != kTevDB4_OK || !(flags & 1u))
        return false;
    std::string path;
    if (record->GetFilePath(&path) != kTevDB4_OK)
        return false;
    auto exif = ZRExifInfo::initWithPath(path);
    ZRGPSProperty gps;
    // Both coordinates must be readable before the record is touched, so half a position changes
    // nothing.
    float latitude = 0, longitude = 0;
    if (!exif || !exif->gpsProperty(&gps) || !ZRExifInfo::latitude_withGPSProperty(&latitude, &gps) ||
        !ZRExifInfo::longitude_withGPSProperty(&longitude, &gps))
        return false;
    std::uint64_t fileID = 0;
    // Flags of 1 become 9 here. The record is then handed to the manager under its file ID;
    // committing is left to the caller.
    if (record->SetLocation(latitude, longitude) != kTevDB4_OK || record->SetFlags(flags | 8u) != kTevDB4_OK ||
        record->GetFileID(&fileID) != kTevDB4_OK)
        return false;
    return manager->UpdateFileRecord(fileID, record) == kTevDB4_OK;
}

void TevAppDataUpdater::tell(const std::string& text)
{
    if (reporter_) {
        reporter_(text);
        return;
    }
    ZRUtilitiesDialog::showMessage(text);
}

TevAppDataUpdater::Outcome TevAppDataUpdater::updateDatabase()
{
    TevDB4Ref<ITevDB4DBUtility> utility;
    if (TevDB4_CreateInstance(IID_ITevDB4DBUtility, utility.put()) != kTevDB4_OK)
        return Outcome::NotNeeded;
    std::uint32_t version = 0, libraryVersion = 0;
    // Version 1199 goes on to the upgrade, 1200 returns here.
    if (utility->GetVersion(&version, &libraryVersion) != kTevDB4_OK || version > kLastVersionToUpgrade)
        return Outcome::NotNeeded;
    // The reference is dropped before releaseLibrary(), so that this object does not outlive the
    // library it came from.
    utility = TevDB4Ref<ITevDB4DBUtility>();

    // The catalogue is closed while it is copied aside, then opened again for the upgrade.
    const std::string folder = TevDatabase::libraryFolder();
    CatalogueBackup backup(folder);
    TevDatabase::releaseLibrary();
    const bool backedUp = backup.make();
    // initializeLibrary stands first in the condition, so the library is opened again even when
    // the copy failed. Without a full copy the upgrade is not started.
    if (!TevDatabase::initializeLibrary(folder) || !backedUp ||
        TevDB4_CreateInstance(IID_ITevDB4DBUtility, utility.put()) != kTevDB4_OK) {
        backup.discard();
        return Outcome::NotNeeded;
    }

    auto dialog = std::make_shared<ZRProgress2DlgController>();
    dialog->setMessage3("0%");
    dialog->setMessage2(localized("IDGM_ZR5_UPDATING_DATABASE"));
    TevGeneralProgressUserInfo info;
    info.progressDialog = dialog;
    // The two items are the upgrade and the positions; processedItemCount goes up after each.
    info.totalItemCount = 2;
    info.modalSession = dialog->showProgressSimple();

    const TevDB4Result upgraded = utility->UpgradeDatabase(&progressCallback, &info);
    info.processedItemCount += 1;
    if (upgraded != kTevDB4_OK) {
        // The order matters: the message is read while the library is still open, then the utility
        // and the library are released, and only then does restore() replace the files.
        const std::string reason = TevDB4_LastErrorMessage();
        utility = TevDB4Ref<ITevDB4DBUtility>();
        TevDatabase::releaseLibrary();
        const bool restored = backup.restore();
        if (info.modalSession)
            pf::endModalSession(info.modalSession);
        dialog->CloseProgress();
        std::fprintf(stderr, "catalogue upgrade failed: %s%s\n", reason.c_str(),
                     restored ? "" : " (the copy of the catalogue could not be put back)");
        tell(localized(restored ? "IDGM_ZR5_UPDATE_DATABASE_FAILED" : "IDGM_ZR5_UPDATE_DATABASE_FAILED_COPY"));
        return Outcome::Failed;
    }
    // From here there is no way back to the old catalogue: trouble with the positions still ends
    // in Upgraded.
    backup.discard();

    TevDB4Ref<ITevDB4FileDBMgr> manager;
    if (TevDB4_CreateInstance(IID_ITevDB4FileDBMgr, manager.put()) == kTevDB4_OK) {
        CTevGeneralList<ITevDB4FileDBRecord> list;
        if (findFileRecordShouldUpdateLocation_withFileDBMgr(&list, manager.get())) {
            const std::size_t count = list.Count();
            std::size_t index = 0;
            for (auto* item = list.First(); item; item = item->next, ++index) {
                // A file without a readable position keeps its record as it was.
                if (checkShouldUpdateLocationWithFile(item->record))
                    updateLocationInfoWithFileDBRecord_fileDBMgr(item->record, manager.get());
                // index counts the records before this one, so 4 records give 0, 25, 50 and 75 for
                // this step. count is above 0 because the finder returned true.
                showPercent(info, double(index) / double(count) * 100.0);
                item->record->Release();
                item->record = nullptr;
            }
            // The catalogue is upgraded either way; positions that were not stored are said once.
            if (manager->Commit(kTevDB4CommitFileChanges) != kTevDB4_OK) {
                std::fprintf(stderr, "catalogue upgrade: the positions of the files were not stored: %s\n",
                             TevDB4_LastErrorMessage().c_str());
                tell(localized("IDGM_TEV_UPDATE_DATABASE_LOCATIONS_NOT_STORED"));
            }
        }
        list.FreeItems();
    }
    info.processedItemCount += 1;
    if (info.modalSession)
        pf::endModalSession(info.modalSession);
    dialog->CloseProgress();
    return Outcome::Upgraded;
}
