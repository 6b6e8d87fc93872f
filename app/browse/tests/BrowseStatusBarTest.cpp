// The browse window's status bar on a real window and catalogue: the gathered
// refresh, the strings of each kind of view, the file information of one file,
// and the export-job banners with their icons, times and click.
#include "app/browse/tests/BrowseTestSupport.h"
#include "app/browse/tests/BrowseTestPictures.h"

#include "app/browse/TevStatusBarExternalProcessViewController.h"
#include "app/browse/ZRBrowsStatusBar.h"
#include "app/navigation/TevSourceList.h"
#include "libraries/albumtool/ZRAlbumToolViewController.h"
#include "platform/RunLoop.h"
#include "sdk/catalogue/ITevDB4AlbumDBMgr.h"
#include "sdk/catalogue/ITevDB4FileDBMgr.h"
#include "sdk/browsefunction/ZRBrowseFunctionPlugin.h"
#include "sdk/catalogue/tests/TevDB4TestRef.h"
#include "sdk/core/ZRFormatString.h"
#include "sdk/core/ZRLocalizedCount.h"
#include "sdk/core/ZRUtilsGetSizeString.h"
#include "sdk/imaging/ZRUtilsDate.h"
#include "sdk/operations/TevOperationQueue.h"
#include "sdk/shellparts/TevAsyncNotifyWindowController.h"
#include "sdk/thumbnails/TevKV3Thumbnail.h"
#include "sdk/thumbnails/TevKV3ThumbnailDataSourceAlbumDBRecord.h"
#include "sdk/thumbnails/TevKV3ThumbnailView.h"
#include "platform/ui/Application.h"
#include "platform/ui/ProgressIndicator.h"
#include "platform/ui/ViewPrivate.h"
#include "platform/ui/Window.h"
#include "sdk/ui/TevKV3View.h"
#include "sdk/ui/ZRSkin.h"

#include <QImage>
#include <QWidget>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

using browsetest::CatalogueFolderFixture;
using browsetest::spinUntil;
namespace fs = std::filesystem;

namespace {

// Runs the browse window's status bar over a folder of three JPEG files and, in one test, over
// catalogue albums. Text reaches the bar in two ways: updateStatusBar() asks for a delayed refresh
// from the window's own strings, while setStatusBarItemsWithStrings() puts given items there
// directly. Tests of the first kind spin the run loop until the text arrives, and the layout tests
// switch refreshes off so that their items stay. Both layout tests share expectLaidOut(), which
// works out from measured widths what may be cut. Export banners are set off by notifications and
// read back from one shared controller.
std::string text(const char* id) { return ZRLocalize::getLocalizeObject()->getLocalizedString(id); }

class BrowseStatusBar : public CatalogueFolderFixture {
protected:
    void SetUp() override {
        CatalogueFolderFixture::SetUp();
        if (HasFatalFailure()) return;
        // Each picture has its own pixel size, so a size string on the bar tells which file it
        // came from.
        ASSERT_TRUE(browsetest::writeTestJPEG(path("a.jpg"), 64, 48));
        ASSERT_TRUE(browsetest::writeTestJPEG(path("b.jpg"), 96, 32));
        ASSERT_TRUE(browsetest::writeTestJPEG(path("c.jpg"), 80, 60));
        defaults().setObject_forKey(pf::Value(folder_), "zrBWOpenDirPathKey");
        window_ = makeWindow();
        window_->showWindow(nullptr);
        window_->startBrowseFunction();
        // Thumbnails arrive while the run loop turns. Waiting for all three here keeps the tests
        // from reading counts and sums of a half-loaded view.
        ASSERT_TRUE(spinUntil([&] { return !view().isLoading() && view().numberOfThumbnails() == 3; }));
    }
    void TearDown() override {
        // The banner controller is shared by the whole process, so a banner left open would still
        // be there for the next test.
        TevAsyncNotifyWindowController::sharedController()->closeBanner();
        // Both pointers are checked because SetUp may have stopped before the window was made.
        if (window_ && window_->window()) window_->window()->close();
        window_.reset();
        CatalogueFolderFixture::TearDown();
    }
    TevKV3ThumbnailView& view() { return *window_->firstThumbnailView(); }
    // Replaces the selection with the named files and gives the view the focus. No selection
    // notification is posted, so tests ask for a refresh themselves, and a name that is not in the
    // view is passed over silently.
    void select(const std::vector<std::string>& names) {
        view().unselectAll();
        for (const auto& t : view().thumbnailsIgnoreFilter(true))
            if (std::find(names.begin(), names.end(), t->fileName()) != names.end())
                view().selectThumbnail_expandSelection_postNotification(t, true, false);
        window_->window()->makeFirstResponder(&view());
    }
    // Reads the sizes from disk because the length of an encoded JPEG is not known beforehand; a
    // name without a file makes fs::file_size throw.
    std::uint64_t bytes(const std::vector<std::string>& names) {
        std::uint64_t n = 0;
        for (const auto& name : names) n += fs::file_size(path(name));
        return n;
    }

    std::shared_ptr<ZRBrowsWindowController> window_;
};

TEST_F(BrowseStatusBar, ABurstOfRequestsGivesOneRefreshAfterTheLast) {
    using clock = std::chrono::steady_clock;
    auto& bar = window_->statusBar();
    // No refresh would produce this text, so its disappearance is the sign that one has run.
    window_->setStatusBarItemsWithStrings(std::vector<std::string>{"marker"});
    clock::time_point last;
    for (int i = 0; i < 10; ++i) {
        window_->updateStatusBar();
        // Overwritten on each pass, so the delay below is measured from the tenth request.
        last = clock::now();
        pf::RunLoop::currentRunLoop().runForTimeInterval(0.01);
        ASSERT_EQ(bar.shownText(), "marker") << "refreshed during the burst, request " << i;
    }
    ASSERT_TRUE(spinUntil([&] { return bar.shownText() != "marker"; }, 2));
    const double after = std::chrono::duration<double>(clock::now() - last).count();
    // The lower bound proves that each request starts the wait anew. The ten requests are spread
    // over at least 0.09 s, so a refresh 0.2 s after the first would come only about 0.11 s after
    // the last and fail here.
    EXPECT_GE(after, 0.19);
    EXPECT_LT(after, 0.5);
    EXPECT_FALSE(bar.isUpdatePending());
    // No second refresh follows.
    window_->setStatusBarItemsWithStrings(std::vector<std::string>{"marker"});
    // More than twice the shortest delay accepted above, so a refresh still queued from the burst
    // would have replaced the marker by now.
    pf::RunLoop::currentRunLoop().runForTimeInterval(0.4);
    EXPECT_EQ(bar.shownText(), "marker");
    // While refreshes are skipped, a request changes nothing.
    window_->setSkipUpdateStatusBar(true);
    window_->updateStatusBar();
    EXPECT_FALSE(bar.isUpdatePending());
    window_->setSkipUpdateStatusBar(false);
}

TEST_F(BrowseStatusBar, TheStringsFollowTheSelectionOfAFolder) {
    const std::string total = ZRUtilsGetSizeString(bytes({"a.jpg", "b.jpg", "c.jpg"}));
    const std::string two = ZRUtilsGetSizeString(bytes({"a.jpg", "c.jpg"}));
    struct Row {
        std::vector<std::string> selected;
        std::vector<std::string> expected;
    };
    // With nothing selected the whole view is counted and summed; with two files selected only
    // those two are.
    const Row rows[] = {
        {{}, {ZRLocalizedCount("IDGZ_ZR5_FILE_COUT_X", 3), total}},
        {{"a.jpg", "c.jpg"}, {text("IDGZ_KV2_SELECT_FILE_COUNT") + " : 2", two}},
    };
    for (const auto& r : rows) {
        select(r.selected);
        // Comparing whole optionals makes a missing answer a plain failure, with no dereference of
        // an empty value.
        EXPECT_EQ(window_->statusBarStrings(), std::optional<std::vector<std::string>>(r.expected))
            << testing::PrintToString(r.selected);
    }
    // One file: its name first, its pixels, its size last.
    select({"b.jpg"});
    auto one = window_->statusBarStrings();
    ASSERT_TRUE(one);
    ASSERT_GE(one->size(), 3u) << testing::PrintToString(*one);
    EXPECT_EQ(one->front(), "b.jpg");
    // The pixel text is looked for anywhere in the list, since the items around it may vary; only
    // the name has a fixed place.
    EXPECT_NE(std::find(one->begin(), one->end(), "96 x 32 pixels"), one->end()) << testing::PrintToString(*one);
    // The refresh puts one item a string on the bar, the job indicator after them.
    window_->updateStatusBar();
    ASSERT_TRUE(spinUntil([&] { return window_->statusBar().itemStrings() == *one; }));
    auto* indicator = window_->statusBarExternalProcessViewController();
    ASSERT_NE(indicator, nullptr);
    EXPECT_EQ(window_->statusBarView()->subviews().back().get(), indicator->view());
    // Rewriting one item: an index past the items changes nothing.
    const int count = window_->statusBarItemCount();
    EXPECT_EQ(count, int(one->size()));
    // Valid indexes run from 0 to count - 1, so count itself is the first one past the end.
    window_->setStatusBarItemWithString_atIndex("rewritten", count);
    EXPECT_EQ(window_->statusBar().itemStrings(), *one);
    window_->setStatusBarItemWithString_atIndex("rewritten", 0);
    EXPECT_EQ(window_->statusBar().itemStrings().front(), "rewritten");
}

TEST_F(BrowseStatusBar, OneFilesInformationHasFiveItemsOrFourWhenItIsGone) {
    const auto present = window_->statusBarItemsWithFileInfoOfFile(path("a.jpg"));
    ASSERT_EQ(present.size(), 5u) << testing::PrintToString(present);
    EXPECT_EQ(present[0], "a.jpg");
    EXPECT_EQ(present[2], "64 x 48 pixels");
    EXPECT_FALSE(present[4].empty());
    const auto gone = window_->statusBarItemsWithFileInfoOfFile(path("gone.jpg"));
    // A missing file keeps its name and gets three empty strings where details would stand,
    // whereas an empty path gives no items at all.
    EXPECT_EQ(gone, (std::vector<std::string>{"gone.jpg", "", "", ""}));
    EXPECT_TRUE(window_->statusBarItemsWithFileInfoOfFile("").empty());
    // In image view the bar shows the file's own items (the browse function answers them).
    window_->setBrowseFunctionClass(ZRBrowseFunctionPluginClass());
    window_->startBrowseFunction();
    // select() finds only thumbnails already in the view, so the load has to be complete again
    // after the function starts.
    ASSERT_TRUE(spinUntil([&] { return !view().isLoading() && view().numberOfThumbnails() == 3; }));
    select({"a.jpg"});
    window_->doPluginToolButton_tag(nullptr, 211);
    // This has to stop the test if the switch failed: with a.jpg selected the thumbnail view's
    // strings begin with the same name, so the check below would pass without image view.
    ASSERT_EQ(window_->getBrowsMode(), 2);
    window_->updateStatusBar();
    ASSERT_TRUE(spinUntil([&] {
        const auto items = window_->statusBar().itemStrings();
        return !items.empty() && items.front() == "a.jpg";
    })) << window_->statusBarShownText();
    window_->doPluginToolButton_tag(nullptr, 210);
}

TEST_F(BrowseStatusBar, AnAlbumShowsItsNameDatesAndFilesOrNoDate) {
    auto trip = ZRAlbumToolViewController::createAlbumNamed("Trip");
    auto empty = ZRAlbumToolViewController::createAlbumNamed("Empty");
    auto albums = make<ITevDB4AlbumDBMgr>(IID_ITevDB4AlbumDBMgr);
    auto files = make<ITevDB4FileDBMgr>(IID_ITevDB4FileDBMgr);
    // Both times are noon UTC, on 1 and 9 May 2025, so the local date stays the same in zones from
    // twelve hours behind UTC to just under twelve ahead.
    const pf::Date may1 = pf::Date::fromUnix(1746100800), may9 = pf::Date::fromUnix(1746792000);
    // Both albums get the same dates, though only Trip gets files. The missing date expected for
    // Empty therefore comes from its having no files, not from unset dates.
    for (auto id : {trip, empty}) {
        ITevDB4AlbumDBRecord* rec = nullptr;
        // The call hands out a reference, which is given back with Release() only after the
        // changed record has been written.
        ASSERT_EQ(albums->GetAlbumRecordByID(id, &rec), kTevDB4_OK);
        rec->SetStartDate(may1);
        rec->SetEndDate(may9);
        ASSERT_EQ(albums->UpdateAlbumRecord(id, rec), kTevDB4_OK);
        rec->Release();
    }
    for (const char* n : {"a.jpg", "b.jpg"}) {
        auto rec = make<ITevDB4FileDBRecord>(IID_ITevDB4FileDBRecord);
        rec->SetFilePath(path(n));
        rec->SetFileName(n);
        rec->SetAlbumID(trip);
        std::uint64_t id = 0;
        ASSERT_EQ(files->InsertFileRecord(rec.get(), &id), kTevDB4_OK);
    }
    // Files and albums are both committed before the album list is read for the view.
    ASSERT_EQ(files->Commit(kTevDB4CommitAll), kTevDB4_OK);
    ASSERT_EQ(albums->Commit(kTevDB4CommitAll), kTevDB4_OK);
    CTevGeneralList<ITevDB4AlbumDBRecord> list;
    ASSERT_EQ(albums->GetAlbumList(&list), kTevDB4_OK);
    std::vector<ITevDB4AlbumDBRecord*> records;
    // The vector only borrows the list's pointers, so the list is released after the data source
    // has been given them, and the vector is not used again.
    for (auto* i = list.First(); i; i = i->next) records.push_back(i->record);
    auto ds = std::make_shared<TevKV3ThumbnailDataSourceAlbumDBRecord>();
    ds->setAlbumDBRecordArray(records);
    list.ReleaseAll();
    window_->pushThumbnailDataSource(ds);
    // The two thumbnails are the albums, not the two files in Trip. The folder view had three, so
    // the old contents cannot satisfy this wait.
    ASSERT_TRUE(spinUntil([&] { return !view().isLoading() && view().numberOfThumbnails() == 2; }));
    // Built with the date formatter of the application, so the expected text follows the locale of
    // the machine.
    const std::string range = ZRUtilsGetLocalizedShortDateString(2025, 5, 1) + "-" + ZRUtilsGetLocalizedShortDateString(2025, 5, 9);
    struct Row {
        std::uint64_t album;
        std::vector<std::string> expected;
    };
    const Row rows[] = {
        {trip, {"Trip", range, ZRLocalizedCount("IDGZ_ZR5_FILE_COUT_X", 2)}},
        {empty, {"Empty", text("IDGZ_KL3_NO_DATE"), ZRLocalizedCount("IDGZ_ZR5_FILE_COUT_X", 0)}},
    };
    for (const auto& r : rows) {
        TevKV3ThumbnailRef thumb;
        for (const auto& t : view().thumbnailsIgnoreFilter(true)) {
            ITevDB4AlbumDBRecord* rec = nullptr;
            std::uint64_t id = 0;
            // A record handed out here is released whether or not it is the album looked for; the
            // thumbnail found is kept by its own reference.
            if (t->albumDBRecord(&rec) && rec) {
                if (rec->GetAlbumID(&id) == kTevDB4_OK && id == r.album) thumb = t;
                rec->Release();
            }
        }
        ASSERT_TRUE(thumb) << r.album;
        view().unselectAll();
        // Unlike select(), this replaces the selection in one call and posts the notification.
        view().selectThumbnail_expandSelection_postNotification(thumb, false, true);
        EXPECT_EQ(window_->statusBarStrings(), std::optional<std::vector<std::string>>(r.expected)) << r.expected.front();
    }
}

// The bar's layout on the real window: for each window width and set of items (as the
// browse function and the RAW, video and people views give them), no view covers
// another, the job indicator ends the bar, an item is cut only where its whole text
// would reach the indicator (the last ones giving way first), and widening the window
// gives every item back whole.
struct LayoutRow {
    const char* what;
    double width;
    std::vector<std::string> items;
    bool functionStarted; // the footer fields a function start clears exist
    bool spinner;         // background work running
    const char* extension; // a function's extra text, or none
    std::optional<bool> someCut; // items cut or dropped; none: as the fonts decide
};

const std::vector<std::string> kRawItems{"DSC_0042", "2025/05/01 10:20:30", "6000 x 4000", "TEVARNE Z 9", "100.0%",
                                         "X:2979, Y:10", "R:255 G:128 B:0"};
// The first item alone is long, so in a narrow window it takes the room that the later ones would
// need.
const std::vector<std::string> kVideoItems{"holiday at the seaside with the whole family 2025-05-01.mp4",
                                           "2025/05/01 10:20:30", "1920 x 1080 pixels", "TEVARNE Z 9", "1.2 GB"};
const std::vector<std::string> kPeopleItems{"Someone With A Rather Long Name", "12 files"};

// Checks the bar against its own measured frames, since text widths depend on the fonts of the
// machine. The caller must already have set the window to r.width and put r.items on the bar, with
// refreshes switched off. It looks first for overlaps, then walks the items from left to right,
// and last works out whether anything had to be cut.
void expectLaidOut(ZRBrowsWindowController& w, const LayoutRow& r) {
    SCOPED_TRACE(std::string(r.what) + " at " + std::to_string(int(r.width)));
    auto& bar = w.statusBar();
    pf::View& barView = bar.view();
    auto* jobs = w.statusBarExternalProcessViewController();
    ASSERT_NE(jobs, nullptr);
    pf::View* indicator = jobs->view();
    // The limits below are reckoned from r.width, so a window that did not take the size must stop
    // the check here.
    ASSERT_EQ(barView.frame().width(), r.width);
    // The indicator ends the bar.
    EXPECT_EQ(indicator->frame().maxX(), r.width - 6);
    EXPECT_GE(indicator->frame().minX(), 0);
    // Nothing shown covers anything else.
    std::vector<std::pair<std::string, pf::Rect>> shown;
    for (const auto& v : barView.subviews()) {
        // Items that gave way have no width, so leaving out such views keeps them from counting as
        // overlaps wherever they stand.
        if (v->isHidden() || v->frame().width() <= 0) continue;
        auto* field = dynamic_cast<pf::TextField*>(v.get());
        shown.emplace_back(field ? field->stringValue() : v->className(), v->frame());
    }
    for (std::size_t i = 0; i < shown.size(); ++i)
        for (std::size_t j = i + 1; j < shown.size(); ++j) {
            const pf::Rect a = shown[i].second, b = shown[j].second;
            // Only the horizontal extent matters, and touching is allowed: 0..50 beside 50..80
            // passes.
            EXPECT_TRUE(a.maxX() <= b.minX() || b.maxX() <= a.minX())
                << "\"" << shown[i].first << "\" " << a.minX() << ".." << a.maxX() << " and \"" << shown[j].first << "\" "
                << b.minX() << ".." << b.maxX();
        }
    // Whole items first; at most one cut, with an ellipsis, where the whole text would
    // have reached the indicator; the rest gave way.
    const auto whole = bar.itemStrings(), drawn = bar.drawnItemStrings();
    const auto frames = bar.itemFrames();
    const auto widths = bar.itemWholeWidths();
    // Also ensures that the indexes used below fit r.items, and catches a refresh that replaced
    // the items.
    ASSERT_EQ(whole, r.items);
    // The room for items ends at the indicator, or at a visible progress indicator when that
    // stands further left.
    double room = indicator->frame().minX();
    for (const auto& v : barView.subviews())
        if (!v->isHidden() && dynamic_cast<pf::ProgressIndicator*>(v.get())) room = std::min(room, v->frame().minX());
    bool cut = false;
    for (std::size_t i = 0; i < whole.size(); ++i) {
        // Both conditions are needed: a field narrower than its text would clip it on screen
        // although the string is unchanged.
        if (drawn[i] == whole[i] && frames[i].width() == widths[i]) {
            EXPECT_FALSE(cut) << "\"" << whole[i] << "\" shows whole after a cut item";
            continue;
        }
        // Not whole: it would have come nearer the indicator than the bar's gap of 12.
        EXPECT_GT(frames[i].minX() + widths[i], room - 12) << whole[i];
        // Only the first item that is not whole may keep a part of its text. If that one is
        // already empty, it and all the items after it must have given way.
        if (!cut && !drawn[i].empty()) {
            const std::string ellipsis = "\u2026";
            // The sizes are in bytes, and the ellipsis takes several of them in UTF-8; at least
            // one byte of the item itself has to stand before it.
            ASSERT_GT(drawn[i].size(), ellipsis.size()) << whole[i];
            EXPECT_EQ(drawn[i].substr(drawn[i].size() - ellipsis.size()), ellipsis) << drawn[i];
            // With position 0 as its limit, rfind can match only at the start, so this tests for a
            // prefix: "TEVAR" before the ellipsis fits "TEVARNE Z 9".
            EXPECT_EQ(whole[i].rfind(drawn[i].substr(0, drawn[i].size() - ellipsis.size()), 0), 0u) << drawn[i];
        } else {
            EXPECT_EQ(drawn[i], "") << whole[i] << " should have given way";
            EXPECT_EQ(frames[i].width(), 0) << whole[i];
        }
        cut = true;
    }
    std::string layout;
    for (const auto& [what, f] : shown) layout += " \"" + what + "\" " + std::to_string(int(f.minX())) + "+" + std::to_string(int(f.width()));
    // Something is cut exactly when the whole row (margin 4, 10 between items) and what
    // follows it would come nearer the indicator than 12.
    double needed = 4;
    // Items 100, 80 and 60 wide need 4 + 100 + 10 + 80 + 10 + 60 = 264. With the room ending at
    // 700 the limit is 688, so nothing may be cut.
    for (std::size_t i = 0; i < widths.size(); ++i) needed += widths[i] + (i ? 10 : 0);
    // The extra text takes a gap of 10 and 8 more than its measured width.
    if (r.extension) needed += 10 + bar.footerFields().ext->font().widthOfString(r.extension) + 8;
    // The sum is left unchecked when there is extra text and something is cut. With extra text and
    // nothing cut, everything including that text must fit.
    if (!r.extension || !cut) {
        EXPECT_EQ(cut, needed > room - 12) << needed << " needed, room " << room << layout;
    }
    if (r.someCut) {
        EXPECT_EQ(cut, *r.someCut) << layout;
    }
    if (r.extension) {
        // The function's extra text follows the items, whole while they are.
        auto& f = bar.footerFields();
        EXPECT_FALSE(f.extParent->isHidden());
        // Without items frames.back() would be invalid, and once something is cut the place of the
        // extra text is not fixed here.
        if (!cut && !frames.empty()) {
            EXPECT_GE(f.extParent->frame().minX(), frames.back().maxX());
        }
    }
}

TEST_F(BrowseStatusBar, ItemsNeverCoverEachOtherOrTheJobIndicatorAndComeBackWhole) {
    // The folder's own strings: nothing selected, and one file's five.
    window_->updateStatusBar();
    // Waits for the job indicator as well as the strings, because expectLaidOut() measures
    // everything against it.
    ASSERT_TRUE(spinUntil([&] { return window_->statusBarExternalProcessViewController() && !window_->statusBar().itemStrings().empty(); }));
    const auto folderItems = window_->statusBar().itemStrings();
    select({"b.jpg"});
    const auto oneFile = *window_->statusBarStrings();
    ASSERT_GE(oneFile.size(), 3u);
    // The rows' items stay: no refresh of the window's own replaces them.
    window_->setSkipUpdateStatusBar(true);
    const LayoutRow rows[] = {
        {"folder", 1200, folderItems, false, false, nullptr, false},
        {"one file", 1200, oneFile, false, false, nullptr, false},
        {"one file", 760, oneFile, false, false, nullptr, false},
        {"RAW", 1200, kRawItems, true, false, nullptr, false},
        {"RAW", 900, kRawItems, true, false, nullptr, std::nullopt},
        {"RAW", 760, kRawItems, true, false, nullptr, true},
        {"RAW, background work", 1200, kRawItems, true, true, nullptr, std::nullopt},
        {"RAW, background work", 1600, kRawItems, true, true, nullptr, false},
        {"RAW, background work", 760, kRawItems, true, true, nullptr, true},
        {"video", 1200, kVideoItems, true, false, nullptr, std::nullopt},
        {"video", 1600, kVideoItems, true, false, nullptr, false},
        {"video", 760, kVideoItems, true, false, nullptr, true},
        {"people", 1200, kPeopleItems, false, false, nullptr, false},
        {"people", 760, kPeopleItems, true, false, nullptr, false},
        {"a function's extra text", 1200, oneFile, true, false, "Pane 2 of 3", false},
        {"a function's extra text", 760, kVideoItems, true, false, "Pane 2 of 3", true},
    };
    auto* win = window_->window();
    const pf::Rect start = win->frame();
    // Keeps the height and changes only the width, then handles pending events so that the new
    // layout is in place before anything is measured.
    auto setWidth = [&](double width) {
        win->setContentSize(pf::Size(width, win->contentView()->bounds().height()));
        pf::Application::processEvents();
    };
    // These carry the window's state from row to row. The spinner is switched only when a row
    // differs from the one before, and a row without extra text clears what the last one left.
    bool spinning = false, extension = false;
    for (const auto& r : rows) {
        // Comes before the extra text and the items are set, so clearing cannot wipe what this row
        // puts there.
        if (r.functionStarted) window_->clearStatusBarInfo();
        if (r.extension || extension) window_->setValueToPluginExtStatusBarItem(r.extension ? r.extension : "");
        extension = r.extension != nullptr;
        if (r.spinner != spinning)
            window_->performAction(r.spinner ? "processStatusBarAnimationStart:" : "processStatusBarAnimationStop:", nullptr);
        spinning = r.spinner;
        setWidth(r.width);
        window_->setStatusBarItemsWithStrings(r.items);
        expectLaidOut(*window_, r);
        // A narrower window, then the row's width again: the same layout.
        setWidth(760);
        // The items are not set again, so resizing alone has to bring the layout back; anything
        // lost in the cut at 760 would show here.
        setWidth(r.width);
        expectLaidOut(*window_, r);
        // Wide enough again: every item whole.
        setWidth(2000);
        const auto frames = window_->statusBar().itemFrames();
        const auto widths = window_->statusBar().itemWholeWidths();
        // The full strings can come back only if the bar keeps them apart from the shortened text
        // it draws.
        EXPECT_EQ(window_->statusBar().drawnItemStrings(), r.items) << r.what;
        for (std::size_t i = 0; i < frames.size(); ++i) EXPECT_EQ(frames[i].width(), widths[i]) << r.items[i];
    }
    window_->performAction("processStatusBarAnimationStop:", nullptr);
    window_->setValueToPluginExtStatusBarItem("");
    win->setFrame_display(start, false);
    window_->setSkipUpdateStatusBar(false);
}

// The bar as a user sees it in both designs, at three widths; with LUMIO_SHOT_DIR set
// each is written there as statusbar-<design>-<width>.png.
class BrowseStatusBarLooks : public BrowseStatusBar, public ::testing::WithParamInterface<const char*> {};

TEST_P(BrowseStatusBarLooks, TheBarReadsAtEveryWidth) {
    const std::string design = GetParam();
    auto skin = std::make_shared<ZRSkin>();
    ASSERT_TRUE(skin->loadDesign(design).ok());
    window_->clearStatusBarInfo();
    window_->setSkipUpdateStatusBar(true);
    auto* win = window_->window();
    for (const double width : {1600.0, 1200.0, 760.0}) {
        win->setContentSize(pf::Size(width, win->contentView()->bounds().height()));
        window_->setStatusBarItemsWithStrings(kRawItems);
        // Several rounds of events let layout and repaint requests settle before the picture is
        // taken.
        for (int i = 0; i < 5; ++i) pf::Application::processEvents();
        QImage shot = pf::ui::contentWidgetOf(win)->grab().toImage();
        ASSERT_FALSE(shot.isNull());
        if (const char* out = std::getenv("LUMIO_SHOT_DIR"))
            shot.save(QString::fromStdString(std::string(out) + "/statusbar-" + design + "-" + std::to_string(int(width)) +
                                             ".png"));
        // At 760 the RAW items must be cut; at 1200 and 1600 the outcome is left to the fonts, and
        // expectLaidOut() still checks it against the measured widths.
        const LayoutRow row{"RAW", width, kRawItems, true, false, nullptr, width < 900 ? std::optional<bool>(true) : std::nullopt};
        expectLaidOut(*window_, row);
    }
}

INSTANTIATE_TEST_SUITE_P(BothSkins, BrowseStatusBarLooks, ::testing::Values("tsb", "tsb2"));

// One finished job and the banner it must give. A null messageID means that no banner may appear,
// and the icon and time are then not looked at.
struct BannerRow {
    const char* what;
    int status;
    bool failedItem;
    std::size_t items;
    const char* messageID;
    const char* icon;
    double seconds;
};

TEST_F(BrowseStatusBar, ExportBannersTellTheJobAndItsEndAndAClickShowsTheJobs) {
    defaults().setBool_forKey(true, "TevUDExportNotifyWithPopupMessage");
    const auto& banner = TevAsyncNotifyWindowController::sharedController();
    const std::string click = "\n" + text("IDGM_KL3_MSG_BATCH_TASK_BALLOON_CLICK");
    // Posts a job the way the export side would, as an object in the user info. The checks read
    // the banner straight after this call, so delivery has to happen within it.
    auto post = [&](const char* name, const std::shared_ptr<TevExportJobInfo>& job) {
        pf::NotificationCenter::defaultCenter().postNotificationName_object_userInfo(
            name, nullptr, {{kTevExportJobInfoKey, pf::Value(std::static_pointer_cast<pf::Object>(job))}});
    };
    // Added: the job's number, information icon, 2 s.
    auto added = std::make_shared<TevExportJobInfo>("added");
    added->setJobID(41);
    post(kTevExportAddedJobNotification, added);
    EXPECT_EQ(banner->message(), ZRFormatString(text("IDGM_KL3_MSG_ACCEPT_BATCH_TASK_BALLOON"), {41}) + click);
    EXPECT_EQ(banner->iconName(), "TEV_IDC_DLG_INFO_ICON");
    EXPECT_DOUBLE_EQ(banner->displaySeconds(), 2);
    EXPECT_NE(window_->statusBarExternalProcessViewController(), nullptr);

    const BannerRow rows[] = {
        {"clean", TevExportJobInfo::Finished, false, 3, "IDGM_KL3_MSG_END_BATCH_TASK_BALLOON", "TEV_IDC_DLG_INFO_ICON", 2},
        {"one failed item", TevExportJobInfo::Finished, true, 3, "IDGM_KL3_MSG_ERROR_BATCH_TASK_BALLOON",
         "TEV_IDC_DLG_WARNING_ICON", 4},
        {"cancelled", TevExportJobInfo::Cancelled, false, 3, nullptr, nullptr, 0},
    };
    // Raised before use, so the rows get 51, 52 and 53. With a different number in each message, a
    // banner left from an earlier job cannot pass for the next one.
    std::uint64_t id = 50;
    for (const auto& r : rows) {
        pf::Array items;
        // All the items name the same picture, as only their number enters the message.
        for (std::size_t i = 0; i < r.items; ++i) items.push_back(pf::Value(pf::Dictionary{{"source", pf::Value(path("a.jpg"))}}));
        auto job = std::make_shared<TevExportJobInfo>(r.what, nullptr, items);
        job->setJobID(++id);
        job->setStatus(r.status);
        // The status stays Finished, so the warning icon and longer time must come from the list
        // of failed items.
        if (r.failedItem) job->failedItems()->addObject(std::make_shared<TevExportFailedItem>(items.front(), "refused"));
        // The shared banner still holds the previous row's message, so for the cancelled job only
        // this count can show that nothing new was posted.
        const std::size_t before = window_->exportBannerTexts().size();
        post(kTevExportJobFinishedNotification, job);
        if (!r.messageID) {
            EXPECT_EQ(window_->exportBannerTexts().size(), before) << r.what;
            continue;
        }
        // The clean message takes the job number and the item count, 51 and 3 for the first row,
        // while the failure message takes the number alone.
        const std::string expected =
            r.failedItem ? ZRFormatString(text(r.messageID), {static_cast<unsigned long long>(id)})
                         : ZRFormatString(text(r.messageID), {static_cast<unsigned long long>(id), int(r.items)});
        EXPECT_EQ(banner->message(), expected + click) << r.what;
        EXPECT_EQ(banner->iconName(), r.icon) << r.what;
        EXPECT_DOUBLE_EQ(banner->displaySeconds(), r.seconds) << r.what;
        EXPECT_TRUE(banner->window() && banner->window()->isVisible()) << r.what;
    }
    // A click while browsing thumbnails closes the banner and selects the export jobs.
    auto* list = window_->sourceListController();
    ASSERT_NE(list, nullptr);
    banner->bannerClicked();
    EXPECT_FALSE(banner->window()->isVisible());
    EXPECT_EQ(list->selectedItemTag(), long(kTevSourceListTagExportJob));
    // Without the setting no banner shows, but the indicator is still there.
    defaults().setBool_forKey(false, "TevUDExportNotifyWithPopupMessage");
    const std::size_t before = window_->exportBannerTexts().size();
    // The same job gave a banner at the start of the test, so the setting is what makes the
    // difference.
    post(kTevExportAddedJobNotification, added);
    EXPECT_EQ(window_->exportBannerTexts().size(), before);
}

} // namespace
