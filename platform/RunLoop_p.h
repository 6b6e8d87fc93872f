// Internal side of RunLoop shared by the run loop, timers and modal sessions.
#pragma once

#include "platform/RunLoop.h"
#include "platform/Timer.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

class QObject;
class QTimer;
class QEventLoop;

namespace pf {

using SteadyClock = std::chrono::steady_clock;
using SteadyTime = SteadyClock::time_point;

SteadyTime steadyTimeForDate(Date date);
Date dateForSteadyTime(SteadyTime time);

// One lock for the state of every run loop and timer; actions run without it.
std::recursive_mutex& runLoopMutex();

// Whether the main run loop was made yet.
bool mainRunLoopMade();
// Called by the main run loop once it exists: the main queue's blocks go to context.
void attachMainQueue(QObject* context);

class Timer::Impl {
public:
    Timer* self = nullptr;
    RunLoop::Impl* loop = nullptr; // set once scheduled
    std::set<RunLoopMode> modes;
    SteadyTime fire;
    TimeInterval interval = 0;
    bool repeats = false;
    std::atomic<bool> valid{true};
    Object* target = nullptr;
    std::weak_ptr<Object> targetWeak;
    bool targetTracked = false;
    Action action;
    std::uint64_t seq = 0;
    // Delayed calls
    PerformToken token = 0;
    std::string selector;
};

class RunLoop::Impl {
public:
    explicit Impl(RunLoop* owner, bool mainLoop);
    ~Impl();

    RunLoop* owner;
    bool isMain;
    std::thread::id thread;
    QObject* context = nullptr; // lives in the loop's thread
    QTimer* wake = nullptr;
    std::vector<TimerRef> timers;

    struct ModeEntry {
        RunLoopMode mode;
        std::uint64_t id;
    };
    std::vector<ModeEntry> modes;
    struct RunEntry {
        std::uint64_t id;
        QEventLoop* loop;
        bool quitApp;
    };
    std::vector<RunEntry> runs;

    RunLoopMode effectiveMode() const;
    bool isEligible(const Timer::Impl& t) const;

    std::uint64_t pushMode(const RunLoopMode& mode);
    void popMode(std::uint64_t id);

    // Runs the Qt loop in `mode` until `deadline` or `done()`; `runIdOut` names
    // the run for quitRun while it lasts.
    void runInMode(const RunLoopMode& mode, SteadyTime deadline, const std::function<bool()>& done,
                   std::uint64_t* runIdOut = nullptr);
    // One pass without waiting: pending events, then due timers.
    void runOnePass(const RunLoopMode& mode);
    // One pass that, when no event is pending, waits up to maxWaitMs for one.
    void runOnePassWaiting(const RunLoopMode& mode, int maxWaitMs);
    void quitRun(std::uint64_t runId);

    void add(const TimerRef& timer, const RunLoopMode& mode);
    void removeInvalid();
    void reschedule();      // any thread
    void rescheduleHere();  // loop thread
    void fireDue();         // loop thread
};

} // namespace pf
