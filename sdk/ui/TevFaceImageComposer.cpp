/*
 * Paints a picture cut to a circle inside a white ring. The rectangle is reduced to its largest
 * centred square, then white disc, clip, dark grey backing and picture go on in that order.
 * Without a thumbnail the grey disc remains.
 */
#include "sdk/ui/TevFaceImageComposer.h"

#include "platform/ui/GraphicsContext.h"

#include <algorithm>

pf::Size TevFaceImageComposer::naturalSize() const {
    const pf::Size s = image_ ? image_->naturalSize() : pf::Size{};
    const double side = std::max(s.width, s.height);
    return {side, side};
}

void TevFaceImageComposer::drawInRect(const pf::Rect& r, double fraction) const {
    auto* g = pf::GraphicsContext::current();
    if (!g || r.width() <= 0 || r.height() <= 0) return;
    const double side = std::min(r.width(), r.height());
    const pf::Rect whole(r.midX() - side / 2, r.midY() - side / 2, side, side);
    // A side of 100 gives ring 4 and margin 4, so the inner square is 84 wide.
    const double ring = std::max(2.0, side * 0.04), margin = std::max(1.0, side * 0.04);
    const pf::Rect inner = whole.inset(margin + ring, margin + ring);
    g->saveGraphicsState();
    g->setFillColor(pf::Color::whiteColor());
    g->fillPath(pf::BezierPath::bezierPathWithOvalInRect(whole.inset(margin, margin)));
    g->clipToPath(pf::BezierPath::bezierPathWithOvalInRect(inner));
    g->setFillColor(pf::Color::darkGrayColor());
    g->fillRect(inner);
    if (image_) {
        const pf::Size s = image_->naturalSize();
        if (s.width > 0 && s.height > 0) {
            // Fill the circle, cropping the longer side.
            const double k = std::max(inner.width() / s.width, inner.height() / s.height);
            // A 200 by 100 picture there gets k 0.84 and becomes 168 by 84; the clip cuts 42
            // points off each end.
            const pf::Size d{s.width * k, s.height * k};
            image_->drawInRect(pf::Rect(inner.midX() - d.width / 2, inner.midY() - d.height / 2, d.width, d.height), fraction);
        }
    }
    g->restoreGraphicsState();
}
