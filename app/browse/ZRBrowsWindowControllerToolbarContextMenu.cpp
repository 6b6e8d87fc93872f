// The tool bar's context menu: a right click on the function's tool view asks for it
// by notification; the dispatcher hands the request on here with the click and the view.
#include "app/browse/ZRBrowsWindowController.h"

#include "app/browse/ZRBrowsToolbar.h"
#include "app/browse/ZRBrowsWindowControllerPrivate.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MenuItem.h"
#include "sdk/plugin/ZRToolbarPlaceholderView.h"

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
    toolbar_->contextMenu(this);
    pf::Menu::popUpContextMenu_withEvent_forView(toolbar_->contextMenuRef(), click->event(), view.get());
}
