// The application's life: launch, terminate answers, the last window, signals;
// window controllers, the window's screen, the undo manager and the colour panel.
#include "platform/MainQueue.h"
#include "platform/ModalSession.h"
#include "platform/NotificationCenter.h"
#include "platform/RunLoop.h"
#include "platform/Timer.h"
#include "platform/ui/Application.h"
#include "platform/ui/ColorPanel.h"
#include "platform/ui/Screen.h"
#include "platform/ui/UndoManager.h"
#include "platform/ui/Window.h"
#include "platform/ui/WindowController.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <functional>
#include <string>
#include <vector>

using namespace pf;

namespace {

// Writes a short name into log for each callback it overrides, so tests can check order and
// counts. onLaunch runs inside applicationDidFinishLaunching, which is where the tests queue their
// steps.
class RecordingDelegate : public ApplicationDelegate {
public:
    std::vector<std::string> log;
    std::vector<TerminateReply> replies; // answered in turn; TerminateNow once used up
    std::optional<bool> lastWindowAnswer;
    std::function<void()> onLaunch;

    void applicationWillFinishLaunching(const Notification&) override { log.push_back("willFinish"); }
    void applicationDidFinishLaunching(const Notification&) override
    {
        log.push_back("didFinish");
        if (onLaunch)
            onLaunch();
    }
    TerminateReply applicationShouldTerminate(Application&) override
    {
        log.push_back("shouldTerminate");
        if (replies.empty())
            return TerminateReply::TerminateNow;
        TerminateReply r = replies.front();
        replies.erase(replies.begin());
        return r;
    }
    std::optional<bool> applicationShouldTerminateAfterLastWindowClosed(Application&) override
    {
        log.push_back("lastWindow");
        return lastWindowAnswer;
    }
    void applicationWillTerminate(const Notification&) override { log.push_back("willTerminate"); }
};

// Runs the application with the delegate; a guard timer ends a run that hangs.
int runWith(RecordingDelegate& d, bool* timedOut = nullptr)
{
    auto& app = Application::sharedApplication();
    app.setApplicationDelegate(&d);
    bool guardFired = false;
    auto guard = Timer::scheduledTimerWithTimeInterval_target_repeats(
        120, nullptr,
        [&](Timer&) {
            // A hang shows up twice: the flag is set and the run is asked to end with 99 instead
            // of 0. Modal runs are aborted first because one may be nested inside app.run().
            guardFired = true;
            pf::abortAllModalRuns();
            RunLoop::quit(99);
        },
        false);
    RunLoop::mainRunLoop().addTimer_forMode(guard, kRunLoopCommonModes);
    const int code = app.run();
    // The block refers to the local guardFired, so the timer must not fire once this function has
    // returned.
    guard->invalidate();
    // The application is shared and outlives the caller's delegate, so the pointer is dropped
    // before that delegate is destroyed.
    app.setApplicationDelegate(nullptr);
    if (timedOut)
        *timedOut = guardFired;
    return code;
}

} // namespace

// The delegate and the notification observers write into the same log, so the final comparison
// also fixes their relative order: for both observed events the delegate is told first.
TEST(ApplicationLifecycle, LaunchesThenEndsOnTerminateNow)
{
    RecordingDelegate d;
    std::vector<std::string> observed;
    auto& center = NotificationCenter::defaultCenter();
    auto t1 = center.addObserverForName_object_usingBlock(kApplicationDidFinishLaunchingNotification, nullptr,
                                                          [&](const Notification&) { d.log.push_back("observer:did"); });
    auto t2 = center.addObserverForName_object_usingBlock(kApplicationWillTerminateNotification, nullptr,
                                                          [&](const Notification&) { d.log.push_back("observer:will"); });
    d.onLaunch = [] {
        EXPECT_TRUE(Application::sharedApplication().isRunning());
        // Queued rather than called directly, so that the launch notification reaches its
        // observers before termination starts. A direct call would put "shouldTerminate" ahead of
        // "observer:did".
        mainQueue().async([] { Application::sharedApplication().terminate(nullptr); });
    };
    bool timedOut = false;
    EXPECT_EQ(runWith(d, &timedOut), 0);
    EXPECT_FALSE(timedOut);
    // The notification center is shared and the blocks refer to d, so they must be removed before
    // d goes away, or the next test's run would write into a dead log.
    center.removeObserver(t1);
    center.removeObserver(t2);
    EXPECT_EQ(d.log, (std::vector<std::string>{"willFinish", "didFinish", "observer:did", "shouldTerminate",
                                               "willTerminate", "observer:will"}));
    EXPECT_TRUE(Application::sharedApplication().hasFinishedLaunching());
}

TEST(ApplicationLifecycle, CancelKeepsRunningAndLaterWaitsForTheReply)
{
    RecordingDelegate d;
    // Four terminate calls meet three replies. The third call arrives while an answer is pending
    // and does not reach the delegate, which is why the log holds "shouldTerminate" three times.
    d.replies = {TerminateReply::TerminateCancel, TerminateReply::TerminateLater, TerminateReply::TerminateLater};
    auto& app = Application::sharedApplication();
    std::vector<bool> terminatingAfter;
    d.onLaunch = [&] {
        mainQueue().async([&] {
            app.terminate(nullptr); // cancelled
            terminatingAfter.push_back(app.isTerminating());
            app.terminate(nullptr); // later
            EXPECT_TRUE(app.isTerminatePending());
            app.terminate(nullptr); // ignored while pending
            app.replyToApplicationShouldTerminate(false);
            terminatingAfter.push_back(app.isTerminating());
            EXPECT_FALSE(app.isTerminatePending());
            app.terminate(nullptr); // later again
            app.replyToApplicationShouldTerminate(true);
            terminatingAfter.push_back(app.isTerminating());
        });
    };
    bool timedOut = false;
    EXPECT_EQ(runWith(d, &timedOut), 0);
    EXPECT_FALSE(timedOut);
    // Sampled after the cancel, after the wait that was answered false and after the one answered
    // true. Only the last leaves the application terminating.
    EXPECT_EQ(terminatingAfter, (std::vector<bool>{false, false, true}));
    EXPECT_EQ(std::count(d.log.begin(), d.log.end(), "shouldTerminate"), 3);
    EXPECT_EQ(d.log.back(), "willTerminate");
}

TEST(ApplicationLifecycle, TerminateDuringAModalRunAbortsItAndRefusesNewOnes)
{
    RecordingDelegate d;
    Window dialog(Rect(100, 100, 200, 100), TitledWindowMask);
    ModalResponse first = 0, second = 0;
    d.onLaunch = [&] {
        mainQueue().async([&] {
            auto t = Timer::scheduledTimerWithTimeInterval_target_repeats(
                0, nullptr, [](Timer&) { Application::sharedApplication().terminate(nullptr); }, false);
            // Added for the modal mode so that it can fire while runModalForWindow is spinning,
            // which places the terminate call inside the first modal run.
            RunLoop::mainRunLoop().addTimer_forMode(t, kModalPanelRunLoopMode);
            first = Application::sharedApplication().runModalForWindow(dialog);
            // The timer does not repeat, so nothing is left to stop this run. It can return before
            // the guard fires only because a terminating application refuses new modal runs.
            second = Application::sharedApplication().runModalForWindow(dialog);
        });
    };
    bool timedOut = false;
    EXPECT_EQ(runWith(d, &timedOut), 0);
    EXPECT_FALSE(timedOut);
    EXPECT_EQ(first, kModalResponseAbort);
    EXPECT_EQ(second, kModalResponseAbort);
    EXPECT_FALSE(pf::refusesModalRuns()); // left for the next run
}

namespace {
// Shows two windows, closes them in turn and answers `answer` for the last one.
// Answers whether closing the last window ended the program.
bool closingTheLastWindowEnds(std::optional<bool> answer)
{
    RecordingDelegate d;
    d.lastWindowAnswer = answer;
    Window a(Rect(100, 100, 200, 100), TitledWindowMask);
    Window b(Rect(150, 150, 200, 100), TitledWindowMask);
    d.onLaunch = [&] {
        a.makeKeyAndOrderFront();
        b.makeKeyAndOrderFront();
        mainQueue().async([&] {
            a.close(); // b is still shown: nobody is asked
            mainQueue().async([&] {
                b.close();
                // The answer is taken on the next pass; a program still running is ended here.
                mainQueue().async([&] {
                    mainQueue().async([&] {
                        d.log.push_back("stillRunning");
                        // replies is empty here, so the delegate answers TerminateNow and the run
                        // ends with 0 in this case too.
                        Application::sharedApplication().terminate(nullptr);
                    });
                });
            });
        });
    };
    bool timedOut = false;
    EXPECT_EQ(runWith(d, &timedOut), 0);
    EXPECT_FALSE(timedOut);
    EXPECT_EQ(std::count(d.log.begin(), d.log.end(), "lastWindow"), 1);
    // When the delegate agrees, the run ends before the twice-queued block can write
    // "stillRunning". Any other answer lets that block run.
    return std::count(d.log.begin(), d.log.end(), "stillRunning") == 0;
}
} // namespace

TEST(ApplicationLifecycle, LastWindowClosedEndsWhenTheDelegateAgrees) { EXPECT_TRUE(closingTheLastWindowEnds(true)); }

TEST(ApplicationLifecycle, LastWindowClosedKeepsRunningWhenTheDelegateRefuses)
{
    EXPECT_FALSE(closingTheLastWindowEnds(false));
}

TEST(ApplicationLifecycle, LastWindowClosedKeepsRunningWhenTheDelegateDoesNotAnswer)
{
    // No answer has to count as a refusal, not as consent.
    EXPECT_FALSE(closingTheLastWindowEnds(std::nullopt));
}

TEST(ApplicationLifecycle, SigtermBecomesATerminateRequest)
{
    RecordingDelegate d;
    // Only the first request finds a reply in the list. The second finds it empty and gets
    // TerminateNow.
    d.replies = {TerminateReply::TerminateCancel};
    int raised = 0;
    d.onLaunch = [&] {
        mainQueue().async([&] {
            ::raise(SIGTERM);
            // Reached only when the signal is handled, since the default action of SIGTERM would
            // end the process inside raise().
            ++raised;
        });
    };
    // The first request is cancelled; a second signal ends the program.
    auto second = std::make_shared<bool>(false);
    // Polls every 0.05 seconds and raises SIGINT only after the first request is in the log, so
    // the two signals cannot be taken as one request.
    auto t = Timer::scheduledTimerWithTimeInterval_target_repeats(
        0.05, nullptr,
        [&, second](Timer& timer) {
            if (std::count(d.log.begin(), d.log.end(), "shouldTerminate") == 1 && !*second) {
                *second = true;
                ::raise(SIGINT);
                timer.invalidate();
            }
        },
        true);
    bool timedOut = false;
    EXPECT_EQ(runWith(d, &timedOut), 0);
    // Matters when the guard ended the run before the block invalidated its own timer: the block
    // refers to d, which dies with this test.
    t->invalidate();
    EXPECT_FALSE(timedOut);
    EXPECT_EQ(raised, 1);
    EXPECT_EQ(std::count(d.log.begin(), d.log.end(), "shouldTerminate"), 2);
    EXPECT_EQ(d.log.back(), "willTerminate");
}

namespace {
// Counts the loading hooks, so a test can tell one load from several, and a failed load from a
// successful one.
class CountingController : public WindowController {
public:
    using WindowController::WindowController;
    int willLoad = 0, didLoad = 0;
    void windowWillLoad() override { ++willLoad; }
    void windowDidLoad() override { ++didLoad; }
};
} // namespace

TEST(WindowControllerTest, LoadsByInterfaceFileNameOnce)
{
    int built = 0;
    WindowController::registerInterfaceFile("TestPanel", [&](WindowController&) {
        ++built;
        auto w = Window::windowWithContentRect(Rect(200, 200, 320, 200), TitledWindowMask | ClosableWindowMask);
        w->setTitle("Test panel");
        return w;
    });
    CountingController c("TestPanel");
    EXPECT_FALSE(c.isWindowLoaded());
    // This first call runs the builder and both hooks. The later calls return the stored window,
    // so the counts below stay at 1.
    ASSERT_NE(c.window(), nullptr);
    EXPECT_EQ(c.window(), c.window());
    EXPECT_EQ(built, 1);
    EXPECT_EQ(c.willLoad, 1);
    EXPECT_EQ(c.didLoad, 1);
    EXPECT_EQ(c.window()->title(), "Test panel");
    // The builder installed no delegate, so setWindow() put the controller there.
    EXPECT_EQ(c.window()->delegate(), &c);
    c.showWindow(nullptr);
    EXPECT_TRUE(c.window()->isVisible());
    // Closing hides the window but the controller keeps its reference, so window() can still be
    // dereferenced afterwards.
    c.close();
    EXPECT_FALSE(c.window()->isVisible());

    CountingController missing("NoSuchInterfaceFile");
    EXPECT_EQ(missing.window(), nullptr);
    // The second request stops at triedLoading_ and answers null without another lookup.
    // windowDidLoad() is skipped because no window was made.
    EXPECT_EQ(missing.window(), nullptr);
    EXPECT_EQ(missing.didLoad, 0);
    missing.showWindow(nullptr); // nothing to show, nothing happens
    // Unlike showWindow(), close() looks at the stored window directly and does not try to load
    // one.
    missing.close();
}

TEST(WindowScreen, WindowOnTheMainScreenHasIndexZeroAndOffScreenNone)
{
    const Rect main = Screen::mainScreen().frame();
    Window on(Rect(main.minX() + 10, main.minY() + 10, 100, 100), TitledWindowMask);
    ASSERT_TRUE(on.screen().has_value());
    EXPECT_EQ(on.screen()->frame(), main);
    EXPECT_EQ(on.screenIndex(), 0);
    EXPECT_EQ(Screen::indexOfScreen(Screen::mainScreen()), 0);
    const auto screens = Screen::screens();
    // Ends up as the right edge of the rightmost screen. With one screen spanning 0 to 1920, the
    // window is asked for at x = 6920, clear of it.
    double far = 0;
    for (const Screen& s : screens)
        far = std::max(far, s.frame().maxX());
    Window off(Rect(far + 5000, 0, 100, 100), TitledWindowMask);
    // The constructor took a content rectangle, whereas this asks for the frame itself to lie
    // there.
    off.setFrame(Rect(far + 5000, 0, 100, 100));
    if (!off.screen()) { // a platform that keeps windows on screen moves it back
        EXPECT_EQ(off.screenIndex(), -1);
    }
    // Plain geometry with no window involved, so it must hold even where the platform moved the
    // window back.
    EXPECT_FALSE(Screen::screenForRect(Rect(far + 5000, 0, 100, 100)).has_value());
}

TEST(UndoManagerTest, GroupsUndoRedoAndTargets)
{
    UndoManager u;
    int value = 0;
    Object targetA, targetB;
    // Each call registers its own inverse, and undoing goes through setValue again, which
    // registers the step for redo. Going from 0 to 1 registers setValue(0), and undoing that
    // registers setValue(1).
    std::function<void(int)> setValue = [&](int v) {
        const int old = value;
        value = v;
        u.registerUndoWithTarget(&targetA, [&, old] { setValue(old); });
    };
    setValue(1);
    u.setActionName("one");
    u.beginUndoGrouping();
    setValue(2);
    setValue(3);
    u.setActionName("two and three");
    u.endUndoGrouping();
    EXPECT_EQ(u.undoActionName(), "two and three");
    u.undo(); // both steps of the group
    // Shows that a group is undone newest first: 3 goes back to 2, then to 1. The opposite order
    // would end on 2.
    EXPECT_EQ(value, 1);
    EXPECT_TRUE(u.canRedo());
    EXPECT_EQ(u.redoActionName(), "two and three");
    u.redo();
    EXPECT_EQ(value, 3);
    // The first undo takes back the whole group, from 3 to 1, and the second takes back the single
    // step from 1 to 0.
    u.undo();
    u.undo();
    EXPECT_EQ(value, 0);
    EXPECT_FALSE(u.canUndo());
    u.redo();
    EXPECT_EQ(value, 1);
    setValue(7); // a new action drops what could be redone
    EXPECT_FALSE(u.canRedo());
    // Undoing this action would set -1. Once it is removed by target, the newest step left is the
    // one from 1 to 7, so the undo gives 1.
    u.registerUndoWithTarget(&targetB, [&] { value = -1; });
    u.removeAllActionsWithTarget(&targetB);
    u.undo();
    EXPECT_EQ(value, 1);
    // With one level, registering the step from 8 to 9 pushes out the step from 1 to 8. A single
    // undo gives 8 and leaves nothing more to undo.
    u.setLevelsOfUndo(1);
    setValue(8);
    setValue(9);
    u.undo();
    EXPECT_FALSE(u.canUndo());
    EXPECT_EQ(value, 8);
}

TEST(ColorPanelTest, ClosesTheSharedPanel)
{
    // Needs a process in which nothing has created the shared panel yet, so no earlier test may
    // touch it.
    EXPECT_FALSE(ColorPanel::sharedColorPanelExists());
    ColorPanel& p = ColorPanel::sharedColorPanel();
    EXPECT_TRUE(ColorPanel::sharedColorPanelExists());
    Color picked;
    p.setAction([&](const Color& c) { picked = c; });
    p.orderFront();
    EXPECT_TRUE(p.isVisible());
    p.setColor(Color::colorWithSRGBRed(1, 0, 0));
    // picked is written only by the action, so this shows that setColor() calls it. The tolerance
    // leaves room for rounding in the colour channels.
    EXPECT_NEAR(picked.red, 1.0, 1e-3);
    EXPECT_NEAR(p.color().green, 0.0, 1e-3);
    p.close();
    EXPECT_FALSE(p.isVisible());
}

TEST(WindowControllerTest, AWindowThatOutlivesItsControllerForgetsItInItsChain)
{
    // A second owner, which keeps the window alive when the controller drops its reference at the
    // end of the inner scope.
    std::shared_ptr<Window> kept;
    WindowController::registerInterfaceFile("KeptPanel", [&](WindowController&) {
        kept = Window::windowWithContentRect(Rect(200, 200, 320, 200), TitledWindowMask);
        return kept;
    });
    {
        CountingController c("KeptPanel");
        ASSERT_NE(c.window(), nullptr);
        // Loading sets only the delegate, so the responder link is made by hand to reach the
        // second check in the controller's destructor.
        c.window()->setNextResponder(&c);
        EXPECT_EQ(kept->nextResponder(), &c);
    }
    EXPECT_EQ(kept->nextResponder(), nullptr);
    EXPECT_EQ(kept->delegate(), nullptr);
    // A key at the end of the chain goes nowhere instead of to the gone controller.
    Event key = Event::keyEvent(Event::Type::KeyDown, KeyCode::Unknown, "x");
    // There is no expectation to check here; the test passes if the call returns, because a link
    // left in place would lead to a destroyed object.
    kept->keyDown(key);
}
