// FileHandle: a file descriptor read in the background.
//
// readInBackgroundAndNotify() starts one read: the main loop (for a call on
// the main thread) or else a thread of the handle waits for bytes on the
// descriptor, reads what is there (at most 64 KiB) and the
// default notification centre posts "NSFileHandleReadCompletionNotification"
// on the main thread, in the main run loop's default mode, with the handle as
// its object. Its user info holds "NSFileHandleNotificationDataItem" (the
// bytes; empty at end of file) and, when the read failed, "NSFileHandleError"
// (the errno). Each call reads once: an observer that wants more starts the
// next read, typically from within its callback. A call while a read is still
// pending does nothing.
//
// Handles are owned by a shared_ptr. When the last reference goes, a pending
// read ends without a notice and the descriptor is closed only when the handle
// was made with closeOnDealloc.
#pragma once

#include "platform/Object.h"

#include <memory>
#include <string>

namespace pf {

inline constexpr const char* kFileHandleReadCompletionNotification = "NSFileHandleReadCompletionNotification";
inline constexpr const char* kFileHandleNotificationDataItem = "NSFileHandleNotificationDataItem";
inline constexpr const char* kFileHandleError = "NSFileHandleError";

class FileHandle : public Object {
public:
    static std::shared_ptr<FileHandle> initWithFileDescriptor_closeOnDealloc(int fileDescriptor, bool closeOnDealloc);
    ~FileHandle() override;

    std::string className() const override { return "FileHandle"; }
    int fileDescriptor() const;
    void readInBackgroundAndNotify();

    struct Impl;

private:
    FileHandle(int fileDescriptor, bool closeOnDealloc);
    std::shared_ptr<Impl> d;
};

} // namespace pf
