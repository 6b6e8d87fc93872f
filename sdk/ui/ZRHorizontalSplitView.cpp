/*
 * Extends a split view, in either orientation, with a last pane that can be collapsed and restored
 * from code, a switch that stops dragging from collapsing panes, and dividers drawn in skin
 * colours. Collapsing stores the pane's extent, and restoring reads it back to place both the pane
 * and the divider before it. Whether panes count as collapsed is asked of the base class, so no
 * second flag has to be kept in step.
 */
#include "sdk/ui/ZRHorizontalSplitView.h"

#include "platform/ui/GraphicsContext.h"

bool ZRHorizontalSplitView::getIsCollapse() const {
    return !subviews().empty() && subviews().size() > 1 && isSubviewCollapsed(subviews().back().get());
}

void ZRHorizontalSplitView::setCollapse(bool on) {
    // Needs two panes, since restoring takes room from the one before the last. A repeated
    // collapse also stops here, which keeps savedExtent_ from being overwritten with the extent of
    // a pane already collapsed.
    if (subviews().size() < 2 || on == getIsCollapse()) return;
    pf::View* last = subviews().back().get();
    if (on) {
        savedExtent_ = isVertical() ? last->frame().width() : last->frame().height();
        setSubview_collapsed(last, true);
        return;
    }
    // Back at its remembered size, taken from the pane before it.
    last->setHidden(false);
    double t = dividerThickness();
    double total = isVertical() ? frame().width() : frame().height();
    // Without a saved extent the pane gets an equal share of the total. The upper limit leaves
    // room for the divider if the view has shrunk since the collapse. With total 500, thickness 10
    // and a saved 120, the pane starts at 380 and the divider at 370.
    double extent = std::min(savedExtent_ > 0 ? savedExtent_ : total / subviews().size(), std::max(0.0, total - t));
    pf::View* prev = subviews()[subviews().size() - 2].get();
    double prevStart = isVertical() ? prev->frame().minX() : prev->frame().minY();
    // The divider is not placed before the start of the previous pane, which can thus shrink to
    // nothing but not to a negative size.
    double position = std::max(prevStart, total - extent - t);
    // The pane ends at the far edge again.
    if (isVertical()) last->setFrame(pf::Rect(total - extent, 0, extent, frame().height()));
    else last->setFrame(pf::Rect(0, total - extent, frame().width(), extent));
    // Divider i lies between panes i and i + 1, so the one before the last of n panes has index n
    // - 2.
    setPosition_ofDividerAtIndex(position, long(subviews().size()) - 2);
}

void ZRHorizontalSplitView::setDividerThickness(double t) {
    thickness_ = t;
    adjustSubviews();
    setNeedsDisplay();
}

void ZRHorizontalSplitView::mouseDragged(pf::Event& e) {
    // Without collapsing the delegate's answer is not asked for.
    if (!canCollapse_) {
        auto* d = delegate();
        // Takes the delegate's place for one drag: it refuses each collapse and passes the limits
        // and resize notices on to the real delegate, which may be null.
        struct NoCollapse : pf::SplitViewDelegate {
            pf::SplitViewDelegate* inner;
            std::optional<double> splitView_constrainMinCoordinate_ofSubviewAt(pf::SplitView& s, double p, long i) override {
                return inner ? inner->splitView_constrainMinCoordinate_ofSubviewAt(s, p, i) : std::nullopt;
            }
            std::optional<double> splitView_constrainMaxCoordinate_ofSubviewAt(pf::SplitView& s, double p, long i) override {
                return inner ? inner->splitView_constrainMaxCoordinate_ofSubviewAt(s, p, i) : std::nullopt;
            }
            std::optional<double> splitView_constrainSplitPosition_ofSubviewAt(pf::SplitView& s, double p, long i) override {
                return inner ? inner->splitView_constrainSplitPosition_ofSubviewAt(s, p, i) : std::nullopt;
            }
            std::optional<bool> splitView_canCollapseSubview(pf::SplitView&, pf::View&) override { return false; }
            void splitViewWillResizeSubviews(pf::SplitView& s) override { if (inner) inner->splitViewWillResizeSubviews(s); }
            void splitViewDidResizeSubviews(pf::SplitView& s) override { if (inner) inner->splitViewDidResizeSubviews(s); }
        } guard;
        guard.inner = d;
        setDelegate(&guard);
        SplitView::mouseDragged(e);
        // The guard is a local object, so the real delegate must be back before this block ends,
        // or the view would keep a dangling pointer.
        setDelegate(d);
        return;
    }
    SplitView::mouseDragged(e);
}

void ZRHorizontalSplitView::draw(const pf::Rect& dirty) {
    auto* c = pf::GraphicsContext::current();
    if (!c) return;
    auto skin = ZRSkin::currentSkin();
    auto line = skin ? skin->colorWithInfoID(0x1000004F) : std::nullopt;
    // Without a skin, or when the skin has no line colour, the base class draws the dividers.
    if (!line) return SplitView::draw(dirty);
    double t = dividerThickness();
    for (long i = 0; i + 1 < long(subviews().size()); ++i) {
        double pos = positionOfDividerAtIndex(i);
        c->setFillColor(skin->colorWithInfoID(0x10000074).value_or(*line));
        pf::Rect r = isVertical() ? pf::Rect(pos, 0, t, frame().height()) : pf::Rect(0, pos, frame().width(), t);
        c->fillRect(r);
        c->setFillColor(*line);
        // A line one unit wide along the middle of the divider: at position 100 and thickness 9 it
        // covers 104 to 105.
        c->fillRect(isVertical() ? pf::Rect(pos + t / 2 - 0.5, 0, 1, frame().height()) : pf::Rect(0, pos + t / 2 - 0.5, frame().width(), 1));
        // Below a thickness of 3 no grip is drawn. The bars use the line colour still set from
        // above.
        if (!knobHidden_ && t >= 3) {
            // The grip: three short bars across the middle of the divider.
            const double mid = isVertical() ? frame().height() / 2 : frame().width() / 2;
            // Bars are 4 apart around the middle: with mid = 100 they start at 95.5, 99.5 and
            // 103.5.
            for (int k = -1; k <= 1; ++k)
                c->fillRect(isVertical() ? pf::Rect(pos, mid + 4 * k - 0.5, t, 1) : pf::Rect(mid + 4 * k - 0.5, pos, 1, t));
        }
    }
}
