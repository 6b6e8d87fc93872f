// Switching functions with real plug-in bundles: the order of the host's calls, the
// hand-over on the next run-loop pass, vetoes, refusals, the fallback to the browse
// function, retirement of timers and observers, and the history with the back command.
#include "app/browse/tests/BrowsePluginTestSupport.h"
#include "app/browse/ZRBrowsFunctionHost.h"
#include "app/browse/tests/BrowseTestSupport.h"

#include "platform/Bundle.h"
#include "platform/RunLoop.h"
#include "platform/Timer.h"
#include "platform/testing/ModalScript.h"
#include "platform/testing/TestHelpers.h"
#include "platform/ui/Menu.h"
#include "sdk/imaging/FileSave.h"
#include "sdk/plugin/ZRPlugin.h"
#include "sdk/plugin/ZRUtilsCheckURL.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

using browsetest::TestBundle;
using browsetest::testBundle;
using browsetest::runPasses;

using pf::testing::closedLoopbackPort;

class BrowsePluginSwitch : public browsetest::PluginFunctionsFixture {
protected:
    void SetUp() override
    {
        // A failed ASSERT in the base SetUp only returns from that method; this wrapper makes it
        // stop here too, before the window is built on a half-ready fixture.
        ASSERT_NO_FATAL_FAILURE(PluginFunctionsFixture::SetUp());
        window_ = makeWindow();
        // The provider has to be in place before the first switch, since the switches below load
        // their functions from the fixture's bundles.
        window_->setPluginBundleProvider(provider_);
        for (const char* name : {"a.jpg", "b.jpg"}) {
            auto bmp = ZRBitmap::create(32, 24, 3, 8);
            FileSave saver;
            ASSERT_EQ(saver.saveAsJPEG_atPath_quality_atomically(bmp, tempDir() + "/" + name, 0.8f, true), 0);
        }
        // The selection is put straight into the window, so no thumbnail has to be loaded or
        // clicked. The hand-over later reports these two names.
        window_->setSelectedPaths_originalPaths_pairedPaths({tempDir() + "/a.jpg", tempDir() + "/b.jpg"},
                                                            {tempDir() + "/a.jpg", tempDir() + "/b.jpg"}, {});
    }
    void TearDown() override
    {
        if (window_ && window_->currentPlugin()) {
            // A test may end with the veto still on, as the history test does. Without this reset
            // the function would refuse to leave and would still be current when the base fixture
            // is torn down.
            rec_.set("willFinish", 1);
            window_->setPluginObj(nullptr);
        }
        PluginFunctionsFixture::TearDown();
    }
    // Copies the log and empties it, so that each comparison sees only the calls made since the
    // previous one.
    std::vector<std::string> takeLog(TestBundle& b)
    {
        auto l = *b.log;
        b.log->clear();
        return l;
    }
};

// The steps form one sequence: each starts from the state the one before it left, so they can't be
// reordered or run alone.
TEST_F(BrowsePluginSwitch, TheHostCallsAFunctionInItsOrderAndHandsTheSelectionOverOnTheNextPass)
{
    struct Step {
        const char* what;
        std::function<void()> action;
        std::vector<std::string> expected;
    };
    // The usable-thumbnails check is logged with the number of the window's thumbnail views, so
    // the expected text is built from the real count.
    const std::string views = std::to_string(window_->thumbsViewArray().size());
    const std::vector<Step> steps = {
        {"switch to photo sharing with tag 2103 from the upload-flag list",
         [&] { EXPECT_TRUE(window_->setPluginObjWithPluginType_triggerTag_option(41, 2103, 1)); },
         {"class:pluginCheckUsableThumbnailsAvailable:" + views, "class:checkPluginNeedsInternet", "init",
          "initPluginWithFrame:nil:2103:1", "getPluginMenu", "initPluginToolWithFrame", "pluginMenuDidInstall",
          "pluginViewDidAdd", "setupThumbnailView"}},
        {"the next pass of the run loop", [&] { runPasses(); },
         {"addObjectPaths:a.jpg,b.jpg:a.jpg,b.jpg:sender", "addObjectPath:a.jpg,b.jpg:sender"}},
        {"a switch the function vetoes",
         [&] {
             // With this answer at 0 the function refuses to leave: the switch returns false, and
             // the log holds the question but no dealloc even after a further pass.
             rec_.set("willFinish", 0);
             EXPECT_FALSE(window_->setPluginObj(nullptr));
             runPasses();
         },
         {"pluginWillFinish"}},
        {"a switch it agrees to, then the release at the end of the pass",
         [&] {
             rec_.set("willFinish", 1);
             window_->setPluginObj(nullptr);
             runPasses();
         },
         {"pluginWillFinish", "dealloc"}},
    };
    for (const auto& step : steps) {
        step.action();
        // The whole list is compared, so an extra call, a missing one or a changed order fails the
        // step.
        EXPECT_EQ(takeLog(rec_), step.expected) << step.what;
        // The wording of a step also selects its extra checks, here and below. If the label is
        // reworded, the prefix must change with it, or these checks no longer run.
        if (std::string(step.what).rfind("switch to", 0) == 0) {
            // What the function reads of the host, and what the host keeps.
            EXPECT_EQ(window_->currentPluginInfo(), (ZRPluginInfo{41, 3, 2103, 1}));
            // This must be fatal because the next line reads the title through the pointer.
            ASSERT_NE(window_->functionHost().menu().get(), nullptr);
            EXPECT_EQ(window_->functionHost().menu().get()->title(), "recording");
            EXPECT_NE(window_->functionHost().view().get(), nullptr);
            EXPECT_EQ(window_->getBrowsMode(), 2);
        }
        if (std::string(step.what).rfind("a switch the function vetoes", 0) == 0) {
            EXPECT_EQ(window_->currentPluginInfo().pluginType, 41);
            EXPECT_NE(window_->functionHost().menu().get(), nullptr);
            // The function that is left enters the history only once the switch goes through, so
            // the veto adds nothing. The browse function, left in the first step, is not recorded
            // either.
            EXPECT_TRUE(window_->pluginHistory().empty());
        }
    }
    // Setting a null function means going back to the browse function, type 3, and not to a window
    // without a function.
    EXPECT_EQ(window_->currentPluginInfo().pluginType, 3);
    EXPECT_EQ(window_->functionHost().menu().get(), nullptr);
    EXPECT_EQ(window_->pluginHistory(), (std::vector<std::int32_t>{41}));
    EXPECT_EQ(rec_.live(), 0);
}

TEST_F(BrowsePluginSwitch, ASilentFunctionWorksWithTheHostsDefaults)
{
    ASSERT_TRUE(window_->setPluginObjWithPluginType_triggerTag(10, 840));
    EXPECT_EQ(window_->currentPluginInfo(), (ZRPluginInfo{10, 3, 840, 0}));
    EXPECT_EQ(window_->functionHost().menu().get(), nullptr);      // no menu of its own
    EXPECT_EQ(window_->functionHost().toolView().get(), nullptr);  // no tool view
    EXPECT_EQ(window_->functionHost().view().get(), nullptr);      // the base builds no view
    runPasses();
    // The pass uses up the queued hand-over, even though this function logs nothing about it.
    EXPECT_FALSE(window_->hasPendingHandOver());
    EXPECT_TRUE(window_->setPluginObj(nullptr)); // no pluginWillFinish: the switch goes on
    EXPECT_EQ(window_->pluginHistory(), (std::vector<std::int32_t>{10}));
}

TEST_F(BrowsePluginSwitch, RefusalsLeaveTheCurrentFunction)
{
    // Alerts are answered from this script, so a refusal that shows one does not wait for a user.
    pf::testing::ModalScript script;
    struct Case {
        const char* what;
        std::function<void()> prepare;
        std::int32_t type;
        bool switched;
        int alerts;
    };
    const Case cases[] = {
        {"no usable file", [&] { rec_.set("usable", 0); }, 41, false, 1},
        {"network test fails", [&] {
             // Nothing listens on this loopback port, so the connection is refused at once and the
             // network test fails without using an outside network.
             defaults().setObject_forKey("http://127.0.0.1:" + std::to_string(closedLoopbackPort()) + "/", kTevUDInternetCheckURL);
         }, 43, false, 1},
        {"address cannot be tried: no verdict, the switch goes on",
         [&] { defaults().setObject_forKey("not an address", kTevUDInternetCheckURL); }, 43, true, 0},
    };
    for (const auto& c : cases) {
        c.prepare();
        // One answer is queued for each alert expected, and the difference in `remaining` below
        // then counts the alerts shown: one queued and none left gives 1.
        for (int i = 0; i < c.alerts; ++i)
            script.answer(1000);
        const std::size_t before = script.remaining();
        const std::int32_t typeBefore = window_->currentPluginInfo().pluginType;
        EXPECT_EQ(window_->setPluginObjWithPluginType_triggerTag(c.type, 0), c.switched) << c.what;
        EXPECT_EQ(before - script.remaining(), std::size_t(c.alerts)) << c.what;
        EXPECT_EQ(window_->currentPluginInfo().pluginType, c.switched ? c.type : typeBefore) << c.what;
        // Going back to the browse function gives a following case the same starting point.
        if (c.switched)
            window_->setPluginObj(nullptr);
        // The usable flag is set back because the first case clears it, and the later cases would
        // otherwise be refused for the wrong reason.
        rec_.set("usable", 1);
    }
    EXPECT_TRUE(script.problems().empty());
}

TEST_F(BrowsePluginSwitch, AFunctionThatCannotBeMadeLeavesTheBrowseFunction)
{
    // Starting from type 10 tells the two outcomes apart: a refusal would leave 10 current, while
    // a failed creation ends in the browse function, type 3.
    ASSERT_TRUE(window_->setPluginObjWithPluginType_triggerTag(10, 0));
    rec_.set("initFails", 1);
    EXPECT_FALSE(window_->setPluginObjWithPluginType_triggerTag(41, 2101));
    EXPECT_EQ(window_->currentPluginInfo().pluginType, 3);
    EXPECT_EQ(window_->getBrowsMode(), 1);
    // Function 10 had already been left when the creation of 41 failed, so it stands in the
    // history, and 41, which never became current, does not.
    EXPECT_EQ(window_->pluginHistory(), (std::vector<std::int32_t>{10}));
    runPasses();
    // The object whose init failed must be released too, which leaves no live instance after the
    // pass.
    EXPECT_EQ(rec_.live(), 0);
}

TEST_F(BrowsePluginSwitch, NothingReachesARetiredFunction)
{
    // These switches make the function set up a delayed call and observe a notification, the two
    // ways besides the hand-over by which it could still be reached after it is retired.
    rec_.set("delayed", 1);
    rec_.set("observe", 1);
    ASSERT_TRUE(window_->setPluginObjWithPluginType_triggerTag(41, 2101));
    EXPECT_TRUE(window_->hasPendingHandOver());
    // Retired before the run loop turns: no hand-over, no delayed call, no notice.
    ASSERT_TRUE(window_->setPluginObj(nullptr));
    EXPECT_FALSE(window_->hasPendingHandOver());
    EXPECT_EQ(rec_.live(), 1); // released at the end of the pass, not at once
    // The notice is posted while the retired object is still alive, so its silence has to come
    // from the observer having been removed, not from the object being gone.
    pf::NotificationCenter::defaultCenter().postNotificationName_object("ZRTestPluginPing", nullptr);
    runPasses();
    const auto log = takeLog(rec_);
    // Entries are compared by prefix because some carry arguments after the name, as in
    // addObjectPaths:a.jpg,b.jpg.
    for (const char* never : {"addObjectPaths", "delayedCall", "ping"})
        EXPECT_TRUE(std::none_of(log.begin(), log.end(), [&](const std::string& e) { return e.rfind(never, 0) == 0; }))
            << never;
    // Since dealloc is the last entry, the function logged nothing after its release.
    EXPECT_EQ(log.back(), "dealloc");
    EXPECT_EQ(rec_.live(), 0);
}

TEST_F(BrowsePluginSwitch, HistoryAndTheBackCommand)
{
    ASSERT_TRUE(window_->setPluginObjWithPluginType_triggerTag(10, 0));
    ASSERT_TRUE(window_->setPluginObjWithPluginType_triggerTag(41, 2102));
    // Two switches leave one entry: going from the browse function to 10 records nothing, and
    // going from 10 to 41 records 10.
    EXPECT_EQ(window_->pluginHistory(), (std::vector<std::int32_t>{10}));
    EXPECT_EQ(window_->lastPluginHistoryItem(), 10);
    // Back goes to the function on top of the history, then the history is empty.
    window_->doBackToPreviousFunction();
    EXPECT_EQ(window_->currentPluginInfo().pluginType, 10);
    // Going back does not record the function it leaves; otherwise 41 would stand here and a
    // second back would return to it.
    EXPECT_TRUE(window_->pluginHistory().empty());
    // An empty history reports type 3, which is why the next back command lands in the browse
    // function.
    EXPECT_EQ(window_->lastPluginHistoryItem(), 3);
    // With an empty history back means the browse function.
    window_->doBackToPreviousFunction();
    EXPECT_EQ(window_->currentPluginInfo().pluginType, 3);
    EXPECT_TRUE(window_->pluginHistory().empty());
    // A veto keeps the function and the history.
    ASSERT_TRUE(window_->setPluginObjWithPluginType_triggerTag(41, 0));
    window_->setPluginObjWithPluginType_triggerTag(10, 0); // history [41]
    ASSERT_TRUE(window_->setPluginObjWithPluginType_triggerTag(41, 0)); // history [41, 10]
    // The veto arrives while the history holds two entries. The function must be asked before the
    // history is touched, or a refused back command would lose the 10 on top.
    rec_.set("willFinish", 0);
    window_->doBackToPreviousFunction();
    EXPECT_EQ(window_->currentPluginInfo().pluginType, 41);
    EXPECT_EQ(window_->pluginHistory(), (std::vector<std::int32_t>{41, 10}));
}

} // namespace
