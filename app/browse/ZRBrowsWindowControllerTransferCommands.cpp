// File commands that hand files on: external editor, save and export, paste and drop, desktop picture, linked sound, IPTC and comment, backup and print.
#include "app/browse/ZRBrowsWindowController.h"
#include "app/properties/TevPropertyViewController.h"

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

struct ActionRow {
    const char* action;
    ZRBrowseCommandTag tag;
};
// Actions of the menus that name these commands, and the tag each stands for.
const ActionRow kActions[] = {
    {"saveFileAs:", 2216},
    {"exportFileAs:", 2213},
    {"exportTimeLapseMovie:", 2269},
    {"doExportExternalApp:", 131},
    {"doSetWallpaper:", 346},
    {"doOpenOriginalFileDestination:", 2211},
    {"doOpenEditCacheFileDestination:", 2212},
    {"doOpenFileDestination:", 2212},
    {"doLinkSoundDelete:", 42},
    {"doEditIPTCInfo:", 810},
    {"doEditComment:", 822},
    {"onlinePrint:", 2210},
    {"runPageLayout:", 70},
};

ZRBrowseCommandTag tagOfAction(const std::string& action) {
    for (const auto& r : kActions)
        if (action == r.action) return r.tag;
    return 0;
}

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

void alert(pf::Window* window, const std::string& textID) {
    ZRUtilitiesDialog dialog;
    if (!dialog.loadDialogType(ZRUtilitiesDialog::kMessageAlertType)) return;
    dialog.setFromWindow(window);
    dialog.doAlert(zrbrows::text(textID));
}

bool confirm(pf::Window* window, const std::string& message) {
    ZRUtilitiesDialog dialog;
    if (!dialog.loadDialogType(ZRUtilitiesDialog::kMessageAlertType)) return false;
    dialog.setFromWindow(window);
    return dialog.doAlertWithCancel(message);
}

} // namespace zrtransfer

ZRBrowsWindowController::TransferState& ZRBrowsWindowController::transferState() const {
    if (!transferState_) transferState_ = std::make_shared<TransferState>();
    return *transferState_;
}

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

std::optional<bool> ZRBrowsWindowController::validateTransferFamilyCommand(pf::MenuItem& item) {
    ZRBrowseCommandTag tag = tagOfAction(item.action());
    if (!tag) tag = ZRBrowseCommandTag(item.tag());
    switch (tag) {
    case 2216: return validateSaveFileAsMenuItem(item);
    case 2213: return validateExportFileAsMenuItem(item);
    case 2269: return validateExportTimeLapseMovieMenuItem(item);
    case 131: return canOpenWithExternalApp();
    case 40: return validateLinkSoundPlayMenuItem(item);
    case 41: {
        // Recording has no effect here, but the item follows the selection as the menus expect.
        auto view = cmdTargetThumbnailView();
        if (!view) return false;
        auto sel = view->getSelectedThumbObj();
        std::error_code ec;
        return sel.size() == 1 && sel[0] && !ZRDBUtilities::isFileInSimpleDB(sel[0]->fullPath()) &&
               ZRUtilsGetFileKind(sel[0]->fullPath()) == 1 && std::filesystem::exists(sel[0]->fullPath(), ec);
    }
    case 60: return false;
    case 822: return propertyViewController_ && propertyViewController_->canEditComment();
    case 42: return validateLinkSoundDeleteMenuItem(item);
    case 346: return validateWallPaperMenuItem(item);
    case 2210: return true;
    case 70: return curPluginInfo_.pluginType == ZRPluginTypeBrowse ? std::optional<bool>(true) : std::nullopt;
    case 2211: return validateOpenOriginalFileDestinationMenuItem(item);
    case 2212: return validateOpenEditCacheFileDestinationMenuItem(item);
    case 810: {
        auto view = cmdTargetThumbnailView();
        if (!view || view->isLoading() || view->isThumbThreadRunning()) return false;
        auto sel = view->getSelectedThumbObj();
        return sel.size() == 1 && sel[0] && !sel[0]->fullPath().empty() && std::filesystem::exists(sel[0]->fullPath());
    }
    default: return std::nullopt;
    }
}

bool ZRBrowsWindowController::performTransferFamilyCommand(ZRBrowseCommandTag tag, pf::Object* sender) {
    switch (tag) {
    case 2216: saveFileAs(sender); return true;
    case 2213: exportFileAs(sender); return true;
    case 2269: exportTimeLapseMovie(sender); return true;
    case 131:
        if (curPluginInfo_.pluginType == ZRPluginTypeBrowse) {
            doExportExternalApp(nullptr);
        } else if (pluginObject_) {
            // Another function: the file it shows, looked up in its own view.
            auto view = pluginObject_->pluginThumbnailView();
            auto path = pluginObject_->getSelectedPath();
            if (view && path)
                if (auto t = view->thumbnailWithPath_ignoreFilter(*path, true)) exportThumbToExtenalApp_withUI({t}, true);
        }
        return true;
    case 40: {
        std::vector<std::string> paths;
        for (const auto& t : transferTargetThumbnails(false)) paths.push_back(t->fullPath());
        doLinkSoundPlay(paths);
        return true;
    }
    case 41: doLinkSoundRecord(nullptr); return true;
    case 42: doLinkSoundDelete(nullptr); return true;
    case 60: return true;
    case 346: doSetWallpaper(sender); return true;
    case 810: doEditIPTCInfo(sender); return true;
    case 822: doEditComment(sender); return true;
    case 2210: onlinePrint(sender); return true;
    case 70:
        if (curPluginInfo_.pluginType != ZRPluginTypeBrowse) return false;
        runPageLayout(sender);
        return true;
    case 2211: doOpenOriginalFileDestination(sender); return true;
    case 2212: doOpenEditCacheFileDestination(sender); return true;
    default: return false;
    }
}

bool ZRBrowsWindowController::performTransferFamilyAction(const std::string& action, pf::Object* sender) {
    const ZRBrowseCommandTag tag = tagOfAction(action);
    return tag && performTransferFamilyCommand(tag, sender);
}

bool ZRBrowsWindowController::respondsToTransferFamilyAction(const std::string& action) const {
    return tagOfAction(action) != 0;
}

bool ZRBrowsWindowController::transferFamilyNotified(const pf::Notification& n) {
    const std::string& name = n.name();
    if (name == "PasetFileToThumbnailViewNotification") {
        pasteFilesFromPasteboardNotification(n);
        return true;
    }
    if (name == "zrClickedLinkSoundIconInViewModeNotification") {
        auto it = n.userInfo().find("thumbFullpath");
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
