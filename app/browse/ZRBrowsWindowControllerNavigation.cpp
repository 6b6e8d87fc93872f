// The browse window's navigation: hosting browse views, showing folders of the
// folder tree and virtual folders, the browse history, the navigation tab.
#include "app/browse/ZRBrowsWindowController.h"
#include "app/browse/ZRBrowsFunctionHost.h"
#include "app/browse/ZRBrowsToolbar.h"

#include "app/browse/TevDocumentViewStateStack.h"
#include "app/browse/ZRBrowsWindowControllerPrivate.h"
#include "app/browse/ZRSelectionBoxController.h"
#include "app/navigation/TevBrowseExtension.h"
#include "app/navigation/TevDirectoryStack.h"
#include "app/navigation/TevSourceList.h"
#include "app/navigation/TevSourceListArea.h"

#include "platform/FileManager.h"
#include "platform/Folders.h"
#include "sdk/catalogue/ZRDBVirtualFolder.h"
#include "sdk/folderview/FolderView.h"
#include "sdk/plugin/ZRPlugin.h"
#include "sdk/plugin/ZRToolbarPlaceholderView.h"
#include "sdk/thumbnails/TevThumbInstanceMgr.h"
#include "sdk/thumbnails/TevKV3ThumbnailDataSourceDBFileRecord.h"
#include "sdk/ui/ZRUtilitiesDialog.h"
#include "platform/UserDefaults.h"
#include "platform/ui/TextField.h"

namespace {

void alert(const char* id) { ZRUtilitiesDialog::showMessage(zrbrows::text(id)); }

// The item goes on the stack first, because the buttons and the popup are then adjusted to the new
// history. Without a tree controller the item is still recorded.
void recordHistory(const TevDirectoryStackItemRef& item, ZRTreeViewController* tree) {
    TevDirectoryStack::sharedStack()->addItem(item);
    if (tree) {
        tree->adjustEnableOfBrowseHistoryControls();
        tree->adjustItemsOfBrowseHistoryPopupButton();
    }
}

} // namespace

// Browse views.

pf::ObjectRef ZRBrowsWindowController::browseExtension() const { return browseExtension_; }

// Makes a page current without showing it; showBrowseExtension() does that. Null leaves the window
// without a page. Setting the current page again returns at once, so its thumbnails and tool view
// stay.
void ZRBrowsWindowController::setBrowseExtension(const std::shared_ptr<TevBrowseExtension>& view) {
    if (view == browseExtension_) return;
    // This reference keeps the outgoing page alive through its hide(), during which
    // browseExtension_ still points to it.
    auto old = browseExtension_;
    // Thumbnails are shared only between pages of one kind (boxes A and B).
    if (!old || !view || old->className() != view->className()) TevThumbInstanceMgr::sharedManager()->clear();
    if (old) {
        if (auto tool = TevBrowseExtensionAnswer::toolbarView(old.get())) hideBrowseExtensionToolView(tool);
        old->hide();
    }
    turnVisibleOnlySNSUploadFlaggedFilesTo(0);
    browseExtension_ = view;
}

bool ZRBrowsWindowController::showBrowseExtension() {
    if (!isReady_) return false;
    // A copy, since show() can make another page current. It keeps this page alive until the end
    // and is what browseExtension_ is compared with after the layout.
    auto view = browseExtension_;
    // A pane the page does not support is hidden without losing the user's choice.
    if (TevBrowseExtensionAnswer::supportProperty(view.get())) {
        if (isPropertyShow_) showProperty();
    } else if (isPropertyShow_) {
        hidePropertyWithChangeFlag(false);
    }
    const bool boxesOn = defaults_->boolForKey("zrUDBrowsSelectionBoxBrowseStateKey");
    if (TevBrowseExtensionAnswer::selectionBox(view.get())) {
        if (boxesOn && functionHost_->info().pluginType == ZRPluginTypeBrowse) {
            // The stored state is set to false first, so the show/hide action starts from a closed
            // pane, the same state in which the zrSelectionBoxAddNotification branch of notified()
            // calls it.
            defaults_->setBool_forKey(false, "zrUDBrowsSelectionBoxBrowseStateKey");
            doSelectionBoxShowHide(nullptr);
        }
    } else if (boxesOn) {
        doSelectionBoxShowHide_temporary(nullptr, true);
    }
    bool shown = false;
    if (view) {
        auto* list = sourceListController();
        // Pushed before show(), so thumbnails the page makes while showing come after this item.
        // The tag is 0 when there is no source list.
        TevThumbInstanceMgr::sharedManager()->pushEmptyItemWithSourceListTag(
            list ? list->sourceListItemTagWithBrowseExtension(view.get()) : 0);
        view->setBrowseReadyOnShow(true);
        shown = view->show();
    }
    layoutDisplayView();
    if (thumbnailViewParent_) thumbnailViewParent_->layoutSubviewsWithLayoutManager();
    if (auto dv = documentView()) {
        dv->layoutSubviewsWithLayoutManager();
        dv->expandToVisibleAllSubviews();
    }
    // A page whose show made another page current leaves that one's title and tool view.
    if (view != browseExtension_) return shown;
    if (window_) window_->setTitle(windowTitleWithPluginInfo_withBrowseExtension(functionHost_->info(), view.get()));
    if (auto tool = TevBrowseExtensionAnswer::toolbarView(view.get())) showBrowseExtensionToolView(tool);
    return shown;
}

// The page stays current after this. Callers that want it gone follow with
// setBrowseExtension(nullptr), which hides the tool view and the page again, so a page's hide()
// has to bear two calls in a row.
bool ZRBrowsWindowController::hideBrowseExtension() {
    if (!browseExtension_) return false;
    if (auto tool = TevBrowseExtensionAnswer::toolbarView(browseExtension_.get())) hideBrowseExtensionToolView(tool);
    const bool hidden = browseExtension_->hide();
    if (window_) window_->setTitle(windowTitleWithPluginInfo(functionHost_->info()));
    return hidden;
}

void ZRBrowsWindowController::showBrowseExtensionToolView(const std::shared_ptr<pf::View>& tool) {
    if (!tool) return;
    pf::View& toolArea = toolbar_->toolArea();
    // The function's own tool view is hidden, not removed; hideBrowseExtensionToolView() makes it
    // visible again.
    if (functionHost_->toolView()) functionHost_->toolView()->setHidden(true);
    if (auto* bar = dynamic_cast<ZRToolbarPlaceholderView*>(tool.get())) setUpPluginToolView(*bar, std::nullopt);
    tool->setFrame(toolArea.bounds());
    tool->setHidden(false);
    // A tool view already in the tool area is not added again, so showing the same page twice does
    // not disturb the order of the subviews.
    if (tool->superview() != &toolArea) {
        tool->removeFromSuperview();
        toolArea.addSubview_positioned_relativeTo(tool, pf::WindowOrderingMode::Below,
                                                                functionHost_->toolView().get());
    }
    browseExtensionToolView_ = tool;
    setOwnToolStripHidden(true);
    validatePluginToolViewButtons();
}

void ZRBrowsWindowController::hideBrowseExtensionToolView(const std::shared_ptr<pf::View>& tool) {
    if (functionHost_->toolView()) functionHost_->toolView()->setHidden(false);
    if (tool) tool->removeFromSuperview();
    // A null tool clears whatever is recorded. Another page's tool view leaves the record alone,
    // so a late hide of an old page does not drop the current one's tool view.
    if (tool == browseExtensionToolView_ || !tool) browseExtensionToolView_.reset();
    // The window's own strip comes back just when the function has no tool view to take its place.
    setOwnToolStripHidden(functionHost_->toolView() != nullptr);
}

// Cases are tried from the most particular to the general: import, other functions, mode 2, then
// the source list. A case that finds no page name falls back to the bare product name.
std::string ZRBrowsWindowController::windowTitleWithPluginInfo_withBrowseExtension(const ZRPluginInfo& info,
                                                                                   const TevBrowseExtension* view) const {
    const std::string product = zrbrows::text("IDGZ_KV2_TEVARNE_ATREL");
    // With the page "Holiday" the title ends in " - [Holiday]"; an empty page adds nothing, not
    // even the brackets.
    auto withPage = [&](const std::string& page) { return page.empty() ? product : product + " - [" + page + "]"; };
    if (info.pluginType == ZRPluginTypeImportFromFolder) return withPage(zrbrows::text("IDGZ_KL3_IMPORT"));
    if (info.pluginType != ZRPluginTypeBrowse) return product;
    if (browsMode_ == 2) {
        std::string path = functionHost_->plugin() ? functionHost_->plugin()->imageOriginalPath().value_or("") : "";
        return withPage(pf::FileManager::lastPathComponent(path));
    }
    auto* list = sourceListController();
    if (!list) return product;
    const long tab = sourceListSelectedTab();
    // A given page is named by its own row, whatever row is selected; without a page the selected
    // row decides.
    const long tag = view ? list->sourceListItemTagWithBrowseExtension(view) : list->selectedItemTag();
    if (tag == kTevSourceListTagExportJob && (tab == 2 || view)) return withPage(zrbrows::text("IDGZ_KL3_BATCH_PROCESS_STATUS"));
    bool named = false;
    // On tab 2 the tags 1 to 9 are named; elsewhere a page is needed and the list is shorter. Tag
    // 4 is named on tab 2 but not on tab 1, while tag 10 is named for a page on tab 1 and not on
    // tab 2.
    if (tab == 2) named = tag >= 1 && tag <= 9;
    else if (view) named = tag == 1 || tag == 3 || tag == 5 || tag == 6 || tag == 10 || tag == 11;
    if (!named) return product;
    auto row = sourceListArea_ ? sourceListArea_->sourceListItemWithTag(tag) : nullptr;
    return withPage(row ? row->label() : TevSourceList::localizedLabelForTag(tag));
}

// Folders.

void ZRBrowsWindowController::folderViewClickedNotified(const pf::Notification& n) {
    auto* tree = bwcFolderView();
    // Clicks in another folder tree are ignored; the notification is observed for any sender.
    if (!tree || n.object() != static_cast<pf::Object*>(tree)) return;
    auto it = n.userInfo().find(kFolderViewClickedPathKey);
    if (it != n.userInfo().end() && it->second.isString()) zrActionFolderViewClicked(it->second.stringValue());
}

// Undoes what a virtual folder left behind (read-only address, locked sorting, selected row),
// records the visit, removes the page and the data sources, then shows the folder. Before the
// window is ready the state and history are still updated, but nothing is shown.
void ZRBrowsWindowController::zrActionFolderViewClicked(const std::string& path) {
    lastSelectedPath_ = path;
    if (addressField_) {
        addressField_->setStringValue(path);
        // A virtual folder makes the field read-only, so it has to be opened again here.
        addressField_->setEditable(true);
    }
    for (const auto& v : thumbsViewArray_) v->setCanExchangeThumbnails(defaults_->boolForKey("zrUDUseThumbnailCustomSort"));
    unselectVirtualFolderItem();
    if (!path.empty()) {
        auto item = std::make_shared<TevDirectoryStackItem>();
        item->setDirectoryPath(path);
        recordHistory(item, treeViewController());
    }
    hideBrowseExtension();
    setBrowseExtension(nullptr);
    popAllThumbnailDataSource();
    if (!isReady_) return;
    if (auto* list = sourceListController()) {
        list->unselectAll();
        list->setLastVisibleTag(kTevSourceListTagFolder);
    }
    showFolder(path);
}

// Returns to the thumbnails without touching the history or the address field. An empty path means
// the last folder; after a virtual folder that one is empty too, and then just the page is
// removed.
void ZRBrowsWindowController::doChangeToThumbBrowsMode(const std::string& path) {
    std::string folder = path.empty() ? lastSelectedPath_ : path;
    hideBrowseExtension();
    setBrowseExtension(nullptr);
    if (!folder.empty()) showFolder(folder);
}

// True means the folder exists and was handed on, not that the tree holds it. Selecting in the
// tree does not show the folder; the single click that follows does.
bool ZRBrowsWindowController::goToDirectory(const std::string& path) {
    if (!pf::FileManager::defaultManager().isDirectoryAtPath(path)) {
        alert("IDGM_NOT_EXIST_FOLDER");
        return false;
    }
    auto* tree = bwcFolderView();
    if (!tree || !tree->select(path)) {
        // A folder the tree does not hold (no volume root above it): shown all the same.
        zrActionFolderViewClicked(path);
        return true;
    }
    tree->singleClick(this);
    return true;
}

void ZRBrowsWindowController::doGoAddress(pf::Object*) {
    // The field is read-only while it shows the label of a virtual folder, which is no path to go
    // to.
    if (!addressField_ || !addressField_->isEditable()) return;
    // The tilde is expanded before the test for existence. Closing slashes then go, so "/a/b//"
    // becomes "/a/b", while "/" keeps its one character.
    std::string path = pf::expandTilde(addressField_->stringValue());
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    auto& fm = pf::FileManager::defaultManager();
    if (path.empty() || !fm.fileExistsAtPath(path)) {
        alert("IDGM_FOLDER_NOT_FOUND");
        return;
    }
    // A file typed: its folder is shown.
    if (!fm.isDirectoryAtPath(path)) path = pf::FileManager::stringByDeletingLastPathComponent(path);
    goToDirectory(path);
}

// Virtual folders.

void ZRBrowsWindowController::unselectVirtualFolderItem() {
    // Kind 0 stands for no virtual folder, as in virtualFolderKind().
    if (sourceListArea_ && sourceListArea_->virtualFolderView()) sourceListArea_->virtualFolderView()->selectVirtualFolder(0);
}

void ZRBrowsWindowController::virtualFolderSelectedChangeNotified(const pf::Notification& n) {
    auto it = n.userInfo().find(ZRVirtualFolderView::kVirtualFolderKey);
    zrActionVirtualFolderSelectedChanged(it == n.userInfo().end() ? nullptr : it->second.objectAs<ZRDBVirtualFolder>());
}

// The number is shared: it indexes the labels of zrActionVirtualFolderSelectedChanged(), is the
// item type in the history and is what selectVirtualFolder() takes. The known folders are
// recognised by identity, and any other folder counts as 1, the find result.
long ZRBrowsWindowController::virtualFolderKind(const std::shared_ptr<ZRDBVirtualFolder>& folder) {
    if (!folder) return 0;
    if (folder == ZRDBVirtualFolder::selectionA()) return 2;
    if (folder == ZRDBVirtualFolder::selectionB()) return 3;
    if (folder == ZRDBVirtualFolder::lastImport()) return 4;
    return 1;
}

// Needs a folder: for null the kind is 0 and the last line would still ask it for its count. The
// caller returns on null first.
std::size_t ZRBrowsWindowController::countOfVirtualFolderPaths(const std::shared_ptr<ZRDBVirtualFolder>& folder) const {
    long kind = virtualFolderKind(folder);
    // The boxes count what their views hold; before the boxes were made they hold nothing.
    if (kind == 2 || kind == 3) {
        if (!selectionBoxController_) return 0;
        const auto& view = kind == 2 ? selectionBoxController_->getSelectionBoxThumbnailViewA() : selectionBoxController_->getSelectionBoxThumbnailViewB();
        return view ? view->getAllThumbFullPath().size() : 0;
    }
    return folder->count();
}

void ZRBrowsWindowController::zrActionVirtualFolderSelectedChanged(const std::shared_ptr<ZRDBVirtualFolder>& folder) {
    if (!folder) return;
    static const char* const labels[] = {"", "IDGZ_KV2_FIND_RESULT", "IDGZ_KV2_SELECTION_A", "IDGZ_KV2_SELECTION_B",
                                         "IDGZ_KL2_LAST_IMPORT_FILES"};
    const long kind = virtualFolderKind(folder);
    if (addressField_) {
        addressField_->setStringValue(zrbrows::text(labels[kind]));
        // Read-only, so doGoAddress() does not take the label for a path.
        addressField_->setEditable(false);
    }
    std::size_t count = countOfVirtualFolderPaths(folder);
    // The catalogue's own lists are not reordered by hand.
    if (kind == 1 || kind == 4)
        for (const auto& v : thumbsViewArray_) v->setCanExchangeThumbnails(false);
    auto item = std::make_shared<TevDirectoryStackItem>();
    item->setItemType(std::int32_t(kind));
    recordHistory(item, treeViewController());
    popAllThumbnailDataSource();
    // Cleared so that a later return to thumbnails without a path does not bring back the folder
    // shown before.
    lastSelectedPath_.clear();
    if (auto* list = sourceListController()) list->unselectAll();
    // An empty virtual folder ends here: the history entry is made and the data sources are gone,
    // but the current page and the title stay.
    if (count == 0) {
        updateStatusBar();
        return;
    }
    hideBrowseExtension();
    setBrowseExtension(nullptr);
    showThumbnailView();
    auto ds = std::make_shared<TevKV3ThumbnailDataSourceDBFileRecord>();
    ds->setVirtualFolder(folder);
    pushThumbnailDataSource(ds);
    if (window_) window_->setTitle("TEVARNE Lumio 3 - " + zrbrows::text(labels[kind]));
    updateStatusBar();
}

// The row is clicked even when the selection was refused; the result tells the caller which it
// was.
bool ZRBrowsWindowController::goToVirtualFolder(long kind) {
    auto* list = sourceListArea_ ? sourceListArea_->virtualFolderView().get() : nullptr;
    if (!list) return false;
    bool selected = list->selectVirtualFolder(kind);
    list->singleClick(this);
    return selected;
}

// Adds to the history alone. The view, the address field and the selection stay as they are.
void ZRBrowsWindowController::recordVirtualFolderShown(long kind) {
    auto item = std::make_shared<TevDirectoryStackItem>();
    item->setItemType(std::int32_t(kind));
    recordHistory(item, treeViewController());
}

// The navigation tab.

void ZRBrowsWindowController::treeViewTabItemDidSelect(const std::string& identifier) {
    auto* list = sourceListController();
    if (!list || list->selectedTab() != 1) return;
    // Popped before the branches, so whatever one of them shows does not lie on top of the former
    // tab's data.
    popAllThumbnailDataSource();
    auto* vf = sourceListArea_->virtualFolderView().get();
    // A selected virtual folder is shown again whichever tab item was chosen; the folder branch
    // runs just when none is selected.
    if (vf && vf->selectedVirtualFolderKind() != 0) {
        vf->singleClick(this);
    } else if (identifier == "folder") {
        if (!lastImportAnnounced_ && !ZRDBVirtualFolder::lastImport()->isEmpty()) {
            // Set before posting, so the last import is announced at most once for this window,
            // even if handling the notification leads back here.
            lastImportAnnounced_ = true;
            pf::NotificationCenter::defaultCenter().postNotificationName_object(ZRBrowsNotification::zrVirtualFolderShowLastImport, this);
        }
        if (list->selectedItemTag() == kTevSourceListNotFound) {
            auto* tree = bwcFolderView();
            if (tree && tree->getSelectedPath().empty()) {
                // A non-zero option takes the fixed folder from the settings, 0 the folder stored
                // as last opened. If the path is empty or no longer a directory, Pictures in the
                // home folder is used.
                std::string start = defaults_->integerForKey("zrUDOptionSelectFolderInFVTypeKey") != 0
                                        ? defaults_->stringForKey("zrUDOptionSelectFolderPathKey")
                                        : defaults_->stringForKey("zrBWOpenDirPathKey");
                if (start.empty() || !pf::FileManager::defaultManager().isDirectoryAtPath(start))
                    start = pf::FileManager::stringByAppendingPathComponent(pf::homeDirectory(), "Pictures");
                if (tree->select(start)) tree->singleClick(this);
            } else if (tree && lastSelectedPath_.empty()) {
                // The tree has a selection but the window has no current folder, as after a
                // virtual folder, so the click shows the selected one again.
                tree->singleClick(this);
            }
        } else {
            list->setSelectedItemTag(list->selectedItemTag());
        }
        list->reloadRecentActions();
    }
    if (browseExtension_) browseExtension_->selectedTabDidChanged();
    pf::NotificationCenter::defaultCenter().postNotificationName_object(ZRBrowsNotification::zrTreeViewDidChangedNotification, nullptr);
}

pf::Dictionary ZRBrowsWindowController::selectedNavigationContents() const {
    // The type is present in each answer, the path just when the tree has a selection, so readers
    // must allow for a missing path.
    pf::Dictionary d{{"zrBrowsNavigationContentsTypeKey", pf::Value("folder")}};
    if (auto* tree = bwcFolderView(); tree && !tree->getSelectedPath().empty())
        d["zrBrowsNavigationContentsFolderPathKey"] = pf::Value(tree->getSelectedPath());
    return d;
}

// The tree view controller does the step through the history; without one the command does
// nothing.
void ZRBrowsWindowController::doGoBack(pf::Object* sender) {
    if (auto* t = treeViewController()) t->doGoBack(sender);
}

void ZRBrowsWindowController::doGoForward(pf::Object* sender) {
    if (auto* t = treeViewController()) t->doGoForward(sender);
}
