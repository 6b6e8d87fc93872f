// Moves and copies into a folder on real files with a catalogue on disk: records,
// colour marks and sound memos follow moves to the names they really got, names taken
// are never replaced, a move to another file system removes its source only after
// the copy read back equal, and an all-or-none move leaves every source when one fails.
#include "app/fileops/TevFileTransfer.h"

#include "FileOpsTestSupport.h"

#include "platform/FileManager_p.h"
#include "platform/RunLoop.h"
#include "platform/testing/TestHelpers.h"
#include "sdk/catalogue/TevDatabase.h"
#include "sdk/catalogue/ZRDBColorMark.h"
#include "sdk/catalogue/ZRDBVirtualFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

std::string bytesOf(const std::string& path) { return pf::testing::readFileBytes(path); }

// Replaces the whole content of an existing file. The stream is a temporary that closes at the end
// of the statement, so the text is on disk before the next line runs.
void writeText(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// A folder on another file system than the temporary folder, when the machine has one.
std::string otherFileSystemFolder(const std::string& here) {
    // Two paths are on different file systems when their device numbers differ. An empty result
    // means there is no usable second one: /dev/shm is missing, not writable, or on the same
    // device as the given folder. The tests that need it then skip themselves.
    struct stat shm {}, st {};
    if (::stat("/dev/shm", &shm) != 0 || ::stat(here.c_str(), &st) != 0 || shm.st_dev == st.st_dev ||
        ::access("/dev/shm", W_OK) != 0)
        return {};
    char pattern[] = "/dev/shm/tevfileops-XXXXXX";
    return ::mkdtemp(pattern) ? std::string(pattern) : std::string();
}

// Adds a source and a destination folder below the test's own folder, and on request a third one
// on another file system.
class FileTransfer : public fileopstest::CatalogueFixture {
protected:
    void SetUp() override {
        // The base class goes first, because src_ and dst_ are built from its dir_.
        fileopstest::CatalogueFixture::SetUp();
        src_ = dir_ + "/src";
        dst_ = dir_ + "/dst";
        fs::create_directories(src_);
        fs::create_directories(dst_);
    }
    void TearDown() override {
        // The hooks set by the tests hold references to their local variables. A test that stops
        // early at an ASSERT does not reach its own reset, so the hook is cleared here as well.
        pf::setBeforeCopyIsNamedHookForTesting(nullptr);
        // This folder lies outside dir_, so removing dir_ would leave it behind.
        if (!other_.empty()) fs::remove_all(other_);
        fileopstest::CatalogueFixture::TearDown();
    }
    // Different shades give pictures with different bytes, which lets the tests tell whose content
    // arrived. It uses EXPECT because ASSERT returns without a value and cannot stand in a
    // function that returns a path.
    std::string picture(const std::string& folder, const std::string& name, int shade) {
        const std::string p = folder + "/" + name;
        EXPECT_TRUE(fileopstest::writePicture(p, 32, 24, shade));
        return p;
    }
    // Made at the first call and remembered, so that TearDown removes it and tests which don't
    // need it leave /dev/shm alone.
    std::string otherFolder() {
        if (other_.empty()) other_ = otherFileSystemFolder(dir_);
        return other_;
    }

    std::string src_, dst_, other_;
};

// Finds the row by the source path, not by the new one. The reference points into the report, so
// the report has to outlive it.
const TevFileReportRow& rowOf(const TevFileReport& r, const std::string& path) {
    for (const auto& row : r.rows)
        if (row.path == path) return row;
    // Static, so that the returned reference stays valid. Its outcome and reason match no expected
    // row, and a missing row shows up as a plain test failure instead of a crash.
    static const TevFileReportRow none{"(no row)", TevFileOutcome::Failed, "no row", {}, false};
    return none;
}

} // namespace

TEST_F(FileTransfer, MovesTakeRecordMarkAndMemoToTheNameTheyGotAndNeverReplace) {
    const std::string a = picture(src_, "IMG_1.JPG", 1), b = picture(src_, "b.jpg", 2);
    writeText(src_ + "/IMG_1.wav", "memo");
    const std::uint64_t idA = catalogue(a), idB = catalogue(b);
    ASSERT_TRUE(ZRDBColorMark::mark_which({a}, 2));
    // Both the plain name and the first numbered one are taken. Numbering starts at 2 with a
    // space, so the name goes from "IMG_1.JPG" over "IMG_1 2.JPG" to "IMG_1 3.JPG", the first free
    // one.
    writeText(dst_ + "/IMG_1.JPG", "someone else's");
    writeText(dst_ + "/IMG_1 2.JPG", "and another");
    // Kept in memory because the sources are gone once the move is done.
    const std::string aBytes = bytesOf(a), bBytes = bytesOf(b);

    TevFileTransferOptions options;
    options.move = true;
    options.names = {.separator = " ", .firstNumber = 2};
    options.soundMemoFollows = true;
    std::vector<std::string> told;
    options.beforeEach = [&](const std::string& p) { told.push_back(p); };
    const std::string missing = src_ + "/gone.jpg";
    const auto report = TevFileTransfer::transferPaths({a, missing, b}, dst_, options);

    // The callback is told of the missing file too, and in the order the paths were given.
    EXPECT_EQ(told, (std::vector<std::string>{a, missing, b}));
    ASSERT_EQ(report.rows.size(), 3u);
    EXPECT_EQ(rowOf(report, a).outcome, TevFileOutcome::Done);
    EXPECT_EQ(rowOf(report, a).newPath, dst_ + "/IMG_1 3.JPG");
    EXPECT_EQ(rowOf(report, missing).outcome, TevFileOutcome::Skipped);
    // A source that is gone is a skipped row with its own reason, not a failure, which is why
    // anyFailed stays false below.
    EXPECT_EQ(rowOf(report, missing).reason, "IDGM_KV2_LINKED_FILE_MISSING");
    EXPECT_EQ(rowOf(report, b).newPath, dst_ + "/b.jpg");
    EXPECT_FALSE(report.anyFailed());
    // The files moved whole; what was there stays as it was.
    EXPECT_EQ(bytesOf(dst_ + "/IMG_1 3.JPG"), aBytes);
    EXPECT_EQ(bytesOf(dst_ + "/b.jpg"), bBytes);
    EXPECT_FALSE(fs::exists(a));
    EXPECT_EQ(bytesOf(dst_ + "/IMG_1.JPG"), "someone else's");
    EXPECT_EQ(bytesOf(dst_ + "/IMG_1 2.JPG"), "and another");
    // Record, mark and memo took the new name.
    EXPECT_EQ(TevDatabase::fileIDOfFile(dst_ + "/IMG_1 3.JPG"), idA);
    EXPECT_EQ(TevDatabase::fileIDOfFile(dst_ + "/b.jpg"), idB);
    // An id of 0 means that the catalogue has no record for the path, so the old name is really
    // free of it.
    EXPECT_EQ(TevDatabase::fileIDOfFile(a), 0u);
    EXPECT_EQ(ZRDBColorMark::markNumForPath(dst_ + "/IMG_1 3.JPG"), 2);
    EXPECT_EQ(ZRDBColorMark::markNumForPath(a), 0);
    // The memo takes the number its picture got, "IMG_1 3", so the two still belong together by
    // name.
    EXPECT_EQ(bytesOf(dst_ + "/IMG_1 3.wav"), "memo");
    EXPECT_FALSE(fs::exists(src_ + "/IMG_1.wav"));
}

TEST_F(FileTransfer, CopiesTakeTheEditedVersionCarryNoRecordAndSkipTheirOwnFolderWhenAsked) {
    const std::string a = picture(src_, "a.jpg", 1), edited = picture(dir_, "edited-a.jpg", 9);
    const std::string inDst = picture(dst_, "here.jpg", 3);
    // The memo's extension is in capitals here; it has to be found all the same and keep its
    // spelling in the copy.
    writeText(src_ + "/a.WAV", "memo");
    const std::uint64_t id = catalogue(a);
    ASSERT_TRUE(ZRDBColorMark::mark_which({a}, 1));
    TevFileTransferOptions options;
    options.soundMemoFollows = true;
    options.skipFilesOfTheFolder = true;
    // The first path of an item is the original and gives the name, the second is the edited
    // version and gives the bytes. An empty second path means the file itself.
    const auto report = TevFileTransfer::transfer({{a, edited}, {inDst, {}}}, dst_, options);
    ASSERT_EQ(report.rows.size(), 2u);
    // Named after a.jpg, not after edited-a.jpg.
    EXPECT_EQ(rowOf(report, a).newPath, dst_ + "/a.jpg");
    EXPECT_EQ(rowOf(report, inDst).outcome, TevFileOutcome::Skipped);
    EXPECT_EQ(rowOf(report, inDst).reason, "IDGM_FILE_ALREADY_IN_FOLDER");
    EXPECT_EQ(bytesOf(dst_ + "/a.jpg"), bytesOf(edited));
    EXPECT_EQ(bytesOf(dst_ + "/a.WAV"), "memo");
    // The original keeps its record, mark and memo; the copy is a new file.
    EXPECT_TRUE(fs::exists(a));
    EXPECT_TRUE(fs::exists(src_ + "/a.WAV"));
    EXPECT_EQ(TevDatabase::fileIDOfFile(a), id);
    EXPECT_EQ(TevDatabase::fileIDOfFile(dst_ + "/a.jpg"), 0u);
    EXPECT_EQ(ZRDBColorMark::markNumForPath(a), 1);
    EXPECT_EQ(ZRDBColorMark::markNumForPath(dst_ + "/a.jpg"), 0);
}

TEST_F(FileTransfer, PastedCopiesDropADuplicatedExtensionAndNumberFromOne) {
    // These names are taken beforehand with the content "old", so any replaced file is found at
    // the end.
    for (auto n : {"IMG_1.JPG", "IMG_1_1.JPG", "README", "x.jpg"}) writeText(dst_ + "/" + n, "old");
    TevFileTransferOptions paste;
    paste.names.attempts = 100000;
    paste.dropDuplicatedExtension = true;
    struct Row {
        const char* source;
        const char* name;
    };
    // IMG_1.JPG and IMG_1_1.JPG are taken, so the next is IMG_1_2.JPG. README has no extension and
    // gets its number at the end. a.jpg.jpg loses one extension and a.jpg is free. x.jpg.jpg
    // becomes x.jpg first, finds that taken, and ends as x_1.jpg.
    const Row rows[] = {{"IMG_1.JPG", "IMG_1_2.JPG"}, {"README", "README_1"}, {"a.jpg.jpg", "a.jpg"}, {"x.jpg.jpg", "x_1.jpg"}};
    std::vector<std::string> sources;
    for (const auto& r : rows) {
        // Each source holds its own name as text, so a copy that landed under another file's name
        // is noticed.
        writeText(src_ + "/" + r.source, std::string("new ") + r.source);
        sources.push_back(src_ + "/" + r.source);
    }
    const auto report = TevFileTransfer::transferPaths(sources, dst_, paste);
    // The loop pairs rows and sources by index, so the counts must agree before it starts.
    ASSERT_EQ(report.rows.size(), std::size(rows));
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        EXPECT_EQ(report.rows[i].newPath, dst_ + "/" + rows[i].name) << rows[i].source;
        EXPECT_EQ(bytesOf(dst_ + "/" + rows[i].name), std::string("new ") + rows[i].source);
    }
    for (auto n : {"IMG_1.JPG", "IMG_1_1.JPG", "README", "x.jpg"}) EXPECT_EQ(bytesOf(dst_ + "/" + n), "old") << n;
}

TEST_F(FileTransfer, AMoveToAnotherFileSystemRemovesTheSourceOnlyAfterAnEqualCopy) {
    const std::string other = otherFolder();
    if (other.empty()) GTEST_SKIP() << "no second file system";
    const std::string a = picture(other, "a.jpg", 1), b = picture(other, "b.jpg", 2);
    const std::uint64_t idA = catalogue(a), idB = catalogue(b);
    const std::string aBytes = bytesOf(a), bBytes = bytesOf(b);
    // While b is copied, another program writes to it: its copy no longer matches.
    pf::setBeforeCopyIsNamedHookForTesting([&](const std::string& destination) {
        if (destination == dst_ + "/b.jpg") writeText(b, bBytes + "changed");
    });
    TevFileTransferOptions options;
    options.move = true;
    const auto report = TevFileTransfer::transferPaths({a, b}, dst_, options);
    // The hook refers to b and bBytes of this test and must not outlive them.
    pf::setBeforeCopyIsNamedHookForTesting(nullptr);

    EXPECT_EQ(rowOf(report, a).outcome, TevFileOutcome::Done);
    // Although the bytes were copied, the row counts as a real move, since the source was removed
    // afterwards.
    EXPECT_FALSE(rowOf(report, a).copiedInstead);
    EXPECT_EQ(bytesOf(dst_ + "/a.jpg"), aBytes);
    EXPECT_FALSE(fs::exists(a));
    EXPECT_EQ(TevDatabase::fileIDOfFile(dst_ + "/a.jpg"), idA);
    // The unequal copy went again; the source stays with its record.
    EXPECT_EQ(rowOf(report, b).outcome, TevFileOutcome::Failed);
    EXPECT_EQ(rowOf(report, b).reason, "IDGM_FAILED_TO_MOVE_FILE");
    EXPECT_FALSE(fs::exists(dst_ + "/b.jpg"));
    // The source keeps what the other program wrote. Had it been removed after the copy, that
    // change would have been lost.
    EXPECT_EQ(bytesOf(b), bBytes + "changed");
    EXPECT_EQ(TevDatabase::fileIDOfFile(b), idB);
}

TEST_F(FileTransfer, AnAllOrNoneMoveLeavesEverySourceWhenOneCopyFails) {
    const std::string a = picture(src_, "a.jpg", 1), b = picture(src_, "b.jpg", 2);
    const std::string fifo = src_ + "/pipe";
    // A named pipe has a path like a file but no content that could be copied, so it fails in the
    // middle of the list, after a and before b.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    const std::uint64_t idA = catalogue(a);
    ASSERT_TRUE(ZRDBColorMark::mark_which({a}, 3));
    TevFileTransferOptions options;

    // A pipe cannot be copied: nothing moves, the copies made stay copies.
    const auto refused = TevFileTransfer::moveAllOrNone({a, fifo, b}, dst_, options);
    EXPECT_TRUE(refused.anyFailed());
    EXPECT_EQ(rowOf(refused, fifo).outcome, TevFileOutcome::Failed);
    // The copy of a had been made before the pipe failed. Its source was kept, so the row says
    // that it was copied instead of moved.
    EXPECT_TRUE(rowOf(refused, a).copiedInstead);
    EXPECT_TRUE(fs::exists(a));
    EXPECT_TRUE(fs::exists(b));
    // The record and the mark stay with the source, since the copy in the destination did not
    // replace it.
    EXPECT_EQ(TevDatabase::fileIDOfFile(a), idA);
    EXPECT_EQ(ZRDBColorMark::markNumForPath(a), 3);

    // Without it the files move, their record and mark with them, beside the copies made before.
    fs::remove(fifo);
    const auto moved = TevFileTransfer::moveAllOrNone({a, b}, dst_, options);
    EXPECT_FALSE(moved.anyFailed());
    // The refused move left its copy as a.jpg in the destination. That name is taken now, so with
    // the default naming the file becomes a_1.jpg.
    EXPECT_EQ(rowOf(moved, a).newPath, dst_ + "/a_1.jpg");
    EXPECT_FALSE(rowOf(moved, a).copiedInstead);
    EXPECT_FALSE(fs::exists(a));
    EXPECT_FALSE(fs::exists(b));
    EXPECT_EQ(TevDatabase::fileIDOfFile(dst_ + "/a_1.jpg"), idA);
    EXPECT_EQ(ZRDBColorMark::markNumForPath(dst_ + "/a_1.jpg"), 3);
    EXPECT_EQ(ZRDBColorMark::markNumForPath(a), 0);
}

TEST_F(FileTransfer, AFolderMovesWithTheRecordsMarksAndVirtualFoldersBelowItButNeverIntoItself) {
    fs::create_directories(src_ + "/trip/day1");
    const std::string p = picture(src_ + "/trip/day1", "p.jpg", 4);
    const std::uint64_t id = catalogue(p);
    ASSERT_TRUE(ZRDBColorMark::mark_which({p}, 1));
    // A virtual folder keeps paths of files, so it has to learn the new path when a folder above
    // the file moves.
    ZRDBVirtualFolder::favorite()->addPath(p);

    struct Refusal {
        std::string to;
        int code;
    };
    // An empty folder is the hard case: the system's rename would replace an empty directory
    // without complaint, so the refusal has to be made on purpose.
    fs::create_directories(dst_ + "/taken");
    // The first two targets lie inside the folder that is to move, directly and one level deeper,
    // and give EINVAL. The third exists already and gives EEXIST.
    const Refusal refusals[] = {{src_ + "/trip/day1/trip", EINVAL}, {src_ + "/trip/trip", EINVAL}, {dst_ + "/taken", EEXIST}};
    for (const auto& r : refusals) {
        // Starts as true, so that a refusal which forgets to set it is noticed. The successful
        // move below starts from false for the same reason.
        bool landed = true;
        auto refused = TevFileTransfer::moveFolder(src_ + "/trip", r.to, &landed);
        ASSERT_FALSE(refused) << r.to;
        EXPECT_EQ(refused.error().code, r.code) << r.to;
        EXPECT_FALSE(landed);
        EXPECT_TRUE(fs::exists(p));
    }
    EXPECT_TRUE(fs::is_empty(dst_ + "/taken"));

    bool landed = false;
    ASSERT_TRUE(TevFileTransfer::moveFolder(src_ + "/trip", dst_ + "/trip", &landed));
    EXPECT_TRUE(landed);
    const std::string moved = dst_ + "/trip/day1/p.jpg";
    EXPECT_FALSE(fs::exists(src_ + "/trip"));
    // The file was not named in the call; its record is found under the new path because
    // everything below the folder was carried along.
    EXPECT_EQ(TevDatabase::fileIDOfFile(moved), id);
    EXPECT_EQ(ZRDBColorMark::markNumForPath(moved), 1);
    EXPECT_TRUE(ZRDBVirtualFolder::favorite()->containsPath(moved));
    EXPECT_FALSE(ZRDBVirtualFolder::favorite()->containsPath(p));
}

TEST_F(FileTransfer, AFolderOnAnotherFileSystemGoesOnlyAfterItsWholeCopyReadBackEqual) {
    const std::string other = otherFolder();
    if (other.empty()) GTEST_SKIP() << "no second file system";
    fs::create_directories(other + "/album/sub");
    const std::string a = picture(other + "/album", "a.jpg", 1), b = picture(other + "/album/sub", "b.jpg", 2);
    const std::uint64_t idA = catalogue(a), idB = catalogue(b);
    const std::string bBytes = bytesOf(b);
    // The first time, another program writes to b while the folder is copied.
    bool changed = false;
    pf::setBeforeCopyIsNamedHookForTesting([&](const std::string& destination) {
        // The flag lets the change happen once. Without it the second move would be disturbed in
        // the same way and fail too.
        if (!changed && destination == dst_ + "/album") {
            writeText(b, bBytes + "changed");
            changed = true;
        }
    });
    bool landed = true;
    auto refused = TevFileTransfer::moveFolder(other + "/album", dst_ + "/album", &landed);
    EXPECT_FALSE(refused);
    EXPECT_FALSE(landed);
    // The unequal copy must not stay under the final name, or the second attempt would find the
    // name taken.
    EXPECT_FALSE(fs::exists(dst_ + "/album"));
    EXPECT_EQ(TevDatabase::fileIDOfFile(a), idA);

    ASSERT_TRUE(TevFileTransfer::moveFolder(other + "/album", dst_ + "/album", &landed));
    pf::setBeforeCopyIsNamedHookForTesting(nullptr);
    EXPECT_TRUE(landed);
    EXPECT_FALSE(fs::exists(other + "/album"));
    // The second attempt copies the folder afresh: it carries the text written in between, not the
    // content from the start of the test.
    EXPECT_EQ(bytesOf(dst_ + "/album/sub/b.jpg"), bBytes + "changed");
    EXPECT_EQ(TevDatabase::fileIDOfFile(dst_ + "/album/a.jpg"), idA);
    EXPECT_EQ(TevDatabase::fileIDOfFile(dst_ + "/album/sub/b.jpg"), idB);
}
