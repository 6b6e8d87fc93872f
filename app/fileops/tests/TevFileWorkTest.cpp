// Renames, deletions and shooting dates without a dialog, on real files with a
// catalogue on disk: the rows of a deletion's report, records and marks following a
// rename, and dates written into the file and its record.
#include "app/fileops/TevFileWork.h"

#include "FileOpsTestSupport.h"

#include "platform/RunLoop.h"
#include "platform/testing/TestHelpers.h"
#include "sdk/catalogue/ITevDB4FileDBMgr.h"
#include "sdk/catalogue/TevDB4.h"
#include "sdk/catalogue/TevDatabase.h"
#include "sdk/catalogue/ZRDBColorMark.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

std::string bytesOf(const std::string& path) { return pf::testing::readFileBytes(path); }
// Quotes a path for the shell; it holds as long as the path has no single quote in it.
std::string q(const std::string& s) { return "'" + s + "'"; }

using FileWork = fileopstest::CatalogueFixture;

} // namespace

TEST_F(FileWork, ADeletionReportsEveryFileAndTheCatalogueForgetsThem) {
    const std::string a = picture("a.jpg", 1), b = picture("b.jpg", 2), c = picture("c.jpg", 3);
    const std::string gone = folder_ + "/gone.jpg";
    // gone.jpg gets a record although no such file was ever written, which is how a file removed
    // by another program looks to the catalogue.
    for (const auto& p : {a, b, c, gone}) catalogue(p);
    ASSERT_TRUE(ZRDBColorMark::mark_which({a, c}, 1));
    // Read before the deletion, to be compared with what arrives in the Trash.
    const std::string aBytes = bytesOf(a);

    // With true the files go to the Trash and their records go too. The missing file stands in the
    // middle, so the row after it shows that the work went on.
    const TevFileReport trashed = TevFileWork::deleteFiles({a, gone, b}, true);
    ASSERT_EQ(trashed.rows.size(), 3u);
    EXPECT_EQ(trashed.rows[0].outcome, TevFileOutcome::Done);
    EXPECT_EQ(trashed.rows[1].outcome, TevFileOutcome::Skipped);
    EXPECT_EQ(trashed.rows[1].reason, "IDGM_KV2_LINKED_FILE_MISSING");
    EXPECT_EQ(trashed.rows[2].outcome, TevFileOutcome::Done);
    EXPECT_FALSE(fs::exists(a));
    // The Trash used here lies below the test's own folder, with the deleted files under files/.
    // The bytes must be the same, so that the file can be brought back whole.
    EXPECT_EQ(bytesOf(dir_ + "/data/Trash/files/a.jpg"), aBytes);
    // The record of the missing file goes as well, even though its row says Skipped.
    for (const auto& p : {a, gone, b}) EXPECT_EQ(TevDatabase::fileIDOfFile(p), 0u) << p;
    EXPECT_EQ(ZRDBColorMark::markNumForPath(a), 0);

    // Out of the catalogue only: the file stays.
    const TevFileReport forgotten = TevFileWork::deleteFiles({c}, false);
    ASSERT_EQ(forgotten.rows.size(), 1u);
    EXPECT_EQ(forgotten.rows[0].outcome, TevFileOutcome::Done);
    EXPECT_TRUE(fs::exists(c));
    EXPECT_EQ(TevDatabase::fileIDOfFile(c), 0u);
    EXPECT_EQ(ZRDBColorMark::markNumForPath(c), 0);
}

TEST_F(FileWork, ARenameTakesTheRecordAndMarkAlongAndSeveralGoTogetherOrNotAtAll) {
    const std::string a = picture("a.jpg", 1), b = picture("b.jpg", 2);
    const std::uint64_t id = catalogue(a);
    ASSERT_TRUE(ZRDBColorMark::mark_which({a}, 3));
    // The new name belongs to another picture, so the rename is refused and a keeps its name for
    // the next step.
    EXPECT_EQ(TevFileWork::renameFile(a, "b.jpg").errorMessage(), "IDGM_ALREADY_EXIST");
    auto renamed = TevFileWork::renameFile(a, "trip.jpg");
    ASSERT_TRUE(renamed) << renamed.errorMessage();
    // The caller gives a bare file name and gets the full path back, in the folder the file was
    // in.
    EXPECT_EQ(*renamed, folder_ + "/trip.jpg");
    EXPECT_EQ(TevDatabase::fileIDOfFile(*renamed), id);
    EXPECT_EQ(ZRDBColorMark::markNumForPath(*renamed), 3);

    // A file of the set that is gone: none of them is renamed.
    const std::string bBytes = bytesOf(b), tripBytes = bytesOf(*renamed);
    // The first file could be renamed and the second is missing. A rename done one by one would
    // have made one.jpg before it found that out.
    auto clash = TevFileWork::renameFiles({*renamed, folder_ + "/missing.jpg"}, {"one.jpg", "two.jpg"});
    ASSERT_FALSE(clash);
    EXPECT_EQ(clash.errorMessage(), "IDGM_KV2_LINKED_FILE_MISSING");
    EXPECT_EQ(bytesOf(*renamed), tripBytes);
    EXPECT_FALSE(fs::exists(folder_ + "/one.jpg"));
    EXPECT_EQ(TevDatabase::fileIDOfFile(*renamed), id);
}

TEST_F(FileWork, AShootingDateGoesIntoThePictureAndItsRecordNotIntoOtherFiles) {
    const std::string p = picture("p.jpg", 1);
    catalogue(p);
    std::ofstream(folder_ + "/notes.txt") << "text";
    ZRExifDateTime when;
    // All six parts have different values, so two of them written in each other's place would show
    // in the text read back.
    when.year = 2019;
    when.month = 7;
    when.day = 8;
    when.hour = 9;
    when.minute = 10;
    when.second = 11;
    // A text file cannot hold a shooting date. It is refused with a reason, and its content is
    // compared afterwards to show that nothing was appended.
    EXPECT_EQ(TevFileWork::writeShootingDate(folder_ + "/notes.txt", when).errorMessage(), "IDGM_DATE_CANNOT_BE_WRITTEN");
    EXPECT_EQ(bytesOf(folder_ + "/notes.txt"), "text");
    ASSERT_TRUE(TevFileWork::writeShootingDate(p, when));
    // Read by exiftool, so the check doesn't depend on the program's own reader. The option -s3
    // prints the bare value without the tag's name.
    EXPECT_EQ(pf::testing::commandOutput("exiftool -s3 -DateTimeOriginal " + q(p)), "2019:07:08 09:10:11");
    TevDB4Ref<ITevDB4FileDBMgr> mgr;
    TevDB4Ref<ITevDB4FileDBRecord> rec;
    ASSERT_EQ(TevDB4_CreateInstance(IID_ITevDB4FileDBMgr, mgr.put()), kTevDB4_OK);
    std::uint64_t id = 0;
    ASSERT_EQ(mgr->GetFileRecordByPath(p, rec.put(), &id), kTevDB4_OK);
    std::uint64_t shot = 0;
    ASSERT_EQ(rec->GetShootingDateTime(&shot), kTevDB4_OK);
    // Shows that the record has a date at all; which one it is has been checked in the file above.
    EXPECT_NE(shot, 0u);
}

TEST_F(FileWork, AFoldersCustomOrderGoesAlongMovedOrCopiedAndNeverReplacesOne) {
    const std::string from = path("from.plist"), to = path("to.plist"), kept = path("kept.plist");
    ASSERT_TRUE(TevFileWork::writeCustomOrder(from, {"b.jpg", "a.jpg"}));
    // Any property-list reader reads the order back.
    EXPECT_EQ(pf::testing::commandOutput("python3 -c \"import plistlib,sys; print(plistlib.load(open(sys.argv[1],'rb')))\" " + q(from)),
              "['b.jpg', 'a.jpg']");
    EXPECT_FALSE(TevFileWork::writeCustomOrder("", {"a.jpg"}));

    // A case says whether the order is moved or copied and whether the destination has its own,
    // then what must come of it: whether it was taken and whether the source file is still there.
    struct Case {
        const char* what;
        bool move;
        bool destinationHasOne;
        bool taken;
        bool sourceStays;
    };
    // In the last case even a move leaves the source's order where it is: it was not taken, so
    // deleting it would lose it.
    const Case cases[] = {
        {"copied", false, false, true, true},
        {"moved", true, false, true, false},
        {"the destination's own order stays", true, true, false, true},
    };
    for (const auto& c : cases) {
        // The case before left an order here, which would otherwise count as the destination's
        // own.
        fs::remove(to);
        // Written anew for each case, since a move takes the file away.
        ASSERT_TRUE(TevFileWork::writeCustomOrder(from, {"b.jpg", "a.jpg"}));
        if (c.destinationHasOne) {
            ASSERT_TRUE(TevFileWork::writeCustomOrder(to, {"z.jpg"}));
        }
        // What the destination must hold afterwards: its own order if it had one, otherwise the
        // source's. It is read before the call because a move removes the source.
        const std::string before = bytesOf(c.destinationHasOne ? to : from);
        auto taken = TevFileWork::takeCustomOrderAlong(from, to, c.move);
        ASSERT_TRUE(taken) << c.what << ": " << taken.errorMessage();
        // The result has two layers. The call can succeed and still answer false, which means
        // there was no error but nothing was taken along.
        EXPECT_EQ(*taken, c.taken) << c.what;
        EXPECT_EQ(fs::exists(from), c.sourceStays) << c.what;
        EXPECT_EQ(bytesOf(to), before) << c.what;
    }
    // Nothing to take: no file, or one file for both folders.
    auto none = TevFileWork::takeCustomOrderAlong(path("none.plist"), kept, true);
    ASSERT_TRUE(none);
    EXPECT_FALSE(*none);
    EXPECT_FALSE(fs::exists(kept));
    // With the same path on both sides a move must not treat the file as its own destination and
    // then delete it. It answers false, as there is nothing to take.
    EXPECT_FALSE(*TevFileWork::takeCustomOrderAlong(to, to, true));
    // A destination folder that is not there: the move fails with its reason, the order stays.
    ASSERT_TRUE(TevFileWork::writeCustomOrder(from, {"a.jpg"}));
    auto failed = TevFileWork::takeCustomOrderAlong(from, path("missing/order.plist"), true);
    EXPECT_FALSE(failed);
    EXPECT_FALSE(failed.errorMessage().empty());
    EXPECT_TRUE(fs::exists(from));
}

TEST_F(FileWork, APartnerFollowsItsDeletedFileToTheTrashOnlyOnceThatFileIsGone) {
    const std::string raw = picture("a.nef"), jpeg = picture("a.jpg");
    const std::string keptRaw = picture("b.nef"), keptJpeg = picture("b.jpg");
    const std::string lonely = picture("c.jpg");
    ASSERT_NE(catalogue(jpeg), 0u);
    // a.nef went; b.nef was chosen but is still there (the trash refused it); c has no partner.
    fs::remove(raw);
    // The chosen file comes first and its partner second. An empty partner means there is none,
    // and the first pair is repeated to show that a partner is not deleted twice.
    const std::vector<std::pair<std::string, std::string>> pairs = {
        {raw, jpeg}, {keptRaw, keptJpeg}, {lonely, ""}, {raw, jpeg}};
    // A partner goes if its file is on the list and no longer on disk. a.nef is both, so a.jpg
    // goes; b.nef is still there, so b.jpg stays; c.jpg has no partner; the repeated pair adds
    // nothing. That leaves one row.
    const TevFileReport report = TevFileWork::deletePartners(pairs, {raw, keptRaw, lonely});
    ASSERT_EQ(report.rows.size(), 1u) << "each partner once";
    EXPECT_EQ(report.rows[0].path, jpeg);
    EXPECT_EQ(report.rows[0].outcome, TevFileOutcome::Done);
    EXPECT_FALSE(fs::exists(jpeg));
    EXPECT_EQ(TevDatabase::fileIDOfFile(jpeg), 0u) << "its record went with it";
    EXPECT_TRUE(fs::exists(dir_ + "/data/Trash/files/a.jpg")) << "in the Trash, not removed";
    EXPECT_TRUE(fs::exists(keptJpeg));
    // A file not deleted keeps its partner even when it is gone.
    fs::remove(keptRaw);
    // Now b.nef is gone but not on the list of deleted files, so its absence has another cause and
    // b.jpg must stay.
    EXPECT_TRUE(TevFileWork::deletePartners({{keptRaw, keptJpeg}}, {}).rows.empty());
    EXPECT_TRUE(fs::exists(keptJpeg));
}
