/*
 * Turns a caller's path into one relative to a held folder descriptor and does the file work
 * through that descriptor. The file operations begin with relative(), which has resolve() check
 * the path and then cuts off the root; a refusal ends the operation before anything is opened. The
 * constructor sets root_ and rootFd_ together or not at all, so an object made from an unusable
 * folder refuses the paths it is given.
 */
#include "sdk/helperipc/KlfWorkingFolder.h"

#include "platform/Path.h"
#include "platform/FileContents.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string realPath(const std::string& p)
{
    char buf[PATH_MAX];
    if (!::realpath(p.c_str(), buf))
        return {};
    return buf;
}

} // namespace

KlfWorkingFolder::KlfWorkingFolder(const std::string& folder)
{
    struct stat st {};
    const std::string r = folder.empty() ? std::string() : realPath(folder);
    if (r.empty() || ::stat(r.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return;
    auto fd = pf::openFolder(r);
    if (!fd)
        return;
    root_ = r;
    rootFd_ = std::make_shared<pf::OwnedDescriptor>(std::move(*fd));
}

std::optional<std::string> KlfWorkingFolder::relative(const std::string& path) const
{
    const std::string full = resolve(path);
    if (full.empty() || !rootFd_)
        return std::nullopt;
    // resolve() guarantees the prefix; the 1 is for the slash. With root /a/work, /a/work/x/f.jpg
    // becomes x/f.jpg.
    return full.substr(root_.size() + 1);
}

pf::Result<pf::Data> KlfWorkingFolder::readFile(const std::string& path, std::size_t maxBytes) const
{
    auto rel = relative(path);
    if (!rel)
        return pf::Error{EACCES, path + ": not a file of the working folder"};
    auto fd = pf::openRegularFileBeneath(rootFd_->get(), *rel);
    if (!fd)
        return fd.error();
    struct stat st {};
    if (::fstat(fd->get(), &st) != 0)
        return pf::Error::fromErrno(path);
    // Checked before the buffer is allocated, so the limit also bounds the memory used.
    if (static_cast<std::uint64_t>(st.st_size) > maxBytes)
        return pf::Error{EFBIG, path + ": too large"};
    pf::Data data(static_cast<std::size_t>(st.st_size));
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::read(fd->get(), data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return pf::Error::fromErrno("read " + path);
        // The file became shorter after fstat; the buffer is cut to what was read.
        if (n == 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    data.resize(done);
    return data;
}

pf::Status KlfWorkingFolder::writeFile(const std::string& path, const pf::Data& bytes) const
{
    auto rel = relative(path);
    if (!rel)
        return pf::Error{EACCES, path + ": not a file of the working folder"};
    // O_NONBLOCK keeps the open from waiting on a pipe without a reader.
    auto fd = pf::openBeneath(rootFd_->get(), *rel, O_WRONLY | O_CREAT | O_NONBLOCK | O_NOCTTY, 0600);
    if (!fd)
        return fd.error();
    struct stat st {};
    if (::fstat(fd->get(), &st) != 0 || !S_ISREG(st.st_mode))
        return pf::Error{EINVAL, path + ": not a regular file"};
    // Emptied after the type check rather than by O_TRUNC in the open.
    if (::ftruncate(fd->get(), 0) != 0)
        return pf::Error::fromErrno("write " + path);
    return pf::writeAllToDescriptor(fd->get(), bytes.data(), bytes.size(), path);
}

void KlfWorkingFolder::removeFile(const std::string& path) const
{
    auto rel = relative(path);
    if (!rel)
        return;
    const std::string folder = pf::path::parent(*rel);
    if (folder.empty()) {
        ::unlinkat(rootFd_->get(), rel->c_str(), 0);
        return;
    }
    auto dir = pf::openBeneath(rootFd_->get(), folder, O_PATH | O_DIRECTORY);
    if (dir)
        ::unlinkat(dir->get(), pf::path::lastComponent(*rel).c_str(), 0);
}

std::string KlfWorkingFolder::resolve(const std::string& path) const
{
    if (root_.empty() || path.empty() || path.back() == '/')
        return {};
    const std::string dir = pf::path::parent(path, ".");
    const std::string name = pf::path::lastComponent(path);
    // A name of .. would lead out of the folder checked below.
    if (name.empty() || name == "." || name == "..")
        return {};
    // Just the folder is resolved: a file about to be written may not exist yet, and realpath
    // would fail on it.
    const std::string realDir = realPath(dir);
    if (realDir.empty())
        return {};
    // The slash matters: /a/work must not admit /a/work2.
    if (realDir != root_ && realDir.compare(0, root_.size() + 1, root_ + "/") != 0)
        return {};
    const std::string full = realDir + "/" + name;
    struct stat st {};
    if (::lstat(full.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
        return {};
    return full;
}
