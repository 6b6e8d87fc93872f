// WindowController: owns one window made from an interface file.
//
// An interface file is a builder registered under its name: a function that
// makes the window (and the controller's outlets) in code. window() loads it on
// first use: windowWillLoad, the builder (or a subclass's loadWindow), then
// windowDidLoad. A name nobody registered, or a builder that answers null,
// leaves the controller without a window (window() answers null). close()
// closes the window without asking; showWindow orders it front and makes it key.
// The controller is its window's delegate unless the window has one already.
#pragma once

#include "platform/ui/Responder.h"
#include "platform/ui/Window.h"

#include <functional>
#include <memory>
#include <string>

namespace pf {

class WindowController;
using WindowControllerRef = std::shared_ptr<WindowController>;

class WindowController : public Responder, public WindowDelegate {
public:
    using InterfaceBuilder = std::function<WindowRef(WindowController& owner)>;

    WindowController() = default;
    explicit WindowController(std::string windowNibName) : nibName_(std::move(windowNibName)) {}
    explicit WindowController(const WindowRef& window);
    ~WindowController() override;
    std::string className() const override { return "WindowController"; }

    // Interface files by name, for every controller of the process.
    static void registerInterfaceFile(const std::string& name, InterfaceBuilder builder);
    static bool hasInterfaceFile(const std::string& name);

    const std::string& windowNibName() const { return nibName_; }
    void setWindowNibName(const std::string& name) { nibName_ = name; }

    // Loads the window when needed; null when it cannot be made.
    Window* window();
    WindowRef windowRef();
    bool isWindowLoaded() const { return window_ != nullptr; }
    void setWindow(const WindowRef& window);

    void showWindow(Object* sender);
    void close();

    // Hooks around loading.
    virtual void windowWillLoad() {}
    virtual void windowDidLoad() {}

protected:
    // Makes the window; the default runs the builder registered under the name.
    virtual WindowRef loadWindow();

private:
    std::string nibName_;
    WindowRef window_;
    bool loading_ = false;
    bool triedLoading_ = false;
};

} // namespace pf
