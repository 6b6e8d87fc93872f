#include "platform/FileContents.h"

#include <cstdio>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace pf {

namespace {

struct Descriptor {
    int fd = -1;
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
    // Closes it, answering false when the close reported a failure.
    bool close()
    {
        const int f = fd;
        fd = -1;
        return ::close(f) == 0;
    }
};

std::string folderOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

void flushFolder(const std::string& dir)
{
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// The mode the replacement of path gets: the replaced file's, else a new file's.
mode_t replacementMode(const std::string& path, mode_t createMode)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode))
        return st.st_mode & 07777;
    return createMode & ~currentUmask() & 07777;
}

// A new temporary file beside path (mode 0600 until it is given its final mode).
Result<std::string> createSibling(const std::string& path, const std::string& suffix, Descriptor& out)
{
    const std::string dir = folderOf(path);
    const std::size_t slash = path.rfind('/');
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    if (base.empty())
        return Error::withMessage("no file name in " + path);
    static thread_local std::mt19937_64 rng{std::random_device{}()};
    for (int attempt = 0; attempt < 100; ++attempt) {
        char tag[24];
        std::snprintf(tag, sizeof tag, "%016llx", static_cast<unsigned long long>(rng()));
        std::string tmp = dir + "/." + base + "." + tag + ".tmp" + suffix;
        out.fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (out.fd >= 0)
            return tmp;
        if (errno != EEXIST)
            return Error::fromErrno("create a temporary file in " + dir);
    }
    return Error::withMessage("create a temporary file in " + dir + ": no free name");
}

// Gives the temporary file its mode, flushes it and renames it over target.
Status finishReplacement(Descriptor& fd, const std::string& tmp, const std::string& target, mode_t mode,
                         bool flush = true)
{
    Status s;
    if (::fchmod(fd.fd, mode) != 0)
        s = Error::fromErrno("write " + target);
    else if (flush && ::fsync(fd.fd) != 0)
        s = Error::fromErrno("write " + target);
    if (!fd.close() && s)
        s = Error::fromErrno("write " + target);
    if (s && ::rename(tmp.c_str(), target.c_str()) != 0)
        s = Error::fromErrno("replace " + target);
    if (!s) {
        ::unlink(tmp.c_str());
        return s;
    }
    if (flush)
        flushFolder(folderOf(target));
    return {};
}

} // namespace

mode_t currentUmask()
{
    if (FILE* f = std::fopen("/proc/self/status", "re")) {
        char line[256];
        unsigned mask = 0;
        bool found = false;
        while (!found && std::fgets(line, sizeof line, f))
            found = std::sscanf(line, "Umask: %o", &mask) == 1;
        std::fclose(f);
        if (found)
            return static_cast<mode_t>(mask);
    }
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return mask;
}

Status writeAllToDescriptor(int fd, const std::uint8_t* bytes, std::size_t size, const std::string& path)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, bytes, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return Error::fromErrno("write " + path);
        }
        bytes += n;
        size -= static_cast<std::size_t>(n);
    }
    return {};
}

Result<Data> readFileContents(const std::string& path, const FileReadOptions& options)
{
    // Opened without waiting: a named pipe without a writer would block the open
    // (and the reader) for good. What was opened is what is checked and read.
    Descriptor fd{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY)};
    if (fd.fd < 0)
        return Error::fromErrno("open " + path);
    struct stat st {};
    if (::fstat(fd.fd, &st) != 0)
        return Error::fromErrno("open " + path);
    if (S_ISDIR(st.st_mode) || (options.regularFileOnly && !S_ISREG(st.st_mode)))
        return Error{EISDIR, "not a regular file: " + path};
    if (const int flags = ::fcntl(fd.fd, F_GETFL); flags < 0 || ::fcntl(fd.fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
        return Error::fromErrno("open " + path);
    if (S_ISREG(st.st_mode) && static_cast<std::uint64_t>(st.st_size) > options.maxSize)
        return Error{EFBIG, "file too large: " + path};
    Data data;
    if (S_ISREG(st.st_mode))
        data.reserve(static_cast<std::size_t>(st.st_size));
    std::uint8_t buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd.fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return Error::fromErrno("read " + path);
        }
        if (n == 0)
            break;
        if (static_cast<std::size_t>(n) > options.maxSize - data.size())
            return Error{EFBIG, "file too large: " + path};
        data.insert(data.end(), buffer, buffer + n);
    }
    return data;
}

Status writeFileContents(const std::string& path, const std::uint8_t* bytes, std::size_t size,
                         const FileWriteOptions& options)
{
    if (!options.atomically) {
        int flags = O_WRONLY | O_TRUNC | O_CLOEXEC;
        if (!options.mustExist)
            flags |= O_CREAT;
        if (options.noFollow)
            flags |= O_NOFOLLOW;
        Descriptor fd{::open(path.c_str(), flags, options.createMode)};
        if (fd.fd < 0)
            return Error::fromErrno("open " + path);
        if (Status s = writeAllToDescriptor(fd.fd, bytes, size, path); !s)
            return s;
        if (options.flush && ::fsync(fd.fd) != 0)
            return Error::fromErrno("write " + path);
        if (!fd.close())
            return Error::fromErrno("write " + path);
        return {};
    }
    Descriptor fd;
    auto tmp = createSibling(path, {}, fd);
    if (!tmp)
        return tmp.error();
    if (Status s = writeAllToDescriptor(fd.fd, bytes, size, path); !s) {
        ::unlink(tmp->c_str());
        return s;
    }
    return finishReplacement(fd, *tmp, path, replacementMode(path, options.createMode));
}

Status writeFileContents(const std::string& path, const Data& bytes, const FileWriteOptions& options)
{
    return writeFileContents(path, bytes.data(), bytes.size(), options);
}

Status replaceFileWith(const std::string& target, const std::function<Status(const std::string& temporaryPath)>& fill,
                       const std::string& suffix, bool flush)
{
    Descriptor fd;
    auto tmp = createSibling(target, suffix, fd);
    if (!tmp)
        return tmp.error();
    fd.close();
    auto fail = [&](Error e) -> Status {
        ::unlink(tmp->c_str());
        return e;
    };
    if (Status s = fill(*tmp); !s)
        return fail(s.error());
    // The writer may have replaced the file at the temporary path: flush what is there now.
    fd.fd = ::open(tmp->c_str(), O_RDONLY | O_CLOEXEC);
    if (fd.fd < 0)
        return fail(Error::fromErrno("open " + *tmp));
    return finishReplacement(fd, *tmp, target, replacementMode(target, 0666), flush);
}

} // namespace pf
