// TevKV3MutableSet: a set that several threads may read and change at once.
#pragma once

#include <mutex>
#include <set>
#include <vector>

// Guards an ordered set with one mutex that each operation takes for itself. Single calls are
// therefore atomic, but a sequence such as containsObject followed by addObject is not. To go
// through the items, use allObjects, which answers a sorted copy that later changes do not affect.
template <class T>
class TevKV3MutableSet {
public:
    TevKV3MutableSet() = default;
    TevKV3MutableSet(const TevKV3MutableSet& other)
    {
        auto copy = other.allObjects();
        items_ = std::set<T>(copy.begin(), copy.end());
    }
    TevKV3MutableSet& operator=(const TevKV3MutableSet& other)
    {
        if (this != &other) {
            // Copied before this set's lock is taken, so the two locks are never held together;
            // otherwise a = b and b = a in two threads could deadlock.
            auto copy = other.allObjects();
            std::lock_guard g(lock_);
            items_ = std::set<T>(copy.begin(), copy.end());
        }
        return *this;
    }
    void addObject(const T& item)
    {
        std::lock_guard g(lock_);
        items_.insert(item);
    }
    void removeObject(const T& item)
    {
        std::lock_guard g(lock_);
        items_.erase(item);
    }
    bool containsObject(const T& item) const
    {
        std::lock_guard g(lock_);
        return items_.count(item) != 0;
    }
    std::size_t count() const
    {
        std::lock_guard g(lock_);
        return items_.size();
    }
    void removeAllObjects()
    {
        std::lock_guard g(lock_);
        items_.clear();
    }
    std::vector<T> allObjects() const
    {
        std::lock_guard g(lock_);
        return std::vector<T>(items_.begin(), items_.end());
    }

private:
    mutable std::mutex lock_;
    std::set<T> items_;
};
