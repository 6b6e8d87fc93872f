/*
 * Watches udev for cameras on USB ports and answers questions about USB devices and the disks
 * below them. The Monitor's thread blocks in poll, turns udev events into property dictionaries
 * and hands them as blocks to the main loop, where arrived and removed change the pending and
 * announced state; the thread itself touches none of that state. Setting up bumps a generation
 * number, opens the monitor, then enumerates, and a block that carries an older number is dropped.
 * The device path (DEVPATH) ties an arrival, its announcement and its removal together. The static
 * lookups at the end each open a udev context of their own and need no armed detector.
 */
#include "sdk/devicecom/TevDeviceDetector.h"

#include "platform/NotificationCenter.h"
#include "platform/ui/Application.h"

#include <libudev.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <functional>
#include <poll.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/eventfd.h>
#include <thread>
#include <unistd.h>

#ifndef LUMIO_CAMERA_VENDOR_ID
#define LUMIO_CAMERA_VENDOR_ID ""
#endif

namespace {

constexpr double kArrivalWait = 0.75;

// Takes the whole text or nothing: "3c" gives 60, while "3c/1", a null pointer or a value above
// 0xffff gives nullopt. Callers can therefore pass a missing sysfs attribute straight in.
std::optional<int> hexNumber(const char* text)
{
    if (!text || !*text)
        return std::nullopt;
    char* end = nullptr;
    const long v = std::strtol(text, &end, 16);
    if (*end != '\0' || v < 0 || v > 0xffff)
        return std::nullopt;
    return static_cast<int>(v);
}

// "PRODUCT" of a USB device: vendor/product/release in hexadecimal.
std::optional<int> productField(udev_device* d, int index)
{
    const char* product = udev_device_get_property_value(d, "PRODUCT");
    if (!product)
        return std::nullopt;
    std::string s = product;
    // Each turn cuts one leading field. For "1a2b/3c/100" and index 1 the text becomes "3c/100",
    // and the part before the next slash, "3c", gives 60. Too few slashes give nullopt.
    for (int i = 0; i < index; ++i) {
        const auto slash = s.find('/');
        if (slash == std::string::npos)
            return std::nullopt;
        s.erase(0, slash + 1);
    }
    return hexNumber(s.substr(0, s.find('/')).c_str());
}

// The sysfs attribute wins; the udev property is the fallback. A device that has been unplugged
// has no sysfs attributes left to read, but its event still carries properties.
const char* firstOf(udev_device* d, const char* sysattr, const char* property)
{
    if (const char* v = udev_device_get_sysattr_value(d, sysattr))
        return v;
    return udev_device_get_property_value(d, property);
}

pf::Dictionary propertiesOf(udev_device* d)
{
    pf::Dictionary out;
    // A property without a value is stored as empty text, so that its key is still present in the
    // dictionary.
    for (udev_list_entry* e = udev_device_get_properties_list_entry(d); e; e = udev_list_entry_get_next(e))
        if (const char* name = udev_list_entry_get_name(e))
            out[name] = pf::Value(udev_list_entry_get_value(e) ? udev_list_entry_get_value(e) : "");
    // On a remove event the sysfs attribute can be gone already, so the vendor is then taken from
    // PRODUCT. The vendor test in isCamera relies on this to recognise a camera that is leaving.
    auto vendor = hexNumber(udev_device_get_sysattr_value(d, "idVendor"));
    if (!vendor)
        vendor = productField(d, 0);
    auto product = hexNumber(udev_device_get_sysattr_value(d, "idProduct"));
    if (!product)
        product = productField(d, 1);
    if (vendor)
        out["idVendor"] = pf::Value(*vendor);
    if (product)
        out["idProduct"] = pf::Value(*product);
    if (const char* v = firstOf(d, "serial", "ID_SERIAL_SHORT"))
        out["USB Serial Number"] = pf::Value(v);
    if (const char* v = firstOf(d, "product", "ID_MODEL"))
        out["USB Product Name"] = pf::Value(v);
    if (const char* v = firstOf(d, "manufacturer", "ID_VENDOR"))
        out["USB Vendor Name"] = pf::Value(v);
    return out;
}

// A still-image interface: in the interface list udev keeps (":060101:080650:") or
// among the device's interfaces.
bool hasStillImageInterface(udev* u, udev_device* d)
{
    if (const char* list = udev_device_get_property_value(d, "ID_USB_INTERFACES")) {
        const std::string s = list;
        // Every colon is followed by a six-digit class, subclass and protocol, so only the two
        // digits after it are compared. In ":060101:080650:" the first colon already matches.
        // After the final colon nothing is left, and comparing at the very end of a string is
        // allowed and gives no match.
        for (std::size_t at = s.find(':'); at != std::string::npos; at = s.find(':', at + 1))
            if (s.compare(at + 1, 2, "06") == 0)
                return true;
    }
    bool found = false;
    if (udev_enumerate* e = udev_enumerate_new(u)) {
        // The parent match takes in the device itself as well as what lies below it; the DEVTYPE
        // match leaves only its interfaces.
        udev_enumerate_add_match_parent(e, d);
        udev_enumerate_add_match_subsystem(e, "usb");
        udev_enumerate_add_match_property(e, "DEVTYPE", "usb_interface");
        udev_enumerate_scan_devices(e);
        for (udev_list_entry* i = udev_enumerate_get_list_entry(e); i && !found; i = udev_list_entry_get_next(i))
            if (udev_device* child = udev_device_new_from_syspath(u, udev_list_entry_get_name(i))) {
                const char* cls = udev_device_get_sysattr_value(child, "bInterfaceClass");
                // The attribute text belongs to the child, so it has to be evaluated before the
                // child is released.
                found = cls && hexNumber(cls) == 6;
                udev_device_unref(child);
            }
        udev_enumerate_unref(e);
    }
    return found;
}

// With a vendor set the vendor number alone decides and the interfaces are not looked at.
// Arrivals, removals and the enumeration at set-up share this test, so they agree on what a camera
// is.
bool isCamera(udev* u, udev_device* d, const pf::Dictionary& props, std::optional<int> vendor)
{
    if (vendor) {
        auto it = props.find("idVendor");
        return it != props.end() && it->second.isNumber() && it->second.integerValue() == *vendor;
    }
    return hasStillImageInterface(u, d);
}

bool isUSBDevice(udev_device* d)
{
    const char* sub = udev_device_get_subsystem(d);
    const char* type = udev_device_get_devtype(d);
    return sub && type && std::string(sub) == "usb" && std::string(type) == "usb_device";
}

// Gives each USB device (not its interfaces) udev lists to each until it answers false.
void forEachUSBDevice(udev* u, const std::function<bool(udev_device*)>& each)
{
    // The device passed to the callback is released as soon as the callback returns. Callers must
    // copy what they want to keep, as propertiesOf does.
    udev_enumerate* e = udev_enumerate_new(u);
    if (!e)
        return;
    udev_enumerate_add_match_subsystem(e, "usb");
    udev_enumerate_add_match_property(e, "DEVTYPE", "usb_device");
    udev_enumerate_scan_devices(e);
    bool more = true;
    for (udev_list_entry* i = udev_enumerate_get_list_entry(e); i && more; i = udev_list_entry_get_next(i))
        if (udev_device* d = udev_device_new_from_syspath(u, udev_list_entry_get_name(i))) {
            more = each(d);
            udev_device_unref(d);
        }
    udev_enumerate_unref(e);
}

} // namespace

// One udev monitor of "usb_device" events, read on a thread of its own; what it
// reads goes to the main loop in the detector's mode.
class TevDeviceDetector::Monitor {
    using Removals = TevDeviceDetector::Removals;

public:
    Monitor(std::weak_ptr<TevDeviceDetector> owner, pf::RunLoopMode mode, std::optional<int> vendor,
            std::uint64_t generation)
    {
        udev_ = udev_new();
        monitor_ = udev_ ? udev_monitor_new_from_netlink(udev_, "udev") : nullptr;
        // The filter has to be in place before receiving is enabled, or events of other subsystems
        // could be queued first. If any step fails, everything is closed again and isOpen answers
        // false, which is how the set-up learns of it.
        if (!monitor_ || udev_monitor_filter_add_match_subsystem_devtype(monitor_, "usb", "usb_device") < 0 ||
            udev_monitor_enable_receiving(monitor_) < 0) {
            close();
            return;
        }
        stop_ = ::eventfd(0, EFD_CLOEXEC);
        // The thread uses this object's udev handles through the captured pointer, which holds
        // because the destructor joins it before closing them. The detector is held weakly, so the
        // thread does not keep it alive.
        thread_ = std::thread([this, owner, mode, vendor, generation] { readEvents(owner, mode, vendor, generation); });
    }
    ~Monitor()
    {
        // The poll in readEvents has no timeout, so a write to the event descriptor is what wakes
        // it. The join must come before close, since the thread may still be reading from the
        // monitor.
        if (thread_.joinable()) {
            const std::uint64_t one = 1;
            (void)!::write(stop_, &one, sizeof one);
            thread_.join();
        }
        close();
    }
    bool isOpen() const { return monitor_ != nullptr; }

private:
    void close()
    {
        if (monitor_)
            udev_monitor_unref(monitor_);
        if (udev_)
            udev_unref(udev_);
        if (stop_ >= 0)
            ::close(stop_);
        monitor_ = nullptr;
        udev_ = nullptr;
        stop_ = -1;
    }

    void readEvents(std::weak_ptr<TevDeviceDetector> owner, pf::RunLoopMode mode, std::optional<int> vendor,
                    std::uint64_t generation)
    {
        pollfd fds[2] = {{udev_monitor_get_fd(monitor_), POLLIN, 0}, {stop_, POLLIN, 0}};
        for (;;) {
            if (::poll(fds, 2, -1) < 0) {
                if (errno == EINTR)
                    continue;
                return;
            }
            // The stop signal is looked at before the device events, so a closing monitor hands
            // over nothing more, even when events are waiting.
            if (fds[1].revents)
                return;
            // Everything that is there is read, whether or not it is announced.
            pf::Array arrived;
            Removals removed;
            // One wake-up can stand for several events. Reading until null collects them all into
            // a single block for the main loop.
            while (udev_device* d = udev_monitor_receive_device(monitor_)) {
                const char* action = udev_device_get_action(d);
                if (action && isUSBDevice(d)) {
                    const pf::Dictionary props = propertiesOf(d);
                    const std::string a = action;
                    // Arrivals that are not cameras are dropped here, but every removed USB device
                    // is passed on with its test result. Without a vendor the test needs the
                    // interfaces, which may be gone by then, and only the main loop knows which
                    // paths were announced.
                    if (a == "add" && isCamera(udev_, d, props, vendor))
                        arrived.push_back(pf::Value(props));
                    else if (a == "remove")
                        removed.push_back({pf::Value(props), isCamera(udev_, d, props, vendor)});
                }
                udev_device_unref(d);
            }
            if (arrived.empty() && removed.empty())
                continue;
            // The lists are copied into the block, as this thread goes on to its next round
            // without waiting. The generation goes with them so that the detector can tell whether
            // they come from its current monitor.
            pf::RunLoop::mainRunLoop().performBlock_inModes(
                [owner, arrived, removed, generation] {
                    // The detector may have been destroyed between the hand-over and this call;
                    // the block then does nothing.
                    auto self = owner.lock();
                    if (!self)
                        return;
                    if (!arrived.empty())
                        self->arrived(arrived, generation);
                    if (!removed.empty())
                        self->removed(removed, generation);
                },
                {mode});
        }
    }

    udev* udev_ = nullptr;
    udev_monitor* monitor_ = nullptr;
    int stop_ = -1;
    std::thread thread_;
};

std::shared_ptr<TevDeviceDetector> TevDeviceDetector::sharedDetector()
{
    // The cast gives null both for a missing delegate and for one that does not implement the
    // singleton interface.
    auto* delegate = dynamic_cast<TevDeviceDetectorSingleton*>(pf::Application::sharedApplication().delegate());
    return delegate ? delegate->sharedDeviceDetector() : nullptr;
}

std::shared_ptr<TevDeviceDetector> TevDeviceDetector::init() { return initWithRunLoopMode(pf::kDefaultRunLoopMode); }

std::shared_ptr<TevDeviceDetector> TevDeviceDetector::initWithRunLoopMode(const pf::RunLoopMode& mode,
                                                                          std::optional<int> vendor)
{
    // The shared pointer must exist before the set-up runs, because weakSelf draws on it; a set-up
    // called from the constructor would give the monitor an empty owner. Cameras already present
    // are posted before this method returns, so observers that want them must be registered
    // earlier.
    std::shared_ptr<TevDeviceDetector> d(new TevDeviceDetector(mode, vendor));
    d->setupDeviceNotificationObserverWithRunLoopMode(mode);
    return d;
}

TevDeviceDetector::TevDeviceDetector(pf::RunLoopMode mode, std::optional<int> vendor)
    : mode_(std::move(mode)), vendor_(vendor)
{
}

// Closing the monitor joins its thread, and cancelling the timer removes the pending batch call,
// so neither outlives the detector.
TevDeviceDetector::~TevDeviceDetector() { removeDeviceNotificationObserver(); }

std::optional<int> TevDeviceDetector::cameraVendorID()
{
    const std::string text = LUMIO_CAMERA_VENDOR_ID;
    if (text.empty())
        return std::nullopt;
    char* end = nullptr;
    // Base 0 lets the prefix choose the notation: "0x1a2b" and "6699" give the same vendor, and a
    // leading zero means octal. Text that is no number from 0 to 0xffff counts as no vendor, which
    // selects the still-image test instead.
    const long v = std::strtol(text.c_str(), &end, 0);
    if (*end != '\0' || v < 0 || v > 0xffff)
        return std::nullopt;
    return static_cast<int>(v);
}

std::weak_ptr<TevDeviceDetector> TevDeviceDetector::weakSelf()
{
    return std::static_pointer_cast<TevDeviceDetector>(weak_from_this().lock());
}

bool TevDeviceDetector::isArmed() const { return monitor_ && monitor_->isOpen(); }

void TevDeviceDetector::setupDeviceNotificationObserverWithRunLoopMode(const pf::RunLoopMode& mode)
{
    // Disarming first ends the old monitor's thread and empties the pending and announced lists,
    // so setting up again announces every camera present anew.
    removeDeviceNotificationObserver();
    mode_ = mode;
    // The monitor first, so that nothing arriving during the enumeration is missed.
    monitor_ = std::make_unique<Monitor>(weakSelf(), mode_, vendor_, generation_);
    // Without a monitor the detector stays disarmed, and the cameras present are not announced
    // either.
    if (!monitor_->isOpen()) {
        monitor_.reset();
        return;
    }
    pf::Array present;
    if (udev* u = udev_new()) {
        forEachUSBDevice(u, [&](udev_device* d) {
            const pf::Dictionary props = propertiesOf(d);
            if (isUSBDevice(d) && isCamera(u, d, props, vendor_))
                present.push_back(pf::Value(props));
            return true;
        });
        udev_unref(u);
    }
    // A camera plugged in during the enumeration can be seen here and by the monitor too. Posting
    // records its path as announced, and arrived then skips the monitor's copy.
    post(kTevDeviceDetectorDeviceIsConnected, present);
}

void TevDeviceDetector::removeDeviceNotificationObserver()
{
    ++generation_; // what the old monitor handed over is dropped
    monitor_.reset();
    if (batchTimer_)
        pf::cancelPerformRequest(batchTimer_);
    batchTimer_ = 0;
    pending_.clear();
    announced_.clear();
}

void TevDeviceDetector::arrived(const pf::Array& cameras, std::uint64_t generation)
{
    // For example, the first set-up makes the generation 1 and a second one makes it 2; a block
    // still queued from the first monitor carries 1 and is ignored here. While disabled, arrivals
    // are discarded, not saved up for later.
    if (generation != generation_ || !enabled_)
        return;
    // A camera announced already, or waiting, is taken once.
    for (const auto& c : cameras) {
        const std::string path = devicePath(c);
        const bool waiting = std::any_of(pending_.begin(), pending_.end(),
                                         [&](const pf::Value& p) { return devicePath(p) == path; });
        if (!announced_.count(path) && !waiting)
            pending_.push_back(c);
    }
    // A running timer is left alone, so the wait counts from the first arrival. Cameras arriving
    // at 0 s and 0.5 s are both due at 0.75 s, and a steady stream of arrivals cannot put the
    // announcement off.
    if (batchTimer_)
        return;
    std::weak_ptr<TevDeviceDetector> weak = weakSelf();
    batchTimer_ = pf::performAfterDelay(
        this, kArrivalWait,
        [weak] {
            if (auto self = weak.lock())
                self->announcePending();
        },
        "announcePending", {mode_});
}

void TevDeviceDetector::announcePending()
{
    // The token is cleared and the batch taken out before posting, so an arrival handled
    // afterwards starts a fresh batch with its own timer. A detector disabled during the wait
    // drops the batch.
    batchTimer_ = 0;
    pf::Array batch;
    batch.swap(pending_);
    if (enabled_)
        post(kTevDeviceDetectorDeviceIsConnected, batch);
}

void TevDeviceDetector::removed(const Removals& devices, std::uint64_t generation)
{
    if (generation != generation_ || !enabled_)
        return;
    pf::Array gone;
    for (const auto& [device, camera] : devices) {
        const std::string path = devicePath(device);
        // A camera that goes before its arrival was announced is announced neither way.
        auto waiting = std::find_if(pending_.begin(), pending_.end(),
                                    [&](const pf::Value& p) { return !path.empty() && devicePath(p) == path; });
        if (waiting != pending_.end()) {
            pending_.erase(waiting);
            continue;
        }
        // Its interfaces are gone with it: a camera announced before counts by its path.
        if (camera || announced_.erase(path))
            gone.push_back(device);
        // When the camera flag is true the condition above stops before its erase, so the path is
        // removed here. Were it to stay, a camera plugged into the same port again would count as
        // announced already and be skipped.
        announced_.erase(path);
    }
    post(kTevDeviceDetectorDeviceIsRemoved, gone);
}

// The identity of a device throughout the detector. Without a DEVPATH it is empty, which removed
// does not match against pending cameras.
std::string TevDeviceDetector::devicePath(const pf::Value& device)
{
    const auto& d = device.dictionaryValue();
    auto it = d.find("DEVPATH");
    return it != d.end() && it->second.isString() ? it->second.stringValue() : std::string();
}

void TevDeviceDetector::post(const char* name, const pf::Array& devices)
{
    if (devices.empty())
        return;
    // The names are compared as text, not as pointers. The paths are recorded before the notice
    // goes out, so the announced set is up to date when observers run.
    if (name == std::string(kTevDeviceDetectorDeviceIsConnected))
        for (const auto& d : devices)
            announced_.insert(devicePath(d));
    pf::NotificationCenter::defaultCenter().postNotificationName_object_userInfo(
        name, this, pf::Dictionary{{kTevDeviceDetectorDevicePropertiesArray, pf::Value(devices)}});
}

std::optional<std::string> TevDeviceDetector::bsdDiskNameForDevice(const std::string& sysPath)
{
    std::optional<std::string> name;
    udev* u = udev_new();
    if (!u)
        return name;
    if (udev_device* d = udev_device_new_from_syspath(u, sysPath.c_str())) {
        if (udev_enumerate* e = udev_enumerate_new(u)) {
            // The search covers everything below the USB device, and the DEVTYPE match leaves out
            // partitions. With several disks, such as a reader with more than one slot, the first
            // one listed is taken.
            udev_enumerate_add_match_parent(e, d);
            udev_enumerate_add_match_subsystem(e, "block");
            udev_enumerate_add_match_property(e, "DEVTYPE", "disk");
            udev_enumerate_scan_devices(e);
            if (udev_list_entry* first = udev_enumerate_get_list_entry(e))
                if (udev_device* disk = udev_device_new_from_syspath(u, udev_list_entry_get_name(first))) {
                    // The name belongs to the disk object and is copied before that is released.
                    if (const char* n = udev_device_get_sysname(disk))
                        name = n;
                    udev_device_unref(disk);
                }
            udev_enumerate_unref(e);
        }
        udev_device_unref(d);
    }
    udev_unref(u);
    return name;
}

std::optional<std::string> TevDeviceDetector::bsdDiskNameOfVolume(const std::string& path)
{
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0)
        return std::nullopt;
    // This is the form in which sysfs writes a block device's number. A file system on sdb1
    // typically has "8:17"; the device with that "dev" text is a partition, so its parent disk's
    // name, "sdb", is the answer. A file system without a block device of its own, such as a
    // network mount, matches nothing and gives nullopt.
    const std::string number = std::to_string(major(st.st_dev)) + ":" + std::to_string(minor(st.st_dev));
    std::optional<std::string> name;
    udev* u = udev_new();
    if (!u)
        return name;
    // The block device of that number among those udev knows.
    if (udev_enumerate* e = udev_enumerate_new(u)) {
        udev_enumerate_add_match_subsystem(e, "block");
        udev_enumerate_scan_devices(e);
        for (udev_list_entry* i = udev_enumerate_get_list_entry(e); i && !name; i = udev_list_entry_get_next(i)) {
            udev_device* d = udev_device_new_from_syspath(u, udev_list_entry_get_name(i));
            if (!d)
                continue;
            const char* dev = udev_device_get_sysattr_value(d, "dev");
            if (dev && number == dev) {
                const char* type = udev_device_get_devtype(d);
                udev_device* disk = type && std::string(type) == "partition"
                                        ? udev_device_get_parent_with_subsystem_devtype(d, "block", "disk")
                                        : d;
                if (const char* n = disk ? udev_device_get_sysname(disk) : nullptr)
                    name = n;
            }
            udev_device_unref(d); // a parent belongs to its child
        }
        udev_enumerate_unref(e);
    }
    udev_unref(u);
    return name;
}

std::vector<pf::Dictionary> TevDeviceDetector::massStorageDevices(int vendor, const std::vector<int>& products)
{
    std::vector<pf::Dictionary> out;
    udev* u = udev_new();
    if (!u)
        return out;
    forEachUSBDevice(u, [&](udev_device* d) {
        pf::Dictionary props = propertiesOf(d);
        auto v = props.find("idVendor");
        auto p = props.find("idProduct");
        const bool ours = v != props.end() && v->second.isNumber() && v->second.integerValue() == vendor &&
                          (products.empty() || (p != props.end() && p->second.isNumber() &&
                                                std::find(products.begin(), products.end(), int(p->second.integerValue())) !=
                                                    products.end()));
        // A device of the right vendor and product without a disk below it is left out, for
        // instance a camera that is connected over PTP only.
        if (ours) {
            const char* sys = udev_device_get_syspath(d);
            if (auto disk = sys ? bsdDiskNameForDevice(sys) : std::nullopt) {
                props["BSDDiskName"] = pf::Value(*disk);
                out.push_back(std::move(props));
            }
        }
        return true;
    });
    udev_unref(u);
    return out;
}

pf::Dictionary TevDeviceDetector::propertiesOfUSBDevice(int bus, int device)
{
    pf::Dictionary out;
    udev* u = udev_new();
    if (!u)
        return out;
    forEachUSBDevice(u, [&](udev_device* d) {
        const char* b = udev_device_get_sysattr_value(d, "busnum");
        const char* n = udev_device_get_sysattr_value(d, "devnum");
        // Both attributes are decimal text, so they are compared as numbers: a libgphoto2 port
        // "usb:001,005" corresponds to bus 1 and device 5.
        if (b && n && std::atoi(b) == bus && std::atoi(n) == device)
            out = propertiesOf(d);
        // The walk goes on only while nothing has been found, so it ends at the first match.
        return out.empty();
    });
    udev_unref(u);
    return out;
}
