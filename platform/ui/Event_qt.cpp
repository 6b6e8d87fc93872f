// Qt input events to the platform's events: the one table of modifier flags and key codes.
#include "platform/ui/Event.h"
#include "platform/ui/ViewPrivate.h"
#include "platform/ui/Window.h"

#include <QGuiApplication>

#include <array>
#include <chrono>

namespace pf {

namespace {

double nowSinceReferenceDate() {
    using namespace std::chrono;
    double unix = duration<double>(system_clock::now().time_since_epoch()).count();
    // The offset is where the reference date lies on the Unix clock: Unix time 978307260 becomes
    // 60. This is wall-clock time, so a change of the system time shows in the timestamps.
    return unix - 978307200.0;
}

// One pair of matching flags. The table is read both ways, by modifierFlagsFromQt and
// qtModifiersFromFlags, so a new row serves both.
struct ModifierRow {
    Qt::KeyboardModifier qt;
    std::uint64_t flag;
};
// Ctrl is the desktop's primary modifier: it stands for Command (menu shortcuts,
// Ctrl-click adds to or removes from a selection). Alt stands for Option, the Super
// key for Control. Drags read Ctrl as Option, the copy modifier (dragModifierFlagsFromQt).
constexpr ModifierRow kModifiers[] = {
    {Qt::ShiftModifier, ShiftKeyMask},
    {Qt::ControlModifier, CommandKeyMask},
    {Qt::AltModifier, AlternateKeyMask},
    {Qt::MetaModifier, ControlKeyMask},
    {Qt::KeypadModifier, NumericPadKeyMask},
};

struct KeyRow {
    int qt;
    int code;
};
// Searched from the top in both directions, so of two rows with the same key or code the first
// wins. Backspace gives 51, the code named Delete, while Qt's Delete key gives 117, ForwardDelete.
// Return (36) and Enter (76) stay apart.
constexpr KeyRow kKeys[] = {
    {Qt::Key_A, 0}, {Qt::Key_S, 1}, {Qt::Key_D, 2}, {Qt::Key_F, 3}, {Qt::Key_H, 4}, {Qt::Key_G, 5},
    {Qt::Key_Z, 6}, {Qt::Key_X, 7}, {Qt::Key_C, 8}, {Qt::Key_V, 9}, {Qt::Key_B, 11}, {Qt::Key_Q, 12},
    {Qt::Key_W, 13}, {Qt::Key_E, 14}, {Qt::Key_R, 15}, {Qt::Key_Y, 16}, {Qt::Key_T, 17},
    {Qt::Key_1, 18}, {Qt::Key_2, 19}, {Qt::Key_3, 20}, {Qt::Key_4, 21}, {Qt::Key_6, 22},
    {Qt::Key_5, 23}, {Qt::Key_Equal, 24}, {Qt::Key_9, 25}, {Qt::Key_7, 26}, {Qt::Key_Minus, 27},
    {Qt::Key_8, 28}, {Qt::Key_0, 29}, {Qt::Key_BracketRight, 30}, {Qt::Key_O, 31}, {Qt::Key_U, 32},
    {Qt::Key_BracketLeft, 33}, {Qt::Key_I, 34}, {Qt::Key_P, 35}, {Qt::Key_Return, 36},
    {Qt::Key_L, 37}, {Qt::Key_J, 38}, {Qt::Key_Apostrophe, 39}, {Qt::Key_K, 40},
    {Qt::Key_Semicolon, 41}, {Qt::Key_Backslash, 42}, {Qt::Key_Comma, 43}, {Qt::Key_Slash, 44},
    {Qt::Key_N, 45}, {Qt::Key_M, 46}, {Qt::Key_Period, 47}, {Qt::Key_Tab, 48}, {Qt::Key_Space, 49},
    {Qt::Key_Backspace, 51}, {Qt::Key_Escape, 53}, {Qt::Key_Enter, 76}, {Qt::Key_F5, 96},
    {Qt::Key_F3, 99}, {Qt::Key_F1, 122}, {Qt::Key_F2, 120}, {Qt::Key_F4, 118},
    {Qt::Key_Home, 115}, {Qt::Key_PageUp, 116}, {Qt::Key_Delete, 117}, {Qt::Key_End, 119},
    {Qt::Key_PageDown, 121}, {Qt::Key_Left, 123}, {Qt::Key_Right, 124}, {Qt::Key_Down, 125},
    {Qt::Key_Up, 126},
};

// Turns a point in the view's widget into window coordinates. Without a view, a widget or window
// content the local point is returned as it is, with y not turned over.
Point windowLocation(View* view, const QPointF& local) {
    if (!view) return Point{local.x(), local.y()};
    QWidget* w = ui::widgetOf(view);
    Window* win = view->window();
    QWidget* top = win ? ui::contentWidgetOf(win) : nullptr;
    if (!w || !top) return Point{local.x(), local.y()};
    QPointF p = w->mapTo(top, local);
    // Qt counts y downwards, the window upwards: y 30 in content 400 high becomes 370.
    return Point{p.x(), top->height() - p.y()};
}

} // namespace

Event Event::mouseEvent(Type type, Point loc, std::uint64_t flags, Window* window, int clicks) {
    Event e;
    e.type = type;
    e.locationInWindow = loc;
    e.modifierFlags = flags;
    e.window = window;
    e.clickCount = clicks;
    e.timestamp = nowSinceReferenceDate();
    e.buttonNumber = (type == Type::RightMouseDown || type == Type::RightMouseUp || type == Type::RightMouseDragged) ? 1 : 0;
    return e;
}

Event Event::keyEvent(Type type, int keyCode, std::string characters, std::uint64_t flags, Window* window) {
    Event e;
    e.type = type;
    e.keyCode = keyCode;
    // Copied before the next line moves from characters, which may leave it empty.
    e.charactersIgnoringModifiers = characters;
    e.characters = std::move(characters);
    e.modifierFlags = flags;
    e.window = window;
    e.timestamp = nowSinceReferenceDate();
    return e;
}

std::uint64_t Event::currentModifierFlags() {
    return ui::modifierFlagsFromQt(QGuiApplication::queryKeyboardModifiers());
}

namespace ui {

std::uint64_t modifierFlagsFromQt(Qt::KeyboardModifiers m) {
    std::uint64_t f = 0;
    for (const auto& row : kModifiers)
        if (m & row.qt) f |= row.flag;
    return f;
}

std::uint64_t dragModifierFlagsFromQt(Qt::KeyboardModifiers m) {
    std::uint64_t flags = modifierFlagsFromQt(m);
    // Command is cleared as well as Option set, since modifierFlagsFromQt has already turned Ctrl
    // into Command. Ctrl+Shift gives 0xA0000 (Shift and Option) here, but 0x120000 (Shift and
    // Command) there.
    if (m & Qt::ControlModifier) flags = (flags & ~std::uint64_t(CommandKeyMask)) | AlternateKeyMask;
    return flags;
}

// Flags without a row, such as AlphaShiftKeyMask and FunctionKeyMask, are dropped, so a round trip
// through Qt loses them.
Qt::KeyboardModifiers qtModifiersFromFlags(std::uint64_t flags) {
    Qt::KeyboardModifiers m;
    for (const auto& row : kModifiers)
        if (flags & row.flag) m |= row.qt;
    return m;
}

int keyCodeFromQt(int qtKey, Qt::KeyboardModifiers) {
    for (const auto& row : kKeys)
        if (row.qt == qtKey) return row.code;
    return KeyCode::Unknown;
}

// The reverse of keyCodeFromQt; 0 stands for a code without a row.
int qtKeyFromKeyCode(int code) {
    for (const auto& row : kKeys)
        if (row.code == code) return row.qt;
    return 0;
}

Event eventFromMouse(View* view, QMouseEvent* e, Event::Type type) {
    Event ev;
    ev.type = type;
    ev.locationInWindow = windowLocation(view, e->position());
    ev.modifierFlags = modifierFlagsFromQt(e->modifiers());
    ev.timestamp = nowSinceReferenceDate();
    // Qt reports the second press of a double click as an event type of its own. Other events
    // count as 1, so the count does not go past 2.
    ev.clickCount = e->type() == QEvent::MouseButtonDblClick ? 2 : 1;
    ev.buttonNumber = e->button() == Qt::RightButton ? 1 : e->button() == Qt::MiddleButton ? 2 : 0;
    ev.window = view ? view->window() : nullptr;
    return ev;
}

Event eventFromKey(View* view, QKeyEvent* e, Event::Type type) {
    Event ev;
    ev.type = type;
    ev.keyCode = keyCodeFromQt(e->key(), e->modifiers());
    ev.characters = e->text().toStdString();
    // With Ctrl held, text() can be a control character, so for printable ASCII the text is
    // rebuilt from the key, whose letters Qt numbers as capitals. Ctrl+C gives "c", and "C" if
    // Shift is held too. Other keys start from text().
    QString plain = e->key() >= 0x20 && e->key() < 0x7f ? QString(QChar(e->key())).toLower() : e->text();
    if (e->modifiers() & Qt::ShiftModifier) plain = plain.toUpper();
    ev.charactersIgnoringModifiers = plain.toStdString();
    ev.modifierFlags = modifierFlagsFromQt(e->modifiers());
    ev.isARepeat = e->isAutoRepeat();
    ev.timestamp = nowSinceReferenceDate();
    ev.window = view ? view->window() : nullptr;
    return ev;
}

Event eventFromWheel(View* view, QWheelEvent* e) {
    Event ev;
    ev.type = Event::Type::ScrollWheel;
    ev.locationInWindow = windowLocation(view, e->position());
    ev.modifierFlags = modifierFlagsFromQt(e->modifiers());
    QPoint px = e->pixelDelta();
    // pixelDelta() is null when the device reports only wheel steps. Ten pixels count as one line,
    // so 30 pixels give 3; otherwise an angle delta of 120, one notch of a common wheel, gives 1.
    if (!px.isNull()) {
        ev.deltaX = px.x() / 10.0;
        ev.deltaY = px.y() / 10.0;
    } else {
        ev.deltaX = e->angleDelta().x() / 120.0;
        ev.deltaY = e->angleDelta().y() / 120.0;
    }
    ev.timestamp = nowSinceReferenceDate();
    ev.window = view ? view->window() : nullptr;
    return ev;
}

} // namespace ui
} // namespace pf
