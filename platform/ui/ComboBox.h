// ComboBox: a text field with a list of suggested values. Choosing an item or
// ending the editing sends the action.
#pragma once

#include "platform/ui/Control.h"

#include <vector>

namespace pf {

class ComboBox : public Control {
public:
    explicit ComboBox(const Rect& frame = Rect());
    std::string className() const override { return "ComboBox"; }

    void addItemWithObjectValue(const std::string& s);
    void addItemsWithObjectValues(const std::vector<std::string>& items);
    void removeAllItems();
    long numberOfItems() const;
    std::string itemObjectValueAtIndex(long i) const;
    long indexOfItemWithObjectValue(const std::string& s) const;
    long indexOfSelectedItem() const;
    void selectItemAtIndex(long i);
    void setNumberOfVisibleItems(long n);
    bool isEditable() const;
    void setEditable(bool on);
    std::string stringValue() const override;
    void setStringValue(const std::string& s) override;
    // The user chose an item or finished typing.
    void userChanged();
};

} // namespace pf
