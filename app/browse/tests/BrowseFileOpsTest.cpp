// Delete, rename and shooting date from the browse window on a real folder with a
// catalogue: the dialogs answered by script, the files, the trash, the catalogue and
// the thumbnails checked afterwards, RAW+JPEG partners following their file.
#include "app/browse/tests/BrowseTestPictures.h"
#include "app/browse/tests/BrowseTestSupport.h"

#include "app/navigation/ZRTreeViewController.h"
#include "libraries/utilitiesdialog/ZRUtilitiesFileDialogs.h"
#include "platform/NotificationCenter.h"
#include "platform/testing/ModalScript.h"
#include "platform/testing/TestHelpers.h"
#include "platform/ui/Button.h"
#include "platform/ui/DatePicker.h"
#include "platform/ui/MenuItem.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "sdk/catalogue/ITevDB4FileDBMgr.h"
#include "sdk/catalogue/TevDB4.h"
#include "sdk/catalogue/TevDatabase.h"
#include "sdk/catalogue/TevKV3Date.h"
#include "sdk/catalogue/ZRDBColorMark.h"
#include "sdk/thumbnails/TevKV3Thumbnail.h"
#include "sdk/thumbnails/TevKV3TimeLineView.h"
#include "sdk/thumbnails/TevKV3ThumbnailTypes.h"
#include "sdk/ui/ZRAlertDialogController.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

using browsetest::CatalogueFolderFixture;
using browsetest::spinUntil;
using browsetest::writeTestJPEG;
namespace fs = std::filesystem;

namespace {

// Puts real pictures in a folder, opens the browse window on it, runs its commands by tag and then
// looks at the disk, the catalogue and the thumbnails. A test first calls files(), then show(),
// then select(), because the window reads the folder when it opens and thumbnails are looked up by
// path. A ModalScript with its answer queued has to exist before the command that opens the
// dialog, since the dialog is answered while that command runs. Notifications about deleted and
// changed files gather in posted_. The last test registers recording dialogs instead and checks
// what the window hands them.
std::string readAll(const std::string& path) { return pf::testing::readFileBytes(path); }
std::string run(const std::string& command) { return pf::testing::commandOutput(command); }

// window_ stays null until show() has run, so view(), thumb(), select(), validate() and
// shownNames() may be called only after it.
class BrowseFileOps : public CatalogueFolderFixture {
protected:
    // A fatal failure in the base SetUp only returns from that function, so it is asked for here
    // before going on. The observers are registered with a null object, so they hear the
    // notification from whichever sender posts it.
    void SetUp() override {
        CatalogueFolderFixture::SetUp();
        if (HasFatalFailure()) return;
        for (const char* name : {"zrThumbnailDeleteNotification", "zrThumbInfoChangedNotification"})
            tokens_.push_back(pf::NotificationCenter::defaultCenter().addObserverForName_object_usingBlock(
                name, nullptr, [this](const pf::Notification& n) { posted_.push_back(n); }));
    }
    // The observer blocks capture this, so they are removed before the fixture goes away, and the
    // window is released before the base class undoes its own setup. GoogleTest also calls this
    // after a failed SetUp; the token list is then empty and the window null, which both steps
    // accept.
    void TearDown() override {
        for (auto& t : tokens_) pf::NotificationCenter::defaultCenter().removeObserver(t);
        window_.reset();
        CatalogueFolderFixture::TearDown();
    }
    // Each JPEG gets its own grey, 70 for the first, 100 for the second, 130 for the third, so
    // that contents can be told apart later. A name ending in .NEF, in capitals, gets a line of
    // text such as "raw IMG_1.NEF" instead of picture data and does not advance the shade.
    void files(const std::vector<std::string>& names) {
        int shade = 40;
        for (const auto& n : names) {
            if (n.size() > 4 && n.substr(n.size() - 4) == ".NEF")
                std::ofstream(path(n)) << "raw " << n;
            else
                ASSERT_TRUE(writeTestJPEG(path(n), 32, 24, std::uint8_t(shade += 30))) << n;
        }
    }
    // The argument counts thumbnails, not files: with RAW and JPEG grouped, four files in two
    // pairs make show(2). Options that change the grouping have to be in the defaults before this
    // call.
    ZRBrowsWindowController& show(std::size_t shown) {
        // Stored before the window is made and started, so that it opens on the test's folder.
        defaults().setObject_forKey(pf::Value(folder_), "zrBWOpenDirPathKey");
        window_ = makeWindow();
        window_->showWindow(nullptr);
        window_->startBrowseFunction();
        auto v = window_->firstThumbnailView();
        EXPECT_TRUE(v);
        // Both conditions are needed: the view may not be loading yet when it is first asked, and
        // the count alone could be reached while loading still goes on.
        EXPECT_TRUE(spinUntil([&] { return !v->isLoading() && v->numberOfThumbnails() == shown; }))
            << v->numberOfThumbnails();
        return *window_;
    }
    TevKV3ThumbnailView& view() { return *window_->firstThumbnailView(); }
    TevKV3ThumbnailRef thumb(const std::string& n) { return view().thumbnailWithPath_ignoreFilter(path(n), true); }
    // Selects by adding one thumbnail at a time, which is why the old selection is cleared first.
    // The names must already be shown, as the result of thumb() is passed on unchecked. The last
    // argument keeps the view from posting a notification for each step.
    void select(const std::vector<std::string>& names) {
        view().unselectAll();
        for (const auto& n : names) view().selectThumbnail_expandSelection_postNotification(thumb(n), true, false);
    }
    // Asks the window as a menu would, with an item that carries only the tag. An empty answer
    // from validateMenuItem counts as disabled.
    bool validate(ZRBrowseCommandTag tag) {
        pf::MenuItem item("x", "doPluginToolButton:");
        item.setTag(tag);
        return window_->validateMenuItem(item).value_or(false);
    }
    // Lists what the filter lets through, sorted by name so that a comparison does not depend on
    // the order of display.
    std::vector<std::string> shownNames() {
        std::vector<std::string> names;
        for (const auto& t : view().thumbnailsIgnoreFilter(false)) names.push_back(t->fileName());
        std::sort(names.begin(), names.end());
        return names;
    }
    // The trash lies inside the test's temporary directory, and a deleted file is expected there
    // under its old name.
    std::string trashed(const std::string& n) const { return tempDir() + "/data/Trash/files/" + n; }
    // The command on one selected file, the date dialog confirmed with the date.
    void changeSelectedDateTo(const ZRExifDateTime& when) {
        pf::testing::ModalScript script;
        // The block runs while the dialog is open, that is, inside the command further down. An
        // ASSERT in it leaves only the block, not the test.
        script.answer("ZRShootingDateDialog", 0, [&](pf::ModalWindow& w) {
            auto* d = dynamic_cast<pf::Window*>(&w);
            ASSERT_TRUE(d);
            for (const auto& v : d->contentView()->subviews())
                if (auto* p = dynamic_cast<pf::DatePicker*>(v.get())) p->setDateValue(ZRShootingDateDialog::dateOfWallClock(when));
            // A second pass, so that the date is set before OK is pressed, whatever order the
            // subviews come in. The button is found by its localized title, which keeps this
            // working in other languages.
            for (const auto& v : d->contentView()->subviews())
                if (auto* b = dynamic_cast<pf::Button*>(v.get()); b && b->title() == ZRAlertDialogController::localized("IDGZ_OK"))
                    b->performClick();
        });
        window_->doPluginToolButton_tag(nullptr, 140);
        // Fails when the command opened no date dialog, which would otherwise look like a date
        // that was not changed.
        EXPECT_TRUE(script.isFullyConsumed());
    }

    std::shared_ptr<ZRBrowsWindowController> window_;
    std::vector<pf::ObserverToken> tokens_;
    // In order of arrival and never cleared during a test, so a count covers everything since
    // SetUp.
    std::vector<pf::Notification> posted_;
};

} // namespace

TEST_F(BrowseFileOps, DeleteMovesTheSelectionToTheTrashAndCleansUp) {
    files({"a.jpg", "b.jpg", "c.jpg"});
    // Read now, because after the delete the bytes can be found only in the trash.
    const std::string aBytes = readAll(path("a.jpg"));
    // Gives the file a colour mark in the catalogue, so that the 0 expected after the delete shows
    // a change and not just the starting state.
    ASSERT_TRUE(ZRDBColorMark::mark_which({path("a.jpg")}, 1));
    show(3);
    EXPECT_FALSE(validate(63)) << "nothing selected";
    select({"a.jpg", "b.jpg"});
    EXPECT_TRUE(validate(63));
    {
        // Cancelled: nothing changes.
        pf::testing::ModalScript script;
        script.answer("ZRDeleteFilesDialog", 0);
        window_->doPluginToolButton_tag(nullptr, 63);
        // Shows that the dialog did open, so the unchanged files come from the cancelling and not
        // from a command that did nothing.
        EXPECT_EQ(script.answeredWindows(), std::vector<std::string>{"ZRDeleteFilesDialog"});
        EXPECT_EQ(shownNames(), (std::vector<std::string>{"a.jpg", "b.jpg", "c.jpg"}));
        EXPECT_TRUE(posted_.empty());
    }
    pf::testing::ModalScript script;
    // For this dialog 1 confirms the delete, where 0 above cancelled it.
    script.answer("ZRDeleteFilesDialog", 1);
    window_->doPluginToolButton_tag(nullptr, 63);
    EXPECT_FALSE(fs::exists(path("a.jpg")));
    EXPECT_FALSE(fs::exists(path("b.jpg")));
    // Comparing the bytes proves that the file itself was moved, not just that something of that
    // name is in the trash.
    EXPECT_EQ(readAll(trashed("a.jpg")), aBytes);
    EXPECT_EQ(shownNames(), std::vector<std::string>{"c.jpg"});
    EXPECT_EQ(ZRDBColorMark::markNumForPath(path("a.jpg")), 0);
    // One notification covers both files. The cancelled round posted nothing, so the count of 1
    // belongs to the confirmed delete.
    ASSERT_EQ(posted_.size(), 1u);
    const auto& list = posted_.front().userInfo().at("deletedPath").arrayValue();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].stringValue(), path("a.jpg"));
}

TEST_F(BrowseFileOps, TheDeleteKeyOpensTheDeleteDialog) {
    files({"a.jpg", "b.jpg"});
    show(2);
    select({"b.jpg"});
    pf::testing::ModalScript script;
    script.answer("ZRDeleteFilesDialog", 1);
    // Posted with the view as its object, in place of a real key press, and the answer is already
    // queued at this point.
    pf::NotificationCenter::defaultCenter().postNotificationName_object("DeleteKeyDownInExtThumbnailNotification", &view());
    // Runs the event loop until the dialog has been answered, as it need not open during the post
    // itself. The result is checked on the next line, so a timeout shows up as a failure there.
    spinUntil([&] { return script.isFullyConsumed(); }, 30);
    EXPECT_TRUE(script.isFullyConsumed());
    EXPECT_FALSE(fs::exists(path("b.jpg")));
    EXPECT_TRUE(fs::exists(path("a.jpg")));
}

TEST_F(BrowseFileOps, TheRawPartnerFollowsItsFileToTheTrashAndToItsNewName) {
    files({"IMG_1.NEF", "IMG_1.JPG", "IMG_2.NEF", "IMG_2.JPG"});
    // Must be set before show(): with grouping on, the four files appear as two thumbnails, each
    // RAW file carrying its JPEG as partner.
    defaults().setBool_forKey(true, "TevUDCreateRawJpegGroupThumb");
    show(2);
    ASSERT_TRUE(thumb("IMG_1.NEF"));
    ASSERT_TRUE(thumb("IMG_1.NEF")->pairedThumbnail()) << "the data source pairs RAW and JPEG";
    // Rename: the JPEG takes the RAW file's new base name with its own extension.
    select({"IMG_1.NEF"});
    EXPECT_TRUE(validate(61));
    {
        pf::testing::ModalScript script;
        script.answer("ZRRenameFileDialog", 0, [&](pf::ModalWindow& w) {
            auto* d = dynamic_cast<pf::Window*>(&w);
            ASSERT_TRUE(d);
            // The dialog's name field is the first editable text field of the window.
            for (const auto& v : d->contentView()->subviews())
                if (auto* f = dynamic_cast<pf::TextField*>(v.get()); f && f->isEditable()) {
                    // The typed name includes the extension. The RAW file becomes TRIP.NEF, and
                    // its partner takes only the base name, which gives TRIP.JPG.
                    f->setStringValue("TRIP.NEF");
                    break;
                }
            for (const auto& v : d->contentView()->subviews())
                if (auto* b = dynamic_cast<pf::Button*>(v.get()); b && b->title() == ZRAlertDialogController::localized("IDGZ_OK"))
                    b->performClick();
        });
        window_->doPluginToolButton_tag(nullptr, 61);
        EXPECT_TRUE(script.isFullyConsumed());
    }
    EXPECT_TRUE(fs::exists(path("TRIP.NEF")));
    EXPECT_TRUE(fs::exists(path("TRIP.JPG")));
    EXPECT_FALSE(fs::exists(path("IMG_1.JPG")));
    ASSERT_FALSE(posted_.empty());
    // The notification maps old paths to new ones. The last one is read, as more than one may have
    // been posted by now.
    EXPECT_EQ(posted_.back().userInfo().at("paths").dictionaryValue().at(path("IMG_1.NEF")).stringValue(), path("TRIP.NEF"));
    // Delete: once the RAW file is gone its JPEG goes to the trash too.
    auto raw = view().thumbnailWithPath_ignoreFilter(path("IMG_2.NEF"), true);
    ASSERT_TRUE(raw);
    view().unselectAll();
    // Without expanding, the selection becomes just this thumbnail. The JPEG is not selected by
    // the test, so its move to the trash comes from the pairing.
    view().selectThumbnail_expandSelection_postNotification(raw, false, false);
    const std::string jpeg = readAll(path("IMG_2.JPG"));
    pf::testing::ModalScript script;
    script.answer("ZRDeleteFilesDialog", 1);
    window_->doPluginToolButton_tag(nullptr, 63);
    EXPECT_FALSE(fs::exists(path("IMG_2.NEF")));
    EXPECT_FALSE(fs::exists(path("IMG_2.JPG")));
    EXPECT_EQ(readAll(trashed("IMG_2.JPG")), jpeg);
    // The pair renamed before was not selected and has to survive this delete.
    EXPECT_TRUE(fs::exists(path("TRIP.JPG")));
}

TEST_F(BrowseFileOps, SeveralFilesAreRenamedByAPatternInTheSortOrder) {
    // Written and later selected with b before a, so that numbering a first can come only from
    // sorting.
    files({"b.jpg", "a.jpg", "c.jpg", "keep.jpg"});
    show(4);
    select({"b.jpg", "a.jpg", "c.jpg"});
    // Pairs of popup index and expected sort type. Index 9 and the -1 of an empty popup both give
    // 1000, the same as index 0.
    const std::pair<long, int> sorts[] = {{0, 1000}, {1, 1001}, {4, 1006}, {6, 1004}, {8, 1008}, {9, 1000}, {-1, 1000}};
    for (auto [index, type] : sorts) EXPECT_EQ(ZRBrowsWindowController::renameSortTypeForSortPopIndex(index), type) << index;
    pf::testing::ModalScript script;
    script.answer("KVRenameDialog", 0, [&](pf::ModalWindow& w) {
        auto* d = dynamic_cast<pf::Window*>(&w);
        ASSERT_TRUE(d);
        // Only the first editable field takes the base name; the flag keeps the loop from writing
        // "day" into the dialog's other fields.
        bool first = true;
        for (const auto& v : d->contentView()->subviews())
            if (auto* f = dynamic_cast<pf::TextField*>(v.get()); f && f->isEditable() && first) {
                f->setStringValue("day");
                first = false;
            }
        for (const auto& v : d->contentView()->subviews())
            if (auto* b = dynamic_cast<pf::Button*>(v.get()); b && b->title() == ZRAlertDialogController::localized("IDGZ_OK"))
                b->performClick();
    });
    window_->doPluginToolButton_tag(nullptr, 61);
    EXPECT_TRUE(script.isFullyConsumed());
    // Numbered by name, the window's sort.
    for (auto [from, to] : {std::pair{"a.jpg", "day001.jpg"}, {"b.jpg", "day002.jpg"}, {"c.jpg", "day003.jpg"}}) {
        // Each file is checked three ways: the old name is gone, the new one is on disk, and the
        // view finds a thumbnail under the new path.
        EXPECT_FALSE(fs::exists(path(from))) << from;
        EXPECT_TRUE(fs::exists(path(to))) << to;
        EXPECT_TRUE(view().thumbnailWithPath_ignoreFilter(path(to), true)) << to;
    }
    EXPECT_TRUE(fs::exists(path("keep.jpg")));
}

TEST_F(BrowseFileOps, TheShootingDateIsWrittenAndAMissingFileOpensNoDialog) {
    files({"a.jpg", "b.jpg"});
    show(2);
    select({"a.jpg"});
    EXPECT_TRUE(validate(140));
    changeSelectedDateTo({2018, 4, 5, 6, 7, 8});
    // Read back with exiftool, so that the program's own reader cannot hide a mistake of its
    // writer. The wall clock time must come back unshifted: 6:07:08 goes in and 06:07:08 comes
    // out.
    EXPECT_EQ(run("exiftool -s3 -DateTimeOriginal '" + path("a.jpg") + "'"), "2018:04:05 06:07:08");
    // A file deleted behind the window's back: the alert, and no dialog.
    select({"a.jpg", "b.jpg"});
    // Removed after it was selected, so the window still holds a thumbnail for a file that no
    // longer exists.
    fs::remove(path("b.jpg"));
    pf::testing::ModalScript script;
    // Answers whichever window comes first, without naming it. The list compared below then tells
    // which one it was, and that the date dialog did not follow.
    script.answer(1);
    window_->doPluginToolButton_tag(nullptr, 141);
    EXPECT_EQ(script.answeredWindows(),
              std::vector<std::string>{"alert:" + ZRAlertDialogController::localized("IDGM_KV2_LINKED_FILE_MISSING")});
}

TEST_F(BrowseFileOps, TheTimeLineFollowsADateChangeAndKeepsItsActiveRange) {
    files({"a.jpg", "b.jpg"});
    TevDB4Ref<ITevDB4FileDBMgr> mgr;
    ASSERT_EQ(TevDB4_CreateInstance(IID_ITevDB4FileDBMgr, mgr.put()), kTevDB4_OK);
    // Puts a picture into the catalogue with a given shooting date. The months of the time line
    // come from these records, not from the files, whose own dates are not set here.
    auto record = [&](const std::string& name, ZRExifDateTime when) {
        TevDB4Ref<ITevDB4FileDBRecord> rec;
        ASSERT_EQ(TevDB4_CreateInstance(IID_ITevDB4FileDBRecord, rec.put()), kTevDB4_OK);
        rec->SetFilePath(path(name));
        rec->SetShootingDateTime(TevKV3Date::ullValueWithDate(ZRShootingDateDialog::dateOfWallClock(when)));
        std::uint64_t id = 0;
        ASSERT_EQ(mgr->InsertFileRecord(rec.get(), &id), kTevDB4_OK);
    };
    record("a.jpg", {2020, 1, 15, 12, 0, 0});
    record("b.jpg", {2020, 3, 10, 12, 0, 0});
    ASSERT_EQ(mgr->Commit(kTevDB4CommitAll), kTevDB4_OK);
    show(2);
    auto line = std::make_shared<TevKV3TimeLineView>(pf::Rect(0, 0, 400, 40));
    window_->getWindow()->contentView()->addSubview(line);
    window_->setTimeLineView(line);
    line->reloadData();
    auto month = [](int y, int m) { TevKV3DateComponents c; c.year = y; c.month = m; c.day = 1; return c; };
    // February to March 2020 leaves out January, the month a.jpg is about to leave, and April
    // 2018, the month it moves to. The items before the range therefore change while the range
    // itself must not.
    line->setActiveRangeStart(month(2020, 2));
    line->setActiveRangeLast(month(2020, 3));
    ASSERT_TRUE(line->timeLineItemWithYear_month(2020, 1));
    ASSERT_FALSE(line->timeLineItemWithYear_month(2018, 4));
    // Compares months only, so (2, 3) stands for February to March. A range that was lost falls
    // back to the default components and fails the comparison.
    auto range = [&] {
        return std::pair{line->activeRangeStart().value_or(TevKV3DateComponents{}).month,
                         line->activeRangeLast().value_or(TevKV3DateComponents{}).month};
    };

    select({"a.jpg"});
    changeSelectedDateTo({2018, 4, 5, 6, 7, 8});
    ASSERT_TRUE(line->timeLineItemWithYear_month(2018, 4)) << "the new month shows";
    EXPECT_EQ(line->timeLineItemWithYear_month(2018, 4)->photoCount(), 1u);
    // The emptied month keeps its item with a count of 0 instead of disappearing.
    EXPECT_EQ(line->timeLineItemWithYear_month(2020, 1)->photoCount(), 0u);
    EXPECT_EQ(range(), (std::pair{2, 3}));

    // One file from the command: the time line is read again even when the dialog is cancelled.
    TevDB4Ref<ITevDB4FileDBRecord> b;
    std::uint64_t bID = 0;
    ASSERT_EQ(mgr->GetFileRecordByPath(path("b.jpg"), b.put(), &bID), kTevDB4_OK);
    // Changed in the catalogue directly, without telling the window, so June 2021 can appear only
    // if the time line reads the records again.
    b->SetShootingDateTime(TevKV3Date::ullValueWithDate(ZRShootingDateDialog::dateOfWallClock({2021, 6, 1, 12, 0, 0})));
    ASSERT_EQ(mgr->UpdateFileRecord(bID, b.get()), kTevDB4_OK);
    ASSERT_EQ(mgr->Commit(kTevDB4CommitAll), kTevDB4_OK);
    {
        pf::testing::ModalScript script;
        // No block this time: the dialog closes without a date being set or OK being pressed.
        script.answer("ZRShootingDateDialog", 0);
        window_->doPluginToolButton_tag(nullptr, 140);
    }
    EXPECT_TRUE(line->timeLineItemWithYear_month(2021, 6));
    EXPECT_EQ(range(), (std::pair{2, 3}));

    // Out of a window the time line is left alone.
    line->removeFromSuperview();
    b->SetShootingDateTime(TevKV3Date::ullValueWithDate(ZRShootingDateDialog::dateOfWallClock({2022, 6, 1, 12, 0, 0})));
    ASSERT_EQ(mgr->UpdateFileRecord(bID, b.get()), kTevDB4_OK);
    ASSERT_EQ(mgr->Commit(kTevDB4CommitAll), kTevDB4_OK);
    window_->refreshTimeLineAfterDateChange();
    // The record already says June 2022, so a missing item means that the refresh skipped the
    // view.
    EXPECT_FALSE(line->timeLineItemWithYear_month(2022, 6));
}

namespace {

// Records what the window hands the date dialogs, and changes nothing.
struct DateDialogRecord {
    int type = 0;
    bool calendar = false;
    std::size_t paths = 0;
};

// Takes the place of a date dialog and appends one entry to the log when shown. The log is
// borrowed, so it has to outlive the dialogs that write to it.
class RecordingDateDialog : public ZRUtilitiesDialogContent {
public:
    RecordingDateDialog(int type, std::vector<DateDialogRecord>* log) : type_(type), log_(log) {}
    // A single path counts as 1, so both ways of handing over files end up in the same number.
    void setPath(const std::string&) override { paths_ = 1; }
    void setPathArray(const std::vector<std::string>& paths) override { paths_ = paths.size(); }
    void setIsInCalendarMode(bool on) override { calendar_ = on; }
    // Logs what the setters have left behind, so it sees only values given before the dialog is
    // shown. Returning false means not confirmed, and no file is touched.
    bool showDialog() override {
        log_->push_back({type_, calendar_, paths_});
        return false;
    }

private:
    int type_;
    std::vector<DateDialogRecord>* log_;
    bool calendar_ = false;
    std::size_t paths_ = 0;
};

} // namespace

TEST_F(BrowseFileOps, OnlyTheSeveralFilesDateDialogOpensInCalendarModeOnTheAlbumTab) {
    files({"a.jpg", "b.jpg"});
    show(2);
    ZRUtilitiesFileDialogsInstall();
    std::vector<DateDialogRecord> log;
    // Registered after the installation of the usual dialogs, so that for types 9 and 10 these are
    // the ones the window gets.
    for (int type : {9, 10})
        ZRUtilitiesDialog::registerDialogType(type, [type, &log] { return std::make_unique<RecordingDateDialog>(type, &log); });
    struct Case {
        long tab;
        std::string identifier;
        bool severalInCalendarMode;
    };
    // On the album tab the log should read type 9 without calendar mode, then type 10 with it and
    // 2 paths. On the folder tab both entries are without it.
    for (const Case& c : {Case{1, "folder", false}, Case{2, "album", true}}) {
        // Emptied for each tab, so that the size of 2 below counts only the two commands of this
        // round.
        log.clear();
        ASSERT_TRUE(window_->treeViewController());
        window_->treeViewController()->selectTabViewWithoutNotification();
        window_->setSourceListSelectedTab(c.tab);
        // Makes sure the tab really changed; otherwise the calendar check would be about the wrong
        // one.
        ASSERT_EQ(window_->getSelectedTabIdentifierInTreeTab(), c.identifier);
        select({"a.jpg"});
        window_->doPluginToolButton_tag(nullptr, 140);
        select({"a.jpg", "b.jpg"});
        window_->doPluginToolButton_tag(nullptr, 141);
        ASSERT_EQ(log.size(), 2u) << c.identifier;
        EXPECT_EQ(log[0].type, 9);
        EXPECT_FALSE(log[0].calendar) << c.identifier;
        EXPECT_EQ(log[1].type, 10);
        EXPECT_EQ(log[1].paths, 2u);
        EXPECT_EQ(log[1].calendar, c.severalInCalendarMode) << c.identifier;
    }
}
