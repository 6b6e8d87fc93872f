// The delegate's one map view controller: made on the first request, the same
// object afterwards, and its view a pane that can be placed and resized.
#include "app/shell/ZRAppController.h"
#include "frameworks/map/TevMapViewController.h"
#include "platform/ui/View.h"

#include <gtest/gtest.h>

TEST(SharedMapViewController, MadeOnceAndKeptByTheDelegate)
{
    std::weak_ptr<TevMapViewController> kept;
    {
        ZRAppController c;
        auto first = c.sharedMapViewController();
        ASSERT_TRUE(first);
        EXPECT_EQ(c.sharedMapViewController(), first);
        kept = first;
        first.reset();
        // The delegate alone keeps it alive.
        ASSERT_FALSE(kept.expired());
        auto view = kept.lock()->view();
        ASSERT_TRUE(view);
        pf::View holder(pf::Rect(0, 0, 300, 200));
        view->setFrame(holder.bounds());
        holder.addSubview(view);
        holder.setFrameSize(pf::Size(500, 320));
        EXPECT_EQ(view->frame().size, pf::Size(500, 320));
    }
    EXPECT_TRUE(kept.expired());
}
