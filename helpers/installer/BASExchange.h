// The request exchange between the installer tool and its root helper.
//
// One request per connection over a Unix stream socket: the client's 32-byte
// authorization form, then one frame each way. A frame is a 4-byte big-endian
// length of 1 to 1048576 followed by an XML property list whose root is a
// dictionary; binary property lists are refused. A response may name
// descriptors, each then passed as a one-byte message "D" carrying the
// descriptor, answered by the byte "A".
//
// The authorization form carries the client's claim of who it is
// ("ELV2", form version, pid, uid, gid). The helper reads the 32 bytes and
// trusts only the credentials the kernel gives for the socket's peer: a claim
// made in another pid namespace (a sandbox) names other numbers for the same
// process.
#pragma once

#include "platform/Result.h"
#include "platform/Value.h"

#include <array>
#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

inline constexpr const char* kBASCommandKey = "com.apple.dts.BetterAuthorizationSample.command";
inline constexpr const char* kBASErrorKey = "com.apple.dts.BetterAuthorizationSample.error";
inline constexpr const char* kBASDescriptorArrayKey = "com.apple.dts.BetterAuthorizationSample.descriptors";
inline constexpr std::uint32_t kBASMaxFrameSize = 1048576;
inline constexpr std::size_t kBASMaxCommandNameLength = 1024;
inline constexpr std::size_t kBASMaxSocketPathLength = 103;

// Statuses (32-bit, 0 = success).
inline constexpr std::int32_t kBASNoErr = 0;
inline constexpr std::int32_t kBASParamErr = -50;
inline constexpr std::int32_t kBASUserCanceledErr = -128;
inline constexpr std::int32_t kBASUnknownErrorNumberErr = -4960;
inline constexpr std::int32_t kBASAuthorizationDenied = -60005;
inline constexpr std::int32_t kBASAuthorizationCanceled = -60006;
inline constexpr std::int32_t kBASAuthorizationInternal = -60008;
inline constexpr std::int32_t kBASErrnoBase = 100000;

// One entry of the command table; the table ends with an entry whose name is null.
struct BASCommandSpec {
    const char* commandName;
    const char* rightName;         // null: the command needs no right
    const char* rightDefaultRule;
    const char* rightDescriptionKey;
    const void* userData;
};

// Who the client says it is; the 32 bytes that precede its request.
struct BASAuthorization {
    pid_t pid = 0;
    uid_t uid = 0;
    gid_t gid = 0;

    static BASAuthorization current();
    std::array<std::uint8_t, 32> externalForm() const;
    static pf::Result<BASAuthorization> fromExternalForm(const std::array<std::uint8_t, 32>& form);
};

// The kernel's word on the peer of a connected socket.
struct BASPeerCredentials {
    pid_t pid = 0;
    uid_t uid = 0;
    gid_t gid = 0;
};
pf::Result<BASPeerCredentials> BASPeerCredentialsOfSocket(int fd);

// Status conversions: a system error number 1..106 becomes 100000 + e; a
// cancelled authorization and a cancelled operation become -128.
std::int32_t BASErrnoToOSStatus(int err);
std::int32_t BASMapStatus(std::int32_t status);

// Frames. Reading refuses (EINVAL) a length outside 1..1048576, a binary
// property list, an unreadable list and a root that is not a dictionary.
pf::Result<pf::Dictionary> BASDecodeFrameBody(const std::uint8_t* bytes, std::size_t size);
pf::Status BASWriteDictionary(int fd, const pf::Dictionary& dictionary, double timeoutSeconds = 65);
pf::Result<pf::Dictionary> BASReadDictionary(int fd);
// Whole reads and writes on a socket with a limit in seconds (<= 0: none);
// writes never raise SIGPIPE.
pf::Status BASReadBytes(int fd, void* buffer, std::size_t size, double timeoutSeconds = 0);
pf::Status BASWriteBytes(int fd, const void* buffer, std::size_t size, double timeoutSeconds = 0);

// Descriptor passing after a response that names descriptors.
pf::Status BASSendDescriptor(int socketFd, int descriptor);
pf::Result<int> BASReceiveDescriptor(int socketFd);

const BASCommandSpec* BASFindCommand(const BASCommandSpec* commands, const std::string& name);

// The socket of a helper: "/run/<helper id>.socket".
std::string BASSocketPathForHelper(const std::string& helperID);

// The client's side of one exchange. socketPath empty: the helper's own
// socket. The peer must be root or this user (no other process may pose as the
// helper). Answers 0 with the response filled in, or a status. Descriptors the
// helper passes are kept open and listed in response[kBASDescriptorArrayKey].
std::int32_t BASExecuteRequestInHelperTool(const BASAuthorization& auth, const BASCommandSpec* commands,
                                           const std::string& helperID, const pf::Dictionary& request,
                                           pf::Dictionary* response, const std::string& socketPath = {},
                                           double answerTimeoutSeconds = 3600);
// The status a response carries: its error number mapped, or -4960 when it has none.
std::int32_t BASGetErrorFromResponse(const pf::Dictionary& response);
