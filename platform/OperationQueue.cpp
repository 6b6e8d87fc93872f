// Operation queues on standard threads: workers start while there is runnable
// work under the concurrency limit and end when there is none.
#include "platform/OperationQueue.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <list>
#include <mutex>
#include <thread>

namespace pf {

// The state behind an operation. The atomic flags are read without the mutex; started, queued and
// completion are touched under it. The queue is held weakly, so an operation does not keep its
// queue alive.
class Operation::Impl {
public:
    std::mutex mutex;
    std::condition_variable finishedChanged;
    std::atomic<bool> cancelled{false};
    std::atomic<bool> executing{false};
    std::atomic<bool> finished{false};
    bool started = false;
    std::function<void()> completion;
    std::weak_ptr<OperationQueue::Impl> queue;
    bool queued = false;

    void finish()
    {
        // The block is moved out under the lock and called after its release, so it may call
        // setCompletionBlock() on this operation without deadlock. Waiters are woken first, so
        // waitUntilFinished() can return before the block has run.
        std::function<void()> done;
        {
            std::lock_guard<std::mutex> g(mutex);
            executing = false;
            finished = true;
            done = std::move(completion);
            completion = nullptr;
        }
        finishedChanged.notify_all();
        if (done)
            done();
    }
};

// Queue state shared with the worker threads. Each thread holds a shared_ptr to it, so it outlives
// a queue destroyed from inside one of its own operations.
class OperationQueue::Impl : public std::enable_shared_from_this<OperationQueue::Impl> {
public:
    mutable std::mutex mutex;
    std::condition_variable emptied;
    std::deque<OperationRef> pending;
    std::vector<OperationRef> running;
    long maxCount = kDefaultMaxConcurrentOperationCount;
    bool suspended = false;
    std::string name;
    struct Worker {
        std::thread thread;
        std::thread::id id;
        bool done = false;
    };
    // A list, because each worker thread keeps a pointer to its entry while other entries come and
    // go.
    std::list<Worker> workers;

    std::size_t limit() const
    {
        if (maxCount > 0)
            return static_cast<std::size_t>(maxCount);
        if (maxCount == 0)
            return 0;
        // hardware_concurrency() may answer 0 when the count is unknown; the floor of 2 covers
        // that and single-core machines.
        return std::max(2u, std::thread::hardware_concurrency());
    }

    // Next operation a worker may start, under the lock.
    OperationRef takeRunnable()
    {
        if (suspended || running.size() >= limit() || pending.empty())
            return nullptr;
        OperationRef op = pending.front();
        pending.pop_front();
        running.push_back(op);
        return op;
    }

    void finishedRunning(const OperationRef& op)
    {
        running.erase(std::remove(running.begin(), running.end(), op), running.end());
    }

    // Hands over the threads of ended workers, to be joined with the mutex released. A worker
    // still inside main() has not set done, so a dispatch() made from there does not join its own
    // thread.
    void joinDoneWorkers(std::vector<std::thread>& out)
    {
        for (auto it = workers.begin(); it != workers.end();) {
            if (it->done) {
                out.push_back(std::move(it->thread));
                it = workers.erase(it);
            } else {
                ++it;
            }
        }
    }

    // Called after each change that can start or remove work. It chooses under the lock, joins
    // threads and finishes cancelled operations without it, then locks again to take those out of
    // running.
    void dispatch()
    {
        std::vector<OperationRef> cancelledPending;
        std::vector<std::thread> toJoin;
        {
            std::lock_guard<std::mutex> g(mutex);
            // Cancelled work that never started leaves at once, also from a suspended queue.
            for (auto it = pending.begin(); it != pending.end();) {
                if ((*it)->isCancelled()) {
                    cancelledPending.push_back(*it);
                    running.push_back(*it); // counted until its completion has run
                    it = pending.erase(it);
                } else {
                    ++it;
                }
            }
            joinDoneWorkers(toJoin);
            // One thread starts for each operation that fits. With a limit of 2 and five waiting
            // in an idle queue, two threads start and work() takes the other three later.
            while (OperationRef op = takeRunnable()) {
                workers.emplace_back();
                Worker* w = &workers.back();
                auto self = shared_from_this();
                w->thread = std::thread([self, w, op] { self->work(w, op); });
                w->id = w->thread.get_id();
            }
        }
        for (auto& t : toJoin)
            if (t.joinable())
                t.join();
        // Completion blocks run on the thread that called dispatch(), outside the lock, so they
        // may call the queue again.
        for (auto& op : cancelledPending)
            op->start(); // finishes without running main()
        if (!cancelledPending.empty()) {
            std::lock_guard<std::mutex> g(mutex);
            for (auto& op : cancelledPending)
                finishedRunning(op);
            emptied.notify_all();
        }
    }

    // Runs operations in turn on one thread until takeRunnable() has none. Removing the finished
    // one and taking the next happen under one lock, so no waiter sees the queue empty in between.
    // Once done is set and the lock released, w may be erased and must not be used.
    void work(Worker* w, OperationRef op)
    {
        while (op) {
            op->start();
            std::lock_guard<std::mutex> g(mutex);
            finishedRunning(op);
            op = takeRunnable();
            if (!op) {
                w->done = true;
                emptied.notify_all();
            }
        }
    }

    bool isEmptyLocked() const { return pending.empty() && running.empty(); }
};

// ---- Operation

Operation::Operation() : d_(std::make_unique<Impl>()) {}
Operation::~Operation() = default;

// Runs at most once; later calls return at once, even while the first is still going. An operation
// cancelled beforehand skips main() but still goes through finish(), so its waiters wake.
void Operation::start()
{
    {
        std::lock_guard<std::mutex> g(d_->mutex);
        if (d_->started)
            return;
        d_->started = true;
        if (!d_->cancelled)
            d_->executing = true;
    }
    if (d_->executing)
        main();
    d_->finish();
}

// Only the call that sets the flag dispatches. A pending operation is then finished on the calling
// thread; a running one merely sees isCancelled() turn true.
void Operation::cancel()
{
    if (d_->cancelled.exchange(true))
        return;
    if (auto queue = d_->queue.lock())
        queue->dispatch();
}

bool Operation::isReady() const { return !d_->finished && !d_->executing; }
bool Operation::isExecuting() const { return d_->executing; }
bool Operation::isFinished() const { return d_->finished; }
bool Operation::isCancelled() const { return d_->cancelled; }

void Operation::setCompletionBlock(std::function<void()> block)
{
    std::lock_guard<std::mutex> g(d_->mutex);
    d_->completion = std::move(block);
}

void Operation::waitUntilFinished()
{
    std::unique_lock<std::mutex> lk(d_->mutex);
    d_->finishedChanged.wait(lk, [&] { return d_->finished.load(); });
}

std::shared_ptr<BlockOperation> BlockOperation::blockOperationWithBlock(std::function<void()> block)
{
    return std::make_shared<BlockOperation>(std::move(block));
}

// ---- OperationQueue

OperationQueue::OperationQueue() : d_(std::make_shared<Impl>()) {}

OperationQueue::~OperationQueue()
{
    cancelAllOperations();
    const auto me = std::this_thread::get_id();
    std::vector<std::thread> threads;
    {
        std::unique_lock<std::mutex> lk(d_->mutex);
        bool onWorker = std::any_of(d_->workers.begin(), d_->workers.end(),
                                    [&](const Impl::Worker& w) { return w.id == me; });
        // Waiting here would never end, since the operation on this thread stays in running until
        // it returns, and a thread cannot join itself.
        if (onWorker) {
            // Dropped from inside one of its own operations: the workers finish on their own.
            for (auto& w : d_->workers)
                if (w.thread.joinable())
                    w.thread.detach();
            return;
        }
        d_->suspended = false;
        d_->emptied.wait(lk, [&] { return d_->isEmptyLocked(); });
        for (auto& w : d_->workers)
            threads.push_back(std::move(w.thread));
        d_->workers.clear();
    }
    for (auto& t : threads)
        if (t.joinable())
            t.join();
}

// A null operation is ignored. queued is never reset, so even a finished operation cannot be added
// again. The operation's mutex and the queue's are taken one after the other, not nested.
void OperationQueue::addOperation(const OperationRef& operation)
{
    if (!operation)
        return;
    {
        std::lock_guard<std::mutex> g(operation->impl().mutex);
        if (operation->impl().queued || operation->impl().started)
            return; // an operation runs once, in one queue
        operation->impl().queued = true;
        operation->impl().queue = d_;
    }
    {
        std::lock_guard<std::mutex> g(d_->mutex);
        d_->pending.push_back(operation);
    }
    d_->dispatch();
}

void OperationQueue::addOperationWithBlock(std::function<void()> block)
{
    addOperation(BlockOperation::blockOperationWithBlock(std::move(block)));
}

long OperationQueue::maxConcurrentOperationCount() const
{
    std::lock_guard<std::mutex> g(d_->mutex);
    return d_->maxCount;
}

void OperationQueue::setMaxConcurrentOperationCount(long count)
{
    {
        std::lock_guard<std::mutex> g(d_->mutex);
        // Every negative count becomes -1, which makes limit() use the core count; 0 lets nothing
        // start. A lowered limit stops no running operation.
        d_->maxCount = count < 0 ? kDefaultMaxConcurrentOperationCount : count;
    }
    d_->dispatch();
}

bool OperationQueue::isSuspended() const
{
    std::lock_guard<std::mutex> g(d_->mutex);
    return d_->suspended;
}

void OperationQueue::setSuspended(bool suspended)
{
    {
        std::lock_guard<std::mutex> g(d_->mutex);
        d_->suspended = suspended;
    }
    d_->dispatch();
}

void OperationQueue::cancelAllOperations()
{
    std::vector<OperationRef> all;
    {
        std::lock_guard<std::mutex> g(d_->mutex);
        all.assign(d_->pending.begin(), d_->pending.end());
        all.insert(all.end(), d_->running.begin(), d_->running.end());
    }
    // Setting the flags directly, not through cancel(), lets one dispatch() clear all of pending.
    for (auto& op : all)
        op->impl().cancelled = true;
    d_->dispatch();
}

// Called from one of the queue's own operations, this would wait for itself. A suspended queue
// with uncancelled work blocks here until it is resumed.
void OperationQueue::waitUntilAllOperationsAreFinished()
{
    std::unique_lock<std::mutex> lk(d_->mutex);
    d_->emptied.wait(lk, [&] { return d_->isEmptyLocked(); });
}

std::vector<OperationRef> OperationQueue::operations() const
{
    std::lock_guard<std::mutex> g(d_->mutex);
    std::vector<OperationRef> all(d_->running.begin(), d_->running.end());
    all.insert(all.end(), d_->pending.begin(), d_->pending.end());
    return all;
}

std::size_t OperationQueue::operationCount() const
{
    std::lock_guard<std::mutex> g(d_->mutex);
    return d_->pending.size() + d_->running.size();
}

std::string OperationQueue::name() const
{
    std::lock_guard<std::mutex> g(d_->mutex);
    return d_->name;
}

void OperationQueue::setName(const std::string& name)
{
    std::lock_guard<std::mutex> g(d_->mutex);
    d_->name = name;
}

} // namespace pf
