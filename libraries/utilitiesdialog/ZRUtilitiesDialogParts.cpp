/*
 * Builds the controls of the dialogs and runs their windows modally. Buttons and windows take a
 * text ID and look it up through text(), while label and field take finished text.
 * runModalResponse blocks until a button's action calls stopWith, whose code it then returns.
 */
#include "libraries/utilitiesdialog/ZRUtilitiesDialogParts.h"

#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "sdk/core/ZRLocalize.h"

namespace zrutil {

std::string text(const std::string& id) {
    auto* loc = ZRLocalize::getLocalizeObject();
    // Without a text table the ID itself is shown, so a dialog still opens.
    return loc ? loc->getLocalizedString(id) : id;
}

std::shared_ptr<pf::TextField> label(const pf::Rect& frame, const std::string& s) {
    auto f = std::make_shared<pf::TextField>(frame);
    f->setEditable(false);
    f->setBezeled(false);
    f->setDrawsBackground(false);
    f->setStringValue(s);
    return f;
}

std::shared_ptr<pf::TextField> field(const pf::Rect& frame, const std::string& s) {
    auto f = std::make_shared<pf::TextField>(frame);
    f->setStringValue(s);
    return f;
}

std::shared_ptr<pf::Button> button(const pf::Rect& frame, const std::string& titleID, std::function<void()> action) {
    auto b = std::make_shared<pf::Button>(frame, pf::ButtonType::MomentaryPushIn);
    b->setTitle(text(titleID));
    // The button keeps the action for later presses, so whatever the action captures must live as
    // long as the button can be pressed.
    b->setHandler([action = std::move(action)](pf::Control&) { action(); });
    return b;
}

std::shared_ptr<pf::Window> dialogWindow(const std::string& identifier, const std::string& titleID, double w, double h) {
    auto window = pf::Window::windowWithContentRect(pf::Rect(0, 0, w, h), pf::TitledWindowMask);
    window->setIdentifier(identifier);
    window->setTitle(text(titleID));
    return window;
}

pf::ModalResponse runModalResponse(pf::Window& w) {
    w.center(); // laid out by now: placed over the middle of the screen
    const pf::ModalResponse code = pf::Application::sharedApplication().runModalForWindow(w);
    // The window is taken off the screen whatever the answer was.
    w.orderOut();
    return code;
}

bool runModal(pf::Window& w) { return runModalResponse(w) == 1; }

void stopWith(pf::ModalResponse code) { pf::Application::sharedApplication().stopModalWithCode(code); }

} // namespace zrutil
