// FileBeneath: opening a file inside a folder so that nothing on the way leads
// out of it, even while someone swaps a folder for a symbolic link: the path is
// walked one component at a time beneath the folder's open descriptor, and no
// component may be a symbolic link or "..". What was opened is what the caller
// then checks and uses; nothing is opened again by name.
#pragma once

#include "platform/Result.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <time.h>
#include <vector>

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

// The folder `relative` beneath the folder, made where missing one component at a
// time (mode before the umask), none of them a link; answers it opened.
Result<OwnedDescriptor> makeFoldersBeneath(int folderFd, std::string_view relative, mode_t mode = 0755);

// Removes `relative` beneath the folder only when it is a regular file: ENOENT when
// nothing is there, EPERM for a folder, link or anything else (which stays).
Status removeRegularFileBeneath(int folderFd, std::string_view relative);

// Writes bytes as the file `relative` beneath the folder (its folders made on the
// way) through a temporary file of ours renamed into place; whatever was at the name
// before is replaced, never written through.
Status writeFileBeneath(int folderFd, std::string_view relative, const std::uint8_t* bytes, std::size_t size,
                        bool flush = true);

// The bytes of the regular file `relative` beneath the folder; EFBIG when it holds
// more than maxSize bytes (nothing is read then).
// modified, when given, gets the file's modification time.
Result<std::vector<std::uint8_t>> readRegularFileBeneath(int folderFd, std::string_view relative, std::size_t maxSize,
                                                         struct timespec* modified = nullptr);

// The part of path below folder ('/'-separated, compared as written); nullopt when
// path does not lie below folder.
std::optional<std::string> relativePathBelow(const std::string& folder, const std::string& path);

// The three above for a path below the folder root (EXDEV when it does not lie below it).
Status writeFileBelow(const std::string& root, const std::string& path, const std::uint8_t* bytes, std::size_t size,
                      bool flush = true);
Status removeRegularFileBelow(const std::string& root, const std::string& path);
Result<std::vector<std::uint8_t>> readRegularFileBelow(const std::string& root, const std::string& path,
                                                       std::size_t maxSize, struct timespec* modified = nullptr);

} // namespace pf
