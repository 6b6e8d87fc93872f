// The hand-over of catalogue records from the provider thread to the thumbnail views.
//
// The flags are atomics; records are shared, so a reader keeps a record the
// queue has dropped meanwhile; the provider thread belongs to the delegate and
// is joined when it is asked to exit (no spinning on a lock).
#include "app/shell/ZRAppController.h"

#include <chrono>

namespace {
auto lockTimeout() { return std::chrono::milliseconds(long(ZRAppController::kAsyncDBLockTimeout * 1000)); }
} // namespace

void ZRAppController::startAsyncDBProvide()
{
    asyncProvideEnded_ = false;
    asyncThumbCreateEnded_ = false;
    asyncProvideMustExit_ = false;
    auto fresh = std::make_shared<std::vector<DBRecord>>();
    std::lock_guard<std::timed_mutex> g(asyncQueueLock_);
    asyncQueue_ = std::move(fresh);
}

void ZRAppController::setObjectToArrayForDBAsyncProvide(DBRecord record)
{
    std::lock_guard<std::timed_mutex> g(asyncQueueLock_);
    // After the clean-up there is no queue: the record is dropped.
    if (asyncQueue_ && record)
        asyncQueue_->push_back(std::move(record));
}

ZRAppController::DBRecord ZRAppController::getDBDictionaryInQueByIndex(std::uint32_t index)
{
    std::unique_lock<std::timed_mutex> g(asyncQueueLock_, lockTimeout());
    if (!g.owns_lock() || !asyncQueue_ || index >= asyncQueue_->size())
        return nullptr;
    return (*asyncQueue_)[index];
}

bool ZRAppController::isAsyncDBProvideDidEndAndGetAllObject(std::uint32_t taken)
{
    if (!asyncProvideEnded_)
        return false;
    std::unique_lock<std::timed_mutex> g(asyncQueueLock_, lockTimeout());
    if (!g.owns_lock())
        return false;
    return !asyncQueue_ || asyncQueue_->size() <= taken;
}

bool ZRAppController::isAsyncDBProvideDidStart() const
{
    std::lock_guard<std::timed_mutex> g(asyncQueueLock_);
    return asyncQueue_ != nullptr;
}

void ZRAppController::finishAsyncDBProvide()
{
    asyncProvideEnded_ = true;
    asyncProvideMustExit_ = false;
    if (asyncThumbCreateEnded_)
        cleanUpVariablesForAsyncDBProvide();
}

void ZRAppController::finishAsyncThumbCreate()
{
    asyncThumbCreateEnded_ = true;
    if (asyncProvideEnded_)
        cleanUpVariablesForAsyncDBProvide();
}

void ZRAppController::cleanUpVariablesForAsyncDBProvide()
{
    std::shared_ptr<std::vector<DBRecord>> old;
    std::lock_guard<std::timed_mutex> g(asyncQueueLock_);
    old = std::move(asyncQueue_);
    asyncQueue_ = nullptr;
}

void ZRAppController::startAsyncDBProvideThread(std::function<void(ZRAppController&)> body)
{
    setAsyncDBProvideThreadMustExit();
    std::lock_guard<std::mutex> g(asyncThreadLock_);
    asyncProvideMustExit_ = false;
    asyncThreadRunning_ = true;
    asyncThread_ = std::thread([this, body = std::move(body)] {
        if (body)
            body(*this);
        std::lock_guard<std::mutex> done(asyncThreadLock_);
        asyncThreadRunning_ = false;
        asyncThreadEnded_.notify_all();
    });
}

void ZRAppController::setAsyncDBProvideThreadMustExit()
{
    asyncProvideMustExit_ = true;
    std::thread finished;
    {
        std::unique_lock<std::mutex> g(asyncThreadLock_);
        asyncThreadEnded_.wait(g, [this] { return !asyncThreadRunning_; });
        finished = std::move(asyncThread_);
    }
    if (finished.joinable())
        finished.join();
}
