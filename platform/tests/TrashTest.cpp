#include "platform/Trash.h"

#include "platform/FileManager.h"
#include "SysTestSupport.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <sys/stat.h>
#include <thread>

using namespace pf;
using systest::readFile;
using systest::ScopedEnv;
using systest::TempDir;
using systest::writeFile;

namespace {
struct TrashFixture : ::testing::Test {
    TempDir tmp;
    ScopedEnv env;
    std::string trash;
    void SetUp() override
    {
        env.set("XDG_DATA_HOME", tmp.file("data"));
        trash = tmp.file("data/Trash");
    }
};
} // namespace

TEST_F(TrashFixture, TrashedFileGetsInfoWithPathAndDate)
{
    ASSERT_TRUE(FileManager::defaultManager().createDirectoryAtPath_withIntermediateDirectories(tmp.file("pics"), true));
    writeFile(tmp.file("pics/my photo%.jpg"), "jpeg");
    auto where = Trash::trashItemAtPath(tmp.file("pics/my photo%.jpg"));
    ASSERT_TRUE(where) << where.errorMessage();
    EXPECT_EQ(*where, trash + "/files/my photo%.jpg");
    EXPECT_EQ(readFile(*where), "jpeg");
    EXPECT_FALSE(FileManager::defaultManager().fileExistsAtPath(tmp.file("pics/my photo%.jpg")));
    std::string info = readFile(trash + "/info/my photo%.jpg.trashinfo");
    EXPECT_EQ(info.rfind("[Trash Info]\n", 0), 0u);
    EXPECT_NE(info.find("Path=" + FileManager::canonicalPath(tmp.path()) + "/pics/my%20photo%25.jpg\n"), std::string::npos) << info;
    EXPECT_TRUE(std::regex_search(info, std::regex("DeletionDate=\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\n"))) << info;
    struct stat st {};
    ASSERT_EQ(::stat(trash.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(TrashFixture, SameNamesGetNumberedAndFoldersGoWhole)
{
    std::vector<std::string> got;
    for (int i = 0; i < 3; ++i) {
        writeFile(tmp.file("IMG.JPG"), std::to_string(i));
        auto r = Trash::trashItemAtPath(tmp.file("IMG.JPG"));
        ASSERT_TRUE(r) << r.errorMessage();
        got.push_back(FileManager::lastPathComponent(*r));
        EXPECT_EQ(readFile(*r), std::to_string(i));
    }
    EXPECT_EQ(got, (std::vector<std::string>{"IMG.JPG", "IMG.2.JPG", "IMG.3.JPG"}));
    EXPECT_TRUE(FileManager::defaultManager().fileExistsAtPath(trash + "/info/IMG.3.JPG.trashinfo"));

    ASSERT_TRUE(FileManager::defaultManager().createDirectoryAtPath_withIntermediateDirectories(tmp.file("album/inner"), true));
    writeFile(tmp.file("album/inner/x"), "x");
    auto folder = Trash::trashItemAtPath(tmp.file("album"));
    ASSERT_TRUE(folder);
    EXPECT_EQ(readFile(*folder + "/inner/x"), "x");
}

TEST_F(TrashFixture, ConcurrentTrashersNeverShareAName)
{
    const int n = 8;
    for (int i = 0; i < n; ++i) {
        ASSERT_TRUE(FileManager::defaultManager().createDirectoryAtPath_withIntermediateDirectories(tmp.file("d" + std::to_string(i)), true));
        writeFile(tmp.file("d" + std::to_string(i) + "/same.txt"), std::to_string(i));
    }
    std::vector<std::string> results(n);
    std::vector<std::thread> threads;
    for (int i = 0; i < n; ++i)
        threads.emplace_back([&, i] {
            auto r = Trash::trashItemAtPath(tmp.file("d" + std::to_string(i) + "/same.txt"));
            results[i] = r ? *r : "";
        });
    for (auto& t : threads)
        t.join();
    std::set<std::string> unique(results.begin(), results.end());
    EXPECT_EQ(unique.size(), static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        EXPECT_EQ(readFile(results[i]), std::to_string(i));
}

TEST_F(TrashFixture, RefusesMissingItemsAndTheTrashItself)
{
    auto missing = Trash::trashItemAtPath(tmp.file("none"));
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().code, ENOENT);
    writeFile(tmp.file("x"), "");
    ASSERT_TRUE(Trash::trashItemAtPath(tmp.file("x")));
    EXPECT_FALSE(Trash::trashItemAtPath(trash + "/files/x"));
    EXPECT_FALSE(Trash::trashItemAtPath(trash));
    // A failed move leaves no stray info file behind.
    auto names = FileManager::defaultManager().contentsOfDirectoryAtPath(trash + "/info");
    EXPECT_EQ(*names, std::vector<std::string>{"x.trashinfo"});
}

TEST_F(TrashFixture, ItemOnAnotherVolumeGoesToThatVolumesTrash)
{
    struct stat shm {}, here {};
    if (::stat("/dev/shm", &shm) != 0 || ::stat(tmp.path().c_str(), &here) != 0 || shm.st_dev == here.st_dev ||
        ::access("/dev/shm", W_OK) != 0)
        GTEST_SKIP() << "no second writable file system next to the temporary folder";
    auto vol = FileManager::defaultManager().volumeForPath("/dev/shm");
    ASSERT_TRUE(vol);
    std::string top = vol->mountPoint;
    std::string volumeTrash = (top == "/" ? "" : top) + "/.Trash-" + std::to_string(getuid());
    bool hadTrash = FileManager::defaultManager().fileExistsAtPath(volumeTrash);
    std::string dir = "/dev/shm/pf-trash-" + std::to_string(getpid());
    ASSERT_TRUE(FileManager::defaultManager().createDirectoryAtPath_withIntermediateDirectories(dir, true));
    writeFile(dir + "/card.jpg", "on the card");
    auto where = Trash::trashItemAtPath(dir + "/card.jpg");
    ASSERT_TRUE(where) << where.errorMessage();
    EXPECT_EQ(where->rfind(volumeTrash + "/files/card", 0), 0u) << *where;
    EXPECT_EQ(readFile(*where), "on the card");
    std::string infoName = FileManager::lastPathComponent(*where) + ".trashinfo";
    std::string info = readFile(volumeTrash + "/info/" + infoName);
    std::string relative = dir.substr(top == "/" ? 1 : top.size() + 1) + "/card.jpg";
    EXPECT_NE(info.find("Path=" + relative + "\n"), std::string::npos) << info; // relative to the volume
    (void)FileManager::defaultManager().removeItemAtPath(*where);
    (void)FileManager::defaultManager().removeItemAtPath(volumeTrash + "/info/" + infoName);
    (void)FileManager::defaultManager().removeItemAtPath(dir);
    if (!hadTrash)
        (void)FileManager::defaultManager().removeItemAtPath(volumeTrash);
}
