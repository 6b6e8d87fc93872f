// Locks as a held flag under a mutex and a condition variable, so that a timed
// acquire needs nothing beyond the standard condition wait.
#include "platform/Lock.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

namespace pf {

namespace {

// Holds a lock as a depth and an owning thread id, both guarded by a mutex that is let go as soon
// as they have been read or changed. Taking waits until depth is 0, then sets the caller as owner
// at depth 1; a recursive holder just raises depth. Releasing counts depth down and wakes a waiter
// at 0. HeldLock forwards here with its fixed recursive flag.
struct Core {
    std::mutex mutex;
    std::condition_variable released;
    std::thread::id owner;
    long depth = 0;

    bool acquire(bool recursive, std::optional<Date> limit)
    {
        const auto me = std::this_thread::get_id();
        std::unique_lock<std::mutex> lk(mutex);
        if (recursive && depth > 0 && owner == me) {
            ++depth;
            return true;
        }
        auto free = [&] { return depth == 0; };
        if (!limit) {
            released.wait(lk, free);
        } else {
            // A date already past gives 0, so the wait tests the depth and gives up at once. The
            // cap of 1.0e9 seconds is 1e18 nanoseconds, which still fits a 64-bit count.
            double secs = std::clamp(limit->secondsSinceReferenceDate - Date::now().secondsSinceReferenceDate, 0.0, 1.0e9);
            if (!released.wait_for(lk, std::chrono::duration<double>(secs), free))
                return false;
        }
        owner = me;
        depth = 1;
        return true;
    }

    bool tryAcquire(bool recursive)
    {
        const auto me = std::this_thread::get_id();
        std::lock_guard<std::mutex> g(mutex);
        if (depth > 0) {
            if (!(recursive && owner == me))
                return false;
            ++depth;
            return true;
        }
        owner = me;
        depth = 1;
        return true;
    }

    void release()
    {
        {
            std::lock_guard<std::mutex> g(mutex);
            if (depth == 0)
                return; // unlocking a free lock does nothing
            if (--depth > 0)
                return;
            owner = {};
        }
        // Notified after the mutex is let go, so the woken thread need not block on it; one is
        // enough, since one taker can succeed.
        released.notify_one();
    }
};

} // namespace

struct detail::HeldLock::Impl : Core {
    explicit Impl(bool r) : recursive(r) {}
    const bool recursive;
};

detail::HeldLock::HeldLock(bool recursive) : d_(std::make_unique<Impl>(recursive)) {}
detail::HeldLock::~HeldLock() = default;
void detail::HeldLock::lock() { d_->acquire(d_->recursive, std::nullopt); }
void detail::HeldLock::unlock() { d_->release(); }
bool detail::HeldLock::tryLock() { return d_->tryAcquire(d_->recursive); }
bool detail::HeldLock::lockBeforeDate(Date limit) { return d_->acquire(d_->recursive, limit); }

} // namespace pf
