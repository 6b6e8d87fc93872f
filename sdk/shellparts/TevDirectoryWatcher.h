// TevDirectoryWatcher: the application's one folder watcher.
//
// Components ask it to watch a folder (startWatchingDirectory); a change inside a
// watched folder posts "TevDirectoryWatcherDirectoryDidChange" on the main thread,
// object the watcher, user info {"paths": the changed paths, sorted}.
// stopWatchingDirectory with no path stops every folder, the subscriptions' too.
// The shared watcher is made by sharedDirectoryWatcher and dropped by
// releaseSharedDirectoryWatcher. The folder tree and the thumbnail data sources
// watch through it too, each by a subscription of its own (pf::DirectoryWatching),
// so the program has one watcher.
#pragma once

#include "platform/DirectoryWatcher.h"
#include "platform/Object.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

inline constexpr const char* kTevDirectoryWatcherDirectoryDidChange = "TevDirectoryWatcherDirectoryDidChange";

class TevDirectoryWatcher : public pf::Object, public pf::DirectoryWatching {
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

private:
    std::map<std::string, std::shared_ptr<pf::DirectoryWatching::Subscription>> posted_;
};
