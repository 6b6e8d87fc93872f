/*
 * Finds cameras attached as USB disks or over PTP, and reads, links and deletes the files of PTP
 * cameras through libgphoto2. The disk handler asks the device detector for matching devices, and
 * a disk name is turned into its mount folder through the mount table. The PTP handler scans into
 * a numbered list, and a camera number is an index into the latest scan. Each PTP device owns one
 * thread that opens the camera on first use and runs queued jobs in order, while callers wait for
 * the result. Permanent links carry the port and path, so a device can tell its own files from
 * others.
 */
#include "sdk/devicecom/TevDCCom.h"

#include "platform/MountTable.h"
#include "sdk/devicecom/TevDeviceDetector.h"

#include <gphoto2/gphoto2.h>

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>

#ifndef LUMIO_CAMERA_PRODUCT_IDS
#define LUMIO_CAMERA_PRODUCT_IDS ""
#endif

namespace {
std::atomic<int> gPelk{0};
std::atomic<int> gPtp{0};
std::mutex gSharedLock;
// Weak, so that a handler made by a caller is shared only while someone holds it. The handlers
// that sharedHandler makes itself are kept alive by the strong pointers below.
std::weak_ptr<TevDCComPelkHandler> gSharedPelk;
std::weak_ptr<TevDCComPTPHandler> gSharedPtp;
std::shared_ptr<TevDCComPelkHandler> gOwnPelk;
std::shared_ptr<TevDCComPTPHandler> gOwnPtp;
std::mutex gMountLock;
std::string gMountTable = "/proc/self/mounts";
std::mutex gVendorLock;
// The outer optional tells whether a test has set a vendor at all, the inner one is the answer.
// Passing nullopt to setVendorForTesting therefore means "no vendor known" and does not bring the
// detector back.
std::optional<std::optional<int>> gTestVendor;

bool isDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

pf::Error gpError(const std::string& what, int code)
{
    // These codes mean that something else holds the device, so the message tells the user what to
    // do instead of giving the library's text.
    if (code == GP_ERROR_IO_USB_CLAIM || code == GP_ERROR_IO_LOCK || code == GP_ERROR_CAMERA_BUSY)
        return pf::Error{code, what + ": the camera is in use by another program; quit that program and try again"};
    return pf::Error{code, what + ": " + gp_result_as_string(code)};
}

// Percent-encodes a port so that it holds no "/" and the first slash after it starts the file
// path: "usb:001,005" becomes "usb%3A001,005", and "disk:/a" becomes "disk%3A%2Fa".
std::string escapePort(const std::string& port)
{
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : port) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == ',')
            out += char(c);
        else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// A folder or file name from the camera is one path component: no "/", NUL, "." or "..".
bool isSafeComponent(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}
} // namespace

// ---- disks

std::string TevDCComHandler::wholeDiskName(const std::string& given)
{
    std::string name = given;
    // Links such as those under /dev/disk are followed to the real device node. If that fails, the
    // last part of the given path is used.
    if (name.rfind("/dev/", 0) == 0) {
        std::error_code ec;
        const auto real = std::filesystem::canonical(name, ec);
        name = (ec ? std::filesystem::path(name) : real).filename().string();
    }
    if (name.empty())
        return name;
    std::error_code ec;
    // The kernel gives a partition's folder a "partition" file, and the real path of that folder
    // lies inside the folder of its disk, so the parent's name is the disk. The rules by name
    // below serve devices that are not present.
    if (std::filesystem::exists("/sys/class/block/" + name + "/partition", ec)) {
        const auto real = std::filesystem::canonical("/sys/class/block/" + name, ec);
        if (!ec)
            return real.parent_path().filename().string();
    }
    // By name: a partition adds "p<n>" to a disk whose name ends in a digit, else "<n>".
    std::size_t end = name.size();
    while (end > 0 && isDigit(name[end - 1]))
        --end;
    if (end == name.size() || end == 0)
        return name;
    // "mmcblk0p1" becomes "mmcblk0" here. The digit before the "p" is required, or "loop0" would
    // be cut to "loo".
    if (name[end - 1] == 'p' && end >= 2 && isDigit(name[end - 2]))
        return name.substr(0, end - 1);
    // For these disks the trailing digits belong to the name, so "nvme0n1" stays whole, while
    // "sdb1" becomes "sdb".
    const bool digitDisk = name.rfind("mmcblk", 0) == 0 || name.rfind("nvme", 0) == 0 || name.rfind("loop", 0) == 0 ||
                           name.rfind("nbd", 0) == 0 || name.rfind("md", 0) == 0;
    return digitDisk ? name : name.substr(0, end);
}

// An empty path brings the system's own mount table back.
void TevDCComHandler::setMountTablePathForTesting(const std::string& path)
{
    std::lock_guard<std::mutex> g(gMountLock);
    gMountTable = path.empty() ? "/proc/self/mounts" : path;
}

std::string TevDCComHandler::rootDirectoryWithBSDDiskName(const std::string& name)
{
    if (name.empty())
        return {};
    const std::string disk = wholeDiskName(name);
    std::string table;
    {
        // Only the path is copied under the lock, so the file is read without holding it.
        std::lock_guard<std::mutex> g(gMountLock);
        table = gMountTable;
    }
    std::ifstream in(table);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string dev, mount;
        if (!(fields >> dev >> mount))
            continue;
        // The mount table writes a blank inside a field as \040, so the line can be split at
        // blanks first and each field decoded afterwards.
        dev = pf::mounts::unescapedMountField(dev);
        if (dev.rfind("/dev/", 0) != 0)
            continue;
        // Both names are reduced to the whole disk, so asking for "sdb" finds a mounted
        // "/dev/sdb1". With several mounted partitions the first line of the table wins.
        if (wholeDiskName(dev) == disk)
            return pf::mounts::unescapedMountField(mount);
    }
    return {};
}

// ---- mass storage

std::shared_ptr<TevDCComPelkHandler> TevDCComPelkHandler::initWithHoskClientToken_bundleIdentifier_interfaceID(
    const std::string& clientToken, const std::string& bundleIdentifier, const std::string& interfaceID)
{
    auto handler = std::make_shared<TevDCComPelkHandler>(clientToken, bundleIdentifier, interfaceID);
    std::lock_guard<std::mutex> g(gSharedLock);
    // The newest handler becomes the shared one. An earlier one lives on for those who hold it,
    // but sharedHandler no longer returns it.
    gSharedPelk = handler;
    return handler;
}

std::shared_ptr<TevDCComPelkHandler> TevDCComPelkHandler::sharedHandler()
{
    std::lock_guard<std::mutex> g(gSharedLock);
    // The lock is held from this check until the new handler is stored, so two threads cannot each
    // make one.
    if (auto live = gSharedPelk.lock())
        return live;
    const std::string bundle = "com.tevarne.TEVARNELumio3.hosk";
    gOwnPelk = std::make_shared<TevDCComPelkHandler>(bundle + kTevDCComHoskClientTokenSuffix, bundle, bundle + ".ClientInterface");
    gSharedPelk = gOwnPelk;
    return gOwnPelk;
}

TevDCComPelkHandler::TevDCComPelkHandler(std::string clientToken, std::string bundleIdentifier, std::string interfaceID)
    : token_(std::move(clientToken))
    , bundle_(std::move(bundleIdentifier))
    , interface_(std::move(interfaceID))
{
    ++gPelk;
}

TevDCComPelkHandler::~TevDCComPelkHandler() { --gPelk; }

bool TevDCComPelkHandler::isValidClientToken() const
{
    // A valid token is the bundle identifier followed by exactly eight digits or capital letters A
    // to F. Checking the size first keeps the loop below within the token.
    if (token_.size() != bundle_.size() + 8 || token_.compare(0, bundle_.size(), bundle_) != 0)
        return false;
    for (std::size_t i = bundle_.size(); i < token_.size(); ++i) {
        const char c = token_[i];
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')))
            return false;
    }
    return true;
}

int TevDCComPelkHandler::liveHandlerCount() { return gPelk; }

std::vector<int> TevDCComPelkHandler::allPIDArray()
{
    std::vector<int> out;
    std::stringstream list(LUMIO_CAMERA_PRODUCT_IDS);
    std::string item;
    while (std::getline(list, item, ';')) {
        char* end = nullptr;
        // Base 0 accepts decimal as well as 0x notation, so "0x10;12" gives 16 and 12. Items with
        // trailing characters, or outside 1 to 0xffff, are dropped without an error.
        const long v = std::strtol(item.c_str(), &end, 0);
        if (!item.empty() && *end == '\0' && v > 0 && v <= 0xffff)
            out.push_back(int(v));
    }
    return out;
}

void TevDCComPelkHandler::setVendorForTesting(std::optional<int> vendor)
{
    std::lock_guard<std::mutex> g(gVendorLock);
    gTestVendor = vendor;
}

// A test's vendor goes before the detector's. The lock is released before the detector is asked.
std::optional<int> TevDCComPelkHandler::vendor()
{
    {
        std::lock_guard<std::mutex> g(gVendorLock);
        if (gTestVendor)
            return *gTestVendor;
    }
    return TevDeviceDetector::cameraVendorID();
}

std::vector<TevDCComDeviceInfoRef> TevDCComPelkHandler::deviceInfoArrayUsingIOKitWithPIDs(const std::vector<int>& pids) const
{
    std::vector<TevDCComDeviceInfoRef> out;
    const auto v = vendor();
    // Without a vendor there is nothing to match disks against, so the list is empty. The PTP scan
    // differs here: it then drops the vendor and product filters.
    if (!v)
        return out;
    for (const auto& props : TevDeviceDetector::massStorageDevices(*v, pids)) {
        auto info = std::make_shared<TevDCComDeviceInfo>();
        // A property that is absent or not a string becomes an empty text, which the model name
        // below replaces with the disk name.
        auto text = [&](const char* key) {
            auto it = props.find(key);
            return it != props.end() && it->second.isString() ? it->second.stringValue() : std::string();
        };
        info->deviceComHandlerType = TevDCComDeviceInfo::kHandlerTypeMassStorage;
        info->BSDDiskName = text("BSDDiskName");
        info->serialNumber = text("USB Serial Number");
        info->modelName = text("USB Product Name");
        if (info->modelName.empty())
            info->modelName = info->BSDDiskName;
        info->vendorID = *v;
        if (auto p = props.find("idProduct"); p != props.end() && p->second.isNumber())
            info->productID = int(p->second.integerValue());
        out.push_back(info);
    }
    return out;
}

std::vector<TevDCComDevice> TevDCComPelkHandler::connectedDevices() const
{
    std::vector<TevDCComDevice> out;
    for (const auto& info : deviceInfoArrayUsingIOKitWithPIDs(allPIDArray()))
        out.push_back({info->modelName, info->BSDDiskName});
    return out;
}

// ---- one PTP camera

struct TevDCComPTPDevice::Camera {
    // The context is needed for closing the camera, so the destructor releases it last. The camera
    // pointer stays null if gp_camera_new fails.
    GPContext* context = gp_context_new();
    ::Camera* camera = nullptr;
    ~Camera()
    {
        if (camera) {
            gp_camera_exit(camera, context);
            gp_camera_unref(camera);
        }
        gp_context_unref(context);
    }
};

TevDCComPTPDevice::TevDCComPTPDevice(std::string model, std::string port, long cameraNo)
    : model_(std::move(model)), port_(std::move(port)), cameraNo_(cameraNo)
{
    // Started in the body, when the members the loop uses, such as the lock and the queue, are
    // already built.
    thread_ = std::thread([this] { loop(); });
}

// Waits for the worker, which first finishes the jobs still queued. The destructor must not run on
// that worker itself, since a thread cannot join itself.
TevDCComPTPDevice::~TevDCComPTPDevice()
{
    {
        std::lock_guard<std::mutex> g(lock_);
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void TevDCComPTPDevice::loop()
{
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock<std::mutex> g(lock_);
            wake_.wait(g, [this] { return stopping_ || !work_.empty(); });
            // An empty queue after the wait means that stopping_ is set. Testing the queue and not
            // the flag lets queued jobs run first, so no caller of run is left waiting for its
            // result.
            if (work_.empty())
                break;
            job = std::move(work_.front());
            work_.pop_front();
        }
        // Runs without the lock, so other threads can queue work during a slow transfer.
        job();
    }
    camera_.reset(); // closed on the thread that used it
}

namespace {
// Picks the driver by model name, then the port by path, then connects. The caller's pointer is
// set only after gp_camera_init succeeds, so after a failure it stays null and the next job tries
// again.
pf::Status openCamera(std::unique_ptr<TevDCComPTPDevice::Camera>& camera, const std::string& model, const std::string& port)
{
    auto c = std::make_unique<TevDCComPTPDevice::Camera>();
    int r = gp_camera_new(&c->camera);
    if (r < GP_OK)
        return gpError("cannot make a camera", r);
    CameraAbilitiesList* list = nullptr;
    gp_abilities_list_new(&list);
    CameraAbilities abilities {};
    r = gp_abilities_list_load(list, c->context);
    // The result is either an index or a negative error code, from the load or from the lookup, so
    // one test after the list is freed covers both failures.
    const int index = r < GP_OK ? r : gp_abilities_list_lookup_model(list, model.c_str());
    if (index >= 0)
        gp_abilities_list_get_abilities(list, index, &abilities);
    gp_abilities_list_free(list);
    if (index < 0)
        return gpError("no driver for the camera \"" + model + "\"", index);
    gp_camera_set_abilities(c->camera, abilities);
    GPPortInfoList* ports = nullptr;
    gp_port_info_list_new(&ports);
    r = gp_port_info_list_load(ports);
    const int p = r < GP_OK ? r : gp_port_info_list_lookup_path(ports, port.c_str());
    if (p >= 0) {
        GPPortInfo info;
        gp_port_info_list_get_info(ports, p, &info);
        gp_camera_set_port_info(c->camera, info);
    }
    gp_port_info_list_free(ports);
    if (p < 0)
        return gpError("the camera \"" + model + "\" has no port " + port, p);
    if ((r = gp_camera_init(c->camera, c->context)) < GP_OK)
        return gpError("the camera \"" + model + "\" does not answer", r);
    camera = std::move(c);
    return {};
}

// Walks the camera depth first, with a folder's files before its subfolders and both sorted by
// name, so the order does not depend on the camera. Folders more than 16 levels below the start
// are left out without an error.
pf::Status listFolder(TevDCComPTPDevice::Camera& c, const std::string& folder, std::vector<TevDCComPTPObjectInfo>& out, int depth)
{
    if (depth > 16)
        return {};
    CameraList* files = nullptr;
    gp_list_new(&files);
    int r = gp_camera_folder_list_files(c.camera, folder.c_str(), files, c.context);
    if (r < GP_OK) {
        gp_list_free(files);
        return gpError("the camera's folder " + folder + " cannot be read", r);
    }
    std::vector<std::string> names;
    for (int i = 0, n = gp_list_count(files); i < n; ++i) {
        const char* name = nullptr;
        gp_list_get_name(files, i, &name);
        // The names belong to the list and are copied before it is freed. Names that could not be
        // a single path component are skipped.
        if (name && isSafeComponent(name))
            names.emplace_back(name);
    }
    gp_list_free(files);
    std::sort(names.begin(), names.end());
    for (const auto& name : names) {
        TevDCComPTPObjectInfo info;
        info.folder = folder;
        info.name = name;
        CameraFileInfo fi {};
        // A file whose details cannot be read is still listed, with its size and date left at
        // their defaults. The bits in fields tell which values the driver filled in.
        if (gp_camera_file_get_info(c.camera, folder.c_str(), name.c_str(), &fi, c.context) >= GP_OK) {
            if (fi.file.fields & GP_FILE_INFO_SIZE)
                info.size = fi.file.size;
            if (fi.file.fields & GP_FILE_INFO_MTIME)
                info.dateCreated = fi.file.mtime;
        }
        out.push_back(info);
    }
    CameraList* folders = nullptr;
    gp_list_new(&folders);
    r = gp_camera_folder_list_folders(c.camera, folder.c_str(), folders, c.context);
    std::vector<std::string> subs;
    // A failed listing of subfolders counts as having none, unlike a failed listing of files,
    // which ends the walk with an error.
    if (r >= GP_OK)
        for (int i = 0, n = gp_list_count(folders); i < n; ++i) {
            const char* name = nullptr;
            gp_list_get_name(folders, i, &name);
            if (name && isSafeComponent(name))
                subs.emplace_back(name);
        }
    gp_list_free(folders);
    std::sort(subs.begin(), subs.end());
    // The root already ends in a slash: "/" and "DCIM" give "/DCIM", while "/DCIM" and "100" give
    // "/DCIM/100".
    for (const auto& sub : subs)
        if (auto s = listFolder(c, folder == "/" ? "/" + sub : folder + "/" + sub, out, depth + 1); !s.ok())
            return s;
    return {};
}

pf::Result<std::string> readFile(TevDCComPTPDevice::Camera& c, const std::string& folder, const std::string& name, CameraFileType type)
{
    CameraFile* file = nullptr;
    gp_file_new(&file);
    int r = gp_camera_file_get(c.camera, folder.c_str(), name.c_str(), type, file, c.context);
    std::string out;
    if (r >= GP_OK) {
        const char* data = nullptr;
        unsigned long size = 0;
        r = gp_file_get_data_and_size(file, &data, &size);
        // The buffer belongs to the CameraFile, so the bytes are copied before it is released
        // below.
        if (r >= GP_OK && data)
            out.assign(data, size);
    }
    gp_file_unref(file);
    if (r < GP_OK)
        return gpError("the camera's file " + folder + "/" + name + " cannot be read", r);
    return out;
}
} // namespace

// Queues the work for the device's thread and blocks until it is done, which is why callers can
// pass lambdas that capture their locals by reference. It must not be called from within a job:
// the one worker would wait for itself.
pf::Status TevDCComPTPDevice::run(const std::function<pf::Status(Camera&)>& work)
{
    // std::function needs a callable that can be copied and a promise can only be moved, so the
    // job shares it through a pointer.
    auto done = std::make_shared<std::promise<pf::Status>>();
    auto result = done->get_future();
    {
        std::lock_guard<std::mutex> g(lock_);
        work_.push_back([this, work, done] {
            // The camera is opened by the first job and stays open for later ones. If opening
            // fails, this caller gets the error and the next job tries once more.
            if (!camera_)
                if (auto opened = openCamera(camera_, model_, port_); !opened.ok()) {
                    done->set_value(opened);
                    return;
                }
            pf::Status s = work(*camera_);
            done->set_value(s);
        });
    }
    wake_.notify_all();
    return result.get();
}

pf::Result<std::vector<TevDCComPTPObjectInfo>> TevDCComPTPDevice::objectInfoArray()
{
    std::vector<TevDCComPTPObjectInfo> out;
    // If any folder fails, the files collected so far are dropped and only the error is returned.
    if (auto s = run([&](Camera& c) { return listFolder(c, "/", out, 0); }); !s.ok())
        return s.error();
    return out;
}

pf::Result<TevDCComPTPObjectInfo> TevDCComPTPDevice::objectInfo(const std::string& folder, const std::string& name)
{
    TevDCComPTPObjectInfo info;
    auto s = run([&](Camera& c) -> pf::Status {
        CameraFileInfo fi {};
        const int r = gp_camera_file_get_info(c.camera, folder.c_str(), name.c_str(), &fi, c.context);
        if (r < GP_OK)
            return gpError("the camera has no file " + folder + "/" + name, r);
        info.folder = folder;
        info.name = name;
        if (fi.file.fields & GP_FILE_INFO_SIZE)
            info.size = fi.file.size;
        if (fi.file.fields & GP_FILE_INFO_MTIME)
            info.dateCreated = fi.file.mtime;
        return {};
    });
    if (!s.ok())
        return s.error();
    return info;
}

pf::Result<std::string> TevDCComPTPDevice::previewData(const std::string& folder, const std::string& name)
{
    return readData(folder, name, true);
}

pf::Result<std::string> TevDCComPTPDevice::fileData(const std::string& folder, const std::string& name)
{
    return readData(folder, name, false);
}

// Both attempts are made in one job, so no other work on this camera comes between them.
pf::Result<std::string> TevDCComPTPDevice::readData(const std::string& folder, const std::string& name, bool previewFirst)
{
    std::string data;
    auto s = run([&](Camera& c) -> pf::Status {
        if (previewFirst) {
            auto preview = readFile(c, folder, name, GP_FILE_TYPE_PREVIEW);
            // A preview that fails or is empty is no error: the whole file is returned in its
            // place, so a caller asking for a preview may receive full-size data.
            if (preview && !preview->empty()) {
                data = std::move(preview.value());
                return {};
            }
        }
        auto whole = readFile(c, folder, name, GP_FILE_TYPE_NORMAL);
        if (!whole)
            return whole.error();
        data = std::move(whole.value());
        return {};
    });
    if (!s.ok())
        return s.error();
    return data;
}

pf::Status TevDCComPTPDevice::deleteFile(const std::string& folder, const std::string& name)
{
    return run([&](Camera& c) -> pf::Status {
        const int r = gp_camera_file_delete(c.camera, folder.c_str(), name.c_str(), c.context);
        if (r < GP_OK)
            return gpError("the camera's file " + folder + "/" + name + " cannot be deleted", r);
        return {};
    });
}

std::string TevDCComPTPDevice::permanentLinkString(const TevDCComPTPObjectInfo& info) const
{
    return std::string(kLinkScheme) + escapePort(port_) + info.path();
}

std::optional<std::pair<std::string, std::string>> TevDCComPTPDevice::objectOfLink(const std::string& link) const
{
    // The prefix holds this device's own port, so a link to a camera on another port is refused
    // before its path is looked at.
    const std::string prefix = std::string(kLinkScheme) + escapePort(port_) + "/";
    if (link.rfind(prefix, 0) != 0)
        return std::nullopt;
    // One character less is skipped, to keep the slash that starts the path. "/DCIM/a.jpg" splits
    // into "/DCIM" and "a.jpg", and "/a.jpg" into "/" and "a.jpg".
    const std::string path = link.substr(prefix.size() - 1);
    const auto slash = path.rfind('/');
    const std::string folder = slash == 0 ? "/" : path.substr(0, slash);
    const std::string name = path.substr(slash + 1);
    if (!isSafeComponent(name))
        return std::nullopt;
    std::stringstream parts(folder);
    std::string part;
    // The path starts with a slash, so the first piece is empty and is read away here. It would
    // otherwise fail the component check.
    std::getline(parts, part, '/');
    while (std::getline(parts, part, '/'))
        if (!isSafeComponent(part))
            return std::nullopt;
    return std::make_pair(folder, name);
}

// A link of another camera and a file that cannot be looked up both give nullopt, so the caller
// cannot tell the two apart.
std::optional<TevKV3ImportPTPDevice::ImportObject> TevDCComPTPDevice::importObjectForLink(const std::string& link)
{
    auto object = objectOfLink(link);
    if (!object)
        return std::nullopt;
    auto info = objectInfo(object->first, object->second);
    if (!info)
        return std::nullopt;
    return ImportObject{info->name, info->size, info->dateCreated};
}

pf::Result<std::string> TevDCComPTPDevice::importDataForLink(const std::string& link)
{
    auto object = objectOfLink(link);
    if (!object)
        return pf::Error::withMessage(link + " is not a file of the camera " + model_);
    return fileData(object->first, object->second);
}

pf::Status TevDCComPTPDevice::importDeleteLink(const std::string& link)
{
    auto object = objectOfLink(link);
    if (!object)
        return pf::Error::withMessage(link + " is not a file of the camera " + model_);
    return deleteFile(object->first, object->second);
}

// ---- PTP cameras

std::shared_ptr<TevDCComPTPHandler> TevDCComPTPHandler::createPTPHandler()
{
    auto handler = std::make_shared<TevDCComPTPHandler>();
    std::lock_guard<std::mutex> g(gSharedLock);
    // Replaces the shared handler without keeping it alive: once the caller lets go of it,
    // sharedHandler makes one of its own.
    gSharedPtp = handler;
    return handler;
}

std::shared_ptr<TevDCComPTPHandler> TevDCComPTPHandler::sharedHandler()
{
    std::lock_guard<std::mutex> g(gSharedLock);
    if (auto live = gSharedPtp.lock())
        return live;
    gOwnPtp = std::make_shared<TevDCComPTPHandler>();
    gSharedPtp = gOwnPtp;
    return gOwnPtp;
}

TevDCComPTPHandler::TevDCComPTPHandler()
{
    ++gPtp;
    // Names folders, separated by semicolons, that each scan adds as cameras. The variable is read
    // only here, so a later change does not reach an existing handler.
    if (const char* env = std::getenv("LUMIO_TEST_FOLDER_CAMERAS")) {
        std::stringstream list(env);
        std::string folder;
        while (std::getline(list, folder, ';'))
            if (!folder.empty())
                folders_.push_back(folder);
    }
}

TevDCComPTPHandler::~TevDCComPTPHandler() { --gPtp; }

int TevDCComPTPHandler::liveHandlerCount() { return gPtp; }

// Lists the cameras, filters them, and rebuilds entries_ with fresh numbers from 0. When detection
// fails, error is filled if given, but the test folders are still added, so the returned count can
// be above zero.
long TevDCComPTPHandler::scanDevicesWithPIDs(const std::vector<int>& pids, pf::Error* error)
{
    struct Found {
        std::string model, port;
        pf::Dictionary usb;
    };
    std::vector<Found> found;
    const auto vendor = TevDCComPelkHandler::vendor();
    GPContext* context = gp_context_new();
    CameraList* list = nullptr;
    gp_list_new(&list);
    // The drivers and ports are read once per driver folder: reading them costs more than a scan.
    static std::mutex cacheLock;
    static std::string cachedFolder = "\x01";
    static CameraAbilitiesList* abilities = nullptr;
    static GPPortInfoList* ports = nullptr;
    // Held until the function returns, because the static lists are also used for the lookups in
    // the loop below.
    std::lock_guard<std::mutex> cache(cacheLock);
    const char* camlibs = std::getenv("CAMLIBS");
    // The lists are read again when CAMLIBS names another driver folder or when the last load
    // failed.
    if (!abilities || cachedFolder != (camlibs ? camlibs : "")) {
        if (abilities)
            gp_abilities_list_free(abilities);
        if (ports)
            gp_port_info_list_free(ports);
        gp_abilities_list_new(&abilities);
        gp_port_info_list_new(&ports);
        if (gp_abilities_list_load(abilities, context) < GP_OK || gp_port_info_list_load(ports) < GP_OK) {
            gp_abilities_list_free(abilities);
            gp_port_info_list_free(ports);
            // Null pointers mark the failed load: detection below then reports GP_ERROR, and the
            // next scan loads again.
            abilities = nullptr;
            ports = nullptr;
        }
        cachedFolder = camlibs ? camlibs : "";
    }
    const int r = abilities ? gp_abilities_list_detect(abilities, ports, list, context) : GP_ERROR;
    if (r < GP_OK && error)
        *error = gpError("the cameras cannot be listed", r);
    if (r >= GP_OK)
        for (int i = 0, n = gp_list_count(list); i < n; ++i) {
            const char *model = nullptr, *port = nullptr;
            gp_list_get_name(list, i, &model);
            gp_list_get_value(list, i, &port);
            if (!model || !port || std::string(port).rfind("usb:", 0) != 0)
                continue;
            const int index = gp_abilities_list_lookup_model(abilities, model);
            CameraAbilities a {};
            if (index < 0 || gp_abilities_list_get_abilities(abilities, index, &a) < GP_OK)
                continue;
            if (std::string(a.library).find("ptp2") == std::string::npos)
                continue;
            int bus = 0, dev = 0;
            // Skips "usb:" and reads the two decimal numbers, so "usb:001,005" gives bus 1 and
            // device 5.
            std::sscanf(port + 4, "%d,%d", &bus, &dev);
            pf::Dictionary usb = TevDeviceDetector::propertiesOfUSBDevice(bus, dev);
            auto number = [&](const char* key) {
                auto it = usb.find(key);
                // A missing number counts as -1, so a device without a product ID is not found in
                // the list of wanted IDs.
                return it != usb.end() && it->second.isNumber() ? int(it->second.integerValue()) : -1;
            };
            if (vendor && number("idVendor") != *vendor)
                continue;
            // An empty list of product IDs lets every product of the vendor through.
            if (vendor && !pids.empty() && std::find(pids.begin(), pids.end(), number("idProduct")) == pids.end())
                continue;
            found.push_back({model, port, usb});
        }
    gp_list_free(list);
    gp_context_unref(context);
    // Added after the loop, so the vendor and product filters do not apply to them. "Directory
    // Browse" is the model name under which libgphoto2 serves a plain folder, and openCamera looks
    // it up like any other.
    for (const auto& folder : folders_)
        found.push_back({"Directory Browse", "disk:" + folder, {}});

    std::vector<Entry> next;
    for (const auto& f : found) {
        TevDCComPTPDeviceRef device;
        for (const auto& old : entries_)
            if (old.device->port() == f.port && old.device->model() == f.model)
                device = old.device;
        const long no = long(next.size());
        // A device with the same port, model and number is kept, and with it its open connection.
        // If camera 0 is unplugged, the former camera 1 becomes number 0 and gets a new device, as
        // its old one still carries number 1.
        if (!device || device->cameraNo() != no)
            device = std::make_shared<TevDCComPTPDevice>(f.model, f.port, no);
        auto info = std::make_shared<TevDCComDeviceInfo>();
        info->deviceComHandlerType = TevDCComDeviceInfo::kHandlerTypePTP;
        info->cameraNo = no;
        info->port = f.port;
        info->modelName = f.model;
        auto text = [&](const char* key) {
            auto it = f.usb.find(key);
            return it != f.usb.end() && it->second.isString() ? it->second.stringValue() : std::string();
        };
        // A test folder is shown by its last path part, so "disk:/tmp/cam" becomes "cam". A USB
        // camera shows its own product name if it has one, else the driver's model name.
        if (f.port.rfind("disk:", 0) == 0)
            info->modelName = std::filesystem::path(f.port.substr(5)).filename().string();
        else if (const std::string product = text("USB Product Name"); !product.empty())
            info->modelName = product;
        info->serialNumber = text("USB Serial Number");
        if (auto it = f.usb.find("idVendor"); it != f.usb.end() && it->second.isNumber())
            info->vendorID = int(it->second.integerValue());
        if (auto it = f.usb.find("idProduct"); it != f.usb.end() && it->second.isNumber())
            info->productID = int(it->second.integerValue());
        next.push_back({info, device});
    }
    // Devices that were not taken over and that nobody else holds are destroyed here, so this can
    // wait for their threads to finish.
    entries_ = std::move(next);
    return long(entries_.size());
}

std::vector<TevDCComDeviceInfoRef> TevDCComPTPHandler::deviceInfoWithCameraNo(long cameraNo) const
{
    // Numbers from an earlier scan may now be past the end, or may stand for another camera. Out
    // of range gives an empty list here and a null pointer in ptpDeviceWithCameraNo.
    if (cameraNo < 0 || cameraNo >= long(entries_.size()))
        return {};
    return {entries_[std::size_t(cameraNo)].info};
}

TevDCComPTPDeviceRef TevDCComPTPHandler::ptpDeviceWithCameraNo(long cameraNo) const
{
    if (cameraNo < 0 || cameraNo >= long(entries_.size()))
        return nullptr;
    return entries_[std::size_t(cameraNo)].device;
}

std::vector<TevDCComDevice> TevDCComPTPHandler::connectedDevices()
{
    std::vector<TevDCComDevice> out;
    // The scan must come first, since it fills the entries that the numbers below n refer to. Its
    // error is not asked for, so a failed detection just leaves out the USB cameras.
    const long n = scanDevicesWithPIDs(allPIDArray());
    for (long i = 0; i < n; ++i)
        for (const auto& info : deviceInfoWithCameraNo(i))
            out.push_back({info->modelName, info->port});
    return out;
}
