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

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

using browsetest::CatalogueFolderFixture;
using browsetest::spinUntil;
namespace fs = std::filesystem;

namespace {

std::string text(const char* id) { return ZRLocalize::getLocalizeObject()->getLocalizedString(id); }

class BrowseStatusBar : public CatalogueFolderFixture {
protected:
    void SetUp() override {
        CatalogueFolderFixture::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(browsetest::writeTestJPEG(path("a.jpg"), 64, 48));
        ASSERT_TRUE(browsetest::writeTestJPEG(path("b.jpg"), 96, 32));
        ASSERT_TRUE(browsetest::writeTestJPEG(path("c.jpg"), 80, 60));
        defaults().setObject_forKey(pf::Value(folder_), "zrBWOpenDirPathKey");
        window_ = makeWindow();
        window_->showWindow(nullptr);
        window_->startBrowseFunction();
        ASSERT_TRUE(spinUntil([&] { return !view().isLoading() && view().numberOfThumbnails() == 3; }));
    }
    void TearDown() override {
        TevAsyncNotifyWindowController::sharedController()->closeBanner();
        if (window_ && window_->window()) window_->window()->close();
        window_.reset();
        CatalogueFolderFixture::TearDown();
    }
    TevKV3ThumbnailView& view() { return *window_->firstThumbnailView(); }
    void select(const std::vector<std::string>& names) {
        view().unselectAll();
        for (const auto& t : view().thumbnailsIgnoreFilter(true))
            if (std::find(names.begin(), names.end(), t->fileName()) != names.end())
                view().selectThumbnail_expandSelection_postNotification(t, true, false);
        window_->window()->makeFirstResponder(&view());
    }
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
    window_->setStatusBarItemsWithStrings(std::vector<std::string>{"marker"});
    clock::time_point last;
    for (int i = 0; i < 10; ++i) {
        window_->updateStatusBar();
        last = clock::now();
        pf::RunLoop::currentRunLoop().runForTimeInterval(0.01);
        ASSERT_EQ(bar.shownText(), "marker") << "refreshed during the burst, request " << i;
    }
    ASSERT_TRUE(spinUntil([&] { return bar.shownText() != "marker"; }, 2));
    const double after = std::chrono::duration<double>(clock::now() - last).count();
    EXPECT_GE(after, 0.19);
    EXPECT_LT(after, 0.5);
    EXPECT_FALSE(bar.isUpdatePending());
    // No second refresh follows.
    window_->setStatusBarItemsWithStrings(std::vector<std::string>{"marker"});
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
    const Row rows[] = {
        {{}, {ZRLocalizedCount("IDGZ_ZR5_FILE_COUT_X", 3), total}},
        {{"a.jpg", "c.jpg"}, {text("IDGZ_KV2_SELECT_FILE_COUNT") + " : 2", two}},
    };
    for (const auto& r : rows) {
        select(r.selected);
        EXPECT_EQ(window_->statusBarStrings(), std::optional<std::vector<std::string>>(r.expected))
            << testing::PrintToString(r.selected);
    }
    // One file: its name first, its pixels, its size last.
    select({"b.jpg"});
    auto one = window_->statusBarStrings();
    ASSERT_TRUE(one);
    ASSERT_GE(one->size(), 3u) << testing::PrintToString(*one);
    EXPECT_EQ(one->front(), "b.jpg");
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
    EXPECT_EQ(gone, (std::vector<std::string>{"gone.jpg", "", "", ""}));
    EXPECT_TRUE(window_->statusBarItemsWithFileInfoOfFile("").empty());
    // In image view the bar shows the file's own items (the browse function answers them).
    window_->setBrowseFunctionClass(ZRBrowseFunctionPluginClass());
    window_->startBrowseFunction();
    ASSERT_TRUE(spinUntil([&] { return !view().isLoading() && view().numberOfThumbnails() == 3; }));
    select({"a.jpg"});
    window_->doPluginToolButton_tag(nullptr, 211);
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
    const pf::Date may1 = pf::Date::fromUnix(1746100800), may9 = pf::Date::fromUnix(1746792000);
    for (auto id : {trip, empty}) {
        ITevDB4AlbumDBRecord* rec = nullptr;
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
    ASSERT_EQ(files->Commit(kTevDB4CommitAll), kTevDB4_OK);
    ASSERT_EQ(albums->Commit(kTevDB4CommitAll), kTevDB4_OK);
    CTevGeneralList<ITevDB4AlbumDBRecord> list;
    ASSERT_EQ(albums->GetAlbumList(&list), kTevDB4_OK);
    std::vector<ITevDB4AlbumDBRecord*> records;
    for (auto* i = list.First(); i; i = i->next) records.push_back(i->record);
    auto ds = std::make_shared<TevKV3ThumbnailDataSourceAlbumDBRecord>();
    ds->setAlbumDBRecordArray(records);
    list.ReleaseAll();
    window_->pushThumbnailDataSource(ds);
    ASSERT_TRUE(spinUntil([&] { return !view().isLoading() && view().numberOfThumbnails() == 2; }));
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
            if (t->albumDBRecord(&rec) && rec) {
                if (rec->GetAlbumID(&id) == kTevDB4_OK && id == r.album) thumb = t;
                rec->Release();
            }
        }
        ASSERT_TRUE(thumb) << r.album;
        view().unselectAll();
        view().selectThumbnail_expandSelection_postNotification(thumb, false, true);
        EXPECT_EQ(window_->statusBarStrings(), std::optional<std::vector<std::string>>(r.expected)) << r.expected.front();
    }
}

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
    std::uint64_t id = 50;
    for (const auto& r : rows) {
        pf::Array items;
        for (std::size_t i = 0; i < r.items; ++i) items.push_back(pf::Value(pf::Dictionary{{"source", pf::Value(path("a.jpg"))}}));
        auto job = std::make_shared<TevExportJobInfo>(r.what, nullptr, items);
        job->setJobID(++id);
        job->setStatus(r.status);
        if (r.failedItem) job->failedItems()->addObject(std::make_shared<TevExportFailedItem>(items.front(), "refused"));
        const std::size_t before = window_->exportBannerTexts().size();
        post(kTevExportJobFinishedNotification, job);
        if (!r.messageID) {
            EXPECT_EQ(window_->exportBannerTexts().size(), before) << r.what;
            continue;
        }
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
    post(kTevExportAddedJobNotification, added);
    EXPECT_EQ(window_->exportBannerTexts().size(), before);
}

} // namespace
