// The pane at the right of a real browse window's split view: the room it leaves
// the navigation area and the thumbnails, and its removal.
#include "app/browse/tests/BrowseTestSupport.h"

#include "sdk/ui/ZRHorizontalSplitView.h"

#include <gtest/gtest.h>

using browsetest::BrowseFixture;

namespace {

class Pane : public ZRRightPaneController {
public:
    explicit Pane(double width) : view_(std::make_shared<pf::View>(pf::Rect(0, 0, width, 300))) {}
    std::shared_ptr<pf::View> view() override { return view_; }

private:
    std::shared_ptr<pf::View> view_;
};

class BrowseRightPane : public BrowseFixture {};

TEST_F(BrowseRightPane, APaneLeavesRoomForTheNavigationAndTheThumbnails) {
    auto w = makeWindow();
    w->showWindow(nullptr);
    auto* nav = w->treeViewParent();
    ASSERT_NE(nav, nullptr);
    auto* split = dynamic_cast<ZRHorizontalSplitView*>(nav->superview());
    ASSERT_NE(split, nullptr);
    const double divider = split->dividerThickness();
    struct Row {
        double splitWidth;
        bool canResize;
        double expected;
    };
    // Navigation 200 wide: the room kept is divider + 200 + 200, or + 260 when the pane may resize.
    const Row rows[] = {
        {800, false, 800 - (divider + 400)}, // 399 with a 1-point divider
        {450, false, 80},
        {1400, false, 600},
        {800, true, 800 - (divider + 460)},
    };
    for (const auto& r : rows) {
        w->setRightPaneController_canResize(nullptr, false);
        split->setFrameSize(pf::Size(r.splitWidth, split->frame().height()));
        nav->setFrameSize(pf::Size(200, nav->frame().height()));
        auto pane = std::make_shared<Pane>(600);
        w->setRightPaneController_canResize(pane, r.canResize);
        EXPECT_EQ(w->rightPaneController(), pane);
        EXPECT_EQ(pane->view()->superview(), split) << r.splitWidth;
        EXPECT_DOUBLE_EQ(pane->view()->frame().height(), split->frame().height());
        EXPECT_DOUBLE_EQ(pane->view()->frame().width(), r.expected) << r.splitWidth << " " << r.canResize;
    }
    // Removing the pane takes its view out; the same controller again changes nothing.
    auto pane = w->rightPaneController();
    auto view = pane->view();
    w->setRightPaneController_canResize(pane, false);
    EXPECT_EQ(view->superview(), split);
    w->setRightPaneController_canResize(nullptr, false);
    EXPECT_EQ(view->superview(), nullptr);
    EXPECT_EQ(w->rightPaneController(), nullptr);
}

} // namespace
