/*
 * Watches folders through inotify and reports changed paths in batches on the main queue. A
 * DirectoryWatcher's thread reads the kernel's events, turns watch descriptors into paths and
 * gathers them until the latency has passed, then posts the batch for its callback.
 * DirectoryWatching puts one such watcher behind a Hub, which passes the changes on to the
 * subscriptions of the folders concerned. Dropping a subscription removes it, and the last one of
 * a folder ends the kernel watch.
 */
#include "platform/Path.h"
#include "platform/DirectoryWatcher.h"

#include "platform/MainQueue.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <poll.h>
#include <set>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <thread>
#include <unistd.h>

namespace pf {

struct DirectoryWatcher::Impl {
    Callback callback;
    int latencyMs = 100;
    int inotifyFd = -1;
    int wakeFd = -1;
    std::thread thread;
    mutable std::mutex mutex;
    // The two maps mirror each other under mutex: the thread goes from descriptor to path, callers
    // from path to descriptor.
    std::map<int, std::string> byWatch;
    std::map<std::string, int> byPath;
    std::atomic<bool> alive{true};
    std::atomic<std::uint64_t> epoch{0}; // raised by stop(): what was gathered before is dropped

    void run(std::shared_ptr<Impl> self)
    {
        std::set<std::string> pending;
        auto deadline = std::chrono::steady_clock::time_point::max();
        alignas(inotify_event) char buf[8192];
        std::uint64_t seenEpoch = epoch;
        while (alive) {
            if (epoch != seenEpoch) {
                seenEpoch = epoch;
                pending.clear();
            }
            int timeout = -1;
            if (!pending.empty()) {
                auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
                timeout = static_cast<int>(std::max<long long>(0, left.count()));
            }
            pollfd fds[2] = {{inotifyFd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
            int r = ::poll(fds, 2, timeout);
            if (!alive)
                break;
            if (r > 0 && (fds[0].revents & POLLIN)) {
                ssize_t n = ::read(inotifyFd, buf, sizeof buf);
                for (ssize_t off = 0; n > 0 && off < n;) {
                    // Events vary in length: a 16-byte header, then len bytes of zero-padded name.
                    // With len 16 the next event starts 32 bytes further on.
                    auto* ev = reinterpret_cast<inotify_event*>(buf + off);
                    off += static_cast<ssize_t>(sizeof(inotify_event) + ev->len);
                    std::lock_guard lock(mutex);
                    // An overflow event carries descriptor -1, so it must be handled before the
                    // lookup below, which would discard it.
                    if (ev->mask & IN_Q_OVERFLOW) {
                        // Events were lost: every watched folder may have changed.
                        if (pending.empty())
                            deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(latencyMs);
                        for (const auto& [wd, p] : byWatch)
                            pending.insert(p);
                        continue;
                    }
                    auto it = byWatch.find(ev->wd);
                    if (it == byWatch.end())
                        continue;
                    std::string path = it->second;
                    if (ev->len > 0 && ev->name[0])
                        path += "/" + std::string(ev->name);
                    // The kernel has dropped this watch, for instance because the folder was
                    // deleted. byPath is cleared first because its key is read through it, which
                    // the second erase invalidates.
                    if (ev->mask & IN_IGNORED) {
                        byPath.erase(it->second);
                        byWatch.erase(it);
                        continue;
                    }
                    // The first event of a batch sets the deadline and later ones do not move it.
                    // With 100 ms, changes at 0, 60 and 90 ms go out together at about 100 ms, and
                    // a steady stream cannot postpone delivery.
                    if (pending.empty())
                        deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(latencyMs);
                    pending.insert(path);
                }
            }
            if (r > 0 && (fds[1].revents & POLLIN)) {
                std::uint64_t v;
                (void)!::read(wakeFd, &v, sizeof v);
            }
            if (!pending.empty() && std::chrono::steady_clock::now() >= deadline) {
                std::vector<std::string> paths(pending.begin(), pending.end());
                pending.clear();
                // The block holds self so that Impl outlives a destroyed watcher. alive and epoch
                // are tested when the block runs, since the watcher may have been destroyed or
                // stopped after it was queued.
                mainQueue().async([self, paths = std::move(paths), e = seenEpoch] {
                    if (self->alive && self->epoch == e && self->callback)
                        self->callback(paths);
                });
            }
        }
    }
};

DirectoryWatcher::DirectoryWatcher(Callback callback, double latencySeconds) : d(std::make_shared<Impl>())
{
    d->callback = std::move(callback);
    d->latencyMs = static_cast<int>(latencySeconds * 1000);
    d->inotifyFd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    d->wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (d->inotifyFd >= 0 && d->wakeFd >= 0) {
        auto impl = d;
        d->thread = std::thread([impl] { impl->run(impl); });
    }
}

DirectoryWatcher::~DirectoryWatcher()
{
    // alive must be false before the wake-up write, or the thread could wake and go back to a poll
    // without limit. The join comes before the closes because the thread uses both descriptors.
    d->alive = false;
    if (d->wakeFd >= 0) {
        std::uint64_t one = 1;
        (void)!::write(d->wakeFd, &one, sizeof one);
    }
    if (d->thread.joinable())
        d->thread.join();
    if (d->inotifyFd >= 0)
        ::close(d->inotifyFd);
    if (d->wakeFd >= 0)
        ::close(d->wakeFd);
}

Status DirectoryWatcher::watchDirectory(const std::string& path)
{
    if (d->inotifyFd < 0)
        return Error::withMessage("watch " + path + ": inotify is not available");
    std::string p = path;
    // "/a/b/" and "/a/b" become one key, while "/" keeps its slash.
    while (p.size() > 1 && p.back() == '/')
        p.pop_back();
    std::lock_guard lock(d->mutex);
    if (d->byPath.count(p))
        return {};
    // IN_CLOSE_WRITE reports a file when its writer closes it, not at each write, and IN_ONLYDIR
    // makes the call fail for anything but a folder. The mutex is held until the maps are filled,
    // so the thread cannot look up wd too early.
    int wd = ::inotify_add_watch(d->inotifyFd, p.c_str(),
                                 IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE | IN_ATTRIB |
                                     IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR);
    if (wd < 0)
        return Error::fromErrno("watch " + p);
    d->byWatch[wd] = p;
    d->byPath[p] = wd;
    return {};
}

void DirectoryWatcher::stopWatchingDirectory(const std::string& path)
{
    std::string p = path;
    while (p.size() > 1 && p.back() == '/')
        p.pop_back();
    std::lock_guard lock(d->mutex);
    auto it = d->byPath.find(p);
    if (it == d->byPath.end())
        return;
    ::inotify_rm_watch(d->inotifyFd, it->second);
    // The kernel answers the removal with IN_IGNORED, which run() skips once the entry is gone.
    // Changes already gathered are still delivered, unlike after stop().
    d->byWatch.erase(it->second);
    d->byPath.erase(it);
}

void DirectoryWatcher::stop()
{
    std::lock_guard lock(d->mutex);
    d->epoch++;
    for (const auto& [wd, p] : d->byWatch)
        ::inotify_rm_watch(d->inotifyFd, wd);
    d->byWatch.clear();
    d->byPath.clear();
}

std::vector<std::string> DirectoryWatcher::watchedDirectories() const
{
    std::lock_guard lock(d->mutex);
    std::vector<std::string> out;
    for (const auto& [p, wd] : d->byPath)
        out.push_back(p);
    return out;
}

// ---- DirectoryWatching

namespace {

std::string trimmedFolder(const std::string& path)
{
    std::string p = path;
    while (p.size() > 1 && p.back() == '/')
        p.pop_back();
    return p;
}

} // namespace

// folders and nextId have no lock. deliver() runs on the main queue, so other uses of the hub,
// dropping a subscription included, belong there too.
struct DirectoryWatching::Hub {
    explicit Hub(double latency) : watcher([this](const std::vector<std::string>& paths) { deliver(paths); }, latency) {}

    void deliver(const std::vector<std::string>& paths)
    {
        // Each subscription hears the changes of its folder: the folder and its entries.
        std::map<std::uint64_t, std::vector<std::string>> heard;
        // A change of /a/b/c is looked up as /a/b/c and as /a/b, so it reaches the subscribers of
        // /a/b. A change of /a/b itself also reaches those of /a.
        for (const auto& p : paths)
            for (const auto& folder : {p, path::parent(p)}) {
                auto it = folders.find(folder);
                if (it == folders.end())
                    continue;
                for (const auto& [id, cb] : it->second)
                    heard[id].push_back(p);
            }
        for (auto& [id, list] : heard) {
            // A callback may end other subscriptions: look each one up when its turn comes.
            DirectoryWatcher::Callback cb;
            // cb is a copy, so a callback that ends its own subscription does not destroy the
            // function it is running in.
            for (const auto& [folder, subs] : folders)
                if (auto s = subs.find(id); s != subs.end())
                    cb = s->second;
            if (!cb)
                continue;
            std::sort(list.begin(), list.end());
            list.erase(std::unique(list.begin(), list.end()), list.end());
            cb(list);
        }
    }

    void remove(const std::string& folder, std::uint64_t id)
    {
        auto it = folders.find(folder);
        // After stopAll() the id is gone and nothing happens. Ids are not reused, so an old
        // subscription cannot remove a newer one on the same folder.
        if (it == folders.end() || !it->second.erase(id))
            return;
        if (it->second.empty()) {
            folders.erase(it);
            watcher.stopWatchingDirectory(folder);
        }
    }

    DirectoryWatcher watcher;
    std::map<std::string, std::map<std::uint64_t, DirectoryWatcher::Callback>> folders;
    std::uint64_t nextId = 1;
};

namespace {

class HubSubscription final : public DirectoryWatching::Subscription {
public:
    HubSubscription(std::weak_ptr<DirectoryWatching::Hub> hub, std::string path, std::uint64_t id)
        : hub_(std::move(hub)), path_(std::move(path)), id_(id)
    {
    }
    ~HubSubscription() override
    {
        if (auto hub = hub_.lock())
            hub->remove(path_, id_);
    }
    const std::string& path() const override { return path_; }

private:
    std::weak_ptr<DirectoryWatching::Hub> hub_;
    std::string path_;
    std::uint64_t id_;
};

} // namespace

DirectoryWatching::DirectoryWatching(double latencySeconds) : hub_(std::make_shared<Hub>(latencySeconds)) {}

DirectoryWatching::~DirectoryWatching() { hub_->watcher.stop(); }

Result<std::shared_ptr<DirectoryWatching::Subscription>>
DirectoryWatching::watchDirectory_callback(const std::string& path, DirectoryWatcher::Callback callback)
{
    const std::string folder = trimmedFolder(path);
    auto& subs = hub_->folders[folder];
    // The first subscriber starts the kernel watch. If that fails, the entry operator[] just made
    // is erased again, so watchedDirectories() does not list it.
    if (subs.empty()) {
        if (auto watched = hub_->watcher.watchDirectory(folder); !watched) {
            hub_->folders.erase(folder);
            return watched.error();
        }
    }
    const std::uint64_t id = hub_->nextId++;
    subs.emplace(id, std::move(callback));
    return std::shared_ptr<Subscription>(std::make_shared<HubSubscription>(hub_, folder, id));
}

std::vector<std::string> DirectoryWatching::watchedDirectories() const
{
    std::vector<std::string> out;
    for (const auto& [folder, subs] : hub_->folders)
        out.push_back(folder);
    return out;
}

void DirectoryWatching::stopAll()
{
    // Subscription objects stay with their holders, but their callbacks are gone, and deliver()
    // skips those whose turn has not come yet.
    hub_->folders.clear();
    hub_->watcher.stop();
}

} // namespace pf
