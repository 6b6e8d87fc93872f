// Internal: the mount table as the file manager and the workspace's mount
// watcher read it (the /proc/self/mountinfo format).
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace pf::mounts {

struct MountEntry {
    unsigned major = 0, minor = 0;
    std::string mountPoint, fsType, source; // octal escapes (\040) undone
};

// The entries of a mount table in order; lines that do not parse are skipped.
std::vector<MountEntry> readMountTable(const std::string& path = "/proc/self/mountinfo");

} // namespace pf::mounts

namespace pf {
// Tests: called with the destination when a copy is complete under its temporary
// name, just before it is named (nullptr: no hook).
void setBeforeCopyIsNamedHookForTesting(std::function<void(const std::string& destination)> hook);
} // namespace pf
