/*
 * Draws shapes, images and text through a QPainter, in coordinates whose y axis runs up or down.
 * Contexts sit on a stack, and a BezierPath's own fill, stroke and addClip go to the one on top. A
 * context opens its painter at the first call that needs it, with a base transform, an opacity and
 * the drawing state kept beside the painter. Popping or destroying the context ends the painter
 * again. Images and text are mirrored back where y runs up, so that they do not come out upside
 * down.
 */
#include "platform/ui/GraphicsContext.h"

#include "platform/ui/GraphicsContextPrivate.h"
#include "platform/ui/ImagePrivate.h"

#include <QFontMetricsF>
#include <QTextOption>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace pf {

namespace {
// The stack holds plain pointers and does not own the contexts. Being a local static, it is built
// on first use, whatever the order in which other statics are set up.
std::vector<GraphicsContext*>& contextStack() {
    static std::vector<GraphicsContext*> s;
    return s;
}
} // namespace

QColor toQColor(const Color& c) {
    return QColor::fromRgbF(float(std::clamp(c.red, 0.0, 1.0)), float(std::clamp(c.green, 0.0, 1.0)),
                            float(std::clamp(c.blue, 0.0, 1.0)), float(std::clamp(c.alpha, 0.0, 1.0)));
}

Color fromQColor(const QColor& c) { return Color{c.redF(), c.greenF(), c.blueF(), c.alphaF()}; }

// Works on a copy of the widget's palette and sets it back, so the other roles keep their colours.
// A null widget is ignored.
void setPaletteColor(QWidget* w, QPalette::ColorRole role, const Color& c) {
    if (!w) return;
    QPalette p = w->palette();
    p.setColor(role, toQColor(c));
    w->setPalette(p);
}

QPainter::CompositionMode toQtComposition(CompositingOperation op) {
    switch (op) {
    case CompositingOperation::Copy: return QPainter::CompositionMode_Source;
    case CompositingOperation::SourceIn: return QPainter::CompositionMode_SourceIn;
    case CompositingOperation::DestinationOver: return QPainter::CompositionMode_DestinationOver;
    case CompositingOperation::DestinationOut: return QPainter::CompositionMode_DestinationOut;
    case CompositingOperation::Clear: return QPainter::CompositionMode_Clear;
    // Leaves the switch for the return below, which also catches a value outside the enumerators.
    case CompositingOperation::SourceOver: break;
    }
    return QPainter::CompositionMode_SourceOver;
}

// ---- BezierPath

BezierPath::BezierPath() : d_(std::make_unique<Impl>()) {}
// Copies the Impl itself, not the pointer, so later changes to one path do not reach the other.
BezierPath::BezierPath(const BezierPath& o)
    : d_(std::make_unique<Impl>(*o.d_)), lineWidth_(o.lineWidth_), dash_(o.dash_), dashPhase_(o.dashPhase_) {}
BezierPath& BezierPath::operator=(const BezierPath& o) {
    if (this != &o) {
        *d_ = *o.d_;
        lineWidth_ = o.lineWidth_;
        dash_ = o.dash_;
        dashPhase_ = o.dashPhase_;
    }
    return *this;
}
BezierPath::~BezierPath() = default;

BezierPath BezierPath::bezierPathWithRect(const Rect& r) {
    BezierPath p;
    p.appendBezierPathWithRect(r);
    return p;
}

BezierPath BezierPath::bezierPathWithOvalInRect(const Rect& r) {
    BezierPath p;
    p.appendBezierPathWithOvalInRect(r);
    return p;
}

// The radii are cut to half the sides, each axis on its own: in a rectangle of 100 by 20, radii of
// 15 and 15 become 15 and 10, and the short sides turn into half ellipses.
BezierPath BezierPath::bezierPathWithRoundedRect_xRadius_yRadius(const Rect& r, double rx, double ry) {
    BezierPath p;
    rx = std::clamp(rx, 0.0, r.width() / 2);
    ry = std::clamp(ry, 0.0, r.height() / 2);
    p.d_->path.addRoundedRect(QRectF(r.minX(), r.minY(), r.width(), r.height()), rx, ry);
    return p;
}

void BezierPath::moveToPoint(const Point& p) { d_->path.moveTo(p.x, p.y); }
void BezierPath::lineToPoint(const Point& p) { d_->path.lineTo(p.x, p.y); }
void BezierPath::curveToPoint_controlPoint1_controlPoint2(const Point& p, const Point& c1, const Point& c2) {
    // Qt takes the two control points first and the end point last, the reverse of this method's
    // parameters.
    d_->path.cubicTo(c1.x, c1.y, c2.x, c2.y, p.x, p.y);
}
void BezierPath::closePath() { d_->path.closeSubpath(); }
void BezierPath::appendBezierPathWithRect(const Rect& r) { d_->path.addRect(QRectF(r.minX(), r.minY(), r.width(), r.height())); }
void BezierPath::appendBezierPathWithOvalInRect(const Rect& r) {
    d_->path.addEllipse(QRectF(r.minX(), r.minY(), r.width(), r.height()));
}
void BezierPath::appendBezierPath(const BezierPath& o) { d_->path.addPath(o.d_->path); }
bool BezierPath::isEmpty() const { return d_->path.isEmpty(); }
// The box around the path's geometry; the line width adds nothing to it.
Rect BezierPath::bounds() const {
    QRectF b = d_->path.boundingRect();
    return Rect(b.x(), b.y(), b.width(), b.height());
}
bool BezierPath::containsPoint(const Point& p) const { return d_->path.contains(QPointF(p.x, p.y)); }

// Without a current context this does nothing, and the same holds for stroke and addClip.
void BezierPath::fill() const {
    if (auto* c = GraphicsContext::current()) c->fillPath(*this);
}
void BezierPath::stroke() const {
    if (auto* c = GraphicsContext::current()) c->strokePath(*this);
}
void BezierPath::addClip() const {
    if (auto* c = GraphicsContext::current()) c->clipToPath(*this);
}

// ---- GraphicsContext::Impl

std::unique_ptr<GraphicsContext::Impl> GraphicsContext::Impl::forWidget(QPaintDevice* w, bool flipped, const Rect& b,
                                                                        double alpha) {
    auto d = std::make_unique<Impl>();
    d->device = w;
    d->flipped = flipped;
    d->alpha = alpha;
    QTransform t;
    if (flipped) {
        // Only moves the bounds' origin to the device's top left corner; y already runs down.
        t.translate(-b.origin.x, -b.origin.y);
    } else {
        // QTransform applies the last call first: move the origin to 0, turn y over, then shift
        // down by the height. With origin y 10 and height 100, y 10 lands at 100, the bottom edge,
        // and y 110 at 0, the top.
        t.translate(0, b.size.height);
        t.scale(1, -1);
        t.translate(-b.origin.x, -b.origin.y);
    }
    d->base = t;
    return d;
}

std::unique_ptr<GraphicsContext::Impl> GraphicsContext::Impl::forImage(QImage* image, double heightPoints, double scale) {
    auto d = std::make_unique<Impl>();
    d->device = image;
    QTransform t;
    // Points go to pixels with y turned over, the calls again working from last to first. With a
    // height of 50 points and scale 2, y 0 gives pixel row 100, the bottom edge, and y 50 gives 0.
    t.scale(scale, scale);
    t.translate(0, heightPoints);
    t.scale(1, -1);
    d->base = t;
    return d;
}

// Opens the painter on first use and after suspend(). State set while there was no painter takes
// effect here, so drawing code must get the painter through this method.
QPainter& GraphicsContext::Impl::p() {
    if (!painter) {
        painter = std::make_unique<QPainter>(device);
        painter->setTransform(base);
        painter->setOpacity(alpha);
        // Has to follow the creation of the painter, because applyState does nothing without one.
        applyState();
    }
    return *painter;
}

// Ends painting on the device, as Qt allows one active painter on it at a time. Clips, transforms
// and the save stack go with the painter, so saved is cleared to match. The colours, antialiasing
// and operation in state stay and are applied to the next painter.
void GraphicsContext::Impl::suspend() {
    if (painter) {
        painter->end();
        painter.reset();
    }
    saved.clear();
}

void GraphicsContext::Impl::applyState() {
    if (!painter) return;
    painter->setRenderHint(QPainter::Antialiasing, state.antialias);
    painter->setRenderHint(QPainter::SmoothPixmapTransform, state.antialias);
    painter->setRenderHint(QPainter::TextAntialiasing, state.antialias);
    painter->setCompositionMode(toQtComposition(state.op));
}

void GraphicsContext::Impl::push(GraphicsContext* c) { contextStack().push_back(c); }
// Takes c off the stack only if it is on top, so pushes and pops must nest. The painter is ended
// in either case.
void GraphicsContext::Impl::pop(GraphicsContext* c) {
    auto& s = contextStack();
    if (!s.empty() && s.back() == c) s.pop_back();
    c->d_->suspend();
}

// ---- GraphicsContext

GraphicsContext::GraphicsContext(std::unique_ptr<Impl> impl) : d_(std::move(impl)) {}
// Does not touch the stack: a context that was pushed must be popped before it is destroyed, or
// the stack keeps a dangling pointer.
GraphicsContext::~GraphicsContext() { d_->suspend(); }

GraphicsContext* GraphicsContext::current() {
    auto& s = contextStack();
    return s.empty() ? nullptr : s.back();
}

// Saves in two places: the painter keeps transform and clip, while saved keeps the colours, which
// the painter does not hold. Both stacks must grow and shrink together.
void GraphicsContext::saveGraphicsState() {
    d_->p().save();
    d_->saved.push_back(d_->state);
}

void GraphicsContext::restoreGraphicsState() {
    // A restore without a matching save is ignored. That includes one whose save was dropped by
    // suspend().
    if (d_->saved.empty()) return;
    d_->state = d_->saved.back();
    d_->saved.pop_back();
    d_->p().restore();
    d_->applyState();
}

// Colours are read from state at each drawing call, so setting one needs no painter.
void GraphicsContext::setFillColor(const Color& c) { d_->state.fill = c; }
void GraphicsContext::setStrokeColor(const Color& c) { d_->state.stroke = c; }
Color GraphicsContext::fillColor() const { return d_->state.fill; }
Color GraphicsContext::strokeColor() const { return d_->state.stroke; }
bool GraphicsContext::shouldAntialias() const { return d_->state.antialias; }
void GraphicsContext::setShouldAntialias(bool on) {
    d_->state.antialias = on;
    d_->applyState();
}
void GraphicsContext::setCompositingOperation(CompositingOperation op) {
    d_->state.op = op;
    d_->applyState();
}
bool GraphicsContext::isFlipped() const { return d_->flipped; }

void GraphicsContext::fillRect(const Rect& r) {
    QPainter& p = d_->p();
    p.fillRect(QRectF(r.minX(), r.minY(), r.width(), r.height()), toQColor(d_->state.fill));
}

// The painter's save and restore limit the operation to this one fill; state.op stays as it was.
void GraphicsContext::fillRect_usingOperation(const Rect& r, CompositingOperation op) {
    QPainter& p = d_->p();
    p.save();
    p.setCompositionMode(toQtComposition(op));
    p.fillRect(QRectF(r.minX(), r.minY(), r.width(), r.height()), toQColor(d_->state.fill));
    p.restore();
}

void GraphicsContext::strokeRect(const Rect& r, double lineWidth) {
    BezierPath path = BezierPath::bezierPathWithRect(r);
    path.setLineWidth(lineWidth);
    strokePath(path);
}

void GraphicsContext::fillPath(const BezierPath& path) {
    QPainter& p = d_->p();
    p.fillPath(path.impl()->path, toQColor(d_->state.fill));
}

void GraphicsContext::strokePath(const BezierPath& path) {
    QPainter& p = d_->p();
    QPen pen(toQColor(d_->state.stroke));
    // A width of zero or less is drawn as 1. It is also the divisor for the dashes below, so it
    // must not be 0.
    double w = path.lineWidth() > 0 ? path.lineWidth() : 1.0;
    pen.setWidthF(w);
    if (!path.lineDash().empty()) {
        QList<qreal> pattern;
        // Qt measures dashes in pen widths.
        for (double v : path.lineDash()) pattern << std::max(0.01, v / w);
        // Qt wants an even number of entries, dashes and gaps in turn, so the last one is doubled.
        // Lengths 6, 2, 4 at width 2 become 3, 1, 2 and then 3, 1, 2, 2.
        if (pattern.size() % 2) pattern << pattern.back();
        pen.setDashPattern(pattern);
        pen.setDashOffset(path.lineDashPhase() / w);
    }
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::MiterJoin);
    p.strokePath(path.impl()->path, pen);
}

// A new clip is intersected with the old one, so clips only shrink. To widen one again, save the
// state before clipping and restore it afterwards.
void GraphicsContext::clipToRect(const Rect& r) {
    d_->p().setClipRect(QRectF(r.minX(), r.minY(), r.width(), r.height()), Qt::IntersectClip);
}

void GraphicsContext::clipToPath(const BezierPath& path) { d_->p().setClipPath(path.impl()->path, Qt::IntersectClip); }
// Adds to the transform already in place, base included, and lasts until the state is restored or
// the painter ends.
void GraphicsContext::translate(double dx, double dy) { d_->p().translate(dx, dy); }
void GraphicsContext::scale(double sx, double sy) { d_->p().scale(sx, sy); }

namespace {
// Draws upright into r whatever the orientation of the coordinates.
template <class F>
void upright(QPainter& p, const QRectF& r, F&& draw) {
    // A negative vertical scale means that y runs up. The picture is then mirrored about the
    // middle of r, which keeps r in place: for r from 10 to 30 the shift is 40, so y 10 goes to 30
    // and y 30 to 10.
    bool yUp = p.transform().m22() < 0;
    if (yUp) {
        p.save();
        p.translate(0, r.top() + r.bottom());
        p.scale(1, -1);
    }
    draw();
    if (yUp) p.restore();
}
} // namespace

void GraphicsContext::drawImage(const Image& image, const Rect& dst, const Rect& src, CompositingOperation op,
                                double fraction) {
    const QImage& img = image.impl()->image;
    if (img.isNull() || dst.isEmpty()) return;
    QPainter& p = d_->p();
    Size pts = image.size();
    // Pixels per point on each axis: an image 64 pixels wide with a size of 32 points gives 2. A
    // size of zero falls back to 1 and avoids a division by zero.
    double sx = pts.width > 0 ? img.width() / pts.width : 1, sy = pts.height > 0 ? img.height() / pts.height : 1;
    QRectF source;
    // An empty src means the whole image. Otherwise y is turned over and scaled: with 32 points of
    // height at 2 pixels each, a source from y 0 to 8 starts at pixel row (32 - 8) * 2 = 48 and is
    // 16 rows high.
    if (src.isEmpty()) source = QRectF(0, 0, img.width(), img.height());
    else // source rectangles are in image points with a bottom-left origin
        source = QRectF(src.minX() * sx, (pts.height - src.maxY()) * sy, src.width() * sx, src.height() * sy);
    QRectF target(dst.minX(), dst.minY(), dst.width(), dst.height());
    p.save();
    // Multiplies with the opacity in force, so the context's alpha still counts: 0.5 with a
    // fraction of 0.5 gives 0.25.
    p.setOpacity(p.opacity() * std::clamp(fraction, 0.0, 1.0));
    p.setCompositionMode(toQtComposition(op));
    upright(p, target, [&] { p.drawImage(target, img, source); });
    p.restore();
}

void GraphicsContext::drawNinePartImage(const Rect& f, const std::vector<ImageRef>& parts, double fraction) {
    // The parts run row by row from the top left corner to the bottom right; another count draws
    // nothing.
    if (parts.size() != 9) return;
    auto sz = [&](int i) { return parts[i] ? parts[i]->size() : Size{}; };
    // Three corners fix the grid: part 0 gives the left width and top height, part 2 the right
    // width, part 6 the bottom height. The other parts are stretched to their cells, and a null
    // part counts as size zero.
    double left = sz(0).width, right = sz(2).width;
    double top = sz(0).height, bottom = sz(6).height;
    // The middle takes what the edges leave: width 100 with edges of 10 and 10 leaves 80. In a
    // frame smaller than its edges it is 0, and the edge parts keep their size and overlap.
    double midW = std::max(0.0, f.width() - left - right), midH = std::max(0.0, f.height() - top - bottom);
    // Rows from the top edge in the drawing's orientation.
    bool yUp = !d_->flipped;
    double rowY[3], rowH[3] = {top, midH, bottom};
    if (yUp) {
        // For a frame from y 0 to 50 with top 8 and bottom 6, the rows start at 42, 6 and 0 and
        // are 8, 36 and 6 high.
        rowY[0] = f.maxY() - top;
        rowY[1] = f.minY() + bottom;
        rowY[2] = f.minY();
    } else {
        rowY[0] = f.minY();
        rowY[1] = f.minY() + top;
        rowY[2] = f.maxY() - bottom;
    }
    double colX[3] = {f.minX(), f.minX() + left, f.maxX() - right}, colW[3] = {left, midW, right};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            const ImageRef& img = parts[r * 3 + c];
            if (img && colW[c] > 0 && rowH[r] > 0)
                drawImage(*img, Rect(colX[c], rowY[r], colW[c], rowH[r]), Rect(), CompositingOperation::SourceOver, fraction);
        }
}

void GraphicsContext::drawThreePartImage(const Rect& f, const ImageRef& start, const ImageRef& middle,
                                         const ImageRef& end, bool vertical, double fraction) {
    auto op = CompositingOperation::SourceOver;
    if (!vertical) {
        double a = start ? start->size().width : 0, b = end ? end->size().width : 0;
        if (a + b > f.width() && a + b > 0) { // ends share a too-small frame
            // Both ends shrink by the same factor: 30 and 10 in a width of 20 become 15 and 5.
            // Nothing is left for the middle, which is then skipped.
            double k = f.width() / (a + b);
            a *= k;
            b *= k;
        }
        if (start) drawImage(*start, Rect(f.minX(), f.minY(), a, f.height()), Rect(), op, fraction);
        if (middle && f.width() - a - b > 0) drawImage(*middle, Rect(f.minX() + a, f.minY(), f.width() - a - b, f.height()), Rect(), op, fraction);
        if (end) drawImage(*end, Rect(f.maxX() - b, f.minY(), b, f.height()), Rect(), op, fraction);
    } else {
        double a = start ? start->size().height : 0, b = end ? end->size().height : 0;
        if (a + b > f.height() && a + b > 0) {
            double k = f.height() / (a + b);
            a *= k;
            b *= k;
        }
        // start is the top part
        double topY = d_->flipped ? f.minY() : f.maxY() - a;
        // With y running up, a frame from 0 to 100, a start of 20 and an end of 10, the start lies
        // at 80, the end at 0 and the middle from 10 to 80.
        double botY = d_->flipped ? f.maxY() - b : f.minY();
        if (start) drawImage(*start, Rect(f.minX(), topY, f.width(), a), Rect(), op, fraction);
        if (middle && f.height() - a - b > 0)
            drawImage(*middle, Rect(f.minX(), d_->flipped ? f.minY() + a : f.minY() + b, f.width(), f.height() - a - b), Rect(), op, fraction);
        if (end) drawImage(*end, Rect(f.minX(), botY, f.width(), b), Rect(), op, fraction);
    }
}

void GraphicsContext::drawStringAtPoint(const std::string& text, const Point& pt, const TextAttributes& a) {
    QPainter& p = d_->p();
    QFont font = toQFont(a.font);
    QFontMetricsF fm(font);
    QString s = QString::fromStdString(text);
    // pt is the corner with the smallest coordinates: the top left of the text where y runs down,
    // the bottom left where it runs up. The box gives upright() its mirror line and does not clip
    // the text.
    QRectF box(pt.x, d_->flipped ? pt.y : pt.y, fm.horizontalAdvance(s) + 1, fm.height());
    p.save();
    p.setFont(font);
    p.setPen(toQColor(a.color));
    // drawText places the baseline, so the ascent is added to get from the top of the box down to
    // it.
    upright(p, box, [&] { p.drawText(QPointF(box.left(), box.top() + fm.ascent()), s); });
    p.restore();
}

void GraphicsContext::drawStringInRect(const std::string& text, const Rect& r, const TextAttributes& a) {
    QPainter& p = d_->p();
    QFont font = toQFont(a.font);
    QFontMetricsF fm(font);
    QString s = QString::fromStdString(text);
    QRectF box(r.minX(), r.minY(), r.width(), r.height());
    Qt::Alignment align = Qt::AlignTop;
    switch (a.alignment) {
    case TextAlignment::Right: align |= Qt::AlignRight; break;
    case TextAlignment::Center: align |= Qt::AlignHCenter; break;
    case TextAlignment::Justified: align |= Qt::AlignJustify; break;
    default: align |= Qt::AlignLeft;
    }
    // One int carries both the alignment and the wrapping flags, as drawText expects.
    int flags = int(align);
    // The wrapping modes are left to drawText through flags. The truncating modes shorten the
    // string beforehand, measured in the same font, and Clip relies on the clip rectangle set
    // below.
    switch (a.lineBreak) {
    case LineBreakMode::WordWrap: flags |= Qt::TextWordWrap; break;
    case LineBreakMode::CharWrap: flags |= Qt::TextWrapAnywhere; break;
    case LineBreakMode::TruncateHead: s = fm.elidedText(s, Qt::ElideLeft, box.width()); break;
    case LineBreakMode::TruncateTail: s = fm.elidedText(s, Qt::ElideRight, box.width()); break;
    case LineBreakMode::TruncateMiddle: s = fm.elidedText(s, Qt::ElideMiddle, box.width()); break;
    case LineBreakMode::Clip: break;
    }
    p.save();
    p.setFont(font);
    p.setPen(toQColor(a.color));
    // Text that does not fit is cut at the box. Mirroring in upright() maps the box onto itself,
    // so the clip is right for both directions of y, and restore() lifts it again.
    p.setClipRect(box, Qt::IntersectClip);
    upright(p, box, [&] { p.drawText(box, flags, s); });
    p.restore();
}

} // namespace pf
