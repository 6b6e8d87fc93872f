/*
 * Puts image files into an album of the catalogue and runs the dialog in which the user picks or
 * creates that album. An add request first settles the album, asking the user if none is given or
 * the given one is gone, and then writes the file records, the album's dates and its main file.
 * Those writes stay pending until one commit at the end, and a failed write rolls them back. An ID
 * of 0 stands for no album throughout.
 */
#include "libraries/albumtool/ZRAlbumToolViewController.h"

#include "platform/FileManager.h"
#include "sdk/catalogue/ITevDB4AlbumDBMgr.h"
#include "sdk/catalogue/ITevDB4FileDBMgr.h"
#include "sdk/catalogue/TevDB4Store.h"
#include "sdk/catalogue/TevDatabase.h"
#include "sdk/catalogue/TevKV3Date.h"
#include "sdk/imaging/ZRExifInfo.h"

#include <sys/stat.h>

#include <ctime>

namespace {

// The catalogue's shooting date of a file: its Exif date in its own offset, else in
// the local zone; a file without one takes its modification time.
std::uint64_t shootingDateOfFile(const std::string& path, const struct stat& st) {
    if (auto info = ZRExifInfo::initWithPath_readOnly(path, true))
        if (auto d = info->dateOriginal()) {
            // The wall clock seconds count the camera's local time as if it were UTC, so the
            // offset is subtracted: 12:00 with an offset of 120 minutes becomes 10:00 UTC.
            const std::int64_t wall = d->wallClockSeconds();
            std::int64_t offset = 0;
            if (d->utcOffsetMinutes) {
                offset = std::int64_t(*d->utcOffsetMinutes) * 60;
            } else {
                // The wall time serves as an approximate instant to look up the local zone's
                // offset for that date, so summer and winter pictures get different offsets where
                // the zone has summer time.
                std::time_t t = std::time_t(wall);
                std::tm local{};
                ::localtime_r(&t, &local);
                offset = local.tm_gmtoff;
            }
            // A date that converts to 0 counts as unusable and falls through to the modification
            // time.
            if (auto v = TevKV3Date::ullValueWithDate(pf::Date::fromUnix(double(wall - offset)))) return v;
        }
    return TevKV3Date::ullValueWithDate(pf::Date::fromUnix(double(st.st_mtime)));
}

// Gives up the pending catalogue work of this thread.
void discardPendingWork() {
    if (auto store = TevDB4Store::shared()) store->rollback();
}

} // namespace

ZRAlbumToolViewController::ZRAlbumToolViewController() = default;
ZRAlbumToolViewController::~ZRAlbumToolViewController() = default;

// Returns the ID of the album that took the files, which may differ from the one passed in, or 0
// if there were no paths, no album was chosen or adding failed.
std::uint64_t ZRAlbumToolViewController::addImageToAlbum_defaultTargetAlbumID(const std::vector<std::string>& paths,
                                                                             std::uint64_t albumID) {
    if (paths.empty()) return 0;
    if (albumID) {
        TevDB4Ref<ITevDB4AlbumDBMgr> albums;
        TevDB4Ref<ITevDB4AlbumDBRecord> rec;
        if (TevDB4_CreateInstance(IID_ITevDB4AlbumDBMgr, albums.put()) != kTevDB4_OK || !albums ||
            albums->GetAlbumRecordByID(albumID, rec.put()) != kTevDB4_OK)
            albumID = 0; // gone: the user picks another
    }
    // Reached both when the caller named no album and when the named one could not be found.
    if (!albumID) albumID = chooseAlbum();
    if (!albumID) return 0;
    return addFiles_toAlbum(paths, albumID) ? albumID : 0;
}

// Adds all usable files or none: a failed write gives up the earlier ones of the same call too.
bool ZRAlbumToolViewController::addFiles_toAlbum(const std::vector<std::string>& paths, std::uint64_t albumID) {
    TevDB4Ref<ITevDB4AlbumDBMgr> albums;
    TevDB4Ref<ITevDB4FileDBMgr> files;
    TevDB4Ref<ITevDB4AlbumDBRecord> album;
    if (TevDB4_CreateInstance(IID_ITevDB4AlbumDBMgr, albums.put()) != kTevDB4_OK || !albums ||
        TevDB4_CreateInstance(IID_ITevDB4FileDBMgr, files.put()) != kTevDB4_OK || !files ||
        albums->GetAlbumRecordByID(albumID, album.put()) != kTevDB4_OK || !album)
        return false;
    std::uint64_t firstFile = 0;
    for (const auto& path : paths) {
        struct stat st {};
        // Empty paths, missing files and folders are passed over without failing the call.
        if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        TevDB4Ref<ITevDB4FileDBRecord> rec;
        std::uint64_t id = 0;
        const TevDB4Result found = files->GetFileRecordByPath(path, rec.put(), &id);
        // Starts as an error, so a lookup that fails for another reason than "not found", or a
        // record that cannot be created, ends in the rollback below.
        TevDB4Result written = kTevDB4_ErrDatabase;
        if (found == kTevDB4_OK && rec) {
            // A file already in the catalogue keeps its record; its album ID is overwritten, with
            // no second record for the same path.
            rec->SetAlbumID(albumID);
            written = files->UpdateFileRecord(id, rec.get());
        } else if (found == kTevDB4_ErrNotFound &&
                   TevDB4_CreateInstance(IID_ITevDB4FileDBRecord, rec.put()) == kTevDB4_OK && rec) {
            rec->SetFilePath(path);
            rec->SetFileName(pf::FileManager::lastPathComponent(path));
            rec->SetShootingDateTime(shootingDateOfFile(path, st));
            rec->SetAlbumID(albumID);
            written = files->InsertFileRecord(rec.get(), &id);
        }
        if (written != kTevDB4_OK) {
            discardPendingWork();
            return false;
        }
        if (!firstFile) firstFile = id;
    }
    // Every path was passed over, so the album is left as it was.
    if (!firstFile) return false;
    std::uint64_t range[2] = {0, 0};
    // Asked after the file records are written, so that the new files can count in the range. A
    // start of 0 leaves the album's dates alone.
    if (TevDatabase::shootingDateTimeRange_withAlbumID_fileDBMgr(range, albumID, files.get()) && range[0]) {
        if (auto d = TevKV3Date::dateWithUllValue(range[0])) album->SetStartDate(*d);
        if (auto d = TevKV3Date::dateWithUllValue(range[1])) album->SetEndDate(*d);
    }
    std::uint64_t main = 0;
    // A main file already set is kept; otherwise the first file added by this call takes its
    // place.
    if (album->GetMainFileID(&main) != kTevDB4_OK || !main) album->SetMainFileID(firstFile);
    if (albums->UpdateAlbumRecord(albumID, album.get()) != kTevDB4_OK || albums->Commit(kTevDB4CommitAll) != kTevDB4_OK) {
        discardPendingWork();
        return false;
    }
    return true;
}

// Returns the new album's ID, or 0 for an empty name or a failure. The album is committed at once,
// so it remains even if the user then cancels the dialog or adding files fails.
std::uint64_t ZRAlbumToolViewController::createAlbumNamed(const std::string& name) {
    TevDB4Ref<ITevDB4AlbumDBMgr> albums;
    TevDB4Ref<ITevDB4AlbumDBRecord> rec;
    std::uint64_t id = 0;
    if (name.empty() || TevDB4_CreateInstance(IID_ITevDB4AlbumDBMgr, albums.put()) != kTevDB4_OK || !albums ||
        TevDB4_CreateInstance(IID_ITevDB4AlbumDBRecord, rec.put()) != kTevDB4_OK || !rec)
        return 0;
    rec->SetName(name);
    if (albums->AddAlbumRecord(rec.get(), &id) != kTevDB4_OK || albums->Commit(kTevDB4CommitAll) != kTevDB4_OK) {
        discardPendingWork();
        return 0;
    }
    return id;
}

// ---- The album dialog

std::vector<TevSelectAlbumWindowController::Album> ZRAlbumToolViewController::libraryAlbums() {
    std::vector<TevSelectAlbumWindowController::Album> out;
    TevDB4Ref<ITevDB4AlbumDBMgr> albums;
    if (TevDB4_CreateInstance(IID_ITevDB4AlbumDBMgr, albums.put()) != kTevDB4_OK || !albums) return out;
    CTevGeneralList<ITevDB4AlbumDBRecord> list;
    if (albums->GetAlbumList(&list) == kTevDB4_OK)
        for (auto* i = list.First(); i; i = i->next) {
            TevSelectAlbumWindowController::Album a;
            // A record without a readable ID could not be chosen later, so it is left out.
            if (!i->record || i->record->GetAlbumID(&a.albumID) != kTevDB4_OK) continue;
            i->record->GetName(&a.name);
            out.push_back(std::move(a));
        }
    // The names and IDs were copied into the result, so the records can be released here, also
    // after a failed query.
    list.ReleaseAll();
    return out;
}

std::shared_ptr<TevSelectAlbumWindowController> ZRAlbumToolViewController::makeAlbumChooser(bool newAlbums) {
    auto chooser = std::make_shared<TevSelectAlbumWindowController>();
    chooser->setAlbums(libraryAlbums());
    // Without a maker the dialog has no function for creating albums, so callers that pass false
    // offer existing ones only.
    if (newAlbums) chooser->setAlbumMaker(&ZRAlbumToolViewController::createAlbumNamed);
    return chooser;
}

std::uint64_t ZRAlbumToolViewController::chooseAlbum() {
    TevDB4Ref<ITevDB4AlbumDBMgr> albums;
    // The manager is not used further; creating it makes sure the catalogue can be reached before
    // a dialog is shown.
    if (TevDB4_CreateInstance(IID_ITevDB4AlbumDBMgr, albums.put()) != kTevDB4_OK || !albums) return 0;
    chooser_ = makeAlbumChooser(true);
    chooser_->setFromWindow(from_);
    // Only the result 1 counts as a choice; any other way of ending the dialog gives 0, which
    // stops the add request.
    if (chooser_->runModal() != 1) return 0;
    return chooser_->selectedAlbumID();
}
