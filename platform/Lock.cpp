// Locks over the standard timed mutexes.
#include "platform/Lock.h"

#include <algorithm>
#include <chrono>
#include <mutex>

namespace pf {

namespace {
std::chrono::duration<double> untilDate(Date limit)
{
    double secs = limit.secondsSinceReferenceDate - Date::now().secondsSinceReferenceDate;
    return std::chrono::duration<double>(std::clamp(secs, 0.0, 1.0e9));
}
} // namespace

struct Lock::Impl {
    std::timed_mutex mutex;
};

Lock::Lock() : impl_(std::make_unique<Impl>()) {}
Lock::~Lock() = default;
void Lock::lock() { impl_->mutex.lock(); }
void Lock::unlock() { impl_->mutex.unlock(); }
bool Lock::tryLock() { return impl_->mutex.try_lock(); }
bool Lock::lockBeforeDate(Date limit) { return impl_->mutex.try_lock_for(untilDate(limit)); }

struct RecursiveLock::Impl {
    std::recursive_timed_mutex mutex;
};

RecursiveLock::RecursiveLock() : impl_(std::make_unique<Impl>()) {}
RecursiveLock::~RecursiveLock() = default;
void RecursiveLock::lock() { impl_->mutex.lock(); }
void RecursiveLock::unlock() { impl_->mutex.unlock(); }
bool RecursiveLock::tryLock() { return impl_->mutex.try_lock(); }
bool RecursiveLock::lockBeforeDate(Date limit) { return impl_->mutex.try_lock_for(untilDate(limit)); }

} // namespace pf
