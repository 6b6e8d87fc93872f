// File commands that hand files on: external editor, save and export, paste and drop, desktop picture, linked sound, IPTC and comment, backup and print.
#include "app/browse/ZRBrowsWindowController.h"
#include "app/browse/ZRBrowsFunctionHost.h"

#include "app/browse/ZRBrowsWindowControllerPrivate.h"
#include "app/browse/ZRBrowsWindowControllerTransferPrivate.h"
#include "platform/ui/MenuItem.h"
#include "sdk/catalogue/ZRDBUtilities.h"
#include "sdk/imaging/ZRUtilsFileType.h"
#include "sdk/plugin/ZRPlugin.h"
#include "sdk/thumbnails/TevKV3Thumbnail.h"
#include "sdk/thumbnails/TevKV3ThumbnailTypes.h"
#include "sdk/thumbnails/TevKV3ThumbnailView.h"
#include "sdk/ui/ZRUtilitiesDialog.h"

#include <filesystem>
#include <functional>

namespace {

// Flattens a thumbnail into the files behind it: a group is replaced by its members, depth first
// and in member order, and is not added itself. A group of a and a nested group of b and c yields
// a, b, c; a null entry adds nothing.
void collect(const TevKV3ThumbnailRef& t, std::vector<TevKV3ThumbnailRef>& out) {
    if (!t) return;
    if (t->kind() == kTevThumbKindGroup) {
        for (const auto& m : t->memberThumbnails()) collect(m, out);
        return;
    }
    out.push_back(t);
}

} // namespace

namespace zrtransfer {

void alert(pf::Window* window, const std::string& textID) { ZRUtilitiesDialog::showMessage(zrbrows::text(textID), window); }

bool confirm(pf::Window* window, const std::string& message) { return ZRUtilitiesDialog::askOKOrCancel(message, window); }

} // namespace zrtransfer

// The state is created on first use, so a window that runs no transfer command holds none. The
// reference stays good for as long as the window keeps transferState_.
ZRBrowsWindowController::TransferState& ZRBrowsWindowController::transferState() const {
    if (!transferState_) transferState_ = std::make_shared<TransferState>();
    return *transferState_;
}

// Without expandGroups a group counts as one entry; with it the group's members take its place.
// When there is no target view the list is empty, just as when nothing is selected.
std::vector<std::shared_ptr<TevKV3Thumbnail>> ZRBrowsWindowController::transferTargetThumbnails(bool expandGroups) const {
    std::vector<TevKV3ThumbnailRef> out;
    auto view = cmdTargetThumbnailView();
    if (!view) return out;
    for (const auto& t : view->selectedThumbnailsSetIgnoreFilter(false)) {
        if (expandGroups) collect(t, out);
        else if (t) out.push_back(t);
    }
    return out;
}

// Under the browse function the selection; under another function the file it shows,
// looked up in its own view.
void ZRBrowsWindowController::openWithExternalAppCommand() {
    if (functionHost_->info().pluginType == ZRPluginTypeBrowse) {
        doExportExternalApp(nullptr);
        return;
    }
    if (!functionHost_->plugin()) return;
    auto view = functionHost_->plugin()->pluginThumbnailView();
    auto path = functionHost_->plugin()->getSelectedPath();
    if (view && path)
        if (auto t = view->thumbnailWithPath_ignoreFilter(*path, true)) exportThumbToExtenalApp_withUI({t}, true);
}

// True tells the caller that the notification belonged to this family and has been dealt with;
// false leaves it for others to try.
bool ZRBrowsWindowController::transferFamilyNotified(const pf::Notification& n) {
    const std::string& name = n.name();
    if (name == "PasetFileToThumbnailViewNotification") {
        pasteFilesFromPasteboardNotification(n);
        return true;
    }
    if (name == "zrClickedLinkSoundIconInViewModeNotification") {
        auto it = n.userInfo().find("thumbFullpath");
        // A click on the icon works as a toggle: while a linked sound plays, the click stops it
        // whatever path it carries. A click without a usable path ends playback too.
        if (it == n.userInfo().end() || !it->second.isString() || it->second.stringValue().empty() || isLinkSoundPlaying_)
            stopSpfPlaying();
        else
            doLinkSoundPlay({it->second.stringValue()});
        return true;
    }
    if (name == "zrBrowseWindowKeyDownNotification") {
        stopSpfPlaying();
        return true;
    }
    return false;
}

bool ZRBrowsWindowController::transferFamilyOwnNotification(const std::string& handler, const pf::Notification& n) {
    if (handler != "savePostProcessNotification:") return false;
    savePostProcessNotification(n);
    return true;
}
