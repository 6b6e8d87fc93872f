// KVConditionLock: a lock with a condition value, taken only while unowned (and,
// for lockWhenCondition, while the condition has a value), each with a time limit.
// The owner gives it back with unlock or unlockWithCondition.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

class KVConditionLock {
public:
    explicit KVConditionLock(int condition = 0) : condition_(condition) {}
    using Seconds = std::chrono::duration<double>;
    static constexpr Seconds kForever{1e9};

    bool lockBeforeDelay(Seconds limit) { return take(limit, false, 0); }
    bool lockWhenCondition_beforeDelay(int condition, Seconds limit) { return take(limit, true, condition); }
    void unlock() { give(false, 0); }
    void unlockWithCondition(int condition) { give(true, condition); }
    // The value as it is now (without the lock).
    int condition() const
    {
        std::lock_guard g(mutex_);
        return condition_;
    }

private:
    bool take(Seconds limit, bool when, int condition)
    {
        std::unique_lock g(mutex_);
        auto ready = [&] { return !owned_ && (!when || condition_ == condition); };
        if (limit >= kForever)
            changed_.wait(g, ready);
        else if (!changed_.wait_for(g, limit, ready))
            return false;
        owned_ = true;
        return true;
    }
    void give(bool set, int condition)
    {
        {
            std::lock_guard g(mutex_);
            owned_ = false;
            if (set)
                condition_ = condition;
        }
        changed_.notify_all();
    }
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    int condition_;
    bool owned_ = false;
};
