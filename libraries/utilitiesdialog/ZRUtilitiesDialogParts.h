// The pieces the utilities' dialogs are built of: localised texts, labels, fields,
// push buttons, a titled dialog window and its modal run (OK answers 1).
#pragma once

#include "platform/ModalSession.h"

#include <functional>
#include <memory>
#include <string>

namespace pf {
class Button;
struct Rect;
class TextField;
class Window;
}

namespace zrutil {

std::string text(const std::string& id);
std::shared_ptr<pf::TextField> label(const pf::Rect& frame, const std::string& s);
std::shared_ptr<pf::TextField> field(const pf::Rect& frame, const std::string& s);
std::shared_ptr<pf::Button> button(const pf::Rect& frame, const std::string& titleID, std::function<void()> action);
std::shared_ptr<pf::Window> dialogWindow(const std::string& identifier, const std::string& titleID, double w, double h);
// Runs the window modally and orders it out; YES for the answer 1.
bool runModal(pf::Window& w);
pf::ModalResponse runModalResponse(pf::Window& w);
void stopWith(pf::ModalResponse code);

} // namespace zrutil
