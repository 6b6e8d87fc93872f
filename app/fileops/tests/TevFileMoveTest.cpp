// The browse window's moves into a chosen folder on real files with a catalogue on
// disk: names taken in the folder, RAW+JPEG pairs that stay together, folders that
// never go into themselves, and the space check on a small file system of its own
// (a 1 MB tmpfs in a private mount namespace, where the test runs itself again).
#include "app/fileops/TevFileMove.h"

#include "FileOpsTestSupport.h"

#include "platform/FileManager_p.h"
#include "platform/testing/TestHelpers.h"
#include "sdk/catalogue/TevDB4Store.h"
#include "sdk/catalogue/TevDatabase.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>

namespace fs = std::filesystem;

namespace {

constexpr const char* kTmpfsVariable = "TEVFILEMOVE_TMPFS";

void writeBytes(const std::string& path, std::size_t n, char c = 'x') {
    std::ofstream(path, std::ios::binary) << std::string(n, c);
}

class FileMove : public fileopstest::CatalogueFixture {
protected:
    void SetUp() override {
        fileopstest::CatalogueFixture::SetUp();
        dst_ = dir_ + "/dst";
        fs::create_directories(dst_);
    }
    std::string dst_;
};

enum class Tmpfs { Inside, RanInside, Unavailable };

// Runs this very test again inside a private mount namespace with a 1 MB tmpfs
// mounted on a folder of its own (and checks that run), or, when already inside,
// answers the folder.
Tmpfs tmpfsOrRunInside(std::string& small) {
    if (const char* inside = std::getenv(kTmpfsVariable)) {
        small = inside;
        return Tmpfs::Inside;
    }
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string filter = "--gtest_filter=" + std::string(info->test_suite_name()) + "." + info->name();
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    char pattern[] = "/tmp/tevfilemove-tmpfs-XXXXXX";
    if (!::mkdtemp(pattern)) return Tmpfs::Unavailable;
    const std::string mountPoint = pattern;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setenv(kTmpfsVariable, mountPoint.c_str(), 1);
        ::execlp("unshare", "unshare", "-rm", "sh", "-c",
                 "mount -t tmpfs -o size=1m tmpfs \"$0\" || exit 127; exec \"$1\" \"$2\"", mountPoint.c_str(),
                 self.c_str(), filter.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    fs::remove_all(mountPoint);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 127) return Tmpfs::Unavailable;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the run on the tmpfs failed";
    return Tmpfs::RanInside;
}

} // namespace

TEST_F(FileMove, TakenNamesGetTheNextFreeNumberAndTheRecordFollows) {
    struct Case {
        std::vector<std::string> taken;
        std::string arrives;
    } cases[] = {
        {{}, "a.jpg"},
        {{"a.jpg"}, "a_0.jpg"},
        {{"a.jpg", "a_0.jpg"}, "a_1.jpg"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arrives);
        fs::remove_all(dst_);
        fs::create_directories(dst_);
        for (const auto& t : c.taken) writeBytes(dst_ + "/" + t, 10, 't');
        const std::string a = picture("a.jpg", 3);
        const std::uint64_t id = catalogue(a);
        const std::string bytes = pf::testing::readFileBytes(a);
        const auto report = TevFileMove::moveFiles({{a, {}}}, dst_);
        ASSERT_EQ(report.rows.size(), 1u);
        EXPECT_EQ(report.rows[0].outcome, TevFileOutcome::Done);
        EXPECT_EQ(report.rows[0].newPath, dst_ + "/" + c.arrives);
        EXPECT_EQ(pf::testing::readFileBytes(dst_ + "/" + c.arrives), bytes);
        EXPECT_EQ(TevDatabase::fileIDOfFile(dst_ + "/" + c.arrives), id);
        EXPECT_FALSE(fs::exists(a));
        for (const auto& t : c.taken) EXPECT_EQ(pf::testing::readFileBytes(dst_ + "/" + t), std::string(10, 't'));
    }
}

// A pair goes partner first; when its main file cannot follow, the partner comes back.
TEST_F(FileMove, APairMovesTogetherOrNotAtAll) {
    const std::string raw = picture("p.nef", 1), jpg = picture("p.jpg", 2);
    const std::string lostRaw = path("q.nef"), lostPartner = picture("q.jpg", 4);
    const std::uint64_t rawID = catalogue(raw), jpgID = catalogue(jpg), partnerID = catalogue(lostPartner);
    const auto report = TevFileMove::moveFiles({{raw, jpg}, {lostRaw, lostPartner}}, dst_);
    ASSERT_EQ(report.rows.size(), 2u);
    EXPECT_EQ(report.rows[0].outcome, TevFileOutcome::Done);
    EXPECT_EQ(TevDatabase::fileIDOfFile(dst_ + "/p.nef"), rawID);
    EXPECT_EQ(TevDatabase::fileIDOfFile(dst_ + "/p.jpg"), jpgID);
    EXPECT_FALSE(fs::exists(raw) || fs::exists(jpg));
    EXPECT_EQ(report.rows[1].outcome, TevFileOutcome::Failed);
    EXPECT_EQ(report.rows[1].reason, "IDGM_KV2_LINKED_FILE_MISSING");
    EXPECT_TRUE(fs::exists(lostPartner));
    EXPECT_FALSE(fs::exists(dst_ + "/q.jpg"));
    EXPECT_EQ(TevDatabase::fileIDOfFile(lostPartner), partnerID);
}

// The records of a move are stored together, yet each file is checked on its own: a file
// whose record cannot follow (another record already names its new path) goes back,
// and the others are moved and stored by the time the move answers (read back by
// another process).
TEST_F(FileMove, ARecordThatCannotFollowBringsOnlyItsFileBack) {
    struct Case {
        const char* what;
        std::vector<std::string> names;
        std::string blocked; // a record already names dst/<blocked>
    } cases[] = {
        {"none blocked", {"a.jpg", "b.jpg", "c.jpg"}, ""},
        {"the first", {"a.jpg", "b.jpg", "c.jpg"}, "a.jpg"},
        {"the middle", {"a.jpg", "b.jpg", "c.jpg"}, "b.jpg"},
        {"the last", {"a.jpg", "b.jpg", "c.jpg"}, "c.jpg"},
    };
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string from = folder_ + "/r" + std::to_string(round), to = dst_ + "/r" + std::to_string(round);
        ++round;
        fs::create_directories(from);
        fs::create_directories(to);
        std::vector<TevFileMoveItem> items;
        std::vector<std::uint64_t> ids;
        for (std::size_t i = 0; i < c.names.size(); ++i) {
            const std::string p = from + "/" + c.names[i];
            writeBytes(p, 100 + i, char('a' + i));
            ids.push_back(catalogue(p));
            items.push_back({p, {}});
        }
        const std::uint64_t stale = c.blocked.empty() ? 0 : catalogue(to + "/" + c.blocked);
        const auto report = TevFileMove::moveFiles(items, to);
        ASSERT_EQ(report.rows.size(), c.names.size());
        std::string stored;
        for (std::size_t i = 0; i < c.names.size(); ++i) {
            const std::string was = from + "/" + c.names[i], now = to + "/" + c.names[i];
            if (c.names[i] == c.blocked) {
                EXPECT_EQ(report.rows[i].outcome, TevFileOutcome::Failed);
                EXPECT_EQ(pf::testing::readFileBytes(was), std::string(100 + i, char('a' + i)));
                EXPECT_FALSE(fs::exists(now));
                EXPECT_EQ(TevDatabase::fileIDOfFile(was), ids[i]);
                EXPECT_EQ(TevDatabase::fileIDOfFile(now), stale);
                stored += was + "\n";
            } else {
                EXPECT_EQ(report.rows[i].outcome, TevFileOutcome::Done);
                EXPECT_EQ(report.rows[i].newPath, now);
                EXPECT_FALSE(fs::exists(was));
                EXPECT_EQ(pf::testing::readFileBytes(now), std::string(100 + i, char('a' + i)));
                EXPECT_EQ(TevDatabase::fileIDOfFile(now), ids[i]);
                stored += now + "\n";
            }
        }
        const std::string db = dir_ + "/catalogue/" + TevDB4Store::kDatabaseFileName;
        EXPECT_EQ(pf::testing::commandOutput("sqlite3 '" + db + "' \"SELECT path FROM files WHERE file_id IN (" +
                                             std::to_string(ids[0]) + "," + std::to_string(ids[1]) + "," +
                                             std::to_string(ids[2]) + ") ORDER BY file_id\""),
                  stored.substr(0, stored.size() - 1));
    }
}

TEST_F(FileMove, AFolderNeverGoesIntoItselfNorWhereItIs) {
    const std::string src = folder_ + "/trip";
    fs::create_directories(src + "/day1");
    const std::string inside = src + "/day1/a.jpg";
    ASSERT_TRUE(fileopstest::writePicture(inside));
    const std::uint64_t id = catalogue(inside);
    for (const std::string& into : {src, src + "/day1", folder_}) {
        SCOPED_TRACE(into);
        auto moved = TevFileMove::moveFolderInto(src, into);
        ASSERT_FALSE(moved);
        EXPECT_EQ(moved.error().message, "IDGM_FAILED_TO_MOVE_FILE");
        EXPECT_TRUE(fs::exists(inside));
    }
    writeBytes(dst_ + "/trip", 3); // the name is taken: the folder gets the next one
    auto moved = TevFileMove::moveFolderInto(src, dst_);
    ASSERT_TRUE(moved) << moved.error().message;
    EXPECT_EQ(*moved, dst_ + "/trip_0");
    EXPECT_EQ(TevDatabase::fileIDOfFile(dst_ + "/trip_0/day1/a.jpg"), id);
    EXPECT_FALSE(fs::exists(src));
}

// On a 1 MB file system: a 2 MB folder and 2 MB of files are refused before anything
// moves, a move within it needs no room, and a copy that fills it part way leaves the
// source whole.
TEST_F(FileMove, TheSpaceCheckOnASmallFileSystem) {
    std::string small;
    const Tmpfs where = tmpfsOrRunInside(small);
    if (where == Tmpfs::Unavailable) GTEST_SKIP() << "no private mount namespace here";
    if (where == Tmpfs::RanInside) return;
    const std::string big = folder_ + "/big";
    fs::create_directories(big);
    writeBytes(big + "/one.bin", 1 << 20);
    writeBytes(big + "/two.bin", 1 << 20);
    auto refused = TevFileMove::moveFolderInto(big, small);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "IDGM_NOT_ENOUGH_DISKSPACE");
    EXPECT_TRUE(fs::exists(big + "/two.bin"));
    EXPECT_TRUE(fs::is_empty(small));
    const auto files = TevFileMove::moveFiles({{big + "/one.bin", big + "/two.bin"}}, small);
    ASSERT_EQ(files.rows.size(), 1u);
    EXPECT_EQ(files.rows[0].reason, "IDGM_NOT_ENOUGH_DISKSPACE");
    EXPECT_TRUE(fs::is_empty(small));

    // Within the small file system: 700 KB of its 1 MB move into a sub-folder.
    fs::create_directories(small + "/sub");
    writeBytes(small + "/kept.bin", 700 << 10);
    EXPECT_EQ(TevFileMove::bytesNeededInFolder({small + "/kept.bin"}, small + "/sub"), 0u);
    const auto within = TevFileMove::moveFiles({{small + "/kept.bin", {}}}, small + "/sub");
    ASSERT_EQ(within.rows.size(), 1u);
    EXPECT_EQ(within.rows[0].outcome, TevFileOutcome::Done);
    EXPECT_EQ(fs::file_size(small + "/sub/kept.bin"), std::uintmax_t(700 << 10));

    // 210 KB fit at the check; another writer takes the room while the first file is copied.
    const std::string first = path("first.bin"), late = path("late.bin");
    writeBytes(first, 10 << 10, 'f');
    writeBytes(late, 200 << 10, 'l');
    const std::uint64_t id = catalogue(late);
    pf::setBeforeCopyIsNamedHookForTesting([&](const std::string&) {
        if (!fs::exists(small + "/filler.bin")) writeBytes(small + "/filler.bin", 300 << 10);
    });
    const auto full = TevFileMove::moveFiles({{first, {}}, {late, {}}}, small);
    pf::setBeforeCopyIsNamedHookForTesting(nullptr);
    ASSERT_EQ(full.rows.size(), 2u);
    EXPECT_EQ(full.rows[0].outcome, TevFileOutcome::Done);
    EXPECT_EQ(full.rows[1].outcome, TevFileOutcome::Failed);
    EXPECT_EQ(full.rows[1].reason, "IDGM_NOT_ENOUGH_DISKSPACE");
    EXPECT_EQ(pf::testing::readFileBytes(late), std::string(200 << 10, 'l'));
    EXPECT_FALSE(fs::exists(small + "/late.bin"));
    // No part of the failed copy is left behind.
    std::set<std::string> left;
    for (const auto& e : fs::directory_iterator(small)) left.insert(e.path().filename().string());
    EXPECT_EQ(left, (std::set<std::string>{"filler.bin", "first.bin", "sub"}));
    EXPECT_EQ(TevDatabase::fileIDOfFile(late), id);
}
