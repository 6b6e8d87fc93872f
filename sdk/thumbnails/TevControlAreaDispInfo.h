// TevControlAreaDispInfo: which controls of the thumbnail control bar a data
// source wants shown. A new object shows the default set: the size slider, the
// sort pop-up with every sort kind, the mark query and mark buttons, the rotate
// buttons and the delete button.
#pragma once

#include "platform/Object.h"

#include <cstdint>
#include <memory>

class TevControlAreaDispInfo : public pf::Object {
public:
    TevControlAreaDispInfo() = default;
    std::string className() const override { return "TevControlAreaDispInfo"; }
    static std::shared_ptr<TevControlAreaDispInfo> dispInfo() { return std::make_shared<TevControlAreaDispInfo>(); }

#define TEV_DISPINFO_FLAG(getter, setter, initial) \
public: \
    bool getter() const { return getter##_; } \
    void setter(bool on) { getter##_ = on; } \
private: \
    bool getter##_ = initial;

    TEV_DISPINFO_FLAG(visibleThumbnailSizeSlider, setVisibleThumbnailSizeSlider, true)
    TEV_DISPINFO_FLAG(visibleSortPopUp, setVisibleSortPopUp, true)
    TEV_DISPINFO_FLAG(visibleQueryMarkButtons, setVisibleQueryMarkButtons, true)
    TEV_DISPINFO_FLAG(visibleMarkButtons, setVisibleMarkButtons, true)
    TEV_DISPINFO_FLAG(visibleRotateButtons, setVisibleRotateButtons, true)
    TEV_DISPINFO_FLAG(visibleFaceThumbButtons, setVisibleFaceThumbButtons, false)
    TEV_DISPINFO_FLAG(visibleSuggestionButton, setVisibleSuggestionButton, false)
    TEV_DISPINFO_FLAG(visibleDeleteButton, setVisibleDeleteButton, true)
    TEV_DISPINFO_FLAG(visibleFavoriteButton, setVisibleFavoriteButton, false)
    TEV_DISPINFO_FLAG(visibleTurnOffFavoriteButton, setVisibleTurnOffFavoriteButton, false)
    TEV_DISPINFO_FLAG(visibleTurnOffSNSUploadFlagButton, setVisibleTurnOffSNSUploadFlagButton, false)
    TEV_DISPINFO_FLAG(visibleQuerySNSUploadFlagButton, setVisibleQuerySNSUploadFlagButton, true)
    TEV_DISPINFO_FLAG(visibleFocusFrameButton, setVisibleFocusFrameButton, true)
    // The upload-flag filter sits with the selection controls on the left.
    TEV_DISPINFO_FLAG(snsUploadFlagButtonIsLeft, setSnsUploadFlagButtonIsLeft, false)
    // The buttons of a function that shows one picture (RAW development).
    TEV_DISPINFO_FLAG(visibleThumbnailNavigationView, setVisibleThumbnailNavigationView, false)
    TEV_DISPINFO_FLAG(visibleHiliteShadowButtons, setVisibleHiliteShadowButtons, false)
    TEV_DISPINFO_FLAG(visibleFitActualSizeButtons, setVisibleFitActualSizeButtons, false)
    TEV_DISPINFO_FLAG(visibleScaleScrollButtons, setVisibleScaleScrollButtons, false)
    TEV_DISPINFO_FLAG(visibleISystemButton, setVisibleISystemButton, false)
    // The light box's screen link and layout pop-up.
    TEV_DISPINFO_FLAG(visibleXLBButtons, setVisibleXLBButtons, false)
#undef TEV_DISPINFO_FLAG

public:
    // The sort kinds offered, as visibility bits (TevKV3SortKindVisibilityBit); 0x1FF all.
    std::uint16_t visibleSortTypes() const { return sortTypes_; }
    void setVisibleSortTypes(std::uint16_t t) { sortTypes_ = t; }

private:
    std::uint16_t sortTypes_ = 0x1FF;
};
using TevControlAreaDispInfoRef = std::shared_ptr<TevControlAreaDispInfo>;
