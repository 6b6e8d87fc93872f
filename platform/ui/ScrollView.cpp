/*
 * Scrolls a document by moving the clip view's bounds origin, and keeps two Qt scroll bars in step
 * with it. Wheel events, scroll bar moves and scrollToPoint calls all end in
 * ClipView::scrollToPoint, which clamps the point, moves the origin and has the scroll view update
 * its bars. Changes of size go through tile, which decides which bars show, lays out the clip view
 * and then updates the bars. Two flags, tiling_ and updating, break the loops these mutual calls
 * would otherwise form.
 */
#include "platform/ui/ScrollView.h"

#include "platform/NotificationCenter.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewPrivate.h"

#include <QApplication>
#include <QScrollBar>
#include <QStyle>

#include <algorithm>
#include <cmath>

namespace pf {

// ---- ClipView


ClipView::ClipView(const Rect& frame) : View(frame) { setAutoresizesSubviews(false); }

// Follows the document, so both measure y in the same direction and the origin can be used as a
// document point.
bool ClipView::isFlipped() const { return document_ ? document_->isFlipped() : false; }

// Setting the same document again keeps its scroll position. For a new one the top is minY when
// flipped; otherwise a document 500 high in a clip 200 high starts at y 300.
void ClipView::setDocumentView(const ViewRef& v) {
    if (document_ == v) return;
    if (document_) document_->removeFromSuperview();
    document_ = v;
    if (v) addSubview(v);
    // The document starts scrolled to its top.
    if (v) moveOrigin(constrainScrollPoint(Point{v->frame().minX(), isFlipped() ? v->frame().minY() : v->frame().maxY() - frame().height()}));
    else moveOrigin(Point{});
    documentFrameChanged();
}

// The inner max keeps clamp's upper bound from falling below its lower one when the document is
// smaller than the clip. A document from 0 to 500 in a clip of 200 allows 0 to 300; one from 0 to
// 100 allows only 0.
Point ClipView::constrainScrollPoint(const Point& p) const {
    if (!document_) return Point{};
    Rect d = document_->frame();
    Size s = frame().size;
    double x = std::clamp(p.x, d.minX(), std::max(d.minX(), d.maxX() - s.width));
    double y = std::clamp(p.y, d.minY(), std::max(d.minY(), d.maxY() - s.height));
    return Point{x, y};
}

// Posts only for a real move, so observers that scroll another view in response do not echo each
// other endlessly.
void ClipView::moveOrigin(const Point& p) {
    const Point old = bounds().origin;
    setBoundsOrigin(p);
    if (old.x != p.x || old.y != p.y) NotificationCenter::defaultCenter().postNotificationName_object(kBoundsDidChangeNotification, this);
}

void ClipView::scrollToPoint(const Point& p) {
    moveOrigin(constrainScrollPoint(p));
    if (auto* sv = dynamic_cast<ScrollView*>(superview())) sv->reflectScrolledClipView();
}

Rect ClipView::documentVisibleRect() const {
    if (!document_) return Rect();
    Rect visible(bounds().origin, frame().size);
    return visible.intersection(document_->frame());
}

void ClipView::draw(const Rect& dirty) {
    if (!drawsBackground_) return;
    if (auto* c = GraphicsContext::current()) {
        c->setFillColor(Color::textBackgroundColor());
        c->fillRect(dirty);
    }
}

// A resize may force the origin to move, and moveOrigin then posts the notification. The second
// post covers a changed size with an unmoved origin, so observers hear of it once either way.
void ClipView::frameSizeDidChange(const Size& old) {
    const Point origin = bounds().origin;
    moveOrigin(constrainScrollPoint(origin));
    const Point moved = bounds().origin;
    if (moved.x == origin.x && moved.y == origin.y && (old.width != frame().width() || old.height != frame().height()))
        NotificationCenter::defaultCenter().postNotificationName_object(kBoundsDidChangeNotification, this);
    // A table whose columns follow its width takes the visible width.
    if (auto* table = dynamic_cast<TableView*>(document_.get());
        table && old.width != frame().width() && table->columnAutoresizingStyle() != TableViewColumnAutoresizingStyle::None)
        table->setFrameSize(Size{frame().width(), table->frame().height()});
}

// A shrunken document may leave the origin out of range, and its new size may change which
// scrollers are needed.
void ClipView::documentFrameChanged() {
    moveOrigin(constrainScrollPoint(bounds().origin));
    if (auto* sv = dynamic_cast<ScrollView*>(superview())) sv->tile();
}

// ---- ScrollView

struct ScrollView::Scrollers {
    // Both bars are children of the scroll view's widget, so Qt deletes them and this struct does
    // not.
    QScrollBar* v = nullptr;
    QScrollBar* h = nullptr;
    // True while reflectScrolledClipView writes to the bars, so that their valueChanged handlers
    // do not scroll in turn.
    bool updating = false;
};

ScrollView::ScrollView(const Rect& frame) : View(frame), s_(std::make_unique<Scrollers>()) {
    setAutoresizesSubviews(false);
    clip_ = std::make_shared<ClipView>(Rect(0, 0, frame.width(), frame.height()));
    addSubview(clip_);
    QWidget* host = ui::widgetOf(this);
    s_->v = new QScrollBar(Qt::Vertical, host);
    s_->h = new QScrollBar(Qt::Horizontal, host);
    s_->v->hide();
    s_->h->hide();
    QObject::connect(s_->v, &QScrollBar::valueChanged, [this](int value) {
        if (s_->updating || !documentView()) return;
        Rect d = documentView()->frame();
        // For an unflipped document 500 high in a clip 200 high, range is 300: value 0 gives y
        // 300, the top, and value 300 gives y 0.
        double range = std::max(0.0, d.height() - clip_->frame().height());
        // The scroller's value counts from the top of the document.
        double y = clip_->isFlipped() ? d.minY() + value : d.minY() + range - value;
        clip_->scrollToPoint(Point{clip_->bounds().origin.x, y});
    });
    QObject::connect(s_->h, &QScrollBar::valueChanged, [this](int value) {
        if (s_->updating || !documentView()) return;
        clip_->scrollToPoint(Point{documentView()->frame().minX() + value, clip_->bounds().origin.y});
    });
    tile();
}

ScrollView::~ScrollView() = default;

double ScrollView::scrollerWidth() {
    return QApplication::style() ? QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent) : 15;
}

Size ScrollView::contentSize() const { return clip_->frame().size; }

void ScrollView::tile() {
    // Resizing the clip view can change the document's frame, and documentFrameChanged calls tile
    // again.
    if (tiling_) return;
    tiling_ = true;
    Size total = frame().size;
    double w = scrollerWidth();
    double b = border_ ? 1 : 0;
    Size doc = documentView() ? documentView()->frame().size : Size{};
    bool showV = hasV_, showH = hasH_;
    double cw = total.width - 2 * b, ch = total.height - 2 * b;
    // Each scroller takes room from the other's direction. With bars 15 wide and 200 by 100
    // inside, a 210 by 95 document needs the horizontal bar; that leaves a height of 85, so the
    // vertical one is needed too.
    if (autohides_) {
        showV = hasV_ && doc.height > ch;
        showH = hasH_ && doc.width > cw - (showV ? w : 0);
        if (showH && !showV) showV = hasV_ && doc.height > ch - w;
    }
    if (showV) cw -= w;
    if (showH) ch -= w;
    cw = std::max(0.0, cw);
    ch = std::max(0.0, ch);
    // The clip view is placed from the bottom, so a horizontal bar raises it by w. The bars are Qt
    // widgets placed from the top, where the same bar sits at b + ch.
    clip_->setFrame(Rect(b, showH ? b + w : b, cw, ch));
    s_->v->setVisible(showV);
    s_->h->setVisible(showH);
    if (showV) s_->v->setGeometry(int(b + cw), int(b), int(w), int(ch));
    if (showH) s_->h->setGeometry(int(b), int(b + ch), int(cw), int(w));
    s_->v->raise();
    s_->h->raise();
    tiling_ = false;
    reflectScrolledClipView();
}

void ScrollView::reflectScrolledClipView() {
    if (!documentView()) return;
    // Set before setRange, which can itself change the value and emit valueChanged.
    s_->updating = true;
    Rect d = documentView()->frame();
    Size c = clip_->frame().size;
    Point o = clip_->bounds().origin;
    int vr = int(std::max(0.0, d.height() - c.height)), hr = int(std::max(0.0, d.width() - c.width));
    s_->v->setRange(0, vr);
    s_->v->setPageStep(int(c.height));
    s_->v->setSingleStep(int(lineScroll_));
    s_->v->setValue(clip_->isFlipped() ? int(o.y - d.minY()) : int(vr - (o.y - d.minY())));
    s_->h->setRange(0, hr);
    s_->h->setPageStep(int(c.width));
    s_->h->setSingleStep(int(lineScroll_));
    s_->h->setValue(int(o.x - d.minX()));
    s_->updating = false;
}

void ScrollView::scrollToPoint(const Point& p) { clip_->scrollToPoint(p); }

// Scrolls by the least distance that brings the rectangle in, and not at all when it is already
// visible. If it sticks out on both sides, its minimum edge is aligned.
void ScrollView::scrollRectToVisible(const Rect& r) {
    Rect vis(clip_->bounds().origin, clip_->frame().size);
    Point o = vis.origin;
    if (r.minX() < vis.minX()) o.x = r.minX();
    else if (r.maxX() > vis.maxX()) o.x = r.maxX() - vis.width();
    if (r.minY() < vis.minY()) o.y = r.minY();
    else if (r.maxY() > vis.maxY()) o.y = r.maxY() - vis.height();
    clip_->scrollToPoint(o);
}

void ScrollView::scrollWheel(Event& e) {
    if (!documentView()) return View::scrollWheel(e);
    Point o = clip_->bounds().origin;
    // With the default lineScroll of 20, one unit of delta scrolls 60 points.
    double dy = e.deltaY * lineScroll_ * 3, dx = e.deltaX * lineScroll_ * 3;
    // Wheel up shows what is above.
    o.y += clip_->isFlipped() ? -dy : dy;
    o.x -= dx;
    clip_->scrollToPoint(o);
}

void ScrollView::frameSizeDidChange(const Size&) { tile(); }

} // namespace pf
