// ScrollView and ClipView: a scrolled window onto a larger document view.
//
// The clip view shows the part of its document view at its bounds origin; the
// scroll view frames the clip view with optional scrollers and follows the
// document's size. Positions are document coordinates: scrollToPoint puts that
// point of the document at the clip view's origin (its top left when the
// document is flipped, bottom left otherwise). Wheel events scroll.
#pragma once

#include "platform/ui/View.h"

namespace pf {

class ClipView : public View {
public:
    // Posted (object: the clip view) when the part of the document it shows moves or
    // changes its size.
    static constexpr const char* kBoundsDidChangeNotification = "pfClipViewBoundsDidChangeNotification";

    explicit ClipView(const Rect& frame = Rect());
    std::string className() const override { return "ClipView"; }

    const ViewRef& documentView() const { return document_; }
    void setDocumentView(const ViewRef& v);
    // Clamped to the document's extent.
    void scrollToPoint(const Point& p);
    Point constrainScrollPoint(const Point& p) const;
    Rect documentVisibleRect() const;
    bool isFlipped() const override;
    bool drawsBackground() const { return drawsBackground_; }
    void setDrawsBackground(bool on) { drawsBackground_ = on; setNeedsDisplay(); }
    void draw(const Rect& dirty) override;
    void frameSizeDidChange(const Size& old) override;
    // The document changed its frame.
    void documentFrameChanged();

private:
    void moveOrigin(const Point& p);
    ViewRef document_;
    bool drawsBackground_ = false;
};

class ScrollView : public View {
public:
    explicit ScrollView(const Rect& frame = Rect());
    ~ScrollView() override;
    std::string className() const override { return "ScrollView"; }

    const std::shared_ptr<ClipView>& contentView() const { return clip_; }
    const ViewRef& documentView() const { return clip_->documentView(); }
    void setDocumentView(const ViewRef& v) { clip_->setDocumentView(v); tile(); }
    Size contentSize() const;
    Rect documentVisibleRect() const { return clip_->documentVisibleRect(); }

    bool hasVerticalScroller() const { return hasV_; }
    void setHasVerticalScroller(bool on) { hasV_ = on; tile(); }
    bool hasHorizontalScroller() const { return hasH_; }
    void setHasHorizontalScroller(bool on) { hasH_ = on; tile(); }
    bool autohidesScrollers() const { return autohides_; }
    void setAutohidesScrollers(bool on) { autohides_ = on; tile(); }
    bool drawsBackground() const { return clip_->drawsBackground(); }
    void setDrawsBackground(bool on) { clip_->setDrawsBackground(on); }
    void setBorderType(int t) { border_ = t; tile(); }
    double lineScroll() const { return lineScroll_; }
    void setLineScroll(double v) { lineScroll_ = v; }
    static double scrollerWidth();

    // Scrolls so the document point is at the visible origin, or the rectangle is visible.
    void scrollToPoint(const Point& p);
    void scrollRectToVisible(const Rect& documentRect);
    void reflectScrolledClipView();
    void tile();

    void scrollWheel(Event& e) override;
    void frameSizeDidChange(const Size& old) override;

    struct Scrollers;

private:
    std::shared_ptr<ClipView> clip_;
    std::unique_ptr<Scrollers> s_;
    double lineScroll_ = 20;
    int border_ = 0;
    bool hasV_ = false, hasH_ = false, autohides_ = false;
    bool tiling_ = false;
};

} // namespace pf
