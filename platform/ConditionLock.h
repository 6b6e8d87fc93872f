// ConditionLock: a lock carrying an integer condition, for hand-over between
// threads.
//
// lockWhenCondition waits until the lock is free and its condition equals the
// given value; unlockWithCondition releases it and sets the condition. The
// plain lock calls ignore the condition.
#pragma once

#include "platform/Object.h"
#include "platform/Value.h"

#include <memory>

namespace pf {

class ConditionLock : public Object {
public:
    explicit ConditionLock(long condition = 0);
    ~ConditionLock() override;
    std::string className() const override { return "ConditionLock"; }

    long condition() const;

    void lock();
    void unlock();
    bool tryLock();
    bool lockBeforeDate(Date limit);

    void lockWhenCondition(long condition);
    bool lockWhenCondition_beforeDate(long condition, Date limit);
    bool tryLockWhenCondition(long condition);
    void unlockWithCondition(long condition);

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

} // namespace pf
