// The walk of ZRLocalize over menus, windows and views (declared with the table in
// sdk/core, built here with the views).
#include "sdk/core/ZRLocalize.h"

#include "platform/ui/Menu.h"
#include "platform/ui/MenuItem.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

void ZRLocalize::localizeObjectsRelativeTo(pf::Menu* menu) const
{
    if (!menu)
        return;
    std::string text;
    if (lookupID(menu->title(), text))
        menu->setTitle(text);
    for (const pf::MenuItemRef& item : menu->itemArray()) {
        if (!item)
            continue;
        if (lookupID(item->title(), text))
            item->setTitle(text);
        if (lookupID(item->toolTip(), text))
            item->setToolTip(text);
        if (item->hasSubmenu())
            localizeObjectsRelativeTo(item->submenu().get());
    }
}

void ZRLocalize::localizeObjectsRelativeTo(pf::Window* window) const
{
    if (!window)
        return;
    std::string text;
    if (lookupID(window->title(), text))
        window->setTitle(text);
    localizeObjectsRelativeTo(window->contentView().get());
}

void ZRLocalize::localizeObjectsRelativeTo(pf::View* view) const
{
    if (!view)
        return;
    std::string text;
    if (auto* popUp = dynamic_cast<pf::PopUpButton*>(view)) {
        // Its title is the chosen item's: localising the menu covers it.
        localizeObjectsRelativeTo(popUp->menu().get());
        popUp->synchronizeTitleAndSelectedItem();
    } else if (view->hasTitle() && lookupID(view->title(), text)) {
        view->setTitle(text);
    }
    if (auto* field = dynamic_cast<pf::TextField*>(view)) {
        if (lookupID(field->placeholderString(), text))
            field->setPlaceholderString(text);
    }
    if (lookupID(view->toolTip(), text))
        view->setToolTip(text);
    if (view->menu())
        localizeObjectsRelativeTo(view->menu().get());
    // A copy: setting a title never changes the tree, but stay safe against it.
    const std::vector<pf::ViewRef> subviews = view->subviews();
    for (const pf::ViewRef& sub : subviews)
        localizeObjectsRelativeTo(sub.get());
}
