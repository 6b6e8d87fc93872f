// The camera detector on a fake device tree: each scenario runs in a child process
// under umockdev's preload, where udev (enumeration and the event monitor) sees the
// devices the scenario adds and removes.
#include "sdk/devicecom/TevDeviceDetector.h"

#include "platform/NotificationCenter.h"
#include "platform/RunLoop.h"
#include "platform/ui/Application.h"

#include <gtest/gtest.h>

#include "FakeDeviceTree.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// A fake device tree and the notices a detector posts, with their times.
class Bed : public fakedevices::FakeDeviceTree {
public:
    Bed()
    {
        pf::Application::sharedApplication();
        auto& c = pf::NotificationCenter::defaultCenter();
        for (const char* name : {kTevDeviceDetectorDeviceIsConnected, kTevDeviceDetectorDeviceIsRemoved})
            tokens_.push_back(c.addObserverForName_object_usingBlock(name, nullptr, [this](const pf::Notification& n) {
                Notice got{n.name(), n.object(), {}, Clock::now()};
                for (const auto& d : n.userInfo().at(kTevDeviceDetectorDevicePropertiesArray).arrayValue())
                    got.devices.push_back(d.dictionaryValue());
                notices.push_back(got);
            }));
    }
    ~Bed()
    {
        for (auto& t : tokens_)
            pf::NotificationCenter::defaultCenter().removeObserver(t);
    }
    struct Notice {
        std::string name;
        pf::Object* object;
        std::vector<pf::Dictionary> devices;
        Clock::time_point at;
    };
    std::vector<Notice> notices;

    std::string addBlockDisk(const std::string& parent, const char* name) { return addBlock(parent, name, "disk"); }
    void spin(double seconds) { pf::RunLoop::mainRunLoop().runForTimeInterval(seconds); }
    // Spins until `count` notices arrived or `seconds` passed.
    bool waitFor(std::size_t count, double seconds)
    {
        const auto end = Clock::now() + std::chrono::duration<double>(seconds);
        while (notices.size() < count && Clock::now() < end)
            spin(0.02);
        return notices.size() >= count;
    }
    static std::string serialOf(const pf::Dictionary& d)
    {
        auto it = d.find("USB Serial Number");
        return it == d.end() ? std::string() : it->second.stringValue();
    }
    std::vector<std::string> serials(std::size_t notice) const
    {
        std::vector<std::string> out;
        for (const auto& d : notices.at(notice).devices)
            out.push_back(serialOf(d));
        return out;
    }

private:
    std::vector<pf::ObserverToken> tokens_;
};

std::size_t entriesOf(const char* folder)
{
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(folder))
        ++n;
    return n;
}
std::size_t openDescriptors() { return entriesOf("/proc/self/fd"); }
std::size_t threads() { return entriesOf("/proc/self/task"); }

double secondsBetween(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

} // namespace

// Each scenario in a child of its own, under the preload.
TEST(TevDeviceDetector, ScenariosOnAFakeDeviceTree)
{
    if (!fs::exists(fakedevices::kPreload))
        GTEST_SKIP() << "umockdev's preload is not installed";
    for (const char* scenario : {"ArmingAnnouncesTheCamerasPresent", "ArrivalsWithinTheWaitMakeOneBatch",
                                 "NoticesWaitWhileAModalLoopRuns", "ADisabledDetectorDrainsItsEvents",
                                 "TheDiskBelowACamera", "OneMonitorAfterTwoSetUps"}) {
        SCOPED_TRACE(scenario);
        std::string output;
        const int status = fakedevices::runUnderPreload(std::string("DetectorChild.") + scenario, output);
        EXPECT_EQ(status, 0);
        EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
    }
}

// Devices present at arming: the cameras only, in one notice, in the order udev gives;
// with a vendor set only that vendor's devices count.
TEST(DetectorChild, ArmingAnnouncesTheCamerasPresent)
{
    if (!fakedevices::inChild())
        GTEST_SKIP();
    Bed bed;
    bed.addCamera("1-1", "04a9", "S1", ":060101:");
    bed.addCamera("1-2", "1234", "S2", ":060101:080650:");
    bed.addCamera("1-3", "04a9", "S3", ":080650:"); // a card reader of the same vendor
    bed.addCamera("1-4", "zz", "S4", ":030000:");   // no readable vendor
    struct Case {
        std::optional<int> vendor;
        std::vector<std::string> serials;
    };
    const Case cases[] = {{std::nullopt, {"S1", "S2"}}, {0x04a9, {"S1", "S3"}}, {0x0777, {}}};
    for (const auto& c : cases) {
        bed.notices.clear();
        auto detector = TevDeviceDetector::initWithRunLoopMode(pf::kDefaultRunLoopMode, c.vendor);
        ASSERT_TRUE(detector->isArmed());
        if (c.serials.empty()) {
            EXPECT_TRUE(bed.notices.empty());
            continue;
        }
        ASSERT_EQ(bed.notices.size(), 1u);
        EXPECT_EQ(bed.notices[0].name, kTevDeviceDetectorDeviceIsConnected);
        EXPECT_EQ(bed.notices[0].object, detector.get());
        std::vector<std::string> got = bed.serials(0);
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, c.serials);
    }
    // What a dictionary holds.
    bed.notices.clear();
    auto detector = TevDeviceDetector::initWithRunLoopMode(pf::kDefaultRunLoopMode, std::nullopt);
    ASSERT_EQ(bed.notices.size(), 1u);
    const pf::Dictionary& d = bed.notices[0].devices.at(0);
    EXPECT_EQ(d.at("idVendor").integerValue(), 0x04a9);
    EXPECT_EQ(d.at("idProduct").integerValue(), 0x3218);
    EXPECT_EQ(d.at("USB Vendor Name").stringValue(), "TEVARNE");
    EXPECT_EQ(d.at("USB Product Name").stringValue(), "Model 1-1");
    EXPECT_EQ(d.at("DEVTYPE").stringValue(), "usb_device");
    EXPECT_EQ(TevDeviceDetector::sharedDetector(), nullptr); // this delegate has no detector
}

// Arrivals within 0.75 s of the first make one notice, after the wait; a removal is at once.
TEST(DetectorChild, ArrivalsWithinTheWaitMakeOneBatch)
{
    if (!fakedevices::inChild())
        GTEST_SKIP();
    Bed bed;
    auto detector = TevDeviceDetector::init();
    ASSERT_TRUE(bed.notices.empty());
    const auto first = Clock::now();
    const std::string a = bed.addCamera("2-1", "04a9", "A", ":060101:");
    bed.spin(0.25);
    bed.addCamera("2-2", "1234", "B", ":060101:");
    bed.addCamera("2-3", "1234", "X", ":030000:"); // not a camera
    ASSERT_TRUE(bed.waitFor(1, 3.0));
    EXPECT_EQ(bed.notices[0].name, kTevDeviceDetectorDeviceIsConnected);
    EXPECT_EQ(bed.serials(0), (std::vector<std::string>{"A", "B"}));
    const double waited = secondsBetween(first, bed.notices[0].at);
    EXPECT_GE(waited, 0.74);
    EXPECT_LT(waited, 1.5);
    bed.spin(1.0);
    EXPECT_EQ(bed.notices.size(), 1u);
    // A lone non-camera arrival posts nothing, also after the wait.
    bed.addCamera("2-4", "1234", "Y", ":030000:");
    bed.spin(1.2);
    EXPECT_EQ(bed.notices.size(), 1u);
    const auto gone = Clock::now();
    bed.remove(a);
    ASSERT_TRUE(bed.waitFor(2, 2.0));
    EXPECT_EQ(bed.notices[1].name, kTevDeviceDetectorDeviceIsRemoved);
    EXPECT_EQ(bed.serials(1), (std::vector<std::string>{"A"}));
    EXPECT_LT(secondsBetween(gone, bed.notices[1].at), 0.5);
}

// While the main loop runs in another mode (a modal window), notices wait for the detector's mode.
TEST(DetectorChild, NoticesWaitWhileAModalLoopRuns)
{
    if (!fakedevices::inChild())
        GTEST_SKIP();
    Bed bed;
    auto detector = TevDeviceDetector::init();
    const std::string a = bed.addCamera("3-1", "04a9", "M", ":060101:");
    pf::RunLoop::mainRunLoop().runMode_beforeDate(pf::kModalPanelRunLoopMode, pf::dateWithTimeIntervalSinceNow(1.5));
    EXPECT_TRUE(bed.notices.empty());
    ASSERT_TRUE(bed.waitFor(1, 2.0));
    EXPECT_EQ(bed.serials(0), (std::vector<std::string>{"M"}));
    bed.remove(a);
    pf::RunLoop::mainRunLoop().runMode_beforeDate(pf::kModalPanelRunLoopMode, pf::dateWithTimeIntervalSinceNow(0.5));
    EXPECT_EQ(bed.notices.size(), 1u);
    ASSERT_TRUE(bed.waitFor(2, 1.0));
    EXPECT_EQ(bed.notices[1].name, kTevDeviceDetectorDeviceIsRemoved);
}

// A disabled detector reads its events and announces none, then or later.
TEST(DetectorChild, ADisabledDetectorDrainsItsEvents)
{
    if (!fakedevices::inChild())
        GTEST_SKIP();
    Bed bed;
    auto detector = TevDeviceDetector::init();
    detector->setEnabled(false);
    const std::string a = bed.addCamera("4-1", "04a9", "D1", ":060101:");
    bed.spin(1.2);
    bed.remove(a);
    bed.spin(0.3);
    EXPECT_TRUE(bed.notices.empty());
    detector->setEnabled(true);
    bed.spin(1.2);
    EXPECT_TRUE(bed.notices.empty());
    bed.addCamera("4-2", "04a9", "D2", ":060101:");
    ASSERT_TRUE(bed.waitFor(1, 2.0));
    EXPECT_EQ(bed.serials(0), (std::vector<std::string>{"D2"}));
}

// The disk of a camera attached as mass storage is the first block disk below it.
TEST(DetectorChild, TheDiskBelowACamera)
{
    if (!fakedevices::inChild())
        GTEST_SKIP();
    Bed bed;
    const std::string withDisk = bed.addCamera("5-1", "04a9", "B1", ":060101:080650:");
    const std::string without = bed.addCamera("5-2", "04a9", "B2", ":060101:");
    bed.addBlockDisk(withDisk, "sdq");
    EXPECT_EQ(TevDeviceDetector::bsdDiskNameForDevice(withDisk), std::optional<std::string>("sdq"));
    EXPECT_EQ(TevDeviceDetector::bsdDiskNameForDevice(without), std::nullopt);
    EXPECT_EQ(TevDeviceDetector::bsdDiskNameForDevice("/sys/devices/none"), std::nullopt);
}

// A set-up disarms first: one monitor and one announcement per arming; none after destruction.
TEST(DetectorChild, OneMonitorAfterTwoSetUps)
{
    if (!fakedevices::inChild())
        GTEST_SKIP();
    Bed bed;
    bed.addCamera("6-1", "04a9", "O", ":060101:");
    const std::size_t withoutDetector = openDescriptors();
    {
        auto detector = TevDeviceDetector::initWithRunLoopMode(pf::kDefaultRunLoopMode, std::nullopt);
        const std::size_t armedOnce = openDescriptors(), threadsOnce = threads();
        detector->setupDeviceNotificationObserverWithRunLoopMode(pf::kDefaultRunLoopMode);
        detector->setupDeviceNotificationObserverWithRunLoopMode(pf::kDefaultRunLoopMode);
        EXPECT_EQ(openDescriptors(), armedOnce);
        EXPECT_EQ(threads(), threadsOnce);
        EXPECT_EQ(bed.notices.size(), 3u);
        bed.addCamera("6-2", "04a9", "P", ":060101:");
        ASSERT_TRUE(bed.waitFor(4, 2.0));
        bed.spin(1.0);
        EXPECT_EQ(bed.notices.size(), 4u); // one monitor: announced once
        detector->removeDeviceNotificationObserver();
        detector->removeDeviceNotificationObserver();
        EXPECT_LT(openDescriptors(), armedOnce);
        EXPECT_LT(threads(), threadsOnce);
        EXPECT_FALSE(detector->isArmed());
        detector->setupDeviceNotificationObserverWithRunLoopMode(pf::kDefaultRunLoopMode);
        EXPECT_EQ(openDescriptors(), armedOnce);
    }
    EXPECT_LE(openDescriptors(), withoutDetector);
}
