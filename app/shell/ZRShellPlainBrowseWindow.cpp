// Until the browse window controller is part of the program, the window is a
// plain main window under the product name that keeps its frame and closes like it.
#include "app/shell/ZRShellPlainBrowseWindow.h"

#include "app/shell/TevDataAvailableInLibWindowController.h"
#include "app/shell/ZRAppController.h"

#include "platform/ui/Window.h"
#include "sdk/catalogue/TevDatabase.h"
#include "sdk/core/ZRLocalize.h"

namespace {

// The object is its own window's delegate, so the closing of the window arrives in
// windowWillClose, which stores the frame and tells the application controller.
class PlainBrowseWindow : public ZRShellBrowseWindow, public pf::WindowDelegate {
public:
    PlainBrowseWindow(ZRAppController& controller, const pf::Rect& frame) : controller_(controller)
    {
        pf::Rect f = frame;
        // A frame under 400 wide or 300 high is replaced whole, position included: 399 by 800
        // falls back to the default, 400 by 300 is kept. This also catches an empty frame.
        if (f.width() < 400 || f.height() < 300)
            f = pf::Rect(100, 100, 1024, 700);
        window_ = std::make_shared<pf::Window>(f, pf::TitledWindowMask | pf::ClosableWindowMask |
                                                      pf::MiniaturizableWindowMask | pf::ResizableWindowMask);
        window_->setIdentifier("ZRBrowsWindow");
        window_->setTitle(ZRLocalize::getLocalizeObject()->getLocalizedString("IDGZ_KV2_TEVARNE_ATREL"));
        window_->setFrame(f);
        window_->setDelegate(this);
        window_->setShowsMainMenu(true);
    }
    ~PlainBrowseWindow() override
    {
        // The window is shared and may outlive this object; clearing the delegate keeps it from
        // calling a destroyed one.
        if (window_)
            window_->setDelegate(nullptr);
    }
    pf::Window* window() override { return window_.get(); }
    void showWindow() override { window_->makeKeyAndOrderFront(); }
    void showDataAvailableInLibrary() override
    {
        // There is no source list to ask here, so the tab comes from the user defaults.
        const long tab = controller_.userDefaults().integerForKey("TevUDManagementType");
        TevDataAvailableInLibWindowController::showOnceIfNeeded(controller_.userDefaults(), int(tab),
                                                                TevDatabase::hasEntry());
    }
    void windowWillClose(pf::Window& w) override
    {
        // The frame is stored as a string before the controller hears of the closing, while the
        // window is certainly still there to be measured.
        controller_.userDefaults().setObject_forKey(pf::Value(pf::stringFromRect(w.frame())),
                                                    "zrUDBrowsWindowFrameIntel64Key");
        controller_.browsWindowDidClose(true);
    }

private:
    ZRAppController& controller_;
    std::shared_ptr<pf::Window> window_;
};

} // namespace

// ZRShellBrowseWindow.cpp defines a function of the same signature, so a program can link just one
// of the two files.
std::shared_ptr<ZRShellBrowseWindow> ZRShellMakeBrowseWindow(ZRAppController& controller, const pf::Rect& frame)
{
    return std::make_shared<PlainBrowseWindow>(controller, frame);
}
