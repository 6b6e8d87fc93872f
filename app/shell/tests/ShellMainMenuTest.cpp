// The delegate's main menu in the running program: the application menu first and
// the window's menus after it, a function's menus in their place, the help pages of
// the functions, a missing help file told, and the skin designs by name.
#include "InProcessProgram.h"

#include "platform/Bundle.h"
#include "platform/ui/Alert.h"
#include "sdk/core/ZRLocalize.h"
#include "sdk/shellparts/ZRHelpDataSource.h"
#include "sdk/ui/ZRSkin.h"

#include <gtest/gtest.h>

using lumiotest::InProcessProgram;

namespace {

std::string text(const char* id) { return ZRLocalize::getLocalizeObject()->getLocalizedString(id); }

std::vector<std::string> titlesOf(const pf::Menu& menu)
{
    std::vector<std::string> out;
    for (const auto& item : menu.itemArray())
        out.push_back(item->submenu() ? item->submenu()->title() : item->title());
    return out;
}

pf::MenuItemRef menuHolder(const std::string& title, long commandTag)
{
    auto sub = pf::Menu::menuWithTitle(title);
    auto command = pf::MenuItem::itemWithTitle(title + " command");
    command->setTag(commandTag);
    sub->addItem(command);
    auto holder = pf::MenuItem::itemWithTitle(title);
    holder->setSubmenu(sub);
    return holder;
}

} // namespace

TEST(ShellMainMenu, TheApplicationMenuComesFirstThenTheWindowsMenus)
{
    InProcessProgram::Options options;
    options.pictures = 1;
    InProcessProgram program(options);
    program.run([&](InProcessProgram& p) {
        pf::Menu* main = InProcessProgram::mainMenu();
        ASSERT_NE(main, nullptr);
        EXPECT_EQ(main, p.app().getMainMenu().get());
        ASSERT_GE(main->numberOfItems(), 2);
        // The application menu: preferences and quit, the delegate's.
        const auto& appMenu = main->itemAtIndex(0)->submenu();
        ASSERT_NE(appMenu, nullptr);
        EXPECT_EQ(appMenu->title(), TevApplicationName);
        ASSERT_NE(appMenu->itemWithTag(1000), nullptr);
        EXPECT_EQ(appMenu->itemWithTag(1000)->target(), &p.app());
        EXPECT_EQ(appMenu->itemWithTag(1000)->keyEquivalent(), ",");
        EXPECT_GE(appMenu->indexOfItemWithTitle(text("IDGZ_KL3_MENU_QUIT")), 0);
        // Then the very menus of the window, in its order.
        pf::Menu* windowMenu = p.window()->mainMenu();
        ASSERT_EQ(main->numberOfItems(), windowMenu->numberOfItems() + 1);
        for (long i = 0; i < windowMenu->numberOfItems(); ++i)
            EXPECT_EQ(main->itemAtIndex(i + 1)->submenu(), windowMenu->itemAtIndex(i)->submenu()) << i;
        // The Help menu carries the help (tag 501, the legal texts' mark) and the home page.
        pf::MenuItem* help = InProcessProgram::menuItem(501);
        ASSERT_NE(help, nullptr);
        EXPECT_EQ(help->action(), "doHelp:");
        EXPECT_EQ(help->menu()->title(), text("IDGZ_HELP"));
        EXPECT_GE(help->menu()->indexOfItemWithTitle(text("IDGZ_KL3_TEVARNE_HOME_PAGE")), 0);

        // Preferences from the application menu opens the dialog, announced.
        int opened = 0;
        pf::NotificationCenter::defaultCenter().addObserver_selector_name_object(
            &p.app(), [&](const pf::Notification&) { ++opened; }, "zrOptionDialogWillOpen", nullptr);
        p.modal().answer("ZROptionDialog", 0);
        pf::MenuItem* prefs = appMenu->itemWithTag(1000).get();
        ASSERT_TRUE(InProcessProgram::validate(*prefs));
        prefs->performAction();
        EXPECT_EQ(opened, 1);
        EXPECT_TRUE(p.modal().problems().empty());
        pf::NotificationCenter::defaultCenter().removeObserver_name_object(&p.app(), "zrOptionDialogWillOpen", nullptr);
    });
}

// A function's menu rebuilds the main menu; nil brings the application's menus back.
TEST(ShellMainMenu, AFunctionsMenusTakeThePlaceOfTheWindowsMenus)
{
    InProcessProgram program;
    program.run([&](InProcessProgram& p) {
        ZRAppController& app = p.app();
        const auto defaults = app.defaultMenuItems();
        ASSERT_GE(defaults.size(), 4u);
        const std::string view = defaults[3]->submenu()->title();
        const std::string app0 = defaults[0]->submenu()->title();
        std::vector<std::string> windowTitles;
        for (std::size_t j = 1; j < defaults.size(); ++j)
            windowTitles.push_back(defaults[j]->submenu()->title());

        auto placeholder = [](const std::string& t) { return pf::MenuItem::itemWithTitle(t); };
        struct Case {
            const char* what;
            std::vector<pf::MenuItemRef> items;
            std::vector<std::string> expected;
        };
        const std::vector<Case> cases = {
            {"a placeholder of the window's menu and a real menu", {placeholder(view), menuHolder("Fun", 9100)},
             {app0, view, "Fun"}},
            {"real menus only (the application menu still first)", {menuHolder("Fun", 9100), menuHolder("More", 9101)},
             {app0, "Fun", "More"}},
            {"a placeholder that names no menu", {placeholder("Nothing of ours")}, {app0}},
        };
        for (const auto& c : cases) {
            auto menu = pf::Menu::menuWithTitle("function");
            for (const auto& i : c.items)
                menu->addItem(i);
            ASSERT_TRUE(app.setPluginMenuToMainMenu(menu)) << c.what;
            EXPECT_EQ(titlesOf(*InProcessProgram::mainMenu()), c.expected) << c.what;
            // Copies of the function's items; the application menu is the very item.
            EXPECT_EQ(InProcessProgram::mainMenu()->itemAtIndex(0), defaults[0]) << c.what;
            for (const auto& i : c.items)
                EXPECT_LT(InProcessProgram::mainMenu()->indexOfItem(i.get()), 0) << c.what;
        }
        // A placeholder's copy shows the application's own menu (its items).
        auto menu = pf::Menu::menuWithTitle("function");
        menu->addItem(placeholder(view));
        app.setPluginMenuToMainMenu(menu);
        EXPECT_EQ(InProcessProgram::mainMenu()->itemAtIndex(1)->submenu(), defaults[3]->submenu());

        // A menu of commands only: the function's one menu after the application menu, the window's after it.
        auto commands = pf::Menu::menuWithTitle("recording");
        auto command = pf::MenuItem::itemWithTitle("Recorded command");
        command->setTag(9000);
        commands->addItem(command);
        app.setPluginMenuToMainMenu(commands);
        std::vector<std::string> expected = {app0, "recording"};
        expected.insert(expected.end(), windowTitles.begin(), windowTitles.end());
        EXPECT_EQ(titlesOf(*InProcessProgram::mainMenu()), expected);
        EXPECT_EQ(InProcessProgram::menuItem(9000), command.get());

        // nil: the very default items, in order.
        app.setPluginMenuToMainMenu(nullptr);
        ASSERT_EQ(InProcessProgram::mainMenu()->itemArray().size(), defaults.size());
        for (std::size_t j = 0; j < defaults.size(); ++j)
            EXPECT_EQ(InProcessProgram::mainMenu()->itemArray()[j], defaults[j]) << j;
        // The window's menus are still the window's own.
        EXPECT_EQ(p.window()->mainMenu()->numberOfItems(), long(defaults.size()) - 1);
    });
}

TEST(ShellMainMenu, HelpTopicsFollowTheCurrentFunction)
{
    const struct {
        int type, trigger;
        const char* id;
    } cases[] = {
        {4, 0, "IDH_PRINT_PHOTO"},          {5, 0, "IDH_PRINT_INDEX"},
        {9, 0, "IDH_PRINT_CONTACT"},        {10, 0, "IDH_MAIL_APPENDED"},
        {14, 0, "IDH_PANORAMA_CREATE"},     {23, 0, "IDH_RAW_BASIC"},
        {34, 0, "IDH_COMPARISON_STARTUP_LIGHTBOX"}, {38, 0, "IDH_YOUTUBE_UPLOAD"},
        {41, 2100, "IDH_YOUTUBE_UPLOAD"},   {41, 2101, "IDH_UPLOAD_FACEBOOK"},
        {41, 2102, "IDH_UPLOAD_FLICKR"},    {41, 2103, "IDH_UPLOAD_ZK"},
        {41, 2207, "IDH_UPLOAD_GLIMRA"},    {41, 2104, "IDH_MAIN_MENU"},
        {43, 0, "IDH_MAP"},                 {3, 0, "IDH_MAIN_MENU"},
        {0, 0, "IDH_MAIN_MENU"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ZRAppController::helpIDForPluginType_triggerTag(c.type, c.trigger), c.id) << c.type << "/" << c.trigger;
}

// The Help item opens the page of the function shown; a topic without a page opens
// the main page; without the help files the user is told.
TEST(ShellMainMenu, HelpOpensThePageOrTellsThatTheHelpIsMissing)
{
    InProcessProgram program;
    program.run([&](InProcessProgram& p) {
        auto source = ZRHelpDataSource::helpDataSource();
        ASSERT_NE(source, nullptr);
        const std::string helpFolder = source->helpFolderPath();
        ASSERT_FALSE(helpFolder.empty());
        // Every topic the program opens by name has its page, except those of functions this build lacks.
        for (const char* page : {"IDH_MAIN_MENU", "IDH_MAIN_MENU_EX", "IDH_RAW_BASIC", "IDH_MAP",
                                 "IDH_COMPARISON_STARTUP_LIGHTBOX", "IDH_UPLOAD_FLICKR", "IDH_MAIL_APPENDED"})
            EXPECT_FALSE(source->urlForAnchor(page).empty()) << page;

        const auto before = InProcessProgram::openedItems().size();
        ASSERT_TRUE(InProcessProgram::performMenuItem(501)); // the browse function: the main page
        // Each page is handed to an opener process of its own: the second waits for the first.
        InProcessProgram::spinUntil([&] { return InProcessProgram::openedItems().size() >= before + 1; }, 10);
        p.app().doHelpEX(nullptr);
        InProcessProgram::spinUntil([&] { return InProcessProgram::openedItems().size() >= before + 2; }, 10);
        auto opened = InProcessProgram::openedItems();
        ASSERT_EQ(opened.size(), before + 2);
        EXPECT_EQ(opened[before], source->urlForAnchor("IDH_MAIN_MENU"));
        EXPECT_NE(opened[before].find("/Help/IDH_MAIN_MENU.html"), std::string::npos);
        EXPECT_EQ(opened[before + 1], source->urlForAnchor("IDH_MAIN_MENU_EX"));

        // A page that went away, a nil address and a help folder without pages: told, nothing opened.
        const std::string alert = "alert:" + text("IDGM_HELPFILE_NOT_FOUND_UPDATE_SOFTWARE");
        auto pressOK = [](pf::ModalWindow& w) {
            pf::Alert* a = pf::Alert::forWindow(w);
            ASSERT_NE(a, nullptr);
            a->pressButtonAtIndex(0);
        };
        p.modal().answer(alert, pf::kModalResponseStop, pressOK);
        p.app().openHelpWithURL("file://" + helpFolder + "/IDH_GONE.html");
        p.modal().answer(alert, pf::kModalResponseStop, pressOK);
        p.app().openHelpWithURL(std::nullopt);
        const std::string empty = lumiotest::inProcessHome() + "/no-help";
        std::filesystem::create_directories(empty);
        source->setHelpFolderPath(empty);
        p.modal().answer(alert, pf::kModalResponseStop, pressOK);
        ASSERT_TRUE(InProcessProgram::performMenuItem(501));
        source->setHelpFolderPath("");
        EXPECT_TRUE(p.modal().isFullyConsumed());
        EXPECT_TRUE(p.modal().problems().empty());
        InProcessProgram::spin(0.3);
        EXPECT_EQ(InProcessProgram::openedItems().size(), before + 2);

        // The home page item opens the maker's address of the localisation table.
        pf::MenuItem* help = InProcessProgram::menuItem(501);
        auto home = help->menu()->itemWithTitle(text("IDGZ_KL3_TEVARNE_HOME_PAGE"));
        ASSERT_NE(home, nullptr);
        ASSERT_TRUE(InProcessProgram::validate(*home));
        home->performAction();
        InProcessProgram::spinUntil([&] { return InProcessProgram::openedItems().size() == before + 3; }, 10);
        ASSERT_EQ(InProcessProgram::openedItems().size(), before + 3);
        EXPECT_EQ(InProcessProgram::openedItems().back(), text("IDGZ_URL_TEVARNE"));
    });
}

// Designs are the "Skins" folder's; a name that is none of them keeps the skin.
TEST(ShellMainMenu, SkinDesignsAreChosenByTheirNamesOnly)
{
    InProcessProgram program;
    program.run([&](InProcessProgram& p) {
        ZRAppController& app = p.app();
        auto designs = app.getSkinKeyName();
        std::sort(designs.begin(), designs.end());
        EXPECT_EQ(designs, (std::vector<std::string>{"tsb", "tsb2"}));
        pf::UserDefaults& d = app.userDefaults();
        app.skinChangeTo("tsb2");
        ASSERT_EQ(d.stringForKey("TevUDSkinDesign"), "tsb2");
        const auto skin = app.getSkinObject();
        // A file of that name elsewhere in the resources is no design either.
        for (const char* name : {"nonesuch", "../Skins/tsb", "Skins/tsb", "/tmp/x", "..", "", "localizeStrings"}) {
            app.skinChangeTo(name);
            EXPECT_EQ(d.stringForKey("TevUDSkinDesign"), "tsb2") << name;
            EXPECT_EQ(app.getSkinObject(), skin) << name;
        }
        app.skinChangeTo("tsb");
        EXPECT_EQ(d.stringForKey("TevUDSkinDesign"), "tsb");
        EXPECT_NE(app.getSkinObject(), skin);
    });
}

// While a window acts as a modal dialog the main menu's items and their keys are off;
// the window floats, and its own menus stay usable.
TEST(ShellMainMenu, ASimulatedModalWindowTurnsTheMainMenuOff)
{
    InProcessProgram program;
    program.run([&](InProcessProgram& p) {
        pf::MenuItem* prefs = InProcessProgram::menuItem(1000);
        pf::MenuItem* help = InProcessProgram::menuItem(501);
        ASSERT_TRUE(prefs && help);
        ASSERT_TRUE(InProcessProgram::validate(*prefs));
        ASSERT_TRUE(InProcessProgram::validate(*help));

        pf::Panel dialog(pf::Rect(0, 0, 300, 200), pf::TitledWindowMask);
        auto own = pf::Menu::menuWithTitle("own");
        auto ownItem = pf::MenuItem::itemWithTitle("own command");
        ownItem->setTarget(&p.app());
        ownItem->setAction("doHelp:");
        own->addItem(ownItem);
        p.app().beginSimulatedModalForWindow(dialog);
        EXPECT_EQ(dialog.level(), pf::FloatingWindowLevel);
        EXPECT_FALSE(InProcessProgram::validate(*prefs));
        EXPECT_FALSE(InProcessProgram::validate(*help));
        int opened = 0;
        pf::NotificationCenter::defaultCenter().addObserver_selector_name_object(
            &p.app(), [&](const pf::Notification&) { ++opened; }, "zrOptionDialogWillOpen", nullptr);
        const pf::Event comma = pf::Event::keyEvent(pf::Event::Type::KeyDown, 43 /* comma */, ",", pf::CommandKeyMask);
        EXPECT_FALSE(pf::Menu::performKeyEquivalentForEvent(comma));
        EXPECT_EQ(opened, 0);
        EXPECT_TRUE(own->validateItem(*ownItem)) << "a menu outside the main menu keeps its items";

        p.app().endSimulatedModal();
        EXPECT_TRUE(InProcessProgram::validate(*prefs));
        p.modal().answer("ZROptionDialog", 0);
        EXPECT_TRUE(pf::Menu::performKeyEquivalentForEvent(comma));
        EXPECT_EQ(opened, 1);
        EXPECT_TRUE(p.modal().problems().empty());
        pf::NotificationCenter::defaultCenter().removeObserver_name_object(&p.app(), "zrOptionDialogWillOpen", nullptr);
    });
}
