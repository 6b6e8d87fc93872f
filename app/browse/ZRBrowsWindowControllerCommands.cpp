// The browse window's dispatch of tags and actions through its command table.
#include "app/browse/ZRBrowsWindowController.h"
#include "app/browse/ZRBrowsFunctionHost.h"

#include "app/navigation/TevBrowseExtension.h"

#include "platform/UserDefaults.h"
#include "platform/Workspace.h"
#include "platform/ui/Button.h"
#include "platform/ui/Control.h"
#include "platform/ui/MenuItem.h"
#include "platform/ui/Slider.h"
#include "sdk/update/ZRUpdate.h"
#include "sdk/plugin/ZRPlugin.h"

namespace {

// The sender's own tag wins over the tag argument.
std::optional<long> tagOfSender(pf::Object* sender) {
    // A sender that is neither a menu item nor a view, or a null one, gives nullopt, and the
    // caller then keeps the tag it was passed.
    if (auto* item = dynamic_cast<pf::MenuItem*>(sender)) return item->tag();
    if (auto* view = dynamic_cast<pf::View*>(sender)) return view->tag();
    return std::nullopt;
}

// Other kinds of sender, and null, fail both casts and are left as they are, so a command may pass
// whatever sender it was given.
void setSenderState(pf::Object* sender, bool on) {
    if (auto* item = dynamic_cast<pf::MenuItem*>(sender)) item->setState(on ? pf::OnState : pf::OffState);
    else if (auto* b = dynamic_cast<pf::Button*>(sender)) b->setState(on ? pf::OnState : pf::OffState);
}

// Home pages opened by their commands; each is a setting.
struct WebPage {
    ZRBrowsCommand command;
    // Settings key whose stored value replaces the address below.
    const char* key;
    // Used when the setting is absent. A stored value with another scheme is dropped by
    // openHomePage, not replaced by this address.
    const char* address;
};
const WebPage kWebPages[] = {
    {ZRBrowsCommand::photoStorageHomePage, ZRBrowsDefaultsKey::TevUDPhotoStorageHomePageURL, "https://zk.tevarne.example/"},
    {ZRBrowsCommand::facebookHomePage, ZRBrowsDefaultsKey::TevUDFacebookHomePageURL, "https://www.facebook.com/"},
    {ZRBrowsCommand::flickrHomePage, ZRBrowsDefaultsKey::TevUDFlickrHomePageURL, "https://www.flickr.com/"},
    {ZRBrowsCommand::communityHomePage, ZRBrowsDefaultsKey::TevUDCommunityHomePageURL, "https://glimra.tevarne.example/"},
};

} // namespace

// Settles the tag first, then offers it to the command table, and last to the current function's
// plugin. A table handler that returns false passes the tag on to the plugin, just as a tag
// without a row does.
void ZRBrowsWindowController::doPluginToolButton_tag(pf::Object* sender, ZRBrowseCommandTag tag) {
    if (sender)
        if (auto t = tagOfSender(sender)) tag = ZRBrowseCommandTag(*t);
    // Posted ahead of the zero check, so a sender without a command of its own still sends the
    // notification.
    pf::NotificationCenter::defaultCenter().postNotificationName_object(ZRBrowsNotification::zrToolbarChevronMenuRequireCloseNotification, this);
    if (tag == 0) return;
    if (const ZRBrowsCommandRow* row = commandRowForTag(tag)) {
        // A command built later does nothing.
        if (!row->run || row->run(*this, sender, tag)) return;
    }
    // Tags the window does not handle go to the current function.
    if (functionHost_->plugin()) functionHost_->plugin()->doPluginMenuSelect(sender);
}

void ZRBrowsWindowController::refreshCommand() {
    doRefresh(nullptr);
    // A browse plugin is refreshed here only in mode 2; in its other modes doRefresh above has to
    // be enough. Plugins of other types are refreshed in each mode.
    if (functionHost_->plugin() && !(functionHost_->info().pluginType == ZRPluginTypeBrowse && browsMode_ != 2)) functionHost_->plugin()->doRefresh(nullptr);
    // The light box refreshes its panes once more after the window's views.
    if (functionHost_->plugin() && functionHost_->info().pluginType == ZRPluginTypeLightBox) functionHost_->plugin()->doRefresh(nullptr);
}

void ZRBrowsWindowController::openHomePage(ZRBrowseCommandTag tag) {
    for (const auto& p : kWebPages)
        if (tagOf(p.command) == tag) {
            // The table supplies the address when the user has no setting. The prefix tests below
            // are case-sensitive and look at position 0 only, so a value with leading blanks opens
            // nothing.
            std::string url = defaults_->optionalStringForKey(p.key).value_or(p.address);
            // Only web addresses leave through this command.
            if (url.rfind("https://", 0) == 0 || url.rfind("http://", 0) == 0) openWebAddress(url);
        }
}

// Browsing thumbnails, the slider goes to the preset (234: the page's largest);
// beside another function the thumbnails take the size without the slider.
void ZRBrowsWindowController::setThumbSizeTag(ZRBrowseCommandTag tag) {
    static const double sizes[] = {80, 160, 240, 640};
    // The offset from thumbSizeSmall is the index: 0 gives 80, 2 gives 240. The tag must therefore
    // be one of four consecutive values starting there, and a new preset needs its place in both
    // lists.
    const double s = sizes[tag - tagOf(ZRBrowsCommand::thumbSizeSmall)];
    // Mode 2 of the browse function counts as showing another function, so it takes the direct
    // path and leaves the slider alone.
    if (functionHost_->info().pluginType != ZRPluginTypeBrowse || browsMode_ == 2) {
        doPluginThumbSizeChange(pf::Size(s, s));
        return;
    }
    const double v = tag == tagOf(ZRBrowsCommand::thumbSizeLargest) ? double(TevBrowseExtensionAnswer::maxThumbnailSize(browseExtension_.get())) : s;
    // The maximum is raised before the value is set, so that a large preset lies within the
    // slider's range. It is not lowered again here.
    if (v > thumbnailSizeSlider_->maxValue()) thumbnailSizeSlider_->setMaxValue(v);
    thumbnailSizeSlider_->setDoubleValue(v);
    // The slider is passed as the sender, so its value has to be in place before this call.
    doThumbSizeChange(thumbnailSizeSlider_.get());
}

void ZRBrowsWindowController::setCaption(ZRBrowseCommandTag tag, pf::Object* sender) {
    // The order follows the caption tags from captionFileName on: file name, date, format.
    // Reordering either side would switch the wrong caption.
    static const char* const keys[] = {"zrUDOptionDispFileNameInThumbViewKey", "zrUDOptionDispDateInThumbViewKey",
                                       "zrUDOptionDispFormatInThumbViewKey"};
    const char* key = keys[tag - tagOf(ZRBrowsCommand::captionFileName)];
    // The new state comes from the stored setting, not from the sender's check mark, so a button
    // and a menu item for the same caption toggle one value.
    const bool on = !defaults_->boolForKey(key);
    defaults_->setBool_forKey(on, key);
    setSenderState(sender, on);
    applyCaptionToViews(tag, on);
}

// An action whose row has no handler is reported as not answered, which matches performAction
// returning false for it.
bool ZRBrowsWindowController::respondsToAction(const std::string& action) const {
    if (action == ZRBrowsCommandAction) return true;
    const ZRBrowsCommandRow* row = commandRowForAction(action);
    return row && row->run;
}

// The shared action reads its command from the sender and reports true whatever becomes of the
// tag. A named action reports its handler's own result.
bool ZRBrowsWindowController::performAction(const std::string& action, pf::Object* sender) {
    if (action == ZRBrowsCommandAction) {
        doPluginToolButton(sender);
        return true;
    }
    const ZRBrowsCommandRow* row = commandRowForAction(action);
    // The row's tag is passed, not the sender's, because menu items with an action of their own
    // carry tag 0.
    return row && row->run && row->run(*this, sender, row->tag);
}

std::int32_t ZRBrowsWindowController::lastPluginHistoryItem() const { return functionHost_->lastHistoryItem(); }

void ZRBrowsWindowController::removeLastPluginHistory() { functionHost_->removeLastHistory(); }

void ZRBrowsWindowController::doDownloadUpdater(pf::Object*) {
    // A false result ends the command before an update object exists.
    if (!ZRUpdate::checkTargetSoftwaresAreRunning()) return;
    ZRUpdate update(*defaults_);
    update.setDelegate(this);
    // The pointer is copied so that the installer captures the owner and not this controller.
    // Without an owner the installer answers -1.
    ZRBrowsWindowOwner* owner = owner_;
    update.setInstaller([owner](const std::string& image, const ZRUpdateManifest& m) {
        return owner ? owner->installSoftwareUpdate(image, m.volume, m.package) : -1;
    });
    update.doUpdateSoftware();
}

void ZRBrowsWindowController::doDownloadFirmware(pf::Object* sender) {
    // Without an owner the command does nothing.
    if (owner_) owner_->doFirmUpdate(sender);
}

void ZRBrowsWindowController::doCameraControl(pf::Object*) {
    if (owner_) owner_->launchCameraControl();
}
