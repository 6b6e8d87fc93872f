/*
 * Splits a cell frame into an icon box and the text to its right, then draws both. The drawing
 * asks the same two rect methods that callers can use for layout.
 */
#include "sdk/ui/ZRIconedCell.h"

#include "sdk/ui/ZRSkin.h"

#include <algorithm>

pf::Rect ZRIconedCell::iconRectForBounds(const pf::Rect& f) const {
    // A 32 by 16 icon in a frame 8 high shrinks to 16 by 8; without an image the width is 0.
    double s = std::min(iconSize_.height, f.height());
    return pf::Rect(f.minX() + 3, f.midY() - s / 2, image() || value_.isObject() ? s * iconSize_.width / std::max(1.0, iconSize_.height) : 0, s);
}

pf::Rect ZRIconedCell::titleRectForBounds(const pf::Rect& f) const {
    pf::Rect icon = iconRectForBounds(f);
    double x = icon.width() > 0 ? icon.maxX() + 4 : f.minX() + 3;
    return pf::Rect(x, f.minY(), std::max(0.0, f.maxX() - x), f.height());
}

void ZRIconedCell::drawWithFrame_inView(const pf::Rect& frame, pf::View& view) {
    auto* c = pf::GraphicsContext::current();
    if (!c) return;
    pf::ImageRef icon = value_.isObject() ? value_.objectAs<pf::Image>() : image_;
    if (icon) c->drawImage(*icon, iconRectForBounds(frame), pf::Rect(), pf::CompositingOperation::SourceOver, enabled_ ? 1.0 : 0.5);
    if (value_.isObject()) return;
    // Skinned text unless the cell was given a colour of its own.
    const auto own = textColor_;
    if (!ownColor_)
        if (auto skin = ZRSkin::currentTextColor()) textColor_ = *skin;
    pf::Cell::drawWithFrame_inView(titleRectForBounds(frame), view);
    // The skin's colour is only lent for this drawing.
    textColor_ = own;
}
