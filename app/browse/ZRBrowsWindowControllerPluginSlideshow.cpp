// The slideshow's list, start and screen, and the hand-off to the batch window.
#include "app/browse/ZRBrowsWindowController.h"
#include "app/browse/ZRBrowsFunctionHost.h"

#include "platform/Folders.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "app/browse/ZRBrowsWindowOwner.h"
#include "sdk/batch/KVBatchProcessWindowController.h"
#include "sdk/catalogue/TevAccessLogDB.h"
#include "sdk/imaging/ZRMovieInfo.h"
#include "sdk/imaging/ZRUtilsFileType.h"
#include "sdk/plugin/ZRPlugin.h"
#include "sdk/slideshow/KVSlideshowController.h"
#include "sdk/thumbnails/TevKV3Thumbnail.h"
#include "sdk/thumbnails/TevKV3ThumbnailView.h"

#include <algorithm>

namespace {

using ThumbRef = std::shared_ptr<TevKV3Thumbnail>;

// Builds the slideshow's file list from the thumbnails, starts the show, and opens the batch
// window with the same kind of selection. The list starts from the view that fits the current
// function and mode, replaces groups by their members, and is either the selection or the whole
// view turned to start at the selection. The start command then drops what cannot be shown, sets
// the controller up and starts it last. One observer, kept by its token, handles the return from
// later shows too.
void appendExpanded(const ThumbRef& t, std::vector<ThumbRef>& out)
{
    if (!t)
        return;
    // A group itself is never added, only its members whose files exist: three members with one
    // file missing add two entries.
    if (t->kind() == kTevThumbKindGroup) {
        for (const auto& m : t->memberThumbnails())
            if (m && m->isExistWithFileManager())
                out.push_back(m);
        return;
    }
    if (t->isExistWithFileManager())
        out.push_back(t);
}

// Needs a non-null thumbnail, which appendExpanded() ensures for the lists tested here. The first
// row of types needs an existing file, the second also a video track, so a type 3 file with sound
// alone is left out.
bool canBeShown(const ThumbRef& t)
{
    const std::string& path = t->fullPath();
    const std::int32_t code = ZRUtilsGetFileType(path);
    switch (code) {
    case 1: case 2: case 6: case 21: case 27: case 8:
        return t->isExistWithFileManager();
    case 3: case 18: case 19: case 20:
        return t->isExistWithFileManager() && isHaveVideoTrack(path);
    default:
        return false;
    }
}

} // namespace

// Needs no window state: the caller passes the shown thumbnails, the selected indexes and the
// monitor option.
std::vector<ThumbRef> ZRBrowsWindowController::thumbnailsForSlideShowFrom(const std::vector<ThumbRef>& shown,
                                                                         const std::vector<std::size_t>& selected,
                                                                         bool multiMonitor)
{
    std::vector<ThumbRef> list;
    for (std::size_t i : selected)
        if (i < shown.size())
            appendExpanded(shown[i], list);
    // The count is taken after groups are expanded. One selected picture gives the whole view,
    // starting at that picture; two pictures, or one group with two existing members, are shown
    // alone. With several monitors the whole view is used in any case.
    if (multiMonitor || list.size() < 2) {
        list.clear();
        for (const auto& t : shown)
            appendExpanded(t, list);
    } else {
        return list; // the selection as it is, from its first
    }
    if (list.empty())
        return list;
    // The start: from the first selected index on, the first thumbnail (a group's first
    // member) that is in the list.
    std::size_t start = 0;
    // The indexes need not be sorted, so the smallest is searched for; with no selection the walk
    // begins at 0.
    const std::size_t from = selected.empty() ? 0 : *std::min_element(selected.begin(), selected.end());
    bool found = false;
    for (std::size_t i = from; i < shown.size() && !found; ++i) {
        const ThumbRef& t = shown[i];
        const ThumbRef probe = t && t->kind() == kTevThumbKindGroup
                                   ? (t->memberThumbnails().empty() ? nullptr : t->memberThumbnails().front())
                                   : t;
        if (!probe)
            continue;
        // Compares pointers, not paths, which works because the list was filled from these same
        // thumbnail objects. A thumbnail dropped for a missing file is not found, and the walk
        // goes on to the next one.
        auto it = std::find(list.begin(), list.end(), probe);
        if (it != list.end()) {
            start = std::size_t(it - list.begin());
            found = true;
        }
    }
    if (start >= list.size())
        start = list.size() - 1;
    // Turns the list without losing anything: A B C D with start 2 becomes C D A B, so the
    // pictures before the selection come at the end.
    std::rotate(list.begin(), list.begin() + long(start), list.end());
    return list;
}

// In image view the function's own thumbnail view comes first, if it has one. Otherwise browse
// uses the command target view, and other functions use the active view.
ZRBrowsWindowController::ThumbViewRef ZRBrowsWindowController::thumbnailViewForSlideShow() const
{
    if (functionHost_->info().pluginType == ZRPluginTypeBrowse) {
        if (browsMode_ == 2 && functionHost_->plugin())
            if (auto v = functionHost_->plugin()->pluginThumbnailView())
                return v;
        return cmdTargetThumbnailView();
    }
    return activeThumbnailView();
}

// Takes the thumbnails in the view's order, since the selected indexes refer to that order. The
// stored monitor option decides between selection and whole view.
std::vector<ThumbRef> ZRBrowsWindowController::thumbnailsForSlideShow() const
{
    auto view = thumbnailViewForSlideShow();
    if (!view)
        return {};
    std::vector<ThumbRef> shown;
    for (std::size_t i = 0; i < view->numberOfThumbnails(); ++i)
        shown.push_back(view->thumbnailAtIndex(i));
    return thumbnailsForSlideShowFrom(shown, view->selectedThumbnailsIndexesIgnoreFilter(false),
                                      defaults_->boolForKey("zrUDOptionUseMultiMonitorKey"));
}

// Starts the slideshow for the current view, or ends a running one. The list is built and checked
// first, so with nothing to show an alert appears in both cases.
void ZRBrowsWindowController::doSlideshow_supportMultiMonitor(pf::Object*, bool multiMonitor)
{
    if (isReady_) {
        TevAccessLogDB log(userDefaults().boolForKey(TevAccessLogDB::kAgreementDefaultsKey));
        log.addLogDataFlagWithLogType_flag(1, 8);
        log.addHistoryData(4);
        log.commit();
    }
    pf::NotificationCenter::defaultCenter().postNotificationName_object(ZRBrowsNotification::zrToolbarChevronMenuRequireCloseNotification,
                                                                        this);
    // Comes before the list is built, so that an album or group listing is replaced by its files.
    openThumbnailForFilesIfNeeded();
    const std::vector<ThumbRef> thumbs = thumbnailsForSlideShow();
    // Also true for an empty list, so a window without a thumbnail view gets the same alert.
    if (std::none_of(thumbs.begin(), thumbs.end(), canBeShown)) {
        showMessageAlert("IDGM_ZR5_ERR_NO_IMAGE_FOR_DISPLAY");
        return;
    }
    std::vector<std::string> paths;
    for (const auto& t : thumbs)
        if (canBeShown(t))
            paths.push_back(t->fullPath());
    // The slideshow cannot show LZW-compressed TIFF files.
    if (owner_)
        paths = owner_->removeCompressTiffPathFromArray_isRemove(paths, nullptr);
    // Checked again because taking out the TIFF files can empty a list that passed the first test.
    if (paths.empty()) {
        showMessageAlert("IDGM_ZR5_ERR_NO_IMAGE_FOR_DISPLAY");
        return;
    }
    // The default for this option is true only when TevUDMode is 1. It has to be registered before
    // the option is read for the new controller below.
    defaults_->registerDefaults({{"TevUDDisplayFullScreenExtraPalette", defaults_->integerForKey("TevUDMode") == 1}});
    const bool running = slideshow_ && slideshow_->isRunning();
    if (running) {
        slideshow_->returnToWindow();
        return;
    }
    slideshow_ = KVSlideshowController::slideshowControllerWithPaths_editArea(
        paths, defaults_->boolForKey("TevUDDisplayFullScreenExtraPalette"));
    slideshow_->setSupportMultiMonitor(multiMonitor);
    if (!multiMonitor) {
        // The show uses the screen the window is on. Without a window or screen the index stays 0,
        // and a negative answer from the search is raised to 0.
        long index = 0;
        if (window_)
            if (auto s = window_->screen())
                index = std::max(0L, pf::Screen::indexOfScreen(*s));
        slideshow_->setScreenIndex(index);
        // The window comes back onto the screen the slideshow shows on.
        const auto screens = pf::Screen::screens();
        if (index >= 0 && std::size_t(index) < screens.size()) adjustFrameIntoScreen(screens[std::size_t(index)].frame());
    }
    slideshow_->effect()->setDelegate(functionHost_->plugin().get());
    // Registered once and kept for later shows. No particular controller is named as the sender,
    // so replacing slideshow_ does not call for a new observer.
    if (!slideshowReturnToken_) {
        slideshowReturnToken_ = pf::NotificationCenter::defaultCenter().addObserver_selector_name_object(
            this,
            [this](const pf::Notification& n) {
                if (auto v = activeThumbnailView())
                    v->setNeedsDisplay(true);
                // The window's own notice of the return, for the current function.
                pf::NotificationCenter::defaultCenter().postNotificationName_object("zrSlideshowReturnNotification",
                                                                                   n.object());
            },
            KVSlideshowController::kReturnedNotification, nullptr);
    }
    // Started last, after the monitor setting, the screen and the effect's delegate are in place.
    slideshow_->startSlideshow();
}

// Opens the shared batch window with the selected files and a folder that fits the navigation
// area.
void ZRBrowsWindowController::doBatchProcess(pf::Object*)
{
    auto batch = KVBatchProcessWindowController::sharedController();
    std::vector<std::string> selected;
    if (auto view = cmdTargetThumbnailView())
        for (const auto& t : view->selectedThumbnailsSetIgnoreFilter(false))
            if (t && !t->fullPath().empty())
                selected.push_back(t->fullPath());
    // Selected files decide the tab; the navigation area chooses it only when there are none.
    if (!selected.empty())
        batch->selectTabViewItemWithIdentifier("selection");
    // This folder is used unless the folder tab is in front with a known last path. With
    // lastSelectedPath_ "/Photos/A" the batch window gets "/Photos/A" both as its source and as
    // its output folder.
    std::string folder = pf::expandTilde("~/Pictures");
    std::string tab = "folder";
    if (navigationTab() == "album" || navigationTab() == "albumn") {
        tab = "album";
    } else if (navigationTab() == "folder" && !lastSelectedPath_.empty()) {
        folder = lastSelectedPath_;
    }
    if (selected.empty())
        batch->selectTabViewItemWithIdentifier(tab);
    batch->setSelectedFolder(folder);
    batch->setDefaultOutputFolder(folder);
    batch->setSelectedPaths(selected);
    batch->runWithOwner(this);
}
