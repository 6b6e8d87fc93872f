// The rename, delete and shooting-date dialogs with the browse window's file work, on
// real files with a catalogue on disk: names refused as tables (nothing on disk
// changes), pattern renames that are all or nothing, the trash and the catalogue after
// a delete, and dates read back with exiftool while the picture data stays as it was.
#include "libraries/utilitiesdialog/ZRUtilitiesFileDialogs.h"
#include "libraries/utilitiesdialog/ZRUtilitiesFileOperations.h"
#include "app/browse/ZRBrowseFileWork.h"
#include "app/fileops/TevFileWork.h"
#include "app/fileops/tests/FileOpsTestSupport.h"

#include "platform/RunLoop.h"
#include "platform/testing/ModalScript.h"
#include "platform/testing/TestHelpers.h"
#include "platform/testing/WindowPlacement.h"
#include "platform/ui/Button.h"
#include "platform/ui/DatePicker.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "platform/ui/TextField.h"
#include "sdk/catalogue/ITevDB4FileDBMgr.h"
#include "sdk/catalogue/TevDB4.h"
#include "sdk/catalogue/TevDatabase.h"
#include "sdk/catalogue/TevKV3Date.h"
#include "sdk/catalogue/ZRDBColorMark.h"
#include "sdk/core/ZRLocalize.h"
#include "sdk/imaging/FileSave.h"
#include "sdk/imaging/ZRBitmap.h"
#include "sdk/imaging/ZRUtilsImage.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

std::string readAll(const std::string& path) { return pf::testing::readFileBytes(path); }
std::string run(const std::string& command) { return pf::testing::commandOutput(command); }

// Wraps a path in single quotes for the shell, so that spaces do not split the argument. Nothing
// inside is escaped, so the path itself must not hold a single quote.
std::string q(const std::string& s) { return "'" + s + "'"; }

using fileopstest::pixelsOf;

// Sorted because directory_iterator gives entries in no set order. The tests compare the whole
// list with a fixed one, so a stray extra file fails them just as a missing one does. The order is
// by byte value, with capitals before small letters.
std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Adds the string table and the file dialogs to the catalogue fixture, whose own SetUp has to run
// first.
class UtilitiesFiles : public fileopstest::CatalogueFixture {
protected:
    void SetUp() override {
        fileopstest::CatalogueFixture::SetUp();
        // One test compares a check box title word for word, so the real table is loaded. A failed
        // ASSERT here in SetUp also keeps the test body from running.
        auto loaded = ZRLocalize::localizeObject(std::string(LUMIO_SOURCE_DIR) + "/sdk/core/resources/localizeStrings.tlc");
        ASSERT_TRUE(loaded.ok()) << loaded.errorMessage();
        ZRUtilitiesFileDialogsInstall();
    }
};

} // namespace

// Each name is tried twice: straight against renameRefusal, which gives the message key, and then
// through the dialog, which must show some text. The bytes of both files are compared after each
// case, because a list of names alone would not show that b.jpg had been overwritten.
TEST_F(UtilitiesFiles, OneFileRenameRefusesBadNamesAndNeverOverwrites) {
    const std::string a = picture("a.jpg", 1), b = picture("b.jpg", 2);
    const std::string aBytes = readAll(a), bBytes = readAll(b);
    struct Case {
        std::string name;
        std::string refusal;
    };
    // A slash would lead out of the folder or into another one, and "." and ".." are directories.
    // 300 letters go past the 255 bytes that common Linux file systems allow for one name.
    const Case cases[] = {{"", "IDGM_RENAME_EMPTY_NAME"},          {"sub/x.jpg", "IDGM_RENAME_BAD_CHARACTER"},
                          {"..", "IDGM_RENAME_BAD_CHARACTER"},      {".", "IDGM_RENAME_BAD_CHARACTER"},
                          {"../up.jpg", "IDGM_RENAME_BAD_CHARACTER"}, {"b.jpg", "IDGM_ALREADY_EXIST"},
                          {std::string(300, 'n'), "IDGM_RENAME_TOO_LONG"}};
    for (const auto& c : cases) {
        EXPECT_EQ(TevFileWork::renameRefusal(folder_, c.name, a), c.refusal) << c.name;
        // Through the dialog: OK keeps it open with the reason, and nothing moves.
        ZRUtilitiesDialog dialog;
        ASSERT_TRUE(dialog.loadDialogType(4));
        ZRUtilitiesSetFileWork(dialog, std::make_shared<ZRBrowseFileWork>());
        dialog.setPath(a);
        // The number given to loadDialogType decides the class of content(), and static_cast does
        // not check it. Type 4 goes with ZRRenameFileDialog here, so the number and the cast must
        // change together; the same holds for the other types below.
        auto* d = static_cast<ZRRenameFileDialog*>(dialog.content());
        pf::testing::ModalScript script;
        std::string shown;
        // The script is set up before showDialog, which does not return until the window is
        // answered. A refused OK leaves the window open, and the scripted 0 then ends it as a
        // cancel, hence the false result. In the tests where OK is accepted, showDialog returns
        // true although the script also answers 0.
        script.answer("ZRRenameFileDialog", 0, [&](pf::ModalWindow&) {
            d->nameField()->setStringValue(c.name);
            d->okButton()->performClick();
            shown = d->messageField()->stringValue();
        });
        EXPECT_FALSE(dialog.showDialog()) << c.name;
        EXPECT_FALSE(shown.empty()) << c.name;
        EXPECT_EQ(namesIn(folder_), (std::vector<std::string>{"a.jpg", "b.jpg"})) << c.name;
        EXPECT_EQ(readAll(a), aBytes);
        EXPECT_EQ(readAll(b), bBytes);
    }
}

// Counterpart to the refused "." and "..": those are refused only as whole names, so a longer name
// that starts with dots must pass both the check and the rename itself.
TEST_F(UtilitiesFiles, NamesThatOnlyBeginWithDotsAreLegal) {
    // One file is carried through all the names. After each round current holds the new path, so
    // the next rename starts from where the last one ended.
    std::string current = picture("a.jpg", 1);
    const std::string bytes = readAll(current);
    for (const std::string name : {"..hidden.jpg", "...", ".. spaced.jpg", ".a.jpg"}) {
        EXPECT_EQ(TevFileWork::renameRefusal(folder_, name, current), "") << name;
        auto renamed = TevFileWork::renameFile(current, name);
        ASSERT_TRUE(renamed) << name << ": " << renamed.errorMessage();
        EXPECT_EQ(*renamed, path(name));
        EXPECT_EQ(readAll(path(name)), bytes) << name;
        EXPECT_FALSE(fs::exists(current)) << name;
        current = *renamed;
    }
}

TEST_F(UtilitiesFiles, OneFileRenameMovesTheRecordAndTheColourMark) {
    const std::string a = picture("a.jpg");
    const std::string bytes = readAll(a);
    // The id is taken before the rename. Finding the same id under the new path shows that the
    // record was moved, not deleted and made again.
    const std::uint64_t id = catalogue(a);
    ASSERT_TRUE(ZRDBColorMark::mark_which({a}, 2));
    ZRUtilitiesDialog dialog;
    ASSERT_TRUE(dialog.loadDialogType(4));
    ZRUtilitiesSetFileWork(dialog, std::make_shared<ZRBrowseFileWork>());
    dialog.setPath(a);
    auto* d = static_cast<ZRRenameFileDialog*>(dialog.content());
    EXPECT_EQ(d->nameField()->stringValue(), "a.jpg");
    pf::testing::ModalScript script;
    script.answer("ZRRenameFileDialog", 0, [&](pf::ModalWindow&) {
        d->nameField()->setStringValue("trip.jpg");
        d->okButton()->performClick();
    });
    ASSERT_TRUE(dialog.showDialog());
    EXPECT_EQ(dialog.newPath(), path("trip.jpg"));
    EXPECT_EQ(readAll(path("trip.jpg")), bytes);
    EXPECT_FALSE(fs::exists(a));
    EXPECT_EQ(TevDatabase::fileIDOfFile(path("trip.jpg")), id);
    // An id of 0 means that the catalogue has no record for the path, and a mark of 0 means no
    // colour mark. The old path must give both, or the rename would have left a copy of the record
    // behind.
    EXPECT_EQ(TevDatabase::fileIDOfFile(a), 0u);
    EXPECT_EQ(ZRDBColorMark::markNumForPath(path("trip.jpg")), 2);
    EXPECT_EQ(ZRDBColorMark::markNumForPath(a), 0);
}

TEST_F(UtilitiesFiles, PatternRenamesAreAllOrNothing) {
    const std::vector<std::string> paths = {picture("x.jpg", 1), picture("y.JPG", 2), picture("z.jpg", 3)};
    // Starts at 9 with three digits, so the numbers run 009, 010, 011 and cross from one digit to
    // two without changing width. Each file keeps its own extension, including the capitals of
    // y.JPG.
    ZRUtilitiesRenamePattern pattern{"Trip_", 9, 3};
    EXPECT_EQ(ZRUtilitiesPatternNames(paths, pattern),
              (std::vector<std::string>{"Trip_009.jpg", "Trip_010.JPG", "Trip_011.jpg"}));
    // A clash with a file outside the set, and two files taking one name, rename nothing.
    picture("Trip_010.JPG", 9);
    // The clash is with the second name, Trip_010.JPG, while Trip_009.jpg is free. Renaming one by
    // one until the first failure would already have moved x.jpg, and the comparison with this
    // list would catch it.
    const auto before = namesIn(folder_);
    auto clash = TevFileWork::renameFiles(paths, ZRUtilitiesPatternNames(paths, pattern));
    ASSERT_FALSE(clash.ok());
    EXPECT_EQ(clash.errorMessage(), "IDGM_ALREADY_EXIST");
    auto twice = TevFileWork::renameFiles(paths, {"same.jpg", "same.jpg", "other.jpg"});
    ASSERT_FALSE(twice.ok());
    // y.JPG is due to become w.jpg in the same call, yet x.jpg may not take its name. Names are
    // checked against the files as they stand before the call, so chains and swaps within a set
    // are refused.
    auto chain = TevFileWork::renameFiles({paths[0], paths[1]}, {"y.JPG", "w.jpg"});
    EXPECT_FALSE(chain.ok()) << "a name another file of the set still holds";
    EXPECT_EQ(namesIn(folder_), before);

    // Through the several-files dialog.
    const std::uint64_t id = catalogue(paths[2]);
    ZRUtilitiesDialog dialog;
    ASSERT_TRUE(dialog.loadDialogType(5));
    ZRUtilitiesSetFileWork(dialog, std::make_shared<ZRBrowseFileWork>());
    dialog.setPathArray(paths);
    auto* d = static_cast<ZRRenameFilesDialog*>(dialog.content());
    pf::testing::ModalScript script;
    std::string sample;
    script.answer("ZRRenameFilesDialog", 0, [&](pf::ModalWindow&) {
        d->baseNameField()->setStringValue("Day");
        d->startNumberField()->setStringValue("1");
        // Item 1 stands for two digits, which gives Day01 to Day03.
        d->digitsPopUp()->selectItemAtIndex(1);
        d->okButton()->performClick();
    });
    ASSERT_TRUE(dialog.showDialog());
    EXPECT_EQ(dialog.getNewPathArray(), (std::vector<std::string>{path("Day01.jpg"), path("Day02.JPG"), path("Day03.jpg")}));
    EXPECT_EQ(namesIn(folder_), (std::vector<std::string>{"Day01.jpg", "Day02.JPG", "Day03.jpg", "Trip_010.JPG"}));
    // The third file is the only one in the catalogue, so this also shows that a set may mix
    // catalogued files with others.
    EXPECT_EQ(TevDatabase::fileIDOfFile(path("Day03.jpg")), id);
}

// Checks the sort function by itself first, then the dialog that uses it, since the order decides
// which file gets which number.
TEST_F(UtilitiesFiles, TheSeveralFilesDialogNumbersInTheChosenOrder) {
    const std::vector<std::string> paths = {picture("b.jpg"), picture("c.png.jpg"), picture("a.jpg")};
    struct Case {
        int sort;
        std::vector<std::string> order;
    };
    // The paths are given as b, c, a, an order that is neither rising nor falling by name. 1000
    // sorts up by name, 1001 sorts down, and 1008 leaves the order as given, so no two cases can
    // pass by accident with the same result.
    const Case cases[] = {{1000, {"a.jpg", "b.jpg", "c.png.jpg"}},
                          {1001, {"c.png.jpg", "b.jpg", "a.jpg"}},
                          {1008, {"b.jpg", "c.png.jpg", "a.jpg"}}};
    for (const auto& c : cases) {
        std::vector<std::string> names;
        for (const auto& p : ZRUtilitiesSortPaths(paths, c.sort)) names.push_back(p.substr(p.rfind('/') + 1));
        EXPECT_EQ(names, c.order) << c.sort;
    }
    KVRenameDialog dialog;
    dialog.setFileWork(std::make_shared<ZRBrowseFileWork>());
    dialog.setOriginalPaths(paths);
    dialog.setSortType(1001);
    dialog.setVisibleCustomSort(false);
    EXPECT_EQ(dialog.sortPopUp()->numberOfItems(), 8) << "custom order hidden";
    // Showing the custom order adds a ninth item to the eight. The choice of 1001 made before must
    // survive that change of the list.
    dialog.setVisibleCustomSort(true);
    EXPECT_EQ(dialog.sortPopUp()->numberOfItems(), 9);
    EXPECT_EQ(dialog.chosenSortType(), 1001);
    pf::testing::ModalScript script;
    script.answer("KVRenameDialog", 0, [&](pf::ModalWindow&) {
        dialog.baseNameField()->setStringValue("n");
        dialog.okButton()->performClick();
    });
    // Closing with OK and renaming are separate steps in this dialog: show() returns 1 for OK, and
    // the files move only when rename() is called.
    ASSERT_EQ(dialog.show(), 1);
    ASSERT_TRUE(dialog.rename());
    ASSERT_EQ(dialog.sourcePathAndNewName().size(), 3u);
    // Falling order puts c.png.jpg first, so it takes number 001. Only the last extension is kept,
    // which makes the name n001.jpg and not n001.png.jpg.
    EXPECT_EQ(dialog.sourcePathAndNewName()[0].originalPath, path("c.png.jpg"));
    EXPECT_EQ(dialog.sourcePathAndNewName()[0].convetedName, "n001.jpg");
    EXPECT_EQ(namesIn(folder_), (std::vector<std::string>{"n001.jpg", "n002.jpg", "n003.jpg"}));
}

TEST_F(UtilitiesFiles, DeleteMovesFilesToTheTrashOrOnlyOutOfTheCatalogue) {
    const std::string a = picture("a.jpg", 1), b = picture("b.jpg", 2), c = picture("c.jpg", 3);
    const std::string aBytes = readAll(a);
    for (const auto& p : {a, b, c}) catalogue(p);
    ASSERT_TRUE(ZRDBColorMark::mark_which({a, b}, 1));
    // selectable says whether the user may choose about the trash, box whether the check box is
    // ticked, and trashed what is expected on disk. Each case has a file of its own, so that one
    // deletion cannot affect the next.
    struct Case {
        bool selectable;
        bool box;
        std::vector<std::string> paths;
        bool trashed;
    };
    // Folders: to the trash. Library: out of the catalogue, and to the trash when asked.
    const Case cases[] = {{false, false, {a}, true}, {true, false, {b}, false}, {true, true, {c}, true}};
    for (const auto& k : cases) {
        ZRUtilitiesDialog dialog;
        ASSERT_TRUE(dialog.loadDialogType(6));
        ZRUtilitiesSetFileWork(dialog, std::make_shared<ZRBrowseFileWork>());
        dialog.setSelectableDeleteFromStorage(k.selectable);
        dialog.setPathArray(k.paths);
        auto* d = static_cast<ZRDeleteFilesDialog*>(dialog.content());
        pf::testing::ModalScript script;
        bool hidden = false;
        std::string boxTitle;
        // The answer is 1 here, which accepts the dialog without a click on its button. The title
        // and visibility are read inside the handler, while the window is up, and checked after it
        // has closed.
        script.answer("ZRDeleteFilesDialog", 1, [&](pf::ModalWindow&) {
            hidden = d->deleteFromStorageCheckBox()->isHidden();
            boxTitle = d->deleteFromStorageCheckBox()->title();
            if (k.box) d->deleteFromStorageCheckBox()->setState(pf::OnState);
        });
        ASSERT_TRUE(dialog.showDialog());
        EXPECT_EQ(hidden, !k.selectable);
        // One file is spoken of as one.
        EXPECT_EQ(boxTitle, "Also move the file to the Trash");
        const std::string& p = k.paths.front();
        EXPECT_EQ(dialog.deletedFiles(), k.paths);
        // deletedFiles lists the path in all three cases, but this list holds only what went to
        // the trash. For b.jpg it must be empty, and the file must still exist.
        EXPECT_EQ(dialog.deletedFromStorageFiles(), k.trashed ? k.paths : std::vector<std::string>{});
        EXPECT_EQ(fs::exists(p), !k.trashed) << p;
        EXPECT_EQ(TevDatabase::fileIDOfFile(p), 0u) << p;
        EXPECT_EQ(ZRDBColorMark::markNumForPath(p), 0) << p;
    }
    // files/ and info/ with a .trashinfo beside each entry is the freedesktop.org trash layout,
    // which desktop file managers use to restore a file.
    const std::string trashed = dir_ + "/data/Trash/files/a.jpg";
    EXPECT_EQ(readAll(trashed), aBytes) << "the trash holds the file as it was";
    EXPECT_TRUE(fs::exists(dir_ + "/data/Trash/info/a.jpg.trashinfo"));

    // Cancel deletes nothing; a file already gone is reported.
    const std::string d1 = picture("d.jpg");
    {
        ZRUtilitiesDialog dialog;
        ASSERT_TRUE(dialog.loadDialogType(6));
        ZRUtilitiesSetFileWork(dialog, std::make_shared<ZRBrowseFileWork>());
        dialog.setPathArray({d1});
        pf::testing::ModalScript script;
        script.answer("ZRDeleteFilesDialog", 0);
        EXPECT_FALSE(dialog.showDialog());
        EXPECT_TRUE(fs::exists(d1));
    }
    {
        ZRUtilitiesDialog dialog;
        ASSERT_TRUE(dialog.loadDialogType(6));
        ZRUtilitiesSetFileWork(dialog, std::make_shared<ZRBrowseFileWork>());
        // The missing file comes first in the list, so d.jpg is deleted only if the work goes on
        // past it. The dialog still returns true, and hasMissLinkFile is what tells the caller
        // about the gap.
        dialog.setPathArray({path("gone.jpg"), d1});
        pf::testing::ModalScript script;
        script.answer("ZRDeleteFilesDialog", 1);
        EXPECT_TRUE(dialog.showDialog());
        EXPECT_TRUE(dialog.hasMissLinkFile());
        EXPECT_FALSE(fs::exists(d1));
    }
}

TEST_F(UtilitiesFiles, DialogsOpenOverTheMiddleOfTheScreen) {
    const std::string one = picture("one.jpg", 1);
    struct Case {
        int type;
        const char* identifier;
    };
    // Covers one dialog of each kind. They are all cancelled with 0, so one.jpg has to survive
    // every round and can be used again.
    for (const Case& c : {Case{4, "ZRRenameFileDialog"}, Case{6, "ZRDeleteFilesDialog"}, Case{9, "ZRShootingDateDialog"}}) {
        ZRUtilitiesDialog dialog;
        ASSERT_TRUE(dialog.loadDialogType(c.type));
        ZRUtilitiesSetFileWork(dialog, std::make_shared<ZRBrowseFileWork>());
        if (c.type == 6)
            dialog.setPathArray({one});
        else
            dialog.setPath(one);
        pf::testing::ModalScript script;
        bool seen = false;
        script.answer(c.identifier, 0, [&](pf::ModalWindow& m) {
            EXPECT_TRUE(pf::testing::isCentredAcrossTheScreen(m)) << c.identifier;
            auto* w = dynamic_cast<pf::Window*>(&m);
            // A failed ASSERT inside a lambda leaves only the lambda. seen is set last, so the
            // check after showDialog fails both in that case and when the window never opened.
            ASSERT_NE(w, nullptr);
            EXPECT_LT(w->frame().maxY(), pf::Screen::mainScreen().visibleFrame().maxY()) << c.identifier;
            seen = true;
        });
        EXPECT_FALSE(dialog.showDialog());
        EXPECT_TRUE(seen) << c.identifier;
        EXPECT_TRUE(fs::exists(one));
    }
}

TEST_F(UtilitiesFiles, ShootingDatesAreWrittenIntoTheFilesAndTheCatalogue) {
    const std::string one = picture("one.jpg", 1);
    // With -q exiftool prints nothing on success, so "echo ok" supplies the output to compare, and
    // && makes it depend on the exit status. A missing exiftool therefore stops the test here.
    ASSERT_EQ(run("exiftool -q -overwrite_original -DateTimeOriginal='2020:01:02 03:04:05' -CreateDate='2020:01:02 03:04:05' " +
                  q(one) + " && echo ok"),
              "ok");
    // Taken after the first exiftool call and before the dialog, so a later difference can only
    // come from the date change.
    const std::string pixels = pixelsOf(one);
    const std::uint64_t id = catalogue(one);
    {
        ZRUtilitiesDialog dialog;
        ASSERT_TRUE(dialog.loadDialogType(9));
        ZRUtilitiesSetFileWork(dialog, std::make_shared<ZRBrowseFileWork>());
        dialog.setPath(one);
        auto* d = static_cast<ZRShootingDateDialog*>(dialog.content());
        EXPECT_TRUE(d->modePopUp()->isHidden());
        pf::testing::ModalScript script;
        script.answer("ZRShootingDateDialog", 0, [&](pf::ModalWindow&) {
            // Dates are compared as year to second on the wall clock, because Exif's
            // DateTimeOriginal carries no time zone. dateOfWallClock and wallClockOfDate have to
            // undo each other for this to hold.
            EXPECT_EQ(ZRShootingDateDialog::wallClockOfDate(d->datePicker()->dateValue()),
                      (ZRExifDateTime{2020, 1, 2, 3, 4, 5, {}})) << "the dialog opens on the file's date";
            d->datePicker()->setDateValue(ZRShootingDateDialog::dateOfWallClock({2019, 7, 8, 9, 10, 11, {}}));
            d->okButton()->performClick();
        });
        ASSERT_TRUE(dialog.showDialog());
    }
    // -s3 prints bare values, one to a line in the order asked for. Both tags must have changed,
    // not just DateTimeOriginal.
    EXPECT_EQ(run("exiftool -s3 -DateTimeOriginal -CreateDate " + q(one)), "2019:07:08 09:10:11\n2019:07:08 09:10:11");
    EXPECT_EQ(pixelsOf(one), pixels) << "the picture data is not re-encoded";
    TevDB4Ref<ITevDB4FileDBMgr> mgr;
    TevDB4Ref<ITevDB4FileDBRecord> rec;
    ASSERT_EQ(TevDB4_CreateInstance(IID_ITevDB4FileDBMgr, mgr.put()), kTevDB4_OK);
    ASSERT_EQ(mgr->GetFileRecordByID(id, rec.put()), kTevDB4_OK);
    // The record is fetched by the id from before the change, so the new date must have gone into
    // the existing record. It is stored as a 64-bit number, which TevKV3Date turns back into a
    // date.
    std::uint64_t shot = 0;
    ASSERT_EQ(rec->GetShootingDateTime(&shot), kTevDB4_OK);
    auto date = TevKV3Date::dateWithUllValue(shot);
    ASSERT_TRUE(date);
    EXPECT_EQ(ZRShootingDateDialog::wallClockOfDate(*date), (ZRExifDateTime{2019, 7, 8, 9, 10, 11, {}}));

    // Several files moved by an offset; a file without a date stops it before anything is written.
    const std::string two = picture("two.jpg", 2), bare = picture("bare.jpg", 3);
    ASSERT_EQ(run("exiftool -q -overwrite_original -DateTimeOriginal='2021:05:31 22:00:00' " + q(two) + " && echo ok"), "ok");
    // Runs the several-files dialog with a shift of 1 day, 2 hours and 30 minutes, and hands back
    // the message shown after OK. loadDialogType is checked with EXPECT because ASSERT returns
    // without a value and cannot be used in a lambda that returns bool.
    auto shiftDialog = [&](const std::vector<std::string>& paths, std::string* message) {
        ZRUtilitiesDialog dialog;
        EXPECT_TRUE(dialog.loadDialogType(10));
        ZRUtilitiesSetFileWork(dialog, std::make_shared<ZRBrowseFileWork>());
        dialog.setPathArray(paths);
        auto* d = static_cast<ZRShootingDateDialog*>(dialog.content());
        pf::testing::ModalScript script;
        script.answer("ZRShootingDateDialog", 0, [&](pf::ModalWindow&) {
            // Item 1 of the mode list is the shift by an offset, which is what the days, hours and
            // minutes fields feed.
            d->modePopUp()->selectItemAtIndex(1);
            d->daysField()->setStringValue("1");
            d->hoursField()->setStringValue("2");
            d->minutesField()->setStringValue("30");
            d->okButton()->performClick();
            *message = d->messageField()->stringValue();
        });
        return dialog.showDialog();
    };
    const std::string twoBytes = readAll(two), oneBytes = readAll(one);
    std::string message;
    // bare.jpg stands in the middle on purpose: if dates were written file by file, one.jpg would
    // already have changed when the undated file was reached.
    EXPECT_FALSE(shiftDialog({one, bare, two}, &message));
    EXPECT_NE(message.find("bare.jpg"), std::string::npos) << message;
    EXPECT_EQ(readAll(one), oneBytes);
    EXPECT_EQ(readAll(two), twoBytes);
    EXPECT_TRUE(shiftDialog({one, two}, &message));
    // 2019:07:08 09:10:11, set by the dialog above, plus 1 day and 2:30 gives 11:40:11 on the 9th.
    // The refused attempt must not have added a shift of its own.
    EXPECT_EQ(run("exiftool -s3 -DateTimeOriginal " + q(one)), "2019:07:09 11:40:11");
    // Crosses both a month and a midnight: 31 May 22:00 plus a day is 1 June 22:00, and 2:30 more
    // is 2 June 00:30.
    EXPECT_EQ(run("exiftool -s3 -DateTimeOriginal " + q(two)), "2021:06:02 00:30:00");
}
