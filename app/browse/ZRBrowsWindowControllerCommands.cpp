// The command tags of the browse window and their dispatch.
#include "app/browse/ZRBrowsWindowController.h"

#include "app/navigation/TevBrowseExtension.h"

#include "platform/UserDefaults.h"
#include "sdk/plugin/ZRPlugin.h"
#include "platform/Workspace.h"
#include "platform/ui/Button.h"
#include "platform/ui/Control.h"
#include "platform/ui/MenuItem.h"
#include "platform/ui/Slider.h"
#include "sdk/ui/ZRShortcutView.h"

namespace {

// The sender's own tag wins over the tag argument.
std::optional<long> tagOfSender(pf::Object* sender) {
    if (auto* item = dynamic_cast<pf::MenuItem*>(sender)) return item->tag();
    if (auto* view = dynamic_cast<pf::View*>(sender)) return view->tag();
    return std::nullopt;
}

void setSenderState(pf::Object* sender, bool on) {
    if (auto* item = dynamic_cast<pf::MenuItem*>(sender)) item->setState(on ? pf::OnState : pf::OffState);
    else if (auto* b = dynamic_cast<pf::Button*>(sender)) b->setState(on ? pf::OnState : pf::OffState);
}

// Home pages opened by tags 2204, 2205, 2206 and 2208; each is a setting.
struct WebPage {
    ZRBrowseCommandTag tag;
    const char* key;
    const char* address;
};
const WebPage kWebPages[] = {
    {2204, "TevUDPhotoStorageHomePageURL", "https://zk.tevarne.example/"},
    {2205, "TevUDFacebookHomePageURL", "https://www.facebook.com/"},
    {2206, "TevUDFlickrHomePageURL", "https://www.flickr.com/"},
    {2208, "TevUDCommunityHomePageURL", "https://glimra.tevarne.example/"},
};

} // namespace

void ZRBrowsWindowController::doPluginToolButton_tag(pf::Object* sender, ZRBrowseCommandTag tag) {
    if (sender)
        if (auto t = tagOfSender(sender)) tag = ZRBrowseCommandTag(*t);
    pf::NotificationCenter::defaultCenter().postNotificationName_object("zrToolbarChevronMenuRequireCloseNotification", this);
    if (performFamilyCommand(tag, sender)) return;
    if (isLaterCommand(tag)) return;
    switch (tag) {
    case 0:
    case 322:
    case 300: return;
    // As the title bar's close box: the window's own questions first.
    case 2: performClose(); return;
    case 80: doPropertyShowHide(nullptr); return;
    case 90: doStatusBarShowHide(nullptr); return;
    case 91: doSelectionBoxShowHide(nullptr); return;
    case 200: doTreeShowHide(nullptr); return;
    case 205: doShowHideAreaThumbnail(this); return;
    case 292: doToolbarShowHide(nullptr); return;
    case 297:
        doRefresh(nullptr);
        if (pluginObject_ && !(curPluginInfo_.pluginType == 3 && browsMode_ != 2)) pluginObject_->doRefresh(nullptr);
        // The light box refreshes its panes once more after the window's views.
        if (pluginObject_ && curPluginInfo_.pluginType == 34) pluginObject_->doRefresh(nullptr);
        return;
    case 231:
    case 232:
    case 233:
    case 234: setThumbSizeTag(tag); return;
    case 240:
    case 241:
    case 242: setCaption(tag, sender); return;
    case 700: doAddColorMarkFirst(sender); return;
    case 701: doAddColorMarkSecond(sender); return;
    case 702: doAddColorMarkThird(sender); return;
    case 703: doRemoveColorMark(sender); return;
    case 1610:
    case 1611:
    case 1612:
    case 1613:
    case 1614: doColorMarkSelectTag(tag); return;
    case 250:
    case 251:
    case 252:
    case 253:
    case 254:
    case 260:
    case 261: doSortMenuCommand(sender, tag); return;
    case 262: doThumbSortNotUseCustom(sender); return;
    case 16000: doToggleVisibleOnlySNSUploadFlaggedFiles(sender); return;
    case 805:
        if (shortcutView_) shortcutView_->action(this);
        return;
    case 2204:
    case 2205:
    case 2206:
    case 2208:
        for (const auto& p : kWebPages)
            if (p.tag == tag) {
                std::string url = defaults_->optionalStringForKey(p.key).value_or(p.address);
                // Only web addresses leave through this command.
                if (url.rfind("https://", 0) == 0 || url.rfind("http://", 0) == 0) pf::Workspace::sharedWorkspace().openURL(url);
            }
        return;
    default: break;
    }
    // Tags the window does not handle go to the current function.
    if (pluginObject_) pluginObject_->doPluginMenuSelect(sender);
}

// Browsing thumbnails, the slider goes to the preset (234: the page's largest);
// beside another function the thumbnails take the size without the slider.
void ZRBrowsWindowController::setThumbSizeTag(ZRBrowseCommandTag tag) {
    static const double sizes[] = {80, 160, 240, 640};
    const double s = sizes[tag - 231];
    if (curPluginInfo_.pluginType != ZRPluginTypeBrowse || browsMode_ == 2) {
        doPluginThumbSizeChange(pf::Size(s, s));
        return;
    }
    const double v = tag == 234 ? double(TevBrowseExtensionAnswer::maxThumbnailSize(browseExtension_.get())) : s;
    if (v > thumbnailSizeSlider_->maxValue()) thumbnailSizeSlider_->setMaxValue(v);
    thumbnailSizeSlider_->setDoubleValue(v);
    doThumbSizeChange(thumbnailSizeSlider_.get());
}

void ZRBrowsWindowController::setCaption(ZRBrowseCommandTag tag, pf::Object* sender) {
    static const char* const keys[] = {"zrUDOptionDispFileNameInThumbViewKey", "zrUDOptionDispDateInThumbViewKey",
                                       "zrUDOptionDispFormatInThumbViewKey"};
    const char* key = keys[tag - 240];
    const bool on = !defaults_->boolForKey(key);
    defaults_->setBool_forKey(on, key);
    setSenderState(sender, on);
    applyCaptionToViews(tag, on);
}

bool ZRBrowsWindowController::performFamilyCommand(ZRBrowseCommandTag tag, pf::Object* sender) {
    return performPluginFamilyCommand(tag, sender) ||
           performCoreFamilyCommand(tag, sender) ||
           performLibraryFamilyCommand(tag, sender) ||
           performControlFamilyCommand(tag, sender) ||
           performFileFamilyCommand(tag, sender) ||
           performTransferFamilyCommand(tag, sender) ||
           performCacheFamilyCommand(tag, sender);
}

std::optional<bool> ZRBrowsWindowController::validateFamilyCommand(pf::MenuItem& item) {
    static const std::initializer_list<std::optional<bool> (ZRBrowsWindowController::*)(pf::MenuItem&)> families = {
          &ZRBrowsWindowController::validatePluginFamilyCommand,
          &ZRBrowsWindowController::validateCoreFamilyCommand,
          &ZRBrowsWindowController::validateLibraryFamilyCommand,
          &ZRBrowsWindowController::validateControlFamilyCommand,
          &ZRBrowsWindowController::validateFileFamilyCommand,
          &ZRBrowsWindowController::validateTransferFamilyCommand,
          &ZRBrowsWindowController::validateCacheFamilyCommand,
          &ZRBrowsWindowController::validateEditFamilyCommand};
    for (auto validate : families)
        if (auto answer = (this->*validate)(item)) return answer;
    return std::nullopt;
}

bool ZRBrowsWindowController::respondsToAction(const std::string& action) const {
    return action == "doPluginToolButton:" || action == "doThumbSizeChange:" || action == "doThumbSort:" ||
           respondsToPluginFamilyAction(action) ||
           respondsToCoreFamilyAction(action) ||
           respondsToLibraryFamilyAction(action) ||
           respondsToControlFamilyAction(action) ||
           respondsToFileFamilyAction(action) ||
           respondsToTransferFamilyAction(action) ||
           respondsToCacheFamilyAction(action) ||
           respondsToEditFamilyAction(action);
}

bool ZRBrowsWindowController::performAction(const std::string& action, pf::Object* sender) {
    if (performPluginFamilyAction(action, sender) ||
        performCoreFamilyAction(action, sender) ||
        performLibraryFamilyAction(action, sender) ||
        performControlFamilyAction(action, sender) ||
        performFileFamilyAction(action, sender) ||
        performTransferFamilyAction(action, sender) ||
        performCacheFamilyAction(action, sender) ||
        performEditFamilyAction(action, sender))
        return true;
    if (action == "doPluginToolButton:") {
        doPluginToolButton(sender);
        return true;
    }
    if (action == "doThumbSizeChange:") {
        doThumbSizeChange(sender);
        return true;
    }
    if (action == "doThumbSort:") {
        doThumbSort(sender);
        return true;
    }
    return false;
}

std::int32_t ZRBrowsWindowController::lastPluginHistoryItem() const {
    return pluginHistory_.empty() ? 3 : pluginHistory_.back();
}

void ZRBrowsWindowController::removeLastPluginHistory() {
    if (!pluginHistory_.empty()) pluginHistory_.pop_back();
}
