// The photos page with its time line, the albums page and the last-import page in
// the real browse window over a catalogue on disk.
#include "app/browse/tests/LibraryPagesTestSupport.h"

#include "app/browse/TevDocumentViewStateStack.h"
#include "app/navigation/TevBrowseExtensionAlbums.h"
#include "app/navigation/TevBrowseExtensionLastImport.h"
#include "app/navigation/TevBrowseExtensionPhotos.h"
#include "app/navigation/TevTimeLineViewController.h"
#include "platform/ui/Button.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/Slider.h"
#include "sdk/catalogue/ITevDB4AlbumDBMgr.h"
#include "sdk/catalogue/ITevDB4ImportDBMgr.h"
#include "sdk/thumbnails/TevKV3ThumbnailDataSourceAlbumDBRecord.h"
#include "sdk/thumbnails/TevKV3ThumbnailDataSourceDBFileRecord.h"
#include "sdk/thumbnails/TevKV3TimeLineView.h"
#include "sdk/ui/TevSectionHeaderView.h"
#include "sdk/ui/TevSwitchGroup.h"

#include <cstdlib>
#include <ctime>

using librarytest::LibraryPages;
using librarytest::utcValue;
using browsetest::spinUntil;

namespace {

// Local time of the test: two hours east of UTC, no summer time.
struct LocalZone {
    explicit LocalZone(const char* tz) {
        const char* old = std::getenv("TZ");
        had_ = old != nullptr;
        if (old) old_ = old;
        ::setenv("TZ", tz, 1);
        ::tzset();
    }
    ~LocalZone() {
        if (had_) ::setenv("TZ", old_.c_str(), 1);
        else ::unsetenv("TZ");
        ::tzset();
    }
    bool had_ = false;
    std::string old_;
};

class LibraryPhotos : public LibraryPages {};

// The jump to the newest day on the first load, as a table of catalogues.
TEST_F(LibraryPhotos, TheFirstLoadSelectsTheFirstFileOfTheNewestDay) {
    LocalZone zone("EET-2");
    struct Case {
        const char* what;
        std::vector<std::uint64_t> shots; // a.jpg, b.jpg, ... in shooting order
        const char* selected;            // none: nothing
    } cases[] = {
        {"empty", {}, nullptr},
        {"one day", {utcValue(2025, 3, 5, 8), utcValue(2025, 3, 5, 9), utcValue(2025, 3, 5, 10)}, "a.jpg"},
        {"only the last", {utcValue(2025, 1, 10), utcValue(2025, 2, 1), utcValue(2025, 3, 5)}, "c.jpg"},
        {"same day, other times", {utcValue(2025, 1, 10), utcValue(2025, 3, 5, 6), utcValue(2025, 3, 5, 20)}, "b.jpg"},
        // 00:30 local is 22:30 UTC of the day before: the local day decides.
        {"00:30 local on another UTC day", {utcValue(2025, 3, 4, 21), utcValue(2025, 3, 4, 22, 30), utcValue(2025, 3, 5, 7)}, "b.jpg"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        std::vector<std::string> names;
        for (std::size_t i = 0; i < c.shots.size(); ++i) {
            names.push_back(std::string(1, char('a' + i)) + ".jpg");
            addFile(names.back(), {.shot = c.shots[i]});
        }
        auto& w = open(names.size());
        w.setSourceListSelectedTab(2);
        list().setSelectedItemTag(kTevSourceListTagPhotos);
        ASSERT_EQ(currentClass(), "TevBrowseExtensionPhotos");
        ASSERT_TRUE(spinUntil([&] { return shown(names); }));
        auto photos = std::dynamic_pointer_cast<TevBrowseExtensionPhotos>(w.currentBrowseExtension());
        if (!c.selected) {
            EXPECT_TRUE(selectedNames().empty());
            EXPECT_FALSE(photos->dontScrollToLatest());
        } else {
            ASSERT_TRUE(spinUntil([&] { return !selectedNames().empty(); }, 3));
            EXPECT_EQ(selectedNames(), std::vector<std::string>{c.selected});
            EXPECT_TRUE(photos->dontScrollToLatest());
            EXPECT_EQ(view().thumbnailsIgnoreFilter(false).back()->fullPath(), path(names.back())); // newest last
        }
    }
}

// The time line: shown once with the page, a range the user chose narrows the files,
// and the next visit gives back the selection, the button and the range.
TEST_F(LibraryPhotos, ARangeOnTheTimeLineNarrowsTheFilesAndComesBack) {
    addFile("jan.jpg", {.shot = utcValue(2024, 1, 10)});
    addFile("mar.jpg", {.shot = utcValue(2024, 3, 31, 20)});
    addFile("may.jpg", {.shot = utcValue(2024, 5, 2)});
    addFile("jul.jpg", {.shot = utcValue(2024, 7, 1)});
    auto& w = open(4);
    w.setSourceListSelectedTab(2);
    list().setSelectedItemTag(kTevSourceListTagPhotos);
    ASSERT_TRUE(spinUntil([&] { return shown({"jan.jpg", "jul.jpg", "mar.jpg", "may.jpg"}); }));
    auto controller = std::dynamic_pointer_cast<TevTimeLineViewController>(w.navigationAreaViewController());
    ASSERT_TRUE(controller);
    auto line = w.timeLineView();
    ASSERT_TRUE(line && line->window());
    EXPECT_EQ(controller->timeLineView(), line.get());
    EXPECT_EQ(line->menu(), controller->timeLineContextMenu());
    ASSERT_TRUE(line->delegate());
    host_->showTimeLine();
    EXPECT_EQ(w.timeLineView(), line); // shown twice: one

    // March to May: the last day counts whole.
    TevKV3DateComponents march, may;
    march.year = may.year = 2024, march.month = 3, may.month = 5, march.day = may.day = 1;
    line->setActiveRangeStart(march);
    line->setActiveRangeLast(may);
    line->delegate()->timeLineViewDidSelectActiveRange(line.get());
    ASSERT_TRUE(spinUntil([&] { return shown({"mar.jpg", "may.jpg"}); })) << shownNames().size();
    EXPECT_EQ(controller->buttonSwitchGroup()->onStateButton(), controller->selButton());
    EXPECT_FALSE(controller->navigationBarView()->titleTextField()->stringValue().empty());
    auto photos = std::dynamic_pointer_cast<TevBrowseExtensionPhotos>(w.currentBrowseExtension());
    ASSERT_TRUE(photos->firstDate() && photos->secondDate());
    auto may2 = view().thumbnailWithPath_ignoreFilter(path("may.jpg"), true);
    view().selectThumbnail_expandSelection_postNotification(may2, false, true);

    // Away and back: selection, button and range as they were.
    w.doChangeToThumbBrowsMode(folder_);
    EXPECT_FALSE(w.timeLineView());
    list().setSelectedItemTag(kTevSourceListTagPhotos);
    auto again = std::dynamic_pointer_cast<TevTimeLineViewController>(w.navigationAreaViewController());
    ASSERT_TRUE(again);
    EXPECT_NE(again, controller);
    EXPECT_EQ(again->buttonSwitchGroup()->onStateButton(), again->selButton());
    ASSERT_TRUE(again->timeLineView()->activeRangeStart() && again->timeLineView()->activeRangeLast());
    EXPECT_EQ(again->timeLineView()->activeRangeStart()->month, 3);
    EXPECT_EQ(again->timeLineView()->activeRangeLast()->month, 5);
    EXPECT_NE(usageHistory().find("<integer>2</integer>"), std::string::npos);
}

// A month clicked on the time line: its first loaded file is selected and shown.
TEST_F(LibraryPhotos, AMonthClickedSelectsItsFirstFile) {
    addFile("jan.jpg", {.shot = utcValue(2024, 1, 10)});
    addFile("mar1.jpg", {.shot = utcValue(2024, 3, 3)});
    addFile("mar2.jpg", {.shot = utcValue(2024, 3, 9)});
    auto& w = open(3);
    w.setSourceListSelectedTab(2);
    list().setSelectedItemTag(kTevSourceListTagPhotos);
    ASSERT_TRUE(spinUntil([&] { return shown({"jan.jpg", "mar1.jpg", "mar2.jpg"}); }));
    auto line = w.timeLineView();
    ASSERT_TRUE(line);
    auto item = line->timeLineItemWithYear_month(2024, 3);
    ASSERT_TRUE(item);
    line->selectItem(item, false);
    line->delegate()->timeLineViewDidSelectItem(line.get());
    EXPECT_EQ(selectedNames(), std::vector<std::string>{"mar1.jpg"});
    // A month without files selects nothing new.
    auto jan = line->timeLineItemWithYear_month(2024, 1);
    ASSERT_TRUE(jan);
    line->selectItem(jan, false);
    line->delegate()->timeLineViewDidSelectItem(line.get());
    EXPECT_EQ(selectedNames(), std::vector<std::string>{"jan.jpg"});
}

class LibraryAlbums : public LibraryPages {
protected:
    std::uint64_t album(const std::string& name) {
        auto albums = make<ITevDB4AlbumDBMgr>(IID_ITevDB4AlbumDBMgr);
        auto rec = make<ITevDB4AlbumDBRecord>(IID_ITevDB4AlbumDBRecord);
        rec->SetName(name);
        std::uint64_t id = 0;
        EXPECT_EQ(albums->AddAlbumRecord(rec.get(), &id), kTevDB4_OK);
        EXPECT_EQ(albums->Commit(kTevDB4CommitAll), kTevDB4_OK);
        return id;
    }
};

// The album list narrows the size slider and brings a size of 320 down to 240; an
// opened album widens it again; a refresh keeps the back history.
TEST_F(LibraryAlbums, AlbumThumbnailsHaveTheirOwnSizes) {
    const auto summer = album("Summer");
    album("Winter");
    addFile("a.jpg", {.album = summer});
    addFile("b.jpg", {.album = summer});
    defaults().setInteger_forKey(320, "zrUDBrowsThumbSizeAlbum");
    auto& w = open(2);
    w.setSourceListSelectedTab(2);
    list().setSelectedItemTag(kTevSourceListTagAlbums);
    ASSERT_EQ(currentClass(), "TevBrowseExtensionAlbums");
    ASSERT_TRUE(spinUntil([&] { return !view().isLoading() && view().numberOfThumbnails() == 2 &&
                                       std::dynamic_pointer_cast<TevKV3ThumbnailDataSourceAlbumDBRecord>(view().dataSource()); }));
    ASSERT_TRUE(spinUntil([&] { return view().thumbnailSize().width == 240; }, 3)) << view().thumbnailSize().width;
    EXPECT_EQ(w.thumbnailSizeSlider()->minValue(), 80);
    EXPECT_EQ(w.thumbnailSizeSlider()->maxValue(), 240);

    // Open Summer.
    std::shared_ptr<TevKV3Thumbnail> summerThumb;
    for (const auto& t : view().thumbnailsIgnoreFilter(true))
        if (t->title() == "Summer" || t->fileName() == "Summer") summerThumb = t;
    ASSERT_TRUE(summerThumb);
    view().selectThumbnail_expandSelection_postNotification(summerThumb, false, true);
    ITevDB4AlbumDBRecord* record = nullptr;
    ASSERT_TRUE(summerThumb->albumDBRecord(&record) && record);
    w.pushFileThumbnailDataSourceWithAlbumDBRecord(record);
    record->Release();
    ASSERT_TRUE(spinUntil([&] { return shown({"a.jpg", "b.jpg"}); }));
    EXPECT_EQ(w.thumbnailSizeSlider()->minValue(), 60);
    EXPECT_EQ(w.thumbnailSizeSlider()->maxValue(), 640);

    // A file joins the album: the refresh shows it, and the states stay as many.
    addFile("c.jpg", {.album = summer});
    const auto states = w.docViewStateStack().count();
    w.currentBrowseExtension()->refresh(nullptr);
    ASSERT_TRUE(spinUntil([&] { return shown({"a.jpg", "b.jpg", "c.jpg"}); })) << shownNames().size();
    EXPECT_EQ(w.docViewStateStack().count(), states);

    // Leaving the page gives the slider its whole range back.
    w.doChangeToThumbBrowsMode(folder_);
    EXPECT_EQ(w.thumbnailSizeSlider()->minValue(), 60);
    EXPECT_EQ(w.thumbnailSizeSlider()->maxValue(), 640);
}

class LibraryLastImport : public LibraryAlbums {
protected:
    std::uint64_t import() {
        auto imports = make<ITevDB4ImportDBMgr>(IID_ITevDB4ImportDBMgr);
        std::uint64_t id = 0;
        EXPECT_EQ(imports->InsertImportRecord(pf::Date::now(), &id), kTevDB4_OK);
        EXPECT_EQ(imports->Commit(kTevDB4CommitAll), kTevDB4_OK);
        return id;
    }
    // A drag of thumbnails of one section view onto another, as the views write it.
    pf::DraggingInfo drag(TevKV3ThumbnailView& from, const std::vector<std::shared_ptr<TevKV3Thumbnail>>& thumbs) {
        pf::DraggingInfo info;
        info.pasteboard = pf::Pasteboard::pasteboardWithUniqueName();
        EXPECT_TRUE(from.writeThumbnails_toPasteboard(thumbs, info.pasteboard));
        info.draggingSource = &from;
        info.sourceOperationMask = TevBrowseExtensionLastImport::kMoveOperation;
        return info;
    }
};

// Both tabs: the folder tab lists the last-import folder, the album tab the import's
// files by album; files dragged to another album's section move to that album.
TEST_F(LibraryLastImport, FilesDraggedBetweenSectionsChangeTheirAlbum) {
    const auto summer = album("Summer"), winter = album("Winter");
    const auto id = import();
    addFile("s1.jpg", {.shot = utcValue(2025, 6, 1), .album = summer, .importID = id});
    addFile("s2.jpg", {.shot = utcValue(2025, 6, 2), .album = summer, .importID = id});
    addFile("w1.jpg", {.shot = utcValue(2025, 1, 2), .album = winter, .importID = id});
    addFile("old.jpg", {.shot = utcValue(2020, 1, 2)});
    ASSERT_TRUE(ZRDBVirtualFolder::lastImport()->addPath(path("old.jpg")));
    auto& w = open(4);

    // The folder tab: the last-import folder.
    w.setSourceListSelectedTab(1);
    list().setSelectedItemTag(kTevSourceListTagLastImport);
    ASSERT_EQ(currentClass(), "TevBrowseExtensionLastImport");
    ASSERT_TRUE(spinUntil([&] { return shown({"old.jpg"}); }));
    auto page = std::dynamic_pointer_cast<TevBrowseExtensionLastImport>(w.currentBrowseExtension());
    EXPECT_STREQ(page->selectedFilesKey(), TevBrowseExtensionLastImport::kSelectedFilesFolderKey);
    EXPECT_EQ(page->browseExtensionSupportRawJpegGroup(), std::optional<bool>(true));

    // The album tab: a section per album, each header with its count.
    w.setSourceListSelectedTab(2);
    list().setSelectedItemTag(kTevSourceListTagLastImport);
    page = std::dynamic_pointer_cast<TevBrowseExtensionLastImport>(w.currentBrowseExtension());
    ASSERT_TRUE(page);
    EXPECT_STREQ(page->selectedFilesKey(), TevBrowseExtensionLastImport::kSelectedFilesLibraryKey);
    ASSERT_TRUE(spinUntil([&] { return w.thumbsViewArray().size() == 2 && !view().isLoading() && w.sectionHeaderViewArray().size() == 2; }))
        << w.thumbsViewArray().size();
    auto sectionOf = [&](const char* name) -> std::shared_ptr<TevKV3ThumbnailView> {
        for (const auto& v : w.thumbsViewArray())
            if (v->thumbnailWithPath_ignoreFilter(path(name), true)) return v;
        return nullptr;
    };
    auto summerView = sectionOf("s1.jpg"), winterView = sectionOf("w1.jpg");
    ASSERT_TRUE(summerView && winterView);
    ASSERT_NE(summerView, winterView);
    auto countText = [&](const std::shared_ptr<TevKV3ThumbnailView>& v) {
        auto* header = w.sectionHeaderViewArray()[v->section()];
        auto* field = header ? dynamic_cast<pf::TextField*>(header->viewWithTag(TevBrowseExtensionLastImport::kCountFieldTag)) : nullptr;
        return field ? field->stringValue() : std::string("none");
    };
    EXPECT_EQ(countText(summerView), "(2)");
    EXPECT_EQ(countText(winterView), "(1)");

    // Onto its own section: refused, no move offered.
    auto s1 = summerView->thumbnailWithPath_ignoreFilter(path("s1.jpg"), true);
    auto same = drag(*summerView, {s1});
    EXPECT_EQ(page->thumbnailView_draggingUpdated(*summerView, same), std::optional<std::uint64_t>(0));
    EXPECT_EQ(page->thumbnailView_performDragOperation(*summerView, same), std::optional<bool>(false));
    // To another application: nothing offered.
    EXPECT_EQ(page->thumbnailView_draggingSourceOperationMaskForLocal(*summerView, false), std::optional<std::uint64_t>(0));

    // The last winter file to summer: its album changes and the winter section goes.
    auto w1 = winterView->thumbnailWithPath_ignoreFilter(path("w1.jpg"), true);
    auto across = drag(*winterView, {w1});
    EXPECT_EQ(page->thumbnailView_draggingUpdated(*summerView, across), std::optional<std::uint64_t>(16));
    EXPECT_EQ(page->thumbnailView_performDragOperation(*summerView, across), std::optional<bool>(true));
    EXPECT_EQ(albumOfFile("w1.jpg"), summer);
}

TEST_F(LibraryLastImport, AnAlbumlessSectionTakesNoFilesAndGroupsCountTheirMembers) {
    const auto summer = album("Summer");
    const auto id = import();
    addFile("s1.jpg", {.shot = utcValue(2025, 6, 1), .album = summer, .importID = id});
    addFile("n1.jpg", {.shot = utcValue(2025, 1, 2), .importID = id});
    auto& w = open(2);
    w.setSourceListSelectedTab(2);
    list().setSelectedItemTag(kTevSourceListTagLastImport);
    auto page = std::dynamic_pointer_cast<TevBrowseExtensionLastImport>(w.currentBrowseExtension());
    ASSERT_TRUE(page);
    ASSERT_TRUE(spinUntil([&] { return w.thumbsViewArray().size() == 2 && !view().isLoading(); }));
    std::shared_ptr<TevKV3ThumbnailView> summerView, noAlbum;
    for (const auto& v : w.thumbsViewArray())
        (v->thumbnailWithPath_ignoreFilter(path("s1.jpg"), true) ? summerView : noAlbum) = v;
    ASSERT_TRUE(summerView && noAlbum);
    auto s1 = summerView->thumbnailWithPath_ignoreFilter(path("s1.jpg"), true);
    auto info = drag(*summerView, {s1});
    EXPECT_EQ(page->thumbnailView_performDragOperation(*noAlbum, info), std::optional<bool>(false));
    EXPECT_EQ(albumOfFile("s1.jpg"), summer);

    // A group of five and two single files count 7.
    std::vector<std::shared_ptr<TevKV3Thumbnail>> thumbs;
    auto group = std::make_shared<TevKV3Thumbnail>();
    group->setKind(kTevThumbKindGroup);
    group->setGroupID(9);
    std::vector<std::shared_ptr<TevKV3Thumbnail>> members;
    for (int i = 0; i < 5; ++i) members.push_back(std::make_shared<TevKV3Thumbnail>());
    group->setMemberThumbnails(members);
    thumbs = {group, std::make_shared<TevKV3Thumbnail>(), group, std::make_shared<TevKV3Thumbnail>()};
    EXPECT_EQ(TevBrowseExtensionLastImport::countOfThumbnails(thumbs), 7u);
}

} // namespace
