// TevDeviceDetector: tells the application when one of the maker's cameras is
// plugged into or unplugged from a USB port, from the system's device manager
// (udev).
//
// A set-up opens one monitor of "usb_device" events and enumerates the USB
// devices there are: every camera present is announced at once. Later arrivals
// are collected for 0.75 s (a one-shot timer from the first arrival) and
// announced as one batch; removals are announced at once. Both run on the main
// loop in the detector's run-loop mode, so while a modal loop runs in another
// mode the notices wait. A disabled detector keeps draining its events and
// announces none of them.
//
// A camera is a USB device of the build's camera vendor (cameraVendorID); a build
// without one takes every USB device with a still-image interface (class 6).
// Each device is a dictionary of its udev properties plus "idVendor" and
// "idProduct" (integers), "USB Serial Number", "USB Product Name" and "USB Vendor
// Name" (when the device has them). Notices go to the default centre with the
// detector as object and the array of dictionaries under
// "TevDeviceDetectorDevicePropertiesArray"; an empty batch posts nothing.
#pragma once

#include "platform/Object.h"
#include "platform/RunLoop.h"
#include "platform/Value.h"

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

inline constexpr const char* kTevDeviceDetectorDeviceIsConnected = "TevDeviceDetectorDeviceIsConnected";
inline constexpr const char* kTevDeviceDetectorDeviceIsRemoved = "TevDeviceDetectorDeviceIsRemoved";
inline constexpr const char* kTevDeviceDetectorDevicePropertiesArray = "TevDeviceDetectorDevicePropertiesArray";

class TevDeviceDetector : public pf::Object {
public:
    // The application delegate's detector (its sharedDeviceDetector), null when it has none.
    static std::shared_ptr<TevDeviceDetector> sharedDetector();
    // A detector armed in the default mode (initWithRunLoopMode).
    static std::shared_ptr<TevDeviceDetector> init();
    // `vendor`: the camera vendor to keep (nullopt: any still-image device).
    static std::shared_ptr<TevDeviceDetector> initWithRunLoopMode(const pf::RunLoopMode& mode,
                                                                  std::optional<int> vendor = cameraVendorID());
    ~TevDeviceDetector() override;
    std::string className() const override { return "TevDeviceDetector"; }

    // Disarms, then opens the monitor and announces the cameras present (enabled or not).
    void setupDeviceNotificationObserverWithRunLoopMode(const pf::RunLoopMode& mode);
    // Closes the monitor and drops what it had not announced; safe when nothing is armed.
    void removeDeviceNotificationObserver();
    const pf::RunLoopMode& runLoopMode() const { return mode_; }
    void setEnabled(bool enabled) { enabled_ = enabled; }
    bool isEnabled() const { return enabled_; }
    bool isArmed() const;

    // The name of the first block disk below a USB device (its udev sys path): "sdb"; nullopt when none.
    static std::optional<std::string> bsdDiskNameForDevice(const std::string& sysPath);
    // The block disk that holds the file system of a path (a partition's disk): "sdb"; nullopt when none.
    static std::optional<std::string> bsdDiskNameOfVolume(const std::string& path);

    // The camera vendor of the build (nullopt: any still-image device).
    static std::optional<int> cameraVendorID();
    // The USB devices of a vendor (among the products; empty: any) with a block disk
    // below them: each device's dictionary plus "BSDDiskName".
    static std::vector<pf::Dictionary> massStorageDevices(int vendor, const std::vector<int>& products);
    // The dictionary of the USB device at a bus and device number; empty when none.
    static pf::Dictionary propertiesOfUSBDevice(int bus, int device);

    class Monitor;

private:
    // Removed devices, each with whether it passes the camera test.
    using Removals = std::vector<std::pair<pf::Value, bool>>;
    TevDeviceDetector(pf::RunLoopMode mode, std::optional<int> vendor);
    void arrived(const pf::Array& cameras, std::uint64_t generation);
    void removed(const Removals& devices, std::uint64_t generation);
    static std::string devicePath(const pf::Value& device);
    void announcePending();
    std::weak_ptr<TevDeviceDetector> weakSelf();
    void post(const char* name, const pf::Array& devices);

    pf::RunLoopMode mode_;
    bool enabled_ = true;
    std::optional<int> vendor_;
    std::unique_ptr<Monitor> monitor_;
    std::uint64_t generation_ = 0;
    pf::Array pending_;
    std::set<std::string> announced_; // device paths of the cameras announced as connected
    pf::PerformToken batchTimer_ = 0;
};

// The application's answer to "which detector" (its delegate implements it).
class TevDeviceDetectorSingleton {
public:
    virtual ~TevDeviceDetectorSingleton() = default;
    virtual std::shared_ptr<TevDeviceDetector> sharedDeviceDetector() const = 0;
};
