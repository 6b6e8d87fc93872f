// Lock, RecursiveLock: mutual exclusion between threads.
//
// lockBeforeDate waits for the lock until the date and answers whether it was
// taken. A Lock is not re-entrant: its holder taking it again waits (or times
// out). A RecursiveLock may be taken again by its holder and is free once
// unlocked as many times. Unlocking a free lock does nothing.
#pragma once

#include "platform/Value.h"

#include <memory>

namespace pf {

class Lock {
public:
    Lock();
    ~Lock();
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

    void lock();
    void unlock();
    bool tryLock();
    bool lockBeforeDate(Date limit);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

class RecursiveLock {
public:
    RecursiveLock();
    ~RecursiveLock();
    RecursiveLock(const RecursiveLock&) = delete;
    RecursiveLock& operator=(const RecursiveLock&) = delete;

    void lock();
    void unlock();
    bool tryLock();
    bool lockBeforeDate(Date limit);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace pf
