// TevIndividualAlbumPropViewController: under a selected person, the albums holding
// a picture of that person, as a strip of album thumbnails. Its header keeps its
// state in "TevUDPropIndividualAblumState".
#pragma once

#include "app/properties/TevPropThumbStripViewController.h"

#include <cstdint>

inline const char* const kTevUDPropIndividualAblumState = "TevUDPropIndividualAblumState";

class TevIndividualAlbumPropViewController : public TevPropThumbStripViewController {
public:
    static constexpr int kHeaderTag = 4;
    explicit TevIndividualAlbumPropViewController(pf::UserDefaults& defaults);
    std::string className() const override { return "TevIndividualAlbumPropViewController"; }

    // The "PeopleAlbumPropView" interface.
    void PeopleAlbumPropView() { buildStripView(); }
    void refresh() override;
    static std::uint64_t individualIDWithThumbnail(const TevKV3Thumbnail& thumbnail);
    std::uint64_t individualID() const { return individualID_; }
    void setIndividualID(std::uint64_t id) { individualID_ = id; }

private:
    std::uint64_t individualID_ = 0;
};
