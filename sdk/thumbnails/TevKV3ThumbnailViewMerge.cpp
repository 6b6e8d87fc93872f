// People merged by the thumbnail view: the faces and feature data of the merged
// people go to the target, the merged people leave the catalogue and the view.
#include "sdk/thumbnails/TevKV3ThumbnailView.h"

#include "sdk/catalogue/ITevDB4FaceDBMgr.h"
#include "sdk/catalogue/TevDB4Store.h"
#include "sdk/catalogue/TevDatabase.h"
#include "sdk/thumbnails/TevKV3Thumbnail.h"

namespace {

std::uint64_t personOf(const TevKV3Thumbnail& t) {
    ITevDB4IndividualDBRecord* rec = nullptr;
    if (!t.individualDBRecord(&rec) || !rec) return t.individualID();
    std::uint64_t id = 0;
    rec->GetIndividualID(&id);
    rec->Release();
    return id;
}

} // namespace

bool TevKV3ThumbnailView::concatIndividualThumbsFromArray_srcThumbsView_toThumb(
    const std::vector<TevKV3ThumbnailRef>& people, TevKV3ThumbnailView* srcView, const TevKV3ThumbnailRef& target) {
    if (!target) return false;
    const std::uint64_t into = personOf(*target);
    if (!into) return false;
    TevDB4Ref<ITevDB4FaceDBMgr> faces;
    if (TevDB4_CreateInstance(IID_ITevDB4FaceDBMgr, faces.put()) != kTevDB4_OK || !faces) return false;
    auto fail = [] {
        if (auto store = TevDB4Store::shared()) store->rollback();
        return false;
    };
    TevDB4RecordArray<ITevDB4FaceDBRecord> all;
    if (faces->GetFaceList(1, &all) != kTevDB4_OK) return fail();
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
        pf::Data features;
        if (ok && faces->GetIndividualFeatureData(from, 1, &features) == kTevDB4_OK && !features.empty())
            ok = TevDatabase::addIndividualFeaturePointData_withIndividualID_faceDBMgr(features, into, faces.get());
        if (ok) ok = faces->DeleteIndividual(from, 1) == kTevDB4_OK;
        if (!ok) break;
        merged.push_back(p);
    }
    TevDB4ClearRecordArray(&all);
    if (!ok || faces->Commit(kTevDB4CommitAll) != kTevDB4_OK) return fail();
    if (merged.empty()) return true;
    std::uint32_t count = 0;
    if (faces->GetFileCountOfIndividual(into, &count) == kTevDB4_OK) target->setItemCount(count);
    (srcView ? srcView : this)->removeThumbnailsInArray(merged);
    setNeedsDisplay();
    return true;
}
