// ZRFileManagerWrapper: the shell's file manager, callable from any thread.
//
// Every call goes through one lock to pf::FileManager, so that the workers of
// the shell (cache clearing, migration) and the main thread do not interleave
// their moves and removals of one folder.
#pragma once

#include "platform/FileManager.h"
#include "platform/Object.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

class ZRFileManagerWrapper : public pf::Object {
public:
    static std::shared_ptr<ZRFileManagerWrapper> createInstance();
    std::string className() const override { return "ZRFileManagerWrapper"; }

    bool fileExistsAtPath(const std::string& path) const;
    bool isDirectoryAtPath(const std::string& path) const;
    pf::Status createDirectoryAtPath(const std::string& path) const; // with intermediate folders
    pf::Status copyItemAtPath_toPath(const std::string& src, const std::string& dst) const;
    pf::Status moveItemAtPath_toPath(const std::string& src, const std::string& dst) const;
    pf::Status removeItemAtPath(const std::string& path) const;
    pf::Result<std::vector<std::string>> contentsOfDirectoryAtPath(const std::string& path) const;
    pf::Result<std::uint64_t> totalSizeOfItemAtPath(const std::string& path) const;
    // Writable by this user on a mount that takes writes (root's mode-bit pass does not count
    // on a read-only mount).
    bool isWritableFileAtPath(const std::string& path) const;
    // YES when the file (or, traversing a link, its target) carries the immutable or
    // append-only attribute, so its contents cannot be replaced.
    bool getLock_traverseLink(const std::string& path, bool traverseLink) const;

private:
    mutable std::mutex lock_;
    pf::FileManager fm_;
};
