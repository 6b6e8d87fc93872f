// The backup copy on real folders: every file compared with its copy, names never
// reused, no partial file after a failure, a full destination in a child process
// whose file-size limit stands for a small disk.
#include "platform/FileContents.h"
#include "platform/Utf8.h"
#include "plugins/backup/TevBackupCopier.h"

#include "platform/testing/TestChild.h"
#include "platform/testing/TestHelpers.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>

namespace fs = std::filesystem;

namespace {

// A fresh temporary folder for one test, deleted with its contents when the variable goes out of
// scope, also when an ASSERT leaves the test early.
struct Folder {
    fs::path path;
    Folder()
    {
        // mkdtemp() writes the chosen name over the six X characters, so the template has to be a
        // writable string of our own.
        std::string t = (fs::temp_directory_path() / "tevbackup-XXXXXX").string();
        path = ::mkdtemp(t.data());
    }
    ~Folder()
    {
        std::error_code ec;
        // One test takes the write permission away from its folder. The owner's rights are put
        // back first, since entries cannot be removed from a folder without it. The error_code
        // overloads keep the destructor from throwing.
        fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(path, ec);
    }
};

// The same length and seed give the same bytes again, so a test can rebuild the expected contents
// instead of keeping them.
std::string randomBytes(std::size_t n, unsigned seed)
{
    std::mt19937 gen(seed);
    std::string s(n, '\0');
    for (auto& c : s)
        c = char(gen());
    return s;
}

void write(const fs::path& p, const std::string& bytes)
{
    fs::create_directories(p.parent_path());
    // The stream is a temporary: it is flushed and closed at the end of this statement, so the
    // file is complete when the function returns.
    std::ofstream(p, std::ios::binary) << bytes;
}

std::string read(const fs::path& p) { return pf::testing::readFileBytes(p.string()); }

// Every regular file below a folder, relative, with its contents.
std::map<std::string, std::string> contents(const fs::path& root)
{
    // Folders leave no entry here, so an empty one has to be checked separately. is_regular_file()
    // follows links, so a link to a file is listed with the contents of its target.
    std::map<std::string, std::string> out;
    for (auto& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file())
            out[fs::relative(e.path(), root).string()] = read(e.path());
    return out;
}

bool hasTemporaryFiles(const fs::path& root)
{
    for (auto& e : fs::recursive_directory_iterator(root))
        if (pf::isTemporaryFileName(e.path().filename().string()))
            return true;
    return false;
}

} // namespace

TEST(TevBackupCopier, CopiesTickedFoldersAndAlbumsFileForFile)
{
    Folder src, dst;
    write(src.path / "Trip/IMG_0001.JPG", randomBytes(150000, 1));
    // Two MiB and five bytes: the length is no multiple of a power-of-two block, so a copy made in
    // blocks has to handle a short last one.
    write(src.path / "Trip/IMG_0002.JPG", randomBytes(2 * 1024 * 1024 + 5, 2));
    write(src.path / "Trip/day 2/IMG_0003.JPG", randomBytes(4096, 3));
    write(src.path / "Trip/.hidden/notes.txt", "kept too");
    fs::create_directories(src.path / "Trip/empty");
    write(src.path / "Home/a.png", randomBytes(777, 4));
    write(src.path / "other/x/IMG_0001.JPG", randomBytes(900, 5));
    fs::create_symlink(src.path / "Trip/IMG_0001.JPG", src.path / "Trip/link.JPG");
    const fs::path lastModified = src.path / "Trip/IMG_0001.JPG";

    // The album's name holds a slash, two of its files share the name IMG_0001.JPG and come from
    // different folders, and the third does not exist.
    TevBackupAlbum album{"Summer/2024", {(src.path / "Trip/IMG_0001.JPG").string(), (src.path / "other/x/IMG_0001.JPG").string(),
                                         (src.path / "gone.jpg").string()}};
    TevBackupCopier copier(dst.path.string(), {(src.path / "Trip").string(), (src.path / "Home").string()}, {album});
    std::vector<std::size_t> steps;
    copier.setProgressHandler([&](std::size_t done, std::size_t total) {
        steps.push_back(done);
        // Four files below Trip, one in Home and two from the album make 7. The link and the
        // missing file are not part of the total.
        EXPECT_EQ(total, 7u);
    });
    const TevBackupReport report = copier.run();

    EXPECT_TRUE(report.error.empty()) << report.error;
    EXPECT_TRUE(report.failed.empty());
    EXPECT_FALSE(report.destinationFull);
    EXPECT_EQ(report.copied.size(), 7u);
    // The handler has to be called once for each file, in rising order, with no call for a skipped
    // one.
    EXPECT_EQ(steps, (std::vector<std::size_t>{1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(copier.doneBytes(), copier.totalBytes());
    // Skipped with reasons: the link and the album's missing file.
    std::map<std::string, std::string> skipped;
    for (const auto& s : report.skipped)
        skipped[fs::path(s.source).filename().string()] = s.reason;
    EXPECT_EQ(skipped.size(), 2u);
    EXPECT_EQ(skipped["link.JPG"], "IDGM_BACKUP_REASON_NOT_REGULAR");
    EXPECT_EQ(skipped["gone.jpg"], "IDGM_BACKUP_REASON_FILE_MISSING");

    // The folders come over whole, byte for byte.
    auto trip = contents(src.path / "Trip");
    // contents() reads through the link, but the copier skips it, so it has to leave the expected
    // set.
    trip.erase("link.JPG");
    EXPECT_EQ(contents(dst.path / "Trip"), trip);
    EXPECT_TRUE(fs::is_directory(dst.path / "Trip/empty"));
    EXPECT_EQ(contents(dst.path / "Home"), contents(src.path / "Home"));
    // The album: one folder under a safe name, the second file of the same name renamed.
    EXPECT_FALSE(fs::exists(dst.path / "Summer"));
    const auto summer = contents(dst.path / "Summer_2024");
    EXPECT_EQ(summer.size(), 2u);
    EXPECT_EQ(summer.at("IMG_0001.JPG"), read(src.path / "Trip/IMG_0001.JPG"));
    // The number goes before the extension. The file listed first in the album keeps its plain
    // name.
    EXPECT_EQ(summer.at("IMG_0001_1.JPG"), read(src.path / "other/x/IMG_0001.JPG"));
    // Times and permissions follow the originals.
    EXPECT_EQ(fs::last_write_time(dst.path / "Trip/IMG_0001.JPG"), fs::last_write_time(lastModified));
    for (const auto& c : report.copied)
        EXPECT_EQ(read(c.target), read(c.source)) << c.target;
    EXPECT_FALSE(hasTemporaryFiles(dst.path));
}

TEST(TevBackupCopier, NeverReplacesWhatIsThere)
{
    Folder src, dst;
    write(src.path / "Trip/a.jpg", randomBytes(100, 1));
    // Trip and Trip_1 are both taken, so the copier has to go on counting to Trip_2. Merging into
    // either of them would mix two backups.
    write(dst.path / "Trip/a.jpg", "an older backup");
    write(dst.path / "Trip_1/keep.txt", "someone else's");
    TevBackupCopier first(dst.path.string(), {(src.path / "Trip").string()}, {});
    const auto r1 = first.run();
    // An ASSERT, because copied[0] is read below.
    ASSERT_EQ(r1.copied.size(), 1u);
    EXPECT_EQ(read(dst.path / "Trip/a.jpg"), "an older backup");
    EXPECT_EQ(read(dst.path / "Trip_1/keep.txt"), "someone else's");
    EXPECT_EQ(r1.copied[0].target, (dst.path / "Trip_2/a.jpg").string());
    EXPECT_EQ(read(dst.path / "Trip_2/a.jpg"), read(src.path / "Trip/a.jpg"));
}

TEST(TevBackupCopier, LeavesTheDestinationOutOfATickedFolderAroundIt)
{
    Folder src;
    write(src.path / "Pictures/a.jpg", randomBytes(64, 9));
    fs::create_directories(src.path / "Pictures/Backups");
    // The destination lies inside the ticked folder. A copier that walked into it would find its
    // own output and copy it again, level below level.
    TevBackupCopier copier((src.path / "Pictures/Backups").string(), {(src.path / "Pictures").string()}, {});
    const auto r = copier.run();
    ASSERT_EQ(r.copied.size(), 1u);
    EXPECT_EQ(read(src.path / "Pictures/Backups/Pictures/a.jpg"), read(src.path / "Pictures/a.jpg"));
    ASSERT_EQ(r.skipped.size(), 1u);
    EXPECT_EQ(r.skipped[0].reason, "IDGM_BACKUP_REASON_DESTINATION");
    // The skipped folder is not created in the copy either, not even empty.
    EXPECT_FALSE(fs::exists(src.path / "Pictures/Backups/Pictures/Backups"));
}

TEST(TevBackupCopier, RefusesAMissingDestination)
{
    Folder src, dst;
    write(src.path / "A/a.jpg", "x");
    TevBackupCopier missing((dst.path / "nowhere").string(), {(src.path / "A").string()}, {});
    const auto r = missing.run();
    EXPECT_EQ(r.error, "IDGM_BACKUP_NO_SUCH_DESTINATION");
    EXPECT_TRUE(r.copied.empty());
    // The refused run must not create the missing folder on its own, as a mistyped path would
    // otherwise turn into a new folder.
    EXPECT_FALSE(fs::exists(dst.path / "nowhere"));
}

TEST(TevBackupCopier, RefusesAReadOnlyDestination)
{
    // The permission bits do not stop root, so the refusal cannot be provoked there.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root writes into read-only folders";
    Folder src, dst;
    write(src.path / "A/a.jpg", "x");
    // Without an option this call replaces the whole mode: read and search stay for the owner,
    // writing goes. The destructor of Folder puts it back.
    fs::permissions(dst.path, fs::perms::owner_read | fs::perms::owner_exec);
    TevBackupCopier readOnly(dst.path.string(), {(src.path / "A").string()}, {});
    const auto r = readOnly.run();
    EXPECT_EQ(r.error, "IDGM_BACKUP_DESTINATION_READ_ONLY");
    EXPECT_TRUE(r.copied.empty());
}

// A file that opens but cannot be read (the kernel's view of this process's memory
// answers an I/O error at offset 0, for root too).
TEST(TevBackupCopier, AnUnreadableFileFailsWithItsReasonAndTheRestGoesOn)
{
    Folder src, dst;
    write(src.path / "1.jpg", randomBytes(10, 1));
    write(src.path / "3.jpg", randomBytes(10, 3));
    // The unreadable entry stands between two good ones, so the third file shows that the run
    // continued after the failure.
    TevBackupAlbum album{"Mixed", {(src.path / "1.jpg").string(), "/proc/self/mem", (src.path / "3.jpg").string()}};
    TevBackupCopier copier(dst.path.string(), {}, {album});
    const auto r = copier.run();
    EXPECT_EQ(r.copied.size(), 2u);
    ASSERT_EQ(r.failed.size(), 1u);
    EXPECT_EQ(r.failed[0].source, "/proc/self/mem");
    // The reason key is followed by the system's own text for the error.
    EXPECT_EQ(r.failed[0].reason, "IDGM_BACKUP_REASON_CANNOT_READ: Input/output error");
    EXPECT_FALSE(r.destinationFull);
    EXPECT_EQ(contents(dst.path / "Mixed").size(), 2u);
    EXPECT_EQ(read(dst.path / "Mixed/3.jpg"), read(src.path / "3.jpg"));
    // The target must not stay behind as an empty file under its final name.
    EXPECT_FALSE(fs::exists(dst.path / "Mixed/mem"));
    EXPECT_FALSE(hasTemporaryFiles(dst.path));
}

TEST(TevBackupCopier, PipesAndLinksAreSkippedNotFollowed)
{
    Folder src, dst;
    write(src.path / "A/photo.jpg", randomBytes(50, 7));
    // Opening a pipe for reading waits until something opens it for writing, and nothing here
    // does. A copier that opened it would hang the test.
    ASSERT_EQ(::mkfifo((src.path / "A/pipe").c_str(), 0600), 0);
    // Following this link would pull the whole file system into the backup.
    fs::create_directory_symlink("/", src.path / "A/everything");
    TevBackupAlbum album{"Odd", {(src.path / "A/pipe").string(), (src.path / "A").string()}};
    TevBackupCopier copier(dst.path.string(), {(src.path / "A").string()}, {album});
    const auto r = copier.run();
    ASSERT_EQ(r.copied.size(), 1u);
    std::set<std::string> skipped;
    for (const auto& k : r.skipped) {
        EXPECT_EQ(k.reason, "IDGM_BACKUP_REASON_NOT_REGULAR") << k.source;
        skipped.insert(fs::path(k.source).filename().string());
    }
    EXPECT_EQ(skipped, (std::set<std::string>{"pipe", "everything", "A"}));
    // The walk through A reports the pipe and the link, the album reports the pipe again and the
    // folder A, which is no file: 2 + 2 = 4. The set above holds three names because it merges the
    // pipes.
    EXPECT_EQ(r.skipped.size(), 4u); // the pipe twice
    EXPECT_EQ(contents(dst.path / "A").size(), 1u);
    EXPECT_FALSE(fs::exists(dst.path / "A/everything"));
}

TEST(TevBackupCopier, AlbumNamesBecomeOneSafeFolderName)
{
    const struct {
        const char* name;
        // Slashes and leading dots become underscores, later dots stay: "../../etc" turns into
        // ".._.._etc" and then "___.._etc". So no name can climb out of the destination or make a
        // hidden folder.
        const char* folder;
    } cases[] = {{"Summer", "Summer"}, {"a/b", "a_b"}, {"..", "__"}, {"../../etc", "___.._etc"}, {"", "no name"}, {".x", "_x"}};
    for (const auto& c : cases)
        EXPECT_EQ(TevBackupCopier::folderNameForAlbum(c.name), c.folder) << c.name;
    // A long name is cut to 200 bytes at the end of a character, never inside one.
    for (const std::string& prefix : {std::string(), std::string("x")}) {
        // The one-byte prefix shifts the character boundaries. Without it 66 characters fit, 198
        // bytes; with it 1 + 66 * 3 = 199. A plain cut at 200 would split a character in both
        // cases.
        std::string album = prefix;
        while (album.size() < 240)
            album += "\xE5\x86\x99"; // 写, three bytes
        const std::string folder = TevBackupCopier::folderNameForAlbum(album);
        EXPECT_LE(folder.size(), 200u);
        // At most three bytes may be lost to the boundary, so a cut that drops more than the split
        // character fails here.
        EXPECT_GT(folder.size(), 196u);
        EXPECT_TRUE(pf::utf8::isValid(folder)) << folder.size() << " bytes";
        EXPECT_EQ(album.compare(0, folder.size(), folder), 0);
    }
}

// A destination that takes at most 64 KiB a file, as a nearly full disk does.
TEST(TevBackupCopierChild, CopiesUnderAFileSizeLimit)
{
    // The parent test passes these paths in the environment; without all three the test fails at
    // once.
    const char* src = std::getenv("TEVBACKUP_SRC");
    const char* dst = std::getenv("TEVBACKUP_DST");
    const char* out = std::getenv("TEVBACKUP_REPORT");
    ASSERT_TRUE(src && dst && out);
    // Write the report file before the limit applies.
    std::ofstream report(out);
    ::signal(SIGXFSZ, SIG_IGN);
    // With the signal ignored, a write beyond 65536 bytes returns an error instead of ending the
    // process. The hard limit is lowered too and an ordinary process cannot raise it again, which
    // is why this runs in a child.
    struct rlimit lim{64 * 1024, 64 * 1024};
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &lim), 0);
    TevBackupCopier copier(dst, {std::string(src) + "/A"}, {});
    const auto r = copier.run();
    report << "copied " << r.copied.size() << "\nfailed " << r.failed.size() << "\nfull " << r.destinationFull
           << "\nnotcopied " << r.notCopied << "\n";
    for (const auto& f : r.failed)
        report << "reason " << fs::path(f.source).filename().string() << " " << f.reason << "\n";
}

TEST(TevBackupCopier, AFullDestinationEndsTheRunAndLosesNothing)
{
    Folder src, dst;
    write(src.path / "A/1.jpg", randomBytes(10000, 1));
    // The first two files, 10000 and 20000 bytes, stay below the limit of 65536.
    write(src.path / "A/2.jpg", randomBytes(20000, 2));
    write(src.path / "A/3.jpg", randomBytes(300000, 3)); // larger than the limit
    write(src.path / "A/4.jpg", randomBytes(100, 4));
    write(src.path / "A/5.jpg", randomBytes(100, 5));
    // The folder name A is taken in the destination, so this run goes to A_1.
    write(dst.path / "A/1.jpg", "an older backup");
    // The report lies beside A, not in it, so it is not backed up itself.
    const std::string reportPath = (src.path / "report.txt").string();
    ASSERT_EQ(runTestChild("TevBackupCopierChild.CopiesUnderAFileSizeLimit",
                           {{"TEVBACKUP_SRC", src.path.string()}, {"TEVBACKUP_DST", dst.path.string()},
                            {"TEVBACKUP_REPORT", reportPath}}),
              0);
    // Of five files two are copied and 3.jpg fails. The last two count as not copied although
    // their 100 bytes would fit, because the run ends at the first file the destination cannot
    // take.
    EXPECT_EQ(read(reportPath), "copied 2\nfailed 1\nfull 1\nnotcopied 2\nreason 3.jpg IDGM_BACKUP_REASON_FULL\n");
    EXPECT_EQ(read(dst.path / "A/1.jpg"), "an older backup");
    EXPECT_EQ(read(dst.path / "A_1/1.jpg"), read(src.path / "A/1.jpg"));
    EXPECT_EQ(read(dst.path / "A_1/2.jpg"), read(src.path / "A/2.jpg"));
    EXPECT_FALSE(fs::exists(dst.path / "A_1/3.jpg"));
    EXPECT_FALSE(fs::exists(dst.path / "A_1/4.jpg"));
    EXPECT_FALSE(hasTemporaryFiles(dst.path));
    // The originals are untouched.
    EXPECT_EQ(read(src.path / "A/3.jpg"), randomBytes(300000, 3));
}
