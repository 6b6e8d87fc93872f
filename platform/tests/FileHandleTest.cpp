#include "platform/FileHandle.h"

#include "platform/NotificationCenter.h"
#include "platform/MainQueue.h"
#include "platform/RunLoop.h"
#include "platform/Task.h"
#include "SysTestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <thread>
#include <vector>
#include <unistd.h>

using namespace pf;
using systest::TempDir;

namespace {

// A named pipe opened for reading and writing together, so that opening never
// waits for a writer and a writer that closes never brings an end of file.
struct Fifo {
    TempDir tmp;
    std::string path = tmp.file("cmdreq");
    int fd = -1;
    Fifo()
    {
        EXPECT_EQ(::mkfifo(path.c_str(), 0777), 0);
        fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
        EXPECT_GE(fd, 0);
    }
    std::vector<std::thread> writers;
    ~Fifo()
    {
        waitForWriters();
        if (fd >= 0)
            ::close(fd);
    }
    // Another process writes the bytes into the pipe by its path. It runs beside
    // the main thread, which must stay free to read what does not fit the pipe.
    void writeFromAnotherProcess(const std::string& text)
    {
        writers.emplace_back([this, text] {
            auto r = Task::run("/bin/sh", {"-c", "cat > \"$1\"", "writer", path}, text);
            EXPECT_TRUE(r) << r.errorMessage();
            if (r) {
                EXPECT_EQ(r->status, 0) << r->standardError;
            }
        });
    }
    void waitForWriters()
    {
        for (auto& w : writers)
            w.join();
        writers.clear();
    }
};

// Observes one handle's read completions; keeps reading when `rearm` is set.
struct Reader {
    std::shared_ptr<FileHandle> handle;
    bool rearm = true;
    std::string received;
    int notices = 0;
    int error = 0;
    bool onMainThread = true;
    ObserverToken token;

    explicit Reader(std::shared_ptr<FileHandle> h) : handle(std::move(h))
    {
        token = NotificationCenter::defaultCenter().addObserverForName_object_usingBlock(
            kFileHandleReadCompletionNotification, handle.get(), [this](const Notification& n) {
                ++notices;
                onMainThread = onMainThread && pf::isMainThread();
                EXPECT_EQ(n.object(), handle.get());
                const Data& data = n.userInfo().at(kFileHandleNotificationDataItem).dataValue();
                received.append(data.begin(), data.end());
                if (auto e = n.userInfo().find(kFileHandleError); e != n.userInfo().end())
                    error = static_cast<int>(e->second.integerValue());
                if (rearm && !error)
                    handle->readInBackgroundAndNotify();
            });
    }
    ~Reader() { NotificationCenter::defaultCenter().removeObserver(token); }
};

bool isOpen(int fd)
{
    return ::fcntl(fd, F_GETFD) != -1;
}

} // namespace

TEST(FileHandle, ReadsANamedPipeInTheBackgroundAndDeliversOnTheMainThread)
{
    systest::ensureApplication();
    Fifo fifo;
    Reader reader(FileHandle::initWithFileDescriptor_closeOnDealloc(fifo.fd, false));
    EXPECT_EQ(reader.handle->fileDescriptor(), fifo.fd);
    reader.handle->readInBackgroundAndNotify();

    fifo.writeFromAnotherProcess("first request");
    ASSERT_TRUE(systest::spinUntil([&] { return reader.received == "first request"; })) << reader.received;
    // The writer closed its end; the reading end stays open, so no end of file arrives and reading goes on.
    fifo.writeFromAnotherProcess("|second");
    ASSERT_TRUE(systest::spinUntil([&] { return reader.received == "first request|second"; })) << reader.received;

    // More than one read's worth arrives whole and in order over several notices.
    std::string big(200 * 1024, '\0');
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>('a' + i % 26);
    int before = reader.notices;
    fifo.writeFromAnotherProcess(big);
    ASSERT_TRUE(systest::spinUntil([&] { return reader.received.size() == 20 + big.size(); }));
    EXPECT_EQ(reader.received.substr(20), big);
    EXPECT_GE(reader.notices - before, 4); // at most 64 KiB a read
    EXPECT_TRUE(reader.onMainThread);
    EXPECT_EQ(reader.error, 0);
}

TEST(FileHandle, EachCallReadsOnceAndASecondPendingCallDoesNothing)
{
    systest::ensureApplication();
    Fifo fifo;
    Reader reader(FileHandle::initWithFileDescriptor_closeOnDealloc(fifo.fd, false));
    reader.rearm = false;
    reader.handle->readInBackgroundAndNotify();
    reader.handle->readInBackgroundAndNotify();
    fifo.writeFromAnotherProcess("one");
    ASSERT_TRUE(systest::spinUntil([&] { return reader.notices == 1; }));
    fifo.writeFromAnotherProcess("two");
    fifo.waitForWriters();
    systest::spinUntil([] { return false; }, 200);
    EXPECT_EQ(reader.notices, 1);
    EXPECT_EQ(reader.received, "one");
    // The next call reads what waited in the pipe meanwhile.
    reader.handle->readInBackgroundAndNotify();
    ASSERT_TRUE(systest::spinUntil([&] { return reader.notices == 2; }));
    EXPECT_EQ(reader.received, "onetwo");
}

TEST(FileHandle, NoticeWaitsWhileTheMainLoopRunsAModalMode)
{
    systest::ensureApplication();
    Fifo fifo;
    Reader reader(FileHandle::initWithFileDescriptor_closeOnDealloc(fifo.fd, false));
    reader.rearm = false;
    {
        RunLoop::ModeScope modal(kModalPanelRunLoopMode);
        reader.handle->readInBackgroundAndNotify();
        fifo.writeFromAnotherProcess("held");
        fifo.waitForWriters();
        systest::spinUntil([] { return false; }, 200);
        EXPECT_EQ(reader.notices, 0);
    }
    ASSERT_TRUE(systest::spinUntil([&] { return reader.notices == 1; }));
    EXPECT_EQ(reader.received, "held");
}

TEST(FileHandle, EndOfFileAndBadDescriptor)
{
    systest::ensureApplication();
    int p[2];
    ASSERT_EQ(::pipe2(p, O_CLOEXEC), 0);
    ASSERT_EQ(::write(p[1], "last", 4), 4);
    ::close(p[1]);
    Reader reader(FileHandle::initWithFileDescriptor_closeOnDealloc(p[0], true));
    reader.rearm = false;
    reader.handle->readInBackgroundAndNotify();
    ASSERT_TRUE(systest::spinUntil([&] { return reader.notices == 1; }));
    EXPECT_EQ(reader.received, "last");
    reader.handle->readInBackgroundAndNotify();
    ASSERT_TRUE(systest::spinUntil([&] { return reader.notices == 2; }));
    EXPECT_EQ(reader.received, "last"); // end of file: an empty notice
    EXPECT_EQ(reader.error, 0);

    Reader bad(FileHandle::initWithFileDescriptor_closeOnDealloc(-1, false));
    bad.handle->readInBackgroundAndNotify();
    ASSERT_TRUE(systest::spinUntil([&] { return bad.notices == 1; }));
    EXPECT_EQ(bad.error, EBADF);
    EXPECT_EQ(bad.received, "");
}

TEST(FileHandle, ReleaseEndsAPendingReadWithoutANoticeAndClosesOnlyWhenAsked)
{
    systest::ensureApplication();
    int notices = 0;
    auto token = NotificationCenter::defaultCenter().addObserverForName_object_usingBlock(
        kFileHandleReadCompletionNotification, nullptr, [&](const Notification&) { ++notices; });
    {
        Fifo fifo;
        auto kept = FileHandle::initWithFileDescriptor_closeOnDealloc(fifo.fd, false);
        kept->readInBackgroundAndNotify();
        kept.reset(); // returns although nothing was written
        EXPECT_TRUE(isOpen(fifo.fd));
        fifo.writeFromAnotherProcess("after release");
        fifo.waitForWriters();
        systest::spinUntil([] { return false; }, 200);
        EXPECT_EQ(notices, 0);
        char buf[32];
        ASSERT_EQ(::read(fifo.fd, buf, sizeof buf), 13); // the bytes are still in the pipe, unread
    }
    {
        // Bytes read but not yet delivered when the handle goes: no notice either. A read
        // asked for off the main thread is the one that waits on a thread of the handle.
        Fifo fifo;
        auto kept = FileHandle::initWithFileDescriptor_closeOnDealloc(fifo.fd, false);
        std::thread([&] { kept->readInBackgroundAndNotify(); }).join();
        fifo.writeFromAnotherProcess("x");
        fifo.waitForWriters();
        pollfd p{fifo.fd, POLLIN, 0};
        for (int i = 0; i < 200 && ::poll(&p, 1, 0) == 1; ++i)
            ::usleep(5000); // until the handle's thread has taken the byte
        kept.reset();
        systest::spinUntil([] { return false; }, 100);
        EXPECT_EQ(notices, 0);
    }
    int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    FileHandle::initWithFileDescriptor_closeOnDealloc(fd, true).reset();
    EXPECT_FALSE(isOpen(fd));
    NotificationCenter::defaultCenter().removeObserver(token);
}
