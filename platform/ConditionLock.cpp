// Condition lock: a held flag and a condition under one mutex.
#include "platform/ConditionLock.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>

namespace pf {

// The lock proper is the held flag. The mutex is taken just long enough to read or change the
// fields, so release() may come from another thread than the one that acquired.
struct ConditionLock::Impl {
    mutable std::mutex mutex;
    std::condition_variable changed;
    bool held = false;
    long condition = 0;

    // ready runs with the mutex held, so it must read the condition field directly; calling
    // ConditionLock::condition() there would lock the mutex twice.
    template <class Pred> bool acquire(Pred ready, std::optional<Date> limit)
    {
        std::unique_lock<std::mutex> lk(mutex);
        auto canTake = [&] { return !held && ready(); };
        if (!limit) {
            changed.wait(lk, canTake);
        } else {
            // A limit in the past becomes 0, which still tests once and takes a free lock. The cap
            // of 1e9 seconds, about 31 years, is 1e18 nanoseconds and fits in 64 bits, where a far
            // later date could overflow.
            double secs = std::clamp(limit->secondsSinceReferenceDate - Date::now().secondsSinceReferenceDate, 0.0, 1.0e9);
            if (!changed.wait_for(lk, std::chrono::duration<double>(secs), canTake))
                return false;
        }
        held = true;
        return true;
    }
    bool tryAcquire(bool conditionMatters, long wanted)
    {
        std::lock_guard<std::mutex> g(mutex);
        if (held || (conditionMatters && condition != wanted))
            return false;
        held = true;
        return true;
    }
    void release(std::optional<long> newCondition)
    {
        {
            std::lock_guard<std::mutex> g(mutex);
            held = false;
            if (newCondition)
                condition = *newCondition;
        }
        // Waiters may want different conditions, so waking just one could pick a thread that has
        // to sleep again while the right one is not told.
        changed.notify_all();
    }
};

ConditionLock::ConditionLock(long condition) : d_(std::make_unique<Impl>()) { d_->condition = condition; }
ConditionLock::~ConditionLock() = default;

long ConditionLock::condition() const
{
    std::lock_guard<std::mutex> g(d_->mutex);
    return d_->condition;
}

void ConditionLock::lock() { d_->acquire([] { return true; }, std::nullopt); }
void ConditionLock::unlock() { d_->release(std::nullopt); }
bool ConditionLock::tryLock() { return d_->tryAcquire(false, 0); }
bool ConditionLock::lockBeforeDate(Date limit) { return d_->acquire([] { return true; }, limit); }

void ConditionLock::lockWhenCondition(long condition)
{
    d_->acquire([&] { return d_->condition == condition; }, std::nullopt);
}

bool ConditionLock::lockWhenCondition_beforeDate(long condition, Date limit)
{
    return d_->acquire([&] { return d_->condition == condition; }, limit);
}

bool ConditionLock::tryLockWhenCondition(long condition) { return d_->tryAcquire(true, condition); }

void ConditionLock::unlockWithCondition(long condition) { d_->release(condition); }

} // namespace pf
