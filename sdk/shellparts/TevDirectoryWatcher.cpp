/*
 * Posts a notification when a watched folder changes, and manages the one shared watcher. Each
 * path started here holds a subscription in posted_, and its callback turns the changed paths into
 * the notification's user info.
 */
#include "sdk/shellparts/TevDirectoryWatcher.h"

#include "platform/NotificationCenter.h"

#include <mutex>

namespace {
std::mutex gSharedLock;
std::shared_ptr<TevDirectoryWatcher> gShared;
} // namespace

TevDirectoryWatcher::TevDirectoryWatcher() = default;

TevDirectoryWatcher::~TevDirectoryWatcher() = default;

std::shared_ptr<TevDirectoryWatcher> TevDirectoryWatcher::sharedDirectoryWatcher()
{
    // The lock covers the shared pointer; callers get their own reference, which stays valid after
    // a release.
    std::lock_guard<std::mutex> g(gSharedLock);
    if (!gShared)
        gShared = std::make_shared<TevDirectoryWatcher>();
    return gShared;
}

bool TevDirectoryWatcher::hasSharedDirectoryWatcher()
{
    std::lock_guard<std::mutex> g(gSharedLock);
    return gShared != nullptr;
}

void TevDirectoryWatcher::releaseSharedDirectoryWatcher()
{
    // Declared outside the locked block so that a last reference is destroyed after the mutex is
    // released.
    std::shared_ptr<TevDirectoryWatcher> old;
    {
        std::lock_guard<std::mutex> g(gSharedLock);
        old.swap(gShared);
    }
}

pf::Status TevDirectoryWatcher::startWatchingDirectory(const std::string& path)
{
    // Starts aren't counted: a repeated start succeeds without a second subscription, and one stop
    // ends the watch.
    if (posted_.count(path))
        return {};
    auto sub = watchDirectory_callback(path, [this](const std::vector<std::string>& paths) {
        pf::Array list;
        for (const auto& p : paths)
            list.push_back(pf::Value(p));
        pf::NotificationCenter::defaultCenter().postNotificationName_object_userInfo(
            kTevDirectoryWatcherDirectoryDidChange, this, {{"paths", pf::Value(list)}});
    });
    posted_.emplace(path, PF_TRY(std::move(sub)));
    return {};
}

void TevDirectoryWatcher::stopWatchingDirectory(const std::string& path) { posted_.erase(path); }

void TevDirectoryWatcher::stopWatchingDirectory()
{
    posted_.clear();
    stopAll();
}
