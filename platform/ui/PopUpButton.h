// PopUpButton: a button that shows a menu of choices; the chosen item becomes the
// selected one and the action is sent. Items carry tags and represented objects;
// pullsDown makes it a pull-down whose title stays.
#pragma once

#include "platform/ui/Control.h"
#include "platform/ui/Menu.h"

namespace pf {

class PopUpButton : public Control {
public:
    explicit PopUpButton(const Rect& frame = Rect(), bool pullsDown = false);
    std::string className() const override { return "PopUpButton"; }

    const MenuRef& menu() const { return menu_; }
    void setMenu(MenuRef m);
    bool pullsDown() const { return pullsDown_; }
    void setPullsDown(bool on) { pullsDown_ = on; synchronizeTitleAndSelectedItem(); }

    void addItemWithTitle(const std::string& title);
    void addItemsWithTitles(const std::vector<std::string>& titles);
    void insertItemWithTitle_atIndex(const std::string& title, long index);
    void removeAllItems();
    void removeItemAtIndex(long index);
    long numberOfItems() const { return menu_->numberOfItems(); }
    MenuItemRef itemAtIndex(long i) const { return menu_->itemAtIndex(i); }
    MenuItemRef lastItem() const { return menu_->itemAtIndex(menu_->numberOfItems() - 1); }
    MenuItemRef itemWithTitle(const std::string& t) const { return menu_->itemWithTitle(t); }
    std::vector<std::string> itemTitles() const;
    long indexOfItemWithTag(long tag) const { return menu_->indexOfItemWithTag(tag); }
    long indexOfItemWithTitle(const std::string& t) const { return menu_->indexOfItemWithTitle(t); }
    long indexOfItemWithRepresentedObject(const Value& v) const { return menu_->indexOfItemWithRepresentedObject(v); }

    MenuItemRef selectedItem() const { return menu_->itemAtIndex(selected_); }
    long indexOfSelectedItem() const { return selected_; }
    std::string titleOfSelectedItem() const;
    void selectItemAtIndex(long index);
    bool selectItemWithTag(long tag);
    void selectItemWithTitle(const std::string& t);
    void selectItem(const MenuItem* item);
    long selectedTag() const;

    std::string title() const override;
    void setTitle(const std::string& t) override;
    std::string stringValue() const override { return titleOfSelectedItem(); }
    int intValue() const override { return int(selected_); }
    void setIntValue(int v) override { selectItemAtIndex(v); }
    Value objectValue() const override { return Value(selected_); }
    void setObjectValue(const Value& v) override { selectItemAtIndex(long(v.integerValue())); }

    // Shows the menu as a click does; the chosen item is selected and the action sent.
    void performClick();
    void synchronizeTitleAndSelectedItem();
    // The user picked the item at index (from the widget or a script).
    void userSelected(long index);

private:
    MenuRef menu_;
    long selected_ = -1;
    bool pullsDown_ = false;
    std::string pullDownTitle_;
};

} // namespace pf
