// The device rows: cameras attached as mass-storage disks on a fake device tree
// (umockdev), cameras over PTP (folders opened by libgphoto2's directory driver) and
// cards; a camera the detector announced is looked for again until a camera row shows it.
#include "app/navigation/TevKV3SourceListTableDataSource.h"

#include "platform/NotificationCenter.h"
#include "platform/RunLoop.h"
#include "platform/ui/Application.h"
#include "sdk/devicecom/TevDCCom.h"
#include "sdk/devicecom/testing/FolderCamera.h"

#include "sdk/devicecom/tests/FakeDeviceTree.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace fs = std::filesystem;

namespace {

// The connect notice's dictionary of a camera (as the detector gives it).
pf::Value announced(const std::string& serial)
{
    // The dictionary sits inside a one-element array, and the serial number is its only key. The
    // retry test gives the same serial to the fake camera it adds later.
    return pf::Value(pf::Array{pf::Value(pf::Dictionary{{"USB Serial Number", pf::Value(serial)}})});
}

// A camera of vendor 04a9 with a disk below it whose partition holds the file system of `volume`.
std::string cameraOnTheDiskOf(fakedevices::FakeDeviceTree& tree, const char* name, const char* serial,
                              const char* disk, const std::string& volume)
{
    struct stat st {};
    // A volume that cannot be examined gives an empty string before anything is added to the tree;
    // callers assert on that before they go on.
    if (::stat(volume.c_str(), &st) != 0)
        return {};
    const std::string camera = tree.addCamera(name, "04a9", serial, ":080650:");
    const std::string diskPath = tree.addBlock(camera, disk, "disk");
    // The partition is the disk name with a 1 added, so sdq gets sdq1. It carries the major:minor
    // number of the real file system under the volume, which lets a lookup by device number arrive
    // at the fake disk and the camera above it.
    tree.addBlock(diskPath, (std::string(disk) + "1").c_str(), "partition",
                  std::to_string(major(st.st_dev)) + ":" + std::to_string(minor(st.st_dev)));
    return camera;
}

// A folder in the temporary folder, removed with the test.
struct TempFolder {
    std::string path;
    explicit TempFolder(const char* tag)
    {
        std::string tmpl = (fs::temp_directory_path() / (std::string("lumio-rows-") + tag + "-XXXXXX")).string();
        // mkdtemp writes the final name over the X characters in place, hence the mutable buffer.
        // If it fails, path stays empty.
        if (mkdtemp(tmpl.data()))
            path = tmpl;
    }
    ~TempFolder()
    {
        // With an error code, a failed removal is reported in ec and not thrown as a filesystem
        // error out of the destructor.
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

// A card's tree: DCIM with the given entries.
std::string card(TempFolder& folder, std::vector<std::string> entries, const char* dcim = "DCIM")
{
    // Without entries the loop makes nothing, not even the DCIM folder, so a test that wants an
    // empty one has to create it itself.
    for (const auto& e : entries)
        fs::create_directories(folder.path + "/" + dcim + "/" + e);
    return folder.path;
}

// A handler that sees only folder cameras (none unless given).
std::shared_ptr<TevDCComPTPHandler> folderCameras(std::vector<std::string> folders = {})
{
    // The driver restriction comes before the handler is made, so that a camera plugged into the
    // test machine does not add a row.
    foldercamera::useDirectoryDriverOnly();
    auto h = std::make_shared<TevDCComPTPHandler>();
    h->setFolderCameras(std::move(folders));
    return h;
}

std::shared_ptr<TevKV3SourceListTableDataSourceDevice> rowsWith(std::vector<std::string> volumes,
                                                                 std::vector<std::string> cameraFolders = {})
{
    auto rows = std::make_shared<TevKV3SourceListTableDataSourceDevice>();
    // The list is captured by value, so the source does not depend on the caller's vector. The
    // tests call reload() themselves after setting any further sources.
    rows->setVolumeSource([volumes] { return volumes; });
    rows->setPTPHandler(folderCameras(std::move(cameraFolders)));
    return rows;
}

} // namespace

TEST(DeviceRows, ADCIMFolderWithADCFEntryMakesACard)
{
    struct Case {
        std::vector<std::string> entries;
        const char* dcim;
        bool card;
    };
    // An entry counts when a number from 100 to 999 is followed by five characters: 099ABCDE fails
    // on the number, 100ABCDEF on its length and 10AABCDE on its third character. One good entry
    // is enough, as with 099ABCDE beside 100LUMIO, and a lower-case dcim is accepted.
    const Case cases[] = {
        {{"099ABCDE"}, "DCIM", false},           {{"100ABCDEF"}, "DCIM", false}, {{"100ABCDE"}, "DCIM", true},
        {{"999_PANA"}, "DCIM", true},            {{"099ABCDE", "100LUMIO"}, "DCIM", true},
        {{"100ABCDE"}, "dcim", true},            {{"100ABCDE"}, "PICS", false},  {{"10AABCDE"}, "DCIM", false},
        {{}, "DCIM", false},
    };
    for (const auto& c : cases) {
        TempFolder folder("dcf");
        const std::string volume = card(folder, c.entries, c.dcim);
        // Needed for the case without entries, where card() made no folder; in the others it
        // exists already and the call changes nothing.
        fs::create_directories(volume + "/" + c.dcim);
        SCOPED_TRACE(c.entries.empty() ? std::string("(empty)") : c.entries.front());
        EXPECT_EQ(TevKV3SourceListTableDataSourceDevice::checkIsDCFMediaVolume(volume), c.card);
        auto rows = rowsWith({volume});
        rows->setVolumeDiskSource([](const std::string&) { return std::optional<std::string>("sdz"); });
        rows->reload();
        // An ASSERT, because the lines below index row 0 and must not run on an empty list.
        ASSERT_EQ(rows->count(), c.card ? 1 : 0);
        if (c.card) {
            auto row = rows->itemAtIndex(0);
            // Camera rows over PTP carry the same tag, so it does not tell the two apart. The
            // represented object does: a path string for a card, a device info for a camera.
            EXPECT_EQ(row->tag(), 6);
            EXPECT_EQ(row->representedObject().stringValue(), volume);
            EXPECT_EQ(row->label(), fs::path(volume).filename().string());
            EXPECT_TRUE(TevKV3SourceListTableDataSourceDevice::isEjectButtonCell(row->actionCell().get()));
            EXPECT_EQ(rows->itemRootDirectoryAtRow(0), volume);
        }
    }
}

TEST(DeviceRows, AVolumeOnACamerasDiskIsNoCard)
{
    struct Case {
        const char* volumeDisk;
        const char* cameraDisk;
        bool same;
    };
    // A volume matches when its disk is the camera's disk or a partition of it. sdb12 belongs to
    // sdb, but sdb does not belong to sdba, so a shared beginning is not enough. Where the disk
    // name ends in a digit the partition adds a p: mmcblk0p1 is on mmcblk0, mmcblk1p1 is not.
    const Case cases[] = {{"sdb", "sdb", true},          {"sdb1", "sdb", true},   {"sdb", "sdc", false},
                          {"sdc1", "sdb", false},        {"sdb", "sdba", false},  {"mmcblk0p1", "mmcblk0", true},
                          {"mmcblk1p1", "mmcblk0", false}, {"nvme0n1p2", "nvme0n1", true}, {"sdb12", "sdb", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.volumeDisk) + " / " + c.cameraDisk);
        // sdx stands first so that a match has to come from searching past the first name in the
        // list.
        EXPECT_EQ(TevKV3SourceListTableDataSourceDevice::bsdDiskName_containsInArray(c.volumeDisk, {"sdx", c.cameraDisk}), c.same);
        EXPECT_FALSE(TevKV3SourceListTableDataSourceDevice::bsdDiskName_containsInArray(c.volumeDisk, {}));
        // In the rows: the camera's card is listed once, as the camera.
        TempFolder folder("disk");
        const std::string volume = card(folder, {"100LUMIO"});
        auto rows = rowsWith({volume});
        // This source and the next capture c by reference, so they are good only within this pass
        // of the loop, where rows lives too.
        rows->setVolumeDiskSource([&](const std::string&) { return std::optional<std::string>(c.volumeDisk); });
        rows->setMassStorageSource([&] {
            auto info = std::make_shared<TevDCComDeviceInfo>();
            info->deviceComHandlerType = TevDCComDeviceInfo::kHandlerTypeMassStorage;
            info->BSDDiskName = c.cameraDisk;
            info->modelName = "Lumio M1";
            return std::vector<TevDCComDeviceInfoRef>{info};
        });
        rows->reload();
        // With sdb1 on the camera's disk sdb the card is absorbed and one row is left; with sdc1
        // it follows as a second row. The camera is at index 0 either way.
        ASSERT_EQ(rows->count(), c.same ? 1 : 2);
        EXPECT_EQ(rows->itemAtIndex(0)->label(), "Lumio M1");
        EXPECT_TRUE(rows->itemAtIndex(0)->representedObject().objectAs<TevDCComDeviceInfo>());
    }
}

TEST(DeviceRows, PTPCamerasAreRowsWithoutEjectButton)
{
    TempFolder cameraA("ptp-a"), cameraB("ptp-b"), cardFolder("ptp-card");
    card(cameraA, {"100LUMIO"});
    std::ofstream(cameraA.path + "/DCIM/100LUMIO/P0001.JPG") << "x";
    const std::string volume = card(cardFolder, {"101LUMIO"});
    auto rows = rowsWith({volume}, {cameraA.path, cameraB.path});
    rows->setVolumeDiskSource([](const std::string&) { return std::optional<std::string>("sdq"); });
    rows->reload();
    ASSERT_EQ(rows->count(), 3);
    // The cameras come before the card and in the order their folders were given, so cameraNo
    // equals the row index here.
    for (long i = 0; i < 2; ++i) {
        auto row = rows->itemAtIndex(i);
        auto info = row->representedObject().objectAs<TevDCComDeviceInfo>();
        ASSERT_TRUE(info);
        EXPECT_EQ(info->deviceComHandlerType, TevDCComDeviceInfo::kHandlerTypePTP);
        EXPECT_EQ(info->cameraNo, i);
        EXPECT_EQ(row->label(), fs::path(i == 0 ? cameraA.path : cameraB.path).filename().string());
        EXPECT_EQ(row->actionCell(), nullptr);
        EXPECT_EQ(row->tag(), 6);
        // There is no mounted folder behind such a row, so the root is empty; that is also why a
        // path inside the camera's folder finds no row further down.
        EXPECT_EQ(rows->itemRootDirectoryAtRow(i), "");
        // The directory driver addresses a camera by a port made of "disk:" and the folder's path.
        EXPECT_EQ(rows->ptpHandler()->ptpDeviceWithCameraNo(i)->port(), "disk:" + (i == 0 ? cameraA.path : cameraB.path));
    }
    EXPECT_EQ(rows->itemAtIndex(2)->representedObject().stringValue(), volume);
    // A row object survives a reload of the same device; any camera row makes two listings differ.
    auto before = rows->itemArray();
    rows->reload();
    // Compares the pointers, not the contents: the card's row has to be the very same object after
    // the reload.
    EXPECT_EQ(rows->itemAtIndex(2), before[2]);
    // Both listings hold the same three devices, so the difference comes from the camera rows
    // alone. The card-only listings below, which do compare equal, are the counterpart.
    EXPECT_FALSE(TevKV3SourceListTableDataSourceDevice::isEqualItemArray_andItemArray(before, rows->itemArray()));
    auto cardsOnly = rowsWith({volume});
    cardsOnly->reload();
    // The same volume spelled with a trailing slash must not count as a change.
    auto again = rowsWith({volume + "/"});
    again->reload();
    EXPECT_TRUE(TevKV3SourceListTableDataSourceDevice::isEqualItemArray_andItemArray(cardsOnly->itemArray(), again->itemArray()));
    EXPECT_TRUE(TevKV3SourceListTableDataSourceDevice::isEqualItemArray_andItemArray({}, {}));
    // The file of a card belongs to its row; a camera over PTP has no root.
    EXPECT_EQ(rows->itemWithFile(volume + "/DCIM/101LUMIO/P0002.JPG"), rows->itemAtIndex(2));
    EXPECT_EQ(rows->itemWithFile(cameraA.path + "/DCIM/100LUMIO/P0001.JPG"), nullptr);
}

TEST(DeviceRows, MassStorageCamerasOnAFakeDeviceTree)
{
    if (!fs::exists(fakedevices::kPreload))
        GTEST_SKIP() << "umockdev's preload is not installed";
    std::string output;
    const int status = fakedevices::runUnderPreload("DeviceRowsChild.*", output);
    EXPECT_EQ(status, 0);
    // The exit status is not enough, since child tests that skip themselves also end with 0. The
    // text proves that both really ran, so the number has to be raised when another
    // DeviceRowsChild test is added.
    EXPECT_NE(output.find("[  PASSED  ] 2 tests"), std::string::npos) << output;
}

// With the vendor set, a camera of it with a disk is a camera row and its card no
// second row; without one the same disk is only a card.
TEST(DeviceRowsChild, AMassStorageCameraIsListedOnceAsACamera)
{
    // The fake tree works only in the process started by MassStorageCamerasOnAFakeDeviceTree; in
    // an ordinary run of the whole suite this test steps aside.
    if (!fakedevices::inChild())
        GTEST_SKIP();
    pf::Application::sharedApplication();
    fakedevices::FakeDeviceTree tree;
    TempFolder folder("ondisk");
    const std::string volume = card(folder, {"100LUMIO"});
    ASSERT_FALSE(cameraOnTheDiskOf(tree, "8-1", "ON-DISK", "sdq", volume).empty());
    TempFolder other("mounts");
    const std::string table = other.path + "/mounts";
    // The unnamed stream is closed at the end of the statement, so the table is complete before
    // its path is handed over. The second line ties sdq1, the partition name built by
    // cameraOnTheDiskOf, to the volume, which is the root directory expected of the camera row.
    std::ofstream(table) << "/dev/sda1 / ext4 rw 0 0\n/dev/sdq1 " << volume << " vfat rw 0 0\n";
    TevDCComHandler::setMountTablePathForTesting(table);

    // The number is the same vendor as the "04a9" text given to the fake camera. The setting is
    // static, so it applies to handlers made anywhere in this process until it is reset.
    TevDCComPelkHandler::setVendorForTesting(0x04a9);
    auto rows = rowsWith({volume});
    rows->setLastNotifiedProperties(announced("ON-DISK"));
    rows->reload();
    ASSERT_EQ(rows->count(), 1);
    auto info = rows->itemAtIndex(0)->representedObject().objectAs<TevDCComDeviceInfo>();
    ASSERT_TRUE(info);
    EXPECT_EQ(info->deviceComHandlerType, TevDCComDeviceInfo::kHandlerTypeMassStorage);
    EXPECT_EQ(info->BSDDiskName, "sdq");
    EXPECT_EQ(info->serialNumber, "ON-DISK");
    EXPECT_EQ(rows->itemAtIndex(0)->label(), "Model 8-1");
    EXPECT_TRUE(TevKV3SourceListTableDataSourceDevice::isEjectButtonCell(rows->itemAtIndex(0)->actionCell().get()));
    EXPECT_EQ(rows->itemRootDirectoryAtRow(0), volume);
    EXPECT_EQ(rows->itemWithFile(volume + "/DCIM/100LUMIO/P1.JPG"), rows->itemAtIndex(0));
    // The announced serial was found in the first listing, so no retry was counted and no timer is
    // left.
    EXPECT_EQ(rows->retryCountReloadData(), 0);
    EXPECT_EQ(rows->reloadDataTimer(), nullptr);

    // Another vendor's build, or none: the disk is a card.
    for (std::optional<int> vendor : {std::optional<int>(0x0777), std::optional<int>()}) {
        // 0x0777 matches no device in the tree and the empty value sets no vendor at all. Each
        // pass builds new rows, so nothing is carried over from the camera listing above.
        TevDCComPelkHandler::setVendorForTesting(vendor);
        auto plain = rowsWith({volume});
        plain->reload();
        ASSERT_EQ(plain->count(), 1);
        EXPECT_EQ(plain->itemAtIndex(0)->representedObject().stringValue(), volume);
    }
    // Both settings are static and would reach the next test in this process, while the mount
    // table itself is deleted with its folder.
    TevDCComPelkHandler::setVendorForTesting(std::nullopt);
    TevDCComHandler::setMountTablePathForTesting("");
}

// One not found is retried at the interval, up to 60 times; once it is there the
// retry finds it and asks the table to reload.
TEST(DeviceRowsChild, ACameraNotYetFoundIsRetried)
{
    if (!fakedevices::inChild())
        GTEST_SKIP();
    pf::Application::sharedApplication();
    fakedevices::FakeDeviceTree tree;
    TevDCComPelkHandler::setVendorForTesting(0x04a9);
    TempFolder folder("late");
    const std::string volume = card(folder, {"100LUMIO"});
    // No volumes are given, so the single row expected at the end can only be the camera, not its
    // card.
    auto rows = rowsWith({});
    rows->setLastNotifiedProperties(announced("LATE"));
    rows->reload();
    // No device in the tree has the serial LATE yet, so the first reload already counts as try 1
    // and leaves a timer behind.
    EXPECT_EQ(rows->retryCountReloadData(), 1);
    ASSERT_NE(rows->reloadDataTimer(), nullptr);
    EXPECT_TRUE(rows->reloadDataTimer()->isValid());
    EXPECT_NEAR(rows->reloadDataTimer()->fireDate().secondsSinceReferenceDate - pf::Date::now().secondsSinceReferenceDate,
                TevKV3SourceListTableDataSourceDevice::kRetryInterval, 0.2);

    // The timer already armed was set with the standard interval. At 0.2 seconds, the half second
    // of run loop below has room for two firings, and the test asks for at least one, a count of 3
    // or more.
    rows->setRetryInterval(0.2);
    int reloadRequests = 0;
    // Only notices posted by this rows object are counted. The block refers to a local variable,
    // so the observer is removed before the test ends.
    auto token = pf::NotificationCenter::defaultCenter().addObserverForName_object_usingBlock(
        TevKV3SourceListTableDataSourceDevice::kRequestReloadNotification, rows.get(),
        [&](const pf::Notification&) { ++reloadRequests; });
    rows->reload(); // a second notice continues the count
    EXPECT_EQ(rows->retryCountReloadData(), 2);
    pf::RunLoop::mainRunLoop().runForTimeInterval(0.5);
    EXPECT_GE(rows->retryCountReloadData(), 3);
    // Retries that find nothing stay silent; the table is not asked to reload for them.
    EXPECT_EQ(reloadRequests, 0);
    // The camera appears while a timer is pending, and no reload is called by hand: the next
    // firing has to find it.
    const std::string camera = cameraOnTheDiskOf(tree, "9-1", "LATE", "sdr", volume);
    ASSERT_FALSE(camera.empty());
    pf::RunLoop::mainRunLoop().runForTimeInterval(0.5);
    // Exactly one, although the interval fits into the wait twice: finding the camera clears the
    // count and the timer, so no second firing follows.
    EXPECT_EQ(reloadRequests, 1);
    EXPECT_EQ(rows->count(), 1);
    EXPECT_EQ(rows->retryCountReloadData(), 0);
    EXPECT_EQ(rows->reloadDataTimer(), nullptr);

    // Never found: the 60th retry is the last one, and nothing asks for a reload.
    tree.remove(camera);
    // The announcement for LATE is still set, so with the camera gone the count starts again from
    // 1.
    rows->reload();
    ASSERT_EQ(rows->retryCountReloadData(), 1);
    for (long i = 2; i <= TevKV3SourceListTableDataSourceDevice::kMaxRetries; ++i) {
        // Calls what the timer would call, which saves waiting out the intervals. With a limit of
        // 60, these 59 calls take the count from 2 to 60.
        rows->reloadWithTimer();
        ASSERT_EQ(rows->retryCountReloadData(), i);
    }
    ASSERT_NE(rows->reloadDataTimer(), nullptr);
    // At the limit a timer is still armed. One call more gives up: the count goes back to 0
    // instead of 61 and the timer is dropped. The request count stays at the 1 from the earlier
    // find.
    rows->reloadWithTimer();
    EXPECT_EQ(rows->retryCountReloadData(), 0);
    EXPECT_EQ(rows->reloadDataTimer(), nullptr);
    EXPECT_EQ(reloadRequests, 1);
    pf::NotificationCenter::defaultCenter().removeObserver(token);
    // No announced camera: no retry.
    rows->setLastNotifiedProperties(pf::Value());
    rows->reload();
    EXPECT_EQ(rows->retryCountReloadData(), 0);
    TevDCComPelkHandler::setVendorForTesting(std::nullopt);
}
