// Timers: scheduled on a run loop, fired by its passes.
#include "platform/Timer.h"

#include "platform/RunLoop_p.h"

#include <cmath>

namespace pf {

Timer::Timer()
    : d_(std::make_unique<Impl>())
{
    d_->self = this;
}

Timer::~Timer() = default;

std::shared_ptr<Timer> Timer::timerWithTimeInterval_target_repeats(TimeInterval interval, Object* target,
                                                                  Action action, bool repeats)
{
    std::shared_ptr<Timer> timer(new Timer());
    Impl& t = *timer->d_;
    // Written as a negation so that NaN is caught too; NaN or infinity could not be converted to a
    // clock duration below.
    if (!(interval >= 0) || !std::isfinite(interval))
        interval = 0;
    if (repeats && interval < 0.0001)
        interval = 0.0001; // a repeating timer never spins the loop
    t.interval = interval;
    t.repeats = repeats;
    t.fire = SteadyClock::now()
             + std::chrono::duration_cast<SteadyClock::duration>(std::chrono::duration<double>(interval));
    t.target = target;
    if (target) {
        t.targetWeak = target->weak_from_this();
        // Without a shared owner at this point the weak pointer is empty, and fire() then runs the
        // action without checking the target.
        t.targetTracked = !t.targetWeak.expired();
    }
    t.action = std::move(action);
    return timer;
}

std::shared_ptr<Timer> Timer::scheduledTimerWithTimeInterval_target_repeats(TimeInterval interval, Object* target,
                                                                           Action action, bool repeats)
{
    auto timer = timerWithTimeInterval_target_repeats(interval, target, std::move(action), repeats);
    RunLoop::currentRunLoop().addTimer_forMode(timer, kDefaultRunLoopMode);
    return timer;
}

void Timer::fire()
{
    ObjectRef keep;
    Action action;
    {
        std::lock_guard<std::recursive_mutex> g(runLoopMutex());
        if (!d_->valid)
            return;
        if (d_->targetTracked) {
            // Holding the strong reference until the end of fire() keeps the target alive while
            // the action runs.
            keep = d_->targetWeak.lock();
            if (!keep) {
                d_->valid = false;
                return;
            }
        }
        action = d_->action;
        // Cleared before the action runs, so a nested fire() of a one-shot timer returns at once.
        // The invalidate() at the end still has to deal with the loop.
        if (!d_->repeats)
            d_->valid = false;
    }
    // Keeps the timer alive if the action drops the last other reference, since d_ is still used
    // afterwards.
    auto self = std::static_pointer_cast<Timer>(shared_from_this());
    if (action)
        action(*this);
    if (!d_->repeats)
        invalidate();
}

void Timer::invalidate()
{
    std::lock_guard<std::recursive_mutex> g(runLoopMutex());
    d_->valid = false;
    RunLoop::Impl* loop = d_->loop;
    if (!loop)
        return;
    // Only the loop's own thread calls removeInvalid here; from another thread the timer is just
    // marked invalid and the loop told to reschedule.
    if (std::this_thread::get_id() == loop->thread) {
        loop->removeInvalid();
        loop->rescheduleHere();
    } else {
        loop->reschedule();
    }
}

bool Timer::isValid() const { return d_->valid; }

Date Timer::fireDate() const
{
    std::lock_guard<std::recursive_mutex> g(runLoopMutex());
    return dateForSteadyTime(d_->fire);
}

void Timer::setFireDate(Date date)
{
    std::lock_guard<std::recursive_mutex> g(runLoopMutex());
    // The firing time is held on the steady clock, so the date is converted once, here. A timer
    // not yet on a loop only stores it.
    d_->fire = steadyTimeForDate(date);
    if (d_->loop)
        d_->loop->reschedule();
}

// A one-shot timer answers 0 even when it was made with a delay of 5 seconds.
TimeInterval Timer::timeInterval() const { return d_->repeats ? d_->interval : 0; }

bool Timer::repeats() const { return d_->repeats; }

} // namespace pf
