// Splitting an album and choosing its picture from the browse window on a catalogue
// on disk: which pictures go, the date ranges read back, the new album's picture,
// the album list behind the pictures, and a cancelled dialog that changes nothing.
#include "app/browse/tests/BrowseTestSupport.h"

#include "libraries/albumtool/ZRAlbumToolViewController.h"
#include "platform/testing/ModalScript.h"
#include "platform/ui/Button.h"
#include "platform/ui/MenuItem.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "sdk/catalogue/ITevDB4AlbumDBMgr.h"
#include "sdk/catalogue/ITevDB4FileDBMgr.h"
#include "sdk/catalogue/TevKV3Date.h"
#include "sdk/catalogue/tests/TevDB4TestRef.h"
#include "sdk/imaging/FileSave.h"
#include "sdk/imaging/ZRBitmap.h"
#include "sdk/thumbnails/TevKV3Thumbnail.h"
#include "sdk/thumbnails/TevKV3ThumbnailDataSourceAlbumDBRecord.h"
#include "sdk/thumbnails/TevKV3ThumbnailDataSourceDBFileRecord.h"
#include "sdk/thumbnails/TevKV3ThumbnailView.h"

using browsetest::CatalogueFolderFixture;
using browsetest::spinUntil;

namespace {

// Noon in GMT, read back in GMT by album(), so the day does not shift with the time zone of the
// machine. Answers 0 if the date cannot be made.
std::uint64_t day(int d) {
    TevKV3DateComponents c;
    c.year = 2025, c.month = 5, c.day = d, c.hour = 12;
    auto date = TevKV3Date::dateWithDateComponents_timeZone(c, TevKV3TimeZone::gmt());
    return date ? TevKV3Date::ullValueWithDate(*date) : 0;
}

// SetUp fills the catalogue, showTrip opens a window on it, and filesOf and album read the outcome
// from the catalogue through managers of their own. A test can so compare what the window shows
// with what was stored.
class BrowseAlbumSplit : public CatalogueFolderFixture {
protected:
    // Album "Trip" with twelve pictures shot on 1 to 12 May; p06 and p08 have pictures
    // of their own in the catalogue.
    void SetUp() override {
        CatalogueFolderFixture::SetUp();
        // A fatal failure in the base SetUp ends only that function, so it has to be asked for
        // here before the catalogue is used.
        if (HasFatalFailure()) return;
        trip_ = ZRAlbumToolViewController::createAlbumNamed("Trip");
        auto bmp = ZRBitmap::create(16, 12, 3, 8);
        FileSave saver;
        auto files = make<ITevDB4FileDBMgr>(IID_ITevDB4FileDBMgr);
        // Number, name and day go together: picture 6 is p06.jpg, shot on 6 May, and has index 5
        // in the view.
        for (int i = 1; i <= 12; ++i) {
            const std::string n = name(i);
            ASSERT_EQ(saver.saveAsJPEG_atPath_quality_atomically(bmp, path(n), 0.9f, false), 0);
            auto rec = make<ITevDB4FileDBRecord>(IID_ITevDB4FileDBRecord);
            rec->SetFilePath(path(n));
            rec->SetFileName(n);
            rec->SetAlbumID(trip_);
            rec->SetShootingDateTime(day(i));
            std::uint64_t id = 0;
            ASSERT_EQ(files->InsertFileRecord(rec.get(), &id), kTevDB4_OK);
            ids_.push_back(id);
            // The stored bytes name their picture, so a test can tell from an album's image which
            // file it came from. The 2 matches the one album() passes when it reads the image.
            if (i == 6 || i == 8) {
                const std::string bytes = "picture of " + n;
                ASSERT_EQ(files->SetThumbnailData(id, 2, pf::Data(bytes.begin(), bytes.end())), kTevDB4_OK);
            }
        }
        ASSERT_EQ(files->Commit(kTevDB4CommitAll), kTevDB4_OK);
    }
    void TearDown() override {
        // The window is closed before the base class takes down what it browses. It may be null
        // already, as a test may close its own.
        if (window_) window_->close();
        window_.reset();
        CatalogueFolderFixture::TearDown();
    }
    // The zero keeps name order equal to date order, with p09.jpg before p10.jpg.
    static std::string name(int i) { return (i < 10 ? "p0" : "p") + std::to_string(i) + ".jpg"; }
    // The album list, then Trip's pictures over it, as opening the album shows them.
    ZRBrowsWindowController& showTrip() {
        defaults().setObject_forKey(pf::Value(folder_), "zrBWOpenDirPathKey");
        window_ = makeWindow();
        window_->showWindow(nullptr);
        window_->startBrowseFunction();
        // The folder has to finish loading before its source is replaced below. It shows 12
        // pictures, as the album will.
        EXPECT_TRUE(spinUntil([&] { return !view().isLoading() && view().numberOfThumbnails() == 12; }));
        // Empties the stack so that the album list becomes its bottom and Trip lies on top.
        window_->popAllThumbnailDataSource();
        auto albums = make<ITevDB4AlbumDBMgr>(IID_ITevDB4AlbumDBMgr);
        CTevGeneralList<ITevDB4AlbumDBRecord> list;
        EXPECT_EQ(albums->GetAlbumList(&list), kTevDB4_OK);
        std::vector<ITevDB4AlbumDBRecord*> records;
        for (auto* i = list.First(); i; i = i->next) records.push_back(i->record);
        albumList_ = std::make_shared<TevKV3ThumbnailDataSourceAlbumDBRecord>();
        // The records are handed over before ReleaseAll gives up the references held by the list.
        albumList_->setAlbumDBRecordArray(records);
        list.ReleaseAll();
        window_->pushThumbnailDataSource(albumList_);
        auto files = make<ITevDB4FileDBMgr>(IID_ITevDB4FileDBMgr);
        CTevGeneralList<ITevDB4FileDBRecord> tripFiles;
        EXPECT_EQ(files->GetFileRecordsOfAlbum(trip_, kTevDB4FileOrderShootingDate, &tripFiles), kTevDB4_OK);
        auto ds = std::make_shared<TevKV3ThumbnailDataSourceDBFileRecord>();
        ds->setFileRecordList(&tripFiles);
        window_->pushThumbnailDataSource(ds);
        // The indexes given to selectIndexes count in the sorted order, so index 5 has to be
        // p06.jpg here.
        view().setSortKind(1002);
        EXPECT_TRUE(spinUntil([&] { return !view().isLoading() && view().numberOfThumbnails() == 12; }));
        return *window_;
    }
    TevKV3ThumbnailView& view() { return *window_->firstThumbnailView(); }
    void selectIndexes(const std::vector<std::size_t>& indexes) {
        view().unselectAll();
        // The list is taken once, before anything is selected. An index beyond it throws from at()
        // instead of selecting nothing.
        const auto all = view().thumbnailsIgnoreFilter(true);
        for (auto i : indexes) view().selectThumbnail_expandSelection_postNotification(all.at(i), true, false);
        window_->window()->makeFirstResponder(&view());
    }
    bool enabled(const char* action) {
        pf::MenuItem item("x", action);
        // No answer from the window counts as disabled.
        return window_->validateMenuItem(item).value_or(false);
    }
    std::vector<std::string> filesOf(std::uint64_t album) {
        auto files = make<ITevDB4FileDBMgr>(IID_ITevDB4FileDBMgr);
        CTevGeneralList<ITevDB4FileDBRecord> list;
        // Sorted by file name, so the result can be compared directly with a written list.
        files->GetFileRecordsOfAlbum(album, kTevDB4FileOrderFileName, &list);
        std::vector<std::string> out;
        for (auto* i = list.First(); i; i = i->next) {
            std::string n;
            i->record->GetFileName(&n);
            out.push_back(n);
        }
        list.ReleaseAll();
        return out;
    }
    // The album named so, and its start and end days in May.
    struct Album {
        // Stays 0 when no album has the wanted name, which is how the tests tell that none was
        // made. The days stay 0 likewise when a date cannot be read.
        std::uint64_t id = 0;
        int first = 0, last = 0;
        std::string image;
    };
    Album album(const std::string& wanted) {
        auto albums = make<ITevDB4AlbumDBMgr>(IID_ITevDB4AlbumDBMgr);
        CTevGeneralList<ITevDB4AlbumDBRecord> list;
        albums->GetAlbumList(&list);
        Album out;
        for (auto* i = list.First(); i; i = i->next) {
            std::string n;
            i->record->GetName(&n);
            if (n != wanted) continue;
            i->record->GetAlbumID(&out.id);
            pf::Date s, e;
            auto dayOf = [](const pf::Date& d) {
                auto c = TevKV3Date::dateComponentsWithUllValue_timeZone(TevKV3Date::ullValueWithDate(d), TevKV3TimeZone::gmt());
                return c ? c->day : 0;
            };
            if (i->record->GetStartDate(&s) == kTevDB4_OK) out.first = dayOf(s);
            if (i->record->GetEndDate(&e) == kTevDB4_OK) out.last = dayOf(e);
        }
        list.ReleaseAll();
        pf::Data image;
        // The image is asked for only with an album found, and its bytes are kept as text to
        // compare with "picture of p06.jpg".
        if (out.id && albums->GetAlbumImage(out.id, 2, &image) == kTevDB4_OK) out.image.assign(image.begin(), image.end());
        return out;
    }
    // Answers the split dialog: the name typed and OK, or Cancel.
    static void answerSplit(pf::testing::ModalScript& script, const std::string& name, bool ok) {
        // The handler runs later, when the action opens the dialog, so it takes the name and the
        // choice by value; the arguments of this call are gone by then.
        script.answer("TevSplitAlbumWindow", 0, [name, ok](pf::ModalWindow& w) {
            // One pass in subview order: the name is in place for the click as long as the field
            // comes before the button. The button is found by its localized title, so the test
            // does not depend on the language.
            for (const auto& v : dynamic_cast<pf::Window&>(w).contentView()->subviews()) {
                if (auto* f = dynamic_cast<pf::TextField*>(v.get()); f && f->isEditable()) f->setStringValue(name);
                if (auto* b = dynamic_cast<pf::Button*>(v.get()))
                    if (b->title() == ZRLocalize::getLocalizeObject()->getLocalizedString(ok ? "IDGZ_OK" : "IDGZ_CANCEL"))
                        b->performClick();
            }
        });
    }

    std::uint64_t trip_ = 0;
    // The id of picture i is at i - 1.
    std::vector<std::uint64_t> ids_;
    std::shared_ptr<ZRBrowsWindowController> window_;
    // Kept so that a test can ask the list lying under the pictures for its count.
    std::shared_ptr<TevKV3ThumbnailDataSourceAlbumDBRecord> albumList_;
};

} // namespace

TEST_F(BrowseAlbumSplit, TheSplitTakesTheRangeOrTheSelectionWithRangesAndPicture) {
    struct Case {
        const char* what;
        std::vector<std::size_t> selected;
        std::vector<std::string> moved;
        int tripFirst, tripLast, newFirst, newLast;
        // One selected picture takes everything from it onwards: index 5 moves 7 of 12 and leaves
        // days 1 to 5. Several take just themselves: without days 1, 8 and 12, Trip runs from 2 to
        // 11. The second case expects p08.jpg as the image although p01.jpg is the first picture
        // moved.
        std::string image;
    } cases[] = {
        {"one picture at index 5 of 12: it and the rest", {5},
         {"p06.jpg", "p07.jpg", "p08.jpg", "p09.jpg", "p10.jpg", "p11.jpg", "p12.jpg"}, 1, 5, 6, 12, "picture of p06.jpg"},
        {"three pictures: those", {0, 7, 11}, {"p01.jpg", "p08.jpg", "p12.jpg"}, 2, 11, 1, 12, "picture of p08.jpg"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case starts from the whole album.
        for (std::size_t i = 0; i < ids_.size(); ++i) {
            // Puts each picture back into Trip, since the first case has moved seven away. The
            // album made by that case stays in the catalogue.
            auto files = make<ITevDB4FileDBMgr>(IID_ITevDB4FileDBMgr);
            TevDB4Ref<ITevDB4FileDBRecord> rec;
            ASSERT_EQ(files->GetFileRecordByID(ids_[i], rec.put()), kTevDB4_OK);
            rec->SetAlbumID(trip_);
            ASSERT_EQ(files->UpdateFileRecord(ids_[i], rec.get()), kTevDB4_OK);
            ASSERT_EQ(files->Commit(kTevDB4CommitAll), kTevDB4_OK);
        }
        auto& w = showTrip();
        selectIndexes(c.selected);
        ASSERT_TRUE(enabled("splitAlbum:"));
        pf::testing::ModalScript script;
        // The description also serves as the name of the new album. It differs from case to case,
        // so album() finds the right one.
        answerSplit(script, c.what, true);
        w.performAction("splitAlbum:", nullptr);
        EXPECT_TRUE(script.isFullyConsumed());
        const Album made = album(c.what), trip = album("Trip");
        ASSERT_NE(made.id, 0u);
        EXPECT_EQ(filesOf(made.id), c.moved);
        EXPECT_EQ(filesOf(trip_).size(), 12 - c.moved.size());
        EXPECT_EQ(trip.first, c.tripFirst);
        EXPECT_EQ(trip.last, c.tripLast);
        EXPECT_EQ(made.first, c.newFirst);
        EXPECT_EQ(made.last, c.newLast);
        EXPECT_EQ(made.image, c.image);
        // The view still lies on Trip and has to have dropped the moved pictures: 5 are left in
        // the first case and 9 in the second.
        EXPECT_EQ(view().numberOfThumbnailsIgnoreFilter(true), 12 - c.moved.size());
        // Back in the album list the new album is there.
        EXPECT_EQ(albumList_->albumCount(), 2u + (&c - cases));
        // The next case opens a window of its own through showTrip.
        window_->close();
        window_.reset();
    }
}

TEST_F(BrowseAlbumSplit, ACancelledSplitChangesNothingAndTheMainPictureIsChosen) {
    auto& w = showTrip();
    selectIndexes({3});
    pf::testing::ModalScript script;
    // The name is typed before Cancel is clicked, so an album called "Never" would show that the
    // answer was ignored.
    answerSplit(script, "Never", false);
    w.performAction("splitAlbum:", nullptr);
    EXPECT_TRUE(script.isFullyConsumed());
    EXPECT_EQ(album("Never").id, 0u);
    EXPECT_EQ(filesOf(trip_).size(), 12u);
    EXPECT_EQ(view().numberOfThumbnailsIgnoreFilter(true), 12u);

    // Index 7 is p08.jpg, one of the two pictures with stored bytes, so the album's image can be
    // recognised.
    selectIndexes({7});
    ASSERT_TRUE(enabled("setAlbumMainImage:"));
    w.performAction("setAlbumMainImage:", nullptr);
    EXPECT_EQ(album("Trip").image, "picture of p08.jpg");
    // With two pictures selected there is no single one to take, so the command is off.
    selectIndexes({2, 7});
    EXPECT_FALSE(enabled("setAlbumMainImage:"));
}
