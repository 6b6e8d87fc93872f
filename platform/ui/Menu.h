// Menu: an ordered list of menu items; the main menu, submenus, pop-up and context menus.
//
// Before a menu shows, and before one of its key equivalents fires, each item is
// validated: with autoenablesItems on (the default) an item is enabled when its
// target (or, without a target, the responder that would perform its action)
// answers validateMenuItem with true or does not validate; an item with a handler
// and no target stays as set. Validation may also change the item's title and
// state. The delegate (not retained) hears menuNeedsUpdate first.
//
// A context menu shown while a testing::ModalScript is installed takes its choice
// from the script: the answer's code is the index of the chosen item, a negative
// code dismisses it. The script names the menu "menu:<title>".
#pragma once

#include "platform/ui/MenuItem.h"

#include <memory>
#include <string>
#include <vector>

namespace pf {

class View;
class Menu;
using MenuRef = std::shared_ptr<Menu>;

class MenuDelegate {
public:
    virtual ~MenuDelegate() = default;
    virtual void menuNeedsUpdate(Menu&) {}
    virtual void menuWillOpen(Menu&) {}
    virtual void menuDidClose(Menu&) {}
};

class Menu : public Object {
public:
    explicit Menu(std::string title = {});
    ~Menu() override;
    static MenuRef menuWithTitle(const std::string& title = {}) { return std::make_shared<Menu>(title); }
    std::string className() const override { return "Menu"; }

    const std::string& title() const { return title_; }
    void setTitle(const std::string& t) { title_ = t; }

    const std::vector<MenuItemRef>& itemArray() const { return items_; }
    long numberOfItems() const { return long(items_.size()); }
    MenuItemRef itemAtIndex(long index) const;
    MenuItemRef itemWithTag(long tag) const;
    MenuItemRef itemWithTitle(const std::string& title) const;
    long indexOfItem(const MenuItem* item) const;       // -1 when absent
    long indexOfItemWithTag(long tag) const;
    long indexOfItemWithTitle(const std::string& t) const;
    long indexOfItemWithRepresentedObject(const Value& v) const;
    long indexOfItemWithSubmenu(const Menu* m) const;

    void addItem(const MenuItemRef& item);
    MenuItemRef addItemWithTitle_action_keyEquivalent(const std::string& title, const std::string& action,
                                                      const std::string& key);
    void insertItem_atIndex(const MenuItemRef& item, long index);
    void removeItem(const MenuItem* item);
    void removeItemAtIndex(long index);
    void removeAllItems();
    void setSubmenu_forItem(MenuRef submenu, MenuItem* item);
    Menu* supermenu() const { return supermenu_; }

    bool autoenablesItems() const { return autoenables_; }
    void setAutoenablesItems(bool on) { autoenables_ = on; }
    MenuDelegate* delegate() const { return delegate_; }
    void setDelegate(MenuDelegate* d) { delegate_ = d; }

    // Validation of every item, as before the menu shows.
    void update();
    // The enabled state an item gets from validation; an item of the main menu is off
    // while the application delegate's shouldDisableMenuItem says so.
    bool validateItem(MenuItem& item) const;
    // Whether this menu is the application's main menu or one of its submenus.
    bool isInMainMenu() const;
    // Finds an item (here or in submenus) whose key equivalent matches, validates it
    // and performs it; true when one was performed.
    bool performKeyEquivalent(const Event& e);
    MenuItem* itemForKeyEvent(const Event& e) const;

    // Shows the menu at the event's location in the view's window and runs the chosen item.
    // Answers the chosen item (null when dismissed).
    static MenuItem* popUpContextMenu_withEvent_forView(const MenuRef& menu, const Event& e, View* view);
    // Shows it with `item` under the point (pop-up buttons); answers the chosen item.
    MenuItem* popUpMenuPositioningItem_atLocation_inView(MenuItem* item, const Point& location, View* view);

    // The main menu and the key window's menus get key events first.
    static bool performKeyEquivalentForEvent(const Event& e);
    static bool hasKeyEquivalentForEvent(const Event& e);

    struct Impl;
    Impl* impl() const { return d_.get(); }

private:
    friend class MenuItem;
    MenuItem* runPopup(const Point& globalTopLeft, MenuItem* positioned);
    std::unique_ptr<Impl> d_;
    std::string title_;
    std::vector<MenuItemRef> items_;
    Menu* supermenu_ = nullptr;
    MenuDelegate* delegate_ = nullptr;
    bool autoenables_ = true;
};

} // namespace pf
