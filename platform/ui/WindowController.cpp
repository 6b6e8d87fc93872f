/*
 * Builds a controller's window on demand from a process-wide table of builder functions.
 * windowRef() calls loadWindow() and passes the result through setWindow(), so the delegate link
 * exists before windowDidLoad() runs. The default loadWindow() needs its builder registered before
 * the first request, because a failed load is not tried again.
 */
#include "platform/ui/WindowController.h"

#include <map>
#include <mutex>

namespace pf {

namespace {
std::map<std::string, WindowController::InterfaceBuilder>& builders()
{
    static std::map<std::string, WindowController::InterfaceBuilder> table;
    return table;
}
} // namespace

WindowController::WindowController(const WindowRef& window) { setWindow(window); }

WindowController::~WindowController()
{
    // The window is shared and may outlive the controller, so pointers back to it are cleared, but
    // only where they still name this controller.
    if (window_ && window_->delegate() == this)
        window_->setDelegate(nullptr);
    if (window_ && window_->nextResponder() == this)
        window_->setNextResponder(nullptr);
}

void WindowController::registerInterfaceFile(const std::string& name, InterfaceBuilder builder)
{
    builders()[name] = std::move(builder);
}

bool WindowController::hasInterfaceFile(const std::string& name) { return builders().count(name) != 0; }

WindowRef WindowController::loadWindow()
{
    auto it = builders().find(nibName_);
    if (it == builders().end() || !it->second)
        return nullptr;
    return it->second(*this);
}

Window* WindowController::window() { return windowRef().get(); }

WindowRef WindowController::windowRef()
{
    if (window_ || loading_ || triedLoading_)
        return window_;
    // Both flags are set before the hooks run, so a builder that asks its owner for the window
    // gets null instead of recursing.
    loading_ = true;
    triedLoading_ = true;
    windowWillLoad();
    WindowRef w = loadWindow();
    loading_ = false;
    if (!w)
        return nullptr;
    setWindow(w);
    windowDidLoad();
    return window_;
}

void WindowController::setWindow(const WindowRef& window)
{
    if (window_ && window_->delegate() == this)
        window_->setDelegate(nullptr);
    window_ = window;
    if (window_ && !window_->delegate())
        window_->setDelegate(this);
}

void WindowController::showWindow(Object* /*sender*/)
{
    if (Window* w = window())
        w->makeKeyAndOrderFront();
}

void WindowController::close()
{
    if (window_)
        window_->close();
}

} // namespace pf
