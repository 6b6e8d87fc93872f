/*
 * Lets one holder at a time own a named lock by taking an exclusive flock on a file in the user's
 * runtime folder. The descriptor is the whole state: tryLock() stores it only once the flock is
 * held, and unlock(), which the destructor also calls, resets it to -1, so both may be repeated.
 * Finding running instances goes a separate way, by program name through the workspace, and does
 * not consult the lock.
 */
#include "platform/SingleInstanceLock.h"

#include "platform/Folders.h"
#include "platform/Workspace.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace pf {

SingleInstanceLock::SingleInstanceLock(std::string name) : name_(std::move(name)) {}

SingleInstanceLock::~SingleInstanceLock() { unlock(); }

std::string SingleInstanceLock::lockFilePath() const
{
    return folderPath(FolderKind::Runtime) + "/" + name_ + ".lock";
}

Status SingleInstanceLock::tryLock()
{
    if (fd_ >= 0)
        return {};
    // The name becomes part of a file name, so a slash is refused: it would lead to another
    // folder.
    if (name_.empty() || name_.find('/') != std::string::npos || name_ == "." || name_ == "..")
        return Error{EINVAL, "instance lock: bad name \"" + name_ + "\""};
    std::string runtime = folderPath(FolderKind::Runtime);
    if (runtime.empty())
        return Error{ENOENT, "instance lock " + name_ + ": no runtime folder"};
    std::string path = lockFilePath();
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return Error::fromErrno("instance lock " + path);
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // The error is built before close(), which may change errno.
        Error e = errno == EWOULDBLOCK ? Error{EWOULDBLOCK, "instance lock " + path + ": held by another instance"}
                                       : Error::fromErrno("instance lock " + path);
        ::close(fd);
        return e;
    }
    // Note the holder's pid for people looking at the file.
    std::string pid = std::to_string(::getpid()) + "\n";
    // The lock is already held, so a failure to write the pid is ignored.
    if (::ftruncate(fd, 0) == 0)
        (void)!::pwrite(fd, pid.data(), pid.size(), 0);
    fd_ = fd;
    return {};
}

void SingleInstanceLock::unlock()
{
    if (fd_ < 0)
        return;
    ::flock(fd_, LOCK_UN);
    ::close(fd_);
    fd_ = -1;
}

std::vector<pid_t> SingleInstanceLock::processesOfProgram(const std::string& programName)
{
    std::vector<pid_t> out;
    for (const auto& app : Workspace::sharedWorkspace().runningApplications())
        if (app.localizedName == programName)
            out.push_back(app.processIdentifier);
    return out;
}

int SingleInstanceLock::numberOfRunningInstances(const std::string& programName)
{
    return static_cast<int>(processesOfProgram(programName).size());
}

} // namespace pf
