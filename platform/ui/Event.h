// Event: one mouse, key or scroll event as views receive it.
//
// Modifier flags and key codes are the platform's values, so handlers compare
// them with the numbers they know: Shift 0x20000, Control 0x40000, Option
// 0x80000, Command 0x100000; key codes 53 Escape, 36 Return, 51 Delete,
// 123..126 left/right/down/up. The keyboard of this desktop maps onto them in one
// table (Event_qt.cpp): Ctrl is Command (menu shortcuts, Ctrl-click toggles a
// selection), Alt is Option, the Super key is Control; in a drag Ctrl is Option,
// so a Ctrl-drag copies as in the desktop's file managers.
#pragma once

#include "platform/Geometry.h"

#include <cstdint>
#include <string>

namespace pf {

class Window;

enum ModifierFlags : std::uint64_t {
    AlphaShiftKeyMask = 1u << 16,
    ShiftKeyMask = 1u << 17,
    ControlKeyMask = 1u << 18,
    AlternateKeyMask = 1u << 19, // Option
    CommandKeyMask = 1u << 20,
    NumericPadKeyMask = 1u << 21,
    FunctionKeyMask = 1u << 23,
    DeviceIndependentModifierFlagsMask = 0xffff0000u,
};

// Virtual key codes the handlers test.
namespace KeyCode {
constexpr int A = 0, S = 1, D = 2, F = 3, H = 4, G = 5, Z = 6, X = 7, C = 8, V = 9, B = 11, Q = 12,
              W = 13, E = 14, R = 15, Y = 16, T = 17, O = 31, U = 32, I = 34, P = 35, L = 37, J = 38,
              K = 40, N = 45, M = 46;
constexpr int Return = 36, Tab = 48, Space = 49, Delete = 51, Escape = 53, Enter = 76,
              ForwardDelete = 117, Home = 115, End = 119, PageUp = 116, PageDown = 121,
              LeftArrow = 123, RightArrow = 124, DownArrow = 125, UpArrow = 126;
constexpr int Unknown = 0xffff;
}

struct Event {
    enum class Type {
        LeftMouseDown, LeftMouseUp, RightMouseDown, RightMouseUp, OtherMouseDown, OtherMouseUp,
        MouseMoved, LeftMouseDragged, RightMouseDragged, OtherMouseDragged,
        MouseEntered, MouseExited, KeyDown, KeyUp, FlagsChanged, ScrollWheel,
    };

    Type type = Type::LeftMouseDown;
    Point locationInWindow;      // window base coordinates, origin bottom left
    std::uint64_t modifierFlags = 0;
    double timestamp = 0;        // seconds since the reference date
    int clickCount = 0;
    int buttonNumber = 0;        // 0 left, 1 right, 2 middle
    int keyCode = KeyCode::Unknown;
    std::string characters;      // UTF-8 text of a key event
    std::string charactersIgnoringModifiers;
    bool isARepeat = false;
    double deltaX = 0, deltaY = 0; // scroll wheel: lines, positive up/left
    Window* window = nullptr;

    // A mouse event made by code (a context menu shown at a point, a test).
    static Event mouseEvent(Type type, Point locationInWindow, std::uint64_t modifierFlags = 0,
                            Window* window = nullptr, int clickCount = 1);
    static Event keyEvent(Type type, int keyCode, std::string characters,
                          std::uint64_t modifierFlags = 0, Window* window = nullptr);

    // The modifier flags held on the keyboard right now.
    static std::uint64_t currentModifierFlags();
};

} // namespace pf
