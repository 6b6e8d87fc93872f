#include "sdk/operations/TevOperationQueue.h"

#include "platform/NotificationCenter.h"

#include <algorithm>

namespace {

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

// ---- cache rebuilds

TevAsyncUpdateCacheOperation::TevAsyncUpdateCacheOperation(std::string path, std::uint64_t fileID, int priority,
                                                           Work work)
    : path_(std::move(path))
    , fileID_(fileID)
    , priority_(priority)
    , work_(std::move(work))
{
}

void TevAsyncUpdateCacheOperation::main()
{
    if (work_ && !isCancelled())
        updated_ = work_(*this);
}

// ---- export jobs

TevExportJob::TevExportJob(std::string name, pf::OperationRef operation)
    : name_(std::move(name))
    , operation_(std::move(operation))
{
}

bool TevExportJob::isFinished() const { return !operation_ || operation_->isFinished(); }

void TevExportJob::addFailedItem(const std::string& path)
{
    std::lock_guard<std::mutex> g(lock_);
    failed_.push_back(path);
}

std::vector<std::string> TevExportJob::failedItems() const
{
    std::lock_guard<std::mutex> g(lock_);
    return failed_;
}

TevExportJobManager::TevExportJobManager() : queue_(makeQueue("export jobs", 1)) {}

void TevExportJobManager::addJob(const std::shared_ptr<TevExportJob>& job)
{
    if (!job)
        return;
    {
        std::lock_guard<std::mutex> g(lock_);
        jobs_.push_back(job);
    }
    if (job->operation())
        queue_->addOperation(job->operation());
}

std::vector<std::shared_ptr<TevExportJob>> TevExportJobManager::jobs() const
{
    std::lock_guard<std::mutex> g(lock_);
    return jobs_;
}

bool TevExportJobManager::checkAllJobFinished() const
{
    std::lock_guard<std::mutex> g(lock_);
    return std::all_of(jobs_.begin(), jobs_.end(), [](const auto& j) { return j->isFinished(); });
}

std::vector<std::shared_ptr<TevExportJob>> TevExportJobManager::findJobsWithChecked(bool checked) const
{
    std::lock_guard<std::mutex> g(lock_);
    std::vector<std::shared_ptr<TevExportJob>> r;
    for (const auto& j : jobs_)
        if (j->isChecked() == checked)
            r.push_back(j);
    return r;
}

std::vector<std::string> TevExportJobManager::failedItems() const
{
    std::vector<std::string> r;
    for (const auto& j : jobs()) {
        auto f = j->failedItems();
        r.insert(r.end(), f.begin(), f.end());
    }
    return r;
}

void TevExportJobManager::removeFinishedJobs()
{
    std::lock_guard<std::mutex> g(lock_);
    jobs_.erase(std::remove_if(jobs_.begin(), jobs_.end(), [](const auto& j) { return j->isFinished(); }), jobs_.end());
}

// ---- automatic import

TevAutoImportManager::TevAutoImportManager() : queue_(makeQueue("automatic import", 1)) {}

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
    cancelled_ = true;
    queue_->cancelAllOperations();
}

void TevAutoImportManager::resume() { cancelled_ = false; }

void TevAutoImportManager::waitUntilDone() { queue_->waitUntilAllOperationsAreFinished(); }

// ---- the queue

TevOperationQueue::TevOperationQueue()
    : general_(makeQueue("general", pf::OperationQueue::kDefaultMaxConcurrentOperationCount))
    , faces_(makeQueue("face detection", 1))
    , imports_(makeQueue("import", 1))
    , uploads_(makeQueue("upload", 2))
    , autoImport_(std::make_shared<TevAutoImportManager>())
    , exportJobs_(std::make_shared<TevExportJobManager>())
    , alive_(std::make_shared<std::atomic<bool>>(true))
{
}

TevOperationQueue::~TevOperationQueue()
{
    *alive_ = false;
    cancel();
    waitUntilDone();
}

std::shared_ptr<TevOperationQueue> TevOperationQueue::sharedQueue()
{
    static auto* shared = new std::shared_ptr<TevOperationQueue>(std::make_shared<TevOperationQueue>());
    return *shared;
}

bool TevOperationQueue::accepts() const { return !dontAccept_ && !sharedQueue()->dontAccept_; }

void TevOperationQueue::notify(const std::string& name)
{
    if (dontNotify_ || !*alive_)
        return;
    pf::NotificationCenter::defaultCenter().postNotificationOnMainThread_waitUntilDone(pf::Notification(name, this),
                                                                                       false);
}

namespace {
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
    if (path.empty() || !accepts())
        return nullptr;
    std::weak_ptr<TevAsyncCacheUpdater> updater;
    {
        std::lock_guard<std::mutex> g(lock_);
        auto it = cacheUpdates_.find(path);
        // A rebuild not yet started does the same work.
        if (it != cacheUpdates_.end() && !it->second->isExecuting() && !it->second->isFinished() &&
            !it->second->isCancelled())
            return it->second;
        updater = cacheUpdater_;
    }
    return enqueueCacheUpdate(std::make_shared<TevAsyncUpdateCacheOperation>(
        path, fileID, priority, [updater](const TevAsyncUpdateCacheOperation& op) {
            auto u = updater.lock();
            return u && u->updateCacheOfFile(op.path(), op.fileID(), op);
        }));
}

std::shared_ptr<TevAsyncUpdateCacheOperation> TevOperationQueue::requestAsyncUpdateCacheOfFile_work(
    const std::string& path, TevAsyncUpdateCacheOperation::Work work)
{
    if (path.empty() || !accepts())
        return nullptr;
    return enqueueCacheUpdate(std::make_shared<TevAsyncUpdateCacheOperation>(path, 0, 0, std::move(work)));
}

std::shared_ptr<TevAsyncUpdateCacheOperation> TevOperationQueue::enqueueCacheUpdate(
    const std::shared_ptr<TevAsyncUpdateCacheOperation>& operation)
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
    general_->addOperation(carry(operation, [this, alive, weak] {
        if (!*alive)
            return;
        {
            std::lock_guard<std::mutex> g(lock_);
            auto op = weak.lock();
            auto it = op ? cacheUpdates_.find(op->path()) : cacheUpdates_.end();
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
    return it == cacheUpdates_.end() || it->second->isFinished() ? nullptr : it->second;
}

void TevOperationQueue::cancelAsyncUpdateCacheOfFile(const std::string& path)
{
    cancelAsyncUpdateCacheOfFileInArray({path});
}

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
    return addCarried(*faces_, operation);
}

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
            std::lock_guard<std::mutex> g(lock_);
            scanImport_ = scanOperation;
            import_ = importOperation;
        }
        notify(kTevImportOperationDidStart);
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
            if (scanImport_ == scanOperation)
                scanImport_ = nullptr;
            if (import_ == importOperation)
                import_ = nullptr;
        }
        if (*alive)
            notify(kTevImportOperationDidEnd);
    }));
    return true;
}

bool TevOperationQueue::addUploadOperation(const std::shared_ptr<TevUploadOperation>& operation)
{
    if (!operation || !accepts())
        return false;
    {
        std::lock_guard<std::mutex> g(lock_);
        uploadTasks_.push_back(operation);
    }
    uploads_->addOperation(operation);
    return true;
}

bool TevOperationQueue::isImporting() const
{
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

void TevOperationQueue::setScanImportOperation(const pf::OperationRef& op)
{
    std::lock_guard<std::mutex> g(lock_);
    scanImport_ = op;
}

pf::OperationRef TevOperationQueue::importOperation() const
{
    std::lock_guard<std::mutex> g(lock_);
    return import_;
}

void TevOperationQueue::setImportOperation(const pf::OperationRef& op)
{
    std::lock_guard<std::mutex> g(lock_);
    import_ = op;
}

long TevOperationQueue::remainUploadOperationsCount() const
{
    std::lock_guard<std::mutex> g(lock_);
    return std::count_if(uploadTasks_.begin(), uploadTasks_.end(), [](const auto& t) { return !t->isFinished(); });
}

void TevOperationQueue::cancelUploadingWaitUntilDone(bool wait)
{
    uploads_->cancelAllOperations();
    if (wait)
        uploads_->waitUntilAllOperationsAreFinished();
}

bool TevOperationQueue::hasFailedUploadTask() const
{
    std::lock_guard<std::mutex> g(lock_);
    return std::any_of(uploadTasks_.begin(), uploadTasks_.end(), [](const auto& t) { return t->isFailed(); });
}

void TevOperationQueue::cancel()
{
    std::vector<pf::OperationRef> carried;
    {
        std::lock_guard<std::mutex> g(lock_);
        carried = carried_;
    }
    for (const auto& op : carried)
        op->cancel();
    uploads_->cancelAllOperations();
}

void TevOperationQueue::waitUntilDone()
{
    for (auto* q : {general_.get(), faces_.get(), imports_.get(), uploads_.get()})
        q->waitUntilAllOperationsAreFinished();
    std::lock_guard<std::mutex> g(lock_);
    prune();
}

void TevOperationQueue::prune()
{
    carried_.erase(std::remove_if(carried_.begin(), carried_.end(), [](const auto& op) { return op->isFinished(); }),
                   carried_.end());
}
