// Timers: scheduled on a run loop, fired by its passes.
#include "platform/Timer.h"

#include "platform/RunLoop_p.h"

#include <cmath>

namespace pf {

Timer::Timer()
    : impl_(std::make_unique<Impl>())
{
    impl_->self = this;
}

Timer::~Timer() = default;

std::shared_ptr<Timer> Timer::timerWithTimeInterval_target_repeats(TimeInterval interval, Object* target,
                                                                  Action action, bool repeats)
{
    std::shared_ptr<Timer> timer(new Timer());
    Impl& t = *timer->impl_;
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
        if (!impl_->valid)
            return;
        if (impl_->targetTracked) {
            keep = impl_->targetWeak.lock();
            if (!keep) {
                impl_->valid = false;
                return;
            }
        }
        action = impl_->action;
        if (!impl_->repeats)
            impl_->valid = false;
    }
    auto self = std::static_pointer_cast<Timer>(shared_from_this());
    if (action)
        action(*this);
    if (!impl_->repeats)
        invalidate();
}

void Timer::invalidate()
{
    std::lock_guard<std::recursive_mutex> g(runLoopMutex());
    impl_->valid = false;
    RunLoop::Impl* loop = impl_->loop;
    if (!loop)
        return;
    if (std::this_thread::get_id() == loop->thread) {
        loop->removeInvalid();
        loop->rescheduleHere();
    } else {
        loop->reschedule();
    }
}

bool Timer::isValid() const { return impl_->valid; }

Date Timer::fireDate() const
{
    std::lock_guard<std::recursive_mutex> g(runLoopMutex());
    return dateForSteadyTime(impl_->fire);
}

void Timer::setFireDate(Date date)
{
    std::lock_guard<std::recursive_mutex> g(runLoopMutex());
    impl_->fire = steadyTimeForDate(date);
    if (impl_->loop)
        impl_->loop->reschedule();
}

TimeInterval Timer::timeInterval() const { return impl_->repeats ? impl_->interval : 0; }

bool Timer::repeats() const { return impl_->repeats; }

} // namespace pf
