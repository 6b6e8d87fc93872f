// The root helper's command loop: serves its connections side by side (each on
// a thread, at most 8 at once per user, 32 in all; commands themselves run one at
// a time) on a listening Unix socket and ends after a time without connections.
//
// Per connection: the client's authorization form and request frame are read
// (a failure closes the connection without an answer), the command is looked
// up (a missing, non-string or over-long name answers -50, an unknown one
// 100002), its right is checked for the connection's peer (a refusal is the
// answer and the command does not run), the procedure runs, the status is
// stored under the error key and the response frame is written. The peer is the
// one the kernel names for the socket; the client's 32-byte form is read and not
// trusted. Reading the whole request has one watchdog limit counted from the
// accept, and writing the answer has its own, so a peer that stalls or drips its
// bytes holds only its own connection, and not for longer than the limit.
#pragma once

#include "helpers/installer/BASExchange.h"

#include <cstdint>
#include <functional>
#include <vector>

class ElevonAuthority;

using BASCommandProc = std::function<std::int32_t(const BASPeerCredentials& peer, const void* userData,
                                                  const pf::Dictionary& request, pf::Dictionary& response)>;

struct BASHelperOptions {
    int listenFd = -1;
    double idleTimeoutSeconds = 120;
    double watchdogSeconds = 65;
    ElevonAuthority* authority = nullptr; // null: every right is refused
    bool logToStandardError = false;      // besides the system log
};

// procs[i] serves commands[i]. Answers the process's exit status.
int BASHelperToolMain(const BASCommandSpec* commands, const std::vector<BASCommandProc>& procs,
                      const BASHelperOptions& options);

// One connection, accepted already; closes it.
void BASHandleConnection(int fd, const BASCommandSpec* commands, const std::vector<BASCommandProc>& procs,
                         const BASHelperOptions& options);

// The listening socket handed over by the service manager (LISTEN_FDS, LISTEN_PID), or -1.
int BASListenFdFromServiceManager();
// A listening socket of our own at path (an old socket file there is replaced), mode 0660.
pf::Result<int> BASListenAtPath(const std::string& path);
