// Albums and people from the browse window on a catalogue on disk: deleting and
// renaming them through their dialogs (answered by script), what stays in the
// catalogue and on the disk; delete and rename reaching the shortcut list; the
// time line after a deletion; a full-screen light box taking the file out of its
// panes; files registered in an album through the window and the delegate's way.
#include "app/browse/tests/BrowseTestSupport.h"
#include "sdk/catalogue/tests/TevDB4TestRef.h"

#include "app/browse/ZRSelectionBoxController.h"
#include "libraries/albumtool/ZRAlbumToolViewController.h"
#include "platform/NotificationCenter.h"
#include "platform/testing/ModalScript.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Button.h"
#include "platform/ui/MenuItem.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "sdk/catalogue/ITevDB4AlbumDBMgr.h"
#include "sdk/catalogue/ITevDB4FaceDBMgr.h"
#include "sdk/catalogue/ITevDB4FileDBMgr.h"
#include "sdk/catalogue/TevDatabase.h"
#include "sdk/catalogue/TevKV3Date.h"
#include "sdk/imaging/FileSave.h"
#include "sdk/imaging/ZRBitmap.h"
#include "sdk/plugin/ZRLightBoxContainer.h"
#include "sdk/plugin/ZRPlugin.h"
#include "sdk/slideshow/KVSlideshowController.h"
#include "sdk/thumbnails/TevKV3Thumbnail.h"
#include "sdk/thumbnails/TevKV3ThumbnailDataSourceAlbumDBRecord.h"
#include "sdk/thumbnails/TevKV3ThumbnailDataSourceIndividual.h"
#include "sdk/thumbnails/TevKV3TimeLineView.h"
#include "sdk/ui/ZRAlertDialogController.h"
#include "sdk/ui/ZRShortcutView.h"

#include "sdk/ui/TevNavigationBarView.h"
#include <gtest/gtest.h>

#include <filesystem>

using browsetest::CatalogueFolderFixture;
using browsetest::spinUntil;
namespace fs = std::filesystem;

namespace {

// Noon in GMT keeps the month and day clear of time zone shifts. Answers 0 if the date cannot be
// made.
std::uint64_t dateValue(int year, int month, int day) {
    TevKV3DateComponents c;
    c.year = year, c.month = month, c.day = day, c.hour = 12;
    auto d = TevKV3Date::dateWithDateComponents_timeZone(c, TevKV3TimeZone::gmt());
    return d ? TevKV3Date::ullValueWithDate(*d) : 0;
}

// Builds a small catalogue over real files, opens a window on the folder or on a list, and reads
// results back from the catalogue by id. The lookups do not go through the window, so they show
// what was stored and not just what is displayed.
class BrowseAlbums : public CatalogueFolderFixture {
protected:
    void SetUp() override {
        CatalogueFolderFixture::SetUp();
        // Fatal assertions in the base SetUp return only from there, so the rest has to be skipped
        // by hand.
        if (HasFatalFailure()) return;
        auto bmp = ZRBitmap::create(32, 24, 3, 8);
        FileSave saver;
        for (const char* n : {"a.jpg", "b.jpg", "c.jpg"})
            ASSERT_EQ(saver.saveAsJPEG_atPath_quality_atomically(bmp, path(n), 0.9f, false), 0);
        // The albums come first because each file record carries the id of its album.
        summer_ = ZRAlbumToolViewController::createAlbumNamed("Summer");
        winter_ = ZRAlbumToolViewController::createAlbumNamed("Winter");
        // Summer gets one picture from January and one from March, Winter one from March. The time
        // line test counts on two in March.
        addFile("a.jpg", summer_, dateValue(2025, 1, 10));
        addFile("b.jpg", summer_, dateValue(2025, 3, 5));
        addFile("c.jpg", winter_, dateValue(2025, 3, 20));
    }
    void TearDown() override {
        // Also called in the middle of a test, by the renaming cases, so it leaves the fixture
        // ready for another SetUp.
        if (window_) window_->close();
        window_.reset();
        CatalogueFolderFixture::TearDown();
    }
    void addFile(const std::string& n, std::uint64_t album, std::uint64_t shot) {
        auto files = make<ITevDB4FileDBMgr>(IID_ITevDB4FileDBMgr);
        auto rec = make<ITevDB4FileDBRecord>(IID_ITevDB4FileDBRecord);
        rec->SetFilePath(path(n));
        rec->SetFileName(n);
        rec->SetAlbumID(album);
        rec->SetShootingDateTime(shot);
        std::uint64_t id = 0;
        // A failed assertion leaves this helper but not its caller; the name then has no entry in
        // fileIDs_.
        ASSERT_EQ(files->InsertFileRecord(rec.get(), &id), kTevDB4_OK);
        ASSERT_EQ(files->Commit(kTevDB4CommitAll), kTevDB4_OK);
        fileIDs_[n] = id;
    }
    // Two people: Aino with faces in a.jpg and b.jpg, Brita with one in c.jpg.
    void addPeople() {
        // Needs the ids that addFile has stored, so it runs after SetUp.
        auto faces = make<ITevDB4FaceDBMgr>(IID_ITevDB4FaceDBMgr);
        for (const auto& [name, files] : std::vector<std::pair<std::string, std::vector<std::string>>>{
                 {"Aino", {"a.jpg", "b.jpg"}}, {"Brita", {"c.jpg"}}}) {
            auto person = make<ITevDB4IndividualDBRecord>(IID_ITevDB4IndividualDBRecord);
            person->SetName(name);
            person->SetAttribute(1);
            std::uint64_t id = 0;
            ASSERT_EQ(faces->InsertIndividual(person.get(), &id), kTevDB4_OK);
            people_[name] = id;
            for (const auto& f : files) {
                auto face = make<ITevDB4FaceDBRecord>(IID_ITevDB4FaceDBRecord);
                // A face ties a file to a person by their ids. A name missing from fileIDs_ would
                // be entered by the subscript with id 0.
                face->SetFileID(fileIDs_[f]);
                face->SetIndividualID(id);
                face->SetFaceRect(0.2f, 0.2f, 0.3f, 0.3f);
                std::uint64_t faceID = 0;
                ASSERT_EQ(faces->InsertFace(face.get(), pf::Data(), pf::Data(), &faceID), kTevDB4_OK);
                // Kept because a face has to be found again by its own id once its person is gone.
                faceIDs_[name].push_back(faceID);
            }
        }
        ASSERT_EQ(faces->Commit(kTevDB4CommitAll), kTevDB4_OK);
    }
    ZRBrowsWindowController& showFolder() {
        defaults().setObject_forKey(pf::Value(folder_), "zrBWOpenDirPathKey");
        window_ = makeWindow();
        window_->showWindow(nullptr);
        window_->startBrowseFunction();
        // The three pictures that SetUp wrote.
        EXPECT_TRUE(spinUntil([&] { return loaded(3); }));
        return *window_;
    }
    // The window browsing a list of albums or people.
    ZRBrowsWindowController& showRoot(const std::shared_ptr<TevKV3ThumbnailDataSource>& root, std::size_t count) {
        // The window starts on the folder, and once that has loaded its source is replaced by the
        // given root. Loading goes on while the events run, so the new count is waited for as
        // well.
        showFolder();
        window_->popAllThumbnailDataSource();
        window_->pushThumbnailDataSource(root);
        EXPECT_TRUE(spinUntil([&] { return loaded(count); }));
        return *window_;
    }
    std::shared_ptr<TevKV3ThumbnailDataSourceAlbumDBRecord> albumList() {
        auto albums = make<ITevDB4AlbumDBMgr>(IID_ITevDB4AlbumDBMgr);
        CTevGeneralList<ITevDB4AlbumDBRecord> list;
        EXPECT_EQ(albums->GetAlbumList(&list), kTevDB4_OK);
        std::vector<ITevDB4AlbumDBRecord*> records;
        for (auto* i = list.First(); i; i = i->next) records.push_back(i->record);
        auto ds = std::make_shared<TevKV3ThumbnailDataSourceAlbumDBRecord>();
        // The source gets the records while the list still holds its references; ReleaseAll comes
        // after.
        ds->setAlbumDBRecordArray(records);
        list.ReleaseAll();
        return ds;
    }
    TevKV3ThumbnailView& view() { return *window_->firstThumbnailView(); }
    // The count is asked for as well as the end of loading, so an idle view still on the folder
    // with 3 pictures does not pass for a list of 2.
    bool loaded(std::size_t n) { return !view().isLoading() && view().numberOfThumbnails() == n; }
    std::vector<std::string> shownTitles() {
        std::vector<std::string> out;
        for (const auto& t : view().thumbnailsIgnoreFilter(false)) out.push_back(t->title());
        // Sorted, so that the tests do not depend on the order in the view.
        std::sort(out.begin(), out.end());
        return out;
    }
    void selectTitled(const std::vector<std::string>& titles) {
        // Starts from an empty selection and adds each match to it. A title that is not shown
        // selects nothing and raises no failure here.
        view().unselectAll();
        for (const auto& t : view().thumbnailsIgnoreFilter(false))
            if (std::find(titles.begin(), titles.end(), t->title()) != titles.end())
                view().selectThumbnail_expandSelection_postNotification(t, true, false);
    }
    bool validate(ZRBrowseCommandTag tag) {
        // The commands share one action and are told apart by the tag. In these tests 61 renames
        // and 63 deletes.
        pf::MenuItem item("x", "doPluginToolButton:");
        item.setTag(tag);
        return window_->validateMenuItem(item).value_or(false);
    }
    std::optional<std::string> albumName(std::uint64_t id) {
        auto albums = make<ITevDB4AlbumDBMgr>(IID_ITevDB4AlbumDBMgr);
        TevDB4Ref<ITevDB4AlbumDBRecord> rec;
        // No value means that the album has no record, which keeps a deleted album apart from one
        // with an empty name.
        if (albums->GetAlbumRecordByID(id, rec.put()) != kTevDB4_OK) return std::nullopt;
        std::string n;
        rec->GetName(&n);
        return n;
    }
    std::optional<std::string> personName(std::uint64_t id) {
        auto faces = make<ITevDB4FaceDBMgr>(IID_ITevDB4FaceDBMgr);
        TevDB4Ref<ITevDB4IndividualDBRecord> rec;
        // As with albums, no value means that the person is gone.
        if (faces->GetIndividual(id, 1, rec.put()) != kTevDB4_OK) return std::nullopt;
        std::string n;
        rec->GetName(&n);
        return n;
    }
    std::uint64_t albumOfFile(const std::string& n) {
        auto files = make<ITevDB4FileDBMgr>(IID_ITevDB4FileDBMgr);
        TevDB4Ref<ITevDB4FileDBRecord> rec;
        // Starts with all bits set, so a file missing from the catalogue is not mistaken for one
        // with album 0.
        std::uint64_t album = ~0ull;
        if (files->GetFileRecordByPath(path(n), rec.put(), nullptr) == kTevDB4_OK) rec->GetAlbumID(&album);
        return album;
    }

    std::uint64_t summer_ = 0, winter_ = 0;
    std::map<std::string, std::uint64_t> fileIDs_, people_;
    // Each call of addPeople appends here, while the maps above are overwritten by name.
    std::map<std::string, std::vector<std::uint64_t>> faceIDs_;
    std::shared_ptr<ZRBrowsWindowController> window_;
};

} // namespace

TEST_F(BrowseAlbums, DeletingAnAlbumDeletesTheAlbumNotItsPictures) {
    auto& w = showRoot(albumList(), 2);
    ASSERT_TRUE(w.selectionBoxController());
    // One picture of the album to be deleted and one of the other go into box 1, so the end of the
    // test can show that just the first is taken out.
    w.selectionBoxController()->addFiles_from_to({path("a.jpg"), path("c.jpg")}, nullptr, 1);
    selectTitled({"Summer"});
    EXPECT_TRUE(validate(63));
    {
        // This script has a block of its own so that it is gone before the next one is set up.
        // Answered with 0, the dialog has to leave the album alone.
        pf::testing::ModalScript script;
        script.answer("ZRDeleteDialogController", 0);
        w.doPluginToolButton_tag(nullptr, 63);
        EXPECT_TRUE(script.isFullyConsumed());
        EXPECT_EQ(albumName(summer_), "Summer");
    }
    pf::testing::ModalScript script;
    // Shows that the check box was really found. Without it the loop would pass quietly over a
    // dialog that has none.
    bool ticked = false;
    script.answer("ZRDeleteDialogController", 1, [&](pf::ModalWindow& win) {
        // The pictures leave the library too, never the disk.
        for (const auto& v : dynamic_cast<pf::Window&>(win).contentView()->subviews())
            if (auto* b = dynamic_cast<pf::Button*>(v.get()); b && b->buttonType() == pf::ButtonType::Switch) {
                b->setState(pf::OnState);
                ticked = true;
            }
    });
    w.doPluginToolButton_tag(nullptr, 63);
    EXPECT_TRUE(script.isFullyConsumed());
    EXPECT_TRUE(ticked);
    EXPECT_EQ(albumName(summer_), std::nullopt);
    EXPECT_EQ(albumName(winter_), "Winter");
    // All three files stay on the disk, those of the deleted album included.
    for (const char* n : {"a.jpg", "b.jpg", "c.jpg"}) EXPECT_TRUE(fs::exists(path(n))) << n;
    // An id of 0 means that the catalogue does not know the file. The picture of the other album
    // keeps its record and its album.
    EXPECT_EQ(TevDatabase::fileIDOfFile(path("a.jpg")), 0u);
    EXPECT_EQ(albumOfFile("c.jpg"), winter_);
    // The removed picture left box A; the other stays.
    EXPECT_EQ(w.selectionBoxController()->pathsOfBox(1), std::vector<std::string>{path("c.jpg")});
    // The refreshed list shows the album that is left.
    EXPECT_TRUE(spinUntil([&] { return loaded(1); }));
    EXPECT_EQ(shownTitles(), std::vector<std::string>{"Winter"});
}

TEST_F(BrowseAlbums, DeletingAPersonAsksFirstAndLeavesTheFacesUnassigned) {
    // The people have to be in the catalogue before the window lists them.
    addPeople();
    auto& w = showRoot(std::make_shared<TevKV3ThumbnailDataSourceIndividual>(), 2);
    selectTitled({"Aino"});
    EXPECT_TRUE(validate(63));
    // An alert is known to the script by its localized question, whereas the dialogs go by their
    // identifiers.
    const std::string question = "alert:" + ZRAlertDialogController::localized("IDGZ_KL3_DELETE_PERSON");
    {
        pf::testing::ModalScript script;
        // The second button keeps the person. The first one, pressed further down, deletes it.
        script.answer(question, pf::AlertSecondButtonReturn);
        w.doPluginToolButton_tag(nullptr, 63);
        EXPECT_TRUE(script.isFullyConsumed());
        EXPECT_EQ(personName(people_["Aino"]), "Aino");
        EXPECT_EQ(shownTitles(), (std::vector<std::string>{"Aino", "Brita"}));
    }
    pf::testing::ModalScript script;
    script.answer(question, pf::AlertFirstButtonReturn);
    w.doPluginToolButton_tag(nullptr, 63);
    EXPECT_TRUE(script.isFullyConsumed());
    EXPECT_EQ(personName(people_["Aino"]), std::nullopt);
    EXPECT_EQ(personName(people_["Brita"]), "Brita");
    // Read without waiting, so the list has to be up to date when the command returns.
    EXPECT_EQ(shownTitles(), std::vector<std::string>{"Brita"});
    auto faces = make<ITevDB4FaceDBMgr>(IID_ITevDB4FaceDBMgr);
    for (auto id : faceIDs_["Aino"]) {
        TevDB4Ref<ITevDB4FaceDBRecord> face;
        ASSERT_EQ(faces->GetFace(id, 1, face.put()), kTevDB4_OK);
        // Starts at 1, so that a call which writes nothing is not taken for an unassigned face,
        // whose owner is 0.
        std::uint64_t owner = 1;
        face->GetIndividualID(&owner);
        EXPECT_EQ(owner, 0u);
    }
    // The pictures the person was seen in keep their records.
    for (const char* n : {"a.jpg", "b.jpg"}) EXPECT_NE(TevDatabase::fileIDOfFile(path(n)), 0u) << n;
}

TEST_F(BrowseAlbums, AnAlbumOrAPersonIsRenamedInTheCatalogueOnlyWithANewName) {
    addPeople();
    // Each case gives the text typed, the answer of the dialog and the name expected afterwards.
    // Blanks around a name are cut off, so " Summer 2026 " is stored as "Summer 2026", while two
    // blanks leave nothing and the old name stays.
    struct Case {
        const char* what;
        bool album;
        const char* typed;
        pf::ModalResponse answer;
        const char* expected;
    };
    const Case cases[] = {
        {"album renamed", true, " Summer 2026 ", 1, "Summer 2026"},
        {"album, empty name", true, "  ", 1, "Summer"},
        {"album, cancelled", true, "Autumn", 0, "Summer"},
        {"person renamed", false, "Aino K.", 1, "Aino K."},
        {"person, empty name", false, "", 1, "Aino"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case needs the names as first written: after "album renamed" there would be no
        // "Summer" to select. The fixture is therefore taken down and set up again by hand, people
        // included.
        TearDown();
        SetUp();
        addPeople();
        std::shared_ptr<TevKV3ThumbnailDataSource> root;
        if (c.album) root = albumList();
        else root = std::make_shared<TevKV3ThumbnailDataSourceIndividual>();
        auto& w = showRoot(root, 2);
        const std::string old = c.album ? "Summer" : "Aino";
        selectTitled({old});
        EXPECT_TRUE(validate(61));
        pf::testing::ModalScript script;
        // The handler can take its surroundings by reference because it runs inside the command
        // below, while they still exist.
        script.answer("ZRRenameDialogController", c.answer, [&](pf::ModalWindow& win) {
            auto& window = dynamic_cast<pf::Window&>(win);
            std::vector<std::string> shown;
            pf::TextField* newName = nullptr;
            for (const auto& v : window.contentView()->subviews())
                if (auto* f = dynamic_cast<pf::TextField*>(v.get())) {
                    shown.push_back(f->stringValue());
                    if (f->isEditable()) newName = f;
                }
            // The old name stands in two fields, one to read and one to edit, and the editable one
            // starts with it.
            EXPECT_EQ(std::count(shown.begin(), shown.end(), old), 2) << "old and new name";
            // Leaves only the handler when it fails; the test itself goes on to the checks below.
            ASSERT_TRUE(newName);
            newName->setStringValue(c.typed);
        });
        w.doPluginToolButton_tag(nullptr, 61);
        EXPECT_TRUE(script.isFullyConsumed());
        // The name is read by id, so a rename that made a new record and left the old one would
        // not pass.
        EXPECT_EQ(c.album ? albumName(summer_) : personName(people_["Aino"]), c.expected);
        // The item has to be still selected after the command, under its new name or, when the
        // rename was refused, under the old one.
        auto selected = view().getSelectedThumbObj();
        ASSERT_EQ(selected.size(), 1u);
        EXPECT_EQ(selected.front()->title(), c.expected);
    }
}

TEST_F(BrowseAlbums, TwoAlbumsSelectedAreNotRenamed) {
    auto& w = showRoot(albumList(), 2);
    selectTitled({"Summer", "Winter"});
    EXPECT_FALSE(validate(61));
    pf::testing::ModalScript script; // no dialog may open
    // Called directly, past the menu check above, so the methods themselves have to refuse two
    // albums.
    w.changeAlbumName();
    w.changeName();
    // No window was answered and none was reported as unexpected, so no dialog was opened at all.
    EXPECT_TRUE(script.answeredWindows().empty());
    EXPECT_TRUE(script.problems().empty());
    EXPECT_EQ(albumName(summer_), "Summer");
}

TEST_F(BrowseAlbums, WithTheShortcutListFocusedDeleteAndRenameActOnItsItem) {
    auto& w = showFolder();
    auto* shortcuts = w.shortcutView();
    ASSERT_TRUE(shortcuts);
    // The folder takes row 0 and the temporary folder row 1. The second one has to survive the
    // deletion.
    ASSERT_TRUE(shortcuts->addShortcut(folder_));
    ASSERT_TRUE(shortcuts->addShortcut(tempDir()));
    shortcuts->selectRow(0);
    // The focus decides what the commands act on, so it is set before they are validated or run.
    ASSERT_TRUE(w.window()->makeFirstResponder(shortcuts));
    // A picture is selected too, so a command that went to the wrong place would have something to
    // act on.
    view().selectThumbnail_expandSelection_postNotification(view().thumbnailAtIndex(0), false, false);
    EXPECT_TRUE(validate(61));
    EXPECT_TRUE(validate(63));

    pf::testing::ModalScript script;
    script.answer("alert:" + ZRAlertDialogController::localized("IDGZ_SHORTCUT_RENAME"), pf::kModalResponseStop,
                  [](pf::ModalWindow& win) {
                      pf::Alert* a = pf::Alert::forWindow(win);
                      auto field = std::dynamic_pointer_cast<pf::TextField>(a->accessoryView());
                      ASSERT_TRUE(field);
                      EXPECT_EQ(field->stringValue(), "pictures");
                      field->setStringValue("Holiday pictures");
                      // Presses the first button after the new title is in the field, which
                      // confirms it.
                      a->pressButtonAtIndex(0);
                  });
    w.doPluginToolButton_tag(nullptr, 61);
    EXPECT_EQ(shortcuts->titleOfRow(0), "Holiday pictures");
    EXPECT_TRUE(fs::exists(folder_)) << "the folder keeps its name";
    // Delete takes the shortcut away, not the selected picture.
    w.doPluginToolButton_tag(nullptr, 63);
    EXPECT_TRUE(script.isFullyConsumed());
    EXPECT_EQ(shortcuts->shortcuts(), std::vector<std::string>{tempDir()});
    // The picture is still selected, but with the focus in the shortcut list it does not enable
    // the command.
    EXPECT_FALSE(validate(63)) << "no shortcut selected";
    for (const char* n : {"a.jpg", "b.jpg", "c.jpg"}) EXPECT_TRUE(fs::exists(path(n))) << n;
}

TEST_F(BrowseAlbums, TheTimeLineFollowsADeletionAndKeepsItsRange) {
    auto& w = showFolder();
    // The test makes its own time line and gives it to the window, which has to keep it up to date
    // from then on.
    auto line = std::make_shared<TevKV3TimeLineView>(pf::Rect(0, 0, 400, 54));
    w.window()->contentView()->addSubview(line);
    w.setTimeLineView(line);
    line->reloadData();
    // The active range runs from February to March, so it ends in the month that loses a picture.
    const TevKV3DateComponents feb{2025, 2, 1}, mar{2025, 3, 1};
    line->setActiveRangeStart(feb);
    line->setActiveRangeLast(mar);
    ASSERT_TRUE(line->timeLineItemWithYear_month(2025, 3));
    // The pictures of 5 and 20 March; the one of 10 January belongs to another item.
    EXPECT_EQ(line->timeLineItemWithYear_month(2025, 3)->photoCount(), 2u);
    view().unselectAll();
    view().selectThumbnail_expandSelection_postNotification(view().thumbnailWithPath_ignoreFilter(path("b.jpg"), true), false, false);
    pf::testing::ModalScript script;
    script.answer("ZRDeleteFilesDialog", 1);
    w.doPluginToolButton_tag(nullptr, 63);
    EXPECT_TRUE(script.isFullyConsumed());
    // Deleting a picture takes the file from the disk, unlike the deletion of an album.
    EXPECT_FALSE(fs::exists(path("b.jpg")));
    // The item is looked up again and not kept from before, since the deletion may have rebuilt
    // the items.
    ASSERT_TRUE(line->timeLineItemWithYear_month(2025, 3));
    EXPECT_EQ(line->timeLineItemWithYear_month(2025, 3)->photoCount(), 1u);
    EXPECT_EQ(line->activeRangeStart(), std::optional<TevKV3DateComponents>(feb));
    EXPECT_EQ(line->activeRangeLast(), std::optional<TevKV3DateComponents>(mar));
}

namespace {
// Stands in for the panes of a light box. It is a view and a container in one object, so the view
// handed out by the plugin can also be asked to remove a file. It merely notes the paths and
// reports success.
class LightBoxPanes : public pf::View, public ZRLightBoxContainer {
public:
    bool fullScreen = true;
    std::vector<std::string> removed;
    bool isFullScreenMode() const override { return fullScreen; }
    bool removeFromLightBox(const std::string& path) override {
        removed.push_back(path);
        return true;
    }
};
// A plugin with nothing but a container view. The panes are open to the test, which switches their
// mode and reads what was removed.
class LightBoxFunction : public ZRPlugin {
public:
    std::shared_ptr<LightBoxPanes> panes = std::make_shared<LightBoxPanes>();
    std::optional<std::shared_ptr<pf::View>> containerView() override { return std::shared_ptr<pf::View>(panes); }
};
} // namespace

TEST_F(BrowseAlbums, AFullScreenLightBoxOverASlideShowOnlyTakesTheFileOutOfItsPanes) {
    auto& w = showFolder();
    auto function = std::make_shared<LightBoxFunction>();
    w.setPluginObject(function);
    w.setCurPluginInfo(ZRPluginInfo{ZRPluginTypeLightBox, 3, 0, 0});
    auto show = KVSlideshowController::slideshowControllerWithPaths_editArea({path("c.jpg")}, false);
    // A long interval keeps the show from moving on by itself during a case.
    show->setInterval(3600);
    // The panes are used only when both conditions hold. With either one missing, the ordinary
    // deletion runs and asks.
    struct Case {
        const char* what;
        bool slideshow, fullScreen;
        bool removedFromPanes;
    };
    const Case cases[] = {
        {"full screen over a slide show", true, true, true},
        {"the light box in the window", true, false, false},
        {"full screen without a slide show", false, true, false},
    };
    const std::vector<std::string> paths = {path("a.jpg")};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.slideshow) show->startSlideshow();
        function->panes->fullScreen = c.fullScreen;
        // The plugin serves all the cases, so the paths noted by the one before are dropped.
        function->panes->removed.clear();
        pf::testing::ModalScript script;
        // Answered with 0, so the ordinary deletion is cancelled and the file is there for the
        // next case. In the first case the script is empty and a dialog would be reported as a
        // problem.
        if (!c.removedFromPanes) script.answer("ZRDeleteFilesDialog", 0); // the ordinary deletion asks
        const bool answer = w.doFileDeleteWithCheckPluginType_filePathArray(false, &paths);
        // True says that the light box has dealt with the file; a cancelled deletion answers
        // false.
        EXPECT_EQ(answer, c.removedFromPanes);
        EXPECT_TRUE(script.isFullyConsumed());
        EXPECT_TRUE(script.problems().empty());
        EXPECT_EQ(function->panes->removed, c.removedFromPanes ? paths : std::vector<std::string>{});
        // Holds in every case: the first takes the picture out of the panes alone, and the others
        // are cancelled.
        EXPECT_TRUE(fs::exists(path("a.jpg")));
        // Ends the show between cases, which the last one needs, as it has to run without any.
        if (show->isRunning()) show->returnToWindow();
    }
    // The window lives on until TearDown, so the plugin made by this test is taken from it here.
    w.setPluginObject(nullptr);
}

TEST_F(BrowseAlbums, FilesRegisteredThroughTheWindowGoIntoTheAlbumGivenOrPicked) {
    auto& w = showFolder();
    // With an album given there is no dialog, and the picture moves from Winter to Summer.
    w.registerAlbum_defaultTargetAlbumID({path("c.jpg")}, summer_);
    EXPECT_EQ(albumOfFile("c.jpg"), summer_);
    pf::testing::ModalScript script;
    script.answer("ZRAlbumSelectDialog", 0);
    // An album id of 0 makes the window ask for one. The picture is in Summer from the start, so a
    // cancel has to leave it there.
    w.registerAlbum_defaultTargetAlbumID({path("a.jpg")}, 0);
    EXPECT_TRUE(script.isFullyConsumed());
    EXPECT_EQ(albumOfFile("a.jpg"), summer_) << "cancelled: nothing moves";
}

TEST_F(BrowseAlbums, TheNavigationBarMovesToTheNextOrPreviousAlbumAndRenamesIt) {
    auto& w = showRoot(albumList(), 2);
    selectTitled({"Summer"});
    w.doubleClickThumbnailInView(view());
    // The list of albums and the opened album on top of it.
    ASSERT_EQ(w.thumbsDataSourceArray().size(), 2u);
    auto* bar = dynamic_cast<TevNavigationBarView*>(w.navigationAreaView()->subviews().at(0).get());
    ASSERT_NE(bar, nullptr);
    // Asks the window each time, since the source on top is replaced by every step.
    auto topTitle = [&] { return w.currentThumbnailDataSource()->title(); };
    EXPECT_EQ(topTitle(), "Summer");
    // Next and previous go round the list without going back to it.
    struct Step {
        bool next;
        const char* shown;
    } steps[] = {{true, "Winter"}, {true, "Summer"}, {false, "Winter"}};
    // From Summer, next gives Winter, next wraps round to Summer, and previous wraps the other way
    // to Winter. The stack stays at 2 because the album shown is replaced and nothing is pushed on
    // top.
    for (const auto& s : steps) {
        // The bar is fetched again for each step, as the window may put up another one for the new
        // album.
        auto* current = dynamic_cast<TevNavigationBarView*>(w.navigationAreaView()->subviews().at(0).get());
        ASSERT_NE(current, nullptr);
        (s.next ? current->nextItemButton() : current->prevItemButton())->performClick();
        EXPECT_EQ(w.thumbsDataSourceArray().size(), 2u) << s.shown;
        EXPECT_EQ(topTitle(), s.shown);
    }
    // The title edited renames the album shown; an empty one puts the name back.
    bar = dynamic_cast<TevNavigationBarView*>(w.navigationAreaView()->subviews().at(0).get());
    // The last step ended on Winter, so that is the album renamed here.
    bar->titleTextField()->setStringValue("Winter 2025");
    // Stands for the end of editing, which the bar would report to the window.
    w.navigationBarEditedTitle(*bar);
    EXPECT_EQ(albumName(winter_), "Winter 2025");
    bar->titleTextField()->setStringValue("");
    w.navigationBarEditedTitle(*bar);
    // The field gets back the name stored last, "Winter 2025", and not the one the album had when
    // it was opened.
    EXPECT_EQ(bar->titleTextField()->stringValue(), "Winter 2025");
    EXPECT_EQ(albumName(winter_), "Winter 2025");
}
