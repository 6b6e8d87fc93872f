/*
 * Builds Qt key and mouse events from key names and view points and hands them to a widget with
 * QApplication::sendEvent, so the handlers have run by the time a call returns. Mouse events go
 * straight to the widget of the given view: Qt does not search for a child under the point, and a
 * view without a widget gets nothing. Points pass through window coordinates on their way to
 * widget coordinates. Keys go to whichever widget holds the focus in the window.
 */
#include "platform/testingevents/Events.h"

#include "platform/ui/View.h"
#include "platform/ui/ViewPrivate.h"
#include "platform/ui/Window.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>

#include <map>

namespace pf::testing {
namespace {

// Translates the bits one by one, so they combine: 5 (Shift and Alt) gives ShiftModifier |
// AltModifier. Other bits are dropped.
Qt::KeyboardModifiers qtModifiers(unsigned m)
{
    Qt::KeyboardModifiers q = Qt::NoModifier;
    if (m & ShiftModifier)
        q |= Qt::ShiftModifier;
    if (m & ControlModifier)
        q |= Qt::ControlModifier;
    if (m & AltModifier)
        q |= Qt::AltModifier;
    return q;
}

// The key code and the text it types.
bool qtKey(const std::string& key, unsigned modifiers, int& code, QString& text)
{
    static const std::map<std::string, int> named = {
        {"Return", Qt::Key_Return}, {"Escape", Qt::Key_Escape}, {"Delete", Qt::Key_Delete},
        {"Backspace", Qt::Key_Backspace}, {"Tab", Qt::Key_Tab}, {"Space", Qt::Key_Space},
        {"Left", Qt::Key_Left}, {"Right", Qt::Key_Right}, {"Up", Qt::Key_Up}, {"Down", Qt::Key_Down},
        {"Home", Qt::Key_Home}, {"End", Qt::Key_End}, {"PageUp", Qt::Key_PageUp}, {"PageDown", Qt::Key_PageDown},
    };
    if (auto it = named.find(key); it != named.end()) {
        code = it->second;
        // Return and Space type a character; the other named keys leave the text empty and are
        // told apart by their code.
        text = key == "Return" ? QStringLiteral("\r") : key == "Space" ? QStringLiteral(" ") : QString();
        return true;
    }
    // A lone "F" is too short for this branch and goes on as a letter. "F5" gives n = 5 and Key_F1
    // + 4; "F0" and "F13" are refused.
    if (key.size() >= 2 && key.size() <= 3 && key[0] == 'F') {
        const int n = std::atoi(key.c_str() + 1);
        if (n < 1 || n > 12)
            return false;
        code = Qt::Key_F1 + n - 1;
        return true;
    }
    const QString chars = QString::fromStdString(key);
    // Counted after decoding from UTF-8, so "é" passes with its two bytes, while an empty key or
    // an unknown name is refused.
    if (chars.size() != 1)
        return false;
    const QChar c = chars.at(0);
    // Qt's codes for Latin letters are those of the capitals: "a" and "A" both give 0x41, and the
    // text alone keeps the case. Shift turns "a" into "A" but leaves "1" as it is.
    code = c.isLetter() ? int(c.toUpper().unicode()) : int(c.unicode());
    text = (modifiers & ShiftModifier) ? chars.toUpper() : chars;
    return true;
}

QPointF widgetPointOf(pf::View& view, const pf::Point& inView)
{
    QWidget* top = pf::ui::contentWidgetOf(view.window());
    const pf::Point inWindow = view.convertPoint_toView(inView, nullptr);
    // Window points count up from the bottom edge, Qt's down from the top: in a content widget 300
    // high, y = 100 becomes 200.
    const QPointF inTop(inWindow.x, top->height() - inWindow.y);
    return pf::ui::widgetOf(&view)->mapFrom(top, inTop);
}

void press(pf::View& view, const pf::Point& inView, QEvent::Type type, Qt::MouseButton button, unsigned modifiers)
{
    QWidget* w = pf::ui::widgetOf(&view);
    if (!w)
        return;
    const QPointF at = widgetPointOf(view, inView);
    QMouseEvent down(type, at, w->mapToGlobal(at), button, button, qtModifiers(modifiers));
    QApplication::sendEvent(w, &down);
    // Qt wants the buttons still held after the event, so a release passes NoButton there and
    // names its button just before.
    QMouseEvent up(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), button, Qt::NoButton, qtModifiers(modifiers));
    QApplication::sendEvent(w, &up);
}

} // namespace

bool pressKey(pf::Window* window, const std::string& key, unsigned modifiers)
{
    int code = 0;
    QString text;
    if (!window || !qtKey(key, modifiers, code, text))
        return false;
    QWidget* top = pf::ui::contentWidgetOf(window)->window();
    QWidget* to = top;
    if (auto* view = dynamic_cast<pf::View*>(window->firstResponder()))
        if (QWidget* w = pf::ui::widgetOf(view))
            to = w;
    // The focus widget wins over the first responder's widget, but only if it is in this window;
    // focus elsewhere in the program must not draw the key away.
    if (QWidget* focus = QApplication::focusWidget(); focus && focus->window() == top)
        to = focus;
    const Qt::KeyboardModifiers mods = qtModifiers(modifiers);
    // Qt sends this before a key press so that a widget can claim the key from the shortcuts. The
    // press below follows whatever the answer.
    QKeyEvent over(QEvent::ShortcutOverride, code, mods, text);
    QApplication::sendEvent(to, &over);
    QKeyEvent down(QEvent::KeyPress, code, mods, text);
    QApplication::sendEvent(to, &down);
    QKeyEvent up(QEvent::KeyRelease, code, mods, text);
    QApplication::sendEvent(to, &up);
    return true;
}

void click(pf::View& view, const pf::Point& inView, unsigned modifiers)
{
    press(view, inView, QEvent::MouseButtonPress, Qt::LeftButton, modifiers);
}

// Press and release, then the second press the window system reports as a double click.
void doubleClick(pf::View& view, const pf::Point& inView)
{
    click(view, inView);
    press(view, inView, QEvent::MouseButtonDblClick, Qt::LeftButton, NoModifier);
}

void rightClick(pf::View& view, const pf::Point& inView)
{
    press(view, inView, QEvent::MouseButtonPress, Qt::RightButton, NoModifier);
}

void drag(pf::View& view, const pf::Point& from, const pf::Point& to, unsigned modifiers)
{
    QWidget* w = pf::ui::widgetOf(&view);
    if (!w)
        return;
    const Qt::KeyboardModifiers mods = qtModifiers(modifiers);
    const QPointF start = widgetPointOf(view, from);
    QMouseEvent down(QEvent::MouseButtonPress, start, w->mapToGlobal(start), Qt::LeftButton, Qt::LeftButton, mods);
    QApplication::sendEvent(w, &down);
    // The widget that took the press keeps the mouse until the release.
    constexpr int kSteps = 4;
    for (int i = 1; i <= kSteps; ++i) {
        // From x = 10 to x = 50 the moves land on 20, 30, 40 and 50, so the last one is already at
        // the release point.
        const pf::Point p(from.x + (to.x - from.x) * i / kSteps, from.y + (to.y - from.y) * i / kSteps);
        // Converted anew at each step, because a handler may have moved or scrolled the view since
        // the last one.
        const QPointF at = widgetPointOf(view, p);
        QMouseEvent move(QEvent::MouseMove, at, w->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, mods);
        QApplication::sendEvent(w, &move);
    }
    const QPointF end = widgetPointOf(view, to);
    QMouseEvent up(QEvent::MouseButtonRelease, end, w->mapToGlobal(end), Qt::LeftButton, Qt::NoButton, mods);
    QApplication::sendEvent(w, &up);
}

} // namespace pf::testing
