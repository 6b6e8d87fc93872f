// The album tool on a catalogue on disk: files registered in the album given, or in
// the album the user picks or names in the dialog; files new to the catalogue get
// their record with their shooting date; nothing changes when the dialog is
// cancelled; folders and missing files are left out.
#include "libraries/albumtool/ZRAlbumToolViewController.h"
#include "sdk/catalogue/tests/TevDB4TestRef.h"

#include "platform/RunLoop.h"
#include "platform/testing/ModalScript.h"
#include "platform/ui/Button.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/TextField.h"
#include "sdk/catalogue/ITevDB4AlbumDBMgr.h"
#include "sdk/catalogue/ITevDB4FileDBMgr.h"
#include "sdk/catalogue/TevDatabase.h"
#include "sdk/catalogue/TevKV3Date.h"
#include "sdk/core/ZRLocalize.h"
#include "sdk/imaging/FileSave.h"
#include "sdk/imaging/ZRBitmap.h"
#include "sdk/imaging/ZRExifInfo.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// Prepares the states a path can be in: a.jpg has a record but no album, b.jpg and c.jpg have no
// record, folder is a directory, and the album Spring is still empty. The tests compare what the
// catalogue holds after a call with this start.
class AlbumTool : public ::testing::Test {
protected:
    void SetUp() override {
        pf::RunLoop::ensureApplication();
        char pattern[] = "/tmp/zralbumtool-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir_ = pattern;
        ASSERT_TRUE(ZRLocalize::localizeObject(std::string(LUMIO_SOURCE_DIR) + "/sdk/core/resources/localizeStrings.tlc").ok());
        ASSERT_TRUE(TevDatabase::initializeLibrary(dir_ + "/catalogue").ok());
        auto bmp = ZRBitmap::create(16, 16, 3, 8);
        FileSave saver;
        for (const char* n : {"a.jpg", "b.jpg", "c.jpg"})
            ASSERT_EQ(saver.saveAsJPEG_atPath_quality_atomically(bmp, path(n), 0.9f, false), 0);
        // b.jpg was shot on 2025-03-04 10:20:30 at UTC+2.
        auto info = ZRExifInfo::initWithPath(path("b.jpg"));
        ASSERT_TRUE(info);
        ZRExifDateTime shot;
        shot.year = 2025, shot.month = 3, shot.day = 4, shot.hour = 10, shot.minute = 20, shot.second = 30;
        // The offset puts the shot two hours ahead of UTC: 10:20 local time is 08:20 UTC, the
        // value the first test expects from the catalogue.
        shot.utcOffsetMinutes = 120;
        ASSERT_TRUE(info->writeDateTimeOriginal(shot));
        fs::create_directories(path("folder"));
        spring_ = ZRAlbumToolViewController::createAlbumNamed("Spring");
        ASSERT_NE(spring_, 0u);
        // a.jpg is catalogued already, in no album.
        auto files = make<ITevDB4FileDBMgr>(IID_ITevDB4FileDBMgr);
        auto rec = make<ITevDB4FileDBRecord>(IID_ITevDB4FileDBRecord);
        rec->SetFilePath(path("a.jpg"));
        rec->SetFileName("a.jpg");
        // aID_ receives the ID of the new record; the first test uses it to show that a.jpg keeps
        // this record instead of getting a second one.
        ASSERT_EQ(files->InsertFileRecord(rec.get(), &aID_), kTevDB4_OK);
        ASSERT_EQ(files->Commit(kTevDB4CommitAll), kTevDB4_OK);
    }
    void TearDown() override {
        TevDatabase::releaseLibrary();
        fs::remove_all(dir_);
    }
    std::string path(const std::string& n) const { return dir_ + "/" + n; }
    // Reads an album's files back from the catalogue as bare names in file-name order, so that a
    // test can compare them with a literal list.
    std::vector<std::string> filesOf(std::uint64_t album) {
        auto files = make<ITevDB4FileDBMgr>(IID_ITevDB4FileDBMgr);
        CTevGeneralList<ITevDB4FileDBRecord> list;
        std::vector<std::string> out;
        EXPECT_EQ(files->GetFileRecordsOfAlbum(album, kTevDB4FileOrderFileName, &list), kTevDB4_OK);
        for (auto* i = list.First(); i; i = i->next) {
            std::string p;
            i->record->GetFilePath(&p);
            // Keeps what follows the last slash. Without a slash find_last_of gives npos, and npos
            // + 1 wraps to 0, which keeps the whole text.
            out.push_back(p.substr(p.find_last_of('/') + 1));
        }
        // The names are copied into out by now, so the list can let its records go.
        list.ReleaseAll();
        return out;
    }
    // The status of the lookup is dropped; a caller has to test the returned reference before
    // using it.
    TevDB4Ref<ITevDB4AlbumDBRecord> album(std::uint64_t id) {
        auto albums = make<ITevDB4AlbumDBMgr>(IID_ITevDB4AlbumDBMgr);
        TevDB4Ref<ITevDB4AlbumDBRecord> rec;
        albums->GetAlbumRecordByID(id, rec.put());
        return rec;
    }
    std::vector<std::string> albumNames() {
        auto albums = make<ITevDB4AlbumDBMgr>(IID_ITevDB4AlbumDBMgr);
        CTevGeneralList<ITevDB4AlbumDBRecord> list;
        std::vector<std::string> out;
        albums->GetAlbumList(&list);
        for (auto* i = list.First(); i; i = i->next) {
            std::string n;
            i->record->GetName(&n);
            out.push_back(n);
        }
        list.ReleaseAll();
        // Sorted here, so that the expected lists don't depend on the order in which the catalogue
        // hands out its albums.
        std::sort(out.begin(), out.end());
        return out;
    }

    std::string dir_;
    std::uint64_t spring_ = 0, aID_ = 0;
};

} // namespace

TEST_F(AlbumTool, FilesGoIntoTheGivenAlbumWithTheirRecordsAndDates) {
    ZRAlbumToolViewController tool;
    pf::testing::ModalScript script; // no dialog may open
    // Of the four paths, the first two are files on the disk and go into the album; the folder and
    // the missing file must be passed over without failing the call.
    const std::uint64_t got = tool.addImageToAlbum_defaultTargetAlbumID(
        {path("a.jpg"), path("b.jpg"), path("folder"), path("gone.jpg")}, spring_);
    EXPECT_EQ(got, spring_);
    EXPECT_TRUE(script.answeredWindows().empty());
    EXPECT_TRUE(script.problems().empty());
    EXPECT_EQ(filesOf(spring_), (std::vector<std::string>{"a.jpg", "b.jpg"}));
    // a.jpg kept its record; b.jpg got one with its shooting date in UTC.
    EXPECT_EQ(TevDatabase::fileIDOfFile(path("a.jpg")), aID_);
    auto files = make<ITevDB4FileDBMgr>(IID_ITevDB4FileDBMgr);
    TevDB4Ref<ITevDB4FileDBRecord> b;
    ASSERT_EQ(files->GetFileRecordByPath(path("b.jpg"), b.put(), nullptr), kTevDB4_OK);
    std::uint64_t shot = 0;
    b->GetShootingDateTime(&shot);
    auto c = TevKV3Date::dateComponentsWithUllValue_timeZone(shot, TevKV3TimeZone::gmt());
    ASSERT_TRUE(c);
    EXPECT_EQ(std::vector<int>({c->year, c->month, c->day, c->hour, c->minute}), (std::vector<int>{2025, 3, 4, 8, 20}));
    EXPECT_EQ(TevDatabase::fileIDOfFile(path("gone.jpg")), 0u);
    EXPECT_EQ(TevDatabase::fileIDOfFile(path("folder")), 0u);
    // The album took its first file as main file and the range of its files' dates.
    auto rec = album(spring_);
    ASSERT_TRUE(rec);
    std::uint64_t main = 0;
    rec->GetMainFileID(&main);
    // a.jpg comes first in the list of paths, so its ID becomes the main file of the album, which
    // had none.
    EXPECT_EQ(main, aID_);
    pf::Date end;
    // The end of the range is b.jpg's shooting date; the record of a.jpg was inserted without one.
    ASSERT_EQ(rec->GetEndDate(&end), kTevDB4_OK);
    EXPECT_EQ(TevKV3Date::ullValueWithDate(end), shot);
}

TEST_F(AlbumTool, WithoutATargetTheUserPicksOrNamesTheAlbum) {
    const std::uint64_t summer = ZRAlbumToolViewController::createAlbumNamed("Summer");
    struct Case {
        const char* what;
        pf::ModalResponse answer;
        long item;       // pop-up item chosen; -1: the "new album" item
        const char* name; // typed for a new album
        std::vector<std::string> albums;
        std::vector<std::string> inSummer;
    };
    // The cases share one catalogue and must run in this order: c.jpg enters Summer in the second
    // and leaves it for Trip in the third, where inSummer is empty again. The name typed with
    // spaces around it, "  Trip ", has to arrive as "Trip".
    const Case cases[] = {
        {"cancelled", 0, 1, "", {"Spring", "Summer"}, {}},
        {"an album of the library", 1, 1, "", {"Spring", "Summer"}, {"c.jpg"}},
        {"a new album", 1, -1, "  Trip ", {"Spring", "Summer", "Trip"}, {}},
    };
    ZRAlbumToolViewController tool;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        pf::testing::ModalScript script;
        script.answer("ZRAlbumSelectDialog", c.answer, [&](pf::ModalWindow&) {
            auto* pop = tool.albumPopUp();
            // Spring, Summer and the entry for a new album; item 1 is therefore expected to be
            // Summer.
            ASSERT_EQ(pop->numberOfItems(), 3);
            EXPECT_FALSE(tool.newNameField()->isEnabled());
            pop->selectItemAtIndex(c.item < 0 ? pop->numberOfItems() - 1 : c.item);
            // The selection made by code is followed by its action, as a user's choice would be,
            // before the state of the name field is checked.
            pop->sendAction();
            EXPECT_EQ(tool.newNameField()->isEnabled(), c.item < 0);
            tool.newNameField()->setStringValue(c.name);
            // Only the accepting cases press OK; the cancelled one ends with the script's answer
            // 0.
            if (c.answer == 1) tool.okButton()->performClick();
        });
        const std::uint64_t got = tool.addImageToAlbum_defaultTargetAlbumID({path("c.jpg")}, 0);
        EXPECT_TRUE(script.isFullyConsumed());
        EXPECT_EQ(albumNames(), c.albums);
        EXPECT_EQ(filesOf(summer), c.inSummer);
        if (c.answer == 0) { EXPECT_EQ(got, 0u); }
        if (c.item < 0) { EXPECT_EQ(filesOf(got), std::vector<std::string>{"c.jpg"}) << "moved to the new album"; }
    }
}

TEST_F(AlbumTool, AnEmptyNameKeepsTheDialogOpenAndAVanishedTargetAsksAgain) {
    ZRAlbumToolViewController tool;
    pf::testing::ModalScript script;
    script.answer("ZRAlbumSelectDialog", 1, [&](pf::ModalWindow&) {
        auto* pop = tool.albumPopUp();
        pop->selectItemAtIndex(pop->numberOfItems() - 1);
        pop->sendAction();
        // Spaces alone count as no name: OK must leave the dialog open and show a message, after
        // which the user can still pick item 0, Spring, and press OK again.
        tool.newNameField()->setStringValue("   ");
        tool.okButton()->performClick();
        EXPECT_FALSE(tool.messageField()->stringValue().empty());
        pop->selectItemAtIndex(0);
        tool.okButton()->performClick();
    });
    // An album ID that names no album: the dialog asks.
    EXPECT_EQ(tool.addImageToAlbum_defaultTargetAlbumID({path("a.jpg")}, spring_ + 100), spring_);
    EXPECT_TRUE(script.isFullyConsumed());
    // The refused name must not have left an album behind.
    EXPECT_EQ(albumNames(), std::vector<std::string>{"Spring"});
    EXPECT_EQ(filesOf(spring_), std::vector<std::string>{"a.jpg"});
}
