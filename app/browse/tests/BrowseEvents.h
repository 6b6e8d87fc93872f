// Keys, clicks, moves and wheel notches as the window system delivers them: Qt
// events sent to the widget of a view (or to the window, which hands keys to its
// first responder), so the platform's own event path runs.
#pragma once

#include "platform/ui/View.h"
#include "platform/ui/ViewPrivate.h"
#include "platform/ui/Window.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QWidget>

namespace browsetest {

// A point of a view (its own coordinates) in its widget's coordinates.
inline QPointF widgetPointOf(pf::View& view, const pf::Point& inView) {
    QWidget* top = pf::ui::contentWidgetOf(view.window());
    const pf::Point inWindow = view.convertPoint_toView(inView, nullptr);
    const QPointF inTop(inWindow.x, top->height() - inWindow.y);
    return pf::ui::widgetOf(&view)->mapFrom(top, inTop);
}

// A key pressed while the window has the focus: the window system hands it to the
// focused widget, the one of the window's first responder (the window itself when
// none has the focus).
inline void pressKey(pf::Window* window, int qtKey, Qt::KeyboardModifiers mods = Qt::NoModifier,
                     const QString& text = QString()) {
    QWidget* top = pf::ui::contentWidgetOf(window)->window();
    QWidget* to = top;
    if (auto* view = dynamic_cast<pf::View*>(window->firstResponder()))
        if (QWidget* w = pf::ui::widgetOf(view)) to = w;
    if (QWidget* focus = QApplication::focusWidget(); focus && focus->window() == top) to = focus;
    QKeyEvent press(QEvent::KeyPress, qtKey, mods, text);
    QApplication::sendEvent(to, &press);
    QKeyEvent release(QEvent::KeyRelease, qtKey, mods, text);
    QApplication::sendEvent(to, &release);
}

inline void click(pf::View& view, const pf::Point& inView, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QWidget* w = pf::ui::widgetOf(&view);
    const QPointF at = widgetPointOf(view, inView);
    QMouseEvent press(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, mods);
    QApplication::sendEvent(w, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), Qt::LeftButton, Qt::NoButton, mods);
    QApplication::sendEvent(w, &release);
}

// Press, release, then the second press the window system reports as a double click.
inline void doubleClick(pf::View& view, const pf::Point& inView) {
    click(view, inView);
    QWidget* w = pf::ui::widgetOf(&view);
    const QPointF at = widgetPointOf(view, inView);
    QMouseEvent twice(QEvent::MouseButtonDblClick, at, w->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &twice);
    QMouseEvent release(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &release);
}

inline void moveMouse(pf::View& view, const pf::Point& inView) {
    QWidget* w = pf::ui::widgetOf(&view);
    const QPointF at = widgetPointOf(view, inView);
    QMouseEvent move(QEvent::MouseMove, at, w->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &move);
}

// Notches of a mouse wheel (positive: away from the user, up).
inline void wheel(pf::View& view, const pf::Point& inView, double notches, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QWidget* w = pf::ui::widgetOf(&view);
    const QPointF at = widgetPointOf(view, inView);
    QWheelEvent e(at, w->mapToGlobal(at), QPoint(), QPoint(0, int(notches * 120)), Qt::NoButton, mods,
                  Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &e);
}

} // namespace browsetest
