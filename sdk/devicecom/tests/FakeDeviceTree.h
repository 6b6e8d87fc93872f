// A fake device tree for tests of USB cameras: umockdev's test bed, in a process that
// runs under its preload (runUnderPreload starts one scenario of this test program so).
#pragma once

#include "platform/Task.h"
#include "platform/testing/TestChild.h"

#include <umockdev.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <string>
#include <unistd.h>

namespace fakedevices {

inline constexpr const char* kPreload = "/usr/lib/x86_64-linux-gnu/libumockdev-preload.so.0";
inline constexpr const char* kChildFlag = "LUMIO_FAKE_DEVICE_TREE";

inline bool inChild() { return std::getenv(kChildFlag) != nullptr; }

// Runs this program with only the test `filter` under the preload; answers its exit
// status (-1 not started, -2 not ended within `seconds`) and its output.
inline int runUnderPreload(const std::string& filter, std::string& output, int seconds = 120)
{
    char self[4096];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    self[n > 0 ? n : 0] = 0;
    pf::Task t;
    t.setLaunchPath(self);
    t.setArguments({"--gtest_filter=" + filter});
    t.setEnvironment(environmentWith({{"LD_PRELOAD", kPreload}, {kChildFlag, "1"}}));
    return runTaskCollectingOutput(t, output, seconds);
}

class FakeDeviceTree {
public:
    FakeDeviceTree() : tb_(umockdev_testbed_new()) {}
    ~FakeDeviceTree() { g_object_unref(tb_); }
    FakeDeviceTree(const FakeDeviceTree&) = delete;
    FakeDeviceTree& operator=(const FakeDeviceTree&) = delete;

    // A USB device (its "add" event goes out); `interfaces` is udev's interface list
    // (":060101:" a still image). Answers its sys path.
    std::string addCamera(const std::string& name, const char* vendor, const char* serial, const char* interfaces)
    {
        return take(umockdev_testbed_add_device(tb_, "usb", name.c_str(), nullptr, "idVendor", vendor, "idProduct", "3218",
                                                "serial", serial, "product", ("Model " + name).c_str(), "manufacturer",
                                                "TEVARNE", nullptr, "DEVTYPE", "usb_device", "ID_USB_INTERFACES",
                                                interfaces, "PRODUCT", (std::string(vendor) + "/3218/100").c_str(),
                                                nullptr));
    }
    // A block device below `parent`: "disk", or "partition" with the device number `dev` ("8:17").
    std::string addBlock(const std::string& parent, const char* name, const char* type, const std::string& dev = {})
    {
        if (dev.empty())
            return take(umockdev_testbed_add_device(tb_, "block", name, parent.c_str(), "size", "1024", nullptr,
                                                    "DEVTYPE", type, nullptr));
        return take(umockdev_testbed_add_device(tb_, "block", name, parent.c_str(), "size", "1024", "dev", dev.c_str(),
                                                nullptr, "DEVTYPE", type, nullptr));
    }
    void remove(const std::string& sys)
    {
        umockdev_testbed_uevent(tb_, sys.c_str(), "remove");
        umockdev_testbed_remove_device(tb_, sys.c_str());
    }

private:
    static std::string take(gchar* sys)
    {
        const std::string path = sys ? sys : "";
        g_free(sys);
        return path;
    }
    UMockdevTestbed* tb_;
};

} // namespace fakedevices
