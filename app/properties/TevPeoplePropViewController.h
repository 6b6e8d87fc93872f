// TevPeoplePropViewController: the people pane: who was recognised in the selected
// file, or who appears in the selected album, as a strip of person thumbnails
// (faces of nobody are left out). It reads the face catalogue through a manager
// made for each refresh. Its header keeps its state in "TevUDPropPeopleState" and
// carries the add-person button, enabled from "TevUDEnabledOfAddPeopleButtonInProp".
#pragma once

#include "app/properties/TevPropThumbStripViewController.h"

#include <cstdint>

class TevPropPushButton;

inline const char* const kTevPropertyViewControllerAddIndividual = "TevPropertyViewControllerAddIndividual";

class TevPeoplePropViewController : public TevPropThumbStripViewController {
public:
    static constexpr int kHeaderTag = 2;
    explicit TevPeoplePropViewController(pf::UserDefaults& defaults);
    std::string className() const override { return "TevPeoplePropViewController"; }

    // The "PeoplePropView" interface.
    void PeoplePropView();
    void refresh() override;
    void refreshWithAlbumThumbnail();
    void refreshWithFileThumbnail();
    static std::uint64_t fileIDWithThumbnail(const TevKV3Thumbnail& thumbnail);
    static std::uint64_t albumIDWithThumbnail(const TevKV3Thumbnail& thumbnail);
    std::shared_ptr<TevPropPushButton> createAddIndividualButton();
    void createNewIndividual(pf::Object* sender);

    std::uint64_t fileID() const { return fileID_; }
    std::uint64_t albumID() const { return albumID_; }
    const std::shared_ptr<TevPropPushButton>& addIndividualButton() const { return addIndividualButton_; }

private:
    std::uint64_t fileID_ = 0, albumID_ = 0;
    std::shared_ptr<TevPropPushButton> addIndividualButton_;
};
