// Library navigation commands: browse history, folders, virtual folders.
#include "app/browse/ZRBrowsWindowController.h"

#include "app/navigation/TevDirectoryStack.h"
#include "app/navigation/TevSourceList.h"
#include "app/navigation/ZRTreeViewController.h"

#include "platform/ui/MenuItem.h"

namespace {
constexpr ZRBrowseCommandTag kSelectFirstDevice = 320;
constexpr ZRBrowseCommandTag kNewFolder = 804;
constexpr ZRBrowseCommandTag kGoBack = 2202;
constexpr ZRBrowseCommandTag kGoForward = 2203;
} // namespace

std::optional<bool> ZRBrowsWindowController::validateLibraryFamilyCommand(pf::MenuItem& item) {
    const bool browse = curPluginInfo_.pluginType == 3;
    switch (ZRBrowseCommandTag(item.tag())) {
    case kSelectFirstDevice: {
        auto* list = sourceListController();
        return list && list->deviceCount() > 0;
    }
    case kNewFolder: return browse && navigationTab() == "folder" && treeViewController() != nullptr;
    case kGoBack:
    case kGoForward: {
        // Only while the folder tab's thumbnails are shown, not a browse view.
        if (!browse || browsMode_ != 1 || sourceListSelectedTab() != 1 || browseExtension_) return false;
        auto stack = TevDirectoryStack::sharedStack();
        return item.tag() == kGoBack ? stack->canGoBack() : stack->canGoForward();
    }
    default: return std::nullopt;
    }
}

bool ZRBrowsWindowController::performLibraryFamilyCommand(ZRBrowseCommandTag tag, pf::Object* sender) {
    switch (tag) {
    case kSelectFirstDevice:
        if (auto* list = sourceListController()) list->selectFirstDevice();
        return true;
    case kNewFolder:
        if (auto* tree = treeViewController()) tree->doNewFolder(this);
        return true;
    case kGoBack: doGoBack(sender); return true;
    case kGoForward: doGoForward(sender); return true;
    default: return false;
    }
}

bool ZRBrowsWindowController::performLibraryFamilyAction(const std::string& action, pf::Object* sender) {
    if (action == "doGoBack:") doGoBack(sender);
    else if (action == "doGoForward:") doGoForward(sender);
    else return false;
    return true;
}

bool ZRBrowsWindowController::respondsToLibraryFamilyAction(const std::string& action) const {
    return action == "doGoBack:" || action == "doGoForward:";
}
