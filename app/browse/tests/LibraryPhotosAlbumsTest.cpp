// The photos page with its time line, the albums page and the last-import page in
// the real browse window over a catalogue on disk.
#include "app/browse/tests/LibraryPagesTestSupport.h"

#include "app/browse/TevDocumentViewStateStack.h"
#include "app/navigation/TevBrowseExtensionAlbums.h"
#include "app/navigation/TevBrowseExtensionLastImport.h"
#include "app/navigation/TevBrowseExtensionPhotos.h"
#include "app/navigation/TevTimeLineViewController.h"
#include "platform/testing/ModalScript.h"
#include "platform/ui/Button.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/Slider.h"
#include "sdk/catalogue/ITevDB4AlbumDBMgr.h"
#include "sdk/catalogue/ITevDB4ImportDBMgr.h"
#include "sdk/thumbnails/TevKV3ThumbnailDataSourceAlbumDBRecord.h"
#include "sdk/thumbnails/TevKV3ThumbnailDataSourceDBFileRecord.h"
#include "sdk/thumbnails/TevKV3TimeLineView.h"
#include "sdk/ui/TevSectionHeaderView.h"
#include "platform/ui/ScrollView.h"
#include "sdk/ui/TevSwitchGroup.h"
#include "sdk/ui/ZRUtilsDateFormat.h"
#include "sdk/ui/ZRAlertDialogController.h"
#include "platform/ui/ViewPrivate.h"
#include "sdk/ui/ZRSkin.h"

#include <QImage>
#include <QWidget>

#include <cctype>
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

// The window grabbed in both designs; with LUMIO_SHOT_DIR set each grab is written there as
// <name>-<design>.png.
void shootInBothDesigns(pf::Window* window, const std::string& name)
{
    for (const char* design : {"tsb", "tsb2"}) {
        auto skin = std::make_shared<ZRSkin>();
        ASSERT_TRUE(skin->loadDesign(design).ok());
        QImage shot = pf::ui::contentWidgetOf(window)->grab().toImage();
        ASSERT_FALSE(shot.isNull());
        if (const char* out = std::getenv("LUMIO_SHOT_DIR"))
            shot.save(QString::fromStdString(std::string(out) + "/" + name + "-" + design + ".png"));
    }
}

class LibraryPhotos : public LibraryPages {
protected:
    // 150 pictures, 30 a day from 1 June 2024 at 23:00 UTC (01:00 local on the next day in
    // EET-2); answers their names in order.
    std::vector<std::string> addThirtyADayFromJune()
    {
        std::vector<std::string> names;
        for (int i = 0; i < 150; ++i) {
            char n[32];
            std::snprintf(n, sizeof n, "p%03d.jpg", i);
            names.push_back(n);
            addFile(n, {.shot = utcValue(2024, 6, 1 + i / 30, 23, i % 30)});
        }
        return names;
    }
};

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
    host()->showTimeLine();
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
    // Not the newest day's file, which the first load of a visit would choose itself.
    auto mar = view().thumbnailWithPath_ignoreFilter(path("mar.jpg"), true);
    view().selectThumbnail_expandSelection_postNotification(mar, false, true);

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
    ASSERT_TRUE(spinUntil([&] { return !view().isLoading() && view().numberOfThumbnails() > 0 && !selectedNames().empty(); }));
    // Let every listing of the visit end before reading the selection.
    for (int i = 0; i < 20; ++i) pf::RunLoop::currentRunLoop().runForTimeInterval(0.02);
    EXPECT_EQ(selectedNames(), std::vector<std::string>{"mar.jpg"});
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

// While the photos scroll, the local shooting day of the first picture on screen shows
// beside the scroller in the user's date format, and goes a moment after; the folder
// view shows none, and leaving the page takes it away at once.
TEST_F(LibraryPhotos, TheDayShowsBesideTheScrollerWhileThePhotosScroll) {
    LocalZone zone("EET-2");
    const std::vector<std::string> names = addThirtyADayFromJune();
    auto& w = open(names.size());
    EXPECT_FALSE(view().visibleScrollPopUp()) << "the folder view shows no date";
    w.setSourceListSelectedTab(2);
    list().setSelectedItemTag(kTevSourceListTagPhotos);
    ASSERT_TRUE(spinUntil([&] { return shown(names); }));
    ASSERT_TRUE(view().visibleScrollPopUp());
    auto* scroll = view().enclosingScrollView();
    ASSERT_TRUE(scroll);
    const auto dayText = [](int day) {
        return ZRUtilsFormatDateComponentsWithPattern(ZRUtilsGetLocalizedDateFormatString(1), 2024, 6, day);
    };
    // The local day of the first picture on screen: p000 to p029 were shot on 2 June, and so on.
    const auto firstShownDay = [&] {
        const pf::Rect vis = view().visibleRectInView();
        for (std::size_t i = 0; i < view().numberOfThumbnails(); ++i)
            if (view().thumbFrameWithThumbnailIndex(i).intersects(vis)) {
                const std::string n = std::filesystem::path(view().thumbnailAtIndex(i)->fullPath()).filename().string();
                return 2 + std::stoi(n.substr(1, 3)) / 30;
            }
        return 0;
    };
    for (const double fraction : {0.0, 0.5, 1.0}) {
        SCOPED_TRACE(fraction);
        const double room = scroll->documentView()->frame().height() - scroll->documentVisibleRect().height();
        ASSERT_GT(room, 400) << "the photos must scroll";
        scroll->contentView()->scrollToPoint(pf::Point(0, fraction * room + (fraction < 1 ? 50 : -50)));
        scroll->contentView()->scrollToPoint(pf::Point(0, fraction * room));
        ASSERT_TRUE(view().scrollPopUpWindowController().isShown());
        EXPECT_EQ(view().scrollPopUpWindowController().text(), dayText(firstShownDay()));
        if (fraction == 0) {
            EXPECT_EQ(firstShownDay(), 2);
        }
        // A moment after the scrolling it goes.
        EXPECT_TRUE(spinUntil([&] { return !view().scrollPopUpWindowController().isShown(); }, 5));
    }
    scroll->contentView()->scrollToPoint(pf::Point(0, 300));
    ASSERT_TRUE(view().scrollPopUpWindowController().isShown());
    w.doChangeToThumbBrowsMode(folder_);
    EXPECT_FALSE(view().scrollPopUpWindowController().isShown());
    EXPECT_FALSE(view().visibleScrollPopUp());
    ASSERT_TRUE(spinUntil([&] { return loaded(names.size()); }));
    scroll->contentView()->scrollToPoint(pf::Point(0, 600));
    EXPECT_FALSE(view().scrollPopUpWindowController().isShown());
}

// A selection marks its month on the time line (only that one) and scrolls it into
// sight; with nothing selected no month is marked.
TEST_F(LibraryPhotos, ASelectionMarksItsMonthOnTheTimeLine) {
    LocalZone zone("EET-2");
    addFile("jan2019.jpg", {.shot = utcValue(2019, 1, 15)});
    addFile("jun2022.jpg", {.shot = utcValue(2022, 6, 15)});
    // 23:30 UTC on 31 December is 1 January local.
    addFile("newyear.jpg", {.shot = utcValue(2024, 12, 31, 23, 30)});
    addFile("dec2024.jpg", {.shot = utcValue(2024, 12, 15)});
    auto& w = open(4);
    w.setSourceListSelectedTab(2);
    list().setSelectedItemTag(kTevSourceListTagPhotos);
    ASSERT_TRUE(spinUntil([&] { return shown({"dec2024.jpg", "jan2019.jpg", "jun2022.jpg", "newyear.jpg"}); }));
    auto line = w.timeLineView();
    ASSERT_TRUE(line && line->window());
    auto* scroll = line->enclosingScrollView();
    ASSERT_TRUE(scroll);
    ASSERT_GT(line->frame().width(), scroll->documentVisibleRect().width()) << "the months must scroll";
    auto marked = [&] {
        std::vector<std::pair<int, int>> out;
        for (const auto& item : line->items())
            if (item->state() == 2) out.emplace_back(item->dateComponents().year, item->dateComponents().month);
        return out;
    };
    struct Case {
        const char* file;
        int year, month;
    } cases[] = {{"jan2019.jpg", 2019, 1}, {"dec2024.jpg", 2024, 12}, {"jun2022.jpg", 2022, 6}, {"newyear.jpg", 2025, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        auto t = view().thumbnailWithPath_ignoreFilter(path(c.file), true);
        ASSERT_TRUE(t);
        view().unselectAll();
        view().selectThumbnail_expandSelection_postNotification(t, false, true);
        EXPECT_EQ(marked(), (std::vector<std::pair<int, int>>{{c.year, c.month}}));
        auto item = line->timeLineItemWithYear_month(c.year, c.month);
        ASSERT_TRUE(item);
        const pf::Rect r = line->convertRect_toView(line->calcTimeLineItemRect(item), scroll->contentView().get());
        const pf::Rect visible(scroll->contentView()->bounds().origin, scroll->contentView()->frame().size);
        EXPECT_TRUE(r.minX() >= visible.minX() && r.maxX() <= visible.maxX())
            << r.minX() << " not within " << visible.minX() << ".." << visible.maxX();
    }
    // As a user sees it in both designs (with LUMIO_SHOT_DIR set, timeline-<design>.png):
    // the month of the selection marked, the months on screen underlined.
    view().selectThumbnail_expandSelection_postNotification(view().thumbnailWithPath_ignoreFilter(path("jun2022.jpg"), true), false, true);
    shootInBothDesigns(w.window(), "timeline");
    view().unselectAllWithPostNotification(true);
    EXPECT_TRUE(marked().empty());
}

// Each draw of the photos tells the time line the local days of the first and last
// pictures on screen; the folder view, without a time line, tells it nothing.
TEST_F(LibraryPhotos, TheTimeLineKnowsTheDaysOnScreen) {
    LocalZone zone("EET-2");
    const std::vector<std::string> names = addThirtyADayFromJune();
    auto& w = open(names.size());
    w.setSourceListSelectedTab(2);
    list().setSelectedItemTag(kTevSourceListTagPhotos);
    ASSERT_TRUE(spinUntil([&] { return shown(names); }));
    auto line = w.timeLineView();
    ASSERT_TRUE(line && line->window());
    auto* scroll = view().enclosingScrollView();
    ASSERT_TRUE(scroll);
    auto dayOf = [&](std::size_t index) {
        const std::string n = std::filesystem::path(view().thumbnailAtIndex(index)->fullPath()).filename().string();
        return 2 + std::stoi(n.substr(1, 3)) / 30;
    };
    // The first and last thumbnails inside the visible rectangle.
    auto onScreen = [&] {
        const pf::Rect vis = view().visibleRectInView();
        std::optional<std::size_t> first, last;
        for (std::size_t i = 0; i < view().numberOfThumbnails(); ++i)
            if (view().thumbFrameWithThumbnailIndex(i).intersects(vis)) {
                if (!first) first = i;
                last = i;
            }
        return std::make_pair(dayOf(*first), dayOf(*last));
    };
    auto day = [](int d) {
        TevKV3DateComponents c;
        c.year = 2024, c.month = 6, c.day = d;
        return std::optional<TevKV3DateComponents>(c);
    };
    for (const double fraction : {0.0, 0.5, 1.0}) {
        SCOPED_TRACE(fraction);
        const double room = scroll->documentView()->frame().height() - scroll->documentVisibleRect().height();
        ASSERT_GT(room, 400) << "the photos must scroll";
        scroll->contentView()->scrollToPoint(pf::Point(0, fraction * room));
        pf::ui::contentWidgetOf(w.window())->grab(); // draws the window as the screen would
        const auto [first, last] = onScreen();
        EXPECT_EQ(line->firstDrawThumbDateComponents(), day(first));
        EXPECT_EQ(line->lastDrawThumbDateComponents(), day(last));
    }
    // Back in the folder: the time line is gone and the dates it had stay as they were.
    const auto kept = line->firstDrawThumbDateComponents();
    w.doChangeToThumbBrowsMode(folder_);
    ASSERT_TRUE(spinUntil([&] { return loaded(names.size()); }));
    scroll->contentView()->scrollToPoint(pf::Point(0, 0));
    pf::ui::contentWidgetOf(w.window())->grab();
    EXPECT_EQ(line->firstDrawThumbDateComponents(), kept);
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

// Album thumbnails dropped onto another album of the albums page: after a yes the
// dragged albums' pictures go to the target, the emptied albums leave the catalogue and
// the page, and the target's dates cover all its pictures; a no, or a drop onto one of
// the dragged albums, changes nothing.
TEST_F(LibraryAlbums, AlbumsDroppedOnAnAlbumMergeIntoItAfterAYes) {
    struct Case {
        const char* what;
        std::vector<const char*> dragged;
        const char* onto;
        std::optional<bool> yes; // the answer to the question; none: no question
        std::map<std::string, std::string> albumOfFile; // file -> album name afterwards
        std::vector<std::string> albumsLeft;
        int firstDay, lastDay; // of the target afterwards (May 2025)
    } cases[] = {
        {"declined", {"Winter"}, "Summer", false,
         {{"s1.jpg", "Summer"}, {"s2.jpg", "Summer"}, {"w1.jpg", "Winter"}, {"a1.jpg", "Autumn"}},
         {"Autumn", "Summer", "Winter"}, 10, 11},
        {"onto one of the dragged", {"Winter", "Summer"}, "Summer", std::nullopt,
         {{"s1.jpg", "Summer"}, {"s2.jpg", "Summer"}, {"w1.jpg", "Winter"}, {"a1.jpg", "Autumn"}},
         {"Autumn", "Summer", "Winter"}, 10, 11},
        {"two albums merged", {"Winter", "Autumn"}, "Summer", true,
         {{"s1.jpg", "Summer"}, {"s2.jpg", "Summer"}, {"w1.jpg", "Summer"}, {"a1.jpg", "Summer"}},
         {"Summer"}, 2, 20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::map<std::string, std::uint64_t> ids;
        ids["Summer"] = album("Summer");
        ids["Winter"] = album("Winter");
        ids["Autumn"] = album("Autumn");
        const auto day = [](int d) { return utcValue(2025, 5, d); };
        addFile("s1.jpg", {.shot = day(10), .album = ids["Summer"]});
        addFile("s2.jpg", {.shot = day(11), .album = ids["Summer"]});
        addFile("w1.jpg", {.shot = day(2), .album = ids["Winter"]});
        addFile("a1.jpg", {.shot = day(20), .album = ids["Autumn"]});
        for (const char* a : {"Summer", "Winter", "Autumn"}) {
            // Every album starts with the dates of its own pictures.
            auto albums = make<ITevDB4AlbumDBMgr>(IID_ITevDB4AlbumDBMgr);
            TevDB4Ref<ITevDB4AlbumDBRecord> rec;
            ASSERT_EQ(albums->GetAlbumRecordByID(ids[a], rec.put()), kTevDB4_OK);
            const int first = std::string(a) == "Summer" ? 10 : std::string(a) == "Winter" ? 2 : 20;
            const int last = std::string(a) == "Summer" ? 11 : first;
            rec->SetStartDate(*TevKV3Date::dateWithUllValue(day(first)));
            rec->SetEndDate(*TevKV3Date::dateWithUllValue(day(last)));
            ASSERT_EQ(albums->UpdateAlbumRecord(ids[a], rec.get()), kTevDB4_OK);
            ASSERT_EQ(albums->Commit(kTevDB4CommitAll), kTevDB4_OK);
        }
        auto& w = open(4);
        w.setSourceListSelectedTab(2);
        list().setSelectedItemTag(kTevSourceListTagAlbums);
        ASSERT_EQ(currentClass(), "TevBrowseExtensionAlbums");
        ASSERT_TRUE(spinUntil([&] { return !view().isLoading() && view().numberOfThumbnails() == 3 &&
                                           std::dynamic_pointer_cast<TevKV3ThumbnailDataSourceAlbumDBRecord>(view().dataSource()); }));
        auto thumbOf = [&](const std::string& name) -> std::shared_ptr<TevKV3Thumbnail> {
            for (const auto& t : view().thumbnailsIgnoreFilter(true))
                if (t->title() == name) return t;
            return nullptr;
        };
        std::vector<std::shared_ptr<TevKV3Thumbnail>> dragged;
        for (const char* d : c.dragged) dragged.push_back(thumbOf(d));
        const auto target = thumbOf(c.onto);
        ASSERT_TRUE(target);
        pf::DraggingInfo info;
        info.pasteboard = pf::Pasteboard::pasteboardWithUniqueName();
        ASSERT_TRUE(view().writeThumbnails_toPasteboard(dragged, info.pasteboard));
        info.draggingSource = &view();
        info.sourceOperationMask = unsigned(view().defaultDraggingSourceOperationMaskForLocal(true));
        const pf::Rect cell = view().thumbFrameWithThumbnailIndex(view().indexOfThumbnail(target.get()));
        info.draggingLocation = view().convertPoint_toView(pf::Point(cell.midX(), cell.midY()), nullptr);

        pf::testing::ModalScript script;
        if (c.yes)
            script.answer("alert:" + ZRAlertDialogController::localized("IDGZ_KL3_COMBINE_SELECT_ALBUM"),
                          *c.yes ? pf::AlertFirstButtonReturn : pf::AlertSecondButtonReturn);
        EXPECT_EQ(view().draggingUpdated(info), c.yes ? unsigned(pf::DragOperationMove) : 0u);
        EXPECT_EQ(view().performDragOperation(info), c.yes.value_or(false));
        EXPECT_TRUE(script.isFullyConsumed());

        for (const auto& [file, name] : c.albumOfFile) EXPECT_EQ(albumOfFile(file), ids[name]) << file;
        auto albums = make<ITevDB4AlbumDBMgr>(IID_ITevDB4AlbumDBMgr);
        CTevGeneralList<ITevDB4AlbumDBRecord> all;
        ASSERT_EQ(albums->GetAlbumList(&all), kTevDB4_OK);
        std::vector<std::string> left;
        for (auto* i = all.First(); i; i = i->next) {
            std::string n;
            i->record->GetName(&n);
            left.push_back(n);
        }
        all.ReleaseAll();
        std::sort(left.begin(), left.end());
        EXPECT_EQ(left, c.albumsLeft);
        TevDB4Ref<ITevDB4AlbumDBRecord> rec;
        ASSERT_EQ(albums->GetAlbumRecordByID(ids[c.onto], rec.put()), kTevDB4_OK);
        pf::Date first, last;
        ASSERT_EQ(rec->GetStartDate(&first), kTevDB4_OK);
        ASSERT_EQ(rec->GetEndDate(&last), kTevDB4_OK);
        EXPECT_EQ(TevKV3Date::ullValueWithDate(first), day(c.firstDay));
        EXPECT_EQ(TevKV3Date::ullValueWithDate(last), day(c.lastDay));
        EXPECT_EQ(view().numberOfThumbnailsIgnoreFilter(true), c.albumsLeft.size());
        EXPECT_EQ(target->itemCount(), std::uint32_t(std::count_if(c.albumOfFile.begin(), c.albumOfFile.end(),
                                                                   [&](const auto& f) { return f.second == c.onto; })));

        // The next case starts from an empty catalogue.
        window_->close();
        window_.reset();
        auto files = make<ITevDB4FileDBMgr>(IID_ITevDB4FileDBMgr);
        for (const auto& [file, id] : ids_) files->DeleteFileRecord(id);
        ids_.clear();
        for (const auto& [name, id] : ids) albums->DeleteAlbumRecord(id);
        ASSERT_EQ(albums->Commit(kTevDB4CommitAll), kTevDB4_OK);
    }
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
    // Once the listing is made again, one section is left: no view of the emptied album
    // stays on screen, and the header left counts three.
    ASSERT_TRUE(spinUntil([&] { return !view().isLoading() && view().numberOfThumbnails() == 3; }));
    EXPECT_EQ(w.thumbsViewArray().size(), 1u);
    ASSERT_EQ(w.sectionHeaderViewArray().size(), 1u);
    EXPECT_EQ(w.sectionHeaderViewArray()[0]->userObject().objectValue().get(), &view());
    EXPECT_EQ(countText(w.thumbsViewArray()[0]), "(3)");
    std::size_t onScreen = 0;
    for (const auto& sub : w.documentView()->subviews())
        if (dynamic_cast<TevKV3ThumbnailView*>(sub.get())) ++onScreen;
    EXPECT_EQ(onScreen, 1u);
}

// After a drop: a section of the window that the move left empty is hidden with its
// header; a section that keeps files, and a view of none of the window's sections, stay.
TEST_F(LibraryLastImport, ASectionTheDropEmptiedIsHiddenWithItsHeader) {
    const auto summer = album("Summer"), winter = album("Winter");
    const auto id = import();
    addFile("s1.jpg", {.shot = utcValue(2025, 6, 1), .album = summer, .importID = id});
    addFile("w1.jpg", {.shot = utcValue(2025, 1, 2), .album = winter, .importID = id});
    addFile("w2.jpg", {.shot = utcValue(2025, 1, 3), .album = winter, .importID = id});
    auto& w = open(3);
    w.setSourceListSelectedTab(2);
    list().setSelectedItemTag(kTevSourceListTagLastImport);
    ASSERT_TRUE(spinUntil([&] { return w.thumbsViewArray().size() == 2 && !view().isLoading() && w.sectionHeaderViewArray().size() == 2; }));
    std::shared_ptr<TevKV3ThumbnailView> summerView, winterView;
    for (const auto& v : w.thumbsViewArray())
        (v->thumbnailWithPath_ignoreFilter(path("s1.jpg"), true) ? summerView : winterView) = v;
    ASSERT_TRUE(summerView && winterView);
    auto headerOf = [&](const TevKV3ThumbnailView& v) { return w.sectionHeaderViewArray()[v.section()]; };
    // The thumbnail views' call after a drop onto the summer section of files from the
    // winter one, the moved thumbnails having left their view.
    auto droppedOnSummer = [&](const std::vector<std::string>& files) {
        std::vector<std::shared_ptr<TevKV3Thumbnail>> thumbs;
        for (const auto& f : files) thumbs.push_back(winterView->thumbnailWithPath_ignoreFilter(path(f), true));
        auto info = drag(*winterView, thumbs);
        winterView->removeThumbnailsInArray(thumbs);
        w.thumbnailView_didPerformDragOperation(summerView.get(), info);
    };
    // One of two: both sections stay.
    droppedOnSummer({"w1.jpg"});
    EXPECT_FALSE(winterView->isHidden());
    EXPECT_FALSE(headerOf(*winterView)->isHidden());
    // A drag from a view that is none of the window's sections (and has no thumbnails) hides nothing.
    auto stranger = std::make_shared<TevKV3ThumbnailView>(pf::Rect(0, 0, 200, 200));
    pf::DraggingInfo outside;
    outside.draggingSource = stranger.get();
    w.thumbnailView_didPerformDragOperation(summerView.get(), outside);
    EXPECT_FALSE(winterView->isHidden());
    // The last one: the winter section and its header go out of sight, the summer ones
    // stay, and the document lays the shown ones out again without the gap.
    auto* winterHeader = headerOf(*winterView);
    auto* summerHeader = headerOf(*summerView);
    droppedOnSummer({"w2.jpg"});
    EXPECT_TRUE(winterView->isHidden());
    EXPECT_TRUE(winterHeader->isHidden());
    EXPECT_FALSE(summerView->isHidden());
    EXPECT_FALSE(summerHeader->isHidden());
    const double top = w.documentView()->isFlipped() ? summerHeader->frame().minY()
                                                     : w.documentView()->frame().height() - summerHeader->frame().maxY();
    EXPECT_LT(top, winterHeader->frame().height()) << "the summer section moves up to the top";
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

// The time line's layout in the real window, for catalogues of one month, a year and
// several years at three window widths: the scroll buttons beside the month strip in
// one row, no month under a button, the first month whole at the strip's left edge,
// and each click of a scroll button moving the months by one item.
struct TimeLineCatalogue {
    const char* what;
    int firstYear, firstMonth, lastYear, lastMonth;
};

void PrintTo(const TimeLineCatalogue& c, std::ostream* os) { *os << c.what; }

class LibraryTimeLineLayout : public LibraryPages, public testing::WithParamInterface<TimeLineCatalogue> {};

TEST_P(LibraryTimeLineLayout, TheScrollButtonsSitBesideTheMonths) {
    const TimeLineCatalogue& cat = GetParam();
    addFile("first.jpg", {.shot = utcValue(cat.firstYear, cat.firstMonth, 15)});
    std::size_t files = 1;
    if (cat.lastYear * 12 + cat.lastMonth != cat.firstYear * 12 + cat.firstMonth) {
        addFile("last.jpg", {.shot = utcValue(cat.lastYear, cat.lastMonth, 15)});
        ++files;
    }
    auto& w = open(files);
    w.setSourceListSelectedTab(2);
    list().setSelectedItemTag(kTevSourceListTagPhotos);
    ASSERT_TRUE(spinUntil([&] { auto l = w.timeLineView(); return l && l->window() && loaded(files); }));
    auto controller = std::dynamic_pointer_cast<TevTimeLineViewController>(w.navigationAreaViewController());
    ASSERT_TRUE(controller);
    auto line = w.timeLineView();
    auto* scroll = line->enclosingScrollView();
    ASSERT_TRUE(scroll);
    auto* clip = scroll->contentView().get();
    const std::size_t months = std::size_t((cat.lastYear * 12 + cat.lastMonth) - (cat.firstYear * 12 + cat.firstMonth) + 1);
    ASSERT_EQ(line->items().size(), months);
    pf::Button* buttons[] = {controller->scrollLeftButton1(), controller->scrollLeftButton2(),
                             controller->scrollRightButton1(), controller->scrollRightButton2()};
    auto* win = w.window();
    for (double width : {900.0, 1280.0, 1600.0}) {
        SCOPED_TRACE(width);
        win->setContentSize(pf::Size(width, win->contentView()->bounds().height()));
        pf::Application::processEvents();
        const pf::Rect strip = clip->convertRect_toView(clip->bounds(), nullptr);
        const pf::Rect bar = controller->view()->convertRect_toView(controller->view()->bounds(), nullptr);
        // The strip takes the room between the parking places (less the scroll view's border).
        EXPECT_NEAR(strip.width(), bar.width() - 2 * TevTimeLineViewController::kParkingWidth, 2.5);
        EXPECT_NEAR(line->frame().width(), std::max(strip.width(), double(months) * TevKV3TimeLineViewItemWidth), 0.5);
        // One button on each side, both in one row, beside the strip.
        std::vector<pf::Rect> shown;
        for (auto* b : buttons) {
            ASSERT_TRUE(b);
            if (b->isHiddenOrHasHiddenAncestor()) continue;
            shown.push_back(b->convertRect_toView(b->bounds(), nullptr));
        }
        ASSERT_EQ(shown.size(), 2u);
        EXPECT_LE(shown[0].maxX(), strip.minX());
        EXPECT_GE(shown[1].minX(), strip.maxX());
        EXPECT_EQ(shown[0].minY(), shown[1].minY());
        for (const auto& r : shown) EXPECT_FALSE(r.intersects(strip)) << "a button over the strip";
        // From the start: the first month whole at the left edge, no month under a button.
        scroll->scrollToPoint(pf::Point(line->frame().minX(), 0));
        auto cellOnScreen = [&](const TevKV3TimeLineViewItemRef& item) {
            return line->convertRect_toView(line->calcTimeLineItemRect(item), nullptr);
        };
        const pf::Rect first = cellOnScreen(line->items().front());
        EXPECT_NEAR(first.minX(), strip.minX(), 0.5);
        EXPECT_LE(first.maxX(), strip.maxX() + 0.5);
        for (const auto& item : line->items()) {
            const pf::Rect cell = cellOnScreen(item).intersection(strip);
            if (cell.isEmpty()) continue;
            for (const auto& r : shown) EXPECT_FALSE(cell.intersects(r)) << "a month under a button";
        }
        // The buttons scroll by one item, within the months.
        const double room = std::max(0.0, double(months) * TevKV3TimeLineViewItemWidth - strip.width());
        for (auto* right : {controller->scrollRightButton1(), controller->scrollRightButton2()}) {
            scroll->scrollToPoint(pf::Point(line->frame().minX(), 0));
            const double before = scroll->documentVisibleRect().minX();
            right->performClick();
            EXPECT_NEAR(scroll->documentVisibleRect().minX() - before, std::min(room, TevKV3TimeLineViewItemWidth), 0.5);
        }
        for (auto* left : {controller->scrollLeftButton1(), controller->scrollLeftButton2()}) {
            scroll->scrollToPoint(pf::Point(line->frame().maxX(), 0));
            const double before = scroll->documentVisibleRect().minX();
            left->performClick();
            EXPECT_NEAR(before - scroll->documentVisibleRect().minX(), std::min(room, TevKV3TimeLineViewItemWidth), 0.5);
        }
        // At the end, the last month whole at the right edge.
        scroll->scrollToPoint(pf::Point(line->frame().maxX(), 0));
        const pf::Rect last = cellOnScreen(line->items().back());
        EXPECT_GE(last.minX(), strip.minX() - 0.5);
        EXPECT_LE(last.maxX(), strip.maxX() + 0.5);
    }
    // As a user sees it in both designs (with LUMIO_SHOT_DIR set, timeline-layout-<months>-<design>.png).
    scroll->scrollToPoint(pf::Point(line->frame().minX(), 0));
    shootInBothDesigns(w.window(), "timeline-layout-" + std::to_string(months));
}

INSTANTIATE_TEST_SUITE_P(Catalogues, LibraryTimeLineLayout,
                         testing::Values(TimeLineCatalogue{"one month", 2024, 5, 2024, 5},
                                         TimeLineCatalogue{"a year", 2023, 1, 2023, 12},
                                         TimeLineCatalogue{"several years", 2016, 3, 2024, 10}),
                         [](const testing::TestParamInfo<TimeLineCatalogue>& info) {
                             std::string n;
                             for (const char* c = info.param.what; *c; ++c) n += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             return n;
                         });
