/*
 * Exercises the main queue, timers, delayed requests and run loop modes against real time. The
 * main loop is shared by the tests and moves only when a test turns it, mostly through runUntil,
 * so work is first queued or scheduled and then awaited. Callbacks record into locals captured by
 * reference, which must outlive whatever is still pending. Lower time bounds sit a little under
 * the nominal delay, and upper limits turn a hang into a failed expectation.
 */
#include "platform/RunLoop.h"

#include "platform/MainQueue.h"
#include "platform/ModalSession.h"
#include "platform/Timer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// An empty object whose lifetime the tests control through a shared_ptr, so that work bound to it
// can be seen to stop when it goes.
class Target : public pf::Object {};

pf::RunLoop& mainLoop() { return pf::RunLoop::mainRunLoop(); }

// Turns the main loop in slices of 0.01 s until the condition holds or the limit passes. The
// condition is asked once more at the end, so one that came true in the last slice still counts.
// It is called many times and should have no side effects.
bool runUntil(const std::function<bool()>& done, double limitSeconds = 5.0)
{
    auto end = Clock::now() + std::chrono::duration<double>(limitSeconds);
    while (!done() && Clock::now() < end)
        mainLoop().runForTimeInterval(0.01);
    return done();
}

double secondsSince(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

TEST(MainQueue, BlocksFromManyThreadsRunOnMainInOrderPerThread)
{
    std::mutex m;
    std::vector<std::pair<int, int>> seen;
    std::atomic<bool> offMain{false};
    std::vector<std::thread> threads;
    // Four threads post 50 blocks each, hence the 200 awaited below. The indices t and i are
    // captured by value because a block runs after its loop iteration is over.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 50; ++i)
                pf::mainQueue().async([&, t, i] {
                    if (!pf::isMainThread())
                        offMain = true;
                    std::lock_guard<std::mutex> g(m);
                    seen.emplace_back(t, i);
                });
        });
    // The main thread blocks here without turning its loop, so this works only because async
    // returns without waiting for the block to run.
    for (auto& th : threads)
        th.join();
    ASSERT_TRUE(runUntil([&] {
        std::lock_guard<std::mutex> g(m);
        return seen.size() == 200;
    }));
    EXPECT_FALSE(offMain);
    // Starting at -1 makes 0 the first index expected from each thread. Each later one must be
    // exactly one higher, so a lost, doubled or swapped block fails, while interleaving between
    // threads is allowed.
    std::vector<int> last(4, -1);
    for (auto [t, i] : seen) {
        EXPECT_EQ(i, last[t] + 1) << "thread " << t;
        last[t] = i;
    }
}

TEST(MainQueue, SyncFromWorkerWaitsAndFromMainRunsAtOnce)
{
    bool ranInline = false;
    // No loop is turned between this call and the check, so the block must have run inside sync
    // itself. Waiting for the loop here would block the very thread that has to run it.
    pf::mainQueue().sync([&] { ranInline = true; });
    EXPECT_TRUE(ranInline);

    std::atomic<bool> done{false};
    int value = 0;
    std::thread worker([&] {
        // The plain int needs no lock, as the worker reads it only after sync has returned and the
        // main thread reads nothing from it.
        pf::mainQueue().sync([&] { value = 42; });
        EXPECT_EQ(value, 42);
        done = true;
    });
    // The loop has to turn before the join. The worker sits in sync until the main thread runs its
    // block, so joining first would deadlock.
    EXPECT_TRUE(runUntil([&] { return done.load(); }));
    worker.join();
}

TEST(MainQueue, BlockRunningANestedLoopLetsLaterBlocksRunInsideIt)
{
    std::vector<std::string> order;
    // This block stays on the stack while it turns the loop itself. It goes on once "second" and
    // "third" have joined "outer-begin", which makes three entries, and only then adds
    // "outer-end".
    pf::mainQueue().async([&] {
        order.push_back("outer-begin");
        // The deadline lets the block finish even if the later blocks never run inside it. The
        // order comparison then fails instead of the test hanging.
        auto end = Clock::now() + std::chrono::seconds(5);
        // The nested loop runs in the modal panel mode, so the test also shows that main queue
        // blocks are served outside the default mode.
        while (order.size() < 3 && Clock::now() < end)
            mainLoop().runMode_beforeDate(pf::kModalPanelRunLoopMode, pf::dateWithTimeIntervalSinceNow(0.01));
        order.push_back("outer-end");
    });
    pf::mainQueue().async([&] { order.push_back("second"); });
    pf::mainQueue().async([&] { order.push_back("third"); });
    EXPECT_TRUE(runUntil([&] { return order.size() == 4; }));
    EXPECT_EQ(order, (std::vector<std::string>{"outer-begin", "second", "third", "outer-end"}));
}

TEST(Timer, OneShotFiresOnceAndInvalidates)
{
    int fired = 0;
    auto start = Clock::now();
    auto timer = pf::Timer::scheduledTimerWithTimeInterval_target_repeats(0.05, nullptr, [&](pf::Timer& t) {
        ++fired;
        EXPECT_FALSE(t.isValid()); // a one-shot timer is spent once it fires
    }, false);
    EXPECT_TRUE(timer->isValid());
    EXPECT_TRUE(runUntil([&] { return fired == 1; }));
    EXPECT_GE(secondsSince(start), 0.04);
    // Runs on for twice the interval, long enough for a wrong second firing to show up.
    mainLoop().runForTimeInterval(0.1);
    EXPECT_EQ(fired, 1);
    EXPECT_FALSE(timer->isValid());
}

TEST(Timer, RepeatingFiresUntilInvalidated)
{
    int fired = 0;
    // The third firing invalidates the timer from within its own callback. The 0.1 s run further
    // down spans about ten more intervals and must leave the count at 3.
    auto timer = pf::Timer::scheduledTimerWithTimeInterval_target_repeats(0.01, nullptr, [&](pf::Timer& t) {
        if (++fired == 3)
            t.invalidate();
    }, true);
    EXPECT_DOUBLE_EQ(timer->timeInterval(), 0.01);
    EXPECT_TRUE(runUntil([&] { return fired >= 3; }));
    mainLoop().runForTimeInterval(0.1);
    EXPECT_EQ(fired, 3);
    EXPECT_FALSE(timer->isValid());
}

TEST(Timer, IntervalZeroFiresOnTheNextPassNotAtOnce)
{
    std::vector<std::string> order;
    auto timer = pf::Timer::scheduledTimerWithTimeInterval_target_repeats(0, nullptr, [&](pf::Timer&) { order.push_back("timer"); }, false);
    order.push_back("scheduled");
    // The loop has not turned yet, so a timer that called its block while being scheduled would
    // already have put "timer" in front.
    EXPECT_EQ(order, (std::vector<std::string>{"scheduled"}));
    EXPECT_TRUE(runUntil([&] { return order.size() == 2; }, 1.0));
    EXPECT_EQ(order.back(), "timer");
}

TEST(Timer, SetFireDateMovesTheFiringLaterAndEarlier)
{
    // Moved later: it does not fire at its first date.
    int fired = 0;
    auto start = Clock::now();
    double firedAt = 0;
    auto later = pf::Timer::scheduledTimerWithTimeInterval_target_repeats(0.05, nullptr, [&](pf::Timer&) {
        ++fired;
        firedAt = secondsSince(start);
    }, false);
    later->setFireDate(pf::dateWithTimeIntervalSinceNow(0.4));
    // The original date at 0.05 s falls inside this 0.2 s run, while the new one at 0.4 s does
    // not. The timer must therefore stay silent and still be valid.
    mainLoop().runForTimeInterval(0.2);
    EXPECT_EQ(fired, 0);
    EXPECT_TRUE(later->isValid());
    EXPECT_TRUE(runUntil([&] { return fired == 1; }));
    EXPECT_GE(firedAt, 0.35);

    // Moved earlier: a far timer fires soon.
    int early = 0;
    // With an interval of 1000 s, firing within the 2 s limit below can only come from the new
    // fire date.
    auto far = pf::Timer::scheduledTimerWithTimeInterval_target_repeats(1000, nullptr, [&](pf::Timer&) { ++early; }, false);
    far->setFireDate(pf::dateWithTimeIntervalSinceNow(0.02));
    EXPECT_GT(far->fireDate().secondsSinceReferenceDate, pf::Date::now().secondsSinceReferenceDate - 1);
    EXPECT_TRUE(runUntil([&] { return early == 1; }, 2.0));

    // Rescheduling a pending one-shot from its own kind of caller: the status-bar pattern.
    int refreshes = 0;
    pf::TimerRef pending;
    // Asks for a refresh. While one is pending its date is pushed out to 0.05 s from now,
    // otherwise a new one-shot is made. The validity check matters because a fired one-shot is
    // spent and must be replaced.
    auto update = [&] {
        if (pending && pending->isValid()) {
            pending->setFireDate(pf::dateWithTimeIntervalSinceNow(0.05));
            return;
        }
        pending = pf::Timer::scheduledTimerWithTimeInterval_target_repeats(0.05, nullptr, [&](pf::Timer&) { ++refreshes; }, false);
    };
    // Five requests about 0.01 s apart each move the same timer, so they merge into a single
    // refresh.
    for (int i = 0; i < 5; ++i) {
        update();
        mainLoop().runForTimeInterval(0.01);
    }
    EXPECT_TRUE(runUntil([&] { return refreshes == 1; }));
    mainLoop().runForTimeInterval(0.1);
    EXPECT_EQ(refreshes, 1);
}

TEST(Timer, FireNowAndInvalidate)
{
    int fired = 0;
    auto repeating = pf::Timer::scheduledTimerWithTimeInterval_target_repeats(100, nullptr, [&](pf::Timer&) { ++fired; }, true);
    // Calling fire runs the block directly, with no loop turning and 100 s still to go.
    repeating->fire();
    EXPECT_EQ(fired, 1);
    EXPECT_TRUE(repeating->isValid()); // a repeating timer keeps its schedule
    repeating->invalidate();
    // Firing an invalidated timer does nothing, so the count stays at 1.
    repeating->fire();
    EXPECT_EQ(fired, 1);

    auto once = pf::Timer::scheduledTimerWithTimeInterval_target_repeats(100, nullptr, [&](pf::Timer&) { ++fired; }, false);
    // Firing a one-shot by hand uses it up just as its date would, so it is no longer valid
    // afterwards.
    once->fire();
    EXPECT_EQ(fired, 2);
    EXPECT_FALSE(once->isValid());

    auto cancelled = pf::Timer::scheduledTimerWithTimeInterval_target_repeats(0.01, nullptr, [&](pf::Timer&) { ++fired; }, false);
    cancelled->invalidate();
    mainLoop().runForTimeInterval(0.1);
    EXPECT_EQ(fired, 2);
}

TEST(Timer, TimerOfRetiredTargetDoesNotFire)
{
    int fired = 0;
    auto target = std::make_shared<Target>();
    auto timer = pf::Timer::scheduledTimerWithTimeInterval_target_repeats(0.02, target.get(), [&](pf::Timer&) { ++fired; }, true);
    EXPECT_TRUE(runUntil([&] { return fired >= 1; }));
    // Drops the only owner of the target. The timer was given just a raw pointer, so it does not
    // keep the target alive, and it must notice the loss before its next firing.
    target.reset();
    // Nothing turns the loop between the reset and this line, so no firing can slip in uncounted.
    int before = fired;
    mainLoop().runForTimeInterval(0.15);
    EXPECT_EQ(fired, before);
    EXPECT_FALSE(timer->isValid());
}

TEST(Timer, UnscheduledTimerWaitsUntilAddedToALoop)
{
    int fired = 0;
    auto timer = pf::Timer::timerWithTimeInterval_target_repeats(0.01, nullptr, [&](pf::Timer&) { ++fired; }, false);
    mainLoop().runForTimeInterval(0.05);
    EXPECT_EQ(fired, 0);
    // By now the loop has run for longer than the 0.01 s interval. The timer still fires once
    // after being added late.
    mainLoop().addTimer_forMode(timer, pf::kRunLoopCommonModes);
    EXPECT_TRUE(runUntil([&] { return fired == 1; }));
}

TEST(PerformAfterDelay, RunsAfterDelayAndCancelsByTokenTargetAndSelector)
{
    auto a = std::make_shared<Target>();
    auto b = std::make_shared<Target>();
    std::vector<std::string> ran;
    auto start = Clock::now();
    double keptAt = 0;
    pf::performAfterDelay(a.get(), 0.05, [&] { ran.push_back("a.kept"); keptAt = secondsSince(start); }, "kept");
    pf::performAfterDelay(a.get(), 0.05, [&] { ran.push_back("a.dropped"); }, "dropped");
    // Both requests for b share the target and the selector "x". Cancelling by token must remove
    // this one alone and leave "b.other".
    auto token = pf::performAfterDelay(b.get(), 0.05, [&] { ran.push_back("b.token"); }, "x");
    pf::performAfterDelay(b.get(), 0.05, [&] { ran.push_back("b.other"); }, "x");
    auto c = std::make_shared<Target>();
    // These two have no selector, and the call that names only the target must remove both.
    pf::performAfterDelay(c.get(), 0.05, [&] { ran.push_back("c"); });
    pf::performAfterDelay(c.get(), 0.05, [&] { ran.push_back("c2"); });

    pf::cancelPreviousPerformRequestsWithTarget_selector(a.get(), "dropped");
    pf::cancelPerformRequest(token);
    pf::cancelPreviousPerformRequestsWithTarget(c.get());

    EXPECT_TRUE(runUntil([&] { return ran.size() >= 2; }));
    // All requests were due at about the same time, so a cancelled one that still ran would appear
    // during this extra 0.1 s.
    mainLoop().runForTimeInterval(0.1);
    EXPECT_EQ(ran, (std::vector<std::string>{"a.kept", "b.other"}));
    EXPECT_GE(keptAt, 0.04);
}

TEST(PerformAfterDelay, DroppedWhenTargetIsRetired)
{
    bool ran = false;
    auto target = std::make_shared<Target>();
    pf::performAfterDelay(target.get(), 0.02, [&] { ran = true; });
    // The request is pending but not yet due when its target goes away, so it must be dropped
    // without running.
    target.reset();
    mainLoop().runForTimeInterval(0.1);
    EXPECT_FALSE(ran);
}

TEST(RunLoopModes, DefaultModeWorkWaitsDuringModalRunCommonModeFires)
{
    struct Window : pf::ModalWindow {
        std::string windowIdentifier() const override { return "w"; }
        void makeKeyAndShow() override { shown = true; }
        void orderOut() override { shown = false; }
        bool isVisible() const override { return shown; }
        bool shown = false;
    } window;

    // One repeating timer per kind of mode counts its firings. Comparing the counts shows which
    // modes the modal run serves.
    int defaultTicks = 0, commonTicks = 0, modalPanelTicks = 0;
    bool delayedDefault = false, delayedModal = false;
    auto defaultTimer = pf::Timer::scheduledTimerWithTimeInterval_target_repeats(0.01, nullptr, [&](pf::Timer&) { ++defaultTicks; }, true);
    auto commonTimer = pf::Timer::timerWithTimeInterval_target_repeats(0.01, nullptr, [&](pf::Timer&) { ++commonTicks; }, true);
    mainLoop().addTimer_forMode(commonTimer, pf::kRunLoopCommonModes);
    auto panelTimer = pf::Timer::timerWithTimeInterval_target_repeats(0.01, nullptr, [&](pf::Timer&) { ++modalPanelTicks; }, true);
    mainLoop().addTimer_forMode(panelTimer, pf::kModalPanelRunLoopMode);
    // Given no modes, this request belongs to the default mode and is held back. The next one also
    // names the modal panel mode and so runs during the modal run.
    pf::performAfterDelay(nullptr, 0.01, [&] { delayedDefault = true; });
    pf::performAfterDelay(nullptr, 0.01, [&] { delayedModal = true; }, {}, {pf::kDefaultRunLoopMode, pf::kModalPanelRunLoopMode});

    std::string modeInside;
    // Ends the modal run after 0.3 s, room for about thirty ticks of the 0.01 s timers where only
    // three are required. The mode is read here because it is back to the default once the run
    // returns.
    auto stopper = pf::Timer::timerWithTimeInterval_target_repeats(0.3, nullptr, [&](pf::Timer&) {
        modeInside = mainLoop().currentMode();
        pf::stopModalWithCode(5);
    }, false);
    mainLoop().addTimer_forMode(stopper, pf::kRunLoopCommonModes);

    // Blocks until the stopper fires and returns the code it passed, here 5. The window is still
    // shown afterwards, so the run itself does not order it out.
    EXPECT_EQ(pf::runModalForWindow(window), 5);
    EXPECT_EQ(modeInside, pf::kModalPanelRunLoopMode);
    EXPECT_TRUE(window.shown);
    EXPECT_EQ(defaultTicks, 0);
    EXPECT_FALSE(delayedDefault);
    EXPECT_TRUE(delayedModal);
    EXPECT_GE(commonTicks, 3);
    EXPECT_GE(modalPanelTicks, 3);

    // Back in the default mode the held work goes on.
    EXPECT_EQ(mainLoop().currentMode(), pf::kDefaultRunLoopMode);
    EXPECT_TRUE(runUntil([&] { return defaultTicks >= 1 && delayedDefault; }));
    // The panel timer is still valid, but its mode is no longer run, so its count must stand still
    // while the default mode turns.
    int panelBefore = modalPanelTicks;
    mainLoop().runForTimeInterval(0.1);
    EXPECT_EQ(modalPanelTicks, panelBefore);
    // The callbacks refer to locals of this test and the main loop outlives it, so the repeating
    // timers must be stopped before returning.
    defaultTimer->invalidate();
    commonTimer->invalidate();
    panelTimer->invalidate();
}

TEST(RunLoopModes, ModeScopeHoldsDefaultTimersDuringForeignLoop)
{
    int ticks = 0;
    auto timer = pf::Timer::scheduledTimerWithTimeInterval_target_repeats(0.01, nullptr, [&](pf::Timer&) { ++ticks; }, true);
    {
        // Sets the current mode for the length of the block without turning the loop. Leaving the
        // block restores the earlier mode and lets the default timer fire again.
        pf::RunLoop::ModeScope tracking(pf::kEventTrackingRunLoopMode);
        EXPECT_EQ(mainLoop().currentMode(), pf::kEventTrackingRunLoopMode);
        // Events pumped by someone else while the mode is on.
        auto end = Clock::now() + std::chrono::milliseconds(100);
        while (Clock::now() < end)
            mainLoop().runMode_beforeDate(pf::kEventTrackingRunLoopMode, pf::dateWithTimeIntervalSinceNow(0.01));
        EXPECT_EQ(ticks, 0);
    }
    EXPECT_TRUE(runUntil([&] { return ticks >= 1; }));
    timer->invalidate();
}

TEST(RunLoop, RunModeBeforeDateReturnsAtTheLimitAndStopEndsARun)
{
    EXPECT_FALSE(mainLoop().runMode_beforeDate("", pf::dateWithTimeIntervalSinceNow(0.1)));
    auto start = Clock::now();
    EXPECT_TRUE(mainLoop().runMode_beforeDate(pf::kDefaultRunLoopMode, pf::dateWithTimeIntervalSinceNow(0.1)));
    double took = secondsSince(start);
    EXPECT_GE(took, 0.08);
    EXPECT_LT(took, 3.0);

    // stop() from a block ends run() early.
    pf::performAfterDelay(nullptr, 0.05, [] { pf::RunLoop::mainRunLoop().stop(); });
    bool runningInside = false;
    // Due at 0.01 s, ahead of the stop at 0.05 s, so it samples the state while run() is active.
    pf::performAfterDelay(nullptr, 0.01, [&] { runningInside = pf::RunLoop::mainRunLoop().isRunning(); });
    start = Clock::now();
    mainLoop().run();
    EXPECT_LT(secondsSince(start), 3.0);
    EXPECT_TRUE(runningInside);
    EXPECT_FALSE(mainLoop().isRunning());
}

TEST(RunLoop, WorkerThreadHasItsOwnLoopWithTimers)
{
    mainLoop(); // the main thread makes the main loop; a worker only waits for it
    std::atomic<int> fired{0};
    std::atomic<bool> firedOnWorker{true};
    std::thread worker([&] {
        pf::RunLoop& loop = pf::RunLoop::currentRunLoop();
        EXPECT_NE(&loop, &pf::RunLoop::mainRunLoop());
        auto me = std::this_thread::get_id();
        // Scheduled on the worker, so it lands on that thread's own loop. The main thread is
        // blocked in join meanwhile and could not fire it.
        auto timer = pf::Timer::scheduledTimerWithTimeInterval_target_repeats(0.01, nullptr, [&](pf::Timer& t) {
            if (std::this_thread::get_id() != me)
                firedOnWorker = false;
            if (++fired == 3)
                t.invalidate();
        }, true);
        auto end = Clock::now() + std::chrono::seconds(5);
        while (fired < 3 && Clock::now() < end)
            loop.runMode_beforeDate(pf::kDefaultRunLoopMode, pf::dateWithTimeIntervalSinceNow(0.05));
    });
    worker.join();
    EXPECT_EQ(fired, 3);
    EXPECT_TRUE(firedOnWorker);
}

TEST(RunLoop, BlocksHandedToTheMainLoopInDefaultModeWaitForIt)
{
    mainLoop();
    struct Window : pf::ModalWindow {
        std::string windowIdentifier() const override { return "w"; }
        void makeKeyAndShow() override {}
        void orderOut() override {}
        bool isVisible() const override { return true; }
    } window;
    // Needs no lock, since the worker only hands the blocks over and they run on the main thread.
    std::vector<std::string> ran;
    std::atomic<bool> handed{false};
    auto target = std::make_shared<Target>();
    auto retired = std::make_shared<Target>();
    std::thread worker([&] {
        auto& main = pf::RunLoop::mainRunLoop();
        main.performBlock_inModes([&] { ran.push_back("default1"); }, {pf::kDefaultRunLoopMode}, target.get());
        main.performBlock_inModes([&] { ran.push_back("common"); }, {pf::kRunLoopCommonModes});
        main.performBlock_inModes([&] { ran.push_back("default2"); }, {pf::kDefaultRunLoopMode});
        main.performBlock_inModes([&] { ran.push_back("retired"); }, {pf::kDefaultRunLoopMode}, retired.get());
        handed = true;
    });
    worker.join();
    // The block is already queued but has not run, as the main loop has not turned since. Retiring
    // its target now must drop it.
    retired.reset();
    auto session = pf::beginModalSessionForWindow(window);
    // Each runModalSession call returns to the caller, so the session is driven by hand for 20
    // passes. Only the block for the common modes may run in that time.
    for (int i = 0; i < 20; ++i) {
        pf::runModalSession(session);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(ran, (std::vector<std::string>{"common"}));
    pf::endModalSession(session);
    EXPECT_TRUE(runUntil([&] { return ran.size() == 3; }, 2.0));
    // Gives the block of the retired target a chance to appear wrongly before the final
    // comparison.
    mainLoop().runForTimeInterval(0.05);
    // The common block overtook "default1", but the two default blocks keep the order in which
    // they were handed over.
    EXPECT_EQ(ran, (std::vector<std::string>{"common", "default1", "default2"}));
}

TEST(RunLoop, RunMainUntilQuit)
{
    // The quit has to be queued beforehand because runMain returns only after it. The code 3 comes
    // back as the result.
    pf::mainQueue().async([] { pf::RunLoop::quit(3); });
    EXPECT_EQ(pf::RunLoop::runMain(), 3);
}

} // namespace
