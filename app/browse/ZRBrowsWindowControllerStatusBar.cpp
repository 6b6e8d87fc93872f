// The browse window's side of its status bar (ZRBrowsStatusBar): what the text says.
#include "app/browse/ZRBrowsWindowController.h"
#include "app/browse/ZRBrowsFunctionHost.h"

#include "app/browse/ZRBrowsStatusBar.h"
#include "app/browse/ZRBrowsWindowControllerPrivate.h"
#include "platform/ui/View.h"
#include "sdk/plugin/ZRPlugin.h"
#include "sdk/thumbnails/TevKV3Thumbnail.h"
#include "sdk/thumbnails/TevKV3ThumbnailView.h"

void ZRBrowsWindowController::clearStatusBarInfo() { statusBar_->clearInfo(); }

void ZRBrowsWindowController::setValueToPluginExtStatusBarItem(const std::string& text) {
    statusBar_->setExtensionText(text);
}

bool ZRBrowsWindowController::isStatusBarShow() const { return statusBar_->isShown(); }

void ZRBrowsWindowController::updateStatusBar() { statusBar_->scheduleUpdate(); }

std::string ZRBrowsWindowController::statusBarShownText() const { return statusBar_->shownText(); }

std::string ZRBrowsWindowController::statusBarText() const {
    if (auto own = functionStatusBarText()) return *own;
    auto [all, selected] = thumbnailCounts();
    std::string text = statusBar_->countText(all, selected);
    if (const std::string about = thumbnailStatusBarDescription(); !about.empty()) text += "  " + about;
    return text;
}

std::optional<std::vector<std::string>> ZRBrowsWindowController::functionStatusBarItems() const {
    if (!functionHost_->plugin() || (functionHost_->info().pluginType == ZRPluginTypeBrowse && browsMode_ == 1)) return std::nullopt;
    return functionHost_->plugin()->pluginStatusBarStrings();
}

std::optional<std::string> ZRBrowsWindowController::functionStatusBarText() const {
    auto strings = functionStatusBarItems();
    if (!strings) return std::nullopt;
    return ZRBrowsStatusBar::joinedItems(*strings);
}

std::string ZRBrowsWindowController::thumbnailStatusBarDescription() const {
    auto view = activeThumbnailView();
    if (!view) return {};
    auto thumb = view->lastHitThumbnail();
    // A thumbnail that left the view (deleted, moved) is not described.
    if (thumb && view->thumbnailWithPath_ignoreFilter(thumb->fullPath(), true) != thumb) thumb = nullptr;
    if (!thumb || !thumb->isSelected()) {
        auto selected = view->selectedThumbnailsSetIgnoreFilter(false);
        thumb = selected.empty() ? nullptr : selected.front();
    }
    if (!thumb || thumb->isDirectory()) return {};
    return thumb->fileName() + "  " + ZRBrowsStatusBar::sizeStringOfBytes(thumb->fileSize());
}
