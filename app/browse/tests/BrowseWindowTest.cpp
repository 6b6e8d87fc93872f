/*
 * Checks the browse window controller from its notification wiring, through stored settings, menu
 * validation, tagged commands and pane layout, to what closing saves for the next start. The
 * TEST_F cases build a controller with makeWindow(), drive it through its public calls and read
 * the result from its views, its records of handled notifications or the settings. Settings meant
 * for construction must be stored before makeWindow(). Tests that need the browse function either
 * start it or just set the plugin info, which is enough for validation and divider limits. The
 * plain TEST cases call static rules and need no window.
 */
#include "app/browse/tests/BrowseTestSupport.h"

#include "app/browse/TevDocumentViewStateStack.h"
#include "app/browse/ZRBrowsWindowController.h"
#include "app/properties/TevPropertyViewController.h"
#include "platform/UserDefaults.h"
#include "platform/testing/ModalScript.h"
#include "platform/ui/Button.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MenuItem.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Slider.h"
#include "sdk/ui/ZRHorizontalSplitView.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <set>

#include <algorithm>
#include <map>

using browsetest::BrowseFixture;

namespace {

// The title is a filler that validation may replace. The action can be chosen because validation
// looks at it as well as at the tag.
pf::MenuItemRef itemWithTag(long tag, const std::string& action = "doPluginToolButton:") {
    auto item = pf::MenuItem::itemWithTitle("probe", action);
    item->setTag(tag);
    return item;
}

} // namespace

TEST_F(BrowseFixture, EveryObserverIsRegisteredOnceWithItsHandler) {
    auto c = makeWindow();
    auto& nc = pf::NotificationCenter::defaultCenter();
    const auto& names = ZRBrowsWindowController::dispatcherNotificationNames();
    // With the skin observer registered among them, the first list makes 47 registrations.
    ASSERT_EQ(names.size(), 46u);
    // What the construction itself announced (the navigation area's set-up) is not counted.
    const auto constructed = c->dispatchedNotifications().size();
    // Returns everything dispatched since construction, not since the last call, so later results
    // still contain the earlier posts.
    auto dispatchedSince = [&] {
        const auto& d = c->dispatchedNotifications();
        return std::vector<std::string>(d.begin() + long(constructed), d.end());
    };
    // The keyword notice asks with an alert; the others act silently.
    pf::testing::ModalScript script;
    // The answer is queued before anything is posted, because the alert comes up inside the post
    // and needs its reply there.
    script.answer("alert:" + ZRLocalize::getLocalizeObject()->getLocalizedStringWithReplaceEscape(
                                 "IDGM_ZR5_ERR_IMAGE_ADD_KEYWORD"),
                  pf::kModalResponseStop);
    // Posting each name once and comparing whole lists catches a missing registration as a gap and
    // a double one as a repeat. The sender is null, so the handlers must cope with a notification
    // that carries no object.
    for (const auto& n : names) nc.postNotificationName_object(n, nullptr);
    EXPECT_EQ(dispatchedSince(), names);
    EXPECT_TRUE(script.isFullyConsumed());
    EXPECT_TRUE(script.problems().empty());

    const auto& own = ZRBrowsWindowController::ownObservers();
    ASSERT_EQ(own.size(), 26u);
    std::vector<std::string> ownNames;
    for (const auto& o : own) {
        ownNames.push_back(o.name);
        nc.postNotificationName_object(o.name, nullptr);
    }
    EXPECT_EQ(c->handledOwnNotifications(), ownNames);
    // No name of one list is heard by the other.
    for (const auto& o : own) {
        // Both loops have posted by now. A name found only in the second list must count 0 here,
        // while one present in both would have been dispatched twice against a single entry in
        // names.
        auto d = dispatchedSince();
        EXPECT_EQ(std::count(d.begin(), d.end(), o.name), std::count(names.begin(), names.end(), o.name)) << o.name;
    }

    // Handlers of their own, by name.
    const std::map<std::string, std::string> expected = {
        {"TevKV3ThumbnailViewBecomeFirstResponder", "thumbnailViewBecomeFirstResponder:"},
        {"folderViewClickedNotification", "folderViewClickedNotified:"},
        {"zrVirtualFolderHideLastImport", "lastImportIsCleared:"},
        {"TevImportOperationDidEnd", "importOperationDidEnd:"},
        {"zrOptionDlgPushedOkButtonNotification", "changedApplicationOptions:"},
        {"KVFilterImageFailedNotification", "filterImageFailedNotification:"},
    };
    for (const auto& [name, handler] : expected) {
        auto it = std::find_if(own.begin(), own.end(), [&](const auto& o) { return o.name == name; });
        // Stops before the iterator is dereferenced when the name isn't registered.
        ASSERT_NE(it, own.end()) << name;
        EXPECT_EQ(it->handler, handler) << name;
    }
}

TEST_F(BrowseFixture, ObserversEndWithTheController) {
    auto kept = makeWindow();
    auto gone = makeWindow();
    // An observer left behind by the destroyed controller would be called on freed memory by the
    // post below. The surviving controller shows that the post is still delivered, and exactly
    // once.
    gone.reset();
    const auto before = kept->dispatchedNotifications().size();
    pf::NotificationCenter::defaultCenter().postNotificationName_object("zrNeedUpdateThumbnails", nullptr);
    const auto& d = kept->dispatchedNotifications();
    EXPECT_EQ(std::vector<std::string>(d.begin() + long(before), d.end()), std::vector<std::string>{"zrNeedUpdateThumbnails"});
}

// Several names share a handler, yet similar names can part: ThumbnailViewReloadForCut refreshes
// directly, while ThumbnailViewAndTreeViewReloadForCut goes to the tagged command method.
TEST(BrowseDispatcher, NamesGoToTheirHandlers) {
    const std::map<std::string, std::string> table = {
        {"zrNeedUpdateThumbnails", "doRefresh:"},
        {"KVSimpleDBDidMountNotification", "doRefresh:"},
        {"ThumbnailViewReloadForCut", "doRefresh:"},
        {"ThumbnailViewAndTreeViewReloadForCut", "doPluginToolButton:tag:"},
        {"PasetFileToThumbnailViewNotification", "pasteFilesFromPasteboardNotification:"},
        {"DeleteKeyDownInExtThumbnailNotification", "doFileDelete:"},
        {"zrSearchPanelDidCancelNotification", "searchFinished"},
        {"zrColorMarkChangeNotification", "setupColorMarkPopup"},
        {"zrWantAddFilesToSelectionBoxNotification", "doAddFilesToSelectionBox:to:"},
        {"zrTimelineSelectRangeChangedNotification", "setThumbnailFromTimeline:fromYear:fromMonth:toYear:toMonth:"},
        {"ClickedThumbnailNotification", "thumbnailEvent"},
        {"EnterKeyDownInExtThumbnailNotification", "thumbnailEvent"},
        {"zrSelectionBoxDoubleclickedThumbnailNotification", "thumbnailEvent"},
        {"DoAnimationFlagChangeNotification", ""},
        {"zrCustomSortRequireNotification", ""},
        {"SelectThumbObjectNotification", ""},
        {"zrCopyThumbAlertDisplayNotification", ""},
        {"NotAKnownNotification", ""},
    };
    for (const auto& [name, handler] : table)
        EXPECT_EQ(ZRBrowsWindowController::dispatcherHandlerForName(name), handler) << name;
}

TEST_F(BrowseFixture, ConstructionReadsTheStoredSettings) {
    struct Case {
        const char* what;
        pf::Dictionary stored;
        bool statusBar;
        double slider;
    };
    const Case cases[] = {
        {"empty domain", {}, true, 160},
        {"status bar hidden", {{"zrUDBrowsStatusBarKey", pf::Value(0)}}, false, 160},
        {"tool strip hidden at close", {{"zrUDBrowsToolBarKey", pf::Value(false)}}, true, 160},
        {"thumbnail size", {{"zrUDBrowsThumbSize20Key", pf::Value(240)}}, true, 240},
    };
    for (const auto& k : cases) {
        // Each case starts from cleared settings, so a value stored for one can't decide the next.
        resetDefaults();
        for (const auto& [key, v] : k.stored) defaults().setObject_forKey(v, key);
        auto c = makeWindow();
        EXPECT_EQ(c->isStatusBarShow(), k.statusBar) << k.what;
        // Expected true even in the case that stores false for the tool strip: that key doesn't
        // keep the strip hidden at the next start.
        EXPECT_TRUE(c->getToolbarStatus()) << k.what;
        EXPECT_TRUE(c->toolView()->window()) << k.what;
        // A hidden status bar is taken out of the window, so being shown is read from whether the
        // view has a window.
        EXPECT_EQ(c->statusBarView()->window() != nullptr, k.statusBar) << k.what;
        EXPECT_EQ(c->thumbnailSizeSlider()->doubleValue(), k.slider) << k.what;
        EXPECT_EQ(c->currentThumbSize(), pf::Size(k.slider, k.slider)) << k.what;
        EXPECT_EQ(c->thumbnailSizeSlider()->minValue(), 60);
        EXPECT_EQ(c->thumbnailSizeSlider()->maxValue(), 640);
        EXPECT_TRUE(c->isReady());
        EXPECT_EQ(c->browsMode(), 1);
        // Construction leaves no function current; type 3, the browse function, comes with
        // startBrowseFunction() or setCurPluginInfo().
        EXPECT_EQ(c->curPluginInfo().pluginType, 0);
    }
}

TEST_F(BrowseFixture, ValidationByStateAsATable) {
    auto c = makeWindow();
    // Tags 80 and 232 have a row with the browse function and one without, because their answer
    // depends on it; tag 2 has both to show that its answer doesn't.
    struct Row {
        long tag;
        bool browse;       // the browse function is current
        bool enabled;
        int state;         // -1: not looked at
        const char* title; // nullptr: not looked at
    };
    // Later commands stay disabled in every state; the window's own follow their rules.
    const Row rows[] = {
        {2, false, true, -1, nullptr},
        {2, true, true, -1, nullptr},
        {297, true, true, -1, nullptr},
        {90, true, true, -1, "Hide Status Bar"},
        {200, true, true, -1, "Hide Navigation"},
        {292, true, true, -1, "Hide Tool Bar"},
        {80, true, true, -1, "Show Properties"},
        {80, false, false, -1, nullptr},
        {232, true, true, 1, nullptr},
        {231, true, true, 0, nullptr},
        {232, false, false, -1, nullptr},
        {805, false, false, -1, nullptr},
        {210, true, false, -1, nullptr},
        {63, true, false, -1, nullptr},
        {120, true, false, -1, nullptr},
        {700, true, false, -1, nullptr},
        {343, true, false, -1, nullptr},
        {1000, true, false, -1, nullptr},
        {2202, true, false, -1, nullptr},
        {999, true, false, -1, nullptr},
        {50, true, false, -1, nullptr},
        {151, true, false, -1, nullptr},
    };
    for (const auto& r : rows) {
        c->setCurPluginInfo(ZRPluginInfo{r.browse ? 3 : 0, 1, 0, 0});
        auto item = itemWithTag(r.tag);
        // A missing answer counts as enabled, so a row that expects false needs an explicit
        // refusal from the controller.
        EXPECT_EQ(c->validateMenuItem(*item).value_or(true), r.enabled) << r.tag << " browse " << r.browse;
        if (r.state >= 0) { EXPECT_EQ(item->state(), r.state) << r.tag; }
        if (r.title) { EXPECT_EQ(item->title(), r.title) << r.tag; }
    }
    // Actions of later work are disabled whatever their tag.
    auto save = itemWithTag(0, "saveFileAs:");
    EXPECT_FALSE(c->validateMenuItem(*save).value_or(true));

    // Titles follow the state they show.
    c->setCurPluginInfo(ZRPluginInfo{3, 1, 0, 0});
    c->doStatusBarShowHide(nullptr);
    auto status = itemWithTag(90);
    EXPECT_TRUE(c->validateMenuItem(*status).value_or(false));
    EXPECT_EQ(status->title(), "Show Status Bar");
    // With tab 2 selected the shortcut command is off; tab 1 is restored below because the folder
    // checks depend on it.
    c->setSourceListSelectedTab(2);
    auto shortcut = itemWithTag(805);
    EXPECT_FALSE(c->validateMenuItem(*shortcut).value_or(true));
    c->setSourceListSelectedTab(1);
    // A folder is offered as a shortcut once: after it was added, 805 is off.
    const std::string folder = tempDir() + "/trip";
    // The folder must exist on disk before goToDirectory() can be expected to succeed.
    std::filesystem::create_directories(folder);
    ASSERT_TRUE(c->goToDirectory(folder));
    EXPECT_TRUE(c->validateMenuItem(*shortcut).value_or(false));
    c->doPluginToolButton_tag(nullptr, 805);
    EXPECT_FALSE(c->validateMenuItem(*shortcut).value_or(true));
}

TEST_F(BrowseFixture, EveryMenuItemAndStripButtonIsValidated) {
    defaults().setInteger_forKey(1, "TevUDMode");
    auto c = makeWindow();
    c->startBrowseFunction();
    std::vector<pf::MenuItem*> items;
    // A std::function rather than auto, because the lambda calls itself for submenus. Only leaves
    // are collected; the raw pointers are borrowed from the controller's menu, so c has to stay
    // alive while they are used.
    std::function<void(pf::Menu&)> walk = [&](pf::Menu& m) {
        for (const auto& i : m.itemArray()) {
            if (i->hasSubmenu()) walk(*i->submenu());
            else if (!i->isSeparatorItem()) items.push_back(i.get());
        }
    };
    walk(*c->mainMenu());
    ASSERT_FALSE(items.empty());
    for (const auto& holder : c->mainMenu()->itemArray()) {
        // A title that still begins with the key prefix means the text lookup was missed.
        EXPECT_NE(holder->title().substr(0, 5), "IDGZ_") << "menu not localised: " << holder->title();
        EXPECT_NE(holder->title(), "_NG_");
    }
    // A later command stays disabled until its row is given a run.
    auto isLaterAndUnowned = [&](long tag) { return ZRBrowsWindowController::isLaterCommand(ZRBrowseCommandTag(tag)); };
    for (auto* i : items) {
        bool enabled = c->validateMenuItem(*i).value_or(true);
        // This is an implication: a later command must not be enabled, while other commands may be
        // either. As a missing answer counts as enabled, a later command without one fails too.
        EXPECT_EQ(enabled && isLaterAndUnowned(i->tag()), false) << i->tag();
        EXPECT_NE(i->title().substr(0, 5), "IDGZ_") << "not localised: " << i->tag();
        EXPECT_NE(i->title(), "_NG_") << i->tag();
    }
    // Has to run before the comparison, since it brings the buttons' enabled state up to date.
    c->validateControlBarButtons();
    ASSERT_FALSE(c->toolStripButtons().empty());
    for (const auto& b : c->toolStripButtons()) {
        // The probe carries the button's title, action and tag, so the button is held to the same
        // rule as a menu item for that command.
        pf::MenuItem probe(b->title(), b->action());
        probe.setTag(b->tag());
        EXPECT_EQ(b->isEnabled(), c->validateMenuItem(probe).value_or(true)) << b->tag();
        if (isLaterAndUnowned(b->tag())) {
            EXPECT_FALSE(b->isEnabled()) << b->tag();
        }
    }
}

TEST_F(BrowseFixture, CommandsDispatchByTag) {
    auto c = makeWindow();
    c->startBrowseFunction();
    int chevron = 0;
    auto token = pf::NotificationCenter::defaultCenter().addObserverForName_object_usingBlock(
        "zrToolbarChevronMenuRequireCloseNotification", nullptr, [&](const pf::Notification&) { ++chevron; });

    // Tag 0, 322 and unknown tags only close the overflow menu.
    const bool status = c->isStatusBarShow();
    for (long t : {0L, 322L, 999L, 63L}) c->doPluginToolButton_tag(nullptr, ZRBrowseCommandTag(t));
    EXPECT_EQ(chevron, 4);
    EXPECT_EQ(c->isStatusBarShow(), status);

    // The sender's tag wins over the argument.
    auto sender = itemWithTag(90);
    // Tag 90 from the sender and 200 as the argument would change different things: the status bar
    // flips and the navigation pane stays, which shows which one was used.
    c->doPluginToolButton_tag(sender.get(), 200);
    EXPECT_EQ(c->isStatusBarShow(), !status);
    EXPECT_TRUE(c->isTreeShow());

    // Captions: twice restores setting and item state.
    const bool name = defaults().boolForKey("zrUDOptionDispFileNameInThumbViewKey");
    auto caption = itemWithTag(240);
    // The starting value was read rather than assumed, so the check holds for either default. The
    // command itself updates the sender's state; no validation runs in between.
    c->doPluginToolButton(caption.get());
    EXPECT_EQ(defaults().boolForKey("zrUDOptionDispFileNameInThumbViewKey"), !name);
    EXPECT_EQ(caption->state(), name ? pf::OffState : pf::OnState);
    c->doPluginToolButton(caption.get());
    EXPECT_EQ(defaults().boolForKey("zrUDOptionDispFileNameInThumbViewKey"), name);
    EXPECT_EQ(caption->state(), name ? pf::OnState : pf::OffState);

    // Thumbnail sizes in the browse function's thumbnails.
    c->doPluginToolButton_tag(nullptr, 233);
    EXPECT_EQ(c->thumbnailSizeSlider()->doubleValue(), 240);
    EXPECT_EQ(c->currentThumbSize(), pf::Size(240, 240));
    c->doPluginToolButton_tag(nullptr, 234);
    // 640 is also the slider's upper limit, so this command goes to the largest size.
    EXPECT_EQ(c->thumbnailSizeSlider()->doubleValue(), 640);

    // 200 toggles the navigation pane, 292 the strip.
    c->doPluginToolButton_tag(nullptr, 200);
    EXPECT_FALSE(c->isTreeShow());
    // The hidden navigation pane keeps its place with width 0, unlike the tool strip below, which
    // leaves the window. Showing it again has to bring back 260.
    EXPECT_EQ(c->treeViewParent()->frame().width(), 0);
    c->doPluginToolButton_tag(nullptr, 200);
    EXPECT_TRUE(c->isTreeShow());
    EXPECT_EQ(c->treeViewParent()->frame().width(), 260);
    c->doPluginToolButton_tag(nullptr, 292);
    EXPECT_FALSE(c->getToolbarStatus());
    EXPECT_EQ(c->toolView()->window(), nullptr);
    c->doPluginToolButton_tag(nullptr, 292);
    EXPECT_TRUE(c->getToolbarStatus());
    // The block refers to the local counter, so it must be gone from the shared centre before the
    // function returns. The checks above are EXPECT and not ASSERT, so a failed one still gets
    // here.
    pf::NotificationCenter::defaultCenter().removeObserver(token);
}

TEST_F(BrowseFixture, PropertyPaneWidthIsSqueezedIntoTheSplitView) {
    struct Case {
        double split, property, expected;
    };
    // At 700 the pane gets 239, which leaves 461 for the rest. Taking the same 461 from 500 would
    // leave only 39, and the width is held at 80 instead. At 1400 there is room, so the pane keeps
    // its 300.
    const Case cases[] = {{700, 300, 239}, {500, 300, 80}, {1400, 300, 300}};
    for (const auto& k : cases) {
        auto c = makeWindow();
        c->startBrowseFunction();
        // The squeeze is checked at the moment of showing, so a pane that is already open is
        // closed first and both widths are set while it is out of the split view.
        if (c->isPropertyVisible()) c->doPropertyShowHide(nullptr);
        auto* split = c->getSplitView().get();
        split->setFrameSize(pf::Size(k.split, split->frame().height()));
        c->getPropertyView()->setFrameSize(pf::Size(k.property, 400));
        c->doPropertyShowHide(nullptr);
        ASSERT_TRUE(c->isPropertyVisible());
        EXPECT_EQ(c->getPropertyView()->superview(), split);
        EXPECT_DOUBLE_EQ(c->getPropertyView()->frame().width(), k.expected) << k.split;
        EXPECT_EQ(c->propertyViewController()->visibleRectUserDefaultsKey(), "TevUDPropertyVisibleRectBrows");
        c->doPropertyShowHide(nullptr);
        EXPECT_FALSE(c->isPropertyVisible());
        // Hiding detaches the pane, but the controller still hands out the view, so it can be
        // shown again.
        EXPECT_EQ(c->getPropertyView()->superview(), nullptr);
    }
}

TEST_F(BrowseFixture, DividerLimitsAndLeastWindowWidth) {
    auto c = makeWindow();
    auto* split = c->getSplitView().get();
    const double t = split->dividerThickness();
    c->setCurPluginInfo(ZRPluginInfo{3, 1, 0, 0});
    // The last argument is the divider's index. For divider 0 a proposed 100 is raised to the
    // navigation pane's least width of 260, and a proposed 900 is lowered by the divider and 200
    // for its neighbour.
    EXPECT_EQ(c->splitView_constrainMinCoordinate_ofSubviewAt(*split, 100, 0), 260);
    EXPECT_EQ(c->splitView_constrainMinCoordinate_ofSubviewAt(*split, 300, 1), 500);
    EXPECT_EQ(c->splitView_constrainMaxCoordinate_ofSubviewAt(*split, 900, 1), 700);
    EXPECT_EQ(c->splitView_constrainMaxCoordinate_ofSubviewAt(*split, 900, 0), 900 - (t + 200));
    // The library tab limits the navigation pane as the folder tab does.
    c->setSourceListSelectedTab(2);
    EXPECT_EQ(c->splitView_constrainMinCoordinate_ofSubviewAt(*split, 100, 0), 260);
    EXPECT_EQ(c->splitView_constrainMaxCoordinate_ofSubviewAt(*split, 900, 0), 900 - (t + 200));
    c->setSourceListSelectedTab(1);

    // Narrowing while browsing is never limited.
    pf::Size small(400, 500);
    // The method answers with an optional; an empty one would not equal the size, so this also
    // demands an answer.
    EXPECT_EQ(c->windowWillResize_toSize(*c->window(), small), small);
    // A function of type 23 with panes 260, 300 and 800 wide.
    c->setCurPluginInfo(ZRPluginInfo{23, 1, 0, 0});
    // The third pane is added and the first two are given known widths, because the least window
    // width is summed from the panes in the split view.
    auto extra = std::make_shared<pf::View>(pf::Rect(0, 0, 800, 100));
    split->addSubview(extra);
    split->subviews()[0]->setFrameSize(pf::Size(260, 100));
    split->subviews()[1]->setFrameSize(pf::Size(300, 100));
    auto answered = c->windowWillResize_toSize(*c->window(), small);
    ASSERT_TRUE(answered);
    // Three panes have two dividers. The first two count with their present widths of 260 and 300,
    // but the third counts with 570 and not with its 800. The requested width of 400 is below that
    // sum and is raised; the height passes unchanged.
    EXPECT_DOUBLE_EQ(answered->width, 2 * t + 260 + 300 + 570);
    EXPECT_EQ(answered->height, 500);
}

TEST_F(BrowseFixture, ClosingSavesAndTheNextStartRestores) {
    pf::Rect frame;
    {
        // The inner scope ends this controller before the settings are read, so the second one
        // below starts without it.
        auto c = makeWindow(pf::Rect(120, 90, 1100, 700));
        c->startBrowseFunction();
        c->showFolder(tempDir());
        c->doStatusBarShowHide(nullptr); // hidden
        c->doPropertyShowHide(nullptr);  // shown
        ASSERT_TRUE(c->isPropertyVisible());
        // Read back from the window instead of repeating the numbers given to makeWindow(), so the
        // comparison holds for the frame it really had.
        frame = c->window()->frame();
        ASSERT_EQ(c->windowShouldClose(*c->window()), std::optional<bool>(true));
        c->close();
    }
    EXPECT_EQ(defaults().NSRect_forKey("zrUDBrowsWindowFrameIntel64Key"), frame);
    EXPECT_EQ(defaults().integerForKey("zrUDBrowsStatusBarKey"), 0);
    EXPECT_TRUE(defaults().boolForKey("TevUDPropertyState"));
    EXPECT_EQ(defaults().stringForKey("zrBWOpenDirPathKey"), tempDir());
    EXPECT_EQ(defaults().integerForKey("zrUDKV20Key"), 1);
    EXPECT_TRUE(defaults().boolForKey("UDBrowseNavigationIsVisible"));
    EXPECT_EQ(defaults().integerForKey("UDBrowseNavigationWidth"), 260);

    // A fresh read of the file, as at the next start.
    reloadDefaults();
    // The frame is passed in by the caller, as at a start, while the status bar, property pane and
    // folder must come back from the stored settings alone.
    auto c = makeWindow(*defaults().NSRect_forKey("zrUDBrowsWindowFrameIntel64Key"));
    c->startBrowseFunction();
    EXPECT_EQ(c->window()->frame(), frame);
    EXPECT_FALSE(c->isStatusBarShow());
    EXPECT_TRUE(c->isPropertyVisible());
    EXPECT_EQ(c->getPropertyView()->superview(), c->getSplitView().get());
    EXPECT_EQ(c->lastSelectedPath(), tempDir());
}

TEST_F(BrowseFixture, NavigationStateIsRestoredAtLeastAtItsMinimum) {
    defaults().setBool_forKey(false, "UDBrowseNavigationIsVisible");
    defaults().setInteger_forKey(120, "UDBrowseNavigationWidth");
    auto c = makeWindow();
    c->startBrowseFunction();
    // A stored false doesn't keep the navigation pane hidden here, and the stored width of 120 is
    // raised to the minimum of 260.
    EXPECT_TRUE(c->isTreeShow());
    EXPECT_EQ(c->treeView()->frame().width(), 260);

    // Closing in the image view writes the image view's keys only.
    resetDefaults();
    auto d = makeWindow();
    d->startBrowseFunction();
    // The mode decides which pair of keys is written, so it has to be set before saving.
    d->setBrowsMode(2);
    d->saveNavigationAreaState();
    EXPECT_TRUE(defaults().objectForKey("UDEditNavigationIsVisible").isBool());
    EXPECT_TRUE(defaults().objectForKey("UDEditNavigationWidth").isInteger());
    // Holds only if nothing has written this key since the reset, including the first controller,
    // which is still alive.
    EXPECT_TRUE(defaults().objectForKey("UDBrowseNavigationIsVisible").isNil());
}

TEST(BrowseWindowAreas, FunctionsWithAndWithoutNavigationOrThumbnailArea) {
    for (int t : {1, 16, 24, 25, 27, 35}) {
        ZRPluginInfo i{t, 1, 0, 0};
        EXPECT_FALSE(ZRBrowsWindowController::hasNavigationArea(&i)) << t;
        EXPECT_FALSE(ZRBrowsWindowController::hasThumbnailArea_browsMode(&i, 1)) << t;
    }
    ZRPluginInfo browse{3, 1, 0, 0}, raw{23, 1, 0, 0};
    EXPECT_TRUE(ZRBrowsWindowController::hasNavigationArea(&browse));
    // The browse function has a thumbnail area in mode 2 but not in mode 1, whereas type 23 has
    // one in mode 1 as well, so type and mode must be looked at together.
    EXPECT_FALSE(ZRBrowsWindowController::hasThumbnailArea_browsMode(&browse, 1));
    EXPECT_TRUE(ZRBrowsWindowController::hasThumbnailArea_browsMode(&browse, 2));
    EXPECT_TRUE(ZRBrowsWindowController::hasThumbnailArea_browsMode(&raw, 1));
    // A null plugin info is a permitted argument and means neither area.
    EXPECT_FALSE(ZRBrowsWindowController::hasNavigationArea(nullptr));
    EXPECT_FALSE(ZRBrowsWindowController::hasThumbnailArea_browsMode(nullptr, 2));
}

TEST(BrowseWindowFrame, AFrameOffEveryScreenMovesOntoTheMainScreen) {
    // The second screen adjoins the first on the right, covering x from 1600 to 2880. The area to
    // move into is 970 high, less than the main screen's full 1000.
    const std::vector<pf::Rect> screens = {pf::Rect(0, 0, 1600, 1000), pf::Rect(1600, 0, 1280, 1024)};
    const pf::Rect main(0, 0, 1600, 970);
    struct Case {
        pf::Rect stored;
        bool kept;
    };
    // y grows upwards, and the title bar decides. The frame at y 990 still overlaps the screen by
    // 10, but its top is at 1790, so it moves. The one at y -900 is larger than the screen, yet
    // its top is at 900, so it stays as it is.
    const Case cases[] = {
        {pf::Rect(100, 100, 1200, 800), true},
        {pf::Rect(1700, 100, 1000, 700), true},     // on the second screen
        {pf::Rect(5000, 3000, 1200, 800), false},   // a screen that is gone
        {pf::Rect(-3000, 100, 1200, 800), false},
        {pf::Rect(100, 990, 1200, 800), false},     // title bar above every screen
        {pf::Rect(100, -900, 2400, 1800), true},    // larger than the screen, title bar on it
    };
    for (const auto& k : cases) {
        pf::Rect got = ZRBrowsWindowController::frameOnSomeScreen(k.stored, screens, main);
        if (k.kept) {
            EXPECT_EQ(got, k.stored) << pf::stringFromRect(k.stored);
            continue;
        }
        // A moved frame must lie wholly within the given area; its exact place is left open, but
        // it may not become wider than it was stored.
        EXPECT_TRUE(main.contains(got)) << pf::stringFromRect(got);
        EXPECT_LE(got.width(), k.stored.width());
    }
}
