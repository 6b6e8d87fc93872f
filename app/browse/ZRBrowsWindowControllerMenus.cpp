// The browse window's menus and its tool strip: every item carries its command
// tag and the action doPluginToolButton:, and is enabled by validation.
#include "app/browse/ZRBrowsWindowController.h"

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
constexpr const char* kDeleteKey = "\xEF\x9C\xA8"; // U+F728, the Delete key (not Backspace)

struct ItemRow {
    ZRBrowseCommandTag tag; // -1: a separator
    const char* title;
    const char* key = "";
    std::uint64_t modifiers = pf::CommandKeyMask;
    // An action of the responder chain instead of the command tag (the Edit menu, Quit).
    const char* action = nullptr;
};

struct MenuRow {
    const char* title;
    std::vector<ItemRow> items;
};

const std::vector<MenuRow>& menuRows() {
    static const std::vector<MenuRow> rows = {
        {"IDGZ_FILE",
         {{2, "IDGZ_CLOSE_WINDOW", "w"}, {-1, ""}, {2216, "IDGZ_SAVE_AS"}, {2213, "IDGZ_EXPORT_AS"},
          {2269, "IDGZ_EXPORT_TIME_LAPSE_MOVIE"}, {-1, ""}, {61, "IDGZ_RENAME", kF2Key, 0},
          {63, "IDGZ_DELETE", kDeleteKey, 0}, {-1, ""}, {820, "IDGZ_BATCH_PROCESS"}, {70, "IDGZ_PAGE_SETUP"},
          {2210, "IDGZ_ONLINE_PRINT"}, {-1, ""}, {0, "IDGZ_KL3_MENU_QUIT", "q", pf::CommandKeyMask, "terminate:"}}},
        {"IDGZ_EDIT",
         {{0, "IDGZ_EDIT_UNDO", "z", pf::CommandKeyMask, "undo:"}, {-1, ""},
          {0, "IDGZ_EDIT_CUT", "x", pf::CommandKeyMask, "cut:"}, {0, "IDGZ_EDIT_COPY", "c", pf::CommandKeyMask, "copy:"},
          {0, "IDGZ_EDIT_PASTE", "v", pf::CommandKeyMask, "paste:"}, {-1, ""},
          {0, "IDGZ_EDIT_SELECT_ALL", "a", pf::CommandKeyMask, "selectAll:"}, {-1, ""},
          {1000, "IDGZ_PREFERENCES", ","}}},
        {"IDGZ_VIEW",
         {{210, "IDGZ_BROWSE_MODE"}, {211, "IDGZ_VIEW_MODE"}, {-1, ""}, {200, "IDGZ_KV2_HIDE_NAVIGATION"},
          {80, "IDGZ_ZR5_DISP_PROPATY"}, {91, "IDGZ_SELECTION_BOXES"}, {90, "IDGZ_KV2_HIDE_STATUS_BAR"},
          {292, "IDGZ_ZR5_HIDE_TOOLBAR"}, {293, "IDGZ_CUSTOMIZE_TOOLBAR"}, {-1, ""},
          {231, "IDGZ_THUMB_SIZE_SMALL"}, {232, "IDGZ_THUMB_SIZE_MEDIUM"}, {233, "IDGZ_THUMB_SIZE_LARGE"},
          {234, "IDGZ_THUMB_SIZE_LARGEST"}, {-1, ""}, {240, "IDGZ_CAPTION_FILE_NAME"},
          {241, "IDGZ_CAPTION_SHOOTING_DATE"}, {242, "IDGZ_CAPTION_FORMAT"}, {-1, ""},
          {250, "IDGZ_SORTBYNAME"}, {251, "IDGZ_ZR5_SORT_SHOOTINGDATE"}, {252, "IDGZ_SORT_UPDATED_DATE"},
          {253, "IDGZ_ZR5_SORT_FORMAT"}, {254, "IDGZ_ZR5_SORT_CUSTOM"}, {260, "IDGZ_ZR5_ORDER_ASCEND"},
          {261, "IDGZ_ZR5_ORDER_DESCEND"}, {-1, ""}, {297, "IDGZ_REFRESH", "r"}}},
        {"IDGZ_IMAGE",
         {{120, "IDGZ_ROTATE_RIGHT"}, {121, "IDGZ_ROTATE_LEFT"}, {122, "IDGZ_ROTATE_180"}, {-1, ""},
          {130, "IDGZ_EDIT_IMAGE"}, {131, "IDGZ_OPEN_WITH_EXTERNAL_APP"}, {140, "IDGZ_CHANGE_SHOOTING_DATE"},
          {-1, ""}, {700, "IDGZ_COLOR_MARK_1"}, {701, "IDGZ_COLOR_MARK_2"}, {702, "IDGZ_COLOR_MARK_3"},
          {703, "IDGZ_REMOVE_COLOR_MARK"}, {-1, ""}, {823, "IDGZ_ADD_SELECTION_A"}, {824, "IDGZ_ADD_SELECTION_B"},
          {-1, ""}, {346, "IDGZ_SET_DESKTOP_PICTURE"}, {2211, "IDGZ_REVEAL_ORIGINAL"}, {2212, "IDGZ_REVEAL_SHOWN_FILE"},
          {810, "IDGZ_EDIT_IPTC"}, {-1, ""}, {40, "IDGZ_PLAY_LINKED_SOUND"}, {42, "IDGZ_DELETE_LINKED_SOUND"}}},
        {"IDGZ_GO",
         {{2202, "IDGZ_GO_BACK"}, {2203, "IDGZ_GO_FORWARD"}, {-1, ""}, {804, "IDGZ_NEW_FOLDER"},
          {805, "IDGZ_ADD_SHORTCUT"}, {30, "IDGZ_SEARCH"}}},
        {"IDGZ_TOOLS",
         {{343, "IDGZ_SLIDESHOW"}, {347, "IDGZ_LIGHT_BOX"}, {370, "IDGZ_RAW_DEVELOP"}, {2214, "IDGZ_MAP"},
          {840, "IDGZ_EMAIL"}, {2103, "IDGZ_PHOTO_SHARING"}, {373, "IDGZ_BACKUP"}, {-1, ""},
          {2272, "IDGZ_KL3_MANUAL_CACHE_CLEAR_MENU"}}},
        {"IDGZ_HELP",
         {{2204, "IDGZ_PHOTO_STORAGE_HOME_PAGE"}, {2208, "IDGZ_COMMUNITY_HOME_PAGE"}}},
    };
    return rows;
}

// The browse function's default strip.
const ItemRow kStripItems[] = {
    {200, "IDGZ_STRIP_NAVIGATION"}, {80, "IDGZ_STRIP_PROPERTY"}, {91, "IDGZ_STRIP_SELECTION_BOXES"},
    {-1, ""},
    {210, "IDGZ_STRIP_BROWSE"}, {211, "IDGZ_STRIP_VIEWER"}, {297, "IDGZ_STRIP_REFRESH"},
    {-1, ""},
    {121, "IDGZ_STRIP_ROTATE_LEFT"}, {120, "IDGZ_STRIP_ROTATE_RIGHT"}, {63, "IDGZ_STRIP_DELETE"},
    {-1, ""},
    {343, "IDGZ_STRIP_SLIDESHOW"}, {370, "IDGZ_STRIP_RAW_DEVELOP"}, {2214, "IDGZ_STRIP_MAP"},
    {840, "IDGZ_STRIP_EMAIL"}, {820, "IDGZ_STRIP_BATCH"},
};

} // namespace

void ZRBrowsWindowController::buildMainMenu() {
    mainMenu_ = pf::Menu::menuWithTitle("main");
    for (const auto& m : menuRows()) {
        auto holder = pf::MenuItem::itemWithTitle(zrbrows::text(m.title));
        auto sub = pf::Menu::menuWithTitle(zrbrows::text(m.title));
        for (const auto& r : m.items) {
            if (r.tag < 0) {
                sub->addItem(pf::MenuItem::separatorItem());
                continue;
            }
            auto item = pf::MenuItem::itemWithTitle(zrbrows::text(r.title), r.action ? r.action : "doPluginToolButton:", r.key);
            item->setTag(r.tag);
            item->setKeyEquivalentModifierMask(r.modifiers);
            // Quit goes to the application delegate; the Edit actions to the window, which
            // hands them to the focused field or the thumbnails.
            if (!r.action || std::string_view(r.action) != "terminate:") item->setTarget(this);
            sub->addItem(item);
        }
        mainMenu_->addItem(holder);
        mainMenu_->setSubmenu_forItem(sub, holder.get());
    }
    if (!pf::Application::sharedApplication().mainMenu()) pf::Application::sharedApplication().setMainMenu(mainMenu_);
    window_->setShowsMainMenu(true);
}

void ZRBrowsWindowController::buildToolStrip() {
    toolStripButtons_.clear();
    double x = 8;
    const double h = toolView_->frame().height();
    for (const auto& r : kStripItems) {
        if (r.tag < 0) {
            x += 12;
            continue;
        }
        // Each button is as wide as its title needs.
        const std::string title = zrbrows::text(r.title);
        const double w = std::max(56.0, std::ceil(ZRSkin::controlFont().sizeOfString(title).width) + 20);
        auto b = std::make_shared<ZRButton>(pf::Rect(x, (h - 44) / 2, w, 44));
        b->setTitle(title);
        b->setTag(r.tag);
        b->setAction("doPluginToolButton:");
        b->setTarget(this);
        b->setToolTip(title);
        pluginToolViewParent_->addSubview(b);
        toolStripButtons_.push_back(b);
        x += w + 4;
    }
}

