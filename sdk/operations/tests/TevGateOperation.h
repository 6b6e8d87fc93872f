// Test work that runs until it is released or cancelled, and tells how it ended.
#pragma once

#include "platform/OperationQueue.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

// main() holds its queue thread until release() sets a flag or the operation is cancelled, then
// records whether it was cancelled. m_ guards the flags shared by the test and queue threads. A
// release before the start is remembered, so main() then returns without waiting.
template <class Base = pf::Operation>
class TevGateOperation : public Base {
public:
    void main() override
    {
        std::unique_lock<std::mutex> g(m_);
        started_ = true;
        cv_.notify_all();
        // Cancelling does not signal cv_, so the 5 ms timeout lets the loop notice it.
        while (!released_ && !this->isCancelled())
            cv_.wait_for(g, std::chrono::milliseconds(5));
        endedByCancel_ = this->isCancelled();
    }
    void release()
    {
        std::lock_guard<std::mutex> g(m_);
        released_ = true;
        cv_.notify_all();
    }
    bool waitStarted()
    {
        std::unique_lock<std::mutex> g(m_);
        return cv_.wait_for(g, std::chrono::seconds(60), [&] { return started_; });
    }
    bool started() const
    {
        std::lock_guard<std::mutex> g(m_);
        return started_;
    }
    bool endedByCancel() const
    {
        std::lock_guard<std::mutex> g(m_);
        return endedByCancel_;
    }

private:
    mutable std::mutex m_;
    std::condition_variable cv_;
    bool started_ = false, released_ = false, endedByCancel_ = false;
};
