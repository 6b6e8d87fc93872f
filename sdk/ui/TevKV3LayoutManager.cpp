/*
 * Arranges the subviews of a container by setting their frames directly. Both managers first
 * filter the given views through affectedViews and then handle the rest in the order given. The
 * base class picks one arrangement by its type, while the aligning subclass makes a separate
 * choice for each axis. Where top and bottom matter, the y depends on whether the container is
 * flipped.
 */
#include "sdk/ui/TevKV3LayoutManager.h"

#include <algorithm>
#include <cmath>

std::vector<pf::View*> TevKV3LayoutManager::affectedViews(const std::vector<pf::View*>& views) const {
    std::vector<pf::View*> out;
    for (pf::View* v : views) {
        if (!v || v->isHidden()) continue;
        // The flag tells "no restriction" from "restricted to nothing": after an empty list is
        // set, no view passes.
        if (hasOnly_ && std::find(only_.begin(), only_.end(), v) == only_.end()) continue;
        out.push_back(v);
    }
    return out;
}

namespace {
// The y of a view whose top is `top` points below the container's top edge.
double yForTop(const pf::View& container, const pf::View& v, double top) {
    // In an unflipped container 100 high, a view 20 high with its top at 10 gets y = 70.
    return container.isFlipped() ? top : container.frame().height() - top - v.frame().height();
}
} // namespace

void TevKV3LayoutManager::layoutSubviewsInArray_withSuperview(const std::vector<pf::View*>& all, pf::View& sup) {
    auto views = affectedViews(all);
    pf::Size m = margin_;
    // These are minimums only; a larger margin that was set stays as it is.
    if (automaticMargin_) m = pf::Size{std::max(m.width, 4.0), std::max(m.height, 2.0)};
    switch (type_) {
    case 1: {
        double total = m.height;
        // Spacing is added before every row but the first: three rows of 20 with spacing 5 and
        // margin 2 need 2 + 20 + 5 + 20 + 5 + 20 + 2 = 74.
        for (size_t i = 0; i < views.size(); ++i) total += views[i]->frame().height() + (i ? spacing_.height : 0);
        total += m.height;
        // The container grows or shrinks to its rows (keeping its top edge where it is unflipped).
        if (resizesContainer_ && sup.frame().height() != total && !views.empty()) {
            pf::Rect f = sup.frame();
            bool autoresize = sup.autoresizesSubviews();
            // Autoresizing is off during the change so that it cannot stretch the rows whose
            // heights were just added up; the earlier setting is restored afterwards.
            sup.setAutoresizesSubviews(false);
            sup.setFrameSize(pf::Size{f.width(), total});
            sup.setAutoresizesSubviews(autoresize);
        }
        // Placing comes after the resize because yForTop reads the container's current height.
        double top = m.height;
        for (pf::View* v : views) {
            v->setFrameOrigin(pf::Point{v->frame().minX(), yForTop(sup, *v, top)});
            top += v->frame().height() + spacing_.height;
        }
        break;
    }
    case 2: {
        double x = m.width;
        for (pf::View* v : views) {
            double y = (sup.frame().height() - v->frame().height()) / 2;
            v->setFrameOrigin(pf::Point{x, y});
            x += v->frame().width() + spacing_.width;
        }
        break;
    }
    case 3:
        // When the two margins are wider than the container, the width stops at 0 instead of going
        // negative.
        for (pf::View* v : views) v->setFrame(pf::Rect(m.width, v->frame().minY(), std::max(0.0, sup.frame().width() - 2 * m.width), v->frame().height()));
        break;
    case 4:
        for (pf::View* v : views) v->setFrame(pf::Rect(v->frame().minX(), m.height, v->frame().width(), std::max(0.0, sup.frame().height() - 2 * m.height)));
        break;
    default: break;
    }
}

void TevAlignLayoutManager::layoutSubviewsInArray_withSuperview(const std::vector<pf::View*>& all, pf::View& sup) {
    auto views = affectedViews(all);
    pf::Size s = sup.frame().size;
    for (pf::View* v : views) {
        pf::Rect f = v->frame();
        double x = f.minX(), y = f.minY();
        switch (horizontal_) {
        case 1: x = margin_.width; break;
        case 2: x = (s.width - f.width()) / 2; break;
        case 3: x = s.width - f.width() - margin_.width; break;
        default: break;
        }
        bool flipped = sup.isFlipped();
        switch (vertical_) {
        case 1: y = flipped ? margin_.height : s.height - f.height() - margin_.height; break;
        case 2: y = (s.height - f.height()) / 2; break;
        case 3: y = flipped ? s.height - f.height() - margin_.height : margin_.height; break;
        default: break;
        }
        // Rounding keeps centred views off half points, and it also applies to an axis that was
        // left alone: 10.5 becomes 11.
        v->setFrameOrigin(pf::Point{std::round(x), std::round(y)});
    }
}
