// The installer's command table, identical in the tool and the root helper,
// and the helper's identity.
#pragma once

#include "helpers/installer/BASExchange.h"

#include <cstdint>

inline constexpr const char* kElevonToolIdentifier = "com.tevarne.Elevon2";
inline constexpr const char* kElevonHelperIdentifier = "com.tevarne.Elevon2.helper";
inline constexpr const char* kElevonClientServiceName = "com.tevarne.Elevon2.client";
inline constexpr const char* kElevonHelperVersion = "1.0.0";
inline constexpr const char* kElevonInstallerRight = "com.tevarne.Elevon2.Installer";

inline constexpr const char* kElevonGetVersionCommand = "GetVersion";
inline constexpr const char* kElevonInstallerCommand = "Installer";
inline constexpr const char* kElevonVersionKey = "Version";
inline constexpr const char* kElevonPkgPathKey = "PkgPath";
inline constexpr const char* kElevonRestartingKey = "restarting";

// Statuses of the "Installer" command.
inline constexpr std::int32_t kElevonInstalled = 0;
inline constexpr std::int32_t kElevonNoPackagePath = -1;
inline constexpr std::int32_t kElevonInstallerException = -2;
inline constexpr std::int32_t kElevonInstallerFailed = -3;   // the installer ran and reported failure
inline constexpr std::int32_t kElevonPackageRefused = -4;    // not on a disk image, or not signed by our key

extern const BASCommandSpec kElevonCommandSet[];
