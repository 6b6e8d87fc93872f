/*
 * Runs background work on named operation queues and reports it through notifications. Most
 * operations are not queued themselves: a carrier is queued, starts the operation on its thread
 * and then does the bookkeeping and posts the notice, so a cancelled operation still reaches its
 * end. Lists guarded by a mutex remember the work, so that it can be found, counted and cancelled.
 * Export jobs go through a manager of their own, which runs them one after another, can hold them
 * back while suspended, and keeps their status. Blocks that may outlive their owner share an alive
 * flag, which the destructors clear before they cancel and wait.
 */
#include "sdk/operations/TevOperationQueue.h"

#include "platform/MainQueue.h"
#include "platform/NotificationCenter.h"

#include <algorithm>
#include <chrono>

namespace {

// A width of 1 makes the queue serial: its operations run one after another. Larger widths let
// that many run side by side.
std::shared_ptr<pf::OperationQueue> makeQueue(const std::string& name, long width)
{
    auto q = std::make_shared<pf::OperationQueue>();
    q->setName(name);
    q->setMaxConcurrentOperationCount(width);
    return q;
}

// Runs an operation on a queue thread and then calls `after`; it is never
// cancelled itself, so the work it carries always finishes (at once when cancelled).
class CarrierOperation : public pf::Operation {
public:
    CarrierOperation(std::function<void()> body) : body_(std::move(body)) {}
    void main() override { body_(); }

private:
    std::function<void()> body_;
};

} // namespace

// ---- uploads

std::string TevUploadOperation::serviceName() const
{
    std::lock_guard<std::mutex> g(lock_);
    return serviceName_;
}

void TevUploadOperation::setServiceName(std::string name)
{
    std::lock_guard<std::mutex> g(lock_);
    serviceName_ = std::move(name);
}

pf::ObjectRef TevUploadOperation::serviceImage() const
{
    std::lock_guard<std::mutex> g(lock_);
    return serviceImage_;
}

void TevUploadOperation::setServiceImage(pf::ObjectRef image)
{
    std::lock_guard<std::mutex> g(lock_);
    serviceImage_ = std::move(image);
}

std::string TevUploadOperation::completePageURL() const
{
    std::lock_guard<std::mutex> g(lock_);
    return pageURL_;
}

void TevUploadOperation::setCompletePageURL(std::string url)
{
    std::lock_guard<std::mutex> g(lock_);
    pageURL_ = std::move(url);
}

// ---- cache rebuilds

TevAsyncUpdateCacheOperation::TevAsyncUpdateCacheOperation(std::string path, std::uint64_t fileID, int priority,
                                                           Work work)
    : path_(std::move(path))
    , fileID_(fileID)
    , priority_(priority)
    , work_(std::move(work))
{
}

// A cancel that comes before the start skips the work, and updated_ keeps its earlier value. The
// work gets this operation as its argument, so it can look at the cancel flag while it runs.
void TevAsyncUpdateCacheOperation::main()
{
    if (work_ && !isCancelled())
        updated_ = work_(*this);
}

// ---- export jobs

std::string TevExportFailedItem::sourceFilePath() const
{
    // An item that is not a dictionary, or has no path entry, gives an empty string;
    // failedSourcePaths passes such empty strings on.
    if (item_.type() != pf::Value::Type::Dictionary)
        return {};
    const auto& d = item_.dictionaryValue();
    auto it = d.find(kTevExportSourceFilePath);
    return it == d.end() ? std::string() : it->second.stringValue();
}

std::size_t TevExportFailedItems::count() const
{
    std::lock_guard<std::recursive_mutex> g(lock_);
    return items_.size();
}

// Hands out the list itself with the lock held. The same thread must call endDirectAccess, and the
// reference must not be used after that. The mutex is recursive, so this thread may still call
// count() or items() in between, but adding an item may invalidate iterators into the list.
const std::vector<TevExportFailedItemRef>& TevExportFailedItems::beginDirectAccess()
{
    lock_.lock();
    return items_;
}

void TevExportFailedItems::endDirectAccess() { lock_.unlock(); }

void TevExportFailedItems::addObject(const TevExportFailedItemRef& item)
{
    if (!item)
        return;
    std::lock_guard<std::recursive_mutex> g(lock_);
    items_.push_back(item);
}

void TevExportFailedItems::removeAllObjects()
{
    std::lock_guard<std::recursive_mutex> g(lock_);
    items_.clear();
}

// Returns a copy made under the lock, so the caller can walk it while other threads add failures.
std::vector<TevExportFailedItemRef> TevExportFailedItems::items() const
{
    std::lock_guard<std::recursive_mutex> g(lock_);
    return items_;
}

// The given items are stored twice. setItemDictionaries replaces only items_, so initialItems_
// still tells what the job was created with.
TevExportJobInfo::TevExportJobInfo(std::string name, pf::OperationRef operation, pf::Array items)
    : name_(std::move(name))
    , items_(items)
    , initialItems_(std::move(items))
    , operation_(std::move(operation))
{
}

int TevExportJobInfo::status() const
{
    std::lock_guard<std::mutex> g(lock_);
    return status_;
}

void TevExportJobInfo::setStatus(int status)
{
    std::lock_guard<std::mutex> g(lock_);
    status_ = status;
}

// Test and change happen under one lock, so the first end state wins. If cancelAllJobs has set
// Cancelled while the operation was running, the Finished that runJob tries to set afterwards is
// refused and the job stays Cancelled.
bool TevExportJobInfo::setStatusIfWaiting(int status)
{
    std::lock_guard<std::mutex> g(lock_);
    if (status_ != Waiting)
        return false;
    status_ = status;
    return true;
}

std::optional<pf::Date> TevExportJobInfo::startDateTime() const
{
    std::lock_guard<std::mutex> g(lock_);
    return start_;
}

void TevExportJobInfo::setStartDateTime(std::optional<pf::Date> date)
{
    std::lock_guard<std::mutex> g(lock_);
    start_ = date;
}

// A job keeps the status Waiting while its operation runs, so Waiting together with a start time
// means running, and the time is counted live: started at 100 s and asked at 112.5 s gives 12.5.
// Otherwise the stored time is returned, which is what runJob measured at the end.
double TevExportJobInfo::jobElapsedTime() const
{
    std::lock_guard<std::mutex> g(lock_);
    if (status_ == Waiting && start_)
        return pf::Date::now().secondsSinceReferenceDate - start_->secondsSinceReferenceDate;
    return elapsed_;
}

void TevExportJobInfo::setJobElapsedTime(double seconds)
{
    std::lock_guard<std::mutex> g(lock_);
    elapsed_ = seconds;
}

pf::Array TevExportJobInfo::itemDictionaries() const
{
    std::lock_guard<std::mutex> g(lock_);
    return items_;
}

void TevExportJobInfo::setItemDictionaries(pf::Array items)
{
    std::lock_guard<std::mutex> g(lock_);
    items_ = std::move(items);
}

std::size_t TevExportJobInfo::itemCount() const
{
    std::lock_guard<std::mutex> g(lock_);
    return items_.size();
}

pf::Array TevExportJobInfo::initialItemDictionaries() const
{
    std::lock_guard<std::mutex> g(lock_);
    return initialItems_;
}

std::size_t TevExportJobInfo::initialItemCount() const
{
    std::lock_guard<std::mutex> g(lock_);
    return initialItems_.size();
}

std::vector<std::string> TevExportJobInfo::failedSourcePaths() const
{
    // The failed items have their own lock, so lock_ is not taken here. The loop walks a copy of
    // the list.
    std::vector<std::string> r;
    for (const auto& f : failed_->items())
        r.push_back(f->sourceFilePath());
    return r;
}

std::string TevExportJobInfo::currentSourceFile() const
{
    std::lock_guard<std::mutex> g(lock_);
    return currentSource_;
}

void TevExportJobInfo::setCurrentSourceFile(std::string path)
{
    std::lock_guard<std::mutex> g(lock_);
    currentSource_ = std::move(path);
}

pf::OperationRef TevExportJobInfo::operation() const
{
    std::lock_guard<std::mutex> g(lock_);
    return operation_;
}

void TevExportJobInfo::setOperation(pf::OperationRef operation)
{
    std::lock_guard<std::mutex> g(lock_);
    operation_ = std::move(operation);
}

// The queue has width 1, so export jobs run one at a time. alive_ is a separate shared object
// because blocks on the main queue can run after the manager is gone; they copy the pointer and
// test it before they use the manager.
TevExportJobManager::TevExportJobManager()
    : queue_(makeQueue("export jobs", 1))
    , alive_(std::make_shared<std::atomic<bool>>(true))
{
}

// The flag is cleared first: it stops further notices, keeps queued carriers from running their
// jobs and ends a wait in waitWhileSuspended. The final wait is needed because a carrier already
// in runJob still uses this object.
TevExportJobManager::~TevExportJobManager()
{
    *alive_ = false;
    cancelAllJobs();
    queue_->waitUntilAllOperationsAreFinished();
}

// Posts on the calling thread, which for runJob is a queue thread, so observers of the job notices
// must not assume the main thread. The status is read when the notice is built. A null job gives a
// notice with empty info.
void TevExportJobManager::post(const std::string& name, const std::shared_ptr<TevExportJobInfo>& job, bool withStatus)
{
    if (!*alive_)
        return;
    pf::Dictionary info;
    if (job) {
        info[kTevExportJobInfoKey] = pf::Value(std::static_pointer_cast<pf::Object>(job));
        if (withStatus)
            info["status"] = pf::Value(job->status());
    }
    pf::NotificationCenter::defaultCenter().postNotification(pf::Notification(name, this, std::move(info)));
}

void TevExportJobManager::addJob(const std::shared_ptr<TevExportJobInfo>& job)
{
    if (!job)
        return;
    {
        // The duplicate test and the insertion share one lock, so a job added twice at the same
        // time enters the list once and gets one ID.
        std::lock_guard<std::recursive_mutex> g(lock_);
        if (std::find(jobs_.begin(), jobs_.end(), job) != jobs_.end())
            return;
        job->setJobID(nextID_++);
        jobs_.push_back(job);
    }
    // Posted before the job is queued, so that the added notice comes ahead of the finished one
    // even if the job runs at once. The lock is released by then, so observers on other threads
    // can reach the manager.
    post(kTevExportAddedJobNotification, job);
    enqueue(job);
}

void TevExportJobManager::enqueue(const std::shared_ptr<TevExportJobInfo>& job)
{
    // Only a TevExportJobOperation is told about its job and manager; other operations run without
    // that link.
    if (auto op = std::dynamic_pointer_cast<TevExportJobOperation>(job->operation()))
        op->setJobInfo(job, this);
    // The carrier holds the job weakly, so a job dropped in the meantime is not kept alive by the
    // queue. If nobody holds it when its turn comes, the carrier does nothing.
    std::weak_ptr<TevExportJobInfo> weak = job;
    auto alive = alive_;
    queue_->addOperation(std::make_shared<CarrierOperation>([this, weak, alive] {
        auto j = weak.lock();
        if (j && *alive)
            runJob(j);
    }));
}

// Takes one job from start to end on the queue thread. The status stays Waiting during the run and
// changes at the end, which is why jobElapsedTime and retryOperation_withJobInfo treat Waiting as
// not yet done. A job already cancelled takes the second branch and still gets its finished
// notice.
void TevExportJobManager::runJob(const std::shared_ptr<TevExportJobInfo>& job)
{
    pf::OperationRef op = job->operation();
    if (job->status() == TevExportJobInfo::Waiting && op && !op->isCancelled()) {
        // Returns on resume, but also on cancel or when the manager goes away. The operation is
        // started in each case, so that it reaches its end.
        waitWhileSuspended(*op);
        {
            std::lock_guard<std::recursive_mutex> g(lock_);
            current_ = job;
        }
        const pf::Date start = pf::Date::now();
        job->setJobProgressValue(0);
        job->setCurrentItemIndex(0);
        job->setStartDateTime(start);
        op->start();
        job->setJobElapsedTime(pf::Date::now().secondsSinceReferenceDate - start.secondsSinceReferenceDate);
        job->setJobProgressValue(100);
    } else if (op && !op->isFinished()) {
        // Cancelled before it ran: the operation ends without work.
        op->cancel();
        op->start();
    }
    // Has an effect only if no end state was set during the run. A job without an operation did no
    // work and ends as Finished, because only a cancelled operation leads to Cancelled.
    job->setStatusIfWaiting(op && op->isCancelled() ? TevExportJobInfo::Cancelled : TevExportJobInfo::Finished);
    {
        // Done before the notices, so an observer that asks for currentJob no longer gets the job
        // that has just ended.
        std::lock_guard<std::recursive_mutex> g(lock_);
        if (current_ == job)
            current_ = nullptr;
    }
    post(kTevExportJobFinishedNotification, job, true);
    if (job->failedItems()->count() > 0)
        post(kTevExportFailedJobNotification, job);
    // Counted after the notices for this job, so a job that an observer adds in response to them
    // holds the all-finished notice back.
    if (remainJobCount() == 0)
        post(kTevExportAllJobsFinishedNotification, nullptr);
}

// Runs an ended job again under its old ID and at its old place in the list. A job that is waiting
// or running is refused, and so is one that is no longer in the list.
bool TevExportJobManager::retryOperation_withJobInfo(const std::shared_ptr<TevExportJobOperation>& operation,
                                                     const std::shared_ptr<TevExportJobInfo>& job)
{
    if (!operation || !job || job->status() == TevExportJobInfo::Waiting)
        return false;
    {
        std::lock_guard<std::recursive_mutex> g(lock_);
        if (std::find(jobs_.begin(), jobs_.end(), job) == jobs_.end())
            return false;
    }
    // Waiting is set last. If it came before the start time was cleared, jobElapsedTime would for
    // a moment count from the start of the previous run.
    job->setOperation(operation);
    job->setStartDateTime(std::nullopt);
    job->setJobElapsedTime(0);
    job->setJobProgressValue(0);
    job->setCurrentItemIndex(0);
    job->setCurrentSourceFile({});
    job->setRetry(true);
    job->setChecked(false);
    job->setStatus(TevExportJobInfo::Waiting);
    post(kTevExportAddedJobNotification, job);
    enqueue(job);
    return true;
}

// Until endDirectAccess is called on the same thread, runJob blocks when it sets or clears the
// current job. Keep the access short, and do not wait for a job to end while holding it.
const std::vector<std::shared_ptr<TevExportJobInfo>>& TevExportJobManager::beginDirectAccess()
{
    lock_.lock();
    return jobs_;
}

void TevExportJobManager::endDirectAccess() { lock_.unlock(); }

std::vector<std::shared_ptr<TevExportJobInfo>> TevExportJobManager::jobs() const
{
    std::lock_guard<std::recursive_mutex> g(lock_);
    return jobs_;
}

void TevExportJobManager::setSuspended(bool suspended)
{
    // exchange returns the old value, so setting the same state twice sends no second notice.
    // Suspending does not stop an operation here: runJob looks at the flag before it starts the
    // next one.
    if (suspended_.exchange(suspended) == suspended)
        return;
    {
        // The empty locked block is needed. A waiter holds suspendLock_ from its test of
        // suspended_ until it sleeps, so taking the lock here means it has either seen the new
        // value or is already asleep and gets the wake-up below.
        std::lock_guard<std::mutex> g(suspendLock_);
    }
    resumed_.notify_all();
    auto alive = alive_;
    auto notice = [this, alive] {
        if (*alive)
            pf::NotificationCenter::defaultCenter().postNotification(pf::Notification(kTevExportJogSuspendStatusChanged, this));
    };
    // Observers get this notice on the main thread. From another thread it is sent later, so alive
    // is tested when the block runs, not when it is queued.
    if (pf::isMainThread())
        notice();
    else
        pf::mainQueue().async(notice);
}

void TevExportJobManager::waitWhileSuspended(const pf::Operation& operation)
{
    // The lock is released while sleeping, so setSuspended can get in. As the queue has width 1, a
    // job that waits here holds back the jobs behind it too.
    std::unique_lock<std::mutex> g(suspendLock_);
    // The wait re-checks the cancel flag now and then: a cancel does not wake it.
    while (suspended_ && !operation.isCancelled() && *alive_)
        resumed_.wait_for(g, std::chrono::milliseconds(50));
}

std::uint32_t TevExportJobManager::remainJobCount() const
{
    std::lock_guard<std::recursive_mutex> g(lock_);
    return std::uint32_t(std::count_if(jobs_.begin(), jobs_.end(), [](const auto& j) { return !j->isFinished(); }));
}

std::shared_ptr<TevExportJobInfo> TevExportJobManager::currentJob() const
{
    std::lock_guard<std::recursive_mutex> g(lock_);
    return current_;
}

// Also true for an empty list, for example before the first job is added.
bool TevExportJobManager::checkAllJobFinished() const { return remainJobCount() == 0; }

std::vector<std::shared_ptr<TevExportJobInfo>> TevExportJobManager::findJobsWithChecked(bool checked) const
{
    std::lock_guard<std::recursive_mutex> g(lock_);
    std::vector<std::shared_ptr<TevExportJobInfo>> r;
    for (const auto& j : jobs_)
        if (j->checked() == checked)
            r.push_back(j);
    return r;
}

std::vector<std::string> TevExportJobManager::failedItems() const
{
    std::vector<std::string> r;
    // Walks a copy of the job list, so the manager's lock is not held while each job's failed
    // items are read.
    for (const auto& j : jobs()) {
        auto f = j->failedSourcePaths();
        r.insert(r.end(), f.begin(), f.end());
    }
    return r;
}

void TevExportJobManager::removeFinishedJobs()
{
    {
        std::lock_guard<std::recursive_mutex> g(lock_);
        jobs_.erase(std::remove_if(jobs_.begin(), jobs_.end(), [](const auto& j) { return j->isFinished(); }),
                    jobs_.end());
    }
    // The notice goes out even if nothing was removed. Off the main thread it is sent later, hence
    // the test of alive.
    auto alive = alive_;
    auto notice = [this, alive] {
        if (*alive)
            pf::NotificationCenter::defaultCenter().postNotification(pf::Notification(kTevExportReloadJobStatus, this));
    };
    if (pf::isMainThread())
        notice();
    else
        pf::mainQueue().async(notice);
}

// Marks waiting and running jobs as Cancelled and cancels their operations, but leaves them in the
// list. The carriers still come up on the queue; runJob then ends the operations and posts the
// finished notices, unless the manager is being destroyed.
void TevExportJobManager::cancelAllJobs()
{
    for (const auto& j : jobs()) {
        j->setStatusIfWaiting(TevExportJobInfo::Cancelled);
        if (auto op = j->operation())
            op->cancel();
    }
    // Wakes a runJob that is held by a suspension, so it sees the cancel without sleeping out its
    // interval.
    resumed_.notify_all();
}

// ---- automatic import

TevAutoImportManager::TevAutoImportManager() : queue_(makeQueue("automatic import", 1)) {}

// After cancel(), new operations are cancelled and not queued until resume() is called. Operations
// go into the queue directly, without a carrier, so cancelling the queue reaches them.
void TevAutoImportManager::addOperation(const pf::OperationRef& operation)
{
    if (!operation)
        return;
    if (cancelled_) {
        operation->cancel();
        return;
    }
    queue_->addOperation(operation);
}

bool TevAutoImportManager::isRunning() const { return queue_->operationCount() > 0; }

void TevAutoImportManager::cancel()
{
    // Set before the queue is cancelled, so operations offered from now on are turned away while
    // the queued ones are being cancelled.
    cancelled_ = true;
    queue_->cancelAllOperations();
}

// Opens the manager for new operations; those cancelled before are not brought back.
void TevAutoImportManager::resume() { cancelled_ = false; }

void TevAutoImportManager::waitUntilDone() { queue_->waitUntilAllOperationsAreFinished(); }

// ---- the queue

TevOperationQueue::TevOperationQueue()
    : general_(makeQueue("general", pf::OperationQueue::kDefaultMaxConcurrentOperationCount))
    , faces_(makeQueue("face detection", 1))
    , imports_(makeQueue("import", 1))
    , uploads_(makeQueue("upload", 2))
    , immediateCacheUpdates_(makeQueue("cache rebuilds now", pf::OperationQueue::kDefaultMaxConcurrentOperationCount))
    , autoImport_(std::make_shared<TevAutoImportManager>())
    , exportJobs_(std::make_shared<TevExportJobManager>())
    , alive_(std::make_shared<std::atomic<bool>>(true))
{
}

// Clearing the flag first silences the notices. The wait must follow the cancel, because the
// carriers use this object's lists and lock until they return.
TevOperationQueue::~TevOperationQueue()
{
    *alive_ = false;
    cancel();
    waitUntilDone();
}

std::shared_ptr<TevOperationQueue> TevOperationQueue::sharedQueue()
{
    // The pointer is allocated and never deleted, so the shared queue is not destroyed at exit
    // while other threads may still use it.
    static auto* shared = new std::shared_ptr<TevOperationQueue>(std::make_shared<TevOperationQueue>());
    return *shared;
}

// The shared queue's flag counts for other instances as well, so closing the shared queue closes
// them too. The first call may create the shared queue.
bool TevOperationQueue::accepts() const { return !dontAccept_ && !sharedQueue()->dontAccept_; }

void TevOperationQueue::notify(const std::string& name)
{
    if (dontNotify_ || !*alive_)
        return;
    // Does not wait for the main thread. Otherwise a main thread blocked in waitUntilDone and a
    // carrier that posts its notice would wait for each other.
    pf::NotificationCenter::defaultCenter().postNotificationOnMainThread_waitUntilDone(pf::Notification(name, this),
                                                                                       false);
}

void TevOperationQueue::notifyImport(const std::string& name, const pf::OperationRef& scan, const pf::OperationRef& import)
{
    if (dontNotify_ || !*alive_)
        return;
    // An operation that is null leaves its key out, so observers must expect either key to be
    // missing.
    pf::Dictionary info;
    if (scan)
        info[kTevImportNotificationScanOperationKey] = pf::Value(pf::ObjectRef(scan));
    if (import)
        info[kTevImportNotificationOperationKey] = pf::Value(pf::ObjectRef(import));
    pf::NotificationCenter::defaultCenter().postNotificationOnMainThread_waitUntilDone(
        pf::Notification(name, this, std::move(info)), false);
}

namespace {
// The carrier keeps the operation alive until it has run. A cancelled operation is started as
// well, so that it counts as finished and `after` still runs.
std::shared_ptr<CarrierOperation> carry(const pf::OperationRef& op, std::function<void()> after)
{
    return std::make_shared<CarrierOperation>([op, after] {
        op->start();
        after();
    });
}
} // namespace

bool TevOperationQueue::addCarried(pf::OperationQueue& queue, const pf::OperationRef& operation)
{
    if (!operation || !accepts())
        return false;
    auto alive = alive_;
    queue.addOperation(carry(operation, [this, alive] {
        if (*alive)
            notify(kTevOperationQueueOperationDidFinish);
    }));
    // The operation may have ended before this point; prune then drops it from the list again at
    // once.
    std::lock_guard<std::mutex> g(lock_);
    carried_.push_back(operation);
    prune();
    return true;
}

void TevOperationQueue::setAsyncCacheUpdater(const std::shared_ptr<TevAsyncCacheUpdater>& updater)
{
    std::lock_guard<std::mutex> g(lock_);
    cacheUpdater_ = updater;
}

std::shared_ptr<TevAsyncUpdateCacheOperation> TevOperationQueue::requestAsyncUpdateCacheOfFile(const std::string& path)
{
    return requestAsyncUpdateCacheOfFile_withFileID_priority(path, 0, 0);
}

std::shared_ptr<TevAsyncUpdateCacheOperation> TevOperationQueue::requestAsyncUpdateCacheOfFile_withFileID_priority(
    const std::string& path, std::uint64_t fileID, int priority)
{
    return requestAsyncUpdateCacheOfFile_withFileID_priority_immediately(path, fileID, priority, false);
}

// A request for a path whose rebuild is still waiting gets that same operation back: two quick
// calls for one file give one rebuild, which keeps the file ID and priority of the first call. A
// rebuild that is already running is not reused, and a new one is queued.
std::shared_ptr<TevAsyncUpdateCacheOperation>
TevOperationQueue::requestAsyncUpdateCacheOfFile_withFileID_priority_immediately(const std::string& path,
                                                                                std::uint64_t fileID, int priority,
                                                                                bool immediately)
{
    if (path.empty() || !accepts())
        return nullptr;
    // The updater is taken now but held weakly. If it is gone when the rebuild runs, nothing is
    // done and the result is false.
    std::weak_ptr<TevAsyncCacheUpdater> updater;
    {
        std::lock_guard<std::mutex> g(lock_);
        auto it = cacheUpdates_.find(path);
        // A rebuild not yet started does the same work (one asked for at once replaces it).
        if (!immediately && it != cacheUpdates_.end() && !it->second->isExecuting() && !it->second->isFinished() &&
            !it->second->isCancelled())
            return it->second;
        updater = cacheUpdater_;
    }
    return enqueueCacheUpdate(std::make_shared<TevAsyncUpdateCacheOperation>(
                                  path, fileID, priority,
                                  [updater](const TevAsyncUpdateCacheOperation& op) {
                                      auto u = updater.lock();
                                      return u && u->updateCacheOfFile(op.path(), op.fileID(), op);
                                  }),
                              immediately ? immediateCacheUpdates_.get() : nullptr);
}

// The paths are looked up on the general queue, not on the caller's thread. So true means that the
// request was accepted, not that a file was found. With {5, 0, 9}, 0 is skipped, and 5 and 9 each
// lead to a rebuild if the updater knows a path for them.
bool TevOperationQueue::requestAsyncUpdateCacheWithFileIDArray(const std::vector<std::uint64_t>& fileIDs)
{
    if (!accepts())
        return false;
    std::weak_ptr<TevAsyncCacheUpdater> updater;
    {
        std::lock_guard<std::mutex> g(lock_);
        updater = cacheUpdater_;
    }
    auto alive = alive_;
    general_->addOperationWithBlock([this, alive, updater, fileIDs] {
        for (const std::uint64_t id : fileIDs) {
            // Locked anew for each ID, so the updater is not kept alive through a long list; once
            // it is gone, the rest of the list is dropped.
            auto u = updater.lock();
            if (!*alive || !u)
                return;
            if (id == 0)
                continue;
            if (const auto path = u->pathOfFileID(id))
                requestAsyncUpdateCacheOfFile_withFileID_priority(*path, id, 0);
        }
    });
    return true;
}

std::shared_ptr<TevAsyncUpdateCacheOperation> TevOperationQueue::requestAsyncUpdateCacheOfFile_work(
    const std::string& path, TevAsyncUpdateCacheOperation::Work work)
{
    // Unlike the requests served by the updater, this one does not reuse a waiting rebuild: the
    // caller's own work takes its place.
    if (path.empty() || !accepts())
        return nullptr;
    return enqueueCacheUpdate(std::make_shared<TevAsyncUpdateCacheOperation>(path, 0, 0, std::move(work)));
}

// Keeps one slot per path, holding the newest rebuild. An older one that has not started is
// cancelled; a running one goes on but loses the slot. Without a queue given, the operation goes
// to the general queue.
std::shared_ptr<TevAsyncUpdateCacheOperation> TevOperationQueue::enqueueCacheUpdate(
    const std::shared_ptr<TevAsyncUpdateCacheOperation>& operation, pf::OperationQueue* on)
{
    std::shared_ptr<TevAsyncUpdateCacheOperation> replaced;
    {
        std::lock_guard<std::mutex> g(lock_);
        auto& slot = cacheUpdates_[operation->path()];
        if (slot && !slot->isExecuting())
            replaced = slot;
        slot = operation;
        carried_.push_back(operation);
        prune();
    }
    if (replaced)
        replaced->cancel();
    auto alive = alive_;
    std::weak_ptr<TevAsyncUpdateCacheOperation> weak = operation;
    (on ? *on : *general_).addOperation(carry(operation, [this, alive, weak] {
        if (!*alive)
            return;
        {
            std::lock_guard<std::mutex> g(lock_);
            auto op = weak.lock();
            auto it = op ? cacheUpdates_.find(op->path()) : cacheUpdates_.end();
            // The slot may hold a newer rebuild by now. If A was running when B was requested, the
            // end of A finds B here and must leave it, or B could no longer be found or cancelled
            // by its path.
            if (it != cacheUpdates_.end() && it->second == op)
                cacheUpdates_.erase(it);
        }
        notify(kTevOperationQueueOperationDidFinish);
    }));
    return operation;
}

std::shared_ptr<TevAsyncUpdateCacheOperation> TevOperationQueue::operationForAsyncUpdateCacheOfFile(
    const std::string& path) const
{
    std::lock_guard<std::mutex> g(lock_);
    auto it = cacheUpdates_.find(path);
    // A finished rebuild can stay in the map until its carrier clears the slot, so it is answered
    // as none.
    return it == cacheUpdates_.end() || it->second->isFinished() ? nullptr : it->second;
}

void TevOperationQueue::cancelAsyncUpdateCacheOfFile(const std::string& path)
{
    cancelAsyncUpdateCacheOfFileInArray({path});
}

// The slots are emptied at once, so a later request for the same path makes a new operation
// instead of getting the cancelled one. Unknown paths are skipped.
void TevOperationQueue::cancelAsyncUpdateCacheOfFileInArray(const std::vector<std::string>& paths)
{
    std::vector<std::shared_ptr<TevAsyncUpdateCacheOperation>> cancelled;
    {
        std::lock_guard<std::mutex> g(lock_);
        for (const auto& p : paths) {
            auto it = cacheUpdates_.find(p);
            if (it == cacheUpdates_.end())
                continue;
            cancelled.push_back(it->second);
            cacheUpdates_.erase(it);
        }
    }
    for (const auto& op : cancelled)
        op->cancel();
}

bool TevOperationQueue::addGeneralOperation(const pf::OperationRef& operation) { return addCarried(*general_, operation); }

bool TevOperationQueue::addFaceDetectionOperation(const pf::OperationRef& operation)
{
    if (!operation || !accepts())
        return false;
    auto alive = alive_;
    {
        // Entered in the lists before it is queued, so that cancelFaceDetection and
        // isFaceRecognitionWorking know the operation while it still waits.
        std::lock_guard<std::mutex> g(lock_);
        carried_.push_back(operation);
        faceWork_.push_back(operation);
        prune();
    }
    faces_->addOperation(std::make_shared<CarrierOperation>([this, alive, operation] {
        ++facesRunning_;
        if (*alive)
            notify(kTevOperationQueueStartFaceDetection);
        operation->start();
        // Lowered before the end notice, so an observer that then asks isFaceRecognitionWorking
        // does not get this operation counted as running.
        --facesRunning_;
        if (*alive) {
            notify(kTevOperationQueueEndFaceDetection);
            notify(kTevOperationQueueOperationDidFinish);
        }
    }));
    return true;
}

// Answers true for waiting work as well: the counter covers a carrier that is running, the list
// covers operations that have not finished yet.
bool TevOperationQueue::isFaceRecognitionWorking() const
{
    if (facesRunning_ > 0)
        return true;
    std::lock_guard<std::mutex> g(lock_);
    return std::any_of(faceWork_.begin(), faceWork_.end(), [](const auto& op) { return !op->isFinished(); });
}

// The carriers stay queued and start the cancelled operations in turn, so the start and end
// notices still come for each.
void TevOperationQueue::cancelFaceDetection()
{
    std::vector<pf::OperationRef> work;
    {
        std::lock_guard<std::mutex> g(lock_);
        work = faceWork_;
    }
    for (const auto& op : work)
        op->cancel();
}

// Either operation may be null, but not both. The pair shares one carrier on a serial queue, so
// the import follows its own scan and no other import comes between them.
bool TevOperationQueue::addImportOperations(const pf::OperationRef& scanOperation,
                                            const pf::OperationRef& importOperation)
{
    if ((!scanOperation && !importOperation) || !accepts())
        return false;
    {
        std::lock_guard<std::mutex> g(lock_);
        if (scanOperation)
            carried_.push_back(scanOperation);
        if (importOperation)
            carried_.push_back(importOperation);
        prune();
    }
    auto alive = alive_;
    imports_->addOperation(std::make_shared<CarrierOperation>([this, alive, scanOperation, importOperation] {
        {
            // The getters show this pair from here on, when its turn comes, not when it was
            // queued.
            std::lock_guard<std::mutex> g(lock_);
            scanImport_ = scanOperation;
            import_ = importOperation;
        }
        notifyImport(kTevImportOperationDidStart, scanOperation, importOperation);
        if (scanOperation)
            scanOperation->start();
        if (importOperation) {
            // A cancelled scan ends the import before it starts.
            if (scanOperation && scanOperation->isCancelled())
                importOperation->cancel();
            importOperation->start();
        }
        {
            std::lock_guard<std::mutex> g(lock_);
            // Cleared only if it is still this pair's operation: a setter may have stored the next
            // one while this pair was running.
            if (scanImport_ == scanOperation)
                scanImport_ = nullptr;
            if (import_ == importOperation)
                import_ = nullptr;
        }
        if (*alive)
            notifyImport(kTevImportOperationDidEnd, scanOperation, importOperation);
    }));
    return true;
}

bool TevOperationQueue::addUploadOperation(const std::shared_ptr<TevUploadOperation>& operation)
{
    if (!operation || !accepts())
        return false;
    {
        std::lock_guard<std::mutex> g(lock_);
        // Uploads are kept in their own list, which prune leaves alone, so finished and failed
        // ones can still be asked for later.
        uploadTasks_.push_back(operation);
    }
    notify(kTevOperationQueueAddedUploadTask);
    auto alive = alive_;
    uploads_->addOperation(carry(operation, [this, alive, operation] {
        if (!*alive)
            return;
        notify(kTevOperationQueueFinishedUploadTask);
    }));
    return true;
}

// True if the flag was set by hand or if an upload has failed that was not yet marked as seen.
// seenFailures_ holds bare pointers used for comparison; they stay unique because uploadTasks_
// keeps the operations alive. Whoever removes uploads from that list must remove them here too.
bool TevOperationQueue::hasFailedUploadTask() const
{
    if (hasFailedUpload_)
        return true;
    std::lock_guard<std::mutex> g(lock_);
    return std::any_of(uploadTasks_.begin(), uploadTasks_.end(), [&](const auto& t) {
        return t->hasFailed() && std::find(seenFailures_.begin(), seenFailures_.end(), t.get()) == seenFailures_.end();
    });
}

// Passing false marks the present failures as seen but does not hide later ones: A fails and the
// answer is true, false is set and A is seen, then B fails and the answer is true again.
void TevOperationQueue::setHasFailedUploadTask(bool failed)
{
    hasFailedUpload_ = failed;
    if (failed)
        return;
    std::lock_guard<std::mutex> g(lock_);
    for (const auto& t : uploadTasks_)
        if (t->hasFailed() && std::find(seenFailures_.begin(), seenFailures_.end(), t.get()) == seenFailures_.end())
            seenFailures_.push_back(t.get());
}

std::vector<std::shared_ptr<TevUploadOperation>> TevOperationQueue::uploadOperations() const
{
    std::lock_guard<std::mutex> g(lock_);
    return uploadTasks_;
}

bool TevOperationQueue::isImporting() const
{
    // The count includes imports that still wait. The stored operations are tested too, since a
    // setter stores its operation before it is queued.
    if (imports_->operationCount() > 0)
        return true;
    std::lock_guard<std::mutex> g(lock_);
    return (scanImport_ && !scanImport_->isFinished()) || (import_ && !import_->isFinished());
}

pf::OperationRef TevOperationQueue::scanImportOperation() const
{
    std::lock_guard<std::mutex> g(lock_);
    return scanImport_;
}

// Stores the operation at once, so the getter shows it before its turn comes, and then queues it
// as a scan without an import. Null just clears the stored one and succeeds even while new work is
// refused.
bool TevOperationQueue::setScanImportOperation(const pf::OperationRef& op)
{
    if (op && !accepts())
        return false;
    {
        std::lock_guard<std::mutex> g(lock_);
        scanImport_ = op;
    }
    return !op || addImportOperations(op, nullptr);
}

pf::OperationRef TevOperationQueue::importOperation() const
{
    std::lock_guard<std::mutex> g(lock_);
    return import_;
}

bool TevOperationQueue::setImportOperation(const pf::OperationRef& op)
{
    if (op && !accepts())
        return false;
    {
        std::lock_guard<std::mutex> g(lock_);
        import_ = op;
    }
    return !op || addImportOperations(nullptr, op);
}

long TevOperationQueue::remainUploadOperationsCount() const
{
    std::lock_guard<std::mutex> g(lock_);
    // A cancelled upload counts until its carrier has ended it.
    return std::count_if(uploadTasks_.begin(), uploadTasks_.end(), [](const auto& t) { return !t->isFinished(); });
}

void TevOperationQueue::cancelUploadingWaitUntilDone(bool wait)
{
    // The carriers run on, so that every upload announces its end.
    for (const auto& t : uploadOperations())
        t->cancel();
    if (wait)
        uploads_->waitUntilAllOperationsAreFinished();
}

// Works on copies, so lock_ is free while the operations are cancelled and carriers that end
// meanwhile can take it. The queue still accepts work afterwards. The automatic import and the
// export jobs are not touched; they have their own cancel methods.
void TevOperationQueue::cancel()
{
    std::vector<pf::OperationRef> carried;
    {
        std::lock_guard<std::mutex> g(lock_);
        carried = carried_;
    }
    for (const auto& op : carried)
        op->cancel();
    for (const auto& t : uploadOperations())
        t->cancel();
}

// Blocks until the five queues are empty, without waiting for the automatic import or the export
// jobs. Must not be called from an operation on one of these queues, which would wait for itself.
void TevOperationQueue::waitUntilDone()
{
    for (auto* q : {general_.get(), immediateCacheUpdates_.get(), faces_.get(), imports_.get(), uploads_.get()})
        q->waitUntilAllOperationsAreFinished();
    std::lock_guard<std::mutex> g(lock_);
    prune();
}

// The caller must hold lock_; it is not recursive, so it cannot be taken again here. Called on
// each addition to these lists, which keeps finished operations from piling up in them.
void TevOperationQueue::prune()
{
    faceWork_.erase(std::remove_if(faceWork_.begin(), faceWork_.end(), [](const auto& op) { return op->isFinished(); }),
                    faceWork_.end());
    carried_.erase(std::remove_if(carried_.begin(), carried_.end(), [](const auto& op) { return op->isFinished(); }),
                   carried_.end());
}
