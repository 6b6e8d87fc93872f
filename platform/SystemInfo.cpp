/*
 * Reads facts about the system from uname and the os-release file and judges from them whether the
 * program can run here. Failures surface as empty strings or a version of 0.0.0, not as errors.
 * The support check is split in two: one overload gathers the system name and kernel version, the
 * other decides on values handed to it.
 */
#include "platform/SystemInfo.h"

#include <cstdio>
#include <fstream>
#include <sys/utsname.h>

namespace pf {

std::string SystemInfo::machineType()
{
    utsname u {};
    return ::uname(&u) == 0 ? std::string(u.machine) : std::string();
}

std::string SystemInfo::systemName()
{
    utsname u {};
    return ::uname(&u) == 0 ? std::string(u.sysname) : std::string();
}

KernelVersion SystemInfo::parseKernelRelease(const std::string& release)
{
    KernelVersion k;
    k.release = release;
    // Parsing stops at the first part that does not fit and leaves the rest at 0: "6.1.0-18-amd64"
    // gives 6, 1, 0 and "5.15-rc1" gives 5, 15, 0.
    std::sscanf(release.c_str(), "%d.%d.%d", &k.major, &k.minor, &k.patch);
    return k;
}

KernelVersion SystemInfo::kernelVersion()
{
    utsname u {};
    if (::uname(&u) != 0)
        return {};
    return parseKernelRelease(u.release);
}

std::string SystemInfo::osReleaseValue(const std::string& key, const std::string& file)
{
    std::ifstream in(file.empty() ? "/etc/os-release" : file);
    // The second location is tried only for the default file; a file named by the caller has no
    // fallback.
    if (!in && file.empty())
        in.open("/usr/lib/os-release");
    std::string line;
    while (std::getline(in, line)) {
        // The "=" is part of the comparison, so key "ID" matches neither "ID_LIKE=" nor, as it
        // starts at column 0, "VERSION_ID=". The first match wins.
        if (line.compare(0, key.size() + 1, key + "=") != 0)
            continue;
        std::string v = line.substr(key.size() + 1);
        if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
            v = v.substr(1, v.size() - 2);
        std::string out;
        for (size_t i = 0; i < v.size(); ++i) {
            // A backslash is dropped and the next character kept as it is; a lone one at the end
            // stays.
            if (v[i] == '\\' && i + 1 < v.size())
                ++i;
            out += v[i];
        }
        return out;
    }
    return {};
}

std::string SystemInfo::operatingSystemName()
{
    std::string n = osReleaseValue("PRETTY_NAME");
    return n.empty() ? osReleaseValue("NAME") : n;
}

std::string SystemInfo::operatingSystemVersion() { return osReleaseValue("VERSION_ID"); }
std::string SystemInfo::operatingSystemIdentifier() { return osReleaseValue("ID"); }

bool SystemInfo::isSupportedSystem(const std::string& sysname, const KernelVersion& k, std::string* why)
{
    if (sysname != "Linux") {
        if (why)
            *why = "not a Linux system: " + sysname;
        return false;
    }
    // The minor number counts only when the major is equal: 5.7 is refused, 5.8 and 6.1 pass.
    if (k.major < kMinimumKernelMajor || (k.major == kMinimumKernelMajor && k.minor < kMinimumKernelMinor)) {
        if (why)
            *why = "kernel " + k.release + " is older than " + std::to_string(kMinimumKernelMajor) + "." +
                   std::to_string(kMinimumKernelMinor);
        return false;
    }
    return true;
}

bool SystemInfo::isSupportedSystem(std::string* why)
{
    return isSupportedSystem(systemName(), kernelVersion(), why);
}

} // namespace pf
