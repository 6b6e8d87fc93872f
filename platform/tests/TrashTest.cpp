/*
 * Checks that trashing moves an item into the files folder of a trash and records where it came
 * from, and when, in an info file of the matching name. The fixture points XDG_DATA_HOME at a
 * temporary folder, so the tests get a trash of their own there; the test for another volume uses
 * the trash of the volume holding /dev/shm instead. The other cases cover equal names, also from
 * several threads, refusals that must leave nothing behind, and names too long for the file
 * system. Tests that need a special environment skip themselves where it is not available.
 */
#include "platform/Trash.h"

#include "platform/FileManager.h"
#include "platform/Utf8.h"
#include "SysTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <regex>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <set>
#include <sys/stat.h>
#include <thread>

using namespace pf;
using systest::readFile;
using systest::ScopedEnv;
using systest::TempDir;
using systest::writeFile;

namespace {
// A new fixture is made for each test, so each starts without a trash folder and the first
// trashing has to create it. env is declared after tmp and so destroyed first: the environment is
// restored before the folder goes.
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
    // The path is stored in canonical form and percent-encoded: the space becomes %20 and the
    // percent sign itself %25, or decoding would be ambiguous. Slashes stay as they are.
    EXPECT_NE(info.find("Path=" + FileManager::canonicalPath(tmp.path()) + "/pics/my%20photo%25.jpg\n"), std::string::npos) << info;
    EXPECT_TRUE(std::regex_search(info, std::regex("DeletionDate=\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\n"))) << info;
    struct stat st {};
    ASSERT_EQ(::stat(trash.c_str(), &st), 0);
    // Deleted files may be private, so only the owner may enter the trash.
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
        // The content tells the three equal names apart and shows that each answer names the item
        // just moved.
        EXPECT_EQ(readFile(*r), std::to_string(i));
    }
    // Numbering starts at 2 and goes before the extension, so the file type stays recognisable.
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
        // Each file has a folder of its own, so the names can clash only in the trash.
        ASSERT_TRUE(FileManager::defaultManager().createDirectoryAtPath_withIntermediateDirectories(tmp.file("d" + std::to_string(i)), true));
        writeFile(tmp.file("d" + std::to_string(i) + "/same.txt"), std::to_string(i));
    }
    std::vector<std::string> results(n);
    std::vector<std::thread> threads;
    for (int i = 0; i < n; ++i)
        threads.emplace_back([&, i] {
            auto r = Trash::trashItemAtPath(tmp.file("d" + std::to_string(i) + "/same.txt"));
            // Each thread writes only its own element of a vector sized beforehand, so no lock is
            // needed.
            results[i] = r ? *r : "";
        });
    for (auto& t : threads)
        t.join();
    std::set<std::string> unique(results.begin(), results.end());
    // Two failures would both leave an empty string and shrink the set. The contents read below
    // also tie each name to the file its thread handed in.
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
    // Puts a real item in the trash, so that the refusals below concern things that exist.
    ASSERT_TRUE(Trash::trashItemAtPath(tmp.file("x")));
    EXPECT_FALSE(Trash::trashItemAtPath(trash + "/files/x"));
    EXPECT_FALSE(Trash::trashItemAtPath(trash));
    // A failed move leaves no stray info file behind.
    auto names = FileManager::defaultManager().contentsOfDirectoryAtPath(trash + "/info");
    // Only the successful move of x may have left an info file.
    EXPECT_EQ(*names, std::vector<std::string>{"x.trashinfo"});
}

TEST_F(TrashFixture, ItemOnAnotherVolumeGoesToThatVolumesTrash)
{
    // The test has a meaning only if the two folders are on different devices, where a rename into
    // the home trash is impossible.
    struct stat shm {}, here {};
    if (::stat("/dev/shm", &shm) != 0 || ::stat(tmp.path().c_str(), &here) != 0 || shm.st_dev == here.st_dev ||
        ::access("/dev/shm", W_OK) != 0)
        GTEST_SKIP() << "no second writable file system next to the temporary folder";
    auto vol = FileManager::defaultManager().volumeForPath("/dev/shm");
    ASSERT_TRUE(vol);
    std::string top = vol->mountPoint;
    // A root mount point is dropped here, or the path would begin with two slashes.
    std::string volumeTrash = (top == "/" ? "" : top) + "/.Trash-" + std::to_string(getuid());
    // Noted before anything is trashed: the volume's trash may hold the user's own items, so it is
    // removed at the end only if it was not there before.
    bool hadTrash = FileManager::defaultManager().fileExistsAtPath(volumeTrash);
    std::string dir = "/dev/shm/pf-trash-" + std::to_string(getpid());
    ASSERT_TRUE(FileManager::defaultManager().createDirectoryAtPath_withIntermediateDirectories(dir, true));
    writeFile(dir + "/card.jpg", "on the card");
    auto where = Trash::trashItemAtPath(dir + "/card.jpg");
    ASSERT_TRUE(where) << where.errorMessage();
    // Only the beginning is compared, as a card.jpg already in that trash would make this one
    // card.2.jpg. The info name is therefore taken from the answer.
    EXPECT_EQ(where->rfind(volumeTrash + "/files/card", 0), 0u) << *where;
    EXPECT_EQ(readFile(*where), "on the card");
    std::string infoName = FileManager::lastPathComponent(*where) + ".trashinfo";
    std::string info = readFile(volumeTrash + "/info/" + infoName);
    // With /dev/shm as mount point, the cut is at 9, its 8 characters and the slash; for a root
    // mount only the one slash goes.
    std::string relative = dir.substr(top == "/" ? 1 : top.size() + 1) + "/card.jpg";
    EXPECT_NE(info.find("Path=" + relative + "\n"), std::string::npos) << info; // relative to the volume
    (void)FileManager::defaultManager().removeItemAtPath(*where);
    (void)FileManager::defaultManager().removeItemAtPath(volumeTrash + "/info/" + infoName);
    (void)FileManager::defaultManager().removeItemAtPath(dir);
    if (!hadTrash)
        (void)FileManager::defaultManager().removeItemAtPath(volumeTrash);
}

namespace {
// A folder that cannot be listed counts as empty, so a trash that was never created passes the
// checks for no leftovers.
std::vector<std::string> entries(const std::string& dir)
{
    auto names = FileManager::defaultManager().contentsOfDirectoryAtPath(dir);
    return names ? *names : std::vector<std::string>{};
}
} // namespace

TEST_F(TrashFixture, AnItemOnAReadOnlyVolumeIsRefusedAndNothingIsCopied)
{
    // A locked card: a volume of its own, mounted read-only, in a mount namespace of the child.
    const std::string card = tmp.file("card");
    ASSERT_EQ(::mkdir(card.c_str(), 0755), 0);
    // Only the child enters the new mount namespace, so its mounts vanish with it. It leaves
    // through _exit, which skips the destructors that would remove the parent's temporary folder,
    // and reports by exit status; 77 stands for a missing environment.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The mounts are made private before the tmpfs is added, since shared ones would pass it
        // on to the namespace outside.
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("lumio-card", card.c_str(), "tmpfs", 0, "size=4m") != 0)
            ::_exit(77);
        // The photo has to be written before the remount below makes the volume read-only.
        writeFile(card + "/DSC_0001.JPG", std::string(1 << 20, 'j'));
        if (::mount(nullptr, card.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0)
            ::_exit(77);
        // Repeated attempts must get the same refusal and must not pile up copies.
        for (int attempt = 0; attempt < 3; ++attempt) {
            auto r = Trash::trashItemAtPath(card + "/DSC_0001.JPG");
            if (r)
                ::_exit(1);
            if (r.error().code != EROFS || r.errorMessage().find("read-only") == std::string::npos)
                ::_exit(2);
        }
        ::_exit(readFile(card + "/DSC_0001.JPG").size() == (1u << 20) ? 0 : 3);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77)
        GTEST_SKIP() << "no mount namespace here";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: trashed, 2: another error, 3: the item changed";
    // The home trash lies outside the card's mount, so a copy made by the child would be visible
    // here.
    EXPECT_TRUE(entries(trash + "/files").empty()) << "a copy stayed in the trash";
    EXPECT_TRUE(entries(trash + "/info").empty());
}

TEST_F(TrashFixture, ALongNameIsShortenedInTheTrashAndKeptWholeInItsInfo)
{
    ASSERT_TRUE(FileManager::defaultManager().createDirectoryAtPath_withIntermediateDirectories(tmp.file("pics"), true));
    // 250 bytes: too long for "<name>.trashinfo"; the cut falls inside a two-byte letter.
    std::string longName = "a";
    // The single byte in front puts each two-byte letter at an odd offset, so a cut after an even
    // number of bytes splits one. The length is 1 + 121 * 2 + 7 = 250, and the 10 bytes of
    // ".trashinfo" would make it 260, over the limit of 255.
    for (int i = 0; i < 121; ++i)
        longName += "\xC3\xA9"; // é
    longName += "_x.jpeg";
    ASSERT_EQ(longName.size(), 250u);
    // The second round meets the shortened name already in the trash, so the name that avoids it
    // must fit the limit too.
    for (int i = 0; i < 2; ++i) {
        writeFile(tmp.file("pics/" + longName), "long " + std::to_string(i));
        auto where = Trash::trashItemAtPath(tmp.file("pics/" + longName));
        ASSERT_TRUE(where) << where.errorMessage();
        const std::string name = FileManager::lastPathComponent(*where);
        EXPECT_LE(name.size() + std::strlen(".trashinfo"), 255u);
        EXPECT_TRUE(utf8::isValid(name)) << "cut inside a character";
        EXPECT_EQ(FileManager::pathExtension(name), "jpeg");
        EXPECT_EQ(readFile(*where), "long " + std::to_string(i));
        const std::string info = readFile(trash + "/info/" + name + ".trashinfo");
        EXPECT_NE(info.find("/pics/a%C3%A9%C3%A9"), std::string::npos) << info;
        // The end of the original name must survive in the info file, since it is what restores
        // the full name.
        EXPECT_NE(info.find("_x.jpeg\n"), std::string::npos) << info;
    }
    // Two entries show that the second item did not replace the first.
    EXPECT_EQ(entries(trash + "/files").size(), 2u);
}
