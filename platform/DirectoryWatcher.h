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

} // namespace pf
