/*
 * Places the views of the source list column, of its tab pages and of the browse window by setting
 * their frames. Coordinates grow upwards, so the column is stacked from the device table at the
 * bottom to the tab header at the top. The selected tab's identifier picks the arrangement:
 * "folder" lets the tab fill what is left, while "album" gives it a set height and pushes the
 * stack against the top. The managers work from their own view pointers and ignore the array
 * passed in.
 */
#include "app/navigation/TevSourceListLayoutManager.h"

#include "platform/ui/ScrollView.h"
#include "sdk/ui/TevTabView.h"

#include <cmath>

#include <algorithm>

namespace {
// The view placed for a table: its scroll view; null when the table does not count.
pf::View* placed(pf::View* table) {
    // A table that is in no window yields null, which the helpers below count as zero height, so
    // the rest of the stack closes the gap.
    if (!table || !table->window()) return nullptr;
    if (auto* s = table->enclosingScrollView()) return s;
    return table;
}
double heightOf(pf::View* v) { return v ? v->frame().height() : 0; }
// y is both input and result: it enters as the bottom edge for this view and leaves as the bottom
// edge for the next.
void placeAt(pf::View* v, double& y) {
    if (!v) return;
    v->setFrameOrigin(pf::Point{v->frame().origin.x, y});
    y += v->frame().height();
}
} // namespace

void TevSourceListLayoutManager::layoutSubviewsInArray_withSuperview(const std::vector<pf::View*>&, pf::View& superview) {
    if (!tab_) return;
    auto item = tab_->selectedTabViewItem();
    std::string id = item && item->identifier().isString() ? item->identifier().stringValue() : std::string();
    pf::View* device = placed(deviceTable_);
    pf::View* recent = placed(recentActionTable_);
    double columnHeight = superview.bounds().height();
    if (id == "folder") {
        double y = 2;
        placeAt(device, y);
        placeAt(deviceHeader_, y);
        placeAt(recent, y);
        placeAt(recentActionHeader_, y);
        // The tab takes the remaining height. In a column 600 high with y at 182 and a tab header
        // of 22, the tab gets 396 and its header starts at 578, ending at 600.
        double h = columnHeight - y - heightOf(tabHeader_);
        pf::Rect f = tab_->frame();
        tab_->setFrame(pf::Rect{f.origin.x, y, f.width(), h});
        y += h;
        if (tabHeader_) tabHeader_->setFrameOrigin(pf::Point{tabHeader_->frame().origin.x, y});
    } else if (id == "album") {
        // The three album rows plus the tab strip, and the border the tab view keeps
        // round its page (known once the tab has a frame), so that no row is cut.
        auto pack = [&](double border) {
            double needed = heightOf(recentActionHeader_) + kAlbumTableHeight + border + heightOf(recent) + heightOf(deviceHeader_) +
                            heightOf(device) + tab_->tabHeight() + heightOf(tabHeader_);
            double y0 = columnHeight - needed;
            double y = y0;
            placeAt(device, y);
            placeAt(deviceHeader_, y);
            placeAt(recent, y);
            placeAt(recentActionHeader_, y);
            // What remains is kAlbumTableHeight plus the border and the tab strip, whatever the
            // other views measure.
            double h = needed - (y - y0) - heightOf(tabHeader_);
            pf::Rect f = tab_->frame();
            tab_->setFrame(pf::Rect{f.origin.x, y, f.width(), h});
            y += h;
            if (tabHeader_) tabHeader_->setFrameOrigin(pf::Point{tabHeader_->frame().origin.x, y});
        };
        pack(0);
        // Can be measured only after the first pass has given the tab its frame. If the page comes
        // out 4 short, the second pass makes the tab 4 higher and starts the stack 4 lower.
        double border = tab_->frame().height() - tab_->tabHeight() - tab_->contentRect().height();
        if (border > 0) pack(border);
    }
}

void TevSourceListTabLayoutManager::layoutSubviewsInArray_withSuperview_tabViewItem_tabView(const std::vector<pf::View*>&, pf::View& itemView,
                                                                                          pf::TabViewItem& item, pf::TabView&) {
    std::string id = item.identifier().isString() ? item.identifier().stringValue() : std::string();
    if (id == "album") {
        pf::View* v = albumTable_ ? (albumTable_->enclosingScrollView() ? static_cast<pf::View*>(albumTable_->enclosingScrollView()) : albumTable_) : nullptr;
        // It also takes the page's width, so that its right column is not cut off.
        if (v) v->setFrame(pf::Rect{v->frame().origin.x, 0, std::max(0.0, itemView.bounds().width() - v->frame().origin.x), v->frame().height()});
    } else if (id == "folder") {
        pf::View* v = folderView_ ? (folderView_->enclosingScrollView() ? static_cast<pf::View*>(folderView_->enclosingScrollView()) : folderView_) : nullptr;
        if (v) {
            pf::Rect f = v->frame();
            // Only the height follows the page; position and width stay as they were.
            v->setFrame(pf::Rect{f.origin.x, f.origin.y, f.width(), itemView.bounds().height() - kFolderViewHeightReduction});
        }
    }
}

void TevBrowseWindowLayoutManager::layoutSubviewsInArray_withSuperview(const std::vector<pf::View*>&, pf::View& superview) {
    pf::Rect b = superview.bounds();
    double W = b.width(), H = b.height();
    double N = navigation_ ? navigation_->frame().height() : 0;
    double C = control_ ? control_->frame().height() : 0;
    if (navigation_) navigation_->setFrame(pf::Rect{0, b.origin.y + H - N, W, N});
    if (control_) control_->setFrame(pf::Rect{0, 0, W, C});
    if (document_) {
        // A hidden control bar keeps its frame, so its height has to be left out here. With H 700,
        // N 40 and C 60, the document is 600 high from y = 60, or 660 high from 0 when the bar is
        // hidden.
        if (control_ && control_->isHidden())
            document_->setFrame(pf::Rect{0, 0, W, H - N});
        else
            document_->setFrame(pf::Rect{0, C, W, H - C - N});
        // Runs after the document has its new frame, since it copies those bounds. The first
        // scroll view found is resized and the loop ends there.
        for (auto& s : document_->subviews()) {
            if (dynamic_cast<pf::ScrollView*>(s.get())) {
                s->setFrame(document_->bounds());
                break;
            }
        }
    }
}
