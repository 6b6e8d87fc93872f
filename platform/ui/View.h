// View: a rectangle of a window that draws and receives events.
//
// The frame is in the superview's coordinates, with the origin at the bottom left
// unless the superview is flipped; the bounds are the view's own coordinates
// (origin (0,0) unless scrolled by a clip view). When a view's size changes, each
// subview moves and resizes by its autoresizing mask, the flexible parts sharing
// the change in proportion to their sizes. Subviews are retained by their
// superview; the superview and window pointers are not retained.
//
// Custom views override draw (GraphicsContext::current() paints) and the event
// handlers of Responder. Views are made with std::make_shared and live on the
// main thread only.
#pragma once

#include "platform/Geometry.h"
#include "platform/ui/Responder.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace pf {

class Window;
class Menu;
class ScrollView;
class Pasteboard;
class Image;
struct DraggingInfo;
class View;
using ViewRef = std::shared_ptr<View>;

enum AutoresizingMask : unsigned {
    ViewNotSizable = 0,
    ViewMinXMargin = 1,
    ViewWidthSizable = 2,
    ViewMaxXMargin = 4,
    ViewMinYMargin = 8,
    ViewHeightSizable = 16,
    ViewMaxYMargin = 32,
};

enum class WindowOrderingMode { Below = -1, Out = 0, Above = 1 };

class View : public Responder {
public:
    explicit View(const Rect& frame = Rect());
    ~View() override;
    std::string className() const override { return "View"; }

    // Geometry.
    Rect frame() const;
    virtual void setFrame(const Rect& frame);
    void setFrameOrigin(const Point& origin);
    void setFrameSize(const Size& size);
    Rect bounds() const;
    void setBoundsOrigin(const Point& origin);
    virtual bool isFlipped() const { return flipped_; }
    void setFlipped(bool flipped);
    unsigned autoresizingMask() const { return autoresizingMask_; }
    void setAutoresizingMask(unsigned mask) { autoresizingMask_ = mask; }
    bool autoresizesSubviews() const { return autoresizesSubviews_; }
    void setAutoresizesSubviews(bool on) { autoresizesSubviews_ = on; }
    // Applies this view's mask after its superview changed from oldSuperviewSize.
    virtual void resizeWithOldSuperviewSize(const Size& oldSuperviewSize);
    virtual void resizeSubviewsWithOldSize(const Size& oldSize);
    // Called after the frame size changed (layout hooks of subclasses).
    virtual void frameSizeDidChange(const Size& /*oldSize*/) {}

    // Conversion between this view and another of the same window (nullptr = window).
    Point convertPoint_fromView(const Point& p, const View* from) const;
    Point convertPoint_toView(const Point& p, const View* to) const;
    Rect convertRect_fromView(const Rect& r, const View* from) const;
    Rect convertRect_toView(const Rect& r, const View* to) const;
    // The deepest visible descendant (or this view) under a point of the superview.
    View* hitTest(const Point& pointInSuperview);
    bool mouse_inRect(const Point& p, const Rect& r) const;

    // Hierarchy.
    View* superview() const { return superview_; }
    Window* window() const;
    const std::vector<ViewRef>& subviews() const { return subviews_; }
    void addSubview(const ViewRef& view);
    void addSubview_positioned_relativeTo(const ViewRef& view, WindowOrderingMode place, const View* other);
    void removeFromSuperview();
    void replaceSubview_with(const View* oldView, const ViewRef& newView);
    bool isDescendantOf(const View* view) const;
    View* viewWithTag(long tag);
    std::shared_ptr<View> sharedFromThis() { return std::static_pointer_cast<View>(shared_from_this()); }
    // The scroll view this view is the document view of (or is inside), if any.
    ScrollView* enclosingScrollView() const;
    virtual void viewDidMoveToSuperview() {}
    virtual void viewDidMoveToWindow() {}

    long tag() const { return tag_; }
    void setTag(long tag) { tag_ = tag; }
    bool isHidden() const { return hidden_; }
    void setHidden(bool hidden);
    bool isHiddenOrHasHiddenAncestor() const;
    double alphaValue() const { return alpha_; }
    void setAlphaValue(double a);
    std::string toolTip() const { return toolTip_; }
    void setToolTip(const std::string& tip);

    // Drawing.
    virtual void draw(const Rect& dirtyRect);
    bool needsDisplay() const { return needsDisplay_; }
    void setNeedsDisplay(bool needs = true);
    void setNeedsDisplayInRect(const Rect& r);
    void display();
    bool isOpaque() const { return opaque_; }
    void setOpaque(bool opaque) { opaque_ = opaque; }
    double backingScaleFactor() const;

    // Events and focus.
    bool acceptsFirstResponder() const override { return acceptsFirstResponder_; }
    void setAcceptsFirstResponder(bool on) { acceptsFirstResponder_ = on; }
    View* nextKeyView() const { return nextKeyView_; }
    void setNextKeyView(View* v);
    View* previousKeyView() const { return previousKeyView_; }
    // Enter/exit events over the visible rectangle (a tracking area of the whole view).
    void setTracksMouseEnterExit(bool on);
    bool tracksMouseEnterExit() const { return tracksEnterExit_; }
    void setAcceptsMouseMoved(bool on);
    // A context menu shown on a right click; menuForEvent may compute one.
    void setMenu(std::shared_ptr<Menu> menu) { menu_ = std::move(menu); }
    std::shared_ptr<Menu> menu() const { return menu_; }
    virtual std::shared_ptr<Menu> menuForEvent(const Event&) { return menu_; }
    // Native controls run their own handling first; plain views pass events on.
    void mouseDown(Event& e) override;
    void mouseUp(Event& e) override;
    void mouseDragged(Event& e) override;
    void mouseMoved(Event& e) override;
    void rightMouseDown(Event& e) override;
    void rightMouseUp(Event& e) override;
    void otherMouseDown(Event& e) override;
    void otherMouseUp(Event& e) override;
    void scrollWheel(Event& e) override;
    void keyDown(Event& e) override;
    void keyUp(Event& e) override;

    // Drag and drop. A view registered for types receives drags offering one of
    // them; the answers are drag operations (Pasteboard.h).
    void registerForDraggedTypes(const std::vector<std::string>& types);
    void unregisterDraggedTypes();
    const std::vector<std::string>& registeredDraggedTypes() const { return draggedTypes_; }
    virtual unsigned draggingEntered(DraggingInfo&) { return 0; }
    virtual unsigned draggingUpdated(DraggingInfo& info) { return draggingEntered(info); }
    virtual void draggingExited() {}
    virtual bool performDragOperation(DraggingInfo&) { return false; }
    // Starts a drag of the pasteboard's contents from this view; answers the operation
    // the destination performed (DragOperationNone when dropped nowhere).
    unsigned dragPasteboard(const std::shared_ptr<Pasteboard>& pb, const std::shared_ptr<Image>& image, unsigned operationMask);

    // Titles, for localisation walks: a view with a visible text answers it.
    virtual std::string title() const { return {}; }
    virtual void setTitle(const std::string&) {}
    virtual bool hasTitle() const { return false; }

    struct Impl;
    Impl* impl() const { return d_.get(); }

protected:
    View(const Rect& frame, std::unique_ptr<Impl> impl);
    // Subclasses whose Qt widget has its own children re-place them here.
    virtual void didApplyGeometry() {}

private:
    friend struct Impl;
    friend class Window;
    void init(const Rect& frame);
    void applyGeometry();
    void applyGeometryOfSubviews();
    void attach(const ViewRef& view, int index);
    void setWindowRecursively(Window* w);
    Point offsetInWindow() const;

    std::unique_ptr<Impl> d_;
    Rect frame_;
    Point boundsOrigin_;
    View* superview_ = nullptr;
    Window* window_ = nullptr;
    std::vector<ViewRef> subviews_;
    View* nextKeyView_ = nullptr;
    View* previousKeyView_ = nullptr;
    std::shared_ptr<Menu> menu_;
    std::string toolTip_;
    std::vector<std::string> draggedTypes_;
    long tag_ = 0;
    unsigned autoresizingMask_ = ViewNotSizable;
    double alpha_ = 1.0;
    bool flipped_ = false;
    bool autoresizesSubviews_ = true;
    bool hidden_ = false;
    bool needsDisplay_ = false;
    bool opaque_ = false;
    bool acceptsFirstResponder_ = false;
    bool tracksEnterExit_ = false;
};

} // namespace pf
