// TevKV3LayoutManager: lays out the subviews of a TevKV3View when it asks.
//
// Types: 1 stacks the subviews from the top down (the container's height follows
// them), 2 places them from the left, vertically centred, 3 gives them the
// container's width, 4 its height (margins kept). Spacing is between subviews,
// the margin around them. Subclasses override layoutSubviewsInArray_withSuperview.
// onlyAffectViewArray, when set, restricts a manager to those views.
#pragma once

#include "platform/ui/View.h"

namespace pf {
class TabView;
class TabViewItem;
} // namespace pf

#include <memory>
#include <vector>

class TevKV3LayoutManager : public pf::Object {
public:
    TevKV3LayoutManager() = default;
    explicit TevKV3LayoutManager(int type) : type_(type) {}
    std::string className() const override { return "TevKV3LayoutManager"; }

    int type() const { return type_; }
    void setType(int t) { type_ = t; }
    pf::Size viewSpacing() const { return spacing_; }
    void setViewSpacing(const pf::Size& s) { spacing_ = s; }
    pf::Size margin() const { return margin_; }
    void setMargin(const pf::Size& m) { margin_ = m; }
    void setAutomaticMargin(bool on) { automaticMargin_ = on; }
    // Type 1 fits the container's height to its rows unless this is NO.
    void setResizesContainer(bool on) { resizesContainer_ = on; }
    bool resizesContainer() const { return resizesContainer_; }
    void setOnlyAffectViewArray(std::vector<pf::View*> views) { only_ = std::move(views); hasOnly_ = true; }
    const std::vector<pf::View*>& onlyAffectViewArray() const { return only_; }

    // The views this manager moves, of those given (hidden views take no room).
    std::vector<pf::View*> affectedViews(const std::vector<pf::View*>& views) const;
    virtual void layoutSubviewsInArray_withSuperview(const std::vector<pf::View*>& views, pf::View& superview);
    // A tab view (TevTabView) lays out each item's page through this; by default
    // the page is laid out as a plain container.
    virtual void layoutSubviewsInArray_withSuperview_tabViewItem_tabView(const std::vector<pf::View*>& views, pf::View& itemView,
                                                                       pf::TabViewItem& item, pf::TabView& tabView) {
        (void)item; (void)tabView;
        layoutSubviewsInArray_withSuperview(views, itemView);
    }

protected:
    int type_ = 1;
    pf::Size spacing_{0, 0};
    pf::Size margin_{0, 0};
    bool automaticMargin_ = false;
    bool resizesContainer_ = true;
    std::vector<pf::View*> only_;
    bool hasOnly_ = false;
};

// Aligns each affected view inside the container: horizontal 1 left, 2 centre,
// 3 right; vertical 1 top, 2 centre, 3 bottom; 0 leaves that axis alone.
class TevAlignLayoutManager : public TevKV3LayoutManager {
public:
    TevAlignLayoutManager(int horizontal = 0, int vertical = 0) : horizontal_(horizontal), vertical_(vertical) {}
    std::string className() const override { return "TevAlignLayoutManager"; }
    int horizontal() const { return horizontal_; }
    void setHorizontal(int h) { horizontal_ = h; }
    int vertical() const { return vertical_; }
    void setVertical(int v) { vertical_ = v; }
    void layoutSubviewsInArray_withSuperview(const std::vector<pf::View*>& views, pf::View& superview) override;

private:
    int horizontal_, vertical_;
};

using TevKV3LayoutManagerRef = std::shared_ptr<TevKV3LayoutManager>;
