// The browse window's side of the source list: the column of recent actions,
// devices and the navigation tab, built into the tree view.
#include "app/browse/ZRBrowsWindowController.h"

#include "app/browse/TevDocumentViewStateStack.h"
#include "app/navigation/TevSourceListArea.h"

#include "platform/ui/SplitView.h"
#include "sdk/ui/TevKV3View.h"

namespace {
// The shortcut list keeps the bottom of the tree view; the source list takes the rest.
constexpr double kShortcutHeight = 120;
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
    bool isBrowseFunctionCurrent() override { return w_.curPluginInfo().pluginType == 3 || w_.curPluginInfo().pluginType == 0; }
    bool isBrowseThumbnailMode() override { return isBrowseFunctionCurrent() && w_.browsMode() == 1; }
    void setLastSelectedPath(const std::string& p) override { w_.setLastSelectedPath(p); }
    std::string lastSelectedPath() override { return w_.lastSelectedPath(); }
    void doChangeToThumbBrowsMode(const std::string& p) override { w_.doChangeToThumbBrowsMode(p); }
    void clearDocumentViewStateStack() override { w_.docViewStateStack().clear(); }
    bool canSelectAnotherThumbnail() override { return w_.canSelectAnotherThumbnail(); }
    void unselectVirtualFolderItem() override { w_.unselectVirtualFolderItem(); }
    void treeViewTabItemDidSelect(const std::string& id) override { w_.treeViewTabItemDidSelect(id); }
    pf::Dictionary selectedNavigationContents() override { return w_.selectedNavigationContents(); }
    bool validateMenuItem(pf::MenuItem& item) override { return w_.validateMenuItem(item).value_or(true); }
    void doPluginToolButton_tag(pf::Object* sender, long tag) override { w_.doPluginToolButton_tag(sender, ZRBrowseCommandTag(tag)); }
    bool goToDirectory(const std::string& p) override { return w_.goToDirectory(p); }
    bool goToVirtualFolder(long k) override { return w_.goToVirtualFolder(k); }

private:
    ZRBrowsWindowController& w_;
};

void ZRBrowsWindowController::initSourceList() {
    if (sourceListArea_ || !treeView_) return;
    navigationHost_ = std::make_shared<ZRBrowsNavigationHost>(*this);
    sourceListArea_ = std::make_shared<TevSourceListArea>(navigationHost_.get());
    sourceListArea_->setUserDefaults(defaults_);
    pf::Rect b = treeView_->bounds();
    sourceListArea_->initSourceList(pf::Rect{0, kShortcutHeight, b.width(), std::max(200.0, b.height() - kShortcutHeight)});
    auto column = sourceListArea_->treeView();
    column->setAutoresizingMask(pf::ViewWidthSizable | pf::ViewHeightSizable);
    treeView_->addSubview(column);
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
long ZRBrowsWindowController::sourceListSelectedTab() const { return sourceListArea_ ? sourceListArea_->sourceListSelectedTab() : 0; }
void ZRBrowsWindowController::setSourceListSelectedTab(long tab) {
    if (sourceListArea_) sourceListArea_->setSourceListSelectedTab(tab);
}
