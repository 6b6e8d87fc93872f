// The camera-communication objects.
//
// TevDCComPelkHandler finds the maker's cameras attached as USB mass-storage disks
// (udev): with a camera vendor set in the build, each of its USB devices that has a
// block disk below it; without one there are none (a card is then recognised by its
// DCF tree). It also identifies this application to the camera service by its client
// token, bundle identifier and interface identifier.
//
// TevDCComPTPHandler finds cameras connected over PTP through libgphoto2 (its ptp2
// driver on USB ports; with a vendor set only that vendor's) and keeps one
// TevDCComPTPDevice per camera: a thread of its own that alone talks to the camera.
// Folder cameras (libgphoto2's "directory" driver on a "disk:" port) are added by
// setFolderCameras or the environment variable LUMIO_TEST_FOLDER_CAMERAS (folders
// separated by ';'); they go through the same code after enumeration.
//
// Each handler counts as live from its creation to its destruction (liveHandlerCount);
// the newest live one is the shared one (sharedHandler makes one when none lives).
#pragma once

#include "platform/Object.h"
#include "platform/Result.h"
#include "sdk/catalogue/TevKV3ImportPTPDevice.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// The suffix of the client token that the camera service expects of this application.
inline constexpr const char* kTevDCComHoskClientTokenSuffix = "4C7A19E2";

struct TevDCComDevice {
    std::string name;
    std::string identifier;
};

// One camera as the device rows list it.
class TevDCComDeviceInfo : public pf::Object {
public:
    static constexpr int kHandlerTypeMassStorage = 1;
    static constexpr int kHandlerTypePTP = 3;
    std::string className() const override { return "TevDCComDeviceInfo"; }
    std::string modelName;
    std::string serialNumber;
    std::string BSDDiskName; // the whole disk ("sdb") of a mass-storage camera
    int deviceComHandlerType = 0;
    long cameraNo = -1;      // the PTP handler's camera number
    std::string port;        // libgphoto2's port of a PTP camera ("usb:001,005")
    int vendorID = 0, productID = 0;
};
using TevDCComDeviceInfoRef = std::shared_ptr<TevDCComDeviceInfo>;

// Disks and their mounts.
class TevDCComHandler {
public:
    // The whole disk of a disk or partition name: its sysfs parent when sysfs knows it,
    // else by the kernel's naming (sdb1 -> sdb, mmcblk0p1 -> mmcblk0, nvme0n1p2 -> nvme0n1).
    static std::string wholeDiskName(const std::string& name);
    // The mount point of a file system on the disk (a partition of it, or the whole
    // disk); the first in the mount table; empty when none is mounted.
    static std::string rootDirectoryWithBSDDiskName(const std::string& name);
    // The mount table read (tests give their own; empty: the system's).
    static void setMountTablePathForTesting(const std::string& path);
};

class TevDCComPelkHandler : public pf::Object {
public:
    static std::shared_ptr<TevDCComPelkHandler> initWithHoskClientToken_bundleIdentifier_interfaceID(
        const std::string& clientToken, const std::string& bundleIdentifier, const std::string& interfaceID);
    static std::shared_ptr<TevDCComPelkHandler> sharedHandler();
    TevDCComPelkHandler(std::string clientToken, std::string bundleIdentifier, std::string interfaceID);
    ~TevDCComPelkHandler() override;
    std::string className() const override { return "TevDCComPelkHandler"; }

    const std::string& clientToken() const { return token_; }
    const std::string& bundleIdentifier() const { return bundle_; }
    const std::string& interfaceID() const { return interface_; }

    // The build's product identifiers of the maker's cameras (empty: any product).
    static std::vector<int> allPIDArray();
    // The mass-storage cameras of the build's vendor among the products (empty: any).
    std::vector<TevDCComDeviceInfoRef> deviceInfoArrayUsingIOKitWithPIDs(const std::vector<int>& pids) const;
    static std::optional<int> vendor();

    // Test accessors: called only by tests.
    // A token is the bundle identifier followed by eight upper-case hexadecimal digits.
    bool isValidClientToken() const;
    // A test's vendor in place of the build's (nullopt: the build's).
    static void setVendorForTesting(std::optional<int> vendor);
    std::vector<TevDCComDevice> connectedDevices() const;
    bool isCameraConnected() const { return !connectedDevices().empty(); }
    static int liveHandlerCount();

private:
    std::string token_, bundle_, interface_;
};

// One entry of a camera's folders.
struct TevDCComPTPObjectInfo {
    std::string folder;       // "/store_00010001/DCIM/100CANON"
    std::string name;         // "IMG_0001.JPG"
    std::uint64_t size = 0;
    std::int64_t dateCreated = 0; // seconds since 1970 (0: unknown)
    std::string path() const { return folder == "/" ? "/" + name : folder + "/" + name; }
};

class TevDCComPTPDevice : public pf::Object, public TevKV3ImportPTPDevice {
public:
    TevDCComPTPDevice(std::string model, std::string port, long cameraNo);
    ~TevDCComPTPDevice() override;
    std::string className() const override { return "TevDCComPTPDevice"; }
    const std::string& model() const { return model_; }
    const std::string& port() const { return port_; }
    long cameraNo() const { return cameraNo_; }

    // Every file below the camera's root, folders in name order.
    pf::Result<std::vector<TevDCComPTPObjectInfo>> objectInfoArray();
    pf::Result<TevDCComPTPObjectInfo> objectInfo(const std::string& folder, const std::string& name);
    // The camera's preview of a file (its thumbnail; the file itself when it has none).
    pf::Result<std::string> previewData(const std::string& folder, const std::string& name);
    pf::Result<std::string> fileData(const std::string& folder, const std::string& name);
    pf::Status deleteFile(const std::string& folder, const std::string& name);

    // "tevptp://<port, escaped>/<path>" of one of this camera's files.
    std::string permanentLinkString(const TevDCComPTPObjectInfo& info) const;
    // The folder and name a link of this camera names; nullopt for another camera's link.
    std::optional<std::pair<std::string, std::string>> objectOfLink(const std::string& link) const;

    std::optional<ImportObject> importObjectForLink(const std::string& link) override;
    pf::Result<std::string> importDataForLink(const std::string& link) override;
    pf::Status importDeleteLink(const std::string& link) override;

    struct Camera;

private:
    // Runs work on the camera's thread (the camera opened first) and waits for it.
    pf::Status run(const std::function<pf::Status(Camera&)>& work);
    // The picture's preview when the camera has one and previewFirst is set, else the whole file.
    pf::Result<std::string> readData(const std::string& folder, const std::string& name, bool previewFirst);
    void loop();

    std::string model_, port_;
    long cameraNo_;
    std::unique_ptr<Camera> camera_; // touched on the thread only
    std::mutex lock_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> work_;
    bool stopping_ = false;
    std::thread thread_;
};
using TevDCComPTPDeviceRef = std::shared_ptr<TevDCComPTPDevice>;

class TevDCComPTPHandler : public pf::Object {
public:
    static std::shared_ptr<TevDCComPTPHandler> createPTPHandler();
    static std::shared_ptr<TevDCComPTPHandler> sharedHandler();
    TevDCComPTPHandler();
    ~TevDCComPTPHandler() override;
    std::string className() const override { return "TevDCComPTPHandler"; }

    static std::vector<int> allPIDArray() { return TevDCComPelkHandler::allPIDArray(); }
    // Looks for the cameras; answers how many there are (numbered 0 to n - 1).
    long scanDevicesWithPIDs(const std::vector<int>& pids, pf::Error* error = nullptr);
    std::vector<TevDCComDeviceInfoRef> deviceInfoWithCameraNo(long cameraNo) const;
    TevDCComPTPDeviceRef ptpDeviceWithCameraNo(long cameraNo) const;
    // Folders libgphoto2 opens as cameras with its "directory" driver.
    void setFolderCameras(std::vector<std::string> folders) { folders_ = std::move(folders); }

    // Test accessors: called only by tests.
    std::vector<TevDCComDevice> connectedDevices();
    bool isCameraConnected() { return !connectedDevices().empty(); }
    static int liveHandlerCount();

private:
    struct Entry {
        TevDCComDeviceInfoRef info;
        TevDCComPTPDeviceRef device;
    };
    std::vector<std::string> folders_;
    std::vector<Entry> entries_;
};

// The application's answer to "which handler" (its delegate implements it).
class TevDCComPelkHandlerSingleton {
public:
    virtual ~TevDCComPelkHandlerSingleton() = default;
    virtual std::shared_ptr<TevDCComPelkHandler> sharedDCComPelkHandler() const = 0;
};
