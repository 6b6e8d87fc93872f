// TevKV3ThumbnailDataSourceFaceFeaturePointGroup: face groups that detection found
// and nobody named, one TevKV3FaceFeaturePointGroupThumbnail each, pictured by the
// group's first face.
//
// Two forms. With partial loading on (the add-individuals screen) the source lists
// loadCount groups at first and loadPartial adds more. In the suggestion form
// (setTargetData with a person's feature-point data) every group is scored against
// the person by a face helper while the listing runs (on the listing's thread), and
// only groups reaching similarBaseValue are shown (0 shows all); the groups are
// listed best first and an unnamed group is labelled with the noname text.
#pragma once

#include "sdk/thumbnails/TevKV3Thumbnail.h"
#include "sdk/thumbnails/TevKV3ThumbnailDataSource.h"

#include "sdk/catalogue/ITevDB4FaceDBMgr.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

class TevKV3FaceFeaturePointGroupThumbnail : public TevKV3Thumbnail {
public:
    TevKV3FaceFeaturePointGroupThumbnail();
    std::string className() const override { return "TevKV3FaceFeaturePointGroupThumbnail"; }

    // groupID and individualID are the thumbnail's identifiers (individualID: the
    // person chosen for the group, 0 = none). The name is the text typed under it.
    const std::string& name() const { return title(); }
    void setName(const std::string& n) { setTitle(n); }
    const std::vector<std::uint64_t>& faceIDs() const { return faceIDs_; }
    void setFaceIDs(std::vector<std::uint64_t> ids) { faceIDs_ = std::move(ids); }
    // The group's score against the suggestion's person (1 without a person).
    double similarity() const { return similarity_; }
    void setSimilarity(double s) { similarity_ = s; }

    // The person button at the picture's lower right corner: its rectangle for the
    // cell frame and the picture's rectangle in it (view coordinates).
    static pf::Rect selectPersonButtonRectWithCellFrame_imageDstRect(const pf::Rect& cellFrame,
                                                                      const pf::Rect& imageRect);

private:
    std::vector<std::uint64_t> faceIDs_;
    double similarity_ = 1.0;
};

class TevKV3ThumbnailDataSourceFaceFeaturePointGroup : public TevKV3ThumbnailDataSource {
public:
    static constexpr std::size_t kDefaultLoadCount = 20;

    TevKV3ThumbnailDataSourceFaceFeaturePointGroup();
    std::string className() const override { return "TevKV3ThumbnailDataSourceFaceFeaturePointGroup"; }

    // The groups to show, in the array's order (IDs and feature data are copied).
    void setPointGroupArrayWithDBArray(const TevDB4RecordArray<ITevDB4FaceFeatureGroupRecord>* array);
    std::size_t groupCount() const;

    bool isLoadPartial() const { return loadPartial_; }
    void setLoadPartial(bool on) { loadPartial_ = on; }
    std::size_t loadCount() const { return loadCount_; }
    void setLoadCount(std::size_t n) { loadCount_ = n; }
    // Lists up to `count` more groups and shows them (main thread); the number added.
    std::size_t loadPartial(std::size_t count);
    // The groups not yet listed.
    std::size_t remainingCount() const;

    // The suggestion form.
    const pf::Data& targetData() const { return targetData_; }
    void setTargetData(const pf::Data& data) { targetData_ = data; }
    std::uint64_t targetID() const { return targetID_; }
    void setTargetID(std::uint64_t id) { targetID_ = id; }
    float similarBaseValue() const { return similarBaseValue_; }
    void setSimilarBaseValue(float v);
    const std::string& noname() const { return noname_; }
    void setNoname(const std::string& s) { noname_ = s; }
    bool checkOnSelect() const { return checkOnSelect_; }
    void setCheckOnSelect(bool on) { checkOnSelect_ = on; }

    std::vector<TevKV3ThumbnailRef> loadThumbnails() override;

protected:
    bool passesSourceFilter(const TevKV3Thumbnail& t) const override;
    void sortThumbnails(std::vector<TevKV3ThumbnailRef>& thumbs) const override;

private:
    struct Group {
        std::uint64_t id = 0;
        pf::Data feature;
    };
    std::vector<TevKV3ThumbnailRef> listGroups(std::size_t from, std::size_t count);

    mutable std::mutex lock_;
    std::vector<Group> groups_;
    std::size_t listed_ = 0;
    bool loadPartial_ = false;
    std::size_t loadCount_ = kDefaultLoadCount;
    pf::Data targetData_;
    std::uint64_t targetID_ = 0;
    std::atomic<float> similarBaseValue_{0.0f};
    std::string noname_;
    bool checkOnSelect_ = false;
};
