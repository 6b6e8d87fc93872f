// TevOperationQueue: the application's queue of background work.
//
// General work, face detection, imports (a scan operation and an import
// operation, one of each at a time), uploads, the automatic import and the
// export jobs each run on pf::OperationQueue threads of their own. The class-wide
// shared queue (sharedQueue) refuses new work while setDontAccept is on; an
// instance's completion notices are silenced while setDontNotify is on.
// cancel() cancels everything of an instance and waitUntilDone() blocks until
// all of it has finished. Notices go to the default centre on the main thread,
// object the queue: "TevImportOperationDidStart" and "TevImportOperationDidEnd"
// around an import, "TevOperationQueueOperationDidFinish" after other work.
//
// Rebuilds of a file's cached images (its edited copy) run on the general queue,
// at most one pending a path: requestAsyncUpdateCacheOfFile answers the pending
// one of the path when there is one. cancelAsyncUpdateCacheOfFile drops it; one
// cancelled before it started never runs. Suspending generalQueue() holds every
// rebuild not yet started.
#pragma once

#include "platform/Object.h"
#include "platform/OperationQueue.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

inline constexpr const char* kTevImportOperationDidStart = "TevImportOperationDidStart";
inline constexpr const char* kTevImportOperationDidEnd = "TevImportOperationDidEnd";
inline constexpr const char* kTevOperationQueueOperationDidFinish = "TevOperationQueueOperationDidFinish";

// An upload: failed() marks a task that ended without sending its files.
class TevUploadOperation : public pf::Operation {
public:
    std::string className() const override { return "TevUploadOperation"; }
    bool isFailed() const { return failed_; }
    void setFailed(bool failed) { failed_ = failed; }

private:
    std::atomic<bool> failed_{false};
};

// One rebuild of a file's cached images. The work answers whether it rebuilt them;
// a long work checks the operation's isCancelled.
class TevAsyncUpdateCacheOperation : public pf::Operation {
public:
    using Work = std::function<bool(const TevAsyncUpdateCacheOperation&)>;
    TevAsyncUpdateCacheOperation(std::string path, std::uint64_t fileID, int priority, Work work);
    std::string className() const override { return "TevAsyncUpdateCacheOperation"; }
    const std::string& path() const { return path_; }
    std::uint64_t fileID() const { return fileID_; }
    int priority() const { return priority_; }
    bool didUpdate() const { return updated_; }
    void main() override;

private:
    std::string path_;
    std::uint64_t fileID_;
    int priority_;
    Work work_;
    std::atomic<bool> updated_{false};
};

// The application's rebuild of a file's cached images, run on a queue thread.
class TevAsyncCacheUpdater {
public:
    virtual ~TevAsyncCacheUpdater() = default;
    virtual bool updateCacheOfFile(const std::string& path, std::uint64_t fileID,
                                   const TevAsyncUpdateCacheOperation& operation) = 0;
};

// One export job: its operation, whether the user ticked it in the job list,
// and the items that could not be exported.
class TevExportJob : public pf::Object {
public:
    explicit TevExportJob(std::string name, pf::OperationRef operation = nullptr);
    std::string className() const override { return "TevExportJob"; }
    const std::string& name() const { return name_; }
    const pf::OperationRef& operation() const { return operation_; }
    bool isChecked() const { return checked_; }
    void setChecked(bool checked) { checked_ = checked; }
    bool isFinished() const;
    void addFailedItem(const std::string& path);
    std::vector<std::string> failedItems() const;

private:
    std::string name_;
    pf::OperationRef operation_;
    std::atomic<bool> checked_{false};
    mutable std::mutex lock_;
    std::vector<std::string> failed_;
};

class TevExportJobManager : public pf::Object {
public:
    TevExportJobManager();
    std::string className() const override { return "TevExportJobManager"; }
    pf::OperationQueue& queue() { return *queue_; }
    // Runs the job's operation on the queue and keeps the job in the list.
    void addJob(const std::shared_ptr<TevExportJob>& job);
    std::vector<std::shared_ptr<TevExportJob>> jobs() const;
    bool checkAllJobFinished() const;
    std::vector<std::shared_ptr<TevExportJob>> findJobsWithChecked(bool checked) const;
    // The failed items of every job, in job order.
    std::vector<std::string> failedItems() const;
    void removeFinishedJobs();

private:
    std::shared_ptr<pf::OperationQueue> queue_;
    mutable std::mutex lock_;
    std::vector<std::shared_ptr<TevExportJob>> jobs_;
};

// The automatic import: imports started by itself (a card inserted, a watched folder).
class TevAutoImportManager : public pf::Object {
public:
    TevAutoImportManager();
    std::string className() const override { return "TevAutoImportManager"; }
    void addOperation(const pf::OperationRef& operation);
    bool isRunning() const;
    // Cancels what runs and stops accepting until resume().
    void cancel();
    void resume();
    bool isCancelled() const { return cancelled_; }
    void waitUntilDone();

private:
    std::shared_ptr<pf::OperationQueue> queue_;
    std::atomic<bool> cancelled_{false};
};

class TevOperationQueue : public pf::Object {
public:
    TevOperationQueue();
    ~TevOperationQueue() override;
    std::string className() const override { return "TevOperationQueue"; }

    static std::shared_ptr<TevOperationQueue> sharedQueue();

    void setDontAccept(bool dontAccept) { dontAccept_ = dontAccept; }
    bool dontAccept() const { return dontAccept_; }
    void setDontNotify(bool dontNotify) { dontNotify_ = dontNotify; }
    bool dontNotify() const { return dontNotify_; }

    // Each answers false when the queue refuses the work (setDontAccept).
    bool addGeneralOperation(const pf::OperationRef& operation);
    bool addFaceDetectionOperation(const pf::OperationRef& operation);
    // Starts an import: the scan first, then the import operation (either may be null).
    bool addImportOperations(const pf::OperationRef& scanOperation, const pf::OperationRef& importOperation);
    bool addUploadOperation(const std::shared_ptr<TevUploadOperation>& operation);

    // Imports.
    bool isImporting() const;
    pf::OperationRef scanImportOperation() const;
    void setScanImportOperation(const pf::OperationRef& op);
    pf::OperationRef importOperation() const;
    void setImportOperation(const pf::OperationRef& op);

    // Uploads.
    long remainUploadOperationsCount() const;
    void cancelUploadingWaitUntilDone(bool wait);
    bool hasFailedUploadTask() const;

    // The queue of general work and cache rebuilds (suspend it to hold them).
    pf::OperationQueue& generalQueue() { return *general_; }

    // Cache rebuilds; null when the queue refuses work. Without an updater the
    // path-only requests rebuild nothing.
    void setAsyncCacheUpdater(const std::shared_ptr<TevAsyncCacheUpdater>& updater);
    std::shared_ptr<TevAsyncUpdateCacheOperation> requestAsyncUpdateCacheOfFile(const std::string& path);
    std::shared_ptr<TevAsyncUpdateCacheOperation> requestAsyncUpdateCacheOfFile_withFileID_priority(
        const std::string& path, std::uint64_t fileID, int priority);
    // A rebuild doing the given work; it replaces a pending rebuild of the path.
    std::shared_ptr<TevAsyncUpdateCacheOperation> requestAsyncUpdateCacheOfFile_work(
        const std::string& path, TevAsyncUpdateCacheOperation::Work work);
    // The rebuild of the path not yet finished, or null.
    std::shared_ptr<TevAsyncUpdateCacheOperation> operationForAsyncUpdateCacheOfFile(const std::string& path) const;
    void cancelAsyncUpdateCacheOfFile(const std::string& path);
    void cancelAsyncUpdateCacheOfFileInArray(const std::vector<std::string>& paths);

    TevAutoImportManager* autoImportManager() const { return autoImport_.get(); }
    TevExportJobManager* exportJobManager() const { return exportJobs_.get(); }

    // Cancels general, face, import and upload work (export jobs and the automatic import have their own).
    void cancel();
    void waitUntilDone();

private:
    bool accepts() const;
    void notify(const std::string& name);
    void prune(); // under lock_
    bool addCarried(pf::OperationQueue& queue, const pf::OperationRef& operation);
    std::shared_ptr<TevAsyncUpdateCacheOperation> enqueueCacheUpdate(
        const std::shared_ptr<TevAsyncUpdateCacheOperation>& operation);

    std::shared_ptr<pf::OperationQueue> general_, faces_, imports_, uploads_;
    std::shared_ptr<TevAutoImportManager> autoImport_;
    std::shared_ptr<TevExportJobManager> exportJobs_;
    std::atomic<bool> dontAccept_{false};
    std::atomic<bool> dontNotify_{false};
    mutable std::mutex lock_;
    pf::OperationRef scanImport_, import_;
    std::vector<std::shared_ptr<TevUploadOperation>> uploadTasks_;
    std::vector<pf::OperationRef> carried_; // general, face and import work not yet finished
    std::map<std::string, std::shared_ptr<TevAsyncUpdateCacheOperation>> cacheUpdates_; // by path, unfinished
    std::shared_ptr<TevAsyncCacheUpdater> cacheUpdater_;
    std::shared_ptr<std::atomic<bool>> alive_;
};

// The application's answer to "which queue" (its delegate implements it).
class TevOperationQueueSingleton {
public:
    virtual ~TevOperationQueueSingleton() = default;
    virtual std::shared_ptr<TevOperationQueue> sharedOperationQueue() const = 0;
};
