// SingleInstanceLock: one running instance of a program per user.
//
// tryLock() takes an exclusive flock on "<name>.lock" in the user's runtime
// folder; a second holder, in this or another process, is refused until the
// first unlocks or ends (the kernel drops the lock with the process, so a
// crash never leaves it stuck). The descriptor is not inherited by children.
#pragma once

#include "platform/Result.h"

#include <string>
#include <sys/types.h>
#include <vector>

namespace pf {

class SingleInstanceLock {
public:
    explicit SingleInstanceLock(std::string name);
    ~SingleInstanceLock(); // unlocks
    SingleInstanceLock(const SingleInstanceLock&) = delete;
    SingleInstanceLock& operator=(const SingleInstanceLock&) = delete;

    // EWOULDBLOCK when another holder has it.
    Status tryLock();
    void unlock();
    bool isLocked() const { return fd_ >= 0; }
    std::string lockFilePath() const;

    // Processes of this user whose program file is named `programName`, this one included.
    static std::vector<pid_t> processesOfProgram(const std::string& programName);
    static int numberOfRunningInstances(const std::string& programName);

private:
    std::string name_;
    int fd_ = -1;
};

} // namespace pf
