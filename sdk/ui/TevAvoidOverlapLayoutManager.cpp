/*
 * Sorts the affected views by left edge and walks the row once, comparing each with its right
 * neighbour and the container's edge.
 */
#include "sdk/ui/TevAvoidOverlapLayoutManager.h"

#include <algorithm>

void TevAvoidOverlapLayoutManager::layoutSubviewsInArray_withSuperview(const std::vector<pf::View*>& views,
                                                                      pf::View& superview) {
    std::vector<pf::View*> row = affectedViews(views);
    std::sort(row.begin(), row.end(), [](pf::View* a, pf::View* b) { return a->frame().origin.x < b->frame().origin.x; });
    const double right = superview.bounds().size.width;
    for (std::size_t i = 0; i < row.size(); ++i) {
        pf::Rect f = row[i]->frame();
        double limit = right;
        if (i + 1 < row.size()) limit = std::min(limit, row[i + 1]->frame().origin.x);
        if (f.origin.x + f.size.width <= limit) continue;
        if (avoidType_ == 1 && i + 1 < row.size()) {
            pf::Rect n = row[i + 1]->frame();
            double end = n.origin.x + n.size.width;
            // With type 1, views at 0 to 50 and 30 to 100 become 0 to 50 and 50 to 100. The right
            // edge stays, so a fully covered neighbour shrinks to zero width there.
            n.origin.x = std::min(f.origin.x + f.size.width, end);
            n.size.width = std::max(0.0, end - n.origin.x);
            row[i + 1]->setFrame(n);
            continue;
        }
        // Also reached with type 1 for the last view, which has no neighbour to shorten.
        f.size.width = std::max(0.0, limit - f.origin.x);
        row[i]->setFrame(f);
    }
}
