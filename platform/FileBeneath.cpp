/*
 * Works on files relative to an open folder descriptor, so a path is resolved by openat one
 * component at a time instead of by the kernel in one go. openBeneath and makeFoldersBeneath do
 * the walking, each holding only the deepest folder reached; the read, write and remove functions
 * build on them and act on the descriptor they get back. Writing and removing split off the last
 * name first, because they change an entry in its folder. The variants that take a root path check
 * textually that the path lies below it, open the root and pass on the remainder.
 */
#include "platform/Path.h"
#include "platform/FileBeneath.h"

#include "platform/FileContents.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace pf {

OwnedDescriptor& OwnedDescriptor::operator=(OwnedDescriptor&& o) noexcept
{
    // Without this test a self-assignment would close the descriptor and then store its dead
    // number again.
    if (this != &o) {
        if (fd_ >= 0)
            ::close(fd_);
        // release leaves -1 in o, so exactly one object closes the descriptor.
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
    // O_PATH gives a descriptor that serves as a starting point for the *at calls and needs no
    // read permission on the folder; it cannot be read or flushed.
    const int fd = ::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return Error::fromErrno("open folder " + path);
    return OwnedDescriptor(fd);
}

// Splits and checks the whole path before opening anything, then walks it. "a//./b/c" becomes a,
// b, c: a and b are opened as folders, and c is opened in b with the caller's flags.
Result<OwnedDescriptor> openBeneath(int folderFd, std::string_view relative, int flags, mode_t mode)
{
    // Kept for the messages, since the loop below eats relative up.
    const std::string shown(relative);
    std::vector<std::string> parts;
    while (!relative.empty()) {
        const std::size_t slash = relative.find('/');
        const std::string_view part = relative.substr(0, slash);
        relative = slash == std::string_view::npos ? std::string_view() : relative.substr(slash + 1);
        if (part.empty() || part == ".")
            continue;
        // Refused even where it would stay inside, as in "a/../b".
        if (part == "..")
            return Error{EXDEV, shown + ": \"..\" leads out of its folder"};
        parts.emplace_back(part);
    }
    if (parts.empty())
        return Error{EINVAL, "no file name in \"" + shown + "\""};
    // walked owns the folder reached so far and at is its plain number. At first at is the
    // caller's folderFd, which is not owned and must stay open.
    OwnedDescriptor walked;
    int at = folderFd;
    // Stops before the last part; with a single name the loop does not run and the file is opened
    // directly in folderFd.
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        const int next = ::openat(at, parts[i].c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0) {
            // A link to a folder answers ENOTDIR under O_NOFOLLOW; say what it is.
            struct stat st {};
            // Saved first, because fstatat may overwrite errno.
            const int err = errno;
            if (::fstatat(at, parts[i].c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
                return Error{ELOOP, shown + ": " + parts[i] + " is a symbolic link"};
            return Error::fromErrno(shown, err);
        }
        // Closes the level above, which is no longer needed once next is open.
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
    // O_NONBLOCK keeps the open from waiting for a pipe's writer, and O_NOCTTY keeps a terminal
    // from becoming the controlling one. The type is then checked on the descriptor, so swapping
    // the name afterwards changes nothing.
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
    // The flag was wanted for the open alone; callers get a descriptor with ordinary blocking
    // reads.
    const int flags = ::fcntl(fd->get(), F_GETFL);
    if (flags < 0 || ::fcntl(fd->get(), F_SETFL, flags & ~O_NONBLOCK) != 0)
        return Error::fromErrno(std::string(relative));
    return fd;
}

namespace {

// The folder and the last name of `relative`.
struct Split {
    std::string folder, name;
};
Result<Split> splitLast(std::string_view relative)
{
    // Trailing slashes go first, so "a/b/" is split like "a/b" and a path of slashes alone ends up
    // empty and is refused.
    while (!relative.empty() && relative.back() == '/')
        relative.remove_suffix(1);
    Split out{path::parent(relative), path::lastComponent(relative)};
    if (out.name.empty() || out.name == "." || out.name == "..")
        return Error{EINVAL, "no file name in \"" + std::string(relative) + "\""};
    return out;
}

// The folder beneath folderFd (the folder itself when relative is empty).
Result<OwnedDescriptor> folderBeneath(int folderFd, const std::string& relative)
{
    if (relative.empty() || relative.find_first_not_of("/.") == std::string::npos) {
        // Opening "." yields a second descriptor that the caller may own and close while folderFd
        // stays open.
        const int fd = ::openat(folderFd, ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            return Error::fromErrno("open folder");
        return OwnedDescriptor(fd);
    }
    return openBeneath(folderFd, relative, O_PATH | O_DIRECTORY);
}

} // namespace

// Checks each component as it comes to it, so folders made before a failing component remain.
Result<OwnedDescriptor> makeFoldersBeneath(int folderFd, std::string_view relative, mode_t mode)
{
    const std::string shown(relative);
    OwnedDescriptor walked;
    int at = folderFd;
    while (!relative.empty()) {
        const std::size_t slash = relative.find('/');
        const std::string part(relative.substr(0, slash));
        relative = slash == std::string_view::npos ? std::string_view() : relative.substr(slash + 1);
        if (part.empty() || part == ".")
            continue;
        if (part == "..")
            return Error{EXDEV, shown + ": \"..\" leads out of its folder"};
        // EEXIST is no failure: whatever is there already, perhaps made by another process a
        // moment ago, is judged by the openat that follows, which accepts only a real folder.
        if (::mkdirat(at, part.c_str(), mode) != 0 && errno != EEXIST)
            return Error::fromErrno("create folder " + shown);
        const int next = ::openat(at, part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0) {
            struct stat st {};
            const int err = errno;
            if (::fstatat(at, part.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
                return Error{ELOOP, shown + ": " + part + " is a symbolic link"};
            return Error::fromErrno(shown, err);
        }
        walked = OwnedDescriptor(next);
        at = next;
    }
    // No component was walked, so walked is empty; the folder itself is opened anew for the caller
    // to own.
    if (at == folderFd)
        return folderBeneath(folderFd, {});
    return walked;
}

Status removeRegularFileBeneath(int folderFd, std::string_view relative)
{
    const Split split = PF_TRY(splitLast(relative));
    OwnedDescriptor folder = PF_TRY(folderBeneath(folderFd, split.folder));
    struct stat st {};
    // Looks at the entry itself, so a link to a regular file counts as a link and stays.
    if (::fstatat(folder.get(), split.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return Error::fromErrno(std::string(relative));
    if (!S_ISREG(st.st_mode))
        return Error{EPERM, std::string(relative) + ": not a regular file, left alone"};
    if (::unlinkat(folder.get(), split.name.c_str(), 0) != 0)
        return Error::fromErrno("remove " + std::string(relative));
    return {};
}

// The order matters: write, flush, close, rename, then flush the folder. The name thus comes to
// stand for the new file only when its bytes are complete, and each step runs only if those before
// it succeeded.
Status writeFileBeneath(int folderFd, std::string_view relative, const std::uint8_t* bytes, std::size_t size,
                        bool flush)
{
    const Split split = PF_TRY(splitLast(relative));
    OwnedDescriptor folder = PF_TRY(makeFoldersBeneath(folderFd, split.folder));
    // O_PATH descriptors cannot create files: the folder again, opened for real.
    const int dirFd = ::openat(folder.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0)
        return Error::fromErrno("open folder of " + std::string(relative));
    OwnedDescriptor dir(dirFd);
    std::string temporary;
    OwnedDescriptor file;
    // O_EXCL makes openat fail with EEXIST if the name is taken, and another is tried, up to 100
    // times. The file is made in the target's own folder, so the rename stays within one
    // directory.
    for (int attempt = 0; attempt < 100 && file.get() < 0; ++attempt) {
        temporary = newTemporaryFileName();
        const int fd = ::openat(dir.get(), temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                                0666 & ~currentUmask());
        if (fd >= 0)
            file = OwnedDescriptor(fd);
        else if (errno != EEXIST)
            return Error::fromErrno("create a temporary file for " + std::string(relative));
    }
    if (file.get() < 0)
        return Error::withMessage("create a temporary file for " + std::string(relative) + ": no free name");
    Status s = writeAllToDescriptor(file.get(), bytes, size, std::string(relative));
    if (s && flush && ::fsync(file.get()) != 0)
        s = Error::fromErrno("write " + std::string(relative));
    // close can report a write error that came late. release hands over the number, so the
    // destructor does not close it again.
    if (s && ::close(file.release()) != 0)
        s = Error::fromErrno("write " + std::string(relative));
    if (s && ::renameat(dir.get(), temporary.c_str(), dir.get(), split.name.c_str()) != 0)
        s = Error::fromErrno("write " + std::string(relative));
    // On failure the temporary file goes and the old file keeps its name. On success the folder is
    // flushed too, since the rename is a change to the folder; that result does not alter the
    // status.
    if (!s)
        ::unlinkat(dir.get(), temporary.c_str(), 0);
    else if (flush)
        ::fsync(dir.get());
    return s;
}

Result<std::vector<std::uint8_t>> readRegularFileBeneath(int folderFd, std::string_view relative, std::size_t maxSize,
                                                         struct timespec* modified)
{
    OwnedDescriptor fd = PF_TRY(openRegularFileBeneath(folderFd, relative));
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0)
        return Error::fromErrno(std::string(relative));
    // Taken from the opened file before its bytes are read, so it does not cover a change made
    // during the read.
    if (modified)
        *modified = st.st_mtim;
    if (std::uint64_t(st.st_size) > maxSize)
        return Error{EFBIG, std::string(relative) + ": larger than " + std::to_string(maxSize) + " bytes"};
    std::vector<std::uint8_t> bytes;
    bytes.reserve(std::size_t(st.st_size));
    std::uint8_t buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return Error::fromErrno("read " + std::string(relative));
        }
        if (n == 0)
            break;
        // The file may have grown since fstat. bytes.size() stays at or below maxSize, so the
        // subtraction cannot wrap: with maxSize 100000 and 65536 bytes held, 34464 more are
        // accepted.
        if (std::size_t(n) > maxSize - bytes.size())
            return Error{EFBIG, std::string(relative) + ": larger than " + std::to_string(maxSize) + " bytes"};
        bytes.insert(bytes.end(), buffer, buffer + n);
    }
    return bytes;
}

std::optional<std::string> relativePathBelow(const std::string& folder, const std::string& path)
{
    std::string root = folder;
    while (root.size() > 1 && root.back() == '/')
        root.pop_back();
    // Something must follow the folder and its slash: for "/a/b", both "/a/b" and "/a/b/" are
    // refused.
    if (root.empty() || path.size() <= root.size() + 1 || path.compare(0, root.size(), root) != 0)
        return std::nullopt;
    // The prefix must end at a component: "/a/bc/d" begins with "/a/b" but has 'c' where the slash
    // belongs.
    if (root != "/" && path[root.size()] != '/')
        return std::nullopt;
    // "/a/b/c/d" below "/a/b" gives "c/d"; for the root "/" only the one slash is dropped, so
    // "/etc" gives "etc".
    return path.substr(root == "/" ? 1 : root.size() + 1);
}

namespace {
// Keeps the root open for as long as relative is in use.
struct Below {
    OwnedDescriptor root;
    std::string relative;
};
Result<Below> below(const std::string& root, const std::string& path)
{
    // Compares text only and comes before any open; links and ".." further down are left to the
    // walk.
    auto relative = relativePathBelow(root, path);
    if (!relative)
        return Error{EXDEV, path + " does not lie in " + root};
    return Below{PF_TRY(openFolder(root)), *relative};
}
} // namespace

Status writeFileBelow(const std::string& root, const std::string& path, const std::uint8_t* bytes, std::size_t size,
                      bool flush)
{
    // b must live until the call returns, because only the plain descriptor number is passed on.
    Below b = PF_TRY(below(root, path));
    return writeFileBeneath(b.root.get(), b.relative, bytes, size, flush);
}

Status removeRegularFileBelow(const std::string& root, const std::string& path)
{
    Below b = PF_TRY(below(root, path));
    return removeRegularFileBeneath(b.root.get(), b.relative);
}

Result<std::vector<std::uint8_t>> readRegularFileBelow(const std::string& root, const std::string& path,
                                                       std::size_t maxSize, struct timespec* modified)
{
    Below b = PF_TRY(below(root, path));
    return readRegularFileBeneath(b.root.get(), b.relative, maxSize, modified);
}

} // namespace pf
