/*
 * Reads a descriptor once per request and posts the outcome as a notification on the main loop. A
 * request on the main thread of a Qt application arms a socket notifier, and the main loop does
 * the read itself; other requests go to a reader thread that is started on first need and kept for
 * later ones. Both paths end in post(), which clears pending before it notifies, so an observer
 * can ask for the next read from its callback. Queued blocks and the notifier hold the handle
 * weakly and do nothing once it is gone. The mutex guards requested, pending and stopping.
 */
#include "platform/FileHandle.h"

#include "platform/MainQueue.h"
#include "platform/NotificationCenter.h"
#include "platform/RunLoop.h"
#include "platform/Value.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <poll.h>
#include <sys/eventfd.h>
#include <thread>
#include <unistd.h>

namespace pf {

// The reader thread holds its own shared reference to this state, so it stays valid even when the
// destructor has to detach the thread.
struct FileHandle::Impl {
    int fd = -1;
    bool closeOnDealloc = false;
    int wake = -1; // an eventfd that ends a waiting read
    // Weak, because a strong reference from the handle's own state would keep the handle alive for
    // good.
    std::weak_ptr<FileHandle> self;

    std::mutex mutex;
    std::condition_variable requestedChanged;
    bool requested = false; // a read was asked for and the thread has not taken it yet
    bool pending = false;   // a read runs or its notice waits for delivery
    bool stopping = false;
    std::thread reader;
    // Reads asked for on the main thread wait in the main loop itself: one wake-up
    // from the bytes' arrival to the notice instead of a thread's and then the loop's.
    QSocketNotifier* notifier = nullptr;

    void run();
    void startMainLoopRead();
    void mainLoopReadable();
    void post(const Data& data, int error);
    // Waits for bytes or the stop; answers false on the stop.
    bool readOnce(Data& data, int& error);
    void deliver(Data data, int error);
};

namespace {
constexpr size_t kReadSize = 64 * 1024;
}

bool FileHandle::Impl::readOnce(Data& data, int& error)
{
    for (;;) {
        // The timeout is endless, so the wake event is polled too: the destructor's write to it is
        // what ends a wait on a silent descriptor.
        pollfd p[2] = {{fd, POLLIN, 0}, {wake, POLLIN, 0}};
        if (::poll(p, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            error = errno;
            return true;
        }
        // The stop is looked at first: when both are ready, the bytes stay unread in the
        // descriptor.
        if (p[1].revents)
            return false;
        data.resize(kReadSize);
        ssize_t n = ::read(fd, data.data(), data.size());
        // A non-blocking descriptor can be empty again by the time of the read, so that case goes
        // back to waiting instead of being reported as an error.
        if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK))
            continue;
        if (n < 0) {
            error = errno;
            data.clear();
        } else {
            // Cut to what arrived: a read of 10 bytes leaves 10, and end of file leaves empty data
            // with error 0.
            data.resize(static_cast<size_t>(n));
        }
        return true;
    }
}

void FileHandle::Impl::run()
{
    for (;;) {
        {
            // The lock covers only the taking of the request. Held during the read, it would block
            // the destructor, which needs it to set stopping.
            std::unique_lock lock(mutex);
            requestedChanged.wait(lock, [this] { return requested || stopping; });
            if (stopping)
                return;
            requested = false;
        }
        Data data;
        int error = 0;
        if (!readOnce(data, error))
            return;
        deliver(std::move(data), error);
    }
}

void FileHandle::Impl::post(const Data& data, int error)
{
    // The strong reference keeps the handle alive while observers run, even if one of them drops
    // the last other reference.
    std::shared_ptr<FileHandle> h = self.lock();
    if (!h)
        return; // released meanwhile: no notice
    {
        // Cleared and unlocked before posting: an observer that starts the next read would
        // otherwise lock the same mutex twice, or find pending set and be ignored.
        std::lock_guard lock(mutex);
        pending = false;
    }
    Dictionary info{{kFileHandleNotificationDataItem, Value(data)}};
    if (error)
        info[kFileHandleError] = Value(error);
    NotificationCenter::defaultCenter().postNotificationName_object_userInfo(kFileHandleReadCompletionNotification,
                                                                            h.get(), info);
}

void FileHandle::Impl::deliver(Data data, int error)
{
    std::weak_ptr<FileHandle> handle = self;
    RunLoop::mainRunLoop().performBlock_inModes(
        [handle, data = std::move(data), error] {
            if (std::shared_ptr<FileHandle> h = handle.lock())
                h->d->post(data, error);
        },
        {kDefaultRunLoopMode});
}

void FileHandle::Impl::startMainLoopRead()
{
    // Made once and then only switched on again, so later requests reuse the same connection.
    if (!notifier) {
        notifier = new QSocketNotifier(fd, QSocketNotifier::Read);
        std::weak_ptr<FileHandle> handle = self;
        QObject::connect(notifier, &QSocketNotifier::activated, [handle] {
            if (std::shared_ptr<FileHandle> h = handle.lock())
                h->d->mainLoopReadable();
        });
    }
    notifier->setEnabled(true);
}

void FileHandle::Impl::mainLoopReadable()
{
    // The notifier would fire again for as long as bytes stay unread. It is off until the next
    // request, so that one request gives one read.
    notifier->setEnabled(false);
    if (RunLoop::mainRunLoop().currentMode() != kDefaultRunLoopMode) {
        // Notices go out in the default mode only: read once the loop is back in it.
        std::weak_ptr<FileHandle> handle = self;
        RunLoop::mainRunLoop().performBlock_inModes(
            [handle] {
                if (std::shared_ptr<FileHandle> h = handle.lock())
                    h->d->mainLoopReadable();
            },
            {kDefaultRunLoopMode});
        return;
    }
    // This may run later than the activation that caused it, so a poll that does not wait checks
    // again; a blocking read on an empty descriptor would stall the main loop.
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 0) == 0) {
        notifier->setEnabled(true); // nothing there any more: wait again
        return;
    }
    Data data(kReadSize);
    ssize_t n;
    do
        n = ::read(fd, data.data(), data.size());
    while (n < 0 && errno == EINTR);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        notifier->setEnabled(true);
        return;
    }
    const int error = n < 0 ? errno : 0;
    data.resize(n < 0 ? 0 : static_cast<size_t>(n));
    // Already on the main thread in the default mode, so the notice goes out directly and not
    // through deliver().
    post(data, error);
}

FileHandle::FileHandle(int fileDescriptor, bool closeOnDealloc) : d(std::make_shared<Impl>())
{
    d->fd = fileDescriptor;
    d->closeOnDealloc = closeOnDealloc;
}

std::shared_ptr<FileHandle> FileHandle::initWithFileDescriptor_closeOnDealloc(int fileDescriptor, bool closeOnDealloc)
{
    std::shared_ptr<FileHandle> h(new FileHandle(fileDescriptor, closeOnDealloc));
    // Only possible once a shared_ptr owns the handle, which is why the constructor cannot do it.
    // Without it post() finds no handle and stays silent.
    h->d->self = h;
    return h;
}

FileHandle::~FileHandle()
{
    {
        // Set under the mutex, so the thread cannot miss the change between testing its condition
        // and going to sleep.
        std::lock_guard lock(d->mutex);
        d->stopping = true;
    }
    d->requestedChanged.notify_all();
    // The condition variable wakes an idle thread, this event one inside poll. The event's counter
    // stays set, so a poll begun after the write returns at once too.
    if (d->wake >= 0) {
        std::uint64_t one = 1;
        [[maybe_unused]] ssize_t n = ::write(d->wake, &one, sizeof one);
    }
    if (d->reader.joinable()) {
        // A thread cannot join itself.
        if (d->reader.get_id() == std::this_thread::get_id())
            d->reader.detach();
        else
            d->reader.join();
    }
    // Closed only now, when the reader can no longer be polling it.
    if (d->wake >= 0)
        ::close(d->wake);
    if (d->notifier) {
        // A notifier must be deleted in the thread it belongs to; from elsewhere the deletion is
        // left to that thread's event loop.
        if (isMainThread())
            delete d->notifier;
        else
            d->notifier->deleteLater();
        d->notifier = nullptr;
    }
    if (d->closeOnDealloc && d->fd >= 0)
        ::close(d->fd);
}

int FileHandle::fileDescriptor() const
{
    return d->fd;
}

void FileHandle::readInBackgroundAndNotify()
{
    std::lock_guard lock(d->mutex);
    if (d->pending || d->stopping)
        return;
    // Set for a bad descriptor as well: its EBADF notice goes through deliver() and post(), which
    // clears the flag again.
    d->pending = true;
    int error = d->fd < 0 ? EBADF : 0;
    if (!error && isMainThread() && QCoreApplication::instance()) {
        d->startMainLoopRead();
        return;
    }
    // If the event cannot be made, no thread exists afterwards and the next request tries again.
    if (!error && !d->reader.joinable()) {
        // The stop event lets the release end a waiting read; without it, no read starts.
        d->wake = ::eventfd(0, EFD_CLOEXEC);
        if (d->wake < 0)
            error = errno;
        else
            d->reader = std::thread([impl = d] { impl->run(); });
    }
    if (error) {
        d->deliver({}, error);
        return;
    }
    d->requested = true;
    d->requestedChanged.notify_all();
}

} // namespace pf
