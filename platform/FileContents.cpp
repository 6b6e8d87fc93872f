/*
 * Reads whole files and writes them either directly or through a temporary file beside the target.
 * A replacement resolves a link at the path, creates the temporary, fills it, and then gives it
 * its mode, flushes, closes and renames it; a target with several hard links is overwritten in
 * place instead. The folder is flushed last, at once or through the FolderFlushBatch that the
 * calling thread has joined. Temporary names follow a recognisable pattern, by which leftovers are
 * found and swept when a folder is first used for temporaries. The current batch is kept per
 * thread, while the set of swept folders is shared by the process under a lock.
 */
#include "platform/Path.h"
#include "platform/FileContents.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <random>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace pf {

namespace {

// Closes its descriptor at the end of the scope. Pass it by reference: a copy would close the same
// number a second time.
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
        // fd is cleared before the close, so the destructor does not try again even if close
        // fails; the number may already belong to another file by then.
        const int f = fd;
        fd = -1;
        return ::close(f) == 0;
    }
};

// Makes a rename in the folder durable. It is a best effort: a folder that cannot be opened or
// flushed is passed over without an error.
void flushFolder(const std::string& dir)
{
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// The batch this thread's replacements report to; null means each folder is flushed at once.
thread_local FolderFlushBatch* tCurrentBatch = nullptr;

} // namespace

// Locked because members on several threads may add to one batch. As a set it holds a folder once,
// however many files were replaced there.
struct FolderFlushBatch::Folders {
    std::mutex lock;
    std::set<std::string> pending;
};

FolderFlushBatch::FolderFlushBatch() : folders_(std::make_unique<Folders>()) {}

FolderFlushBatch::~FolderFlushBatch() { flush(); }

// Returns how many distinct folders were waiting, including ones that could not be opened.
std::size_t FolderFlushBatch::flush()
{
    std::set<std::string> folders;
    {
        // Takes the set out under the lock and flushes after releasing it, so threads adding
        // folders do not wait for the disk.
        std::lock_guard<std::mutex> guard(folders_->lock);
        folders.swap(folders_->pending);
    }
    for (const auto& f : folders)
        flushFolder(f);
    return folders.size();
}

void FolderFlushBatch::add(const std::string& folder)
{
    std::lock_guard<std::mutex> guard(folders_->lock);
    folders_->pending.insert(folder);
}

// Remembers the batch that was current before, so members can be nested. A member must end on the
// thread that made it, inner ones before outer ones, and the batch must outlive it.
FolderFlushBatch::Member::Member(FolderFlushBatch& batch) : previous_(tCurrentBatch) { tCurrentBatch = &batch; }

FolderFlushBatch::Member::~Member() { tCurrentBatch = previous_; }

void collectOrFlushFolder(const std::string& folder)
{
    if (tCurrentBatch)
        tCurrentBatch->add(folder);
    else
        flushFolder(folder);
}

namespace {

// The mode the replacement of path gets: the replaced file's, else a new file's.
mode_t replacementMode(const std::string& path, mode_t createMode)
{
    struct stat st {};
    // The mask drops the file type bits: 0100644 becomes 0644.
    if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode))
        return st.st_mode & 07777;
    // The umask is applied by hand because the mode is later set with fchmod, which ignores it:
    // 0666 under umask 022 gives 0644.
    return createMode & ~currentUmask() & 07777;
}

constexpr char kTemporaryPrefix[] = ".tevtmp-";
// sizeof counts the closing null, which is no part of the prefix: 9 - 1 = 8.
constexpr std::size_t kTemporaryPrefixLength = sizeof kTemporaryPrefix - 1;

// Each folder is swept once a run, when the first temporary is made there.
void sweepOnce(const std::string& folder)
{
    // Never destroyed: files are still written while the process ends (settings saved at exit).
    static auto* lock = new std::mutex;
    static auto* swept = new std::set<std::string>;
    {
        // Only the note in the set is made under the lock. The folder is noted before it is swept,
        // so a second thread goes on at once instead of sweeping too or waiting.
        std::lock_guard g(*lock);
        if (!swept->insert(folder).second)
            return;
    }
    sweepStaleTemporaries(folder);
}

// A new temporary file beside path (mode 0600 until it is given its final mode).
Result<std::string> createSibling(const std::string& path, const std::string& suffix, Descriptor& out)
{
    if (path.empty() || path.back() == '/')
        return Error::withMessage("no file name in " + path);
    // The same folder means the same file system, which rename needs.
    return createTemporaryFileIn(path::parent(path, "."), suffix, &out.fd);
}

// Copies all of in to out from the start and cuts out to that length.
Status copyWhole(int in, int out, const std::string& path)
{
    // pread and pwrite take explicit offsets and leave the file positions alone, so writeInPlace
    // can fill its copy aside and later read it from the start without seeking.
    std::vector<std::uint8_t> buffer(1 << 17);
    off_t offset = 0;
    for (;;) {
        const ssize_t n = ::pread(in, buffer.data(), buffer.size(), offset);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return Error::fromErrno("read for " + path);
        }
        if (n == 0)
            break;
        // pwrite may take less than asked: if 100000 of 131072 bytes go out, the next turn writes
        // the other 31072 at offset + 100000.
        std::size_t done = 0;
        while (done < std::size_t(n)) {
            const ssize_t w = ::pwrite(out, buffer.data() + done, std::size_t(n) - done, offset + off_t(done));
            if (w < 0) {
                if (errno == EINTR)
                    continue;
                return Error::fromErrno("write " + path);
            }
            done += std::size_t(w);
        }
        offset += n;
    }
    // Cuts off what is left of longer old contents: 4 KB written over 10 KB must leave 4 KB.
    if (::ftruncate(out, offset) != 0 || ::fsync(out) != 0)
        return Error::fromErrno("write " + path);
    return {};
}

// The new contents (the finished temporary file) written into target itself, for a
// file with several names: the old contents wait in a copy aside until the new ones
// are flushed, and go back when the write fails.
Status writeInPlace(const std::string& tmp, const std::string& target)
{
    Descriptor source{::open(tmp.c_str(), O_RDONLY | O_CLOEXEC)};
    // Opened for reading as well, and without O_TRUNC, because the old contents are copied aside
    // from this same descriptor before anything is overwritten.
    Descriptor file{::open(target.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC)};
    if (source.fd < 0 || file.fd < 0)
        return Error::fromErrno("write " + target);
    Descriptor aside;
    auto asidePath = createTemporaryFileIn(path::parent(target, "."), {}, &aside.fd);
    if (!asidePath)
        return asidePath.error();
    // The copy must be complete and flushed before the first byte of target changes; a failure up
    // to here leaves target as it was.
    if (Status s = copyWhole(file.fd, aside.fd, *asidePath); !s) {
        ::unlink(asidePath->c_str());
        return s;
    }
    Status written = copyWhole(source.fd, file.fd, target);
    // If the old contents can be put back, the copy is removed and the write error returned. If
    // not, the copy stays as the only full set of the old contents, and the message names it.
    if (!written) {
        if (!copyWhole(aside.fd, file.fd, target))
            return Error{written.error().code,
                         written.errorMessage() + "; its old contents are kept in " + *asidePath};
    }
    ::unlink(asidePath->c_str());
    return written;
}

// Gives the temporary file its mode, flushes it and puts it in the place of target.
Status finishReplacement(Descriptor& fd, const std::string& tmp, const std::string& target, mode_t mode,
                         bool flush = true)
{
    Status s;
    // The final mode is set only now, so the file stays at 0600 while it is being filled.
    if (::fchmod(fd.fd, mode) != 0)
        s = Error::fromErrno("write " + target);
    else if (flush && ::fsync(fd.fd) != 0)
        s = Error::fromErrno("write " + target);
    // close comes first in the condition so that it runs even after an earlier failure, whose
    // error is then kept.
    if (!fd.close() && s)
        s = Error::fromErrno("write " + target);
    struct stat st {};
    // A rename would detach this name from the others: with a and b naming one file, replacing a
    // would leave b with the old contents. lstat looks at the name itself, and a missing target
    // simply has no other names.
    const bool severalNames = ::lstat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink > 1;
    if (s && severalNames) {
        // No folder flush is needed on this way, since target keeps its directory entry; copyWhole
        // has flushed the contents.
        s = writeInPlace(tmp, target);
        ::unlink(tmp.c_str());
        return s;
    }
    // rename swaps the file in one step, so a reader opening target finds either the old file or
    // the new one.
    if (s && ::rename(tmp.c_str(), target.c_str()) != 0)
        s = Error::fromErrno("replace " + target);
    if (!s) {
        ::unlink(tmp.c_str());
        return s;
    }
    // Only after the rename, since it is the renamed entry that has to reach the disk.
    if (flush)
        collectOrFlushFolder(path::parent(target, "."));
    return {};
}

} // namespace

namespace {
bool hexRun(const std::string& s, std::size_t at, std::size_t n)
{
    // Makes sure that n characters are there before any of them is read.
    if (at + n > s.size())
        return false;
    for (std::size_t i = at; i < at + n; ++i)
        if (!std::isxdigit(static_cast<unsigned char>(s[i])))
            return false;
    return true;
}

// The names earlier versions gave their temporaries: ".<name>.<16 hex>.tmp[.<ext>]"
// for replacements and ".tevbackup-XXXXXX" for backup copies.
bool isEarlierTemporaryFileName(const std::string& name)
{
    // 11 characters of prefix and 6 more make 17.
    if (name.size() == 17 && name.compare(0, 11, ".tevbackup-") == 0)
        return std::all_of(name.begin() + 11, name.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)); });
    // The shortest match is a dot, a one-letter name, a dot, 16 hex digits and ".tmp": 1 + 1 + 1 +
    // 16 + 4 = 23.
    if (name.size() < 23 || name[0] != '.')
        return false;
    std::size_t tmp = name.rfind(".tmp");
    // In that shortest name ".tmp" starts at 19. For ".a.0123456789abcdef.tmp.png" tmp is 19, the
    // tail is ".png", the dot is at 19 - 17 = 2 and the digits start at 3.
    while (tmp != std::string::npos && tmp >= 19) {
        const std::string tail = name.substr(tmp + 4);
        const bool extension = tail.empty() || (tail[0] == '.' && tail.find('.', 1) == std::string::npos);
        if (extension && name[tmp - 17] == '.' && hexRun(name, tmp - 16, 16))
            return true;
        // The last ".tmp" may itself be the extension, as in ".a.0123456789abcdef.tmp.tmp", so
        // earlier places are tried too.
        tmp = tmp == 0 ? std::string::npos : name.rfind(".tmp", tmp - 1);
    }
    return false;
}
} // namespace

// Whatever follows the 16 digits is accepted, because newTemporaryFileName may append a suffix.
// The sweeps delete files by this test, so the two functions must agree on the format.
bool isTemporaryFileName(const std::string& name)
{
    if (name.size() >= kTemporaryPrefixLength + 16 && name.compare(0, kTemporaryPrefixLength, kTemporaryPrefix) == 0 &&
        hexRun(name, kTemporaryPrefixLength, 16))
        return true;
    return isEarlierTemporaryFileName(name);
}

std::string newTemporaryFileName(const std::string& suffix)
{
    // One generator per thread, so drawing a number needs no lock.
    static thread_local std::mt19937_64 rng{std::random_device{}()};
    char tag[24];
    // Padded with zeros to exactly 16 digits, the count isTemporaryFileName asks for.
    std::snprintf(tag, sizeof tag, "%016llx", static_cast<unsigned long long>(rng()));
    return kTemporaryPrefix + std::string(tag) + suffix;
}

Result<std::string> createTemporaryFileIn(const std::string& folder, const std::string& suffix, int* fd)
{
    sweepOnce(folder);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string tmp = folder + "/" + newTemporaryFileName(suffix);
        // O_EXCL refuses any existing entry, a link included, so the file is certain to be new.
        // Only a taken name is worth another try; other errors end the loop.
        const int made = ::open(tmp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (made >= 0) {
            // With fd given, the caller owns the open descriptor; without it the file is closed
            // and just its path is handed back.
            if (fd)
                *fd = made;
            else
                ::close(made);
            return tmp;
        }
        if (errno != EEXIST)
            return Error::fromErrno("create a temporary file in " + folder);
    }
    return Error::withMessage("create a temporary file in " + folder + ": no free name");
}

Result<std::string> createTemporaryFolderIn(const std::string& folder)
{
    sweepOnce(folder);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string tmp = folder + "/" + newTemporaryFileName();
        // mkdir does not accept an existing folder, so the one returned was made here. The caller
        // has to remove it: the sweeps unlink regular files only.
        if (::mkdir(tmp.c_str(), 0700) == 0)
            return tmp;
        if (errno != EEXIST)
            return Error::fromErrno("create a temporary folder in " + folder);
    }
    return Error::withMessage("create a temporary folder in " + folder + ": no free name");
}

namespace {

// Sweeps the folder open as fd (taken over) and, deep below it, its real folders.
std::size_t sweepAt(int fd, std::int64_t maxAgeSeconds, bool deep, int depth = 0)
{
    // From here on the stream owns fd and closedir closes it; only when fdopendir fails must it be
    // closed by hand.
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return 0;
    }
    const std::int64_t now = std::int64_t(std::time(nullptr));
    std::size_t removed = 0;
    while (const dirent* e = ::readdir(dir)) {
        const char* name = e->d_name;
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
            continue;
        const bool ours = isTemporaryFileName(name);
        // A shallow sweep skips foreign names before the fstatat, which saves a system call for
        // each.
        if (!ours && !deep)
            continue;
        struct stat st {};
        // Links are judged as links, so they are neither followed nor removed.
        if (::fstatat(::dirfd(dir), name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (ours && S_ISREG(st.st_mode)) {
            // A young file may still be in use by another process. The age must exceed the limit:
            // with 3600, a file changed 3600 seconds ago stays and one changed 3601 seconds ago
            // goes. A time in the future gives a negative age and stays too.
            if (now - std::int64_t(st.st_mtim.tv_sec) > maxAgeSeconds && ::unlinkat(::dirfd(dir), name, 0) == 0)
                ++removed;
        } else if (deep && S_ISDIR(st.st_mode) && depth < 256) {
            // Each level keeps a folder open during the recursion, so the depth limit also bounds
            // the open descriptors. O_NOFOLLOW covers a folder swapped for a link since the
            // fstatat.
            const int sub = ::openat(::dirfd(dir), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (sub >= 0)
                removed += sweepAt(sub, maxAgeSeconds, true, depth + 1);
        }
    }
    ::closedir(dir);
    return removed;
}

} // namespace

std::size_t sweepStaleTemporaries(const std::string& folder, std::int64_t maxAgeSeconds)
{
    // A folder that cannot be opened counts as nothing removed.
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    return fd < 0 ? 0 : sweepAt(fd, maxAgeSeconds, false);
}

std::size_t sweepStaleTemporariesBelow(const std::string& folder, std::int64_t maxAgeSeconds)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    return fd < 0 ? 0 : sweepAt(fd, maxAgeSeconds, true);
}

Status renameNoReplace(const std::string& from, const std::string& to)
{
    // The kernel checks and renames in one step, so no file made in between can be overwritten.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return {};
    // These two errors can mean that the flag or the call is not supported; others, such as
    // EEXIST, are the real answer.
    if (errno != EINVAL && errno != ENOSYS)
        return Error::fromErrno("rename to " + to);
    // A file system without RENAME_NOREPLACE: a hard link never replaces; a folder
    // takes the place of an empty one made for it here.
    struct stat st {};
    if (::lstat(from.c_str(), &st) != 0)
        return Error::fromErrno("rename " + from);
    if (!S_ISDIR(st.st_mode)) {
        // link fails when the name is taken. For a moment the file has both names, then the old
        // one is removed.
        if (::link(from.c_str(), to.c_str()) != 0)
            return Error::fromErrno("rename to " + to);
        ::unlink(from.c_str());
        return {};
    }
    // mkdir fails if anything is at the name, and rename replaces a folder only while it is empty,
    // so contents that someone adds in between make it fail instead of being lost.
    if (::mkdir(to.c_str(), 0700) != 0)
        return Error::fromErrno("rename to " + to);
    if (::rename(from.c_str(), to.c_str()) != 0) {
        // Saved because rmdir may change errno.
        const int err = errno;
        ::rmdir(to.c_str());
        return Error::fromErrno("rename to " + to, err);
    }
    return {};
}

// Renaming over a link would replace the link, not the file behind it. Resolving it first also
// puts the temporary file into the real file's folder. A path that does not exist yet is returned
// as it is, but a dangling link is an error.
Result<std::string> replacementTarget(const std::string& path)
{
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
        return path;
    char* real = ::realpath(path.c_str(), nullptr);
    if (!real)
        return Error::fromErrno("the link " + path + " leads to no file");
    std::string target(real);
    std::free(real);
    return target;
}

// umask can only be read by setting it, which affects the whole process, so the value is first
// looked for in /proc. A line with 0022 is read as octal and gives 022.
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
    // The fallback sets a mask and puts the old one back; files that other threads create between
    // the two calls get 022.
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return mask;
}

Status writeAllToDescriptor(int fd, const std::uint8_t* bytes, std::size_t size, const std::string& path)
{
    // write may take only part of the bytes, so the rest is offered again. With size 0 bytes is
    // not touched.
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

Status copyFileContentsToDescriptor(const std::string& source, int fd, const std::string& path)
{
    Descriptor in{::open(source.c_str(), O_RDONLY | O_CLOEXEC)};
    if (in.fd < 0)
        return Error::fromErrno("open " + source);
    // The kernel copies while it can; file systems that cannot (or a pipe) get a plain loop.
    for (;;) {
        // The null offsets make the call use and advance both file positions. The plain loop below
        // therefore carries on where the kernel stopped, and nothing is copied twice.
        const ssize_t n = ::copy_file_range(in.fd, nullptr, fd, nullptr, std::size_t(1) << 30, 0);
        if (n > 0)
            continue;
        if (n == 0)
            return {};
        if (errno == EINTR)
            continue;
        // With these errors the plain loop is tried instead. EBADF is among them because
        // copy_file_range gives it for a target opened for appending; a truly bad descriptor fails
        // again in the loop.
        if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP && errno != EBADF)
            return Error::fromErrno("write " + path);
        break;
    }
    std::vector<std::uint8_t> buffer(1 << 17);
    for (;;) {
        const ssize_t n = ::read(in.fd, buffer.data(), buffer.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return Error::fromErrno("read " + source);
        }
        if (n == 0)
            return {};
        if (Status w = writeAllToDescriptor(fd, buffer.data(), static_cast<std::size_t>(n), path); !w)
            return w;
    }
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
    // Back to blocking reads, so that an empty pipe is waited for instead of failing with EAGAIN.
    if (const int flags = ::fcntl(fd.fd, F_GETFL); flags < 0 || ::fcntl(fd.fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
        return Error::fromErrno("open " + path);
    // Only a regular file has a size to judge beforehand; other kinds are held to the limit while
    // they are read.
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
        // Covers pipes and files that grow during the read. data.size() does not exceed maxSize,
        // so the subtraction cannot wrap, and exactly maxSize bytes are still accepted.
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
        // The direct way empties the file on opening, so a failure later on leaves it incomplete.
        int flags = O_WRONLY | O_TRUNC | O_CLOEXEC;
        if (!options.mustExist)
            flags |= O_CREAT;
        if (options.noFollow)
            flags |= O_NOFOLLOW;
        // createMode counts only when O_CREAT makes a new file, and the kernel takes the umask off
        // it.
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
    const std::string target = PF_TRY(replacementTarget(path));
    Descriptor fd;
    auto tmp = createSibling(target, {}, fd);
    if (!tmp)
        return tmp.error();
    // Up to here only the temporary file has been touched, so removing it undoes everything.
    if (Status s = writeAllToDescriptor(fd.fd, bytes, size, target); !s) {
        ::unlink(tmp->c_str());
        return s;
    }
    // The mode is read from target while the old file is still there, before the rename.
    return finishReplacement(fd, *tmp, target, replacementMode(target, options.createMode));
}

Status writeFileContents(const std::string& path, const Data& bytes, const FileWriteOptions& options)
{
    return writeFileContents(path, bytes.data(), bytes.size(), options);
}

Status replaceFileWith(const std::string& path, const std::function<Status(const std::string& temporaryPath)>& fill,
                       const std::string& suffix, bool flush)
{
    const std::string target = PF_TRY(replacementTarget(path));
    Descriptor fd;
    auto tmp = createSibling(target, suffix, fd);
    if (!tmp)
        return tmp.error();
    // fill works by path, so the descriptor is not needed until the file is finished.
    fd.close();
    // Each failure before finishReplacement goes through here so that no temporary file is left;
    // after that finishReplacement removes it.
    auto fail = [&](Error e) -> Status {
        ::unlink(tmp->c_str());
        return e;
    };
    if (Status s = fill(*tmp); !s)
        return fail(s.error());
    // The writer may have replaced the file at the temporary path: flush what is there now.
    fd.fd = ::open(tmp->c_str(), O_RDONLY | O_CLOEXEC);
    // Fails as well when fill left no file at the path. Reading access is enough for the fchmod
    // and fsync that follow.
    if (fd.fd < 0)
        return fail(Error::fromErrno("open " + *tmp));
    return finishReplacement(fd, *tmp, target, replacementMode(target, 0666), flush);
}

} // namespace pf
