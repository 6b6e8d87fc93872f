/*
 * Adds up the room taken by the visible views it does not affect, then gives the affected ones
 * equal shares of the rest along one axis. The other dimension of each view is kept.
 */
#include "sdk/ui/TevLayoutManagerFitToRemain.h"

#include <algorithm>
#include <cmath>

void TevLayoutManagerFitToRemain::layoutSubviewsInArray_withSuperview(const std::vector<pf::View*>& all, pf::View& sup) {
    const auto fitted = affectedViews(all);
    // Leaving here also keeps the division below from having a zero divisor.
    if (fitted.empty()) return;
    std::size_t shown = 0;
    double others = 0;
    for (pf::View* v : all) {
        if (!v || v->isHidden()) continue;
        ++shown;
        if (std::find(fitted.begin(), fitted.end(), v) == fitted.end())
            others += vertical_ ? v->frame().height() : v->frame().width();
    }
    const double total = vertical_ ? sup.frame().height() : sup.frame().width();
    const double margin = vertical_ ? margin_.height : margin_.width;
    const double spacing = vertical_ ? spacing_.height : spacing_.width;
    const double gaps = shown > 1 ? spacing * double(shown - 1) : 0;
    // Shares are rounded down: 201 high, margin 10, one other view of 30, two fitted and spacing 5
    // give (201 - 20 - 30 - 10) / 2 = 70.5, so 70 each.
    const double each = std::max(0.0, std::floor((total - 2 * margin - others - gaps) / double(fitted.size())));
    for (pf::View* v : fitted) {
        const pf::Size s = v->frame().size;
        v->setFrameSize(vertical_ ? pf::Size{s.width, each} : pf::Size{each, s.height});
    }
}
