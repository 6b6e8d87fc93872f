/*
 * Passes file operations to a pf::FileManager while holding the wrapper's mutex, and returns its
 * status or result unchanged. The writability and attribute queries instead ask the kernel
 * directly and take no lock.
 */
#include "sdk/shellparts/ZRFileManagerWrapper.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/statvfs.h>
#include <unistd.h>

std::shared_ptr<ZRFileManagerWrapper> ZRFileManagerWrapper::createInstance()
{
    return std::make_shared<ZRFileManagerWrapper>();
}

// Declares the guard and returns, so it has to be the whole body of a method. The expression is
// evaluated before the guard is released, and it must not call another locking method of the same
// wrapper, since the mutex is not recursive.
#define ZR_LOCKED(expr)                                                                                                \
    std::lock_guard<std::mutex> g(lock_);                                                                              \
    return expr

bool ZRFileManagerWrapper::fileExistsAtPath(const std::string& path) const { ZR_LOCKED(fm_.fileExistsAtPath(path)); }

bool ZRFileManagerWrapper::isDirectoryAtPath(const std::string& path) const { ZR_LOCKED(fm_.isDirectoryAtPath(path)); }

pf::Status ZRFileManagerWrapper::createDirectoryAtPath(const std::string& path) const
{
    ZR_LOCKED(fm_.createDirectoryAtPath_withIntermediateDirectories(path, true));
}

pf::Status ZRFileManagerWrapper::copyItemAtPath_toPath(const std::string& src, const std::string& dst) const
{
    ZR_LOCKED(fm_.copyItemAtPath_toPath(src, dst));
}

pf::Status ZRFileManagerWrapper::moveItemAtPath_toPath(const std::string& src, const std::string& dst) const
{
    ZR_LOCKED(fm_.moveItemAtPath_toPath(src, dst));
}

pf::Status ZRFileManagerWrapper::removeItemAtPath(const std::string& path) const { ZR_LOCKED(fm_.removeItemAtPath(path)); }

pf::Result<std::vector<std::string>> ZRFileManagerWrapper::contentsOfDirectoryAtPath(const std::string& path) const
{
    ZR_LOCKED(fm_.contentsOfDirectoryAtPath(path));
}

pf::Result<std::uint64_t> ZRFileManagerWrapper::totalSizeOfItemAtPath(const std::string& path) const
{
    ZR_LOCKED(fm_.totalSizeOfItemAtPath(path));
}

bool ZRFileManagerWrapper::isWritableFileAtPath(const std::string& path) const
{
    if (path.empty() || ::access(path.c_str(), W_OK) != 0)
        return false;
    struct statvfs vfs {};
    if (::statvfs(path.c_str(), &vfs) == 0 && (vfs.f_flag & ST_RDONLY))
        return false;
    // Links are followed here because access and statvfs above also judge the target.
    return !getLock_traverseLink(path, true);
}

bool ZRFileManagerWrapper::getLock_traverseLink(const std::string& path, bool traverseLink) const
{
    // O_NONBLOCK keeps the open from waiting on a FIFO that has no writer. Without traverseLink,
    // O_NOFOLLOW makes the open fail on a link, so the answer is false.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | (traverseLink ? 0 : O_NOFOLLOW));
    if (fd < 0)
        return false;
    int flags = 0;
    const bool got = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    ::close(fd);
    // A file system that does not support these flags fails the ioctl, which counts as not locked.
    return got && (flags & (FS_IMMUTABLE_FL | FS_APPEND_FL)) != 0;
}
