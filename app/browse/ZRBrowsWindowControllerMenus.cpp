// The browse window's menus and its tool strip: every item carries its command
// tag and the action doPluginToolButton:, and is enabled by validation.
#include "app/browse/ZRBrowsWindowController.h"
#include "app/browse/ZRBrowsToolbar.h"

#include "app/browse/ZRBrowsWindowControllerPrivate.h"
#include "platform/FileManager.h"
#include "platform/Folders.h"
#include "platform/UserDefaults.h"
#include "platform/ui/Application.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MenuItem.h"
#include "sdk/ui/TevKV3View.h"
#include "sdk/ui/ZRButton.h"
#include "sdk/ui/ZRSkin.h"

#include <algorithm>
#include <cmath>
#include <string_view>

namespace {

// Key equivalents of keys without a character: the platform's function-key characters.
constexpr const char* kF2Key = "\xEF\x9C\x85";     // U+F705
// Builds the browse window's main menu and its strip of tool buttons from constant tables. A row
// names a title key and either a command tag or a responder action, and a negative tag marks a
// separator; the title text is looked up when the item is made. buildMainMenu hangs the rows under
// tagged holder items, and mainMenuSubmenu finds a submenu again by that tag. buildToolStrip lays
// its rows out from left to right and uses only their tag and title. Both builders need the
// window's parts to exist already: window_ for the menu, toolbar_ for the strip.
constexpr const char* kDeleteKey = "\xEF\x9C\xA8"; // U+F728, the Delete key (not Backspace)

using C = ZRBrowsCommand;

// One row of a menu or of the strip. The sign of tag is tested first, so a row below zero is a
// separator whatever its other fields hold. If action is null, the item sends the common command
// action and is told apart by its tag. The strings are plain pointers, so they must outlive the
// tables; literals do.
struct ItemRow {
    ZRBrowseCommandTag tag; // -1: a separator
    const char* title;
    const char* key = "";
    std::uint64_t modifiers = pf::CommandKeyMask;
    // An action of the responder chain instead of the command tag (the Edit menu, Quit).
    const char* action = nullptr;
};

// Passing 0 as modifiers makes a key work without Command, as the rename and delete rows do. A row
// with the default empty key has no shortcut, although its mask still says Command.
ItemRow command(C c, const char* title, const char* key = "", std::uint64_t modifiers = pf::CommandKeyMask) {
    return {tagOf(c), title, key, modifiers};
}
// The tag is 0 because these items are told apart by their action; a negative value would turn the
// row into a separator.
ItemRow action(const char* action, const char* title, const char* key) {
    return {0, title, key, pf::CommandKeyMask, action};
}
const ItemRow kSeparator{-1, ""};

// One top-level menu. The tag goes on the holder item and is what mainMenuSubmenu searches for, so
// it must be unique among the rows.
struct MenuRow {
    ZRBrowsMainMenu tag;
    const char* title;
    std::vector<ItemRow> items;
};

// The table is built at the first call and shared from then on, so callers get a reference that
// stays valid. It holds title keys, not texts, so a rebuilt menu looks its titles up anew. The
// order of the rows is the order on screen.
const std::vector<MenuRow>& menuRows() {
    static const std::vector<MenuRow> rows = {
        {ZRBrowsMainMenu::file, "IDGZ_FILE",
         {command(C::importFromFolderButton, "IDGZ_IMPORT_FROM_FOLDER"),
          command(C::selectFirstDevice, "IDGZ_IMPORT_FROM_CAMERA"), kSeparator,
          command(C::closeWindow, "IDGZ_CLOSE_WINDOW", "w"), kSeparator, command(C::saveFileAs, "IDGZ_SAVE_AS"),
          command(C::exportFileAs, "IDGZ_EXPORT_AS"), command(C::exportTimeLapseMovie, "IDGZ_EXPORT_TIME_LAPSE_MOVIE"),
          kSeparator, command(C::rename, "IDGZ_RENAME", kF2Key, 0), command(C::deleteFiles, "IDGZ_DELETE", kDeleteKey, 0),
          kSeparator, command(C::batchProcess, "IDGZ_BATCH_PROCESS"), command(C::pageSetup, "IDGZ_PAGE_SETUP"),
          command(C::onlinePrint, "IDGZ_ONLINE_PRINT"), kSeparator, action("terminate:", "IDGZ_KL3_MENU_QUIT", "q")}},
        {ZRBrowsMainMenu::edit, "IDGZ_EDIT",
         {action("undo:", "IDGZ_EDIT_UNDO", "z"), kSeparator, action("cut:", "IDGZ_EDIT_CUT", "x"),
          action("copy:", "IDGZ_EDIT_COPY", "c"), action("paste:", "IDGZ_EDIT_PASTE", "v"), kSeparator,
          action("selectAll:", "IDGZ_EDIT_SELECT_ALL", "a"), kSeparator, command(C::preferences, "IDGZ_PREFERENCES", ",")}},
        {ZRBrowsMainMenu::view, "IDGZ_VIEW",
         {command(C::browseMode, "IDGZ_BROWSE_MODE"), command(C::viewMode, "IDGZ_VIEW_MODE"), kSeparator,
          command(C::showHideNavigation, "IDGZ_KV2_HIDE_NAVIGATION"), command(C::showHideProperty, "IDGZ_ZR5_DISP_PROPATY"),
          command(C::showHideSelectionBoxes, "IDGZ_SELECTION_BOXES"), command(C::showHideStatusBar, "IDGZ_KV2_HIDE_STATUS_BAR"),
          command(C::showHideToolbar, "IDGZ_ZR5_HIDE_TOOLBAR"), command(C::customizeToolbar, "IDGZ_CUSTOMIZE_TOOLBAR"),
          kSeparator, command(C::thumbSizeSmall, "IDGZ_THUMB_SIZE_SMALL"), command(C::thumbSizeMedium, "IDGZ_THUMB_SIZE_MEDIUM"),
          command(C::thumbSizeLarge, "IDGZ_THUMB_SIZE_LARGE"), command(C::thumbSizeLargest, "IDGZ_THUMB_SIZE_LARGEST"),
          kSeparator, command(C::captionFileName, "IDGZ_CAPTION_FILE_NAME"),
          command(C::captionShootingDate, "IDGZ_CAPTION_SHOOTING_DATE"), command(C::captionFormat, "IDGZ_CAPTION_FORMAT"),
          kSeparator, command(C::sortByName, "IDGZ_SORTBYNAME"), command(C::sortByShootingDate, "IDGZ_ZR5_SORT_SHOOTINGDATE"),
          command(C::sortByUpdatedDate, "IDGZ_SORT_UPDATED_DATE"), command(C::sortByFormat, "IDGZ_ZR5_SORT_FORMAT"),
          command(C::sortCustom, "IDGZ_ZR5_SORT_CUSTOM"), command(C::sortAscending, "IDGZ_ZR5_ORDER_ASCEND"),
          command(C::sortDescending, "IDGZ_ZR5_ORDER_DESCEND"), kSeparator,
          action("openThumbnailGroup:", "IDGZ_KL3_OPEN_GROUP_MENU", ""), action("closeThumbnailGroup:", "IDGZ_KL3_CLOSE_GROUP_MENU", ""),
          action("openAllThumbnailGroups:", "IDGZ_KL3_OPEN_ALL_GROUPS_MENU", ""),
          action("closeAllThumbnailGroups:", "IDGZ_KL3_CLOSE_ALL_GROUPS_MENU", ""),
          action("selectGroupMemberThumbs:", "IDGZ_KL3_SELECT_GROUP_MEMBERS_MENU", ""),
          action("toggleCreateRawJpegGroup:", "IDGZ_KL3_RAW_JPEG_GROUP_MENU", ""), kSeparator,
          action("openAllSectionHeaders:", "IDGZ_KL3_OPEN_ALL_SECTIONS_MENU", ""),
          action("closeAllSectionHeadres:", "IDGZ_KL3_CLOSE_ALL_SECTIONS_MENU", ""), kSeparator,
          command(C::command2271, "IDGZ_KV2_SHOW_FOCUS_FRAME"), kSeparator,
          command(C::refresh, "IDGZ_REFRESH", "r")}},
        {ZRBrowsMainMenu::image, "IDGZ_IMAGE",
         {command(C::rotateClockwise, "IDGZ_ROTATE_RIGHT"), command(C::rotateCounterClockwise, "IDGZ_ROTATE_LEFT"),
          command(C::rotate180, "IDGZ_ROTATE_180"), kSeparator, command(C::edit, "IDGZ_EDIT_IMAGE"),
          command(C::openWithExternalApp, "IDGZ_OPEN_WITH_EXTERNAL_APP"),
          command(C::changeShootingDate, "IDGZ_CHANGE_SHOOTING_DATE"), kSeparator, command(C::colorMark1, "IDGZ_COLOR_MARK_1"),
          command(C::colorMark2, "IDGZ_COLOR_MARK_2"), command(C::colorMark3, "IDGZ_COLOR_MARK_3"),
          command(C::removeColorMark, "IDGZ_REMOVE_COLOR_MARK"), kSeparator, command(C::addSelectionA, "IDGZ_ADD_SELECTION_A"),
          command(C::addSelectionB, "IDGZ_ADD_SELECTION_B"), kSeparator, command(C::toggleFavoriteFlag, "IDGZ_TOGGLE_FAVORITE"),
          command(C::turnOffUploadFlag, "IDGZ_TURN_OFF_UPLOAD_FLAG"), kSeparator,
          action("moveSelectedFiles:", "IDGZ_MOVE_FILES", ""), action("splitAlbum:", "IDGZ_KL3_SPLIT_ALBUM_MENU", ""),
          action("setAlbumMainImage:", "IDGZ_KL3_SET_ALBUM_IMAGE_MENU", ""), kSeparator,
          command(C::resetEditing, "IDGZ_RESET_EDITING"), command(C::command2273, "IDGZ_KL3_PLAY_GROUP_MOVIE"), kSeparator,
          command(C::setIndividualImage, "IDGZ_KL3_REPRESENT_PICTURE"), command(C::combineIndividual, "IDGZ_KL3_COMBINE_INDIVIDUAL"),
          kSeparator,
          command(C::setDesktopPicture, "IDGZ_SET_DESKTOP_PICTURE"), command(C::revealOriginal, "IDGZ_REVEAL_ORIGINAL"),
          command(C::revealShownFile, "IDGZ_REVEAL_SHOWN_FILE"), command(C::editIPTC, "IDGZ_EDIT_IPTC"), kSeparator,
          command(C::playLinkedSound, "IDGZ_PLAY_LINKED_SOUND"), command(C::deleteLinkedSound, "IDGZ_DELETE_LINKED_SOUND")}},
        {ZRBrowsMainMenu::go, "IDGZ_GO",
         {command(C::goBack, "IDGZ_GO_BACK"), command(C::goForward, "IDGZ_GO_FORWARD"), kSeparator,
          command(C::newFolder, "IDGZ_NEW_FOLDER"), command(C::addShortcut, "IDGZ_ADD_SHORTCUT"),
          command(C::search, "IDGZ_SEARCH"), command(C::searchWithOptions, "IDGZ_SEARCH_WITH_OPTIONS")}},
        {ZRBrowsMainMenu::tools, "IDGZ_TOOLS",
         {command(C::slideshow, "IDGZ_SLIDESHOW"), command(C::lightBox, "IDGZ_LIGHT_BOX"),
          command(C::rawDevelop, "IDGZ_RAW_DEVELOP"), command(C::map, "IDGZ_MAP"), command(C::mail, "IDGZ_EMAIL"),
          command(C::videoUpload, "IDGZ_KV2_UPLOAD_TO_YOUTUBE"), command(C::shareFacebook, "IDGZ_KL2_UPLOAD_FACEBOOK"), command(C::shareFlickr, "IDGZ_KL2_UPLOAD_FLICKR"),
          command(C::shareCommunity, "IDGZ_KL2_UPLOAD_GLIMRA"),
          command(C::sharePhotoStorage, "IDGZ_PHOTO_SHARING"), command(C::backup, "IDGZ_BACKUP"), kSeparator,
          command(C::manualCacheClear, "IDGZ_KL3_MANUAL_CACHE_CLEAR_MENU"), kSeparator,
          command(C::gpsUtility, "IDGZ_KL3_AGPS_UTILITY")}},
        {ZRBrowsMainMenu::help, "IDGZ_HELP",
         {command(C::photoStorageHomePage, "IDGZ_PHOTO_STORAGE_HOME_PAGE"),
          command(C::communityHomePage, "IDGZ_COMMUNITY_HOME_PAGE"), kSeparator,
          command(C::downloadUpdater, "IDGZ_KL3_SOFTWARE_UPDATE"), command(C::downloadFirmware, "IDGZ_ZR5_FIRMWARE_UPDATE")}},
    };
    return rows;
}

// The browse function's default strip.
const ItemRow kStripItems[] = {
    command(C::showHideNavigation, "IDGZ_STRIP_NAVIGATION"), command(C::showHideProperty, "IDGZ_STRIP_PROPERTY"),
    command(C::showHideSelectionBoxes, "IDGZ_STRIP_SELECTION_BOXES"),
    kSeparator,
    command(C::browseMode, "IDGZ_STRIP_BROWSE"), command(C::viewMode, "IDGZ_STRIP_VIEWER"),
    command(C::refresh, "IDGZ_STRIP_REFRESH"),
    kSeparator,
    command(C::rotateCounterClockwise, "IDGZ_STRIP_ROTATE_LEFT"), command(C::rotateClockwise, "IDGZ_STRIP_ROTATE_RIGHT"),
    command(C::deleteFiles, "IDGZ_STRIP_DELETE"),
    kSeparator,
    command(C::slideshow, "IDGZ_STRIP_SLIDESHOW"), command(C::rawDevelop, "IDGZ_STRIP_RAW_DEVELOP"),
    command(C::map, "IDGZ_STRIP_MAP"), command(C::mail, "IDGZ_STRIP_EMAIL"), command(C::batchProcess, "IDGZ_STRIP_BATCH"),
};

} // namespace

// Makes a fresh menu at each call and replaces mainMenu_, so submenu pointers handed out earlier
// should not be kept across it.
void ZRBrowsWindowController::buildMainMenu() {
    mainMenu_ = pf::Menu::menuWithTitle("main");
    for (const auto& m : menuRows()) {
        auto holder = pf::MenuItem::itemWithTitle(zrbrows::text(m.title));
        // The enum value becomes the tag, the reverse of the lookup in mainMenuSubmenu.
        holder->setTag(long(m.tag));
        auto sub = pf::Menu::menuWithTitle(zrbrows::text(m.title));
        for (const auto& r : m.items) {
            // Tested before anything else is read, since a separator has no title, key or action
            // to use.
            if (r.tag < 0) {
                sub->addItem(pf::MenuItem::separatorItem());
                continue;
            }
            // A row's own action wins; otherwise the item gets the shared command action, and the
            // tag set next tells the receiver which command was meant.
            auto item = pf::MenuItem::itemWithTitle(zrbrows::text(r.title), r.action ? r.action : std::string(ZRBrowsCommandAction), r.key);
            item->setTag(r.tag);
            // Set explicitly, also when it is 0, so that keys such as Delete need no Command.
            item->setKeyEquivalentModifierMask(r.modifiers);
            // Quit goes to the application delegate; the Edit actions to the window, which
            // hands them to the focused field or the thumbnails.
            if (!r.action || std::string_view(r.action) != "terminate:") item->setTarget(this);
            sub->addItem(item);
        }
        // The holder joins the menu first, because the submenu is then attached to an item of that
        // menu.
        mainMenu_->addItem(holder);
        mainMenu_->setSubmenu_forItem(sub, holder.get());
    }
    // The application's menu is set only if it has none, so a later window does not replace the
    // one already there; the window shows its main menu in either case.
    if (!pf::Application::sharedApplication().mainMenu()) pf::Application::sharedApplication().setMainMenu(mainMenu_);
    window_->setShowsMainMenu(true);
    // Comes last because it works on the finished menu.
    adjustMenuItems();
}

// Gives null before buildMainMenu has run or when no holder has the tag. The pointer is not owned
// by the caller; the menu keeps the submenu alive.
pf::Menu* ZRBrowsWindowController::mainMenuSubmenu(ZRBrowsMainMenu which) const {
    if (!mainMenu_) return nullptr;
    auto holder = mainMenu_->itemWithTag(long(which));
    return holder ? holder->submenu().get() : nullptr;
}

// Removes the old buttons first, so calling it again rebuilds the strip without doubling it. The
// toolbar's height is read here once; a later change of height does not move the buttons.
void ZRBrowsWindowController::buildToolStrip() {
    toolbar_->removeButtons();
    double x = 8;
    const double h = toolbar_->view().frame().height();
    for (const auto& r : kStripItems) {
        if (r.tag < 0) {
            // The 12 points add to the 4 left after each button, so groups stand 16 apart.
            x += 12;
            continue;
        }
        // Each button is as wide as its title needs.
        const std::string title = zrbrows::text(r.title);
        // The text width is rounded up and given 20 points of room, but never less than 56 in all.
        // A title 30.4 wide gives 31 + 20 = 51 and so 56; one 70.2 wide gives 71 + 20 = 91.
        const double w = std::max(56.0, std::ceil(ZRSkin::controlFont().sizeOfString(title).width) + 20);
        // Centres the 44-point button in the strip: a height of 60 puts it at y = 8. A strip lower
        // than 44 gives a negative y.
        auto b = std::make_shared<ZRButton>(pf::Rect(x, (h - 44) / 2, w, 44));
        b->setTitle(title);
        // The buttons share one action, so the tag alone says which command was pressed; it is the
        // same tag as on the matching menu item.
        b->setTag(r.tag);
        b->setAction("doPluginToolButton:");
        b->setTarget(this);
        b->setToolTip(title);
        toolbar_->addButton(b);
        // Moves on by the button and a gap of 4: after a first button 56 wide at x = 8, the next
        // starts at 68.
        x += w + 4;
    }
}

