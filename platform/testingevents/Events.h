// Keys and clicks as the window system delivers them, for tests: events go to the
// toolkit widget of a view (keys to the window's focused widget after the shortcut
// check), so the platform's own event path, key equivalents included, runs.
#pragma once

#include "platform/Geometry.h"

#include <string>

namespace pf {
class View;
class Window;
} // namespace pf

namespace pf::testing {

enum EventModifier : unsigned { NoModifier = 0, ShiftModifier = 1, ControlModifier = 2, AltModifier = 4 };

// A key: one printable character ("a", "+") or a name: "Return", "Escape", "Delete",
// "Backspace", "Tab", "Space", "Left", "Right", "Up", "Down", "Home", "End",
// "PageUp", "PageDown", "F1" to "F12". Answers false for a name it does not know.
bool pressKey(pf::Window* window, const std::string& key, unsigned modifiers = NoModifier);

// Mouse presses at a point of the view (its own coordinates).
void click(pf::View& view, const pf::Point& inView, unsigned modifiers = NoModifier);
void doubleClick(pf::View& view, const pf::Point& inView);
void rightClick(pf::View& view, const pf::Point& inView);
// A left-button press at one point of the view, moves in steps to another, the release there.
void drag(pf::View& view, const pf::Point& from, const pf::Point& to, unsigned modifiers = NoModifier);

} // namespace pf::testing
