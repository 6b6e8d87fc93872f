// ZRHorizontalSplitView: the skinned split view of panes side by side (or, set
// vertical off, stacked). setCollapse hides the last pane, remembering its size,
// and gives its room to the others; setCollapse(false) brings it back at that
// size. canCollapse says whether dragging a divider may collapse a pane.
// setDividerThickness overrides the style's thickness (0: no divider to drag);
// a shown knob is a grip drawn in the middle of a divider at least 3 points thick.
#pragma once

#include "platform/ui/SplitView.h"
#include "sdk/ui/ZRSkin.h"

class ZRHorizontalSplitView : public pf::SplitView, public ZRSkinnable {
public:
    explicit ZRHorizontalSplitView(const pf::Rect& frame = pf::Rect()) : SplitView(frame) {}
    std::string className() const override { return "ZRHorizontalSplitView"; }

    bool canCollapse() const { return canCollapse_; }
    void setCanCollapse(bool on) { canCollapse_ = on; }
    bool getIsCollapse() const;
    void setCollapse(bool on);
    double dividerThickness() const override { return thickness_ >= 0 ? thickness_ : SplitView::dividerThickness(); }
    // A negative thickness goes back to the style's.
    void setDividerThickness(double t);
    bool isKnobHidden() const { return knobHidden_; }
    void setKnobHidden(bool on) { knobHidden_ = on; setNeedsDisplay(); }
    void notifyControlIsCreated() { ZRSkinnable::notifyControlIsCreated(shared_from_this()); }
    void handleSkinChanged(const pf::Notification&) override { setNeedsDisplay(); }
    void mouseDragged(pf::Event& e) override;
    void draw(const pf::Rect& dirty) override;

private:
    bool canCollapse_ = true;
    bool knobHidden_ = false;
    double thickness_ = -1;
    double savedExtent_ = 0;
};
