/*
 * Resizing applies the new frame first and then lets each layout manager arrange the subviews of
 * each item's page.
 */
#include "sdk/ui/TevTabView.h"

void TevTabView::initTabView_defaultItemSize(double fontSize, const pf::Size& itemSize) {
    fontSize_ = fontSize;
    itemSize_ = itemSize;
    setNeedsDisplay();
}

void TevTabView::layoutSubviewsWithLayoutManager() {
    // A manager that resizes this tab view would come back here through setFrame; the flag ends
    // that recursion.
    if (laying_) return;
    laying_ = true;
    // A copy, so a manager added during the pass does not upset the loop.
    auto managers = managers_;
    for (auto& item : tabViewItems()) {
        if (!item->view()) continue;
        std::vector<pf::View*> views;
        for (auto& s : item->view()->subviews()) views.push_back(s.get());
        for (auto& m : managers) m->layoutSubviewsInArray_withSuperview_tabViewItem_tabView(views, *item->view(), *item, *this);
    }
    laying_ = false;
    setNeedsDisplay();
}

void TevTabView::setFrame(const pf::Rect& frame) {
    TabView::setFrame(frame);
    if (!managers_.empty()) layoutSubviewsWithLayoutManager();
}
