// Refreshes of the browse window and the guards of the thumbnail selection.
#include "app/browse/ZRBrowsWindowController.h"

#include "app/browse/ZRBrowsWindowControllerPrivate.h"
#include "app/properties/TevPropertyViewController.h"
#include "platform/FileManager.h"
#include "platform/PropertyList.h"
#include "platform/ui/TextField.h"
#include "sdk/core/ZRFormatString.h"

void ZRBrowsWindowController::doRefresh(pf::Object* sender) {
    doRefreshThumbnailView_propertyView_treeView_withSender_skipEmptyItem_performSync(true, true, true, sender, false,
                                                                                       false);
}

void ZRBrowsWindowController::doRefreshThumbnailView_propertyView_treeView_withSender_skipEmptyItem_performSync(
    bool thumbnails, bool property, bool tree, pf::Object*, bool skipEmptyItem, bool performSync) {
    const bool browsingThumbnails = curPluginInfo_.pluginType == 3 && browsMode_ == 1;
    if (browsingThumbnails) {
        if (property && propertyViewController_) propertyViewController_->refresh();
        if (tree) refreshTreeView();
    }
    if (thumbnails) reloadFirstThumbnailView(skipEmptyItem, performSync);
}

bool ZRBrowsWindowController::canSelectAnotherThumbnail() const { return true; }

bool ZRBrowsWindowController::mouseButtonUpWithCanSelectAnotherThumbnail() const { return false; }

void ZRBrowsWindowController::refreshTreeView() {}

void ZRBrowsWindowController::updateStatusBar() {
    if (skipUpdateStatusBar_ || !statusTextField_) return;
    statusTextField_->setStringValue(statusBarText());
}

std::string ZRBrowsWindowController::statusBarText() const {
    auto [all, selected] = thumbnailCounts();
    std::string text = ZRFormatString(allThumbsCountString_, {long(all)});
    if (selected) text += "  " + ZRFormatString(selectThumbsCountString_, {long(selected)});
    return text;
}
