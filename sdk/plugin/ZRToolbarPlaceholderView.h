// ZRToolbarPlaceholderView: a function's tool bar in the browse window's tool area.
//
// Items are records (dictionaries): "tag" (command tag), "kind" (1 a button,
// 2 a separator), "label" (localisation ID of the title) and optionally "image"
// (a skin key). The view knows every item it can show (the full list), a factory
// list (the default list) and the list it shows now. setupToolbar lays the given
// records out from the left; a nil list shows the default list (the full list when
// there is none). Items that do not fit the width go into the overflow menu behind
// the chevron button at the right.
// Choosing an item calls the item action with the button or menu item as sender
// (its tag is the command tag). A right click anywhere on the strip posts
// "zrToolbarRequireContextMenuNotification" (object the view) with the click under
// "event" (a ZRToolbarContextMenuEvent) and the view under "view"; the host
// decides whether a menu shows.
#pragma once

#include "platform/ui/Event.h"

#include "platform/Geometry.h"
#include "platform/Value.h"
#include "platform/ui/View.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pf {
class Button;
class Menu;
} // namespace pf

// The mouse event of a context-menu request, as a user-info value.
class ZRToolbarContextMenuEvent : public pf::Object {
public:
    explicit ZRToolbarContextMenuEvent(const pf::Event& e) : event_(e) {}
    std::string className() const override { return "ZRToolbarContextMenuEvent"; }
    const pf::Event& event() const { return event_; }

private:
    pf::Event event_;
};

class ZRToolbarPlaceholderView : public pf::View {
public:
    static constexpr int kItemKindButton = 1;
    static constexpr int kItemKindSeparator = 2;

    explicit ZRToolbarPlaceholderView(const pf::Rect& frame = pf::Rect());
    ~ZRToolbarPlaceholderView() override;
    std::string className() const override { return "ZRToolbarPlaceholderView"; }

    static pf::Dictionary itemRecord(int tag, const std::string& labelID, const std::string& image = {});
    static pf::Dictionary separatorRecord();
    static int tagOfRecord(const pf::Value& record);
    static int kindOfRecord(const pf::Value& record);

    // The lists the owner gives the view before set-up.
    void setAllToolbarItemInfo(const pf::Array& records) { all_ = records; }
    void setDefaultToolbarItemInfo(const pf::Array& records) { defaults_ = records; }
    void setAlwaysVisibleTags(const std::vector<int>& tags) { alwaysVisible_ = tags; }
    void setAlwaysHiddenTags(const std::vector<int>& tags) { alwaysHidden_ = tags; }

    // The host's questions and set-up.
    void initToolbarView();
    // The view's items are configurable (the host only tests that this exists).
    void adjustItems() {}
    void setupToolbar_infoArray_needLabel_buttonSize(const pf::Rect& parentRect,
                                                     const std::optional<pf::Array>& infoArray, bool needLabel,
                                                     float buttonSize);
    const pf::Array& getAllToolbarItemInfo() const { return all_; }
    const pf::Array& getDefaultToolbarItemInfo() const { return defaults_; }
    const pf::Array& getCurrentToolbarItemInfo() const { return current_; }
    const std::vector<int>& alwaysVisibleTags() const { return alwaysVisible_; }
    const std::vector<int>& alwaysHiddenTags() const { return alwaysHidden_; }
    bool hasItemWithTag(int tag) const;
    // Closes an open overflow menu; sender nil when the host retires the view.
    void chevronCloseNotifier(pf::Object* sender);

    // What an item does when chosen.
    void setItemAction(std::function<void(pf::Object* sender)> action) { action_ = std::move(action); }
    // Whether the items act through an item action of their owner rather than the host.
    bool hasItemAction() const { return bool(action_); }
    // The button of a shown item; null for items in the overflow menu or absent.
    std::shared_ptr<pf::Button> buttonWithTag(int tag) const;
    // Tags of the current items that did not fit, in order.
    std::vector<int> overflowTags() const;
    // The overflow menu as it would show now (nil when everything fits).
    std::shared_ptr<pf::Menu> overflowMenu() const;
    // Shows the overflow menu under the chevron and runs the chosen item.
    void showOverflowMenu();
    bool isOverflowMenuOpen() const { return overflowOpen_; }
    bool needLabel() const { return needLabel_; }
    float buttonSize() const { return buttonSize_; }

    void draw(const pf::Rect& dirty) override;
    void rightMouseDown(pf::Event& e) override;
    void frameSizeDidChange(const pf::Size& oldSize) override;

private:
    void layoutItems();
    struct Item;
    std::vector<Item> items_;
    pf::Array all_, defaults_, current_;
    std::vector<int> alwaysVisible_, alwaysHidden_;
    std::shared_ptr<pf::Button> chevron_;
    std::function<void(pf::Object*)> action_;
    bool needLabel_ = true;
    float buttonSize_ = 32.0f;
    bool overflowOpen_ = false;
    bool built_ = false;
};
