/*
 * Wraps Linux file system calls for queries, listing, copying, moving, removing and volume lookup,
 * and reports failures with the errno and the path concerned. Files and folders are copied under a
 * temporary name beside the destination and then renamed without replacing, so an unfinished copy
 * does not appear under the final name. A move is a rename where the kernel can do it; between
 * file systems it becomes that same copy followed by removal of the source. Volume queries combine
 * the mount table with sysfs, which tells whether a device is local and removable. Apart from the
 * shared manager and a test hook, nothing is kept between calls.
 */
#include "platform/Path.h"
#include "platform/FileManager.h"
#include "platform/FreeName.h"
#include "platform/FileContents.h"
#include "platform/FileManager_p.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <climits>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <linux/fs.h>
#include <sstream>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <sys/types.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace pf {

namespace mounts {

// The mount table writes blanks and backslashes inside a field as a backslash and three octal
// digits. "\040" gives (0 << 6) | (4 << 3) | 0 = 32, a space. The first digit goes up to 3 only,
// because \377 is 255, the largest byte. Anything that is not a full escape is copied unchanged.
std::string unescapedMountField(const std::string& s)
{
    auto octal = [](char c, char highest) { return c >= '0' && c <= highest; };
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 3 < s.size() && octal(s[i + 1], '3') && octal(s[i + 2], '7') && octal(s[i + 3], '7')) {
            out += static_cast<char>(((s[i + 1] - '0') << 6) | ((s[i + 2] - '0') << 3) | (s[i + 3] - '0'));
            i += 3;
        } else {
            out += s[i];
        }
    }
    return out;
}

// Expects the layout of /proc/self/mountinfo. Lines that do not parse are left out, and a file
// that cannot be opened gives an empty list, not an error.
std::vector<MountEntry> readMountTable(const std::string& path)
{
    std::vector<MountEntry> entries;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream ls(line);
        std::string id, parent, devno, root, mountPoint, options;
        if (!(ls >> id >> parent >> devno >> root >> mountPoint >> options))
            continue;
        std::string field;
        // The number of optional fields varies from line to line; a lone "-" ends them, and the
        // file system type and source follow it.
        while (ls >> field && field != "-") {
        }
        MountEntry e;
        ls >> e.fsType >> e.source;
        if (std::sscanf(devno.c_str(), "%u:%u", &e.major, &e.minor) != 2)
            continue;
        // The whole field must be a number: "36x" is refused and not read as 36.
        const auto idRead = std::from_chars(id.data(), id.data() + id.size(), e.id);
        if (idRead.ec != std::errc() || idRead.ptr != id.data() + id.size())
            continue;
        e.options = options;
        // Unescaped only after the line was split at blanks: decoded earlier, a mount point with a
        // space in it would fall into two fields.
        e.mountPoint = unescapedMountField(mountPoint);
        e.source = unescapedMountField(e.source);
        entries.push_back(std::move(e));
    }
    return entries;
}

} // namespace mounts

namespace {

Date dateOf(const timespec& ts)
{
    return Date::fromUnix(static_cast<double>(ts.tv_sec) + ts.tv_nsec / 1e9);
}

// Copies the regular file src into out (open for writing), with its mode and dates,
// flushed to disk: a move removes the source only after this.
Status copyFileInto(const std::string& src, int out, const std::string& dst, const struct stat& st)
{
    Status result = copyFileContentsToDescriptor(src, out, dst);
    // Mode and dates come after the bytes, because writing would change the modification time
    // again, and before the fsync, so that it covers them as well. Their results are not checked:
    // a file system that cannot hold them still gets the contents.
    if (result) {
        ::fchmod(out, st.st_mode & 07777);
        timespec times[2] = {st.st_atim, st.st_mtim};
        ::futimens(out, times);
        if (::fsync(out) != 0)
            result = Error::fromErrno("write " + dst);
    }
    return result;
}

Status copyFile(const std::string& src, const std::string& dst, const struct stat& st)
{
    // O_EXCL refuses a name already taken, so the unlink below can only hit a file this call made.
    // The file stays private to its owner until copyFileInto gives it the source's mode.
    int out = ::open(dst.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (out < 0)
        return Error::fromErrno("create " + dst);
    Status result = copyFileInto(src, out, dst, st);
    // A failing close counts as a failed copy, but does not hide an earlier error.
    if (::close(out) != 0 && result)
        result = Error::fromErrno("close " + dst);
    if (!result)
        ::unlink(dst.c_str());
    return result;
}

Status copyLink(const std::string& src, const std::string& dst, const struct stat& st)
{
    // For a link, st_size is the length of its target; some file systems, such as proc, report 0,
    // hence PATH_MAX. The extra byte is for the terminator readlink does not write: a target of 11
    // characters gets 12 bytes, and index 11 becomes 0.
    std::vector<char> target(static_cast<size_t>(st.st_size > 0 ? st.st_size : PATH_MAX) + 1);
    ssize_t n = ::readlink(src.c_str(), target.data(), target.size() - 1);
    if (n < 0)
        return Error::fromErrno("readlink " + src);
    target[static_cast<size_t>(n)] = 0;
    // The target text is copied as it stands, so a relative link is resolved from its new folder.
    if (::symlink(target.data(), dst.c_str()) != 0)
        return Error::fromErrno("symlink " + dst);
    return {};
}

// Copies src to dst, which this copy made or may make (inside a temporary folder of its own).
Status copyTree(const std::string& src, const std::string& dst, bool dstMade = false)
{
    struct stat st {};
    if (::lstat(src.c_str(), &st) != 0)
        return Error::fromErrno("stat " + src);
    // Tested before the folder case, with lstat: a link to a folder is copied as a link and not
    // entered, which also keeps link cycles out of the recursion.
    if (S_ISLNK(st.st_mode))
        return copyLink(src, dst, st);
    if (S_ISDIR(st.st_mode)) {
        // Made with 0700 so that entries can be created in it whatever the source's mode is.
        if (!dstMade && ::mkdir(dst.c_str(), 0700) != 0)
            return Error::fromErrno("mkdir " + dst);
        auto names = FileManager::defaultManager().contentsOfDirectoryAtPath(src);
        if (!names)
            return names.error();
        // The entries come before the folder's own mode and dates: a mode such as 0555 would
        // refuse new entries, and each new entry changes the folder's modification time. The first
        // failure ends the copy; what was made so far is left for copyItemAtPath_toPath to remove.
        for (const auto& name : *names) {
            Status s = copyTree(src + "/" + name, dst + "/" + name);
            if (!s)
                return s;
        }
        ::chmod(dst.c_str(), st.st_mode & 07777);
        timespec times[2] = {st.st_atim, st.st_mtim};
        ::utimensat(AT_FDCWD, dst.c_str(), times, AT_SYMLINK_NOFOLLOW);
        return {};
    }
    if (S_ISREG(st.st_mode))
        return copyFile(src, dst, st);
    // A socket, pipe or device anywhere in a tree makes the whole copy fail.
    return Error{ENOTSUP, "copy " + src + ": not a regular file, folder or link"};
}

std::function<void(const std::string&)>& beforeCopyIsNamedHook()
{
    static auto* hook = new std::function<void(const std::string&)>; // copies may run while the process ends
    return *hook;
}

// "/media//" becomes "/media", while "/" stays as it is, because one character is always kept.
std::string stripTrailingSlashes(std::string p)
{
    while (p.size() > 1 && p.back() == '/')
        p.pop_back();
    return p;
}

using mounts::MountEntry;
using mounts::readMountTable;

// Answers an empty string when the file cannot be read.
std::string readFirstLine(const std::string& path)
{
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

// Linux gives major number 0 to file systems without a block device of their own, such as tmpfs.
// Others count only when sysfs knows the device.
bool isBlockBacked(const MountEntry& e)
{
    return e.major != 0 && fs::exists("/sys/dev/block/" + std::to_string(e.major) + ":" + std::to_string(e.minor));
}

bool isRemovableDevice(unsigned major, unsigned minor)
{
    return FileManager::isRemovableBlockDevice(major, minor, "/sys");
}

} // namespace

// An empty function switches the hook off, since the copy tests it before the call.
void setBeforeCopyIsNamedHookForTesting(std::function<void(const std::string&)> hook)
{
    beforeCopyIsNamedHook() = std::move(hook);
}

// Removable: the disk's removable flag, or a disk attached over USB (card readers,
// cameras as mass storage and USB sticks often report 0 in the flag).
bool FileManager::isRemovableBlockDevice(unsigned major, unsigned minor, const std::string& sysRoot)
{
    std::error_code ec;
    fs::path link = sysRoot + "/dev/block/" + std::to_string(major) + ":" + std::to_string(minor);
    // The entry, for example 8:1, is a link into the device tree. Resolving it gives the real
    // folder, whose path also names the buses the device hangs on; the USB test below relies on
    // that.
    fs::path dev = fs::canonical(link, ec);
    if (ec)
        return false;
    // Only a partition's folder has this entry, and the removable flag belongs to the disk, one
    // level up: from .../sda/sda1 to .../sda.
    if (fs::exists(dev / "partition"))
        dev = dev.parent_path();
    if (readFirstLine((dev / "removable").string()) == "1")
        return true;
    return dev.string().find("/usb") != std::string::npos;
}

namespace {

Volume volumeFrom(const MountEntry& e)
{
    Volume v;
    v.mountPoint = e.mountPoint;
    v.device = e.source;
    v.fileSystemType = e.fsType;
    // The same packing as st_dev, so the number can be compared with the ones stat reports.
    v.fileSystemNumber = makedev(e.major, e.minor);
    v.displayName = e.mountPoint == "/" ? "/" : FileManager::lastPathComponent(e.mountPoint);
    v.local = isBlockBacked(e);
    v.removable = v.local && isRemovableDevice(e.major, e.minor);
    return v;
}

// Matches whole components: "/mnt/a" contains "/mnt/a/x" but not "/mnt/ab", as the character after
// the prefix must be a slash. The root needs its own case, because its prefix already ends in that
// slash.
bool isPrefixPath(const std::string& prefix, const std::string& path)
{
    if (prefix == "/")
        return true;
    return path == prefix || (path.size() > prefix.size() && path.compare(0, prefix.size(), prefix) == 0 && path[prefix.size()] == '/');
}

// These have no block device, so mountedVolumes has to admit them by type.
bool isNetworkType(const std::string& t)
{
    return t == "nfs" || t == "nfs4" || t == "cifs" || t == "smb3" || t == "fuse.sshfs";
}

} // namespace

FileManager& FileManager::defaultManager()
{
    static FileManager manager;
    return manager;
}

// Follows links, so a link whose target is gone counts as not existing. copyItemAtPath_toPath uses
// lstat instead, because there the link itself occupies the name.
bool FileManager::fileExistsAtPath(const std::string& path) const
{
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0;
}

bool FileManager::fileExistsAtPath_isDirectory(const std::string& path, bool& isDirectory) const
{
    struct stat st {};
    // Set before the first return, so the caller's variable is defined on failure too.
    isDirectory = false;
    if (path.empty() || ::stat(path.c_str(), &st) != 0)
        return false;
    isDirectory = S_ISDIR(st.st_mode);
    return true;
}

bool FileManager::isDirectoryAtPath(const std::string& path) const
{
    bool dir = false;
    return fileExistsAtPath_isDirectory(path, dir) && dir;
}

bool FileManager::isReadableFileAtPath(const std::string& path) const
{
    return !path.empty() && ::access(path.c_str(), R_OK) == 0;
}

bool FileManager::isWritableFileAtPath(const std::string& path) const
{
    return !path.empty() && ::access(path.c_str(), W_OK) == 0 && !isLockedAtPath(path);
}

bool FileManager::isLockedAtPath(const std::string& path) const
{
    // O_NONBLOCK keeps the open from waiting for the other end of a named pipe, and O_NOCTTY keeps
    // a terminal from becoming the process's own. A file that cannot be opened, or a file system
    // without these flags, counts as not locked.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return false;
    int flags = 0;
    bool locked = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & FS_IMMUTABLE_FL);
    ::close(fd);
    return locked;
}

Result<FileAttributes> FileManager::attributesOfItemAtPath(const std::string& path) const
{
    struct statx sx {};
    // Describes a symbolic link itself, not its target.
    if (::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0)
        return Error::fromErrno("attributes of " + path);
    FileAttributes a;
    if (S_ISREG(sx.stx_mode))
        a.type = FileType::Regular;
    else if (S_ISDIR(sx.stx_mode))
        a.type = FileType::Directory;
    else if (S_ISLNK(sx.stx_mode))
        a.type = FileType::SymbolicLink;
    a.size = sx.stx_size;
    a.modificationDate = dateOf(timespec{sx.stx_mtime.tv_sec, sx.stx_mtime.tv_nsec});
    // Not every file system records a birth time; the returned mask says whether it did. Otherwise
    // the inode's change time stands in, which can be later than the real creation.
    if (sx.stx_mask & STATX_BTIME)
        a.creationDate = dateOf(timespec{sx.stx_btime.tv_sec, sx.stx_btime.tv_nsec});
    else
        a.creationDate = dateOf(timespec{sx.stx_ctime.tv_sec, sx.stx_ctime.tv_nsec});
    // Drops the file type bits: 0100644 becomes 0644.
    a.posixPermissions = sx.stx_mode & 07777;
    a.ownerAccountID = sx.stx_uid;
    a.fileSystemNumber = makedev(sx.stx_dev_major, sx.stx_dev_minor);
    a.fileSystemFileNumber = sx.stx_ino;
    return a;
}

Result<FileSystemAttributes> FileManager::attributesOfFileSystemForPath(const std::string& path) const
{
    struct statvfs sv {};
    if (::statvfs(path.c_str(), &sv) != 0)
        return Error::fromErrno("file system of " + path);
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return Error::fromErrno("stat " + path);
    FileSystemAttributes a;
    // Blocks are counted in units of f_frsize: 1000 blocks of 4096 bytes give 4096000. The casts
    // make the product 64 bits wide.
    a.size = static_cast<std::uint64_t>(sv.f_blocks) * sv.f_frsize;
    // f_bavail leaves out the blocks reserved for root, so this is what an ordinary user can still
    // fill.
    a.freeSize = static_cast<std::uint64_t>(sv.f_bavail) * sv.f_frsize;
    a.fileSystemNumber = st.st_dev;
    return a;
}

Status FileManager::copyItemAtPath_toPath(const std::string& src, const std::string& dst) const
{
    struct stat srcStat {}, st {};
    if (::lstat(src.c_str(), &srcStat) != 0)
        return Error::fromErrno("copy " + src);
    // An early answer that saves copying for nothing. It cannot see an item made later;
    // renameNoReplace at the end covers that.
    if (::lstat(dst.c_str(), &st) == 0)
        return Error{EEXIST, "copy to " + dst + ": " + std::strerror(EEXIST)};
    // A symbolic link is copied as a link, made under its final name at once.
    if (S_ISLNK(srcStat.st_mode))
        return copyLink(src, dst, srcStat);
    if (!S_ISDIR(srcStat.st_mode) && !S_ISREG(srcStat.st_mode))
        return Error{ENOTSUP, "copy " + src + ": not a regular file, folder or link"};
    // Only a real folder can be copied into itself.
    if (S_ISDIR(srcStat.st_mode)) {
        // Canonical paths also catch a destination that leads back into the source through a link.
        // With source "/a", "/a/b" is refused and "/ab" is not, thanks to the added slash. Without
        // this test the copy would meet its own temporary folder while walking the source.
        const std::string canonSrc = canonicalPath(src), canonDst = canonicalPath(dst);
        if (canonDst.rfind(canonSrc + "/", 0) == 0)
            return Error{EINVAL, "copy " + src + " into itself (" + dst + ")"};
    }
    // The copy is made under a temporary name in the destination's folder and named
    // only when complete, never over an item another writer made meanwhile; a failed
    // copy removes what it made and nothing else.
    const std::string folder = dst.find('/') == std::string::npos ? "." : stringByDeletingLastPathComponent(dst);
    std::string temporary;
    Status s;
    if (S_ISDIR(srcStat.st_mode)) {
        // Being in the destination's folder, the temporary item is on the same file system, which
        // the final rename needs.
        auto made = createTemporaryFolderIn(folder.empty() ? "/" : folder);
        if (!made)
            return Error{made.error().code, "copy to " + dst + ": " + made.errorMessage()};
        temporary = *made;
        // The folder exists already, so copyTree is told not to make it; its mkdir would fail with
        // EEXIST.
        s = copyTree(src, temporary, true);
    } else {
        int fd = -1;
        auto made = createTemporaryFileIn(folder.empty() ? "/" : folder, {}, &fd);
        if (!made)
            return Error{made.error().code, "copy to " + dst + ": " + made.errorMessage()};
        temporary = *made;
        // Given dst and not the temporary name, so that error messages show the path the caller
        // knows.
        s = copyFileInto(src, fd, dst, srcStat);
        if (::close(fd) != 0 && s)
            s = Error::fromErrno("close " + dst);
    }
    if (s) {
        // Runs in the gap between the finished copy and its naming, where a test can put another
        // item at dst.
        if (auto& hook = beforeCopyIsNamedHook())
            hook(dst);
        s = renameNoReplace(temporary, dst);
        // Gives the same message as the early check, so callers see one error for a taken
        // destination.
        if (!s && s.error().code == EEXIST)
            s = Error{EEXIST, "copy to " + dst + ": " + std::strerror(EEXIST)};
    }
    // Reached with the item still under its temporary name, also after a failed rename, so nothing
    // at dst is touched.
    if (!s) {
        std::error_code ec;
        fs::remove_all(temporary, ec);
    }
    return s;
}

Status FileManager::moveItemAtPath_toPath(const std::string& src, const std::string& dst) const
{
    struct stat st {};
    if (::lstat(src.c_str(), &st) != 0)
        return Error::fromErrno("move " + src);
    // The kernel tests for an existing destination and renames in a single step, so no other
    // writer can get in between.
    if (::renameat2(AT_FDCWD, src.c_str(), AT_FDCWD, dst.c_str(), RENAME_NOREPLACE) == 0)
        return {};
    int err = errno;
    if (err == EINVAL || err == ENOSYS) {
        // File system without RENAME_NOREPLACE.
        Status renamed = renameNoReplace(src, dst);
        if (renamed)
            return {};
        err = renamed.error().code;
    }
    // Only a move between file systems goes on to copying; other errors, EEXIST among them, end it
    // here.
    if (err != EXDEV)
        return Error::fromErrno("move " + src + " to " + dst, err);
    // Across file systems: copied, then the source removed. A source whose folder
    // cannot be written cannot go, so nothing is copied.
    const std::string srcFolder = src.find('/') == std::string::npos ? "." : stringByDeletingLastPathComponent(src);
    // AT_EACCESS asks with the effective user, whose rights decide whether the source can be
    // unlinked later; plain access would ask with the real one.
    if (::faccessat(AT_FDCWD, srcFolder.empty() ? "/" : srcFolder.c_str(), W_OK, AT_EACCESS) != 0)
        return Error::fromErrno("move " + src + ": its folder cannot be written");
    Status copied = copyItemAtPath_toPath(src, dst);
    if (!copied)
        return copied;
    Status removed = removeItemAtPath(src);
    if (!removed) {
        // A file or link is still whole: the copy goes again. A folder may be partly gone: the copy stays.
        if (!S_ISDIR(st.st_mode) && ::unlink(dst.c_str()) == 0)
            return Error{removed.error().code, "move " + src + ": the source cannot be removed: " + removed.errorMessage()};
        return Error{removed.error().code, "move " + src + ": copied, but the source stays: " + removed.errorMessage()};
    }
    return {};
}

Status FileManager::removeItemAtPath(const std::string& path) const
{
    struct stat st {};
    // lstat lets a link with a missing target be removed. The test is also needed for a missing
    // item, which remove_all would treat as success with nothing removed.
    if (path.empty() || ::lstat(path.c_str(), &st) != 0)
        return Error::fromErrno("remove " + path);
    std::error_code ec;
    // Links are removed themselves and not followed, so their targets stay.
    fs::remove_all(path, ec);
    if (ec)
        return Error{ec.value(), "remove " + path + ": " + ec.message()};
    return {};
}

Status FileManager::createDirectoryAtPath_withIntermediateDirectories(const std::string& path, bool intermediates) const
{
    if (path.empty())
        return Error{ENOENT, "create folder: empty path"};
    if (!intermediates) {
        // Here an existing folder is an error (EEXIST), while the variant with intermediates
        // accepts it.
        if (::mkdir(path.c_str(), 0777) != 0)
            return Error::fromErrno("create folder " + path);
        return {};
    }
    std::string p = stripTrailingSlashes(path);
    size_t pos = 0;
    while (pos != std::string::npos) {
        // Searching from pos + 1 skips a leading slash. For "/a/b" the first round finds the slash
        // at 2 and makes "/a"; the second finds none, so the part is all of "/a/b" and the loop
        // ends.
        pos = p.find('/', pos + 1);
        std::string part = p.substr(0, pos);
        if (part.empty())
            continue;
        if (::mkdir(part.c_str(), 0777) != 0 && errno != EEXIST)
            return Error::fromErrno("create folder " + part);
    }
    // EEXIST was accepted above whatever the existing item is, so a plain file at the final path
    // is caught only here.
    if (!isDirectoryAtPath(p))
        return Error{ENOTDIR, "create folder " + p + ": " + std::strerror(ENOTDIR)};
    return {};
}

Result<std::vector<std::string>> FileManager::contentsOfDirectoryAtPath(const std::string& path) const
{
    DIR* dir = ::opendir(path.c_str());
    if (!dir)
        return Error::fromErrno("read folder " + path);
    std::vector<std::string> names;
    while (dirent* e = ::readdir(dir)) {
        std::string name = e->d_name;
        if (name != "." && name != "..")
            names.push_back(std::move(name));
    }
    ::closedir(dir);
    // readdir gives no order of its own; sorting by bytes makes listings, and the order in which
    // copyTree works, repeatable.
    std::sort(names.begin(), names.end());
    return names;
}

// Lists each folder before its contents, as paths relative to the start: "a", then "a/b". Links to
// folders are listed but not entered. One folder that cannot be read fails the whole listing.
Result<std::vector<std::string>> FileManager::subpathsOfDirectoryAtPath(const std::string& path) const
{
    auto top = contentsOfDirectoryAtPath(path);
    if (!top)
        return top.error();
    std::vector<std::string> out;
    for (const auto& name : *top) {
        out.push_back(name);
        struct stat st {};
        std::string full = path + "/" + name;
        if (::lstat(full.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            auto sub = subpathsOfDirectoryAtPath(full);
            if (!sub)
                return sub.error();
            for (const auto& s : *sub)
                out.push_back(name + "/" + s);
        }
    }
    return out;
}

Result<Data> FileManager::contentsAtPath(const std::string& path) const
{
    // Pipes, devices and the like are allowed here, and the size limit stays at its default, the
    // largest possible value.
    return readFileContents(path, {.regularFileOnly = false});
}

Status FileManager::writeData_toFile_atomically(const Data& data, const std::string& path) const
{
    // The default options make this an atomic, flushed replacement.
    return writeFileContents(path, data);
}

Status FileManager::writeString_toFile_atomically(const std::string& text, const std::string& path) const
{
    return writeData_toFile_atomically(Data(text.begin(), text.end()), path);
}

std::string FileManager::stringByAppendingUniquePathComponent_startNumber(const std::string& folder,
                                                                          const std::string& component,
                                                                          int startNumber) const
{
    const std::string name = freeNameInFolder(folder, component, {.firstNumber = startNumber, .attempts = 100000});
    // When no free name is found the answer is an empty string, not the folder's own path, so
    // callers must test for it.
    return name.empty() ? std::string() : stringByAppendingPathComponent(folder, name);
}

// Adds up file lengths, not disk blocks. Folders add nothing of their own, a link counts with the
// length of its target text, and a file with two hard links in the tree counts twice. Files of 100
// and 50 bytes in nested folders give 150.
Result<std::uint64_t> FileManager::totalSizeOfItemAtPath(const std::string& path) const
{
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        return Error::fromErrno("size of " + path);
    if (!S_ISDIR(st.st_mode))
        return static_cast<std::uint64_t>(st.st_size);
    auto names = contentsOfDirectoryAtPath(path);
    if (!names)
        return names.error();
    std::uint64_t total = 0;
    for (const auto& n : *names) {
        auto sub = totalSizeOfItemAtPath(path + "/" + n);
        if (!sub)
            return sub.error();
        total += *sub;
    }
    return total;
}

Result<Volume> FileManager::volumeForPath(const std::string& path) const
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return Error::fromErrno("volume of " + path);
    std::string canon = canonicalPath(path);
    // Points into entries, so that list must live until volumeFrom has made its copy.
    const MountEntry* best = nullptr;
    auto entries = readMountTable();
    for (const auto& e : entries) {
        if (makedev(e.major, e.minor) != st.st_dev || !isPrefixPath(e.mountPoint, canon))
            continue;
        // The longest mount point wins: for "/home/x", "/home" beats "/". With equal lengths the
        // later entry wins, since a later mount at the same point covers the earlier one.
        if (!best || e.mountPoint.size() >= best->mountPoint.size())
            best = &e;
    }
    if (!best) {
        // Device numbers of some file systems (btrfs subvolumes, overlays) differ from the mount table's.
        for (const auto& e : entries)
            if (isPrefixPath(e.mountPoint, canon) && (!best || e.mountPoint.size() >= best->mountPoint.size()))
                best = &e;
    }
    if (!best)
        return Error{ENOENT, "volume of " + path + ": not found in the mount table"};
    Volume v = volumeFrom(*best);
    // After the fallback the table's number can differ from the one stat reports. Using stat's
    // keeps it equal to what attributesOfFileSystemForPath gives for the same path.
    v.fileSystemNumber = st.st_dev;
    return v;
}

std::vector<Volume> FileManager::mountedVolumes() const
{
    std::vector<Volume> out;
    for (const auto& e : readMountTable()) {
        // Keeps the root whatever its type, since it may be an overlay without a device; kernel
        // file systems such as proc and sysfs drop out.
        if (!(e.mountPoint == "/" || isBlockBacked(e) || isNetworkType(e.fsType)))
            continue;
        // Each mount point appears once, with the first entry found for it.
        bool dup = std::any_of(out.begin(), out.end(), [&](const Volume& v) { return v.mountPoint == e.mountPoint; });
        if (!dup)
            out.push_back(volumeFrom(e));
    }
    return out;
}

std::string FileManager::canonicalPath(const std::string& path)
{
    std::error_code ec;
    // Resolves links in the part of the path that exists and only tidies the rest, so it works for
    // an item not made yet, such as the destination of a copy.
    fs::path p = fs::weakly_canonical(fs::absolute(path, ec), ec);
    // If the path cannot be resolved, for instance in a loop of links, it is normalised as text
    // alone and links stay in it.
    if (ec)
        return stripTrailingSlashes(fs::absolute(path).lexically_normal().string());
    return stripTrailingSlashes(p.string());
}

// Compares resolved names, not inodes: a link and its target are the same path, two hard links to
// one file are not.
bool FileManager::samePath(const std::string& a, const std::string& b)
{
    return canonicalPath(a) == canonicalPath(b);
}

std::string FileManager::pathExtension(const std::string& path) { return path::extension(path); }

bool FileManager::hasExtension(const std::string& path, const std::string& extension)
{
    return path::hasExtension(path, extension);
}

std::string FileManager::lastPathComponent(const std::string& path) { return path::lastComponent(path); }

std::string FileManager::stringByDeletingLastPathComponent(const std::string& path) { return path::parent(path); }

std::string FileManager::stringByDeletingPathExtension(const std::string& path) { return path::withoutExtension(path); }

std::string FileManager::stringByAppendingPathComponent(const std::string& path, const std::string& component)
{
    return path::join(path, component);
}

} // namespace pf
