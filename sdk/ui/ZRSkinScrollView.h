// ZRSkinScrollView: a scroll view framed by the skin's scroll-view frame and
// filled with a skin colour behind its document.
#pragma once

#include "platform/ui/ScrollView.h"
#include "sdk/ui/TevFrameImageComposer.h"
#include "sdk/ui/TevSkinColorComposer.h"
#include "sdk/ui/ZRSkin.h"

// Keeps two shared composers, one for the fill and one for the frame, which draw reads on every
// pass. Replacing either one asks for a redraw, and a null one leaves its part undrawn.
class ZRSkinScrollView : public pf::ScrollView, public ZRSkinnable {
public:
    explicit ZRSkinScrollView(const pf::Rect& frame = pf::Rect());
    std::string className() const override { return "ZRSkinScrollView"; }
    void setBackgroundColorComposer(std::shared_ptr<TevSkinColorComposer> c) { background_ = std::move(c); setNeedsDisplay(); }
    void setFrameImageComposer(std::shared_ptr<TevFrameImageComposer> c) { frame_ = std::move(c); setNeedsDisplay(); }
    // Uses shared_from_this, so a shared_ptr must already own the view; it can't be called from
    // the constructor.
    void notifyControlIsCreated() { ZRSkinnable::notifyControlIsCreated(shared_from_this()); }
    // Marks the content view as well as the scroll view, so that both are redrawn in the new skin.
    void handleSkinChanged(const pf::Notification&) override { setNeedsDisplay(); contentView()->setNeedsDisplay(); }
    void draw(const pf::Rect& dirty) override;

private:
    std::shared_ptr<TevSkinColorComposer> background_;
    std::shared_ptr<TevFrameImageComposer> frame_;
};
