// The device rows and the cameras the detector announced, on a fake device tree
// (umockdev): a camera counts as found when a card row's volume lies on the disk
// below it; one not found is looked for again every 3 s, at most 60 times.
#include "app/navigation/TevKV3SourceListTableDataSource.h"

#include "platform/NotificationCenter.h"
#include "platform/RunLoop.h"
#include "platform/ui/Application.h"

#include "sdk/devicecom/tests/FakeDeviceTree.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <vector>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace fs = std::filesystem;

namespace {

// The connect notice's dictionary of a camera of the tree (as the detector gives it).
pf::Value announced(const std::string& sysPath, const std::string& serial)
{
    return pf::Value(pf::Array{pf::Value(pf::Dictionary{
        {"DEVPATH", pf::Value(sysPath.substr(std::string("/sys").size()))}, {"USB Serial Number", pf::Value(serial)}})});
}

// A camera with a disk below it whose partition holds the file system of `volume`.
std::string cameraOnTheDiskOf(fakedevices::FakeDeviceTree& tree, const char* name, const char* serial,
                              const char* disk, const std::string& volume)
{
    struct stat st {};
    if (::stat(volume.c_str(), &st) != 0)
        return {};
    const std::string camera = tree.addCamera(name, "04a9", serial, ":060101:080650:");
    const std::string diskPath = tree.addBlock(camera, disk, "disk");
    tree.addBlock(diskPath, (std::string(disk) + "1").c_str(), "partition",
                  std::to_string(major(st.st_dev)) + ":" + std::to_string(minor(st.st_dev)));
    return camera;
}

// A card's tree (DCIM/100LUMIO) in the temporary folder, removed with the test.
struct CardFolder {
    std::string path;
    ~CardFolder()
    {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

std::string cardFolder(const char* tag)
{
    static std::vector<std::unique_ptr<CardFolder>> made;
    std::string tmpl = (fs::temp_directory_path() / (std::string("lumio-card-") + tag + "-XXXXXX")).string();
    if (!mkdtemp(tmpl.data()))
        return {};
    fs::create_directories(tmpl + "/DCIM/100LUMIO");
    made.push_back(std::make_unique<CardFolder>());
    made.back()->path = tmpl;
    return tmpl;
}

} // namespace

TEST(DeviceRows, AnnouncedCamerasAreLookedForOnTheirDisks)
{
    if (!fs::exists(fakedevices::kPreload))
        GTEST_SKIP() << "umockdev's preload is not installed";
    std::string output;
    const int status = fakedevices::runUnderPreload("DeviceRowsChild.*", output);
    EXPECT_EQ(status, 0);
    EXPECT_NE(output.find("[  PASSED  ] 2 tests"), std::string::npos) << output;
}

// A camera whose disk holds a listed volume is found: no retry.
TEST(DeviceRowsChild, ACameraOnTheDiskOfAVolumeIsFound)
{
    if (!fakedevices::inChild())
        GTEST_SKIP();
    pf::Application::sharedApplication();
    fakedevices::FakeDeviceTree tree;
    const std::string volume = cardFolder("ondisk");
    const std::string camera = cameraOnTheDiskOf(tree, "8-1", "ON-DISK", "sdq", volume);
    ASSERT_FALSE(camera.empty());
    auto rows = std::make_shared<TevKV3SourceListTableDataSourceDevice>();
    rows->setVolumeSource([&] { return std::vector<std::string>{volume}; });
    rows->setLastNotifiedProperties(announced(camera, "ON-DISK"));
    rows->reload();
    EXPECT_EQ(rows->count(), 1);
    EXPECT_EQ(rows->retryCountReloadData(), 0);
    EXPECT_EQ(rows->reloadDataTimer(), nullptr);
}

// One not found is retried 3 s later, up to 60 times; once its volume is there the
// retry finds it and asks the table to reload.
TEST(DeviceRowsChild, ACameraNotYetFoundIsRetried)
{
    if (!fakedevices::inChild())
        GTEST_SKIP();
    pf::Application::sharedApplication();
    fakedevices::FakeDeviceTree tree;
    const std::string volume = cardFolder("late");
    const std::string camera = cameraOnTheDiskOf(tree, "9-1", "LATE", "sdr", volume);
    ASSERT_FALSE(camera.empty());
    bool mounted = false;
    auto rows = std::make_shared<TevKV3SourceListTableDataSourceDevice>();
    rows->setVolumeSource([&] { return mounted ? std::vector<std::string>{volume} : std::vector<std::string>{}; });
    rows->setLastNotifiedProperties(announced(camera, "LATE"));
    rows->reload();
    EXPECT_EQ(rows->retryCountReloadData(), 1);
    ASSERT_NE(rows->reloadDataTimer(), nullptr);
    EXPECT_TRUE(rows->reloadDataTimer()->isValid());
    EXPECT_NEAR(rows->reloadDataTimer()->fireDate().secondsSinceReferenceDate - pf::Date::now().secondsSinceReferenceDate,
                3.0, 0.2);

    int reloadRequests = 0;
    auto token = pf::NotificationCenter::defaultCenter().addObserverForName_object_usingBlock(
        TevKV3SourceListTableDataSourceDevice::kRequestReloadNotification, rows.get(),
        [&](const pf::Notification&) { ++reloadRequests; });
    mounted = true;
    pf::RunLoop::mainRunLoop().runForTimeInterval(3.4);
    EXPECT_EQ(reloadRequests, 1);
    EXPECT_EQ(rows->count(), 1);
    EXPECT_EQ(rows->retryCountReloadData(), 0);
    EXPECT_EQ(rows->reloadDataTimer(), nullptr);

    // Never found: the 60th retry is the last one, and nothing asks for a reload.
    mounted = false;
    rows->reload();
    EXPECT_EQ(reloadRequests, 1);
    for (long i = 2; i <= TevKV3SourceListTableDataSourceDevice::kMaxRetries; ++i) {
        rows->reloadWithTimer();
        ASSERT_EQ(rows->retryCountReloadData(), i);
    }
    ASSERT_NE(rows->reloadDataTimer(), nullptr);
    rows->reloadWithTimer();
    EXPECT_EQ(rows->retryCountReloadData(), 0);
    EXPECT_EQ(rows->reloadDataTimer(), nullptr);
    EXPECT_EQ(reloadRequests, 1);
    pf::NotificationCenter::defaultCenter().removeObserver(token);
    // No announced camera: no retry.
    rows->setLastNotifiedProperties(pf::Value());
    rows->reload();
    EXPECT_EQ(rows->retryCountReloadData(), 0);
}
