// TevKV3View: the base view of the later families: a background of a skin colour
// or image composer, a frame image, layout managers run in order, a minimum width
// and the skin handshake. ZRView is the older family's skinnable base view.
#pragma once

#include "platform/ui/View.h"
#include "sdk/ui/TevImageComposer.h"
#include "sdk/ui/TevKV3LayoutManager.h"
#include "sdk/ui/TevSkinColorComposer.h"
#include "sdk/ui/ZRSkin.h"

#include <vector>

// The colour a view is drawn over: the nearest skinned ancestor's background, else
// the window's background.
pf::Color TevBackgroundColorBehindView(const pf::View& view);

class ZRView : public pf::View, public ZRSkinnable {
public:
    explicit ZRView(const pf::Rect& frame = pf::Rect()) : View(frame) {}
    std::string className() const override { return "ZRView"; }
    // Announces the view to the skin ("ZRSkinControlIsCreated").
    void notifyControlIsCreated();
    void handleSkinChanged(const pf::Notification&) override { setNeedsDisplay(); }
};

class TevKV3View : public ZRView {
public:
    explicit TevKV3View(const pf::Rect& frame = pf::Rect()) : ZRView(frame) {}
    std::string className() const override { return "TevKV3View"; }

    void addLayoutManager(const TevKV3LayoutManagerRef& m);
    void removeAllLayoutManagers() { managers_.clear(); }
    const std::vector<TevKV3LayoutManagerRef>& layoutManagers() const { return managers_; }
    // Runs the layout managers over the subviews, in the order they were added.
    void layoutSubviewsWithLayoutManager();
    void removeAllSubviews();
    // Grows or shrinks the height to just hold the visible subviews (their top edge
    // kept in place when unflipped).
    virtual void expandToVisibleAllSubviews();

    void setColorComposer(std::shared_ptr<TevSkinColorComposer> c) { color_ = std::move(c); setNeedsDisplay(); }
    const std::shared_ptr<TevSkinColorComposer>& colorComposer() const { return color_; }
    void setImageComposer(TevImageComposerRef c) { image_ = std::move(c); setNeedsDisplay(); }
    const TevImageComposerRef& imageComposer() const { return image_; }
    void setFrameImageComposer(TevImageComposerRef c) { frameImage_ = std::move(c); setNeedsDisplay(); }
    void setMiniWidth(double w) { miniWidth_ = w; }
    double miniWidth() const { return miniWidth_; }
    void setIgnoreEnclosingScrollView(bool on) { ignoreScroll_ = on; }
    bool ignoreEnclosingScrollView() const { return ignoreScroll_; }
    void setFlippedView(bool on) { setFlipped(on); }
    // Frame line drawn by the colour composer: width and edges (1 left, 2 right, 4 top, 8 bottom).
    void setFrameLine(std::shared_ptr<TevSkinColorComposer> c, double width, unsigned strokeMask);

    void draw(const pf::Rect& dirty) override;
    void frameSizeDidChange(const pf::Size& old) override;

private:
    std::vector<TevKV3LayoutManagerRef> managers_;
    std::shared_ptr<TevSkinColorComposer> color_, lineColor_;
    TevImageComposerRef image_, frameImage_;
    double miniWidth_ = 0, lineWidth_ = 0;
    unsigned strokeMask_ = 0;
    bool ignoreScroll_ = false, laying_ = false;
};
