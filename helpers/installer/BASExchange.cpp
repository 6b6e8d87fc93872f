/*
 * Carries one request and its answer between a client and the helper over a Unix stream socket.
 * BASExecuteRequestInHelperTool drives the client's side: it validates the request, connects,
 * checks the peer, sends the identity form and the request frame, then reads the answer frame and
 * the descriptors it announces. Both ends must keep this order, since the stream has no other
 * marks between its parts. The byte functions below handle partial transfers and deadlines, and
 * the frame functions build on them. Failures inside the exchange come back as pf errors, which
 * the client's side turns into 32-bit statuses.
 */
#include "helpers/installer/BASExchange.h"

#include "platform/PropertyList.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

constexpr std::uint8_t kFormMagic[4] = {'E', 'L', 'V', '2'};
constexpr std::uint8_t kFormVersion = 1;

// Writes the most significant byte first whatever the host's byte order, so 300 (0x0000012C)
// becomes 00 00 01 2C. getU32 reverses this.
void putU32(std::uint8_t* p, std::uint32_t v)
{
    p[0] = static_cast<std::uint8_t>(v >> 24);
    p[1] = static_cast<std::uint8_t>(v >> 16);
    p[2] = static_cast<std::uint8_t>(v >> 8);
    p[3] = static_cast<std::uint8_t>(v);
}

std::uint32_t getU32(const std::uint8_t* p)
{
    // The widening comes before the shift because a plain uint8_t would promote to a signed int,
    // and a first byte of 128 or more shifted by 24 would reach its sign bit.
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

using Clock = std::chrono::steady_clock;

// Waits until fd is ready for events or the deadline passes.
pf::Status waitReady(int fd, short events, const std::optional<Clock::time_point>& deadline)
{
    // The remaining time is computed anew on each pass, so interrupted polls do not extend the
    // wait. Without a deadline ms stays -1 and poll waits indefinitely.
    for (;;) {
        int ms = -1;
        if (deadline) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - Clock::now()).count();
            // The count is truncated to whole milliseconds, so less than 1 ms left already counts
            // as timed out.
            if (left <= 0)
                return pf::Error{ETIMEDOUT, "socket: timed out"};
            // The cap keeps the value within poll's int argument; a longer wait simply goes round
            // the loop again.
            ms = static_cast<int>(std::min<long long>(left, 1 << 30));
        }
        pollfd p{fd, events, 0};
        int r = ::poll(&p, 1, ms);
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0)
            return pf::Error::fromErrno("poll");
        if (r == 0)
            continue; // the deadline check above ends the wait
        // A hang-up or socket error also ends the wait here, and the recv or send that follows
        // reports it.
        return {};
    }
}

std::optional<Clock::time_point> deadlineFor(double seconds)
{
    if (seconds <= 0)
        return std::nullopt;
    // The steady clock keeps the limit unaffected by changes to the system time. A positive limit
    // below 1 ms truncates to zero and so expires at once.
    return Clock::now() + std::chrono::milliseconds(static_cast<long long>(seconds * 1000));
}

} // namespace

BASAuthorization BASAuthorization::current()
{
    return BASAuthorization{::getpid(), ::getuid(), ::getgid()};
}

std::array<std::uint8_t, 32> BASAuthorization::externalForm() const
{
    // Layout: magic in bytes 0 to 3, version in byte 4, pid at 8, uid at 12 and gid at 16. The
    // remaining bytes stay zero from this initialisation, and fromExternalForm rejects a form
    // whose bytes 20 to 31 are not.
    std::array<std::uint8_t, 32> form{};
    std::memcpy(form.data(), kFormMagic, 4);
    form[4] = kFormVersion;
    putU32(form.data() + 8, static_cast<std::uint32_t>(pid));
    putU32(form.data() + 12, static_cast<std::uint32_t>(uid));
    putU32(form.data() + 16, static_cast<std::uint32_t>(gid));
    return form;
}

pf::Result<BASAuthorization> BASAuthorization::fromExternalForm(const std::array<std::uint8_t, 32>& form)
{
    if (std::memcmp(form.data(), kFormMagic, 4) != 0 || form[4] != kFormVersion)
        return pf::Error{EINVAL, "authorization: unknown form"};
    for (std::size_t i = 20; i < form.size(); ++i)
        if (form[i] != 0)
            return pf::Error{EINVAL, "authorization: unknown form"};
    BASAuthorization a;
    a.pid = static_cast<pid_t>(getU32(form.data() + 8));
    a.uid = static_cast<uid_t>(getU32(form.data() + 12));
    a.gid = static_cast<gid_t>(getU32(form.data() + 16));
    return a;
}

pf::Result<BASPeerCredentials> BASPeerCredentialsOfSocket(int fd)
{
    ucred cred{};
    socklen_t len = sizeof cred;
    // The ids come from the kernel's record for the connection, not from anything the peer wrote,
    // which is why they can be compared with the form's claim or used without it.
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0)
        return pf::Error::fromErrno("peer credentials");
    return BASPeerCredentials{cred.pid, cred.uid, cred.gid};
}

std::int32_t BASErrnoToOSStatus(int err)
{
    return BASMapStatus(err);
}

// Maps error number 13 to 100013, while 0, negative statuses other than the cancelled one, and
// 100013 itself pass through. Numbers above 106 also pass unchanged apart from ECANCELED, so
// ETIMEDOUT stays 110 on Linux.
std::int32_t BASMapStatus(std::int32_t status)
{
    // 100089 is the cancelled operation of the helper's original system; here ECANCELED is 125.
    if (status == kBASAuthorizationCanceled || status == kBASErrnoBase + 89 || status == ECANCELED)
        return kBASUserCanceledErr;
    if (status >= 1 && status <= 106)
        return kBASErrnoBase + status;
    return status;
}

pf::Result<pf::Dictionary> BASDecodeFrameBody(const std::uint8_t* bytes, std::size_t size)
{
    // The length is tested here as well as in the callers that read a header, so the function also
    // holds for a buffer obtained in another way.
    if (size < 1 || size > kBASMaxFrameSize)
        return pf::Error{EINVAL, "frame: length " + std::to_string(size) + " outside 1..1048576"};
    if (size >= 6 && std::memcmp(bytes, "bplist", 6) == 0)
        return pf::Error{EINVAL, "frame: binary property lists are refused"};
    auto value = pf::PropertyList::readXML(std::string_view(reinterpret_cast<const char*>(bytes), size));
    if (!value)
        return pf::Error{EINVAL, "frame: " + value.errorMessage()};
    if (!value->isDictionary())
        return pf::Error{EINVAL, "frame: the root is not a dictionary"};
    return value->dictionaryValue();
}

pf::Status BASReadBytes(int fd, void* buffer, std::size_t size, double timeoutSeconds)
{
    // One deadline covers the whole read, so a peer that sends a byte at a time cannot renew the
    // limit. A size of 0 succeeds without touching the socket.
    const auto deadline = deadlineFor(timeoutSeconds);
    std::size_t done = 0;
    while (done < size) {
        if (pf::Status s = waitReady(fd, POLLIN, deadline); !s)
            return s;
        ssize_t r = ::recv(fd, static_cast<char*>(buffer) + done, size - done, 0);
        if (r < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (r < 0)
            return pf::Error::fromErrno("read");
        // The loop never asks for 0 bytes, so a result of 0 means end of stream. Closing partway
        // through is therefore an error, and the bytes already read are not reported.
        if (r == 0)
            return pf::Error{ECONNRESET, "read: the peer closed the connection"};
        done += static_cast<std::size_t>(r);
    }
    return {};
}

pf::Status BASWriteBytes(int fd, const void* buffer, std::size_t size, double timeoutSeconds)
{
    const auto deadline = deadlineFor(timeoutSeconds);
    std::size_t done = 0;
    while (done < size) {
        if (pf::Status s = waitReady(fd, POLLOUT, deadline); !s)
            return s;
        // MSG_NOSIGNAL turns a write to a closed peer into an EPIPE error instead of a signal that
        // would end the process by default.
        ssize_t r = ::send(fd, static_cast<const char*>(buffer) + done, size - done, MSG_NOSIGNAL);
        if (r < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (r < 0)
            return pf::Error::fromErrno("write");
        done += static_cast<std::size_t>(r);
    }
    return {};
}

pf::Status BASWriteDictionary(int fd, const pf::Dictionary& dictionary, double timeoutSeconds)
{
    auto xml = pf::PropertyList::writeXML(pf::Value(dictionary));
    if (!xml)
        return xml.error();
    // The size is settled before the header goes out, so a refused dictionary leaves nothing on
    // the stream.
    if (xml->empty() || xml->size() > kBASMaxFrameSize)
        return pf::Error{EINVAL, "frame: " + std::to_string(xml->size()) + " bytes is more than 1048576"};
    std::uint8_t header[4];
    putU32(header, static_cast<std::uint32_t>(xml->size()));
    // Header and body share one time budget: with 65 seconds and a header that took 5, the body
    // gets 60.
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::milliseconds(static_cast<long long>(timeoutSeconds * 1000));
    if (pf::Status s = BASWriteBytes(fd, header, 4, timeoutSeconds); !s)
        return s;
    const double left =
        std::chrono::duration<double>(deadline - std::chrono::steady_clock::now()).count();
    // A spent budget must stop here, because BASWriteBytes takes a limit of 0 or less as no limit
    // at all.
    if (timeoutSeconds > 0 && left <= 0)
        return pf::Error{ETIMEDOUT, "write: timed out"};
    return BASWriteBytes(fd, xml->data(), xml->size(), timeoutSeconds > 0 ? left : 0);
}

pf::Result<pf::Dictionary> BASReadDictionary(int fd)
{
    std::uint8_t header[4];
    // No limit is passed for header or body, so this waits for as long as the peer stays connected
    // and silent.
    if (pf::Status s = BASReadBytes(fd, header, 4); !s)
        return s.error();
    const std::uint32_t size = getU32(header);
    // Checking before the allocation keeps a length sent by the peer from reserving more than
    // 1048576 bytes.
    if (size < 1 || size > kBASMaxFrameSize)
        return pf::Error{EINVAL, "frame: length " + std::to_string(size) + " outside 1..1048576"};
    std::vector<std::uint8_t> body(size);
    if (pf::Status s = BASReadBytes(fd, body.data(), size); !s)
        return s.error();
    return BASDecodeFrameBody(body.data(), body.size());
}

pf::Status BASSendDescriptor(int socketFd, int descriptor)
{
    // On a stream socket the descriptor has to travel with at least one byte of ordinary data, and
    // the receiver checks that this byte is 'D'.
    char byte = 'D';
    iovec iov{&byte, 1};
    // The buffer is read and written as a cmsghdr, hence the alignment. CMSG_SPACE includes
    // padding and sizes the buffer, while CMSG_LEN below gives the message's length without
    // trailing padding.
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    msghdr msg{};
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    cmsghdr* c = CMSG_FIRSTHDR(&msg);
    c->cmsg_level = SOL_SOCKET;
    c->cmsg_type = SCM_RIGHTS;
    c->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(c), &descriptor, sizeof(int));
    ssize_t r;
    do {
        r = ::sendmsg(socketFd, &msg, MSG_NOSIGNAL);
    } while (r < 0 && errno == EINTR);
    if (r != 1)
        return pf::Error::fromErrno("send descriptor");
    char ack = 0;
    // Waiting for the receiver's byte keeps successive descriptors in step, one message at a time.
    // The sender's own descriptor stays open whatever the outcome.
    if (pf::Status s = BASReadBytes(socketFd, &ack, 1, 65); !s)
        return s;
    if (ack != 'A')
        return pf::Error{EINVAL, "send descriptor: no acknowledgement"};
    return {};
}

pf::Result<int> BASReceiveDescriptor(int socketFd)
{
    char byte = 0;
    iovec iov{&byte, 1};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    msghdr msg{};
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    ssize_t r;
    do {
        // Close-on-exec is set as the descriptor arrives, leaving no gap in which another thread's
        // exec could inherit it.
        r = ::recvmsg(socketFd, &msg, MSG_CMSG_CLOEXEC);
    } while (r < 0 && errno == EINTR);
    if (r != 1 || byte != 'D')
        return pf::Error{EINVAL, "receive descriptor: no descriptor message"};
    int fd = -1;
    for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c))
        if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_RIGHTS && c->cmsg_len == CMSG_LEN(sizeof(int)))
            std::memcpy(&fd, CMSG_DATA(c), sizeof(int));
    if (fd < 0)
        return pf::Error{EINVAL, "receive descriptor: none attached"};
    const char ack = 'A';
    // The acknowledgement follows only once the descriptor is held. If it cannot be sent the
    // descriptor is closed, since the caller gets just an error; on success the caller owns it.
    if (pf::Status s = BASWriteBytes(socketFd, &ack, 1); !s) {
        ::close(fd);
        return s.error();
    }
    return fd;
}

// The result points into the caller's table, so it lives as long as the table does. A null table
// gives null, as does an unknown name.
const BASCommandSpec* BASFindCommand(const BASCommandSpec* commands, const std::string& name)
{
    for (const BASCommandSpec* c = commands; c && c->commandName; ++c)
        if (name == c->commandName)
            return c;
    return nullptr;
}

std::string BASSocketPathForHelper(const std::string& helperID)
{
    return "/run/" + helperID + ".socket";
}

std::int32_t BASExecuteRequestInHelperTool(const BASAuthorization& auth, const BASCommandSpec* commands,
                                           const std::string& helperID, const pf::Dictionary& request,
                                           pf::Dictionary* response, const std::string& socketPath,
                                           double answerTimeoutSeconds)
{
    // The command is checked before a socket is opened, so a missing, non-string or unlisted
    // command returns -50 without contacting the helper.
    auto command = request.find(kBASCommandKey);
    if (command == request.end() || !command->second.isString() ||
        !BASFindCommand(commands, command->second.stringValue()))
        return kBASParamErr;
    const std::string path = socketPath.empty() ? BASSocketPathForHelper(helperID) : socketPath;
    sockaddr_un addr{};
    // A path of 103 characters passes and 104 is refused, which leaves room for the terminating
    // null copied below. For the default path, "/run/" and ".socket" take 12 characters, so a
    // helper id may have at most 91.
    if (path.size() > kBASMaxSocketPathLength || path.size() >= sizeof addr.sun_path)
        return kBASParamErr;
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);

    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return BASErrnoToOSStatus(errno);
    // Closes the socket on each return path from here on. Error returns that use errno read it
    // before this destructor runs.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    int r;
    do {
        r = ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
    } while (r < 0 && errno == EINTR);
    if (r < 0)
        return BASErrnoToOSStatus(errno);
    // Only root (or this very user) may answer as the helper.
    auto peer = BASPeerCredentialsOfSocket(fd);
    // This precedes the first write, so another user's process receives neither the form nor the
    // request. Unreadable credentials are treated the same way, and both cases return 100001.
    if (!peer || (peer->uid != 0 && peer->uid != ::getuid()))
        return BASErrnoToOSStatus(EPERM);

    const auto form = auth.externalForm();
    if (pf::Status s = BASWriteBytes(fd, form.data(), form.size(), 65); !s)
        return BASErrnoToOSStatus(s.error().code ? s.error().code : EIO);
    if (pf::Status s = BASWriteDictionary(fd, request); !s)
        return BASErrnoToOSStatus(s.error().code ? s.error().code : EIO);

    // The frame is read in two steps instead of through BASReadDictionary so that the limits can
    // differ: the caller's limit covers the time the helper works on the request, and once the
    // header has arrived the body gets 65 seconds.
    std::uint8_t header[4];
    if (pf::Status s = BASReadBytes(fd, header, 4, answerTimeoutSeconds); !s)
        return BASErrnoToOSStatus(s.error().code ? s.error().code : EIO);
    const std::uint32_t size = getU32(header);
    if (size < 1 || size > kBASMaxFrameSize)
        return BASErrnoToOSStatus(EINVAL);
    std::vector<std::uint8_t> body(size);
    if (pf::Status s = BASReadBytes(fd, body.data(), size, 65); !s)
        return BASErrnoToOSStatus(s.error().code ? s.error().code : EIO);
    auto answer = BASDecodeFrameBody(body.data(), body.size());
    if (!answer)
        return BASErrnoToOSStatus(EINVAL);

    auto descriptors = answer->find(kBASDescriptorArrayKey);
    if (descriptors != answer->end()) {
        if (!descriptors->second.isArray())
            return BASErrnoToOSStatus(EINVAL);
        pf::Array received;
        // Only the length of the announced array matters here: three entries mean three descriptor
        // messages, received in order. The entries are then replaced with the descriptor numbers
        // valid in this process.
        for (std::size_t i = 0; i < descriptors->second.arrayValue().size(); ++i) {
            auto d = BASReceiveDescriptor(fd);
            if (!d) {
                // A failure partway closes the descriptors already received, because the caller
                // will not get a response listing them.
                for (const auto& v : received)
                    ::close(static_cast<int>(v.integerValue()));
                return BASErrnoToOSStatus(EINVAL);
            }
            received.push_back(pf::Value(*d));
        }
        (*answer)[kBASDescriptorArrayKey] = pf::Value(std::move(received));
    }
    if (response)
        *response = std::move(*answer);
    // Success here means that an answer arrived, not that the command worked; callers pass the
    // response to BASGetErrorFromResponse for that.
    return kBASNoErr;
}

std::int32_t BASGetErrorFromResponse(const pf::Dictionary& response)
{
    auto it = response.find(kBASErrorKey);
    // A missing status is an error rather than success, so the helper has to state 0 explicitly.
    if (it == response.end() || !it->second.isInteger())
        return kBASUnknownErrorNumberErr;
    const std::int64_t v = it->second.integerValue();
    // The range is checked before narrowing, as 4294967296 would otherwise be cut to 0 and pass
    // for success.
    if (v < INT32_MIN || v > INT32_MAX)
        return kBASUnknownErrorNumberErr;
    return BASMapStatus(static_cast<std::int32_t>(v));
}
