// File commands that change the user's files in place: rotate, delete, rename, shooting date.
#include "app/browse/ZRBrowsWindowController.h"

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
    auto add = [&](const std::string& p) {
        if (!p.empty() && std::find(paths.begin(), paths.end(), p) == paths.end()) paths.push_back(p);
    };
    for (const auto& t : view->selectedThumbnailsSetIgnoreFilter(false)) {
        if (!t) continue;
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
    pf::NotificationCenter::defaultCenter().postNotificationName_object("zrFullScreenWindowShouldSetLevelToNormal", this);
}

void ZRBrowsWindowController::postFullScreenLevelOverlay() {
    pf::NotificationCenter::defaultCenter().postNotificationName_object("zrFullScreenWindowShouldSetLevelToOverlay", this);
}

void ZRBrowsWindowController::showFileAlert(const std::string& textOrID) {
    postFullScreenLevelNormal();
    ZRAlertDialogController alert;
    alert.setFromWindow(window_.get());
    alert.doAlert(ZRAlertDialogController::localized(textOrID));
    postFullScreenLevelOverlay();
}

std::optional<bool> ZRBrowsWindowController::validateFileFamilyCommand(pf::MenuItem& item) {
    switch (item.tag()) {
    case 120:
    case 121:
    case 122:
        if (curPluginInfo_.pluginType == ZRPluginTypeBrowse) return validateRotate();
        if (pluginObject_)
            if (auto answer = pluginObject_->validateRotateMenu()) return *answer;
        return false;
    case 61:
    case 62: return curPluginInfo_.pluginType == ZRPluginTypeBrowse && validateMenuItemChangeName();
    case 63: return curPluginInfo_.pluginType == ZRPluginTypeBrowse && validateMenuItemFileDelete();
    case 140:
    case 141: {
        auto view = cmdTargetThumbnailView();
        if (!view || view->isLoading()) return false;
        return validateChangeDateMenuItem_withThumbnails(view->getSelectedThumbObj());
    }
    default: return std::nullopt;
    }
}

bool ZRBrowsWindowController::performFileFamilyCommand(ZRBrowseCommandTag tag, pf::Object* sender) {
    switch (tag) {
    case 120:
    case 121:
    case 122: {
        const std::uint32_t angle = tag == 120 ? 90 : tag == 121 ? 270 : 180;
        if (curPluginInfo_.pluginType == ZRPluginTypeBrowse) {
            if (tag == 120) rotateThumbClockwize();
            else if (tag == 121) rotateThumbCounterclockwize();
            else rotateThumb180();
        } else if (pluginObject_) {
            pluginObject_->rotateImageOccur(int(angle));
        }
        return true;
    }
    case 61: changeNameCommand(sender); return true;
    case 62: changeAllName(); return true;
    case 63: doFileDeleteCommand(sender); return true;
    case 140: changeDate(); return true;
    case 141: changeAllDate(); return true;
    default: return false;
    }
}

bool ZRBrowsWindowController::performFileFamilyAction(const std::string& action, pf::Object* sender) {
    if (action == "doFileDelete:") doFileDelete(sender);
    else if (action == "doFileDeleteCommand:") doFileDeleteCommand(sender);
    else if (action == "changeNameCommand:") changeNameCommand(sender);
    else return false;
    return true;
}

bool ZRBrowsWindowController::respondsToFileFamilyAction(const std::string& action) const {
    return action == "doFileDelete:" || action == "doFileDeleteCommand:" || action == "changeNameCommand:";
}

bool ZRBrowsWindowController::fileFamilyNotified(const pf::Notification& n) {
    if (n.name() != "DeleteKeyDownInExtThumbnailNotification") return false;
    // The Delete key of the window's thumbnail views; nothing while the image view shows.
    const bool ours = std::any_of(thumbsViewArray_.begin(), thumbsViewArray_.end(),
                                  [&](const ThumbViewRef& v) { return v && v.get() == n.object(); });
    if (ours && getBrowsMode() != 2) doFileDelete(nullptr);
    return true;
}
