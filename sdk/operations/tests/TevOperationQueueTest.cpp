// The shared work queue with operations that wait on a gate until released or cancelled.
#include "sdk/operations/TevOperationQueue.h"

#include "platform/NotificationCenter.h"
#include "platform/RunLoop.h"

#include "sdk/operations/tests/TevGateOperation.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

// Drives the queue through gate operations, which hold a worker at a known point so that counts,
// names and pending state can be checked while work is in flight. Releasing or cancelling the gate
// lets the work end, and a wait then settles the state before the final checks. Each test builds a
// queue of its own, but the refusal switch on the shared queue reaches those queues too, so a test
// that turns it on turns it off again. Import notices arrive through the main run loop, which the
// tests have to run themselves.
TEST(TevOperationQueue, SharedQueueRefusingWorkRefusesEveryQueue)
{
    auto shared = TevOperationQueue::sharedQueue();
    EXPECT_EQ(shared, TevOperationQueue::sharedQueue());
    TevOperationQueue mine;
    // Set on the shared queue only, yet the additions to mine below are refused as well.
    shared->setDontAccept(true);
    auto op = std::make_shared<TevGateOperation<>>();
    EXPECT_FALSE(mine.addGeneralOperation(op));
    EXPECT_FALSE(shared->addGeneralOperation(op));
    EXPECT_FALSE(mine.addUploadOperation(std::make_shared<TevGateOperation<TevUploadOperation>>()));
    shared->setDontAccept(false);
    // Opened before it is queued; otherwise waitUntilDone() below would block on a gate that
    // nobody releases.
    op->release();
    // The refusals left the operation unstarted, so the same object can still be queued and run.
    EXPECT_TRUE(mine.addGeneralOperation(op));
    mine.waitUntilDone();
    EXPECT_TRUE(op->isFinished());
    EXPECT_TRUE(op->started());
}

TEST(TevOperationQueue, ImportStateAndItsNotices)
{
    auto q = std::make_shared<TevOperationQueue>();
    // Needs no lock: the notices are delivered on the main thread, while this test runs the loop.
    std::vector<std::string> notices;
    auto& center = pf::NotificationCenter::defaultCenter();
    auto t1 = center.addObserverForName_object_usingBlock(kTevImportOperationDidStart, q.get(),
                                                          [&](const pf::Notification& n) { notices.push_back(n.name()); });
    auto t2 = center.addObserverForName_object_usingBlock(kTevImportOperationDidEnd, q.get(),
                                                          [&](const pf::Notification& n) { notices.push_back(n.name()); });
    auto scan = std::make_shared<TevGateOperation<>>();
    auto import = std::make_shared<TevGateOperation<>>();
    EXPECT_FALSE(q->isImporting());
    ASSERT_TRUE(q->addImportOperations(scan, import));
    // Waiting for the scan to start ensures that the import has begun and that the cancel below
    // meets a running scan.
    ASSERT_TRUE(scan->waitStarted());
    EXPECT_TRUE(q->isImporting());
    EXPECT_EQ(q->scanImportOperation(), scan);
    EXPECT_EQ(q->importOperation(), import);
    // Cancelling the scan ends the import before it runs.
    scan->cancel();
    q->waitUntilDone();
    EXPECT_FALSE(q->isImporting());
    EXPECT_TRUE(scan->endedByCancel());
    // The import gate was never released, so the wait above could return only because the
    // cancelled scan ended the import too.
    EXPECT_FALSE(import->started());
    EXPECT_TRUE(import->isFinished());
    EXPECT_EQ(q->scanImportOperation(), nullptr);
    pf::RunLoop::mainRunLoop().runUntilDate(pf::dateWithTimeIntervalSinceNow(0.0));
    // The end notice may reach the main thread late, so the loop is run in 10 ms turns, at most
    // 1000 of them (about 10 seconds), and stops as soon as both notices are in.
    for (int i = 0; i < 1000 && notices.size() < 2; ++i)
        pf::RunLoop::mainRunLoop().runForTimeInterval(0.01);
    EXPECT_EQ(notices, (std::vector<std::string>{kTevImportOperationDidStart, kTevImportOperationDidEnd}));

    // Silenced: no notices.
    notices.clear();
    q->setDontNotify(true);
    auto quick = std::make_shared<TevGateOperation<>>();
    quick->release();
    ASSERT_TRUE(q->addImportOperations(nullptr, quick));
    q->waitUntilDone();
    // An absence cannot be waited for, so the loop gets 50 ms in which a wrongly posted notice
    // would show up.
    pf::RunLoop::mainRunLoop().runForTimeInterval(0.05);
    EXPECT_TRUE(notices.empty());
    // The blocks hold a reference to the local notices vector, so they must be gone before the
    // test returns.
    center.removeObserver(t1);
    center.removeObserver(t2);
}

TEST(TevOperationQueue, UploadsCountCancelAndFailures)
{
    TevOperationQueue q;
    auto a = std::make_shared<TevGateOperation<TevUploadOperation>>();
    auto b = std::make_shared<TevGateOperation<TevUploadOperation>>();
    auto c = std::make_shared<TevGateOperation<TevUploadOperation>>();
    ASSERT_TRUE(q.addUploadOperation(a));
    ASSERT_TRUE(q.addUploadOperation(b));
    ASSERT_TRUE(q.addUploadOperation(c));
    ASSERT_TRUE(a->waitStarted());
    // One upload has started and the other two are unfinished, and all three count: remaining
    // means not finished, whether running or waiting.
    EXPECT_EQ(q.remainUploadOperationsCount(), 3);
    EXPECT_FALSE(q.hasFailedUploadTask());
    // Marked while the gate still holds the upload, so the failure is already set when the upload
    // finishes and the queue can take note of it.
    a->setFailed(true);
    a->release();
    a->waitUntilFinished();
    EXPECT_EQ(q.remainUploadOperationsCount(), 2);
    EXPECT_TRUE(q.hasFailedUploadTask());
    // Neither b nor c is ever released, so only the cancel can end them; passing true blocks until
    // they have ended, which makes the zero below certain.
    q.cancelUploadingWaitUntilDone(true);
    EXPECT_EQ(q.remainUploadOperationsCount(), 0);
    EXPECT_TRUE(b->isFinished());
    EXPECT_TRUE(c->isFinished());
}

// Only the general operation is known to have started before the cancel. The face operation may
// still be waiting then, so it is checked for being finished and not for how its gate ended.
TEST(TevOperationQueue, CancelAndWaitEndsGeneralAndFaceWork)
{
    TevOperationQueue q;
    auto running = std::make_shared<TevGateOperation<>>();
    auto face = std::make_shared<TevGateOperation<>>();
    ASSERT_TRUE(q.addGeneralOperation(running));
    ASSERT_TRUE(q.addFaceDetectionOperation(face));
    ASSERT_TRUE(running->waitStarted());
    q.cancel();
    q.waitUntilDone();
    EXPECT_TRUE(running->isFinished());
    EXPECT_TRUE(running->endedByCancel());
    EXPECT_TRUE(face->isFinished());
}

TEST(TevOperationQueue, AutoImportAndExportJobs)
{
    TevOperationQueue q;
    auto* autoImport = q.autoImportManager();
    auto watching = std::make_shared<TevGateOperation<>>();
    autoImport->addOperation(watching);
    ASSERT_TRUE(watching->waitStarted());
    EXPECT_TRUE(autoImport->isRunning());
    autoImport->cancel();
    // cancel() only asks the running import to stop; the wait lets its gate see the request before
    // isRunning() is checked.
    autoImport->waitUntilDone();
    EXPECT_FALSE(autoImport->isRunning());
    EXPECT_TRUE(watching->endedByCancel());
    auto late = std::make_shared<TevGateOperation<>>();
    autoImport->addOperation(late); // refused after cancel: cancelled at once
    EXPECT_TRUE(late->isCancelled());

    auto* jobs = q.exportJobManager();
    auto op1 = std::make_shared<TevGateOperation<>>();
    auto op2 = std::make_shared<TevGateOperation<>>();
    auto j1 = std::make_shared<TevExportJobInfo>("to folder", op1);
    auto j2 = std::make_shared<TevExportJobInfo>("to disc", op2);
    j2->setChecked(true);
    jobs->addJob(j1);
    jobs->addJob(j2);
    // Both gates are still closed here, so neither job can have ended.
    EXPECT_FALSE(jobs->checkAllJobFinished());
    EXPECT_EQ(jobs->findJobsWithChecked(true), (std::vector<std::shared_ptr<TevExportJobInfo>>{j2}));
    EXPECT_EQ(jobs->findJobsWithChecked(false), (std::vector<std::shared_ptr<TevExportJobInfo>>{j1}));
    j1->failedItems()->addObject(std::make_shared<TevExportFailedItem>(pf::Dictionary{{kTevExportSourceFilePath, "/pictures/a.jpg"}}, "unreadable"));
    // The release races with the cancel below, so j1 may end as finished or as cancelled. The
    // checks that follow hold for both, since any status other than Waiting counts as finished.
    op1->release();
    jobs->cancelAllJobs();
    jobs->queue().waitUntilAllOperationsAreFinished();
    EXPECT_TRUE(jobs->checkAllJobFinished());
    EXPECT_EQ(jobs->failedItems(), (std::vector<std::string>{"/pictures/a.jpg"}));
    // Both jobs have left the Waiting status, and finished and cancelled jobs are dropped alike,
    // so the list ends up empty.
    jobs->removeFinishedJobs();
    EXPECT_TRUE(jobs->jobs().empty());
}

namespace {

// Notes each path and file ID it is asked to rebuild and reports success. The calls come on queue
// threads while the test reads from its own, so both sides take the mutex and seen() hands out a
// copy.
class RecordingUpdater : public TevAsyncCacheUpdater {
public:
    bool updateCacheOfFile(const std::string& path, std::uint64_t fileID, const TevAsyncUpdateCacheOperation&) override
    {
        std::lock_guard<std::mutex> g(m);
        calls.emplace_back(path, fileID);
        return true;
    }
    std::vector<std::pair<std::string, std::uint64_t>> seen()
    {
        std::lock_guard<std::mutex> g(m);
        return calls;
    }

private:
    std::mutex m;
    std::vector<std::pair<std::string, std::uint64_t>> calls;
};

} // namespace

TEST(TevOperationQueue, SuspendedCacheRebuildsThatAreCancelledNeverRun)
{
    TevOperationQueue q;
    auto updater = std::make_shared<RecordingUpdater>();
    q.setAsyncCacheUpdater(updater);
    // Suspended before the first request, so both rebuilds stay pending while the lookups and the
    // cancel are checked.
    q.generalQueue().setSuspended(true);
    auto a = q.requestAsyncUpdateCacheOfFile_withFileID_priority("/p/a.jpg", 7, 8);
    auto b = q.requestAsyncUpdateCacheOfFile("/p/b.jpg");
    ASSERT_TRUE(a && b);
    // A second request for a pending path answers the pending rebuild.
    EXPECT_EQ(q.requestAsyncUpdateCacheOfFile("/p/a.jpg"), a);
    EXPECT_EQ(q.operationForAsyncUpdateCacheOfFile("/p/a.jpg"), a);
    EXPECT_EQ(q.operationForAsyncUpdateCacheOfFile("/p/c.jpg"), nullptr);
    EXPECT_EQ(a->fileID(), 7u);
    EXPECT_EQ(a->priority(), 8);

    // The second path has no rebuild pending; naming it in the list must do no harm.
    q.cancelAsyncUpdateCacheOfFileInArray({"/p/a.jpg", "/p/c.jpg"});
    EXPECT_EQ(q.operationForAsyncUpdateCacheOfFile("/p/a.jpg"), nullptr);
    EXPECT_TRUE(a->isCancelled());
    // Must come before the wait, as b cannot start while the queue is suspended.
    q.generalQueue().setSuspended(false);
    q.waitUntilDone();

    EXPECT_TRUE(a->isFinished());
    EXPECT_FALSE(a->didUpdate());
    EXPECT_TRUE(b->isFinished());
    EXPECT_TRUE(b->didUpdate());
    // Only b reached the updater, and with file ID 0 because it was requested by path alone; a
    // would have shown up as ID 7.
    EXPECT_EQ(updater->seen(), (std::vector<std::pair<std::string, std::uint64_t>>{{"/p/b.jpg", 0}}));
    EXPECT_EQ(q.operationForAsyncUpdateCacheOfFile("/p/b.jpg"), nullptr);
}

TEST(TevOperationQueue, CacheRebuildWithWorkReplacesThePendingOneAndRefusedWhenClosed)
{
    TevOperationQueue q;
    std::mutex m;
    std::vector<std::string> ran;
    auto work = [&](const std::string& tag) {
        // The tag is copied because it is a parameter of the outer lambda and is gone when the
        // rebuild runs; m and ran are held by reference and outlive the wait below.
        return [&, tag](const TevAsyncUpdateCacheOperation& op) {
            std::lock_guard<std::mutex> g(m);
            ran.push_back(tag + ":" + op.path());
            return true;
        };
    };
    q.generalQueue().setSuspended(true);
    auto old = q.requestAsyncUpdateCacheOfFile_work("/p/x.jpg", work("old"));
    auto fresh = q.requestAsyncUpdateCacheOfFile_work("/p/x.jpg", work("new"));
    ASSERT_TRUE(old && fresh);
    EXPECT_TRUE(old->isCancelled());
    EXPECT_EQ(q.operationForAsyncUpdateCacheOfFile("/p/x.jpg"), fresh);
    // Without an updater a path-only rebuild does nothing.
    auto none = q.requestAsyncUpdateCacheOfFile("/p/y.jpg");
    q.generalQueue().setSuspended(false);
    q.waitUntilDone();
    // Two rebuilds were requested for the path but one entry is left: the replaced one was
    // cancelled while held and never ran its work.
    EXPECT_EQ(ran, (std::vector<std::string>{"new:/p/x.jpg"}));
    EXPECT_TRUE(fresh->didUpdate());
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->isFinished());
    EXPECT_FALSE(none->didUpdate());

    q.setDontAccept(true);
    EXPECT_EQ(q.requestAsyncUpdateCacheOfFile("/p/z.jpg"), nullptr);
    EXPECT_EQ(q.requestAsyncUpdateCacheOfFile_work("/p/z.jpg", work("late")), nullptr);
}

// An import handed over with setImportOperation or setScanImportOperation runs in the
// import slot: while the one before it runs it waits, counts as importing and is not
// finished; its start and end notices name it.
TEST(TevOperationQueue, AHandedOverImportRunsInTheImportSlot)
{
    // Member pointers let one body check both import slots: how work is handed over, how it is
    // named, and which user info key carries it in the notices.
    const struct {
        const char* slot;
        bool (TevOperationQueue::*hand)(const pf::OperationRef&);
        pf::OperationRef (TevOperationQueue::*named)() const;
        const char* noticeKey;
    } slots[] = {
        {"import", &TevOperationQueue::setImportOperation, &TevOperationQueue::importOperation,
         kTevImportNotificationOperationKey},
        {"scan import", &TevOperationQueue::setScanImportOperation, &TevOperationQueue::scanImportOperation,
         kTevImportNotificationScanOperationKey},
    };
    for (const auto& slot : slots) {
        SCOPED_TRACE(slot.slot);
        auto q = std::make_shared<TevOperationQueue>();
        std::vector<std::pair<std::string, pf::ObjectRef>> notices;
        auto& nc = pf::NotificationCenter::defaultCenter();
        auto observe = [&](const char* name) {
            // slot is copied into the block, while notices is captured by reference and so must
            // outlive the observer.
            return nc.addObserverForName_object_usingBlock(name, q.get(), [&, slot](const pf::Notification& n) {
                auto it = n.userInfo().find(slot.noticeKey);
                notices.emplace_back(n.name(), it == n.userInfo().end() ? nullptr : it->second.objectValue());
            });
        };
        auto started = observe(kTevImportOperationDidStart), ended = observe(kTevImportOperationDidEnd);
        auto first = std::make_shared<TevGateOperation<>>();
        auto second = std::make_shared<TevGateOperation<>>();
        ASSERT_TRUE(((*q).*slot.hand)(first));
        ASSERT_TRUE(first->waitStarted());
        ASSERT_TRUE(((*q).*slot.hand)(second));
        EXPECT_EQ(((*q).*slot.named)(), second) << "the handed-over import is the one the queue names";
        EXPECT_TRUE(q->isImporting());
        EXPECT_FALSE(second->started());
        EXPECT_FALSE(second->isFinished()) << "a queued import is not finished";
        first->release();
        // The second gate can start only after the first import has left the slot, so this also
        // shows that the waiting one is taken up without another call.
        ASSERT_TRUE(second->waitStarted());
        EXPECT_EQ(((*q).*slot.named)(), second);
        second->release();
        q->waitUntilDone();
        EXPECT_TRUE(second->isFinished());
        EXPECT_FALSE(q->isImporting());
        EXPECT_EQ(((*q).*slot.named)(), nullptr);
        pf::RunLoop::currentRunLoop().runForTimeInterval(0.05);
        // The order shows that the imports do not overlap: the first one's end comes before the
        // second one's start, and each notice carries its own operation.
        const std::vector<std::pair<std::string, pf::ObjectRef>> expected{
            {kTevImportOperationDidStart, first}, {kTevImportOperationDidEnd, first},
            {kTevImportOperationDidStart, second}, {kTevImportOperationDidEnd, second}};
        EXPECT_EQ(notices, expected);
        nc.removeObserver(started);
        nc.removeObserver(ended);
        // Clearing names none and starts nothing; a closed queue refuses.
        EXPECT_TRUE(((*q).*slot.hand)(nullptr));
        TevOperationQueue::sharedQueue()->setDontAccept(true);
        auto refused = std::make_shared<TevGateOperation<>>();
        EXPECT_FALSE(((*q).*slot.hand)(refused));
        EXPECT_EQ(((*q).*slot.named)(), nullptr);
        // The shared queue outlives this test, so leaving it closed would make the next pass of
        // the loop and later tests have their work refused.
        TevOperationQueue::sharedQueue()->setDontAccept(false);
    }
}
