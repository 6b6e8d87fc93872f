// FileContents: reading a whole file and writing one, done in this one place.
//
// readFileContents answers the bytes of a file, refusing one larger than
// maxSize (and, unless told otherwise, anything but a regular file).
//
// writeFileContents replaces a file's contents. Atomically (the default) the
// bytes go to a temporary file in the target's folder that carries the mode of
// the file it replaces (a new file gets 0666 less the umask), are flushed to
// disk and renamed over the target, and the folder is flushed: a failed write
// leaves the old file as it was and no temporary file behind. In place, the
// file is truncated and written; flushing is then optional. Interrupted system
// calls are retried, short writes continued.
//
// replaceFileWith is the atomic replacement for writers that need a path
// (image libraries): fill writes the temporary file, which then replaces the
// target the same way; with flush false it is renamed into place without being
// flushed (readers still see the old file or the new one, never a part; a crash
// may lose the new one), for files that can be made again such as caches.
// A replacement goes to the file itself: a symbolic link at the path stays and its
// target gets the new contents; a file with several hard links is written in place
// (its old contents kept aside until the write is flushed), so the names stay one file.
// Errors carry the errno text and the path concerned.
//
// Temporary files of ours are named ".tevtmp-<16 hex digits><suffix>" in the folder
// of the file they become. A crash leaves them behind: the first temporary made in a
// folder sweeps the stale ones there (older than a day, regular files, ours by name,
// the names earlier versions gave theirs included).
#pragma once

#include "platform/Result.h"
#include "platform/Value.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <limits>
#include <string>
#include <sys/types.h>

namespace pf {

struct FileReadOptions {
    std::size_t maxSize = std::numeric_limits<std::size_t>::max();
    bool regularFileOnly = true;
};

struct FileWriteOptions {
    bool atomically = true;
    bool flush = true;          // in-place writes only: atomic writes are always flushed
    bool mustExist = false;     // in place: write only a file that is already there
    bool noFollow = false;      // in place: refuse a symbolic link at the path
    mode_t createMode = 0666;   // a new file's mode before the umask
};

Result<Data> readFileContents(const std::string& path, const FileReadOptions& options = {});
Status writeFileContents(const std::string& path, const std::uint8_t* bytes, std::size_t size,
                         const FileWriteOptions& options = {});
Status writeFileContents(const std::string& path, const Data& bytes, const FileWriteOptions& options = {});

// Replaces target by a temporary sibling that fill writes (given its path). The
// temporary file's name ends with suffix, so that a library choosing a format by
// the extension sees the target's one.
Status replaceFileWith(const std::string& target, const std::function<Status(const std::string& temporaryPath)>& fill,
                       const std::string& suffix = {}, bool flush = true);

// Collects the folders of the flushed replacements made on the threads that join it
// (writeFileContents atomically, replaceFileWith with flush): each file is still flushed
// before it replaces the old one, so a crash leaves the old file or the new one whole,
// but its folder is flushed once by flush() (or at the batch's end) instead of after
// every file. A batch of replacements in one folder flushes it once.
class FolderFlushBatch {
public:
    FolderFlushBatch();
    ~FolderFlushBatch();
    FolderFlushBatch(const FolderFlushBatch&) = delete;
    FolderFlushBatch& operator=(const FolderFlushBatch&) = delete;
    // Flushes every folder collected so far; answers how many.
    std::size_t flush();
    // While it lives, the calling thread's replacements belong to the batch.
    class Member {
    public:
        explicit Member(FolderFlushBatch& batch);
        ~Member();
        Member(const Member&) = delete;
        Member& operator=(const Member&) = delete;

    private:
        FolderFlushBatch* previous_;
    };

private:
    friend void collectOrFlushFolder(const std::string& folder);
    void add(const std::string& folder);
    struct Folders;
    std::unique_ptr<Folders> folders_;
};

// Whether a file name is one of our temporary files.
bool isTemporaryFileName(const std::string& name);
// A new random name of that form ending with suffix (nothing is made).
std::string newTemporaryFileName(const std::string& suffix = {});
// A new empty temporary file (0600) in folder; its descriptor goes to *fd (the caller
// closes it) when fd is given. The folder's stale temporaries are swept first.
Result<std::string> createTemporaryFileIn(const std::string& folder, const std::string& suffix = {}, int* fd = nullptr);
// A new empty temporary folder (0700) in folder.
Result<std::string> createTemporaryFolderIn(const std::string& folder);
// Removes our temporary files older than maxAgeSeconds from folder (not below it);
// answers how many went. Links, folders and other names are never touched.
std::size_t sweepStaleTemporaries(const std::string& folder, std::int64_t maxAgeSeconds = 24 * 3600);
// The same for folder and every folder below it (links are not followed); for the
// folders of derived files, swept once at start.
std::size_t sweepStaleTemporariesBelow(const std::string& folder, std::int64_t maxAgeSeconds = 24 * 3600);
// Renames from to a name nothing has: EEXIST, and nothing changed, when to exists.
Status renameNoReplace(const std::string& from, const std::string& to);
// The file a replacement of path writes: the target of a symbolic link at path (links
// followed to the end), else path itself.
Result<std::string> replacementTarget(const std::string& path);

// Writes all of the bytes to fd, retrying interrupted and short writes.
Status writeAllToDescriptor(int fd, const std::uint8_t* bytes, std::size_t size, const std::string& path);

// Appends the bytes of the file at source (opened for reading, links followed) to fd,
// inside the kernel where the file systems allow it. Nothing is flushed: callers that
// need the copy on the disk sync fd themselves. Error messages name path.
Status copyFileContentsToDescriptor(const std::string& source, int fd, const std::string& path);

// The process's umask, read without changing it.
mode_t currentUmask();

} // namespace pf
