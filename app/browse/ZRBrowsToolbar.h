// ZRBrowsToolbar: the tool strip along the top of the browse window.
//
// It owns the strip view, the area inside it where the current function's tool
// view (or the window's own buttons) sits, the window's own buttons, the labels
// and button size the tool bars are laid out with, and the strip's context menu
// (hide, customise). The window moves the strip in and out of its content view
// and lays the rest out around it.
#pragma once

#include <memory>
#include <vector>

namespace pf {
class Button;
class Menu;
class Responder;
class View;
} // namespace pf
class TevKV3View;
class ZRToolbarPlaceholderView;

class ZRBrowsToolbar {
public:
    static constexpr double kHeight = 58;

    // A strip of the window's width whose bottom edge is at y.
    ZRBrowsToolbar(double width, double y);
    ~ZRBrowsToolbar();
    ZRBrowsToolbar(const ZRBrowsToolbar&) = delete;
    ZRBrowsToolbar& operator=(const ZRBrowsToolbar&) = delete;

    TevKV3View& view() const { return *view_; }
    const std::shared_ptr<TevKV3View>& viewRef() const { return view_; }
    // Where the function's tool view or the window's own buttons go.
    pf::View& toolArea() const { return *toolArea_; }

    bool isShown() const { return shown_; }
    void setShown(bool on) { shown_ = on; }
    bool isTextShown() const { return textShown_; }
    float buttonSize() const { return buttonSize_; }

    // Grows the strip and its tool area by d points, keeping the tool area's origin.
    void grow(double d);

    // The window's own buttons, in strip order.
    const std::vector<std::shared_ptr<pf::Button>>& buttons() const { return buttons_; }
    void removeButtons();
    void addButton(const std::shared_ptr<pf::Button>& button);

    // Hide the tool bar (292), customise it (293): items that send doPluginToolButton: to target.
    pf::Menu& contextMenu(pf::Responder* target);
    const std::shared_ptr<pf::Menu>& contextMenuRef() const { return contextMenu_; }

    // Items customisation never moves: 80, 91, 130, 2013 and the view's always-visible or hidden tags.
    static bool isFixedItem(int tag, const ZRToolbarPlaceholderView& view);

private:
    std::shared_ptr<TevKV3View> view_;
    std::shared_ptr<pf::View> toolArea_;
    std::vector<std::shared_ptr<pf::Button>> buttons_;
    std::shared_ptr<pf::Menu> contextMenu_;
    bool shown_ = false;
    bool textShown_ = true;
    float buttonSize_ = 32;

public:
    // Test accessors: called only by tests.
    // The strip shrinks for a tool bar without labels or with small buttons.
    void adjustInitialFrame();
};
