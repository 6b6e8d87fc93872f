// Application: the program's one GUI application object.
//
// It owns the main menu, knows the windows and the key window, and sends
// untargeted actions along the responder chain: the key window's first
// responder up to its window, the window's delegate, then the application's
// delegate. The Qt application behind it is made on first use (or by the main
// run loop, whose factory this layer installs).
#pragma once

#include "platform/ModalSession.h"
#include "platform/ui/ApplicationDelegate.h"
#include "platform/ui/Responder.h"

#include <memory>
#include <string>
#include <vector>

namespace pf {

class Image;
class Menu;
class Window;

class Application : public Responder {
public:
    static Application& sharedApplication();
    std::string className() const override { return "Application"; }

    std::shared_ptr<Menu> mainMenu() const { return mainMenu_; }
    void setMainMenu(std::shared_ptr<Menu> menu);
    // The window receiving keyboard events (the top modal one while a modal runs).
    Window* keyWindow() const;
    Window* mainWindow() const;
    std::vector<Window*> windows() const;

    // An untargeted action goes to the first responder that performs it; false when none did.
    bool sendAction_to_from(const std::string& action, Responder* target, Object* sender);
    // The responder that would perform the action (for validation), or null.
    Responder* targetForAction(const std::string& action) const;

    // Delegate: any responder; receives untargeted actions last.
    void setDelegate(Responder* delegate) { delegate_ = delegate; }
    Responder* delegate() const { return delegate_; }

    // Modal runs of windows; answerable by the test script.
    ModalResponse runModalForWindow(Window& window);
    void stopModal() { pf::stopModal(); }
    void stopModalWithCode(ModalResponse code) { pf::stopModalWithCode(code); }
    void abortModal() { pf::abortModal(); }

    void beep();
    // The image the main bundle names as its icon ("CFBundleIconFile" among its resources),
    // null when it names none; every top-level window carries it as its window icon.
    std::shared_ptr<Image> applicationIconImage() const;
    // Lets queued Qt events (painting, posted events) run once.
    static void processEvents();

    // Used by windows.
    void registerWindow(Window* w);
    void unregisterWindow(Window* w);

    // Life cycle (ApplicationDelegate.h). The delegate is not retained.
    void setApplicationDelegate(ApplicationDelegate* delegate) { appDelegate_ = delegate; }
    ApplicationDelegate* applicationDelegate() const { return appDelegate_; }
    // Finishes launching on the first pass of the main loop and runs until the
    // program ends; answers the exit code.
    int run();
    bool isRunning() const { return running_; }
    bool hasFinishedLaunching() const { return launched_; }
    // Asks the delegate; sender may be null. A request made while one is pending
    // (TerminateLater) or while the delegate is answering is ignored.
    void terminate(Object* sender);
    void replyToApplicationShouldTerminate(bool shouldTerminate);
    bool isTerminatePending() const { return pendingReply_; }
    // True once the program ends (after a TerminateNow).
    bool isTerminating() const { return terminating_; }
    // SIGTERM and SIGINT become terminate requests while run() runs (the
    // session's logout, a Ctrl-C in the terminal).
    void setTerminatesOnSignals(bool on) { terminatesOnSignals_ = on; }
    // Called by a window that has closed: applies the rule of the last window.
    void windowDidClose(Window* w);

private:
    Application() = default;
    std::shared_ptr<Menu> mainMenu_;
    std::vector<Window*> windows_;
    Responder* delegate_ = nullptr;
    ApplicationDelegate* appDelegate_ = nullptr;
    bool running_ = false;
    bool launched_ = false;
    bool asking_ = false;
    bool pendingReply_ = false;
    bool terminating_ = false;
    bool terminatesOnSignals_ = true;
    bool lastWindowCheckQueued_ = false;
    void finishLaunching();
    void terminateNow();
};

} // namespace pf
