// The tool bar's context menu: a right click on the function's tool view asks for it
// by notification; the dispatcher hands the request on here with the click and the view.
#include "app/browse/ZRBrowsWindowController.h"

#include "app/browse/ZRBrowsWindowControllerPrivate.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MenuItem.h"
#include "sdk/plugin/ZRToolbarPlaceholderView.h"

namespace {
// Hide the tool bar, customise it.
const std::pair<ZRBrowseCommandTag, const char*> kToolbarMenuItems[] = {
    {292, "IDGZ_ZR5_HIDE_TOOLBAR"},
    {293, "IDGZ_CUSTOMIZE_TOOLBAR"},
};
} // namespace

pf::Menu* ZRBrowsWindowController::toolbarContextMenu() {
    if (!toolbarContextMenu_) toolbarContextMenu_ = pf::Menu::menuWithTitle("toolbar");
    if (toolbarContextMenu_->numberOfItems() == 0) {
        for (const auto& [tag, title] : kToolbarMenuItems) {
            auto item = pf::MenuItem::itemWithTitle(zrbrows::text(title), "doPluginToolButton:");
            item->setTag(tag);
            item->setTarget(this);
            toolbarContextMenu_->addItem(item);
        }
    }
    return toolbarContextMenu_.get();
}

void ZRBrowsWindowController::popUpToolbarContextMenu(pf::Object* sender) {
    auto* request = dynamic_cast<ZRBrowsActionArguments*>(sender);
    if (!request) return;
    const auto& args = request->arguments();
    auto find = [&](const char* key) -> pf::Value {
        auto it = args.find(key);
        return it == args.end() ? pf::Value() : it->second;
    };
    auto click = find("event").objectAs<ZRToolbarContextMenuEvent>();
    auto view = find("view").objectAs<pf::View>();
    if (!click) return;
    toolbarContextMenu();
    pf::Menu::popUpContextMenu_withEvent_forView(toolbarContextMenu_, click->event(), view.get());
}
