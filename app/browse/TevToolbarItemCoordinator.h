// TevToolbarItemCoordinator: reconciles the stored tool-strip lists with the items
// the tool views offer now, since later versions add commands.
//
// Stored lists are arrays of command tags, -1 a separator. Item information is
// an array of dictionaries {"tag": number, "kind": 1 item, 2 separator}. Every
// change of the stored lists ends with a synchronise of the defaults.
#pragma once

#include "platform/Object.h"
#include "platform/UserDefaults.h"
#include "platform/Value.h"

#include <cstdint>

class TevToolbarItemCoordinator : public pf::Object {
public:
    // What one tool view offers: every item it can show and its default strip.
    struct ToolViewItems {
        pf::Array allItems;
        pf::Array defaultItems;
    };

    // The stored lists and the one-time addition of the time-lapse movie button.
    static constexpr const char* kBrowseItemsKey = "zrUDCustomizedBrowseToolbarItems";
    static constexpr const char* kBrowseAvailableItemsKey = "zrUDCustomizedBrowseAvailableToolbarItems";
    static constexpr const char* kEditItemsKey = "zrUDCustomizedEditToolbarItems";
    static constexpr const char* kEditAvailableItemsKey = "zrUDCustomizedEditAvailableToolbarItems";
    static constexpr const char* kAddedExportTimeLapseMovieKey = "TevUDAddedExportTimeLapseMovie";

    explicit TevToolbarItemCoordinator(pf::UserDefaults& defaults) : defaults_(defaults) {}
    std::string className() const override { return "TevToolbarItemCoordinator"; }

    // Either tool view may be missing (nullptr).
    void coordinateItemsWithPluginToolView_editToolView(const ToolViewItems* browse, const ToolViewItems* edit);
    void coordinateLegacyItemsWithPluginToolView_editToolView(const ToolViewItems* browse, const ToolViewItems* edit);
    void coordinateSNSButtonWithPluginToolView_editToolView(const ToolViewItems*, const ToolViewItems*) {}
    void coordinateExportTimeLapseMovieButtonWithPluginToolView_editToolView(const ToolViewItems*, const ToolViewItems*);
    void coordinateFixedButtonWithPluginToolView_editToolView(const ToolViewItems*, const ToolViewItems*);

    // The records of items whose tags are listed, in the list's order (unknown tags left out).
    static pf::Array setupToolbarItems_byTagArray(const pf::Array& items, const pf::Array& tags);
    static pf::Array removeNotExistItem_allItems(const pf::Array& tags, const pf::Array& allItems);
    static bool isExistItem_forItemArray(std::int32_t tag, const pf::Array& tags);
    static pf::Array removeAllSeparatorToolbarItem(const pf::Array& tags);
    static pf::Array removeNeedlessSeparatorToolbarItem(const pf::Array& items) {
        return removeNeedlessSeparatorToolbarItem_typeIsDictionary(items, true);
    }
    static pf::Array removeNeedlessSeparatorToolbarItem_typeIsDictionary(const pf::Array& list, bool dictionaries);
    static pf::Array getAvailableToolbarItemsFromAllToolbarItems_currentToolbarItems(const pf::Array& allItems,
                                                                                   const pf::Array& currentTags);

private:
    pf::UserDefaults& defaults_;
};
