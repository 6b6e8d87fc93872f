/*
 * Accepts clients on a Unix stream socket and answers one framed command for each connection. The
 * main loop polls, accepts, counts the connection against its limits and starts a detached thread;
 * that thread reads the request, looks the command up, has its right checked, runs the procedure
 * and writes the response. Threads and loop share the connection counts under one mutex, while a
 * second, process-wide mutex lets one command run at a time. The listening socket must be in the
 * options before the loop starts; the last two functions each produce one.
 */
#include "helpers/installer/BASHelperToolMain.h"

#include "helpers/installer/ElevonAuthority.h"

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <thread>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <syslog.h>
#include <unistd.h>

namespace {

// Sets index only when it returns kBASNoErr. The pointer found is turned into an offset into
// commands, and the same offset later picks the procedure.
std::int32_t commandStatus(const pf::Dictionary& request, const BASCommandSpec* commands, std::size_t* index)
{
    auto it = request.find(kBASCommandKey);
    if (it == request.end() || !it->second.isString() || it->second.stringValue().size() > kBASMaxCommandNameLength)
        return kBASParamErr;
    const BASCommandSpec* c = BASFindCommand(commands, it->second.stringValue());
    if (!c)
        return BASErrnoToOSStatus(ENOENT);
    *index = static_cast<std::size_t>(c - commands);
    return kBASNoErr;
}

using Clock = std::chrono::steady_clock;

// Reads size bytes before the deadline.
bool readBefore(int fd, void* buffer, std::size_t size, Clock::time_point deadline)
{
    // The time left is worked out anew for each read, so all reads share one deadline: with 65 s
    // in total, 50 s spent on the form leave 15 s for header and body.
    const double left = std::chrono::duration<double>(deadline - Clock::now()).count();
    return left > 0 && BASReadBytes(fd, buffer, size, left).ok();
}

// Commands run one at a time, whatever number of connections is being read.
std::mutex& commandLock()
{
    static std::mutex lock;
    return lock;
}

// Four users at their limit of 8 fill the 32 places, so one user alone cannot shut the others out.
constexpr int kMaxConnectionsPerUser = 8;
constexpr int kMaxConnections = 32;

} // namespace

void BASHandleConnection(int fd, const BASCommandSpec* commands, const std::vector<BASCommandProc>& procs,
                         const BASHelperOptions& options)
{
    // Closes the connection on every way out of the function, early returns included.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    // One limit for the whole request from the moment the connection is taken: a
    // peer that drips its bytes cannot stretch it phase by phase.
    const auto deadline =
        Clock::now() + std::chrono::milliseconds(static_cast<long long>(options.watchdogSeconds * 1000));

    // Who the peer is comes from the kernel alone; the 32 bytes of the client's form
    // are read as the protocol requires and their content is not trusted.
    auto peer = BASPeerCredentialsOfSocket(fd);
    if (!peer)
        return;
    std::array<std::uint8_t, 32> form{};
    if (!readBefore(fd, form.data(), form.size(), deadline))
        return;
    std::uint8_t header[4];
    if (!readBefore(fd, header, 4, deadline))
        return;
    // The length comes most significant byte first: 00 00 01 2C is 300.
    const std::uint32_t size = (std::uint32_t(header[0]) << 24) | (std::uint32_t(header[1]) << 16) |
                               (std::uint32_t(header[2]) << 8) | header[3];
    // Tested before the buffer is allocated, so the length a peer claims cannot make the helper
    // reserve more than kBASMaxFrameSize bytes.
    if (size < 1 || size > kBASMaxFrameSize)
        return;
    std::vector<std::uint8_t> body(size);
    if (!readBefore(fd, body.data(), size, deadline))
        return;
    auto request = BASDecodeFrameBody(body.data(), body.size());
    if (!request)
        return;

    pf::Dictionary response;
    std::size_t index = 0;
    // A failed lookup skips the right check and the procedure but still falls through to the
    // answer.
    std::int32_t status = commandStatus(*request, commands, &index);
    if (status == kBASNoErr) {
        // Held over the right check and the procedure, so a command waiting for either delays the
        // others. It is released before the answer is written, so a slow reader does not.
        std::lock_guard<std::mutex> one(commandLock());
        const BASCommandSpec& command = commands[index];
        // A command without a right name runs for any peer that got this far, as GetVersion does.
        if (command.rightName) {
            status = options.authority ? options.authority->checkRight(*peer, command.rightName, true)
                                       : kBASAuthorizationDenied;
            if (status != kBASNoErr)
                syslog(LOG_NOTICE, "uid %u was refused %s", static_cast<unsigned>(peer->uid), command.rightName);
        }
        if (status == kBASNoErr) {
            // procs may be shorter than the table or hold an empty function; both answer ENOSYS.
            if (index < procs.size() && procs[index]) {
                try {
                    status = procs[index](*peer, command.userData, *request, response);
                } catch (...) {
                    // An exception that left the thread's function would end the whole process, so
                    // it becomes a status for this client alone.
                    status = BASErrnoToOSStatus(EIO);
                }
            } else {
                status = BASErrnoToOSStatus(ENOSYS);
            }
        }
    }
    // A procedure that stored the error key itself keeps its value, and the status it returned is
    // not sent.
    if (response.find(kBASErrorKey) == response.end())
        response[kBASErrorKey] = pf::Value(static_cast<std::int64_t>(status));

    std::vector<int> descriptors;
    auto list = response.find(kBASDescriptorArrayKey);
    if (list != response.end() && list->second.isArray())
        for (const auto& v : list->second.arrayValue())
            descriptors.push_back(static_cast<int>(v.integerValue()));

    if (!BASWriteDictionary(fd, response, options.watchdogSeconds))
        return;
    // The descriptors follow the response frame in the order of the array. They are closed here
    // after sending, even those a failed send left over, so the procedure must not close them
    // itself.
    for (int d : descriptors) {
        if (!BASSendDescriptor(fd, d))
            break;
    }
    for (int d : descriptors)
        ::close(d);
}

int BASHelperToolMain(const BASCommandSpec* commands, const std::vector<BASCommandProc>& procs,
                      const BASHelperOptions& options)
{
    openlog("HelperTools", LOG_PID | (options.logToStandardError ? LOG_PERROR : 0), LOG_DAEMON);
    // Writing to a client that has hung up would otherwise end the process by SIGPIPE; ignored,
    // the write fails with EPIPE.
    std::signal(SIGPIPE, SIG_IGN);
    if (options.listenFd < 0) {
        syslog(LOG_ERR, "no listening socket");
        return EXIT_FAILURE;
    }
    // Connections are served side by side, each on a thread of its own, a few per user.
    struct Connections {
        // Guards both counts. total is the sum of the perUser values, and a user whose count falls
        // to zero is erased.
        std::mutex lock;
        std::condition_variable changed;
        std::map<uid_t, int> perUser;
        int total = 0;
    };
    // Each thread holds a share, so the mutex and the condition variable outlive the last thread's
    // use of them even when the loop has returned.
    auto connections = std::make_shared<Connections>();
    // The connections being served end before the loop does.
    auto drained = [&](int status) {
        // Threads use procs and options by reference, so the caller must not get control back
        // while one of them still runs.
        std::unique_lock<std::mutex> held(connections->lock);
        connections->changed.wait(held, [&] { return connections->total == 0; });
        return status;
    };
    for (;;) {
        pollfd p{options.listenFd, POLLIN, 0};
        // Each round starts the full idle time again; the default of 120 s is passed as 120000 ms.
        const int r = ::poll(&p, 1, static_cast<int>(options.idleTimeoutSeconds * 1000));
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0) {
            syslog(LOG_ERR, "poll: %s", std::strerror(errno));
            return drained(EXIT_FAILURE);
        }
        if (r == 0) {
            // Only this loop raises total, so once it is seen as zero no thread can start before
            // the return.
            std::unique_lock<std::mutex> held(connections->lock);
            if (connections->total > 0)
                continue;
            syslog(LOG_INFO, "Shutting down");
            return EXIT_SUCCESS;
        }
        const int fd = ::accept4(options.listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            // These errors concern one connection attempt, such as a client that left between poll
            // and accept, and not the listening socket.
            if (errno == EINTR || errno == ECONNABORTED || errno == EAGAIN)
                continue;
            syslog(LOG_ERR, "accept: %s", std::strerror(errno));
            return drained(EXIT_FAILURE);
        }
        auto peer = BASPeerCredentialsOfSocket(fd);
        if (!peer) {
            ::close(fd);
            continue;
        }
        const uid_t uid = peer->uid;
        {
            // Test and increment share one lock and come before the thread starts, so a burst of
            // connections cannot pass the limits.
            std::lock_guard<std::mutex> held(connections->lock);
            if (connections->total >= kMaxConnections || connections->perUser[uid] >= kMaxConnectionsPerUser) {
                syslog(LOG_WARNING, "refused a connection of uid %u: too many at once", static_cast<unsigned>(uid));
                ::close(fd);
                continue;
            }
            ++connections->total;
            ++connections->perUser[uid];
        }
        // The thread owns fd from here on. The counts drop only after BASHandleConnection has
        // closed it.
        std::thread([fd, uid, commands, &procs, &options, connections] {
            BASHandleConnection(fd, commands, procs, options);
            std::lock_guard<std::mutex> held(connections->lock);
            --connections->total;
            if (--connections->perUser[uid] == 0)
                connections->perUser.erase(uid);
            connections->changed.notify_all();
        }).detach();
    }
}

int BASListenFdFromServiceManager()
{
    const char* pid = std::getenv("LISTEN_PID");
    const char* fds = std::getenv("LISTEN_FDS");
    // LISTEN_PID must name this very process, so variables inherited from a parent that was itself
    // the addressee are ignored.
    if (!pid || !fds || std::strtol(pid, nullptr, 10) != ::getpid() || std::strtol(fds, nullptr, 10) < 1)
        return -1;
    // Passed descriptors start at 3 by the protocol, and only the first is used. It arrives open
    // across exec, so it is marked close-on-exec to keep it from programs the helper starts.
    constexpr int kFirstListenFd = 3;
    int type = 0;
    socklen_t len = sizeof type;
    if (::getsockopt(kFirstListenFd, SOL_SOCKET, SO_TYPE, &type, &len) != 0 || type != SOCK_STREAM)
        return -1;
    ::fcntl(kFirstListenFd, F_SETFD, FD_CLOEXEC);
    return kFirstListenFd;
}

pf::Result<int> BASListenAtPath(const std::string& path)
{
    sockaddr_un addr{};
    // The strict comparison leaves room for the terminating zero: a sun_path of 108 bytes takes at
    // most 107 characters.
    if (path.size() > kBASMaxSocketPathLength || path.size() >= sizeof addr.sun_path)
        return pf::Error{ENAMETOOLONG, "socket " + path + ": path too long"};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return pf::Error::fromErrno("socket");
    // A leftover socket file would make bind fail. Any other kind of file, a symbolic link
    // included, is left in place and bind reports the error.
    struct stat st{};
    if (::lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode))
        ::unlink(path.c_str());
    // 0777 without 0117 gives 0660 from the moment the file exists. The mask belongs to the whole
    // process, so call this before other threads create files.
    const mode_t old = ::umask(0117);
    const int b = ::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
    ::umask(old);
    if (b != 0 || ::listen(fd, 16) != 0) {
        // Taken before close, which may overwrite errno.
        const pf::Error e = pf::Error::fromErrno("listen on " + path);
        ::close(fd);
        return e;
    }
    return fd;
}
