// FileBeneath: opening a file inside a folder so that nothing on the way leads
// out of it, even while someone swaps a folder for a symbolic link: the path is
// walked one component at a time beneath the folder's open descriptor, and no
// component may be a symbolic link or "..". What was opened is what the caller
// then checks and uses; nothing is opened again by name.
#pragma once

#include "platform/Result.h"

#include <string>
#include <string_view>
#include <sys/types.h>

namespace pf {

// A descriptor closed when it goes.
class OwnedDescriptor {
public:
    OwnedDescriptor() = default;
    explicit OwnedDescriptor(int fd) : fd_(fd) {}
    OwnedDescriptor(OwnedDescriptor&& o) noexcept : fd_(o.release()) {}
    OwnedDescriptor& operator=(OwnedDescriptor&& o) noexcept;
    OwnedDescriptor(const OwnedDescriptor&) = delete;
    OwnedDescriptor& operator=(const OwnedDescriptor&) = delete;
    ~OwnedDescriptor();
    int get() const { return fd_; }
    int release()
    {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int fd_ = -1;
};

// The folder itself, opened for walking beneath it (links in its own path are followed).
Result<OwnedDescriptor> openFolder(const std::string& path);

// Opens `relative` ('/'-separated; empty and "." components are skipped) beneath the
// folder open as folderFd. flags and mode are those of openat; O_NOFOLLOW and
// O_CLOEXEC are always added. ELOOP when a component is a symbolic link, EXDEV for
// "..", EINVAL when no name is left.
Result<OwnedDescriptor> openBeneath(int folderFd, std::string_view relative, int flags, mode_t mode = 0600);

// The regular file `relative` beneath the folder, opened for reading; a named pipe
// or device is refused without waiting on it (EINVAL), a folder with EISDIR.
Result<OwnedDescriptor> openRegularFileBeneath(int folderFd, std::string_view relative);

} // namespace pf
