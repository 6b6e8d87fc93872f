// The album delete dialog and the album and person rename dialog on a catalogue on
// disk: what is deleted, what stays (the pictures on the disk always), and the
// names the rename dialog hands back.
#include "libraries/utilitiesdialog/ZRDeleteDialogController.h"
#include "sdk/catalogue/tests/TevDB4TestRef.h"
#include "libraries/utilitiesdialog/ZRRenameDialogController.h"

#include "platform/RunLoop.h"
#include "platform/testing/ModalScript.h"
#include "platform/testing/TestHelpers.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/TextField.h"
#include "sdk/catalogue/ITevDB4AlbumDBMgr.h"
#include "sdk/catalogue/ITevDB4FileDBMgr.h"
#include "sdk/catalogue/TevDatabase.h"
#include "sdk/catalogue/ZRDBColorMark.h"
#include "sdk/core/ZRLocalize.h"
#include "sdk/thumbnails/TevKV3Thumbnail.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// Opens the album delete and rename dialogs modally, with a script answering in the user's place,
// over a catalogue of two albums and four pictures in a temporary folder. The deletion tests hand
// the dialog thumbnails made from catalogue records, then read albums, files and colour marks back
// through new managers. The catalogue is one library for the whole process, so SetUp and TearDown
// must run in pairs. Album ids are set afresh by SetUp and have to be read from the members.
class AlbumDialogs : public ::testing::Test {
protected:
    void SetUp() override {
        pf::RunLoop::ensureApplication();
        // mkdtemp writes the real name over the X's, so the pattern must be a writable array and
        // dir_ is copied from it afterwards.
        char pattern[] = "/tmp/zralbumdlg-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir_ = pattern;
        ASSERT_TRUE(ZRLocalize::localizeObject(std::string(LUMIO_SOURCE_DIR) + "/sdk/core/resources/localizeStrings.tlc").ok());
        ASSERT_TRUE(TevDatabase::initializeLibrary(dir_ + "/catalogue").ok());
        summer_ = addAlbum("Summer");
        winter_ = addAlbum("Winter");
        for (const char* n : {"a.jpg", "b.jpg"}) addFile(n, summer_);
        addFile("c.jpg", winter_);
        // Album 0 means no album: d.jpg is catalogued but belongs to neither album, the same state
        // a picture is left in when only its album is deleted.
        addFile("d.jpg", 0);
        // The mark lets the deletion test see whether a.jpg's data was dropped: it reads 2 while
        // the picture stays catalogued and 0 once it is removed.
        ASSERT_TRUE(ZRDBColorMark::mark_which({path("a.jpg")}, 2));
    }
    void TearDown() override {
        // Released first, because the catalogue's files lie in the folder removed next.
        TevDatabase::releaseLibrary();
        fs::remove_all(dir_);
    }
    std::string path(const std::string& n) const { return dir_ + "/" + n; }
    std::uint64_t addAlbum(const std::string& name) {
        auto albums = make<ITevDB4AlbumDBMgr>(IID_ITevDB4AlbumDBMgr);
        auto rec = make<ITevDB4AlbumDBRecord>(IID_ITevDB4AlbumDBRecord);
        rec->SetName(name);
        std::uint64_t id = 0;
        EXPECT_EQ(albums->AddAlbumRecord(rec.get(), &id), kTevDB4_OK);
        EXPECT_EQ(albums->Commit(kTevDB4CommitAll), kTevDB4_OK);
        return id;
    }
    void addFile(const std::string& name, std::uint64_t album) {
        // The temporary stream closes at the end of the statement, so the file is complete on the
        // disk before its record goes in.
        std::ofstream(path(name)) << "picture " << name;
        auto files = make<ITevDB4FileDBMgr>(IID_ITevDB4FileDBMgr);
        auto rec = make<ITevDB4FileDBRecord>(IID_ITevDB4FileDBRecord);
        rec->SetFilePath(path(name));
        rec->SetFileName(name);
        rec->SetAlbumID(album);
        EXPECT_EQ(files->InsertFileRecord(rec.get(), nullptr), kTevDB4_OK);
        EXPECT_EQ(files->Commit(kTevDB4CommitAll), kTevDB4_OK);
    }
    // The thumbnail of an album as the album list shows it.
    TevKV3ThumbnailRef albumThumb(std::uint64_t id) {
        auto albums = make<ITevDB4AlbumDBMgr>(IID_ITevDB4AlbumDBMgr);
        TevDB4Ref<ITevDB4AlbumDBRecord> rec;
        EXPECT_EQ(albums->GetAlbumRecordByID(id, rec.put()), kTevDB4_OK);
        auto t = std::make_shared<TevKV3Thumbnail>();
        t->setKind(kTevThumbKindAlbum);
        t->setAlbumDBRecord(rec.get());
        std::string name;
        rec->GetName(&name);
        t->setTitle(name);
        return t;
    }
    bool albumExists(std::uint64_t id) {
        auto albums = make<ITevDB4AlbumDBMgr>(IID_ITevDB4AlbumDBMgr);
        TevDB4Ref<ITevDB4AlbumDBRecord> rec;
        return albums->GetAlbumRecordByID(id, rec.put()) == kTevDB4_OK;
    }
    // The album of a catalogued file; nullopt when the file is not catalogued.
    std::optional<std::uint64_t> albumOf(const std::string& name) {
        auto files = make<ITevDB4FileDBMgr>(IID_ITevDB4FileDBMgr);
        TevDB4Ref<ITevDB4FileDBRecord> rec;
        if (files->GetFileRecordByPath(path(name), rec.put(), nullptr) != kTevDB4_OK) return std::nullopt;
        std::uint64_t album = 0;
        rec->GetAlbumID(&album);
        return album;
    }

    std::string dir_;
    std::uint64_t summer_ = 0, winter_ = 0;
};

} // namespace

TEST_F(AlbumDialogs, DeletingAlbumsKeepsTheirPicturesUnlessAskedAndNeverTouchesTheDisk) {
    struct Case {
        const char* what;
        pf::ModalResponse answer;
        bool picturesToo;
        bool summerStays;
        std::optional<std::uint64_t> albumOfA; // nullopt: out of the library
        std::vector<std::string> deletedFiles;
    };
    // The cancelled case ticks the pictures box as well, to show that the tick does nothing
    // without the confirming answer 1.
    const Case cases[] = {
        {"cancelled", 0, true, true, 1, {}},
        {"the album only", 1, false, false, 0, {}},
        {"with its pictures", 1, true, false, std::nullopt, {"a.jpg", "b.jpg"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case needs an untouched catalogue. The framework has already run SetUp once, so
        // TearDown goes first, and the last case's setup is left for the framework's own TearDown.
        TearDown();
        SetUp();
        const std::string bytes = pf::testing::readFileBytes(path("a.jpg"));
        ZRDeleteDialogController dialog;
        // A file thumbnail in the selection is not an album: it is left out.
        dialog.setThumbArray({albumThumb(summer_), TevKV3Thumbnail::thumbnailWithPath(path("d.jpg"))});
        dialog.hideHelpButton(true);
        EXPECT_TRUE(dialog.isHelpButtonHidden());
        pf::testing::ModalScript script;
        // The lambda runs while the dialog is open, before the answer takes effect, so the box is
        // set in time to count. The isFullyConsumed() check below proves that the window did open.
        script.answer("ZRDeleteDialogController", c.answer, [&](pf::ModalWindow&) {
            EXPECT_NE(dialog.messageField()->stringValue().find("Summer"), std::string::npos);
            dialog.removePicturesCheckBox()->setState(c.picturesToo ? pf::OnState : pf::OffState);
        });
        EXPECT_EQ(dialog.showDialog(), c.answer == 1);
        EXPECT_TRUE(script.isFullyConsumed());
        EXPECT_EQ(albumExists(summer_), c.summerStays);
        EXPECT_TRUE(albumExists(winter_));
        // In the table 1 stands for the Summer album, not for an id: 1 becomes summer_, 0 stays 0
        // (no album) and nullopt stays nullopt (not catalogued).
        EXPECT_EQ(albumOf("a.jpg"), c.albumOfA ? std::optional<std::uint64_t>(c.albumOfA == 1u ? summer_ : 0) : std::nullopt);
        EXPECT_EQ(albumOf("c.jpg"), winter_);
        std::vector<std::string> expected;
        for (const auto& n : c.deletedFiles) expected.push_back(path(n));
        // These are pictures taken out of the catalogue, as full paths and in order, a.jpg before
        // b.jpg.
        EXPECT_EQ(dialog.deletedFiles(), expected);
        EXPECT_EQ(ZRDBColorMark::markNumForPath(path("a.jpg")), c.deletedFiles.empty() ? 2 : 0);
        EXPECT_FALSE(dialog.hasMissLinkFile());
        // The pictures are on the disk as they were.
        EXPECT_EQ(pf::testing::readFileBytes(path("a.jpg")), bytes);
        EXPECT_TRUE(fs::exists(path("b.jpg")));
    }
}

TEST_F(AlbumDialogs, SeveralAlbumsAreNamedByTheirNumberAndNothingWithoutAlbumsOpensNoDialog) {
    ZRDeleteDialogController none;
    none.setThumbArray({TevKV3Thumbnail::thumbnailWithPath(path("d.jpg"))});
    pf::testing::ModalScript quiet;
    EXPECT_FALSE(none.showDialog());
    // The script was given no answer, so an empty list shows that the lone file thumbnail opened
    // no window.
    EXPECT_TRUE(quiet.answeredWindows().empty());

    ZRDeleteDialogController dialog;
    // Summer is selected twice but counts once: the message must hold a 2, and the deleted ids are
    // Summer then Winter, in order of first appearance.
    dialog.setThumbArray({albumThumb(summer_), albumThumb(winter_), albumThumb(summer_)});
    pf::testing::ModalScript script;
    script.answer("ZRDeleteDialogController", 1, [&](pf::ModalWindow&) {
        EXPECT_NE(dialog.messageField()->stringValue().find('2'), std::string::npos) << dialog.messageField()->stringValue();
    });
    EXPECT_TRUE(dialog.showDialog());
    EXPECT_EQ(dialog.deletedAlbumIDs(), (std::vector<std::uint64_t>{summer_, winter_}));
    EXPECT_FALSE(albumExists(summer_));
    EXPECT_FALSE(albumExists(winter_));
    // The pictures box was left alone here, so c.jpg stays catalogued and falls back to no album.
    EXPECT_EQ(albumOf("c.jpg"), 0u);
}

TEST_F(AlbumDialogs, TheRenameDialogShowsTheNamesAndHandsBackTheTrimmedNewName) {
    struct Case {
        const char* typed;
        pf::ModalResponse answer;
        long result;
        const char* newName;
    };
    // Blanks and the newline go at both ends while the inner space stays. A name of blanks alone
    // is still accepted with result 1 and comes back empty, and a cancelled dialog hands back the
    // typed Autumn too, so a caller has to look at the result and at an empty name.
    const Case cases[] = {
        {"  Summer 2026 \n", 1, 1, "Summer 2026"},
        {"   ", 1, 1, ""},
        {"Autumn", 0, 0, "Autumn"},
    };
    for (const auto& c : cases) {
        ZRRenameDialogController dialog;
        auto picture = pf::Image::imageWithSize(pf::Size{160, 160});
        dialog.setThumbnailImage(picture);
        dialog.setOldName("Summer");
        dialog.setNewName("Summer");
        pf::testing::ModalScript script;
        script.answer("ZRRenameDialogController", c.answer, [&](pf::ModalWindow&) {
            EXPECT_EQ(dialog.oldNameField()->stringValue(), "Summer");
            EXPECT_EQ(dialog.newNameField()->stringValue(), "Summer");
            EXPECT_EQ(dialog.imageView()->image(), picture);
            dialog.newNameField()->setStringValue(c.typed);
        });
        EXPECT_EQ(dialog.runModal(), c.result) << c.typed;
        EXPECT_EQ(dialog.newName(), c.newName);
        EXPECT_TRUE(script.isFullyConsumed());
    }
}
