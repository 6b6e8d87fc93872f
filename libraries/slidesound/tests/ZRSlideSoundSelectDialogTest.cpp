// The sound selection dialog over real WAV files: play times, totals, the ten-sound
// limit of Add, reordering, folder listing and the modal run answered by script.
#include "libraries/slidesound/ZRSlideSoundSelectDialogController.h"
#include "libraries/slidesound/ZRSoundListTableDataSource.h"
#include "libraries/slidesound/ZRUtilsIsSoundFile.h"

#include "platform/RunLoop.h"
#include "platform/testing/ModalScript.h"
#include "platform/testing/TestHelpers.h"
#include "platform/ui/Button.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Cell.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewPrivate.h"
#include "sdk/core/ZRLocalize.h"
#include "sdk/ui/ZRSkin.h"

#include <QImage>
#include <QWidget>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Writes a silent WAV of the given length in whole seconds, so each test knows the play time it
// must read back.
void writeWav(const fs::path& path, std::uint32_t seconds)
{
    pf::testing::writeSilentWav(path.string(), seconds);
}

// Gives each test its own temporary folder and the loaded text table. Sound files are made there
// through wav(), which returns the full path the dialog and the lists take.
class SoundDialogTest : public ::testing::Test {
protected:
    // The application object has to exist before any window or view is made. A failed ASSERT here
    // keeps the test body from running.
    void SetUp() override
    {
        pf::RunLoop::ensureApplication();
        // mkdtemp replaces the six X in place, so it needs a writable string; templ holds the real
        // folder name afterwards.
        std::string templ = (fs::temp_directory_path() / "zrsounddlg-XXXXXX").string();
        ASSERT_NE(::mkdtemp(templ.data()), nullptr);
        dir_ = templ;
        // The modal test compares visible text such as "Total play time: 00:00:57", which needs
        // the text table.
        ASSERT_TRUE(ZRLocalize::localizeObject(std::string(LUMIO_SOURCE_DIR) + "/sdk/core/resources/localizeStrings.tlc").ok());
    }
    void TearDown() override
    {
        // With an error_code, remove_all reports a failure instead of throwing out of TearDown.
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    std::string wav(const std::string& name, std::uint32_t seconds)
    {
        writeWav(dir_ / name, seconds);
        return (dir_ / name).string();
    }
    fs::path dir_;
};

// Checks both the formatter and the entry made from a real file of the same length. The cases lie
// around the carries: 3599 is the last second before the hour, and 3661 = 3600 + 60 + 1 sets all
// three places.
TEST_F(SoundDialogTest, PlayTimesAreWholeSecondsAsHHMMSS)
{
    struct Case {
        std::uint32_t seconds;
        const char* text;
    };
    const Case cases[] = {{0, "00:00:00"}, {9, "00:00:09"}, {61, "00:01:01"}, {3599, "00:59:59"}, {3661, "01:01:01"}};
    ZRSoundListTableDataSource list;
    std::uint32_t sum = 0;
    for (const auto& c : cases) {
        EXPECT_EQ(ZRSoundListTableDataSource::playTimeString(c.seconds), c.text);
        if (c.seconds == 0)
            continue; // a file needs at least one sample
        list.addObject(wav("s" + std::to_string(c.seconds) + ".wav", c.seconds));
        const pf::Dictionary* e = list.entryAtIndex(list.count() - 1);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->at("playTime").stringValue(), c.text) << c.seconds;
        sum += c.seconds;
    }
    // The files made are 9 + 61 + 3599 + 3661 = 7330 seconds long in all.
    EXPECT_EQ(list.getTotalTimeDuration(), sum);
    // A file without a duration counts as 00:00:00.
    std::ofstream(dir_ / "broken.wav") << "not a sound";
    // The unreadable file still becomes an entry, and the total checked below stays as it was.
    list.addObject((dir_ / "broken.wav").string());
    EXPECT_EQ(list.entryAtIndex(list.count() - 1)->at("playTime").stringValue(), "00:00:00");
    EXPECT_EQ(list.getTotalTimeDuration(), sum);
}

// The swap of places 0 and 2 turns a, b, c into c, b, a; the two calls after it name places that
// do not exist and must leave that order and the count alone.
TEST_F(SoundDialogTest, ListOperationsKeepOrderAndIgnoreBadIndexes)
{
    ZRSoundListTableDataSource list;
    list.setKind(1);
    const std::string a = wav("a.wav", 1), b = wav("b.wav", 2), c = wav("c.wav", 3);
    for (const auto& p : {a, b, c})
        list.addObject(p);
    list.exchangeObjectAtIndex_withObjectAtIndex(0, 2);
    list.exchangeObjectAtIndex_withObjectAtIndex(1, 7); // out of range: nothing
    list.removeObjectAtIndex(9);                        // out of range: nothing
    ASSERT_EQ(list.count(), 3u);
    EXPECT_EQ(list.objectAtIndex(0), c);
    EXPECT_EQ(list.objectAtIndex(1), b);
    EXPECT_EQ(list.objectAtIndex(2), a);
    EXPECT_EQ(list.objectAtIndex(3), "");
    pf::TableView table;
    EXPECT_EQ(list.numberOfRowsInTableView(table), 10); // the chosen list always shows ten rows
    pf::TableColumn no("no"), name("filename"), time("playtime");
    // The number column is filled for every shown row, counted from 1, so row 9 reads "10"
    // although the list has three entries. The file name of row 5, which has no entry, is nil.
    EXPECT_EQ(list.tableView_objectValueForTableColumn_row(table, &no, 9).stringValue(), "10");
    EXPECT_EQ(list.tableView_objectValueForTableColumn_row(table, &name, 0).stringValue(), "c.wav");
    EXPECT_EQ(list.tableView_objectValueForTableColumn_row(table, &time, 1).stringValue(), "00:00:02");
    EXPECT_TRUE(list.tableView_objectValueForTableColumn_row(table, &name, 5).isNil());
    // The same list as kind 0 has one row for each entry, so the row count falls from ten to
    // three.
    list.setKind(0);
    EXPECT_EQ(list.numberOfRowsInTableView(table), 3);
}

// The expected names are in alphabetical order. A directory walk promises no order, so the list
// has to be sorted by the time it is read here.
TEST_F(SoundDialogTest, FolderListsSoundsAndDSSOnlyWhenAsked)
{
    wav("one.wav", 1);
    wav("two.wav", 2);
    std::ofstream(dir_ / "notes.txt") << "text";
    std::ofstream(dir_ / "memo.dss") << "\x02" "dss voice data";
    EXPECT_TRUE(ZRUtilsIsSoundFile((dir_ / "one.wav").string()));
    EXPECT_FALSE(ZRUtilsIsSoundFile((dir_ / "notes.txt").string()));
    ZRSlideSoundSelectDialogController dlg;
    std::vector<std::string> names;
    // Reads the source list back as bare file names, because the folder part differs from run to
    // run.
    auto listed = [&] {
        names.clear();
        for (std::uint32_t i = 0; i < dlg._soundlistSrcDataSource->count(); ++i)
            names.push_back(fs::path(dlg._soundlistSrcDataSource->objectAtIndex(i)).filename().string());
        return names;
    };
    dlg.setSourceListFromFolder(dir_.string(), true);
    EXPECT_EQ(listed(), (std::vector<std::string>{"memo.dss", "one.wav", "two.wav"}));
    dlg.setSourceListFromFolder(dir_.string(), false);
    EXPECT_EQ(listed(), (std::vector<std::string>{"one.wav", "two.wav"}));
    // A folder that does not exist must also clear the two entries left by the call before.
    dlg.setSourceListFromFolder((dir_ / "missing").string(), true);
    EXPECT_TRUE(listed().empty());
}

TEST_F(SoundDialogTest, ModalRunAddsUpToTenReordersAndAnswersOK)
{
    std::vector<std::string> sources;
    // Makes t10.wav to t21.wav, where t10 lasts 1 second and t21 lasts 12, so names and lengths
    // can be told apart in the result.
    for (int i = 0; i < 12; ++i)
        sources.push_back(wav("t" + std::to_string(10 + i) + ".wav", std::uint32_t(i + 1)));
    ZRSlideSoundSelectDialogController dlg;
    dlg.setPathToListTable(sources);
    dlg.getSoundPathArray({sources[11]}); // preset
    dlg.setCalendarDate(2026, 3, 7);

    pf::testing::ModalScript script;
    std::vector<bool> addEnabled;
    std::string totalText, calendarText;
    // This callback runs while showDialog is in its modal loop, so it plays the user's part; doOK
    // at its end lets showDialog return.
    script.answer("ZRSlideSoundSelectDialog", 1, [&](pf::ModalWindow&) {
        calendarText = dlg.calendarTextField->stringValue();
        for (int row = 0; row < 11; ++row) {
            dlg.srcTableView->selectRowIndexes_byExtendingSelection({row}, false);
            // The state is noted before the click. With the preset, rows 0 to 8 bring the list to
            // ten, so rows 9 and 10 must find the button off.
            addEnabled.push_back(dlg.addButton->isEnabled());
            dlg.addButton->performClick();
        }
        dlg.doAdd(nullptr); // the action itself keeps the limit too
        // Move the second chosen sound up to the top, then the top one down again twice.
        dlg.dstTableView->selectRowIndexes_byExtendingSelection({1}, false);
        // The list starts t21, t10, t11. Up gives t10, t21, t11; the first down gives t21, t10,
        // t11 and the second t21, t11, t10. This works only if the selection follows the moved
        // row.
        dlg.doUp(nullptr);
        dlg.doDown(nullptr);
        dlg.doDown(nullptr);
        totalText = dlg.totalTimeTextField->stringValue();
        dlg.doOK(nullptr);
    });
    ASSERT_TRUE(dlg.showDialog());
    EXPECT_TRUE(script.problems().empty());
    EXPECT_EQ(calendarText, "2026/03/07");
    // The preset plus nine adds fill the list; Add is off from then on, however often pressed.
    ASSERT_EQ(addEnabled.size(), 11u);
    // Indices 0 to 8 must be on, 9 and 10 off.
    for (size_t i = 0; i < addEnabled.size(); ++i)
        EXPECT_EQ(addEnabled[i], i < 9) << i;
    const std::vector<std::string> chosen = dlg.soundFilePathArray();
    ASSERT_EQ(chosen.size(), 10u);
    // Preset t21, then t10..t18 added; t10 went up and then down past t21 to place 3.
    std::vector<std::string> names;
    for (const auto& p : chosen)
        names.push_back(fs::path(p).stem().string());
    EXPECT_EQ(names, (std::vector<std::string>{"t21", "t11", "t10", "t12", "t13", "t14", "t15", "t16", "t17", "t18"}));
    // 12 + (1..9) seconds = 57 s.
    EXPECT_EQ(totalText, "Total play time: 00:00:57");
}

// Leaves without choosing anything: the answer is no and the chosen list stays empty.
TEST_F(SoundDialogTest, CancelAnswersNo)
{
    ZRSlideSoundSelectDialogController dlg;
    pf::testing::ModalScript script;
    script.answer("ZRSlideSoundSelectDialog", 0, [&](pf::ModalWindow&) { dlg.doCancel(nullptr); });
    EXPECT_FALSE(dlg.showDialog());
    EXPECT_TRUE(dlg.soundFilePathArray().empty());
}

// Runs the same layout test once for each skin name given at the end.
class SoundDialogLooks : public SoundDialogTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(SoundDialogLooks, TheChosenListShowsEveryPlaceWhole)
{
    const std::string design = GetParam();
    auto skin = std::make_shared<ZRSkin>();
    ASSERT_TRUE(skin->loadDesign(design).ok());
    std::vector<std::string> chosen;
    // The play times run from 61 seconds (00:01:01) to 610 seconds (00:10:10), and ten entries
    // fill the chosen list.
    for (int i = 0; i < 10; ++i)
        chosen.push_back(wav("song" + std::to_string(i + 1) + ".wav", std::uint32_t(61 * (i + 1))));
    ZRSlideSoundSelectDialogController dlg;
    dlg.getSoundPathArray(chosen);
    pf::testing::ModalScript script;
    script.answer("ZRSlideSoundSelectDialog", 0, [&](pf::ModalWindow&) {
        pf::TableView& table = *dlg.dstTableView;
        ASSERT_EQ(table.numberOfRows(), 10);
        // Every column's widest text has room in its cell, the number column's "10" too.
        for (const char* id : {"no", "playtime"}) {
            pf::TableColumn* col = table.tableColumnWithIdentifier(id);
            ASSERT_NE(col, nullptr);
            // The space between cells is taken off the column's width, as text cannot use it.
            const double room = col->width() - table.intercellSpacing().width - 7;
            for (long row = 0; row < table.numberOfRows(); ++row) {
                const std::string shown =
                    dlg._soundlistDstDataSource->tableView_objectValueForTableColumn_row(table, col, row).stringValue();
                // The width is rounded up, so a text that needs part of a pixel more than the room
                // fails.
                EXPECT_LE(std::ceil(col->dataCell()->font().sizeOfString(shown).width), room)
                    << design << " " << id << " row " << row << " " << shown;
            }
        }
        double total = 0;
        for (const char* id : {"no", "filename", "playtime"})
            total += table.tableColumnWithIdentifier(id)->width() + table.intercellSpacing().width;
        ASSERT_NE(table.enclosingScrollView(), nullptr);
        // Together the columns must fit the visible width, or the table would have to scroll
        // sideways. Half a unit is allowed for rounding.
        EXPECT_LE(total, table.enclosingScrollView()->contentSize().width + 0.5) << design;
        // A picture of the dialog is saved only when the variable is set; no check depends on it.
        if (const char* out = std::getenv("LUMIO_SHOT_DIR")) {
            QImage shot = pf::ui::contentWidgetOf(dlg.window())->grab().toImage();
            shot.save(QString::fromStdString(std::string(out) + "/sounddialog-" + design + ".png"));
        }
        dlg.doCancel(nullptr);
    });
    EXPECT_FALSE(dlg.showDialog());
    EXPECT_TRUE(script.problems().empty());
}

INSTANTIATE_TEST_SUITE_P(BothSkins, SoundDialogLooks, ::testing::Values("tsb", "tsb2"));

} // namespace
