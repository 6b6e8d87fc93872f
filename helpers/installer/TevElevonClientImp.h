// TevElevonClientImp: the object the installer tool vends as
// "com.tevarne.Elevon2.client". It attaches a disk image, waits for its volume,
// has the root helper install the package found on it, and ejects the volume.
//
// Requests are served one after the other: an installation does not run the
// run loop while it waits, so a second request waits for the first to end.
#pragma once

#include "helpers/installer/BASExchange.h"

#include "platform/DistributedObjects.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class TevElevonClientImp : public pf::Object {
public:
    std::string className() const override { return "TevElevonClientImp"; }

    // helperSocketPath empty: the helper's system socket.
    TevElevonClientImp(std::function<std::optional<BASAuthorization>()> authRef, std::string helperSocketPath);

    // 1 installed and a restart announced, 0 installed, -1 any failure.
    std::int32_t silentInstallPackageInDmg_volumeName_packageName(const std::string& dmgPath,
                                                                  const std::string& volumeName,
                                                                  const std::string& packageName);
    // The first mounted volume whose display name is exactly the name.
    std::optional<std::string> findVolumeWithName(const std::string& name) const;
    // Whether the running system's version is below major.minor.
    bool runningSystemVersionLessThan_minor(int major, int minor) const;
    static bool versionLessThan(const std::string& version, int major, int minor);

    std::shared_ptr<pf::RemoteObject> remoteObject();

    // How long a volume may take to appear (60 s) and the pause before the eject (1 s).
    void setTimingForTesting(double volumeWaitSeconds, double ejectDelaySeconds);

private:
    std::function<std::optional<BASAuthorization>()> authRef_;
    std::string helperSocketPath_;
    double volumeWait_ = 60;
    double ejectDelay_ = 1;
};
