// Colour-mark menu items take the names the user gave marks 1 to 3: the mark items
// (700 to 702, 860 to 862) and the filter items (1611 to 1613), in submenus too.
#pragma once

#include <functional>
#include <string>

namespace pf {
class Menu;
}

// 1 to 3 for a tag of a colour-mark item, else 0.
int ZRColorMarkOfMenuTag(long tag);
// Items of marks whose name is empty keep their titles.
void adjustColorMarkMenuItemTitle(pf::Menu& menu, const std::function<std::string(int)>& markName);
