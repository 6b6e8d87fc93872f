// RunLoop: a thread's run loop, driven by Qt's event loop.
//
// Each thread has one run loop (currentRunLoop()); the main thread's is
// mainRunLoop(). A run loop runs in one mode at a time: the innermost
// runMode_beforeDate / run / modal loop decides it. Timers and delayed calls are
// bound to a set of modes and fire only while the loop runs in one of them;
// kRunLoopCommonModes stands for default, modal-panel and event-tracking at once.
// While nothing runs the loop (Qt's events pumped by someone else) the loop
// counts as running in the default mode.
//
// The main run loop is first used on the main thread (at the program's start
// or in a test); a worker that needs it sooner waits until it exists. Blocks
// handed to mainQueue() before then wait in the queue.
//
// A foreign nested event loop (a menu being tracked, say) enters its mode with
// a ModeScope so that default-mode timers wait meanwhile.
//
// Delayed calls (performAfterDelay) are one-shot timers of the current thread's
// run loop tied to a target: they are dropped once the target is retired, and
// cancelled by token, by target, or by target and selector name.
#pragma once

#include "platform/Object.h"
#include "platform/Value.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace pf {

using TimeInterval = double; // seconds
using RunLoopMode = std::string;

inline const RunLoopMode kDefaultRunLoopMode = "default";
inline const RunLoopMode kModalPanelRunLoopMode = "modalPanel";
inline const RunLoopMode kEventTrackingRunLoopMode = "eventTracking";
inline const RunLoopMode kRunLoopCommonModes = "common";

// now + seconds
Date dateWithTimeIntervalSinceNow(TimeInterval seconds);

class Timer;

class RunLoop {
public:
    static RunLoop& mainRunLoop();
    static RunLoop& currentRunLoop(); // made on first use in each thread

    // The mode the loop runs in now (default when nothing runs it).
    RunLoopMode currentMode() const;
    // True while some run of this loop is active (runMain, run, runMode_beforeDate, a modal loop).
    bool isRunning() const;

    // Runs the loop in `mode` until `limitDate` or until stop(). Answers false
    // when the mode is empty (nothing was run).
    bool runMode_beforeDate(const RunLoopMode& mode, Date limitDate);
    // Runs the loop once in `mode`: what is pending, else the first event to come,
    // waiting until `limitDate` at most. A wait for a condition that a delayed call
    // changes returns as soon as that call ran.
    void acceptInputForMode_beforeDate(const RunLoopMode& mode, Date limitDate);
    // Runs in the default mode until the date (or stop()).
    void runUntilDate(Date limitDate);
    // Runs in the default mode for `seconds` (tests and waits).
    void runForTimeInterval(TimeInterval seconds);
    // Runs in the default mode until stop().
    void run();
    // Ends the innermost active run of this loop.
    void stop();

    // Runs `block` on this loop's thread at its next pass in one of `modes`
    // (callable from any thread; blocks run in the order they were handed over).
    // Dropped when `target` (may be null) is retired first.
    void performBlock_inModes(std::function<void()> block, const std::vector<RunLoopMode>& modes,
                              Object* target = nullptr);

    // Schedules the timer in this loop for `mode` (a timer may be added for several modes).
    void addTimer_forMode(const std::shared_ptr<Timer>& timer, const RunLoopMode& mode);

    // The program's main loop: runs the main run loop in the default mode until quit().
    // Answers the exit code handed to quit().
    static int runMain();
    static void quit(int exitCode = 0);

    // The Qt application object is made on first use of the main run loop. The
    // GUI layer installs a factory (before main) that makes its richer
    // application object instead of a plain core one.
    static void setApplicationFactory(void (*factory)());
    static void ensureApplication();

    // Enters `mode` for its lifetime, for a nested event loop run by someone else.
    class ModeScope {
    public:
        explicit ModeScope(const RunLoopMode& mode);
        ~ModeScope();
        ModeScope(const ModeScope&) = delete;
        ModeScope& operator=(const ModeScope&) = delete;

    private:
        RunLoop& loop_;
        std::uint64_t id_;
    };

    class Impl;
    Impl& impl() { return *d_; }

    ~RunLoop();
    RunLoop(const RunLoop&) = delete;
    RunLoop& operator=(const RunLoop&) = delete;

private:
    RunLoop();
    std::unique_ptr<Impl> d_;
};

// A delayed call's handle; 0 is none.
using PerformToken = std::uint64_t;

// Calls `block` on the current thread's run loop after `delay` seconds while it
// runs in one of `modes`. `target` (may be null) names whom the call is for: the
// call is dropped when the target is retired (targets owned by shared_ptr) and
// can be cancelled by target. `selector` is a name to cancel by.
PerformToken performAfterDelay(Object* target, TimeInterval delay, std::function<void()> block,
                               const std::string& selector = {},
                               const std::vector<RunLoopMode>& modes = {kDefaultRunLoopMode});
void cancelPerformRequest(PerformToken token);
void cancelPreviousPerformRequestsWithTarget(Object* target);
void cancelPreviousPerformRequestsWithTarget_selector(Object* target, const std::string& selector);

} // namespace pf
