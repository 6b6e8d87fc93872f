// SplitView: subviews side by side (vertical dividers) or stacked, with dividers
// the user drags.
//
// The delegate (not retained) limits each divider: for divider i it is asked for
// the smallest and largest position with the proposed one, and whether a subview
// may collapse (a collapsed subview is hidden and gets no room). adjustSubviews
// shares the room among the subviews in proportion to their sizes. The split view
// is flipped: positions count from its left or top edge.
#pragma once

#include <vector>

#include "platform/ui/View.h"

#include <optional>

namespace pf {

class SplitView;

class SplitViewDelegate {
public:
    virtual ~SplitViewDelegate() = default;
    virtual std::optional<double> splitView_constrainMinCoordinate_ofSubviewAt(SplitView&, double, long) { return std::nullopt; }
    virtual std::optional<double> splitView_constrainMaxCoordinate_ofSubviewAt(SplitView&, double, long) { return std::nullopt; }
    virtual std::optional<double> splitView_constrainSplitPosition_ofSubviewAt(SplitView&, double, long) { return std::nullopt; }
    virtual std::optional<bool> splitView_canCollapseSubview(SplitView&, View&) { return std::nullopt; }
    // true when the delegate laid the subviews out itself.
    virtual bool splitView_resizeSubviewsWithOldSize(SplitView&, const Size&) { return false; }
    virtual void splitViewWillResizeSubviews(SplitView&) {}
    virtual void splitViewDidResizeSubviews(SplitView&) {}
};

enum class SplitViewDividerStyle { Thick = 1, Thin = 2, PaneSplitter = 3 };

class SplitView : public View {
public:
    explicit SplitView(const Rect& frame = Rect());
    std::string className() const override { return "SplitView"; }
    bool isFlipped() const override { return true; }

    bool isVertical() const { return vertical_; }
    void setVertical(bool on) { vertical_ = on; adjustSubviews(); }
    SplitViewDividerStyle dividerStyle() const { return style_; }
    void setDividerStyle(SplitViewDividerStyle s) { style_ = s; adjustSubviews(); }
    virtual double dividerThickness() const;
    SplitViewDelegate* delegate() const { return delegate_; }
    void setDelegate(SplitViewDelegate* d) { delegate_ = d; }

    void adjustSubviews();
    // Moves divider i to a position (subject to the delegate's limits).
    void setPosition_ofDividerAtIndex(double position, long index);
    double positionOfDividerAtIndex(long index) const;
    bool isSubviewCollapsed(const View* v) const;
    void setSubview_collapsed(View* v, bool collapsed);

    void resizeSubviewsWithOldSize(const Size& oldSize) override;
    void draw(const Rect& dirty) override;
    void mouseDown(Event& e) override;
    void mouseDragged(Event& e) override;
    void mouseUp(Event& e) override;

    // The divider a point of the split view is on, or -1.
    long dividerIndexAtPoint(const Point& p) const;
    // The position the delegate allows for divider i (used by dragging).
    double constrainedPosition(double proposed, long index) const;
    // The least extent of subview i (by index; none beyond the list) that dragging keeps.
    void setMinimumSubviewExtents(std::vector<double> extents) { minimumExtents_ = std::move(extents); }
    const std::vector<double>& minimumSubviewExtents() const { return minimumExtents_; }

private:
    double extent(const View& v) const;
    void layoutInOrder();
    bool vertical_ = true;
    SplitViewDividerStyle style_ = SplitViewDividerStyle::Thick;
    SplitViewDelegate* delegate_ = nullptr;
    long dragging_ = -1;
    double dragOffset_ = 0;
    std::vector<double> minimumExtents_;
};

} // namespace pf
