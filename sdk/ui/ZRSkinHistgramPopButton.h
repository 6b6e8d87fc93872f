// ZRSkinHistgramPopButton: the small pull-down of a histogram's channels: a plate in
// the skin's text colour with three channel bars, and an arrow unless the arrow
// position is 0; its items come from ZRHistogramView::addHistogramOptionIntoPopUpButton.
#pragma once

#include "sdk/ui/TevPropPushButton.h"

class ZRSkinHistgramPopButton : public TevPropPopupButton {
public:
    explicit ZRSkinHistgramPopButton(const pf::Rect& frame = pf::Rect(0, 0, 17, 17)) : TevPropPopupButton(frame, true) {}
    std::string className() const override { return "ZRSkinHistgramPopButton"; }
    // 0 draws no arrow, 1 an arrow at the right.
    int arrowPosition() const { return arrow_; }
    void setArrowPosition(int p) { arrow_ = p; setNeedsDisplay(); }
    void draw(const pf::Rect& dirty) override;

private:
    int arrow_ = 1;
};
