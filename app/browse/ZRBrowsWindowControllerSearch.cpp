// The search panel in the window: it takes the source-list column's place while a
// search is set up; closing it after a search shows the last search result.
#include "app/browse/ZRBrowsWindowController.h"
#include "app/browse/ZRBrowsWindowControllerPrivate.h"
#include "app/navigation/TevSourceListArea.h"
#include "app/navigation/ZRSearchDataSource.h"
#include "app/navigation/ZRSearchPanelController.h"
#include "app/navigation/ZRSearchWindowController.h"
#include "app/navigation/ZRVirtualFolderView.h"
#include "platform/RunLoop.h"
#include "platform/UserDefaults.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Window.h"
#include "sdk/thumbnails/TevKV3Thumbnail.h"
#include "sdk/thumbnails/TevKV3ThumbnailView.h"
#include "sdk/ui/TevKV3View.h"

#include <algorithm>
#include <chrono>

namespace {
// The longest wait for the result to load before its selection comes back.
constexpr double kResultWaitSeconds = 10;
} // namespace

// Works as a switch: a call while the panel is open closes it through searchFinished. Otherwise it
// needs the tree view and its parent, because the panel is put into the parent in place of the
// tree.
void ZRBrowsWindowController::doSearch(pf::Object*) {
    if (searchController_) {
        searchFinished();
        return;
    }
    if (!treeViewParent_ || !treeView_) return;
    // The last selected path limits the search when the folder tab is showing; on other tabs no
    // folder is passed.
    const std::string folder = navigationTab() == "folder" ? lastSelectedPath_ : std::string();
    auto first = firstThumbnailView();
    const double size = thumbnailSizeSlider_ ? thumbnailSizeSlider_->doubleValue() : 0;
    searchController_ = ZRSearchPanelController::searchPanelControllerWithThumbView_thumbSize_searchInDirectoryPath(
        first, pf::Size(size, size), folder, *defaults_);
    if (!searchController_) return;
    // The column is opened before the panel takes its size from the parent's frame.
    if (!isTreeShow_) doTreeShowHide(nullptr);
    auto panel = searchController_->getSearchPanel();
    treeView_->removeFromSuperview();
    panel->setFrame(pf::Rect(pf::Point(), treeViewParent_->frame().size));
    panel->setAutoresizingMask(pf::ViewWidthSizable | pf::ViewHeightSizable);
    treeViewParent_->addSubview(panel);
    // Thumbnails cannot be rearranged while the panel is open; searchFinished restores the setting
    // when the panel closes without a search.
    if (first) first->setCanExchangeThumbnails(false);
    searchController_->panelDidShow();
}

void ZRBrowsWindowController::searchFinished() {
    if (!searchController_) return;
    // The local pointer keeps the controller alive after the member is reset, since isDoneSearch
    // is still asked below. The member is cleared before the result is shown because
    // showLastSearchResult runs the run loop, and a command handled there must find the panel
    // closed.
    auto controller = searchController_;
    if (auto panel = controller->getSearchPanel()) panel->removeFromSuperview();
    if (treeView_ && treeViewParent_) {
        treeView_->setFrameSize(treeViewParent_->frame().size);
        treeViewParent_->addSubview(treeView_);
    }
    searchController_.reset();
    if (controller->isDoneSearch()) {
        showLastSearchResult();
    } else {
        const bool custom = defaults_->boolForKey("zrUDUseThumbnailCustomSort");
        for (const auto& v : thumbsViewArray_) v->setCanExchangeThumbnails(custom);
    }
}

// The last search's row, its result selected as the result view had it.
void ZRBrowsWindowController::showLastSearchResult() {
    // Paths are kept rather than thumbnails, because the result is loaded again and the selection
    // has to be found anew by path.
    std::vector<std::string> kept;
    std::size_t count = 0;
    if (auto view = activeThumbnailView()) {
        count = view->numberOfThumbnails();
        for (const auto& t : view->selectedThumbnailsSetIgnoreFilter(false))
            if (t) kept.push_back(t->fullPath());
    }
    auto* list = sourceListArea_ ? sourceListArea_->virtualFolderView().get() : nullptr;
    if (list) {
        list->reloadData();
        list->deselectAll();
        goToVirtualFolder(1);
        if (window_) window_->makeFirstResponder(list);
    }
    // Without a selection to bring back there is no reason to wait for the load.
    if (count > 0 && !kept.empty()) {
        // The result loads; its selection comes back once it is there (never waiting for ever).
        const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(kResultWaitSeconds);
        // The active view is fetched afresh on each test, since it may change while the run loop
        // is running.
        auto loaded = [&] {
            auto v = activeThumbnailView();
            return v && !v->isLoading() && v->numberOfThumbnails() > 0;
        };
        // The wait runs the main loop in slices of 0.01 seconds, so work queued there can finish.
        // Other events can be handled in the meantime too.
        while (!loaded() && std::chrono::steady_clock::now() < until)
            pf::RunLoop::mainRunLoop().runForTimeInterval(0.01);
        // Tested again because the loop also ends at the time limit; in that case the selection is
        // left as it is.
        if (auto view = activeThumbnailView(); view && loaded()) {
            // The last one selected is the hit thumbnail.
            view->unselectAllWithPostNotification(false);
            // Follows the old selection order, and a path that is no longer in the result is
            // passed over.
            for (const auto& p : kept)
                if (auto t = view->thumbnailWithPath_ignoreFilter(p, false))
                    view->selectThumbnail_expandSelection_postNotification(t, true, false);
        }
    }
}

// Does nothing while the search panel is open. A dismissed dialog or a missing first view also
// ends it before searchStarted is called.
void ZRBrowsWindowController::doSearchWithOptions(pf::Object*) {
    if (searchController_) return;
    auto dialog = std::make_shared<ZRSearchWindowController>();
    pf::Dictionary criteria;
    if (!dialog->doSearchWindow_withDictionary_whickKind(this, criteria, 2)) return;
    auto view = firstThumbnailView();
    if (!view) return;
    searchStarted();
    auto engine = std::make_shared<ZRSearchDataSource>();
    engine->doSearch_withOutputThumbsView_andThumbSize_sender(ZRSearchWindowController::engineCriteria(criteria), view,
                                                              view->getThumbSize(), this);
    // With no hits the window stays on what it was showing.
    if (engine->hitCount() > 0) showLastSearchResult();
}
