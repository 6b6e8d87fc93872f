/*
 * Lays out and draws a titled group box around one content view. Changes to the title, the margins
 * or the frame lead to tile, which places the content below the title strip and requests a redraw;
 * draw uses the same title height, so the frame and the content agree. The y axis points up here,
 * so the title sits at maxY.
 */
#include "platform/ui/Box.h"

#include "platform/ui/GraphicsContext.h"

namespace pf {

Box::Box(const Rect& frame) : View(frame) {
    setContentView(std::make_shared<View>());
}

// Without a title to show the strip is 0 high and the frame takes the full height.
double Box::titleHeight() const {
    return titlePosition_ == TitlePosition::NoTitle || title_.empty() ? 0 : Font::systemFontOfSize(11).lineHeight() + 2;
}

// The old view leaves before the new one is added; null leaves the box empty.
void Box::setContentView(const ViewRef& v) {
    if (content_) content_->removeFromSuperview();
    content_ = v;
    if (v) {
        v->setAutoresizingMask(ViewWidthSizable | ViewHeightSizable);
        addSubview(v);
    }
    tile();
}

// Example: in a 100 by 100 box with margins of 5, a border and a title height of 16, the content
// sits at (6, 6) and measures 88 by 72. A box too small for its margins gives a size of 0, not a
// negative one.
void Box::tile() {
    if (!content_) return;
    Rect b = bounds();
    double t = titleHeight();
    bool border = type_ != BoxType::Separator && !transparent_;
    double inset = border ? 1 : 0;
    content_->setFrame(Rect(b.minX() + margins_.width + inset, b.minY() + margins_.height + inset,
                            std::max(0.0, b.width() - 2 * (margins_.width + inset)),
                            std::max(0.0, b.height() - t - 2 * (margins_.height + inset))));
    setNeedsDisplay();
}

void Box::draw(const Rect&) {
    auto* c = GraphicsContext::current();
    if (!c || transparent_) return;
    Rect b = bounds();
    if (type_ == BoxType::Separator) {
        c->setFillColor(border_);
        if (b.width() >= b.height()) c->fillRect(Rect(b.minX(), b.midY(), b.width(), 1));
        else c->fillRect(Rect(b.midX(), b.minY(), 1, b.height()));
        return;
    }
    double t = titleHeight();
    Rect frameRect(b.minX(), b.minY(), b.width(), b.height() - t);
    if (hasFill_) {
        c->setFillColor(fill_);
        c->fillRect(frameRect);
    }
    c->setStrokeColor(border_);
    c->strokeRect(frameRect.inset(0.5, 0.5));
    if (t > 0) {
        TextAttributes a;
        a.font = Font::systemFontOfSize(11);
        a.color = Color::controlTextColor();
        c->drawStringInRect(title_, Rect(b.minX() + 6, b.maxY() - t, b.width() - 12, t), a);
    }
}

} // namespace pf
