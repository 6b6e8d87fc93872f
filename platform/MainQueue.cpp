// The main queue: blocks handed to the main thread through Qt's event loop.
#include "platform/MainQueue.h"

#include "platform/RunLoop_p.h"
#include "platform/Task.h"

#include <QCoreApplication>
#include <QObject>

#include <condition_variable>
#include <deque>
#include <mutex>

namespace pf {

// Blocks wait in a queue of ours; one posted Qt event at a time drains it, so
// order is kept and a block that runs a nested loop lets the rest go on inside
// it. Blocks queued before the main run loop exists wait for it.

namespace {

struct MainQueueState {
    std::mutex mutex;
    std::deque<std::function<void()>> blocks;
    bool wakePosted = false;
    QObject* context = nullptr; // set once the main run loop exists

    void postWakeLocked();
    void drainOne();
};

MainQueueState& mainQueueState()
{
    static MainQueueState* state = new MainQueueState; // lives until exit
    return *state;
}

void MainQueueState::postWakeLocked()
{
    if (wakePosted || !context || blocks.empty())
        return;
    wakePosted = true;
    QMetaObject::invokeMethod(context, [this] { drainOne(); }, Qt::QueuedConnection);
}

void MainQueueState::drainOne()
{
    std::function<void()> block;
    {
        std::lock_guard<std::mutex> g(mutex);
        wakePosted = false;
        if (blocks.empty())
            return;
        block = std::move(blocks.front());
        blocks.pop_front();
        postWakeLocked();
    }
    block();
}

} // namespace

void attachMainQueue(QObject* context)
{
    MainQueueState& q = mainQueueState();
    std::lock_guard<std::mutex> g(q.mutex);
    q.context = context;
    q.postWakeLocked();
}

void MainQueue::async(std::function<void()> block)
{
    if (!block)
        return;
    MainQueueState& q = mainQueueState();
    // The main loop (which attaches the queue) is made on first use; from a
    // worker only once the application object exists.
    if (!mainRunLoopMade() && (isMainThread() || QCoreApplication::instance()))
        RunLoop::mainRunLoop();
    std::lock_guard<std::mutex> g(q.mutex);
    q.blocks.push_back(std::move(block));
    q.postWakeLocked();
}

void MainQueue::sync(const std::function<void()>& block)
{
    if (!block)
        return;
    if (isMainThread()) {
        block();
        return;
    }
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    async([&] {
        block();
        std::lock_guard<std::mutex> g(m);
        done = true;
        cv.notify_all();
    });
    std::unique_lock<std::mutex> lk(m);
    cv.wait(lk, [&] { return done; });
}

MainQueue& mainQueue()
{
    static MainQueue queue;
    return queue;
}

namespace {
// Tasks' termination handlers run on the main thread once this library is loaded.
[[maybe_unused]] const bool taskRunnerSet = [] {
    setTaskMainThreadRunner([](std::function<void()> block) { mainQueue().async(std::move(block)); });
    return true;
}();
} // namespace


} // namespace pf
