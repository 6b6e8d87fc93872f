// DirectoryWatcher: tells when the contents of watched folders change.
//
// Built on inotify. Changes (entries created, removed, renamed, written or
// with new attributes, and the folder itself removed or moved) are gathered
// for the latency time and handed to the callback on the main thread as one
// sorted list of changed paths without repeats. The callback is never called
// after stop() or the watcher's destruction. Folders are watched one level
// deep, as given.
#pragma once

#include "platform/Result.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace pf {

class DirectoryWatcher {
public:
    using Callback = std::function<void(const std::vector<std::string>& changedPaths)>;

    explicit DirectoryWatcher(Callback callback, double latencySeconds = 0.1);
    ~DirectoryWatcher();
    DirectoryWatcher(const DirectoryWatcher&) = delete;
    DirectoryWatcher& operator=(const DirectoryWatcher&) = delete;

    Status watchDirectory(const std::string& path);
    void stopWatchingDirectory(const std::string& path);
    void stop(); // every folder
    std::vector<std::string> watchedDirectories() const;

    struct Impl;

private:
    std::shared_ptr<Impl> d;
};

// DirectoryWatching: one DirectoryWatcher shared by several clients. Each client
// watches a folder through a subscription and hears only of that folder's changes
// (the folder itself and its entries), on the main thread. A folder stays watched
// while a subscription holds it; dropping the last one ends the watch. Used on the
// main thread.
class DirectoryWatching {
public:
    class Subscription {
    public:
        virtual ~Subscription() = default;
        virtual const std::string& path() const = 0;
    };

    explicit DirectoryWatching(double latencySeconds = 0.1);
    virtual ~DirectoryWatching();
    DirectoryWatching(const DirectoryWatching&) = delete;
    DirectoryWatching& operator=(const DirectoryWatching&) = delete;

    // The watch lasts as long as the answered subscription.
    Result<std::shared_ptr<Subscription>> watchDirectory_callback(const std::string& path,
                                                                  DirectoryWatcher::Callback callback);
    // Every folder a subscription holds.
    std::vector<std::string> watchedDirectories() const;
    // Ends every watch; the subscriptions hear nothing more.
    void stopAll();

    struct Hub;

private:
    std::shared_ptr<Hub> hub_;
};

} // namespace pf
