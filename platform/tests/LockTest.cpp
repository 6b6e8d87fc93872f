#include "platform/ConditionLock.h"
#include "platform/Lock.h"
#include "platform/RunLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// Holds `lock` on another thread until released.
template <class L> class Holder {
public:
    explicit Holder(L& lock)
        : thread_([this, &lock] {
            lock.lock();
            held_ = true;
            while (!release_)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            lock.unlock();
        })
    {
        while (!held_)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~Holder()
    {
        release_ = true;
        thread_.join();
    }
    void release() { release_ = true; }

private:
    std::atomic<bool> held_{false}, release_{false};
    std::thread thread_;
};

template <class L> void checkTimedAcquire(L& lock)
{
    {
        Holder<L> holder(lock);
        EXPECT_FALSE(lock.tryLock());
        auto start = Clock::now();
        EXPECT_FALSE(lock.lockBeforeDate(pf::dateWithTimeIntervalSinceNow(0.1)));
        double waited = secondsSince(start);
        EXPECT_GE(waited, 0.08);
        EXPECT_LT(waited, 3.0);
        // A date in the past is one try.
        EXPECT_FALSE(lock.lockBeforeDate(pf::dateWithTimeIntervalSinceNow(-1)));
    }
    // Released meanwhile: a generous limit takes it at once.
    {
        Holder<L> holder(lock);
        std::thread releaser([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            holder.release();
        });
        EXPECT_TRUE(lock.lockBeforeDate(pf::dateWithTimeIntervalSinceNow(5)));
        lock.unlock();
        releaser.join();
    }
    EXPECT_TRUE(lock.tryLock());
    lock.unlock();
}

TEST(Lock, TimedAcquireGivesUpAtTheDateAndSucceedsWhenReleased)
{
    pf::Lock lock;
    checkTimedAcquire(lock);
}

TEST(RecursiveLock, TimedAcquireAndReentry)
{
    pf::RecursiveLock lock;
    checkTimedAcquire(lock);

    // The holder may take it again; others wait until every hold is released.
    lock.lock();
    EXPECT_TRUE(lock.tryLock());
    EXPECT_TRUE(lock.lockBeforeDate(pf::dateWithTimeIntervalSinceNow(0.05)));
    std::atomic<int> otherGot{-1};
    auto tryOther = [&] {
        std::thread t([&] {
            otherGot = lock.tryLock() ? 1 : 0;
            if (otherGot == 1)
                lock.unlock();
        });
        t.join();
        return otherGot.load();
    };
    lock.unlock();
    lock.unlock();
    EXPECT_EQ(tryOther(), 0);
    lock.unlock();
    EXPECT_EQ(tryOther(), 1);
}

TEST(ConditionLock, HandOverBetweenThreads)
{
    // The provider pattern: the worker marks itself running (1) and idle (0) again;
    // the main side waits for each condition.
    pf::ConditionLock lock(0);
    EXPECT_EQ(lock.condition(), 0);
    std::atomic<bool> goOn{false};
    std::vector<int> steps;
    std::thread worker([&] {
        lock.lock();
        steps.push_back(1);
        lock.unlockWithCondition(1);
        while (!goOn)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        lock.lockWhenCondition(2);
        steps.push_back(3);
        lock.unlockWithCondition(0);
    });
    ASSERT_TRUE(lock.lockWhenCondition_beforeDate(1, pf::dateWithTimeIntervalSinceNow(5)));
    steps.push_back(2);
    EXPECT_EQ(lock.condition(), 1);
    lock.unlockWithCondition(2);
    goOn = true;
    ASSERT_TRUE(lock.lockWhenCondition_beforeDate(0, pf::dateWithTimeIntervalSinceNow(5)));
    EXPECT_EQ(steps, (std::vector<int>{1, 2, 3}));
    lock.unlock();
    worker.join();
}

TEST(ConditionLock, TimeoutsAndTries)
{
    pf::ConditionLock lock(3);
    // Wrong condition: a try fails, a timed wait gives up.
    EXPECT_FALSE(lock.tryLockWhenCondition(1));
    auto start = Clock::now();
    EXPECT_FALSE(lock.lockWhenCondition_beforeDate(1, pf::dateWithTimeIntervalSinceNow(0.1)));
    EXPECT_GE(secondsSince(start), 0.08);

    // Right condition but held elsewhere: also refused.
    EXPECT_TRUE(lock.tryLockWhenCondition(3));
    std::thread other([&] {
        EXPECT_FALSE(lock.tryLockWhenCondition(3));
        EXPECT_FALSE(lock.tryLock());
        EXPECT_FALSE(lock.lockBeforeDate(pf::dateWithTimeIntervalSinceNow(0.05)));
    });
    other.join();
    // A plain unlock keeps the condition.
    lock.unlock();
    EXPECT_EQ(lock.condition(), 3);
    EXPECT_TRUE(lock.tryLock());
    lock.unlockWithCondition(5);
    EXPECT_EQ(lock.condition(), 5);

    // The try-until-success loop of an exit request ends once the worker is idle.
    std::thread worker([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        lock.lock();
        lock.unlockWithCondition(0);
    });
    auto end = Clock::now() + std::chrono::seconds(5);
    bool got = false;
    while (!(got = lock.tryLockWhenCondition(0)) && Clock::now() < end)
        std::this_thread::yield();
    EXPECT_TRUE(got);
    lock.unlockWithCondition(0);
    worker.join();
}

} // namespace
