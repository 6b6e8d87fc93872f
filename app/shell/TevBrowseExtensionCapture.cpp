/*
 * Shows the capture-imported virtual folder in the browse window and keeps it current as files
 * arrive. show clears the navigation area, switches to the thumbnail view and replaces the
 * window's stack of data sources with one freshly built here. addPath then adds a single file to
 * the existing thumbnails, while showImportedFile puts a file into the image view if the user
 * isn't busy there. The window is reached through browse(), which may be null, so the methods
 * check it before use.
 */
#include "app/shell/TevBrowseExtensionCapture.h"

#include "app/browse/ZRBrowsWindowController.h"
#include "app/navigation/TevSourceList.h"
#include "platform/RunLoop.h"
#include "platform/Timer.h"
#include "platform/ui/PopUpButton.h"
#include "sdk/catalogue/ZRDBVirtualFolder.h"
#include "sdk/plugin/ZRPlugin.h"
#include "sdk/thumbnails/TevControlAreaDispInfo.h"
#include "sdk/thumbnails/TevKV3ThumbnailDataSourceDBFileRecord.h"
#include "sdk/thumbnails/TevKV3ThumbnailView.h"

void TevBrowseExtensionCapture::registerMaker()
{
    // The source list gets a factory, not an instance, so a new view is made each time the maker
    // is called.
    TevSourceList::registerBrowseExtensionMaker("TevBrowseExtensionCapture",
                                                [] { return std::make_shared<TevBrowseExtensionCapture>(); });
}

// Without a browse window this answers false, the same as for any tab other than 1.
bool TevBrowseExtensionCapture::folderTabShown() const { return browse() && browse()->sourceListSelectedTab() == 1; }

std::optional<bool> TevBrowseExtensionCapture::browseExtensionSupportRawJpegGroup() { return folderTabShown(); }

std::shared_ptr<TevKV3ThumbnailDataSource> TevBrowseExtensionCapture::thumbDataSource()
{
    auto source = std::make_shared<TevKV3ThumbnailDataSourceDBFileRecord>();
    source->setVirtualFolder(ZRDBVirtualFolder::captureImported());
    if (browse())
        source->setSortType(browse()->currentThumbSortType());
    auto info = TevControlAreaDispInfo::dispInfo();
    // Only the SNS flag button and the sort pop-up depend on the tab; the other controls are
    // switched on in both cases.
    const bool folders = folderTabShown();
    info->setVisibleThumbnailSizeSlider(true);
    info->setVisibleQueryMarkButtons(true);
    info->setVisibleQuerySNSUploadFlagButton(folders);
    info->setVisibleMarkButtons(true);
    info->setVisibleRotateButtons(true);
    info->setVisibleDeleteButton(true);
    info->setVisibleFavoriteButton(true);
    info->setVisibleSortPopUp(folders);
    source->setControlAreaDispInfo(info);
    return source;
}

void TevBrowseExtensionCapture::showCaptureImportedThumbnails()
{
    if (!browse())
        return;
    auto source = thumbDataSource();
    // Everything is popped first, so this source is the only one left on the stack.
    browse()->popAllThumbnailDataSource();
    browse()->pushThumbnailDataSource(source);
}

bool TevBrowseExtensionCapture::show()
{
    ZRBrowsWindowController* window = browse();
    if (!window)
        return true;
    setBrowseReadyOnShow(window->isReady());
    window->setNavigationAreaView(nullptr);
    window->showThumbnailView();
    showCaptureImportedThumbnails();
    return true;
}

bool TevBrowseExtensionCapture::hide()
{
    if (ZRBrowsWindowController* window = browse())
        if (pf::PopUpButton* sort = window->sortPopUpButton())
            sort->setHidden(false);
    return true;
}

void TevBrowseExtensionCapture::addPath(const std::string& path)
{
    ZRBrowsWindowController* window = browse();
    if (!window)
        return;
    if (auto view = window->firstThumbnailView()) {
        view->addThumbnailsFromImagePaths({path});
        // Assigns the sort kind the view already has. The value doesn't change; the call is made
        // for its effect on the list after the new file was added.
        view->setSortKind(view->sortKind());
    }
    if (auto plugin = window->currentPlugin())
        if (auto view = plugin->pluginThumbnailView())
            view->setNeedsDisplay();
    for (const auto& view : window->thumbsViewArray())
        if (view)
            view->setNeedsDisplay();
}

void TevBrowseExtensionCapture::showImportedFile(const std::string& path)
{
    ZRBrowsWindowController* window = browse();
    // In a modal session or during event tracking the main run loop is in another mode, and the
    // image on screen is then left alone.
    if (!window || pf::RunLoop::mainRunLoop().currentMode() != pf::kDefaultRunLoopMode)
        return;
    // Both values must match, otherwise the window isn't in the state this method serves and
    // nothing changes.
    if (window->curPluginInfo().pluginType != 3 || window->getBrowsMode() != 2)
        return;
    auto plugin = window->currentPlugin();
    // An edit in progress keeps its file.
    if (!plugin || plugin->isVisibleEditPallete().value_or(false))
        return;
    // The list the image view walks takes the new file first; then it is the one shown.
    plugin->setObjectPaths_originalPaths_sender({path}, {path}, nullptr);
    if (auto view = plugin->pluginThumbnailView())
        if (auto thumb = view->thumbnailWithPath_ignoreFilter(path, false)) {
            // Runs only if the view has a thumbnail for the path; without one the file is still
            // set above, but nothing is selected or scrolled to.
            view->selectThumbnail_expandSelection_postNotification(thumb, false, true);
            // The timer fires a second later, when the view or the thumbnail may be gone. Weak
            // references let them go, and the callback then does nothing.
            std::weak_ptr<TevKV3ThumbnailView> weak = view;
            std::weak_ptr<TevKV3Thumbnail> weakThumb = thumb;
            pf::Timer::scheduledTimerWithTimeInterval_target_repeats(
                1.0, nullptr,
                [weak, weakThumb](pf::Timer&) {
                    if (auto v = weak.lock())
                        if (auto t = weakThumb.lock())
                            v->scrollToThumbnail(t);
                },
                false);
        }
}
