// The import operation on a catalogue on disk with real files: copies that are
// verified before they get their names, no file replaced, date folders, records and
// the last-import folder, deleting the sources, and what a failure leaves.
#include "sdk/catalogue/TevKV3ImportOperation.h"

#include "sdk/catalogue/TevDatabase.h"
#include "sdk/catalogue/ZRDBVirtualFolder.h"
#include "sdk/catalogue/ZRNameElement.h"
#include "sdk/catalogue/tests/CatalogueTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <sys/stat.h>
#include <utime.h>

namespace fs = std::filesystem;
using catalogue_test::readFileBytes;
using catalogue_test::writeFileBytes;

namespace {

class TevKV3ImportOperationTest : public catalogue_test::CatalogueTest {
protected:
    void SetUp() override
    {
        CatalogueTest::SetUp();
        if (HasFatalFailure())
            return;
        card = dir + "/card/DCIM/100LUMIO";
        out = dir + "/Pictures";
        fs::create_directories(card);
    }
    // A "picture" of its own bytes, dated by its modification time (Unix seconds).
    std::string picture(const std::string& name, const std::string& bytes, double mtime = 0)
    {
        const std::string path = card + "/" + name;
        writeFileBytes(path, bytes);
        if (mtime > 0) {
            const utimbuf t{std::time_t(mtime), std::time_t(mtime)};
            ::utime(path.c_str(), &t);
        }
        return path;
    }
    std::shared_ptr<TevKV3ImportOperation> operationFor(const std::vector<std::string>& sources)
    {
        auto item = std::make_shared<TevKV3ImportItem>();
        item->setSrcFileArray(sources);
        auto op = std::make_shared<TevKV3ImportOperation>();
        op->setImportItemArray({item});
        op->setDstDirectory(out);
        op->setTag(2);
        return op;
    }
    // Files left under a temporary name anywhere below the folder.
    static std::vector<std::string> leftovers(const std::string& folder)
    {
        std::vector<std::string> found;
        std::error_code ec;
        for (auto it = fs::recursive_directory_iterator(folder, ec); it != fs::recursive_directory_iterator(); ++it)
            if (it->path().filename().string().find(".lumio-import-") != std::string::npos)
                found.push_back(it->path().string());
        return found;
    }
    std::string card, out;
};

TEST(TevKV3ImportNames, NamesBecomeOnePathComponent)
{
    const std::pair<const char*, const char*> cases[] = {
        {"IMG_0001.JPG", "IMG_0001.JPG"}, {"a/b.jpg", "a_b.jpg"}, {"..", "__"}, {".", "_"},
        {"../../etc/passwd", ".._.._etc_passwd"}, {"", ""}, {".hidden", ".hidden"},
    };
    for (const auto& [name, safe] : cases)
        EXPECT_EQ(TevKV3ImportOperation::safeFileName(name), safe) << name;
    EXPECT_EQ(TevKV3ImportOperation::safeFileName(std::string("a\0b", 3)), "a_b");
}

// Folder mode: every file copied byte for byte with its date, a taken name numbered,
// each recorded in the catalogue and the last-import folder; the sources stay.
TEST_F(TevKV3ImportOperationTest, CopiesVerifiedNumberedAndRecorded)
{
    const std::string a = picture("IMG_0001.JPG", std::string(3 << 20, 'a') + "end", 1715950000);
    const std::string b = picture("IMG_0002.JPG", "second picture");
    fs::create_directories(out);
    writeFileBytes(out + "/IMG_0001.JPG", "someone else's picture");
    auto last = ZRDBVirtualFolder::lastImport();
    ASSERT_TRUE(last);
    last->removeAllPaths();
    auto op = operationFor({a, b});
    op->setVirtualFolder(last);
    op->start();
    EXPECT_FALSE(op->firstError()) << op->firstError()->message;
    const std::vector<std::string> expected{out + "/IMG_0001_1.JPG", out + "/IMG_0002.JPG"};
    EXPECT_EQ(op->operationResult(), expected);
    EXPECT_EQ(op->curItemTotal(), 2u);
    EXPECT_EQ(op->curItemCount(), 2u);
    EXPECT_EQ(readFileBytes(out + "/IMG_0001.JPG"), "someone else's picture") << "a file there is never replaced";
    EXPECT_EQ(readFileBytes(expected[0]), readFileBytes(a));
    EXPECT_EQ(readFileBytes(expected[1]), "second picture");
    struct stat st {};
    ASSERT_EQ(::stat(expected[0].c_str(), &st), 0);
    EXPECT_EQ(st.st_mtime, 1715950000) << "the copy keeps the picture's date";
    for (const auto& path : expected) {
        EXPECT_NE(TevDatabase::fileIDOfFile(path), 0u) << path;
        EXPECT_TRUE(last->containsPath(path)) << path;
    }
    EXPECT_TRUE(fs::exists(a) && fs::exists(b)) << "without the delete setting the card keeps its files";
    EXPECT_TRUE(leftovers(out).empty());
    reopen();
    EXPECT_NE(TevDatabase::fileIDOfFile(expected[1]), 0u) << "the records were committed";
}

// Without sequence numbers a taken name leaves that file out with an error; the
// others are imported. A source that cannot be read leaves nothing behind.
TEST_F(TevKV3ImportOperationTest, ATakenNameOrAnUnreadableSourceLeavesOnlyThatFileOut)
{
    const std::string a = picture("IMG_0001.JPG", "new one");
    const std::string b = picture("IMG_0002.JPG", "fine");
    const std::string gone = card + "/IMG_0003.JPG";
    fs::create_directories(out);
    writeFileBytes(out + "/IMG_0001.JPG", "kept");
    auto op = operationFor({a, gone, b});
    op->setShowOverwriteMessage(true);
    op->setAutoDeleteSrcFile(true);
    op->start();
    ASSERT_TRUE(op->firstError());
    EXPECT_NE(op->firstError()->message.find("IMG_0001.JPG"), std::string::npos) << op->firstError()->message;
    EXPECT_EQ(op->operationResult(), (std::vector<std::string>{out + "/IMG_0002.JPG"}));
    EXPECT_EQ(readFileBytes(out + "/IMG_0001.JPG"), "kept");
    EXPECT_TRUE(fs::exists(a)) << "a file not imported stays on the card";
    EXPECT_FALSE(fs::exists(b)) << "an imported file leaves the card when asked";
    EXPECT_FALSE(fs::exists(out + "/IMG_0003.JPG"));
    EXPECT_TRUE(leftovers(out).empty());
    EXPECT_EQ(TevDatabase::fileIDOfFile(out + "/IMG_0001.JPG"), 0u);
}

// Date folders: the reader's shooting date, else the file's date, else the import's.
TEST_F(TevKV3ImportOperationTest, DateFoldersByShootingDateFileDateOrImportDate)
{
    const std::string shot = picture("SHOT.JPG", "1", 1700000000);
    const std::string dated = picture("DATED.JPG", "2", 1600000000);
    auto op = operationFor({shot, dated});
    op->setCreateDirByDate(true);
    // 2024-05-17 13:04:05 in wall-clock seconds, for one of the two.
    op->setShootingDateReader([&](const std::string& path) -> std::int64_t { return path == shot ? 1715951045 : 0; });
    op->start();
    EXPECT_FALSE(op->firstError());
    EXPECT_TRUE(fs::exists(out + "/20240517/SHOT.JPG"));
    std::tm tm{};
    const std::time_t t = 1600000000;
    ::localtime_r(&t, &tm);
    char day[16];
    std::strftime(day, sizeof day, "%Y%m%d", &tm);
    EXPECT_TRUE(fs::exists(out + "/" + day + "/DATED.JPG")) << day;

    const pf::Date now = pf::Date::now();
    const std::time_t n = std::time_t(now.unixSeconds());
    ::localtime_r(&n, &tm);
    std::strftime(day, sizeof day, "%Y%m%d", &tm);
    TevKV3ImportOperation undated;
    undated.setDstDirectory(out);
    undated.setCreateDirByDate(true);
    EXPECT_EQ(undated.destinationFolderForFile(card + "/missing.jpg", now), out + "/" + day);
}

// Many files, their copies made and checked ahead of the one being recorded: names,
// sequence numbers and records keep the files' order, and each source leaves the card
// once its copy is in place. A cancel part-way leaves whole, recorded copies only (no
// temporary one) and the files not reached on the card.
TEST_F(TevKV3ImportOperationTest, ManyFilesKeepTheirOrderAndACancelLeavesNoHalfImport)
{
    auto rule = std::make_shared<ZRCompositeNameElement>();
    auto prefix = std::make_shared<ZRNameElement>(ZRNameElement::kTypeString);
    prefix->setValue_forKey(pf::Value("TRIP_"), "string");
    rule->setElement_atIndex(prefix, 0);
    rule->setElement_atIndex(std::make_shared<ZRNameElement>(ZRNameElement::kTypeSequence), 1);
    for (std::size_t k = 2; k < ZRCompositeNameElement::kSlotCount; ++k)
        rule->setElement_atIndex(std::make_shared<ZRNameElement>(ZRNameElement::kTypeNone), k);
    auto bytesOf = [](int i) { return std::string(std::size_t(40000 + 997 * i), char('a' + i % 26)) + std::to_string(i); };
    auto sourcesFrom = [&](const std::string& stem, int n) {
        std::vector<std::string> sources;
        for (int i = 1; i <= n; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "%s_%04d.JPG", stem.c_str(), i);
            sources.push_back(picture(name, bytesOf(i)));
        }
        return sources;
    };

    const std::vector<std::string> sources = sourcesFrom("IMG", 60);
    auto op = operationFor(sources);
    op->setNamingRule(rule);
    op->setAutoDeleteSrcFile(true);
    op->start();
    ASSERT_FALSE(op->firstError()) << op->firstError()->message;
    std::vector<std::string> expected;
    for (int i = 1; i <= 60; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "/TRIP_%04d.JPG", i);
        expected.push_back(out + name);
    }
    ASSERT_EQ(op->operationResult(), expected);
    for (int i = 1; i <= 60; ++i) {
        const std::string& copy = expected[std::size_t(i - 1)];
        EXPECT_EQ(readFileBytes(copy), bytesOf(i)) << copy;
        EXPECT_NE(TevDatabase::fileIDOfFile(copy), 0u) << copy;
        EXPECT_FALSE(fs::exists(sources[std::size_t(i - 1)])) << "imported: it leaves the card";
    }
    EXPECT_TRUE(leftovers(out).empty());

    // Cancelled while the twentieth copy is being prepared.
    const std::vector<std::string> more = sourcesFrom("MORE", 60);
    auto cancelled = operationFor(more);
    cancelled->setDstDirectory(dir + "/cancelled");
    cancelled->setAutoDeleteSrcFile(true);
    cancelled->setAddIPTC(true);
    std::atomic<int> prepared{0};
    cancelled->setIPTCWriter([&](const std::string&, const pf::Dictionary&) -> pf::Status {
        if (++prepared == 20)
            cancelled->cancel();
        return {};
    });
    cancelled->start();
    EXPECT_FALSE(cancelled->firstError()) << "a cancel is no error";
    const auto done = cancelled->operationResult();
    EXPECT_LT(done.size(), more.size());
    EXPECT_TRUE(leftovers(dir + "/cancelled").empty()) << "no copy is left under a temporary name";
    std::size_t files = 0;
    for (const auto& e : fs::recursive_directory_iterator(dir + "/cancelled"))
        files += e.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, done.size()) << "every copy there is a recorded one";
    for (std::size_t i = 0; i < more.size(); ++i) {
        const std::string copy = dir + "/cancelled/" + fs::path(more[i]).filename().string();
        const bool imported = std::find(done.begin(), done.end(), copy) != done.end();
        EXPECT_EQ(imported, i < done.size()) << "the files before the cancel, in order: " << copy;
        EXPECT_EQ(fs::exists(more[i]), !imported) << more[i];
        if (imported) {
            EXPECT_EQ(readFileBytes(copy), bytesOf(int(i + 1))) << copy;
            EXPECT_NE(TevDatabase::fileIDOfFile(copy), 0u) << copy;
        }
    }
}

// A cancelled import copies nothing more; link import records files where they are.
TEST_F(TevKV3ImportOperationTest, CancelledAndLinkedImports)
{
    const std::string a = picture("A.JPG", "a");
    auto cancelled = operationFor({a});
    cancelled->cancel();
    cancelled->start();
    EXPECT_TRUE(cancelled->isFinished());
    EXPECT_TRUE(cancelled->operationResult().empty());
    EXPECT_FALSE(fs::exists(out + "/A.JPG"));

    auto linked = operationFor({a});
    linked->setLinkImport(true);
    linked->start();
    EXPECT_EQ(linked->operationResult(), (std::vector<std::string>{a}));
    EXPECT_NE(TevDatabase::fileIDOfFile(a), 0u);
    EXPECT_FALSE(fs::exists(out));
}

} // namespace
