#include "app/shell/ZRDrawView.h"

#include "platform/ui/GraphicsContext.h"

void ZRDrawView::draw(const pf::Rect& dirtyRect)
{
    pf::GraphicsContext* g = pf::GraphicsContext::current();
    if (!g)
        return;
    g->setFillColor(pf::Color::whiteColor());
    g->fillRect(dirtyRect);
    // The top edge in the view's own coordinates (the frame's origin is its superview's).
    const pf::Rect b = bounds();
    pf::BezierPath rule;
    rule.moveToPoint(pf::Point(b.minX(), b.maxY() - 0.5));
    rule.lineToPoint(pf::Point(b.maxX(), b.maxY() - 0.5));
    g->setStrokeColor(ruleColor());
    g->strokePath(rule);
}
