// SystemInfo: facts about the running system.
//
// The machine type comes from uname ("x86_64", "aarch64"); the kernel version
// from uname's release; the distribution's name and version from
// /etc/os-release (or /usr/lib/os-release). A system is supported when it is
// Linux with a kernel new enough for the calls the program and its helpers use:
// statx (4.11), pidfd_send_signal (5.1), pidfd_open (5.3), openat2 (5.6) and
// statx's mount identifier (5.8), so 5.8 or later. The program's launch check and
// the installer ask this one rule.
#pragma once

#include <string>

namespace pf {

struct KernelVersion {
    int major = 0, minor = 0, patch = 0;
    std::string release; // uname's text, e.g. "6.1.0-18-amd64"
};

class SystemInfo {
public:
    static std::string machineType();
    static std::string systemName(); // uname's sysname, "Linux"
    static KernelVersion kernelVersion();
    static KernelVersion parseKernelRelease(const std::string& release);
    // PRETTY_NAME, VERSION_ID and ID of os-release; empty when unknown.
    static std::string operatingSystemName();
    static std::string operatingSystemVersion();
    static std::string operatingSystemIdentifier();
    // A value of an os-release file ("" when missing); quotes and escapes removed.
    static std::string osReleaseValue(const std::string& key, const std::string& file = {});

    static constexpr int kMinimumKernelMajor = 5;
    static constexpr int kMinimumKernelMinor = 8;
    // Answers true on a supported system; otherwise false with the reason in `why`.
    static bool isSupportedSystem(std::string* why = nullptr);
    static bool isSupportedSystem(const std::string& sysname, const KernelVersion& kernel, std::string* why);
};

} // namespace pf
