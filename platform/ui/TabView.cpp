/*
 * Keeps an ordered list of pages and shows the view of the selected one as a subview. Selection is
 * an index, so insertion and removal shift it to stay on the same page. Changes of page go through
 * selectTabViewItemAtIndex, which asks the delegate, swaps the views and calls tile to fit the new
 * one into contentRect. Drawing and mouse hits both take their tab positions from tabRect, so they
 * agree.
 */
#include "platform/ui/TabView.h"

#include "platform/ui/GraphicsContext.h"

#include <algorithm>

namespace pf {

void TabView::addTabViewItem(const TabViewItemRef& item) { insertTabViewItem_atIndex(item, long(items_.size())); }

void TabView::insertTabViewItem_atIndex(const TabViewItemRef& item, long index) {
    if (!item) return;
    // An index outside the list is moved to the nearest end instead of being refused.
    index = std::clamp(index, 0L, long(items_.size()));
    items_.insert(items_.begin() + index, item);
    item->tabView_ = this;
    // With nothing selected the first page is tried, which the delegate may still refuse.
    // Otherwise an insertion at or before the selected page moves that page up by one, and no
    // delegate call is made since the page itself is unchanged.
    if (selected_ < 0) selectTabViewItemAtIndex(0);
    else if (index <= selected_) ++selected_;
    setNeedsDisplay();
}

void TabView::removeTabViewItem(const TabViewItem* item) {
    long i = indexOfTabViewItem(item);
    if (i < 0) return;
    bool wasSelected = i == selected_;
    if (wasSelected && items_[size_t(i)]->view()) items_[size_t(i)]->view()->removeFromSuperview();
    items_[size_t(i)]->tabView_ = nullptr;
    items_.erase(items_.begin() + i);
    if (wasSelected) {
        // Without this reset, selecting the same index again would return early as already
        // selected. With pages A, B, C, removing B at 1 selects C, now at 1; removing C at 2
        // selects B, the new last page.
        selected_ = -1;
        // The page that takes the removed one's place shows even if the delegate would refuse it.
        TabViewDelegate* d = delegate_;
        // Detaching the delegate also means that its will-select and did-select calls are not made
        // for this replacement.
        delegate_ = nullptr;
        if (!items_.empty()) selectTabViewItemAtIndex(std::min(i, long(items_.size()) - 1));
        delegate_ = d;
    } else if (i < selected_) {
        --selected_;
    }
    setNeedsDisplay();
}

TabViewItemRef TabView::tabViewItemAtIndex(long i) const {
    return i >= 0 && i < long(items_.size()) ? items_[size_t(i)] : nullptr;
}

long TabView::indexOfTabViewItem(const TabViewItem* item) const {
    for (size_t i = 0; i < items_.size(); ++i)
        if (items_[i].get() == item) return long(i);
    return -1;
}

long TabView::indexOfTabViewItemWithIdentifier(const Value& id) const {
    for (size_t i = 0; i < items_.size(); ++i)
        if (items_[i]->identifier() == id) return long(i);
    return -1;
}

// An index without a page, such as the -1 of a failed lookup, and the current index both do
// nothing. The local shared reference keeps the item alive through the delegate calls.
void TabView::selectTabViewItemAtIndex(long index) {
    auto item = tabViewItemAtIndex(index);
    if (!item || index == selected_) return;
    if (delegate_ && !delegate_->tabView_shouldSelectTabViewItem(*this, *item).value_or(true)) return;
    if (delegate_) delegate_->tabView_willSelectTabViewItem(*this, *item);
    // This must come before selected_ changes, since selectedTabViewItem looks the old page up by
    // that index.
    if (auto old = selectedTabViewItem(); old && old->view()) old->view()->removeFromSuperview();
    selected_ = index;
    if (item->view()) {
        item->view()->setAutoresizingMask(ViewWidthSizable | ViewHeightSizable);
        addSubview(item->view());
    }
    tile();
    if (delegate_) delegate_->tabView_didSelectTabViewItem(*this, *item);
}

Rect TabView::contentRect() const {
    Rect b = bounds();
    double inset = type_ == TabViewType::NoTabsNoBorder ? 0 : 2;
    // The tab strip is taken off the far end in y. Bounds of 200 by 150 with tabs give a rectangle
    // at 2, 2 of 196 by 122; the size never goes below zero.
    return Rect(b.minX() + inset, b.minY() + inset, std::max(0.0, b.width() - 2 * inset), std::max(0.0, b.height() - tabHeight() - 2 * inset));
}

void TabView::tile() {
    if (auto item = selectedTabViewItem(); item && item->view()) item->view()->setFrame(contentRect());
    setNeedsDisplay();
}

// Each tab is as wide as its label plus 24, and the row is centred: in a width of 300, tabs of 60
// and 80 start at 80 and 140. The index must belong to an existing page, as it is used unchecked.
Rect TabView::tabRect(long index) const {
    Font f = Font::systemFontOfSize(0);
    double total = 0;
    std::vector<double> widths;
    for (auto& it : items_) {
        widths.push_back(f.widthOfString(it->label()) + 24);
        total += widths.back();
    }
    double x = bounds().midX() - total / 2;
    for (long i = 0; i < index; ++i) x += widths[size_t(i)];
    return Rect(x, bounds().maxY() - tabHeight(), widths[size_t(index)], tabHeight());
}

void TabView::draw(const Rect&) {
    auto* c = GraphicsContext::current();
    if (!c) return;
    if (type_ != TabViewType::NoTabsNoBorder) {
        c->setStrokeColor(Color::grayColor());
        Rect b = bounds();
        // The border's edge runs through the middle of the tab strip, so the tabs drawn afterwards
        // cover part of it.
        c->strokeRect(Rect(b.minX(), b.minY(), b.width(), b.height() - tabHeight() / 2).inset(0.5, 0.5));
    }
    if (tabHeight() <= 0) return;
    for (long i = 0; i < long(items_.size()); ++i) {
        Rect r = tabRect(i);
        auto path = BezierPath::bezierPathWithRoundedRect_xRadius_yRadius(r.inset(1, 2), 4, 4);
        c->setFillColor(i == selected_ ? Color::selectedControlColor() : Color::controlColor());
        c->fillPath(path);
        c->setStrokeColor(Color::grayColor());
        c->strokePath(path);
        TextAttributes a;
        a.alignment = TextAlignment::Center;
        a.color = i == selected_ ? Color::selectedControlTextColor() : Color::controlTextColor();
        double h = a.font.lineHeight();
        c->drawStringInRect(items_[size_t(i)]->label(), Rect(r.minX(), r.midY() - h / 2, r.width(), h), a);
    }
}

void TabView::mouseDown(Event& e) {
    Point p = convertPoint_fromView(e.locationInWindow, nullptr);
    for (long i = 0; tabHeight() > 0 && i < long(items_.size()); ++i)
        if (tabRect(i).contains(p)) return selectTabViewItemAtIndex(i);
    View::mouseDown(e);
}

} // namespace pf
