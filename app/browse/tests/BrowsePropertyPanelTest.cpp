// The property panel of the real browse window: its compositions, the thumbnail
// pane's rows, renames and comments on real files and a real catalogue.
#include "BrowseTestSupport.h"

#include "app/properties/TevPropertyViewController.h"
#include "app/properties/TevThumbPropViewController.h"
#include "platform/testing/ModalScript.h"
#include "platform/ui/Button.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/TextView.h"
#include "platform/ui/Window.h"
#include "sdk/catalogue/ITevDB4AlbumDBMgr.h"
#include "sdk/catalogue/ITevDB4FaceDBMgr.h"
#include "sdk/catalogue/ITevDB4FileDBMgr.h"
#include "sdk/catalogue/TevDB4.h"
#include "sdk/catalogue/TevKV3Date.h"
#include "sdk/imaging/FileSave.h"
#include "sdk/imaging/ZRBitmap.h"
#include "sdk/thumbnails/TevKV3Thumbnail.h"
#include "sdk/ui/TevKV3View.h"
#include "sdk/ui/ZRSkinStaticTextField.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>

using browsetest::CatalogueFolderFixture;
using browsetest::spinUntil;
namespace fs = std::filesystem;

namespace {

template <class I> struct Ref {
    I* p = nullptr;
    Ref() = default;
    Ref(const Ref&) = delete;
    ~Ref() { if (p) p->Release(); }
    I* operator->() const { return p; }
    I* get() const { return p; }
};
template <class I> void make(Ref<I>& r, TevDB4IID iid) { ASSERT_EQ(TevDB4_CreateInstance(iid, &r.p), kTevDB4_OK); }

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
std::string quoted(const std::string& s) { return "'" + s + "'"; }
std::string exifComment(const std::string& path) { return run("exiftool -s3 -UserComment " + quoted(path) + " 2>/dev/null"); }

std::uint64_t dateValue(int year, int month, int day, int hour = 12) {
    TevKV3DateComponents c;
    c.year = year, c.month = month, c.day = day, c.hour = hour;
    auto d = TevKV3Date::dateWithDateComponents_timeZone(c, TevKV3TimeZone::localTimeZone());
    return d ? TevKV3Date::ullValueWithDate(*d) : 0;
}

std::string text(const char* id) { return ZRLocalize::getLocalizeObject()->getLocalizedStringWithReplaceEscape(id); }

// The texts of the pane's rows, top to bottom (rows inside a box included).
std::vector<std::string> rowTexts(pf::View& v) {
    std::vector<std::string> out;
    for (const auto& s : v.subviews()) {
        if (auto f = std::dynamic_pointer_cast<ZRSkinStaticTextField>(s)) out.push_back(f->stringValue());
        else for (auto& t : rowTexts(*s)) out.push_back(t);
    }
    return out;
}

// The button of a row whose field has the tag, or null.
template <class B> std::shared_ptr<B> buttonBeside(pf::TextField& field) {
    for (const auto& s : field.superview()->subviews())
        if (auto b = std::dynamic_pointer_cast<B>(s)) return b;
    return nullptr;
}

std::vector<std::string> paneClasses(const TevPropertyViewController& panel) {
    std::vector<std::string> out;
    for (const auto& p : panel.subViewControllers()) out.push_back(p->className());
    return out;
}

class BrowsePropertyPanel : public CatalogueFolderFixture {
protected:
    void SetUp() override {
        CatalogueFolderFixture::SetUp();
        if (HasFatalFailure()) return;
        window_ = makeWindow();
        window_->showWindow(nullptr);
        window_->startBrowseFunction();
        if (!window_->isPropertyVisible()) window_->doPluginToolButton_tag(nullptr, 80);
        ASSERT_TRUE(window_->isPropertyVisible());
        panel_ = window_->propertyViewController();
        ASSERT_NE(panel_, nullptr);
        ASSERT_NE(panel_->view()->window(), nullptr);
    }
    void TearDown() override {
        if (window_) window_->close();
        window_.reset();
        CatalogueFolderFixture::TearDown();
    }
    // A JPEG of the camera's kind (Make and Model set), as the comment rows need.
    std::string cameraJPEG(const std::string& name, const std::string& extraTags = {}) {
        auto bmp = ZRBitmap::create(64, 48, 3, 8);
        FileSave saver;
        EXPECT_EQ(saver.saveAsJPEG_atPath_quality_atomically(bmp, path(name), 0.9f, false), 0);
        run("exiftool -q -overwrite_original -Make=Tevarne -Model=T1 " + extraTags + " " + quoted(path(name)));
        return path(name);
    }
    std::shared_ptr<TevKV3Thumbnail> fileThumbnail(const std::string& p) {
        auto t = TevKV3Thumbnail::thumbnailWithPath(p);
        return t;
    }
    std::shared_ptr<TevThumbPropViewController> thumbPane() { return panel_->paneOfClass<TevThumbPropViewController>(); }
    std::vector<std::string> thumbRows() {
        auto pane = thumbPane();
        return pane ? rowTexts(*pane->view()) : std::vector<std::string>{};
    }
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
        Ref<ITevDB4AlbumDBRecord> stored;
        EXPECT_EQ(albums->GetAlbumRecordByID(id, &stored.p), kTevDB4_OK);
        if (rec.p) rec.p->Release();
        rec.p = stored.p;
        stored.p = nullptr;
        return id;
    }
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

pf::Date gmtNoon(int y, int m, int d) {
    TevKV3DateComponents c;
    c.year = y, c.month = m, c.day = d, c.hour = 12;
    return *TevKV3Date::dateWithDateComponents_timeZone(c, TevKV3TimeZone::localTimeZone());
}

} // namespace

TEST_F(BrowsePropertyPanel, FileRowsFollowTheKindOfTheThumbnail) {
    const std::string still = cameraJPEG("a.jpg", "-UserComment=Harbour");
    auto stillThumb = fileThumbnail(still);
    stillThumb->setShootingDateTime(dateValue(2024, 5, 17, 9));
    const std::string plain = path("plain.jpg");
    {
        auto bmp = ZRBitmap::create(32, 24, 3, 8);
        FileSave saver;
        ASSERT_EQ(saver.saveAsJPEG_atPath_quality_atomically(bmp, plain, 0.9f, false), 0);
    }
    const std::string movie = path("clip.mp4");
    run("ffmpeg -loglevel error -y -f lavfi -i color=c=blue:s=64x48:d=3 -pix_fmt yuv420p " + quoted(movie));
    ASSERT_TRUE(fs::exists(movie));
    fs::create_directories(path("sub"));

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
        panel_->setThumbnail(nullptr);
        panel_->setThumbnail(c.thumbnail);
        EXPECT_EQ(paneClasses(*panel_), (std::vector<std::string>{"TevThumbPropViewController"}));
        auto pane = thumbPane();
        ASSERT_TRUE(pane);
        EXPECT_EQ(thumbRows(), c.rows);
        auto name = pane->fieldWithTag(TevThumbPropViewController::kFileNameField);
        ASSERT_TRUE(name);
        EXPECT_EQ(name->isEditable(), c.thumbnail && !c.thumbnail->isDirectory());
        auto reveal = buttonBeside<pf::PopUpButton>(*name);
        ASSERT_TRUE(reveal);
        EXPECT_EQ(reveal->isEnabled(), c.revealEnabled);
        ASSERT_GE(reveal->numberOfItems(), 3);
        EXPECT_EQ(reveal->itemAtIndex(1)->tag(), 2211);
        EXPECT_EQ(reveal->itemAtIndex(2)->tag(), 2212);
        EXPECT_EQ(pane->commentEditable(), c.commentEditable);
        EXPECT_EQ(panel_->canEditComment(), c.commentEditable);
        pf::MenuItem item;
        item.setTag(822);
        EXPECT_EQ(window_->validateMenuItem(item).value_or(true), c.commentEditable);
    }
}

TEST_F(BrowsePropertyPanel, TheSameThumbnailTwiceRebuildsNothingAndNilAfterNilRebuilds) {
    auto t = fileThumbnail(cameraJPEG("a.jpg"));
    panel_->setThumbnail(t);
    const int after = panel_->refreshCount();
    auto pane = thumbPane();
    panel_->setThumbnail(t);
    EXPECT_EQ(panel_->refreshCount(), after);
    EXPECT_EQ(thumbPane(), pane);
    panel_->setThumbnail(nullptr);
    auto empty = thumbPane();
    panel_->setThumbnail(nullptr);
    EXPECT_EQ(panel_->refreshCount(), after + 2);
    EXPECT_NE(thumbPane(), empty) << "every refresh makes new panes";
    // Hidden, the panel keeps the thumbnail and builds nothing until shown again.
    window_->doPluginToolButton_tag(nullptr, 80);
    ASSERT_FALSE(window_->isPropertyVisible());
    const int hiddenCount = panel_->refreshCount();
    panel_->setThumbnail(t);
    EXPECT_EQ(panel_->refreshCount(), hiddenCount);
    EXPECT_EQ(panel_->thumbnail(), t);
    window_->doPluginToolButton_tag(nullptr, 80);
    EXPECT_GT(panel_->refreshCount(), hiddenCount);
    EXPECT_EQ(thumbPane()->thumbnail(), t);
}

TEST_F(BrowsePropertyPanel, AlbumGroupAndPersonRowsComeFromTheCatalogue) {
    Ref<ITevDB4AlbumDBRecord> summer, single;
    const auto summerID = addAlbum("Summer", gmtNoon(2025, 1, 10), gmtNoon(2025, 3, 5), summer);
    addAlbum("Single", gmtNoon(2025, 2, 1), std::nullopt, single);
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
        std::optional<std::uint32_t> type;
        const char* typeID;
    } cases[] = {{0x00000001u, "IDGZ_KL3_MULTI_FORMAT"}, {0x02000010u, "IDSS_SEQUENTIAL_SHOOTING"}, {0x03000000u, nullptr},
                 {0x05000000u, "IDGZ_KL3_MULTI_REC_MR"},  {0x08000007u, "IDGZ_KL3_INTERVAL_CAPTURE"}, {std::nullopt, nullptr}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typeID ? c.typeID : "no type row");
        auto g = std::make_shared<TevKV3Thumbnail>();
        g->setKind(kTevThumbKindGroup);
        g->setMemberThumbnails({fileThumbnail(path("a.jpg")), fileThumbnail(path("b.jpg")), fileThumbnail(path("b.jpg"))});
        g->setShootingDateTime(dateValue(2023, 8, 1, 18));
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
        if (c.typeID) want = {text("IDGZ_KV2_GROUP"), text(c.typeID)};
        want.push_back("2023/08/01 18:00");
        want.push_back("3 files");
        EXPECT_EQ(thumbRows(), want);
    }

    // A person: the name with the rename button, the count only when there are files.
    Ref<ITevDB4FaceDBMgr> faces;
    make(faces, IID_ITevDB4FaceDBMgr);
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
            face->SetFileID(TevDatabase::fileIDOfFile(path("a.jpg")));
            face->SetIndividualID(id);
            face->SetFaceRect(0.2f, 0.2f, 0.3f, 0.3f);
            std::uint64_t faceID = 0;
            ASSERT_EQ(faces->InsertFace(face.get(), pf::Data(), pf::Data(), &faceID), kTevDB4_OK);
        }
        ASSERT_EQ(faces->Commit(kTevDB4CommitAll), kTevDB4_OK);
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
    }
}

TEST_F(BrowsePropertyPanel, RenamesKeepTheExtensionAndRefusedNamesTouchNothing) {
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
        for (const auto& e : fs::directory_iterator(folder_)) fs::remove_all(e.path());
        const std::string a = cameraJPEG("a.jpg");
        cameraJPEG("taken.jpg");
        addFileRecord(a, 0);
        const auto id = TevDatabase::fileIDOfFile(a);
        ASSERT_NE(id, 0u);
        auto t = fileThumbnail(a);
        Ref<ITevDB4FileDBMgr> files;
        make(files, IID_ITevDB4FileDBMgr);
        Ref<ITevDB4FileDBRecord> rec;
        ASSERT_EQ(files->GetFileRecordByID(id, &rec.p), kTevDB4_OK);
        t->setFileDBRecord(rec.get());
        t->setFileID(id);
        panel_->setThumbnail(t);
        auto field = thumbPane()->fieldWithTag(TevThumbPropViewController::kFileNameField);
        ASSERT_TRUE(field);
        pf::testing::ModalScript script;
        if (c.refusalID) script.answer("alert:" + text(c.refusalID), pf::kModalResponseStop);
        field->setStringValue(c.typed);
        thumbPane()->controlTextDidEndEditing(*field, 0);
        EXPECT_TRUE(script.isFullyConsumed());
        EXPECT_TRUE(script.problems().empty());
        EXPECT_TRUE(fs::exists(path(c.becomes)));
        EXPECT_EQ(field->stringValue(), c.becomes);
        EXPECT_EQ(TevDatabase::fileIDOfFile(path(c.becomes)), id) << "the catalogue follows the file";
        EXPECT_TRUE(fs::exists(path("taken.jpg")));
        EXPECT_FALSE(fs::exists(tempDir() + "/escape.jpg"));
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
    field->setStringValue(std::string(252, 'n'));
    thumbPane()->controlTextDidEndEditing(*field, 0);
    EXPECT_TRUE(script.isFullyConsumed());
    EXPECT_TRUE(fs::exists(path("a.jpg")));
    EXPECT_EQ(field->stringValue(), "a.jpg");
}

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
    auto& nc = pf::NotificationCenter::defaultCenter();
    auto t1 = nc.addObserverForName_object_usingBlock(kZRRequireWriteCommentNotification, nullptr,
                                                      [&](const pf::Notification& n) { posted.push_back(n.name()); });
    auto t2 = nc.addObserverForName_object_usingBlock(kZRCommentHadBeenChangedNotification, nullptr,
                                                      [&](const pf::Notification& n) { posted.push_back(n.name()); });
    std::string shown;
    {
        pf::testing::ModalScript script;
        script.answer("ZRCommentDialog", 1, [&](pf::ModalWindow& w) {
            auto& win = dynamic_cast<pf::Window&>(w);
            std::function<pf::TextView*(pf::View&)> find = [&](pf::View& v) -> pf::TextView* {
                if (auto* tv = dynamic_cast<pf::TextView*>(&v)) return tv;
                for (const auto& s : v.subviews())
                    if (auto* tv = find(*s)) return tv;
                return nullptr;
            };
            auto* tv = find(*win.contentView());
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
    nc.removeObserver(t1);
    nc.removeObserver(t2);
}

TEST_F(BrowsePropertyPanel, AnImmutableFileKeepsItsCommentAndSaysSo) {
    const std::string a = cameraJPEG("a.jpg", "-UserComment=Kept");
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
        thumbPane()->editComment(nullptr);
        EXPECT_TRUE(script.isFullyConsumed()) << "refused before the dialog opens";
    }
    std::system(("chattr -i " + quoted(a)).c_str());
    EXPECT_EQ(exifComment(a), "Kept");
}

TEST_F(BrowsePropertyPanel, TheLibraryTabTurnsThePeopleFlagOn) {
    window_->setSourceListSelectedTab(2);
    EXPECT_TRUE(panel_->visibleIndividualProperty());
    window_->setSourceListSelectedTab(1);
    EXPECT_FALSE(panel_->visibleIndividualProperty());
}
