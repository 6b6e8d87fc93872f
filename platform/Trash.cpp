#include "platform/Trash.h"

#include "platform/FileManager.h"
#include "platform/Folders.h"
#include "platform/Utf8.h"

#include <cctype>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pf {
namespace {

// Percent-encodes a path as trashinfo files want (RFC 2396 path characters kept).
std::string encodePath(const std::string& path)
{
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : path) {
        if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~' || c == '!' ||
            c == '$' || c == '&' || c == '\'' || c == '(' || c == ')' || c == '*' || c == '+' || c == ',' ||
            c == ';' || c == '=' || c == ':' || c == '@') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::string deletionDate()
{
    std::time_t now = std::time(nullptr);
    std::tm local {};
    localtime_r(&now, &local);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &local);
    return buf;
}

Status ensureDir(const std::string& path, mode_t mode)
{
    if (::mkdir(path.c_str(), mode) != 0 && errno != EEXIST)
        return Error::fromErrno("create trash folder " + path);
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return Error{ENOTDIR, "trash folder " + path + " is not a folder"};
    return {};
}

Status prepareTrash(const std::string& trash)
{
    if (Status s = FileManager::defaultManager().createDirectoryAtPath_withIntermediateDirectories(
            FileManager::stringByDeletingLastPathComponent(trash), true);
        !s)
        return s;
    for (const std::string& p : {trash, trash + "/files", trash + "/info"})
        if (Status s = ensureDir(p, 0700); !s)
            return s;
    return {};
}

// The volume trash "$topdir/.Trash-$uid", made when missing; empty when it cannot be used.
std::string volumeTrash(const std::string& topdir)
{
    std::string trash = (topdir == "/" ? "" : topdir) + "/.Trash-" + std::to_string(getuid());
    if (!prepareTrash(trash))
        return {};
    struct stat st {};
    if (::lstat(trash.c_str(), &st) != 0 || st.st_uid != getuid() || S_ISLNK(st.st_mode))
        return {};
    return trash;
}

struct Reserved {
    std::string name;
    std::string infoPath;
};

constexpr std::size_t kNameMax = 255;
constexpr char kInfoSuffix[] = ".trashinfo";

// The trash name of an item: its own name, cut (keeping the extension) where its
// info file's name would be too long; the info file keeps the whole original path.
std::string trashName(const std::string& base, const std::string& ext, const std::string& number)
{
    const std::size_t room = kNameMax - (sizeof kInfoSuffix - 1);
    const std::string tail = number + (ext.empty() ? "" : "." + ext);
    if (base.size() + tail.size() <= room)
        return base + tail;
    if (tail.size() + 16 > room) // an extension as long as a name: cut the name whole
        return utf8::truncated(base + tail, room);
    return utf8::truncated(base, room - tail.size()) + tail;
}

// Takes a free name in the trash by creating its info file exclusively.
Result<Reserved> reserveName(const std::string& trash, const std::string& name, const std::string& originalPath)
{
    std::string ext = FileManager::pathExtension(name);
    std::string base = ext.empty() ? name : name.substr(0, name.size() - ext.size() - 1);
    std::string info = "[Trash Info]\nPath=" + encodePath(originalPath) + "\nDeletionDate=" + deletionDate() + "\n";
    for (int n = 1; n < 100000; ++n) {
        std::string candidate = trashName(base, ext, n == 1 ? std::string() : "." + std::to_string(n));
        std::string infoPath = trash + "/info/" + candidate + ".trashinfo";
        int fd = ::open(infoPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return Error::fromErrno("trash info " + infoPath);
        }
        struct stat st {};
        if (::lstat((trash + "/files/" + candidate).c_str(), &st) == 0) {
            // A file without its info file: leave it and take the next name.
            ::close(fd);
            ::unlink(infoPath.c_str());
            continue;
        }
        bool written = ::write(fd, info.data(), info.size()) == static_cast<ssize_t>(info.size());
        int err = errno;
        if (::close(fd) != 0 || !written) {
            ::unlink(infoPath.c_str());
            return Error::fromErrno("trash info " + infoPath, written ? errno : err);
        }
        return Reserved{candidate, infoPath};
    }
    return Error{EEXIST, "trash: no free name for " + name};
}

Result<std::string> trashInto(const std::string& trash, const std::string& path, const std::string& infoOriginal,
                              bool allowCopy)
{
    Reserved r;
    {
        auto reserved = reserveName(trash, FileManager::lastPathComponent(path), infoOriginal);
        if (!reserved)
            return reserved.error();
        r = *reserved;
    }
    std::string target = trash + "/files/" + r.name;
    if (::rename(path.c_str(), target.c_str()) == 0)
        return target;
    int err = errno;
    if (err == EXDEV && allowCopy) {
        Status moved = FileManager::defaultManager().moveItemAtPath_toPath(path, target);
        if (moved)
            return target;
        // A copy that stays (a folder only partly removed) keeps its info file, so
        // that emptying the trash removes it.
        struct stat st {};
        if (::lstat(target.c_str(), &st) != 0)
            ::unlink(r.infoPath.c_str());
        return moved.error();
    }
    ::unlink(r.infoPath.c_str());
    return Error::fromErrno("move " + path + " to the trash", err);
}

} // namespace

std::string Trash::homeTrashPath()
{
    return folderPath(FolderKind::Trash);
}

Result<std::string> Trash::trashItemAtPath(const std::string& path)
{
    struct stat st {};
    if (path.empty() || ::lstat(path.c_str(), &st) != 0)
        return Error::fromErrno("trash " + path);
    // The item itself, not what a final link points to.
    std::string parent = FileManager::canonicalPath(FileManager::stringByDeletingLastPathComponent(
        path.front() == '/' ? path : FileManager::canonicalPath(".") + "/" + path));
    std::string absolute = FileManager::stringByAppendingPathComponent(parent, FileManager::lastPathComponent(path));
    if (absolute == "/" || FileManager::lastPathComponent(absolute) == "." || FileManager::lastPathComponent(absolute) == "..")
        return Error{EINVAL, "trash " + path + ": cannot trash this item"};
    // An item whose folder cannot be written (a locked card, a read-only volume)
    // cannot leave it: refused before anything is copied.
    if (::faccessat(AT_FDCWD, parent.c_str(), W_OK, AT_EACCESS) != 0) {
        const int err = errno;
        return Error{err, "trash " + path + ": its folder cannot be changed (" +
                              (err == EROFS ? std::string("read-only volume") : std::string(std::strerror(err))) + ")"};
    }

    std::string home = homeTrashPath();
    if (Status s = prepareTrash(home); !s)
        return s.error();
    if (FileManager::samePath(absolute, home) || absolute.rfind(FileManager::canonicalPath(home) + "/", 0) == 0)
        return Error{EINVAL, "trash " + path + ": the item is inside the trash"};
    struct stat homeSt {};
    ::stat(home.c_str(), &homeSt);
    if (homeSt.st_dev == st.st_dev)
        return trashInto(home, absolute, absolute, false);

    // Another volume: its own trash, with the path relative to the volume's root.
    auto volume = FileManager::defaultManager().volumeForPath(parent);
    if (volume) {
        std::string top = volume->mountPoint;
        std::string trash = volumeTrash(top);
        if (!trash.empty()) {
            std::string relative = top == "/" ? absolute.substr(1) : absolute.substr(top.size() + 1);
            auto r = trashInto(trash, absolute, relative, false);
            if (r || r.error().code != EXDEV)
                return r;
        }
    }
    return trashInto(home, absolute, absolute, true);
}

} // namespace pf
