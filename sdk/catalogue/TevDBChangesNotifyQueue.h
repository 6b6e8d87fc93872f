// TevDBChangesNotifyQueue: the files added to the catalogue since the last notice.
//
// Every file record that a commit makes permanent is queued here (records whose
// transaction is rolled back never are). postNotifications posts one
// "TevDBChangesNotifyQueueAddedFilesNotification" on the calling thread for all
// queued files (user info "fileIDs": unsigned 64-bit IDs, "paths": their paths,
// in commit order) and empties the queue; an empty queue posts nothing.
// Safe to use from any thread.
#pragma once

#include "platform/Object.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class TevDBChangesNotifyQueue : public pf::Object {
public:
    static constexpr const char* kAddedFilesNotification = "TevDBChangesNotifyQueueAddedFilesNotification";

    // The shared queue, made on first use (again after releaseSharedQueue).
    static std::shared_ptr<TevDBChangesNotifyQueue> sharedQueue();
    static void releaseSharedQueue();

    std::string className() const override { return "TevDBChangesNotifyQueue"; }

    void addAddedFiles(const std::vector<std::pair<std::uint64_t, std::string>>& files);
    std::size_t pendingCount() const;
    void postNotifications();

private:
    mutable std::mutex mutex_;
    std::vector<std::pair<std::uint64_t, std::string>> added_;
};
