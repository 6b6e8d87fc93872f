#include "platform/FileBeneath.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace pf {

OwnedDescriptor& OwnedDescriptor::operator=(OwnedDescriptor&& o) noexcept
{
    if (this != &o) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = o.release();
    }
    return *this;
}

OwnedDescriptor::~OwnedDescriptor()
{
    if (fd_ >= 0)
        ::close(fd_);
}

Result<OwnedDescriptor> openFolder(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return Error::fromErrno("open folder " + path);
    return OwnedDescriptor(fd);
}

Result<OwnedDescriptor> openBeneath(int folderFd, std::string_view relative, int flags, mode_t mode)
{
    const std::string shown(relative);
    std::vector<std::string> parts;
    while (!relative.empty()) {
        const std::size_t slash = relative.find('/');
        const std::string_view part = relative.substr(0, slash);
        relative = slash == std::string_view::npos ? std::string_view() : relative.substr(slash + 1);
        if (part.empty() || part == ".")
            continue;
        if (part == "..")
            return Error{EXDEV, shown + ": \"..\" leads out of its folder"};
        parts.emplace_back(part);
    }
    if (parts.empty())
        return Error{EINVAL, "no file name in \"" + shown + "\""};
    OwnedDescriptor walked;
    int at = folderFd;
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        const int next = ::openat(at, parts[i].c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0) {
            // A link to a folder answers ENOTDIR under O_NOFOLLOW; say what it is.
            struct stat st {};
            const int err = errno;
            if (::fstatat(at, parts[i].c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
                return Error{ELOOP, shown + ": " + parts[i] + " is a symbolic link"};
            return Error::fromErrno(shown, err);
        }
        walked = OwnedDescriptor(next);
        at = next;
    }
    const int fd = ::openat(at, parts.back().c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0) {
        if (errno == ELOOP)
            return Error{ELOOP, shown + ": " + parts.back() + " is a symbolic link"};
        return Error::fromErrno(shown);
    }
    return OwnedDescriptor(fd);
}

Result<OwnedDescriptor> openRegularFileBeneath(int folderFd, std::string_view relative)
{
    auto fd = openBeneath(folderFd, relative, O_RDONLY | O_NONBLOCK | O_NOCTTY);
    if (!fd)
        return fd;
    struct stat st {};
    if (::fstat(fd->get(), &st) != 0)
        return Error::fromErrno(std::string(relative));
    if (S_ISDIR(st.st_mode))
        return Error{EISDIR, std::string(relative) + ": a folder"};
    if (!S_ISREG(st.st_mode))
        return Error{EINVAL, std::string(relative) + ": not a regular file"};
    const int flags = ::fcntl(fd->get(), F_GETFL);
    if (flags < 0 || ::fcntl(fd->get(), F_SETFL, flags & ~O_NONBLOCK) != 0)
        return Error::fromErrno(std::string(relative));
    return fd;
}

} // namespace pf
