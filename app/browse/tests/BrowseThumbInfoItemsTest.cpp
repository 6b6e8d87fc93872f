// The thumbnail-items command opens the preferences on their Display page.
#include "app/browse/tests/BrowseTestSupport.h"
#include "libraries/optiondialog/ZROptionDlgController.h"
#include "platform/RunLoop.h"
#include "platform/testing/ModalScript.h"
#include "platform/ui/Button.h"
#include "platform/ui/MenuItem.h"

#include <gtest/gtest.h>

namespace {

// Points two folder settings at the test's temporary folder on top of the base fixture, so both
// hold paths that exist and go away with the test.
class BrowseThumbInfoItems : public browsetest::BrowseFixture {
protected:
    void SetUp() override {
        // Must run first: it makes the temporary folder and the settings store that the lines
        // below use.
        BrowseFixture::SetUp();
        pf::RunLoop::ensureApplication();
        defaults().setObject_forKey(pf::Value(tempDir()), "zrUDGetImageTransferDestinationPath");
        defaults().setObject_forKey(pf::Value(tempDir()), "TevUDDBDirectory");
    }
};

} // namespace

TEST_F(BrowseThumbInfoItems, OpensOnTheDisplayPageWhichOKThenRemembers) {
    // Starts on another tab and with the date off, so the 2 and the 1 read at the end can only
    // come from this run.
    defaults().setInteger_forKey(6, "zrUDOptionTabKey");
    defaults().setInteger_forKey(0, "zrUDOptionDispDateInThumbViewKey");
    auto w = makeWindow();
    w->showWindow(nullptr);
    pf::MenuItem item("x", "doPluginToolButton:");
    item.setTag(236);
    EXPECT_EQ(w->validateMenuItem(item), std::optional<bool>(true));

    pf::testing::ModalScript script;
    bool shownOnDisplay = false;
    // The answer is queued before the command because the dialog runs inside
    // doPluginToolButton_tag; the handler is called while that call is still in progress.
    script.answer(ZROptionDlgController::kWindowIdentifier, 0, [&](pf::ModalWindow&) {
        auto* d = ZROptionDlgController::runningDialog();
        ASSERT_NE(d, nullptr);
        // Kept in a flag because the ASSERT above leaves only the handler; the flag then stays
        // false and the test fails further down.
        shownOnDisplay = d->shownPageView() == d->displayView && d->openTabNumber() == 2;
        d->displayDateInThumbCheck->setState(1);
        d->okButton->performClick();
    });
    w->doPluginToolButton_tag(nullptr, 236);
    EXPECT_TRUE(script.problems().empty());
    EXPECT_TRUE(script.isFullyConsumed());
    EXPECT_TRUE(shownOnDisplay);
    EXPECT_EQ(defaults().integerForKey("zrUDOptionTabKey"), 2);
    EXPECT_EQ(defaults().integerForKey("zrUDOptionDispDateInThumbViewKey"), 1);

    // Cancel leaves the settings as they are.
    script.answer(ZROptionDlgController::kWindowIdentifier, 0, [&](pf::ModalWindow&) {
        auto* d = ZROptionDlgController::runningDialog();
        ASSERT_NE(d, nullptr);
        // The stored value is 1 by now, so unticking the box and finding 1 afterwards shows that
        // the edit was dropped.
        d->displayDateInThumbCheck->setState(0);
        d->cancelButton->performClick();
    });
    w->doPluginToolButton_tag(nullptr, 236);
    EXPECT_TRUE(script.problems().empty());
    EXPECT_EQ(defaults().integerForKey("zrUDOptionDispDateInThumbViewKey"), 1);
}

namespace {

struct CountingOwner : ZRBrowsWindowOwner {
    int options = 0;
    void doOption(pf::Object*) override { ++options; }
};

} // namespace

TEST_F(BrowseThumbInfoItems, PreferencesItemsReachTheApplicationAndSortItemsStaySorts) {
    auto w = makeWindow();
    CountingOwner owner;
    struct Case {
        int tag;
        const char* action;
        bool withOwner;
        std::optional<bool> enabled;
    };
    const Case cases[] = {
        {1000, "doPluginToolButton:", true, true},
        {2243, "doPluginToolButton:", true, true},
        {1000, "doPluginToolButton:", false, false},
        {2243, "doPluginToolButton:", false, false},
    };
    for (const auto& c : cases) {
        w->setOwner(c.withOwner ? &owner : nullptr);
        pf::MenuItem item("x", c.action);
        item.setTag(c.tag);
        EXPECT_EQ(w->validateMenuItem(item), c.enabled) << c.tag << " owner " << c.withOwner;
        // One owner serves all four rows and its count runs on: 0 to 1, 1 to 2, then 2 for both
        // rows without an owner. Hence the comparison with the value before.
        const int before = owner.options;
        w->doPluginToolButton_tag(nullptr, c.tag);
        EXPECT_EQ(owner.options, before + (c.withOwner ? 1 : 0)) << c.tag;
    }
    // A sort item tagged by its kind is a sort, not the preferences.
    w->setOwner(&owner);
    pf::MenuItem sort("x", "doThumbSort:");
    // The same tag as the first row above; only the action differs.
    sort.setTag(1000);
    const int before = owner.options;
    w->validateMenuItem(sort);
    w->performAction("doThumbSort:", &sort);
    EXPECT_EQ(owner.options, before);
    // The window holds a plain pointer and owner, declared later, is destroyed first, so the
    // pointer is cleared here.
    w->setOwner(nullptr);
}
