// TevAvoidOverlapLayoutManager: keeps the affected views of a row from covering
// each other. Avoid type 0 shortens a view (never below zero width) so that it
// ends where the next view to its right begins and inside the container; type 1
// shortens the view on the right instead, moving its left edge.
#pragma once

#include "sdk/ui/TevKV3LayoutManager.h"

class TevAvoidOverlapLayoutManager : public TevKV3LayoutManager {
public:
    explicit TevAvoidOverlapLayoutManager(int avoidType = 0) : avoidType_(avoidType) {}
    std::string className() const override { return "TevAvoidOverlapLayoutManager"; }
    int avoidType() const { return avoidType_; }
    void setAvoidType(int t) { avoidType_ = t; }
    void layoutSubviewsInArray_withSuperview(const std::vector<pf::View*>& views, pf::View& superview) override;

private:
    int avoidType_;
};
