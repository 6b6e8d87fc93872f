/*
 * Checks the file manager against real files, links, mounts and processes: queries, copies, moves,
 * removal, atomic saves, path helpers and the parsing of mount and device tables. Each test builds
 * its scene in a temporary folder of its own, then compares results with what is on disk. Refusals
 * are checked twice, by the errno in the result and by what the operation left behind. Tests that
 * need a second file system or a privilege skip themselves where it is lacking. The last two set a
 * copy or a move against a rival writer or a kill, using a hook, a thread and a forked child.
 */
#include "platform/FileManager.h"
#include "platform/FileManager_p.h"

#include "SysTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <functional>
#include <sys/wait.h>
#include <thread>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace pf;
using systest::readFile;
using systest::TempDir;
using systest::writeFile;

namespace {
FileManager& fm() { return FileManager::defaultManager(); }
}

TEST(FileManager, ExistenceAndKinds)
{
    TempDir tmp;
    writeFile(tmp.file("a.jpg"), "x");
    ::symlink("a.jpg", tmp.file("link").c_str());
    ::symlink("missing", tmp.file("dangling").c_str());
    // Starts as the opposite of the first expected answer, so a call that left it untouched would
    // fail; the folder query then has to turn it back to true.
    bool dir = true;
    EXPECT_TRUE(fm().fileExistsAtPath_isDirectory(tmp.file("a.jpg"), dir));
    EXPECT_FALSE(dir);
    EXPECT_TRUE(fm().fileExistsAtPath_isDirectory(tmp.path(), dir));
    EXPECT_TRUE(dir);
    // Existence is judged through links: a link whose target is there exists, while one to a
    // missing file does not, although its own entry is in the folder.
    EXPECT_TRUE(fm().fileExistsAtPath(tmp.file("link")));
    EXPECT_FALSE(fm().fileExistsAtPath(tmp.file("dangling")));
    EXPECT_FALSE(fm().fileExistsAtPath(tmp.file("none")));
    // An empty path counts as absent, not as the current folder.
    EXPECT_FALSE(fm().fileExistsAtPath(""));
    EXPECT_TRUE(fm().isReadableFileAtPath(tmp.file("a.jpg")));
    EXPECT_TRUE(fm().isWritableFileAtPath(tmp.file("a.jpg")));
    EXPECT_FALSE(fm().isReadableFileAtPath(tmp.file("none")));
}

TEST(FileManager, AttributesOfFilesFoldersAndLinks)
{
    TempDir tmp;
    writeFile(tmp.file("f"), "12345");
    ::chmod(tmp.file("f").c_str(), 0640);
    // Access time first, then modification time. The half second shows that fractions survive:
    // 1300000000 s and 500000000 ns make 1300000000.5, which a double holds exactly.
    timespec times[2] = {{1000000000, 0}, {1300000000, 500000000}};
    ::utimensat(AT_FDCWD, tmp.file("f").c_str(), times, 0);
    ::symlink("f", tmp.file("l").c_str());

    auto a = fm().attributesOfItemAtPath(tmp.file("f"));
    ASSERT_TRUE(a) << a.errorMessage();
    EXPECT_EQ(a->type, FileType::Regular);
    EXPECT_EQ(a->size, 5u);
    EXPECT_EQ(a->posixPermissions, 0640u);
    EXPECT_DOUBLE_EQ(a->modificationDate.unixSeconds(), 1300000000.5);
    // utimensat cannot set the creation time, so only its presence is checked.
    EXPECT_GT(a->creationDate.unixSeconds(), 0);
    EXPECT_EQ(a->ownerAccountID, getuid());

    // Attributes describe the link itself; had it been followed, the type would be Regular.
    auto l = fm().attributesOfItemAtPath(tmp.file("l"));
    ASSERT_TRUE(l);
    EXPECT_EQ(l->type, FileType::SymbolicLink);
    auto d = fm().attributesOfItemAtPath(tmp.path());
    ASSERT_TRUE(d);
    EXPECT_EQ(d->type, FileType::Directory);

    // The error carries the errno as its code, and its message holds both the system's text and
    // the path.
    auto missing = fm().attributesOfItemAtPath(tmp.file("none"));
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().code, ENOENT);
    EXPECT_NE(missing.errorMessage().find("No such file"), std::string::npos);
    EXPECT_NE(missing.errorMessage().find(tmp.file("none")), std::string::npos);
}

TEST(FileManager, LockedIsTheImmutableFlag)
{
    TempDir tmp;
    writeFile(tmp.file("f"), "x");
    EXPECT_FALSE(fm().isLockedAtPath(tmp.file("f")));
    // A missing file counts as not locked rather than as a failure.
    EXPECT_FALSE(fm().isLockedAtPath(tmp.file("none")));
    // Setting the flag needs a file system that has it and CAP_LINUX_IMMUTABLE.
    int fd = ::open(tmp.file("f").c_str(), O_RDONLY);
    // The present flags are read first, so that setting the lock adds one bit and the same value
    // can be written back afterwards.
    int flags = 0;
    if (fd < 0 || ::ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0) {
        if (fd >= 0)
            ::close(fd);
        GTEST_SKIP() << "the temporary folder's file system has no inode flags";
    }
    int locked = flags | FS_IMMUTABLE_FL;
    if (::ioctl(fd, FS_IOC_SETFLAGS, &locked) != 0) {
        ::close(fd);
        GTEST_SKIP() << "cannot set the immutable flag here";
    }
    // Only EXPECT is used until the flag is cleared: an ASSERT would return early and leave an
    // immutable file, which cannot be unlinked when the folder is cleaned up.
    EXPECT_TRUE(fm().isLockedAtPath(tmp.file("f")));
    // The mode bits still allow writing here, so the answer has to take the flag into account.
    EXPECT_FALSE(fm().isWritableFileAtPath(tmp.file("f")));
    ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
    ::close(fd);
    EXPECT_FALSE(fm().isLockedAtPath(tmp.file("f")));
}

TEST(FileManager, CopyKeepsContentsModesAndDatesAndNeverReplaces)
{
    TempDir tmp;
    // deeper stays empty, so the copy has to make folders for their own sake and not just on the
    // way to a file.
    ASSERT_TRUE(fm().createDirectoryAtPath_withIntermediateDirectories(tmp.file("src/sub/deeper"), true));
    writeFile(tmp.file("src/a.txt"), "alpha");
    // The length is given because the bytes start with a NUL; the literal alone would make an
    // empty string.
    writeFile(tmp.file("src/sub/b.bin"), std::string("\0\1\2", 3));
    ::chmod(tmp.file("src/sub/b.bin").c_str(), 0600);
    timespec times[2] = {{1200000000, 0}, {1200000000, 0}};
    ::utimensat(AT_FDCWD, tmp.file("src/a.txt").c_str(), times, 0);
    ::symlink("a.txt", tmp.file("src/link").c_str());

    ASSERT_TRUE(fm().copyItemAtPath_toPath(tmp.file("src"), tmp.file("dst")));
    EXPECT_EQ(readFile(tmp.file("dst/a.txt")), "alpha");
    EXPECT_EQ(readFile(tmp.file("dst/sub/b.bin")), std::string("\0\1\2", 3));
    EXPECT_TRUE(fm().isDirectoryAtPath(tmp.file("dst/sub/deeper")));
    EXPECT_EQ(fm().attributesOfItemAtPath(tmp.file("dst/sub/b.bin"))->posixPermissions, 0600u);
    EXPECT_DOUBLE_EQ(fm().attributesOfItemAtPath(tmp.file("dst/a.txt"))->modificationDate.unixSeconds(), 1200000000.0);
    // The link arrives as a link, not as a second copy of a.txt.
    EXPECT_EQ(fm().attributesOfItemAtPath(tmp.file("dst/link"))->type, FileType::SymbolicLink);
    EXPECT_EQ(readFile(tmp.file("src/a.txt")), "alpha");

    writeFile(tmp.file("other"), "keep");
    // A destination that exists is refused with EEXIST, and its contents stay as they were.
    auto clash = fm().copyItemAtPath_toPath(tmp.file("src/a.txt"), tmp.file("other"));
    ASSERT_FALSE(clash);
    EXPECT_EQ(clash.error().code, EEXIST);
    EXPECT_EQ(readFile(tmp.file("other")), "keep");
    EXPECT_FALSE(fm().copyItemAtPath_toPath(tmp.file("none"), tmp.file("x")));
    // The destination lies inside the source, so a copy that went ahead could keep meeting its own
    // output. EINVAL is expected, with nothing left at the destination.
    auto intoItself = fm().copyItemAtPath_toPath(tmp.file("src"), tmp.file("src/sub/copy"));
    ASSERT_FALSE(intoItself);
    EXPECT_EQ(intoItself.error().code, EINVAL);
    EXPECT_FALSE(fm().fileExistsAtPath(tmp.file("src/sub/copy")));
    // The failed copy from a missing source left nothing at its destination either.
    EXPECT_FALSE(fm().fileExistsAtPath(tmp.file("x")));
}

TEST(FileManager, ALinkIsCopiedIntoTheFolderItPointsTo)
{
    TempDir tmp;
    ASSERT_TRUE(fm().createDirectoryAtPath_withIntermediateDirectories(tmp.file("photos/2024"), true));
    writeFile(tmp.file("photos/2024/a.jpg"), "jpeg");
    // Both links lead to a folder that holds the destinations used below. A check that resolved
    // the source would take copying the link for copying a folder into itself, though only the
    // link is to be copied.
    ASSERT_EQ(::symlink("photos", tmp.file("to-photos").c_str()), 0);
    ASSERT_EQ(::symlink(tmp.file("photos/2024").c_str(), tmp.file("photos/2024/here").c_str()), 0);
    struct Case {
        const char* src;
        const char* dst;
    };
    const Case cases[] = {
        {"to-photos", "photos/to-photos"},
        {"to-photos", "photos/2024/deeper"},
        {"photos/2024/here", "photos/2024/here-again"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dst);
        // readlink adds no terminating NUL, so the strings below are built from the lengths it
        // returns.
        char target[4096], copied[4096];
        const ssize_t a = ::readlink(tmp.file(c.src).c_str(), target, sizeof target);
        ASSERT_GT(a, 0);
        auto st = fm().copyItemAtPath_toPath(tmp.file(c.src), tmp.file(c.dst));
        ASSERT_TRUE(st) << st.errorMessage();
        EXPECT_EQ(fm().attributesOfItemAtPath(tmp.file(c.dst))->type, FileType::SymbolicLink);
        const ssize_t b = ::readlink(tmp.file(c.dst).c_str(), copied, sizeof copied);
        // The link text must be the same byte for byte, even where a relative link then leads
        // elsewhere because it now sits in another folder. The max keeps a failed readlink's -1
        // from turning into a huge length.
        EXPECT_EQ(std::string(copied, std::size_t(std::max<ssize_t>(b, 0))), std::string(target, std::size_t(a)));
    }
    // The folder itself still cannot be copied into itself, through a link or not.
    EXPECT_EQ(fm().copyItemAtPath_toPath(tmp.file("photos"), tmp.file("photos/2024/copy")).error().code, EINVAL);
    // This destination lies outside photos only by its spelling: once the link is followed,
    // to-photos/copy is photos/copy.
    EXPECT_EQ(fm().copyItemAtPath_toPath(tmp.file("photos"), tmp.file("to-photos/copy")).error().code, EINVAL);
    EXPECT_FALSE(fm().fileExistsAtPath(tmp.file("photos/2024/copy")));
}

TEST(FileManager, MoveRenamesAndRefusesExistingDestination)
{
    TempDir tmp;
    writeFile(tmp.file("a"), "A");
    writeFile(tmp.file("b"), "B");
    // Plain rename(2) would silently replace b. The move has to report EEXIST instead and leave b
    // alone.
    auto refused = fm().moveItemAtPath_toPath(tmp.file("a"), tmp.file("b"));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, EEXIST);
    EXPECT_EQ(readFile(tmp.file("b")), "B");
    ASSERT_TRUE(fm().moveItemAtPath_toPath(tmp.file("a"), tmp.file("c")));
    EXPECT_FALSE(fm().fileExistsAtPath(tmp.file("a")));
    EXPECT_EQ(readFile(tmp.file("c")), "A");
    // a was moved away just before, so this attempt fails for want of a source.
    EXPECT_FALSE(fm().moveItemAtPath_toPath(tmp.file("a"), tmp.file("d")));
}

TEST(FileManager, MoveAcrossFileSystemsCopiesThenRemoves)
{
    // /dev/shm is a tmpfs on Linux; the build or temp folder is usually another file system.
    TempDir tmp;
    // Two different device numbers are needed: on a single file system a plain rename would do,
    // and the copy-and-remove path would go untested.
    struct stat shm {}, here {};
    if (::stat("/dev/shm", &shm) != 0 || ::stat(tmp.path().c_str(), &here) != 0 || shm.st_dev == here.st_dev ||
        ::access("/dev/shm", W_OK) != 0)
        GTEST_SKIP() << "no second writable file system next to the temporary folder";
    // /dev/shm is shared by all processes, so the process id keeps runs at the same time apart.
    std::string other = "/dev/shm/pf-move-" + std::to_string(getpid());
    ASSERT_TRUE(fm().createDirectoryAtPath_withIntermediateDirectories(other + "/inner", true));
    writeFile(other + "/inner/f", "moved");
    ASSERT_TRUE(fm().moveItemAtPath_toPath(other, tmp.file("arrived")));
    EXPECT_EQ(readFile(tmp.file("arrived/inner/f")), "moved");
    EXPECT_FALSE(fm().fileExistsAtPath(other));
}

TEST(FileManager, RemoveAndCreateFolders)
{
    TempDir tmp;
    // The trailing slash must not count as one more folder without a name.
    ASSERT_TRUE(fm().createDirectoryAtPath_withIntermediateDirectories(tmp.file("x/y/z/"), true));
    ASSERT_TRUE(fm().createDirectoryAtPath_withIntermediateDirectories(tmp.file("x/y/z"), true)); // exists: fine
    // Without leave to make parents, the missing p makes this fail.
    auto noParents = fm().createDirectoryAtPath_withIntermediateDirectories(tmp.file("p/q"), false);
    ASSERT_FALSE(noParents);
    EXPECT_EQ(noParents.error().code, ENOENT);
    writeFile(tmp.file("file"), "");
    // file is a regular file, so nothing can be made below it, even when parents may be created.
    auto overFile = fm().createDirectoryAtPath_withIntermediateDirectories(tmp.file("file/sub"), true);
    EXPECT_FALSE(overFile);
    writeFile(tmp.file("x/y/z/f"), "f");
    // Removal takes the whole tree, where rmdir would refuse a folder that is not empty.
    ASSERT_TRUE(fm().removeItemAtPath(tmp.file("x")));
    EXPECT_FALSE(fm().fileExistsAtPath(tmp.file("x")));
    // Removing what is no longer there is an error, not a silent success.
    auto again = fm().removeItemAtPath(tmp.file("x"));
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().code, ENOENT);
}

TEST(FileManager, ContentsAndSizes)
{
    TempDir tmp;
    ASSERT_TRUE(fm().createDirectoryAtPath_withIntermediateDirectories(tmp.file("d/e"), true));
    // b is made before a, so the expected listing is not simply the order of creation.
    writeFile(tmp.file("d/b"), "12");
    writeFile(tmp.file("d/a"), "1");
    writeFile(tmp.file("d/e/c"), "123");
    writeFile(tmp.file("d/.hidden"), "");
    auto names = fm().contentsOfDirectoryAtPath(tmp.file("d"));
    ASSERT_TRUE(names);
    // Names come sorted and include hidden ones, but not "." and "..".
    EXPECT_EQ(*names, (std::vector<std::string>{".hidden", "a", "b", "e"}));
    auto sub = fm().subpathsOfDirectoryAtPath(tmp.file("d"));
    ASSERT_TRUE(sub);
    // Paths are relative to d, and a folder's contents appear under its name, as in e/c.
    EXPECT_EQ(*sub, (std::vector<std::string>{".hidden", "a", "b", "e", "e/c"}));
    // 2 + 1 + 3 + 0 bytes: only the contents of files count, not the space the folders take.
    EXPECT_EQ(fm().totalSizeOfItemAtPath(tmp.file("d")).valueOr(0), 6u);
    // Listing a plain file fails instead of giving an empty list.
    EXPECT_FALSE(fm().contentsOfDirectoryAtPath(tmp.file("d/a")));
}

TEST(FileManager, AtomicWriteReplacesWholeFileAndKeepsMode)
{
    TempDir tmp;
    writeFile(tmp.file("t.plist"), "old contents");
    ::chmod(tmp.file("t.plist").c_str(), 0604);
    ASSERT_TRUE(fm().writeString_toFile_atomically("new", tmp.file("t.plist")));
    EXPECT_EQ(readFile(tmp.file("t.plist")), "new");
    // 0604 is not what a new file would get under the usual umask, so it must have been carried
    // over from the replaced file.
    EXPECT_EQ(fm().attributesOfItemAtPath(tmp.file("t.plist"))->posixPermissions, 0604u);
    EXPECT_EQ(*fm().contentsOfDirectoryAtPath(tmp.path()), std::vector<std::string>{"t.plist"}); // no temporary left
    // 0 and 255 show that data is neither ended at a NUL nor altered as text would be.
    Data bytes = {0, 255, 1};
    ASSERT_TRUE(fm().writeData_toFile_atomically(bytes, tmp.file("new.bin")));
    EXPECT_EQ(*fm().contentsAtPath(tmp.file("new.bin")), bytes);
}

// With SIGXFSZ ignored, a write beyond the limit returns EFBIG; by default the signal would end
// the test process. The four bytes that fit may be stored first, so the failure can strike a
// partly written temporary, which must then be removed.
TEST(FileManager, FailedAtomicWriteLeavesOldFile)
{
    TempDir tmp;
    writeFile(tmp.file("keep"), "precious");
    auto missingFolder = fm().writeString_toFile_atomically("x", tmp.file("nofolder/keep"));
    ASSERT_FALSE(missingFolder);
    EXPECT_EQ(missingFolder.error().code, ENOENT);

    // A file size limit makes the write itself fail (EFBIG), also for root.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old {};
    ::getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    // Only the soft limit is lowered, because a process may raise that again up to the hard one
    // without any privilege.
    small.rlim_cur = 4;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // The result is only stored here. The limit covers the whole process, so it is lifted before
    // the assertions, which may return early or write output of their own.
    auto tooBig = fm().writeString_toFile_atomically("much longer than four bytes", tmp.file("keep"));
    ::setrlimit(RLIMIT_FSIZE, &old);
    ASSERT_FALSE(tooBig);
    EXPECT_EQ(tooBig.error().code, EFBIG);
    EXPECT_EQ(readFile(tmp.file("keep")), "precious");
    // The listing shows that the failed save took its temporary away with it.
    EXPECT_EQ(*fm().contentsOfDirectoryAtPath(tmp.path()), std::vector<std::string>{"keep"});
}

TEST(FileManager, UniqueNames)
{
    TempDir tmp;
    // Files already in the folder, the wanted name, the first number to try and the name that
    // should come out.
    struct Case { std::vector<std::string> existing; std::string component; int start; std::string expected; };
    // The plain name is used when it is free; only then does numbering start. In the fourth row 1
    // and 2 are taken, so 3 follows. The number goes before the last extension alone, which makes
    // a.tar.gz into a.tar_1.gz.
    const Case cases[] = {
        {{}, "IMG_1.JPG", 0, "IMG_1.JPG"},
        {{"IMG_1.JPG"}, "IMG_1.JPG", 0, "IMG_1_0.JPG"},
        {{"IMG_1.JPG"}, "IMG_1.JPG", 1, "IMG_1_1.JPG"},
        {{"IMG_1.JPG", "IMG_1_1.JPG", "IMG_1_2.JPG"}, "IMG_1.JPG", 1, "IMG_1_3.JPG"},
        {{"kl_thumb"}, "kl_thumb", 0, "kl_thumb_0"},
        {{"a.tar.gz"}, "a.tar.gz", 1, "a.tar_1.gz"},
    };
    int i = 0;
    for (const auto& c : cases) {
        // A folder for each case keeps the files of one from taking names in the next.
        std::string dir = tmp.file("case" + std::to_string(i++));
        ASSERT_TRUE(fm().createDirectoryAtPath_withIntermediateDirectories(dir, false));
        for (const auto& e : c.existing)
            writeFile(dir + "/" + e, "");
        EXPECT_EQ(fm().stringByAppendingUniquePathComponent_startNumber(dir, c.component, c.start), dir + "/" + c.expected);
    }
}

TEST(FileManager, PathHelpers)
{
    TempDir tmp;
    ASSERT_TRUE(fm().createDirectoryAtPath_withIntermediateDirectories(tmp.file("Dir/sub"), true));
    ::symlink("Dir", tmp.file("alias").c_str());
    // Paths are the same when they lead to one place after links, dots and trailing slashes are
    // resolved.
    EXPECT_TRUE(FileManager::samePath(tmp.file("Dir/sub"), tmp.file("alias/./sub/")));
    EXPECT_TRUE(FileManager::samePath(tmp.file("Dir/sub/../sub"), tmp.file("Dir/sub")));
    EXPECT_FALSE(FileManager::samePath(tmp.file("Dir"), tmp.file("dir"))); // case matters
    struct Ext { const char* path; const char* ext; bool match; };
    // Case is ignored, but jpeg and jpg remain different extensions. The dot that starts .profile
    // does not begin an extension, and a name without one matches the empty extension.
    const Ext exts[] = {{"a/IMG.JPG", "jpg", true}, {"b.Wav", "WAV", true}, {"c.jpeg", "jpg", false},
                        {".profile", "profile", false}, {"noext", "", true}};
    for (const auto& e : exts)
        EXPECT_EQ(FileManager::hasExtension(e.path, e.ext), e.match) << e.path;
    // A trailing slash is ignored here. Below, the parent of /a is the root and not an empty
    // string, and joining to the root adds no second slash.
    EXPECT_EQ(FileManager::lastPathComponent("/a/b/"), "b");
    EXPECT_EQ(FileManager::stringByDeletingLastPathComponent("/a"), "/");
    EXPECT_EQ(FileManager::stringByDeletingPathExtension("/x/y.tar.gz"), "/x/y.tar");
    EXPECT_EQ(FileManager::stringByAppendingPathComponent("/", "etc"), "/etc");
}

TEST(FileManager, FileSystemAndVolumes)
{
    TempDir tmp;
    auto fsa = fm().attributesOfFileSystemForPath(tmp.path());
    ASSERT_TRUE(fsa) << fsa.errorMessage();
    EXPECT_GT(fsa->size, 0u);
    EXPECT_LE(fsa->freeSize, fsa->size);
    // Both calls have to report the same number, or a file could not be matched to its file
    // system.
    EXPECT_EQ(fsa->fileSystemNumber, fm().attributesOfItemAtPath(tmp.path())->fileSystemNumber);
    EXPECT_FALSE(fm().attributesOfFileSystemForPath(tmp.file("none")));

    auto root = fm().volumeForPath("/");
    ASSERT_TRUE(root) << root.errorMessage();
    EXPECT_EQ(root->mountPoint, "/");
    auto here = fm().volumeForPath(tmp.path());
    ASSERT_TRUE(here) << here.errorMessage();
    // rfind from position 0 can match only at the start, so this asks whether the path begins with
    // the mount point. The added slash keeps /mnt/a from passing as a parent of /mnt/ab; the root
    // already ends in one.
    EXPECT_EQ(tmp.path().rfind(here->mountPoint == "/" ? "/" : here->mountPoint + "/", 0), 0u);
    EXPECT_EQ(here->fileSystemNumber, fsa->fileSystemNumber);
    // Both / and /proc are prefixes of this path, and the longer mount point has to win.
    auto proc = fm().volumeForPath("/proc/self");
    ASSERT_TRUE(proc);
    EXPECT_EQ(proc->mountPoint, "/proc");
    EXPECT_FALSE(proc->removable);
    EXPECT_FALSE(fm().volumeForPath(tmp.file("none")));

    auto volumes = fm().mountedVolumes();
    bool hasRoot = false;
    for (const auto& v : volumes) {
        hasRoot = hasRoot || v.mountPoint == "/";
        // proc is left out of this list, although volumeForPath above finds it when asked.
        EXPECT_NE(v.fileSystemType, "proc");
    }
    EXPECT_TRUE(hasRoot);
}

// An escape is a backslash with three octal digits: \040 is 32, a space, and \134 is the backslash
// itself. \400 would be 256, more than a byte holds, and \04 is one digit short, so both stay as
// written.
TEST(FileManager, MountTableLinesAndEscapes)
{
    TempDir tmp;
    // A null mountPoint marks a line that the parser is expected to skip.
    struct Line { const char* text; const char* mountPoint; const char* source; };
    // The shared:N field before the lone dash is optional, as the cifs line shows, so type and
    // source have to be found from the dash and not by a fixed position.
    const Line lines[] = {
        {"22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw", "/", "/dev/sda1"},
        {"40 22 8:17 / /media/user/EOS\\040DIGITAL rw,nosuid shared:5 - vfat /dev/sdb1 rw", "/media/user/EOS DIGITAL", "/dev/sdb1"},
        {"41 22 0:50 / /mnt/share rw - cifs //server/My\\040Photos rw", "/mnt/share", "//server/My Photos"},
        // Not an escape: a backslash before non-octal digits or at the end stays as it is.
        {"42 22 8:18 / /media/a\\9b\\04 rw - vfat /dev/sdb2 rw", "/media/a\\9b\\04", "/dev/sdb2"},
        {"43 22 8:19 / /media/tab\\011x\\134 rw - vfat /dev/sdb3 rw", "/media/tab\tx\\", "/dev/sdb3"},
        // Damaged lines are skipped.
        {"garbage", nullptr, nullptr},
        {"44 22 x:y / /media/bad rw - vfat /dev/sdb4 rw", nullptr, nullptr},
        {"45 22", nullptr, nullptr},
        {"", nullptr, nullptr},
    };
    std::string table;
    for (const auto& l : lines)
        table += std::string(l.text) + "\n";
    writeFile(tmp.file("mountinfo"), table);
    auto entries = mounts::readMountTable(tmp.file("mountinfo"));
    // Moves on only for lines that should survive, so order and skipping are checked together; the
    // size comparison after the loop rules out extra entries.
    size_t i = 0;
    for (const auto& l : lines) {
        if (!l.mountPoint)
            continue;
        ASSERT_LT(i, entries.size()) << l.text;
        EXPECT_EQ(entries[i].mountPoint, l.mountPoint) << l.text;
        EXPECT_EQ(entries[i].source, l.source) << l.text;
        ++i;
    }
    EXPECT_EQ(entries.size(), i);
    // From the first line: 8:1 gives the major number, and 22 is its leading field.
    EXPECT_EQ(entries[0].major, 8u);
    EXPECT_EQ(entries[0].id, 22u);
    EXPECT_EQ(entries[1].options, "rw,nosuid");
    EXPECT_EQ(entries[2].fsType, "cifs");
    // A table that cannot be opened gives an empty list.
    EXPECT_TRUE(mounts::readMountTable(tmp.file("missing")).empty());
    // The escapes of any mount table's fields (/proc/self/mounts too); none beyond \377.
    for (const auto& [field, plain] : std::vector<std::pair<std::string, std::string>>{
             {"EOS\\040DIGITAL", "EOS DIGITAL"}, {"a\\134\\011b", "a\\\tb"}, {"x\\400", "x\\400"}, {"end\\04", "end\\04"}})
        EXPECT_EQ(mounts::unescapedMountField(field), plain) << field;
}

TEST(FileManager, RemovableMediaFromSysfs)
{
    TempDir sys;
    struct Disk { const char* devno; const char* devicePath; const char* removableFlag; bool partition; bool removable; };
    // sdb has the flag 0 yet counts as removable, because its device path runs through usb1. The
    // mmcblk0 row has the flag 1, and the other two have neither sign.
    const Disk disks[] = {
        {"8:1", "devices/pci0000:00/0000:00:17.0/ata1/host0/target0:0:0/0:0:0:0/block/sda/sda1", "0", true, false},
        {"8:17", "devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.0/host6/target6:0:0/6:0:0:0/block/sdb/sdb1", "0", true, true},
        {"179:0", "devices/platform/mmc0/mmc_host/mmc0/mmc0:0001/block/mmcblk0", "1", false, true},
        {"259:0", "devices/pci0000:00/0000:00:1d.0/nvme/nvme0/nvme0n1", "0", false, false},
    };
    ASSERT_TRUE(fm().createDirectoryAtPath_withIntermediateDirectories(sys.file("dev/block"), true));
    for (const auto& d : disks) {
        std::string dev = sys.file(d.devicePath);
        ASSERT_TRUE(fm().createDirectoryAtPath_withIntermediateDirectories(dev, true));
        // The removable flag belongs to the whole disk. For .../sdb/sdb1 it is written one folder
        // up, in .../sdb, while the partition file inside sdb1 marks that folder as a partition.
        std::string disk = d.partition ? FileManager::stringByDeletingLastPathComponent(dev) : dev;
        if (d.partition)
            writeFile(dev + "/partition", "1\n");
        writeFile(disk + "/removable", std::string(d.removableFlag) + "\n");
        // dev/block holds links named major:minor, as sysfs does. Their text is relative to that
        // folder, so ../../ leads back to the root of the imitation tree.
        ASSERT_EQ(::symlink(("../../" + std::string(d.devicePath)).c_str(), sys.file(std::string("dev/block/") + d.devno).c_str()), 0);
        unsigned major = 0, minor = 0;
        std::sscanf(d.devno, "%u:%u", &major, &minor);
        // The last argument puts the temporary tree in the place of the real sysfs, so the result
        // does not depend on the machine's disks.
        EXPECT_EQ(FileManager::isRemovableBlockDevice(major, minor, sys.path()), d.removable) << d.devno;
    }
    EXPECT_FALSE(FileManager::isRemovableBlockDevice(7, 99, sys.path())); // unknown device
}

namespace {
// A folder that cannot be listed gives an empty list, which lets the polling loop further down
// treat it as nothing there yet.
std::vector<std::string> entriesOf(const std::string& dir)
{
    auto names = fm().contentsOfDirectoryAtPath(dir);
    return names ? *names : std::vector<std::string>{};
}
} // namespace

TEST(FileManager, ACopyNeverRemovesWhatAnotherWriterMadeMeanwhile)
{
    TempDir tmp;
    ASSERT_TRUE(fm().createDirectoryAtPath_withIntermediateDirectories(tmp.file("src/inner"), true));
    writeFile(tmp.file("src/inner/photo.jpg"), "ours");
    writeFile(tmp.file("file.jpg"), "ours");
    ASSERT_TRUE(fm().createDirectoryAtPath_withIntermediateDirectories(tmp.file("out"), true));
    struct Case {
        const char* what;
        std::string source;
        std::function<void(const std::string& dst)> otherWriter;
        // The rival's file inside the destination folder; when empty, the destination itself is
        // that file.
        std::string otherFile;
    } cases[] = {
        {"a folder over a folder", tmp.file("src"),
         [](const std::string& dst) {
             ::mkdir(dst.c_str(), 0755);
             writeFile(dst + "/theirs.jpg", "theirs");
         },
         "theirs.jpg"},
        {"a file over a file", tmp.file("file.jpg"), [](const std::string& dst) { writeFile(dst, "theirs"); }, ""},
        {"a file over a folder", tmp.file("file.jpg"),
         [](const std::string& dst) {
             ::mkdir(dst.c_str(), 0755);
             writeFile(dst + "/theirs.jpg", "theirs");
         },
         "theirs.jpg"},
    };
    for (const auto& c : cases) {
        const std::string dst = tmp.file("out/copy");
        // The other writer makes the destination at the last moment, after the check for it.
        setBeforeCopyIsNamedHookForTesting(c.otherWriter);
        // The destination is still free when the copy starts, so the refusal has to come from the
        // step that gives the copy its name.
        Status copied = fm().copyItemAtPath_toPath(c.source, dst);
        // Taken off before the assertions: an ASSERT returns at once, and a hook left in place
        // would act on later copies.
        setBeforeCopyIsNamedHookForTesting(nullptr);
        ASSERT_FALSE(copied) << c.what;
        EXPECT_EQ(copied.error().code, EEXIST) << c.what;
        EXPECT_EQ(readFile(c.otherFile.empty() ? dst : dst + "/" + c.otherFile), "theirs") << c.what;
        // The single entry is the rival's, so the copy also cleared away its own unfinished work.
        EXPECT_EQ(entriesOf(tmp.file("out")), std::vector<std::string>{"copy"}) << c.what << ": a temporary stayed";
        (void)fm().removeItemAtPath(dst);
    }

    // The same with a real second writer, bounded in rounds: whatever it made is there afterwards.
    int lost = 0;
    for (int round = 0; round < 200; ++round) {
        const std::string dst = tmp.file("out/raced");
        // The thread spins on this flag, so that both writers set off as nearly together as
        // possible.
        std::atomic<bool> go{false};
        // A plain bool is enough, because it is read only after join, which orders the thread's
        // write before the read.
        bool madeTheirs = false;
        std::thread other([&] {
            while (!go) {
            }
            // mkdir succeeds only if nothing has the name yet, so its result tells which side came
            // first.
            if (::mkdir(dst.c_str(), 0755) == 0) {
                writeFile(dst + "/theirs.jpg", "theirs");
                madeTheirs = true;
            }
        });
        go = true;
        Status copied = fm().copyItemAtPath_toPath(tmp.file("src"), dst);
        other.join();
        if (madeTheirs) {
            // Adds 1 for each round in which the rival's file is gone or changed.
            lost += readFile(dst + "/theirs.jpg") != "theirs";
            // The rival held the name first, so the copy must not claim success.
            EXPECT_FALSE(copied);
        } else {
            EXPECT_TRUE(copied) << copied.errorMessage();
        }
        (void)fm().removeItemAtPath(dst);
    }
    EXPECT_EQ(lost, 0);
    // Each round removes its destination, so anything found here would be a leftover temporary.
    EXPECT_TRUE(entriesOf(tmp.file("out")).empty());
}

TEST(FileManager, AMoveAcrossFileSystemsKilledMidwayLeavesNoPartUnderTheFinalName)
{
    TempDir tmp;
    struct stat shm {}, here {};
    if (::stat("/dev/shm", &shm) != 0 || ::stat(tmp.path().c_str(), &here) != 0 || shm.st_dev == here.st_dev ||
        ::access("/dev/shm", W_OK) != 0)
        GTEST_SKIP() << "no second writable file system next to the temporary folder";
    const std::string source = "/dev/shm/pf-killed-move-" + std::to_string(getpid()) + ".mov";
    // 96 MiB take far longer to copy than one polling step of the parent, so the kill is likely to
    // land midway.
    const std::size_t size = 96u << 20;
    {
        std::string block(1 << 20, 'm');
        FILE* f = std::fopen(source.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        for (std::size_t i = 0; i < size / block.size(); ++i)
            std::fwrite(block.data(), 1, block.size(), f);
        std::fclose(f);
    }
    // A folder used for nothing else, so whatever appears in it comes from the move.
    const std::string folder = tmp.file("arrivals");
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    // The move runs in a process of its own, since SIGKILL cannot be caught and gives it no chance
    // to clean up.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child leaves through _exit, which skips exit handlers and the destructors of objects
    // that the parent still uses, tmp among them.
    if (child == 0) {
        const bool moved = fm().moveItemAtPath_toPath(source, folder + "/clip.mov").ok();
        ::_exit(moved ? 0 : 1);
    }
    // Killed as soon as anything of the move shows in the destination folder.
    bool seen = false;
    // Gives up after 20000 waits of 100 microseconds, two seconds or a little more, so a move that
    // never starts cannot hang the test.
    for (int i = 0; i < 20000 && !seen; ++i) {
        seen = !entriesOf(folder).empty();
        if (!seen)
            ::usleep(100);
    }
    ::kill(child, SIGKILL);
    // Waiting for the child makes sure it has stopped touching the files before they are examined.
    // Its status is not checked, as it may have finished before the signal came.
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(seen);
    struct stat st {};
    // Two endings are allowed. Either the final name stands with all 100663296 bytes, or it is
    // absent and the source must still be there in full.
    if (::stat((folder + "/clip.mov").c_str(), &st) == 0) {
        EXPECT_EQ(std::size_t(st.st_size), size) << "a part stands under the final name";
    } else {
        ASSERT_EQ(::stat(source.c_str(), &st), 0) << "the source went without its copy";
        EXPECT_EQ(std::size_t(st.st_size), size);
    }
    ::unlink(source.c_str());
}
