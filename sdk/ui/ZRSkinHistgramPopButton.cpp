/*
 * Paints the whole button from its bounds on each call: the stroked plate first, then the three
 * bars, then the arrow over them. The only state of its own is the arrow position; the enabled
 * state picks the alpha of plate and bars, and the skin's colour is asked for anew each time, so a
 * redraw is enough to follow a change of either.
 */
#include "sdk/ui/ZRSkinHistgramPopButton.h"

#include "platform/ui/GraphicsContext.h"

void ZRSkinHistgramPopButton::draw(const pf::Rect& dirty) {
    auto* gc = pf::GraphicsContext::current();
    if (!gc) return;
    const pf::Rect b = bounds();
    // A round plate in the skin's text colour with three channel bars on it.
    const pf::Color ink = ZRSkin::currentTextColor().value_or(pf::Color::colorWithDeviceWhite(0.25));
    gc->saveGraphicsState();
    gc->setStrokeColor(ink.colorWithAlphaComponent(isEnabled() ? 0.9 : 0.35));
    pf::BezierPath plate = pf::BezierPath::bezierPathWithRoundedRect_xRadius_yRadius(b.inset(1.5, 1.5), 3, 3);
    gc->strokePath(plate);
    const pf::Color bars[3] = {pf::Color::colorWithDeviceRed(0.9, 0.25, 0.25), pf::Color::colorWithDeviceRed(0.2, 0.75, 0.3),
                               pf::Color::colorWithDeviceRed(0.3, 0.45, 0.95)};
    // A margin of 4 at each side leaves width - 8 for three slots; at the default width of 17 a
    // slot is 3 wide, of which the bar fills 2 and leaves a gap of 1.
    const double w = (b.width() - 8) / 3;
    const double heights[3] = {0.45, 0.7, 0.55};
    for (int i = 0; i < 3; ++i) {
        gc->setFillColor(bars[i].colorWithAlphaComponent(isEnabled() ? 1.0 : 0.35));
        const double h = (b.height() - 8) * heights[i];
        // Keeps the bars standing on the bottom margin in both orientations: in a flipped view the
        // bottom is maxY, so the bar's origin lies h above it.
        const double y = isFlipped() ? b.maxY() - 4 - h : b.minY() + 4;
        gc->fillRect(pf::Rect(b.minX() + 4 + i * w, y, w - 1, h));
    }
    if (arrow_ == 1) {
        gc->setFillColor(ink);
        pf::BezierPath tri;
        tri.moveToPoint({b.maxX() - 6, b.midY() + 1});
        tri.lineToPoint({b.maxX() - 2, b.midY() + 1});
        tri.lineToPoint({b.maxX() - 4, b.midY() - 2});
        tri.closePath();
        gc->fillPath(tri);
    }
    gc->restoreGraphicsState();
    (void)dirty;
}
