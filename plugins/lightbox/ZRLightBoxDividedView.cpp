/*
 * Runs one pane of the light box: a tool strip and an image view, with the path, file properties,
 * number and focus flag that belong to them. A file comes in through setImagePath, which decodes
 * it, records its path, marks its thumbnail and hands the bitmap to the image view. Focus travels
 * by notification: the pane that takes it posts, and the panes set their own flag by asking
 * whether the sender is theirs. Changes of zoom and fit raise flags on the container and put them
 * back afterwards. Colour marks and selection boxes act on the thumbnail's file and its pair,
 * which need not be the path shown.
 */
#include "plugins/lightbox/ZRLightBoxDividedView.h"

#include "platform/FileManager.h"
#include "platform/NotificationCenter.h"
#include "platform/ui/Button.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MenuItem.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/Window.h"
#include "sdk/catalogue/ZRDBColorMark.h"
#include "sdk/catalogue/ZRDBVirtualFolder.h"
#include "plugins/lightbox/CTevIVImageFileDragTool.h"
#include "plugins/lightbox/ZRLightBoxContainerView.h"
#include "plugins/lightbox/ZRLightBoxPlugin.h"
#include "plugins/lightbox/ZRLightBoxToolView.h"
#include "sdk/imaging/ZRExifInfo.h"
#include "sdk/imaging/ZRImageFilter.h"
#include "sdk/rawdevcontrol/KVRawDevTools.h"
#include "sdk/thumbnails/TevKV3Thumbnail.h"
#include "sdk/thumbnails/TevKV3ThumbnailView.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <random>

namespace {
// A file with more focus frames than this shows none at all; the list is not cut to the first 64.
constexpr std::size_t kMaxFocusFrames = 64;
}

// Builds both subviews, lays them out once and subscribes to the notifications. The container may
// still be unset here, so the methods reached from the constructor test container_ before using
// it.
ZRLightBoxDividedView::ZRLightBoxDividedView(const pf::Rect& frame, ZRLightBoxPlugin* plugin)
    : pf::View(frame), plugin_(plugin)
{
    // The pane places its subviews itself in relocationViews, called from setFrame, so automatic
    // resizing would work against it.
    setAutoresizesSubviews(false);
    toolView_ = std::make_shared<ZRLightBoxToolView>(pf::Rect(0, 0, frame.width(), ZRLightBoxToolView::kHeight), this);
    addSubview(toolView_);
    imageView_ = std::make_shared<ZRLightBoxImageView>(pf::Rect(0, 0, frame.width(), frame.height()));
    imageView_->setPane(this);
    imageView_->setDelegate(this);
    imageView_->setNextResponder(this);
    addSubview(imageView_);
    relocationViews();
    std::random_device random;
    // A random number stands for the pane in drag data, in place of a pointer. paneOfDrag only
    // compares it with the tokens of living panes, so a stale or foreign value finds nothing.
    dragToken_ = (std::uint64_t(random()) << 32) ^ std::uint64_t(random()) ^ 1u;
    registerForDraggedTypes({kTevThumbnailPboardType, kZRLightBoxImageViewPboardType});
    std::weak_ptr<bool> alive = alive_;
    auto& nc = pf::NotificationCenter::defaultCenter();
    for (const char* name : {kZRLightBoxFocusChangeNotification, kZRLightBoxImageAddedNotification,
                             "zrImageInfoNameRefreshNotification"})
        tokens_.push_back(nc.addObserverForName_object_usingBlock(name, nullptr, [this, alive](const pf::Notification& n) {
            // The block holds a bare this. The weak pointer expires with the pane's alive_, so a
            // late notification does not reach a pane that is gone.
            if (alive.lock())
                notify(n);
        }));
}

ZRLightBoxDividedView::~ZRLightBoxDividedView()
{
    *alive_ = false;
    // A waiting retry of a view mode change would call back into this pane, so it is stopped
    // first.
    if (retry_)
        retry_->invalidate();
    for (auto& t : tokens_)
        pf::NotificationCenter::defaultCenter().removeObserver(t);
    // The image view is shared and may outlive the pane, so its pointers back to the pane are
    // cleared.
    imageView_->setDelegate(nullptr);
    imageView_->setPane(nullptr);
}

std::shared_ptr<TevKV3Thumbnail> ZRLightBoxDividedView::thumbnailForPath(const std::string& path) const
{
    // Gives null when there is no plugin, no thumbnail strip or no thumbnail for the path; callers
    // must test the result, since a pane can show a file the strip does not hold.
    auto strip = plugin_ ? plugin_->pluginThumbnailView() : nullptr;
    return strip ? strip->thumbnailWithPath_ignoreFilter(path, true) : nullptr;
}

// Showing and recording files.

void ZRLightBoxDividedView::setImagePath(const std::optional<std::string>& path)
{
    // Decoding comes first, while the old picture is still in the view. A nullopt path means
    // removal. A path that cannot be decoded also ends in the empty branch below, but there the
    // path is still recorded, so the pane then has a file and no picture.
    ZRBitmapRef bitmap;
    if (path && !path->empty()) {
        auto image = ZRImageFilter::
            imageWithContentsOfFile_applyOrientation_useScreennail_doDevelopIfNoScreennail_applyMultiAspectTrimming(
                *path, true, false, true, false);
        if (image)
            bitmap = ZRImageFilter::bitmapImageRepWithITevImage(image->object());
        // Deeper bitmaps are normalised unless the view shows high resolution images itself. When
        // that fails the bitmap is dropped and the file is treated like one that could not be
        // decoded.
        if (bitmap && bitmap->bitsPerSample() > 8 && !imageView_->shouldShowHighResImage()
            && !ZRImageFilter::normalizePixels(bitmap))
            bitmap.reset();
    }
    // The development is stopped before the image, decoder and filters are taken from the view,
    // and the view is emptied before anything of the new file is set.
    imageView_->stopDevelopmentThread();
    imageView_->setTevImage(nullptr);
    imageView_->setRawDecoder(nullptr);
    imageView_->clearFilters();
    imageView_->setOriginalImageSize(pf::Size());
    if (bitmap) {
        pf::Dictionary property = ZRLightBoxContainerView::filePropertyOfFile(*path);
        property[kLightBoxPropertyAngle] = 0; // decoded upright
        property[kLightBoxPropertyBitsPerSample] = bitmap->bitsPerSample();
        // Records the path and sets the fit mode while the view is still empty. The bitmap is
        // handed over last, after its angle, flip and original size, so the view never holds the
        // new picture with the old file's geometry.
        setLightBoxNumToThumbAndToggleButtonStateForPath(path);
        imageProperty_ = property;
        imageView_->setAngle(0);
        imageView_->setFlipDirection(-1);
        imageView_->setOriginalImageSize(bitmap->size());
        imageView_->setTevImage(bitmap);
    } else {
        imageProperty_.clear();
        const bool removing = !path;
        // The container's flag is up only around a real removal, not for an empty string or a
        // failed decode.
        if (removing && container_)
            container_->setImageRemoved(true);
        setLightBoxNumToThumbAndToggleButtonStateForPath(path);
        // The qualified name calls the base class version directly and passes by whatever
        // ZRLightBoxImageView may do in its own setViewMode.
        imageView_->KVRawDevView::setViewMode(KVRawDevView::kViewModeFree);
        if (removing && container_)
            container_->setImageRemoved(false);
    }
    imageView_->setNeedsDisplay();
}

void ZRLightBoxDividedView::setLightBoxNumToThumbAndToggleButtonStateForPath(const std::optional<std::string>& path)
{
    // The old thumbnail loses its number before the path is replaced, because afterwards the pane
    // no longer knows which thumbnail that was. Giving the same path again is fine: the number is
    // cleared here and set again below.
    if (imagePath_)
        if (auto old = thumbnailForPath(*imagePath_))
            old->setLightBoxNumber(0);
    imagePath_ = path && !path->empty() ? path : std::nullopt;
    // The list holds this pane alone, so a new file does not refit the others even while the panes
    // are linked. The result is not used: if a running development cannot be stopped in time, the
    // path is still recorded and the mode stays as it was.
    setViewModeToFitWithViewArray({this});
    if (imagePath_)
        if (auto t = thumbnailForPath(*imagePath_)) {
            // The visible mark follows the focus, not the mere presence of a file; it is set from
            // focus_ in notify and in thumbnailViewDidPrepareDataSource.
            t->setLightBoxVisible(false);
            t->setLightBoxNumber(number_);
        }
    // Only a pane with an image can be locked, so emptying the pane also takes the lock off.
    if (!imagePath_)
        toolView_->lockedToggleButton()->setState(pf::OffState);
    updateSelectionButtonsState();
    updateColorMarkToggle();
    if (auto strip = plugin_ ? plugin_->pluginThumbnailView() : nullptr)
        strip->setNeedsDisplay();
    setNeedsDisplay();
    if (plugin_)
        plugin_->updateStatusBar();
}

// Number, focus and lock.

void ZRLightBoxDividedView::setNumber(int n)
{
    // The number goes to the field, the tool strip and the image view. The thumbnail of a file
    // already shown is not touched; it gets the number when a path is next recorded or when the
    // strip has prepared its data again.
    number_ = n;
    toolView_->setNumber(n);
    imageView_->setNumberString(std::to_string(n));
}

// Turning the focus on posts a notification whose sender is this pane; notify in the other panes
// then clears their flags, which keeps the focus in one place. Turning it off posts nothing, so no
// other pane takes over.
void ZRLightBoxDividedView::setFocus(bool on)
{
    focus_ = on;
    toolView_->numberButton()->setState(on ? pf::OnState : pf::OffState);
    if (on)
        pf::NotificationCenter::defaultCenter().postNotificationName_object(kZRLightBoxFocusChangeNotification, this);
    setNeedsDisplay();
    toolView_->setNeedsDisplay();
}

bool ZRLightBoxDividedView::isActive() const
{
    // The pane counts as active when it, its image view or its tool strip is first responder. A
    // control inside the tool strip is not counted.
    auto* w = window();
    if (!w)
        return false;
    auto* r = w->firstResponder();
    return r == this || r == imageView_.get() || r == toolView_.get();
}

// The toggle button's state is the lock itself; there is no second flag to keep in step with it.
bool ZRLightBoxDividedView::isLockedImage() const
{
    return toolView_->lockedToggleButton()->state() == pf::OnState;
}

void ZRLightBoxDividedView::setLockedImage(bool on)
{
    // Without an image the request to lock is turned into unlocking. Locking the focused pane
    // passes the focus on, since a locked pane takes no new files; if the container names no next
    // pane, the focus stays here.
    const bool lock = on && imagePath_;
    toolView_->lockedToggleButton()->setState(lock ? pf::OnState : pf::OffState);
    if (lock && focus_ && container_)
        if (auto* next = container_->getNextFocussedView(this))
            next->setFocus(true);
}

void ZRLightBoxDividedView::doLockedImage(pf::Object*)
{
    // The button's present state is read as the user's choice: off means the pane was just
    // unlocked and nothing more is to be done, on without an image is taken back.
    if (!isLockedImage())
        return;
    if (!imagePath_) {
        toolView_->lockedToggleButton()->setState(pf::OffState);
        return;
    }
    if (focus_ && container_)
        if (auto* next = container_->getNextFocussedView(this))
            next->setFocus(true);
}

void ZRLightBoxDividedView::doNumButton(pf::Object*)
{
    setFocus(true);
    if (window())
        window()->makeFirstResponder(imageView_.get());
    setNeedsDisplay();
}

void ZRLightBoxDividedView::doRemoveImage(pf::Object*)
{
    // A locked pane keeps its image, silently. Callers that must know use removeImage, which
    // reports it, and those that must succeed use clearImagePathForcibly.
    if (isLockedImage())
        return;
    if (imagePath_)
        if (auto t = thumbnailForPath(*imagePath_)) {
            t->setLightBoxVisible(false);
            t->setLightBoxNumber(0);
        }
    setImagePath(std::nullopt);
}

bool ZRLightBoxDividedView::removeImage()
{
    if (isLockedImage())
        return false;
    setImagePath(std::nullopt);
    return true;
}

void ZRLightBoxDividedView::clearImagePathForcibly()
{
    // The lock has to go first, because doRemoveImage returns at once on a locked pane.
    toolView_->lockedToggleButton()->setState(pf::OffState);
    doRemoveImage(nullptr);
}

void ZRLightBoxDividedView::checkFileExistAndClear()
{
    // A file that has vanished leaves the pane even when it is locked. The error_code form of
    // exists reports trouble through ec instead of throwing.
    std::error_code ec;
    if (imagePath_ && !std::filesystem::exists(*imagePath_, ec))
        clearImagePathForcibly();
}

// Fit and actual size.

void ZRLightBoxDividedView::setViewModeToFit(pf::Object*)
{
    setViewModeOfPanes(true);
}

void ZRLightBoxDividedView::setViewModeToActualSize(pf::Object*)
{
    setViewModeOfPanes(false);
}

void ZRLightBoxDividedView::setViewModeOfPanes(bool fit)
{
    // This pane, or every pane while linked; tried again shortly while a development runs on.
    std::vector<ZRLightBoxDividedView*> panes{this};
    // While linked the list is dividedViews, not visibleViews, so panes hidden by the present
    // layout change their mode too. The list is gathered anew at each attempt, so a link switched
    // on or off between two attempts counts.
    if (container_ && container_->synchronizeOperation())
        panes = container_->dividedViews();
    if (changeViewModeOfPanes(panes, fit))
        return;
    std::weak_ptr<bool> alive = alive_;
    retry_ = pf::Timer::scheduledTimerWithTimeInterval_target_repeats(
        kRetryInterval, this, [this, alive, fit](pf::Timer&) {
            if (alive.lock()) {
                // The finished timer is let go before the new attempt, because that attempt may
                // store the next timer in retry_ and a later reset would drop it.
                retry_.reset();
                setViewModeOfPanes(fit);
            }
        },
        false);
}

void ZRLightBoxDividedView::setViewModeToFitFromFitEvent(pf::Object* sender)
{
    // The flag tells the container that the fit comes from the fit command, and it is up only for
    // the length of this call.
    if (container_)
        container_->setFitEventFlag(true);
    setViewModeToFit(sender);
    if (container_)
        container_->setFitEventFlag(false);
}

bool ZRLightBoxDividedView::setViewModeToFitWithViewArray(const std::vector<ZRLightBoxDividedView*>& panes)
{
    return changeViewModeOfPanes(panes, true);
}

bool ZRLightBoxDividedView::setViewModeToActualSizeWithViewArray(const std::vector<ZRLightBoxDividedView*>& panes)
{
    return changeViewModeOfPanes(panes, false);
}

bool ZRLightBoxDividedView::changeViewModeOfPanes(const std::vector<ZRLightBoxDividedView*>& panes, bool fit)
{
    // Stopping comes before any change, so a false result means that no pane and no flag has been
    // touched and the caller can simply try again. The wait is limited to kZoomStopLimit, 5
    // seconds. Without a container the method does not fail.
    if (container_ && !container_->stopDevelopmentThreadWithTimeout(ZRLightBoxContainerView::kZoomStopLimit))
        return false;
    // The earlier values are kept and put back at the end rather than cleared. During a live
    // resize, for example, the scroll restraint is already on and must still be on after a fit
    // made in the middle of it.
    const bool restrain = container_ && container_->getRestrainScrollSync();
    const bool setting = container_ && container_->getIsSetMagnificationFlag();
    if (container_) {
        container_->setRestrainScrollSync(true);
        container_->setIsSetMagnificationFlag(true);
    }
    for (auto* p : panes) {
        // Fit goes through the image view's own setViewMode. Actual size uses the base version to
        // reach the free mode and then sets the magnification to 1.0 of the original with the
        // scroll adjusted.
        if (fit) {
            p->imageView_->setViewMode(KVRawDevView::kViewModeFit);
            p->imageView_->runDevelopmentThreadAfterDelay(0.05);
        } else {
            p->imageView_->KVRawDevView::setViewMode(KVRawDevView::kViewModeFree);
            p->imageView_->setMagnificationForOriginal_adjustScroll(1.0, true);
        }
    }
    // At actual size every visible pane develops its new part.
    if (!fit && container_)
        for (auto* p : container_->visibleViews())
            p->imageView_->runDevelopmentThreadAfterDelay(0.05);
    if (container_) {
        container_->setRestrainScrollSync(restrain);
        container_->setIsSetMagnificationFlag(setting);
    }
    return true;
}

void ZRLightBoxDividedView::onZoomIn(pf::Object*)
{
    // The restraint keeps the scrolling caused by the zoom from being linked to the other panes. A
    // pane in a fitted mode is made free before the step, as the new magnification is no longer
    // the fitted one. The earlier restraint is back before the plugin is told to refresh.
    const bool restrain = container_ && container_->getRestrainScrollSync();
    if (container_)
        container_->setRestrainScrollSync(true);
    if (imageView_->viewMode() != KVRawDevView::kViewModeFree)
        imageView_->KVRawDevView::setViewMode(KVRawDevView::kViewModeFree);
    imageView_->onZoomIn();
    if (container_)
        container_->setRestrainScrollSync(restrain);
    if (plugin_)
        plugin_->dividedViewsRefresh();
}

void ZRLightBoxDividedView::onZoomOut(pf::Object*)
{
    const bool restrain = container_ && container_->getRestrainScrollSync();
    if (container_)
        container_->setRestrainScrollSync(true);
    if (imageView_->viewMode() != KVRawDevView::kViewModeFree)
        imageView_->KVRawDevView::setViewMode(KVRawDevView::kViewModeFree);
    imageView_->onZoomOut();
    if (container_)
        container_->setRestrainScrollSync(restrain);
    if (plugin_)
        plugin_->dividedViewsRefresh();
}

void ZRLightBoxDividedView::doZoomButton(pf::Object* sender, bool in)
{
    if (container_) {
        if (in)
            container_->doDividedViewButtonZoomIn(sender);
        else
            container_->doDividedViewButtonZoomOut(sender);
    }
}

int ZRLightBoxDividedView::setToolWithMatrixTag(int tag)
{
    // The tag chooses the tool for the plain mouse; the other slots are built round it. Tag 1, for
    // example, gives zoom direction 1 plain, the hand with space and direction 0 with Alt. Tags
    // other than 0 and 1 give the hand plain, with the two zoom directions on space and Alt. The
    // shift slot is the file drag tool whatever the tag.
    auto multi = TevIVCreateMultiTool();
    auto zoom = [](int direction) {
        auto z = KVCreateRawDevZoomTool();
        z->setDirection(direction);
        return z;
    };
    switch (tag) {
    case 0:
        multi->setTool_forSlot(zoom(0), KVRawDevMultiTool::kSlotPlain);
        multi->setTool_forSlot(TevIVCreateHandTool(), KVRawDevMultiTool::kSlotSpace);
        multi->setTool_forSlot(zoom(1), KVRawDevMultiTool::kSlotAlt);
        break;
    case 1:
        multi->setTool_forSlot(zoom(1), KVRawDevMultiTool::kSlotPlain);
        multi->setTool_forSlot(TevIVCreateHandTool(), KVRawDevMultiTool::kSlotSpace);
        multi->setTool_forSlot(zoom(0), KVRawDevMultiTool::kSlotAlt);
        break;
    default:
        multi->setTool_forSlot(TevIVCreateHandTool(), KVRawDevMultiTool::kSlotPlain);
        multi->setTool_forSlot(zoom(0), KVRawDevMultiTool::kSlotSpace);
        multi->setTool_forSlot(zoom(1), KVRawDevMultiTool::kSlotAlt);
        break;
    }
    multi->setTool_forSlot(std::make_shared<CTevIVImageFileDragTool>(), KVRawDevMultiTool::kSlotShift);
    imageView_->setTool(multi);
    return 0;
}

// Menu commands.

std::optional<bool> ZRLightBoxDividedView::validateMenuItem(pf::MenuItem& item)
{
    // The tags here must stay in step with doMenuItem, which carries them out. An unknown tag
    // gives false.
    const long tag = item.tag();
    switch (tag) {
    case 758:
        item.setState(isLockedImage() ? pf::OnState : pf::OffState);
        return true;
    case 759:
        return !isLockedImage();
    case 850: case 851: case 852: case 853: case 855: case 856: case 857:
        return true;
    case 854:
        item.setState(container_ && container_->synchronizeOperation() ? pf::OnState : pf::OffState);
        return true;
    case 858:
        item.setState(container_ && container_->highlightState() ? pf::OnState : pf::OffState);
        return true;
    case 859:
        item.setState(container_ && container_->shadowState() ? pf::OnState : pf::OffState);
        return true;
    case 860: case 861: case 862:
        // The tag less 859 is the mark number, so 860 to 862 are marks 1 to 3. The host's name for
        // the mark replaces the title only when it is not empty.
        if (ZRPluginHost* host = plugin_ ? plugin_->host() : nullptr)
            if (auto name = host->markName(int(tag - 859)); !name.empty())
                item.setTitle(name);
        return true;
    case 863: case 864: case 865:
        return true;
    default:
        return false;
    }
}

void ZRLightBoxDividedView::doMenuItem(pf::MenuItem& item)
{
    switch (item.tag()) {
    case 758: toggleLockedImage(); break;
    // The lock is tested again here because clearImagePathForcibly would take it off and remove
    // the image anyway.
    case 759: if (!isLockedImage()) clearImagePathForcibly(); break;
    case 850: onZoomIn(&item); break;
    case 851: onZoomOut(&item); break;
    case 852: setViewModeToActualSize(&item); break;
    case 853: setViewModeToFitFromFitEvent(&item); break;
    case 854: if (container_) container_->setSynchronizeOperation(!container_->synchronizeOperation()); break;
    case 855: onRotateClockwise(&item); break;
    case 856: onRotateCounterClockwise(&item); break;
    case 857: onRotate180(&item); break;
    case 858: if (container_) container_->toggleHighlightState(); break;
    case 859: if (container_) container_->toggleShadowState(); break;
    case 860: case 861: case 862: doAddColorMark(int(item.tag() - 859)); break;
    // Mark 0 comes out as 0 in doAddColorMark whatever the file has, so this item takes the mark
    // away.
    case 863: doAddColorMark(0); break;
    case 864: switchRegisterSelection(1); break;
    case 865: switchRegisterSelection(2); break;
    default: break;
    }
}

// Colour marks and selection boxes.

void ZRLightBoxDividedView::doAddColorMark(int mark)
{
    auto t = imagePath_ ? thumbnailForPath(*imagePath_) : nullptr;
    if (!t || t->fullPath().empty())
        return;
    // The thumbnail's data is loaded before its present mark is read, because the next line
    // decides by that mark.
    if (!t->isCompleteLoadData())
        t->loadThumbnailData();
    // Choosing the mark a file already has removes it: mark 2 on a file with mark 2 gives 0, on a
    // file with mark 1 it gives 2.
    const int next = mark == t->colorMark() ? 0 : mark;
    // The value worked out from the shown file is used for its pair as well, so both end with the
    // same mark even if they differed before. Thumbnail and catalogue are written together.
    for (const auto& u : {t, t->pairedThumbnail()}) {
        if (!u || u->fullPath().empty())
            continue;
        if (!u->isCompleteLoadData())
            u->loadThumbnailData();
        u->setColorMark(next);
        next ? ZRDBColorMark::mark_which({u->fullPath()}, next) : ZRDBColorMark::removeMark({u->fullPath()});
    }
    updateColorMarkToggle();
    if (auto strip = plugin_ ? plugin_->pluginThumbnailView() : nullptr)
        strip->setNeedsDisplay();
}

void ZRLightBoxDividedView::updateColorMarkToggle()
{
    auto t = imagePath_ ? thumbnailForPath(*imagePath_) : nullptr;
    // The mark is read from the catalogue, not from the thumbnail. With no file the number is 0,
    // which matches none of the three buttons, so they all go off.
    const int mark = t && !t->fullPath().empty() ? ZRDBColorMark::markNumForPath(t->fullPath()) : 0;
    for (int m = 1; m <= 3; ++m)
        toolView_->colorMarkToggleButton(m)->setState(m == mark ? pf::OnState : pf::OffState);
}

void ZRLightBoxDividedView::updateSelectionButtonsState()
{
    // The boxes hold originals; the pane may show an edit cache.
    auto t = imagePath_ ? thumbnailForPath(*imagePath_) : nullptr;
    const std::string path = t && !t->fullPath().empty() ? t->fullPath() : imagePath_.value_or("");
    auto in = [&](const std::shared_ptr<ZRDBVirtualFolder>& box) { return !path.empty() && box && box->containsPath(path); };
    const bool a = in(ZRDBVirtualFolder::selectionA()), b = in(ZRDBVirtualFolder::selectionB());
    toolView_->selectionAToggleButton()->setState(a ? pf::OnState : pf::OffState);
    toolView_->selectionBToggleButton()->setState(b ? pf::OnState : pf::OffState);
}

void ZRLightBoxDividedView::doAddSelection(int which, pf::Object* toggle)
{
    auto* button = dynamic_cast<pf::Button*>(toggle);
    if (!imagePath_) {
        // An empty pane has nothing to register, so the button that was pressed is put back to
        // off.
        if (button)
            button->setState(pf::OffState);
        return;
    }
    auto t = thumbnailForPath(*imagePath_);
    if (!t || t->fullPath().empty())
        return;
    if (!button || button->state() == pf::OnState)
        switchRegisterSelection(which);
    else
        unregisterSelection(which, *t);
    // The buttons are set again from what the boxes hold. After a registration an unlocked pane
    // has been emptied, so the button just pressed goes off again.
    updateSelectionButtonsState();
}

void ZRLightBoxDividedView::unregisterSelection(int which, const TevKV3Thumbnail& t)
{
    ZRPluginHost* host = plugin_ ? plugin_->host() : nullptr;
    if (!host)
        return;
    // The paired file leaves the box together with the shown one.
    std::vector<std::string> paths{t.fullPath()};
    if (auto pair = t.pairedThumbnail(); pair && !pair->fullPath().empty())
        paths.push_back(pair->fullPath());
    host->doUnregistFilesFromSelectionBox_from(paths, which);
    updateStatusAndProperty();
}

void ZRLightBoxDividedView::switchRegisterSelection(int which)
{
    auto t = imagePath_ ? thumbnailForPath(*imagePath_) : nullptr;
    ZRPluginHost* host = plugin_ ? plugin_->host() : nullptr;
    if (!t || t->fullPath().empty() || !host)
        return;
    std::vector<std::string> paths{t->fullPath()};
    if (auto pair = t->pairedThumbnail(); pair && !pair->fullPath().empty())
        paths.push_back(pair->fullPath());
    // The box itself decides: a file already in it, judged by the thumbnail's path, is taken out,
    // any other is added. Only 1 means selection A; another number means B.
    auto box = which == 1 ? ZRDBVirtualFolder::selectionA() : ZRDBVirtualFolder::selectionB();
    if (box && box->containsPath(t->fullPath())) {
        host->doUnregistFilesFromSelectionBox_from(paths, which);
    } else {
        host->doAddFilesToSelectionBox_to(paths, which);
        // Adding to a box also takes the picture out of the pane, unless the pane is locked;
        // taking a file out of a box leaves the picture where it is.
        doRemoveImage(nullptr);
    }
    updateStatusAndProperty();
}

void ZRLightBoxDividedView::toggleRegisterSelection(int which)
{
    auto t = imagePath_ ? thumbnailForPath(*imagePath_) : nullptr;
    ZRPluginHost* host = plugin_ ? plugin_->host() : nullptr;
    if (!t || t->fullPath().empty() || !host)
        return;
    // Here the thumbnail's own flag chooses the way. The box is asked only afterwards, inside
    // switchRegisterSelection.
    if (!(which == 1 ? t->isSelectionA() : t->isSelectionB()))
        switchRegisterSelection(which);
    else
        unregisterSelection(which, *t);
}

// Rotation.

void ZRLightBoxDividedView::rotate(int angle)
{
    // The window turns the picture of a file it knows in the light box itself
    // (rotateXLBImageAngle_atNumber); it is turned here only when it did not.
    const int turnsBefore = turns_;
    // rotateImageAngle_refresh counts its calls in turns_. If the count was 4 and is 5 after the
    // host's work, the picture has already been turned, and a second turn would make 180 degrees
    // out of 90. A false result from the host leaves the picture as it is.
    if (rotateImageFileAngle(angle) && turns_ == turnsBefore)
        rotateImageAngle_refresh(angle, true);
}

bool ZRLightBoxDividedView::rotateImageFileAngle(int angle)
{
    if (!imagePath_)
        return false;
    // The checks run from the cheapest to the host call, and a missing file or one that cannot be
    // rotated is reported by its own alert. An empty pane or an absent host gives false without a
    // message.
    std::error_code ec;
    if (!std::filesystem::exists(*imagePath_, ec)) {
        ZRLightBoxContainerView::alert("IDGM_ZR5_ERR_INCLUDE_MISSINGFILE");
        return false;
    }
    if (!ZRLightBoxContainerView::isPossibleToRotate(*imagePath_)) {
        ZRLightBoxContainerView::alert("IDGM_KV2_SELECT_NOT_ROTATE_FILES");
        return false;
    }
    ZRPluginHost* host = plugin_ ? plugin_->host() : nullptr;
    if (!host)
        return false;
    std::vector<std::string> paths{*imagePath_};
    if (auto t = thumbnailForPath(*imagePath_))
        if (auto pair = t->pairedThumbnail(); pair && !pair->fullPath().empty())
            paths.push_back(pair->fullPath());
    // The angle travels as an unsigned number: -90 becomes 4294967206, which is -90 again when
    // taken as a signed 32-bit value.
    return host->rotateThumbAngle_withPathArray(uint32_t(angle), paths);
}

void ZRLightBoxDividedView::rotateImageAngle_refresh(int angle, bool refresh)
{
    // Counted before anything can return early, because rotate only needs to know that this method
    // was called, not that a picture was there to turn.
    ++turns_;
    // A turn of -90 becomes 270; 90 and 180 stay as they are.
    const int a = angle < 0 ? angle + 360 : angle;
    auto type = imageProperty_.find(kLightBoxPropertyFileType);
    // For file type 8 only the view's angle changes and the picture stays as it is. For the others
    // the bitmap itself is turned and the angle property is left alone.
    if (type != imageProperty_.end() && type->second.integerValue() == 8) {
        // The view keeps its angle modulo 360, and so does the property.
        imageView_->setAngle(imageView_->angle() + a);
        imageProperty_[kLightBoxPropertyAngle] = imageView_->angle() % 360;
    } else {
        ZRBitmapRef image = imageView_->tevImageWithLock();
        if (!image)
            return;
        ZRBitmapRef turned = ZRImageFilter::rotateImage_angle(image, a);
        if (!turned)
            return;
        const pf::Size size = turned->size();
        // The old image goes before the new size is set and the new image comes after it, so size
        // and picture do not disagree in between.
        imageView_->setTevImage(nullptr);
        imageView_->setOriginalImageSize(size);
        imageView_->setTevImage(turned);
        // A quarter turn swaps x with y and width with height: (10, 20, 300, 200) becomes (20, 10,
        // 200, 300). For a rectangle centred in the picture that is its turned position, and a
        // half turn leaves such a rectangle unchanged.
        if (a % 180 != 0) {
            const pf::Rect r = imageView_->multiAspectTrimmingRect();
            imageView_->setMultiAspectTrimmingRect(pf::Rect(r.minY(), float(r.minX()), r.height(), float(r.width())));
        }
        if (refresh)
            imageView_->setNeedsDisplay();
    }
    if (imagePath_) {
        // The focus frames are read from the file again, since their place depends on its
        // orientation. If no information comes back, the null pointer clears the frames.
        auto exif = ZRExifInfo::initWithPath(*imagePath_);
        setFocusFrameInfoWithExifInfo(exif.get());
    }
    if (refresh && plugin_)
        if (auto strip = plugin_->pluginThumbnailView())
            strip->setNeedsDisplay();
}

// Paths that move.

void ZRLightBoxDividedView::replaceDirPathFrom_to(const std::string& from, const std::string& to)
{
    if (!imagePath_ || from.empty())
        return;
    const std::string& p = *imagePath_;
    // The character after the prefix must be a slash, so that only whole folder names match.
    // Moving /a/b to /x turns /a/b/c.jpg into /x/c.jpg but leaves /a/bc/d.jpg alone. Just the
    // recorded path changes; the picture is not loaded again.
    if (p.size() > from.size() && p.compare(0, from.size(), from) == 0 && p[from.size()] == '/')
        imagePath_ = to + p.substr(from.size());
}

void ZRLightBoxDividedView::removeLightBoxNumFromThumb()
{
    // Only the marks in the strip are taken off; the pane keeps its path and picture, and
    // thumbnailViewDidPrepareDataSource can set the marks again.
    if (imagePath_)
        if (auto t = thumbnailForPath(*imagePath_)) {
            t->setLightBoxNumber(0);
            t->setLightBoxVisible(false);
        }
}

void ZRLightBoxDividedView::thumbnailViewDidPrepareDataSource()
{
    // Number and visible mark are written to the thumbnail once more from the pane's own fields,
    // which hold the valid state when the strip has rebuilt its data.
    if (imagePath_)
        if (auto t = thumbnailForPath(*imagePath_)) {
            t->setLightBoxNumber(number_);
            t->setLightBoxVisible(focus_);
        }
}

void ZRLightBoxDividedView::setFocusFrameInfoWithExifInfo(const ZRExifInfo* exif)
{
    // Starts from no frames, so a null exif, unsuitable flags or an unusable list clears what an
    // earlier file left in the view.
    std::vector<pf::Rect> rects;
    bool on = false;
    if (exif) {
        const auto flags = exif->focusFrameFlag();
        auto frames = exif->focusFrameRect();
        if (flags.size() >= 2 && flags[0] == 1 && flags[1] != 0 && !frames.empty() && frames.size() <= kMaxFocusFrames) {
            const pf::Size size = exif->pixelsSize();
            // Frames of format 8 are not turned here; the others are turned by the angle of the
            // file's orientation.
            const int angle = exif->format() == 8 ? 0 : ZRExifInfo::convertOrientationToAngle(exif->orientation());
            const pf::Size out = exif->outputImageSize();
            for (pf::Rect r : frames) {
                // Clipped to the picture the frames belong to.
                if (size.width > 0 && size.height > 0)
                    r = r.intersection(pf::Rect(pf::Point(), size));
                // A frame wholly outside the picture is dropped. If none is left, the frame type
                // below goes to 0 as well.
                if (r.isEmpty())
                    continue;
                if (angle % 360 != 0) {
                    // The turning needs the size of the picture before the turn. The output size
                    // is preferred, with the pixel size standing in for a side that is not
                    // positive.
                    const double W = out.width > 0 ? out.width : size.width, H = out.height > 0 ? out.height : size.height;
                    // The angle is first brought into 0 to 359, so -90 counts as 270. With W 6000
                    // and H 4000 the frame (1000, 500, 200, 100) becomes (3400, 1000, 100, 200) at
                    // 90, (4800, 3400, 200, 100) at 180 and (500, 4800, 100, 200) at 270.
                    switch ((angle % 360 + 360) % 360) {
                    case 90: r = pf::Rect(H - r.maxY(), r.minX(), r.height(), r.width()); break;
                    case 180: r = pf::Rect(W - r.maxX(), H - r.maxY(), r.width(), r.height()); break;
                    case 270: r = pf::Rect(r.minY(), W - r.maxX(), r.height(), r.width()); break;
                    default: break;
                    }
                }
                rects.push_back(r);
            }
            on = !rects.empty();
        }
    }
    imageView_->setFocusFrameType(on ? 1 : 0);
    imageView_->setFocusFrameRects(rects);
}

void ZRLightBoxDividedView::updateStatusAndProperty()
{
    // Nothing is updated here directly; observers of this name learn from the sender which pane
    // changed.
    pf::NotificationCenter::defaultCenter().postNotificationName_object(kZRLightBoxImageAddedNotification, this);
}

// Layout.

void ZRLightBoxDividedView::toolViewFrameIsChanged()
{
    // The tool strip's layout depends on the link, so this has to run when the link changes as
    // well as when the size does. Without a container the link counts as off.
    toolView_->layoutControls(container_ && container_->synchronizeOperation());
}

void ZRLightBoxDividedView::relocationViews()
{
    const pf::Rect b = bounds();
    toolView_->setFrame(pf::Rect(0, 0, b.width(), ZRLightBoxToolView::kHeight));
    const double h = ZRLightBoxToolView::kHeight;
    // The image gets what the tool strip and a margin of kInset on each side leave. In a pane
    // smaller than that the size stops at zero instead of going negative.
    imageView_->setFrame(pf::Rect(kInset, h + kInset, std::max(0.0, b.width() - 2 * kInset),
                                  std::max(0.0, b.height() - h - 2 * kInset)));
    imageView_->adjustFrameSize();
    toolViewFrameIsChanged();
}

void ZRLightBoxDividedView::setFrame(const pf::Rect& frame)
{
    // The base class takes the frame first, because relocationViews works from bounds().
    pf::View::setFrame(frame);
    relocationViews();
}

void ZRLightBoxDividedView::draw(const pf::Rect&)
{
    auto* gc = pf::GraphicsContext::current();
    if (!gc)
        return;
    gc->setFillColor(pf::Color::colorWithCalibratedWhite(0.16));
    gc->fillRect(bounds());
    if (focus_) {
        // The border shows the focused pane even when the keys go elsewhere; only its colour tells
        // whether the container is active.
        const bool active = container_ && container_->isActive();
        gc->setStrokeColor(active ? pf::Color::colorWithSRGBRed(0.25, 0.55, 0.95) : pf::Color::colorWithCalibratedWhite(0.6));
        gc->strokeRect(bounds().inset(1, 1), 2.0);
    }
}

bool ZRLightBoxDividedView::becomeFirstResponder()
{
    // Taking the keys also takes the focus, through the same notification as setFocus. Giving them
    // up, in resignFirstResponder, posts the active change alone, so the pane stays the focused
    // one.
    auto& nc = pf::NotificationCenter::defaultCenter();
    nc.postNotificationName_object(kZRLightBoxFocusChangeNotification, this);
    nc.postNotificationName_object(kZRLightBoxActiveChangeNotification, this);
    return true;
}

bool ZRLightBoxDividedView::resignFirstResponder()
{
    pf::NotificationCenter::defaultCenter().postNotificationName_object(kZRLightBoxActiveChangeNotification, this);
    return true;
}

// The image view's questions.

bool ZRLightBoxDividedView::editView_willKeyDown(KVRawDevView&, const pf::Event& e)
{
    // An event without characters gives 0, which matches neither key. The cast to unsigned char is
    // needed because tolower is undefined for negative values other than EOF.
    const char c = e.characters.empty() ? 0 : char(std::tolower(static_cast<unsigned char>(e.characters[0])));
    if ((c != 'a' && c != 'b') || !imagePath_)
        return true;
    auto t = thumbnailForPath(*imagePath_);
    ZRPluginHost* host = plugin_ ? plugin_->host() : nullptr;
    if (!t || t->fullPath().empty() || !host)
        return true;
    const int which = c == 'a' ? 1 : 2;
    std::vector<std::string> paths{t->fullPath()};
    if (auto pair = t->pairedThumbnail(); pair && !pair->fullPath().empty())
        paths.push_back(pair->fullPath());
    auto box = which == 1 ? ZRDBVirtualFolder::selectionA() : ZRDBVirtualFolder::selectionB();
    if (box && box->containsPath(t->fullPath())) {
        host->doUnregistFilesFromSelectionBox_from(paths, which);
    } else {
        host->doAddFilesToSelectionBox_to(paths, which);
        // The picture leaves the pane only when the file was added and the pane has the focus;
        // removing a file from the box changes nothing in the pane here. The answer is true on
        // every path, whether or not the key was used.
        if (focus_) {
            doRemoveImage(nullptr);
            updateStatusAndProperty();
        }
    }
    return true;
}

void ZRLightBoxDividedView::editView_clickedFocusFrameWithEvent(KVRawDevView& view, const pf::Event& e)
{
    if (&view != imageView_.get())
        return;
    const pf::Point p = imageView_->pointOfEvent(e);
    for (const pf::Rect& f : imageView_->focusFrameRects()) {
        // The test uses the frame cut to whole numbers, while the scroll further down uses the
        // exact one.
        const pf::Rect whole(std::trunc(f.minX()), std::trunc(f.minY()), std::trunc(f.width()), std::trunc(f.height()));
        pf::Rect r = imageView_->convertImageRect_toViewRect_calcWithScreenImage(
            imageView_->convertOriginalRect_toImageRect_ignoreResize(whole, true), false);
        // Very small frames get a target of 10 points that begins 5 before their edge, so that
        // they can be hit: x 100 with width 4 is tested from 95 to 105.
        if (r.width() <= 9)
            r = pf::Rect(r.minX() - 5, r.minY(), 10, r.height());
        if (r.height() <= 9)
            r = pf::Rect(r.minX(), r.minY() - 5, r.width(), 10);
        if (r.contains(p)) {
            // The mode is changed before the scroll, so that the frame is centred in the picture
            // at its new size. The first frame that contains the point wins where frames overlap.
            setViewModeToActualSize(nullptr);
            imageView_->scrollRectToCenter(imageView_->convertOriginalRect_toImageRect_ignoreResize(f, true));
            return;
        }
    }
}

void ZRLightBoxDividedView::notify(const pf::Notification& n)
{
    if (n.name() == kZRLightBoxFocusChangeNotification) {
        auto* o = n.object();
        if (!o)
            return;
        // The sender may be the pane or either of its two subviews. A sender from this pane sets
        // the flag, one from another pane of the container clears it, and a foreign or null sender
        // changes nothing.
        const bool mine = o == this || o == imageView_.get() || o == toolView_.get();
        // Only the light box's own objects move the focus.
        if (!mine && !(container_ && container_->owns(o)))
            return;
        focus_ = mine;
        toolView_->numberButton()->setState(focus_ ? pf::OnState : pf::OffState);
        if (focus_ && container_)
            container_->updateMagnificationStatusBar();
        // The visible mark in the strip moves with the focus: the pane that loses it clears its
        // own file's mark.
        if (imagePath_)
            if (auto t = thumbnailForPath(*imagePath_))
                t->setLightBoxVisible(focus_);
        if (auto strip = plugin_ ? plugin_->pluginThumbnailView() : nullptr)
            strip->setNeedsDisplay();
        setNeedsDisplay();
        toolView_->setNeedsDisplay();
    } else if (n.name() == "zrImageInfoNameRefreshNotification") {
        // A renamed file keeps its place; nothing is read again.
        const pf::Dictionary& info = n.userInfo();
        // A missing key gives an empty value, so the type tests below fail and the path stays as
        // it is.
        auto at = [&](const char* key) { auto it = info.find(key); return it == info.end() ? pf::Value() : it->second; };
        auto t = at("zrImageInfoNameRefreshNotificationThumbnail").objectAs<TevKV3Thumbnail>();
        if (!t || !imagePath_)
            return;
        const pf::Value oldPath = at("zrImageInfoNameRefreshNotificationOldFullPath");
        const pf::Value oldCache = at("zrImageInfoNameRefreshNotificationOldCachePath");
        // The pane may show either the original or its cache. Whichever old path matches is
        // replaced by the new path of the same kind.
        if (oldPath.isString() && oldPath.stringValue() == *imagePath_)
            imagePath_ = t->fullPath();
        else if (oldCache.isString() && oldCache.stringValue() == *imagePath_)
            imagePath_ = t->cacheFullPath();
    }
}

// Drags and drops.

bool ZRLightBoxDividedView::writePaneDragToPasteboard(const std::shared_ptr<pf::Pasteboard>& pb) const
{
    // The drag carries the thumbnail and, beside it, this pane's token and path, so that another
    // pane can recognise the source. It fails without a thumbnail, so a file the strip does not
    // hold cannot be dragged from here.
    if (!pb || !imagePath_)
        return false;
    auto strip = plugin_ ? plugin_->pluginThumbnailView() : nullptr;
    auto t = thumbnailForPath(*imagePath_);
    const pf::Dictionary pane{{kZRLightBoxImageViewAddressKey, int64_t(dragToken_)}, {kZRLightBoxImageViewPathKey, *imagePath_}};
    return strip && t
           && strip->writeThumbnailsInArray_toPasteboard_additionalDatas({t}, pb,
                                                                        {{kZRLightBoxImageViewPboardType, pf::Value(pane)}});
}

ZRLightBoxDividedView* ZRLightBoxDividedView::paneOfDrag(const pf::DraggingInfo& info) const
{
    // Only a drag of this process (its source is an object here) names a pane.
    if (!info.pasteboard || !info.draggingSource || !container_)
        return nullptr;
    auto plist = info.pasteboard->propertyListForType(kZRLightBoxImageViewPboardType);
    if (!plist || !plist->isDictionary())
        return nullptr;
    const pf::Value& token = (*plist)[kZRLightBoxImageViewAddressKey];
    if (!token.isInteger())
        return nullptr;
    for (auto* p : container_->dividedViews())
        if (int64_t(p->dragToken()) == token.integerValue())
            return p;
    return nullptr;
}

unsigned ZRLightBoxDividedView::draggingEntered(pf::DraggingInfo& info)
{
    if (isLockedImage() || !info.pasteboard || !container_)
        return pf::DragOperationNone;
    // The pane type is tested before the thumbnail type, because a drag that carries both is an
    // exchange between panes. Dropping a pane on itself, or dragging from a locked one, is
    // refused.
    if (info.pasteboard->availableTypeFromArray({kZRLightBoxImageViewPboardType})) {
        auto* source = paneOfDrag(info);
        return source && source != this && !source->isLockedImage() ? unsigned(pf::DragOperationGeneric)
                                                                    : unsigned(pf::DragOperationNone);
    }
    if (!info.pasteboard->availableTypeFromArray({kTevThumbnailPboardType}))
        return pf::DragOperationNone;
    std::vector<std::string> paths;
    for (const auto& t : TevKV3ThumbnailView::draggedThumbnailsFromDraggingInfo(info))
        if (t)
            paths.push_back(t->cacheFullPath());
    if (!container_->containPathsCanSetImage(paths))
        return pf::DragOperationNone;
    return info.sourceOperationMask & 0xF;
}

bool ZRLightBoxDividedView::performDragOperation(pf::DraggingInfo& info)
{
    // The conditions of draggingEntered are tested again, as the drop is judged on its own.
    if (!info.pasteboard || !container_ || isLockedImage())
        return false;
    if (info.pasteboard->availableTypeFromArray({kZRLightBoxImageViewPboardType})) {
        auto* source = paneOfDrag(info);
        if (!source || source == this || source->isLockedImage())
            return false;
        // Both paths are copied before either pane is emptied, since the emptying below erases the
        // originals.
        const std::optional<std::string> mine = imagePath_, theirs = source->imagePath_;
        auto place = [&](ZRLightBoxDividedView* pane, const std::optional<std::string>& path) {
            // A pane whose partner had no file, or whose new file cannot be placed, is emptied.
            // Dropping pane 1 on an empty pane 2 thus moves the picture and leaves pane 1 empty.
            // The trimming rectangle is cleared separately because setImagePath does not touch it.
            if (path && container_->setImagePath_inView(*path, pane))
                return;
            pane->setImagePath(std::nullopt);
            pane->imageView_->setMultiAspectTrimmingRect(pf::Rect());
        };
        // Emptied first, so the strip's marks follow the files.
        source->setLightBoxNumToThumbAndToggleButtonStateForPath(std::nullopt);
        setLightBoxNumToThumbAndToggleButtonStateForPath(std::nullopt);
        place(this, theirs);
        place(source, mine);
        // Recording a path switches the thumbnail's visible mark off, so number and mark are
        // written once more from the final state of both panes.
        for (auto* p : {this, source})
            if (p->imagePath_)
                if (auto t = thumbnailForPath(*p->imagePath_)) {
                    t->setLightBoxNumber(p->number_);
                    t->setLightBoxVisible(p->focus_);
                }
        return true;
    }
    if (!info.pasteboard->availableTypeFromArray({kTevThumbnailPboardType}))
        return false;
    updateStatusAndProperty();
    std::vector<std::string> paths;
    bool missing = false;
    std::error_code ec;
    for (const auto& t : TevKV3ThumbnailView::draggedThumbnailsFromDraggingInfo(info)) {
        // Files that are gone are left out and the rest still placed; one alert at the end covers
        // them, however many there were.
        if (!t || t->fullPath().empty() || !std::filesystem::exists(t->fullPath(), ec)) {
            missing = true;
            continue;
        }
        const std::string cache = t->cacheFullPath();
        // The cache is shown when it exists on disk, otherwise the original, whose existence was
        // tested just above.
        paths.push_back(std::filesystem::exists(cache, ec) ? cache : t->fullPath());
    }
    container_->setImagePaths_toView(paths, this);
    if (missing)
        ZRLightBoxContainerView::alert("IDGM_KL3_ERR_ADD_MISSINGFILE");
    return true;
}
