// The property panel of the real browse window: its compositions, the thumbnail
// pane's rows, renames and comments on real files and a real catalogue.
#include "BrowseTestSupport.h"

#include "Fixtures.h"
#include "MakerNoteFixtures.h"

#include "app/properties/TevDetailPropViewController.h"
#include "app/properties/TevFilePropViewController.h"
#include "app/properties/TevMapPropViewController.h"
#include "app/properties/TevPropertyViewController.h"
#include "app/properties/TevShootingPropViewController.h"
#include "app/properties/TevThumbPropViewController.h"
#include "app/shell/ZRAppController.h"
#include "frameworks/map/TevMapViewController.h"
#include "platform/Task.h"
#include "platform/testing/ContrastRatio.h"
#include "platform/testing/TempFolders.h"
#include "platform/testing/ModalScript.h"
#include "platform/testing/TestChild.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextView.h"
#include "platform/ui/ViewPrivate.h"
#include "platform/ui/Window.h"
#include "platform/web/WebResourceScheme.h"
#include "sdk/catalogue/ITevDB4AlbumDBMgr.h"
#include "sdk/catalogue/ITevDB4FaceDBMgr.h"
#include "sdk/catalogue/ITevDB4FileDBMgr.h"
#include "sdk/catalogue/TevDB4.h"
#include "sdk/catalogue/TevKV3Date.h"
#include "sdk/imaging/FileSave.h"
#include "sdk/imaging/ZRBitmap.h"
#include "sdk/imaging/ZRExifInfo.h"
#include "sdk/operations/TevOperationQueue.h"
#include "sdk/propertyview/ZRPropertyViewController.h"
#include "sdk/thumbnails/TevKV3Thumbnail.h"
#include "sdk/thumbnails/TevThumbLoadLocationDataOperation.h"
#include "sdk/ui/TevKV3View.h"
#include "sdk/ui/ZRExtendedOutlineView.h"
#include "sdk/ui/ZRHistogramView.h"
#include "sdk/ui/ZRSkinHistgramPopButton.h"
#include "sdk/ui/ZRButton.h"
#include "sdk/ui/ZRSkin.h"
#include "sdk/ui/ZRSkinStaticTextField.h"
#include "sdk/ui/ZRToneCurveView.h"
#include "sdk/ui/TevLayoutManagerFitToRemain.h"

#include <QImage>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <sched.h>
#include <sys/mount.h>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>
#include <unistd.h>

using browsetest::CatalogueFolderFixture;
using browsetest::spinUntil;
namespace fs = std::filesystem;

namespace {

// Owns one reference to a catalogue object and releases it when the scope ends. The copy
// constructor is deleted because two holders of one pointer would release it twice. The raw
// pointer stays public so that calls with an out parameter can fill it through &r.p; such a call
// overwrites the pointer without releasing it, so the holder must be empty at that moment.
template <class I> struct Ref {
    I* p = nullptr;
    Ref() = default;
    Ref(const Ref&) = delete;
    ~Ref() { if (p) p->Release(); }
    I* operator->() const { return p; }
    I* get() const { return p; }
};
// ASSERT_EQ inside a helper leaves the helper, not the test that called it. A failed creation is
// therefore reported as fatal, but the caller carries on with a null pointer unless it checks for
// itself.
template <class I> void make(Ref<I>& r, TevDB4IID iid) { ASSERT_EQ(TevDB4_CreateInstance(iid, &r.p), kTevDB4_OK); }

// Runs a shell command and gives back what it printed, read in pieces of up to 511 characters and
// joined. Trailing line ends are cut so that the output of a tool compares equal to a plain
// string. The exit status is dropped: a command that fails shows up only as empty or missing
// output, which is why callers that need a file check for it afterwards.
std::string run(const std::string& command) {
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        std::array<char, 512> buf{};
        while (std::fgets(buf.data(), int(buf.size()), p)) out += buf.data();
        ::pclose(p);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}
// Single quotes keep spaces and the shell's special characters literal. This holds for paths that
// contain no single quote themselves.
std::string quoted(const std::string& s) { return "'" + s + "'"; }
// Asks exiftool, and not the program's own reader, so a comment counts as written only when
// another program finds it in the file. The option -s3 prints the bare value without the tag's
// name; a file without the tag gives an empty string.
std::string exifComment(const std::string& path) { return run("exiftool -s3 -UserComment " + quoted(path) + " 2>/dev/null"); }

// Builds the number a thumbnail stores as its shooting date. The components are taken in the local
// time zone, so that dateValue(2024, 5, 17, 9) comes back in the pane as "2024/05/17 09:00"
// wherever the test runs. A date that can't be formed gives 0.
std::uint64_t dateValue(int year, int month, int day, int hour = 12) {
    TevKV3DateComponents c;
    c.year = year, c.month = month, c.day = day, c.hour = hour;
    auto d = TevKV3Date::dateWithDateComponents_timeZone(c, TevKV3TimeZone::localTimeZone());
    return d ? TevKV3Date::ullValueWithDate(*d) : 0;
}

// Expected texts are looked up by key in the loaded string table, so the tests compare with
// whatever the table holds and not with a copy of the wording.
std::string text(const char* id) { return ZRLocalize::getLocalizeObject()->getLocalizedStringWithReplaceEscape(id); }

// The texts of the pane's rows, top to bottom (rows inside a box included).
std::vector<std::string> rowTexts(pf::View& v) {
    std::vector<std::string> out;
    // The subviews' order is taken as the order of the rows. A text field is a leaf and adds its
    // string, empty ones included; other views are searched in turn, so rows inside a box land at
    // the box's place in the list.
    for (const auto& s : v.subviews()) {
        if (auto f = std::dynamic_pointer_cast<ZRSkinStaticTextField>(s)) out.push_back(f->stringValue());
        else for (auto& t : rowTexts(*s)) out.push_back(t);
    }
    return out;
}

// The button of a row whose field has the tag, or null.
template <class B> std::shared_ptr<B> buttonBeside(pf::TextField& field) {
    // Looks among the siblings of the field, so the field must already sit in a superview. The
    // first sibling of the wanted class wins.
    for (const auto& s : field.superview()->subviews())
        if (auto b = std::dynamic_pointer_cast<B>(s)) return b;
    return nullptr;
}

// Gives the class names of the panes in their stacking order, so a test can compare the whole
// composition, order included, with one list.
std::vector<std::string> paneClasses(const TevPropertyViewController& panel) {
    std::vector<std::string> out;
    for (const auto& p : panel.subViewControllers()) out.push_back(p->className());
    return out;
}

// The common ground of the panel tests: a real browse window on the catalogue folder with its
// property panel showing. Tests hand a thumbnail to panel_ and then read the rows, panes and files
// that result. Helpers make the files and catalogue records the thumbnails stand for.
class BrowsePropertyPanel : public CatalogueFolderFixture {
protected:
    void SetUp() override {
        CatalogueFolderFixture::SetUp();
        // A fatal assertion in the base class only leaves the base's SetUp, so it has to be asked
        // for here; otherwise the window would be made on a folder or catalogue that isn't there.
        if (HasFatalFailure()) return;
        // Called before makeWindow() because the window reads these settings while it is being
        // made; a derived fixture that set them later would have no effect on the first folder
        // opened.
        prepareWindowDefaults();
        window_ = makeWindow();
        window_->showWindow(nullptr);
        window_->startBrowseFunction();
        // Command 80 toggles the panel, so it is sent only when the panel is hidden. Sent without
        // the check it would close a panel that a setting had already opened.
        if (!window_->isPropertyVisible()) window_->doPluginToolButton_tag(nullptr, 80);
        ASSERT_TRUE(window_->isPropertyVisible());
        // A plain pointer that this fixture doesn't own. It is good as long as window_ lives, so
        // nothing may use it after TearDown has let the window go.
        panel_ = window_->propertyViewController();
        ASSERT_NE(panel_, nullptr);
        ASSERT_NE(panel_->view()->window(), nullptr);
    }
    // The window is closed and released before the base class clears up, so it no longer works on
    // the folder and catalogue that go away next. The test for null covers a SetUp that stopped
    // before the window was made.
    void TearDown() override {
        if (window_) window_->close();
        window_.reset();
        CatalogueFolderFixture::TearDown();
    }
    // Settings the window reads when it is made.
    virtual void prepareWindowDefaults() {}
    // A JPEG of the camera's kind (Make and Model set), as the comment rows need.
    std::string cameraJPEG(const std::string& name, const std::string& extraTags = {}) {
        // The size matters to other tests: the file pane is expected to show "64 x 48" for
        // pictures made here.
        auto bmp = ZRBitmap::create(64, 48, 3, 8);
        FileSave saver;
        EXPECT_EQ(saver.saveAsJPEG_atPath_quality_atomically(bmp, path(name), 0.9f, false), 0);
        // The tags are added after saving, by a second program, and -overwrite_original keeps
        // exiftool from leaving a backup copy in the browsed folder. The extra tags go to the
        // shell as they are, so a value with a space must bring its own quotes, as in
        // -LensModel="Zoom 12-40".
        run("exiftool -q -overwrite_original -Make=Tevarne -Model=T1 " + extraTags + " " + quoted(path(name)));
        return path(name);
    }
    std::shared_ptr<TevKV3Thumbnail> fileThumbnail(const std::string& p) {
        auto t = TevKV3Thumbnail::thumbnailWithPath(p);
        return t;
    }
    // Looks the pane up afresh on each call. A refresh of the panel makes new panes, so a pane
    // kept from before a setThumbnail() no longer shows what the panel shows.
    std::shared_ptr<TevThumbPropViewController> thumbPane() { return panel_->paneOfClass<TevThumbPropViewController>(); }
    std::vector<std::string> thumbRows() {
        auto pane = thumbPane();
        return pane ? rowTexts(*pane->view()) : std::vector<std::string>{};
    }
    // Stores an album and hands back its record as the catalogue has it. The record passed in must
    // be an empty holder, since make() fills it without releasing anything. Leaving out a date
    // leaves it unset in the record, which the tests use to get an album without a date range.
    std::uint64_t addAlbum(const std::string& name, std::optional<pf::Date> first, std::optional<pf::Date> last,
                           Ref<ITevDB4AlbumDBRecord>& rec) {
        Ref<ITevDB4AlbumDBMgr> albums;
        make(albums, IID_ITevDB4AlbumDBMgr);
        make(rec, IID_ITevDB4AlbumDBRecord);
        rec->SetName(name);
        if (first) rec->SetStartDate(*first);
        if (last) rec->SetEndDate(*last);
        std::uint64_t id = 0;
        EXPECT_EQ(albums->AddAlbumRecord(rec.get(), &id), kTevDB4_OK);
        EXPECT_EQ(albums->Commit(kTevDB4CommitAll), kTevDB4_OK);
        // The record that was filled in is swapped for the one read back by its ID, so the
        // thumbnail gets the stored state. The old reference is released, then ownership moves to
        // rec; stored.p is set to null because its destructor would otherwise release the same
        // reference a second time.
        Ref<ITevDB4AlbumDBRecord> stored;
        EXPECT_EQ(albums->GetAlbumRecordByID(id, &stored.p), kTevDB4_OK);
        if (rec.p) rec.p->Release();
        rec.p = stored.p;
        stored.p = nullptr;
        return id;
    }
    // Enters a file in the catalogue and commits it, so that counts by album and look-ups by path
    // can find it. Album 0 is passed where the test needs a record but no album. Inserting doesn't
    // touch the file itself.
    void addFileRecord(const std::string& p, std::uint64_t album) {
        Ref<ITevDB4FileDBMgr> files;
        Ref<ITevDB4FileDBRecord> rec;
        make(files, IID_ITevDB4FileDBMgr);
        make(rec, IID_ITevDB4FileDBRecord);
        rec->SetFilePath(p);
        rec->SetFileName(fs::path(p).filename().string());
        rec->SetAlbumID(album);
        std::uint64_t id = 0;
        ASSERT_EQ(files->InsertFileRecord(rec.get(), &id), kTevDB4_OK);
        ASSERT_EQ(files->Commit(kTevDB4CommitAll), kTevDB4_OK);
    }

    std::shared_ptr<ZRBrowsWindowController> window_;
    TevPropertyViewController* panel_ = nullptr;
};

// Noon of the day in the local time zone, the same zone dateValue() uses, so the day shown in a
// row is the day given here. The result is dereferenced at once, so only dates that exist may be
// passed.
pf::Date gmtNoon(int y, int m, int d) {
    TevKV3DateComponents c;
    c.year = y, c.month = m, c.day = d, c.hour = 12;
    return *TevKV3Date::dateWithDateComponents_timeZone(c, TevKV3TimeZone::localTimeZone());
}

} // namespace

TEST_F(BrowsePropertyPanel, FileRowsFollowTheKindOfTheThumbnail) {
    const std::string still = cameraJPEG("a.jpg", "-UserComment=Harbour");
    auto stillThumb = fileThumbnail(still);
    // The date is set on the thumbnail by hand. The other thumbnails of this test get none, which
    // is why their date rows are expected to be empty and yet present.
    stillThumb->setShootingDateTime(dateValue(2024, 5, 17, 9));
    const std::string plain = path("plain.jpg");
    {
        // Saved without Make and Model. That is the one difference from the camera JPEG that takes
        // the comment row away and makes the comment uneditable.
        auto bmp = ZRBitmap::create(32, 24, 3, 8);
        FileSave saver;
        ASSERT_EQ(saver.saveAsJPEG_atPath_quality_atomically(bmp, plain, 0.9f, false), 0);
    }
    const std::string movie = path("clip.mp4");
    // The movie runs for three seconds (d=3), which the third row must show as "0:03".
    run("ffmpeg -loglevel error -y -f lavfi -i color=c=blue:s=64x48:d=3 -pix_fmt yuv420p " + quoted(movie));
    // run() tells nothing of a failed command, so the movie's presence is checked before a
    // thumbnail is made of it.
    ASSERT_TRUE(fs::exists(movie));
    fs::create_directories(path("sub"));

    // One line for each kind of thumbnail: the rows expected from top to bottom and the state of
    // the controls beside them. With no thumbnail, or with a folder, the name and date rows stay
    // but are empty.
    struct Case {
        const char* name;
        std::shared_ptr<TevKV3Thumbnail> thumbnail;
        std::vector<std::string> rows;
        bool revealEnabled, dateEnabled, commentEditable;
    } cases[] = {
        {"none", nullptr, {"", ""}, false, false, false},
        {"folder", TevKV3Thumbnail::thumbnailWithPath(path("sub")), {"", ""}, false, false, false},
        {"camera JPEG", stillThumb, {"a.jpg", "2024/05/17 09:00", "Harbour"}, true, true, true},
        {"JPEG of another program: no comment row", fileThumbnail(plain), {"plain.jpg", ""}, true, true, false},
        {"movie: its length, no comment row", fileThumbnail(movie), {"clip.mp4", "", "0:03"}, true, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a panel without a thumbnail, so nothing of the previous case can
        // be mistaken for the result of this one.
        panel_->setThumbnail(nullptr);
        panel_->setThumbnail(c.thumbnail);
        ASSERT_FALSE(panel_->subViewControllers().empty());
        EXPECT_EQ(panel_->subViewControllers().front()->className(), "TevThumbPropViewController");
        auto pane = thumbPane();
        ASSERT_TRUE(pane);
        EXPECT_EQ(thumbRows(), c.rows);
        auto name = pane->fieldWithTag(TevThumbPropViewController::kFileNameField);
        ASSERT_TRUE(name);
        // The name can be edited for a file only; neither a folder nor an empty panel offers a
        // rename.
        EXPECT_EQ(name->isEditable(), c.thumbnail && !c.thumbnail->isDirectory());
        auto reveal = buttonBeside<pf::PopUpButton>(*name);
        ASSERT_TRUE(reveal);
        EXPECT_EQ(reveal->isEnabled(), c.revealEnabled);
        ASSERT_GE(reveal->numberOfItems(), 3);
        EXPECT_EQ(reveal->itemAtIndex(1)->tag(), 2211);
        EXPECT_EQ(reveal->itemAtIndex(2)->tag(), 2212);
        // The pane, the panel and the menu command have to agree about whether the comment can be
        // edited, since each can start the same edit.
        EXPECT_EQ(pane->commentEditable(), c.commentEditable);
        EXPECT_EQ(panel_->canEditComment(), c.commentEditable);
        pf::MenuItem item;
        item.setTag(822);
        // The window may leave the decision open, and that counts as enabled here. A case that
        // expects false therefore passes only if the window refuses the command outright.
        EXPECT_EQ(window_->validateMenuItem(item).value_or(true), c.commentEditable);
    }
}

TEST_F(BrowsePropertyPanel, TheSameThumbnailTwiceRebuildsNothingAndNilAfterNilRebuilds) {
    auto t = fileThumbnail(cameraJPEG("a.jpg"));
    panel_->setThumbnail(t);
    // The counts below are measured from here. The same thumbnail again leaves the count at after;
    // the two nil calls that follow raise it to after + 1 and after + 2, which shows that nil is
    // never taken for "nothing changed".
    const int after = panel_->refreshCount();
    auto pane = thumbPane();
    panel_->setThumbnail(t);
    EXPECT_EQ(panel_->refreshCount(), after);
    EXPECT_EQ(thumbPane(), pane);
    panel_->setThumbnail(nullptr);
    // Holding the old pane keeps it alive, so its address can't be given to the new one. Without
    // that the comparison below could find two different panes equal.
    auto empty = thumbPane();
    panel_->setThumbnail(nullptr);
    EXPECT_EQ(panel_->refreshCount(), after + 2);
    EXPECT_NE(thumbPane(), empty) << "every refresh makes new panes";
    // Hidden, the panel keeps the thumbnail and builds nothing until shown again.
    window_->doPluginToolButton_tag(nullptr, 80);
    ASSERT_FALSE(window_->isPropertyVisible());
    // Taken after the panel was hidden, so that a refresh caused by hiding isn't counted against
    // the setThumbnail() that follows.
    const int hiddenCount = panel_->refreshCount();
    panel_->setThumbnail(t);
    EXPECT_EQ(panel_->refreshCount(), hiddenCount);
    EXPECT_EQ(panel_->thumbnail(), t);
    window_->doPluginToolButton_tag(nullptr, 80);
    // Showing the panel must build it at least once; the exact number of refreshes is left open.
    // The thumbnail set while the panel was hidden has to be the one in the new pane.
    EXPECT_GT(panel_->refreshCount(), hiddenCount);
    EXPECT_EQ(thumbPane()->thumbnail(), t);
}

// Goes through the thumbnails that stand for catalogue records and not for files. The records are
// stored first, because the names, dates and file counts in the rows are compared with what the
// catalogue holds.
TEST_F(BrowsePropertyPanel, AlbumGroupAndPersonRowsComeFromTheCatalogue) {
    Ref<ITevDB4AlbumDBRecord> summer, single;
    const auto summerID = addAlbum("Summer", gmtNoon(2025, 1, 10), gmtNoon(2025, 3, 5), summer);
    addAlbum("Single", gmtNoon(2025, 2, 1), std::nullopt, single);
    // Two files go into Summer and none into Single, which gives the counts "2 files" and "0
    // files". The two files also serve as group members and as the place of a face further down.
    addFileRecord(cameraJPEG("a.jpg"), summerID);
    addFileRecord(cameraJPEG("b.jpg"), summerID);

    auto albumThumb = [&](ITevDB4AlbumDBRecord* rec) {
        auto t = std::make_shared<TevKV3Thumbnail>();
        t->setKind(kTevThumbKindAlbum);
        t->setAlbumDBRecord(rec);
        return t;
    };
    panel_->setThumbnail(albumThumb(summer.get()));
    EXPECT_EQ(thumbRows(), (std::vector<std::string>{"Summer", "2 files", "2025/01/10 - 2025/03/05"}));
    panel_->setThumbnail(albumThumb(single.get()));
    EXPECT_EQ(thumbRows(), (std::vector<std::string>{"Single", "0 files"})) << "one date gives no range";

    // Groups by the top byte of their type; a group without a record has no type row.
    struct Case {
        // With a type, the group gets a catalogue record of that type; without one it gets no
        // record at all. The key names the text of the type row, and null means that no such row
        // is expected.
        std::optional<std::uint32_t> type;
        const char* typeID;
    } cases[] = {{0x00000001u, "IDGZ_KL3_MULTI_FORMAT"}, {0x02000010u, "IDSS_SEQUENTIAL_SHOOTING"}, {0x03000000u, nullptr},
                 {0x05000000u, "IDGZ_KL3_MULTI_REC_MR"},  {0x08000007u, "IDGZ_KL3_INTERVAL_CAPTURE"}, {std::nullopt, nullptr}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typeID ? c.typeID : "no type row");
        auto g = std::make_shared<TevKV3Thumbnail>();
        g->setKind(kTevThumbKindGroup);
        // The second file is in the list twice on purpose: the row counts members, not different
        // files, so "3 files" is expected.
        g->setMemberThumbnails({fileThumbnail(path("a.jpg")), fileThumbnail(path("b.jpg")), fileThumbnail(path("b.jpg"))});
        g->setShootingDateTime(dateValue(2023, 8, 1, 18));
        // The kind of group is read from the top byte, and the lower bits don't matter: 0x02000010
        // has the top byte 2 and 0x08000007 has 8. Type 0x03000000 does have a record but no text
        // of its own, and so must look the same as a group without a record.
        if (c.type) {
            Ref<ITevDB4FileGroupRecord> rec;
            Ref<ITevDB4FileDBMgr> files;
            make(files, IID_ITevDB4FileDBMgr);
            ASSERT_EQ(TevDB4_CreateInstance(IID_ITevDB4FileGroupRecord, &rec.p), kTevDB4_OK);
            rec->SetGroupType(*c.type);
            std::uint64_t id = 0;
            ASSERT_EQ(files->InsertGroupRecord(rec.get(), &id), kTevDB4_OK);
            g->setGroupFileDBRecord(rec.get());
        }
        panel_->setThumbnail(g);
        std::vector<std::string> want;
        // The group's title and its type come as a pair. When the type has no text both are
        // missing, and the date becomes the first row.
        if (c.typeID) want = {text("IDGZ_KV2_GROUP"), text(c.typeID)};
        want.push_back("2023/08/01 18:00");
        want.push_back("3 files");
        EXPECT_EQ(thumbRows(), want);
    }

    // A person: the name with the rename button, the count only when there are files.
    Ref<ITevDB4FaceDBMgr> faces;
    make(faces, IID_ITevDB4FaceDBMgr);
    // The first person has no face and the second has one. Both the count row and the picture must
    // be missing for the first, and the singular "1 file" must appear for the second.
    for (bool withFace : {false, true}) {
        Ref<ITevDB4IndividualDBRecord> person;
        make(person, IID_ITevDB4IndividualDBRecord);
        person->SetName(withFace ? "Aino" : "Brita");
        person->SetAttribute(1);
        std::uint64_t id = 0;
        ASSERT_EQ(faces->InsertIndividual(person.get(), &id), kTevDB4_OK);
        if (withFace) {
            Ref<ITevDB4FaceDBRecord> face;
            make(face, IID_ITevDB4FaceDBRecord);
            // The face is tied to a.jpg by the ID the catalogue gave it, so this relies on the
            // file record added at the start of the test.
            face->SetFileID(TevDatabase::fileIDOfFile(path("a.jpg")));
            face->SetIndividualID(id);
            face->SetFaceRect(0.2f, 0.2f, 0.3f, 0.3f);
            std::uint64_t faceID = 0;
            ASSERT_EQ(faces->InsertFace(face.get(), pf::Data(), pf::Data(), &faceID), kTevDB4_OK);
            // The odd size of the picture is what identifies it later: a width of 48 in the pane
            // shows that the stored picture arrived at its own size.
            auto picture = pf::Image::imageWithSize(pf::Size{48, 40});
            ASSERT_EQ(faces->AddIndividualImage(id, 2, 1, 1, picture->PNGRepresentation()), kTevDB4_OK);
        }
        ASSERT_EQ(faces->Commit(kTevDB4CommitAll), kTevDB4_OK);
        // Read back after the commit, so the thumbnail carries the record as stored and not the
        // one that was filled in by hand.
        Ref<ITevDB4IndividualDBRecord> stored;
        ASSERT_EQ(faces->GetIndividual(id, 1, &stored.p), kTevDB4_OK);
        auto t = std::make_shared<TevKV3Thumbnail>();
        t->setKind(kTevThumbKindPerson);
        t->setFormat(kTevThumbFormatIndividual);
        t->setIndividualID(id);
        t->setIndividualDBRecord(stored.get());
        panel_->setThumbnail(t);
        const std::vector<std::string> want = withFace ? std::vector<std::string>{"Aino", "1 file"} : std::vector<std::string>{"Brita"};
        EXPECT_EQ(thumbRows(), want);
        auto name = thumbPane()->fieldWithTag(TevThumbPropViewController::kIndividualNameField);
        ASSERT_TRUE(name);
        auto rename = buttonBeside<pf::Button>(*name);
        ASSERT_TRUE(rename);
        EXPECT_EQ(rename->tag(), 61);
        // The face picture under the rows, when the person has one.
        std::function<pf::ImageView*(pf::View&)> findImage = [&](pf::View& v) -> pf::ImageView* {
            // The search goes depth first and stops at the first image view. It is held in a
            // std::function because a lambda can't call itself by name otherwise.
            if (auto* iv = dynamic_cast<pf::ImageView*>(&v)) return iv;
            for (const auto& sub : v.subviews())
                if (auto* iv = findImage(*sub)) return iv;
            return nullptr;
        };
        auto* faceView = findImage(*thumbPane()->view());
        EXPECT_EQ(faceView != nullptr, withFace);
        if (faceView) {
            ASSERT_TRUE(faceView->image());
            EXPECT_EQ(faceView->image()->pixelSize().width, 48);
        }
    }
}

// Types names into the name row and compares the file, the field and the catalogue afterwards.
// Accepted names move all three together; refused names show one alert and leave all three as they
// were.
TEST_F(BrowsePropertyPanel, RenamesKeepTheExtensionAndRefusedNamesTouchNothing) {
    // The extension is kept unless the typed name already ends in it, in whatever case: "b"
    // becomes "b.jpg", "b.JPG" stays as typed, and "b.png" becomes "b.png.jpg". The refused names
    // are an empty one, one with slashes, one with a leading dot and one that belongs to another
    // file.
    struct Case {
        const char* typed;
        const char* becomes;      // the file's name afterwards
        const char* refusalID;    // the alert, if any
    } cases[] = {
        {"b", "b.jpg", nullptr},
        {"b.JPG", "b.JPG", nullptr},
        {"b.png", "b.png.jpg", nullptr},
        {"", "a.jpg", "IDGM_TYPE_NEW_NAME_1"},
        {"x/../../escape", "a.jpg", "IDGM_ZR5_PROHIBITION_STR"},
        {".hidden", "a.jpg", "IDGM_KV2_ERR_DOT_START_FILE_NAME"},
        {"taken", "a.jpg", "IDGM_KV2_ERR_ACTION_FILE"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        // The folder is emptied for each case, because a file renamed by the previous one could
        // block the next name.
        for (const auto& e : fs::directory_iterator(folder_)) fs::remove_all(e.path());
        const std::string a = cameraJPEG("a.jpg");
        cameraJPEG("taken.jpg");
        addFileRecord(a, 0);
        // The ID is the thread through the case: after a rename the new path must lead to this
        // same ID, which shows that the record was changed and not replaced.
        const auto id = TevDatabase::fileIDOfFile(a);
        ASSERT_NE(id, 0u);
        auto t = fileThumbnail(a);
        Ref<ITevDB4FileDBMgr> files;
        make(files, IID_ITevDB4FileDBMgr);
        Ref<ITevDB4FileDBRecord> rec;
        ASSERT_EQ(files->GetFileRecordByID(id, &rec.p), kTevDB4_OK);
        // The thumbnail is given both the record and its ID, which tie it to the catalogue entry
        // that has to follow the file.
        t->setFileDBRecord(rec.get());
        t->setFileID(id);
        panel_->setThumbnail(t);
        auto field = thumbPane()->fieldWithTag(TevThumbPropViewController::kFileNameField);
        ASSERT_TRUE(field);
        pf::testing::ModalScript script;
        // An answer is prepared only where an alert is expected. In the other cases the script
        // stays empty, and the check of its problems below guards against an alert nobody foresaw.
        if (c.refusalID) script.answer("alert:" + text(c.refusalID), pf::kModalResponseStop);
        field->setStringValue(c.typed);
        // Calls the end of editing directly, as the field would after Return or a loss of focus.
        thumbPane()->controlTextDidEndEditing(*field, 0);
        EXPECT_TRUE(script.isFullyConsumed());
        EXPECT_TRUE(script.problems().empty());
        EXPECT_TRUE(fs::exists(path(c.becomes)));
        // The field shows the name the file really has: the completed name after a rename, and the
        // old one again after a refusal.
        EXPECT_EQ(field->stringValue(), c.becomes);
        EXPECT_EQ(TevDatabase::fileIDOfFile(path(c.becomes)), id) << "the catalogue follows the file";
        EXPECT_TRUE(fs::exists(path("taken.jpg")));
        // From inside the folder, "x/../../escape" would lead one level up, so that is where a
        // file that got out would lie.
        EXPECT_FALSE(fs::exists(tempDir() + "/escape.jpg"));
        // The record goes with the case. The next round makes a new a.jpg at the same path and
        // needs exactly one record for it.
        ASSERT_EQ(files->DeleteFileRecord(id), kTevDB4_OK);
        ASSERT_EQ(files->Commit(kTevDB4CommitAll), kTevDB4_OK);
    }
    // Too long for the file system: refused before anything is renamed.
    for (const auto& e : fs::directory_iterator(folder_)) fs::remove_all(e.path());
    auto t = fileThumbnail(cameraJPEG("a.jpg"));
    panel_->setThumbnail(t);
    auto field = thumbPane()->fieldWithTag(TevThumbPropViewController::kFileNameField);
    pf::testing::ModalScript script;
    script.answer("alert:" + text("IDGM_ILLEGAL_LETTERS_MAC"), pf::kModalResponseStop);
    // With ".jpg" added, 252 letters make 256 bytes, one more than the 255 that common Linux file
    // systems allow for a name. The length must therefore be judged with the extension included.
    field->setStringValue(std::string(252, 'n'));
    thumbPane()->controlTextDidEndEditing(*field, 0);
    EXPECT_TRUE(script.isFullyConsumed());
    EXPECT_TRUE(fs::exists(path("a.jpg")));
    EXPECT_EQ(field->stringValue(), "a.jpg");
}

// Follows one comment through the three files that belong to a thumbnail: the file itself, its
// paired file and the edited copy in the cache. It is changed through the dialog, then cancelled,
// then typed into the row, and exiftool reads the files after each step.
TEST_F(BrowsePropertyPanel, CommentsGoIntoTheFileItsPartnerAndItsEditedCopy) {
    const std::string a = cameraJPEG("a.jpg", "-UserComment=Old");
    const std::string partner = cameraJPEG("a-partner.jpg");
    const std::string cache = cameraJPEG("a-cache.jpg");
    auto t = fileThumbnail(a);
    auto p = fileThumbnail(partner);
    t->setPairedThumbnail(p);
    t->setCacheFullPath(cache);
    panel_->setThumbnail(t);

    // Command 822 opens the dialog with the comment; OK writes it everywhere.
    std::vector<std::string> posted;
    // The observers collect the names of the notices in the order they arrive, because the order
    // is part of the rule: the request comes before the dialog, the change after the writing.
    auto& nc = pf::NotificationCenter::defaultCenter();
    auto t1 = nc.addObserverForName_object_usingBlock(kZRRequireWriteCommentNotification, nullptr,
                                                      [&](const pf::Notification& n) { posted.push_back(n.name()); });
    auto t2 = nc.addObserverForName_object_usingBlock(kZRCommentHadBeenChangedNotification, nullptr,
                                                      [&](const pf::Notification& n) { posted.push_back(n.name()); });
    std::string shown;
    {
        pf::testing::ModalScript script;
        // The function runs while the dialog is open and before it is answered with 1. It notes
        // the comment the dialog came up with and types the new one in its place.
        script.answer("ZRCommentDialog", 1, [&](pf::ModalWindow& w) {
            auto& win = dynamic_cast<pf::Window&>(w);
            std::function<pf::TextView*(pf::View&)> find = [&](pf::View& v) -> pf::TextView* {
                if (auto* tv = dynamic_cast<pf::TextView*>(&v)) return tv;
                for (const auto& s : v.subviews())
                    if (auto* tv = find(*s)) return tv;
                return nullptr;
            };
            auto* tv = find(*win.contentView());
            // This assertion leaves the function of the script only. The dialog is still answered
            // and the test goes on, with shown left empty and failing below.
            ASSERT_NE(tv, nullptr);
            shown = tv->string();
            tv->setString("Pier at dawn");
            EXPECT_NE(win.contentView()->viewWithTag(99), nullptr) << "the help button";
        });
        window_->doPluginToolButton_tag(nullptr, 822);
        EXPECT_TRUE(script.isFullyConsumed());
        EXPECT_TRUE(script.problems().empty());
    }
    EXPECT_EQ(shown, "Old");
    EXPECT_EQ(posted, (std::vector<std::string>{kZRRequireWriteCommentNotification, kZRCommentHadBeenChangedNotification}));
    for (const auto& f : {a, partner, cache}) EXPECT_EQ(exifComment(f), "Pier at dawn") << f;
    EXPECT_EQ(thumbRows().back(), "Pier at dawn") << "the panel shows the new comment";

    // Cancel: nothing written, though the request was announced.
    posted.clear();
    {
        pf::testing::ModalScript script;
        // The answer 0 cancels the dialog. Only the request may have been announced, and the
        // comment written before has to be still in the file.
        script.answer("ZRCommentDialog", 0);
        window_->doPluginToolButton_tag(nullptr, 822);
    }
    EXPECT_EQ(posted, (std::vector<std::string>{kZRRequireWriteCommentNotification}));
    EXPECT_EQ(exifComment(a), "Pier at dawn");

    // In place: the row's field.
    auto field = thumbPane()->fieldWithTag(TevThumbPropViewController::kCommentField);
    ASSERT_TRUE(field);
    field->setStringValue("Typed in the panel");
    thumbPane()->controlTextDidEndEditing(*field, 0);
    for (const auto& f : {a, partner, cache}) EXPECT_EQ(exifComment(f), "Typed in the panel") << f;
    // The observers hold a reference to the local list posted, so they must be gone before the
    // test returns; a later notice would write into a list that no longer exists.
    nc.removeObserver(t1);
    nc.removeObserver(t2);
}

// The refusal is tried both ways, in the row and through the dialog. Both must end in the
// read-only alert with the comment left as it was.
TEST_F(BrowsePropertyPanel, AnImmutableFileKeepsItsCommentAndSaysSo) {
    const std::string a = cameraJPEG("a.jpg", "-UserComment=Kept");
    // The immutable flag stops writing even for root, which permission bits don't. Setting it
    // needs the matching privilege and a file system that supports it, hence the check of the
    // result.
    ASSERT_EQ(std::system(("chattr +i " + quoted(a)).c_str()), 0);
    auto t = fileThumbnail(a);
    panel_->setThumbnail(t);
    auto field = thumbPane()->fieldWithTag(TevThumbPropViewController::kCommentField);
    ASSERT_TRUE(field);
    {
        pf::testing::ModalScript script;
        script.answer("alert:" + text("IDGM_FILE_READONLY"), pf::kModalResponseStop);
        field->setStringValue("Changed");
        thumbPane()->controlTextDidEndEditing(*field, 0);
        EXPECT_TRUE(script.isFullyConsumed());
    }
    {
        pf::testing::ModalScript script;
        script.answer("alert:" + text("IDGM_FILE_READONLY"), pf::kModalResponseStop);
        // Only the alert is in the script, no dialog. The file is thus found to be locked before
        // the user gets to type a comment that couldn't be saved.
        thumbPane()->editComment(nullptr);
        EXPECT_TRUE(script.isFullyConsumed()) << "refused before the dialog opens";
    }
    // The flag comes off before the test ends, because an immutable file can't be deleted and the
    // folder has to be cleared away.
    std::system(("chattr -i " + quoted(a)).c_str());
    EXPECT_EQ(exifComment(a), "Kept");
}

TEST_F(BrowsePropertyPanel, TheLibraryTabTurnsThePeopleFlagOn) {
    // Tab 2 turns the flag on and tab 1 turns it off again, so the flag follows the tab and
    // doesn't stay once set.
    window_->setSourceListSelectedTab(2);
    EXPECT_TRUE(panel_->visibleIndividualProperty());
    window_->setSourceListSelectedTab(1);
    EXPECT_FALSE(panel_->visibleIndividualProperty());
}

// Checks which panes make up the panel for each kind of thumbnail, then how they are stacked. A
// folder and an empty panel get the same panes as a still; a movie and a sound lack the shooting
// pane; albums and groups have the thumbnail pane alone.
TEST_F(BrowsePropertyPanel, ThePanesFollowTheKindOfThumbnail) {
    const std::string still = cameraJPEG("a.jpg");
    const std::string movie = path("clip.mp4");
    ASSERT_TRUE(fixtures::writeMovie(movie, 1, true));
    const std::string sound = path("memo.wav");
    ASSERT_TRUE(fixtures::writeMovie(sound, 1, false));
    fs::create_directories(path("sub"));
    Ref<ITevDB4AlbumDBRecord> album;
    addAlbum("Trip", std::nullopt, std::nullopt, album);
    auto albumThumb = std::make_shared<TevKV3Thumbnail>();
    albumThumb->setKind(kTevThumbKindAlbum);
    albumThumb->setAlbumDBRecord(album.get());
    auto person = std::make_shared<TevKV3Thumbnail>();
    person->setKind(kTevThumbKindPerson);
    person->setFormat(kTevThumbFormatIndividual);
    // Neither a record nor members are set, so the composition has to follow from the kind alone.
    auto group = std::make_shared<TevKV3Thumbnail>();
    group->setKind(kTevThumbKindGroup);

    const std::vector<std::string> thumbOnly = {"TevThumbPropViewController"};
    const std::vector<std::string> withAlbums = {"TevThumbPropViewController", "TevIndividualAlbumPropViewController"};
    const std::vector<std::string> fileOnly = {"TevThumbPropViewController", "TevFilePropViewController"};
    const std::vector<std::string> withShooting = {"TevThumbPropViewController", "TevFilePropViewController",
                                                   "TevShootingPropViewController"};
    struct Case {
        const char* name;
        std::shared_ptr<TevKV3Thumbnail> thumbnail;
        std::vector<std::string> panes;
    } cases[] = {
        {"album", albumThumb, thumbOnly},
        {"person", person, withAlbums},
        {"group without a record", group, thumbOnly},
        {"still", fileThumbnail(still), withShooting},
        {"folder", TevKV3Thumbnail::thumbnailWithPath(path("sub")), withShooting},
        {"movie", fileThumbnail(movie), fileOnly},
        {"sound", fileThumbnail(sound), fileOnly},
        {"none", nullptr, withShooting},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        panel_->setThumbnail(nullptr);
        panel_->setThumbnail(c.thumbnail);
        EXPECT_EQ(paneClasses(*panel_), c.panes);
        // Stacked top to bottom in that order, each as wide as the panel less its margins.
        double lastBottom = 0;
        for (const auto& p : panel_->subViewControllers()) {
            const pf::Rect f = p->view()->frame();
            EXPECT_EQ(p->view()->superview(), panel_->view().get());
            // The y values grow down the stack. Each pane has to start at or below the bottom edge
            // of the one before it, so two panes can't overlap and the order in the list is the
            // order seen.
            EXPECT_GE(f.minY(), lastBottom);
            // The margins take 8 points in all, whatever the kind of pane.
            EXPECT_DOUBLE_EQ(f.width(), panel_->view()->frame().width() - 8);
            lastBottom = f.maxY();
        }
    }
    // Only the still's shooting pane hands the detail pane the key of the window's place.
    panel_->setThumbnail(fileThumbnail(still));
    auto shooting = panel_->paneOfClass<TevShootingPropViewController>();
    ASSERT_TRUE(shooting);
    EXPECT_EQ(shooting->visibleRectUserDefaultsKey(), "TevUDPropertyVisibleRectBrows");
    EXPECT_EQ(shooting->detailPropViewController()->visibleRectUserDefaultsKey(), "TevUDPropertyVisibleRectBrows");
}

// Covers the rule that at most one pane is stretched: the open one takes the height the others
// leave, and the layout manager's list holds that view alone. Opening, refreshing, a foreign
// notice and closing are tried in that order, each on the state the step before left.
TEST_F(BrowsePropertyPanel, OneExpandedPaneTakesTheRemainingHeight) {
    panel_->setThumbnail(fileThumbnail(cameraJPEG("a.jpg")));
    auto shooting = panel_->paneOfClass<TevShootingPropViewController>();
    ASSERT_TRUE(shooting);
    EXPECT_FALSE(shooting->expanded()) << "every run starts collapsed";
    std::vector<bool> states;
    auto token = pf::NotificationCenter::defaultCenter().addObserverForName_object_usingBlock(
        kTevPropertyViewControllerPropHeaderStateChanged, shooting.get(),
        [&](const pf::Notification& n) { states.push_back(n.userInfo().at(kTevPropertyViewControllerPropHeaderState).boolValue()); });

    // The user opens the details: the pane fills what the thumbnail and file panes leave.
    shooting->detailHeaderView()->setExpanded(true);
    EXPECT_TRUE(shooting->expanded());
    EXPECT_TRUE(defaults().boolForKey(kTevUDPropDetailState));
    const auto& fitted = panel_->fitToRemainLayoutManager()->onlyAffectViewArray();
    ASSERT_EQ(fitted.size(), 1u);
    EXPECT_EQ(fitted[0], shooting->view().get());
    double others = 0;
    for (const auto& p : panel_->subViewControllers())
        if (p != shooting) others += p->view()->frame().height();
    // The height to share is the panel's less 8 points of margin and 4 between neighbouring panes.
    // With three panes that is 8 + 4 × 2 = 16 points. What the other panes don't use goes to the
    // open one, rounded down to a whole point.
    const double room = panel_->view()->frame().height() - 8 - 4 * double(panel_->subViewControllers().size() - 1);
    EXPECT_DOUBLE_EQ(shooting->view()->frame().height(), std::floor(room - others));
    EXPECT_NE(shooting->detailPropViewController()->view()->superview(), nullptr);

    // A refresh keeps it open and stretched (its state is in the defaults).
    panel_->setThumbnail(fileThumbnail(cameraJPEG("b.jpg")));
    // The old pointer belongs to the pane of the previous thumbnail; the new pane has to be
    // fetched to see whether it came up open.
    shooting = panel_->paneOfClass<TevShootingPropViewController>();
    EXPECT_TRUE(shooting->expanded());
    ASSERT_EQ(panel_->fitToRemainLayoutManager()->onlyAffectViewArray().size(), 1u);
    EXPECT_EQ(panel_->fitToRemainLayoutManager()->onlyAffectViewArray()[0], shooting->view().get());

    // A pane of no panel posting its header is ignored.
    TevShootingPropViewController stray(defaults());
    stray.view();
    stray.postHeaderStateChanged(false);
    EXPECT_EQ(panel_->fitToRemainLayoutManager()->onlyAffectViewArray().size(), 1u);

    // Closing leaves no pane stretched; the panel's setExpanded(NO) closes it the same way.
    shooting->setExpanded(false);
    EXPECT_FALSE(shooting->expanded());
    EXPECT_TRUE(panel_->fitToRemainLayoutManager()->onlyAffectViewArray().empty());
    EXPECT_FALSE(defaults().boolForKey(kTevUDPropDetailState));
    EXPECT_EQ(shooting->detailPropViewController()->view()->superview(), nullptr);
    pf::NotificationCenter::defaultCenter().removeObserver(token);
}

// One file for each format the pane tells apart, with the expected format key, camera, lens and
// pixel size. The notable cases are an edited copy, whose pixels are shown beside the original's
// file size, and the composite pictures, where the tag changes the key for a JPEG but not for a
// TIFF.
TEST_F(BrowsePropertyPanel, TheFilePaneShowsFormatCameraSizesAndTheEditedCopysPixels) {
    const std::string jpeg = cameraJPEG("a.jpg", "-LensModel=\"Zoom 12-40\"");
    const std::string tiff = path("b.tif");
    fixtures::writeTIFF(tiff, *fixtures::gradient(40, 30), true);
    const std::string dng = path("c.dng");
    fixtures::writeDNG(dng, 64, 48, true);
    const std::string composite = cameraJPEG("d.jpg", "-CompositeImageCount=\"8 8\"");
    const std::string compositeTiff = path("e.tif");
    fixtures::writeTIFF(compositeTiff, *fixtures::gradient(40, 30), true);
    // Make is set but Model is not, so the model field is expected to be empty for this file.
    run("exiftool -q -overwrite_original -Make=Tevarne -CompositeImageCount=\"8 8\" " + quoted(compositeTiff));
    const std::string movie = path("clip.mp4");
    ASSERT_TRUE(fixtures::writeMovie(movie, 1, true));
    // A developed copy in the edit cache, larger than the original.
    const std::string edited = path("a-developed.jpg");
    {
        // Twice the original's 64 x 48 in each direction, so the two sizes can't be confused when
        // the pane shows "128 x 96".
        auto bmp = ZRBitmap::create(128, 96, 3, 8);
        FileSave saver;
        ASSERT_EQ(saver.saveAsJPEG_atPath_quality_atomically(bmp, edited, 0.9f, false), 0);
    }
    // A second thumbnail of the same file; the copy's path is set on this one only. The first case
    // can thus still expect the original's pixels.
    auto jpegWithCopy = fileThumbnail(jpeg);
    jpegWithCopy->setCacheFullPath(edited);

    struct Case {
        const char* name;
        std::shared_ptr<TevKV3Thumbnail> thumbnail;
        std::string formatKey, model, lens, pixels;
        bool camera;
    } cases[] = {
        {"camera JPEG", fileThumbnail(jpeg), "TEV_IDC_PROP_INFO_FORMAT_JPEG", "T1", "Zoom 12-40", "64 x 48", true},
        {"its larger edited copy", jpegWithCopy, "TEV_IDC_PROP_INFO_FORMAT_JPEG", "T1", "Zoom 12-40", "128 x 96", true},
        {"TIFF", fileThumbnail(tiff), "TEV_IDC_PROP_INFO_FORMAT_TIFF", "", "", "40 x 30", true},
        {"DNG", fileThumbnail(dng), "TEV_IDC_PROP_INFO_FORMAT_RAW", "Test DNG", "", "", true},
        {"eight-shot composite JPEG", fileThumbnail(composite), "TEV_IDC_PROP_INFO_FORMAT_HRS_JPEG", "T1", "", "64 x 48", true},
        {"a composite TIFF keeps the TIFF picture", fileThumbnail(compositeTiff), "TEV_IDC_PROP_INFO_FORMAT_TIFF", "", "", "40 x 30", true},
        {"movie", fileThumbnail(movie), "TEV_IDC_PROP_INFO_FORMAT_MP4", "", "", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        panel_->setThumbnail(c.thumbnail);
        auto pane = panel_->paneOfClass<TevFilePropViewController>();
        ASSERT_TRUE(pane);
        EXPECT_EQ(pane->formatImageKey(), c.formatKey);
        // The part with the camera's data is taken out of the pane for a movie, not merely left
        // blank.
        EXPECT_EQ(pane->imagePropView()->superview() != nullptr, c.camera);
        EXPECT_EQ(pane->modelNameField()->stringValue(), c.model);
        EXPECT_EQ(pane->lensField()->stringValue(), c.lens);
        // No pixel size is compared for the DNG and the movie. The name is turned into a
        // std::string because comparing two character pointers would compare addresses and not the
        // text.
        if (c.name != std::string("DNG") && c.name != std::string("movie")) {
            EXPECT_EQ(pane->resolutionField()->stringValue(), c.pixels);
        }
        // The size is read from the original's path in each case, the edited copy included, so a
        // pane that showed the copy's size would fail here.
        const auto size = ZRExifInfo::initWithPath_readOnly(c.thumbnail->fullPath(), true)->stringOfFileSize();
        EXPECT_EQ(pane->fileSizeField()->stringValue(), size.value_or("")) << "the original's size";
    }
    // A folder shows no file size; a missing file no pixel size.
    fs::create_directories(path("sub"));
    panel_->setThumbnail(TevKV3Thumbnail::thumbnailWithPath(path("sub")));
    EXPECT_EQ(panel_->paneOfClass<TevFilePropViewController>()->fileSizeField()->stringValue(), "");
    // The thumbnail is made while the file exists and the file is removed afterwards. The pane
    // thus meets a path that was good when the thumbnail was made.
    auto gone = fileThumbnail(cameraJPEG("gone.jpg"));
    fs::remove(path("gone.jpg"));
    panel_->setThumbnail(gone);
    EXPECT_EQ(panel_->paneOfClass<TevFilePropViewController>()->resolutionField()->stringValue(), "");
}

// Checks first where the values of the grid come from, then how the grid divides its space. When a
// thumbnail has an edited copy the values are the copy's alone, and a value that is missing shows
// as "---".
TEST_F(BrowsePropertyPanel, TheShootingGridShowsTheValuesOfTheFileOrItsEditedCopy) {
    // The # after ExposureProgram makes exiftool take the number as stored. In Exif 3 is aperture
    // priority, which the grid shows as "A".
    const std::string a = cameraJPEG("a.jpg", "-ISO=200 -WhiteBalance=Auto -ExposureProgram#=3 -FNumber=4.0 -ExposureTime=1/250");
    // The copy carries an ISO value and nothing else of the set. If the pane filled gaps from the
    // original, mode and white balance would show up in the second case and not "---".
    const std::string copy = cameraJPEG("a-copy.jpg", "-ISO=800");
    const std::string art = cameraJPEG("art.jpg");
    // The last argument is the same for both files and only the one before it differs. With 2 the
    // effect field names the art filter, and with 0 it falls back to the magic filter, so an art
    // filter goes first when both are there.
    ASSERT_TRUE(fixtures::writeOlympusFilters(art, 2, 1));
    const std::string magic = cameraJPEG("magic.jpg");
    ASSERT_TRUE(fixtures::writeOlympusFilters(magic, 0, 1));
    auto withCopy = fileThumbnail(a);
    withCopy->setCacheFullPath(copy);
    fs::create_directories(path("sub"));

    struct Case {
        const char* name;
        std::shared_ptr<TevKV3Thumbnail> thumbnail;
        std::string mode, iso, wb, effect;
    } cases[] = {
        {"the file", fileThumbnail(a), "A", "ISO200", "WB Auto", "---"},
        {"its edited copy", withCopy, "---", "ISO800", "---", "---"},
        {"an art filter", fileThumbnail(art), "---", "---", "---", "Pop Art"},
        {"no art filter, a magic filter", fileThumbnail(magic), "---", "---", "---", "Soft Focus"},
        {"a folder", TevKV3Thumbnail::thumbnailWithPath(path("sub")), "---", "---", "---", "---"},
        {"nothing", nullptr, "---", "---", "---", "---"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        panel_->setThumbnail(c.thumbnail);
        auto pane = panel_->paneOfClass<TevShootingPropViewController>();
        ASSERT_TRUE(pane);
        EXPECT_EQ(pane->shootingModeField->stringValue(), c.mode);
        EXPECT_EQ(pane->isoField->stringValue(), c.iso);
        EXPECT_EQ(pane->wbField->stringValue(), c.wb);
        EXPECT_EQ(pane->effectField->stringValue(), c.effect);
        // A field with no value has no tool tip either.
        EXPECT_EQ(pane->isoField->toolTip(), c.iso == "---" ? "" : "ISO Sensitivity");
        const bool folder = c.thumbnail && c.thumbnail->isDirectory();
        // The detail pane is given nothing for a folder, although the panel itself keeps the
        // folder's thumbnail.
        EXPECT_EQ(pane->detailPropViewController()->thumbnail(), folder ? nullptr : c.thumbnail);
    }
    panel_->setThumbnail(fileThumbnail(a));
    auto pane = panel_->paneOfClass<TevShootingPropViewController>();
    // The fallback "?" makes a file without an aperture value fail, where an empty string might
    // have matched an empty field.
    EXPECT_EQ(pane->apertureField->stringValue(), ZRExifInfo::initWithPath_readOnly(a, true)->stringOfApertureValue().value_or("?"));

    // The grid: rows of floor(H / 3) from y 0 (the bottom row) up; cells split at W/4, W/2, 3W/4.
    auto grid = pane->shootingPropView();
    struct Cell {
        std::shared_ptr<ZRSkinStaticTextField> field;
        double x, width;
        int row;
    };
    // Of 100 points each row gets floor(100 / 3) = 33 and one point is left over at the top; 66
    // divides evenly into rows of 22. The pair covers both a height with a remainder and one
    // without.
    for (double height : {100.0, 66.0}) {
        SCOPED_TRACE(height);
        grid->setFrameSize(pf::Size{200, height});
        // Changing the size alone isn't relied on to place the fields, so the layout is run by
        // hand before the frames are read.
        grid->layoutSubviewsWithLayoutManager();
        const double r = std::floor(height / 3);
        // Each cell gives its left edge, its width and its row counted from the bottom. At a width
        // of 200 a quarter is 50: the mode takes the left half of the top row, and the effect has
        // the whole bottom row to itself.
        const Cell cells[] = {{pane->shootingModeField, 0, 100, 2}, {pane->apertureField, 100, 50, 2}, {pane->shutterSpeedField, 150, 50, 2},
                              {pane->wbField, 0, 50, 1},            {pane->focusDistanceField, 50, 50, 1}, {pane->expField, 100, 50, 1},
                              {pane->isoField, 150, 50, 1},         {pane->effectField, 0, 200, 0}};
        for (const auto& cell : cells) {
            const pf::Rect f = cell.field->frame();
            EXPECT_DOUBLE_EQ(f.minX(), cell.x);
            EXPECT_DOUBLE_EQ(f.width(), cell.width);
            // A field is centred in its row, rounded down. At a height of 100 a field 16 high in
            // row 2 starts at 66 + floor(17 / 2) = 74.
            EXPECT_DOUBLE_EQ(f.minY(), cell.row * r + std::floor((r - f.height()) / 2));
        }
    }
}

// The detail pane is made anew for each thumbnail, so whatever the user set must travel through
// the stored settings. The test changes the sections, the histogram's channel and the scroll place
// in turn, and after each change looks at the pane of the next thumbnail.
TEST_F(BrowsePropertyPanel, TheDetailPaneKeepsItsSectionsChannelAndScrollPlace) {
    // Open the details so the detail pane shows.
    defaults().setBool_forKey(true, kTevUDPropDetailState);
    const std::string a = cameraJPEG("a.jpg", "-ISO=400 -IPTC:Keywords=pier -Artist=Aino -Copyright=Aino -Software=Lumio");
    // A byte for byte copy has the same tags, so a difference between the two panes can't come
    // from the file.
    const std::string b = path("b.jpg");
    fs::copy_file(a, b);
    // Fetches the pane now in the panel. It must be called again after each setThumbnail(),
    // because d otherwise still holds the pane that was replaced.
    auto detail = [&] { return panel_->paneOfClass<TevShootingPropViewController>()->detailPropViewController(); };
    panel_->setThumbnail(fileThumbnail(a));
    auto d = detail();
    ASSERT_TRUE(d);
    // First use: histogram open on channel 0 with item 1000 chosen, all sections closed.
    EXPECT_TRUE(d->histogramHeader()->isExpanded());
    EXPECT_NE(d->histogramContainer()->superview(), nullptr);
    // The items of the channel menu are tagged 1000 plus the channel: channel 0 has the item 1000,
    // and channel 2, chosen further down, has 1002.
    EXPECT_EQ(d->histogramView()->visibleChannel(), 0);
    EXPECT_EQ(d->channelPopup()->selectedTag(), 1000);
    EXPECT_TRUE(d->histogramView()->hasHistogram()) << "the thumbnail's picture";
    ASSERT_TRUE(d->outlineView());
    ASSERT_EQ(d->stateUDKeys().size(), 4u);
    for (const auto& h : d->outlineView()->expandColumnHeaders()) EXPECT_FALSE(h->isExpand());
    EXPECT_EQ(d->propertyViewController()->photoPropertyView()->valueOfRow(text("IDGZ_PV_ISO")), "400");
    EXPECT_EQ(d->propertyViewController()->exifPropertyView()->valueOfRow("Iptc.Application2.Keywords"), "pier");

    // The Exif section opened stays open for the next still.
    d->outlineView()->expandColumnHeaders()[3]->expand();
    EXPECT_TRUE(defaults().boolForKey("TevUDPropExifState"));
    panel_->setThumbnail(fileThumbnail(b));
    d = detail();
    EXPECT_TRUE(d->outlineView()->expandColumnHeaders()[3]->isExpand());
    EXPECT_FALSE(d->outlineView()->expandColumnHeaders()[0]->isExpand());

    // Another histogram's channel is followed and stored; a tone curve's is not.
    auto other = std::make_shared<ZRHistogramView>(pf::Rect(0, 0, 100, 50));
    other->selectVisibleChannel(2);
    EXPECT_EQ(d->histogramView()->visibleChannel(), 2);
    EXPECT_EQ(d->channelPopup()->selectedTag(), 1002);
    EXPECT_EQ(defaults().integerForKey(kTevUDPropHistogramChannel), 2);
    auto curve = std::make_shared<ZRToneCurveView>(pf::Rect(0, 0, 100, 50));
    curve->selectVisibleChannel(3);
    EXPECT_EQ(d->histogramView()->visibleChannel(), 2);
    // The channel and a closed histogram survive the next panes.
    d->histogramHeader()->setExpanded(false);
    EXPECT_FALSE(defaults().boolForKey(kTevUDPropHistogramState));
    panel_->setThumbnail(fileThumbnail(a));
    d = detail();
    EXPECT_FALSE(d->histogramHeader()->isExpanded());
    EXPECT_EQ(d->histogramContainer()->superview(), nullptr);
    EXPECT_EQ(d->histogramView()->visibleChannel(), 2);
    d->histogramHeader()->setExpanded(true);

    // The scroll place is kept per key across thumbnails.
    for (const auto& h : d->outlineView()->expandColumnHeaders()) h->expand();
    auto scroll = d->detailScrollView();
    const double room = d->outlineView()->frame().height() - scroll->contentView()->bounds().height();
    // The outline has to be more than 10 points taller than what is visible; otherwise a scroll of
    // 10 would be cut back and the test would prove nothing.
    ASSERT_GT(room, 10) << "the outline is taller than its place";
    scroll->contentView()->setBoundsOrigin(pf::Point{0, 10});
    // Moving the clip view's bounds doesn't tell the scroll view about it. This call does, as it
    // would after scrolling by hand.
    scroll->reflectScrolledClipView();
    panel_->setThumbnail(fileThumbnail(b));
    EXPECT_DOUBLE_EQ(detail()->detailScrollView()->contentView()->bounds().minY(), 10)
        << detail()->outlineView()->frame().height() << " in " << detail()->detailScrollView()->contentView()->bounds().height();
    EXPECT_NE(defaults().stringForKey("TevUDPropertyVisibleRectBrows"), "");
}

namespace {
// The comment written through the thumbnail pane of a panel in a window of its own.
struct LonePanel {
    // The order of the members matters: the panel is built on these settings and so has to come
    // after them, and it is destroyed before them.
    pf::UserDefaults defaults;
    std::shared_ptr<pf::Window> window = pf::Window::windowWithContentRect(pf::Rect(0, 0, 320, 700), pf::TitledWindowMask);
    TevPropertyViewController panel{defaults};
    // The settings go into the test's own folder, so the panel can't pick up states stored by
    // another test or by the program.
    explicit LonePanel(const std::string& dir) : defaults("propsmount", dir + "/settings.plist") {
        panel.view()->setFrame(window->contentView()->bounds());
        window->contentView()->addSubview(panel.view());
        window->orderFront();
    }
    // Types the comment into the pane's row; answers the alert shown ("" when none).
    std::string typeComment(const std::string& file, const std::string& comment) {
        // Each call sets a new thumbnail and fetches the pane that results, so several files can
        // be tried one after the other with the same panel.
        panel.setThumbnail(TevKV3Thumbnail::thumbnailWithPath(file));
        auto pane = panel.paneOfClass<TevThumbPropViewController>();
        auto field = pane ? pane->fieldWithTag(TevThumbPropViewController::kCommentField) : nullptr;
        // A text no alert can have. It ends up in the child's report and makes the parent's
        // comparison fail with a readable reason.
        if (!field) return "no comment row";
        pf::testing::ModalScript script;
        std::string shown;
        // Without an identifier to wait for, this answer takes whichever modal window comes first
        // and notes what it was. The test can so report the alert that really appeared.
        script.push({std::nullopt, pf::kModalResponseStop, [&](pf::ModalWindow& w) { shown = w.windowIdentifier(); }});
        field->setStringValue(comment);
        pane->controlTextDidEndEditing(*field, 0);
        // An unused answer means that no alert came up, which counts as an empty result.
        return script.isFullyConsumed() ? shown : std::string();
    }
};
} // namespace

// Runs in a child process in a mount namespace of its own (see the next test): a
// read-only bind mount and a full tmpfs below the test folder.
TEST(PropertyPanelMountsChild, ReadOnlyAndFull) {
    // The parent test sets this variable. In an ordinary run of all tests it is missing, and the
    // test skips itself and leaves the mounts of the system alone.
    const char* folder = std::getenv("LUMIO_PROPS_MOUNT_CHILD");
    if (!folder) GTEST_SKIP() << "entry point of the mount test's child process";
    const std::string dir = folder, ro = dir + "/ro", full = dir + "/full";
    // Opened before the mounts and outside both mount points, so that the parent can read it once
    // the child's mounts are gone.
    std::ofstream report(dir + "/report.txt");
    // The order is fixed. The process first gets mounts of its own, then all of them are made
    // private so that nothing spreads to the rest of the system. The folder is bound onto itself
    // before it is remounted read-only, because a first bind mount ignores the read-only flag. The
    // small tmpfs comes last. The first step that fails ends the chain and leaves its reason in
    // errno.
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount(ro.c_str(), ro.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
        ::mount(nullptr, ro.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0 ||
        ::mount("lumio-full", full.c_str(), "tmpfs", 0, "size=256k") != 0) {
        // The parent looks for the word "unsupported: " and skips its checks when it finds it, so
        // this text and the parent's search belong together.
        report << "unsupported: " << std::strerror(errno) << "\n";
        return;
    }
    // The child is a process of its own and has none of the strings the parent loaded; without
    // them the alerts couldn't be told apart by their text.
    ASSERT_TRUE(ZRLocalize::localizeObject(std::string(LUMIO_SOURCE_DIR) + "/sdk/core/resources/localizeStrings.tlc").ok());
    // Copied after the tmpfs is in place, since a file put there earlier would be hidden under the
    // mount, and before the filler takes the remaining space.
    fs::copy_file(dir + "/a.jpg", full + "/a.jpg");
    {
        // Fill what is left of the small file system.
        std::ofstream filler(full + "/filler", std::ios::binary);
        const std::string block(4096, 'x');
        // Writes until the file system refuses, so no knowledge of its exact free space is needed.
        while (filler.write(block.data(), std::streamsize(block.size()))) {}
    }
    // Read before the comment is tried, to be compared byte for byte afterwards; a comment that
    // was written in part would show up here.
    const auto fullBefore = fixtures::readAll(full + "/a.jpg");
    LonePanel lone(dir);
    const std::string readOnly = lone.typeComment(ro + "/a.jpg", "Changed");
    const std::string onFull = lone.typeComment(full + "/a.jpg", "A comment far too long for the space that is left here");
    // The file has to be unchanged, and no temporary file may be left beside it. The other
    // leftovers are counted below by listing what is neither the picture nor the filler.
    const bool fullKept = fixtures::readAll(full + "/a.jpg") == fullBefore && !fs::exists(full + "/a.jpg.tmp");
    std::size_t leftovers = 0;
    for (const auto& e : fs::directory_iterator(full)) leftovers += e.path().filename() != "a.jpg" && e.path().filename() != "filler";
    // The parent searches for these pieces as they are written here, brackets included. The
    // brackets mark the ends of an alert's text, so an empty result or a longer text doesn't
    // match.
    report << "readonly [" << readOnly << "]\nfull [" << onFull << "]\nfull kept " << int(fullKept) << ", leftovers " << leftovers << "\n";
}

// The parent prepares the files, lets the child do the work under its own mounts and judges by the
// report and by the files left. The work is split because a mount namespace is changed for a whole
// process.
TEST(PropertyPanelMounts, AReadOnlyMountAndAFullDiskKeepTheFileAsItWas) {
    // Needed in this process as well, since the expected alert texts are looked up here and
    // compared with those the child reports.
    ASSERT_TRUE(ZRLocalize::localizeObject(std::string(LUMIO_SOURCE_DIR) + "/sdk/core/resources/localizeStrings.tlc").ok());
    char pattern[] = "/tmp/propsmount-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string dir = pattern;
    // Both folders must exist before the child starts, as a mount needs a folder to be placed on.
    fs::create_directories(dir + "/ro");
    fs::create_directories(dir + "/full");
    {
        auto bmp = ZRBitmap::create(64, 48, 3, 8);
        FileSave saver;
        ASSERT_EQ(saver.saveAsJPEG_atPath_quality_atomically(bmp, dir + "/a.jpg", 0.9f, false), 0);
    }
    run("exiftool -q -overwrite_original -Make=Tevarne -Model=T1 -UserComment=Kept " + quoted(dir + "/a.jpg"));
    // The read-only folder gets its file now, because nothing can be copied into it once the child
    // has remounted it.
    fs::copy_file(dir + "/a.jpg", dir + "/ro/a.jpg");
    const auto before = fixtures::readAll(dir + "/a.jpg");
    const int status = runTestChild("PropertyPanelMountsChild.ReadOnlyAndFull", {{"LUMIO_PROPS_MOUNT_CHILD", dir}});
    std::ifstream in(dir + "/report.txt");
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (text.find("unsupported: ") != std::string::npos) {
        // Skipping returns from the test at once, so the folder is removed first.
        fs::remove_all(dir);
        GTEST_SKIP() << "no private mount namespace here: " << text;
    }
    const std::string alertReadOnly = "alert:" + ZRLocalize::getLocalizeObject()->getLocalizedStringWithReplaceEscape("IDGM_FILE_READONLY");
    const std::string alertFull =
        "alert:" + ZRLocalize::getLocalizeObject()->getLocalizedStringWithReplaceEscape("IDGM_FAILED_TO_SAVE_COMMENT");
    EXPECT_NE(text.find("readonly [" + alertReadOnly + "]"), std::string::npos) << text;
    EXPECT_NE(text.find("full [" + alertFull + "]"), std::string::npos) << text;
    EXPECT_NE(text.find("full kept 1, leftovers 0"), std::string::npos) << text;
    EXPECT_EQ(status, 0) << text;
    // The child's mounts ended with it, and this folder is an ordinary one here. The file in the
    // full folder lay on the child's tmpfs and is gone, which is why its state can be judged from
    // the report only.
    EXPECT_EQ(fixtures::readAll(dir + "/ro/a.jpg"), before);
    EXPECT_EQ(exifComment(dir + "/ro/a.jpg"), "Kept");
    fs::remove_all(dir);
}

// ---- the map pane ---------------------------------------------------------------

namespace {

// The web engine learns our resource scheme before the first window is made.
const bool gWebEnginePrepared = (pf::WebResourceScheme::registerScheme(), true);

// The map tests' tile server on 127.0.0.1 (tiles for any ".png" path, every request logged).
class TileServer {
public:
    // Starts the server and waits for it to name its port. Any failure on the way simply returns
    // and leaves the port at 0; the fixture checks for that, as a constructor can't report it.
    TileServer() {
        char pattern[] = "/tmp/propsmap-XXXXXX";
        if (!mkdtemp(pattern)) return;
        dir_ = pattern;
        // The stream is a temporary and closes at the end of the statement, so the complete file
        // is on the disk before the server is launched.
        std::ofstream(dir_ + "/answers.json") << "{}";
        task_.setLaunchPath("/usr/bin/python3");
        task_.setArguments({std::string(LUMIO_SOURCE_DIR) + "/frameworks/map/testdata/map_test_server.py", "--port-file",
                            dir_ + "/port", "--log", dir_ + "/requests.log", "--answers", dir_ + "/answers.json"});
        if (!task_.launch()) return;
        // The server chooses its port and writes it to a file. The file is read again every 20 ms,
        // up to 500 times, which allows about ten seconds for the start.
        for (int i = 0; i < 500 && !port_; ++i) {
            std::ifstream in(dir_ + "/port");
            if (!(in >> port_)) ::usleep(20000);
        }
    }
    ~TileServer() {
        // The process is ended before its folder is removed, so it doesn't write to its log in a
        // folder that is being deleted. The removal takes an error code because a destructor
        // shouldn't throw.
        task_.terminate(1.0);
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    int port() const { return port_; }
    std::string origin() const { return "127.0.0.1:" + std::to_string(port_); }
    // Reads the log from the start on each call, so the result is the total since the server
    // started and can be polled while the map loads.
    std::size_t tileRequests() const {
        std::ifstream in(dir_ + "/requests.log");
        std::size_t n = 0;
        for (std::string line; std::getline(in, line);) n += line.find(".png") != std::string::npos;
        return n;
    }

private:
    std::string dir_;
    int port_ = 0;
    pf::Task task_;
};

// Adds to the panel's fixture what a real map needs: a local tile server, settings that point the
// map at it, and the map key that brings the map pane into the panel. The map and its page live on
// between tests; the window, the panel and the panes are new each time.
class BrowseMapPane : public BrowsePropertyPanel {
protected:
    static void SetUpTestSuite() {
        // The web engine's cache and the map's settings of this process alone.
        // Removed at the end of the process too: the settings store what is left on exit.
        if (std::string made = pf::testing::makeFolderRemovedAtExit("propsmap-home", "/tmp"); !made.empty()) {
            // Kept on the heap behind a static pointer because it has to last from the suite's
            // set-up to its tear-down, across the objects of the single tests.
            home_ = new std::string(made);
            ::setenv("XDG_CACHE_HOME", (*home_ + "/cache").c_str(), 1);
            ::setenv("XDG_CONFIG_HOME", (*home_ + "/config").c_str(), 1);
        }
        // One server serves the whole suite. Its request count therefore goes on rising from test
        // to test and is only good for the question whether tiles were asked for at all.
        server_ = new TileServer();
        // The program's delegate answers the one map of the process.
        appController_ = new ZRAppController();
        pf::Application::sharedApplication().setApplicationDelegate(appController_);
    }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
        if (home_) {
            // The settings are written out while their folder still exists, so that nothing is
            // left pending for a folder that has been removed.
            pf::UserDefaults::standardUserDefaults().synchronize();
            std::error_code ec;
            fs::remove_all(*home_, ec);
            delete home_;
            home_ = nullptr;
        }
    }
    void SetUp() override {
        ASSERT_TRUE(gWebEnginePrepared);
        ASSERT_NE(server_->port(), 0) << "the tile server did not start";
        // The map reads its tile address, attribution and host from the standard settings and not
        // from those of the window, so they are set here and before the window is made.
        auto& standard = pf::UserDefaults::standardUserDefaults();
        standard.setObject_forKey(pf::Value("http://" + server_->origin() + "/tiles/{z}/{x}/{y}.png"),
                                  TevMapViewController::kTileURLTemplateKey);
        standard.setObject_forKey(pf::Value("Test tiles"), TevMapViewController::kTileAttributionKey);
        standard.setObject_forKey(pf::Value(server_->origin()), TevMapViewController::kWebServiceHostKey);
        BrowsePropertyPanel::SetUp();
        // The base SetUp may have ended early with a failed assertion; the steps below would then
        // work on a window or panel that was never made.
        if (HasFatalFailure()) return;
        // Set once the window stands. The key is read when the panel is put together, so the first
        // thumbnail a test sets gets the map pane.
        defaults().setBool_forKey(true, kTevUDDisplayMapInProperty);
        token_ = pf::NotificationCenter::defaultCenter().addObserverForName_object_usingBlock(
            kTevPropViewContorllerRequestLoadMap, nullptr, [this](const pf::Notification&) { ++mapRequests_; });
    }
    // The window opens on a folder outside /tmp: its folder tree relists every folder it
    // shows on each change there, and /tmp changes all the time while other tests run.
    void prepareWindowDefaults() override {
        char pattern[] = "/var/tmp/propsmap-open-XXXXXX";
        // If no folder can be made, the setting stays untouched and openFolder_ stays empty, which
        // TearDown takes as nothing to remove.
        if (!mkdtemp(pattern)) return;
        openFolder_ = pattern;
        defaults().setObject_forKey(pf::Value(openFolder_), "zrBWOpenDirPathKey");
    }
    void TearDown() override {
        // The observer holds this fixture's address to count the requests, so it is removed before
        // the fixture goes away.
        pf::NotificationCenter::defaultCenter().removeObserver(token_);
        // The queue is shared by the whole process. A test that ended while it was suspended would
        // otherwise keep the loads of all later tests from running.
        TevOperationQueue::sharedQueue()->generalQueue().setSuspended(false);
        BrowsePropertyPanel::TearDown();
        if (!openFolder_.empty()) {
            std::error_code ec;
            fs::remove_all(openFolder_, ec);
        }
    }
    // Exif keeps a position as a value without a sign and a letter for the half of the globe.
    // Latitude -12.0464 is thus written as 12.046400 with S and longitude -77.0428 as 77.042800
    // with W; a zero counts as N or E.
    std::string gpsJPEG(const std::string& name, double latitude, double longitude) {
        return cameraJPEG(name, "-GPSLatitude=" + std::to_string(std::fabs(latitude)) + " -GPSLatitudeRef=" +
                                    (latitude < 0 ? "S" : "N") + " -GPSLongitude=" + std::to_string(std::fabs(longitude)) +
                                    " -GPSLongitudeRef=" + (longitude < 0 ? "W" : "E"));
    }
    std::shared_ptr<TevMapPropViewController> mapPane() { return panel_->paneOfClass<TevMapPropViewController>(); }
    std::shared_ptr<TevMapViewController> map() { return TevMapViewController::sharedController(); }
    // Asks the page; nil when it does not answer.
    pf::Value page(const std::string& script) {
        // The page answers later through the callback, so the run loop is turned until the answer
        // is there, for up to 20 seconds. This makes the question look like an ordinary call to
        // the tests.
        bool done = false;
        pf::Value out;
        map()->webView()->evaluateWebScript(script, [&](const pf::Value& v) {
            out = v;
            done = true;
        });
        spinUntil([&] { return done; }, 20);
        return out;
    }
    long markers() { return long(page("mapState().markers").integerValue()); }
    bool waitForMarkers(long n) {
        // didInitialize() is asked first, so the page is questioned only when it is ready to
        // answer. The 90 seconds leave room for the first start of the web engine.
        return spinUntil([&] { return map()->didInitialize() && markers() == n; }, 90);
    }
    bool mapShownIn(TevMapPropViewController& pane) {
        // There is one map for the process and it moves from pane to pane, so it isn't enough that
        // the pane knows it: its view has to sit in this pane's place and be visible.
        auto m = pane.mapViewController();
        return m && m->view()->superview() == pane.mapPlaceholderView().get() && !m->view()->isHidden();
    }
    bool zoomButtonsEnabled(TevMapPropViewController& pane) {
        // The two buttons must agree in every state, so each use of this helper checks that as
        // well, and one of them can speak for both.
        EXPECT_EQ(pane.zoomInButton()->isEnabled(), pane.zoomOutButton()->isEnabled());
        return pane.zoomInButton()->isEnabled();
    }
    std::shared_ptr<TevKV3Thumbnail> albumThumbnail(ITevDB4AlbumDBRecord* rec) {
        auto t = std::make_shared<TevKV3Thumbnail>();
        t->setKind(kTevThumbKindAlbum);
        t->setAlbumDBRecord(rec);
        return t;
    }

    static inline std::string* home_ = nullptr;
    static inline TileServer* server_ = nullptr;
    static inline ZRAppController* appController_ = nullptr;
    pf::ObserverToken token_{};
    int mapRequests_ = 0;
    std::string openFolder_;
};

} // namespace

// The same thumbnails are shown with the map key on and off. The key adds the map pane at the end
// for albums, files, folders and the empty panel, and changes nothing for a person or a group.
TEST_F(BrowseMapPane, TheMapKeyAddsTheMapPaneFromTheNextRefresh) {
    const std::string still = cameraJPEG("a.jpg");
    const std::string movie = path("clip.mp4");
    ASSERT_TRUE(fixtures::writeMovie(movie, 1, true));
    fs::create_directories(path("sub"));
    Ref<ITevDB4AlbumDBRecord> album;
    addAlbum("Trip", std::nullopt, std::nullopt, album);
    auto person = std::make_shared<TevKV3Thumbnail>();
    person->setKind(kTevThumbKindPerson);
    person->setFormat(kTevThumbFormatIndividual);
    auto group = std::make_shared<TevKV3Thumbnail>();
    group->setKind(kTevThumbKindGroup);
    const std::string T = "TevThumbPropViewController", F = "TevFilePropViewController",
                      S = "TevShootingPropViewController", M = "TevMapPropViewController",
                      A = "TevIndividualAlbumPropViewController";
    struct Case {
        const char* name;
        std::shared_ptr<TevKV3Thumbnail> thumbnail;
        std::vector<std::string> withKey, withoutKey;
    } cases[] = {
        {"album", albumThumbnail(album.get()), {T, M}, {T}},
        {"still", fileThumbnail(still), {T, F, S, M}, {T, F, S}},
        {"movie", fileThumbnail(movie), {T, F, M}, {T, F}},
        {"folder", TevKV3Thumbnail::thumbnailWithPath(path("sub")), {T, F, S, M}, {T, F, S}},
        {"none", nullptr, {T, F, S, M}, {T, F, S}},
        {"person", person, {T, A}, {T, A}},
        {"group", group, {T}, {T}},
    };
    // The pass without the key comes second, so the key is off when the loop ends; the step after
    // the loop depends on that.
    for (bool key : {true, false}) {
        defaults().setBool_forKey(key, kTevUDDisplayMapInProperty);
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (key ? " with the map key" : " without it"));
            panel_->setThumbnail(nullptr);
            panel_->setThumbnail(c.thumbnail);
            EXPECT_EQ(paneClasses(*panel_), key ? c.withKey : c.withoutKey);
        }
    }
    // The key is read at composition: turning it on shows the pane from the next refresh only.
    panel_->setThumbnail(fileThumbnail(still));
    defaults().setBool_forKey(true, kTevUDDisplayMapInProperty);
    // The key has just been turned on, but the panes in the panel were composed without it.
    EXPECT_FALSE(mapPane());
    panel_->refresh();
    auto pane = mapPane();
    ASSERT_TRUE(pane);
    EXPECT_EQ(pane->view()->superview(), panel_->view().get());
    EXPECT_EQ(pane->headerView()->title(), "Map");
    EXPECT_EQ(pane->headerView()->tag(), 3);
    EXPECT_FALSE(pane->expanded()) << "every run starts collapsed";
}

TEST_F(BrowseMapPane, LocatedFilesAndAlbumsShowTheirPinsOnTheLocalTiles) {
    // Set before the first thumbnail, because a pane takes its open or closed state from the
    // settings when it is made.
    defaults().setBool_forKey(true, kTevUDPropMapState);
    const std::string tokyo = gpsJPEG("tokyo.jpg", 35.6812, 139.7671);
    const std::string plain = cameraJPEG("plain.jpg");

    panel_->setThumbnail(fileThumbnail(tokyo));
    auto pane = mapPane();
    ASSERT_TRUE(pane);
    ASSERT_TRUE(pane->expanded());
    EXPECT_TRUE(pane->loadDataOperation()) << "an expanded pane loads at once";
    EXPECT_FALSE(zoomButtonsEnabled(*pane)) << "no map yet";
    ASSERT_TRUE(waitForMarkers(1));
    EXPECT_EQ(mapRequests_, 1);
    EXPECT_EQ(panel_->mapViewController(), map());
    EXPECT_EQ(pane->mapViewController(), map());
    // The cast is needed for the comparison: the delegate is only one of the panel's bases, and
    // its address may differ from the address of the panel object.
    EXPECT_EQ(map()->delegate().get(), static_cast<TevMapViewControllerDelegate*>(panel_));
    EXPECT_TRUE(mapShownIn(*pane));
    EXPECT_TRUE(zoomButtonsEnabled(*pane));
    ASSERT_EQ(map()->pinInfoDict().size(), 1u);
    // Pins are kept by the path of their file, which lets the tests tell which selection a pin
    // came from.
    EXPECT_EQ(map()->pinInfoDict().begin()->first, tokyo);
    const pf::Value state = page("mapState()");
    EXPECT_EQ(state["maxZoom"].integerValue(), 15);
    EXPECT_EQ(state["markerMode"].toString().value_or(""), "Property");
    EXPECT_EQ(state["draggable"].integerValue(), 0) << "property pins stay put";
    EXPECT_NE(state["tiles"].toString().value_or("").find(server_->origin()), std::string::npos);
    EXPECT_TRUE(spinUntil([&] { return server_->tileRequests() > 0; }, 20)) << "tiles come from the local server";
    EXPECT_EQ(map()->view()->frame(), pane->mapPlaceholderView()->bounds());

    // The zoom buttons act on the page, one level a click (the controller hears the page's level first).
    const long zoom = long(page("mapState().zoom").integerValue());
    // Zooming out must be possible, and the page needs a level below the present one for that.
    ASSERT_GT(zoom, 1);
    // The page reports its level to the controller with a delay. The click waits until both agree,
    // so that the step is counted from the level the page really has.
    ASSERT_TRUE(spinUntil([&] { return map()->zoomLevel() == zoom; }, 20));
    pane->zoomOutButton()->performClick();
    EXPECT_TRUE(spinUntil([&] { return page("mapState().zoom").integerValue() == zoom - 1 && map()->zoomLevel() == zoom - 1; }, 20));
    pane->zoomInButton()->performClick();
    EXPECT_TRUE(spinUntil([&] { return page("mapState().zoom").integerValue() == zoom; }, 20));

    // A file without a position hides the map; the panel hands its map to the new pane.
    panel_->setThumbnail(fileThumbnail(plain));
    pane = mapPane();
    // The pane is new but the map isn't: the panel hands over the one it took earlier, which is
    // also why the number of requests stays at 1 to the end of the test.
    EXPECT_EQ(pane->mapViewController(), map());
    // Whether the file has a position is known only after the load has finished; until then
    // nothing can be said about the map being hidden.
    ASSERT_TRUE(spinUntil([&] { return pane->locationDataLoaded(); }, 30));
    EXPECT_TRUE(map()->view()->isHidden());
    EXPECT_FALSE(zoomButtonsEnabled(*pane));

    // An album of three located and two unlocated files shows three pins.
    Ref<ITevDB4AlbumDBRecord> trip, empty;
    const auto tripID = addAlbum("Trip", std::nullopt, std::nullopt, trip);
    addAlbum("Empty", std::nullopt, std::nullopt, empty);
    const std::vector<std::string> located = {gpsJPEG("kyoto.jpg", 35.0116, 135.7681), gpsJPEG("osaka.jpg", 34.6937, 135.5023),
                                              gpsJPEG("sapporo.jpg", 43.0618, 141.3545)};
    for (const auto& p : located) addFileRecord(p, tripID);
    addFileRecord(cameraJPEG("x.jpg"), tripID);
    addFileRecord(cameraJPEG("y.jpg"), tripID);
    panel_->setThumbnail(albumThumbnail(trip.get()));
    pane = mapPane();
    // All five files are looked at, and the two without a position drop out only when the pins are
    // set, which leaves three markers.
    EXPECT_EQ(pane->targetThumbArray().size(), 5u);
    ASSERT_TRUE(waitForMarkers(3));
    EXPECT_TRUE(mapShownIn(*pane));
    EXPECT_TRUE(zoomButtonsEnabled(*pane));
    std::vector<std::string> pins;
    for (const auto& [p, pin] : map()->pinInfoDict()) pins.push_back(p);
    std::vector<std::string> expected = located;
    // The pins come out in the order of their paths, so the expected list is sorted the same way
    // before the comparison.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(pins, expected) << "the earlier selection's pin is gone";
    EXPECT_EQ(mapRequests_, 1) << "the panel keeps the map it took";

    // A file that is gone and an album without files hide the map without a load.
    auto gone = fileThumbnail(path("gone.jpg"));
    struct Case {
        const char* name;
        std::shared_ptr<TevKV3Thumbnail> thumbnail;
    } cases[] = {{"a file that no longer exists", gone}, {"an album without files", albumThumbnail(empty.get())}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        panel_->setThumbnail(c.thumbnail);
        pane = mapPane();
        ASSERT_TRUE(pane);
        EXPECT_FALSE(pane->loadDataOperation());
        EXPECT_TRUE(pane->locationDataLoaded());
        EXPECT_TRUE(map()->view()->isHidden());
        EXPECT_FALSE(zoomButtonsEnabled(*pane));
    }
}

// Two panes can be opened here, and only one may be open at a time. The test starts with the
// details open, opens the map, then goes back, and checks after each step the settings, the
// stretched view and whether the map was loaded.
TEST_F(BrowseMapPane, ACollapsedPaneLoadsNothingAndASecondHeaderCollapsesTheFirst) {
    defaults().setBool_forKey(true, kTevUDPropDetailState);
    const std::string tokyo = gpsJPEG("tokyo.jpg", 35.6812, 139.7671);
    panel_->setThumbnail(fileThumbnail(tokyo));
    auto pane = mapPane();
    auto shooting = panel_->paneOfClass<TevShootingPropViewController>();
    ASSERT_TRUE(pane && shooting);
    EXPECT_FALSE(pane->expanded());
    EXPECT_EQ(pane->propView()->superview(), nullptr);
    // The condition is never met, so this just lets the run loop work for 0.3 seconds. A load that
    // was wrongly started would have the time to show itself.
    browsetest::spinUntil([] { return false; }, 0.3);
    EXPECT_FALSE(pane->loadDataOperation());
    EXPECT_FALSE(pane->locationDataLoaded());
    EXPECT_EQ(mapRequests_, 0);
    ASSERT_EQ(panel_->fitToRemainLayoutManager()->onlyAffectViewArray().size(), 1u);
    EXPECT_EQ(panel_->fitToRemainLayoutManager()->onlyAffectViewArray()[0], shooting->view().get());

    // Opening the map closes the details and starts the load.
    pane->headerView()->setExpanded(true);
    EXPECT_TRUE(defaults().boolForKey(kTevUDPropMapState));
    EXPECT_FALSE(shooting->expanded());
    EXPECT_FALSE(defaults().boolForKey(kTevUDPropDetailState));
    EXPECT_TRUE(pane->loadDataOperation());
    ASSERT_EQ(panel_->fitToRemainLayoutManager()->onlyAffectViewArray().size(), 1u);
    EXPECT_EQ(panel_->fitToRemainLayoutManager()->onlyAffectViewArray()[0], pane->view().get());
    double others = 0;
    for (const auto& p : panel_->subViewControllers())
        if (p != pane) others += p->view()->frame().height();
    // The same sum as for the shooting pane, now with four panes: 8 + 4 × 3 = 20 points go to
    // margins and gaps.
    const double room = panel_->view()->frame().height() - 8 - 4 * double(panel_->subViewControllers().size() - 1);
    EXPECT_DOUBLE_EQ(pane->view()->frame().height(), std::floor(room - others));
    EXPECT_EQ(pane->propView()->superview(), pane->view().get());
    ASSERT_TRUE(waitForMarkers(1));
    EXPECT_EQ(mapRequests_, 1);
    // The map fills what the header and the buttons leave of the stretched pane.
    EXPECT_GT(map()->view()->frame().height(), 200);
    EXPECT_EQ(map()->view()->frame(), pane->mapPlaceholderView()->bounds());
    // The lower edge of the content is the lower edge of the pane, so the stretched height is used
    // up and no empty strip remains.
    EXPECT_DOUBLE_EQ(pane->propView()->frame().maxY(), pane->view()->frame().height());

    // Opening the details closes the map; closing them leaves no pane stretched.
    shooting->detailHeaderView()->setExpanded(true);
    EXPECT_FALSE(pane->expanded());
    EXPECT_FALSE(defaults().boolForKey(kTevUDPropMapState));
    EXPECT_EQ(pane->propView()->superview(), nullptr);
    ASSERT_EQ(panel_->fitToRemainLayoutManager()->onlyAffectViewArray().size(), 1u);
    EXPECT_EQ(panel_->fitToRemainLayoutManager()->onlyAffectViewArray()[0], shooting->view().get());
    shooting->setExpanded(false);
    EXPECT_TRUE(panel_->fitToRemainLayoutManager()->onlyAffectViewArray().empty());
}

// Three positions far apart make it clear from which load a pin comes. The queue is held back so
// that the change from the second to the third thumbnail happens while a load is still waiting.
TEST_F(BrowseMapPane, ALoadOfAnEarlierThumbnailIsCancelledAndItsLateNoticeIgnored) {
    defaults().setBool_forKey(true, kTevUDPropMapState);
    const std::string tokyo = gpsJPEG("tokyo.jpg", 35.6812, 139.7671);
    const std::string paris = gpsJPEG("paris.jpg", 48.8566, 2.3522);
    const std::string lima = gpsJPEG("lima.jpg", -12.0464, -77.0428);
    panel_->setThumbnail(fileThumbnail(tokyo));
    auto pane = mapPane();
    ASSERT_TRUE(pane && waitForMarkers(1));

    // While the queue holds its work, a second thumbnail replaces the first one's load.
    auto& queue = TevOperationQueue::sharedQueue()->generalQueue();
    // With the queue at rest the first load can't finish before it is replaced, which makes the
    // test independent of how fast the machine is.
    queue.setSuspended(true);
    // Given to the pane directly. Through the panel a new pane would be made, and the replacing of
    // a load within one pane would never be tried.
    pane->setThumbnail(fileThumbnail(paris));
    auto first = pane->loadDataOperation();
    ASSERT_TRUE(first);
    auto limaThumb = fileThumbnail(lima);
    pane->setThumbnail(limaThumb);
    auto second = pane->loadDataOperation();
    ASSERT_TRUE(second);
    EXPECT_NE(first, second);
    EXPECT_TRUE(first->isCancelled());
    pane->setThumbnail(limaThumb);
    EXPECT_EQ(pane->loadDataOperation(), second) << "the same thumbnail again starts no load";

    // A notice posted on another thread is taken on the main thread only.
    std::thread worker([&] {
        // The operation is run by hand because its queue is suspended. Data and notice thus both
        // come from a thread other than the main one.
        second->main();
        pf::NotificationCenter::defaultCenter().postNotification(pf::Notification(kTevThumbLoadLocationDataFinished, second.get()));
    });
    worker.join();
    // The main thread was blocked in join() and hasn't turned its run loop since, so the pane may
    // have received the notice but can't have acted on it yet.
    EXPECT_FALSE(pane->locationDataLoaded()) << "nothing ran on the worker thread";
    ASSERT_TRUE(spinUntil([&] { return pane->locationDataLoaded(); }, 20));
    // The queue goes on only after the pane has taken the notice from the worker, so the loaded
    // state can't have come from the queue's own run.
    queue.setSuspended(false);
    ASSERT_TRUE(waitForMarkers(1));
    ASSERT_EQ(map()->pinInfoDict().size(), 1u);
    EXPECT_EQ(map()->pinInfoDict().begin()->first, lima);

    // The first load's notice, however late, changes nothing.
    pf::NotificationCenter::defaultCenter().postNotification(pf::Notification(kTevThumbLoadLocationDataFinished, first.get()));
    browsetest::spinUntil([] { return false; }, 0.3);
    EXPECT_EQ(markers(), 1);
    ASSERT_EQ(map()->pinInfoDict().size(), 1u);
    EXPECT_EQ(map()->pinInfoDict().begin()->first, lima);
    EXPECT_EQ(mapRequests_, 1);
}

namespace {

// Runs the map's fixture once for each skin, with the skin's name as the parameter.
class MapPaneLooks : public BrowseMapPane, public ::testing::WithParamInterface<const char*> {};

QRect windowRectOf(pf::View& v, double contentHeight) {
    // Views measure y upwards from the bottom of the window, the picture downwards from the top.
    // The upper edge in the picture is therefore the content's height less the view's highest y:
    // with a height of 700 and a view from 600 to 650 it is 50.
    const pf::Rect r = v.convertRect_toView(v.bounds(), nullptr);
    return QRect(int(r.minX()), int(contentHeight - r.maxY()), int(r.width()), int(r.height()));
}

// The contrast of the colour most unlike a rectangle's most frequent colour.
double inkContrastIn(const QImage& img, const QRect& rect) {
    // Cut to the picture, so that a view reaching beyond it doesn't lead to reading pixels that
    // don't exist.
    const QRect r = rect.intersected(img.rect());
    std::map<QRgb, int> counts;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) ++counts[img.pixel(x, y)];
    // A rectangle outside the picture has no pixels. It gets 1, the lowest contrast there is, so
    // the check that uses it fails.
    if (counts.empty()) return 1;
    // The most frequent colour is taken as the background, which holds as long as the signs cover
    // less of the area than what they stand on.
    const QColor back(std::max_element(counts.begin(), counts.end(), [](auto& a, auto& b) { return a.second < b.second; })->first);
    double best = 1;
    for (const auto& [rgb, n] : counts) best = std::max(best, pf::testing::contrastRatio(QColor(rgb), back));
    return best;
}

} // namespace

// Shows one located file and an album of three in the given skin, takes a picture of the window
// and measures it. Whether the parts lie inside the panel is judged from their frames, and whether
// they can be read is judged from the pixels.
TEST_P(MapPaneLooks, TheHeaderAndTheZoomButtonsReadBesideThePins) {
    const std::string design = GetParam();
    auto skin = std::make_shared<ZRSkin>();
    ASSERT_TRUE(skin->loadDesign(design).ok());
    // The skin is announced before the thumbnails are set, so the panes made below are built with
    // its colours.
    skin->notifySkinIsChanged();
    defaults().setBool_forKey(true, kTevUDPropMapState);
    Ref<ITevDB4AlbumDBRecord> trip;
    const auto tripID = addAlbum("Trip", std::nullopt, std::nullopt, trip);
    for (const auto& p : {gpsJPEG("kyoto.jpg", 35.0116, 135.7681), gpsJPEG("osaka.jpg", 34.6937, 135.5023),
                          gpsJPEG("nara.jpg", 34.6851, 135.8048)})
        addFileRecord(p, tripID);
    const std::string tokyo = gpsJPEG("tokyo.jpg", 35.6812, 139.7671);
    const std::pair<const char*, std::shared_ptr<TevKV3Thumbnail>> cases[] = {{"still", fileThumbnail(tokyo)},
                                                                              {"album", albumThumbnail(trip.get())}};
    for (const auto& [name, thumb] : cases) {
        // Both cases run in the same panel, so the second also shows that the map handed on to a
        // new pane is still placed correctly.
        SCOPED_TRACE(name);
        panel_->setThumbnail(thumb);
        auto pane = mapPane();
        ASSERT_TRUE(pane);
        ASSERT_TRUE(waitForMarkers(thumb->kind() == kTevThumbKindAlbum ? 3 : 1));
        // Tiles and pins are drawn before the picture is taken.
        browsetest::spinUntil([] { return false; }, 1.5);
        // With the variable set, a screenshot of each case is stored for looking at. It plays no
        // part in the checks.
        if (const char* out = std::getenv("LUMIO_SHOT_DIR"))
            std::system(("import -window root '" + std::string(out) + "/map-pane-" + design + "-" + name + ".png'").c_str());
        const QImage shot = pf::ui::contentWidgetOf(window_->window())->grab().toImage();
        // All frames are turned into the picture's coordinates with this height, so it is taken
        // from the same window the picture shows.
        const double H = window_->window()->contentView()->bounds().height();
        // The pane, its map and its buttons lie inside the panel.
        const QRect panelRect = windowRectOf(*panel_->view(), H);
        for (pf::View* v : {pane->view().get(), map()->view().get(), static_cast<pf::View*>(pane->zoomInButton().get()),
                            static_cast<pf::View*>(pane->zoomOutButton().get())})
            EXPECT_TRUE(panelRect.contains(windowRectOf(*v, H))) << v->className();
        // The title fits its label and reads on the header; the buttons' signs read on their bezels.
        auto& label = *pane->headerView()->textLabel();
        // The text is measured in the label's own font. A title wider than its label would be cut
        // off, which a check of the contrast can't notice.
        EXPECT_LE(label.font().sizeOfString(label.stringValue()).width, label.frame().width());
        EXPECT_GE(inkContrastIn(shot, windowRectOf(label, H)), 4.5) << design;
        for (auto* b : {pane->zoomInButton().get(), pane->zoomOutButton().get()}) {
            EXPECT_TRUE(b->isEnabled());
            // The edges of the button are left out, 4 points at the sides and 3 above and below.
            // The outline of the bezel could otherwise pass for the sign and give a good contrast
            // to a button whose sign can't be read.
            EXPECT_GE(inkContrastIn(shot, windowRectOf(*b, H).adjusted(4, 3, -4, -3)), 4.5) << design << " " << b->title();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(BothSkins, MapPaneLooks, ::testing::Values("tsb", "tsb2"));
