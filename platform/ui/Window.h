// Window: a top-level window or panel with a content view.
//
// The frame is in screen coordinates with the origin at the bottom left of the
// main screen; the content view fills the window below its title bar. Child
// windows keep their offset to the parent when it moves and order with it.
// A frame autosave name stores the frame under "NSWindow Frame <name>" in the
// user defaults and restores it. The delegate (not retained) is asked before
// closing and resizing and told of both. A window is a ModalWindow, so modal
// runs of it go through the run loop's modal machinery and the test script.
#pragma once

#include "platform/Geometry.h"
#include "platform/ModalWindow.h"
#include "platform/ui/Responder.h"
#include "platform/ui/Screen.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pf {

class View;
class Window;
class Image;
struct Color;
using ViewRef = std::shared_ptr<View>;
using WindowRef = std::shared_ptr<Window>;

enum WindowStyleMask : unsigned {
    BorderlessWindowMask = 0,
    TitledWindowMask = 1,
    ClosableWindowMask = 2,
    MiniaturizableWindowMask = 4,
    ResizableWindowMask = 8,
    UtilityWindowMask = 16,   // panels
    FullSizeContentViewMask = 1u << 15,
};

enum WindowLevel : int {
    NormalWindowLevel = 0,
    FloatingWindowLevel = 3,
    ModalPanelWindowLevel = 8,
    PopUpMenuWindowLevel = 101,
    ScreenSaverWindowLevel = 1000,
};

class WindowDelegate {
public:
    virtual ~WindowDelegate() = default;
    // std::nullopt: the delegate does not answer.
    virtual std::optional<bool> windowShouldClose(Window&) { return std::nullopt; }
    virtual void windowWillClose(Window&) {}
    virtual std::optional<Size> windowWillResize_toSize(Window&, const Size&) { return std::nullopt; }
    virtual void windowDidResize(Window&) {}
    virtual void windowDidMove(Window&) {}
    virtual void windowDidBecomeKey(Window&) {}
    virtual void windowDidResignKey(Window&) {}
    virtual void windowDidEnterFullScreen(Window&) {}
    virtual void windowDidExitFullScreen(Window&) {}
};

class Window : public Responder, public ModalWindow {
public:
    Window(const Rect& contentRect, unsigned styleMask);
    ~Window() override;
    static WindowRef windowWithContentRect(const Rect& contentRect, unsigned styleMask);
    std::string className() const override { return "Window"; }

    // ModalWindow
    std::string windowIdentifier() const override;
    void makeKeyAndShow() override { makeKeyAndOrderFront(); }
    void orderOut() override;
    bool isVisible() const override;

    // The name a test script knows the window by (defaults to the title).
    void setIdentifier(const std::string& id) { identifier_ = id; }
    std::string identifier() const { return identifier_; }

    unsigned styleMask() const { return styleMask_; }
    std::string title() const;
    void setTitle(const std::string& title);

    Rect frame() const;
    void setFrame_display(const Rect& frame, bool display);
    void setFrame(const Rect& frame) { setFrame_display(frame, true); }
    void setFrameOrigin(const Point& p);
    void setFrameTopLeftPoint(const Point& p);
    Rect contentRectForFrameRect(const Rect& frame) const;
    Rect frameRectForContentRect(const Rect& content) const;
    void setContentSize(const Size& size);
    void setMinSize(const Size& s);
    void setMaxSize(const Size& s);
    Size minSize() const { return minSize_; }
    Size maxSize() const { return maxSize_; }
    void center();
    void setResizable(bool on);

    // The application's main menu as a menu bar at the top of the window (the
    // content keeps its size; the frame grows by the bar). Menus validate as they open.
    void setShowsMainMenu(bool on);
    bool showsMainMenu() const;
    void rebuildMainMenu();

    // Frames kept in the user defaults by name.
    bool setFrameAutosaveName(const std::string& name);
    std::string frameAutosaveName() const { return autosaveName_; }
    void saveFrameUsingName(const std::string& name) const;
    bool setFrameUsingName(const std::string& name);
    static std::string frameDefaultsKey(const std::string& name) { return "NSWindow Frame " + name; }

    const ViewRef& contentView() const { return contentView_; }
    void setContentView(const ViewRef& view);

    void makeKeyAndOrderFront();
    void orderFront();
    void orderBack();
    bool isKeyWindow() const;
    bool isMainWindow() const { return isKeyWindow(); }
    bool isMiniaturized() const;
    void miniaturize();
    void deminiaturize();
    // Asks the delegate; closes when it agrees.
    void performClose();
    // Closes without asking; the delegate is told windowWillClose.
    void close();
    bool isReleasedWhenClosed() const { return false; }

    int level() const { return level_; }
    void setLevel(int level);
    bool isFullScreen() const;
    void toggleFullScreen();
    void setAlphaValue(double a);
    void setOpaque(bool on);
    void setBackgroundColor(const Color& c);
    void setHasShadow(bool) {}
    void setIgnoresMouseEvents(bool on);
    void setAcceptsMouseMovedEvents(bool on);
    void setMovableByWindowBackground(bool on) { movableByBackground_ = on; }
    bool hidesOnDeactivate() const { return hidesOnDeactivate_; }
    void setHidesOnDeactivate(bool on) { hidesOnDeactivate_ = on; }
    double backingScaleFactor() const;
    // The screen that holds most of the window, std::nullopt when it lies on none,
    // and that screen's index among the screens (-1 for none).
    std::optional<Screen> screen() const;
    long screenIndex() const;

    // NO where the windowing system places windows itself (Wayland): a frame's origin is then not kept.
    static bool canPlaceWindows();
    // Child windows move with this window and stay above it.
    void addChildWindow(Window* child);
    void removeChildWindow(Window* child);
    Window* parentWindow() const { return parent_; }
    const std::vector<Window*>& childWindows() const { return children_; }

    // Keyboard focus.
    Responder* firstResponder() const { return firstResponder_; }
    bool makeFirstResponder(Responder* r);
    View* initialFirstResponder() const { return initialFirstResponder_; }
    void setInitialFirstResponder(View* v) { initialFirstResponder_ = v; }
    void selectNextKeyView();
    void selectPreviousKeyView();
    // Default button: Return presses it.
    void setDefaultButtonCell(View* button) { defaultButton_ = button; }

    WindowDelegate* delegate() const { return delegate_; }
    void setDelegate(WindowDelegate* d) { delegate_ = d; }

    // The window's screen coordinates to window base coordinates and back.
    Point convertScreenToBase(const Point& p) const;
    Point convertBaseToScreen(const Point& p) const;
    Point mouseLocationOutsideOfEventStream() const;
    // Key equivalents of the main menu and the window reach the menu system first.
    void keyDown(Event& e) override;

    // Used by views.
    void viewWillDisappear(View* v);
    void frameChangedByUser();
    struct Impl;
    Impl* impl() const { return d_.get(); }

private:
    friend struct Impl;
    void applyFrameToWidget();
    void layoutContentView(const Size& oldSize);

    std::unique_ptr<Impl> d_;
    unsigned styleMask_;
    Rect frame_;
    Size minSize_, maxSize_{1e7, 1e7};
    ViewRef contentView_;
    std::string identifier_;
    std::string autosaveName_;
    WindowDelegate* delegate_ = nullptr;
    Responder* firstResponder_ = nullptr;
    View* initialFirstResponder_ = nullptr;
    View* defaultButton_ = nullptr;
    Window* parent_ = nullptr;
    std::vector<Window*> children_;
    int level_ = NormalWindowLevel;
    bool movableByBackground_ = false;
    bool hidesOnDeactivate_ = false;
    bool settingFrame_ = false;
};

// A panel: a utility window that floats above documents when asked.
class Panel : public Window {
public:
    Panel(const Rect& contentRect, unsigned styleMask) : Window(contentRect, styleMask | UtilityWindowMask) {}
    std::string className() const override { return "Panel"; }
    void setFloatingPanel(bool on) { setLevel(on ? FloatingWindowLevel : NormalWindowLevel); }
    bool isFloatingPanel() const { return level() == FloatingWindowLevel; }
    void setBecomesKeyOnlyIfNeeded(bool on) { becomesKeyOnlyIfNeeded_ = on; }
    bool becomesKeyOnlyIfNeeded() const { return becomesKeyOnlyIfNeeded_; }

private:
    bool becomesKeyOnlyIfNeeded_ = false;
};

} // namespace pf
