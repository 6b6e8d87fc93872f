/*
 * Copies folders and albums into a destination folder and reports what was copied, skipped or
 * failed. run() first plans everything as a list of jobs, in which an empty source means a folder
 * to make, and then works through it in order. A job's target begins with a marker byte and an
 * index into madeFolders_, because a top folder's final name is known only once it is made. A file
 * is copied under a temporary name, read back and compared, and only then named. A stop request or
 * a full destination ends the run, and the files left are counted as not copied.
 */
#include "plugins/backup/TevBackupCopier.h"

#include "platform/Digest.h"
#include "platform/FileContents.h"
#include "platform/FileManager.h"
#include "platform/FreeName.h"
#include "platform/Utf8.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// 1 << 20 is 1,048,576 bytes, which is also the most that is read between two checks for a stop
// request.
constexpr std::size_t kChunk = 1 << 20;

using pf::FileManager;

// Resolves links and dot parts, so that two paths to one folder compare equal. An empty result
// means the path could not be resolved; it never equals dest_ during a walk, since run() refuses
// an empty destination.
std::string canonical(const std::string& path)
{
    char buf[PATH_MAX];
    return ::realpath(path.c_str(), buf) ? std::string(buf) : std::string();
}

// These codes are taken to mean that the destination can hold no more. copyOne() hands them back
// and run() stops on them, where other errors cost only the one file.
bool isDestinationFullError(int err) { return err == ENOSPC || err == EFBIG || err == EDQUOT; }

std::string reasonOf(int err) { return std::strerror(err); }

// Owns a descriptor and closes it on every way out of a function. Copying is deleted because two
// owners would close the same number twice.
struct Fd {
    int fd = -1;
    explicit Fd(int f) : fd(f) {}
    ~Fd()
    {
        if (fd >= 0)
            ::close(fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    // Gives up ownership so the caller can close the file and see the result of close(), which the
    // destructor drops.
    int release()
    {
        int f = fd;
        fd = -1;
        return f;
    }
};

// write() may take fewer bytes than it was given: if 600 of 1000 are taken, the next round writes
// 400 from p + 600. err is set only when false is returned.
bool writeAll(int fd, const char* p, std::size_t n, int& err)
{
    while (n > 0) {
        const ssize_t w = ::write(fd, p, n);
        if (w < 0) {
            if (errno == EINTR)
                continue;
            err = errno;
            return false;
        }
        p += w;
        n -= std::size_t(w);
    }
    return true;
}

// Size and digest of a file's contents.
bool digestOfFile(const std::string& path, std::uint64_t& size, std::vector<std::uint8_t>& digest, int& err)
{
    // O_NOFOLLOW makes the open fail if a symbolic link stands in the file's place.
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (fd.fd < 0) {
        err = errno;
        return false;
    }
    pf::Digest d(pf::DigestAlgorithm::Sha256);
    std::unique_ptr<char[]> buf(new char[kChunk]);
    size = 0;
    for (;;) {
        const ssize_t r = ::read(fd.fd, buf.get(), kChunk);
        if (r < 0) {
            if (errno == EINTR)
                continue;
            err = errno;
            return false;
        }
        if (r == 0)
            break;
        d.update(buf.get(), std::size_t(r));
        size += std::uint64_t(r);
    }
    digest = d.finish();
    return true;
}

} // namespace

TevBackupCopier::TevBackupCopier(std::string destination, std::vector<std::string> folders,
                                 std::vector<TevBackupAlbum> albums)
    : dest_(std::move(destination)), albums_(std::move(albums))
{
    // Drops empty and repeated paths and keeps the order of first mention: "/a", "", "/a", "/b"
    // becomes "/a", "/b".
    for (auto& f : folders)
        if (!f.empty() && std::find(folders_.begin(), folders_.end(), f) == folders_.end())
            folders_.push_back(std::move(f));
}

// Turns an album's name into a single path part: "a/b" becomes "a_b" and "..x" becomes "__x".
std::string TevBackupCopier::folderNameForAlbum(const std::string& name)
{
    std::string out;
    for (char c : name)
        out += (c == '/' || c == '\0') ? '_' : c;
    // Leading dots would hide the folder or climb out of the destination.
    std::size_t dots = 0;
    while (dots < out.size() && out[dots] == '.')
        ++dots;
    if (dots > 0)
        out = std::string(dots, '_') + out.substr(dots);
    if (out.empty())
        out = "no name";
    // Cut to 200 bytes at a character's end, never inside one.
    return pf::utf8::truncated(out, 200);
}

// Adds jobs for what lies below dir, depth first. relTarget is the planned place of dir, still in
// marker form. An entry that cannot be read goes into the report and the walk carries on with the
// next.
void TevBackupCopier::walk(const std::string& dir, const std::string& relTarget, TevBackupReport& report)
{
    DIR* d = ::opendir(dir.c_str());
    if (!d) {
        report.failed.push_back({dir, "IDGM_BACKUP_REASON_FOLDER_UNREADABLE: " + reasonOf(errno)});
        return;
    }
    // The names are gathered and the directory closed before going deeper, so a deep tree does not
    // hold one descriptor open per level.
    std::vector<std::string> names;
    while (dirent* e = ::readdir(d)) {
        const std::string n = e->d_name;
        if (n != "." && n != "..")
            names.push_back(n);
    }
    ::closedir(d);
    // readdir() promises no order; sorting makes the order of the jobs, and so of the report,
    // repeatable.
    std::sort(names.begin(), names.end());
    for (const auto& n : names) {
        const std::string path = FileManager::stringByAppendingPathComponent(dir, n);
        struct stat st{};
        // lstat() describes a link itself, so links end in the last branch as not regular and
        // cannot lead the walk in a circle.
        if (::lstat(path.c_str(), &st) != 0) {
            report.failed.push_back({path, reasonOf(errno)});
            continue;
        }
        if (S_ISDIR(st.st_mode)) {
            // A destination lying inside a chosen folder would otherwise be copied into itself.
            if (canonical(path) == dest_) {
                report.skipped.push_back({path, "IDGM_BACKUP_REASON_DESTINATION"});
                continue;
            }
            // The folder's own job goes in before its contents, so it exists by the time they need
            // it, and empty folders are copied too.
            jobs_.push_back({"", FileManager::stringByAppendingPathComponent(relTarget, n), 0});
            walk(path, FileManager::stringByAppendingPathComponent(relTarget, n), report);
        } else if (S_ISREG(st.st_mode)) {
            jobs_.push_back({path, relTarget, std::uint64_t(st.st_size)});
        } else {
            report.skipped.push_back({path, "IDGM_BACKUP_REASON_NOT_REGULAR"});
        }
    }
}

void TevBackupCopier::planFolder(const std::string& folder, TevBackupReport& report)
{
    // A chosen folder may itself be a link, as it is resolved first; links met further down are
    // skipped.
    const std::string real = canonical(folder);
    struct stat st{};
    if (real.empty() || ::stat(real.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        report.failed.push_back({folder, "IDGM_BACKUP_REASON_FOLDER_MISSING"});
        return;
    }
    // A destination inside the folder is left out by the walk.
    const std::string name = FileManager::lastPathComponent(real);
    // The last part of the path "/" is "/" itself, which cannot name a folder.
    madeFolders_.push_back(name == "/" ? std::string("root") : name);
    // The first folder gets the marker and "0", and a folder "sub" below it the marker and
    // "0/sub". run() turns the index back into a path.
    const std::string top = "\x01" + std::to_string(madeFolders_.size() - 1);
    jobs_.push_back({"", top, 0});
    walk(real, top, report);
}

// An album's files all go straight into one folder wherever they come from, so two may share a
// name; claimFreeName() settles that when the copy is named.
void TevBackupCopier::planAlbum(const TevBackupAlbum& album, TevBackupReport& report)
{
    madeFolders_.push_back(folderNameForAlbum(album.name));
    const std::string top = "\x01" + std::to_string(madeFolders_.size() - 1);
    jobs_.push_back({"", top, 0});
    for (const auto& f : album.files) {
        struct stat st{};
        if (::lstat(f.c_str(), &st) != 0) {
            report.skipped.push_back({f, "IDGM_BACKUP_REASON_FILE_MISSING"});
            continue;
        }
        if (!S_ISREG(st.st_mode)) {
            report.skipped.push_back({f, "IDGM_BACKUP_REASON_NOT_REGULAR"});
            continue;
        }
        jobs_.push_back({f, top, std::uint64_t(st.st_size)});
    }
}

// Returns the path of the folder made. On failure the path is empty and error holds the error code
// as decimal digits, which run() turns back into a number.
std::string TevBackupCopier::makeTopFolder(const std::string& name, std::string& error)
{
    // mkdir() fails on a name already in use, so making the folder is itself the test for a free
    // name, with no gap between checking and making.
    auto made = pf::claimFreeName(dest_, name, {.numberBeforeExtension = false}, [](const std::string& path) -> pf::Status {
        if (::mkdir(path.c_str(), 0777) != 0)
            return pf::Error::fromErrno("mkdir " + path);
        return {};
    });
    if (!made) {
        error = std::to_string(made.error().code);
        return {};
    }
    return *made;
}

// Called once for each file that was tried, copied or not. Folder jobs do not count, in keeping
// with totalFiles_.
void TevBackupCopier::step()
{
    const std::size_t done = ++doneFiles_;
    if (progress_)
        progress_(done, totalFiles_);
}

// Returns 0 if the run may go on, even when this file failed, and an error code only when the
// destination is full. What became of the file is told in the report.
int TevBackupCopier::copyOne(const Job& job, TevBackupReport& report)
{
    // Non-blocking until it is known to be a plain file (a pipe put in its place would hang).
    Fd in(::open(job.source.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    if (in.fd < 0) {
        report.failed.push_back({job.source, reasonOf(errno)});
        return 0;
    }
    // Taken from the open descriptor and not the path, so it describes the very file being read.
    // It is also the state that the check after copying compares with.
    struct stat before{};
    if (::fstat(in.fd, &before) != 0 || !S_ISREG(before.st_mode)) {
        report.skipped.push_back({job.source, "IDGM_BACKUP_REASON_NOT_REGULAR"});
        return 0;
    }
    ::fcntl(in.fd, F_SETFL, ::fcntl(in.fd, F_GETFL) & ~O_NONBLOCK);
    const std::string name = FileManager::lastPathComponent(job.source);
    Fd out(-1);
    // The temporary file is made in the target folder because a rename works only within one file
    // system.
    auto made = pf::createTemporaryFileIn(job.targetFolder, {}, &out.fd);
    const std::string tmp = made ? *made : std::string();
    if (!made) {
        const int err = made.error().code;
        report.failed.push_back({job.source, "IDGM_BACKUP_REASON_CANNOT_WRITE: " + reasonOf(err)});
        return isDestinationFullError(err) ? err : 0;
    }
    // From here on a failure has to leave through this, which removes the temporary file. Errors
    // from reading or verifying pass 0, so they are not taken for a full destination.
    auto fail = [&](int err, const std::string& reason) {
        ::unlink(tmp.c_str());
        report.failed.push_back({job.source, reason});
        return isDestinationFullError(err) ? err : 0;
    };

    pf::Digest readDigest(pf::DigestAlgorithm::Sha256);
    std::uint64_t readSize = 0;
    std::unique_ptr<char[]> buf(new char[kChunk]);
    for (;;) {
        // Asked before each chunk, so a stop takes effect in the middle of a large file.
        if (stopped())
            return fail(0, "IDGM_BACKUP_REASON_CANCELLED");
        const ssize_t r = ::read(in.fd, buf.get(), kChunk);
        if (r < 0) {
            if (errno == EINTR)
                continue;
            return fail(0, "IDGM_BACKUP_REASON_CANNOT_READ: " + reasonOf(errno));
        }
        if (r == 0)
            break;
        readDigest.update(buf.get(), std::size_t(r));
        int err = 0;
        if (!writeAll(out.fd, buf.get(), std::size_t(r), err))
            return fail(err, isDestinationFullError(err) ? "IDGM_BACKUP_REASON_FULL" : reasonOf(err));
        readSize += std::uint64_t(r);
        doneBytes_ += std::uint64_t(r);
    }
    ::fchmod(out.fd, before.st_mode & 07777);
    // Set after the last write, as a later write would move the modification time to the present.
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    ::futimens(out.fd, times);
    // Lack of space may come to light only when the data is flushed or the file closed, so both
    // results are checked before the copy gets its name.
    if (::fsync(out.fd) != 0) {
        const int err = errno;
        return fail(err, isDestinationFullError(err) ? "IDGM_BACKUP_REASON_FULL" : reasonOf(err));
    }
    if (::close(out.release()) != 0) {
        const int err = errno;
        return fail(err, isDestinationFullError(err) ? "IDGM_BACKUP_REASON_FULL" : reasonOf(err));
    }
    struct stat after{};
    // Finds a source that was altered during the copy: one that grew from 100 to 120 bytes fails
    // on its size, one rewritten at the same length on its modification time.
    if (::fstat(in.fd, &after) != 0 || after.st_size != before.st_size || after.st_mtim.tv_sec != before.st_mtim.tv_sec ||
        after.st_mtim.tv_nsec != before.st_mtim.tv_nsec || std::uint64_t(after.st_size) != readSize)
        return fail(0, "IDGM_BACKUP_REASON_CHANGED");

    // Read the copy back: it must hold exactly what was read.
    const auto expected = readDigest.finish();
    std::uint64_t copySize = 0;
    std::vector<std::uint8_t> copyDigest;
    int err = 0;
    if (!digestOfFile(tmp, copySize, copyDigest, err))
        return fail(0, "IDGM_BACKUP_REASON_CANNOT_VERIFY: " + reasonOf(err));
    if (copySize != readSize || copyDigest != expected)
        return fail(0, "IDGM_BACKUP_REASON_MISMATCH");

    // The rename refuses a name that is taken, so an existing file is not overwritten.
    auto named = pf::claimFreeName(job.targetFolder, name, {}, [&](const std::string& target) { return pf::renameNoReplace(tmp, target); });
    if (!named) {
        const int err = named.error().code;
        return err == EEXIST ? fail(0, "IDGM_BACKUP_REASON_NO_NAME") : fail(err, "IDGM_BACKUP_REASON_CANNOT_NAME: " + reasonOf(err));
    }
    report.copied.push_back({job.source, *named});
    report.copiedBytes += readSize;
    return 0;
}

// report.error is set only if the destination cannot be used and nothing was started. Trouble with
// single entries goes into the report's lists.
TevBackupReport TevBackupCopier::run()
{
    TevBackupReport report;
    // Has to come before planning, since walk() compares resolved paths with dest_.
    dest_ = canonical(dest_);
    struct stat st{};
    if (dest_.empty() || ::stat(dest_.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        report.error = "IDGM_BACKUP_NO_SUCH_DESTINATION";
        return report;
    }
    // Making entries in a folder takes both write and search permission.
    if (::access(dest_.c_str(), W_OK | X_OK) != 0) {
        report.error = "IDGM_BACKUP_DESTINATION_READ_ONLY";
        return report;
    }
    jobs_.clear();
    madeFolders_.clear();
    for (const auto& f : folders_)
        planFolder(f, report);
    for (const auto& a : albums_)
        planAlbum(a, report);
    std::size_t files = 0;
    std::uint64_t bytes = 0;
    for (const auto& j : jobs_)
        if (!j.source.empty()) {
            ++files;
            bytes += j.size;
        }
    // Both totals are fixed before the first copy, so progress is measured against a steady
    // number; the sizes are those seen while planning.
    totalFiles_ = files;
    totalBytes_ = bytes;

    // Top folders get their names when the first of their entries is written.
    std::vector<std::string> tops(madeFolders_.size());
    // Skips the marker byte and reads digits up to the slash: a marker followed by "12/a/b" gives
    // 12.
    auto topIndex = [](const std::string& rel) { return std::size_t(std::strtoul(rel.c_str() + 1, nullptr, 10)); };
    auto resolve = [&](const std::string& rel, std::string& path) -> int {
        const auto slash = rel.find('/');
        const std::size_t index = topIndex(rel);
        // Empty means not made yet. After a failure it stays empty, so the next job for this
        // folder tries again.
        if (tops[index].empty()) {
            std::string error;
            tops[index] = makeTopFolder(madeFolders_[index], error);
            if (tops[index].empty())
                return std::stoi(error);
        }
        // If top folder 12 became "/dest/Photos", the target "12/a/b" after its marker gives
        // "/dest/Photos/a/b". Without a slash it is the top folder itself.
        path = slash == std::string::npos ? tops[index] : FileManager::stringByAppendingPathComponent(tops[index], rel.substr(slash + 1));
        return 0;
    };

    for (std::size_t i = 0; i < jobs_.size(); ++i) {
        const Job& job = jobs_[i];
        if (stopped()) {
            report.cancelled = true;
            for (std::size_t k = i; k < jobs_.size(); ++k)
                if (!jobs_[k].source.empty())
                    ++report.notCopied;
            break;
        }
        std::string folder;
        int err = resolve(job.targetFolder, folder);
        // A top folder has just been made by resolve, so only the folders below it are made here;
        // one that already exists is accepted.
        if (err == 0 && job.source.empty() && folder != tops[topIndex(job.targetFolder)]) {
            if (::mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST)
                err = errno;
        }
        int full = 0;
        if (err != 0) {
            if (!job.source.empty()) {
                report.failed.push_back({job.source, "IDGM_BACKUP_REASON_CANNOT_MAKE_FOLDER: " + reasonOf(err)});
                step();
            }
            full = isDestinationFullError(err) ? err : 0;
        } else if (!job.source.empty()) {
            // The list keeps its targets in marker form, so copyOne() gets a copy of the job that
            // holds the real path.
            Job target = job;
            target.targetFolder = folder;
            full = copyOne(target, report);
            step();
        }
        if (full != 0) {
            report.destinationFull = true;
            // Counts from i + 1, because file i is already listed as failed. On a stop the count
            // starts at i, which was not begun.
            for (std::size_t k = i + 1; k < jobs_.size(); ++k)
                if (!jobs_[k].source.empty())
                    ++report.notCopied;
            break;
        }
    }
    return report;
}
