// Library navigation commands: browse history.
#include "app/browse/ZRBrowsWindowController.h"
#include "app/browse/ZRBrowsFunctionHost.h"

#include "app/navigation/TevDirectoryStack.h"

bool ZRBrowsWindowController::validateHistoryItem(bool forward) {
    // Only while the folder tab's thumbnails are shown, not a browse view.
    if (functionHost_->info().pluginType != ZRPluginTypeBrowse || browsMode_ != 1 || sourceListSelectedTab() != 1 ||
        browseExtension_)
        return false;
    auto stack = TevDirectoryStack::sharedStack();
    return forward ? stack->canGoForward() : stack->canGoBack();
}
