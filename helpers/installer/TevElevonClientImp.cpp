/*
 * Runs one installation from attach to eject: attaches a disk image, polls the mounted volumes
 * until the wanted name appears, sends the root helper a request with the package's path on that
 * volume, and ejects the volume. The install method blocks its caller throughout, and once the
 * volume is found each return path ejects it. remoteObject() offers the same method to other
 * processes through a weak reference. The two version functions stand apart from this path.
 */
#include "helpers/installer/TevElevonClientImp.h"

#include "helpers/installer/ElevonCommands.h"

#include "platform/DiskImage.h"
#include "platform/FileManager.h"
#include "platform/SystemInfo.h"

#include <chrono>
#include <sstream>
#include <syslog.h>
#include <thread>

namespace {

// The package argument names a file inside the volume: relative, without "." or "..".
bool isPlainRelativePath(const std::string& path)
{
    // The name is appended to the mount point, so a part that climbs out must be refused:
    // "a/b.deb" passes, while "/b.deb", "a//b.deb" and "a/../b.deb" do not.
    if (path.empty() || path[0] == '/')
        return false;
    std::istringstream in(path);
    std::string part;
    while (std::getline(in, part, '/'))
        if (part.empty() || part == "." || part == "..")
            return false;
    return true;
}

} // namespace

TevElevonClientImp::TevElevonClientImp(std::function<std::optional<BASAuthorization>()> authRef,
                                       std::string helperSocketPath)
    : authRef_(std::move(authRef)), helperSocketPath_(std::move(helperSocketPath))
{
}

// Both values are in seconds and may be fractions. They apply to later installations, which read
// them as they go.
void TevElevonClientImp::setTimingForTesting(double volumeWaitSeconds, double ejectDelaySeconds)
{
    volumeWait_ = volumeWaitSeconds;
    ejectDelay_ = ejectDelaySeconds;
}

// Blocks until the volume is ejected or the wait runs out. The helper's distinct failure codes are
// not passed on: whatever goes wrong ends as -1.
std::int32_t TevElevonClientImp::silentInstallPackageInDmg_volumeName_packageName(const std::string& dmgPath,
                                                                                 const std::string& volumeName,
                                                                                 const std::string& packageName)
{
    using Clock = std::chrono::steady_clock;
    // The image is attached; whether that worked shows in the volume appearing.
    if (auto attached = pf::DiskImage::attachReadOnly(dmgPath); !attached)
        syslog(LOG_WARNING, "attach %s: %s", dmgPath.c_str(), attached.errorMessage().c_str());
    // The wait is counted from the end of the attach call, so a slow attach does not use it up.
    const auto start = Clock::now();

    std::optional<std::string> volume;
    // The lookup comes before the time check, so a wait of 0 still gets one look. On a timeout no
    // mount point is known and nothing is ejected.
    while (!(volume = findVolumeWithName(volumeName))) {
        if (std::chrono::duration<double>(Clock::now() - start).count() > volumeWait_)
            return -1;
        // Polls once a second, or sooner for a short wait: 60 s gives min(1000, 60001) = 1000 ms,
        // 0.05 s gives 51 ms.
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min(1000, static_cast<int>(volumeWait_ * 1000) + 1)));
    }
    const std::string& v = *volume;
    const std::string pkgPath = v + "/" + packageName;
    // A failed eject is only logged; it does not change the result of an installation that has
    // already ended.
    auto eject = [&] {
        if (pf::Status s = pf::DiskImage::ejectLoopVolumeAtPath(v); !s)
            syslog(LOG_WARNING, "eject %s: %s", v.c_str(), s.errorMessage().c_str());
    };
    // Checked after the volume was found, so that a refusal ejects it too. The name's form is
    // tested first, so no path with ".." reaches the file system.
    if (!isPlainRelativePath(packageName) || !pf::FileManager::defaultManager().fileExistsAtPath(pkgPath)) {
        eject();
        return -1;
    }

    pf::Dictionary request;
    request[kBASCommandKey] = pf::Value(kElevonInstallerCommand);
    request[kElevonPkgPathKey] = pf::Value(pkgPath);
    // Stays -1 when no authorization can be had, which then takes the common way out through the
    // eject.
    std::int32_t status = -1;
    bool restart = false;
    // Calling an empty std::function would throw, so a missing source counts as no authorization.
    const auto auth = authRef_ ? authRef_() : std::nullopt;
    if (auth) {
        pf::Dictionary response;
        const std::int32_t exchange = BASExecuteRequestInHelperTool(*auth, kElevonCommandSet, kElevonHelperIdentifier,
                                                                    request, &response, helperSocketPath_);
        // There are two statuses: the exchange's says whether request and answer got through, the
        // response's says how the command ended. The response is read only when the first is good.
        if (exchange == kBASNoErr) {
            auto r = response.find(kElevonRestartingKey);
            restart = r != response.end() && r->second.boolValue();
            status = BASGetErrorFromResponse(response);
        } else {
            status = exchange;
        }
    }

    // The pause and the eject follow a failed request as well as a successful one.
    std::this_thread::sleep_for(std::chrono::milliseconds(static_cast<int>(ejectDelay_ * 1000)));
    eject();
    if (status != 0)
        return -1;
    return restart ? 1 : 0;
}

std::optional<std::string> TevElevonClientImp::findVolumeWithName(const std::string& name) const
{
    // Volumes without a mount point are passed over: an empty one would turn the package path into
    // "/" plus the name, on the root file system.
    for (const auto& volume : pf::FileManager::defaultManager().mountedVolumes())
        if (!volume.mountPoint.empty() && volume.displayName == name)
            return volume.mountPoint;
    return std::nullopt;
}

// Compares numerically, so "5.10" is not below 5.9. Missing parts count as 0, and parts after the
// second are ignored.
bool TevElevonClientImp::versionLessThan(const std::string& version, int major, int minor)
{
    int parts[2] = {0, 0};
    std::istringstream in(version);
    std::string part;
    for (int i = 0; i < 2 && std::getline(in, part, '.'); ++i) {
        try {
            // stoi reads leading digits, so "10-rc1" gives 10; it throws on text without digits or
            // out of range, which counts as 0.
            parts[i] = std::stoi(part);
        } catch (...) {
            parts[i] = 0;
        }
    }
    return parts[0] < major || (parts[0] == major && parts[1] < minor);
}

bool TevElevonClientImp::runningSystemVersionLessThan_minor(int major, int minor) const
{
    // The system's version is taken to be the kernel's.
    const auto k = pf::SystemInfo::kernelVersion();
    return versionLessThan(std::to_string(k.major) + "." + std::to_string(k.minor), major, minor);
}

std::shared_ptr<pf::RemoteObject> TevElevonClientImp::remoteObject()
{
    auto root = std::make_shared<pf::RemoteObject>();
    // The method table holds only a weak reference, so a table that outlives this object does not
    // keep it alive. The object must already be owned by a shared_ptr here.
    std::weak_ptr<TevElevonClientImp> weak = std::static_pointer_cast<TevElevonClientImp>(shared_from_this());
    root->addMethod("silentInstallPackageInDmg_volumeName_packageName",
                    [weak](const pf::RemoteArguments& args) -> pf::Result<pf::RemoteValue> {
                        // The locked pointer keeps the object alive for the whole installation.
                        auto self = weak.lock();
                        if (!self)
                            return pf::Error{ESHUTDOWN, "the installer is ending"};
                        // The count is tested first, because the later tests index the arguments
                        // and the call below dereferences the strings.
                        if (args.size() != 3 || !args[0].toString() || !args[1].toString() || !args[2].toString())
                            return pf::Error{EINVAL, "three strings expected"};
                        return pf::RemoteValue(self->silentInstallPackageInDmg_volumeName_packageName(
                            *args[0].toString(), *args[1].toString(), *args[2].toString()));
                    });
    return root;
}
