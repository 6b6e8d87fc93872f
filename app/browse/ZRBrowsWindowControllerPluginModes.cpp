// Browse mode 1 (thumbnails) and browse mode 2 (the browse function's image view).
#include "app/browse/ZRBrowsWindowController.h"
#include "app/browse/ZRBrowsFunctionHost.h"

#include "app/navigation/TevBrowseExtension.h"
#include "platform/FileManager.h"
#include "platform/Workspace.h"
#include "platform/ui/SplitView.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "app/browse/TevDocumentViewStateStack.h"
#include "app/browse/ZRBrowsWindowControllerPrivate.h"
#include "sdk/core/ZRLocalize.h"
#include "sdk/imaging/ZRMovieInfo.h"
#include "sdk/imaging/ZRUtilsFileType.h"
#include "sdk/plugin/ZRPlugin.h"
#include "sdk/plugin/ZRToolbarPlaceholderView.h"
#include "sdk/slideshow/KVSlideshowController.h"
#include "sdk/thumbnails/TevKV3Thumbnail.h"
#include "sdk/thumbnails/TevKV3ThumbnailDataSource.h"
#include "sdk/ui/TevKV3View.h"
#include "sdk/ui/ZRHorizontalSplitView.h"

#include <algorithm>

// Switches the browse window between thumbnails (browsMode_ 1) and image view (2). Two commands
// check the current mode and call one toggle, which takes its direction from browsMode_. On the
// way to image view it collects the chosen files, puts the function's view in place of the split
// view and hands the paths over; on the way back it reverses the swap and restores the saved split
// type. Helpers open a listed album or group first and pass movies without a picture to another
// application.
void ZRBrowsWindowController::doBrowsChangeToBrowsMode(pf::Object*)
{
    // getBrowsMode() also answers 2 while a function other than browse is current; the toggle then
    // returns at its own check of the plugin type.
    if (getBrowsMode() == 2)
        doBrowsChangeModeWithSelectedPath_originalPath(nullptr, nullptr);
}

void ZRBrowsWindowController::doBrowsChangeToViewMode(pf::Object*)
{
    if (getBrowsMode() == 1)
        doBrowsChangeModeWithSelectedPath_originalPath(nullptr, nullptr);
}

// Toggles the mode. The path arguments matter only on the way to image view; with a null path the
// files come from the thumbnail selection.
void ZRBrowsWindowController::doBrowsChangeModeWithSelectedPath_originalPath(const std::string* path,
                                                                            const std::string* originalPath)
{
    auto plugin = functionHost_->plugin();
    if (functionHost_->info().pluginType != ZRPluginTypeBrowse || !plugin || !plugin->answersChangeBrowsMode())
        return;
    const bool toImageView = browsMode_ == 1;
    std::vector<std::string> paths, originals;
    if (toImageView) {
        // The refusals come before browsMode_ changes, so a return up to here or at the movie
        // check leaves the window in thumbnail mode.
        if (!TevBrowseExtensionAnswer::allowOpenEdit(browseExtension_.get()))
            return;
        if (slideshow_ && slideshow_->isRunning())
            slideshow_->returnToWindow();
        // Must run before the selection is read: while albums or groups are listed, the selected
        // thumbnails are not files yet.
        openThumbnailForFilesIfNeeded();
        // The chosen files: the active view's selection, else its first thumbnail.
        if (auto view = activeThumbnailView()) {
            auto chosen = view->selectedThumbnailsSetIgnoreFilter(false);
            // With nothing selected the first thumbnail stands in, except while backToEdit_ is
            // set; then the lists stay empty.
            if (chosen.empty() && view->numberOfThumbnails() > 0 && !backToEdit_)
                chosen.push_back(view->thumbnailAtIndex(0));
            for (const auto& t : chosen) {
                if (!t)
                    continue;
                // Both lists grow together, so index i means the same file in each: the cache path
                // to work on and the original beside it. A thumbnail without a full path adds an
                // empty string to both.
                paths.push_back(t->fullPath().empty() ? std::string() : t->cacheFullPath());
                originals.push_back(t->fullPath());
            }
        }
        // Only the first original is tested, and only when the caller named no path. A false
        // answer means the file was dealt with there, by an alert or by another application.
        if (!path && !originals.empty() && !openMovieWithoutPicture(originals.front()))
            return;
        pf::NotificationCenter::defaultCenter().postNotificationName_object(ZRBrowsNotification::zrPluginSetToNotBrowseNotification, this);
        if (auto dv = documentView(); dv && dv->window()) {
            // Saved before the split type is set to 0, because
            // restoreSplitTypeOfDocumentViewState() later reads the old type from the last saved
            // state.
            saveDocumentViewState();
            if (auto first = firstThumbnailView(); first && first->dataSource())
                first->dataSource()->setSplitType(0);
        } else {
            saveDocumentViewState();
        }
        browsMode_ = 2;
        plugin->setupThumbnailView();
        if (auto m = plugin->getEditPluginMenu(); m && *m)
            installPluginMenu(*m);
        installModeToolView(plugin->getPluginToolEditView());
        if (browseExtensionToolView_)
            hideBrowseExtensionToolView(browseExtensionToolView_);
        if (displayView_ && pluginParentView_) {
            pf::Rect r = displayView_->bounds();
            // The function's view gets at least 605 in width: a 500 wide display view gives 605,
            // an 800 wide one stays at 800.
            r.size.width = std::max(r.size.width, 605.0);
            pluginParentView_->removeFromSuperview();
            pluginParentView_->setFrame(r);
            // While the split view hangs in displayView_ it is exchanged for the function's view;
            // otherwise there is nothing to exchange and the view is just added.
            if (splitView_ && splitView_->superview() == displayView_.get())
                displayView_->replaceSubview_with(splitView_.get(), pluginParentView_);
            else
                displayView_->addSubview(pluginParentView_);
            for (const auto& sub : pluginParentView_->subviews())
                sub->setFrame(pluginParentView_->bounds());
        }
        // The argument is the mode being left: 1 here, 2 in the other direction. changeBrowsMode()
        // further down gets the mode just entered.
        plugin->prepareChangeBrowsMode(1);
        plugin->setMainSubviewsWidthToMainContainerWidth();
        // A path from the caller goes first, then the first chosen file, then empty lists that
        // clear the function's files. A missing original is passed as an empty string, so both
        // lists keep one entry.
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
        pf::NotificationCenter::defaultCenter().postNotificationName_object(ZRBrowsNotification::zrRemoveCountLabelNotification, this);
        // Without a saved file of its own the image view gets the whole selection.
        if (!plugin->getSavePath() && !paths.empty()) {
            plugin->setObjectPaths_originalPaths_sender(paths, originals, this);
            plugin->setObjectPath_sender(paths, this);
        }
    } else {
        plugin->prepareChangeBrowsMode(2);
        pf::NotificationCenter::defaultCenter().postNotificationName_object(ZRBrowsNotification::zrPluginSetToBrowseNotification, this);
        browsMode_ = 1;
        if (auto m = plugin->getPluginMenu(); m && *m)
            installPluginMenu(*m);
        installModeToolView(plugin->getPluginToolView());
        if (auto bar = TevBrowseExtensionAnswer::toolbarView(browseExtension_.get()))
            showBrowseExtensionToolView(bar);
        // Swaps back only if the function's view really took the split view's place. The split
        // view was out of displayView_ meanwhile, so it takes the present size before it returns
        // and its parts are adjusted.
        if (displayView_ && pluginParentView_ && splitView_ && pluginParentView_->superview() == displayView_.get()) {
            splitView_->setFrameSize(displayView_->bounds().size);
            displayView_->replaceSubview_with(pluginParentView_.get(), splitView_);
            adjustSplitSubviews();
        }
        restoreSplitTypeOfDocumentViewState();
    }
    // With an empty history, or browse or the image editor as its last entry, this is a plain mode
    // change. After another function the plugin is told of the return instead.
    const std::int32_t last = lastPluginHistoryItem();
    if (functionHost_->history().empty() || last == ZRPluginTypeBrowse || last == ZRPluginTypeImageEditor)
        plugin->changeBrowsMode(browsMode_);
    else
        plugin->backFromOtherPlugin();
    if (browseExtension_)
        browseExtension_->pluginWillStart();
    // Thumbnail mode gives the keyboard focus to the first thumbnail view.
    if (browsMode_ == 1 && window_)
        if (auto first = firstThumbnailView())
            window_->makeFirstResponder(first.get());
    validateControlBarButtons();
}

// Puts a mode's tool view into the window. An absent optional and a null view are treated alike:
// the present tool view is taken out.
void ZRBrowsWindowController::installModeToolView(const std::optional<std::shared_ptr<pf::View>>& tool)
{
    if (!tool || !*tool) {
        replaceCurrentPluginToolView(nullptr);
        return;
    }
    // A placeholder bar is set up from its current item list before it goes in; an empty list is
    // passed on as no list at all.
    if (auto* bar = dynamic_cast<ZRToolbarPlaceholderView*>(tool->get())) {
        const pf::Array& current = bar->getCurrentToolbarItemInfo();
        setUpPluginToolView(*bar, current.empty() ? std::nullopt : std::optional<pf::Array>(current));
    }
    replaceCurrentPluginToolView(*tool);
}

void ZRBrowsWindowController::doMP4Play(const std::string& path)
{
    openFileWithDefaultApplication(path);
}

// Answers true when the caller may go on to show the file. False means the matter is finished
// here, with an alert or with the file opened in its default application.
bool ZRBrowsWindowController::openMovieWithoutPicture(const std::string& original)
{
    if (const std::string missing = zrbrows::missingMovieSupportText(original); !missing.empty()) {
        showMessageAlertText(missing);
        return false;
    }
    const std::int32_t code = ZRUtilsGetFileType(original);
    // Only types 20 and 3 are tested for a video track; for other types the answer is true without
    // looking.
    if ((code != 20 && code != 3) || isHaveVideoTrack(original))
        return true;
    if (code == 20) {
        doMP4Play(original);
        return false;
    }
    openFileWithDefaultApplication(original);
    return false;
}

// Does nothing when the active view already lists files or has no data source.
void ZRBrowsWindowController::openThumbnailForFilesIfNeeded()
{
    auto active = activeThumbnailView();
    if (!active || !active->dataSource() || active->dataSource()->isDataSourceForFiles())
        return;
    // Albums, people or groups are listed: open one so that its files are shown.
    ThumbViewRef view = active;
    // The thumbnail hit last is preferred; without one the first thumbnail of the first view is
    // opened, which may be a different view from the active one.
    TevKV3ThumbnailRef pick = active->lastHitThumbnail();
    if (!pick) {
        view = firstThumbnailView();
        if (view && view->numberOfThumbnails() > 0)
            pick = view->thumbnailAtIndex(0);
    }
    if (!pick || !view)
        return;
    // The double click call receives only the view, so the pick is selected in it first.
    view->selectThumbnail_expandSelection_postNotification(pick, false, true);
    doubleClickThumbnailInView(*view);
}

// Puts back the split type that was saved when image view was entered.
void ZRBrowsWindowController::restoreSplitTypeOfDocumentViewState()
{
    auto& stack = *docViewStateStack_;
    auto last = stack.lastState();
    // The last state is used only if the stack is as deep as the list of data sources; -1 means
    // that no split type is waiting.
    if (!last || stack.count() != thumbsDataSourceArray_.size() || last->splitType() == -1)
        return;
    if (auto first = firstThumbnailView(); first && first->dataSource())
        first->dataSource()->setSplitType(int(last->splitType()));
    // Marks the type as used up, so a second call changes nothing.
    last->setSplitType(-1);
}

