// Window menu commands of the browse window: the legal texts under the menu that
// holds the Help item (tag 501) and shipped where they are opened from, keeping the
// window on a screen, and the focus frame over several thumbnail views.
#include "app/browse/tests/BrowseTestSupport.h"

#include "platform/ui/Menu.h"
#include "platform/ui/MenuItem.h"
#include "platform/ui/Window.h"
#include "sdk/catalogue/ITevDB4FileDBMgr.h"
#include "sdk/catalogue/TevKV3Date.h"
#include "sdk/catalogue/tests/TevDB4TestRef.h"
#include "sdk/thumbnails/TevKV3ThumbnailDataSourceDBFileRecord.h"
#include "sdk/thumbnails/TevKV3ThumbnailView.h"

#include <filesystem>
#include <fstream>

using browsetest::BrowseFixture;
using browsetest::CatalogueFolderFixture;
using browsetest::spinUntil;

namespace {

// Holds the window in a member, so that a test which stops early at an ASSERT still gets it closed
// in TearDown().
class BrowseWindowMenu : public CatalogueFolderFixture {
protected:
    void TearDown() override {
        // Closed and released before the base fixture tears down, while what the base set up is
        // still there. The null test covers a test that failed before show().
        if (window_) window_->close();
        window_.reset();
        CatalogueFolderFixture::TearDown();
    }
    ZRBrowsWindowController& show() {
        // The folder is stored before the controller is made, so it is already in the settings
        // when construction or startBrowseFunction() reads them.
        defaults().setObject_forKey(pf::Value(folder_), "zrBWOpenDirPathKey");
        window_ = makeWindow();
        window_->showWindow(nullptr);
        window_->startBrowseFunction();
        return *window_;
    }
    std::shared_ptr<ZRBrowsWindowController> window_;
};

// Items are appended in the order of the tags, so a tag's place in the list is its index in the
// menu. The titles and the action are fillers.
std::shared_ptr<pf::Menu> menuWith(const std::string& title, std::initializer_list<long> tags) {
    auto m = pf::Menu::menuWithTitle(title);
    for (long t : tags) {
        auto item = pf::MenuItem::itemWithTitle("item " + std::to_string(t), "x:");
        item->setTag(t);
        m->addItem(item);
    }
    return m;
}

} // namespace

TEST_F(BrowseWindowMenu, TheLegalSubmenuGoesUnderTheHelpMenuOnceAndItsTextsAreShipped) {
    auto& w = show();
    auto main = pf::Menu::menuWithTitle("main");
    auto help = menuWith("Help", {501, 7});
    auto other = menuWith("Other", {8});
    for (const auto& m : {help, other}) {
        auto holder = pf::MenuItem::itemWithTitle(m->title());
        main->addItem(holder);
        main->setSubmenu_forItem(m, holder.get());
    }
    auto& app = pf::Application::sharedApplication();
    // The application's menu is shared by the whole process. It is put back before the first
    // check, because a failing ASSERT leaves the function at once and would pass the hand-made
    // menu on to later tests.
    auto before = app.mainMenu();
    app.setMainMenu(main);
    w.adjustMenuItems();
    // The second call must find the submenu in place. Help starts with items 501 and 7, and one
    // call adds a separator and the legal item, which makes 4; a repeated insertion would give
    // more.
    w.adjustMenuItems();
    app.setMainMenu(before);
    ASSERT_EQ(help->numberOfItems(), 4);
    EXPECT_TRUE(help->itemAtIndex(2)->isSeparatorItem());
    auto legal = help->itemAtIndex(3);
    EXPECT_EQ(legal->title(), ZRLocalize::getLocalizeObject()->getLocalizedString("IDGZ_KL3_LEGAL_MENU"));
    ASSERT_TRUE(legal->hasSubmenu());
    struct Row {
        long tag;
        const char* action;
        ZRBrowsCommand command;
    } rows[] = {{2266, "openTrademarks:", ZRBrowsCommand::openTrademarks},
                {2267, "openThirdPartySoftwares:", ZRBrowsCommand::openThirdPartySoftwares},
                {2268, "openPatents:", ZRBrowsCommand::openPatents}};
    ASSERT_EQ(legal->submenu()->numberOfItems(), 3);
    for (long i = 0; i < 3; ++i) {
        auto item = legal->submenu()->itemAtIndex(i);
        EXPECT_EQ(item->tag(), rows[i].tag);
        EXPECT_EQ(item->action(), rows[i].action);
        EXPECT_TRUE(w.validateMenuItem(*item).value_or(false));
        // The text it opens lies beside the application folder and says something.
        const std::string text = w.legalTextPath(rows[i].command);
        // getline() also fails on a file that can't be opened, so a missing text and a blank first
        // line are both caught.
        std::ifstream in(text);
        std::string first;
        EXPECT_TRUE(std::getline(in, first) && !first.empty()) << text;
    }
    EXPECT_NE(w.legalTextPath(ZRBrowsCommand::openTrademarks).find("/Trademarks/ENU/Trademarks.txt"), std::string::npos);
    EXPECT_EQ(other->numberOfItems(), 1);
}

TEST_F(BrowseWindowMenu, TheWindowComesBackOntoTheScreen) {
    const pf::Rect screen(0, 0, 1600, 1000);
    struct Case {
        const char* what;
        pf::Rect frame, expected;
    } cases[] = {
        {"inside", {100, 100, 800, 600}, {100, 100, 800, 600}},
        {"larger than the screen", {-50, -40, 2000, 1300}, {0, 0, 1600, 1000}},
        {"past the right edge", {1200, 100, 800, 600}, {0, 100, 800, 600}},
        {"below the screen", {100, -200, 800, 600}, {100, 0, 800, 600}},
        {"wider than the screen, off the left", {-100, 100, 1800, 600}, {0, 100, 1600, 600}},
        {"past the top", {100, 700, 800, 600}, {100, 0, 800, 600}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each axis is settled by itself. A frame that overhangs goes to 0 on that axis instead of
        // moving by the least amount: 1200 + 800 passes 1600, so x becomes 0 and not 800. A size
        // is cut only when it exceeds the screen, as 1800 to 1600.
        const pf::Rect f = ZRBrowsWindowController::frameIntoScreen(c.frame, screen);
        EXPECT_EQ(f.origin.x, c.expected.origin.x);
        EXPECT_EQ(f.origin.y, c.expected.origin.y);
        EXPECT_EQ(f.size.width, c.expected.size.width);
        EXPECT_EQ(f.size.height, c.expected.size.height);
    }
    auto& w = show();
    w.window()->setFrame_display(pf::Rect(1300, 50, 700, 500), false);
    w.adjustFrameIntoScreen(screen);
    EXPECT_EQ(w.window()->frame().origin.x, 0);
    EXPECT_EQ(w.window()->frame().size.width, 700);
}

// Three sections give three views; each flips its own bit and the setting follows
// the first view.
TEST_F(BrowseWindowMenu, TheFocusFrameFlipsInEveryViewAndTheSettingFollowsTheFirst) {
    auto files = make<ITevDB4FileDBMgr>(IID_ITevDB4FileDBMgr);
    for (int d = 1; d <= 3; ++d) {
        const std::string p = path("d" + std::to_string(d) + ".jpg");
        std::ofstream(p) << "x";
        auto rec = make<ITevDB4FileDBRecord>(IID_ITevDB4FileDBRecord);
        rec->SetFilePath(p);
        rec->SetFileName("d" + std::to_string(d) + ".jpg");
        TevKV3DateComponents c;
        // Noon GMT falls on the same calendar day in zones less than twelve hours away, so the
        // first of a month doesn't slip into the month before when read in local time.
        c.year = 2024, c.month = d, c.day = 1, c.hour = 12;
        rec->SetShootingDateTime(TevKV3Date::ullValueWithDate(*TevKV3Date::dateWithDateComponents_timeZone(c, TevKV3TimeZone::gmt())));
        std::uint64_t id = 0;
        ASSERT_EQ(files->InsertFileRecord(rec.get(), &id), kTevDB4_OK);
    }
    ASSERT_EQ(files->Commit(kTevDB4CommitAll), kTevDB4_OK);
    auto& w = show();
    // The folder's own load has to end first; otherwise it could still be running while the data
    // sources are swapped below.
    ASSERT_TRUE(spinUntil([&] { return w.firstThumbnailView() && !w.firstThumbnailView()->isLoading(); }));
    CTevGeneralList<ITevDB4FileDBRecord> list;
    ASSERT_EQ(files->GetFileRecordList(nullptr, 1, 0, &list), kTevDB4_OK);
    auto ds = std::make_shared<TevKV3ThumbnailDataSourceDBFileRecord>();
    ds->setFileRecordList(&list);
    ds->setSplitType(3);
    w.popAllThumbnailDataSource();
    w.pushThumbnailDataSource(ds);
    ASSERT_TRUE(spinUntil([&] { return w.thumbsViewArray().size() == 3; }));
    // The mixed start tells a flip in each view from one value given to all: true, false, true
    // must become false, true, false, whereas copying the first view's new value would give false
    // three times.
    const bool bits[] = {true, false, true};
    for (int i = 0; i < 3; ++i) {
        auto& v = *w.thumbsViewArray()[i];
        v.setDisplayAttribute(bits[i] ? (v.displayAttribute() | 0x100000u) : (v.displayAttribute() & ~0x100000u));
    }
    pf::MenuItem item("x", "doPluginToolButton:");
    item.setTag(2271);
    ASSERT_TRUE(w.validateMenuItem(item).value_or(false));
    w.doPluginToolButton_tag(nullptr, 2271);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ((w.thumbsViewArray()[i]->displayAttribute() & 0x100000u) != 0, !bits[i]) << i;
    // The first view went from on to off, so the setting is off although the second view is now
    // on.
    EXPECT_FALSE(defaults().boolForKey("TevUDFocusFrameBrowse"));
    ASSERT_TRUE(w.validateMenuItem(item).value_or(false));
    EXPECT_EQ(item.state(), pf::OffState);
    w.doPluginToolButton_tag(nullptr, 2271);
    EXPECT_TRUE(defaults().boolForKey("TevUDFocusFrameBrowse"));
    // Called for the state it writes into the item, which still shows Off from the validation
    // before.
    w.validateMenuItem(item);
    EXPECT_EQ(item.state(), pf::OnState);
}
