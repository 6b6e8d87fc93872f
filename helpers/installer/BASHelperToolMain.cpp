#include "helpers/installer/BASHelperToolMain.h"

#include "helpers/installer/ElevonAuthority.h"

#include <cerrno>
#include <fcntl.h>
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

} // namespace

void BASHandleConnection(int fd, const BASCommandSpec* commands, const std::vector<BASCommandProc>& procs,
                         const BASHelperOptions& options)
{
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};

    auto peer = BASPeerCredentialsOfSocket(fd);
    if (!peer)
        return;
    std::array<std::uint8_t, 32> form{};
    if (!BASReadBytes(fd, form.data(), form.size(), options.watchdogSeconds))
        return;
    auto claim = BASAuthorization::fromExternalForm(form);
    if (!claim || claim->pid != peer->pid || claim->uid != peer->uid) {
        syslog(LOG_WARNING, "refused a connection whose authorization does not match its peer (pid %d)",
               static_cast<int>(peer->pid));
        return;
    }
    std::uint8_t header[4];
    if (!BASReadBytes(fd, header, 4, options.watchdogSeconds))
        return;
    const std::uint32_t size = (std::uint32_t(header[0]) << 24) | (std::uint32_t(header[1]) << 16) |
                               (std::uint32_t(header[2]) << 8) | header[3];
    if (size < 1 || size > kBASMaxFrameSize)
        return;
    std::vector<std::uint8_t> body(size);
    if (!BASReadBytes(fd, body.data(), size, options.watchdogSeconds))
        return;
    auto request = BASDecodeFrameBody(body.data(), body.size());
    if (!request)
        return;

    pf::Dictionary response;
    std::size_t index = 0;
    std::int32_t status = commandStatus(*request, commands, &index);
    if (status == kBASNoErr) {
        const BASCommandSpec& command = commands[index];
        if (command.rightName) {
            status = options.authority ? options.authority->checkRight(*peer, command.rightName, true)
                                       : kBASAuthorizationDenied;
            if (status != kBASNoErr)
                syslog(LOG_NOTICE, "uid %u was refused %s", static_cast<unsigned>(peer->uid), command.rightName);
        }
        if (status == kBASNoErr) {
            if (index < procs.size() && procs[index]) {
                try {
                    status = procs[index](*peer, command.userData, *request, response);
                } catch (...) {
                    status = BASErrnoToOSStatus(EIO);
                }
            } else {
                status = BASErrnoToOSStatus(ENOSYS);
            }
        }
    }
    if (response.find(kBASErrorKey) == response.end())
        response[kBASErrorKey] = pf::Value(static_cast<std::int64_t>(status));

    std::vector<int> descriptors;
    auto list = response.find(kBASDescriptorArrayKey);
    if (list != response.end() && list->second.isArray())
        for (const auto& v : list->second.arrayValue())
            descriptors.push_back(static_cast<int>(v.integerValue()));

    if (!BASWriteDictionary(fd, response, options.watchdogSeconds))
        return;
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
    std::signal(SIGPIPE, SIG_IGN);
    if (options.listenFd < 0) {
        syslog(LOG_ERR, "no listening socket");
        return EXIT_FAILURE;
    }
    for (;;) {
        pollfd p{options.listenFd, POLLIN, 0};
        const int r = ::poll(&p, 1, static_cast<int>(options.idleTimeoutSeconds * 1000));
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0) {
            syslog(LOG_ERR, "poll: %s", std::strerror(errno));
            return EXIT_FAILURE;
        }
        if (r == 0) {
            syslog(LOG_INFO, "Shutting down");
            return EXIT_SUCCESS;
        }
        const int fd = ::accept4(options.listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED || errno == EAGAIN)
                continue;
            syslog(LOG_ERR, "accept: %s", std::strerror(errno));
            return EXIT_FAILURE;
        }
        BASHandleConnection(fd, commands, procs, options);
    }
}

int BASListenFdFromServiceManager()
{
    const char* pid = std::getenv("LISTEN_PID");
    const char* fds = std::getenv("LISTEN_FDS");
    if (!pid || !fds || std::strtol(pid, nullptr, 10) != ::getpid() || std::strtol(fds, nullptr, 10) < 1)
        return -1;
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
    if (path.size() > kBASMaxSocketPathLength || path.size() >= sizeof addr.sun_path)
        return pf::Error{ENAMETOOLONG, "socket " + path + ": path too long"};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return pf::Error::fromErrno("socket");
    struct stat st{};
    if (::lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode))
        ::unlink(path.c_str());
    const mode_t old = ::umask(0117);
    const int b = ::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
    ::umask(old);
    if (b != 0 || ::listen(fd, 16) != 0) {
        const pf::Error e = pf::Error::fromErrno("listen on " + path);
        ::close(fd);
        return e;
    }
    return fd;
}
