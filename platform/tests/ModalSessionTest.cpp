/*
 * Exercises modal sessions and blocking modal runs on the real main run loop, then the scripted
 * answers that stand in for a user. The session tests begin a session, run passes by hand until
 * one answers something other than continue, and end it. The blocking runs need a stop arranged
 * beforehand, from a queued block, a delayed call or a script. The modal state and the main run
 * loop are shared by the whole process, so a session or repeating timer left behind by one test
 * would disturb the next.
 */
#include "platform/ModalSession.h"

#include "platform/MainQueue.h"
#include "platform/RunLoop.h"
#include "platform/Timer.h"
#include "platform/testing/ModalScript.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// A window as the modal machinery sees it, with one text field and an OK button.
class TestWindow : public pf::ModalWindow {
public:
    // Scripted answers are matched against this identifier, so a test using ModalScript has to
    // give the window the same string as the answer.
    explicit TestWindow(std::string id) : id_(std::move(id)) {}
    std::string windowIdentifier() const override { return id_; }
    void makeKeyAndShow() override
    {
        visible_ = true;
        // A count rather than a flag, so a test can tell that one run showed the window exactly
        // once.
        ++shown;
    }
    void orderOut() override { visible_ = false; }
    bool isVisible() const override { return visible_; }

    // Only stops the innermost modal state with code 1; the window stays visible until something
    // orders it out.
    void pressOK() { pf::stopModalWithCode(1); }

    std::string text;
    int shown = 0;

private:
    std::string id_;
    bool visible_ = false;
};

pf::RunLoop& mainLoop() { return pf::RunLoop::mainRunLoop(); }

TEST(ModalSession, RunsAnswerContinueUntilStoppedThenTheStopCode)
{
    TestWindow window("progress");
    auto session = pf::beginModalSessionForWindow(window);
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(pf::isModal());
    EXPECT_EQ(pf::modalWindow(), &window);
    // Beginning the session switches the loop's mode before any pass has run; ending it has to
    // bring the default mode back.
    EXPECT_EQ(mainLoop().currentMode(), pf::kModalPanelRunLoopMode);

    // A block queued from elsewhere runs during a pass and stops the session.
    int passes = 0;
    pf::ModalResponse r = pf::kModalResponseContinue;
    bool stopQueued = false;
    auto end = Clock::now() + std::chrono::seconds(5);
    // The deadline turns a lost stop into a failure instead of a hang: r would still be the
    // continue code, not 7.
    while ((r = pf::runModalSession(session)) == pf::kModalResponseContinue && Clock::now() < end) {
        // Only passes that answered continue are counted. The block is queued after the third one,
        // so a later pass has to run it and return 7.
        if (++passes == 3 && !stopQueued) {
            stopQueued = true;
            pf::mainQueue().async([] { pf::stopModalWithCode(7); });
        }
    }
    EXPECT_EQ(r, 7);
    EXPECT_GE(passes, 3);
    // Once stopped the session keeps answering its code.
    EXPECT_EQ(pf::runModalSession(session), 7);
    pf::endModalSession(session);
    // The handle outlives the end of the session, so the session's own state can be checked apart
    // from the global one.
    EXPECT_TRUE(session->isEnded());
    EXPECT_FALSE(pf::isModal());
    EXPECT_EQ(pf::modalWindow(), nullptr);
    EXPECT_EQ(mainLoop().currentMode(), pf::kDefaultRunLoopMode);
}

TEST(ModalSession, StopCodesOfStopAbortAndCustom)
{
    // Each stop is used twice: called directly between two passes, and queued to end a blocking
    // run.
    struct Case {
        std::function<void()> stop;
        pf::ModalResponse expected;
    };
    // Code 0 is included because it must count as a real answer and not as "no code yet".
    const std::vector<Case> cases = {
        {[] { pf::stopModal(); }, pf::kModalResponseStop},
        {[] { pf::abortModal(); }, pf::kModalResponseAbort},
        {[] { pf::stopModalWithCode(0); }, 0},
        {[] { pf::stopModalWithCode(11); }, 11},
    };
    for (const auto& c : cases) {
        TestWindow window("w");
        auto session = pf::beginModalSessionForWindow(window);
        // Shows the session is still going, so the next answer can only come from the stop under
        // test.
        EXPECT_EQ(pf::runModalSession(session), pf::kModalResponseContinue);
        c.stop();
        EXPECT_EQ(pf::runModalSession(session), c.expected);
        pf::endModalSession(session);

        // Has to be queued first, since the next call blocks. The run itself executes the block,
        // by which time there is a modal state to stop.
        pf::mainQueue().async(c.stop);
        EXPECT_EQ(pf::runModalForWindow(window), c.expected);
    }
    // The loop above compares by name only; these lines pin the numbers, which stay clear of small
    // button codes such as 0 and 1.
    EXPECT_EQ(pf::kModalResponseStop, -1000);
    EXPECT_EQ(pf::kModalResponseAbort, -1001);
    EXPECT_EQ(pf::kModalResponseContinue, -1002);
    // With no modal state a stop does nothing.
    pf::stopModal();
    EXPECT_FALSE(pf::isModal());
}

TEST(ModalSession, DefaultModeTimersWaitWhileSessionRunsCommonModeFire)
{
    TestWindow window("progress");
    int defaultTicks = 0, commonTicks = 0;
    auto defaultTimer = pf::Timer::scheduledTimerWithTimeInterval_target_repeats(0.01, nullptr, [&](pf::Timer&) { ++defaultTicks; }, true);
    auto commonTimer = pf::Timer::timerWithTimeInterval_target_repeats(0.01, nullptr, [&](pf::Timer&) { ++commonTicks; }, true);
    // Unlike the scheduled timer, this one does nothing until added by hand. The common modes
    // include the modal panel mode, so session passes can fire it.
    mainLoop().addTimer_forMode(commonTimer, pf::kRunLoopCommonModes);

    auto session = pf::beginModalSessionForWindow(window);
    auto end = Clock::now() + std::chrono::milliseconds(200);
    // A 10 ms timer could fire about 20 times in 200 ms. Asking for 3 leaves room for a slow
    // machine, while the default-mode count must be exactly 0.
    while (Clock::now() < end) {
        EXPECT_EQ(pf::runModalSession(session), pf::kModalResponseContinue);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(defaultTicks, 0);
    EXPECT_GE(commonTicks, 3);

    // A caller that runs the loop in the default mode between passes lets them fire.
    mainLoop().runMode_beforeDate(pf::kDefaultRunLoopMode, pf::dateWithTimeIntervalSinceNow(0.1));
    EXPECT_GE(defaultTicks, 1);
    pf::endModalSession(session);
    // Both timers repeat and capture local counters by reference, so they must be gone from the
    // main loop before this scope ends.
    defaultTimer->invalidate();
    commonTimer->invalidate();
}

TEST(ModalSession, NestedStatesStackAndStopActsOnTheInnermost)
{
    TestWindow outer("outer"), inner("inner");
    auto outerSession = pf::beginModalSessionForWindow(outer);
    // Also ends the loop below: it reaches two entries only after the nested run has returned.
    std::vector<pf::ModalWindow*> modalSeen;
    // While the outer session runs, a nested modal run opens, is stopped, and returns.
    pf::mainQueue().async([&] {
        // Queued before the nested run starts, so that run executes it and sees inner as the modal
        // window. The entry added after the run returns is then outer.
        pf::mainQueue().async([&] {
            modalSeen.push_back(pf::modalWindow());
            pf::stopModalWithCode(2);
        });
        // Blocks in the middle of an outer pass. Code 2 is used up by the inner run, so the outer
        // pass still answers continue.
        pf::ModalResponse innerCode = pf::runModalForWindow(inner);
        modalSeen.push_back(pf::modalWindow());
        EXPECT_EQ(innerCode, 2);
    });
    auto end = Clock::now() + std::chrono::seconds(5);
    while (modalSeen.size() < 2 && Clock::now() < end)
        EXPECT_EQ(pf::runModalSession(outerSession), pf::kModalResponseContinue);
    ASSERT_EQ(modalSeen.size(), 2u);
    EXPECT_EQ(modalSeen[0], &inner);
    EXPECT_EQ(modalSeen[1], &outer);
    EXPECT_FALSE(outerSession->isStopped());

    // Two begun sessions: the innermost takes the stop.
    auto innerSession = pf::beginModalSessionForWindow(inner);
    pf::abortModal();
    EXPECT_EQ(pf::runModalSession(innerSession), pf::kModalResponseAbort);
    EXPECT_EQ(pf::runModalSession(outerSession), pf::kModalResponseContinue);
    // The inner session must end before the next stop, which would otherwise go to it and leave
    // the outer one running.
    pf::endModalSession(innerSession);
    pf::stopModalWithCode(1);
    EXPECT_EQ(pf::runModalSession(outerSession), 1);
    pf::endModalSession(outerSession);
    EXPECT_FALSE(pf::isModal());
}

TEST(ModalSession, StopFromAWorkerThreadEndsTheModalRun)
{
    TestWindow window("search");
    std::thread searcher;
    // Limited to the modal panel mode, so the thread starts only once the run is under way; an
    // earlier stop would find no modal state.
    pf::performAfterDelay(nullptr, 0.02, [&] {
        searcher = std::thread([] { pf::stopModalWithCode(pf::kModalResponseAbort); });
    }, {}, {pf::kModalPanelRunLoopMode});
    EXPECT_EQ(pf::runModalForWindow(window), pf::kModalResponseAbort);
    searcher.join();
}

TEST(ModalSession, EndedOrMissingSessionAnswersStop)
{
    TestWindow window("w");
    auto session = pf::beginModalSessionForWindow(window);
    pf::endModalSession(session);
    pf::endModalSession(session); // twice is harmless
    // The answer is stop and not continue, so a caller looping while passes answer continue gets
    // out even with an ended or null session.
    EXPECT_EQ(pf::runModalSession(session), pf::kModalResponseStop);
    EXPECT_EQ(pf::runModalSession(nullptr), pf::kModalResponseStop);
    EXPECT_FALSE(pf::isModal());
}

TEST(ModalScript, AnswersRunModalForWindowWithActionAndCode)
{
    pf::testing::ModalScript script;
    TestWindow nameDialog("TevIndividualNameWindow");
    TestWindow alert("alert");
    // The action types the name and presses OK: the code it stopped with wins.
    script.answer("TevIndividualNameWindow", 0, [](pf::ModalWindow& w) {
        // A reference cast throws std::bad_cast if the script hands over some other kind of
        // window, so a mix-up can't pass silently.
        auto& tw = dynamic_cast<TestWindow&>(w);
        tw.text = "Anna";
        tw.pressOK();
    });
    // No action: the answer's code.
    script.answer(pf::kModalResponseAbort);
    EXPECT_EQ(script.remaining(), 2u);

    // The answer was queued with code 0, but its action stopped the run with 1.
    EXPECT_EQ(pf::runModalForWindow(nameDialog), 1);
    EXPECT_EQ(nameDialog.text, "Anna");
    EXPECT_EQ(nameDialog.shown, 1);
    EXPECT_EQ(pf::runModalForWindow(alert), pf::kModalResponseAbort);
    EXPECT_TRUE(script.isFullyConsumed());
    EXPECT_TRUE(script.problems().empty());
    // The second answer named no window, so it went to the next one to run, which was the alert.
    EXPECT_EQ(script.answeredWindows(), (std::vector<std::string>{"TevIndividualNameWindow", "alert"}));
    EXPECT_FALSE(pf::isModal());
}

TEST(ModalScript, ReportsUnansweredAndMismatchedWindows)
{
    pf::testing::ModalScript script;
    TestWindow a("a"), b("b");
    // With a script installed but no answer queued, the run returns stop at once instead of
    // waiting, and the script notes a problem.
    EXPECT_EQ(pf::runModalForWindow(a), pf::kModalResponseStop);
    script.answer("b", 1);
    EXPECT_EQ(pf::runModalForWindow(a), pf::kModalResponseStop); // answer kept for "b"
    // One problem for the run without an answer, one for the answer naming another window.
    EXPECT_EQ(script.problems().size(), 2u);
    EXPECT_FALSE(script.isFullyConsumed());
    EXPECT_EQ(pf::runModalForWindow(b), 1);
    EXPECT_TRUE(script.isFullyConsumed());
}

TEST(ModalScript, SessionPassesTakeOnlyAnswersNamingTheirWindow)
{
    pf::testing::ModalScript script;
    TestWindow progress("progress"), alert("alert");
    // An answer with the continue code performs its action and leaves the session running for the
    // next answer.
    script.answer("progress", pf::kModalResponseContinue, [](pf::ModalWindow& w) { dynamic_cast<TestWindow&>(w).text = "typed"; });
    script.answer("progress", 0); // the user presses Cancel
    auto session = pf::beginModalSessionForWindow(progress);
    EXPECT_EQ(pf::runModalSession(session), pf::kModalResponseContinue);
    EXPECT_EQ(progress.text, "typed");
    EXPECT_EQ(pf::runModalSession(session), 0);
    // No answer is left by now; the 0 comes from the session, which the previous pass stopped.
    EXPECT_EQ(pf::runModalSession(session), 0);
    pf::endModalSession(session);
    EXPECT_TRUE(script.isFullyConsumed());

    // An answer for another window is left for it; the pass runs for real.
    script.answer("alert", 1);
    auto s2 = pf::beginModalSessionForWindow(progress);
    // A blocking run would report this mismatch as a problem, but a session pass does not, as the
    // empty problem list at the end confirms.
    EXPECT_EQ(pf::runModalSession(s2), pf::kModalResponseContinue);
    EXPECT_EQ(script.remaining(), 1u);
    // An alert opened during the session takes its answer.
    EXPECT_EQ(pf::runModalForWindow(alert), 1);
    // The alert's run is over, so the session is innermost again and takes the 9.
    pf::stopModalWithCode(9);
    EXPECT_EQ(pf::runModalSession(s2), 9);
    pf::endModalSession(s2);
    EXPECT_TRUE(script.isFullyConsumed());
    EXPECT_TRUE(script.problems().empty());
}

TEST(ModalScript, InstallsForItsLifetimeNewestWins)
{
    EXPECT_EQ(pf::testing::ModalScript::current(), nullptr);
    {
        pf::testing::ModalScript outer;
        {
            pf::testing::ModalScript inner;
            EXPECT_EQ(pf::testing::ModalScript::current(), &inner);
        }
        EXPECT_EQ(pf::testing::ModalScript::current(), &outer);
    }
    EXPECT_EQ(pf::testing::ModalScript::current(), nullptr);

    // Without a script the modal run is real: it waits for a stop.
    TestWindow w("real");
    // The common modes let the call fire inside the modal run; the 0.04 s bound below leaves a
    // little slack under the 0.05 s delay.
    pf::performAfterDelay(nullptr, 0.05, [] { pf::stopModalWithCode(4); }, {}, {pf::kRunLoopCommonModes});
    auto start = Clock::now();
    EXPECT_EQ(pf::runModalForWindow(w), 4);
    EXPECT_GE(std::chrono::duration<double>(Clock::now() - start).count(), 0.04);
}

} // namespace
