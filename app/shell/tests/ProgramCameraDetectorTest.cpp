// The running program and a camera plugged into a USB port, on a fake device tree
// (umockdev): the delegate's detector tells the source list, whose device rows look
// for the camera, and its removal clears what was announced.
#include "InProcessProgram.h"
#include "app/navigation/TevKV3SourceListTableDataSource.h"
#include "app/navigation/TevSourceListArea.h"
#include "sdk/devicecom/TevDeviceDetector.h"

#include "sdk/devicecom/tests/FakeDeviceTree.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

bool announces(const pf::Value& devices, const std::string& serial)
{
    if (!devices.isArray())
        return false;
    for (const auto& d : devices.arrayValue())
        if (d.isDictionary() && d.dictionaryValue().count("USB Serial Number") &&
            d.dictionaryValue().at("USB Serial Number").stringValue() == serial)
            return true;
    return false;
}

} // namespace

TEST(ProgramCameras, APluggedCameraReachesTheDeviceRows)
{
    if (!std::filesystem::exists(fakedevices::kPreload))
        GTEST_SKIP() << "umockdev's preload is not installed";
    std::string output;
    const int status = fakedevices::runUnderPreload("ProgramCamerasChild.*", output, 240);
    EXPECT_EQ(status, 0);
    EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
}

TEST(ProgramCamerasChild, PluggedInAndOut)
{
    if (!fakedevices::inChild())
        GTEST_SKIP();
    fakedevices::FakeDeviceTree tree;
    tree.addCamera("1-9", "04a9", "PRESENT", ":060101:");
    lumiotest::InProcessProgram program;
    program.run([&](lumiotest::InProcessProgram& p) {
        auto detector = TevDeviceDetector::sharedDetector();
        ASSERT_NE(detector, nullptr);
        EXPECT_EQ(detector, ZRAppController::getZRAppController()->sharedDeviceDetector());
        EXPECT_TRUE(detector->isArmed());
        auto rows = p.window()->sourceListArea()->sourceListDeviceDataSource();
        ASSERT_NE(rows, nullptr);
        const std::string camera = tree.addCamera("1-10", "04a9", "PLUGGED", ":060101:");
        ASSERT_TRUE(p.spinUntil([&] { return announces(rows->lastNotifiedProperties(), "PLUGGED"); }, 5));
        // Not mounted as a disk: looked for again in 3 s.
        EXPECT_EQ(rows->retryCountReloadData(), 1);
        ASSERT_NE(rows->reloadDataTimer(), nullptr);
        tree.remove(camera);
        EXPECT_TRUE(p.spinUntil([&] { return rows->lastNotifiedProperties().isNil(); }, 5));
    });
    EXPECT_TRUE(program.quitCompleted());
}
