// Album operations on an album's pictures: splitting pictures off into a new album,
// and the picture that stands for the album.
#include "app/browse/ZRBrowsWindowController.h"

#include "app/browse/ZRBrowsWindowControllerPrivate.h"
#include "platform/ui/Window.h"
#include "sdk/catalogue/ITevDB4AlbumDBMgr.h"
#include "sdk/catalogue/ITevDB4FileDBMgr.h"
#include "sdk/catalogue/TevDB4Store.h"
#include "sdk/catalogue/TevDatabase.h"
#include "sdk/catalogue/TevKV3Date.h"
#include "sdk/thumbnails/TevKV3Thumbnail.h"
#include "sdk/thumbnails/TevKV3ThumbnailDataSourceAlbumDBRecord.h"
#include "sdk/ui/TevSplitAlbumWindowController.h"

#include <algorithm>
#include <set>

namespace {

// The file ID and album of a thumbnail's record; false without a record.
bool recordIDs(const TevKV3Thumbnail& t, std::uint64_t& fileID, std::uint64_t& albumID) {
    // The raw pointer carries a reference that is released below, once both identifiers have been
    // copied out.
    ITevDB4FileDBRecord* rec = nullptr;
    if (!t.fileDBRecord(&rec) || !rec) return false;
    // Zero stands for "no identifier", and callers test for it: true from this function means only
    // that a record was found. On false the caller's variables are left as they were.
    fileID = albumID = 0;
    rec->GetFileID(&fileID);
    rec->GetAlbumID(&albumID);
    rec->Release();
    return true;
}

} // namespace

// Asks for a name and a range, works out which pictures move, and leaves the catalogue work to
// splitThumbnails_intoAlbumNamed.
void ZRBrowsWindowController::splitAlbum(pf::Object*) {
    auto view = activeThumbnailView();
    if (!view) return;
    const auto indexes = view->selectedThumbnailsIndexesIgnoreFilter(true);
    if (indexes.empty()) return;
    TevSplitAlbumWindowController dialog;
    dialog.setSelectedAlbumCount(indexes.size());
    dialog.setSelectedAlbumIndex(indexes.front());
    dialog.setAlbumCount(view->numberOfThumbnailsIgnoreFilter(true));
    postFullScreenLevelNormal();
    const long answer = dialog.runModal();
    postFullScreenLevelOverlay();
    if (answer != 1) return dialog.close();
    const std::string name = dialog.albumNameField()->stringValue();
    std::vector<TevKV3ThumbnailRef> moving;
    // With one picture selected, the split runs from the dialog's index up to, but not including,
    // its count. Index 3 with a count of 10 moves pictures 3 to 9, seven in all. The size of the
    // list also bounds the loop. With several selected, just those move.
    if (dialog.selectedAlbumCount() == 1) {
        const auto all = view->thumbnailsIgnoreFilter(true);
        for (std::size_t i = dialog.selectedAlbumIndex(); i < all.size() && i < dialog.albumCount(); ++i)
            moving.push_back(all[i]);
    } else {
        moving = view->selectedThumbnailsSetIgnoreFilter(true);
    }
    // Happens, for instance, when the index read back from the dialog is not below the count. No
    // album is created then.
    if (moving.empty()) {
        view->setNeedsDisplay();
        return dialog.close();
    }
    if (!splitThumbnails_intoAlbumNamed(moving, name, *view)) showFileAlert("IDGM_KL3_SPLIT_ALBUM_FAILED");
    view->setNeedsDisplay();
    dialog.close();
}

// Creates the album, moves the pictures, brings dates and album image up to date, commits, and
// only then changes the view. False means that the split failed, and the caller shows the alert.
bool ZRBrowsWindowController::splitThumbnails_intoAlbumNamed(const std::vector<TevKV3ThumbnailRef>& moving,
                                                             const std::string& name, TevKV3ThumbnailView& view) {
    TevDB4Ref<ITevDB4AlbumDBMgr> albums;
    TevDB4Ref<ITevDB4FileDBMgr> files;
    TevDB4Ref<ITevDB4AlbumDBRecord> album;
    // All three objects are obtained before the first write, so a failure here has nothing to roll
    // back.
    if (TevDB4_CreateInstance(IID_ITevDB4AlbumDBMgr, albums.put()) != kTevDB4_OK || !albums ||
        TevDB4_CreateInstance(IID_ITevDB4FileDBMgr, files.put()) != kTevDB4_OK || !files ||
        TevDB4_CreateInstance(IID_ITevDB4AlbumDBRecord, album.put()) != kTevDB4_OK || !album)
        return false;
    album->SetName(name);
    std::uint64_t newID = 0;
    if (albums->AddAlbumRecord(album.get(), &newID) != kTevDB4_OK || !newID) return false;
    // Whatever fails from here takes the new album back with it: nothing has moved.
    auto undo = [&] {
        if (auto store = TevDB4Store::shared()) store->rollback();
        return false;
    };
    // Holds each album whose dates may change, once. Pictures from albums 7, 7 and 9 moving to a
    // new album 12 give {7, 9, 12}. The old identifiers must be gathered before the move, while
    // the records still name them.
    std::set<std::uint64_t> touched{newID};
    pf::Data image;
    for (const auto& t : moving) {
        std::uint64_t fileID = 0, albumID = 0;
        if (!t || !recordIDs(*t, fileID, albumID)) continue;
        // The first picture that yields thumbnail data supplies the new album's image; once it is
        // filled, later pictures are not asked.
        if (image.empty() && fileID) files->GetThumbnailData(fileID, 2, &image);
        if (albumID) touched.insert(albumID);
    }
    if (!TevDatabase::changeAlbumIDOfThumbnailsInArray_toAlbumID_keepGroup_commit_withFileDBMgr_thumbnailView(
            moving, newID, false, false, files.get(), &view))
        return undo();
    // Must follow the move, since each range is worked out from the files then belonging to the
    // album.
    if (!updateAlbumShootingDateTimeRangeWithAlbumIDs_albumDBMgr_fileDBMgr(touched, albums.get(), files.get()))
        return undo();
    // Having no image at all is accepted, but failing to store one undoes the split.
    if (!image.empty() && albums->SetAlbumImage(newID, 2, image) != kTevDB4_OK) return undo();
    // The file changes are committed first; if that fails, the album commit is not attempted.
    if (files->Commit(kTevDB4CommitFileChanges) != kTevDB4_OK || albums->Commit(kTevDB4CommitAll) != kTevDB4_OK)
        return undo();
    // Left until both commits have succeeded, so a failed split keeps the pictures in the view.
    view.removeThumbnailsInArray(moving);
    // The album list under this album's pictures shows the new album on the way back.
    if (thumbsDataSourceArray_.size() > 1)
        if (auto root = std::dynamic_pointer_cast<TevKV3ThumbnailDataSourceAlbumDBRecord>(thumbsDataSourceArray_.front())) {
            CTevGeneralList<ITevDB4AlbumDBRecord> list;
            // If the list can't be read, the root keeps its old records and the result is still
            // true, because the split is already committed.
            if (albums->GetAlbumList(&list) == kTevDB4_OK) {
                std::vector<ITevDB4AlbumDBRecord*> records;
                for (auto* i = list.First(); i; i = i->next) records.push_back(i->record);
                root->setAlbumDBRecordArray(records);
            }
            // The vector borrows its pointers from this list, so the release has to come after
            // setAlbumDBRecordArray.
            list.ReleaseAll();
        }
    return true;
}

// Writes the first and last shooting date into each album's record. It doesn't commit; that is
// left to the caller, which can still roll back.
bool ZRBrowsWindowController::updateAlbumShootingDateTimeRangeWithAlbumIDs_albumDBMgr_fileDBMgr(
    const std::set<std::uint64_t>& albumIDs, ITevDB4AlbumDBMgr* albums, ITevDB4FileDBMgr* files) {
    if (!albums) return false;
    for (std::uint64_t id : albumIDs) {
        std::uint64_t range[2] = {0, 0};
        TevDatabase::shootingDateTimeRange_withAlbumID_fileDBMgr(range, id, files);
        TevDB4Ref<ITevDB4AlbumDBRecord> rec;
        // An album whose record can't be read is passed over, whereas a failed update below ends
        // the whole run with false.
        if (albums->GetAlbumRecordByID(id, rec.put()) != kTevDB4_OK || !rec) continue;
        // When no date can be made from the value, the record keeps the start date it had; the end
        // date is handled likewise.
        if (auto d = TevKV3Date::dateWithUllValue(range[0])) rec->SetStartDate(*d);
        if (auto d = TevKV3Date::dateWithUllValue(range[1])) rec->SetEndDate(*d);
        if (albums->UpdateAlbumRecord(id, rec.get()) != kTevDB4_OK) return false;
    }
    return true;
}

void ZRBrowsWindowController::setAlbumMainImage(pf::Object*) {
    auto view = cmdTargetThumbnailView();
    if (!view) return;
    const auto selected = view->selectedThumbnailsSetIgnoreFilter(true);
    if (selected.size() != 1 || !selected.front()) return;
    TevDB4Ref<ITevDB4FileDBMgr> files;
    TevDB4Ref<ITevDB4AlbumDBMgr> albums;
    if (TevDB4_CreateInstance(IID_ITevDB4FileDBMgr, files.put()) != kTevDB4_OK || !files ||
        TevDB4_CreateInstance(IID_ITevDB4AlbumDBMgr, albums.put()) != kTevDB4_OK || !albums)
        return;
    std::uint64_t fileID = 0, albumID = 0;
    // Both identifiers are needed: the file's to fetch the picture, the album's to store it.
    if (!recordIDs(*selected.front(), fileID, albumID) || !fileID || !albumID) return;
    pf::Data image;
    // Fetched before anything is written, so a picture without thumbnail data leaves the album
    // unchanged.
    if (files->GetThumbnailData(fileID, 2, &image) != kTevDB4_OK || image.empty()) return;
    TevDB4Ref<ITevDB4AlbumDBRecord> rec;
    if (albums->SetAlbumImage(albumID, 2, image) != kTevDB4_OK) return;
    if (albums->GetAlbumRecordByID(albumID, rec.put()) == kTevDB4_OK && rec) {
        // The album keeps the image data and the identifier of its main file separately, so both
        // are set.
        rec->SetMainFileID(fileID);
        albums->UpdateAlbumRecord(albumID, rec.get());
    }
    albums->Commit(kTevDB4CommitAll);
}

// One selected picture that belongs to an album is enough; the others may have no record. An empty
// selection gives false.
bool ZRBrowsWindowController::validateSplitAlbum() const {
    auto view = activeThumbnailView();
    if (!view) return false;
    const auto sel = view->selectedThumbnailsSetIgnoreFilter(true);
    return std::any_of(sel.begin(), sel.end(), [](const TevKV3ThumbnailRef& t) {
        std::uint64_t f = 0, a = 0;
        return t && recordIDs(*t, f, a) && a != 0;
    });
}

bool ZRBrowsWindowController::validateSetAlbumMainImage() const {
    auto view = activeThumbnailView();
    if (!view || !view->isFocusedView()) return false;
    const auto sel = view->selectedThumbnailsSetIgnoreFilter(true);
    std::uint64_t f = 0, a = 0;
    // The tests run left to right, so front() is reached only with exactly one element, and the
    // album identifier is read only after recordIDs has filled it.
    return sel.size() == 1 && sel.front() && recordIDs(*sel.front(), f, a) && a != 0;
}
