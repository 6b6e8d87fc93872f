// FileManager: the file operations the application performs on disk.
//
// Every operation works on absolute or relative POSIX paths and answers a
// Result whose failure carries the errno text and the path concerned. Copies
// keep permissions and modification dates; a copy or move never replaces an
// existing destination (EEXIST). Moves across file systems copy, then remove
// the source. Atomic writes go to a temporary file in the destination's
// folder, are flushed to disk and renamed over the target, so a failed write
// leaves the old file as it was.
//
// Linux file systems are case-sensitive: paths compare exactly after
// canonicalisation (samePath); only file extensions compare without case.
#pragma once

#include "platform/Result.h"
#include "platform/Value.h"

#include <cstdint>
#include <string>
#include <vector>

namespace pf {

enum class FileType { Regular, Directory, SymbolicLink, Other };

struct FileAttributes {
    FileType type = FileType::Other;
    std::uint64_t size = 0;
    Date modificationDate;
    Date creationDate;             // birth time where the file system keeps it, else the change time
    std::uint32_t posixPermissions = 0; // the mode's permission bits (07777)
    std::uint32_t ownerAccountID = 0;
    std::uint64_t fileSystemNumber = 0; // the device of the file system holding the item
    std::uint64_t fileSystemFileNumber = 0; // the inode
};

struct FileSystemAttributes {
    std::uint64_t size = 0;     // bytes
    std::uint64_t freeSize = 0; // bytes available to this user
    std::uint64_t fileSystemNumber = 0;
};

// One mounted file system as the user sees it.
struct Volume {
    std::string mountPoint;   // path of the volume's root
    std::string device;       // source of the mount (/dev/sdb1, server:/share ...)
    std::string fileSystemType;
    std::string displayName;  // the last component of the mount point; "/" for the root
    std::uint64_t fileSystemNumber = 0;
    bool removable = false;   // on removable or USB media
    bool local = true;        // backed by a local block device
};

class FileManager {
public:
    static FileManager& defaultManager();

    bool fileExistsAtPath(const std::string& path) const; // follows symbolic links
    bool fileExistsAtPath_isDirectory(const std::string& path, bool& isDirectory) const;
    bool isDirectoryAtPath(const std::string& path) const;
    bool isReadableFileAtPath(const std::string& path) const;
    bool isWritableFileAtPath(const std::string& path) const;
    // The immutable flag of the item (chattr +i); false where the file system has no such flag.
    bool isLockedAtPath(const std::string& path) const;

    Result<FileAttributes> attributesOfItemAtPath(const std::string& path) const; // does not follow a final link
    Result<FileSystemAttributes> attributesOfFileSystemForPath(const std::string& path) const;

    Status copyItemAtPath_toPath(const std::string& src, const std::string& dst) const;
    Status moveItemAtPath_toPath(const std::string& src, const std::string& dst) const;
    Status removeItemAtPath(const std::string& path) const; // folders with their contents
    Status createDirectoryAtPath_withIntermediateDirectories(const std::string& path, bool intermediates) const;
    // Names of the entries of a folder (without "." and ".."), sorted by byte order.
    Result<std::vector<std::string>> contentsOfDirectoryAtPath(const std::string& path) const;
    // Every entry below a folder, as paths relative to it, folders before their contents.
    Result<std::vector<std::string>> subpathsOfDirectoryAtPath(const std::string& path) const;

    Result<Data> contentsAtPath(const std::string& path) const;
    Status writeData_toFile_atomically(const Data& data, const std::string& path) const;
    Status writeString_toFile_atomically(const std::string& text, const std::string& path) const;

    // A path in folder whose name no item has yet: the component itself when it is free,
    // otherwise "<base>_<n><.ext>" for n = startNumber, startNumber + 1, ... An empty string
    // when no free name is found.
    std::string stringByAppendingUniquePathComponent_startNumber(const std::string& folder,
                                                                 const std::string& component,
                                                                 int startNumber) const;

    // Size of an item; a folder counts with everything in it.
    Result<std::uint64_t> totalSizeOfItemAtPath(const std::string& path) const;

    // The mounted file system that holds path, and every mounted volume.
    Result<Volume> volumeForPath(const std::string& path) const;
    std::vector<Volume> mountedVolumes() const;
    // Whether the block device major:minor is removable media, read from sysfs under sysRoot.
    static bool isRemovableBlockDevice(unsigned major, unsigned minor, const std::string& sysRoot = "/sys");

    // The canonical form of a path (links and ".." resolved); the path itself, made
    // absolute and normalised, when it does not exist.
    static std::string canonicalPath(const std::string& path);
    // Exact comparison of canonical paths.
    static bool samePath(const std::string& a, const std::string& b);
    // The extension after the last dot of the last component ("" when none).
    static std::string pathExtension(const std::string& path);
    static bool hasExtension(const std::string& path, const std::string& extension); // without case
    static std::string lastPathComponent(const std::string& path);
    // The name a file manager shows for a file or folder: its last component ("/" for the root).
    static std::string displayNameAtPath(const std::string& path);
    static std::string stringByDeletingLastPathComponent(const std::string& path);
    static std::string stringByDeletingPathExtension(const std::string& path);
    static std::string stringByAppendingPathComponent(const std::string& path, const std::string& component);
};

} // namespace pf
