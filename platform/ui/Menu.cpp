/*
 * Keeps menus and items as a tree, decides which items are enabled, matches key presses to items
 * and shows menus through Qt. A menu holds its items by shared pointers, while menu_ and
 * supermenu_ point back up without owning, so insertion, removal and destruction must keep them in
 * step. Before a menu is shown or a key fires an item, the delegate may change the menu and
 * validateItem settles the enabled state. Choices from keys, popups and filled Qt menus all end in
 * MenuItem::performAction.
 */
#include "platform/ui/Menu.h"

#include "platform/RunLoop.h"
#include "platform/ModalSession.h"
#include "platform/ui/Application.h"
#include "platform/ui/ImagePrivate.h"
#include "platform/ui/ViewPrivate.h"
#include "platform/ui/Window.h"
#include "platform/ui/WindowPrivate.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPixmap>

#include <algorithm>
#include <cctype>

namespace pf {

// Holds no state; it is defined so that d_ has a complete type to create and destroy.
struct Menu::Impl {};

// ---- MenuItem

MenuItem::MenuItem(std::string title, std::string action, std::string key)
    : title_(std::move(title)), action_(std::move(action)), keyEquivalent_(std::move(key)) {}

MenuItemRef MenuItem::itemWithTitle(const std::string& title, const std::string& action, const std::string& key) {
    return std::make_shared<MenuItem>(title, action, key);
}

MenuItemRef MenuItem::separatorItem() {
    auto i = std::make_shared<MenuItem>();
    i->separator_ = true;
    i->enabled_ = false;
    return i;
}

// The link to the containing menu is not carried over, so the copy can be inserted elsewhere. A
// submenu is shared, not cloned, and inserting the copy points that submenu's supermenu_ at the
// new menu.
MenuItemRef MenuItem::copy() const {
    auto i = std::make_shared<MenuItem>(title_, action_, keyEquivalent_);
    i->toolTip_ = toolTip_;
    i->tag_ = tag_;
    i->target_ = target_;
    i->handler_ = handler_;
    i->state_ = state_;
    i->enabled_ = enabled_;
    i->hidden_ = hidden_;
    i->separator_ = separator_;
    i->keyMask_ = keyMask_;
    i->represented_ = represented_;
    i->image_ = image_;
    i->submenu_ = submenu_;
    i->indent_ = indent_;
    return i;
}

void MenuItem::setTitle(const std::string& t) { title_ = t; }
void MenuItem::setState(int s) { state_ = s; }
void MenuItem::setEnabled(bool on) { enabled_ = on; }
void MenuItem::setHidden(bool on) { hidden_ = on; }

void MenuItem::setSubmenu(std::shared_ptr<Menu> m) {
    // The old submenu may live on elsewhere, so its upward link is cleared before it is let go.
    if (submenu_) submenu_->supermenu_ = nullptr;
    submenu_ = std::move(m);
    // For an item not yet in a menu this link is null; insertItem_atIndex fills it in later.
    if (submenu_) submenu_->supermenu_ = menu_;
}

bool MenuItem::performAction() {
    // Separators and items that open a submenu have nothing to perform.
    if (separator_ || hasSubmenu()) return false;
    return ui::sendHandlerOrAction<MenuItem>(*this, handler_, action_, target_);
}

namespace {

// The modifiers that take part in matching a key equivalent.
std::uint64_t equivalentMask(std::uint64_t flags) {
    // Other flags are dropped so that they cannot spoil the exact comparison in matchesKeyEvent.
    return flags & (ShiftKeyMask | ControlKeyMask | AlternateKeyMask | CommandKeyMask);
}

// Keys without a character match the platform's function-key characters
// (U+F704 F1 ... U+F708 F5, U+F728 the Delete key), and show by their names.
struct SpecialKey {
    int keyCode;
    // UTF-8 text compared with an item's key equivalent; function-key characters take three bytes
    // each.
    const char* equivalent;
    const char* name;
};
// Shared by keyOfEvent, which looks up by key code, and keyEquivalentDisplay, which looks up by
// equivalent.
constexpr SpecialKey kSpecialKeys[] = {
    {KeyCode::Escape, "\x1b", "Esc"},           {KeyCode::Return, "\r", "Return"},
    {KeyCode::Delete, "\x08", "Backspace"},     {KeyCode::Tab, "\t", "Tab"},
    {122, "\xEF\x9C\x84", "F1"},               {120, "\xEF\x9C\x85", "F2"},
    {99, "\xEF\x9C\x86", "F3"},                {118, "\xEF\x9C\x87", "F4"},
    {96, "\xEF\x9C\x88", "F5"},                {KeyCode::ForwardDelete, "\xEF\x9C\xA8", "Del"},
};

std::string keyOfEvent(const Event& e) {
    // The key code goes first, so these keys match whatever characters the event carries.
    for (const auto& k : kSpecialKeys)
        if (e.keyCode == k.keyCode) return k.equivalent;
    std::string s = e.charactersIgnoringModifiers;
    // Lower-cased because Shift is compared through the modifier mask instead. The cast matters:
    // tolower is undefined for negative char values, which UTF-8 bytes can be.
    for (auto& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

} // namespace

bool MenuItem::matchesKeyEvent(const Event& e) const {
    if (keyEquivalent_.empty() || separator_) return false;
    std::string want = keyEquivalent_;
    std::uint64_t mask = keyMask_ & (ShiftKeyMask | ControlKeyMask | AlternateKeyMask | CommandKeyMask);
    if (want.size() == 1 && std::isupper(static_cast<unsigned char>(want[0]))) {
        // "S" with Command is matched as "s" with Command and Shift.
        mask |= ShiftKeyMask; // an upper-case equivalent implies Shift
        want[0] = char(std::tolower(static_cast<unsigned char>(want[0])));
    }
    if (keyOfEvent(e) != want) return false;
    // The masks must be equal, not just overlap: Command+Shift+S does not fire an item that asks
    // for "s" with Command alone.
    return equivalentMask(e.modifierFlags) == mask;
}

// ---- Menu

Menu::Menu(std::string title) : d_(std::make_unique<Impl>()), title_(std::move(title)) {}
// Items and submenus can be held elsewhere and outlive this menu, so their links to it are
// cleared.
Menu::~Menu() {
    for (auto& i : items_) {
        i->menu_ = nullptr;
        if (i->submenu_) i->submenu_->supermenu_ = nullptr;
    }
}

MenuItemRef Menu::itemAtIndex(long index) const {
    return index >= 0 && index < long(items_.size()) ? items_[size_t(index)] : nullptr;
}

// Tags need not be unique; the first match in menu order is returned, or null.
MenuItemRef Menu::itemWithTag(long tag) const {
    for (auto& i : items_)
        if (i->tag() == tag) return i;
    return nullptr;
}

MenuItemRef Menu::itemWithTitle(const std::string& t) const {
    for (auto& i : items_)
        if (i->title() == t) return i;
    return nullptr;
}

// Compares identity, not content, and gives -1 when the item is not directly in this menu;
// submenus are not searched.
long Menu::indexOfItem(const MenuItem* item) const {
    for (size_t k = 0; k < items_.size(); ++k)
        if (items_[k].get() == item) return long(k);
    return -1;
}

long Menu::indexOfItemWithTag(long tag) const {
    for (size_t k = 0; k < items_.size(); ++k)
        if (items_[k]->tag() == tag) return long(k);
    return -1;
}

long Menu::indexOfItemWithTitle(const std::string& t) const {
    for (size_t k = 0; k < items_.size(); ++k)
        if (items_[k]->title() == t) return long(k);
    return -1;
}

long Menu::indexOfItemWithRepresentedObject(const Value& v) const {
    for (size_t k = 0; k < items_.size(); ++k)
        if (items_[k]->representedObject() == v) return long(k);
    return -1;
}

// A null menu matches the first item that has no submenu.
long Menu::indexOfItemWithSubmenu(const Menu* m) const {
    for (size_t k = 0; k < items_.size(); ++k)
        if (items_[k]->submenu().get() == m) return long(k);
    return -1;
}

void Menu::addItem(const MenuItemRef& item) { insertItem_atIndex(item, long(items_.size())); }

MenuItemRef Menu::addItemWithTitle_action_keyEquivalent(const std::string& title, const std::string& action,
                                                        const std::string& key) {
    auto i = MenuItem::itemWithTitle(title, action, key);
    addItem(i);
    return i;
}

void Menu::insertItem_atIndex(const MenuItemRef& item, long index) {
    if (!item) return;
    // An item sits in one menu at a time: it is taken out of another menu first, and inserting it
    // again into the same menu neither moves nor duplicates it.
    if (item->menu_ && item->menu_ != this) item->menu_->removeItem(item.get());
    else if (item->menu_ == this) return;
    // Out-of-range positions go to the nearest end: with 3 items, 9 appends and -1 inserts first.
    index = std::clamp(index, 0L, long(items_.size()));
    items_.insert(items_.begin() + index, item);
    item->menu_ = this;
    if (item->submenu_) item->submenu_->supermenu_ = this;
}

void Menu::removeItem(const MenuItem* item) {
    long i = indexOfItem(item);
    if (i >= 0) removeItemAtIndex(i);
}

void Menu::removeItemAtIndex(long index) {
    if (index < 0 || index >= long(items_.size())) return;
    // This reference keeps the item alive after the erase, so its links can still be cleared.
    auto it = items_[size_t(index)];
    items_.erase(items_.begin() + index);
    it->menu_ = nullptr;
    if (it->submenu_) it->submenu_->supermenu_ = nullptr;
}

// Goes through removeItemAtIndex so that each item's links are cleared, and from the end so that
// no items shift.
void Menu::removeAllItems() {
    while (!items_.empty()) removeItemAtIndex(long(items_.size()) - 1);
}

void Menu::setSubmenu_forItem(MenuRef submenu, MenuItem* item) {
    if (item) item->setSubmenu(std::move(submenu));
}

bool Menu::isInMainMenu() const {
    // Climbs to the root, so items in nested submenus count as part of the main menu too.
    const Menu* top = this;
    while (top->supermenu_) top = top->supermenu_;
    auto main = Application::sharedApplication().mainMenu();
    return main && main.get() == top;
}

// The order of the tests decides: separators are never enabled, then the application delegate can
// veto items of the main menu, then items that are not validated automatically keep their own
// flag. What remains depends on a target or a handler.
bool Menu::validateItem(MenuItem& item) const {
    if (item.isSeparatorItem()) return false;
    if (isInMainMenu())
        if (auto* d = Application::sharedApplication().applicationDelegate(); d && d->shouldDisableMenuItem(item)) return false;
    if (!autoenables_ || item.hasSubmenu()) return item.isEnabled();
    Responder* t = item.target();
    // An item with neither target nor handler is offered to the application, which looks for a
    // responder to its action. A handler makes that search unnecessary.
    if (!t && !item.action().empty() && !item.hasHandler())
        t = Application::sharedApplication().targetForAction(item.action());
    if (t) {
        auto v = t->validateMenuItem(item);
        // A target that gives no answer leaves the item enabled.
        return v.value_or(true);
    }
    if (item.hasHandler()) return item.isEnabled();
    return false; // nobody performs the action
}

void Menu::update() {
    // Delegate and validation calls may drop the last outside reference to this menu, so one is
    // held until the end.
    auto keep = weak_from_this().lock();
    if (delegate_) delegate_->menuNeedsUpdate(*this);
    // Runs over a copy of the list, since validation calls outside code that may add or remove
    // items.
    for (auto& i : std::vector<MenuItemRef>(items_)) i->setEnabled(validateItem(*i));
}

// Searches depth first in menu order, testing an item before its submenu. A hidden item hides its
// whole submenu from the search. The enabled state is not looked at here.
MenuItem* Menu::itemForKeyEvent(const Event& e) const {
    for (auto& i : items_) {
        if (i->isHidden()) continue;
        if (i->matchesKeyEvent(e)) return i.get();
        if (i->submenu())
            if (MenuItem* s = i->submenu()->itemForKeyEvent(e)) return s;
    }
    return nullptr;
}

bool Menu::performKeyEquivalent(const Event& e) {
    MenuItem* item = itemForKeyEvent(e);
    if (!item) return false;
    // The delegate may remove the item from its menu in the next step; this reference keeps it
    // usable.
    auto keepItem = item->weak_from_this().lock();
    Menu* owner = item->menu();
    if (owner && owner->delegate_) owner->delegate_->menuNeedsUpdate(*owner);
    // Validated afresh by the menu that directly holds the item, since the stored flag may date
    // from the last time the menu was shown.
    bool enabled = owner ? owner->validateItem(*item) : item->isEnabled();
    item->setEnabled(enabled);
    // A disabled item leaves the key unhandled, so the caller can pass it on.
    if (!enabled) return false;
    item->performAction();
    return true;
}

bool Menu::performKeyEquivalentForEvent(const Event& e) {
    if (e.type != Event::Type::KeyDown) return false;
    if (auto m = Application::sharedApplication().mainMenu()) return m->performKeyEquivalent(e);
    return false;
}

// Looks up without validating, so a disabled item's key also gives true.
bool Menu::hasKeyEquivalentForEvent(const Event& e) {
    auto m = Application::sharedApplication().mainMenu();
    return m && m->itemForKeyEvent(e) != nullptr;
}

namespace {

// A menu shown as a modal choice, for the test script.
class MenuChoice : public ModalWindow {
public:
    // Keeps a reference, so the menu must outlive this object; runPopup creates it on the stack
    // for one modal run.
    explicit MenuChoice(const Menu& m) : m_(m) {}
    std::string windowIdentifier() const override { return "menu:" + m_.title(); }
    // Nothing appears on screen; the flag alone records visibility.
    void makeKeyAndShow() override { shown_ = true; }
    void orderOut() override { shown_ = false; }
    bool isVisible() const override { return shown_; }

private:
    const Menu& m_;
    bool shown_ = false;
};

} // namespace

std::string ui::keyEquivalentDisplay(const MenuItem& item) {
    const std::string& k = item.keyEquivalent();
    if (k.empty()) return {};
    std::uint64_t mask = item.keyEquivalentModifierMask();
    std::string key;
    // A named key shows its name, so "\r" with Command becomes "Ctrl+Return".
    for (const auto& s : kSpecialKeys)
        if (k == s.equivalent) key = s.name;
    if (key.empty()) {
        // Control characters not in the table have no readable form, so no shortcut is shown.
        if (static_cast<unsigned char>(k[0]) < ' ') return {};
        // Follows the rule in matchesKeyEvent: "S" with Command shows as "Ctrl+Shift+S", and so
        // does "s" with Command and Shift.
        if (std::isupper(static_cast<unsigned char>(k[0]))) mask |= ShiftKeyMask;
        key = QString::fromStdString(k).toUpper().toStdString();
    }
    std::string mods;
    if (mask & CommandKeyMask) mods += "Ctrl+";
    if (mask & AlternateKeyMask) mods += "Alt+";
    if (mask & ShiftKeyMask) mods += "Shift+";
    return mods + key;
}

void ui::fillQMenu(QMenu* qm, Menu& menu, MenuItem** chosen) {
    // Must come before the items are read, because the delegate may rebuild the list and the
    // enabled flags are set here. Submenus get the same through the recursion below.
    menu.update();
    for (auto& item : menu.itemArray()) {
        if (item->isHidden()) continue;
        if (item->isSeparatorItem()) {
            qm->addSeparator();
            continue;
        }
        QString title = QString::fromStdString(item->title());
        if (item->hasSubmenu()) {
            QMenu* sub = qm->addMenu(title);
            ui::fillQMenu(sub, *item->submenu(), chosen);
            continue;
        }
        // Indentation is made of four spaces per level in front of the title.
        QString label = QString(item->indentationLevel() * 4, QChar(' ')) + title;
        if (const std::string shown = ui::keyEquivalentDisplay(*item); !shown.empty())
            // Shown only: key equivalents fire through validation, never as Qt shortcuts.
            label += "\t" + QString::fromStdString(shown);
        QAction* a = qm->addAction(label);
        a->setEnabled(item->isEnabled());
        // Any state other than off shows a check mark, as a plain Qt action has no third state.
        if (item->state() != OffState) {
            a->setCheckable(true);
            a->setChecked(true);
        }
        if (item->image() && item->image()->impl()) a->setIcon(QIcon(QPixmap::fromImage(item->image()->impl()->image)));
        if (!item->toolTip().empty()) a->setToolTip(QString::fromStdString(item->toolTip()));
        MenuItem* raw = item.get();
        if (chosen) {
            // Records the choice only; runPopup performs it after the menu has closed. The slot
            // must stay valid while the Qt menu can fire.
            QObject::connect(a, &QAction::triggered, [chosen, raw] { *chosen = raw; });
        } else {
            // Without a slot the action fires directly. The Qt menu may outlive the item, so it
            // holds a weak reference and does nothing once the item is gone.
            std::weak_ptr<Object> weak = item;
            QObject::connect(a, &QAction::triggered, [weak] {
                if (auto keep = std::dynamic_pointer_cast<MenuItem>(weak.lock())) keep->performAction();
            });
        }
    }
}

MenuItem* Menu::runPopup(const Point& globalTopLeft, MenuItem* positioned) {
    auto keep = weak_from_this().lock();
    if (delegate_) delegate_->menuWillOpen(*this);
    MenuItem* chosen = nullptr;
    // With an answer source installed no Qt menu is built; the modal response is taken as an index
    // into the items.
    if (ModalAnswerSource::installed()) {
        update();
        MenuChoice choice(*this);
        ModalResponse code = pf::runModalForWindow(choice);
        // Negative or too large answers choose nothing, and the item is validated again because
        // the menu may have changed during the modal run.
        if (code >= 0 && code < long(items_.size()) && validateItem(*items_[size_t(code)])) chosen = items_[size_t(code)].get();
    } else {
        QMenu qm;
        ui::fillQMenu(&qm, *this, &chosen);
        QAction* at = nullptr;
        if (positioned) {
            long idx = indexOfItem(positioned);
            auto acts = qm.actions();
            if (idx >= 0 && idx < acts.size()) at = acts[int(idx)];
        }
        // The event-tracking mode lasts until the end of this block, that is, while the menu is
        // open.
        RunLoop::ModeScope tracking(kEventTrackingRunLoopMode);
        qm.exec(QPoint(int(globalTopLeft.x), int(globalTopLeft.y)), at);
    }
    // The delegate hears of the closing before the chosen action runs, and also when nothing was
    // chosen.
    if (delegate_) delegate_->menuDidClose(*this);
    if (chosen) {
        // The action may remove the item or rebuild the menu, so the item is held while it runs.
        auto keepItem = chosen->weak_from_this().lock();
        chosen->performAction();
    }
    return chosen;
}

MenuItem* Menu::popUpContextMenu_withEvent_forView(const MenuRef& menu, const Event& e, View* view) {
    if (!menu) return nullptr;
    QPoint global;
    // The view's window takes precedence; the event's own is used when no view is given.
    Window* w = view ? view->window() : e.window;
    if (QWidget* top = ui::contentWidgetOf(w)) {
        // Window coordinates grow upwards and Qt's downwards: y 100 in a widget 400 high becomes
        // 300. Without a widget the point stays at the screen origin.
        global = top->mapToGlobal(QPoint(int(e.locationInWindow.x), int(top->height() - e.locationInWindow.y)));
    }
    return menu->runPopup(Point{double(global.x()), double(global.y())}, nullptr);
}

MenuItem* Menu::popUpMenuPositioningItem_atLocation_inView(MenuItem* item, const Point& location, View* view) {
    QPoint global;
    if (QWidget* w = ui::widgetOf(view)) {
        // A flipped view already counts from the top, as Qt does; otherwise y is measured from the
        // bottom and turned round with the view's height.
        double y = view->isFlipped() ? location.y : view->frame().height() - location.y;
        global = w->mapToGlobal(QPoint(int(location.x), int(y)));
    }
    return runPopup(Point{double(global.x()), double(global.y())}, item);
}

} // namespace pf
