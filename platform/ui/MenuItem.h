// MenuItem: one entry of a menu: a command with a title, tag, action, target,
// state, key equivalent and represented object, a separator, or a submenu holder.
//
// Choosing an item runs its handler when it has one, else sends its action to
// its target or, without a target, along the responder chain. The target is not
// retained. The key equivalent is a character ("s", "\x1b" Escape); its modifier
// mask uses the event flags (Command by default), with Command meaning the
// desktop's primary modifier (Ctrl) when keys are matched.
#pragma once

#include "platform/Value.h"
#include "platform/ui/Event.h"

#include <functional>
#include <memory>
#include <string>

namespace pf {

class Menu;
class Responder;
class Image;
class MenuItem;
using MenuItemRef = std::shared_ptr<MenuItem>;

enum ControlStateValue { OffState = 0, OnState = 1, MixedState = -1 };

class MenuItem : public Object {
public:
    MenuItem() = default;
    MenuItem(std::string title, std::string action, std::string keyEquivalent = {});
    static MenuItemRef itemWithTitle(const std::string& title, const std::string& action = {},
                                     const std::string& keyEquivalent = {});
    static MenuItemRef separatorItem();
    // A new item like this one, in no menu; it shares this item's submenu.
    MenuItemRef copy() const;
    std::string className() const override { return "MenuItem"; }

    const std::string& title() const { return title_; }
    void setTitle(const std::string& t);
    long tag() const { return tag_; }
    void setTag(long t) { tag_ = t; }
    const std::string& action() const { return action_; }
    void setAction(const std::string& a) { action_ = a; }
    Responder* target() const { return target_; }
    void setTarget(Responder* t) { target_ = t; }
    // A callable run instead of sending the action.
    void setHandler(std::function<void(MenuItem&)> h) { handler_ = std::move(h); }
    bool hasHandler() const { return bool(handler_); }
    int state() const { return state_; }
    void setState(int s);
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool on);
    bool isHidden() const { return hidden_; }
    void setHidden(bool on);
    const std::string& keyEquivalent() const { return keyEquivalent_; }
    void setKeyEquivalent(const std::string& k) { keyEquivalent_ = k; }
    std::uint64_t keyEquivalentModifierMask() const { return keyMask_; }
    void setKeyEquivalentModifierMask(std::uint64_t m) { keyMask_ = m; }
    const Value& representedObject() const { return represented_; }
    void setRepresentedObject(Value v) { represented_ = std::move(v); }
    std::shared_ptr<Image> image() const { return image_; }
    void setImage(std::shared_ptr<Image> img) { image_ = std::move(img); }
    int indentationLevel() const { return indent_; }
    void setIndentationLevel(int l) { indent_ = l; }
    std::string toolTip() const { return toolTip_; }
    void setToolTip(const std::string& t) { toolTip_ = t; }

    bool isSeparatorItem() const { return separator_; }
    bool hasSubmenu() const { return bool(submenu_); }
    const std::shared_ptr<Menu>& submenu() const { return submenu_; }
    void setSubmenu(std::shared_ptr<Menu> m);
    Menu* menu() const { return menu_; }

    // Runs the item's command (as a click does); answers whether anyone performed it.
    bool performAction();
    // Whether the event's key and modifiers are this item's key equivalent.
    bool matchesKeyEvent(const Event& e) const;

private:
    friend class Menu;
    std::string title_, action_, keyEquivalent_, toolTip_;
    long tag_ = 0;
    Responder* target_ = nullptr;
    std::function<void(MenuItem&)> handler_;
    int state_ = OffState;
    bool enabled_ = true;
    bool hidden_ = false;
    bool separator_ = false;
    std::uint64_t keyMask_ = CommandKeyMask;
    Value represented_;
    std::shared_ptr<Image> image_;
    std::shared_ptr<Menu> submenu_;
    Menu* menu_ = nullptr;
    int indent_ = 0;
};

} // namespace pf
