// MountTable: the kernel's table of mounted file systems, as /proc/self/mountinfo
// gives it, for the file manager, the workspace's mount watcher and the helpers
// that check a mount.
//
// Fields escape a space, tab, line feed and backslash as three octal digits
// ("\040" for a space); readMountTable undoes them, and unescapedMountField does
// it for a field of any mount table (/proc/self/mounts as well).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pf::mounts {

struct MountEntry {
    std::uint64_t id = 0;     // the mount's identifier
    unsigned major = 0, minor = 0;
    std::string mountPoint;   // escapes undone
    std::string options;      // the mount's own options ("rw,nosuid,...")
    std::string fsType;
    std::string source;       // escapes undone
};

// The entries of a mount table in order; lines that do not parse are skipped.
std::vector<MountEntry> readMountTable(const std::string& path = "/proc/self/mountinfo");

// The field with its octal escapes (a backslash and three octal digits up to \377)
// undone; anything else, a lone backslash included, stays as it is.
std::string unescapedMountField(const std::string& field);

} // namespace pf::mounts
