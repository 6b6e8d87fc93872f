// Small questions other components ask the browse window, the menu fix-ups after a
// function's menus are installed, and the window services for folder moves and
// the application menu.
#include "app/browse/ZRBrowsWindowController.h"
#include "app/browse/ZRBrowsFunctionHost.h"
#include "app/browse/ZRBrowsSortFilter.h"

#include "app/browse/ZRBrowsWindowControllerPrivate.h"
#include "app/navigation/TevSourceListArea.h"
#include "app/navigation/ZRTreeViewController.h"
#include "app/navigation/ZRVirtualFolderView.h"
#include "platform/Timer.h"
#include "platform/UserDefaults.h"
#include "platform/ui/Application.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MenuItem.h"
#include "sdk/core/ZRInformation.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/TextField.h"
#include "sdk/plugin/ZRPlugin.h"
#include "sdk/thumbnails/TevKV3Thumbnail.h"

// Answers questions about the window's navigation, mode and current function, mostly by asking the
// part that holds the state: the function host, the sort filter, the source list or the folder
// tree. The rest changes things on request: menu titles and states, thumbnail paths after a folder
// has moved, and the delayed refresh timer. Several answers fall back to a neutral value when the
// part asked is not there.
std::string ZRBrowsWindowController::getSelectedTabIdentifierInTreeTab() const {
    return navigationTab();
}

// Without a folder tree the answer is no.
bool ZRBrowsWindowController::isIncludeSubDirectoryInFolderTree() const {
    if (auto* tree = treeViewController()) return tree->isIncludeSubFolder();
    return false;
}

std::string ZRBrowsWindowController::getAddressTextFieldString() const {
    return addressField_ ? addressField_->stringValue() : std::string();
}

// Tests the plugin type as well, because browsMode_ keeps its value while another function is
// current.
bool ZRBrowsWindowController::canShowSubFolder() const {
    return functionHost_->info().pluginType == ZRPluginTypeBrowse && browsMode_ == 1;
}

// Kind 0 counts as no selection, as does a missing source list.
bool ZRBrowsWindowController::isVirtualFolderSelected() const {
    auto* list = sourceListArea_ ? sourceListArea_->virtualFolderView().get() : nullptr;
    return list && list->selectedVirtualFolderKind() != 0;
}

// No search panel is open in this window yet.
bool ZRBrowsWindowController::isInSearch() const { return searchController_ != nullptr; }

bool ZRBrowsWindowController::isBackToBrows() const { return functionHost_->isBackToBrows(); }

bool ZRBrowsWindowController::isBackToEdit() const { return functionHost_->isBackToEdit(); }

namespace {

// True when the walk found the item of tag 420 at this level (or deeper).
bool retitleFirmwareItem(pf::Menu& menu, const std::string& title) {
    for (const auto& item : menu.itemArray()) {
        // Submenus are searched before the item that carries them is tested, and the first match
        // ends the whole walk, so at most one item is retitled.
        if (item->submenu() && retitleFirmwareItem(*item->submenu(), title)) return true;
        if (item->tag() == 420) {
            item->setTitle(title);
            return true;
        }
    }
    return false;
}

} // namespace

// Destination area 3 gets the title that also names the language update; other areas get the plain
// firmware title. A menu without an item of tag 420 is left as it is.
void ZRBrowsWindowController::exchangeFirmupdateMenuString(pf::Menu& menu) {
    if (menu.numberOfItems() == 0) return;
    const long area = ZRInformation::getInformationObject()->getDestinationArea();
    retitleFirmwareItem(menu, zrbrows::text(area == 3 ? "IDGZ_ZR5_UPDATE_FIRM_AND_LANG" : "IDGZ_ZR5_FIRMWARE_UPDATE"));
}

// Rewrites the paths held by the window after a folder was moved or renamed; nothing is moved on
// disk by the lines here.
void ZRBrowsWindowController::replaceDirPathFrom_to(const std::string& oldPath, const std::string& newPath) {
    // An empty old path must stop here: as a prefix it would match each path that begins with a
    // slash.
    if (oldPath.empty() || oldPath == newPath) return;
    if (functionHost_->plugin() && functionHost_->info().pluginType == ZRPluginTypeLightBox) functionHost_->plugin()->replaceDirPathFrom_to(oldPath, newPath);
    // Matches the folder itself and what lies below it. For "/a/b" that takes in "/a/b/c.jpg" but
    // not "/a/bc.jpg", because the character after the prefix must be a slash.
    auto under = [&](const std::string& p) {
        return p == oldPath || (p.size() > oldPath.size() && p.compare(0, oldPath.size(), oldPath) == 0 && p[oldPath.size()] == '/');
    };
    for (const auto& view : thumbsViewArray_) {
        if (!view) continue;
        // Thumbnails hidden by the filter are included, so their paths are right when they are
        // shown again.
        for (const auto& t : view->thumbnailsIgnoreFilter(true)) {
            if (!t) continue;
            // With "/a/b" moved to "/x", "/a/b/c.jpg" becomes "/x" plus "/c.jpg".
            if (under(t->fullPath())) t->setFullPath(newPath + t->fullPath().substr(oldPath.size()));
            // An edited copy lives in the cache; only a copy beside the file moves with it.
            const std::string cache = t->cacheFullPath();
            if (cache != t->fullPath() && under(cache)) t->setCacheFullPath(newPath + cache.substr(oldPath.size()));
        }
        view->setNeedsDisplay(true);
    }
    // The address changes only when it shows exactly the moved folder.
    if (addressField_ && addressField_->stringValue() == oldPath) addressField_->setStringValue(newPath);
}

// Enables or disables fixed entries of the application menu, the submenu of the main menu's first
// item. mainMenu_ serves while the application has no main menu.
void ZRBrowsWindowController::setEnableOptionMenu(int enable) {
    auto menu = pf::Application::sharedApplication().mainMenu();
    if (!menu) menu = mainMenu_;
    if (!menu || menu->numberOfItems() == 0) return;
    auto& sub = menu->itemAtIndex(0)->submenu();
    if (!sub) return;
    // Automatic enabling is switched off together with the items, so that the menu does not enable
    // them again by itself.
    sub->setAutoenablesItems(enable != 0);
    // These are positions, not tags, so a change in the menu's order has to be followed here. The
    // bounds test lets a shorter menu pass: with 9 items only 0, 2 and 8 are set.
    for (long i : {0L, 2L, 8L, 10L})
        if (i < sub->numberOfItems()) sub->itemAtIndex(i)->setEnabled(enable != 0);
}

// The function reloads first, then the window refreshes itself.
void ZRBrowsWindowController::doRefreshWithDelay(pf::Object*) {
    if (functionHost_->plugin()) functionHost_->plugin()->doReload(this);
    doRefresh(nullptr);
}

// Stops the timer being replaced so that it cannot fire as well. Setting the same timer again
// leaves it running, and null stops and clears it.
void ZRBrowsWindowController::setRefreshWithDelayTimer(std::shared_ptr<pf::Timer> timer) {
    if (refreshWithDelayTimer_ && refreshWithDelayTimer_ != timer) refreshWithDelayTimer_->invalidate();
    refreshWithDelayTimer_ = std::move(timer);
}

// Answers 0 before the sort filter exists.
std::int32_t ZRBrowsWindowController::currentThumbSortType() const {
    return sortFilter_ ? sortFilter_->selectedSortKind() : 0;
}

// From here to the upload flag calls sortFilter_ must already exist, as it is used without a test.
// The button stays with the sort filter; the caller does not own it.
pf::PopUpButton* ZRBrowsWindowController::sortPopUpButton() const { return &sortFilter_->sortPopUpButton(); }

void ZRBrowsWindowController::doThumbSort(pf::Object* sender) { sortFilter_->doThumbSort(sender); }

void ZRBrowsWindowController::turnVisibleOnlySNSUploadFlaggedFilesTo(int visibility) {
    sortFilter_->turnVisibleOnlySNSUploadFlaggedFilesTo(visibility);
}

void ZRBrowsWindowController::adjustVisibleOnlySNSUploadFlaggedFilesButton() {
    sortFilter_->adjustVisibleOnlySNSUploadFlaggedFilesButton();
}

// This one answers a reference, while currentPluginInfo() answers a copy that later changes do not
// reach.
const ZRPluginInfo& ZRBrowsWindowController::curPluginInfo() const { return functionHost_->info(); }
ZRPluginInfo ZRBrowsWindowController::currentPluginInfo() const { return functionHost_->info(); }
std::shared_ptr<ZRPlugin> ZRBrowsWindowController::currentPlugin() const { return functionHost_->plugin(); }
void ZRBrowsWindowController::setCurPluginInfo(const ZRPluginInfo& i) { functionHost_->setInfo(i); }

// Functions other than browse count as mode 2, whatever browsMode_ holds. Code that needs the
// stored browse mode reads the field itself.
int ZRBrowsWindowController::getBrowsMode() const {
    return functionHost_->info().pluginType == ZRPluginTypeBrowse ? browsMode_ : 2;
}

// Replaces just the plugin object; the host gets its present info and class back unchanged.
void ZRBrowsWindowController::setPluginObject(std::shared_ptr<ZRPlugin> p) {
    functionHost_->becomeCurrent(std::move(p), functionHost_->info(), functionHost_->pluginClass());
}

const std::vector<std::int32_t>& ZRBrowsWindowController::pluginHistory() const { return functionHost_->history(); }

void ZRBrowsWindowController::setPluginBundleProvider(std::function<std::shared_ptr<pf::Bundle>(std::int32_t)> provider) {
    functionHost_->setBundleProvider(std::move(provider));
}

void ZRBrowsWindowController::setBrowseFunctionClass(ZRPluginClass* cls) { functionHost_->setBrowseFunctionClass(cls); }
