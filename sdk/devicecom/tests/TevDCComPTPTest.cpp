// Cameras over PTP, with folders as cameras (libgphoto2's directory driver), and the
// mounts of disks.
#include "sdk/devicecom/TevDCCom.h"
#include "sdk/devicecom/testing/FolderCamera.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <sys/time.h>

namespace fs = std::filesystem;

namespace {
// A folder with a name of its own, removed with its contents at the end of the scope that holds
// it; the tests open it as a camera or keep a table in it.
struct TempFolder {
    std::string path;
    TempFolder()
    {
        std::string tmpl = (fs::temp_directory_path() / "lumio-ptp-XXXXXX").string();
        // mkdtemp writes the final name over the X's in the buffer, so tmpl names a real folder
        // only after success, and path is set only then.
        if (mkdtemp(tmpl.data()))
            path = tmpl;
    }
    ~TempFolder()
    {
        // With ec a failed removal is reported there instead of being thrown out of the
        // destructor.
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

void write(const std::string& path, const std::string& bytes, std::time_t mtime)
{
    fs::create_directories(fs::path(path).parent_path());
    // The stream is a temporary, so the file is flushed and closed at the end of this statement.
    // The times must be set after that, since a later write would replace them with the present
    // time.
    std::ofstream(path, std::ios::binary) << bytes;
    const timeval times[2] = {{mtime, 0}, {mtime, 0}};
    ::utimes(path.c_str(), times);
}
} // namespace

TEST(TevDCComPTP, AFolderCameraListsReadsAndDeletesItsFiles)
{
    // Must come before the first scan: it sets CAMLIBS, by which libgphoto2 finds its drivers.
    ASSERT_TRUE(foldercamera::useDirectoryDriverOnly());
    TempFolder camera, other;
    write(camera.path + "/DCIM/100LUMIO/P0001.JPG", "first picture", 1700000000);
    write(camera.path + "/DCIM/100LUMIO/P0002.MOV", "a movie", 1700000100);
    write(camera.path + "/DCIM/101LUMIO/P0003.JPG", "third", 1700000200);
    auto handler = std::make_shared<TevDCComPTPHandler>();
    // Two folders make cameras 0 and 1, so number 2 below is the first one out of range. The
    // second folder stays empty and serves as the other camera for the link checks.
    handler->setFolderCameras({camera.path, other.path});
    ASSERT_EQ(handler->scanDevicesWithPIDs({}), 2);
    auto infos = handler->deviceInfoWithCameraNo(0);
    ASSERT_EQ(infos.size(), 1u);
    EXPECT_EQ(infos[0]->deviceComHandlerType, TevDCComDeviceInfo::kHandlerTypePTP);
    EXPECT_EQ(infos[0]->modelName, fs::path(camera.path).filename().string());
    EXPECT_TRUE(handler->deviceInfoWithCameraNo(2).empty());
    EXPECT_EQ(handler->ptpDeviceWithCameraNo(5), nullptr);
    auto device = handler->ptpDeviceWithCameraNo(0);
    ASSERT_TRUE(device);
    // A second scan keeps the camera object (and its thread).
    ASSERT_EQ(handler->scanDevicesWithPIDs({}), 2);
    EXPECT_EQ(handler->ptpDeviceWithCameraNo(0), device);

    auto list = device->objectInfoArray();
    ASSERT_TRUE(list) << list.errorMessage();
    std::vector<std::string> paths;
    for (const auto& o : list.value())
        if (o.folder.find("DCIM") != std::string::npos)
            paths.push_back(o.path());
    // The paths are compared unsorted, so the order of the listing counts too.
    EXPECT_EQ(paths, (std::vector<std::string>{"/DCIM/100LUMIO/P0001.JPG", "/DCIM/100LUMIO/P0002.MOV", "/DCIM/101LUMIO/P0003.JPG"}));
    auto info = device->objectInfo("/DCIM/100LUMIO", "P0001.JPG");
    ASSERT_TRUE(info);
    // "first picture" has 13 bytes, and the date is the modification time that write() set.
    EXPECT_EQ(info->size, 13u);
    EXPECT_EQ(info->dateCreated, 1700000000);
    EXPECT_EQ(device->fileData("/DCIM/101LUMIO", "P0003.JPG").valueOr(""), "third");
    EXPECT_FALSE(device->fileData("/DCIM/101LUMIO", "NONE.JPG"));

    // Links: this camera's own; another's, or one that climbs out, names nothing.
    const std::string link = device->permanentLinkString(*info);
    EXPECT_TRUE(TevKV3ImportPTPDevice::isPTPLink(link));
    auto object = device->importObjectForLink(link);
    ASSERT_TRUE(object);
    EXPECT_EQ(object->name, "P0001.JPG");
    EXPECT_EQ(object->size, 13u);
    EXPECT_EQ(device->importDataForLink(link).valueOr(""), "first picture");
    auto otherDevice = handler->ptpDeviceWithCameraNo(1);
    EXPECT_FALSE(otherDevice->importObjectForLink(link));
    EXPECT_FALSE(otherDevice->importDataForLink(link));
    // The last bad link keeps everything before "/DCIM", thus the true camera part, and changes
    // only the path; the refusal must come from the ".." steps.
    for (const std::string& bad : {link + "/..", std::string(TevKV3ImportPTPDevice::kLinkScheme) + "x/a.jpg",
                                   link.substr(0, link.find("/DCIM")) + "/DCIM/../../etc/passwd"})
        EXPECT_FALSE(device->objectOfLink(bad)) << bad;

    // Delete.
    ASSERT_TRUE(device->importDeleteLink(link).ok());
    // Deletion comes last because the reads above need the file. It must vanish from the real
    // folder, its link must name nothing, and a second delete must fail.
    EXPECT_FALSE(fs::exists(camera.path + "/DCIM/100LUMIO/P0001.JPG"));
    EXPECT_FALSE(device->importObjectForLink(link));
    EXPECT_FALSE(device->deleteFile("/DCIM/100LUMIO", "P0001.JPG").ok());
}

TEST(TevDCComPTP, AFolderThatIsGoneIsAClearError)
{
    ASSERT_TRUE(foldercamera::useDirectoryDriverOnly());
    std::string gone;
    {
        // The inner scope removes the folder at once, leaving a well-formed path with nothing
        // behind it.
        TempFolder camera;
        gone = camera.path;
    }
    auto device = std::make_shared<TevDCComPTPDevice>("Directory Browse", "disk:" + gone, 0);
    auto list = device->objectInfoArray();
    // Either outcome of the listing passes, an error or an empty list; only reading a file has to
    // fail.
    if (list) {
        EXPECT_TRUE(list->empty());
    }
    EXPECT_FALSE(device->fileData("/DCIM", "P.JPG"));
}

TEST(TevDCComHandler, DisksAndTheirMounts)
{
    struct Case {
        const char* name;
        const char* whole;
    };
    // A trailing digit alone does not mark a partition: sdb12 loses its digits, while mmcblk0 and
    // nvme0n1 keep theirs and lose only a "p" with a number.
    for (const auto& c : {Case{"sdb", "sdb"}, Case{"sdb1", "sdb"}, Case{"sdb12", "sdb"}, Case{"mmcblk0", "mmcblk0"},
                          Case{"mmcblk0p1", "mmcblk0"}, Case{"nvme0n1p2", "nvme0n1"}, Case{"nvme0n1", "nvme0n1"},
                          Case{"/dev/sdz3", "sdz"}})
        EXPECT_EQ(TevDCComHandler::wholeDiskName(c.name), c.whole) << c.name;
    TempFolder folder;
    const std::string table = folder.path + "/mounts";
    // The file receives \040, the octal escape by which mount tables write a space, so the root
    // expected below is "/media/my card".
    std::ofstream(table) << "/dev/sda1 / ext4 rw 0 0\nproc /proc proc rw 0 0\n/dev/sdz1 /media/my\\040card vfat rw 0 0\n"
                            "/dev/mmcblk0p1 /media/sd vfat rw 0 0\n";
    TevDCComHandler::setMountTablePathForTesting(table);
    struct Mount {
        const char* disk;
        const char* root;
    };
    // A whole disk finds the mount of its partition, as sdz does through sdz1. The bare prefix
    // "sd" and an empty name must match no line.
    for (const auto& m : {Mount{"sdz", "/media/my card"}, Mount{"sdz1", "/media/my card"}, Mount{"mmcblk0", "/media/sd"},
                          Mount{"sdq", ""}, Mount{"", ""}, Mount{"sd", ""}})
        EXPECT_EQ(TevDCComHandler::rootDirectoryWithBSDDiskName(m.disk), m.root) << m.disk;
    // The path is set on the class and would outlast this test, while the table goes with the
    // folder. The loops use EXPECT, so a failed case still reaches this reset.
    TevDCComHandler::setMountTablePathForTesting("");
}
