// The browse window's controls: tool-bar customisation and its stored lists, the
// status bar's announcements and footer fields, the window's queries, menu
// fix-ups and folder-move services.
#include "app/browse/tests/BrowseTestSupport.h"
#include "sdk/core/ZRLocalizedCount.h"
#include "app/browse/ZRBrowsStatusBar.h"
#include "app/browse/TevToolbarItemCoordinator.h"
#include "app/browse/ZRBrowsToolbar.h"
#include "app/browse/tests/BrowseTestPictures.h"

#include "app/browse/ZRToolbarCustomizeDialog.h"
#include "platform/testing/ModalScript.h"
#include "platform/testing/TestChild.h"
#include "platform/Bundle.h"
#include "platform/PropertyList.h"
#include "sdk/core/ZRInformation.h"
#include "platform/ui/Button.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MenuItem.h"
#include "platform/ui/ProgressIndicator.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewPrivate.h"
#include "platform/ui/Window.h"
#include "sdk/browsefunction/ZRBrowseFunctionPlugin.h"
#include "sdk/core/ZRUtilsGetSizeString.h"
#include "sdk/imaging/FileSave.h"
#include "sdk/imaging/ZRBitmap.h"
#include "sdk/plugin/ZRPlugin.h"
#include "sdk/plugin/ZRToolbarPlaceholderView.h"
#include "sdk/thumbnails/TevKV3Thumbnail.h"
#include "sdk/ui/ZRSkin.h"

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>
#include <gtest/gtest.h>

#include <filesystem>

using browsetest::BrowseFixture;
using browsetest::spinUntil;
namespace fs = std::filesystem;

namespace {

using Rec = ZRToolbarPlaceholderView;

// Accepts both forms a list takes in these tests: records, as the tool view and the sheet hand
// them out, and bare tags, as the defaults store them. One expected vector can therefore be
// compared with either. A separator comes out as -1.
std::vector<long> tagsOf(const pf::Array& a) {
    std::vector<long> out;
    for (const auto& v : a) out.push_back(v.isDictionary() ? Rec::tagOfRecord(v) : long(v.integerValue()));
    return out;
}

// A negative tag becomes a separator record. The other tags take a label by tag modulo 6, the
// number of labels: 310 % 6 is 4, so item 310 gets the fifth one. Keep the divisor equal to the
// array's length when labels are added.
pf::Array recordsOf(const std::vector<int>& tags) {
    // Titles from the English table, so the sheet shows words.
    static const char* const labels[] = {"IDGZ_KV2_FIND_RESULT", "IDGZ_KV2_SELECTION_A", "IDGZ_KV2_SELECTION_B",
                                         "IDGZ_ZR5_DISP_TOOLBAR", "IDGZ_KV2_SHOW_STATUS_BAR", "IDGZ_CUSTOMIZE_TOOLBAR"};
    pf::Array a;
    for (int t : tags)
        a.push_back(t < 0 ? pf::Value(Rec::separatorRecord()) : pf::Value(Rec::itemRecord(t, labels[std::size_t(t) % 6])));
    return a;
}

// A browse function whose two tool views can be customised.
class ToolbarBrowseFunction : public browsetest::TestBrowseFunction {
public:
    std::string className() const override { return "ToolbarBrowseFunction"; }
    // Both tool views get the same items and defaults, so a difference between the thumbnail and
    // image view tests comes from the window's mode and not from the data. The expected lists
    // further down are derived from these two record lists; a change here has to be followed
    // through to them.
    ToolbarBrowseFunction() {
        for (auto* t : {&tool, &editTool}) {
            *t = std::make_shared<Rec>(pf::Rect(0, 0, 1200, 50));
            // 80, 91, 130 and 2013 are fixed; 500 is always visible, 501 always hidden.
            (*t)->setAllToolbarItemInfo(recordsOf({310, 311, -1, 320, -1, 321, 322, 80, 91, 130, 2013, 500, 501, -1}));
            (*t)->setDefaultToolbarItemInfo(recordsOf({310, 80, 311, -1, 320, 130, 500, 91}));
            (*t)->setAlwaysVisibleTags({500});
            (*t)->setAlwaysHiddenTags({501});
            // Built without labels: the window's set-up (labels shown) makes it taller.
            (*t)->setupToolbar_infoArray_needLabel_buttonSize(pf::Rect(0, 0, 1200, 50), std::nullopt, false, 32);
        }
    }
    std::optional<std::shared_ptr<pf::View>> getPluginToolView() override { return std::shared_ptr<pf::View>(tool); }
    std::optional<std::shared_ptr<pf::View>> getPluginToolEditView() override { return std::shared_ptr<pf::View>(editTool); }
    // Records the sender and reloads nothing itself, so a test can count the calls, and whatever
    // reloading it sees afterwards comes from the window.
    void doReload(pf::Object* sender) override { reloadSenders.push_back(sender); }
    std::shared_ptr<Rec> tool, editTool;
    std::vector<pf::Object*> reloadSenders;
};

// A function-local static, because the window is given the address of this object; it stays valid
// for all windows opened during the run.
ZRPluginClassOf<ToolbarBrowseFunction>& browseClass() {
    static ZRPluginClassOf<ToolbarBrowseFunction> c("ToolbarBrowseFunction");
    return c;
}

class BrowseControls : public BrowseFixture {
protected:
    void SetUp() override {
        BrowseFixture::SetUp();
        pf::RunLoop::ensureApplication();
    }
    // The window goes first, while the state set up by the base fixture still exists; the base
    // then clears up.
    void TearDown() override {
        window_.reset();
        BrowseFixture::TearDown();
    }
    // The fixture owns the window and the caller gets a reference. That reference ends with
    // window_.reset() or with the next open(), which replaces the window.
    ZRBrowsWindowController& open() {
        window_ = makeWindow();
        window_->showWindow(nullptr);
        return *window_;
    }
    // The class has to be set before setPluginObj(nullptr): after that call currentPlugin() is
    // expected to be an instance of this class, which function() relies on.
    ZRBrowsWindowController& openWithBrowseFunction() {
        open();
        window_->setBrowseFunctionClass(&browseClass());
        window_->setPluginObj(nullptr);
        return *window_;
    }
    // Valid only while the window runs ToolbarBrowseFunction. With another plug-in class the cast
    // gives null and there is nothing to dereference, so tests that use the real browse function
    // go through customizableToolView() instead.
    ToolbarBrowseFunction& function() { return *std::dynamic_pointer_cast<ToolbarBrowseFunction>(window_->currentPlugin()); }
    // Asks the window about a command through a temporary menu item that carries just the tag. No
    // answer from the window counts as disabled.
    bool validate(ZRBrowseCommandTag tag) {
        pf::MenuItem item("x", "doPluginToolButton:");
        item.setTag(tag);
        return window_->validateMenuItem(item).value_or(false);
    }
    std::shared_ptr<ZRBrowsWindowController> window_;
};

} // namespace

// Traces one customisation from sheet to storage. The default list 310, 80, 311, -1, 320, 130,
// 500, 91 is offered without its fixed items as 310, 311, -1, 320. The edits make it 321, 310, -1,
// 320, and the fixed defaults 80, 130, 500, 91 are appended on OK.
TEST_F(BrowseControls, CustomisationStoresTheListWithFixedDefaultsAtTheEndAndOneSeparatorPerRun) {
    auto& w = openWithBrowseFunction();
    ASSERT_TRUE(w.currentPlugin());
    ASSERT_TRUE(validate(293));
    std::vector<long> offeredCurrent, offeredPalette;
    pf::testing::ModalScript script;
    // The callback runs while the sheet is open, so the script has to be in place before the
    // command that opens it. What the sheet offers is copied out here and compared after it has
    // closed.
    script.answer("ZRToolbarCustomizeDialog", 1, [&](pf::ModalWindow&) {
        auto* d = ZRToolbarCustomizeDialog::runningDialog();
        ASSERT_NE(d, nullptr);
        offeredCurrent = tagsOf(d->getCurrentToolbarItemInfo());
        offeredPalette = tagsOf(d->paletteItems());
        // The user puts 321 first and removes 311.
        const pf::Array palette = d->paletteItems();
        // The row is looked up by tag, so the step doesn't depend on where the palette puts 321.
        long row321 = -1;
        for (std::size_t i = 0; i < palette.size(); ++i)
            if (Rec::tagOfRecord(palette[i]) == 321) row321 = long(i);
        // Row numbers refer to the list as it stands at that moment. Inserting 321 at the front
        // gives 321, 310, 311, -1, 320, which moves 311 from row 1 to row 2 for the removal that
        // follows.
        d->addPaletteRows_beforeRow({row321}, 0);
        d->removeRows({2}); // 311 after the insertion
    });
    w.doPluginToolButton_tag(nullptr, 293);
    EXPECT_TRUE(script.problems().empty());
    // No fixed item is offered; separators stay in the list shown now.
    EXPECT_EQ(offeredCurrent, (std::vector<long>{310, 311, -1, 320}));
    EXPECT_EQ(offeredPalette, (std::vector<long>{321, 322, -1}));
    // The stored list ends with the fixed items of the default list in their order.
    EXPECT_EQ(tagsOf(defaults().arrayForKey("zrUDCustomizedBrowseToolbarItems")),
              (std::vector<long>{321, 310, -1, 320, 80, 130, 500, 91}));
    // The palette: everything not stored, the two separators in a row kept once.
    EXPECT_EQ(tagsOf(defaults().arrayForKey("zrUDCustomizedBrowseAvailableToolbarItems")),
              (std::vector<long>{311, -1, 322, 2013, 501, -1}));
    // The flag is stored beside the list; other code paths use it to tell a list the user made
    // from one that merely happens to be stored.
    EXPECT_TRUE(defaults().boolForKey("UDDidCustomizeBrowseToolbar"));
    // Customising in the thumbnail view must leave the image view's key without a list.
    EXPECT_FALSE(defaults().objectForKey("zrUDCustomizedEditToolbarItems").isArray());
    // The tool view shows the new list.
    EXPECT_EQ(tagsOf(function().tool->getCurrentToolbarItemInfo()),
              (std::vector<long>{321, 310, -1, 320, 80, 130, 500, 91}));
    // The stored lists survive the next start.
    reloadDefaults();
    // Eight entries: the four from the sheet and the four fixed defaults, read back after the
    // defaults were loaded again.
    EXPECT_EQ(tagsOf(defaults().arrayForKey("zrUDCustomizedBrowseToolbarItems")).size(), 8u);
}

// The order of the steps matters. Cancel comes first, so the Browse key is still empty when the
// image view stores its list, and the later check for nil shows that the two modes keep separate
// keys.
TEST_F(BrowseControls, CancelAndOtherModesAndFunctionsStoreNothingOrOnlyTheirOwnKeys) {
    auto& w = openWithBrowseFunction();
    {
        pf::testing::ModalScript script;
        // Answer 0 cancels. Two rows are removed first so that there is a change to discard; a
        // cancelled sheet without edits would prove nothing.
        script.answer("ZRToolbarCustomizeDialog", 0, [](pf::ModalWindow&) {
            ZRToolbarCustomizeDialog::runningDialog()->removeRows({0, 1});
        });
        w.doCustomizeToolbar(nullptr);
        EXPECT_TRUE(script.isFullyConsumed());
    }
    EXPECT_TRUE(defaults().objectForKey("zrUDCustomizedBrowseToolbarItems").isNil());
    EXPECT_EQ(tagsOf(function().tool->getCurrentToolbarItemInfo()).front(), 310);
    // The image view writes the Edit keys only.
    w.setBrowsMode(2);
    {
        pf::testing::ModalScript script;
        // Reset followed by OK still counts as customising: a list is stored and the flag is set.
        // The order differs from the default list, because the sheet returns 310, 311, -1, 320 and
        // the fixed items 80, 130, 500, 91 follow, so 80 moves from second place to fifth.
        script.answer("ZRToolbarCustomizeDialog", 1, [](pf::ModalWindow&) {
            ZRToolbarCustomizeDialog::runningDialog()->resetToDefault();
        });
        w.doCustomizeToolbar(nullptr);
        EXPECT_TRUE(script.isFullyConsumed());
    }
    EXPECT_EQ(tagsOf(defaults().arrayForKey("zrUDCustomizedEditToolbarItems")),
              (std::vector<long>{310, 311, -1, 320, 80, 130, 500, 91}));
    EXPECT_TRUE(defaults().boolForKey("UDDidCustomizeEditToolbar"));
    EXPECT_TRUE(defaults().objectForKey("zrUDCustomizedBrowseToolbarItems").isNil());
    // Outside the browse function no sheet opens.
    w.setCurPluginInfo(ZRPluginInfo{10, 3, 0, 0});
    // A script without answers. The check relies on an unexpected sheet showing up in its
    // problems.
    pf::testing::ModalScript none;
    w.doCustomizeToolbar(nullptr);
    EXPECT_TRUE(none.problems().empty());
    EXPECT_FALSE(validate(293));
}

TEST_F(BrowseControls, ItemListOperations) {
    // The input has separators in runs of two, singly and at the end, so each operation shows how
    // it treats them: the clean-up shortens a run to one and keeps a separator at either end,
    // while the list of available items removes the current ones and leaves every separator in
    // place.
    const pf::Array records = recordsOf({310, -1, -1, 320, -1, 321, -1, -1});
    // Both vectors are computed while the table is built, and the loop below just compares them.
    // The lookup by tags and the removal of unknown items follow the order of the tag list and not
    // that of the records: asking for 321, 999, 310 gives 321, 310.
    struct Case {
        const char* what;
        std::vector<long> got, want;
    } cases[] = {
        {"records by tags, unknown tags skipped",
         tagsOf(TevToolbarItemCoordinator::setupToolbarItems_byTagArray(records, pf::Array{pf::Value(321), pf::Value(999), pf::Value(310)})),
         {321, 310}},
        {"needless separators in records", tagsOf(TevToolbarItemCoordinator::removeNeedlessSeparatorToolbarItem(records)),
         {310, -1, 320, -1, 321, -1}},
        {"needless separators in tags",
         tagsOf(TevToolbarItemCoordinator::removeNeedlessSeparatorToolbarItem_typeIsDictionary(
             pf::Array{pf::Value(-1), pf::Value(-1), pf::Value(5), pf::Value(-1)}, false)),
         {-1, 5, -1}},
        {"all separators", tagsOf(TevToolbarItemCoordinator::removeAllSeparatorToolbarItem(pf::Array{pf::Value(-1), pf::Value(5), pf::Value(-1)})),
         {5}},
        {"not existing items", tagsOf(TevToolbarItemCoordinator::removeNotExistItem_allItems(pf::Array{pf::Value(320), pf::Value(7), pf::Value(310)}, records)),
         {320, 310}},
        {"available items", tagsOf(TevToolbarItemCoordinator::getAvailableToolbarItemsFromAllToolbarItems_currentToolbarItems(records, pf::Array{pf::Value(320)})),
         {310, -1, -1, -1, 321, -1, -1}},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
    EXPECT_TRUE(TevToolbarItemCoordinator::isExistItem_forItemArray(5, pf::Array{pf::Value(5)}));
    EXPECT_FALSE(TevToolbarItemCoordinator::isExistItem_forItemArray(6, pf::Array{pf::Value(5)}));
}

// Growth is provoked by switching labels on. The fixture's tool views are built without them, so
// doToolbarItemTextAndSizeChange() makes them taller. Each mode has a view of its own, which is
// why both cases start from a view that hasn't grown yet.
TEST_F(BrowseControls, StripFittingAtStartAndWhenTheToolViewGrows) {
    auto& w = openWithBrowseFunction();
    const double strip = w.toolView()->frame().height();
    // The initial adjustment takes 6 off the strip's height. This is measured before the growth
    // cases, which read the height afresh.
    w.toolbar().adjustInitialFrame();
    EXPECT_EQ(w.toolView()->frame().height(), strip - 6);

    // A tool view that grows takes the window with it, or cuts the display view when
    // the window fills the screen's visible height already.
    if (!w.getToolbarStatus()) w.doToolbarShowHide(nullptr);
    const pf::Rect visible = pf::Screen::mainScreen().visibleFrame();
    // Two ways of finding the room: with the window as high as the screen allows, the display view
    // gives way; with space left, the window itself gets higher.
    struct Case {
        int mode;
        bool fillsScreen;
    } cases[] = {{1, true}, {2, false}};
    for (const auto& c : cases) {
        w.setBrowsMode(c.mode);
        auto& tool = c.mode == 1 ? *function().tool : *function().editTool;
        // The second frame is 300 lower than the visible area and starts 100 above its bottom, so
        // there is room to grow on both sides.
        if (c.fillsScreen) w.window()->setFrame(visible);
        else w.window()->setFrame(pf::Rect(visible.origin.x, visible.origin.y + 100, 1000, visible.height() - 300));
        // All heights are read after the mode and the window frame have been set, since both can
        // change the layout; from here on the label change is the one thing that moves them.
        const double h0 = tool.frame().height();
        const double strip0 = w.toolView()->frame().height();
        const double window0 = w.window()->frame().height();
        const double display0 = w.displayView()->frame().height();
        w.doToolbarItemTextAndSizeChange(tool.getCurrentToolbarItemInfo());
        // The growth is measured and not assumed, as it depends on the height of the labels. The
        // other heights have to change by exactly this amount or not at all.
        const double d = tool.frame().height() - h0;
        ASSERT_GT(d, 0) << "labels make the tool view taller";
        EXPECT_EQ(w.toolView()->frame().height(), strip0 + d) << c.mode;
        const pf::Rect content = w.window()->contentView()->bounds();
        // The y axis runs upwards, so the upper edge of the strip is its maxY, and it has to
        // coincide with the height of the content view.
        EXPECT_EQ(w.toolView()->frame().maxY(), content.height()) << "the strip stays at the top";
        if (c.fillsScreen) {
            EXPECT_EQ(w.window()->frame().height(), window0);
            // The strip's gain is the display view's loss; the window keeps its height.
            EXPECT_EQ(w.displayView()->frame().height(), display0 - d);
        } else {
            EXPECT_EQ(w.window()->frame().height(), window0 + d);
            EXPECT_EQ(w.displayView()->frame().height(), display0);
        }
    }
}

// Covers three situations: a first start with a customised list, a later start, and a first start
// with a list that was stored without the customised flag.
TEST_F(BrowseControls, CameraControlItemIsAddedOnceAndJoinsACustomisedList) {
    auto& w = open();
    w.setCurPluginInfo(ZRPluginInfo{3, 1, 0, 0});
    // The menu that holds the firmware-update item (Help) takes the item.
    std::shared_ptr<pf::Menu> menu;
    // Takes the first top-level menu whose submenu holds tag 420. Entries without a submenu are
    // passed over.
    for (const auto& top : w.mainMenu()->itemArray())
        if (!menu && top->submenu() && top->submenu()->itemWithTag(420)) menu = top->submenu();
    ASSERT_NE(menu, nullptr);
    const auto itemsBefore = menu->numberOfItems();
    // With the flag set, the stored list counts as the user's own, so 348 is appended to it: 310,
    // -1 becomes 310, -1, 348.
    defaults().setBool_forKey(true, "UDDidCustomizeBrowseToolbar");
    defaults().setObject_forKey(pf::Value(pf::Array{pf::Value(310), pf::Value(-1)}), "zrUDCustomizedBrowseToolbarItems");
    w.insertCameraControlPluginItemIfInstalled();
    EXPECT_EQ(tagsOf(defaults().arrayForKey("zrUDCustomizedBrowseToolbarItems")), (std::vector<long>{310, -1, 348}));
    ASSERT_TRUE(menu->itemWithTag(348));
    EXPECT_EQ(menu->itemWithTag(348)->title(), "Camera Control");
    // Two entries are added, a separator and then the item, so they sit at the old count and the
    // old count plus one.
    EXPECT_EQ(menu->numberOfItems(), itemsBefore + 2);
    EXPECT_TRUE(menu->itemAtIndex(itemsBefore)->isSeparatorItem());
    EXPECT_EQ(menu->itemAtIndex(itemsBefore + 1)->tag(), 348);
    // Later starts leave the list and the menu as they are.
    defaults().setObject_forKey(pf::Value(pf::Array{pf::Value(310)}), "zrUDCustomizedBrowseToolbarItems");
    // The list was put back to 310 alone, as if the user had taken the button out. It must not
    // come back, and the menu must not receive a second pair of entries.
    w.insertCameraControlPluginItemIfInstalled();
    EXPECT_EQ(tagsOf(defaults().arrayForKey("zrUDCustomizedBrowseToolbarItems")), (std::vector<long>{310}));
    EXPECT_EQ(menu->numberOfItems(), itemsBefore + 2);
    // A list never customised is removed on the first start, so the defaults apply.
    window_.reset();
    // The defaults are emptied so that the next window again counts as a first start. The earlier
    // window is gone by now, and w must not be used past this point.
    resetDefaults();
    auto& w2 = open();
    w2.setCurPluginInfo(ZRPluginInfo{3, 1, 0, 0});
    defaults().setObject_forKey(pf::Value(pf::Array{pf::Value(310)}), "zrUDCustomizedBrowseToolbarItems");
    w2.insertCameraControlPluginItemIfInstalled();
    // Here the customised flag isn't set, so the list is dropped instead of extended.
    EXPECT_TRUE(defaults().objectForKey("zrUDCustomizedBrowseToolbarItems").isNil());
    EXPECT_TRUE(defaults().boolForKey("UDDidLaunchAfterInstallCameraControl"));
}

// Listens to the notifications behind the status bar. An announcement is a pair, the count first
// and the size second, which is why the checks expect two entries and read them by position.
TEST_F(BrowseControls, StatusBarAnnouncesCountsAndSizes) {
    const std::string dir = tempDir() + "/pictures";
    fs::create_directories(dir + "/sub");
    for (const char* n : {"a.jpg", "b.jpg"}) {
        ASSERT_TRUE(browsetest::writeTestJPEG(dir + "/" + n));
    }
    defaults().setObject_forKey(pf::Value(dir), "zrBWOpenDirPathKey");
    auto& w = open();
    w.startBrowseFunction();
    auto view = w.firstThumbnailView();
    // Three thumbnails are expected: the two pictures and the sub folder.
    ASSERT_TRUE(spinUntil([&] { return !view->isLoading() && view->numberOfThumbnailsIgnoreFilter(true) == 3; }));
    std::vector<std::pair<std::string, std::string>> heard;
    std::vector<pf::ObserverToken> tokens;
    for (const char* name : {"zrStatusBarSetSumCountNotification", "zrStatusBarSetSumSizeNotification",
                             "zrStatusBarSetTransferSumCountNotification", "zrStatusBarSetTransferSumSizeNotification"})
        tokens.push_back(pf::NotificationCenter::defaultCenter().addObserverForName_object_usingBlock(
            name, &w, [&heard](const pf::Notification& n) {
                // The name is kept with the text, because the transfer announcements are told
                // apart from the ordinary ones by name alone.
                heard.emplace_back(n.name(), n.userInfo().at("string").stringValue());
            }));
    // File sizes arrive with the pictures.
    ASSERT_TRUE(spinUntil([&] {
        // A size of 0 means that a file's size hasn't arrived yet. Folders are left out of the
        // wait, as they may stay at 0.
        for (const auto& t : view->thumbnailsIgnoreFilter(false))
            if (!t->isDirectory() && t->fileSize() == 0) return false;
        return true;
    }));
    std::uint64_t total = 0;
    for (const auto& t : view->thumbnailsIgnoreFilter(false)) total += t->fileSize();
    ASSERT_GT(total, 0u);
    // Only the folder selected: the whole view is announced (the selection change announces it).
    view->unselectAll();
    // Deselecting can itself announce something, so the record is emptied after it and before the
    // step under test.
    heard.clear();
    // The last argument suppresses the selection notification, yet the status bar's two
    // announcements are still expected.
    view->selectThumbnail_expandSelection_postNotification(view->thumbnailWithPath_ignoreFilter(dir + "/sub", true), false, false);
    ASSERT_EQ(heard.size(), 2u);
    // The number is looked for after a colon and a space, so the wording around it may differ.
    // With just a folder selected it is the count of the whole view and not 1.
    EXPECT_NE(heard[0].second.find(": " + std::to_string(view->numberOfThumbnails())), std::string::npos) << heard[0].second;
    EXPECT_EQ(heard[1].second, ZRUtilsGetSizeString(total));
    heard.clear();
    // One file selected.
    auto a = view->thumbnailWithPath_ignoreFilter(dir + "/a.jpg", true);
    view->selectThumbnail_expandSelection_postNotification(a, false, false);
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_NE(heard[0].second.find(": 1"), std::string::npos) << heard[0].second;
    EXPECT_EQ(heard[1].second, ZRUtilsGetSizeString(a->fileSize()));
    heard.clear();
    // A transfer with nothing selected announces 0.
    view->unselectAll();
    heard.clear();
    // Called directly, since no transfer runs in this test. The names must be those of the
    // transfer notifications, even though the selection is empty.
    w.statusBar().postSelectedTransferCountAndSize(&w, view.get());
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_EQ(heard[0].first, "zrStatusBarSetTransferSumCountNotification");
    EXPECT_NE(heard[0].second.find(": 0"), std::string::npos) << heard[0].second;
    // The observer blocks refer to the local vector, so they have to be gone before it is.
    for (auto& t : tokens) pf::NotificationCenter::defaultCenter().removeObserver(t);
}

// The values sit on the borders between units. 1048575 bytes is one byte short of 1024 KB and is
// cut to 1023 KB, not rounded up; one byte more switches to MB with one decimal. The 3 GB value
// needs 64-bit arithmetic, as 3 x 1024 x 1024 x 1024 is too large for a signed 32-bit int.
TEST_F(BrowseControls, SizeTextsAcrossUnits) {
    struct Case {
        std::uint64_t bytes;
        const char* text;
    } cases[] = {{0, "0 KB"}, {1048575, "1023 KB"}, {1048576, "1.0 MB"}, {5u * 1024 * 1024 + 512 * 1024, "5.5 MB"},
                 {3ull * 1024 * 1024 * 1024, "3.0 GB"}};
    for (const auto& c : cases) EXPECT_EQ(ZRUtilsGetSizeString(c.bytes), c.text) << c.bytes;
}

// The text of the plug-in's own field is set before the clearing and has to survive it; the six
// file fields have to come out empty.
TEST_F(BrowseControls, FooterFieldsClearLayOutAndTheJobIndicatorRuns) {
    auto& w = open();
    auto& f = w.statusBar().footerFields();
    for (const auto& t : {f.name, f.date, f.format, f.geometry, f.size, f.ytNumOfFiles}) t->setStringValue("x");
    w.setValueToPluginExtStatusBarItem("light box");
    w.clearStatusBarInfo();
    for (const auto& t : {f.name, f.date, f.format, f.geometry, f.size, f.ytNumOfFiles}) EXPECT_EQ(t->stringValue(), "");
    EXPECT_EQ(f.ext->stringValue(), "light box");
    // Start values for the layout. Format ends at 10 + 60 = 70, and with a gap of 3 geometry
    // starts at 73. That ends at 153, so size starts at 156 and ends at 206, where the extension
    // area follows without a gap.
    f.format->setFrame(pf::Rect(10, 2, 60, 18));
    f.geometry->setFrame(pf::Rect(0, 2, 80, 18));
    f.size->setFrame(pf::Rect(0, 2, 50, 18));
    f.format->setHidden(true);
    // The raw field is given a parent first, so that the default layout has something to detach.
    f.editExt->addSubview(f.rawExt);
    w.statusBar().setDefaultLayout();
    EXPECT_FALSE(f.format->isHidden());
    EXPECT_EQ(f.geometry->frame().origin.x, 73);
    EXPECT_EQ(f.size->frame().origin.x, 156);
    EXPECT_EQ(f.extParent->frame().origin.x, 206);
    EXPECT_EQ(f.extParent->frame().width(), 400);
    EXPECT_EQ(f.rawExt->superview(), nullptr);
    w.performAction("processStatusBarAnimationStart:", nullptr);
    EXPECT_TRUE(f.progressCircle->isAnimating());
    EXPECT_FALSE(f.progressCircle->isHidden());
    w.performAction("processStatusBarAnimationStop:", nullptr);
    EXPECT_FALSE(f.progressCircle->isAnimating());
}

// Sub folders need both the thumbnail view and the browse function. The mode is set back to 1
// before the function is changed, so each refusal has a single cause.
TEST_F(BrowseControls, QueriesAnswerTheWindowsState) {
    auto& w = open();
    w.startBrowseFunction();
    EXPECT_TRUE(w.isBackToBrows()) << "empty history";
    EXPECT_FALSE(w.isBackToEdit());
    EXPECT_TRUE(w.canShowSubFolder());
    w.setBrowsMode(2);
    EXPECT_FALSE(w.canShowSubFolder()) << "image view";
    w.setBrowsMode(1);
    w.setCurPluginInfo(ZRPluginInfo{23, 3, 0, 0});
    EXPECT_FALSE(w.canShowSubFolder()) << "another function";
    EXPECT_FALSE(w.isValidSimilarSearch());
    EXPECT_TRUE(ZRBrowsWindowController::fullUpdateOrvelDB());
    EXPECT_FALSE(w.isInSearch());
    EXPECT_EQ(w.getAddressTextFieldString(), w.addressField()->stringValue());
    EXPECT_FALSE(w.getSelectedTabIdentifierInTreeTab().empty());
}

namespace {
// Retitles a menu with two items tagged 420 and answers the titles of its submenu.
std::vector<std::string> retitledFirmwareItems(ZRBrowsWindowController& w) {
    // The submenu hangs on the second entry, and the first has none, so the search has to get past
    // an entry without a submenu. Inside it lie one unrelated item and two with tag 420.
    auto top = pf::Menu::menuWithTitle("top");
    auto sub = pf::Menu::menuWithTitle("sub");
    for (long tag : {1L, 420L, 420L}) {
        auto i = pf::MenuItem::itemWithTitle("old");
        i->setTag(tag);
        sub->addItem(i);
    }
    auto holder = pf::MenuItem::itemWithTitle("holder");
    top->addItem(pf::MenuItem::itemWithTitle("first"));
    top->addItem(holder);
    top->setSubmenu_forItem(sub, holder.get());
    w.exchangeFirmupdateMenuString(*top);
    std::vector<std::string> titles;
    // Titles are returned in menu order: index 0 is the unrelated item, index 1 the first 420 and
    // index 2 the second.
    for (long i = 0; i < sub->numberOfItems(); ++i) titles.push_back(sub->itemAtIndex(i)->title());
    return titles;
}
// A suite of its own for the test that runs in a child process. The parent starts it by its full
// name, so renaming the suite or the test means changing that string too.
class BrowseControlsChild : public BrowseControls {};
} // namespace

// The area is the application's own (its Info.plist); a stored setting does not change it.
TEST_F(BrowseControls, FirmwareItemIsRetitledByDestinationArea) {
    auto& w = open();
    // Area 3 has a title of its own, as the child test shows. Storing 3 here and still getting the
    // plain title shows that the stored value isn't consulted.
    defaults().setInteger_forKey(3, "TevUDDestinationArea");
    EXPECT_EQ(retitledFirmwareItems(w), (std::vector<std::string>{"old", "Update Camera Firmware...", "old"}))
        << "a second 420 is left alone";
    // A menu without items must be accepted and simply leave nothing to retitle.
    pf::Menu empty;
    w.exchangeFirmupdateMenuString(empty);

    // The area belongs to the application bundle, so each value gets a copied application folder
    // and a fresh process that is pointed at it.
    for (long area : {3L, 2L}) {
        SCOPED_TRACE(area);
        ApplicationFolderCopy app({});
        pf::Dictionary info = pf::Bundle::mainBundle()->infoDictionary();
        info["TevDestinationArea"] = pf::Value(std::int64_t(area));
        // The edited property list has to be in the copy before the child starts, as the child
        // reads its area from there.
        ASSERT_TRUE(pf::PropertyList::writeToFile(pf::Value(info), app.path() + "/Info.plist").ok());
        EXPECT_EQ(runTestChild("BrowseControlsChild.FirmwareItemOfTheArea",
                               {{"LUMIO_BUNDLE_PATH", app.path()}, {"BROWSE_EXPECTED_AREA", std::to_string(area)}}),
                  0);
    }
}

TEST_F(BrowseControlsChild, FirmwareItemOfTheArea) {
    const long area = std::atol(std::getenv("BROWSE_EXPECTED_AREA"));
    // Confirms first that the child really sees the area it was started for; otherwise the title
    // could be right for the wrong reason.
    ASSERT_EQ(ZRInformation::getInformationObject()->getDestinationArea(), area);
    // Index 1 is the first item tagged 420, the one that gets a new title.
    EXPECT_EQ(retitledFirmwareItems(open())[1],
              area == 3 ? "Update Camera Firmware and Languages..." : "Update Camera Firmware...");
}

// Nothing is renamed on disk. The test checks that the window rewrites the paths it holds, in the
// thumbnails and, where it names the moved folder, in the address field.
TEST_F(BrowseControls, FolderMoveRewritesThumbnailsAndTheAddressOfThatFolder) {
    const std::string dir = tempDir() + "/pictures";
    fs::create_directories(dir);
    ASSERT_TRUE(browsetest::writeTestJPEG(dir + "/a.jpg"));
    defaults().setObject_forKey(pf::Value(dir), "zrBWOpenDirPathKey");
    auto& w = open();
    w.startBrowseFunction();
    auto view = w.firstThumbnailView();
    ASSERT_TRUE(spinUntil([&] { return !view->isLoading() && view->numberOfThumbnailsIgnoreFilter(true) == 1; }));
    // The address shows the parent: it stays.
    w.addressField()->setStringValue(tempDir());
    w.replaceDirPathFrom_to(dir, tempDir() + "/renamed");
    EXPECT_EQ(w.addressField()->stringValue(), tempDir());
    EXPECT_EQ(view->thumbnailsIgnoreFilter(true).front()->fullPath(), tempDir() + "/renamed/a.jpg");
    // The address shows the folder: it follows. A sibling with a longer name is no child.
    w.addressField()->setStringValue(tempDir() + "/renamed");
    // The old path is a plain string prefix of the current one but not a folder in it. A match by
    // characters alone would turn renamed/a.jpg into xamed/a.jpg.
    w.replaceDirPathFrom_to(tempDir() + "/ren", tempDir() + "/x");
    EXPECT_EQ(view->thumbnailsIgnoreFilter(true).front()->fullPath(), tempDir() + "/renamed/a.jpg");
    // Now the address names exactly the moved folder, so it changes along with the thumbnails.
    w.replaceDirPathFrom_to(tempDir() + "/renamed", tempDir() + "/again");
    EXPECT_EQ(w.addressField()->stringValue(), tempDir() + "/again");
}

TEST_F(BrowseControls, OptionMenuItemsFollowTheFlag) {
    auto& w = open();
    auto menu = pf::Application::sharedApplication().mainMenu();
    // Without an application menu the window's own is used. The window keeps ownership, so the
    // shared pointer gets a deleter that does nothing.
    if (!menu) menu = std::shared_ptr<pf::Menu>(w.mainMenu(), [](pf::Menu*) {});
    ASSERT_GT(menu->numberOfItems(), 0);
    auto& sub = menu->itemAtIndex(0)->submenu();
    ASSERT_TRUE(sub);
    while (sub->numberOfItems() < 11) sub->addItem(pf::MenuItem::itemWithTitle("filler"));
    // Disabling has two parts: the items are switched off and automatic enabling is turned off
    // with them. Setting the flag again has to restore both.
    w.setEnableOptionMenu(0);
    EXPECT_FALSE(sub->autoenablesItems());
    // Position 10 is the highest one looked at, which is why the menu was filled up to at least 11
    // items.
    for (long i : {0L, 2L, 8L, 10L}) EXPECT_FALSE(sub->itemAtIndex(i)->isEnabled()) << i;
    w.setEnableOptionMenu(1);
    EXPECT_TRUE(sub->autoenablesItems());
    for (long i : {0L, 2L, 8L, 10L}) EXPECT_TRUE(sub->itemAtIndex(i)->isEnabled()) << i;
}

// The customisation sheet as a user sees it, in both skins.
class ToolbarSheetLooks : public BrowseControls, public ::testing::WithParamInterface<const char*> {};

// Runs once per design name. The row counts follow from the fixture's lists: 310, 311, -1, 320 on
// the tool-bar side and 321, 322, -1 in the palette.
TEST_P(ToolbarSheetLooks, ListsAndButtonsShow) {
    const std::string design = GetParam();
    auto skin = std::make_shared<ZRSkin>();
    ASSERT_TRUE(skin->loadDesign(design).ok());
    auto& w = openWithBrowseFunction();
    // The checks inside the callback count for nothing if it isn't called, so the test asks for
    // this flag at the end.
    bool looked = false;
    pf::testing::ModalScript script;
    script.answer("ZRToolbarCustomizeDialog", 0, [&](pf::ModalWindow& mw) {
        auto* d = ZRToolbarCustomizeDialog::runningDialog();
        ASSERT_NE(d, nullptr);
        // A few rounds of event handling give the sheet the chance to lay itself out and paint
        // before its picture is taken.
        for (int i = 0; i < 5; ++i) pf::Application::processEvents();
        browsetest::grabWindow(static_cast<pf::Window*>(&mw), "toolbar-sheet-" + design);
        EXPECT_EQ(d->toolbarTable()->numberOfRows(), 4);
        EXPECT_EQ(d->paletteTable()->numberOfRows(), 3);
        // Column 0, row 2: the separator has to appear as a readable entry and not as an empty
        // line.
        EXPECT_EQ(d->toolbarTable()->objectValueAt(0, 2).stringValue(), "— Separator —");
        looked = true;
    });
    w.doCustomizeToolbar(nullptr);
    EXPECT_TRUE(looked);
}

INSTANTIATE_TEST_SUITE_P(BothSkins, ToolbarSheetLooks, ::testing::Values("tsb", "tsb2"));

namespace {

// A right press on a widget, as the window system delivers it.
void rightPress(pf::View& view, const QPointF& at) {
    QWidget* w = pf::ui::widgetOf(&view);
    ASSERT_NE(w, nullptr);
    // The press carries the right button in its state, and the release carries none. sendEvent()
    // delivers directly, so a menu opened by the press has been dealt with by the time the helper
    // returns.
    QMouseEvent press(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::RightButton, Qt::RightButton, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), Qt::RightButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &release);
}

} // namespace

// Compares the buttons of the rebuilt strip with what the commands answered before. The states are
// established through validate() first, so the expected values rest on the window's own answers
// for 210, 121, 63 and 297.
TEST_F(BrowseControls, CustomisedToolBarButtonsFollowTheirCommandsState) {
    auto& w = open();
    w.setBrowseFunctionClass(ZRBrowseFunctionPluginClass());
    w.setPluginObj(nullptr);
    auto* tool = w.customizableToolView();
    ASSERT_NE(tool, nullptr);
    // Thumbnails (210) is the mode shown; rotation (121) and deletion (63) want a selection.
    for (int tag : {210, 121, 63}) ASSERT_FALSE(validate(tag)) << tag;
    ASSERT_TRUE(validate(297));
    pf::testing::ModalScript script;
    script.answer("ZRToolbarCustomizeDialog", 1, [](pf::ModalWindow&) {
        auto* d = ZRToolbarCustomizeDialog::runningDialog();
        ASSERT_NE(d, nullptr);
        // Any change to the list would do. The removed button has tag 200, and its absence
        // afterwards proves that the strip shows the new list.
        d->removeRows({0}); // the navigation button
    });
    w.doCustomizeToolbar(nullptr);
    ASSERT_TRUE(script.isFullyConsumed());
    ASSERT_EQ(tool->buttonWithTag(200), nullptr);
    struct Case {
        int tag;
        bool enabled;
    } cases[] = {{210, false}, {121, false}, {63, false}, {297, true}, {211, true}};
    for (const auto& c : cases) {
        auto b = tool->buttonWithTag(c.tag);
        ASSERT_NE(b, nullptr) << c.tag;
        EXPECT_EQ(b->isEnabled(), c.enabled) << c.tag;
    }
}

TEST_F(BrowseControls, RightClickOnTheToolBarOffersHideAndCustomiseOnlyInTheThumbnailView) {
    auto& w = open();
    w.setBrowseFunctionClass(ZRBrowseFunctionPluginClass());
    w.setPluginObj(nullptr);
    if (!w.getToolbarStatus()) w.doToolbarShowHide(nullptr);
    auto* tool = w.customizableToolView();
    ASSERT_NE(tool, nullptr);
    std::vector<std::string> titles;
    std::vector<long> tags;
    {
        // Customise is chosen; the sheet that follows is cancelled.
        pf::testing::ModalScript script;
        // The answer is the position in the menu: 1 picks the second entry, Customise, and 0
        // further down picks Hide. The entries are read while the menu is open.
        script.answer("menu:toolbar", 1, [&](pf::ModalWindow&) {
            for (const auto& item : w.toolbar().contextMenu(&w).itemArray()) {
                titles.push_back(item->title());
                tags.push_back(item->tag());
            }
        });
        script.answer("ZRToolbarCustomizeDialog", 0);
        // On a button of the strip and on its empty end alike.
        auto refresh = tool->buttonWithTag(297);
        ASSERT_NE(refresh, nullptr);
        rightPress(*refresh, QPointF(3, 3));
        EXPECT_TRUE(script.isFullyConsumed()) << script.problems().size();
    }
    EXPECT_EQ(titles, (std::vector<std::string>{"Hide Tool Bar", "Customise Tool Bar..."}));
    EXPECT_EQ(tags, (std::vector<long>{292, 293}));
    {
        // Hide: the strip goes away.
        pf::testing::ModalScript script;
        script.answer("menu:toolbar", 0);
        // Four points from the right edge, where no button lies; the strip itself has to open the
        // menu there.
        rightPress(*tool, QPointF(tool->frame().width() - 4, 4));
        EXPECT_TRUE(script.isFullyConsumed());
    }
    EXPECT_FALSE(w.getToolbarStatus());
    // The strip is shown again so that the press in the image view meets a visible one. The final
    // check then proves that this press hid nothing.
    w.doToolbarShowHide(nullptr);
    // In the image view no menu shows.
    w.setBrowsMode(2);
    pf::testing::ModalScript none;
    rightPress(*tool, QPointF(4, 4));
    EXPECT_TRUE(none.problems().empty());
    EXPECT_TRUE(w.getToolbarStatus());
}

// The function's doReload() just notes its sender, so the second picture can appear only if the
// window reloads its thumbnails as well.
TEST_F(BrowseControls, DelayedRefreshReloadsTheFunctionThenTheWindow) {
    const std::string dir = tempDir() + "/pictures";
    fs::create_directories(dir);
    ASSERT_TRUE(browsetest::writeTestJPEG(dir + "/a.jpg"));
    defaults().setObject_forKey(pf::Value(dir), "zrBWOpenDirPathKey");
    auto& w = open();
    w.setBrowseFunctionClass(&browseClass());
    w.startBrowseFunction();
    auto view = w.firstThumbnailView();
    ASSERT_TRUE(spinUntil([&] { return !view->isLoading() && view->numberOfThumbnailsIgnoreFilter(true) == 1; }));
    ASSERT_TRUE(browsetest::writeTestJPEG(dir + "/b.jpg"));
    // Calls made while the function was starting are dropped, so that the count of one belongs to
    // the delayed refresh.
    function().reloadSenders.clear();
    w.performAction("doRefreshWithDelay:", nullptr);
    ASSERT_EQ(function().reloadSenders.size(), 1u);
    EXPECT_EQ(function().reloadSenders.front(), &w);
    // The view is fetched again in case the refresh put another in its place. The wait captures
    // the variable by reference and so looks at the new one.
    view = w.firstThumbnailView();
    EXPECT_TRUE(spinUntil([&] { return !view->isLoading() && view->numberOfThumbnailsIgnoreFilter(true) == 2; }));
}

// The two pictures differ in size, so 96 x 32 can only come from b.jpg. The name is checked as the
// first item, while the pixels may stand anywhere after it.
TEST_F(BrowseControls, StatusBarTellsTheChosenFileOrTheImageViewsOwnStrings) {
    const std::string dir = tempDir() + "/pictures";
    fs::create_directories(dir);
    ASSERT_TRUE(browsetest::writeTestJPEG(dir + "/a.jpg", 64, 48));
    ASSERT_TRUE(browsetest::writeTestJPEG(dir + "/b.jpg", 96, 32));
    defaults().setObject_forKey(pf::Value(dir), "zrBWOpenDirPathKey");
    auto& w = open();
    w.setBrowseFunctionClass(ZRBrowseFunctionPluginClass());
    w.startBrowseFunction();
    auto view = w.firstThumbnailView();
    ASSERT_TRUE(spinUntil([&] { return !view->isLoading() && view->numberOfThumbnailsIgnoreFilter(true) == 2; }));
    auto b = view->thumbnailWithPath_ignoreFilter(dir + "/b.jpg", true);
    ASSERT_TRUE(b);
    view->selectThumbnail_expandSelection_postNotification(b, false, true);
    w.updateStatusBar();
    // The file's name and pixels, one item each.
    EXPECT_TRUE(spinUntil([&] {
        const auto items = w.statusBar().itemStrings();
        return !items.empty() && items.front() == "b.jpg" &&
               std::find(items.begin(), items.end(), "96 x 32 pixels") != items.end();
    })) << w.statusBarShownText();
    // The image view's own strings: name, position in the folder it walks, pixels, scale.
    w.doPluginToolButton_tag(nullptr, 211);
    ASSERT_EQ(w.getBrowsMode(), 2);
    // Finding the text at position 0 means that the line starts with it; the scale that follows is
    // left open. The position reads 2 / 2 because b.jpg comes after a.jpg.
    EXPECT_TRUE(spinUntil([&] { return w.statusBarShownText().rfind("b.jpg  2 / 2  96 x 32", 0) == 0; }))
        << w.statusBarShownText();
    // Back to the thumbnails: the window's own strings again, the count once nothing is selected.
    w.doPluginToolButton_tag(nullptr, 210);
    ASSERT_EQ(w.getBrowsMode(), 1);
    // An empty set of indexes without extending the selection clears it, which brings the file
    // count back.
    view->selectThumbnailsAtIndexes_expandSelection_postNotification({}, false, true);
    w.updateStatusBar();
    EXPECT_TRUE(spinUntil([&] { return w.statusBarShownText().rfind(ZRLocalizedCount("IDGZ_ZR5_FILE_COUT_X", 2), 0) == 0; }))
        << w.statusBarShownText();
}

// Escape is tried before Return on purpose: once Return has stored a list, a later check for an
// empty key would fail.
TEST_F(BrowseControls, TheSheetTakesReturnAsOkAndEscapeAsCancel) {
    auto& w = openWithBrowseFunction();
    // The key goes to the top-level widget of the sheet, as a key press for the window would, and
    // is handled before the call returns.
    auto pressKey = [](pf::Window* window, int qtKey) {
        QWidget* content = pf::ui::contentWidgetOf(window);
        ASSERT_NE(content, nullptr);
        QKeyEvent press(QEvent::KeyPress, qtKey, Qt::NoModifier);
        QApplication::sendEvent(content->window(), &press);
    };
    // The key stops the sheet before the script's own (opposite) answer would.
    struct Case {
        int key;
        // Set to the opposite of what the key should do. If the key had no effect, the script's
        // answer would decide and the check on the stored list would fail.
        pf::ModalResponse scriptAnswer;
        bool stored;
    } cases[] = {{Qt::Key_Escape, 1, false}, {Qt::Key_Return, 0, true}};
    for (const auto& c : cases) {
        pf::testing::ModalScript script;
        script.answer("ZRToolbarCustomizeDialog", c.scriptAnswer, [&](pf::ModalWindow&) {
            auto* d = ZRToolbarCustomizeDialog::runningDialog();
            ASSERT_NE(d, nullptr);
            d->removeRows({0});
            pressKey(d->window(), c.key);
        });
        w.doCustomizeToolbar(nullptr);
        EXPECT_TRUE(script.isFullyConsumed());
        const pf::Value stored = defaults().objectForKey("zrUDCustomizedBrowseToolbarItems");
        EXPECT_EQ(stored.isArray(), c.stored) << c.key;
    }
    // Row 0 was 310, so after Return the stored list starts with 311. The removal made before
    // Escape has left no trace.
    EXPECT_EQ(tagsOf(defaults().arrayForKey("zrUDCustomizedBrowseToolbarItems")).front(), 311);
}

// Preferences confirmed with OK: a tool strip the user never customised goes back to its
// default items, a customised list is reconciled with what the strip offers, the status
// bar follows its setting and the navigator's default follows the mode.
TEST_F(BrowseControls, ConfirmedPreferencesRebuildTheStripsAndFollowTheSettings) {
    // In the first case the stored 311, 320 is ignored and deleted, because the flag is off. In
    // the second the list is tidied to 321, -1, 320. The fixed default items are not appended
    // here, unlike after the customisation sheet.
    struct Case {
        const char* what;
        bool customised;
        std::vector<int> stored;
        std::vector<long> shown;
    } cases[] = {
        {"never customised: the default items", false, {311, 320}, {310, 80, 311, -1, 320, 130, 500, 91}},
        {"customised: the list, a run of separators shown once, a tag no strip offers left out", true,
         {321, -1, -1, 320, 9999}, {321, -1, 320}},
    };
    for (const auto& c : cases) {
        auto& w = openWithBrowseFunction();
        ASSERT_TRUE(w.currentPlugin()) << c.what;
        pf::Array stored;
        for (int t : c.stored) stored.push_back(pf::Value(std::int64_t(t)));
        defaults().setBool_forKey(c.customised, "UDDidCustomizeBrowseToolbar");
        defaults().setBool_forKey(false, "TevUDVisibleColorMarksInControlArea");
        defaults().setObject_forKey(pf::Value(stored), "zrUDCustomizedBrowseToolbarItems");
        defaults().setObject_forKey(pf::Value(pf::Array{pf::Value(std::int64_t(310))}), "zrUDCustomizedBrowseAvailableToolbarItems");
        pf::NotificationCenter::defaultCenter().postNotificationName_object("zrOptionDlgPushedOkButtonNotification", nullptr);
        // The condition is never true, so this runs the event loop for the whole time allowed and
        // lets any work that the notification put off take place.
        browsetest::spinUntil([] { return false; }, 0.2);
        EXPECT_EQ(tagsOf(function().tool->getCurrentToolbarItemInfo()), c.shown) << c.what;
        EXPECT_EQ(defaults().objectForKey("zrUDCustomizedBrowseToolbarItems").isArray(), c.customised) << c.what;
        // The window is closed and released before the next round opens another, so that a single
        // window answers the notification.
        window_->close();
        window_.reset();
    }

    auto& w = openWithBrowseFunction();
    const struct {
        bool statusBarStored;
        long mode;
    } steps[] = {{!w.isStatusBarShow(), 1}, {w.isStatusBarShow(), 0}};
    for (const auto& s : steps) {
        defaults().setInteger_forKey(s.statusBarStored ? 1 : 0, "zrUDBrowsStatusBarKey");
        defaults().setInteger_forKey(s.mode, "TevUDMode");
        // Removed before each step, so a value found afterwards was written in answer to the
        // notification and isn't left over from the step before.
        defaults().removeObjectForKey("TevUDEditShowNavigator");
        pf::NotificationCenter::defaultCenter().postNotificationName_object("zrOptionDlgPushedOkButtonNotification", nullptr);
        browsetest::spinUntil([] { return false; }, 0.2);
        EXPECT_EQ(w.isStatusBarShow(), s.statusBarStored);
        EXPECT_EQ(defaults().boolForKey("TevUDEditShowNavigator"), s.mode == 1) << "mode " << s.mode;
    }
}
