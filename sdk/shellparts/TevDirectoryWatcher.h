// TevDirectoryWatcher: the application's one folder watcher.
//
// Components ask it to watch a folder (startWatchingDirectory); a change inside a
// watched folder posts "TevDirectoryWatcherDirectoryDidChange" on the main thread,
// object the watcher, user info {"paths": the changed paths, sorted}.
// stopWatchingDirectory with no path stops every folder. The shared watcher is
// made by sharedDirectoryWatcher and dropped by releaseSharedDirectoryWatcher.
#pragma once

#include "platform/DirectoryWatcher.h"
#include "platform/Object.h"

#include <memory>
#include <string>
#include <vector>

inline constexpr const char* kTevDirectoryWatcherDirectoryDidChange = "TevDirectoryWatcherDirectoryDidChange";

class TevDirectoryWatcher : public pf::Object {
public:
    TevDirectoryWatcher();
    ~TevDirectoryWatcher() override;
    std::string className() const override { return "TevDirectoryWatcher"; }

    static std::shared_ptr<TevDirectoryWatcher> sharedDirectoryWatcher();
    static bool hasSharedDirectoryWatcher();
    static void releaseSharedDirectoryWatcher();

    pf::Status startWatchingDirectory(const std::string& path);
    void stopWatchingDirectory(const std::string& path);
    void stopWatchingDirectory();
    std::vector<std::string> watchedDirectories() const;

private:
    std::unique_ptr<pf::DirectoryWatcher> watcher_;
};
