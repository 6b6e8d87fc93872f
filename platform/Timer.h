// Timer: a one-shot or repeating call from a run loop.
//
// A scheduled timer is retained by its run loop until it is invalidated; a
// one-shot timer invalidates itself after firing. An interval of 0 fires on the
// next pass of the run loop. The target (may be null) is held weakly when it is
// owned by a shared_ptr: a timer whose target was retired invalidates itself
// instead of firing. A target not owned by a shared_ptr when the timer is made
// (a timer made in the target's constructor counts as such) must invalidate its
// timers in its teardown.
//
// setFireDate moves the next firing (a past date fires on the next pass);
// fire() calls the action now without changing the schedule of a repeating
// timer (a one-shot timer is invalidated by it). Timers are used from the
// thread of their run loop.
#pragma once

#include "platform/Object.h"
#include "platform/RunLoop.h"
#include "platform/Value.h"

#include <functional>
#include <memory>

namespace pf {

class Timer : public Object {
public:
    using Action = std::function<void(Timer&)>;

    // A timer not yet scheduled: add it to a run loop with RunLoop::addTimer_forMode.
    static std::shared_ptr<Timer> timerWithTimeInterval_target_repeats(TimeInterval interval, Object* target,
                                                                      Action action, bool repeats);
    // A timer scheduled in the current run loop's default mode.
    static std::shared_ptr<Timer> scheduledTimerWithTimeInterval_target_repeats(TimeInterval interval,
                                                                               Object* target, Action action,
                                                                               bool repeats);

    ~Timer() override;
    std::string className() const override { return "Timer"; }

    void fire();
    void invalidate();
    bool isValid() const;
    Date fireDate() const;
    void setFireDate(Date date);
    TimeInterval timeInterval() const;
    bool repeats() const;

    class Impl;
    Impl& impl() { return *d_; }

private:
    Timer();
    std::unique_ptr<Impl> d_;
};

using TimerRef = std::shared_ptr<Timer>;

} // namespace pf
