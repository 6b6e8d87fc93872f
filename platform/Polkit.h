// Polkit: asks the system's authority whether a process may perform an action.
//
// The question goes to org.freedesktop.PolicyKit1 on the system bus (or on the
// bus whose address is given) for a unix-process subject identified by its pid,
// start time and uid, so that a reused pid is never taken for another process.
// Any failure to ask (no bus, no authority, a malformed answer) is answered as
// an error, never as an approval.
#pragma once

#include "platform/Result.h"

#include <string>
#include <sys/types.h>

namespace pf {

struct PolkitAnswer {
    bool authorized = false;
    bool challenge = false; // the authority would ask, but interaction was not allowed
    bool dismissed = false; // the user closed the authentication dialog
};

class Polkit {
public:
    // allowInteraction: the authority may ask the user (an authentication agent).
    // busAddress empty: the system bus.
    static Result<PolkitAnswer> checkAuthorization(pid_t pid, uid_t uid, const std::string& actionId,
                                                   bool allowInteraction, const std::string& busAddress = {});
    // The start time of a process in clock ticks since boot (/proc/<pid>/stat, field 22).
    static Result<unsigned long long> processStartTime(pid_t pid);
};

} // namespace pf
