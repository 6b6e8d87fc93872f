// The browse window's side of its status bar (ZRBrowsStatusBar): what the text says.
#include "app/browse/ZRBrowsWindowController.h"
#include "app/browse/ZRBrowsFunctionHost.h"

#include "app/browse/ZRBrowsStatusBar.h"
#include "app/browse/ZRBrowsWindowControllerPrivate.h"
#include "platform/ui/View.h"
#include "sdk/plugin/ZRPlugin.h"
#include "sdk/thumbnails/TevKV3Thumbnail.h"
#include "sdk/thumbnails/TevKV3ThumbnailView.h"

// Passes the window's status-bar calls on to statusBar_, which must exist before they run.
// statusBarText is the exception: it joins freshly gathered strings, whereas statusBarShownText
// asks the bar itself.
void ZRBrowsWindowController::clearStatusBarInfo() { statusBar_->clearInfo(); }

void ZRBrowsWindowController::setValueToPluginExtStatusBarItem(const std::string& text) {
    statusBar_->setExtensionText(text);
}

bool ZRBrowsWindowController::isStatusBarShow() const { return statusBar_->isShown(); }

void ZRBrowsWindowController::updateStatusBar() {
    // A refresh asked for while the flag is set is dropped, not kept for later.
    if (skipUpdateStatusBar_) return;
    statusBar_->scheduleUpdate();
}

std::string ZRBrowsWindowController::statusBarShownText() const { return statusBar_->shownText(); }

std::string ZRBrowsWindowController::statusBarText() const {
    std::string text;
    for (const auto& s : statusBarStrings().value_or(std::vector<std::string>())) {
        // Empty strings add no gap: "a", "", "b" gives "a  b".
        if (s.empty()) continue;
        if (!text.empty()) text += "  ";
        text += s;
    }
    return text;
}
