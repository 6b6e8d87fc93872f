// OperationQueue, Operation: work run on background threads.
//
// An Operation goes ready -> executing -> finished; cancel() only marks it, and
// a long main() checks isCancelled() to end early. An operation cancelled
// before it started finishes without running main(). The completion block runs
// once the operation has finished, on the thread that finished it.
//
// A queue runs its operations on threads of its own in the order they were
// added, at most maxConcurrentOperationCount at a time (-1: as many as the
// machine has cores). A suspended queue starts nothing new; running operations
// go on. waitUntilAllOperationsAreFinished blocks until the queue is empty.
#pragma once

#include "platform/Object.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace pf {

class OperationQueue;

class Operation : public Object {
public:
    Operation();
    ~Operation() override;
    std::string className() const override { return "Operation"; }

    // The work; runs on a thread of the queue. Subclasses override it.
    virtual void main() {}

    // Runs the operation on the calling thread (when it is not in a queue).
    void start();
    void cancel();

    bool isReady() const;
    bool isExecuting() const;
    bool isFinished() const;
    bool isCancelled() const;

    void setCompletionBlock(std::function<void()> block);
    // Blocks until the operation has finished.
    void waitUntilFinished();

    class Impl;
    Impl& impl() { return *d_; }

private:
    std::unique_ptr<Impl> d_;
};

using OperationRef = std::shared_ptr<Operation>;

class BlockOperation : public Operation {
public:
    static std::shared_ptr<BlockOperation> blockOperationWithBlock(std::function<void()> block);
    explicit BlockOperation(std::function<void()> block) : block_(std::move(block)) {}
    std::string className() const override { return "BlockOperation"; }
    void main() override
    {
        if (block_)
            block_();
    }

private:
    std::function<void()> block_;
};

class OperationQueue : public Object {
public:
    static constexpr long kDefaultMaxConcurrentOperationCount = -1;

    OperationQueue();
    // Waits for the running operations; pending ones are cancelled first.
    ~OperationQueue() override;
    std::string className() const override { return "OperationQueue"; }

    void addOperation(const OperationRef& operation);
    void addOperationWithBlock(std::function<void()> block);

    long maxConcurrentOperationCount() const;
    void setMaxConcurrentOperationCount(long count);
    bool isSuspended() const;
    void setSuspended(bool suspended);

    void cancelAllOperations();
    void waitUntilAllOperationsAreFinished();

    // Operations not yet finished, in the order they were added.
    std::vector<OperationRef> operations() const;
    std::size_t operationCount() const;

    std::string name() const;
    void setName(const std::string& name);

    class Impl;

private:
    std::shared_ptr<Impl> d_;
};

} // namespace pf
