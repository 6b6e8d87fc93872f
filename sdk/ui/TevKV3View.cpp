/*
 * Implements a container view that runs layout managers over its subviews and paints its
 * background in layers. A size change starts the managers, and a manager may itself resize the
 * view, so a flag keeps the layout from nesting. The height can also be fitted to the visible
 * subviews without any manager. A free function searches the ancestors of a view for the skin
 * colour behind it.
 */
#include "sdk/ui/TevKV3View.h"

#include <algorithm>

#include "platform/ui/GraphicsContext.h"

// The view must already be owned by a shared_ptr, so this cannot be called from a constructor.
void ZRView::notifyControlIsCreated() { ZRSkinnable::notifyControlIsCreated(shared_from_this()); }

void TevKV3View::addLayoutManager(const TevKV3LayoutManagerRef& m) {
    if (m) managers_.push_back(m);
}

void TevKV3View::layoutSubviewsWithLayoutManager() {
    // frameSizeDidChange leads here too, so a manager that resizes this view would otherwise start
    // a second layout inside the first.
    if (laying_) return;
    laying_ = true;
    std::vector<pf::View*> views;
    for (auto& s : subviews()) views.push_back(s.get());
    // The copy keeps the loop valid, and the managers alive, if the list is changed during the
    // run.
    auto managers = managers_;
    for (auto& m : managers) m->layoutSubviewsInArray_withSuperview(views, *this);
    laying_ = false;
    setNeedsDisplay();
}

void TevKV3View::expandToVisibleAllSubviews() {
    const double h = frame().height();
    double reach = 0;
    for (const auto& v : subviews()) {
        if (v->isHidden()) continue;
        const pf::Rect f = v->frame();
        // Measures from the top edge down to the lowest visible bottom edge: unflipped and 100
        // high, a subview with minY 30 reaches 70.
        reach = std::max(reach, isFlipped() ? f.maxY() : h - f.minY());
    }
    if (reach == h) return;
    // Going from 100 to 70 lowers each y by 30, for hidden subviews as well, so that their
    // distance from the top stays the same.
    if (!isFlipped()) {
        // Unflipped subviews measure from the bottom: move them with the new bottom.
        for (const auto& v : subviews()) v->setFrameOrigin(pf::Point{v->frame().minX(), v->frame().minY() - (h - reach)});
    }
    const bool autoresize = autoresizesSubviews();
    // The subviews already have their final places, so autoresizing must not shift them again.
    setAutoresizesSubviews(false);
    setFrameSize(pf::Size{frame().width(), reach});
    setAutoresizesSubviews(autoresize);
}

void TevKV3View::removeAllSubviews() {
    // Removing a view changes the subview list, so the loop runs over a copy.
    auto subs = subviews();
    for (auto& s : subs) s->removeFromSuperview();
}

void TevKV3View::setFrameLine(std::shared_ptr<TevSkinColorComposer> c, double width, unsigned mask) {
    lineColor_ = std::move(c);
    lineWidth_ = width;
    strokeMask_ = mask;
    setNeedsDisplay();
}

void TevKV3View::frameSizeDidChange(const pf::Size&) {
    if (!managers_.empty()) layoutSubviewsWithLayoutManager();
}

void TevKV3View::draw(const pf::Rect& dirty) {
    auto* c = pf::GraphicsContext::current();
    if (!c) return;
    pf::Rect b = bounds();
    // Later layers cover earlier ones. The colour fills just the dirty part, but the images get
    // the full bounds, since their scale and position depend on the whole view.
    if (color_) color_->fillRect(dirty);
    if (image_) image_->drawInRect(b);
    if (frameImage_) frameImage_->drawInRect(b);
    if (lineColor_ && lineWidth_ > 0) {
        c->setFillColor(lineColor_->color());
        double w = lineWidth_;
        if (strokeMask_ & 1) c->fillRect(pf::Rect(b.minX(), b.minY(), w, b.height()));
        if (strokeMask_ & 2) c->fillRect(pf::Rect(b.maxX() - w, b.minY(), w, b.height()));
        bool flipped = isFlipped();
        // The lines lie inside the bounds: for the top edge of a view 100 high with width 2, y is
        // 0 when flipped and 98 when not.
        if (strokeMask_ & 4) c->fillRect(pf::Rect(b.minX(), flipped ? b.minY() : b.maxY() - w, b.width(), w));
        if (strokeMask_ & 8) c->fillRect(pf::Rect(b.minX(), flipped ? b.maxY() - w : b.minY(), b.width(), w));
    }
}

pf::Color TevBackgroundColorBehindView(const pf::View& view) {
    // The search starts at the superview, so the view's own colour is not considered; ancestors
    // without a skin colour are passed over.
    for (const pf::View* v = view.superview(); v; v = v->superview())
        if (auto* k = dynamic_cast<const TevKV3View*>(v); k && k->colorComposer() && k->colorComposer()->hasSkinColor())
            return k->colorComposer()->color();
    return pf::Color::windowBackgroundColor();
}
