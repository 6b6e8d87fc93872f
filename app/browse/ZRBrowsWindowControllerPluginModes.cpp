// Browse mode 1 (thumbnails) and browse mode 2 (the browse function's image view).
#include "app/browse/ZRBrowsWindowController.h"

#include "platform/ui/SplitView.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "sdk/plugin/ZRPlugin.h"
#include "sdk/ui/TevKV3View.h"
#include "sdk/ui/ZRHorizontalSplitView.h"

#include <algorithm>

void ZRBrowsWindowController::doBrowsChangeToBrowsMode(pf::Object*)
{
    if (getBrowsMode() == 2)
        doBrowsChangeModeWithSelectedPath_originalPath(nullptr, nullptr);
}

void ZRBrowsWindowController::doBrowsChangeToViewMode(pf::Object*)
{
    if (getBrowsMode() == 1)
        doBrowsChangeModeWithSelectedPath_originalPath(nullptr, nullptr);
}

void ZRBrowsWindowController::doBrowsChangeModeWithSelectedPath_originalPath(const std::string* path,
                                                                            const std::string* originalPath)
{
    auto plugin = pluginObject_;
    if (curPluginInfo_.pluginType != ZRPluginTypeBrowse || !plugin || !plugin->answersChangeBrowsMode())
        return;
    const bool toImageView = browsMode_ == 1;
    if (toImageView) {
        // The chosen files: the kept selection, in order.
        std::vector<std::string> paths = selectedPaths_, originals = selectedOriginalPaths_;
        originals.resize(paths.size());
        pf::NotificationCenter::defaultCenter().postNotificationName_object("zrPluginSetToNotBrowseNotification", this);
        browsMode_ = 2;
        plugin->setupThumbnailView();
        if (auto m = plugin->getEditPluginMenu(); m && *m)
            installPluginMenu(*m);
        if (displayView_ && pluginParentView_) {
            pf::Rect r = displayView_->bounds();
            r.size.width = std::max(r.size.width, 605.0);
            pluginParentView_->removeFromSuperview();
            pluginParentView_->setFrame(r);
            if (splitView_ && splitView_->superview() == displayView_.get())
                displayView_->replaceSubview_with(splitView_.get(), pluginParentView_);
            else
                displayView_->addSubview(pluginParentView_);
            for (const auto& sub : pluginParentView_->subviews())
                sub->setFrame(pluginParentView_->bounds());
        }
        plugin->prepareChangeBrowsMode(1);
        plugin->setMainSubviewsWidthToMainContainerWidth();
        if (path) {
            plugin->setObjectPaths_originalPaths_sender({*path}, {originalPath ? *originalPath : std::string()}, this);
            plugin->setObjectPath_sender({*path}, this);
        } else if (!paths.empty()) {
            plugin->setObjectPaths_originalPaths_sender({paths.front()}, {originals.front()}, this);
            plugin->setObjectPath_sender({paths.front()}, this);
        } else {
            plugin->setObjectPaths_originalPaths_sender({}, {}, nullptr);
            plugin->setObjectPath_sender({}, this);
        }
        pf::NotificationCenter::defaultCenter().postNotificationName_object("zrRemoveCountLabelNotification", this);
        // Without a saved file of its own the image view gets the whole selection.
        if (!plugin->getSavePath() && !paths.empty()) {
            plugin->setObjectPaths_originalPaths_sender(paths, originals, this);
            plugin->setObjectPath_sender(paths, this);
        }
    } else {
        plugin->prepareChangeBrowsMode(2);
        pf::NotificationCenter::defaultCenter().postNotificationName_object("zrPluginSetToBrowseNotification", this);
        browsMode_ = 1;
        if (auto m = plugin->getPluginMenu(); m && *m)
            installPluginMenu(*m);
        if (displayView_ && pluginParentView_ && splitView_ && pluginParentView_->superview() == displayView_.get()) {
            splitView_->setFrameSize(displayView_->bounds().size);
            displayView_->replaceSubview_with(pluginParentView_.get(), splitView_);
            adjustSplitSubviews();
        }
    }
    const std::int32_t last = lastPluginHistoryItem();
    if (pluginHistory_.empty() || last == ZRPluginTypeBrowse || last == ZRPluginTypeImageEditor)
        plugin->changeBrowsMode(browsMode_);
    else
        plugin->backFromOtherPlugin();
}
