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
// Errors carry the errno text and the path concerned.
#pragma once

#include "platform/Result.h"
#include "platform/Value.h"

#include <cstddef>
#include <cstdint>
#include <functional>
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

// Writes all of the bytes to fd, retrying interrupted and short writes.
Status writeAllToDescriptor(int fd, const std::uint8_t* bytes, std::size_t size, const std::string& path);

// The process's umask, read without changing it.
mode_t currentUmask();

} // namespace pf
