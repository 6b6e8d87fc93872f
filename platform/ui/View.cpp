/*
 * Keeps a tree of views in step with a matching tree of Qt widgets, and turns Qt events into calls
 * of the views' handlers. Frames are the source of truth: applyGeometry derives the widget's place
 * from them, and has to run again whenever the superview's size, flipping or bounds origin
 * changes. Events enter through the dispatch functions at the end, which publish the widget's own
 * handling in a NativeScope and call the view. The base handlers reach that handling through
 * runNative, so an override that does not call its base replaces it.
 */
#include "platform/ui/View.h"

#include "platform/ui/Application.h"
#include "platform/ui/GraphicsContextPrivate.h"
#include "platform/ui/Menu.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/ViewPrivate.h"
#include "platform/ui/Window.h"

#include <QApplication>
#include <QToolTip>

#include <algorithm>
#include <cmath>

namespace pf {

View::Impl::~Impl() = default;

void View::Impl::replaceWidget(View* v, QWidget* w, bool native) {
    Impl* d = v->d_.get();
    QWidget* old = d->widget;
    QWidget* parent = old ? old->parentWidget() : nullptr;
    // In a view tree the view shows unless hidden, whether or not its window is on screen yet.
    bool visible = old && (parent ? !v->hidden_ : old->isVisible());
    // Deleting a QWidget deletes its children, so the subviews' widgets have to leave the old one
    // before it is deleted below.
    if (old)
        for (auto& s : v->subviews_)
            if (QWidget* sw = s->d_->widget) sw->setParent(w);
    d->widget = w;
    d->hasNative = native;
    if (parent) w->setParent(parent);
    v->applyGeometry();
    v->applyGeometryOfSubviews();
    // QWidget::setParent hides a widget, so the moved ones must be shown again according to their
    // own hidden_.
    for (auto& s : v->subviews_)
        if (QWidget* sw = s->d_->widget) sw->setVisible(!s->hidden_);
    w->setVisible(visible);
    delete old;
}

View::View(const Rect& frame) { init(frame); }

View::View(const Rect& frame, std::unique_ptr<Impl> impl) : d_(std::move(impl)) { init(frame); }

void View::init(const Rect& frame) {
    // Qt needs its application object before the first widget is made, so this has to stay ahead
    // of the next lines.
    Application::sharedApplication();
    if (!d_) d_ = std::make_unique<Impl>();
    d_->owner = this;
    // A subclass may pass an Impl that already holds its widget; otherwise the view gets a plain
    // ViewWidget.
    if (!d_->widget) d_->widget = new ui::ViewWidget(d_.get());
    // An explicit hide keeps Qt from showing the widget along with its parent, so attach decides
    // when it appears.
    d_->widget->hide();
    d_->widget->setAttribute(Qt::WA_NoMousePropagation, false);
    frame_ = frame;
    applyGeometry();
}

View::~View() {
    if (window_) window_->viewWillDisappear(this);
    // The key view links are plain pointers, so neighbours that still point here must forget this
    // view.
    if (nextKeyView_ && nextKeyView_->previousKeyView_ == this) nextKeyView_->previousKeyView_ = nullptr;
    if (previousKeyView_ && previousKeyView_->nextKeyView_ == this) previousKeyView_->nextKeyView_ = nullptr;
    // Subviews are shared and may outlive this view. Their widgets are taken out first, because
    // deleting this view's widget would delete them as well.
    for (auto& sub : subviews_) {
        sub->superview_ = nullptr;
        sub->setWindowRecursively(nullptr);
        if (sub->d_->widget) {
            sub->d_->widget->hide();
            sub->d_->widget->setParent(nullptr);
        }
    }
    delete d_->widget.data();
}

Rect View::frame() const { return frame_; }

void View::setFrame(const Rect& f) {
    Size old = frame_.size;
    frame_ = f;
    applyGeometry();
    if (!(old == f.size)) {
        if (autoresizesSubviews_) resizeSubviewsWithOldSize(old);
        // Needed even for subviews whose frames the masks left alone, because in an unflipped view
        // their widget's top depends on this height. If it grows from 100 to 150, a subview with y
        // 10 and height 20 moves from top 70 to top 120.
        applyGeometryOfSubviews();
        frameSizeDidChange(old);
    }
    // Stands outside the size check, so a clip view also hears when the frame only moved.
    if (auto* clip = dynamic_cast<ClipView*>(superview_)) clip->documentFrameChanged();
}

void View::setFrameOrigin(const Point& o) { setFrame(Rect(o, frame_.size)); }
void View::setFrameSize(const Size& s) { setFrame(Rect(frame_.origin, s)); }

Rect View::bounds() const { return Rect(boundsOrigin_, frame_.size); }

void View::setBoundsOrigin(const Point& o) {
    boundsOrigin_ = o;
    // The subviews' frames keep their values; only their widgets shift by the new origin.
    applyGeometryOfSubviews();
}

void View::setFlipped(bool flipped) {
    if (flipped_ == flipped) return;
    flipped_ = flipped;
    // The frames keep their numbers but now count from the opposite edge, so the widgets move.
    applyGeometryOfSubviews();
    setNeedsDisplay();
}

namespace {

// Shares delta among the flexible parts in proportion to their sizes.
void distribute(double delta, double parts[3], const bool flexible[3]) {
    double sum = 0;
    int n = 0;
    for (int i = 0; i < 3; ++i)
        if (flexible[i]) {
            sum += std::max(0.0, parts[i]);
            ++n;
        }
    if (n == 0) return;
    for (int i = 0; i < 3; ++i) {
        if (!flexible[i]) continue;
        // Negative parts weigh nothing, and if the flexible parts are all zero they share evenly.
        // With parts 10, 80, 10, the last two flexible and delta 45, the shares are 40 and 5,
        // which gives 10, 120, 15.
        double share = sum > 0 ? std::max(0.0, parts[i]) / sum : 1.0 / n;
        parts[i] += delta * share;
    }
}

} // namespace

// Splits each axis into near margin, size and far margin as they were at the old superview size,
// and lets distribute spread the change over those the mask frees. The superview's frame_ must
// already hold the new size, which is why setFrame stores it first. For example, x 20 and width
// 100 in a superview that grows from 200 to 260 give parts 20, 100, 80; with only the width
// sizable, it becomes 160.
void View::resizeWithOldSuperviewSize(const Size& oldSize) {
    if (!superview_) return;
    Size now = superview_->frame_.size;
    Rect f = frame_;
    unsigned m = autoresizingMask_;
    if (now.width != oldSize.width) {
        double parts[3] = {f.origin.x, f.size.width, oldSize.width - f.origin.x - f.size.width};
        bool flex[3] = {bool(m & ViewMinXMargin), bool(m & ViewWidthSizable), bool(m & ViewMaxXMargin)};
        distribute(now.width - oldSize.width, parts, flex);
        f.origin.x = parts[0];
        f.size.width = parts[1];
    }
    if (now.height != oldSize.height) {
        double parts[3] = {f.origin.y, f.size.height, oldSize.height - f.origin.y - f.size.height};
        bool flex[3] = {bool(m & ViewMinYMargin), bool(m & ViewHeightSizable), bool(m & ViewMaxYMargin)};
        distribute(now.height - oldSize.height, parts, flex);
        f.origin.y = parts[0];
        f.size.height = parts[1];
    }
    // Going through setFrame carries the change on to this view's own subviews.
    if (!(f == frame_)) setFrame(f);
}

void View::resizeSubviewsWithOldSize(const Size& oldSize) {
    // Works on a copy, because an override called here may add or remove subviews, which would
    // upset a loop over subviews_ itself.
    auto subs = subviews_;
    for (auto& s : subs) s->resizeWithOldSuperviewSize(oldSize);
}

void View::applyGeometry() {
    QWidget* w = d_->widget;
    if (!w) return;
    double x = frame_.origin.x, y = frame_.origin.y;
    // The clamp is for the widget only; frame_ may keep a negative size.
    double width = std::max(0.0, frame_.size.width), height = std::max(0.0, frame_.size.height);
    double top = y;
    if (superview_) {
        Point bo = superview_->boundsOrigin_;
        x -= bo.x;
        double ly = y - bo.y;
        // Qt counts from the parent's top. In an unflipped superview of height 100, a frame with y
        // 10 and height 20 gets top 70.
        top = superview_->isFlipped() ? ly : superview_->frame_.size.height - ly - height;
    } else if (window_) {
        top = 0; // the content view fills its window
    }
    w->setGeometry(int(std::lround(x)), int(std::lround(top)), int(std::lround(width)), int(std::lround(height)));
    didApplyGeometry();
}

void View::applyGeometryOfSubviews() {
    for (auto& s : subviews_) s->applyGeometry();
}

// Climbs from this view to its root, turning bounds coordinates into superview coordinates at each
// level, then descends to the target through convertPoint_fromView. Both views must hang from the
// same root, or the result mixes two unrelated coordinate systems.
Point View::convertPoint_toView(const Point& p, const View* to) const {
    // Up to the root's superview (the window's base coordinates for a content view).
    Point q = p;
    for (const View* v = this; v; v = v->superview_) {
        double lx = q.x - v->boundsOrigin_.x, ly = q.y - v->boundsOrigin_.y;
        bool superFlipped = v->superview_ ? v->superview_->isFlipped() : false;
        q.x = v->frame_.origin.x + lx;
        // y is mirrored only where view and superview differ in flipping. A flipped view with
        // frame y 10 and height 20 in an unflipped superview maps its own y 5 to 10 + 20 - 5 = 25.
        q.y = superFlipped == v->isFlipped() ? v->frame_.origin.y + ly : v->frame_.origin.y + v->frame_.size.height - ly;
    }
    if (!to) return q;
    return to->convertPoint_fromView(q, nullptr);
}

Point View::convertPoint_fromView(const Point& p, const View* from) const {
    Point q = from ? from->convertPoint_toView(p, nullptr) : p;
    // The conversion has to run from the root downwards while the superview pointers lead upwards,
    // so the path is collected first and walked in reverse.
    std::vector<const View*> chain;
    for (const View* v = this; v; v = v->superview_) chain.push_back(v);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        const View* v = *it;
        bool superFlipped = v->superview_ ? v->superview_->isFlipped() : false;
        double lx = q.x - v->frame_.origin.x;
        double ly = superFlipped == v->isFlipped() ? q.y - v->frame_.origin.y
                                                   : v->frame_.origin.y + v->frame_.size.height - q.y;
        q = Point{lx + v->boundsOrigin_.x, ly + v->boundsOrigin_.y};
    }
    return q;
}

// Converts two opposite corners and sorts them, since a change of flipping swaps which one has the
// smaller y.
Rect View::convertRect_toView(const Rect& r, const View* to) const {
    Point a = convertPoint_toView(r.origin, to);
    Point b = convertPoint_toView(Point{r.maxX(), r.maxY()}, to);
    return Rect(std::min(a.x, b.x), std::min(a.y, b.y), std::abs(b.x - a.x), std::abs(b.y - a.y));
}

Rect View::convertRect_fromView(const Rect& r, const View* from) const {
    Point a = convertPoint_fromView(r.origin, from);
    Point b = convertPoint_fromView(Point{r.maxX(), r.maxY()}, from);
    return Rect(std::min(a.x, b.x), std::min(a.y, b.y), std::abs(b.x - a.x), std::abs(b.y - a.y));
}

View* View::hitTest(const Point& ps) {
    if (hidden_) return nullptr;
    // A point outside the frame rules out the subviews too, even where one sticks out beyond it.
    if (!frame_.contains(ps)) return nullptr;
    bool superFlipped = superview_ ? superview_->isFlipped() : false;
    double lx = ps.x - frame_.origin.x;
    double ly = superFlipped == isFlipped() ? ps.y - frame_.origin.y : frame_.origin.y + frame_.size.height - ps.y;
    Point p{lx + boundsOrigin_.x, ly + boundsOrigin_.y};
    // Goes backwards because later subviews lie in front, the order attach gives the widgets.
    for (auto it = subviews_.rbegin(); it != subviews_.rend(); ++it)
        if (View* hit = (*it)->hitTest(p)) return hit;
    return this;
}

// Left and upper edges as seen on screen belong to the rectangle, right and lower ones do not, so
// of two adjoining rectangles only one claims a shared edge. For a rectangle from y 0 to 10, an
// unflipped view counts 10 as inside and 0 as outside; a flipped view does the reverse.
bool View::mouse_inRect(const Point& p, const Rect& r) const {
    if (isFlipped()) return p.x >= r.minX() && p.x < r.maxX() && p.y >= r.minY() && p.y < r.maxY();
    return p.x >= r.minX() && p.x < r.maxX() && p.y > r.minY() && p.y <= r.maxY();
}

Window* View::window() const { return window_; }

void View::attach(const ViewRef& view, int index) {
    // Adding a view to itself or to one of its own descendants would close a loop in the tree, and
    // the walks up and down would never end.
    if (!view || view.get() == this || isDescendantOf(view.get())) return;
    ViewRef keep = view;
    if (view->superview_) view->removeFromSuperview();
    // Clamped after the removal, which may have shortened subviews_.
    index = std::clamp(index, 0, int(subviews_.size()));
    subviews_.insert(subviews_.begin() + index, view);
    view->superview_ = this;
    view->setNextResponder(this);
    QWidget* w = view->d_->widget;
    if (w) {
        w->setParent(d_->content());
        // Raising the widgets in list order makes the stacking match subviews_, with the last one
        // in front, wherever the new view was inserted.
        for (auto& s : subviews_)
            if (s->d_->widget) s->d_->widget->raise();
    }
    view->applyGeometry();
    // setParent left the widget hidden, so it is shown here once its geometry is right.
    if (w) w->setVisible(!view->hidden_);
    // Comes before viewDidMoveToSuperview, so that hook already finds the window set.
    view->setWindowRecursively(window_);
    view->viewDidMoveToSuperview();
    setNeedsDisplay();
}

void View::addSubview(const ViewRef& view) { attach(view, int(subviews_.size())); }

void View::addSubview_positioned_relativeTo(const ViewRef& view, WindowOrderingMode place, const View* other) {
    if (!view) return;
    // Used when other is null or not a subview here: Below then means behind all the others, and
    // other places mean in front.
    int index = place == WindowOrderingMode::Below ? 0 : int(subviews_.size());
    if (other) {
        for (size_t i = 0; i < subviews_.size(); ++i)
            if (subviews_[i].get() == other) {
                index = place == WindowOrderingMode::Below ? int(i) : int(i) + 1;
                break;
            }
    }
    if (view->superview_ == this) {
        // Re-ordering within the same superview: account for its own slot.
        auto it = std::find(subviews_.begin(), subviews_.end(), view);
        // attach takes the view out first, which moves the slots after it down by one. With A, B,
        // C and A going above C, the index is 3 and becomes 2, so the order ends as B, C, A.
        if (it != subviews_.end() && int(it - subviews_.begin()) < index) --index;
    }
    attach(view, index);
}

void View::removeFromSuperview() {
    View* sup = superview_;
    if (!sup) return;
    // The superview may hold the last reference, and erasing it below would otherwise destroy this
    // view in the middle of the method.
    auto keep = weak_from_this().lock();
    // Told first, while the view still has its window and its place in the tree.
    if (window_) window_->viewWillDisappear(this);
    if (d_->widget) {
        d_->widget->hide();
        d_->widget->setParent(nullptr);
    }
    superview_ = nullptr;
    setNextResponder(nullptr);
    auto& subs = sup->subviews_;
    subs.erase(std::remove_if(subs.begin(), subs.end(), [this](const ViewRef& v) { return v.get() == this; }), subs.end());
    setWindowRecursively(nullptr);
    viewDidMoveToSuperview();
    sup->setNeedsDisplay();
}

void View::replaceSubview_with(const View* oldView, const ViewRef& newView) {
    for (size_t i = 0; i < subviews_.size(); ++i)
        if (subviews_[i].get() == oldView) {
            // The slot is erased by the removal, so keep holds the old view until the new one is
            // in. With a null newView the old view is just removed, as attach ignores null.
            ViewRef keep = subviews_[i];
            keep->removeFromSuperview();
            attach(newView, int(i));
            return;
        }
}

bool View::isDescendantOf(const View* view) const {
    for (const View* v = this; v; v = v->superview_)
        if (v == view) return true;
    return false;
}

// Searches depth first from this view, so the first match in subview order wins. Views start with
// tag 0, so asking for 0 often answers the view itself.
View* View::viewWithTag(long tag) {
    if (tag_ == tag) return this;
    for (auto& s : subviews_)
        if (View* v = s->viewWithTag(tag)) return v;
    return nullptr;
}

ScrollView* View::enclosingScrollView() const {
    for (View* v = superview_; v; v = v->superview_)
        if (auto* sv = dynamic_cast<ScrollView*>(v)) return sv;
    return nullptr;
}

void View::setWindowRecursively(Window* w) {
    bool changed = window_ != w;
    window_ = w;
    // The subtree is updated before this view's hook runs, so the hooks fire from the deepest
    // views upwards, and only for views whose window really changed.
    for (auto& s : subviews_) s->setWindowRecursively(w);
    if (changed) viewDidMoveToWindow();
}

void View::setHidden(bool hidden) {
    if (hidden_ == hidden) return;
    if (hidden && window_) window_->viewWillDisappear(this);
    hidden_ = hidden;
    // A view outside a tree only records the flag, because showing a widget without a parent would
    // open it as a window of its own. attach applies the flag later.
    if (d_->widget && (superview_ || window_)) d_->widget->setVisible(!hidden);
}

bool View::isHiddenOrHasHiddenAncestor() const {
    for (const View* v = this; v; v = v->superview_)
        if (v->hidden_) return true;
    return false;
}

void View::setAlphaValue(double a) {
    alpha_ = std::clamp(a, 0.0, 1.0);
    setNeedsDisplay();
}

void View::setToolTip(const std::string& tip) {
    toolTip_ = tip;
    if (d_->widget) d_->widget->setToolTip(QString::fromStdString(tip));
}

void View::draw(const Rect&) {
    // Paints the native control, and only while an event for this view's widget is being
    // dispatched. An override that calls View::draw first gets its own drawing on top of the
    // control.
    if (d_->hasNative && d_->native && d_->inNativeDispatch) {
        // Qt does not allow two active painters on one widget, so ours gives way before the
        // control paints itself.
        if (d_->paintContext) d_->paintContext->impl()->suspend();
        (*d_->native)();
    }
}

void View::setNeedsDisplay(bool needs) {
    needsDisplay_ = needs;
    if (needs && d_->widget) d_->widget->update();
}

void View::setNeedsDisplayInRect(const Rect& r) {
    needsDisplay_ = true;
    if (!d_->widget) return;
    // In an unflipped view the upper edge is maxY, so that is what gets measured from the widget's
    // top.
    double top = isFlipped() ? r.minY() - boundsOrigin_.y : frame_.size.height - (r.maxY() - boundsOrigin_.y);
    // The extra pixel makes up for rounding the origin down. With x 0.6 and width 10 the area
    // reaches 10.6, while 0 + 10 would stop at 10.
    d_->widget->update(QRect(int(std::floor(r.minX() - boundsOrigin_.x)), int(std::floor(top)),
                             int(std::ceil(r.width())) + 1, int(std::ceil(r.height())) + 1));
}

void View::display() {
    // repaint draws before it returns, whereas the update in setNeedsDisplay only queues a paint.
    if (d_->widget) d_->widget->repaint();
    needsDisplay_ = false;
}

double View::backingScaleFactor() const {
    if (d_->widget) return d_->widget->devicePixelRatioF();
    return qApp ? qApp->devicePixelRatio() : 1.0;
}

void View::setNextKeyView(View* v) {
    // The back link is cleared only if it still points here, since another view may have become
    // that neighbour's predecessor in the meantime.
    if (nextKeyView_ && nextKeyView_->previousKeyView_ == this) nextKeyView_->previousKeyView_ = nullptr;
    nextKeyView_ = v;
    if (v) v->previousKeyView_ = this;
}

void View::setTracksMouseEnterExit(bool on) {
    tracksEnterExit_ = on;
    if (d_->widget) d_->widget->setAttribute(Qt::WA_Hover, on);
}

void View::setAcceptsMouseMoved(bool on) {
    if (d_->widget) d_->widget->setMouseTracking(on);
}

void View::rightMouseDown(Event& e) {
    // A menu takes precedence: neither the control nor the responder chain sees the click then.
    if (auto m = menuForEvent(e)) {
        Menu::popUpContextMenu_withEvent_forView(m, e, this);
        return;
    }
    if (!ui::runNative(this)) Responder::rightMouseDown(e);
}

// In this group, runNative answers false for a view without a native control, and also when the
// event began at another view's widget and has climbed the responder chain to this one. The
// Responder version then takes over.
void View::mouseDown(Event& e) { if (!ui::runNative(this)) Responder::mouseDown(e); }
void View::mouseUp(Event& e) { if (!ui::runNative(this)) Responder::mouseUp(e); }
void View::mouseDragged(Event& e) { if (!ui::runNative(this)) Responder::mouseDragged(e); }
void View::mouseMoved(Event& e) { if (!ui::runNative(this)) Responder::mouseMoved(e); }
void View::rightMouseUp(Event& e) { if (!ui::runNative(this)) Responder::rightMouseUp(e); }
void View::otherMouseDown(Event& e) { if (!ui::runNative(this)) Responder::otherMouseDown(e); }
void View::otherMouseUp(Event& e) { if (!ui::runNative(this)) Responder::otherMouseUp(e); }
void View::scrollWheel(Event& e) { if (!ui::runNative(this)) Responder::scrollWheel(e); }
void View::keyDown(Event& e) { if (!ui::runNative(this)) Responder::keyDown(e); }
void View::keyUp(Event& e) { if (!ui::runNative(this)) Responder::keyUp(e); }

namespace ui {

QWidget* widgetOf(const View* v) { return v && v->impl() ? v->impl()->widget.data() : nullptr; }

namespace {

// Publishes the widget's own handling for the length of one dispatch and puts the former values
// back at the end, so a dispatch nested in another on the same view, such as a paint during a
// mouse press, leaves the outer one intact. It keeps only a pointer, so the function must outlive
// the scope.
struct NativeScope {
    View::Impl* d;
    const std::function<void()>* prev;
    bool prevIn;
    NativeScope(View::Impl* d, const std::function<void()>& native) : d(d), prev(d->native), prevIn(d->inNativeDispatch) {
        d->native = &native;
        d->inNativeDispatch = true;
    }
    ~NativeScope() {
        d->native = prev;
        d->inNativeDispatch = prevIn;
    }
};

// The base handler runs only for the view whose widget received the event.
bool runNativeIfOwn(View::Impl* d) {
    if (d->native && d->inNativeDispatch) {
        const std::function<void()>* n = d->native;
        // Cleared before the call, so a handler that calls its base twice runs the control's
        // handling once.
        d->inNativeDispatch = false;
        (*n)();
        return true;
    }
    return false;
}

} // namespace

bool runNative(View* v) {
    return v && v->impl() && v->impl()->hasNative ? runNativeIfOwn(v->impl()) : false;
}

void dispatchPaint(View::Impl* d, QWidget* w, QPaintEvent* e, const std::function<void()>& native) {
    View* v = d->owner;
    if (!v) return native();
    NativeScope scope(d, native);
    GraphicsContext ctx(GraphicsContext::Impl::forWidget(w, v->isFlipped(), v->bounds(), v->alphaValue()));
    GraphicsContext* prevCtx = d->paintContext;
    d->paintContext = &ctx;
    // From here to the pop, drawing code finds this context as the current one; push and pop must
    // stay paired.
    GraphicsContext::Impl::push(&ctx);
    QRect r = e->rect();
    Rect b = v->bounds();
    // QRect::bottom is the last row inside, hence the - 1. In an unflipped view of height 100,
    // dirty rows 10 to 29 give y 100 - 29 - 1 = 70 with height 20.
    double y = v->isFlipped() ? r.top() + b.origin.y : b.size.height - r.bottom() - 1 + b.origin.y;
    v->draw(Rect(r.left() + b.origin.x, y, r.width(), r.height()));
    GraphicsContext::Impl::pop(&ctx);
    d->paintContext = prevCtx;
    v->setNeedsDisplay(false);
}

void dispatchMouse(View::Impl* d, QMouseEvent* e, const std::function<void()>& native) {
    View* v = d->owner;
    if (!v) return native();
    NativeScope scope(d, native);
    // Accepted at the start so that Qt does not offer the event to the parent widget too; passing
    // it on is the responder chain's task.
    e->accept();
    Qt::MouseButton b = e->button();
    switch (e->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        // The focus request comes before the handler, so mouseDown runs with its outcome settled.
        if (Window* w = v->window(); w && v->acceptsFirstResponder() && b == Qt::LeftButton) w->makeFirstResponder(v);
        // A left press with MetaModifier, the Control key on macOS, counts as a right press. This
        // is remembered because the key may be let go before the button.
        d->leftPressIsRight = b == Qt::LeftButton && (e->modifiers() & Qt::MetaModifier);
        if (b == Qt::RightButton || d->leftPressIsRight) {
            Event ev = eventFromMouse(v, e, Event::Type::RightMouseDown);
            v->rightMouseDown(ev);
        } else if (b == Qt::LeftButton) {
            Event ev = eventFromMouse(v, e, Event::Type::LeftMouseDown);
            v->mouseDown(ev);
        } else {
            Event ev = eventFromMouse(v, e, Event::Type::OtherMouseDown);
            v->otherMouseDown(ev);
        }
        break;
    }
    case QEvent::MouseButtonRelease: {
        // The release follows what the press was taken for, not the keys held now, so a handler
        // that saw rightMouseDown also gets rightMouseUp.
        bool asRight = b == Qt::LeftButton && d->leftPressIsRight;
        if (b == Qt::LeftButton) d->leftPressIsRight = false;
        if (b == Qt::RightButton || asRight) {
            Event ev = eventFromMouse(v, e, Event::Type::RightMouseUp);
            v->rightMouseUp(ev);
        } else if (b == Qt::LeftButton) {
            Event ev = eventFromMouse(v, e, Event::Type::LeftMouseUp);
            v->mouseUp(ev);
        } else {
            Event ev = eventFromMouse(v, e, Event::Type::OtherMouseUp);
            v->otherMouseUp(ev);
        }
        break;
    }
    case QEvent::MouseMove: {
        if ((e->buttons() & Qt::LeftButton) && !d->leftPressIsRight) {
            Event ev = eventFromMouse(v, e, Event::Type::LeftMouseDragged);
            v->mouseDragged(ev);
        } else if (e->buttons() == Qt::NoButton) {
            Event ev = eventFromMouse(v, e, Event::Type::MouseMoved);
            v->mouseMoved(ev);
        } else {
            // Drags with other buttons, or with a left press taken as a right one, have no view
            // handler and go straight to the control.
            runNativeIfOwn(d);
        }
        break;
    }
    default:
        runNativeIfOwn(d);
    }
}

void dispatchKey(View::Impl* d, QKeyEvent* e, bool down, const std::function<void()>& native) {
    View* v = d->owner;
    if (!v) return native();
    NativeScope scope(d, native);
    e->accept();
    Event ev = eventFromKey(v, e, down ? Event::Type::KeyDown : Event::Type::KeyUp);
    if (down) v->keyDown(ev);
    else v->keyUp(ev);
}

void dispatchWheel(View::Impl* d, QWheelEvent* e, const std::function<void()>& native) {
    View* v = d->owner;
    if (!v) return native();
    NativeScope scope(d, native);
    e->accept();
    Event ev = eventFromWheel(v, e);
    v->scrollWheel(ev);
}

void dispatchEnterLeave(View::Impl* d, bool enter) {
    View* v = d->owner;
    if (!v || !v->tracksMouseEnterExit()) return;
    // Carries the window and modifiers only; the location keeps its default value.
    Event ev;
    ev.type = enter ? Event::Type::MouseEntered : Event::Type::MouseExited;
    ev.window = v->window();
    ev.modifierFlags = Event::currentModifierFlags();
    if (enter) v->mouseEntered(ev);
    else v->mouseExited(ev);
}

void dispatchContextMenu(View::Impl* d, QContextMenuEvent* e, const std::function<void()>& native) {
    // Right clicks already went to rightMouseDown; keyboard menu requests get the view's menu.
    View* v = d->owner;
    if (!v) return native();
    if (e->reason() != QContextMenuEvent::Mouse) {
        Event ev;
        ev.type = Event::Type::RightMouseDown;
        ev.window = v->window();
        QWidget* w = d->widget;
        if (w && v->window()) {
            QPoint p = w->mapTo(contentWidgetOf(v->window()), e->pos());
            // Window coordinates count from the bottom: in a content widget 300 high, a point 100
            // below the top gets y 200.
            ev.locationInWindow = Point{double(p.x()), double(contentWidgetOf(v->window())->height() - p.y())};
        }
        if (auto m = v->menuForEvent(ev)) {
            Menu::popUpContextMenu_withEvent_forView(m, ev, v);
            e->accept();
            return;
        }
    }
    // Accepted even when no menu came up, so Qt does not pass the request on to the parent widget.
    e->accept();
}

} // namespace ui
} // namespace pf
