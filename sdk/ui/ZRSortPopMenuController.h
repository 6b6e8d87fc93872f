// ZRSortPopMenuController: fills the thumbnail sort pop-up's menu with the nine
// sort kinds (tags 1000 to 1008: name, shooting date, format, update date, each
// ascending then descending, and the custom order), titled from the English table.
#pragma once

#include "platform/Object.h"
#include "platform/ui/Menu.h"

#include <memory>

class ZRSortPopMenuController : public pf::Object {
public:
    static std::unique_ptr<ZRSortPopMenuController> sortPopMenuController(std::shared_ptr<pf::Menu> menu);
    explicit ZRSortPopMenuController(std::shared_ptr<pf::Menu> menu) : menu_(std::move(menu)) {}
    std::string className() const override { return "ZRSortPopMenuController"; }

    // Rebuilds the menu's items; the action of each is "doThumbSort:".
    void setupSortPop();
    const std::shared_ptr<pf::Menu>& menu() const { return menu_; }
    // The title of a sort kind ("" for a kind out of range).
    static std::string titleForSortKind(long kind);

private:
    std::shared_ptr<pf::Menu> menu_;
};
