/*
 * Gathers file IDs and paths from many calls and delivers them in one notification. One mutex
 * guards the shared pointer and another guards each queue's list, so a caller still holding a
 * released queue can go on using it, while sharedQueue makes a new, empty one.
 */
#include "sdk/catalogue/TevDBChangesNotifyQueue.h"

#include "platform/NotificationCenter.h"

namespace {
std::mutex g_mutex;
std::shared_ptr<TevDBChangesNotifyQueue> g_queue;
} // namespace

std::shared_ptr<TevDBChangesNotifyQueue> TevDBChangesNotifyQueue::sharedQueue()
{
    std::lock_guard lock(g_mutex);
    if (!g_queue)
        g_queue = std::make_shared<TevDBChangesNotifyQueue>();
    return g_queue;
}

void TevDBChangesNotifyQueue::releaseSharedQueue()
{
    std::lock_guard lock(g_mutex);
    g_queue.reset();
}

void TevDBChangesNotifyQueue::addAddedFiles(const std::vector<std::pair<std::uint64_t, std::string>>& files)
{
    std::lock_guard lock(mutex_);
    added_.insert(added_.end(), files.begin(), files.end());
}

std::size_t TevDBChangesNotifyQueue::pendingCount() const
{
    std::lock_guard lock(mutex_);
    return added_.size();
}

void TevDBChangesNotifyQueue::postNotifications()
{
    std::vector<std::pair<std::uint64_t, std::string>> files;
    {
        // The swap empties the list, and the lock ends before posting, so an observer can call
        // addAddedFiles without deadlock; what it adds waits for the next post.
        std::lock_guard lock(mutex_);
        files.swap(added_);
    }
    if (files.empty())
        return;
    pf::Array ids, paths;
    for (const auto& [id, path] : files) {
        // Both arrays grow together, so equal indexes name the same file.
        ids.push_back(pf::Value(static_cast<unsigned long long>(id)));
        paths.push_back(pf::Value(path));
    }
    // The sender is kept alive for the delivery.
    auto self = std::static_pointer_cast<TevDBChangesNotifyQueue>(shared_from_this());
    pf::NotificationCenter::defaultCenter().postNotificationName_object_userInfo(
        kAddedFilesNotification, self.get(), pf::Dictionary {{"fileIDs", std::move(ids)}, {"paths", std::move(paths)}});
}
