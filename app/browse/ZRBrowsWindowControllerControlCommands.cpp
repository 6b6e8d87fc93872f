// Controls of the window: tool bar, status bar, queries, selection boxes, window services, context menus and keys.
#include "app/browse/ZRBrowsWindowController.h"

#include "platform/ui/MenuItem.h"
#include "platform/ui/Slider.h"

std::optional<bool> ZRBrowsWindowController::validateControlFamilyCommand(pf::MenuItem& item) {
    // The steps move the slider, which only the browse thumbnails show.
    const bool sliderShown = curPluginInfo_.pluginType == ZRPluginTypeBrowse && browsMode_ == 1;
    if (item.action() == "doThumbSizeDecrement:")
        return sliderShown && canChangeThumbSize() && thumbnailSizeSlider_->doubleValue() > 60;
    if (item.action() == "doThumbSizeIncrement:") return sliderShown && canChangeThumbSize();
    if (item.action() != "doPluginToolButton:" && !item.action().empty()) return std::nullopt;
    switch (item.tag()) {
    case 823:
    case 824: return validateMarkAndSelection(item);
    case 236: return true;
    case 293: return curPluginInfo_.pluginType == ZRPluginTypeBrowse && (browsMode_ == 1 || browsMode_ == 2) &&
                     customizableToolView() != nullptr;
    default: return std::nullopt;
    }
}

bool ZRBrowsWindowController::performControlFamilyCommand(ZRBrowseCommandTag tag, pf::Object* sender) {
    switch (tag) {
    case 236: doThumbInfoItems(sender); return true;
    case 293: doCustomizeToolbar(sender); return true;
    case 823: doAddSelectionA(sender); return true;
    case 824: doAddSelectionB(sender); return true;
    default: return false;
    }
}

bool ZRBrowsWindowController::performControlFamilyAction(const std::string& action, pf::Object* sender) {
    if (action == "processStatusBarAnimationStart:") processStatusBarAnimationStart(sender);
    else if (action == "processStatusBarAnimationStop:") processStatusBarAnimationStop(sender);
    else if (action == "processStatusBarDoubleClicked:") processStatusBarDoubleClicked(sender);
    else if (action == "doRefreshWithDelay:") doRefreshWithDelay(sender);
    else if (action == "doTreeButton:") doTreeButton(sender);
    else if (action == "doAddRemoveSelectionA:") doAddRemoveSelectionA(sender);
    else if (action == "doAddRemoveSelectionB:") doAddRemoveSelectionB(sender);
    else if (action == "popUpContextMenu:withEvent:forView:") popUpToolbarContextMenu(sender);
    else if (action == "doThumbSizeDecrement:") doThumbSizeDecrement(sender);
    else if (action == "doThumbSizeIncrement:") doThumbSizeIncrement(sender);
    else return false;
    return true;
}

bool ZRBrowsWindowController::respondsToControlFamilyAction(const std::string& action) const {
    return action == "processStatusBarAnimationStart:" || action == "processStatusBarAnimationStop:" ||
           action == "processStatusBarDoubleClicked:" || action == "doRefreshWithDelay:" || action == "doTreeButton:" ||
           action == "doAddRemoveSelectionA:" || action == "doAddRemoveSelectionB:" ||
           action == "popUpContextMenu:withEvent:forView:" || action == "doThumbSizeDecrement:" ||
           action == "doThumbSizeIncrement:";
}

// What the window's set-up adds for this family: the size steps in the View menu and the
// window's own keys.
void ZRBrowsWindowController::installControls() {
    installThumbSizeStepItems();
    installKeyHandling();
}
