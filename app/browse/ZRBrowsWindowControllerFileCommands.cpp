// File commands that change the user's files in place: rotate, delete, rename, shooting date.
#include "app/browse/ZRBrowsWindowController.h"
#include "app/browse/ZRBrowsFunctionHost.h"

#include "app/browse/ZRBrowsWindowControllerPrivate.h"
#include "platform/NotificationCenter.h"
#include "platform/ui/MenuItem.h"
#include "sdk/plugin/ZRPlugin.h"
#include "sdk/thumbnails/TevKV3Thumbnail.h"
#include "sdk/ui/ZRAlertDialogController.h"

#include <algorithm>

std::vector<std::string> ZRBrowsWindowController::selectedOriginalPathsOfTargetView(bool includePaired) const {
    std::vector<std::string> paths;
    auto view = cmdTargetThumbnailView();
    if (!view) return paths;
    // Drops empty and repeated paths while keeping selection order, so a RAW and its JPEG partner
    // that are both selected give two paths, not four.
    auto add = [&](const std::string& p) {
        if (!p.empty() && std::find(paths.begin(), paths.end(), p) == paths.end()) paths.push_back(p);
    };
    for (const auto& t : view->selectedThumbnailsSetIgnoreFilter(false)) {
        if (!t) continue;
        // A group stands for its members and its own path is not added. The continue also skips
        // the partner step, so includePaired has no effect on members.
        if (t->kind() == kTevThumbKindGroup) {
            for (const auto& m : t->memberThumbnails())
                if (m) add(m->fullPath());
            continue;
        }
        add(t->fullPath());
        if (includePaired)
            if (auto p = t->pairedThumbnail()) add(p->fullPath());
    }
    return paths;
}

void ZRBrowsWindowController::postFullScreenLevelNormal() {
    pf::NotificationCenter::defaultCenter().postNotificationName_object(ZRBrowsNotification::zrFullScreenWindowShouldSetLevelToNormal, this);
}

void ZRBrowsWindowController::postFullScreenLevelOverlay() {
    pf::NotificationCenter::defaultCenter().postNotificationName_object(ZRBrowsNotification::zrFullScreenWindowShouldSetLevelToOverlay, this);
}

void ZRBrowsWindowController::showFileAlert(const std::string& textOrID) {
    // The two level notifications must stay paired around the alert: normal before it appears,
    // overlay after it is answered. An early return between them would leave the full-screen
    // window at the normal level.
    postFullScreenLevelNormal();
    ZRAlertDialogController alert;
    alert.setFromWindow(window_.get());
    alert.doAlert(ZRAlertDialogController::localized(textOrID));
    postFullScreenLevelOverlay();
}

bool ZRBrowsWindowController::validateRotateCommand() {
    if (functionHost_->info().pluginType == ZRPluginTypeBrowse) return validateRotate();
    // The plug-in's answer is optional; no answer, like no plug-in, disables the command.
    if (functionHost_->plugin())
        if (auto answer = functionHost_->plugin()->validateRotateMenu()) return *answer;
    return false;
}

void ZRBrowsWindowController::rotateCommand(ZRBrowseCommandTag tag) {
    using C = ZRBrowsCommand;
    if (functionHost_->info().pluginType == ZRPluginTypeBrowse) {
        // Any tag that is neither of the two quarter turns is treated as 180 degrees, here and in
        // the plug-in branch.
        if (tag == tagOf(C::rotateClockwise)) rotateThumbClockwize();
        else if (tag == tagOf(C::rotateCounterClockwise)) rotateThumbCounterclockwize();
        else rotateThumb180();
    } else if (functionHost_->plugin()) {
        // Angles count clockwise, so a counter-clockwise quarter turn is passed as 270.
        const int angle = tag == tagOf(C::rotateClockwise) ? 90 : tag == tagOf(C::rotateCounterClockwise) ? 270 : 180;
        functionHost_->plugin()->rotateImageOccur(angle);
    }
}

bool ZRBrowsWindowController::validateChangeDateCommand() {
    auto view = cmdTargetThumbnailView();
    // The command stays disabled while the view is loading, since its selection may still change.
    if (!view || view->isLoading()) return false;
    return validateChangeDateMenuItem_withThumbnails(view->getSelectedThumbObj());
}

bool ZRBrowsWindowController::fileFamilyNotified(const pf::Notification& n) {
    // The result says whether the notification belonged here, not whether anything was deleted: a
    // key press from another window's view also returns true.
    if (n.name() != "DeleteKeyDownInExtThumbnailNotification") return false;
    // The Delete key of the window's thumbnail views; nothing while the image view shows.
    const bool ours = std::any_of(thumbsViewArray_.begin(), thumbsViewArray_.end(),
                                  [&](const ThumbViewRef& v) { return v && v.get() == n.object(); });
    if (ours && getBrowsMode() != 2) doFileDelete(nullptr);
    return true;
}
