/*
 * Builds a composer for each skin image the thumbnail cells use and gives access to the one
 * installed instance. The constructor turns skin keys into composers, some numbered by level, and
 * stores them in fields and in arrays whose order carries meaning; groupThumbMarker turns a kind
 * and a level back into a position in such an array. setSharedParts has to run before sharedParts
 * can return an instance.
 */
#include "sdk/shellparts/TevSharedGUIParts.h"

#include "sdk/ui/TevFrameImageComposer.h"
#include "sdk/ui/TevSkinImageComposer.h"

#include <cstdio>

namespace {

// Weak, so this pointer does not keep the parts alive: sharedParts gives null before an instance
// is set and after its last owner has let go.
std::weak_ptr<TevSharedGUIParts> gShared;

TevImageComposerRef skin(const std::string& key, const std::string& stage = {}) {
    return TevSkinImageComposer::skinImageComposerWithSkinKey(key, stage);
}

// The format must hold exactly one %d: "TEV_IDI_GROUP_ICON_BASE_%d" with 3 gives
// "TEV_IDI_GROUP_ICON_BASE_3". Text beyond 127 characters is cut, not written past the buffer.
std::string filled(const char* format, int i) {
    char buf[128];
    std::snprintf(buf, sizeof buf, format, i);
    return buf;
}

} // namespace

TevSharedGUIParts::TevSharedGUIParts() {
    favoriteFlagIcon_ = skin("TEV_IDI_THUMBNAIL_BTN_FAVORITE", std::string("_ON") + "_NORMAL");
    uploadFlagIcon_ = skin("TEV_IDI_THUMBNAIL_ICON_TAG_TO_UPLOAD");
    rotateLeftIcon_ = skin("TEV_IDI_THUMBNAIL_BTN_ROTATE_CCW", "_NORMAL");
    rotateRightIcon_ = skin("TEV_IDI_THUMBNAIL_BTN_ROTATE_CW", "_NORMAL");
    linkSoundIcon_ = skin("TEV_IDI_THUMBNAIL_ICON_LINK_SOUND");
    groupIcon_ = skin("TEV_IDI_THUMBNAIL_BTN_GROUP", std::string("_OFF") + "_NORMAL");
    facePinImage_ = skin("TEV_IDC_PEOPLE_FRAME_PIN", "_RED");
    checkOnImage_ = skin("TEV_IDC_RAW_THUMBNAIL_CHECK_BOX_ON");
    checkOffImage_ = skin("TEV_IDC_RAW_THUMBNAIL_CHECK_BOX_OFF");
    movieCutIcon_ = skin("TEV_IDI_THUMBNAIL_ICON_MOVIE_CUT");
    // Group frames without a centre, their base icons, member frames with one.
    for (int i = 1; i <= kLevels; ++i) {
        groupThumbFrameImageArray_.push_back(
            TevFrameImageComposer::composerWithSkinKeyPrefix(filled("TEV_IDC_GROUP_THUMBNAIL_FRAME2_%d_", i), false));
        groupThumbFrameBaseArray_.push_back(skin(filled("TEV_IDI_GROUP_ICON_BASE_%d", i)));
        groupThumbFrameMemberImageArray_.push_back(
            TevFrameImageComposer::composerWithSkinKeyPrefix(filled("TEV_IDC_GROUP_THUMBNAIL_FRAME_EX_%d_", i), true));
    }
    // Keep these in the order of MarkerKind, because a format's position here becomes the kind's
    // number in the index.
    static const char* const markers[kMarkerKinds] = {
        "TEV_IDI_GROUP_ICON_START_MK_UP_%d", "TEV_IDI_GROUP_ICON_START_MK_CENTER_%d", "TEV_IDI_GROUP_ICON_START_MK_DOWN_%d",
        "TEV_IDI_GROUP_ICON_END_MK_UP_%d",   "TEV_IDI_GROUP_ICON_END_MK_CENTER_%d",   "TEV_IDI_GROUP_ICON_END_MK_DOWN_%d"};
    // Kind outside and level inside gives 6 * 5 = 30 entries, grouped by kind; swapping the loops
    // would break the index in groupThumbMarker.
    for (const char* format : markers)
        for (int i = 1; i <= kLevels; ++i) groupThumbMarkerArray_.push_back(skin(filled(format, i)));
    removeThumbnailButtonImage_ = skin("TEV_IDI_WINDOW_CLOSE_BTN", "_NORMAL");
    groupThumbIconContinuousShots_ = skin("TEV_IDI_THUMBNAIL_ICON_GP_CONTINUOUS_SHOTS");
    groupThumbIconTimeLapse_ = skin("TEV_IDI_THUMBNAIL_ICON_GP_TIMELAPSE");
    groupThumbIconBKT_ = skin("TEV_IDI_THUMBNAIL_ICON_GP_BKT");
    groupThumbIconMR_ = skin("TEV_IDI_THUMBNAIL_ICON_GP_MR");
    groupThumbIconPanorama_ = skin("TEV_IDI_THUMBNAIL_ICON_GP_PANORAMA");
    groupThumbIconSameName_ = skin("TEV_IDI_THUMBNAIL_ICON_GP_SAME_NAME");
    groupThumbMoviePlayButtonImageNormal_ = skin("TEV_IDI_THUMBNAIL_BTN_GP_TIMELAPSE", "_NORMAL");
    groupThumbMoviePlayButtonImageHover_ = skin("TEV_IDI_THUMBNAIL_BTN_GP_TIMELAPSE", "_HOVER");
}

std::shared_ptr<TevSharedGUIParts> TevSharedGUIParts::sharedParts() { return gShared.lock(); }

void TevSharedGUIParts::setSharedParts(const std::shared_ptr<TevSharedGUIParts>& parts) {
    gShared = parts;
    TevThumbnailCellImages::setShared(parts);
}

const TevImageComposerRef& TevSharedGUIParts::groupThumbMarker(MarkerKind kind, int level) const {
    static const TevImageComposerRef none;
    if (kind < 0 || kind >= kMarkerKinds || level < 1 || level > kLevels) return none;
    // For example kEndUp is 3, so its level 2 is at 3 * 5 + 2 - 1 = 16.
    return groupThumbMarkerArray_[std::size_t(kind * kLevels + level - 1)];
}
