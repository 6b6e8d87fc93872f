// The root helper's "Installer" command: installs a signed Debian package that
// lies on an attached, read-only disk image.
//
// The package (and its detached signature "<package>.sig" beside it) must be
// regular files reached without any symbolic link on a read-only file system
// mounted from a loop device. Both are copied into a private folder of the
// helper, the copy's signature is checked with gpgv against the keyring of the
// helper's configuration, and the copy is installed with dpkg, whose output is
// read while it runs. The installation announces a restart when a line of the
// installer's output begins with "installer:" and contains "restarting", or
// when it leaves the restart-required file behind.
#pragma once

#include "platform/Result.h"
#include "platform/Value.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct ElevonInstallerSettings {
    std::string keyring;                                   // "Keyring"
    std::string gpgvPath = "/usr/bin/gpgv";                // "GpgvPath"
    std::string dpkgPath = "/usr/bin/dpkg";                // "DpkgPath"
    std::vector<std::string> dpkgArguments;                // "DpkgArguments", before "--install"
    std::string rebootRequiredPath = "/run/reboot-required"; // "RebootRequiredPath"

    static ElevonInstallerSettings fromConfiguration(const pf::Dictionary& configuration);
};

// The helper's configuration: a property list that must be a regular file owned
// by root and writable by nobody else. A missing file is an empty configuration.
inline constexpr const char* kElevonHelperConfigurationPath = "/etc/com.tevarne.Elevon2.helper.plist";
pf::Result<pf::Dictionary> ElevonReadHelperConfiguration(const std::string& path);

bool ElevonInstallerOutputAnnouncesRestart(std::string_view standardOutput);

// Opens a file on a read-only loop-mounted volume; answers its descriptor.
pf::Result<int> ElevonOpenFileOnDiskImage(const std::string& path);

// The "Installer" command: status 0, -1 (no "PkgPath"), -2 (an exception),
// -3 (the installer failed), -4 (the package was refused).
std::int32_t ElevonInstallerProcedure(const ElevonInstallerSettings& settings, const pf::Dictionary& request,
                                      pf::Dictionary& response);
