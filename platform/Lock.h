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

namespace detail {

// What both kinds of lock do; whether the holder may take it again is fixed
// when it is made.
class HeldLock {
public:
    ~HeldLock();
    HeldLock(const HeldLock&) = delete;
    HeldLock& operator=(const HeldLock&) = delete;

    void lock();
    void unlock();
    bool tryLock();
    bool lockBeforeDate(Date limit);

protected:
    explicit HeldLock(bool recursive);

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

} // namespace detail

class Lock : public detail::HeldLock {
public:
    Lock() : HeldLock(false) {}
};

class RecursiveLock : public detail::HeldLock {
public:
    RecursiveLock() : HeldLock(true) {}
};

} // namespace pf
