/*
 * Checks how an operation queue starts, limits, holds back, cancels and finishes its work. Short
 * blocks count or record what happened, while a gate operation stays in its body until a test
 * opens or cancels it, so that the queue can be observed with one operation running and another
 * behind it. Results pass between worker threads and the test thread through atomics, or through a
 * vector under a mutex. Where queued blocks capture locals by reference, the tests wait for the
 * queue before they read the final results.
 */
#include "platform/OperationQueue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// An operation that runs until told to end or cancelled, checking isCancelled as it goes.
class GateOperation : public pf::Operation {
public:
    std::atomic<bool> open{false};
    std::atomic<bool> started{false};
    std::atomic<bool> sawCancel{false};
    void main() override
    {
        started = true;
        // The deadline ends the body after ten seconds even if nobody opens or cancels the gate,
        // so a forgotten gate cannot hold a worker forever.
        auto end = std::chrono::steady_clock::now() + 10s;
        while (!open && std::chrono::steady_clock::now() < end) {
            // Cancelling does not interrupt the thread; the body has to poll for it. sawCancel
            // tells this exit apart from an opened gate or a passed deadline.
            if (isCancelled()) {
                sawCancel = true;
                return;
            }
            std::this_thread::sleep_for(1ms);
        }
    }
};

bool waitFor(const std::function<bool()>& done)
{
    auto end = std::chrono::steady_clock::now() + 5s;
    while (!done() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(1ms);
    // Asks once more, so a condition that came true during the last sleep still counts.
    return done();
}

TEST(OperationQueue, ConcurrencyLimitIsNeverExceeded)
{
    struct Case {
        long limit;
        long expectedPeak; // at most
    };
    for (const Case c : {Case{1, 1}, Case{3, 3}}) {
        pf::OperationQueue queue;
        queue.setMaxConcurrentOperationCount(c.limit);
        EXPECT_EQ(queue.maxConcurrentOperationCount(), c.limit);
        std::atomic<int> now{0}, peak{0}, done{0};
        for (int i = 0; i < 12; ++i)
            queue.addOperationWithBlock([&] {
                int n = ++now;
                int p = peak;
                // Raises peak to n unless it is already as high. A failed exchange reloads p: if
                // this block has n = 2 and another has just stored 3, p becomes 3 and the loop
                // ends without lowering the peak.
                while (n > p && !peak.compare_exchange_weak(p, n)) {
                }
                // Keeps a block alive long enough for others to overlap with it; without the pause
                // a broken limit could go unnoticed.
                std::this_thread::sleep_for(5ms);
                --now;
                ++done;
            });
        // The counters are declared after the queue and so are destroyed before it. The blocks
        // hold references to them and must be done by here.
        queue.waitUntilAllOperationsAreFinished();
        EXPECT_EQ(done, 12);
        EXPECT_LE(peak, c.expectedPeak);
        EXPECT_GE(peak, 1);
        EXPECT_EQ(queue.operationCount(), 0u);
    }
}

TEST(OperationQueue, SerialQueueRunsInOrderOffTheCallingThread)
{
    pf::OperationQueue queue;
    queue.setMaxConcurrentOperationCount(1);
    std::mutex m;
    std::vector<int> order;
    std::atomic<bool> onCaller{false};
    auto caller = std::this_thread::get_id();
    // Each block takes i by value, because the loop changes it while earlier blocks may still be
    // waiting.
    for (int i = 0; i < 20; ++i)
        queue.addOperationWithBlock([&, i] {
            if (std::this_thread::get_id() == caller)
                onCaller = true;
            std::lock_guard<std::mutex> g(m);
            order.push_back(i);
        });
    queue.waitUntilAllOperationsAreFinished();
    std::vector<int> expected(20);
    for (int i = 0; i < 20; ++i)
        expected[i] = i;
    EXPECT_EQ(order, expected);
    EXPECT_FALSE(onCaller);
}

TEST(OperationQueue, SuspendedQueueStartsNothingUntilResumed)
{
    pf::OperationQueue queue;
    queue.setSuspended(true);
    EXPECT_TRUE(queue.isSuspended());
    std::atomic<int> ran{0};
    for (int i = 0; i < 3; ++i)
        queue.addOperationWithBlock([&] { ++ran; });
    // Gives a queue that ignores its suspension time to run a block. The operations held back must
    // still be counted.
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(ran, 0);
    EXPECT_EQ(queue.operationCount(), 3u);
    EXPECT_EQ(queue.operations().size(), 3u);
    queue.setSuspended(false);
    queue.waitUntilAllOperationsAreFinished();
    EXPECT_EQ(ran, 3);
}

TEST(OperationQueue, CancelAllStopsRunningAndSkipsPending)
{
    pf::OperationQueue queue;
    queue.setMaxConcurrentOperationCount(1);
    auto running = std::make_shared<GateOperation>();
    auto pending = std::make_shared<GateOperation>();
    std::atomic<int> completions{0};
    running->setCompletionBlock([&] { ++completions; });
    pending->setCompletionBlock([&] { ++completions; });
    queue.addOperation(running);
    queue.addOperation(pending);
    // A cancel that came before the body had begun could skip it, and sawCancel would stay false.
    ASSERT_TRUE(waitFor([&] { return running->started.load(); }));
    EXPECT_TRUE(running->isExecuting());
    EXPECT_FALSE(pending->isExecuting());
    // Ready does not mean running: here the limit of one holds the operation back.
    EXPECT_TRUE(pending->isReady());

    queue.cancelAllOperations();
    queue.waitUntilAllOperationsAreFinished();
    EXPECT_TRUE(running->isCancelled());
    EXPECT_TRUE(running->sawCancel);
    EXPECT_TRUE(running->isFinished());
    EXPECT_FALSE(running->isExecuting());
    EXPECT_TRUE(pending->isCancelled());
    EXPECT_TRUE(pending->isFinished());
    EXPECT_FALSE(pending->started); // never ran its body
    // The completion block is expected for the operation that never started as well, which makes
    // two.
    EXPECT_EQ(completions, 2);
    EXPECT_EQ(queue.operationCount(), 0u);
}

TEST(OperationQueue, CancelledPendingWorkLeavesASuspendedQueue)
{
    pf::OperationQueue queue;
    queue.setSuspended(true);
    auto op = std::make_shared<GateOperation>();
    queue.addOperation(op);
    op->cancel();
    // Nothing resumes the queue, so this returns only if a cancelled operation can finish while
    // the queue is suspended.
    queue.waitUntilAllOperationsAreFinished();
    EXPECT_TRUE(op->isFinished());
    EXPECT_FALSE(op->started);
}

TEST(Operation, StartOutsideAQueueAndWaitUntilFinished)
{
    GateOperation op;
    op.open = true;
    // A plain bool will do because start() is expected to run the body and the completion block
    // before it returns.
    bool completed = false;
    op.setCompletionBlock([&] { completed = true; });
    EXPECT_TRUE(op.isReady());
    op.start();
    EXPECT_TRUE(op.isFinished());
    EXPECT_TRUE(op.started);
    EXPECT_TRUE(completed);
    op.waitUntilFinished(); // returns at once

    pf::OperationQueue queue;
    auto gate = std::make_shared<GateOperation>();
    queue.addOperation(gate);
    queue.addOperation(gate); // added once only
    EXPECT_LE(queue.operationCount(), 1u);
    std::thread opener([&] {
        std::this_thread::sleep_for(30ms);
        gate->open = true;
    });
    gate->waitUntilFinished();
    EXPECT_TRUE(gate->isFinished());
    EXPECT_FALSE(gate->isCancelled());
    // Destroying a std::thread that is still joinable terminates the program.
    opener.join();
}

TEST(OperationQueue, DestroyingAQueueCancelsPendingAndWaitsForRunning)
{
    auto running = std::make_shared<GateOperation>();
    auto pending = std::make_shared<GateOperation>();
    {
        // The gate is not opened, so the running body ends early only if the queue's destructor
        // cancels it. The shared pointers outside this block keep both operations alive for the
        // checks after it.
        pf::OperationQueue queue;
        queue.setMaxConcurrentOperationCount(1);
        queue.addOperation(running);
        queue.addOperation(pending);
        ASSERT_TRUE(waitFor([&] { return running->started.load(); }));
    }
    EXPECT_TRUE(running->isFinished());
    EXPECT_TRUE(pending->isFinished());
    EXPECT_FALSE(pending->started);
}

} // namespace
