// Refreshes of the browse window and the guards of the thumbnail selection.
#include "app/browse/ZRBrowsWindowController.h"
#include "app/browse/ZRBrowsFunctionHost.h"

#include "app/browse/ZRBrowsWindowControllerPrivate.h"
#include "app/navigation/TevBrowseExtension.h"
#include "app/properties/TevPropertyViewController.h"
#include "platform/FileManager.h"
#include "platform/Timer.h"
#include "platform/PropertyList.h"
#include "platform/ui/TextField.h"
#include "sdk/core/ZRFormatString.h"
#include "sdk/plugin/ZRPlugin.h"

// Takes a refresh of the browse window through its views in a fixed order, and answers whether the
// thumbnail selection may move. While thumbnails are browsed, the page can stop the refresh before
// anything is touched; after that the property view and the first thumbnail view reload. In other
// states a plugin with its own thumbnail view has that view reloaded as well. The two selection
// guards ask the current plugin in certain modes and use a fixed answer otherwise.
void ZRBrowsWindowController::doRefresh(pf::Object* sender) {
    doRefreshThumbnailView_propertyView_treeView_withSender_skipEmptyItem_performSync(true, true, true, sender, false,
                                                                                       false);
}

void ZRBrowsWindowController::doRefreshThumbnailView_propertyView_treeView_withSender_skipEmptyItem_performSync(
    bool thumbnails, bool property, bool tree, pf::Object* sender, bool skipEmptyItem, bool performSync) {
    const bool browsingThumbnails = functionHost_->info().pluginType == ZRPluginTypeBrowse && browsMode_ == 1;
    TevBrowseExtension* page = browseExtension_.get();
    // The property and tree flags count only in this state; elsewhere they are ignored and just
    // the thumbnail part below runs.
    if (browsingThumbnails) {
        // The page may hold the whole refresh back.
        if (!TevBrowseExtensionAnswer::willRefresh(page)) return;
        if (property && propertyViewController_) propertyViewController_->refresh();
        if (tree) refreshTreeView();
    }
    if (!thumbnails) return;
    if (page) page->refresh(sender);
    reloadFirstThumbnailView(skipEmptyItem, performSync);
    if (browsingThumbnails || !functionHost_->plugin()) return;
    auto v = functionHost_->plugin()->pluginThumbnailView();
    if (!v) return;
    // A data source from the page replaces the view's own. Without one the view reloads from the
    // source it already has, and a view with no source is left alone.
    if (page)
        if (auto ds = page->pluginThumbnailDataSource(); ds && *ds) v->setDataSource(*ds);
    if (v->dataSource()) v->reloadDataWithPrepareDataSource_skipEmptyItem_performSync(true, skipEmptyItem, performSync);
}

// While a picture is shown on its own, the function decides whether the selection may move.
bool ZRBrowsWindowController::canSelectAnotherThumbnail() const {
    const int type = functionHost_->info().pluginType;
    // A plugin that gives no answer lets the selection move.
    if ((type == 38 || (type == 3 && browsMode_ == 2)) && functionHost_->plugin())
        return functionHost_->plugin()->canSelectAnotherThumbnail().value_or(true);
    return true;
}

// Here silence means no, the opposite default to canSelectAnotherThumbnail: only a plugin's
// explicit yes in mode 2 returns true.
bool ZRBrowsWindowController::mouseButtonUpWithCanSelectAnotherThumbnail() const {
    if (functionHost_->info().pluginType == ZRPluginTypeBrowse && browsMode_ == 2 && functionHost_->plugin())
        return functionHost_->plugin()->mouseButtonUpWithCanSelectAnotherThumbnail().value_or(false);
    return false;
}

void ZRBrowsWindowController::refreshTreeView() {}

