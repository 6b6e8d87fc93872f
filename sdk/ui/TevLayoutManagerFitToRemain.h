// TevLayoutManagerFitToRemain: gives the views it affects the room the container's
// other subviews leave. Vertical: each affected view's height becomes the
// container's height less the margins, the heights of the other visible subviews
// and the spacing between all of them, shared equally among the affected views
// (never below 0); horizontal does the same with widths. Without affected views it
// does nothing. Positions are left to the managers that run after it.
#pragma once

#include "sdk/ui/TevKV3LayoutManager.h"

class TevLayoutManagerFitToRemain : public TevKV3LayoutManager {
public:
    explicit TevLayoutManagerFitToRemain(bool vertical = true) : vertical_(vertical) { setOnlyAffectViewArray({}); }
    std::string className() const override { return "TevLayoutManagerFitToRemain"; }
    bool isVertical() const { return vertical_; }
    void setVertical(bool on) { vertical_ = on; }
    void layoutSubviewsInArray_withSuperview(const std::vector<pf::View*>& views, pf::View& superview) override;

private:
    bool vertical_;
};
