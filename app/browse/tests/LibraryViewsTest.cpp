// The library's browse views in the real browse window, chosen in its source list,
// over a catalogue on disk: favourites, upload flags, the selection boxes and the
// guide page.
#include "app/browse/tests/LibraryPagesTestSupport.h"

#include "app/browse/ZRBrowsBrowseViewHost.h"
#include "app/browse/ZRSelectionBoxController.h"
#include "app/browse/ZRThumbToolViewFolderView.h"
#include "app/navigation/TevBrowseExtensionFavorite.h"
#include "app/navigation/TevBrowseExtensionGuide.h"
#include "app/navigation/TevBrowseExtensionSelection.h"
#include "app/navigation/TevBrowseExtensionUploadFlag.h"
#include "app/navigation/TevSourceList.h"
#include "platform/FileManager.h"
#include "platform/testing/ModalScript.h"
#include "platform/ui/Button.h"
#include "platform/ui/MenuItem.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "sdk/catalogue/ITevDB4FileDBMgr.h"
#include "sdk/catalogue/TevAccessLogDB.h"
#include "sdk/catalogue/ZRDBVirtualFolder.h"
#include "sdk/imaging/FileSave.h"
#include "sdk/imaging/ZRBitmap.h"
#include "sdk/thumbnails/TevControlAreaDispInfo.h"
#include "sdk/thumbnails/TevKV3DocumentView.h"
#include "sdk/thumbnails/TevKV3Thumbnail.h"
#include "sdk/thumbnails/TevKV3ThumbnailDataSourceDBFileRecord.h"
#include "sdk/thumbnails/TevKV3ThumbnailView.h"
#include "sdk/ui/ZRAlertDialogController.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

using browsetest::CatalogueFolderFixture;
using browsetest::spinUntil;
namespace fs = std::filesystem;

namespace {

class LibraryViews : public librarytest::LibraryPages {
protected:
    void SetUp() override {
        LibraryPages::SetUp();
        if (HasFatalFailure()) return;
        for (const char* n : {"fav.jpg", "flag.jpg", "boxed.jpg", "plain.jpg"}) addFile(n, {.uploadFlag = std::string(n) == "flag.jpg"});
    }
    ZRBrowsWindowController& open() { return LibraryPages::open(4); }
};

// Each flat view from its row: what it lists, what the control bar offers, the sort
// pop-up while it is shown and its RAW+JPEG answer.
TEST_F(LibraryViews, EachFlatViewListsItsFilesWithItsControls) {
    ASSERT_TRUE(ZRDBVirtualFolder::favorite()->addPath(path("fav.jpg")));
    auto& w = open();
    ASSERT_TRUE(w.selectionBoxController());
    ASSERT_EQ(w.selectionBoxController()->addFiles_from_to({path("boxed.jpg")}, nullptr, 1).size(), 1u);
    struct Case {
        long tab, row;
        const char* cls;
        std::vector<std::string> files;
        bool deleteButton, favoriteButton, turnOffFavorite, turnOffUpload, queryUpload;
        std::optional<bool> sortHidden; // none: the control bar's room decides
        std::optional<bool> rawJpeg;
    } cases[] = {
        {1, kTevSourceListTagFavorite, "TevBrowseExtensionFavorite", {"fav.jpg"}, false, false, true, false, true, true, false},
        {2, kTevSourceListTagFavorite, "TevBrowseExtensionFavorite", {"fav.jpg"}, false, false, true, false, false, true, false},
        {2, kTevSourceListTagUploadFlag, "TevBrowseExtensionUploadFlag", {"flag.jpg"}, true, true, false, true, false, true, std::nullopt},
        {1, kTevSourceListTagSelectionA, "TevBrowseExtensionSelection", {"boxed.jpg"}, true, true, false, false, true, std::nullopt, true},
        {2, kTevSourceListTagSelectionA, "TevBrowseExtensionSelection", {"boxed.jpg"}, true, true, false, false, false, std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.cls) + " in tab " + std::to_string(c.tab));
        w.setSourceListSelectedTab(c.tab);
        w.setBrowseExtension(nullptr);
        w.sortPopUpButton()->setHidden(false);
        list().setSelectedItemTag(c.row);
        ASSERT_EQ(currentClass(), c.cls);
        ASSERT_EQ(w.thumbsDataSourceArray().size(), 1u);
        ASSERT_TRUE(spinUntil([&] { return shown(c.files); })) << shownNames().size();
        auto source = std::dynamic_pointer_cast<TevKV3ThumbnailDataSourceDBFileRecord>(w.thumbsDataSourceArray().front());
        ASSERT_TRUE(source);
        auto info = w.thumbnailToolViewFolder()->dispInfo();
        ASSERT_TRUE(info);
        EXPECT_EQ(info->visibleDeleteButton(), c.deleteButton);
        EXPECT_EQ(info->visibleFavoriteButton(), c.favoriteButton);
        EXPECT_EQ(info->visibleTurnOffFavoriteButton(), c.turnOffFavorite);
        EXPECT_EQ(info->visibleTurnOffSNSUploadFlagButton(), c.turnOffUpload);
        EXPECT_EQ(info->visibleQuerySNSUploadFlagButton(), c.queryUpload);
        EXPECT_TRUE(info->visibleThumbnailSizeSlider() && info->visibleMarkButtons() && info->visibleRotateButtons());
        if (c.sortHidden) {
            EXPECT_EQ(w.sortPopUpButton()->isHidden(), *c.sortHidden);
        }
        EXPECT_EQ(w.currentBrowseExtension()->browseExtensionSupportRawJpegGroup(), c.rawJpeg);
        EXPECT_EQ(source->sortType(), 0);
    }
    // Leaving shows the sort pop-up again.
    w.setSourceListSelectedTab(1);
    list().setSelectedItemTag(kTevSourceListTagFavorite);
    ASSERT_TRUE(w.sortPopUpButton()->isHidden());
    w.setBrowseExtension(nullptr);
    EXPECT_FALSE(w.sortPopUpButton()->isHidden());
}

// Hiding and showing a view twice gives back the selection of the visit before; the
// visits are counted in the usage log.
TEST_F(LibraryViews, AVisitAgainRestoresTheSelection) {
    for (const char* n : {"fav.jpg", "plain.jpg", "boxed.jpg"}) ASSERT_TRUE(ZRDBVirtualFolder::favorite()->addPath(path(n)));
    auto& w = open();
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        list().setSelectedItemTag(kTevSourceListTagFavorite);
        ASSERT_TRUE(spinUntil([&] { return shown({"boxed.jpg", "fav.jpg", "plain.jpg"}) && (round == 0 || !view().selectedThumbnailsSetIgnoreFilter(true).empty()); }));
        auto wanted = view().thumbnailWithPath_ignoreFilter(path(round == 0 ? "plain.jpg" : "boxed.jpg"), true);
        ASSERT_TRUE(wanted);
        if (round == 1) {
            // The first visit's choice came back.
            auto selected = view().selectedThumbnailsSetIgnoreFilter(true);
            ASSERT_EQ(selected.size(), 1u);
            EXPECT_EQ(selected.front()->fullPath(), path("plain.jpg"));
        }
        view().selectThumbnail_expandSelection_postNotification(wanted, false, true);
        w.doChangeToThumbBrowsMode(folder_);
        ASSERT_TRUE(spinUntil([&] { return loaded(4); }));
    }
    list().setSelectedItemTag(kTevSourceListTagFavorite);
    ASSERT_TRUE(spinUntil([&] { return loaded(3) && view().selectedThumbnailsSetIgnoreFilter(true).size() == 1; }));
    EXPECT_EQ(view().selectedThumbnailsSetIgnoreFilter(true).front()->fullPath(), path("boxed.jpg"));
    EXPECT_NE(usageHistory().find("<integer>12</integer>"), std::string::npos) << usageHistory();
}

// No favourites: the row is recorded, the thumbnails shown before stay for 0.05 s,
// then the guide page of the favourites replaces them.
TEST_F(LibraryViews, NoFavouritesGiveTheGuideAfterAMoment) {
    auto& w = open();
    list().setSelectedItemTag(kTevSourceListTagFavorite);
    EXPECT_EQ(currentClass(), "TevBrowseExtensionFavorite");
    EXPECT_EQ(list().lastVisibleTag(), kTevSourceListTagFavorite);
    EXPECT_EQ(view().numberOfThumbnails(), 4u);
    ASSERT_TRUE(spinUntil([&] { return currentClass() == "TevBrowseExtensionGuide"; }, 2));
    auto guide = std::dynamic_pointer_cast<TevBrowseExtensionGuide>(w.currentBrowseExtension());
    ASSERT_TRUE(guide);
    EXPECT_EQ(guide->imageName(), "guide-favorite.png");
    ASSERT_TRUE(guide->imageView()->image());
    EXPECT_TRUE(guide->importButton()->isHidden());
    EXPECT_TRUE(guide->lookNowButton()->isHidden());
    EXPECT_EQ(guide->view()->superview(), w.documentView().get());
    EXPECT_TRUE(w.thumbsDataSourceArray().empty());

    // A row chosen within the moment keeps its page: the late guide does not come.
    list().setSelectedItemTag(kTevSourceListTagSelectionA);
    w.doChangeToThumbBrowsMode(folder_);
    list().setSelectedItemTag(kTevSourceListTagFavorite);
    w.doChangeToThumbBrowsMode(folder_);
    ASSERT_TRUE(spinUntil([&] { return loaded(4); }));
    pf::RunLoop::mainRunLoop().runForTimeInterval(0.2);
    EXPECT_EQ(w.currentBrowseExtension(), nullptr);
}

// A page reaches its window through the window's host, which goes with the window: a
// page that outlives its window does nothing instead of reaching the closed window, and
// the next window's pages reach the next window.
TEST_F(LibraryViews, APageThatOutlivesItsWindowFindsNoHost) {
    open();
    list().setSelectedItemTag(kTevSourceListTagFavorite);
    auto page = std::dynamic_pointer_cast<TevLibraryBrowseView>(window_->currentBrowseExtension());
    ASSERT_TRUE(page);
    EXPECT_EQ(page->host(), host());
    std::weak_ptr<ZRBrowsWindowController> closed = window_;
    TevLibraryBrowseView::unregisterMakers();
    window_->close();
    window_.reset();
    ASSERT_TRUE(closed.expired()) << "nothing holds the window after it closed";
    EXPECT_EQ(page->host(), nullptr);
    EXPECT_TRUE(page->show());
    EXPECT_TRUE(page->hide());
    pf::RunLoop::mainRunLoop().runForTimeInterval(0.2);

    open();
    list().setSelectedItemTag(kTevSourceListTagFavorite);
    auto next = std::dynamic_pointer_cast<TevLibraryBrowseView>(window_->currentBrowseExtension());
    ASSERT_TRUE(next);
    EXPECT_NE(next, page);
    EXPECT_EQ(next->host(), host());
}

// The upload-flag view: refused in the folder tab; in the library tab it shows the
// flagged files with their marks and gives the first view its old setting back.
TEST_F(LibraryViews, TheUploadFlagViewBelongsToTheLibraryTab) {
    auto& w = open();
    auto view = std::make_shared<TevBrowseExtensionUploadFlag>(host());
    EXPECT_FALSE(view->show());
    EXPECT_EQ(w.thumbsDataSourceArray().size(), 1u);
    EXPECT_EQ(shownNames().size(), 4u);

    w.setSourceListSelectedTab(2);
    this->view().setSnsUploadFlagVisibility(0);
    list().setSelectedItemTag(kTevSourceListTagUploadFlag);
    ASSERT_EQ(currentClass(), "TevBrowseExtensionUploadFlag");
    ASSERT_TRUE(spinUntil([&] { return loaded(1); }));
    EXPECT_EQ(shownNames(), std::vector<std::string>{"flag.jpg"});
    EXPECT_EQ(this->view().snsUploadFlagVisibility(), 1);
    w.setBrowseExtension(nullptr);
    EXPECT_EQ(this->view().snsUploadFlagVisibility(), 0);

    // Nothing flagged: the upload guide.
    auto files = make<ITevDB4FileDBMgr>(IID_ITevDB4FileDBMgr);
    TevDB4Ref<ITevDB4FileDBRecord> rec;
    ASSERT_EQ(files->GetFileRecordByPath(path("flag.jpg"), rec.put(), nullptr), kTevDB4_OK);
    std::uint64_t id = 0;
    rec->GetFileID(&id);
    rec->SetUploadFlag(false);
    ASSERT_EQ(files->UpdateFileRecord(id, rec.get()), kTevDB4_OK);
    ASSERT_EQ(files->Commit(kTevDB4CommitAll), kTevDB4_OK);
    list().setSelectedItemTag(kTevSourceListTagAlbums);
    list().setSelectedItemTag(kTevSourceListTagUploadFlag);
    ASSERT_TRUE(spinUntil([&] { return currentClass() == "TevBrowseExtensionGuide"; }, 2));
    EXPECT_EQ(std::dynamic_pointer_cast<TevBrowseExtensionGuide>(w.currentBrowseExtension())->imageName(), "guide-upload.png");
}

// An empty selection box shows an empty view, not the guide; a file taken out of the
// shown box leaves it.
TEST_F(LibraryViews, AnEmptySelectionBoxShowsAnEmptyView) {
    auto& w = open();
    ASSERT_TRUE(w.selectionBoxController());
    ASSERT_EQ(w.selectionBoxController()->addFiles_from_to({path("boxed.jpg"), path("plain.jpg")}, nullptr, 2).size(), 2u);
    list().setSelectedItemTag(kTevSourceListTagSelectionB);
    ASSERT_EQ(currentClass(), "TevBrowseExtensionSelection");
    ASSERT_TRUE(spinUntil([&] { return loaded(2); }));
    EXPECT_EQ(view().onlyDisplaySelection(), 2);
    auto plain = view().thumbnailWithPath_ignoreFilter(path("plain.jpg"), true);
    ASSERT_TRUE(plain);
    view().selectThumbnail_expandSelection_postNotification(plain, false, true);
    EXPECT_FALSE(w.toggleSelectionBox(2, &view()));
    EXPECT_FALSE(ZRDBVirtualFolder::selectionB()->containsPath(path("plain.jpg")));
    ASSERT_TRUE(spinUntil([&] { return shownNames() == std::vector<std::string>{"boxed.jpg"}; }, 2)) << shownNames().size();
    w.setBrowseExtension(nullptr);
    EXPECT_EQ(view().onlyDisplaySelection(), 0);

    auto empty = std::make_shared<TevBrowseExtensionSelection>(host());
    empty->setBoxType(1);
    w.setBrowseExtension(empty);
    EXPECT_TRUE(w.showBrowseExtension());
    ASSERT_TRUE(spinUntil([&] { return loaded(0); }));
    ASSERT_EQ(w.thumbsDataSourceArray().size(), 1u);
    pf::RunLoop::mainRunLoop().runForTimeInterval(0.2);
    EXPECT_EQ(currentClass(), "TevBrowseExtensionSelection");
}

// The guide page by row: picture, text and buttons; look now marks the guide seen and
// shows the row's own page.
TEST_F(LibraryViews, TheGuideSuitsTheRow) {
    auto& w = open();
    w.setSourceListSelectedTab(2);
    struct Case {
        long row;
        bool guideSeen;
        const char* picture;
        const char* text;
        bool importShown, lookNowShown;
        const char* importTitle;
    } cases[] = {
        {kTevSourceListTagPhotos, false, "guide-album.png", "IDGM_KL3_GUIDE_APP", true, true, "IDGZ_KL3_IMPORT"},
        {kTevSourceListTagFavorite, true, "guide-favorite.png", "IDGM_KL3_GUIDE_FAVORITE", false, false, "IDGZ_KL3_IMPORT"},
        {kTevSourceListTagUploadFlag, true, "guide-upload.png", "IDGM_KL3_GUIDE_UPDALOD_TASK", false, false, "IDGZ_KL3_IMPORT"},
        {kTevSourceListTagPeople, true, "guide-people.png", "IDGM_KL3_GUIDE_PEOPLE_3", true, false, "IDGZ_KL3_GUIDE_START_PEOPLE"},
        {kTevSourceListTagPeople, false, "guide-album.png", "IDGM_KL3_GUIDE_APP", true, true, "IDGZ_KL3_IMPORT"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.row) + (c.guideSeen ? " seen" : " not seen"));
        defaults().setBool_forKey(c.guideSeen, TevSourceList::kGuideDisplayedKey);
        defaults().setBool_forKey(false, TevSourceList::kPeopleGuideDisplayedKey);
        list().setSelectedItemTag(c.row);
        auto guide = std::make_shared<TevBrowseExtensionGuide>(host());
        w.setBrowseExtension(guide);
        ASSERT_TRUE(w.showBrowseExtension());
        EXPECT_EQ(guide->imageName(), c.picture);
        EXPECT_TRUE(guide->imageView()->image());
        EXPECT_EQ(guide->textView()->stringValue(), ZRAlertDialogController::localized(c.text));
        EXPECT_EQ(!guide->importButton()->isHidden(), c.importShown);
        EXPECT_EQ(!guide->lookNowButton()->isHidden(), c.lookNowShown);
        EXPECT_EQ(guide->importButton()->title(), ZRAlertDialogController::localized(c.importTitle));
        if (!c.lookNowShown && c.importShown) {
            // The one button is in the middle of its row.
            auto f = guide->importButton()->frame();
            EXPECT_NEAR(f.midX(), guide->importButton()->superview()->bounds().midX(), 1);
        }
        // What the page allows while it is shown.
        EXPECT_EQ(guide->isAllowOpenPlugin(2237), std::optional<bool>(true));
        EXPECT_EQ(guide->isAllowOpenPlugin(2100), std::optional<bool>(false));
        EXPECT_EQ(guide->browseExtensionSupportProperty(), std::optional<bool>(false));
        EXPECT_EQ(guide->browseExtensionCanChangeThumbSize(), std::optional<bool>(false));
        // The viewer has no picture to open on the page.
        pf::MenuItem viewer("x", "doPluginToolButton:");
        viewer.setTag(211);
        EXPECT_FALSE(w.validateMenuItem(viewer).value_or(true));
    }

    // People before any guide was seen: look now marks only the general guide; the
    // people guide's button (the import button) marks the people guide.
    defaults().setBool_forKey(false, TevSourceList::kGuideDisplayedKey);
    list().setSelectedItemTag(kTevSourceListTagPeople);
    auto guide = std::make_shared<TevBrowseExtensionGuide>(host());
    w.setBrowseExtension(guide);
    w.showBrowseExtension();
    guide->lookNowButton()->performClick();
    EXPECT_TRUE(defaults().boolForKey(TevSourceList::kGuideDisplayedKey));
    EXPECT_FALSE(defaults().boolForKey(TevSourceList::kPeopleGuideDisplayedKey));
    auto next = std::dynamic_pointer_cast<TevBrowseExtensionGuide>(w.currentBrowseExtension());
    ASSERT_TRUE(next);
    EXPECT_EQ(next->imageName(), "guide-people.png");
    next->importButton()->performClick();
    EXPECT_TRUE(defaults().boolForKey(TevSourceList::kPeopleGuideDisplayedKey));

    // Leaving the page gives the window its control bar and navigation controls back.
    w.doChangeToThumbBrowsMode(folder_);
    ASSERT_TRUE(spinUntil([&] { return loaded(4); }));
    EXPECT_EQ(w.thumbnailToolViewFolder()->superview() != nullptr, true);
}

// The import button asks camera or folder; the camera answer without a camera says so
// and asks again.
TEST_F(LibraryViews, TheGuideImportAsksAgainWithoutACamera) {
    auto& w = open();
    w.setSourceListSelectedTab(2);
    list().setSelectedItemTag(kTevSourceListTagPhotos);
    auto guide = std::make_shared<TevBrowseExtensionGuide>(host());
    w.setBrowseExtension(guide);
    w.showBrowseExtension();
    pf::testing::ModalScript script;
    const std::string question = ZRAlertDialogController::localized("IDGM_KL3_TRANSFER_CAMERA") + "\n" + ZRAlertDialogController::localized("IDGM_KL3_TRANSFER_FOLDER");
    script.answer("alert:" + question, 1000);                                   // camera
    script.answer("alert:" + ZRAlertDialogController::localized("IDGM_KL3_NOT_FOUND_DEVICE"), 1000); // OK
    script.answer("alert:" + question, 1002);                                   // the left button: nothing
    guide->importButton()->performClick();
    EXPECT_EQ(script.remaining(), 0u);
    for (const auto& p : script.problems()) ADD_FAILURE() << p;
    EXPECT_TRUE(list().enableAutoSelectDevice());
}

} // namespace
