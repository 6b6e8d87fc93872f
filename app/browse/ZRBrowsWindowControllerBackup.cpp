// Paths ticked for the backup function, and the online print command.
#include "app/browse/ZRBrowsWindowController.h"
#include "app/browse/ZRBrowsFunctionHost.h"

#include "app/browse/ZRBrowsWindowControllerPrivate.h"
#include "app/browse/ZRBrowsWindowControllerTransferPrivate.h"
#include "app/navigation/ZRTreeViewController.h"
#include "platform/UserDefaults.h"
#include "platform/Workspace.h"
#include "platform/ui/Responder.h"
#include "sdk/catalogue/TevAccessLogDB.h"
#include "platform/ui/Button.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "sdk/folderview/FolderView.h"
#include "sdk/core/ZRInformation.h"
#include "sdk/plugin/ZRPlugin.h"
#include "sdk/ui/ZRHorizontalSplitView.h"
#include "sdk/ui/TevKV3View.h"

// Switches the window between its normal layout and a backup layout, in which the tree sits in a
// titled pane with check boxes and the function's view stands where the thumbnails were.
// doKVBackup makes the function current, then changes the tree side and the thumbnail side;
// replaceTreeViewForRevertToBackup undoes both. The pane kept in the transfer state also serves as
// the flag that the backup layout is on. Changed ticks and the add button both go through
// backupTreeCheckedPathsDidChange to the function's path list. The online print command is
// independent of this and ends either in the function or in a web address.
pf::View* ZRBrowsWindowController::backupPlaceholderView() const { return transferState().backupPlaceholder.get(); }

// Returns early when the pane exists: a second run would store the divider thickness of 0 as the
// one to restore and wrap the tree twice.
void ZRBrowsWindowController::replaceTreeViewForBackup() {
    auto& st = transferState();
    if (!treeViewParent_ || !treeView_ || st.backupPlaceholder) return;
    // The tree stays in sight while the function is current.
    if (!isTreeShow_) doTreeShowHide(nullptr);
    // The divider first: the split view lays its panes out anew when it changes.
    if (splitView_) {
        splitView_->setCanCollapse(false);
        // Read before it is set to 0, for replaceTreeViewForRevertToBackup to put back.
        dividerThicknessBeforeBackup_ = splitView_->dividerThickness();
        splitView_->setDividerThickness(0);
        splitView_->setKnobHidden(true);
    }
    // The tree's frame before the move, from which the inner view and the tree's new frame are
    // derived.
    const pf::Rect T = treeView_->frame();
    treeView_->removeFromSuperview();
    pf::Rect P = treeViewParent_->frame();
    P.size.width = 268;
    treeViewParent_->setFrame(P);
    // The pane: the title on a strip at the top, the tree below it.
    auto pane = std::make_shared<TevKV3View>(P);
    pane->setAutoresizingMask(pf::ViewWidthSizable | pf::ViewHeightSizable);
    // With a pane 600 high and 268 wide the title runs from 576 to 596 and is 252 wide, so 4
    // points stay free above it and 8 on each side.
    auto title = std::make_shared<pf::TextField>(pf::Rect(8, P.size.height - 24, P.size.width - 16, 20));
    title->setEditable(false);
    title->setBezeled(false);
    title->setDrawsBackground(false);
    title->setStringValue(zrbrows::text("IDGZ_KV2_BACKUP_SOURCE"));
    // The flexible margin is the one below, so the title keeps its distance from the top when the
    // pane grows.
    title->setAutoresizingMask(pf::ViewWidthSizable | pf::ViewMinYMargin);
    pane->addSubview(title);
    treeViewParent_->addSubview(pane);
    // The 28 points taken off the height make room for the title strip; a tree 600 high becomes
    // 572. The way back adds the same 28, so the two numbers must change together.
    auto inner = std::make_shared<TevKV3View>(pf::Rect(T.origin.x + 2, T.origin.y, T.size.width + 4, T.size.height - 28));
    inner->setAutoresizingMask(pf::ViewWidthSizable | pf::ViewHeightSizable);
    pane->addSubview(inner);
    treeView_->setFrame(pf::Rect(0, T.origin.y, T.size.width, T.size.height - 28));
    inner->addSubview(treeView_);
    // From here on the backup layout counts as on, both for the test at the top and for the way
    // back.
    st.backupPlaceholder = pane;

    // The folder page with check boxes, the add button in place of the folder buttons.
    setSourceListSelectedTab(1);
    // Must come before the bar is shown below, as the first call is what creates it.
    makeBackupAddButton();
    if (auto* buttons = treeViewFolderButtonsParent()) buttons->setHidden(true);
    if (backupAddButtonParent_) backupAddButtonParent_->setHidden(false);
    if (auto* tree = bwcFolderView()) {
        tree->setCheckBoxMode(true);
        // The handler holds a bare this; replaceTreeViewForRevertToBackup takes it off again.
        tree->setCheckedPathsHandler([this](const std::vector<std::string>& paths) { backupTreeCheckedPathsDidChange(paths); });
    }
}

// Undoes replaceTreeViewForBackup and the swap of the thumbnail area. Without the pane it returns
// at once, so a call outside the backup layout, or a second one, changes nothing.
void ZRBrowsWindowController::replaceTreeViewForRevertToBackup() {
    auto& st = transferState();
    if (!treeViewParent_ || !treeView_ || !st.backupPlaceholder) return;
    // The divider the window had before (its own thin one), with its knob; first, as above.
    if (splitView_) {
        // A negative saved value counts as nothing saved, and -1 is handed on in its place.
        splitView_->setDividerThickness(dividerThicknessBeforeBackup_ >= 0 ? dividerThicknessBeforeBackup_ : -1);
        splitView_->setKnobHidden(false);
        splitView_->setCanCollapse(true);
    }
    // The tree leaves the pane before the pane is let go, so that it does not go with it.
    treeView_->removeFromSuperview();
    st.backupPlaceholder->removeFromSuperview();
    // Clears the flag as well, so that the backup layout can be built again later.
    st.backupPlaceholder.reset();
    const pf::Rect T = treeView_->frame();
    // Gives back the 28 points of the title strip, 572 becoming 600 again. The width returns to a
    // fixed 260, not to the width before the backup.
    const pf::Rect back(T.origin.x, T.origin.y, 260, T.size.height + 28);
    treeViewParent_->setFrame(pf::Rect(treeViewParent_->frame().origin, back.size));
    treeView_->setFrame(back);
    treeViewParent_->addSubview(treeView_);

    // Does its own checks, so it is harmless when the thumbnail area was never swapped out.
    hideBackupFunctionView();
    if (auto* buttons = treeViewFolderButtonsParent()) buttons->setHidden(false);
    if (backupAddButtonParent_) backupAddButtonParent_->setHidden(true);
    if (auto* tree = bwcFolderView()) {
        // The handler goes first, so that ticks dropped on leaving check box mode cannot reach the
        // function's list.
        tree->setCheckedPathsHandler(nullptr);
        tree->setCheckBoxMode(false);
    }
}

// The result is not owned by the caller and is null without a tree controller, which the callers
// test for.
pf::View* ZRBrowsWindowController::treeViewFolderButtonsParent() const {
    auto* tree = treeViewController();
    return tree ? tree->historyControlsView().get() : nullptr;
}

// The add button's bar takes the place of the folder buttons, hidden until the backup layout.
void ZRBrowsWindowController::makeBackupAddButton() {
    // Built once; later layout changes only show or hide it.
    if (backupAddButtonParent_) return;
    pf::View* buttons = treeViewFolderButtonsParent();
    // Without placed folder buttons there is no frame to copy and no parent to join. The field
    // stays null, so a later call tries again.
    if (!buttons || !buttons->superview()) return;
    const pf::Rect f = buttons->frame();
    backupAddButtonParent_ = std::make_shared<pf::View>(f);
    // With the same frame and the same mask the bar follows a resize just as the buttons it covers
    // for.
    backupAddButtonParent_->setAutoresizingMask(buttons->autoresizingMask());
    auto add = std::make_shared<pf::Button>(pf::Rect(0, 0, f.width(), f.height()));
    add->setTitle(zrbrows::text("IDGZ_BACKUP_ADD"));
    add->setAutoresizingMask(pf::ViewWidthSizable);
    add->setHandler([this](pf::Control& c) { doBackupAddButton(&c); });
    backupAddButtonParent_->addSubview(add);
    backupAddButtonParent_->setHidden(true);
    buttons->superview()->addSubview(backupAddButtonParent_);
}

// The function type is read back after the switch, and the layout changes only if backup really
// became current. The window comes to the front in either case.
void ZRBrowsWindowController::doKVBackup(pf::Object*) {
    setPluginObjWithPluginType_triggerTag(ZRPluginTypeBackup, 0);
    if (functionHost_->info().pluginType == ZRPluginTypeBackup) {
        // The tree side goes first: it changes the pane width and the divider, and
        // showBackupFunctionView then copies the thumbnail area's frame.
        replaceTreeViewForBackup();
        showBackupFunctionView();
    }
    if (window_) window_->makeKeyAndOrderFront();
}

// The function's view takes the thumbnail area's place beside the tree.
void ZRBrowsWindowController::showBackupFunctionView() {
    // Once swapped out, the thumbnail area is no longer a child of the split view, so a repeated
    // call ends here.
    if (!splitView_ || !pluginParentView_ || !thumbnailViewParent_ || thumbnailViewParent_->superview() != splitView_.get()) return;
    if (pluginParentView_->superview()) pluginParentView_->removeFromSuperview();
    pluginParentView_->setFrame(thumbnailViewParent_->frame());
    splitView_->replaceSubview_with(thumbnailViewParent_.get(), pluginParentView_);
    // Each direct subview is stretched over the whole area, since the function's view may have
    // been laid out for another size.
    for (const auto& sub : pluginParentView_->subviews()) sub->setFrame(pluginParentView_->bounds());
}

// The exact reverse of showBackupFunctionView. It acts only while the function's view is in the
// split view and the thumbnail area has no parent.
void ZRBrowsWindowController::hideBackupFunctionView() {
    if (!splitView_ || !pluginParentView_ || !thumbnailViewParent_) return;
    if (pluginParentView_->superview() != splitView_.get() || thumbnailViewParent_->superview()) return;
    // The frame is copied back because the area may have been resized while the function's view
    // stood in it.
    thumbnailViewParent_->setFrame(pluginParentView_->frame());
    splitView_->replaceSubview_with(pluginParentView_.get(), thumbnailViewParent_);
}

// Tests the current type as well as the plug-in, so that a report arriving under another function
// does not alter that function's paths.
void ZRBrowsWindowController::backupTreeCheckedPathsDidChange(const std::vector<std::string>& paths) {
    if (functionHost_->info().pluginType != ZRPluginTypeBackup || !functionHost_->plugin()) return;
    // The last untick empties the function's list, which an empty hand-over would not.
    if (paths.empty()) functionHost_->plugin()->setObjectPath_sender({}, this);
    else doAddBackupItems(paths);
}

// Hands over the ticks as they stand now. With nothing ticked this empties the function's list, by
// the same route as the last untick.
void ZRBrowsWindowController::doBackupAddButton(pf::Object*) {
    if (auto* tree = bwcFolderView()) backupTreeCheckedPathsDidChange(tree->checkedPaths());
}

// An empty list is dropped here and clears nothing; clearing is done in
// backupTreeCheckedPathsDidChange.
void ZRBrowsWindowController::doAddBackupItems(const std::vector<std::string>& paths) {
    if (paths.empty() || !functionHost_->plugin()) return;
    functionHost_->plugin()->addObjectPath_sender(paths, this);
}

std::string ZRBrowsWindowController::onlinePrintURLWithLoginID_uuid(const std::optional<std::string>& loginID,
                                                                    const std::optional<std::string>& uuid) const {
    return ZRInformation::getInformationObject()->onlinePrintURLWithLoginID_uuid(loginID, uuid, defaults_);
}

void ZRBrowsWindowController::onlinePrint(pf::Object* sender) {
    {
        // The block commits and ends the log before the command is passed on, so the use is logged
        // whichever route below is taken, even when no address opens.
        TevAccessLogDB log(userDefaults().boolForKey(TevAccessLogDB::kAgreementDefaultsKey));
        log.addLogDataFlagWithLogType_flag(2, 0x8000);
        log.addHistoryData(115);
        log.commit();
    }
    // A function that answers the command prints itself.
    if (auto plugin = functionHost_->plugin(); plugin && plugin->respondsToOnlinePrint()) {
        plugin->onlinePrint(sender);
        return;
    }
    // Second chance for a plug-in that is also a responder and knows the action by name. The cast
    // of a null pointer gives null, so a missing plug-in falls through to the web address.
    if (auto* responder = dynamic_cast<pf::Responder*>(functionHost_->plugin().get()))
        if (responder->respondsToAction("onlinePrint:")) {
            responder->performAction("onlinePrint:", sender);
            return;
        }
    std::optional<std::string> login, uuid;
    if (defaults_->boolForKey(ZRBrowsDefaultsKey::UDZKAutoLogin) && owner_) {
        login = owner_->zkLoginID();
        uuid = owner_->zkUUID();
        // The two count only as a pair: if either is missing both are dropped, and the address is
        // asked for without a login.
        if (!login || !uuid) login.reset(), uuid.reset();
    }
    const std::string url = onlinePrintURLWithLoginID_uuid(login, uuid);
    if (!url.empty()) openWebAddress(url);
}
