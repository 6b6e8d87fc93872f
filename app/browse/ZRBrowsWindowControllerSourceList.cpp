// The browse window's side of the source list: the column of recent actions,
// devices and the navigation tab, built into the tree view.
#include "app/browse/ZRBrowsWindowController.h"
#include "app/browse/ZRBrowsFunctionHost.h"
#include "sdk/shellparts/TevDirectoryWatcher.h"
#include "app/properties/TevPropertyViewController.h"

#include "app/browse/TevDocumentViewStateStack.h"
#include "app/browse/ZRBrowsWindowControllerPrivate.h"
#include "app/navigation/TevSourceListArea.h"
#include "app/navigation/ZRNavigationContainerViews.h"

#include "platform/ui/Pasteboard.h"
#include "platform/ui/SplitView.h"
#include "sdk/ui/TevKV3View.h"
#include "sdk/ui/TevSourceListHeaderPlateView.h"
#include "sdk/ui/ZRAlertDialogController.h"
#include "sdk/ui/ZRShortcutView.h"

namespace {
// Builds the navigation column inside treeView_ and ties it to the browse window in both
// directions. initSourceList creates the host through which the navigation calls the window, then
// the source-list area that uses it, and stacks the tree, the shortcut plate and the shortcut list
// in one parent view. The getters after it reach into that area and answer null, an empty string
// or 0 until it exists. toggleManagementType moves between tabs 1 and 2 through the same tab
// setter and stores the choice in the user defaults.
constexpr double kShortcutPlateHeight = 20;

// The plate above the shortcut list: its changes reach the folder side's parent view.
class ZRShortcutPlateDelegate : public TevSectionHeaderViewDelegate {
public:
    // The plate itself goes along as the notification's object, so a receiver can tell which plate
    // changed.
    void sectionHeaderExpandedChanged(TevSectionHeaderView& plate) override {
        pf::NotificationCenter::defaultCenter().postNotificationName_object(ZRFolderTreeParentView::kExpandChangedNotification, &plate);
    }
};
ZRShortcutPlateDelegate& shortcutPlateDelegate() {
    // The plate is given a plain address, so the delegate has to outlive it; a function static
    // does. It has no state, which lets one object serve several windows.
    static ZRShortcutPlateDelegate d;
    return d;
}
} // namespace

// What the navigation asks of the browse window, answered by the window.
class ZRBrowsNavigationHost : public TevSourceListWindow {
public:
    explicit ZRBrowsNavigationHost(ZRBrowsWindowController& w) : w_(w) {}
    ZRBrowsWindowController* browseWindowController() override { return &w_; }
    void setBrowseExtension(const TevBrowseExtensionRef& v) override { w_.setBrowseExtension(v); }
    bool showBrowseExtension() override { return w_.showBrowseExtension(); }
    bool hideBrowseExtension() override { return w_.hideBrowseExtension(); }
    TevBrowseExtensionRef browseExtension() override { return w_.currentBrowseExtension(); }
    bool isReady() override { return w_.isReady(); }
    // No plug-in at all counts as browsing too, so the navigation treats both states alike.
    bool isBrowseFunctionCurrent() override { return w_.curPluginInfo().pluginType == ZRPluginTypeBrowse || w_.curPluginInfo().pluginType == ZRPluginTypeNone; }
    bool isBrowseThumbnailMode() override { return isBrowseFunctionCurrent() && w_.browsMode() == 1; }
    void setLastSelectedPath(const std::string& p) override { w_.setLastSelectedPath(p); }
    std::string lastSelectedPath() override { return w_.lastSelectedPath(); }
    void doChangeToThumbBrowsMode(const std::string& p) override { w_.doChangeToThumbBrowsMode(p); }
    void clearDocumentViewStateStack() override { w_.docViewStateStack().clear(); }
    void setVisibleIndividualProperty(bool on) override {
        if (auto* panel = w_.propertyViewController()) panel->setVisibleIndividualProperty(on);
    }
    bool canSelectAnotherThumbnail() override { return w_.canSelectAnotherThumbnail(); }
    void unselectVirtualFolderItem() override { w_.unselectVirtualFolderItem(); }
    void treeViewTabItemDidSelect(const std::string& id) override { w_.treeViewTabItemDidSelect(id); }
    void toggleManagementType(pf::Object* sender) override { w_.toggleManagementType(sender); }
    void exitPlugin() override { w_.exitPlugin(); }
    bool setPluginObjWithPluginType_triggerTag_option(std::int32_t type, std::int32_t triggerTag, std::uint32_t option) override {
        return w_.setPluginObjWithPluginType_triggerTag_option(type, triggerTag, option);
    }
    // A window without an owner answers false.
    bool checkOnlineServiceUsable() override { return w_.owner() && w_.owner()->checkOnlineServiceUsable(); }
    bool isPluginTypeInstalled(std::int64_t type) override { return bool(w_.functionHost().bundleOfType(std::int32_t(type))); }
    pf::Dictionary selectedNavigationContents() override { return w_.selectedNavigationContents(); }
    // When the window has no opinion on an item (an empty optional), the item stays enabled.
    bool validateMenuItem(pf::MenuItem& item) override { return w_.validateMenuItem(item).value_or(true); }
    void doPluginToolButton_tag(pf::Object* sender, long tag) override { w_.doPluginToolButton_tag(sender, ZRBrowseCommandTag(tag)); }
    bool goToDirectory(const std::string& p) override { return w_.goToDirectory(p); }
    void moveSelectedFiles(pf::Object* s) override { w_.moveSelectedFiles(s); }
    bool goToVirtualFolder(long k) override { return w_.goToVirtualFolder(k); }
    void replaceDirPathInSelectionBoxFrom_to(const std::string& from, const std::string& to) override {
        w_.replaceDirPathInSelectionBoxFrom_to(from, to);
    }
    // The folder view's Paste: the thumbnails shown paste into their folder.
    void pasteToSummaryThumbView(pf::Object* sender) override {
        if (auto v = w_.activeThumbnailView()) v->paste(sender);
    }
    bool validateSummaryThumbViewMenuItem(pf::MenuItem&) override {
        auto pb = pf::Pasteboard::generalPasteboard();
        // Paste needs a thumbnail view, a folder to paste into and at least one file name. The
        // type is asked first, and the names are tested as well because an offered type may still
        // come with an empty list.
        return w_.activeThumbnailView() && !w_.lastSelectedPath().empty() &&
               pb->availableTypeFromArray({pf::kPasteboardTypeFilenames}) && !pb->filenames().empty();
    }

private:
    // A plain reference: the window holds the host in navigationHost_, and the host must not be
    // used once the window is gone.
    ZRBrowsWindowController& w_;
};

void ZRBrowsWindowController::initSourceList() {
    // The column is built once; a second call returns here, as does a call before treeView_ is
    // there to hold it.
    if (sourceListArea_ || !treeView_) return;
    navigationHost_ = std::make_shared<ZRBrowsNavigationHost>(*this);
    // The area gets the host as a plain pointer, so navigationHost_ has to stay set for as long as
    // the area may call it.
    sourceListArea_ = std::make_shared<TevSourceListArea>(navigationHost_.get());
    sourceListArea_->setUserDefaults(defaults_);
    pf::Rect b = treeView_->bounds();
    // The height is at least 200 even when the tree view is still small: 150 becomes 200, while
    // 600 stays 600.
    sourceListArea_->initSourceList(pf::Rect{0, 0, b.width(), std::max(200.0, b.height())});
    if (auto* tree = sourceListArea_->folderView()) tree->setDirectoryWatching(TevDirectoryWatcher::sharedDirectoryWatcher());
    // The folder side: the source-list column above the shortcut list and its plate.
    folderTreeParent_ = std::make_shared<ZRFolderTreeParentView>(b);
    folderTreeParent_->setAutoresizingMask(pf::ViewWidthSizable | pf::ViewHeightSizable);
    auto plate = std::make_shared<TevSourceListHeaderPlateView>(pf::Rect{0, 0, b.width(), kShortcutPlateHeight});
    plate->createTextLabelWithFrame(pf::Rect{18, 2, b.width() - 24, 16});
    plate->setTitle(zrbrows::text("IDGZ_NAV_SHORTCUTS"));
    plate->setExpanded(true);
    plate->setDelegate(&shortcutPlateDelegate());
    plate->setAutoresizingMask(pf::ViewWidthSizable);
    TevSourceListHeaderPlateView* plateView = plate.get();
    // The lambda borrows the plate, which folderTreeParent_ keeps alive through expandView on the
    // next line. Whoever replaces expandView must replace this lambda too.
    folderTreeParent_->isExpanded = [plateView] { return plateView->isExpanded(); };
    folderTreeParent_->expandView = plate;
    folderTreeParent_->treeView = sourceListArea_->treeView();
    if (shortcutView_) {
        // The shortcut list leaves its former parent before it is added under the new one below.
        shortcutView_->removeFromSuperview();
        folderTreeParent_->shortcutView = shortcutView_;
    }
    // The shortcut list is null when the window has none, so null entries are skipped.
    for (const auto& v : {folderTreeParent_->shortcutView, folderTreeParent_->expandView, folderTreeParent_->treeView})
        if (v) folderTreeParent_->addSubview(v);
    treeView_->addSubview(folderTreeParent_);
    // No nib loads this view, so the call is made by hand, after its three parts are assigned and
    // added.
    folderTreeParent_->awakeFromNib();
    // The layout comes before the stored tab and row are restored, so the restore works on a
    // column already in place.
    sourceListArea_->layout();
    // The stored tab and last row.
    sourceListArea_->sourceList()->restoreSourceList();
}

pf::ObjectRef ZRBrowsWindowController::sourceList() const { return sourceListArea_ ? sourceListArea_->sourceList() : nullptr; }
TevSourceList* ZRBrowsWindowController::sourceListController() const { return sourceListArea_ ? sourceListArea_->sourceList().get() : nullptr; }
ZRTreeViewController* ZRBrowsWindowController::treeViewController() const { return sourceListArea_ ? sourceListArea_->treeViewController().get() : nullptr; }
FolderView* ZRBrowsWindowController::bwcFolderView() const { return sourceListArea_ ? sourceListArea_->folderView() : nullptr; }
std::string ZRBrowsWindowController::sourceListSelectedTabIdentifier() const {
    return sourceListArea_ ? sourceListArea_->sourceListSelectedTabIdentifier() : std::string();
}
// The 0 given without an area matches no row of kSwitches, so toggleManagementType then does
// nothing.
long ZRBrowsWindowController::sourceListSelectedTab() const { return sourceListArea_ ? sourceListArea_->sourceListSelectedTab() : 0; }
void ZRBrowsWindowController::setSourceListSelectedTab(long tab) {
    if (sourceListArea_) sourceListArea_->setSourceListSelectedTab(tab);
}

void ZRBrowsWindowController::toggleManagementType(pf::Object*) {
    struct Switch {
        long from;
        const char* warning;
        const char* suppressKey;
        long to;
    };
    // Each direction has its own warning and its own suppress key, so hiding one message leaves
    // the other in use.
    static constexpr Switch kSwitches[] = {
        {2, "IDGM_KL3_WARNING_CHANGE_TO_FOLDER", "TevUDHideChangeLibraryToFolderMessage", 1},
        {1, "IDGM_KL3_WARNING_CHANGE_TO_LIBRARY", "TevUDHideChangeFolderToLibraryMessage", 2},
    };
    const long current = sourceListSelectedTab();
    const Switch* sw = nullptr;
    for (const auto& k : kSwitches)
        if (k.from == current) sw = &k;
    // Tab 2 picks the first row and leads to 1, tab 1 picks the second and leads to 2. On any
    // other tab the command ends here.
    if (!sw) return;
    if (!defaults_->boolForKey(sw->suppressKey)) {
        ZRAlertDialogController alert;
        alert.setFromWindow(window_.get());
        bool checked = false;
        // Cancel returns before the check box is looked at, so a box ticked and then cancelled is
        // not remembered.
        if (!alert.doAlertWithCancelAndCheck_isCheckResult(ZRAlertDialogController::localized(sw->warning), &checked)) return;
        if (checked) {
            defaults_->setBool_forKey(true, sw->suppressKey);
            defaults_->synchronize();
        }
    }
    // The current browse extension can refuse the switch. It is asked before the tab or the stored
    // type changes, so a refusal leaves both as they were; a suppressed warning stays suppressed.
    if (!TevBrowseExtensionAnswer::willChangeManagementType(currentBrowseExtension().get(), sw->to)) return;
    setSourceListSelectedTab(sw->to);
    defaults_->setObject_forKey(pf::Value(sw->to), "TevUDManagementType");
    defaults_->synchronize();
}
