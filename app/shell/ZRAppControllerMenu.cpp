// The delegate's main menu, help, web pages, start-menu buttons and skin designs.
#include "app/shell/ZRAppController.h"

#include "app/shell/ZRMenuWindowController.h"
#include "app/shell/ZRVersionInformationDialog.h"

#include "platform/Bundle.h"
#include "platform/FileManager.h"
#include "platform/UserDefaults.h"
#include "platform/Workspace.h"
#include "platform/ui/Application.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MenuItem.h"
#include "platform/ui/Window.h"
#include "sdk/core/ZRLocalize.h"
#include "sdk/shellparts/ZRHelpDataSource.h"
#include "sdk/ui/ZRAlertDialogController.h"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace {

// Rebuilds the main menu from defaultMenuItems_, the list that adoptWindowMenus refreshes and
// setPluginMenuToMainMenu draws on, so a function's placeholders find a window's menus only after
// that window has been adopted. The first entry of the list is the application menu, which stays
// in front through each rebuild. A help request goes from function type to topic name to address
// to the workspace, and ends in an alert when no page opens. A start-menu button makes the browse
// window if there is none and hands it the function's number.
std::string text(const char* id) { return ZRLocalize::getLocalizeObject()->getLocalizedString(id); }

// Only web addresses leave through the home-page commands.
bool isWebAddress(const std::string& url) { return url.rfind("https://", 0) == 0 || url.rfind("http://", 0) == 0; }

// The path of a file address ("file://" and %-escapes).
std::string pathOfFileURL(const std::string& url)
{
    std::string out;
    for (std::size_t i = 7; i < url.size(); ++i) {
        // A fragment or query is no part of the file's name, and the existence check would fail
        // with it left on.
        if (url[i] == '#' || url[i] == '?')
            break;
        // Both hex digits must be there before std::stoi sees them, since it throws on text that
        // is no number. A stray % is kept as it stands, so "100%" stays "100%".
        if (url[i] == '%' && i + 2 < url.size() && std::isxdigit(static_cast<unsigned char>(url[i + 1]))
            && std::isxdigit(static_cast<unsigned char>(url[i + 2]))) {
            out += char(std::stoi(url.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += url[i];
        }
    }
    return out;
}

// Window menus are matched by the title of their submenu, not of the item that holds it. An item
// without a submenu yields an empty title.
std::string submenuTitle(const pf::MenuItem& item)
{
    return item.submenu() ? item.submenu()->title() : std::string();
}

} // namespace

// Passing null puts the window's own menus back. Otherwise the menu is either a layout, whose bare
// titles are filled in with the window's menus, or a flat list of commands that becomes one extra
// menu. Returns false only when there is no main menu yet.
bool ZRAppController::setPluginMenuToMainMenu(const std::shared_ptr<pf::Menu>& menu)
{
    if (!mainMenu_)
        return false;
    // The items are copied out before the main menu is emptied, so the list survives even if the
    // caller passes the main menu itself.
    std::vector<pf::MenuItemRef> snapshot;
    if (menu) {
        const auto& items = menu->itemArray();
        // A placeholder is a bare title; a command carries an action, a tag or a handler.
        const bool anySubmenu = std::any_of(items.begin(), items.end(), [](const pf::MenuItemRef& i) { return i->hasSubmenu(); });
        const bool anyCommand = std::any_of(items.begin(), items.end(), [](const pf::MenuItemRef& i) {
            return !i->action().empty() || i->tag() != 0 || i->hasHandler();
        });
        if (!anySubmenu && anyCommand) {
            // One menu of the function's commands: shown after the application menu, and
            // the window's menus stay (placeholders for each of them).
            auto holder = pf::MenuItem::itemWithTitle(menu->title());
            holder->setSubmenu(menu);
            snapshot.push_back(holder);
            // Counting starts at 1 because entry 0 is the application menu, which is added
            // separately below.
            for (std::size_t j = 1; j < defaultMenuItems_.size(); ++j)
                snapshot.push_back(pf::MenuItem::itemWithTitle(submenuTitle(*defaultMenuItems_[j])));
        } else {
            snapshot = items;
        }
    }
    mainMenu_->removeAllItems();
    // The application menu always comes first.
    if (!defaultMenuItems_.empty())
        mainMenu_->addItem(defaultMenuItems_.front());
    if (!menu) {
        for (std::size_t j = 1; j < defaultMenuItems_.size(); ++j)
            mainMenu_->addItem(defaultMenuItems_[j]);
    } else {
        // With window menus File, Edit and View, a layout of "File", a Print submenu and "View"
        // gives the application menu, File, Print, View. Edit is left out because nothing names
        // it, and a title that matches no window menu adds nothing.
        for (const auto& item : snapshot) {
            if (item->hasSubmenu()) {
                mainMenu_->addItem(item->copy());
                continue;
            }
            // A placeholder: the application's menus of its title.
            for (std::size_t j = 1; j < defaultMenuItems_.size(); ++j)
                if (submenuTitle(*defaultMenuItems_[j]) == item->title())
                    mainMenu_->addItem(defaultMenuItems_[j]->copy());
        }
    }
    pf::Application& app = pf::Application::sharedApplication();
    // While another menu is installed, only the contents of this one change; it is not forced onto
    // the screen.
    if (app.mainMenu() == mainMenu_)
        app.setMainMenu(mainMenu_); // the menu bars show the new menus
    return true;
}

// Without a window, or with one that has no menu, the main menu shrinks to the application menu
// alone.
void ZRAppController::adoptWindowMenus(ZRShellBrowseWindow* window)
{
    if (!mainMenu_)
        return;
    // A window made again brings its menus in place of the last one's.
    mainMenu_->removeAllItems();
    // The old list still holds the application item after the main menu was emptied, so it can be
    // put back first.
    if (!defaultMenuItems_.empty())
        mainMenu_->addItem(defaultMenuItems_.front());
    if (pf::Menu* windowMenu = window ? window->windowMenu() : nullptr) {
        for (const auto& top : windowMenu->itemArray()) {
            if (!top->hasSubmenu())
                continue;
            // The window keeps its items; the main menu shows the same menus.
            auto item = top->copy();
            if (top->submenu()->title() == text("IDGZ_HELP"))
                addHelpItems(*top->submenu());
            mainMenu_->addItem(item);
        }
    }
    // This list is what setPluginMenuToMainMenu restores and fills placeholders from, so it has to
    // be taken after the last item is in.
    defaultMenuItems_.assign(mainMenu_->itemArray().begin(), mainMenu_->itemArray().end());
    pf::Application::sharedApplication().setMainMenu(mainMenu_);
}

void ZRAppController::addHelpItems(pf::Menu& help)
{
    // The tag doubles as a sign that the items are already in, so adopting the same window twice
    // does not add them again.
    if (help.indexOfItemWithTag(501) >= 0)
        return;
    // Tag 501 marks the Help menu (the window appends the legal texts to it).
    auto main = pf::MenuItem::itemWithTitle(text("IDGZ_KL3_HELP_MENU"), "doHelp:", "?");
    main->setTag(501);
    main->setTarget(this);
    help.insertItem_atIndex(main, 0);
    auto home = pf::MenuItem::itemWithTitle(text("IDGZ_KL3_TEVARNE_HOME_PAGE"), "goHP:");
    home->setKeyEquivalentModifierMask(0);
    home->setTarget(this);
    help.insertItem_atIndex(home, 1);
    auto start = pf::MenuItem::itemWithTitle(text("IDGZ_KL3_SM_MENU"), "showStartMenu:");
    start->setKeyEquivalentModifierMask(0);
    start->setTarget(this);
    help.insertItem_atIndex(start, 2);
    // Positions 0 to 3 push the window's own help items down, below this separator.
    help.insertItem_atIndex(pf::MenuItem::separatorItem(), 3);
}

// The tag is sorted into a kind first, and an unknown tag is remembered but otherwise does
// nothing. Both import buttons, 1 and 2, open function type 1; for the others the tag itself is
// the type.
void ZRAppController::menuWindowButtonAction_doHide(std::int32_t tag, std::int32_t)
{
    lastButtonTag_ = tag;
    enum class Kind { Function, FunctionIfAccepted, Import, Quit, None };
    Kind kind = Kind::None;
    if ((tag >= 3 && tag <= 15) || tag == 17 || tag == 19 || tag == 20 || tag == 21 || tag == 26 || tag == 36)
        kind = Kind::Function;
    else if (tag == 16 || tag == 24 || tag == 25 || tag == 27 || tag == 28 || tag == 29)
        kind = Kind::FunctionIfAccepted;
    else if (tag == 1 || tag == 2)
        kind = Kind::Import;
    else if (tag == 100)
        kind = Kind::Quit;
    if (kind == Kind::None)
        return;
    if (kind == Kind::Quit) {
        pf::Application::sharedApplication().terminate(this);
        return;
    }
    if (!browseWindow_)
        browseWindow_ = createBrowsWindow();
    if (!browseWindow_)
        return;
    const bool accepted = browseWindow_->setPluginObjOfType(kind == Kind::Import ? 1 : tag);
    // These functions may be turned down, and then the window is not brought up for them. Tags 3
    // to 15, for instance, show the window whatever the answer was.
    if (kind == Kind::FunctionIfAccepted && !accepted)
        return;
    browseWindow_->showWindow();
    if (kind == Kind::Function || tag == 28 || tag == 29)
        browseWindow_->refreshTreeView();
}

void ZRAppController::menuWindowDidClose()
{
    // Both flags are cleared before the notification goes out, so a receiver that looks at them
    // finds the start menu closed.
    startMenuWindowAlive_ = false;
    quickStartAlive_ = false;
    pf::NotificationCenter::defaultCenter().postNotificationName_object("zrDidQSGCloseNotification", this);
}

void ZRAppController::doMenu(pf::Object* sender)
{
    // A null sender, or one that is no menu item, gives null here and the command is ignored.
    auto* item = dynamic_cast<pf::MenuItem*>(sender);
    if (item && item->tag() == 1000)
        doOption(sender);
    else if (item && item->tag() == 410)
        doDownloadUpdater(this);
}

std::string ZRAppController::helpIDForPluginType_triggerTag(int pluginType, int triggerTag)
{
    // The trigger tag counts for type 41 alone: 41 with 2102 gives the Flickr page, 41 with 0 the
    // main page, and 4 with 2102 still the photo print page.
    switch (pluginType) {
    case 4: return "IDH_PRINT_PHOTO";
    case 5: return "IDH_PRINT_INDEX";
    case 9: return "IDH_PRINT_CONTACT";
    case 10: return "IDH_MAIL_APPENDED";
    case 14: return "IDH_PANORAMA_CREATE";
    case 23: return "IDH_RAW_BASIC";
    case 34: return "IDH_COMPARISON_STARTUP_LIGHTBOX";
    case 38: return "IDH_YOUTUBE_UPLOAD";
    case 43: return "IDH_MAP";
    case 41:
        switch (triggerTag) {
        case 2100: return "IDH_YOUTUBE_UPLOAD";
        case 2101: return "IDH_UPLOAD_FACEBOOK";
        case 2102: return "IDH_UPLOAD_FLICKR";
        case 2103: return "IDH_UPLOAD_ZK";
        case 2207: return "IDH_UPLOAD_GLIMRA";
        default: return "IDH_MAIN_MENU";
        }
    default: return "IDH_MAIN_MENU";
    }
}

namespace {
std::optional<std::string> helpURL(const std::string& id)
{
    auto source = ZRHelpDataSource::helpDataSource();
    if (!source)
        source = ZRHelpDataSource::createHelpDataSource();
    std::string url = source->urlForAnchor(id);
    // A topic the help does not know falls back to the main page. Only when that is missing too
    // does the caller get no address, which leads to the alert.
    if (url.empty())
        url = source->urlForAnchor("IDH_MAIN_MENU");
    return url.empty() ? std::nullopt : std::optional<std::string>(url);
}
} // namespace

void ZRAppController::doHelp(pf::Object*)
{
    const int type = getCurrentPluginType();
    const int trigger = browseWindow_ ? browseWindow_->currentTriggerTag() : 0;
    openHelpWithURL(helpURL(helpIDForPluginType_triggerTag(type, trigger)));
}

void ZRAppController::doHelpEX(pf::Object*) { openHelpWithURL(helpURL("IDH_MAIN_MENU_EX")); }

void ZRAppController::openHelpTopic(const std::string& helpID) { openHelpWithURL(helpURL(helpID)); }

void ZRAppController::doAbout(pf::Object*)
{
    auto dialog = std::make_shared<ZRVersionInformationDialog>(this);
    // The plain pointer is set only while the dialog is shown, because the local owner lets go of
    // it when this method ends.
    versionDialog_ = dialog.get();
    (void)dialog->showDialog();
    versionDialog_ = nullptr;
}

void ZRAppController::showStartMenu(pf::Object*)
{
    // A window closed earlier is made anew.
    if (!menuWContoroller_ || !menuWContoroller_->window() || !menuWContoroller_->window()->isVisible())
        menuWContoroller_ = std::make_shared<ZRMenuWindowController>(*this);
    menuWContoroller_->showWindow(nullptr);
    // Stays true until menuWindowDidClose clears it.
    startMenuWindowAlive_ = true;
}

void ZRAppController::openHelpWithURL(const std::optional<std::string>& url)
{
    if (url) {
        // A file is looked for on disk before it is opened; a web address goes straight to the
        // workspace.
        const bool isFile = url->rfind("file://", 0) == 0;
        bool present = true;
        if (isFile) {
            present = pf::FileManager::defaultManager().fileExistsAtPath(pathOfFileURL(*url));
        }
        if (present && pf::Workspace::sharedWorkspace().openURL(*url).ok())
            return;
    }
    ZRAlertDialogController alert;
    alert.doAlert("IDGM_HELPFILE_NOT_FOUND_UPDATE_SOFTWARE");
}

void ZRAppController::goHP(pf::Object*)
{
    const std::string url = text("IDGZ_URL_TEVARNE");
    if (isWebAddress(url))
        (void)pf::Workspace::sharedWorkspace().openURL(url);
}

std::vector<std::string> ZRAppController::getSkinKeyName() const
{
    std::vector<std::string> names;
    auto bundle = pf::Bundle::mainBundle();
    if (!bundle)
        return names;
    pf::FileManager fm;
    auto entries = fm.contentsOfDirectoryAtPath(bundle->resourcePath() + "/Skins");
    if (!entries)
        return names;
    for (const std::string& entry : entries.value()) {
        constexpr std::string_view ext = ".zrs";
        // "Blue.zrs" gives "Blue". A file called just ".zrs" is skipped, since its name would be
        // empty, and the comparison is case-sensitive.
        if (entry.size() > ext.size() && entry.compare(entry.size() - ext.size(), ext.size(), ext) == 0)
            names.push_back(entry.substr(0, entry.size() - ext.size()));
    }
    return names;
}

void ZRAppController::beginSimulatedModalForWindow(pf::Window& window)
{
    // No modal loop runs here: the flag is set and the window is raised to the floating level.
    simulatedModal_ = true;
    window.setLevel(pf::FloatingWindowLevel);
}
