/*
 * Tries the sender as a menu item, then as a view; a null sender fails both casts and gives 0.
 */
#include "sdk/plugin/ZRPluginSender.h"

#include "platform/ui/MenuItem.h"
#include "platform/ui/View.h"

long ZRPluginSenderTag(const pf::Object* sender)
{
    if (auto* item = dynamic_cast<const pf::MenuItem*>(sender))
        return item->tag();
    if (auto* view = dynamic_cast<const pf::View*>(sender))
        return view->tag();
    return 0;
}
