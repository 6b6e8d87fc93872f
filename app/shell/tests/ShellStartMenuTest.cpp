// The start-menu window and the About dialog in the running program: the start
// menu's tags open their functions (a function that refuses leaves the window as
// it was), its pages carry their help topics, the check box follows the setting;
// the About dialog lists the packages once each and the linked libraries' notices.
#include "InProcessProgram.h"

#include "app/shell/ZRMenuWindowController.h"
#include "app/shell/ZRPluginModel.h"
#include "app/shell/ZRVersionInformationDialog.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Event.h"
#include "platform/ui/ViewPrivate.h"
#include "sdk/catalogue/TevAccessLogDB.h"
#include "sdk/core/ZRInformation.h"
#include "sdk/core/ZRLocalize.h"
#include "sdk/shellparts/ZRHelpDataSource.h"
#include "sdk/update/ZRUpdate.h"

#include <QWidget>
#include <gtest/gtest.h>

using lumiotest::InProcessProgram;
namespace fs = std::filesystem;

namespace {

const fs::path kBuiltTestPlugins = fs::path(LUMIO_TEST_BIN_DIR) / "PlugIns";

std::string text(const char* id) { return ZRLocalize::getLocalizeObject()->getLocalizedString(id); }

// A plug-ins folder with copies of the named test plug-ins.
std::string testPluginsFolder(const std::string& name, const std::vector<std::string>& plugins)
{
    const fs::path dir = fs::path(lumiotest::inProcessHome()) / name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    for (const auto& p : plugins)
        fs::copy(kBuiltTestPlugins / (p + ".plugin"), dir / (p + ".plugin"), fs::copy_options::recursive);
    return dir.string();
}

// With LUMIO_SHOT_DIR set, the window as drawn is kept there as <name>.png.
void keepShot(pf::Window& w, const std::string& name)
{
    if (const char* out = std::getenv("LUMIO_SHOT_DIR"))
        pf::ui::contentWidgetOf(&w)->window()->grab().save(QString::fromStdString(std::string(out) + "/" + name + ".png"));
}

void pressOK(pf::ModalWindow& w)
{
    pf::Alert* a = pf::Alert::forWindow(w);
    ASSERT_NE(a, nullptr);
    a->pressButtonAtIndex(0);
}

} // namespace

TEST(ShellStartMenu, ButtonTagsOpenTheirFunctionsAndARefusalShowsNothing)
{
    InProcessProgram program;
    program.run([&](InProcessProgram& p) {
        ZRAppController& app = p.app();
        auto model = std::make_shared<ZRPluginModel>(testPluginsFolder("start-plugins", {"ZRTestSilent", "ZRTestStart16"}));
        app.setZRPluginModel(model);
        auto start16 = model->getPluginBundleByType(16);
        ASSERT_NE(start16, nullptr);
        auto set = reinterpret_cast<void (*)(const char*, int)>(start16->symbolNamed("zr_test_plugin_set"));
        ASSERT_NE(set, nullptr);
        pf::Window* window = p.window()->window();

        struct Case {
            std::int32_t tag;
            int usable;           // what the type-16 function answers about the files
            bool shown;           // the browse window is shown afterwards
            std::int32_t current; // the function current afterwards
        };
        const Case cases[] = {
            {50, 1, false, 3},  // no button of the delegate: nothing
            {16, 0, false, 3},  // the function refuses: the window stays hidden
            {16, 1, true, 16},  // it agrees: shown with it
            {10, 1, true, 10},  // a function of the first group
            {3, 1, true, 3},    // the browse function
            {2, 1, true, 3},    // import (type 1, not in this registry): the window still comes
            {1, 1, true, 3},    // the same import function
        };
        for (const auto& c : cases) {
            window->orderOut();
            set("usable", c.usable);
            if (c.tag == 16 && c.usable == 0)
                p.modal().answer("alert:" + text("IDGM_KL3_NO_SUPPORT_FILE"), pf::kModalResponseStop, pressOK);
            app.menuWindowButtonAction_doHide(c.tag, 0);
            InProcessProgram::spin(0.05);
            EXPECT_EQ(app.getTagID(), c.tag);
            EXPECT_EQ(window->isVisible(), c.shown) << c.tag;
            EXPECT_EQ(app.getCurrentPluginType(), c.current) << c.tag;
        }
        EXPECT_TRUE(p.modal().isFullyConsumed());
        EXPECT_TRUE(p.modal().problems().empty());
        // 100 quits.
        app.menuWindowButtonAction_doHide(100, 0);
        EXPECT_TRUE(pf::Application::sharedApplication().isTerminating());
    });
}

TEST(ShellStartMenu, TheWindowPagesHelpAndCheckBox)
{
    InProcessProgram program;
    program.run([&](InProcessProgram& p) {
        ZRAppController& app = p.app();
        pf::UserDefaults& d = app.userDefaults();
        // The check box loads from the setting: 0 ticks it, 1 or nothing clears it.
        const struct {
            std::optional<long> stored;
            int ticked;
        } loads[] = {{0, 1}, {1, 0}, {std::nullopt, 0}};
        for (const auto& l : loads) {
            if (l.stored)
                d.setInteger_forKey(*l.stored, "zrUDOptionDispMainMenuKey");
            else
                d.removeObjectForKey("zrUDOptionDispMainMenuKey");
            ZRMenuWindowController menu(app);
            ASSERT_NE(menu.window(), nullptr);
            EXPECT_EQ(menu.hideMenuCheck()->state(), l.ticked) << (l.stored ? *l.stored : -1);
        }

        // Opened from the Help menu; closing it is announced.
        pf::MenuItem* open = nullptr;
        for (pf::MenuItem* item : InProcessProgram::commandItems())
            if (item->action() == "showStartMenu:")
                open = item;
        ASSERT_NE(open, nullptr);
        ASSERT_TRUE(InProcessProgram::validate(*open));
        open->performAction();
        ZRMenuWindowController* menu = app.menuWContoroller().get();
        ASSERT_NE(menu, nullptr);
        EXPECT_TRUE(menu->window()->isVisible());
        EXPECT_NE(menu->versionText()->stringValue().find(ZRInformation::getInformationObject()->getVersion()),
                  std::string::npos);
        // The help button shows its mark, not the topic.
        EXPECT_EQ(menu->helpButton()->title(), "?");

        // Pages and their help topics; back on the main page changes nothing.
        EXPECT_EQ(menu->shownPage(), menu->mainView());
        const std::string first = menu->helpTopic();
        menu->doBackMainMenu(nullptr);
        EXPECT_EQ(menu->helpTopic(), first);
        const struct {
            void (ZRMenuWindowController::*open)(pf::Object*);
            std::shared_ptr<pf::View> page;
            const char* topic;
        } pages[] = {{&ZRMenuWindowController::doFun, menu->funView(), "IDH_CREATE_SHARE_MENU"},
                     {&ZRMenuWindowController::doGet, menu->getView(), "IDH_TRANSFER_METHOD"},
                     {&ZRMenuWindowController::doPrint, menu->printView(), "IDH_PRINTMENU"}};
        for (const auto& pg : pages) {
            (menu->*pg.open)(nullptr);
            EXPECT_EQ(menu->shownPage(), pg.page) << pg.topic;
            EXPECT_EQ(pg.page->superview(), menu->mainView() ? menu->shownPage()->superview() : nullptr);
            EXPECT_EQ(menu->helpTopic(), pg.topic);
            menu->doBackMainMenu(nullptr);
            EXPECT_EQ(menu->shownPage(), menu->mainView());
            EXPECT_EQ(menu->helpTopic(), "IDH_MAIN_MENU2");
        }
        // The help button opens the page's help.
        const auto before = InProcessProgram::openedItems().size();
        menu->helpButton()->performClick();
        InProcessProgram::spinUntil([&] { return InProcessProgram::openedItems().size() == before + 1; }, 10);
        ASSERT_EQ(InProcessProgram::openedItems().size(), before + 1);
        EXPECT_EQ(InProcessProgram::openedItems().back(), ZRHelpDataSource::helpDataSource()->urlForAnchor("IDH_MAIN_MENU2"));

        // A button of tag 0 does nothing; a function button reaches the delegate.
        app.setTagID(77);
        pf::Button zero(pf::Rect(0, 0, 10, 10));
        zero.setTag(0);
        menu->buttonAction(&zero);
        EXPECT_EQ(app.getTagID(), 77);
        pf::Button* browse = menu->buttonWithTag(menu->mainView(), 3);
        ASSERT_NE(browse, nullptr);
        EXPECT_TRUE(browse->isEnabled());
        browse->performClick();
        EXPECT_EQ(app.getTagID(), 3);
        // The functions this build lacks are shown disabled.
        pf::Button* mail = menu->buttonWithTag(menu->funView(), 10);
        ASSERT_NE(mail, nullptr);
        EXPECT_EQ(mail->isEnabled(), app.getZRPluginModel()->getPluginBundleByType(10) != nullptr);

        // Ticking the box stores that the menu is not to be shown.
        menu->hideMenuCheck()->performClick();
        EXPECT_EQ(d.integerForKey("zrUDOptionDispMainMenuKey"), menu->hideMenuCheck()->state() == 1 ? 0 : 1);

        int closed = 0;
        pf::NotificationCenter::defaultCenter().addObserver_selector_name_object(
            &app, [&](const pf::Notification& n) { closed += n.object() == &app; }, "zrDidQSGCloseNotification", nullptr);
        menu->window()->performClose();
        EXPECT_EQ(closed, 1);
        EXPECT_FALSE(app.isQSGAlive());
        pf::NotificationCenter::defaultCenter().removeObserver_name_object(&app, "zrDidQSGCloseNotification", nullptr);
    });
}

TEST(ShellVersionInformation, PackagesOnceEachAndTheNoticesRows)
{
    // The packages: the application first, each package once ("recording" and "twin" name the same one).
    ZRPluginModel model(testPluginsFolder("version-plugins", {"ZRTestRecording", "ZRTestTwin", "ZRTestSilent"}));
    ZRVersionInformationDialogDataSource source;
    source.getComponentsInfo(&model, "", "3.0.0");
    ASSERT_EQ(source.componentsInfoArray().size(), 2u);
    pf::TableView table;
    pf::TableColumn name("1"), version("2"), other("3");
    EXPECT_EQ(source.tableView_objectValueForTableColumn_row(table, &name, 0).stringValue(), "- - -");
    EXPECT_EQ(source.tableView_objectValueForTableColumn_row(table, &version, 0).stringValue(), "3.0.0");
    EXPECT_EQ(source.tableView_objectValueForTableColumn_row(table, &name, 1).stringValue(), "Recording Package");
    EXPECT_EQ(source.tableView_objectValueForTableColumn_row(table, &version, 1).stringValue(), "1.0");
    EXPECT_EQ(source.tableView_objectValueForTableColumn_row(table, &other, 1).stringValue(), "- - -");
    EXPECT_EQ(source.tableView_objectValueForTableColumn_row(table, &name, 2).stringValue(), "- - -");

    // Ten notices in a visible height of 200: 390 points; fewer keep the visible height.
    pf::ScrollView scroll(pf::Rect(0, 0, 300, 200));
    auto view = std::make_shared<ZRVersionInformationDialogCopyrightInfoView>(pf::Rect(0, 0, 300, 200));
    scroll.setDocumentView(view);
    const struct {
        std::size_t count;
        double height;
    } heights[] = {{10, 390}, {3, 200}, {0, 200}};
    for (const auto& h : heights) {
        view->setItemCopyrightInfoArray(std::vector<std::string>(h.count, "notice"));
        view->adjustFrameSize();
        EXPECT_DOUBLE_EQ(view->frame().height(), h.height) << h.count;
        EXPECT_DOUBLE_EQ(view->frame().width(), scroll.documentVisibleRect().width());
    }
    view->setItemCopyrightInfoArray(std::vector<std::string>(10, "notice"));
    view->adjustFrameSize();
    EXPECT_EQ(view->itemRectAtIndex(2), pf::Rect(0, 78, view->bounds().width(), 39));
    EXPECT_EQ(view->itemRectAtIndex(10), pf::Rect());
    EXPECT_EQ(view->itemRectAtIndex(-1), pf::Rect());
    const auto rows = view->menuItemsArrayIntersectRect(pf::Rect(0, 40, 300, 80));
    ASSERT_EQ(rows.size(), 3u); // rows 1, 2 and 3
    EXPECT_EQ(rows.front().index, 1);
    EXPECT_EQ(rows.back().index, 3);

    // Wrapping at spaces; a word wider than the width keeps a line of its own.
    pf::TextAttributes attrs;
    attrs.font = pf::Font::systemFontOfSize(12);
    const std::string notice = "Copyright the authors of a library used under a licence that is long";
    const double width = attrs.font.sizeOfString("Copyright the authors").width + 1;
    const auto lines = ZRVersionInformationDialogCopyrightInfoView::splitString_attributes_width(notice, attrs, width);
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines.front(), "Copyright the authors");
    std::string joined;
    for (const auto& l : lines) {
        EXPECT_TRUE(attrs.font.sizeOfString(l).width <= width || l.find(' ') == std::string::npos) << l;
        joined += (joined.empty() ? "" : " ") + l;
    }
    EXPECT_EQ(joined, notice);
    const auto single = ZRVersionInformationDialogCopyrightInfoView::splitString_attributes_width("Supercalifragilistic", attrs, 5);
    EXPECT_EQ(single, (std::vector<std::string>{"Supercalifragilistic"}));
}

// About from the application menu; OK closes it, Shift-OK with the setting also exports the usage log.
TEST(ShellVersionInformation, AboutShowsTheApplicationAndShiftOKExportsTheLog)
{
    InProcessProgram program;
    program.run([&](InProcessProgram& p) {
        ZRAppController& app = p.app();
        pf::MenuItem* about = nullptr;
        for (const auto& item : InProcessProgram::mainMenu()->itemAtIndex(0)->submenu()->itemArray())
            if (item->action() == "doAbout:")
                about = item.get();
        ASSERT_NE(about, nullptr);
        const std::string debugFile = TevAccessLogDB::debugFilePath();
        const struct {
            const char* setting; // "TevUDAccessLogEnable"; nullptr: absent
            std::uint64_t keys;
            bool exported;
        } cases[] = {{"YES", 0, false}, {nullptr, pf::ShiftKeyMask, false}, {"NO", pf::ShiftKeyMask, false},
                     {"YES", pf::ShiftKeyMask, true}};
        for (const auto& c : cases) {
            fs::remove(debugFile);
            if (c.setting)
                app.userDefaults().setObject_forKey(pf::Value(c.setting), "TevUDAccessLogEnable");
            else
                app.userDefaults().removeObjectForKey("TevUDAccessLogEnable");
            std::vector<std::string> firstRow;
            std::size_t notices = 0;
            p.modal().answer(ZRVersionInformationDialog::kWindowIdentifier, pf::kModalResponseStop, [&](pf::ModalWindow&) {
                auto* dialog = app.versionInformationDialog();
                ASSERT_NE(dialog, nullptr);
                auto& table = *dialog->productsTable();
                firstRow = {table.dataSource()->tableView_objectValueForTableColumn_row(table, table.tableColumns()[0].get(), 0).stringValue(),
                            table.dataSource()->tableView_objectValueForTableColumn_row(table, table.tableColumns()[1].get(), 0).stringValue()};
                notices = dialog->copyrightInfoView()->itemCopyrightInfoArray().size();
                dialog->pushedOKButton(c.keys);
            });
            about->performAction();
            EXPECT_EQ(firstRow, (std::vector<std::string>{TevApplicationName, ZRInformation::getInformationObject()->displayVersion()}));
            EXPECT_GE(notices, 5u);
            EXPECT_EQ(fs::exists(debugFile), c.exported) << (c.setting ? c.setting : "absent") << " " << c.keys;
        }
        EXPECT_TRUE(p.modal().problems().empty());
        app.userDefaults().removeObjectForKey("TevUDAccessLogEnable");
    });
}

// Tags 30 and 31: the software update (only with an update address) and the firmware updater.
TEST(ShellStartMenu, TheUpdateButtonsStartTheSoftwareUpdateAndTheFirmwareUpdater)
{
    InProcessProgram program;
    const std::string apps = lumiotest::inProcessHome() + "/data/applications";
    fs::create_directories(apps);
    const std::string exe = lumiotest::inProcessHome() + "/corvane-start-menu";
    fs::copy_file("/bin/sleep", exe, fs::copy_options::overwrite_existing);
    std::ofstream(apps + "/" + ZRAppController::kFirmUpdaterBundleID + ".desktop")
        << "[Desktop Entry]\nType=Application\nName=" << ZRAppController::kFirmUpdaterName << "\nExec=\"" << exe
        << "\" 0.5\n";
    program.run([&](InProcessProgram& p) {
        ZRAppController& app = p.app();
        pf::UserDefaults& d = app.userDefaults();
        d.removeObjectForKey("TevUDSoftwareUpdateManifestURL");
        {
            ZRMenuWindowController menu(app);
            ASSERT_NE(menu.window(), nullptr);
            EXPECT_EQ(menu.updateSoftwareButton()->tag(), 30);
            EXPECT_FALSE(menu.updateSoftwareButton()->isEnabled());
            EXPECT_EQ(menu.updateCameraText()->stringValue(),
                      ZRLocalize::getLocalizeObject()->getLocalizedStringWithReplaceEscape("IDGZ_ZR5_FIRMWARE_UPDATE_2LINE"));
            // 31 starts the updater, which the program then watches.
            ASSERT_TRUE(menu.updateCameraButton()->isEnabled());
            menu.updateCameraButton()->performClick();
            EXPECT_NE(app.timerToWatchFirmUpdater(), nullptr);
        }
        // 30 with an address (a closed port here): the update runs and tells its failure.
        d.setObject_forKey(pf::Value("https://127.0.0.1:9/manifest.plist"), "TevUDSoftwareUpdateManifestURL");
        ZRMenuWindowController menu(app);
        ASSERT_NE(menu.window(), nullptr);
        ASSERT_TRUE(menu.updateSoftwareButton()->isEnabled());
        // The update leaves alone a program of which another copy runs (other tests' processes).
        const bool alone = ZRUpdate::checkTargetSoftwaresAreRunning();
        if (alone)
            p.modal().answer(pf::AlertFirstButtonReturn);
        const std::size_t before = p.modal().answeredWindows().size();
        menu.updateSoftwareButton()->performClick();
        EXPECT_TRUE(p.modal().isFullyConsumed());
        ASSERT_EQ(p.modal().answeredWindows().size(), before + (alone ? 1 : 0));
        if (alone) {
            EXPECT_EQ(p.modal().answeredWindows().back().rfind("alert:", 0), 0u);
        }
        EXPECT_TRUE(p.modal().problems().empty());
        d.removeObjectForKey("TevUDSoftwareUpdateManifestURL");
        for (const char* design : {"tsb", "tsb2"}) {
            app.skinChangeTo(design);
            ZRMenuWindowController shown(app);
            ASSERT_NE(shown.window(), nullptr);
            shown.showWindow(nullptr);
            InProcessProgram::spin(0.2);
            keepShot(*shown.window(), std::string("start-menu-") + design);
        }
        app.skinChangeTo("tsb");
        InProcessProgram::spinUntil([&] { return app.timerToWatchFirmUpdater() == nullptr; }, 5);
    });
    fs::remove(apps + "/" + ZRAppController::kFirmUpdaterBundleID + ".desktop");
}
