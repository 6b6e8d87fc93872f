// ZRLightBoxFullScreenWindow: the light box's visible panes on a whole screen, in
// the window manager's full-screen state, without a frame. Each cell shows a copy of
// its pane's view (the picture turned by the pane's angle, the same magnification,
// view mode, multi-aspect frame and centre) in the pane's place of the grid. A key
// or mouse release, Escape, the loss of the focus and the window manager's close
// end the showing; the pane that had the focus has it again.
#pragma once

#include "platform/ui/View.h"
#include "platform/ui/Window.h"

#include <array>
#include <memory>
#include <optional>
#include <vector>

class ZRLightBoxContainerView;
class ZRLightBoxDividedView;
class ZRLightBoxImageView;

// What the container hands over: one entry per pane in number order.
struct ZRLightBoxFullScreenPane {
    ZRLightBoxDividedView* dividedView = nullptr;
    ZRLightBoxImageView* imageView = nullptr;
    int imageRotate = 0;
    int imageViewMode = 0;
    double imageViewMagnification = 1;
    int multiAspectViewMode = 0;
    pf::Rect multiAspectTrimmingRect;
    pf::Size originalImageSize;
    // The part of the picture the pane shows, in pixels of the turned picture.
    pf::Rect documentVisibleRect;
};

struct ZRLightBoxFullScreenRecord {
    int divideMode = 0;
    ZRLightBoxDividedView* focussedView = nullptr;
    std::vector<ZRLightBoxFullScreenPane> dividedViewsAndAttributes;
};

// The background of the cells.
class ZRLightBoxFullScreenView : public pf::View {
public:
    using pf::View::View;
    std::string className() const override { return "ZRLightBoxFullScreenView"; }
    void draw(const pf::Rect& dirty) override;
};

class ZRLightBoxFullScreenWindow : public pf::Window, public pf::WindowDelegate {
public:
    explicit ZRLightBoxFullScreenWindow(const pf::Rect& contentRect);
    ~ZRLightBoxFullScreenWindow() override;
    std::string className() const override { return "ZRLightBoxFullScreenWindow"; }

    void setContainerView(ZRLightBoxContainerView* c) { container_ = c; }
    // Starts a showing: the first rows x columns panes fill the cells.
    void setDividedViewsAntAttributes(const ZRLightBoxFullScreenRecord& record);
    bool isShowing() const { return record_.has_value(); }
    const std::optional<ZRLightBoxFullScreenRecord>& dividedViewsAntAttributes() const { return record_; }
    // Lays the cells out in the background view's bounds.
    void relocateViews();
    const std::array<std::shared_ptr<ZRLightBoxImageView>, 4>& cells() const { return cells_; }
    const std::shared_ptr<ZRLightBoxFullScreenView>& baseView() const { return base_; }

    // Ends the showing (and takes the window off the screen).
    void orderOut() override;
    // Ends the showing; with restoreFocus the pane that had the focus takes the keys again.
    void endShowing(bool restoreFocus);
    void keyDown(pf::Event& e) override;
    void keyUp(pf::Event& e) override;
    void mouseUp(pf::Event& e) override;
    void rightMouseUp(pf::Event& e) override { mouseUp(e); }
    void mouseDragged(pf::Event&) override {}

    // WindowDelegate: a resize lays out again; focus loss and the close box end the showing.
    void windowDidResize(pf::Window&) override { relocateViews(); }
    void windowDidResignKey(pf::Window&) override;
    std::optional<bool> windowShouldClose(pf::Window&) override;
    void windowWillClose(pf::Window&) override { endShowing(true); }

private:
    ZRLightBoxContainerView* container_ = nullptr;
    std::shared_ptr<ZRLightBoxFullScreenView> base_;
    std::array<std::shared_ptr<ZRLightBoxImageView>, 4> cells_;
    std::optional<ZRLightBoxFullScreenRecord> record_;
    bool ending_ = false;
};
