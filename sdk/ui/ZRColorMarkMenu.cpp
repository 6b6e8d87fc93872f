/*
 * Renames menu items by tag: a tag gives a mark number, the caller's function gives that mark's
 * name, and submenus are walked by recursion.
 */
#include "sdk/ui/ZRColorMarkMenu.h"

#include "platform/ui/Menu.h"
#include "platform/ui/MenuItem.h"

int ZRColorMarkOfMenuTag(long tag)
{
    // Each run holds three tags: 861 gives 861 - 860 + 1 = 2, while 863 gives 0.
    for (long first : {700L, 860L, 1611L})
        if (tag >= first && tag < first + 3)
            return int(tag - first) + 1;
    return 0;
}

void adjustColorMarkMenuItemTitle(pf::Menu& menu, const std::function<std::string(int)>& markName)
{
    for (const auto& item : menu.itemArray()) {
        if (item->submenu())
            adjustColorMarkMenuItemTitle(*item->submenu(), markName);
        if (const int which = ZRColorMarkOfMenuTag(item->tag()); which && markName)
            if (auto name = markName(which); !name.empty())
                item->setTitle(name);
    }
}
