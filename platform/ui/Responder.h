// Responder: an object in the chain that events and untargeted actions travel.
//
// Views, windows and controllers derive from it. An event handler that does not
// handle its event passes it to nextResponder(); an action names the command
// ("saveFileAs:") so that menu validation can compare it, and a responder that
// performs it answers true from performAction. validateMenuItem answers
// std::nullopt when the responder does not validate items (the item stays enabled).
#pragma once

#include "platform/Object.h"
#include "platform/ui/Event.h"

#include <optional>
#include <string>

namespace pf {

class MenuItem;

class Responder : public Object {
public:
    std::string className() const override { return "Responder"; }

    Responder* nextResponder() const { return nextResponder_; }
    void setNextResponder(Responder* r) { nextResponder_ = r; }

    virtual bool acceptsFirstResponder() const { return false; }
    virtual bool becomeFirstResponder() { return true; }
    virtual bool resignFirstResponder() { return true; }

    virtual void mouseDown(Event& e) { if (nextResponder_) nextResponder_->mouseDown(e); }
    virtual void mouseUp(Event& e) { if (nextResponder_) nextResponder_->mouseUp(e); }
    virtual void mouseDragged(Event& e) { if (nextResponder_) nextResponder_->mouseDragged(e); }
    virtual void mouseMoved(Event& e) { if (nextResponder_) nextResponder_->mouseMoved(e); }
    virtual void rightMouseDown(Event& e) { if (nextResponder_) nextResponder_->rightMouseDown(e); }
    virtual void rightMouseUp(Event& e) { if (nextResponder_) nextResponder_->rightMouseUp(e); }
    virtual void otherMouseDown(Event& e) { if (nextResponder_) nextResponder_->otherMouseDown(e); }
    virtual void otherMouseUp(Event& e) { if (nextResponder_) nextResponder_->otherMouseUp(e); }
    virtual void scrollWheel(Event& e) { if (nextResponder_) nextResponder_->scrollWheel(e); }
    virtual void keyDown(Event& e) { if (nextResponder_) nextResponder_->keyDown(e); }
    virtual void keyUp(Event& e) { if (nextResponder_) nextResponder_->keyUp(e); }
    virtual void flagsChanged(Event& e) { if (nextResponder_) nextResponder_->flagsChanged(e); }
    virtual void mouseEntered(Event&) {}
    virtual void mouseExited(Event&) {}

    // Untargeted actions: true when this responder handled the action.
    virtual bool performAction(const std::string& /*action*/, Object* /*sender*/) { return false; }
    virtual bool respondsToAction(const std::string& /*action*/) const { return false; }
    virtual std::optional<bool> validateMenuItem(MenuItem& /*item*/) { return std::nullopt; }

private:
    Responder* nextResponder_ = nullptr;
};

} // namespace pf
