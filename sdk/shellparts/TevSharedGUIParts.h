// TevSharedGUIParts: the skin images every thumbnail cell draws, made once after the
// skin is loaded and shared for the life of the process (the application delegate
// keeps the one instance). Each image is a composer of a skin key, so it follows a
// change of the skin design without being made again; a key the design lacks still
// gets its composer.
#pragma once

#include "sdk/thumbnails/TevThumbnailCellImages.h"
#include "sdk/ui/TevImageComposer.h"

#include "platform/Object.h"

#include <memory>
#include <string>
#include <vector>

class TevSharedGUIParts : public pf::Object, public TevThumbnailCellImages {
public:
    static constexpr int kLevels = 5;
    // The kinds of group markers, in the order of groupThumbMarkerArray.
    enum MarkerKind { kStartUp = 0, kStartCenter, kStartDown, kEndUp, kEndCenter, kEndDown, kMarkerKinds };

    TevSharedGUIParts();
    std::string className() const override { return "TevSharedGUIParts"; }

    // The instance the application keeps (installed as the thumbnail cells' images).
    static std::shared_ptr<TevSharedGUIParts> sharedParts();
    static void setSharedParts(const std::shared_ptr<TevSharedGUIParts>& parts);

    TevImageComposerRef favoriteFlagIcon() const override { return favoriteFlagIcon_; }
    TevImageComposerRef uploadFlagIcon() const override { return uploadFlagIcon_; }
    TevImageComposerRef linkSoundIcon() const override { return linkSoundIcon_; }
    TevImageComposerRef groupIcon() const override { return groupIcon_; }
    const TevImageComposerRef& rotateLeftIcon() const { return rotateLeftIcon_; }
    const TevImageComposerRef& rotateRightIcon() const { return rotateRightIcon_; }
    const TevImageComposerRef& facePinImage() const { return facePinImage_; }
    const TevImageComposerRef& checkOnImage() const { return checkOnImage_; }
    const TevImageComposerRef& checkOffImage() const { return checkOffImage_; }
    const TevImageComposerRef& movieCutIcon() const { return movieCutIcon_; }
    const TevImageComposerRef& removeThumbnailButtonImage() const { return removeThumbnailButtonImage_; }
    const TevImageComposerRef& groupThumbIconContinuousShots() const { return groupThumbIconContinuousShots_; }
    const TevImageComposerRef& groupThumbIconTimeLapse() const { return groupThumbIconTimeLapse_; }
    const TevImageComposerRef& groupThumbIconBKT() const { return groupThumbIconBKT_; }
    const TevImageComposerRef& groupThumbIconMR() const { return groupThumbIconMR_; }
    const TevImageComposerRef& groupThumbIconPanorama() const { return groupThumbIconPanorama_; }
    const TevImageComposerRef& groupThumbIconSameName() const { return groupThumbIconSameName_; }
    const TevImageComposerRef& groupThumbMoviePlayButtonImageNormal() const { return groupThumbMoviePlayButtonImageNormal_; }
    const TevImageComposerRef& groupThumbMoviePlayButtonImageHover() const { return groupThumbMoviePlayButtonImageHover_; }
    // Levels 1 to 5 at index 0 to 4.
    const std::vector<TevImageComposerRef>& groupThumbFrameImageArray() const { return groupThumbFrameImageArray_; }
    const std::vector<TevImageComposerRef>& groupThumbFrameBaseArray() const { return groupThumbFrameBaseArray_; }
    const std::vector<TevImageComposerRef>& groupThumbFrameMemberImageArray() const { return groupThumbFrameMemberImageArray_; }
    // The marker of a kind and level 1 to 5 is at kind * 5 + level - 1.
    const std::vector<TevImageComposerRef>& groupThumbMarkerArray() const { return groupThumbMarkerArray_; }
    const TevImageComposerRef& groupThumbMarker(MarkerKind kind, int level) const;

private:
    TevImageComposerRef favoriteFlagIcon_, uploadFlagIcon_, rotateLeftIcon_, rotateRightIcon_, linkSoundIcon_, groupIcon_,
        facePinImage_, checkOnImage_, checkOffImage_, movieCutIcon_, removeThumbnailButtonImage_,
        groupThumbIconContinuousShots_, groupThumbIconTimeLapse_, groupThumbIconBKT_, groupThumbIconMR_,
        groupThumbIconPanorama_, groupThumbIconSameName_, groupThumbMoviePlayButtonImageNormal_,
        groupThumbMoviePlayButtonImageHover_;
    std::vector<TevImageComposerRef> groupThumbFrameImageArray_, groupThumbFrameBaseArray_, groupThumbFrameMemberImageArray_,
        groupThumbMarkerArray_;
};
