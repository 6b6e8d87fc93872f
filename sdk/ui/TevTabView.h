// TevTabView: the skinned tab view of the source list. Its layout managers run
// over the page of every item when the tab view lays itself out (on a resize, a
// page change, or when asked), through the managers' tab-item hook.
#pragma once

#include "platform/ui/TabView.h"
#include "sdk/ui/TevKV3LayoutManager.h"
#include "sdk/ui/ZRSkin.h"

#include <vector>

class TevTabView : public pf::TabView, public ZRSkinnable {
public:
    explicit TevTabView(const pf::Rect& frame = pf::Rect()) : TabView(frame) {}
    std::string className() const override { return "TevTabView"; }

    // Font size of the tab labels and the size of one tab.
    void initTabView_defaultItemSize(double fontSize, const pf::Size& itemSize);
    double labelFontSize() const { return fontSize_; }
    pf::Size defaultItemSize() const { return itemSize_; }
    // The height of one tab of the strip.
    double tabHeight() const { return tabStripHeight(); }

    void addLayoutManager(const TevKV3LayoutManagerRef& m) { managers_.push_back(m); }
    const std::vector<TevKV3LayoutManagerRef>& layoutManagers() const { return managers_; }
    // Runs every manager over every item's page.
    void layoutSubviewsWithLayoutManager();

    void setFrame(const pf::Rect& frame) override;
    void handleSkinChanged(const pf::Notification&) override { setNeedsDisplay(); }

private:
    std::vector<TevKV3LayoutManagerRef> managers_;
    double fontSize_ = 0;
    pf::Size itemSize_{0, 0};
    bool laying_ = false;
};
