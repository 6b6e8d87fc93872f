// The browse window hosting catalogue pages chosen in the real source list: a page
// that answers every question the window asks, and one that answers none.
#include "app/browse/tests/BrowseTestPictures.h"
#include "app/browse/ZRBrowsFunctionHost.h"
#include "app/browse/tests/BrowseTestSupport.h"

#include "app/navigation/TevBrowseExtension.h"
#include "app/navigation/TevSourceList.h"
#include "app/navigation/TevSourceListArea.h"
#include "platform/Bundle.h"
#include "platform/testing/ModalScript.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Button.h"
#include "platform/ui/MenuItem.h"
#include "platform/ui/Slider.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "sdk/browsefunction/ZRBrowseFunctionPlugin.h"
#include "sdk/plugin/ZRToolbarPlaceholderView.h"
#include "sdk/thumbnails/TevKV3Thumbnail.h"
#include "sdk/thumbnails/TevKV3ThumbnailDataSourceDirectory.h"
#include "sdk/thumbnails/TevThumbInstanceMgr.h"
#include "sdk/ui/TevNavigationBarView.h"
#include "sdk/ui/ZRAlertDialogController.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>

using browsetest::spinUntil;
namespace fs = std::filesystem;

namespace {

// What the pages were told, in order.
std::vector<std::string> gHeard;

// Looks for an exact entry anywhere in the list, whatever its position. Entries pile up until
// gHeard is cleared, so a test clears it just before the step it wants to observe.
bool heard(const std::string& what) { return std::find(gHeard.begin(), gHeard.end(), what) != gHeard.end(); }

// A page that answers nothing: it shows its folder and keeps quiet otherwise.
class SilentPage : public TevBrowseExtension {
public:
    // An empty folder makes show() record the call and load nothing.
    SilentPage(std::string cls, std::string folder) : cls_(std::move(cls)), folder_(std::move(folder)) {}
    std::string className() const override { return cls_; }
    bool show() override {
        gHeard.push_back(cls_ + " show");
        if (browse() && !folder_.empty()) {
            // The old sources are popped first, so the page's folder becomes the bottom level and
            // a later push counts as a deeper one.
            browse()->popAllThumbnailDataSource();
            browse()->showThumbnailView();
            browse()->pushThumbnailDataSource(std::make_shared<TevKV3ThumbnailDataSourceDirectory>(folder_));
        }
        return true;
    }
    bool hide() override {
        gHeard.push_back(cls_ + " hide");
        return true;
    }

private:
    std::string cls_, folder_;
};

// A page that answers every question with `answer`, has thumbnails up to 1280 points,
// its own tool view and navigation bar, and tells what it was sent.
class AnsweringPage : public SilentPage {
public:
    AnsweringPage(std::string cls, std::string folder, bool answer)
        : SilentPage(std::move(cls), std::move(folder)), answer_(answer) {
        tool_ = std::make_shared<ZRToolbarPlaceholderView>(pf::Rect(0, 0, 400, 40));
        // The tool view has a single button, tag 297, which is also the one command this page
        // validates itself. That lets a test see the page's decision on the button.
        tool_->setAllToolbarItemInfo({pf::Value(ZRToolbarPlaceholderView::itemRecord(297, "IDGZ_KV2_REFRESH"))});
    }
    // Asked before a refresh; when it answers false, refresh() must not be called.
    std::optional<bool> browseExtensionWillRefresh() override { return answer_; }
    void refresh(pf::Object*) override { gHeard.push_back("refresh"); }
    std::optional<bool> isAllowOpenEdit() override { return answer_; }
    std::optional<bool> isAllowOpenPlugin(long) override { return answer_; }
    std::optional<bool> browseExtensionCanChangeThumbSize() override { return answer_; }
    std::optional<bool> browseExtensionSupportProperty() override { return answer_; }
    std::optional<bool> browseExtensionSelectionBox() override { return answer_; }
    std::optional<bool> browseExtensionSupportRotateThumbnail() override { return answer_; }
    std::optional<bool> browseExtensionSupportLibraryGroup() override { return answer_; }
    std::optional<bool> browseExtensionSupportRawJpegGroup() override { return answer_; }
    std::optional<std::int64_t> maxThumbnailSize() override { return 1280; }
    // Claims the deletion and only records it, so a test can tell from the remaining files that
    // the window did not delete them itself.
    std::optional<bool> doFileDelete(pf::Object*) override {
        gHeard.push_back("delete");
        return true;
    }
    // Only the refresh command (297) is the page's to decide: it disables it.
    std::optional<bool> browseExtensionValidateMenuItem_enabled(pf::MenuItem& item, bool& enabled) override {
        // Returning false means the page has no opinion and the window decides. Returning true
        // makes the value in enabled count.
        if (item.tag() != 297) return false;
        enabled = false;
        return true;
    }
    std::optional<std::shared_ptr<pf::View>> browseExtensionToolbarView() override { return tool_; }
    std::optional<std::shared_ptr<TevNavigationBarView>> createDeepThumbnailDataSourceNavigationBarViewWithDataSource(
        TevKV3ThumbnailDataSource&) override {
        // A new bar is made at each request and the latest is kept in bar_, which stays null until
        // the window asks for one.
        bar_ = std::make_shared<TevNavigationBarView>(pf::Rect(0, 0, 300, 28));
        return bar_;
    }
    void thumbnailViewReloaded(TevKV3ThumbnailView&) override { gHeard.push_back("reloaded"); }
    void thumbnailViewDidPrepareDataSource(TevKV3ThumbnailView&) override { gHeard.push_back("prepared"); }
    void browseWindowControllerAddedThumbnailView() override { gHeard.push_back("added"); }
    std::optional<bool> browseExtensionWillChangeManagementType(std::int64_t type) override {
        // The type asked for is recorded before answering, so a refused change is still visible in
        // gHeard.
        gHeard.push_back("management " + std::to_string(type));
        return answer_;
    }
    void browseExtensionThumbnailViewOptionChanged(TevKV3ThumbnailView&) override { gHeard.push_back("options"); }
    void thumbnailView_thumbSizeChangedWithOldSize(TevKV3ThumbnailView&, const pf::Size&) override {
        gHeard.push_back("size");
    }

    // Public so that tests can compare these very objects with what the window displays.
    std::shared_ptr<ZRToolbarPlaceholderView> tool_;
    std::shared_ptr<TevNavigationBarView> bar_;

private:
    bool answer_;
};

// Sets up a window over a folder of two pictures. A test registers a page for a row with
// answering() or silent() and only then picks the row with chooseRow(), which checks that the
// window took that page. What the pages hear goes into the global gHeard, which is therefore
// cleared for each test.
class BrowsePageHosting : public browsetest::BrowseFixture {
protected:
    void SetUp() override {
        BrowseFixture::SetUp();
        gHeard.clear();
        folder_ = fs::canonical(tempDir()).string() + "/pictures";
        fs::create_directories(folder_);
        for (const char* n : {"a.jpg", "b.jpg"}) ASSERT_TRUE(browsetest::writeTestJPEG(folder_ + "/" + n)) << n;
        // The preferences are written before the window is made, so it starts out with them.
        // RAW+JPEG grouping is switched on here so that a page refusing it makes a visible
        // difference later.
        defaults().setObject_forKey(pf::Value(folder_), "zrBWOpenDirPathKey");
        defaults().setBool_forKey(true, "TevUDCreateRawJpegGroupThumb");
        defaults().setInteger_forKey(1, "TevUDMode");
        window_ = makeWindow();
        window_->setBrowseFunctionClass(ZRBrowseFunctionPluginClass());
        // The backup function of the build: function commands need an installed plug-in.
        auto backup = pf::Bundle::bundleWithPath(std::string(LUMIO_BUILD_BUNDLE_DIR) + "/PlugIns/TevBackup.plugin");
        ASSERT_NE(backup, nullptr);
        // Only type 37 gets a bundle; every other type is reported as not installed.
        window_->setPluginBundleProvider([backup](std::int32_t type) { return type == 37 ? backup : nullptr; });
        window_->showWindow(nullptr);
        window_->startBrowseFunction();
        // Type 3 is the starting point that later checks compare with when a function is refused.
        ASSERT_EQ(window_->currentPluginInfo().pluginType, 3);
    }
    // The makers are registered through static functions and would otherwise reach later tests.
    // Those from answering() also hold a reference to their page, which unregistering lets go.
    void TearDown() override {
        for (const char* cls : {"TevBrowseExtensionFavorite", "TevBrowseExtensionLastImport"})
            TevSourceList::unregisterBrowseExtensionMaker(cls);
        if (window_) window_->close();
        window_.reset();
        BrowseFixture::TearDown();
    }
    // The page of a row: the favourites row (3) or the last-import row (1).
    void usePage(long row, std::function<TevBrowseExtensionRef()> maker) {
        // Any row other than 3 is taken as the last-import row. The choice has to agree with
        // className(), which chooseRow() uses to recognise the page.
        TevSourceList::registerBrowseExtensionMaker(row == 3 ? "TevBrowseExtensionFavorite" : "TevBrowseExtensionLastImport",
                                                    std::move(maker));
    }
    std::shared_ptr<AnsweringPage> answering(long row, bool answer) {
        auto page = std::make_shared<AnsweringPage>(className(row), folder_, answer);
        // The maker returns the same page each time, so the object handed back to the test is the
        // one the window hosts. silent() builds a new page at each call, as its tests do not need
        // to look inside it.
        usePage(row, [page] { return page; });
        return page;
    }
    void silent(long row) {
        // Copied into locals so that the maker owns its strings and does not depend on the fixture
        // object.
        std::string cls = className(row), folder = folder_;
        usePage(row, [cls, folder] { return std::make_shared<SilentPage>(cls, folder); });
    }
    static std::string className(long row) { return row == 3 ? "TevBrowseExtensionFavorite" : "TevBrowseExtensionLastImport"; }
    // Chooses the row in the source list as the user would.
    void chooseRow(long row) {
        auto* list = window_->sourceListController();
        ASSERT_NE(list, nullptr);
        list->setSelectedItemTag(row);
        // Checks that a page came at all before its class name is read through the pointer.
        ASSERT_TRUE(window_->currentBrowseExtension()) << row;
        ASSERT_EQ(window_->currentBrowseExtension()->className(), className(row));
    }
    bool loaded(std::size_t n) {
        return spinUntil([&] {
            // The view is fetched anew at each poll, since it may not exist yet or may be replaced
            // while waiting. The thumbnail thread must have stopped too, as the count can be right
            // before the pictures are done.
            auto v = window_->firstThumbnailView();
            return v && v->numberOfThumbnails() == n && !v->isThumbThreadRunning();
        }, 30);
    }
    bool validate(long tag, int* state = nullptr) {
        pf::MenuItem item("", "doPluginToolButton:");
        item.setTag(tag);
        // No answer counts as enabled here, so EXPECT_FALSE on the result needs an explicit
        // refusal. The item's state is passed out for commands that carry a check mark.
        const bool enabled = window_->validateMenuItem(item).value_or(true);
        if (state) *state = int(item.state());
        return enabled;
    }
    void selectAll() {
        auto v = window_->firstThumbnailView();
        std::vector<std::size_t> all;
        for (std::size_t i = 0; i < v->numberOfThumbnails(); ++i) all.push_back(i);
        // Replaces any earlier selection and posts the notification, so the window learns of it as
        // it would from the user.
        v->selectThumbnailsAtIndexes_expandSelection_postNotification(all, false, true);
    }
    // A property view may exist without being on screen; it counts as shown only while it belongs
    // to a window.
    bool propertyShown() { return window_->getPropertyView() && window_->getPropertyView()->window(); }
    bool boxesShown() {
        // The pane is asked for only when the controller already exists, so the check never
        // requests a pane before there are boxes.
        auto* pane = window_->existingSelectionBoxController() ? window_->getSelectionBoxPaneView() : nullptr;
        return pane && pane->superview() == window_->getSplitView().get();
    }

    std::string folder_;
    std::shared_ptr<ZRBrowsWindowController> window_;
};

} // namespace

// Keeps two things apart: whether a pane is on screen, which follows the page, and whether the
// user wants it, which the page must not change. The refusing page sits on row 3 and the silent
// one on row 1, so moving between the rows hides and restores the panes.
TEST_F(BrowsePageHosting, PanesFollowThePageAndComeBackWithTheNextPageThatHasThem) {
    if (!window_->isPropertyVisible()) window_->doPropertyShowHide(nullptr);
    // This is a toggle, so the boxes must be off beforehand; the assertion on boxesShown() below
    // catches the opposite.
    window_->doSelectionBoxShowHide(nullptr);
    ASSERT_TRUE(propertyShown());
    ASSERT_TRUE(boxesShown());
    answering(3, false);
    silent(1);
    struct Case {
        long row;
        bool shown;
    } cases[] = {{3, false}, {1, true}, {3, false}};
    for (const auto& c : cases) {
        chooseRow(c.row);
        EXPECT_EQ(propertyShown(), c.shown) << c.row;
        EXPECT_EQ(boxesShown(), c.shown) << c.row;
        // The user's choices stay as they were.
        EXPECT_TRUE(window_->isPropertyVisible()) << c.row;
        EXPECT_TRUE(defaults().boolForKey("zrUDBrowsSelectionBoxBrowseStateKey")) << c.row;
    }
    // The user closes the boxes; while the page without them is shown, asking for them changes nothing.
    chooseRow(1);
    // Row 1 allows the boxes, so the toggle takes effect and the stored choice becomes false.
    window_->doSelectionBoxShowHide(nullptr);
    ASSERT_FALSE(defaults().boolForKey("zrUDBrowsSelectionBoxBrowseStateKey"));
    chooseRow(3);
    // The same toggle on the refusing page must do nothing. Had it acted, the stored choice would
    // have become true and the boxes would appear at the next page that allows them.
    window_->doSelectionBoxShowHide(nullptr);
    EXPECT_FALSE(boxesShown());
    EXPECT_FALSE(defaults().boolForKey("zrUDBrowsSelectionBoxBrowseStateKey"));
}

// Compares a page that refuses, one that agrees and one that says nothing. For most tags silence
// counts as agreement. Refresh differs: the answering page disables it whichever answer it was
// given, so only the silent page leaves it on.
TEST_F(BrowsePageHosting, CommandsAreEnabledByThePagesAnswers) {
    // Tag 80 property pane, 91 selection boxes, 232 a size preset, 121 rotation,
    // 373 the backup function, 297 refresh (decided by the answering page itself).
    struct Case {
        long tag;
        bool refusing, agreeing, silent;
    } cases[] = {
        {80, false, true, true}, {91, false, true, true}, {232, false, true, true},
        {121, false, true, true}, {373, false, true, true}, {297, false, false, true},
    };
    // Kind 0 refuses, 1 agrees and 2 is silent. Kinds 0 and 2 use row 3 and kind 1 uses row 1, so
    // the row changes each time and the new page is really brought in.
    for (int kind = 0; kind < 3; ++kind) {
        SCOPED_TRACE(kind);
        if (kind == 2) silent(kind % 2 ? 1 : 3);
        else answering(kind % 2 ? 1 : 3, kind == 1);
        chooseRow(kind % 2 ? 1 : 3);
        ASSERT_TRUE(loaded(2));
        // With pictures selected, a command cannot be off merely because there is nothing for it
        // to act on.
        selectAll();
        for (const auto& c : cases) EXPECT_EQ(validate(c.tag), kind == 0 ? c.refusing : kind == 1 ? c.agreeing : c.silent) << c.tag;
        // The size slider follows the size commands.
        EXPECT_EQ(window_->thumbnailSizeSlider()->isEnabled(), kind != 0);
    }
}

TEST_F(BrowsePageHosting, ThePagesToolViewTitleAndThumbnailStoreComeWithIt) {
    auto page = answering(3, true);
    auto* functionTool = window_->functionHost().toolView().get();
    ASSERT_NE(functionTool, nullptr);
    // A marker put into the thumbnail store: it vanishes if the store is replaced and survives if
    // it is kept.
    TevThumbInstanceMgr::sharedManager()->setThumbnail_forKey(std::make_shared<TevKV3Thumbnail>(), "path:/kept");
    chooseRow(3);
    // The page's tool view takes the function's place and its buttons act.
    EXPECT_EQ(page->tool_->superview(), functionTool->superview());
    // The function's own tool view is hidden, not removed, so it can return once the page is gone.
    EXPECT_TRUE(functionTool->isHidden());
    EXPECT_EQ(window_->browseExtensionToolView(), page->tool_.get());
    auto refresh = page->tool_->buttonWithTag(297);
    ASSERT_NE(refresh, nullptr);
    EXPECT_FALSE(refresh->isEnabled()) << "the page disables refresh";
    EXPECT_EQ(window_->getWindow()->title(), "TEVARNE Lumio 3 - [" + TevSourceList::localizedLabelForTag(3) + "]");
    // A new kind of page: a new store for the row's thumbnails.
    EXPECT_EQ(TevThumbInstanceMgr::sharedManager()->count(), 0u);
    EXPECT_EQ(TevThumbInstanceMgr::sharedManager()->currentSourceListTag(), 3);

    // The same page again is no change.
    TevThumbInstanceMgr::sharedManager()->setThumbnail_forKey(std::make_shared<TevKV3Thumbnail>(), "path:/kept");
    gHeard.clear();
    // Setting the page that is already current must neither hide it nor touch the store, so the
    // marker added just before is still counted.
    window_->setBrowseExtension(window_->currentBrowseExtension());
    EXPECT_FALSE(heard("TevBrowseExtensionFavorite hide"));
    EXPECT_EQ(TevThumbInstanceMgr::sharedManager()->count(), 1u);

    // The silent page offers no tool view, so the previous page's view is removed and the
    // function's own comes back.
    silent(1);
    chooseRow(1);
    EXPECT_TRUE(heard("TevBrowseExtensionFavorite hide"));
    EXPECT_EQ(page->tool_->superview(), nullptr);
    EXPECT_FALSE(functionTool->isHidden());
    EXPECT_EQ(window_->browseExtensionToolView(), nullptr);
    // The marker that survived the repeated page is gone now, because a different kind of page
    // took over.
    EXPECT_EQ(TevThumbInstanceMgr::sharedManager()->count(), 0u);
    EXPECT_EQ(window_->getWindow()->title(), "TEVARNE Lumio 3 - [" + TevSourceList::localizedLabelForTag(1) + "]");
    // Back to a folder: the function's title alone.
    window_->zrActionFolderViewClicked(folder_);
    // Clicking a folder ends page hosting altogether.
    EXPECT_EQ(window_->currentBrowseExtension(), nullptr);
}

TEST_F(BrowsePageHosting, ThePageIsToldOfLoadingAndMayHoldRefreshesBack) {
    auto agreeing = answering(3, true);
    chooseRow(3);
    ASSERT_TRUE(loaded(2));
    // Waited for separately, because the reload message may come after loaded() has already seen
    // the right count.
    ASSERT_TRUE(spinUntil([] { return heard("reloaded"); }, 10));
    for (const char* what : {"prepared", "added", "options", "reloaded"}) EXPECT_TRUE(heard(what)) << what;
    // Library groups only for a page that asks for them; RAW+JPEG groups as the user chose.
    auto first = window_->firstThumbnailView();
    EXPECT_TRUE(first->createLibraryGroup());
    // The preference is on and the page agrees. Below, the refusing page switches grouping off
    // while the preference stays on, so the page's refusal wins.
    EXPECT_TRUE(first->createRawJpegGroup());

    // Cleared so that the messages found next come from the refresh and not from the first load.
    gHeard.clear();
    window_->doRefresh(nullptr);
    EXPECT_TRUE(heard("refresh"));
    ASSERT_TRUE(spinUntil([] { return heard("reloaded"); }, 10));

    auto refusing = answering(1, false);
    chooseRow(1);
    ASSERT_TRUE(loaded(2));
    first = window_->firstThumbnailView();
    EXPECT_FALSE(first->createLibraryGroup());
    EXPECT_FALSE(first->createRawJpegGroup());
    gHeard.clear();
    window_->doRefresh(nullptr);
    EXPECT_FALSE(heard("refresh")) << "the page held the refresh back";
    // The condition is never true, so each of the 20 turns runs out its 0.01 limit. This gives a
    // stray reload time to arrive before its absence is checked.
    for (int i = 0; i < 20; ++i) browsetest::spinUntil([] { return false; }, 0.01);
    EXPECT_FALSE(heard("reloaded"));

    // A deeper level gets the page's own navigation bar.
    window_->pushThumbnailDataSource(std::make_shared<TevKV3ThumbnailDataSourceDirectory>(folder_));
    // The bar is supplied even by the page that refuses everything, as it does not depend on the
    // answer.
    ASSERT_NE(refusing->bar_, nullptr);
    EXPECT_EQ(refusing->bar_->superview(), window_->navigationAreaView());
}

TEST_F(BrowsePageHosting, SizesDeleteAndTheImageViewAskThePage) {
    auto page = answering(3, true);
    chooseRow(3);
    ASSERT_TRUE(loaded(2));
    selectAll();
    // From 640 one step larger goes to the page's largest size.
    auto* slider = window_->thumbnailSizeSlider();
    // Moving the slider in code is followed by its action by hand, so the window takes 640 as the
    // current size before the step up.
    slider->setDoubleValue(640);
    window_->doThumbSizeChange(slider);
    // The change to 640 may itself have been reported, so the list is emptied to leave only the
    // increment.
    gHeard.clear();
    window_->doThumbSizeIncrement(nullptr);
    EXPECT_EQ(slider->doubleValue(), 1280);
    EXPECT_TRUE(heard("size"));
    int state = 0;
    // Only the check mark is of interest here; whether the command is enabled is ignored.
    validate(234, &state);
    EXPECT_EQ(state, 1) << "the largest preset is the page's largest";
    // The page deletes what it shows: the files stay.
    window_->doFileDelete(nullptr);
    EXPECT_TRUE(heard("delete"));
    // The page said it had handled the deletion, so the window must leave the file on disk alone.
    EXPECT_TRUE(fs::exists(folder_ + "/a.jpg"));

    auto refusing = answering(1, false);
    chooseRow(1);
    ASSERT_TRUE(loaded(2));
    selectAll();
    // The refusing page keeps the window in mode 1, the thumbnails, although pictures are
    // selected.
    window_->doBrowsChangeMode(nullptr);
    EXPECT_EQ(window_->getBrowsMode(), 1) << "the page keeps the thumbnails";
    // Type 37 has an installed bundle in this fixture, so the failure comes from the page and not
    // from a missing plug-in. The current function stays at type 3.
    EXPECT_FALSE(window_->setPluginObjWithPluginType_triggerTag(37, 373));
    EXPECT_EQ(window_->currentPluginInfo().pluginType, 3);
}

TEST_F(BrowsePageHosting, TheTabHeaderSwitchWarnsRemembersAndThePageMayRefuse) {
    // from: the tab before the click; suppressed: the warning switched off before; press: the
    // warning's button (-1: no warning comes), tick: its check box; page: -1 none, else its answer.
    struct Case {
        long from;
        bool suppressed;
        int press;
        bool tick;
        int page;
        long tab;
    } cases[] = {
        {1, false, 0, false, -1, 2}, {2, false, 0, true, -1, 1}, {1, false, 1, false, -1, 1},
        {1, true, -1, false, -1, 2}, {2, true, -1, false, 0, 2}, {1, true, -1, false, 1, 2},
    };
    // Keyed by the tab being left, since each direction has its own warning text and its own
    // preference for hiding it.
    const std::map<long, std::pair<std::string, std::string>> warnings = {
        {1, {"IDGM_KL3_WARNING_CHANGE_TO_LIBRARY", "TevUDHideChangeFolderToLibraryMessage"}},
        {2, {"IDGM_KL3_WARNING_CHANGE_TO_FOLDER", "TevUDHideChangeLibraryToFolderMessage"}},
    };
    // The first row goes from tab 1 to 2 after button 0, the second back to 1 with the box ticked,
    // and the third stays on 1 because button 1 cancels. The last three have the warning off:
    // without a page the switch simply happens, a refusing page keeps tab 2, and an agreeing page
    // lets 1 become 2.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "from " << c.from << " page " << c.page << " press " << c.press);
        const auto& [warning, key] = warnings.at(c.from);
        defaults().setBool_forKey(c.suppressed, key);
        // Zero is neither tab's number, so a switch that did not take place can be told from one
        // that stored its type.
        defaults().setInteger_forKey(0, "TevUDManagementType");
        window_->setSourceListSelectedTab(c.from);
        if (c.page >= 0) {
            answering(3, c.page == 1);
            chooseRow(3);
        } else {
            // Removes the page left by an earlier row, which would otherwise be asked here.
            window_->setBrowseExtension(nullptr);
        }
        // Done after the page has been chosen, so that just the messages caused by the click
        // remain.
        gHeard.clear();
        pf::testing::ModalScript script;
        // With no warning expected the script stays empty, and a warning that appears after all is
        // caught through problems().
        if (c.press >= 0)
            script.answer("alert:" + ZRAlertDialogController::localized(warning), pf::kModalResponseStop,
                          [&](pf::ModalWindow& w) {
                              pf::Alert* a = pf::Alert::forWindow(w);
                              ASSERT_NE(a, nullptr);
                              // The box is ticked before the button is pressed, because the button
                              // ends the dialog.
                              if (c.tick) a->suppressionButton()->performClick();
                              a->pressButtonAtIndex(std::size_t(c.press));
                          });
        // The inactive header belongs to the tab not shown, so one click always asks for the other
        // tab: from 1 the page hears management 2, from 2 it hears management 1.
        window_->sourceListArea()->sourceListInactiveTabHeaderButton()->performClick();
        EXPECT_TRUE(script.isFullyConsumed());
        EXPECT_TRUE(script.problems().empty()) << "no warning beyond the one expected";
        EXPECT_EQ(window_->sourceListSelectedTab(), c.tab);
        // A switch stores the new tab's number, while a cancelled or refused one leaves the 0 set
        // above. The fifth row, for example, stays on tab 2 and still reads 0.
        EXPECT_EQ(defaults().integerForKey("TevUDManagementType"), c.tab == c.from ? 0 : c.tab);
        // The warning stays hidden if it was hidden before, and becomes hidden if the box was
        // ticked; otherwise the preference remains off.
        EXPECT_EQ(defaults().boolForKey(key), c.suppressed || c.tick);
        // A page is asked only once the warning is passed.
        EXPECT_EQ(heard("management " + std::to_string(c.from == 1 ? 2 : 1)), c.page >= 0 && c.press <= 0);
    }
}
