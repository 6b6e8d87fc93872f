/*
 * Draws four tone curves over the histogram and lets the user edit the one that belongs to the
 * visible channel. Mouse events are turned into normalized plate coordinates, change that curve's
 * control points, and are reported to the delegate and by notification. mouseDown picks or adds a
 * point and keeps its index in dragged_, which mouseDragged and mouseUp rely on until the release
 * sets it back to -1. Drawing and callers both read a curve through valueAt, so what is shown is
 * what is computed.
 */
#include "sdk/ui/ZRToneCurveView.h"

#include "platform/NotificationCenter.h"
#include "platform/ui/Event.h"
#include "platform/ui/GraphicsContext.h"

#include <algorithm>
#include <cmath>

namespace {
const std::vector<pf::Point> kIdentity = {{0, 0}, {1, 1}};
// normalizedPoints returns a reference, so the empty answer for an unknown curve needs an object
// that outlives the call.
const std::vector<pf::Point> kNone;

// Monotone cubic (Fritsch-Carlson) through sorted points with distinct x.
double monotoneCubic(const std::vector<pf::Point>& p, double x) {
    const std::size_t n = p.size();
    // No points means the identity, so valueAt hands back x for an unknown curve.
    if (n == 0) return x;
    if (x <= p.front().x) return p.front().y;
    if (x >= p.back().x) return p.back().y;
    if (n == 2) return p[0].y + (p[1].y - p[0].y) * (x - p[0].x) / (p[1].x - p[0].x);
    std::vector<double> d(n - 1), m(n);
    for (std::size_t i = 0; i + 1 < n; ++i) d[i] = (p[i + 1].y - p[i].y) / (p[i + 1].x - p[i].x);
    m[0] = d[0];
    m[n - 1] = d[n - 2];
    // Where the slope changes sign or is zero the tangent is flat, so the curve doesn't swing past
    // a peak or a dip; elsewhere it is the mean of both slopes.
    for (std::size_t i = 1; i + 1 < n; ++i) m[i] = (d[i - 1] * d[i] <= 0) ? 0.0 : (d[i - 1] + d[i]) / 2;
    for (std::size_t i = 0; i + 1 < n; ++i) {
        // A level segment needs level tangents at both ends to stay level, and skipping the rest
        // avoids a division by zero.
        if (d[i] == 0) {
            m[i] = m[i + 1] = 0;
            continue;
        }
        const double a = m[i] / d[i], b = m[i + 1] / d[i], s = a * a + b * b;
        // Holds the pair (a, b) within a circle of radius 3, which keeps the segment monotone.
        // With a = 4 and b = 3, s is 25 and t is 0.6, so the tangents shrink to 2.4 and 1.8 times
        // the slope.
        if (s > 9) {
            const double t = 3 / std::sqrt(s);
            m[i] = t * a * d[i];
            m[i + 1] = t * b * d[i];
        }
    }
    // The search stops at n - 2 at the latest, so p[k + 1] exists.
    std::size_t k = 0;
    while (k + 2 < n && x > p[k + 1].x) ++k;
    const double h = p[k + 1].x - p[k].x, t = (x - p[k].x) / h;
    const double t2 = t * t, t3 = t2 * t;
    // Cubic Hermite form: t runs from 0 to 1 within the segment, so the tangents are scaled by its
    // width h.
    return (2 * t3 - 3 * t2 + 1) * p[k].y + (t3 - 2 * t2 + t) * h * m[k] + (-2 * t3 + 3 * t2) * p[k + 1].y +
           (t3 - t2) * h * m[k + 1];
}
} // namespace

ZRToneCurveView::ZRToneCurveView(const pf::Rect& frame) : ZRHistogramView(frame) { resetAllCurves(); }

int ZRToneCurveView::editedCurve() const {
    const int c = visibleChannel();
    // Channels count from 1 and curves from 0: channel 2 edits curve 1, while channel 0 edits the
    // curve of all channels.
    return (c >= 1 && c <= 3) ? c - 1 : kAllChannelsCurve;
}

const std::vector<pf::Point>& ZRToneCurveView::normalizedPoints(int curve) const {
    return (curve >= 0 && curve < kCurveCount) ? curves_[std::size_t(curve)] : kNone;
}

bool ZRToneCurveView::setNormalizedPoints(int curve, std::vector<pf::Point> points) {
    if (curve < 0 || curve >= kCurveCount || points.size() < 2 || points.size() > kMaxPoints) return false;
    for (auto& p : points) p = {std::clamp(p.x, 0.0, 1.0), std::clamp(p.y, 0.0, 1.0)};
    // The stable sort keeps points of equal x in the order given, so unique keeps the first: of
    // (0.5, 0.2) and (0.5, 0.8), given in that order, the first stays.
    std::stable_sort(points.begin(), points.end(), [](const pf::Point& a, const pf::Point& b) { return a.x < b.x; });
    points.erase(std::unique(points.begin(), points.end(), [](const pf::Point& a, const pf::Point& b) { return a.x == b.x; }),
                 points.end());
    // Counted again because dropping repeated x can leave a single point; the stored curve is
    // still untouched here.
    if (points.size() < 2) return false;
    curves_[std::size_t(curve)] = std::move(points);
    setNeedsDisplay();
    return true;
}

void ZRToneCurveView::resetCurve(int curve) {
    if (curve < 0 || curve >= kCurveCount) return;
    curves_[std::size_t(curve)] = kIdentity;
    setNeedsDisplay();
}

void ZRToneCurveView::resetAllCurves() {
    for (int c = 0; c < kCurveCount; ++c) resetCurve(c);
}

bool ZRToneCurveView::isIdentity(int curve) const {
    const auto& p = normalizedPoints(curve);
    return std::all_of(p.begin(), p.end(), [](const pf::Point& q) { return q.x == q.y; });
}

double ZRToneCurveView::valueAt(int curve, double x) const {
    return std::clamp(monotoneCubic(normalizedPoints(curve), std::clamp(x, 0.0, 1.0)), 0.0, 1.0);
}

pf::Point ZRToneCurveView::toNormalized(const pf::Point& v) const {
    const pf::Rect r = plateRect();
    if (r.width() <= 0 || r.height() <= 0) return {0, 0};
    const double fy = (v.y - r.minY()) / r.height();
    // Normalized y grows upwards. In a flipped view, a point a quarter of the way down from the
    // plate's minY has fy 0.25 and becomes y 0.75.
    return {(v.x - r.minX()) / r.width(), isFlipped() ? 1 - fy : fy};
}

pf::Point ZRToneCurveView::toView(const pf::Point& n) const {
    const pf::Rect r = plateRect();
    const double fy = isFlipped() ? 1 - n.y : n.y;
    return {r.minX() + n.x * r.width(), r.minY() + fy * r.height()};
}

void ZRToneCurveView::postDragged(bool mouseUp) {
    pf::Dictionary info;
    info[kZRToneCurveViewMouseUpKey] = pf::Value(mouseUp);
    pf::NotificationCenter::defaultCenter().postNotificationName_object_userInfo(kZRToneCurveViewUserDraggedNotification,
                                                                                 this, info);
}

void ZRToneCurveView::mouseDown(pf::Event& e) {
    const pf::Point at = convertPoint_fromView(e.locationInWindow, nullptr);
    auto& pts = curves_[std::size_t(editedCurve())];
    dragged_ = -1;
    // Starts at the hit distance and shrinks with each nearer point, so the nearest one wins; on a
    // tie the later point is taken.
    double best = kHitDistance;
    for (std::size_t i = 0; i < pts.size(); ++i) {
        const pf::Point v = toView(pts[i]);
        const double d = std::hypot(v.x - at.x, v.y - at.y);
        if (d <= best) best = d, dragged_ = int(i);
    }
    if (dragged_ < 0 && plateRect().contains(at) && pts.size() < kMaxPoints) {
        const pf::Point n = toNormalized(at);
        // Inserting at the lower bound keeps the points sorted. A click at exactly the x of an
        // existing point adds nothing, as x must stay distinct.
        auto pos = std::lower_bound(pts.begin(), pts.end(), n.x, [](const pf::Point& p, double x) { return p.x < x; });
        if (pos == pts.end() || pos->x != n.x) {
            pos = pts.insert(pos, pf::Point{n.x, std::clamp(n.y, 0.0, 1.0)});
            // The new point is taken at once, so the same press can go on to drag it.
            dragged_ = int(pos - pts.begin());
            setNeedsDisplay();
        }
    }
}

void ZRToneCurveView::mouseDragged(pf::Event& e) {
    if (dragged_ < 0) return;
    auto& pts = curves_[std::size_t(editedCurve())];
    // The points or the visible channel can change between two events, so the index is checked
    // against the curve edited now.
    if (std::size_t(dragged_) >= pts.size()) return;
    const pf::Point n = toNormalized(convertPoint_fromView(e.locationInWindow, nullptr));
    const std::size_t i = std::size_t(dragged_);
    // Ends stay at their x; inner points stay strictly between their neighbours.
    double x = pts[i].x;
    if (i > 0 && i + 1 < pts.size()) {
        const double gap = 1.0 / 1024;
        x = std::clamp(n.x, pts[i - 1].x + gap, pts[i + 1].x - gap);
    }
    pts[i] = {x, std::clamp(n.y, 0.0, 1.0)};
    setNeedsDisplay();
    // The point is already moved here, so the delegate, and after it the observers, read the new
    // curve.
    if (delegate_) delegate_->toneCurveView_mouseDragged(*this, e);
    postDragged(false);
}

void ZRToneCurveView::mouseUp(pf::Event& e) {
    // A press that took no point ends without a notification.
    if (dragged_ < 0) return;
    auto& pts = curves_[std::size_t(editedCurve())];
    const std::size_t i = std::size_t(dragged_);
    const pf::Point at = convertPoint_fromView(e.locationInWindow, nullptr);
    // The negative inset widens the plate by the hit distance, so an inner point released up to 5
    // points outside it is kept.
    const pf::Rect out = plateRect().inset(-kHitDistance, -kHitDistance);
    // The two ends are never removed, which leaves the curve the two points it needs.
    if (i > 0 && i + 1 < pts.size() && !out.contains(at)) {
        pts.erase(pts.begin() + long(i));
        setNeedsDisplay();
    }
    // Cleared before posting, so observers already see -1 as the dragged index.
    dragged_ = -1;
    postDragged(true);
}

void ZRToneCurveView::draw(const pf::Rect& dirty) {
    ZRHistogramView::draw(dirty);
    auto* gc = pf::GraphicsContext::current();
    if (!gc) return;
    const pf::Rect r = plateRect();
    gc->saveGraphicsState();
    gc->setStrokeColor(pf::Color::colorWithDeviceWhite(0.35));
    for (int q = 1; q < 4; ++q) {
        pf::BezierPath grid;
        grid.moveToPoint({r.minX() + r.width() * q / 4, r.minY()});
        grid.lineToPoint({r.minX() + r.width() * q / 4, r.maxY()});
        grid.moveToPoint({r.minX(), r.minY() + r.height() * q / 4});
        grid.lineToPoint({r.maxX(), r.minY() + r.height() * q / 4});
        gc->strokePath(grid);
    }
    static const pf::Color kCurveColours[kCurveCount] = {
        pf::Color::colorWithDeviceRed(1, 0.35, 0.35), pf::Color::colorWithDeviceRed(0.35, 0.95, 0.4),
        pf::Color::colorWithDeviceRed(0.45, 0.6, 1), pf::Color::colorWithDeviceWhite(0.95)};
    const int edited = editedCurve();
    // About one sample per point of width, and at least two steps on a very narrow plate.
    const int steps = std::max(2, int(r.width()));
    for (int c = 0; c < kCurveCount; ++c) {
        // Other curves appear only once they leave the diagonal; the edited one is always drawn.
        if (c != edited && isIdentity(c)) continue;
        pf::BezierPath curve;
        curve.setLineWidth(c == edited ? 1.5 : 1.0);
        for (int s = 0; s <= steps; ++s) {
            const double x = double(s) / steps;
            const pf::Point v = toView({x, valueAt(c, x)});
            if (s == 0) curve.moveToPoint(v);
            else curve.lineToPoint(v);
        }
        gc->setStrokeColor(c == edited ? kCurveColours[c] : kCurveColours[c].colorWithAlphaComponent(0.45));
        gc->strokePath(curve);
    }
    gc->setFillColor(kCurveColours[edited]);
    for (const auto& p : normalizedPoints(edited)) {
        const pf::Point v = toView(p);
        gc->fillRect(pf::Rect(v.x - 2.5, v.y - 2.5, 5, 5));
    }
    gc->restoreGraphicsState();
}
