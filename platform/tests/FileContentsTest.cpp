/*
 * Exercises whole-file reading and writing on real temporary folders: the mode, inode, links and
 * leftovers after a save, and the errno when one is refused. The kSavers table runs the same
 * assertions over several ways of saving, so a rule kept by one is checked on the others. Scenes
 * are set up with systest helpers and plain system calls, apart from the functions under test. The
 * umask, shared by the whole process, is changed only through a scope object that puts it back.
 * The sweep tests imitate a crash by planting temporaries and setting their times back.
 */
#include "platform/FileContents.h"
#include "platform/FileManager.h"
#include "platform/PropertyList.h"

#include "SysTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

using namespace pf;
using systest::readFile;
using systest::TempDir;
using systest::writeFile;

namespace {

// umask(2) returns the former mask when it sets a new one, which is how the old value gets into
// saved. The mask belongs to the process, not to the thread, so files made on other threads during
// this scope get it too.
struct ScopedUmask {
    explicit ScopedUmask(mode_t mask) : saved(::umask(mask)) {}
    ~ScopedUmask() { ::umask(saved); }
    mode_t saved;
};

// Keeps the permission, set-id and sticky bits and drops the file type: 0100640 from stat comes
// back as 0640. stat follows links, so a link gives the mode of its target. If stat fails, the
// expectation records it and the zeroed struct gives 0.
mode_t modeOf(const std::string& path)
{
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

// Hidden names are listed too, which is how a leftover temporary that starts with a dot is
// noticed. The order is that of readdir, so callers that expect several names sort first. A folder
// that cannot be opened looks like an empty one.
std::vector<std::string> namesIn(const std::string& dir)
{
    std::vector<std::string> names;
    if (DIR* d = ::opendir(dir.c_str())) {
        while (dirent* e = ::readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
                names.push_back(e->d_name);
        ::closedir(d);
    }
    return names;
}

Data bytes(const std::string& s) { return Data(s.begin(), s.end()); }

// Every way the platform saves a whole file; each writes "text" to path.
struct Saver {
    // Printed with a failed assertion, to tell which row was running.
    const char* name;
    std::function<Status(const std::string& path, const std::string& text)> save;
};

// The PropertyList row stores the text as a value in a binary list, so the file holds more than
// the text; tests over this table look for a difference or a substring, not for equality. The two
// replaceFileWith rows differ only in the last argument, which turns flushing off.
const Saver kSavers[] = {
    {"writeFileContents", [](const std::string& p, const std::string& t) { return writeFileContents(p, bytes(t)); }},
    {"FileManager", [](const std::string& p, const std::string& t) {
         return FileManager::defaultManager().writeString_toFile_atomically(t, p);
     }},
    {"PropertyList", [](const std::string& p, const std::string& t) {
         return PropertyList::writeToFile(Value(t), p, PropertyListFormat::Binary);
     }},
    {"replaceFileWith", [](const std::string& p, const std::string& t) {
         // The callback writes the temporary directly, because the outer call already brings it to
         // its final name; an atomic write here would nest one replacement in another.
         return replaceFileWith(p, [&](const std::string& temp) { return writeFileContents(temp, bytes(t), {.atomically = false}); });
     }},
    {"replaceFileWith, not flushed", [](const std::string& p, const std::string& t) {
         // The empty braces fill the place of the suffix, so that the flush flag after it can be
         // given.
         return replaceFileWith(
             p, [&](const std::string& temp) { return writeFileContents(temp, bytes(t), {.atomically = false}); }, {},
             false);
     }},
};

} // namespace

TEST(FileContents, SavesKeepTheModeOfTheFileTheyReplace)
{
    // With this mask a new file gets 0644, which is none of the modes tried below, so a save that
    // fell back to the default mode would show.
    ScopedUmask mask(022);
    for (const Saver& s : kSavers) {
        TempDir tmp;
        // 0640 and 0604 mirror each other, so mixed-up group and other bits would show as well.
        for (mode_t mode : {mode_t(0600), mode_t(0640), mode_t(0604)}) {
            const std::string path = tmp.file("settings.plist");
            writeFile(path, "old");
            // chmod is not subject to the umask, unlike the mode given when a file is created, so
            // the file has exactly this mode before the save.
            ASSERT_EQ(::chmod(path.c_str(), mode), 0);
            ASSERT_TRUE(s.save(path, "new contents")) << s.name;
            EXPECT_EQ(modeOf(path), mode) << s.name;
            EXPECT_NE(readFile(path), "old") << s.name;
            ::unlink(path.c_str());
        }
        // A new file gets 0666 less the umask.
        const std::string fresh = tmp.file("fresh");
        ASSERT_TRUE(s.save(fresh, "x")) << s.name;
        EXPECT_EQ(modeOf(fresh), mode_t(0644)) << s.name;
        // The loop above unlinked its files, so the fresh one has to stand alone in the folder.
        EXPECT_EQ(namesIn(tmp.path()), std::vector<std::string>{"fresh"}) << s.name << ": a temporary file stayed";
    }
}

TEST(FileContents, ReplacementsAreWholeAndLeaveNothingBehindOnFailure)
{
    TempDir tmp;
    const std::string path = tmp.file("a.bin");
    writeFile(path, "original");
    ASSERT_TRUE(writeFileContents(path, bytes("replaced")));
    EXPECT_EQ(readFile(path), "replaced");

    // Run with and without flushing, so that the clean-up after a refused replacement is checked
    // for both settings.
    for (const bool flush : {true, false}) {
        // The callback fails without writing anything. Its error has to become the result of the
        // whole call, with the old contents still in place.
        Status refused = replaceFileWith(path, [](const std::string&) { return Status(Error::withMessage("no")); }, {}, flush);
        EXPECT_FALSE(refused);
        EXPECT_EQ(readFile(path), "replaced");
        EXPECT_EQ(namesIn(tmp.path()), std::vector<std::string>{"a.bin"});
    }

    // The temporary file keeps the suffix asked for, for libraries that pick a format by name.
    std::string seen;
    ASSERT_TRUE(replaceFileWith(path, [&](const std::string& temp) {
        // Captured here because the temporary's name is known only inside the callback.
        seen = temp;
        return writeFileContents(temp, bytes("by name"), {.atomically = false});
    }, ".tif"));
    EXPECT_EQ(seen.substr(seen.size() - 4), ".tif");
    // The temporary lies under the target's folder. On one file system a rename can put a file in
    // place in a single step; across two it fails.
    EXPECT_EQ(seen.substr(0, tmp.path().size()), tmp.path());
    EXPECT_EQ(readFile(path), "by name");

    // Missing parent folders are not made on the way: the save fails with ENOENT, and the message
    // contains the path.
    Status missing = writeFileContents(tmp.file("no/such/folder/x"), bytes("x"));
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().code, ENOENT);
    EXPECT_NE(missing.errorMessage().find(tmp.path()), std::string::npos);
    // A path that ends in a slash names a folder, so there is no file to write.
    EXPECT_FALSE(writeFileContents(tmp.path() + "/", bytes("x")));
}

// A batch of replacements flushes each file and then each folder once: the folders of the
// members' replacements are collected (a thread outside the batch flushes its own), the
// files are whole at once.
TEST(FileContents, ABatchFlushesEachFolderOnce)
{
    TempDir tmp;
    ASSERT_EQ(::mkdir(tmp.file("a").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(tmp.file("b").c_str(), 0755), 0);
    // Five files spread over a and b count 2, two files in a count 1, and files written by a
    // thread that has not joined count 0, as does a batch without files.
    const struct {
        std::vector<std::string> files;
        bool member;
        std::size_t folders;
    } cases[] = {{{"a/1", "a/2", "a/3", "b/1", "b/2"}, true, 2}, {{"a/1", "a/2"}, true, 1}, {{"a/1", "b/1"}, false, 0}, {{}, true, 0}};
    for (const auto& c : cases) {
        // Declared outside the inner block, so that the membership ends first and the batch is
        // flushed afterwards.
        FolderFlushBatch batch;
        {
            // The optional ties the member to the inner block, yet lets the same loop run without
            // one.
            std::optional<FolderFlushBatch::Member> member;
            if (c.member) member.emplace(batch);
            for (const auto& f : c.files) {
                // Each file is saved twice, by two functions, so in the first case folder a sees
                // six saves and still counts once.
                ASSERT_TRUE(writeFileContents(tmp.file(f), bytes("whole " + f)));
                EXPECT_EQ(readFile(tmp.file(f)), "whole " + f);
                ASSERT_TRUE(replaceFileWith(tmp.file(f), [&](const std::string& temp) {
                    return writeFileContents(temp, bytes("replaced " + f), {.atomically = false});
                }));
                EXPECT_EQ(readFile(tmp.file(f)), "replaced " + f);
            }
        }
        EXPECT_EQ(batch.flush(), c.folders) << c.files.size() << " files";
        // The first flush has to forget the folders it handled, or the second would count them
        // again.
        EXPECT_EQ(batch.flush(), 0u) << "each folder once";
    }
    // The cases share both folders: the first made 1, 2 and 3 here, and the later ones only
    // replaced some of them.
    auto names = namesIn(tmp.file("a"));
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"1", "2", "3"})) << "no temporary left";
}

TEST(FileContents, InPlaceWritesHonourTheirLimits)
{
    TempDir tmp;
    const std::string path = tmp.file("exchange");
    // Writes straight into the file that is there: a missing one is not created, and a link as the
    // last part of the path is refused.
    const FileWriteOptions exchange{.atomically = false, .flush = false, .mustExist = true, .noFollow = true};
    EXPECT_FALSE(writeFileContents(path, bytes("x"), exchange)) << "made a file that was not there";
    EXPECT_TRUE(namesIn(tmp.path()).empty());

    // The old text is longer than the new one. Without truncation the file would read "shorth
    // longer old content".
    writeFile(path, "a much longer old content");
    ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
    ASSERT_TRUE(writeFileContents(path, bytes("short"), exchange));
    EXPECT_EQ(readFile(path), "short");
    EXPECT_EQ(modeOf(path), mode_t(0600));

    // The link and its target both exist, so mustExist is met and the refusal below comes from
    // noFollow.
    writeFile(tmp.file("target"), "kept");
    ASSERT_EQ(::symlink("target", tmp.file("link").c_str()), 0);
    EXPECT_FALSE(writeFileContents(tmp.file("link"), bytes("through"), exchange));
    EXPECT_EQ(readFile(tmp.file("target")), "kept");
}

TEST(FileContents, ReadsWholeFilesWithinTheirBounds)
{
    TempDir tmp;
    const std::string path = tmp.file("data");
    // One odd byte deep inside a large file makes a lost or misplaced chunk visible, which a run
    // of equal bytes alone would hide.
    std::string big(200000, 'z');
    big[123456] = 'q';
    writeFile(path, big);
    auto whole = readFileContents(path);
    ASSERT_TRUE(whole);
    EXPECT_EQ(std::string(whole->begin(), whole->end()), big);

    // Going over the limit is an error, not a shortened read: 200000 bytes against 1000 give
    // EFBIG.
    auto bounded = readFileContents(path, {.maxSize = 1000});
    ASSERT_FALSE(bounded);
    EXPECT_EQ(bounded.error().code, EFBIG);
    // The limit is inclusive, so a file of exactly maxSize bytes is still read.
    EXPECT_TRUE(readFileContents(path, {.maxSize = big.size()}));

    EXPECT_FALSE(readFileContents(tmp.path()));
    // Folders stay refused even when files other than regular ones are allowed.
    EXPECT_FALSE(readFileContents(tmp.path(), {.regularFileOnly = false}));
    EXPECT_EQ(readFileContents(tmp.file("none")).error().code, ENOENT);

    // A device is read only when asked for; a file whose size the system does not
    // know is read to its end.
    EXPECT_FALSE(readFileContents("/dev/null"));
    auto device = readFileContents("/dev/null", {.regularFileOnly = false});
    ASSERT_TRUE(device);
    EXPECT_TRUE(device->empty());
    // Files in /proc report a size of 0 although they have contents, so finding a field here shows
    // that the reported size did not end the read.
    auto status = readFileContents("/proc/self/status");
    ASSERT_TRUE(status);
    EXPECT_NE(std::string(status->begin(), status->end()).find("Umask:"), std::string::npos);
}

TEST(FileContents, UmaskIsReadWithoutChangingIt)
{
    for (mode_t m : {mode_t(022), mode_t(077), mode_t(002)}) {
        ScopedUmask mask(m);
        EXPECT_EQ(currentUmask(), m);
        // The second read would differ if the first had left another mask behind.
        EXPECT_EQ(currentUmask(), m);
    }
}

TEST(FileContents, ReplacingThroughALinkOrAHardLinkKeepsOneFile)
{
    // Each saver writes its text, a property list saver inside its list.
    auto holds = [](const std::string& path, const std::string& text) {
        return readFile(path).find(text) != std::string::npos;
    };
    for (const Saver& s : kSavers) {
        TempDir tmp;
        // A symbolic link stays a link; the file it names gets the new contents.
        const std::string target = tmp.file("photo.jpg"), link = tmp.file("link.jpg");
        writeFile(target, "old");
        ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
        // The link text is relative, so it has to be resolved from the link's own folder, not from
        // the working directory.
        ASSERT_EQ(::symlink("photo.jpg", link.c_str()), 0);
        ASSERT_TRUE(s.save(link, "new through the link")) << s.name;
        struct stat st {};
        // lstat looks at the link itself; stat would follow it and could not tell whether the link
        // survived.
        ASSERT_EQ(::lstat(link.c_str(), &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode)) << s.name << ": the link became a file";
        EXPECT_TRUE(holds(target, "new through the link")) << s.name;
        EXPECT_EQ(modeOf(target), mode_t(0640)) << s.name;

        // Two names of one file stay one file with the new contents.
        const std::string second = tmp.file("second name.jpg");
        ASSERT_EQ(::link(target.c_str(), second.c_str()), 0);
        // Remembers the inode from before the save. A rename over one name would give that name a
        // new inode and leave the other with the old contents, so an unchanged number shows that
        // the existing file itself was written.
        struct stat before {};
        ASSERT_EQ(::stat(target.c_str(), &before), 0);
        ASSERT_TRUE(s.save(second, "new for both names, and longer than before")) << s.name;
        struct stat a {}, b {};
        ASSERT_EQ(::stat(target.c_str(), &a), 0);
        ASSERT_EQ(::stat(second.c_str(), &b), 0);
        EXPECT_EQ(a.st_ino, b.st_ino) << s.name << ": the hard link split in two";
        EXPECT_EQ(a.st_ino, before.st_ino) << s.name;
        EXPECT_TRUE(holds(target, "new for both names, and longer than before")) << s.name;
        // Saves through the other name, with a shorter text: the shared file must also shrink, or
        // "longer" would still be found at its end.
        ASSERT_TRUE(s.save(target, "short")) << s.name;
        EXPECT_TRUE(holds(second, "short")) << s.name;
        EXPECT_FALSE(holds(second, "longer")) << s.name << ": the old contents stayed at the end";

        // A link that leads nowhere is refused, not replaced by a file.
        const std::string dangling = tmp.file("dangling.jpg");
        ASSERT_EQ(::symlink("gone.jpg", dangling.c_str()), 0);
        EXPECT_FALSE(s.save(dangling, "x")) << s.name;
        ASSERT_EQ(::lstat(dangling.c_str(), &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode)) << s.name;

        // gone.jpg is not among the expected names, so the refused save must not have made the
        // link's target either.
        std::vector<std::string> names = namesIn(tmp.path());
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"dangling.jpg", "link.jpg", "photo.jpg", "second name.jpg"}))
            << s.name << ": a temporary file stayed";
    }
}

TEST(FileContents, StaleTemporariesOfOursAreSweptWhenTheFolderIsNextWritten)
{
    TempDir tmp;
    const std::int64_t twoDaysAgo = std::int64_t(::time(nullptr)) - 2 * 24 * 3600;
    // Sets access and modification time back. AT_SYMLINK_NOFOLLOW ages the link itself; following
    // it would fail, since IMG_0001.JPG is not made yet when the link's turn comes.
    auto age = [&](const std::string& path) {
        struct timespec ts[2] = {{time_t(twoDaysAgo), 0}, {time_t(twoDaysAgo), 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), ts, AT_SYMLINK_NOFOLLOW), 0) << path;
    };
    struct Item {
        std::string name;
        // old sets the times back, isLink and isFolder choose what is made (a plain file if
        // neither is set), and swept says whether it must be gone after the save.
        bool old, isLink, isFolder, swept;
    } items[] = {
        {".tevtmp-0123456789abcdef.jpg", true, false, false, true},
        {".tevtmp-fedcba9876543210", true, false, false, true},
        {".tevtmp-00000000000000aa.jpg", false, false, false, false}, // a writer may be busy with it
        {".tevtmp-11111111111111bb", true, true, false, false},       // a link is never ours
        {".tevtmp-22222222222222cc", true, false, true, false},       // nor a folder
        {".tevtmp-short.jpg", true, false, false, false},              // not our name
        {"IMG_0001.JPG", true, false, false, false},
        {".IMG_0002.JPG", true, false, false, false},
        // The names of earlier versions: a replacement's and a backup copy's.
        {".IMG_0003.JPG.0123456789abcdef.tmp.JPG", true, false, false, true},
        {".IMG_0004.JPG.0123456789abcdef.tmp.JPG", false, false, false, false},
        {".tevbackup-a1B2c3", true, false, false, true},
        {".IMG_0005.JPG.0123456789abcdef.tmp.JPG.bak", true, false, false, false},
    };
    for (const Item& i : items) {
        const std::string p = tmp.file(i.name);
        if (i.isLink)
            ASSERT_EQ(::symlink("IMG_0001.JPG", p.c_str()), 0);
        else if (i.isFolder)
            ASSERT_EQ(::mkdir(p.c_str(), 0700), 0);
        else
            writeFile(p, "left by a crash");
        if (i.old)
            age(p);
    }
    // A single save of an unrelated name is what sets off the sweep of its folder.
    ASSERT_TRUE(writeFileContents(tmp.file("written.jpg"), bytes("new")));
    for (const Item& i : items) {
        struct stat st {};
        // With lstat the link counts as present whether or not its target exists. A failing call
        // means the entry is gone, which must agree with swept.
        EXPECT_EQ(::lstat(tmp.file(i.name).c_str(), &st) != 0, i.swept) << i.name;
    }
    EXPECT_EQ(readFile(tmp.file("written.jpg")), "new");
    // The maker and the recogniser of names have to agree, or the sweep would pass over the
    // temporaries it is meant to find.
    EXPECT_TRUE(isTemporaryFileName(newTemporaryFileName(".tif")));
    EXPECT_FALSE(isTemporaryFileName("IMG_0001.JPG"));
}

TEST(FileContents, AtStartTheFoldersOfDerivedFilesAreSweptDeeply)
{
    TempDir tmp;
    const std::int64_t old = std::int64_t(::time(nullptr)) - 3 * 24 * 3600;
    // Stands beside the swept tree and is reachable from inside it only through the link made
    // below.
    const std::string outside = tmp.file("user");
    ASSERT_EQ(::mkdir(outside.c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(tmp.file("catalogue").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(tmp.file("catalogue/LargeThumbnails").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(tmp.file("catalogue/LargeThumbnails/home").c_str(), 0755), 0);
    ASSERT_EQ(::symlink(outside.c_str(), tmp.file("catalogue/LargeThumbnails/linked").c_str()), 0);
    const std::vector<std::string> stale = {"catalogue/.tevtmp-aaaaaaaaaaaaaaaa.db",
                                            "catalogue/LargeThumbnails/home/.tevtmp-bbbbbbbbbbbbbbbb.jpg"};
    const std::string beyondTheLink = "user/.tevtmp-cccccccccccccccc.jpg";
    // The three files are aged alike, so only their place decides which of them go.
    for (const auto& name : std::vector<std::string>{stale[0], stale[1], beyondTheLink}) {
        writeFile(tmp.file(name), "left by a crash");
        struct timespec ts[2] = {{time_t(old), 0}, {time_t(old), 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, tmp.file(name).c_str(), ts, 0), 0);
    }
    // Counts the one at the top of the catalogue and the one two levels down, but not the one
    // behind the link.
    EXPECT_EQ(sweepStaleTemporariesBelow(tmp.file("catalogue")), 2u);
    for (const auto& name : stale)
        EXPECT_FALSE(::access(tmp.file(name).c_str(), F_OK) == 0) << name;
    EXPECT_EQ(readFile(tmp.file(beyondTheLink)), "left by a crash") << "the sweep followed a link";
}
