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
#include "platform/Value.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

inline constexpr const char* kTevImportOperationDidStart = "TevImportOperationDidStart";
inline constexpr const char* kTevImportOperationDidEnd = "TevImportOperationDidEnd";
// Their user info: the operations of the import that started or ended.
inline constexpr const char* kTevImportNotificationScanOperationKey = "TevScanImportOperation";
inline constexpr const char* kTevImportNotificationOperationKey = "TevImportOperation";
inline constexpr const char* kTevOperationQueueOperationDidFinish = "TevOperationQueueOperationDidFinish";
// Posted on the main thread when a face-detection operation starts and ends.
inline constexpr const char* kTevOperationQueueStartFaceDetection = "TevOperationQueueStartFaceDetection";
inline constexpr const char* kTevOperationQueueEndFaceDetection = "TevOperationQueueEndFaceDetection";

// Upload notices, posted on the main thread (object: the queue).
inline constexpr const char* kTevOperationQueueAddedUploadTask = "TevOperationQueueAddedUploadTask";
inline constexpr const char* kTevOperationQueueFinishedUploadTask = "TevOperationQueueFinishedUploadTask";

// An upload of files to a web service. The sharing function's subclass sends the
// files in main() and keeps the counts, the progress of the file being sent (0 to
// 100), the failed flag and the page of the finished upload up to date; every
// property may be read from any thread while it runs.
class TevUploadOperation : public pf::Operation {
public:
    std::string className() const override { return "TevUploadOperation"; }
    std::string serviceName() const;
    void setServiceName(std::string name);
    // An image (pf::Image) or none.
    pf::ObjectRef serviceImage() const;
    void setServiceImage(pf::ObjectRef image);
    std::int64_t totalCount() const { return total_; }
    void setTotalCount(std::int64_t n) { total_ = n; }
    std::int64_t currentCount() const { return current_; }
    void setCurrentCount(std::int64_t n) { current_ = n; }
    std::int64_t progressValue() const { return progress_; }
    void setProgressValue(std::int64_t v) { progress_ = v; }
    bool hasFailed() const { return failed_; }
    bool isFailed() const { return failed_; }
    void setFailed(bool failed) { failed_ = failed; }
    // The service's page of the finished upload, or empty.
    std::string completePageURL() const;
    void setCompletePageURL(std::string url);

private:
    mutable std::mutex lock_;
    std::string serviceName_, pageURL_;
    pf::ObjectRef serviceImage_;
    std::atomic<std::int64_t> total_{0}, current_{0}, progress_{0};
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
    // The catalogue's path of a file ID; none when the catalogue has no such file.
    virtual std::optional<std::string> pathOfFileID(std::uint64_t fileID) const
    {
        (void)fileID;
        return std::nullopt;
    }
};

// Export job notices. Added, WillProcessItem, JobFinished, FailedJob and
// AllJobsFinished come from the thread that adds or runs the job; the suspend and
// reload notices come on the main thread. The record travels under kTevExportJobInfoKey
// (a finished job also gives its "status").
inline constexpr const char* kTevExportAddedJobNotification = "TevExportAddedJobNotification";
inline constexpr const char* kTevExportWillProcessItem = "TevExportWillProcessItem";
inline constexpr const char* kTevExportJobFinishedNotification = "TevExportJobFinishedNotification";
inline constexpr const char* kTevExportFailedJobNotification = "TevExportFailedJobNotification";
inline constexpr const char* kTevExportAllJobsFinishedNotification = "TevExportAllJobsFinishedNotification";
inline constexpr const char* kTevExportJogSuspendStatusChanged = "TevExportJogSuspendStatusChanged";
inline constexpr const char* kTevExportReloadJobStatus = "TevExportReloadJobStatus";
inline constexpr const char* kTevExportJobInfoKey = "TevExportJobInfoKey";
// Item dictionary keys.
inline constexpr const char* kTevExportSourceFilePath = "sourceFilePath";
inline constexpr const char* kTevExportDestFilePath = "destFilePath";

// An item that could not be written: everything needed to write it again, and why.
class TevExportFailedItem : public pf::Object {
public:
    TevExportFailedItem(pf::Value item, std::string reason) : item_(std::move(item)), reason_(std::move(reason)) {}
    std::string className() const override { return "TevExportFailedItem"; }
    const pf::Value& batchItemDictionary() const { return item_; }
    const std::string& reason() const { return reason_; }
    std::string sourceFilePath() const;

private:
    pf::Value item_;
    std::string reason_;
};
using TevExportFailedItemRef = std::shared_ptr<TevExportFailedItem>;

// A list that a worker fills while the main thread reads it: a walk over the items
// holds the list between beginDirectAccess and endDirectAccess (same thread).
class TevExportFailedItems : public pf::Object {
public:
    std::string className() const override { return "TevExportFailedItems"; }
    std::size_t count() const;
    const std::vector<TevExportFailedItemRef>& beginDirectAccess();
    void endDirectAccess();
    void addObject(const TevExportFailedItemRef& item);
    void removeAllObjects();
    std::vector<TevExportFailedItemRef> items() const;

private:
    mutable std::recursive_mutex lock_;
    std::vector<TevExportFailedItemRef> items_;
};

class TevExportJobManager;
class TevExportJobInfo;

// The operation of an export job; the manager tells it its record before it runs.
class TevExportJobOperation : public pf::Operation {
public:
    std::string className() const override { return "TevExportJobOperation"; }
    std::shared_ptr<TevExportJobInfo> jobInfo() const { return jobInfo_.lock(); }
    TevExportJobManager* jobManager() const { return manager_; }
    void setJobInfo(const std::shared_ptr<TevExportJobInfo>& job, TevExportJobManager* manager)
    {
        jobInfo_ = job;
        manager_ = manager;
    }

private:
    std::weak_ptr<TevExportJobInfo> jobInfo_;
    TevExportJobManager* manager_ = nullptr;
};

// One export job's record. Every field may be read from any thread while the
// worker updates it. status: 0 waiting or running, 1 finished, 2 cancelled.
class TevExportJobInfo : public pf::Object {
public:
    enum Status { Waiting = 0, Finished = 1, Cancelled = 2 };
    explicit TevExportJobInfo(std::string name, pf::OperationRef operation = nullptr, pf::Array items = {});
    std::string className() const override { return "TevExportJobInfo"; }

    const std::string& name() const { return name_; }
    std::uint64_t jobID() const { return jobID_; }
    void setJobID(std::uint64_t id) { jobID_ = id; }
    int status() const;
    void setStatus(int status);
    // Sets the status only while the job is still at status 0; answers whether it did.
    bool setStatusIfWaiting(int status);
    bool isFinished() const { return status() != Waiting; }

    std::optional<pf::Date> startDateTime() const;
    void setStartDateTime(std::optional<pf::Date> date);
    // While running: the seconds since the start; after: the seconds it ran.
    double jobElapsedTime() const;
    void setJobElapsedTime(double seconds);
    int jobProgressValue() const { return progress_; }
    void setJobProgressValue(int value) { progress_ = value; }
    std::int64_t currentItemIndex() const { return currentIndex_; }
    void setCurrentItemIndex(std::int64_t index) { currentIndex_ = index; }
    pf::Array itemDictionaries() const;
    void setItemDictionaries(pf::Array items);
    std::size_t itemCount() const;
    pf::Array initialItemDictionaries() const;
    std::size_t initialItemCount() const;
    const std::shared_ptr<TevExportFailedItems>& failedItems() const { return failed_; }
    // The failed sources in order.
    std::vector<std::string> failedSourcePaths() const;
    bool isRetry() const { return retry_; }
    void setRetry(bool retry) { retry_ = retry; }
    bool checked() const { return checked_; }
    void setChecked(bool checked) { checked_ = checked; }
    std::string currentSourceFile() const;
    void setCurrentSourceFile(std::string path);
    pf::OperationRef operation() const;
    void setOperation(pf::OperationRef operation);
    bool buryIPTCInfoFlag() const { return buryIPTC_; }
    void setBuryIPTCInfoFlag(bool on) { buryIPTC_ = on; }

private:
    std::string name_;
    std::atomic<std::uint64_t> jobID_{0};
    std::atomic<int> progress_{0};
    std::atomic<std::int64_t> currentIndex_{0};
    std::atomic<bool> retry_{false}, checked_{false}, buryIPTC_{false};
    mutable std::mutex lock_;
    int status_ = Waiting;
    std::optional<pf::Date> start_;
    double elapsed_ = 0;
    pf::Array items_, initialItems_;
    std::string currentSource_;
    pf::OperationRef operation_;
    std::shared_ptr<TevExportFailedItems> failed_ = std::make_shared<TevExportFailedItems>();
};

// The export jobs: one runs at a time, in the order added. suspended pauses the jobs
// between items. The list keeps finished jobs until removeFinishedJobs.
class TevExportJobManager : public pf::Object {
public:
    TevExportJobManager();
    ~TevExportJobManager() override;
    std::string className() const override { return "TevExportJobManager"; }
    // The jobs' queue, to wait on; cancelAllJobs cancels (its carriers always run).
    pf::OperationQueue& queue() { return *queue_; }
    // Numbers the job, keeps it in the list, announces it and runs its operation.
    void addJob(const std::shared_ptr<TevExportJobInfo>& job);
    // Queues the record's job again with a new operation (its remaining items as set);
    // false when the job still waits or runs.
    bool retryOperation_withJobInfo(const std::shared_ptr<TevExportJobOperation>& operation,
                                    const std::shared_ptr<TevExportJobInfo>& job);
    // The list itself, held until endDirectAccess (same thread).
    const std::vector<std::shared_ptr<TevExportJobInfo>>& beginDirectAccess();
    void endDirectAccess();
    std::vector<std::shared_ptr<TevExportJobInfo>> jobs() const;

    bool suspended() const { return suspended_; }
    // Posts kTevExportJogSuspendStatusChanged on the main thread when it changes.
    void setSuspended(bool suspended);
    // For a job's worker: returns once the jobs are not suspended or the operation is cancelled.
    void waitWhileSuspended(const pf::Operation& operation);
    std::uint32_t remainJobCount() const;
    std::shared_ptr<TevExportJobInfo> currentJob() const;
    bool hasExecutingJob() const { return remainJobCount() > 0; }

    bool checkAllJobFinished() const;
    std::vector<std::shared_ptr<TevExportJobInfo>> findJobsWithChecked(bool checked) const;
    // The failed sources of every job, in job order.
    std::vector<std::string> failedItems() const;
    // Drops the finished and cancelled jobs; the job list is asked to rebuild.
    void removeFinishedJobs();
    // Cancels every job and what runs.
    void cancelAllJobs();

private:
    void enqueue(const std::shared_ptr<TevExportJobInfo>& job);
    void runJob(const std::shared_ptr<TevExportJobInfo>& job);
    void post(const std::string& name, const std::shared_ptr<TevExportJobInfo>& job, bool withStatus = false);

    std::shared_ptr<pf::OperationQueue> queue_;
    mutable std::recursive_mutex lock_;
    std::vector<std::shared_ptr<TevExportJobInfo>> jobs_;
    std::shared_ptr<TevExportJobInfo> current_;
    std::uint64_t nextID_ = 1;
    std::atomic<bool> suspended_{false};
    std::mutex suspendLock_;
    std::condition_variable resumed_;
    std::shared_ptr<std::atomic<bool>> alive_;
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
    // YES while a face-detection operation runs or waits to run.
    bool isFaceRecognitionWorking() const;
    // Cancels the running and waiting face-detection operations.
    void cancelFaceDetection();
    // Starts an import: the scan first, then the import operation (either may be null).
    bool addImportOperations(const pf::OperationRef& scanOperation, const pf::OperationRef& importOperation);
    bool addUploadOperation(const std::shared_ptr<TevUploadOperation>& operation);

    // Imports.
    bool isImporting() const;
    pf::OperationRef scanImportOperation() const;
    // Hands a scan import over as setImportOperation does (null only clears the name).
    bool setScanImportOperation(const pf::OperationRef& op);
    pf::OperationRef importOperation() const;
    // Hands an import over: it runs in the import slot after the imports before it and is
    // named by importOperation from now on; null only clears the name. NO when refused.
    bool setImportOperation(const pf::OperationRef& op);

    // Uploads.
    // In the order added; a finished upload stays until the program ends.
    std::vector<std::shared_ptr<TevUploadOperation>> uploadOperations() const;
    long remainUploadOperationsCount() const;
    void cancelUploadingWaitUntilDone(bool wait);
    // YES once an upload has failed, until cleared (the user has seen the list); a
    // failure cleared once does not count again.
    bool hasFailedUploadTask() const;
    void setHasFailedUploadTask(bool failed);

    // The queue of general work and cache rebuilds (suspend it to hold them).
    pf::OperationQueue& generalQueue() { return *general_; }

    // Cache rebuilds; null when the queue refuses work. Without an updater the
    // path-only requests rebuild nothing.
    void setAsyncCacheUpdater(const std::shared_ptr<TevAsyncCacheUpdater>& updater);
    std::shared_ptr<TevAsyncUpdateCacheOperation> requestAsyncUpdateCacheOfFile(const std::string& path);
    std::shared_ptr<TevAsyncUpdateCacheOperation> requestAsyncUpdateCacheOfFile_withFileID_priority(
        const std::string& path, std::uint64_t fileID, int priority);
    // immediately: the rebuild starts at once beside the general queue, not held while
    // that queue is suspended; otherwise as the form above.
    std::shared_ptr<TevAsyncUpdateCacheOperation> requestAsyncUpdateCacheOfFile_withFileID_priority_immediately(
        const std::string& path, std::uint64_t fileID, int priority, bool immediately);
    // Rebuilds of catalogue files named by their IDs: on the general queue each ID's path
    // is asked of the updater and rebuilt as the forms above do (an ID the catalogue does
    // not know rebuilds nothing). NO when the queue refuses work.
    bool requestAsyncUpdateCacheWithFileIDArray(const std::vector<std::uint64_t>& fileIDs);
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
    void notifyImport(const std::string& name, const pf::OperationRef& scan, const pf::OperationRef& import);
    void prune(); // under lock_
    bool addCarried(pf::OperationQueue& queue, const pf::OperationRef& operation);
    std::shared_ptr<TevAsyncUpdateCacheOperation> enqueueCacheUpdate(
        const std::shared_ptr<TevAsyncUpdateCacheOperation>& operation, pf::OperationQueue* on = nullptr);

    std::shared_ptr<pf::OperationQueue> general_, faces_, imports_, uploads_;
    std::shared_ptr<pf::OperationQueue> immediateCacheUpdates_;
    std::shared_ptr<TevAutoImportManager> autoImport_;
    std::shared_ptr<TevExportJobManager> exportJobs_;
    std::atomic<bool> dontAccept_{false};
    std::atomic<bool> dontNotify_{false};
    std::atomic<bool> hasFailedUpload_{false};
    std::vector<const TevUploadOperation*> seenFailures_; // under lock_
    mutable std::mutex lock_;
    pf::OperationRef scanImport_, import_;
    std::vector<std::shared_ptr<TevUploadOperation>> uploadTasks_;
    std::vector<pf::OperationRef> carried_; // general, face and import work not yet finished
    std::vector<pf::OperationRef> faceWork_; // face detection not yet finished
    std::atomic<int> facesRunning_{0};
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
