// Albums and people merged by the thumbnail view: the files of merged albums, and the
// faces and feature data of merged people, go to the target; the merged albums and
// people leave the catalogue and the view.
#include "sdk/thumbnails/TevKV3ThumbnailView.h"

#include "sdk/catalogue/CTevGeneralList.h"
#include "sdk/catalogue/ITevDB4AlbumDBMgr.h"
#include "sdk/catalogue/ITevDB4FaceDBMgr.h"
#include "sdk/catalogue/ITevDB4FileDBMgr.h"
#include "sdk/catalogue/TevKV3Date.h"
#include "sdk/catalogue/TevDB4Store.h"
#include "sdk/catalogue/TevDatabase.h"
#include "sdk/thumbnails/TevKV3Thumbnail.h"

namespace {

// Merges albums or people into one target thumbnail, in the catalogue first and then in the view.
// Both merges skip entries that are null or the target itself, hand over the contents of each
// source and only then delete it. The commit comes after the last source, and a failing step on
// the way goes through rollBack, so thumbnails leave the view only after a successful commit. An
// ID of 0 means there is no album or person to work with.
std::uint64_t personOf(const TevKV3Thumbnail& t) {
    ITevDB4IndividualDBRecord* rec = nullptr;
    if (!t.individualDBRecord(&rec) || !rec) return t.individualID();
    std::uint64_t id = 0;
    rec->GetIndividualID(&id);
    rec->Release();
    return id;
}

// The record's ID wins over the thumbnail's own, which serves only when no record can be had. A
// record obtained here must be released.
std::uint64_t albumOf(const TevKV3Thumbnail& t) {
    ITevDB4AlbumDBRecord* rec = nullptr;
    if (!t.albumDBRecord(&rec) || !rec) return t.albumID();
    std::uint64_t id = 0;
    rec->GetAlbumID(&id);
    rec->Release();
    return id;
}

// The result is false in every case, so a failing step can undo and report in one return
// statement.
bool rollBack() {
    if (auto store = TevDB4Store::shared()) store->rollback();
    return false;
}

// The album's records join the target: each file record names the target album.
bool moveFilesOfAlbum(std::uint64_t from, std::uint64_t into, ITevDB4FileDBMgr& files) {
    CTevGeneralList<ITevDB4FileDBRecord> list;
    // The loop stops at the first failure with earlier files already changed, so the caller has to
    // roll back. The list is released either way.
    bool ok = files.GetFileRecordsOfAlbum(from, kTevDB4FileOrderShootingDate, &list) == kTevDB4_OK;
    for (auto* i = list.First(); ok && i; i = i->next) {
        std::uint64_t id = 0;
        ok = i->record->GetFileID(&id) == kTevDB4_OK && i->record->SetAlbumID(into) == kTevDB4_OK &&
             files.UpdateFileRecord(id, i->record) == kTevDB4_OK;
    }
    list.ReleaseAll();
    return ok;
}

} // namespace

bool TevKV3ThumbnailView::concatAlbumThumbsFromArray_srcThumbsView_toThumb(const std::vector<TevKV3ThumbnailRef>& albums,
                                                                           TevKV3ThumbnailView* srcView,
                                                                           const TevKV3ThumbnailRef& target) {
    if (!target) return false;
    const std::uint64_t into = albumOf(*target);
    if (!into) return false;
    TevDB4Ref<ITevDB4FileDBMgr> files;
    TevDB4Ref<ITevDB4AlbumDBMgr> albumMgr;
    if (TevDB4_CreateInstance(IID_ITevDB4FileDBMgr, files.put()) != kTevDB4_OK || !files ||
        TevDB4_CreateInstance(IID_ITevDB4AlbumDBMgr, albumMgr.put()) != kTevDB4_OK || !albumMgr)
        return false;
    std::vector<TevKV3ThumbnailRef> merged;
    for (const auto& a : albums) {
        if (!a || a == target) continue;
        const std::uint64_t from = albumOf(*a);
        // Two thumbnails can stand for the same album; without this test the target's own record
        // would be deleted.
        if (!from || from == into) continue;
        if (!moveFilesOfAlbum(from, into, *files.get()) || albumMgr->DeleteAlbumRecord(from) != kTevDB4_OK)
            return rollBack();
        merged.push_back(a);
    }
    // Having nothing to merge is a success, and no commit is made.
    if (merged.empty()) return true;
    // The target's dates now span its own and the merged files.
    std::uint64_t range[2] = {0, 0};
    TevDB4Ref<ITevDB4AlbumDBRecord> rec;
    if (!TevDatabase::shootingDateTimeRange_withAlbumID_fileDBMgr(range, into, files.get()) ||
        albumMgr->GetAlbumRecordByID(into, rec.put()) != kTevDB4_OK || !rec)
        return rollBack();
    // A bound that cannot be turned into a date leaves the record's date as it was.
    if (auto d = TevKV3Date::dateWithUllValue(range[0])) rec->SetStartDate(*d);
    if (auto d = TevKV3Date::dateWithUllValue(range[1])) rec->SetEndDate(*d);
    if (albumMgr->UpdateAlbumRecord(into, rec.get()) != kTevDB4_OK || albumMgr->Commit(kTevDB4CommitAll) != kTevDB4_OK)
        return rollBack();
    // After the commit a failed count is no longer an error: the target just keeps its old number.
    std::uint32_t count = 0;
    if (files->GetFileCountOfAlbum(into, &count) == kTevDB4_OK) target->setItemCount(count);
    (srcView ? srcView : this)->removeThumbnailsInArray(merged);
    setNeedsDisplay();
    return true;
}

bool TevKV3ThumbnailView::concatIndividualThumbsFromArray_srcThumbsView_toThumb(
    const std::vector<TevKV3ThumbnailRef>& people, TevKV3ThumbnailView* srcView, const TevKV3ThumbnailRef& target) {
    if (!target) return false;
    const std::uint64_t into = personOf(*target);
    if (!into) return false;
    TevDB4Ref<ITevDB4FaceDBMgr> faces;
    if (TevDB4_CreateInstance(IID_ITevDB4FaceDBMgr, faces.put()) != kTevDB4_OK || !faces) return false;
    // The face list is read once and serves all the people; each pass picks the faces owned by one
    // of them.
    TevDB4RecordArray<ITevDB4FaceDBRecord> all;
    if (faces->GetFaceList(1, &all) != kTevDB4_OK) return rollBack();
    std::vector<TevKV3ThumbnailRef> merged;
    bool ok = true;
    for (const auto& p : people) {
        if (!p || p == target) continue;
        const std::uint64_t from = personOf(*p);
        if (!from || from == into) continue;
        for (std::uint32_t i = 0; ok && i < all.count; ++i) {
            std::uint64_t owner = 0, faceID = 0;
            all.records[i]->GetIndividualID(&owner);
            all.records[i]->GetFaceID(&faceID);
            if (owner == from)
                ok = TevDatabase::changeIndividualIDOfFaceID_toIndividualID_commit_withFaceDBMgr(faceID, into, false, faces.get());
        }
        // The feature data must be read before the person is deleted. Having none is no error, but
        // failing to add it to the target is.
        pf::Data features;
        if (ok && faces->GetIndividualFeatureData(from, 1, &features) == kTevDB4_OK && !features.empty())
            ok = TevDatabase::addIndividualFeaturePointData_withIndividualID_faceDBMgr(features, into, faces.get());
        if (ok) ok = faces->DeleteIndividual(from, 1) == kTevDB4_OK;
        // Leaves the loop, not the method, so the record array is cleared before the rollback.
        if (!ok) break;
        merged.push_back(p);
    }
    TevDB4ClearRecordArray(&all);
    if (!ok || faces->Commit(kTevDB4CommitAll) != kTevDB4_OK) return rollBack();
    if (merged.empty()) return true;
    std::uint32_t count = 0;
    if (faces->GetFileCountOfIndividual(into, &count) == kTevDB4_OK) target->setItemCount(count);
    (srcView ? srcView : this)->removeThumbnailsInArray(merged);
    setNeedsDisplay();
    return true;
}
