// Internal to the UI layer: the Qt widget behind a view and the template that
// routes a Qt widget's events to its view. Not part of the public interface.
#pragma once

#include "platform/ui/View.h"
#include "platform/ui/Application.h"
#include "platform/ui/Event.h"

#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPointer>
#include <QWheelEvent>
#include <QWidget>

#include <functional>
#include <string>

namespace pf {

class GraphicsContext;

struct View::Impl {
    View* owner = nullptr;
    QPointer<QWidget> widget;        // placed in the superview's content widget
    QPointer<QWidget> contentWidget; // where subview widgets go; the widget itself by default
    // While a Qt event of this view's own widget is dispatched: the base-class handler.
    const std::function<void()>* native = nullptr;
    GraphicsContext* paintContext = nullptr;
    bool inNativeDispatch = false;
    bool hasNative = false; // the widget is a Qt control with behaviour of its own
    bool leftPressIsRight = false; // a Meta-click in progress: its drag and release are the right button's

    // Puts a new Qt widget in the old one's place (same parent, geometry, children).
    static void replaceWidget(View* v, QWidget* w, bool native);

    Impl() = default;
    explicit Impl(bool native) : hasNative(native) {}

    virtual ~Impl();
    QWidget* content() const { return contentWidget ? contentWidget.data() : widget.data(); }
};

namespace ui {

// Qt events to platform events.
Event eventFromMouse(View* view, QMouseEvent* e, Event::Type type);
Event eventFromKey(View* view, QKeyEvent* e, Event::Type type);
Event eventFromWheel(View* view, QWheelEvent* e);
std::uint64_t modifierFlagsFromQt(Qt::KeyboardModifiers m);
// The flags of a drag: Ctrl is the copy modifier there and reads as Option.
std::uint64_t dragModifierFlagsFromQt(Qt::KeyboardModifiers m);
Qt::KeyboardModifiers qtModifiersFromFlags(std::uint64_t flags);
int keyCodeFromQt(int qtKey, Qt::KeyboardModifiers m);
int qtKeyFromKeyCode(int keyCode);

QWidget* widgetOf(const View* v);
QWidget* contentWidgetOf(const Window* w);
// Runs the Qt base handler of the event being dispatched to v's own widget; false when
// v is a plain view or the event came from another widget.
bool runNative(View* v);

void dispatchPaint(View::Impl* d, QWidget* w, QPaintEvent* e, const std::function<void()>& native);
void dispatchMouse(View::Impl* d, QMouseEvent* e, const std::function<void()>& native);
void dispatchKey(View::Impl* d, QKeyEvent* e, bool down, const std::function<void()>& native);
void dispatchWheel(View::Impl* d, QWheelEvent* e, const std::function<void()>& native);
void dispatchEnterLeave(View::Impl* d, bool enter);
void dispatchContextMenu(View::Impl* d, QContextMenuEvent* e, const std::function<void()>& native);
bool dispatchFocusNext(View::Impl* d, bool next);
void dispatchDrag(View::Impl* d, QDropEvent* e);
void dispatchDragLeave(View::Impl* d, QDragLeaveEvent* e);

// A Qt widget class whose events and painting go to its view first; the view's
// default handlers call back into Base for the widget's own behaviour.
template <class Base>
class Hosted : public Base {
public:
    template <class... A>
    explicit Hosted(View::Impl* d, A&&... a) : Base(std::forward<A>(a)...), d_(d) {}
    View::Impl* viewImpl() const { return d_; }

protected:
    void paintEvent(QPaintEvent* e) override { dispatchPaint(d_, this, e, [&] { Base::paintEvent(e); }); }
    void mousePressEvent(QMouseEvent* e) override { dispatchMouse(d_, e, [&] { Base::mousePressEvent(e); }); }
    void mouseReleaseEvent(QMouseEvent* e) override { dispatchMouse(d_, e, [&] { Base::mouseReleaseEvent(e); }); }
    void mouseDoubleClickEvent(QMouseEvent* e) override { dispatchMouse(d_, e, [&] { Base::mouseDoubleClickEvent(e); }); }
    void mouseMoveEvent(QMouseEvent* e) override { dispatchMouse(d_, e, [&] { Base::mouseMoveEvent(e); }); }
    void keyPressEvent(QKeyEvent* e) override { dispatchKey(d_, e, true, [&] { Base::keyPressEvent(e); }); }
    void keyReleaseEvent(QKeyEvent* e) override { dispatchKey(d_, e, false, [&] { Base::keyReleaseEvent(e); }); }
    void wheelEvent(QWheelEvent* e) override { dispatchWheel(d_, e, [&] { Base::wheelEvent(e); }); }
    void enterEvent(QEnterEvent* e) override { Base::enterEvent(e); dispatchEnterLeave(d_, true); }
    void leaveEvent(QEvent* e) override { Base::leaveEvent(e); dispatchEnterLeave(d_, false); }
    void contextMenuEvent(QContextMenuEvent* e) override { dispatchContextMenu(d_, e, [&] { Base::contextMenuEvent(e); }); }
    void dragEnterEvent(QDragEnterEvent* e) override { dispatchDrag(d_, e); }
    void dragMoveEvent(QDragMoveEvent* e) override { dispatchDrag(d_, e); }
    void dragLeaveEvent(QDragLeaveEvent* e) override { dispatchDragLeave(d_, e); }
    void dropEvent(QDropEvent* e) override { dispatchDrag(d_, e); }
    bool focusNextPrevChild(bool next) override {
        if (dispatchFocusNext(d_, next)) return true;
        return Base::focusNextPrevChild(next);
    }

private:
    View::Impl* d_;
};

// A control's or menu item's action: its own handler when it has one, otherwise the
// action message to its target (or along the responder chain). The sender stays alive
// while its handler runs, which may drop the last outside reference to it.
template <class Sender>
bool sendHandlerOrAction(Sender& sender, const std::function<void(Sender&)>& handler, const std::string& action,
                         Responder* target) {
    auto keep = sender.weak_from_this().lock();
    if (handler) {
        handler(sender);
        return true;
    }
    if (action.empty()) return false;
    return Application::sharedApplication().sendAction_to_from(action, target, &sender);
}

// The edit actions a Qt text widget (line or plain text edit) shares; the caller has
// checked that its view answers the action.
template <class Edit>
void performEditAction(Edit* e, const std::string& a) {
    if (a == "copy:") e->copy();
    else if (a == "selectAll:") e->selectAll();
    else if (a == "cut:") e->cut();
    else if (a == "paste:") e->paste();
}

// The plain widget of a custom view.
using ViewWidget = Hosted<QWidget>;

} // namespace ui
} // namespace pf
