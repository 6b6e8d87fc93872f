/*
 * Keeps copies of face groups and turns slices of them into thumbnails. loadThumbnails lists from
 * the start and loadPartial goes on from listed_, both through listGroups, which looks each group
 * up again in the face catalogue. With targetData_ set, listing also scores the groups,
 * sortThumbnails puts the best first and passesSourceFilter applies the threshold. lock_ guards
 * groups_ and listed_ and is dropped before catalogue calls and scoring. targetData_ and noname_
 * are read without it, so set them before a listing starts.
 */
#include "sdk/thumbnails/TevKV3ThumbnailDataSourceFaceFeaturePointGroup.h"

#include "sdk/catalogue/ITevDB4FileDBMgr.h"
#include "sdk/faceclient/TevKlfManager.h"

#include <algorithm>

TevKV3FaceFeaturePointGroupThumbnail::TevKV3FaceFeaturePointGroupThumbnail() { setKind(kTevThumbKindFaceGroup); }

pf::Rect TevKV3FaceFeaturePointGroupThumbnail::selectPersonButtonRectWithCellFrame_imageDstRect(
    const pf::Rect& cellFrame, const pf::Rect& imageRect)
{
    // The square sits 2 inside the right and minY edges: a picture from x 10 to 110 with minY 20
    // puts it at x 90, y 22. An empty picture rectangle falls back to the cell frame.
    constexpr double kSide = 18;
    const pf::Rect& r = imageRect.isEmpty() ? cellFrame : imageRect;
    return pf::Rect(r.maxX() - kSide - 2, r.minY() + 2, kSide, kSide);
}

TevKV3ThumbnailDataSourceFaceFeaturePointGroup::TevKV3ThumbnailDataSourceFaceFeaturePointGroup()
{
    supportedSortTypes_ = 0x1;
}

void TevKV3ThumbnailDataSourceFaceFeaturePointGroup::setPointGroupArrayWithDBArray(
    const TevDB4RecordArray<ITevDB4FaceFeatureGroupRecord>* array)
{
    std::vector<Group> groups;
    for (std::uint32_t i = 0; array && i < array->count; ++i) {
        Group g;
        if (!array->records[i] || array->records[i]->GetGroupID(&g.id) != kTevDB4_OK)
            continue;
        array->records[i]->GetFeaturePointData(&g.feature);
        groups.push_back(std::move(g));
    }
    std::lock_guard<std::mutex> guard(lock_);
    // listed_ counts into groups_, so both change under one lock.
    groups_ = std::move(groups);
    listed_ = 0;
    prepared_ = false;
}

std::size_t TevKV3ThumbnailDataSourceFaceFeaturePointGroup::groupCount() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return groups_.size();
}

std::size_t TevKV3ThumbnailDataSourceFaceFeaturePointGroup::remainingCount() const
{
    std::lock_guard<std::mutex> guard(lock_);
    // The clamp keeps the unsigned subtraction from wrapping; 50 groups with 20 listed leave 30.
    return groups_.size() - std::min(listed_, groups_.size());
}

void TevKV3ThumbnailDataSourceFaceFeaturePointGroup::setSimilarBaseValue(float v)
{
    similarBaseValue_ = v;
    reapplyFilter();
}

bool TevKV3ThumbnailDataSourceFaceFeaturePointGroup::passesSourceFilter(const TevKV3Thumbnail& t) const
{
    const float base = similarBaseValue_;
    if (base <= 0.0f || targetData_.empty())
        return true;
    // Narrowing matters at the edge: 0.8 as a double is below 0.8f (about 0.80000001), but
    // narrowed it is equal and passes. Thumbnails of another type pass.
    const auto* g = dynamic_cast<const TevKV3FaceFeaturePointGroupThumbnail*>(&t);
    // Compared in single precision, as the threshold is kept.
    return !g || static_cast<float>(g->similarity()) >= base;
}

void TevKV3ThumbnailDataSourceFaceFeaturePointGroup::sortThumbnails(std::vector<TevKV3ThumbnailRef>& thumbs) const
{
    if (targetData_.empty())
        return; // in the order given
    // Equal scores keep the order given, and a thumbnail of another type ranks as 0.
    std::stable_sort(thumbs.begin(), thumbs.end(), [](const TevKV3ThumbnailRef& a, const TevKV3ThumbnailRef& b) {
        const auto* ga = dynamic_cast<const TevKV3FaceFeaturePointGroupThumbnail*>(a.get());
        const auto* gb = dynamic_cast<const TevKV3FaceFeaturePointGroupThumbnail*>(b.get());
        return (ga ? ga->similarity() : 0.0) > (gb ? gb->similarity() : 0.0);
    });
}

std::vector<TevKV3ThumbnailRef> TevKV3ThumbnailDataSourceFaceFeaturePointGroup::listGroups(std::size_t from,
                                                                                         std::size_t count)
{
    std::vector<Group> groups;
    {
        std::lock_guard<std::mutex> guard(lock_);
        // Both ends are clamped: with 50 groups, from 40 and count 20 copies 10, and a start past
        // the end copies none.
        const std::size_t end = std::min(groups_.size(), from + count);
        for (std::size_t i = std::min(from, end); i < end; ++i)
            groups.push_back(groups_[i]);
    }
    std::vector<TevKV3ThumbnailRef> out;
    TevDB4Ref<ITevDB4FaceDBMgr> faces;
    TevDB4Ref<ITevDB4FileDBMgr> files;
    if (TevDB4_CreateInstance(IID_ITevDB4FaceDBMgr, faces.put()) != kTevDB4_OK)
        return out;
    TevDB4_CreateInstance(IID_ITevDB4FileDBMgr, files.put());
    // One face helper for the whole listing; scores only in the suggestion form.
    std::unique_ptr<TevKlfClient> client;
    if (!targetData_.empty())
        if (auto manager = TevKlfManager::sharedManager())
            client = manager->launchClient();
    for (const Group& g : groups) {
        if (isLoadCancelled())
            break;
        TevDB4Ref<ITevDB4FaceFeatureGroupRecord> record;
        std::vector<std::uint64_t> faceIDs;
        // A group that can't be read or has no faces is skipped, so the result may be shorter than
        // the slice. Past this point faceIDs.front() is valid.
        if (faces->GetFaceFeatureGroup(g.id, 1, record.put(), 0) != kTevDB4_OK ||
            record->GetFaceIDs(&faceIDs) != kTevDB4_OK || faceIDs.empty())
            continue;
        auto t = std::make_shared<TevKV3FaceFeaturePointGroupThumbnail>();
        t->setGroupID(g.id);
        t->setFaceID(faceIDs.front());
        t->setFaceIDs(faceIDs);
        t->setItemCount(std::uint32_t(faceIDs.size()));
        // The label first: a new path drops the picture.
        if (!targetData_.empty() && !noname_.empty())
            t->setFullPath(noname_);
        pf::Data image;
        if (faces->GetFaceImage(faceIDs.front(), 2, 1, 0, &image) == kTevDB4_OK && !image.empty())
            t->setThumbImage(pf::Image::imageWithData(image));
        TevDB4Ref<ITevDB4FaceDBRecord> face;
        std::uint64_t fileID = 0;
        if (faces->GetFace(faceIDs.front(), 1, face.put()) == kTevDB4_OK && face->GetFileID(&fileID) == kTevDB4_OK)
            t->setFileID(fileID);
        if (!targetData_.empty()) {
            // Without a face helper the score is 0, which a positive threshold filters out.
            t->setSimilarity(client ? client->bestPairScoreOfRun_withRun(targetData_, g.feature) : 0.0);
        }
        t->setCompleteLoadData(true);
        out.push_back(t);
    }
    return out;
}

std::vector<TevKV3ThumbnailRef> TevKV3ThumbnailDataSourceFaceFeaturePointGroup::loadThumbnails()
{
    std::size_t count = 0;
    {
        std::lock_guard<std::mutex> guard(lock_);
        count = loadPartial_ ? std::min(loadCount_, groups_.size()) : groups_.size();
        // Counts groups handed to listGroups, not thumbnails made, so loadPartial does not retry
        // skipped ones.
        listed_ = count;
    }
    return listGroups(0, count);
}

std::size_t TevKV3ThumbnailDataSourceFaceFeaturePointGroup::loadPartial(std::size_t count)
{
    std::size_t from = 0;
    {
        std::lock_guard<std::mutex> guard(lock_);
        from = listed_;
        // Claims the slice under the lock: with 50 groups, 40 listed and count 20, from is 40 and
        // listed_ becomes 50. The block must end before listGroups, which takes the same
        // non-recursive mutex.
        listed_ = std::min(groups_.size(), listed_ + count);
    }
    auto more = listGroups(from, count);
    if (!more.empty())
        addThumbnails(more);
    // Zero can also mean that the slice's groups were skipped; remainingCount tells whether more
    // are left.
    return more.size();
}
