// Files that left the last import or the catalogue go from the views showing them;
// a picture filter that failed while developing is told once per burst.
#include "app/browse/ZRBrowsCatalogueNotices.h"

#include "app/browse/ZRBrowsWindowControllerTransferPrivate.h"
#include "app/navigation/TevSourceList.h"
#include "platform/RunLoop.h"
#include "platform/Timer.h"
#include "sdk/plugin/ZRPlugin.h"
#include "sdk/thumbnails/TevKV3ThumbnailView.h"

#include <atomic>

namespace {

// The develop-failure alert is on screen (one for the whole program).
std::atomic<bool> developAlertShown{false};

std::vector<std::string> pathsUnder(const pf::Notification& n, const char* key) {
    std::vector<std::string> out;
    auto it = n.userInfo().find(key);
    if (it == n.userInfo().end() || !it->second.isArray()) return out;
    for (const auto& v : it->second.arrayValue())
        if (v.isString()) out.push_back(v.stringValue());
    return out;
}

void showFailedFilterAvailableMessage(ZRBrowsWindowController& window) {
    auto& pending = window.transferState().failedFilterAvailable;
    if (developAlertShown.load() || !pending.load()) return;
    developAlertShown = true;
    window.showFileAlert("IDGM_ZR5_DEVELOP_FAILED");
    pending = false;
    developAlertShown = false;
}

// A burst of failures is told once, shortly after its first notice.
void filterImageFailed(ZRBrowsWindowController& window) {
    if (window.transferState().failedFilterAvailable.exchange(true)) return;
    std::weak_ptr<pf::Object> weak = window.weak_from_this();
    auto timer = pf::Timer::timerWithTimeInterval_target_repeats(
        0.01, &window,
        [weak](pf::Timer&) {
            if (auto self = std::static_pointer_cast<ZRBrowsWindowController>(weak.lock()))
                showFailedFilterAvailableMessage(*self);
        },
        false);
    pf::RunLoop::currentRunLoop().addTimer_forMode(timer, pf::kRunLoopCommonModes);
}

} // namespace

void zrbrows::removeThumbnailsWithPaths(ZRBrowsWindowController& window, const std::vector<std::string>& paths) {
    if (paths.empty()) return;
    auto dropFrom = [&](const std::shared_ptr<TevKV3ThumbnailView>& view) {
        if (!view) return;
        std::vector<TevKV3ThumbnailRef> gone;
        for (const auto& p : paths)
            if (auto t = view->thumbnailWithPath_ignoreFilter(p, true)) gone.push_back(t);
        if (gone.empty()) return;
        view->removeThumbnailsInArray(gone);
        view->setNeedsDisplay();
    };
    for (const auto& v : window.thumbsViewArray()) dropFrom(v);
    if (auto plugin = window.currentPlugin()) dropFrom(plugin->pluginThumbnailView());
}

bool zrbrows::catalogueNotice(ZRBrowsWindowController& window, const std::string& handler, const pf::Notification& n) {
    if (handler == "lastImportRemoveFilesNotification:") {
        // Only the last import's own view lets the files go.
        auto* list = window.sourceListController();
        if (list && list->selectedItemTag() == kTevSourceListTagLastImport)
            removeThumbnailsWithPaths(window, pathsUnder(n, "kTevLastImportRemoveFilesNotificationFilePathArray"));
    } else if (handler == "fileRecordRemovedNotification:") {
        // The library tab's views list the catalogue; the time line counts what is left and keeps its range.
        if (window.sourceListSelectedTab() == 2) {
            removeThumbnailsWithPaths(window, pathsUnder(n, "kTevFileRecordRemovedNotificationFilePathArray"));
            window.refreshTimeLineAfterDateChange();
        }
    } else if (handler == "filterImageFailedNotification:") {
        filterImageFailed(window);
    } else {
        return false;
    }
    return true;
}
