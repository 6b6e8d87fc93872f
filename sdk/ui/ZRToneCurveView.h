// ZRToneCurveView: a histogram with editable tone curves drawn over it.
//
// Four curves: 0 red, 1 green, 2 blue, 3 all channels. The visible channel of the
// histogram picks the curve the user edits: channel 1-3 its colour's curve, any
// other the curve of all channels. A curve is a list of control points in 0..1 on
// both axes, sorted by x, with distinct x, at least the two ends and at most 64
// points; between points it is a monotone cubic. A click near a point takes it, a
// click elsewhere on the plate adds a point there; dragging moves the point between
// its neighbours; an inner point released off the plate is removed. Every drag step
// asks the delegate (toneCurveView_mouseDragged) and posts
// "kZRToneCurveViewUserDraggedNotification" (object: the view, user info
// {"mouseUp": NO}); releasing the mouse posts it with {"mouseUp": YES}.
#pragma once

#include "sdk/ui/ZRHistogramView.h"

#include "platform/Geometry.h"

#include <array>
#include <vector>

inline const char* const kZRToneCurveViewUserDraggedNotification = "kZRToneCurveViewUserDraggedNotification";
inline const char* const kZRToneCurveViewMouseUpKey = "mouseUp";

class ZRToneCurveView;

class ZRToneCurveViewDelegate {
public:
    virtual ~ZRToneCurveViewDelegate() = default;
    // A drag step changed the edited curve; the answer is not used by the view.
    virtual bool toneCurveView_mouseDragged(ZRToneCurveView&, const pf::Event&) { return true; }
};

class ZRToneCurveView : public ZRHistogramView {
public:
    static constexpr int kCurveCount = 4;
    static constexpr int kAllChannelsCurve = 3;
    static constexpr std::size_t kMaxPoints = 64;
    // How near (points) a click must be to take a control point.
    static constexpr double kHitDistance = 5.0;

    explicit ZRToneCurveView(const pf::Rect& frame = pf::Rect());
    std::string className() const override { return "ZRToneCurveView"; }

    ZRToneCurveViewDelegate* delegate() const { return delegate_; }
    void setDelegate(ZRToneCurveViewDelegate* d) { delegate_ = d; }

    // The curve the user edits for the visible channel.
    int editedCurve() const;
    const std::vector<pf::Point>& normalizedPoints(int curve) const;
    // Clamps to 0..1, sorts, drops repeated x and keeps the ends; false (and nothing
    // changed) for an unknown curve, fewer than 2 or more than 64 points.
    bool setNormalizedPoints(int curve, std::vector<pf::Point> points);
    void resetCurve(int curve);
    void resetAllCurves();
    bool isIdentity(int curve) const;
    // The curve's value at x (0..1), clamped to 0..1.
    double valueAt(int curve, double x) const;
    // The point being dragged, or -1.
    int draggedPointIndex() const { return dragged_; }

    void draw(const pf::Rect& dirty) override;
    void mouseDown(pf::Event& e) override;
    void mouseDragged(pf::Event& e) override;
    void mouseUp(pf::Event& e) override;

private:
    pf::Point toNormalized(const pf::Point& inView) const;
    pf::Point toView(const pf::Point& normalized) const;
    void postDragged(bool mouseUp);

    std::array<std::vector<pf::Point>, kCurveCount> curves_;
    ZRToneCurveViewDelegate* delegate_ = nullptr;
    int dragged_ = -1;
};
