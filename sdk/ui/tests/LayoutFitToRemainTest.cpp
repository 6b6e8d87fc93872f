/*
 * Checks how a container's height is shared out among stacked subviews, and how a container
 * shrinks around its content. The first test builds a fresh stack for each case, runs one layout
 * pass and compares the frames; one manager fits heights while another stacks the views, so both
 * are given the same margin and spacing. The second test uses no manager and covers both axis
 * directions.
 */
#include "sdk/ui/TevKV3View.h"
#include "sdk/ui/TevLayoutManagerFitToRemain.h"

#include <gtest/gtest.h>

namespace {
// A flipped container of 300 points with three stacked views of 50, 60 and 70.
struct Stack {
    std::shared_ptr<TevKV3View> box = std::make_shared<TevKV3View>(pf::Rect(0, 0, 200, 300));
    std::vector<std::shared_ptr<pf::View>> views;
    std::shared_ptr<TevLayoutManagerFitToRemain> fit = std::make_shared<TevLayoutManagerFitToRemain>(true);
    Stack() {
        box->setFlipped(true);
        for (double h : {50.0, 60.0, 70.0}) {
            views.push_back(std::make_shared<pf::View>(pf::Rect(0, 0, 200, h)));
            box->addSubview(views.back());
        }
        fit->setMargin(pf::Size{0, 4});
        fit->setViewSpacing(pf::Size{0, 4});
        box->addLayoutManager(fit);
        auto stack = std::make_shared<TevKV3LayoutManager>(1);
        stack->setMargin(pf::Size{0, 4});
        stack->setViewSpacing(pf::Size{0, 4});
        // Left to itself the stacking manager would resize the box to its content, and there would
        // be no remaining room out of 300 to hand out.
        stack->setResizesContainer(false);
        box->addLayoutManager(stack);
    }
};
} // namespace

TEST(LayoutFitToRemain, TheAffectedViewTakesWhatTheOthersLeave) {
    struct Case {
        const char* name;
        std::vector<int> affected;
        bool hideFirst;
        // Worked from 300, less 8 for the two margins and 4 for each gap between visible views:
        // the fitted middle view gets 164, and with the first view hidden only one gap counts, so
        // the last gets 228.
        std::vector<double> heights;
    } cases[] = {
        {"none affected: nothing moves", {}, false, {50, 60, 70}},
        {"the middle one", {1}, false, {50, 300 - 8 - 8 - 50 - 70, 70}},
        {"the last, the first hidden", {2}, true, {50, 60, 300 - 8 - 4 - 60}},
        {"two share the room", {0, 2}, false, {(300 - 8 - 8 - 60) / 2, 60, (300 - 8 - 8 - 60) / 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Stack s;
        std::vector<pf::View*> only;
        for (int i : c.affected) only.push_back(s.views[std::size_t(i)].get());
        s.fit->setOnlyAffectViewArray(only);
        s.views[0]->setHidden(c.hideFirst);
        s.box->layoutSubviewsWithLayoutManager();
        for (std::size_t i = 0; i < 3; ++i) EXPECT_DOUBLE_EQ(s.views[i]->frame().height(), c.heights[i]) << i;
        EXPECT_DOUBLE_EQ(s.box->frame().height(), 300) << "the container keeps its size";
        // Stacked from the top: the last visible view ends at the bottom margin when one is fitted.
        if (!c.affected.empty()) {
            EXPECT_DOUBLE_EQ(s.views[2]->frame().maxY(), 296);
        }
    }
}

TEST(LayoutFitToRemain, ExpandToVisibleAllSubviewsFitsTheHeight) {
    for (bool flipped : {true, false}) {
        SCOPED_TRACE(flipped ? "flipped" : "unflipped");
        auto box = std::make_shared<TevKV3View>(pf::Rect(0, 0, 100, 200));
        box->setFlipped(flipped);
        // Both positions leave 10 points above the child: unflipped, its upper edge is at 150 + 40
        // = 190 of 200. The fitted height is therefore 10 + 40 = 50.
        auto child = std::make_shared<pf::View>(pf::Rect(0, flipped ? 10 : 150, 100, 40));
        box->addSubview(child);
        box->expandToVisibleAllSubviews();
        EXPECT_DOUBLE_EQ(box->frame().height(), 50);
        // The child keeps its distance to the top.
        const double fromTop = flipped ? child->frame().minY() : box->frame().height() - child->frame().maxY();
        EXPECT_DOUBLE_EQ(fromTop, 10);
    }
}
