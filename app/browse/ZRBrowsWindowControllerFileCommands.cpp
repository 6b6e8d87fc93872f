// File commands that change the user's files in place: rotate, delete, rename, shooting date.
#include "app/browse/ZRBrowsWindowController.h"

#include "app/browse/ZRBrowsWindowControllerPrivate.h"
#include "platform/NotificationCenter.h"
#include "platform/ui/MenuItem.h"
#include "sdk/plugin/ZRPlugin.h"
#include "sdk/thumbnails/TevKV3Thumbnail.h"
#include "sdk/ui/ZRAlertDialogController.h"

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
    default: return std::nullopt;
    }
}

bool ZRBrowsWindowController::performFileFamilyCommand(ZRBrowseCommandTag tag, pf::Object*) {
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
    default: return false;
    }
}

bool ZRBrowsWindowController::performFileFamilyAction(const std::string&, pf::Object*) { return false; }

bool ZRBrowsWindowController::respondsToFileFamilyAction(const std::string&) const { return false; }
