// TevSourceListHeaderPlateView: the collapsible plate above a source-list table.
// Its user object is the view it folds (the table's scroll view): collapsing
// hides that view and gives it height 0 until the plate is expanded again, and
// the delegate hears the change.
#pragma once

#include "sdk/ui/TevSectionHeaderView.h"

class TevSourceListHeaderPlateView : public TevSectionHeaderView {
public:
    explicit TevSourceListHeaderPlateView(const pf::Rect& frame = pf::Rect());
    std::string className() const override { return "TevSourceListHeaderPlateView"; }
    static constexpr double kDefaultHeight = 20;

    // The view folded by the plate (not retained).
    pf::View* foldedView() const { return folded_; }
    void setFoldedView(pf::View* v) { folded_ = v; }
    void setExpandedPlate(bool on);
    void mouseDown(pf::Event& e) override;

private:
    pf::View* folded_ = nullptr;
    double foldedHeight_ = 0;
};
