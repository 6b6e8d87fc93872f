/*
 * Holds four comparison panes, arranges the visible ones in a grid, fills them with image files
 * and keeps their scroll, zoom and rotation in step while the screen link is on. Path lists are
 * filtered, matched with unlocked panes and loaded one by one, after which the new pictures take
 * over the view of one that stayed. The panes' image views report scrolling and zooming by
 * notification, and notify passes this on to the other panes. restrainScrollSync_,
 * isSetMagnification_ and isScrolling_ keep changes made here from being linked again. awake must
 * run before the panes are laid out and linked.
 */
#include "plugins/lightbox/ZRLightBoxContainerView.h"

#include "platform/UserDefaults.h"
#include "platform/ui/Button.h"
#include "platform/ui/Matrix.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/Window.h"
#include "plugins/lightbox/ZRLightBoxAdditionalSettingDialog.h"
#include "plugins/lightbox/ZRLightBoxDividedView.h"
#include "plugins/lightbox/ZRLightBoxPlugin.h"
#include "plugins/lightbox/ZRLightBoxToolView.h"
#include "sdk/core/ZRFormatString.h"
#include "sdk/imaging/ZRExifInfo.h"
#include "sdk/imaging/ZRUtilsFileType.h"
#include "sdk/rawdevcontrol/TevImgProperty.h"
#include "sdk/rawdevcontrol/TevRawProcedure.h"
#include "sdk/thumbnails/TevKV3ThumbnailView.h"
#include "sdk/ui/ZRAlertDialogController.h"
#include "sdk/ui/ZRHistogramView.h"

#include <sys/stat.h>
#include <linux/fs.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace {

pf::UserDefaults& defaults() { return pf::UserDefaults::standardUserDefaults(); }

double rounded(double v) { return std::round(v); }

} // namespace

void ZRLightBoxContainerView::alert(const char* id)
{
    ZRAlertDialogController a;
    a.doAlert(ZRAlertDialogController::localized(id));
}

ZRLightBoxContainerView::ZRLightBoxContainerView(const pf::Rect& frame, ZRLightBoxPlugin* plugin)
    : pf::View(frame), plugin_(plugin)
{
    // The four panes live as long as the container, whatever the layout shows. Their frame here is
    // a placeholder until relocationViews sets the real one.
    for (auto& p : panes_) {
        p = std::make_shared<ZRLightBoxDividedView>(pf::Rect(0, 0, 100, 100), plugin);
        p->setContainer(this);
    }
    selectNextWhenAdding_ = defaults().boolForKey(kSelectNextKey);
    addBySelecting_ = defaults().boolForKey(kAddBySelectingKey);
}

ZRLightBoxContainerView::~ZRLightBoxContainerView()
{
    *alive_ = false;
    saveSelectAddingFlag();
    // Observers and timers go first, as their blocks hold a plain this pointer.
    removeObserver();
    removeDidZoomProcTimer();
    // A pane is shared and may outlive the container, so its pointer back is cleared.
    for (auto& p : panes_)
        p->setContainer(nullptr);
}

void ZRLightBoxContainerView::removeObserver()
{
    for (auto& t : tokens_)
        pf::NotificationCenter::defaultCenter().removeObserver(t);
    tokens_.clear();
}

void ZRLightBoxContainerView::awake()
{
    // The blocks lock this weak pointer before they touch the container; it expires together with
    // alive_.
    std::weak_ptr<bool> alive = alive_;
    auto& nc = pf::NotificationCenter::defaultCenter();
    for (const char* name : {kZRLightBoxFocusChangeNotification, kZRLightBoxActiveChangeNotification,
                             kCTevNSImageEditViewWillScroll, kZREditViewMagnificationForOriginalIsChangedNotification,
                             "zrOptionDlgPushedOkButtonNotification"})
        tokens_.push_back(nc.addObserverForName_object_usingBlock(name, nullptr, [this, alive](const pf::Notification& n) {
            if (alive.lock())
                notify(n);
        }));
    // The panes' box and mark toggles follow the boxes and the marks.
    for (const char* name : {"zrSelectionBoxAddNotification", "zrSelectionBoxRemoveNotification",
                             "zrColorMarkChangeNotification"})
        tokens_.push_back(nc.addObserverForName_object_usingBlock(name, nullptr, [this, alive, name](const pf::Notification&) {
            // A container that is not in a window's view tree ignores the change.
            if (!alive.lock() || !superview())
                return;
            const bool boxes = std::string(name) != "zrColorMarkChangeNotification";
            for (auto& p : panes_)
                if (p->imagePath())
                    boxes ? p->updateSelectionButtonsState() : p->updateColorMarkToggle();
        }));
    ZRPluginHost* host = plugin_ ? plugin_->host() : nullptr;
    tokens_.push_back(nc.addObserverForName_object_usingBlock(
        kZRHistogramViewDidChangeVisibleChannelNotification, host ? host->getPropertyHistogramView() : nullptr,
        [this, alive](const pf::Notification& n) {
            if (alive.lock() && superview())
                onVisibleChannelOfHistogramViewIsChanged(n.object());
        }));
    // The layout comes first because it puts the panes into the view tree; numbers, focus, tool
    // and link are then set on panes that are in place.
    setDivideMode(21);
    int n = 1;
    for (auto& p : panes_) {
        p->setNumber(n++);
        p->imageView()->setSupportRetinaDisplay(defaults().boolForKey("TevUDSupportRetinaDisplay"));
    }
    panes_[0]->setFocus(true);
    // With no sender the method asks the host for its histogram, so the panes start with the
    // channel that is visible now.
    onVisibleChannelOfHistogramViewIsChanged(nullptr);
    // Tag 2 is not one of the two zoom tags, so this selects the tool without changing the
    // magnification.
    setToolWithMatrixTag(2);
    setSynchronizeOperation(true);
}

// Layout.

std::vector<ZRLightBoxDividedView*> ZRLightBoxContainerView::dividedViews() const
{
    return {panes_[0].get(), panes_[1].get(), panes_[2].get(), panes_[3].get()};
}

std::vector<ZRLightBoxDividedView*> ZRLightBoxContainerView::visibleViews() const
{
    auto all = dividedViews();
    // The clamp keeps resize from growing the list, which would add null panes.
    all.resize(std::size_t(std::clamp(visibleViewsCount(), 0, 4)));
    return all;
}

std::vector<ZRLightBoxDividedView*> ZRLightBoxContainerView::visibleViewsSortedByAdding() const
{
    // The order for placing starts at the focus and wraps round: with four visible panes and the
    // focus on pane 3 it is 3, 4, 1, 2. Without a visible focus it stays 1, 2, 3, 4.
    auto visible = visibleViews();
    auto* focus = focussedView();
    auto it = std::find(visible.begin(), visible.end(), focus);
    if (it != visible.end())
        std::rotate(visible.begin(), it, visible.end());
    return visible;
}

// Cells are counted row by row. In 900 x 600 with one row of three columns, k = 2 gives x 600, y 0
// and a size of 300 x 600. Without flipping, row 0 is at the bottom: in a 2 x 2 grid of that size
// k = 1 gets y 300, the upper right cell.
pf::Rect ZRLightBoxContainerView::gridCell(std::size_t k, int rows, int columns, const pf::Rect& bounds, bool flipped)
{
    const int i = int(k) / columns, j = int(k) % columns;
    const double W = bounds.width(), H = bounds.height();
    const int row = flipped ? i : rows - 1 - i;
    return pf::Rect(rounded(j * W / columns), rounded(row * H / rows), rounded(W / columns), rounded(H / rows));
}

void ZRLightBoxContainerView::relocationViews()
{
    // At least one row and column, since gridCell divides by both.
    const int cols = std::max(1, divideColumnCount()), rows = std::max(1, divideRowCount());
    std::size_t k = 0;
    for (auto* p : visibleViews())
        p->setFrame(gridCell(k++, rows, cols, bounds(), true));
}

void ZRLightBoxContainerView::setFrame(const pf::Rect& frame)
{
    pf::View::setFrame(frame);
    relocationViews();
}

// The tens digit counts columns and the ones digit rows, which is also how changeFocuss reads
// them: 31 is three panes side by side, 13 three on top of each other. Another value leaves the
// layout as it is.
void ZRLightBoxContainerView::setDivideMode(int mode)
{
    if (mode != 21 && mode != 31 && mode != 12 && mode != 13 && mode != 22)
        return;
    if (plugin_ && plugin_->controlAreaViewController())
        if (auto popup = plugin_->controlAreaViewController()->xlbLayoutPopup())
            popup->selectItemWithTag(mode);
    // New frames can make the image views scroll or zoom by themselves; the two flags keep that
    // from being linked to the other panes.
    restrainScrollSync_ = isSetMagnification_ = true;
    divideMode_ = mode;
    // Taking out all panes before adding the visible ones keeps the subviews in pane order. A pane
    // that is left out keeps its image path.
    for (auto& p : panes_)
        p->removeFromSuperview();
    for (std::size_t i = 0; i < std::size_t(visibleViewsCount()) && i < panes_.size(); ++i)
        addSubview(panes_[i]);
    relocationViews();
    updateMagnificationStatusBar();
    restrainScrollSync_ = isSetMagnification_ = false;
    setNeedsDisplay();
    if (plugin_)
        if (auto strip = plugin_->pluginThumbnailView()) {
            strip->setVisibleLightBoxViewCount(visibleViewsCount());
            strip->setNeedsDisplay();
        }
    // Sets the link to the state it already has, for the sake of the toolViewFrameIsChanged call
    // to each pane after the new layout.
    setSynchronizeOperation(synchronizeOperation());
}

void ZRLightBoxContainerView::doChangeDivided(pf::Object* sender)
{
    if (auto* popup = dynamic_cast<pf::PopUpButton*>(sender))
        setDivideMode(int(popup->selectedTag()));
}

// Focus.

ZRLightBoxDividedView* ZRLightBoxContainerView::focussedView() const
{
    for (auto& p : panes_)
        if (p->isFocus())
            return p.get();
    return nullptr;
}

ZRLightBoxDividedView* ZRLightBoxContainerView::getNextFocussedView(ZRLightBoxDividedView* pane) const
{
    // The order starts at the focus and wraps. With three panes and the focus on pane 2 it is 2,
    // 3, 1, so pane 1 at index 2 is followed by (2 + 1) % 3 = 0, pane 2. A pane that is not
    // visible has index -1 and gives the first one.
    const auto order = visibleViewsSortedByAdding();
    if (order.empty())
        return nullptr;
    auto it = std::find(order.begin(), order.end(), pane);
    const long i = it == order.end() ? -1 : long(it - order.begin());
    return order[std::size_t((i + 1) % long(order.size()))];
}

void ZRLightBoxContainerView::changeFocuss(int key)
{
    auto* focus = focussedView();
    const auto visible = visibleViews();
    auto it = std::find(visible.begin(), visible.end(), focus);
    // The arrows move from a visible focus only; with the focus on a hidden pane nothing happens.
    if (!focus || it == visible.end())
        return;
    int i = int(it - visible.begin());
    const int last = int(visible.size()) - 1;
    using namespace pf::KeyCode;
    // In a single row or column only the two arrows along it move the focus, and they stop at the
    // ends.
    if (divideMode_ == 21 || divideMode_ == 31) {
        if (key == LeftArrow)
            i = std::max(0, i - 1);
        else if (key == RightArrow)
            i = std::min(last, i + 1);
    } else if (divideMode_ == 12 || divideMode_ == 13) {
        if (key == DownArrow)
            i = std::min(last, i + 1);
        else if (key == UpArrow)
            i = std::max(0, i - 1);
    } else if (divideMode_ == 22) {
        // In the 2 x 2 grid the arrow picks the column or row outright, so an arrow towards the
        // edge keeps the pane. From index 1, upper right, Down gives 2 + 1 = 3, lower right.
        const int col = i % 2, row = i / 2;
        if (key == LeftArrow)
            i = row * 2;
        else if (key == RightArrow)
            i = row * 2 + 1;
        else if (key == DownArrow)
            i = 2 + col;
        else if (key == UpArrow)
            i = col;
    }
    visible[std::size_t(i)]->setFocus(true);
}

void ZRLightBoxContainerView::keyDown(pf::Event& e)
{
    using namespace pf::KeyCode;
    if (e.keyCode != LeftArrow && e.keyCode != RightArrow && e.keyCode != DownArrow && e.keyCode != UpArrow) {
        // Keys other than the arrows go on to the base class.
        pf::View::keyDown(e);
        return;
    }
    changeFocuss(e.keyCode);
    // The focus is read again after the move, so the next key goes to the image view of the new
    // pane.
    if (auto* f = focussedView(); f && window())
        window()->makeFirstResponder(f->imageView().get());
}

bool ZRLightBoxContainerView::isActive() const
{
    for (auto* p : visibleViews())
        if (p->isActive())
            return true;
    return false;
}

void ZRLightBoxContainerView::updateImageViewActive()
{
    // One active visible pane is enough to give the active background to all four, including the
    // hidden ones.
    const bool active = isActive();
    for (auto& p : panes_) {
        active ? p->imageView()->setActiveBackColor() : p->imageView()->setDeactiveBackColor();
        p->toolView()->setNeedsDisplay();
        p->setNeedsDisplay();
    }
    setNeedsDisplay();
}

// Placing.

std::vector<std::string> ZRLightBoxContainerView::dividedViewsImagePaths() const
{
    // One entry per pane in pane order, hidden panes included and empty for a pane without a
    // picture.
    std::vector<std::string> out;
    for (auto& p : panes_)
        out.push_back(p->imagePath().value_or(""));
    return out;
}

bool ZRLightBoxContainerView::canSetImagePath(const std::string& path) const
{
    // A picture in a hidden pane counts as shown too, so the same file cannot be placed twice. An
    // empty path is refused as long as one pane is empty, because it equals that pane's entry.
    const auto shown = dividedViewsImagePaths();
    return std::find(shown.begin(), shown.end(), path) == shown.end();
}

bool ZRLightBoxContainerView::containPathsCanSetImage(const std::vector<std::string>& paths) const
{
    // Uses the same tests as setImagePaths_toView, so true means that at least one path would pass
    // its filter.
    for (const auto& p : paths)
        if (canSetImagePath(p) && ZRUtilsGetFileKind(p) == 1)
            return true;
    return false;
}

// Returns the unlocked panes in the given order. If the first of them comes after a locked one,
// the user is asked whether to start there: with pane 2 locked, the order 2, 3, 1 asks about pane
// 3 and gives 3, 1. Cancel returns an empty list, so nothing is placed.
std::vector<ZRLightBoxDividedView*> ZRLightBoxContainerView::removeLockedView(const std::vector<ZRLightBoxDividedView*>& panes)
{
    std::vector<ZRLightBoxDividedView*> out;
    bool lockedBefore = false, asked = false;
    for (auto* p : panes) {
        if (p->isLockedImage()) {
            lockedBefore = true;
            continue;
        }
        if (out.empty() && lockedBefore && !asked && p->getNumber() != 0) {
            asked = true;
            ZRAlertDialogController a;
            const std::string text = ZRFormatString(
                ZRAlertDialogController::localized("IDGM_KV2_REGIST_FROM_UNLOCKED_AREA"), {p->getNumber()});
            if (!a.doAlertWithCancel(text))
                return {};
        }
        out.push_back(p);
    }
    return out;
}

void ZRLightBoxContainerView::checkAndAlertIfNoSpaceToAdd() const
{
    // One unlocked visible pane is enough to stay silent.
    for (auto* p : visibleViews())
        if (!p->isLockedImage())
            return;
    alert("IDGM_KV2_CANNOT_REGIST");
}

void ZRLightBoxContainerView::setImagePaths_withOriginalPaths(const std::vector<std::string>& display,
                                                              const std::vector<std::string>& originals)
{
    std::vector<std::string> list;
    bool missing = false;
    // With an error code exists does not throw; a path that cannot be examined counts as missing.
    std::error_code ec;
    for (std::size_t i = 0; i < originals.size(); ++i) {
        if (std::filesystem::exists(originals[i], ec))
            list.push_back(i < display.size() && !display[i].empty() ? display[i] : originals[i]);
        else
            missing = true;
    }
    // The files that exist are placed first; the missing ones then share a single alert, however
    // many they are.
    setImagePaths(list);
    if (missing)
        alert("IDGM_KL3_ERR_ADD_MISSINGFILE");
}

void ZRLightBoxContainerView::setImagePaths_withOriginalPaths_toView(const std::vector<std::string>& display,
                                                                     const std::vector<std::string>& originals,
                                                                     ZRLightBoxDividedView* pane)
{
    // The two lists belong together by index; a display list that is too short falls back to the
    // original for the rest.
    std::vector<std::string> list;
    bool missing = false;
    std::error_code ec;
    for (std::size_t i = 0; i < originals.size(); ++i) {
        if (!std::filesystem::exists(originals[i], ec)) {
            missing = true;
            continue;
        }
        const bool hasDisplay = i < display.size() && !display[i].empty();
        // An edit-cache copy that is not made yet: the original is shown.
        list.push_back(hasDisplay && std::filesystem::exists(display[i], ec) ? display[i] : originals[i]);
    }
    setImagePaths_toView(list, pane);
    if (missing)
        alert("IDGM_KL3_ERR_ADD_MISSINGFILE");
}

void ZRLightBoxContainerView::setImagePaths(const std::vector<std::string>& paths)
{
    setImagePaths_toView(paths, nullptr);
}

void ZRLightBoxContainerView::setImagePaths_toView(const std::vector<std::string>& given, ZRLightBoxDividedView* target)
{
    // Drops paths that a pane already shows, files of another kind and repeats within the list. If
    // nothing remains, the panes and the flags are left untouched.
    std::vector<std::string> paths;
    const auto shown = dividedViewsImagePaths();
    for (const auto& p : given)
        if (std::find(shown.begin(), shown.end(), p) == shown.end() && ZRUtilsGetFileKind(p) == 1
            && std::find(paths.begin(), paths.end(), p) == paths.end())
            paths.push_back(p);
    if (paths.empty())
        return;
    // A locked target takes nothing, and the picture does not move on to another pane. The user is
    // told only when every visible pane is locked.
    if (target && target->isLockedImage()) {
        checkAndAlertIfNoSpaceToAdd();
        return;
    }
    restrainScrollSync_ = true;
    std::vector<ZRLightBoxDividedView*> order;
    if (target) {
        order = visibleViews();
        // Turns the list until the target leads, for example 3, 4, 1, 2 for pane 3. The limit of
        // four turns ends the loop when the target is not visible.
        for (int i = 0; i < 4 && !order.empty() && order.front() != target; ++i)
            std::rotate(order.begin(), order.begin() + 1, order.end());
    } else {
        order = visibleViewsSortedByAdding();
    }
    // Taken before placing, which overwrites the paths, modes and scroll positions it records. The
    // order matters, as placeWithCarryOver uses the first entry that still fits.
    std::vector<Snapshot> snapshot;
    if (synchronizeOperation()) {
        std::vector<ZRLightBoxDividedView*> list = visibleViews();
        if (target)
            list = order;
        for (auto* p : list)
            snapshot.push_back({p, p->imagePath().value_or(""), p->imageViewVisibleRect(), p->imageViewMode(),
                                p->imageView()->magnificationForOriginal()});
    }
    // Locked panes leave the order only after the snapshot. They keep their picture and can
    // therefore serve as the model for the new ones.
    order = removeLockedView(order);
    placeWithCarryOver(paths, order, std::move(snapshot), target != nullptr);
    restrainScrollSync_ = false;
}

void ZRLightBoxContainerView::placeWithCarryOver(const std::vector<std::string>& paths,
                                                 const std::vector<ZRLightBoxDividedView*>& order,
                                                 std::vector<Snapshot> snapshot, bool toView)
{
    // Read once, so the whole placement follows one link state.
    const bool linked = synchronizeOperation();
    std::vector<ZRLightBoxDividedView*> filled;
    ZRLightBoxDividedView* last = nullptr;
    // Loading changes the magnification of a pane; with the flag set linkMagnification ignores
    // this.
    if (linked)
        isSetMagnification_ = true;
    // Paths beyond the number of free panes are dropped: three paths for two panes fill two.
    for (std::size_t i = 0; i < paths.size() && i < order.size(); ++i)
        if (setImagePath_inView(paths[i], order[i])) {
            last = order[i];
            filled.push_back(order[i]);
        }
    if (linked) {
        isSetMagnification_ = false;
        // Pictures of another pixel size make the whole comparison fit.
        pf::Size R;
        // The first pane with a usable size sets the reference R, and the others are compared with
        // it. 6000 x 4000 against 4000 x 6000 counts as different.
        bool differ = false;
        for (auto* p : visibleViews()) {
            if (!p->imagePath())
                continue;
            auto exif = ZRExifInfo::initWithPath(*p->imagePath());
            pf::Size S = exif ? exif->pixelsSize() : pf::Size();
            // A file without Exif sizes is measured by its picture.
            if (S.width <= 0 || S.height <= 0)
                S = p->imageView()->imageSize();
            if (R.width <= 0 && R.height <= 0) {
                R = S;
                continue;
            }
            // A pane whose picture or size is not known yet does not count as different.
            if (p->imageView()->imageSize().width <= 0 || S.width <= 0 || R.width <= 0 || S == R)
                continue;
            differ = true;
            break;
        }
        if (differ) {
            // All visible panes are fitted here, also those that kept their picture.
            for (auto* p : visibleViews())
                p->setViewModeToFitWithViewArray({p});
        } else {
            // The model is the first recorded pane that still shows the same file; its zoom and
            // position are passed on to the new pictures.
            const Snapshot* model = nullptr;
            for (const auto& s : snapshot)
                if (!s.path.empty() && s.view->imagePath() && *s.view->imagePath() == s.path) {
                    model = &s;
                    break;
                }
            for (auto* p : filled) {
                isSetMagnification_ = true;
                // Without a model, or with one that was not freely zoomed, there is no position to
                // take over and the new picture is fitted.
                if (!model || model->mode != KVRawDevView::kViewModeFree) {
                    p->setViewModeToFitWithViewArray({p});
                } else {
                    p->setViewModeToActualSizeWithViewArray({p});
                    // The recorded rectangle was measured at the model's magnification, so
                    // magnification and frame size must be set before scrolling to it.
                    p->imageView()->setMagnificationForOriginal_adjustScroll(model->magnification, false);
                    p->imageView()->adjustFrameSize();
                    p->imageView()->scrollRectToCenter(model->visibleRect);
                    if (toView) {
                        // Ends a development that began before the new zoom and plans a fresh one
                        // half a second later.
                        p->imageView()->stopDevelopmentThreadWithTimeout(kZoomStopLimit);
                        p->imageView()->runDevelopmentThreadAfterDelay(0.5);
                    }
                }
                isSetMagnification_ = false;
            }
        }
    }
    // The focus moves past the last pane that was filled: with two panes and one file placed in
    // pane 1, pane 2 gets the next file.
    if (selectNextWhenAdding_ && last)
        if (auto* next = getNextFocussedView(last))
            next->setFocus(true);
}

pf::Dictionary ZRLightBoxContainerView::filePropertyOfFile(const std::string& path)
{
    pf::Dictionary d;
    auto exif = ZRExifInfo::initWithPath(path);
    // Format 0 stands for a file without Exif data.
    const int format = exif ? int(exif->format()) : 0;
    d[kLightBoxPropertyFileType] = format;
    int angle = 0;
    // Exif orientations 3, 6 and 8 are the pure rotations; the upright and the mirrored ones give
    // angle 0, and so does a file without Exif data.
    switch (exif ? exif->orientation() : 1) {
    case 3: angle = 180; break;
    case 6: angle = 90; break;
    case 8: angle = 270; break;
    default: break;
    }
    d[kLightBoxPropertyAngle] = angle;
    // Only for the format that setImagePath_inView hands to a raw decoder. The Bayer data is not
    // loaded, as the default tone mode is all that is asked for.
    if (format == 8)
        if (auto property = TevImgProperty::openFile(path)) {
            auto procedure = TevRawProcedure::newProcedure();
            int16_t tone = 0;
            if (procedure->setupProcWithImgProperty_loadBayer(property, false) && procedure->defaultToneMode(&tone)
                && tone == 4)
                d[kLightBoxPropertyDisableAutoTone] = true;
            // Released whether or not the setup succeeded.
            procedure->releaseInterface();
        }
    return d;
}

// Loads one file into one pane. False means that there was no pane or no path; a file type outside
// the list below returns true and leaves the pane's picture as it was.
bool ZRLightBoxContainerView::setImagePath_inView(const std::string& path, ZRLightBoxDividedView* pane)
{
    if (!pane)
        return false;
    auto& view = *pane->imageView();
    // A development still running for the old picture is stopped before its data is replaced.
    view.stopDevelopmentThreadWithTimeout(kPlaceStopLimit);
    if (path.empty())
        return false;
    const int type = ZRUtilsGetFileType(path);
    if (type != 1 && type != 2 && type != 6 && type != 8 && type != 12 && type != 21 && type != 27)
        return true;
    auto exif = ZRExifInfo::initWithPath(path);
    if (!view.shouldShowHighResImage())
        view.setParameterIsShootingSetting(true);
    if (exif && exif->format() == 8) {
        pf::Dictionary property = filePropertyOfFile(path);
        std::shared_ptr<TevRawProcedure> decoder;
        if (auto image = TevImgProperty::openFile(path)) {
            // This decoder loads the Bayer data, unlike the short-lived one in filePropertyOfFile,
            // because the view keeps it for the development.
            decoder = TevRawProcedure::newProcedure();
            if (decoder->setupProcWithImgProperty_loadBayer(image, true))
                property[kLightBoxPropertyBitsPerSample] = 16;
            else
                decoder.reset();
        }
        // If the file cannot be decoded its properties are dropped too, so the angle below falls
        // back to 0.
        if (!decoder)
            property.clear();
        // The old picture, its size and its filters are cleared before the new decoder arrives, so
        // nothing of them is applied to the new file.
        view.setTevImage(nullptr);
        view.setOriginalImageSize(pf::Size());
        view.clearFilters();
        pane->setImageProperty(property);
        view.setRawDecoder(decoder);
        auto angle = property.find(kLightBoxPropertyAngle);
        view.setAngle(angle == property.end() ? 0 : int(angle->second.integerValue()));
        view.setFlipDirection(-1);
        pane->setLightBoxNumToThumbAndToggleButtonStateForPath(path);
        // The screennail is shown at once and the development follows half a second later.
        view.showScreennail();
        view.runDevelopmentThreadAfterDelay(0.5);
        // The view's angle is set separately in this branch, and the rectangle is requested
        // without orientation; the branch that uses setImagePath requests it with orientation.
        view.setMultiAspectTrimmingRect(exif->multiAspectTrimmingRectApplyOrientation(false));
    } else if (type == 2 && exif && exif->compressionType() == 5) {
        alert("IDGM_ZR5_ERR_SELECT_FILES_DIFF_FUNCTION");
        view.setMultiAspectTrimmingRect(pf::Rect());
    } else {
        pane->setImagePath(path);
        if (exif)
            view.setMultiAspectTrimmingRect(exif->multiAspectTrimmingRectApplyOrientation(true));
    }
    pane->setFocusFrameInfoWithExifInfo(exif.get());
    return true;
}

// Ends at the first pane that shows the path and gives up its picture. If removeImage answers
// false the search goes on, and without a success the result is false.
bool ZRLightBoxContainerView::removeFromLightBox(const std::string& path)
{
    // Paths are compared as they are: Linux file names tell letter case apart.
    for (auto& p : panes_)
        if (p->imagePath() && *p->imagePath() == path && p->removeImage())
            return true;
    return false;
}

// Rotation.

bool ZRLightBoxContainerView::isPossibleToRotate(const std::string& path)
{
    namespace fs = std::filesystem;
    // Keeps exists from throwing; a path that cannot be examined is not rotatable.
    std::error_code ec;
    if (path.empty() || !fs::exists(path, ec))
        return false;
    // Locked: immutable or append-only.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    // A file that cannot be opened skips this test and is left to the access check below.
    if (fd >= 0) {
        int attrs = 0;
        // Not every file system answers this request; without an answer the attributes do not
        // decide.
        const bool got = ::ioctl(fd, FS_IOC_GETFLAGS, &attrs) == 0;
        ::close(fd);
        if (got && (attrs & (FS_IMMUTABLE_FL | FS_APPEND_FL)))
            return false;
    }
    const std::string folder = fs::path(path).parent_path().string();
    // AT_EACCESS tests with the effective user and group. The folder must be writable as well as
    // the file. A bare file name has an empty parent path, which fails the test and gives false.
    if (::faccessat(AT_FDCWD, path.c_str(), R_OK | W_OK, AT_EACCESS) != 0
        || ::faccessat(AT_FDCWD, folder.c_str(), R_OK | W_OK, AT_EACCESS) != 0)
        return false;
    const int type = ZRUtilsGetFileType(path);
    // These three types are refused even when the file is writable.
    return type != 6 && type != 21 && type != 27;
}

void ZRLightBoxContainerView::rotateAll(int angle, pf::Object* sender)
{
    // The former value is put back on each way out, so a caller that has already restrained
    // scrolling keeps its setting.
    const bool restrain = restrainScrollSync_;
    restrainScrollSync_ = true;
    // A rotation that the plugin sends concerns the focussed pane alone, even with the link on.
    const bool fromPlugin = sender && sender == static_cast<pf::Object*>(plugin_);
    if (synchronizeOperation() && !fromPlugin) {
        // All panes are tested before the first one turns, so a quarter turn affects either all
        // pictures or none. A half turn is not tested.
        if (angle != 180)
            for (auto& p : panes_)
                if (p->imagePath() && !isPossibleToRotate(*p->imagePath())) {
                    alert("IDGM_INVALID_ROTATE_ALL");
                    restrainScrollSync_ = restrain;
                    return;
                }
        // Hidden panes with a picture turn too.
        for (auto& p : panes_) {
            if (!p->imagePath())
                continue;
            if (angle == 90)
                p->onRotateClockwise(sender);
            else if (angle == -90)
                p->onRotateCounterClockwise(sender);
            else
                p->onRotate180(sender);
        }
    } else if (auto* f = focussedView()) {
        if (angle == 90)
            f->onRotateClockwise(sender);
        else if (angle == -90)
            f->onRotateCounterClockwise(sender);
        else
            f->onRotate180(sender);
    }
    restrainScrollSync_ = restrain;
}

// Warnings.

bool ZRLightBoxContainerView::highlightState() const
{
    // The button holds the state; without a control area or button the answer is off.
    auto c = plugin_ ? plugin_->controlAreaViewController() : nullptr;
    return c && c->hiliteButton() && c->hiliteButton()->state() == pf::OnState;
}

bool ZRLightBoxContainerView::shadowState() const
{
    auto c = plugin_ ? plugin_->controlAreaViewController() : nullptr;
    return c && c->shadowButton() && c->shadowButton()->state() == pf::OnState;
}

void ZRLightBoxContainerView::setHighlightState(bool on)
{
    auto c = plugin_ ? plugin_->controlAreaViewController() : nullptr;
    if (!c || !c->hiliteButton())
        return;
    c->hiliteButton()->setState(on ? pf::OnState : pf::OffState);
    // Calls the button's action directly, so that the panes follow a state set from code.
    doHighlightDisplayButton(c->hiliteButton().get());
}

void ZRLightBoxContainerView::setShadowState(bool on)
{
    auto c = plugin_ ? plugin_->controlAreaViewController() : nullptr;
    if (!c || !c->shadowButton())
        return;
    c->shadowButton()->setState(on ? pf::OnState : pf::OffState);
    doShadowDisplayButton(c->shadowButton().get());
}

void ZRLightBoxContainerView::doHighlightDisplayButton(pf::Object* button)
{
    auto* b = dynamic_cast<pf::Button*>(button);
    // A sender that is not a button counts as off.
    const bool on = b && b->state() == pf::OnState;
    for (auto& p : panes_)
        p->imageView()->setShowHilite(on);
    setNeedsDisplay();
}

void ZRLightBoxContainerView::onVisibleChannelOfHistogramViewIsChanged(pf::Object* histogramView)
{
    // Lets awake call this without a notification; the host's histogram is looked up instead.
    if (!histogramView && plugin_ && plugin_->host())
        histogramView = plugin_->host()->getPropertyHistogramView();
    auto* histogram = dynamic_cast<ZRHistogramView*>(histogramView);
    // Indexed by the histogram's channel: 0 becomes 5, while 1 to 4 keep their number. Without a
    // histogram channel 0 is used, so the panes get 5.
    static constexpr int kCodeOfChannel[] = {5, 1, 2, 3, 4};
    const int channel = histogram ? histogram->visibleChannel() : 0;
    // Keeps the index inside the table.
    if (channel < 0 || channel > 4)
        return;
    for (auto& p : panes_)
        p->imageView()->setVisibleHiliteShadowChannel(kCodeOfChannel[channel]);
    setNeedsDisplay();
}

void ZRLightBoxContainerView::doShadowDisplayButton(pf::Object* button)
{
    auto* b = dynamic_cast<pf::Button*>(button);
    const bool on = b && b->state() == pf::OnState;
    for (auto& p : panes_)
        p->imageView()->setShowShadow(on);
    setNeedsDisplay();
}

void ZRLightBoxContainerView::updateMagnificationStatusBar()
{
    ZRPluginHost* host = plugin_ ? plugin_->host() : nullptr;
    // The text goes into the last item, and only if the bar has more than five.
    if (!host || host->statusBarItemCount() <= 5)
        return;
    // Stays empty when the focussed pane is hidden or has no picture, which clears the old value.
    // A magnification of 0.5 is shown as 50.0%.
    std::string text;
    for (auto* p : visibleViewsSortedByAdding())
        if (p->isFocus()) {
            if (p->imagePath())
                text = ZRFormatString("%.1f%%", {p->imageView()->magnificationForOriginal() * 100});
            break;
        }
    host->setStatusBarItemWithString_atIndex(text, host->statusBarItemCount() - 1);
}

// Screen link.

bool ZRLightBoxContainerView::synchronizeOperation() const
{
    // The link has no variable of its own: the button's state is the link. Without the button it
    // is off, and setSynchronizeOperation cannot turn it on.
    auto c = plugin_ ? plugin_->controlAreaViewController() : nullptr;
    return c && c->screenLinkButton() && c->screenLinkButton()->state() == pf::OnState;
}

void ZRLightBoxContainerView::setSynchronizeOperation(bool on)
{
    if (auto c = plugin_ ? plugin_->controlAreaViewController() : nullptr; c && c->screenLinkButton())
        c->screenLinkButton()->setState(on ? pf::OnState : pf::OffState);
    // The panes are told even if the state did not change; setDivideMode relies on this.
    for (auto& p : panes_)
        p->toolViewFrameIsChanged();
}

ZRLightBoxDividedView* ZRLightBoxContainerView::paneOfImageView(pf::Object* o) const
{
    // Accepts the pane itself, its image view or its tool view. linkScroll and linkMagnification
    // then insist on the image view.
    for (auto& p : panes_)
        if (o == p.get() || o == p->imageView().get() || o == p->toolView().get())
            return p.get();
    return nullptr;
}

bool ZRLightBoxContainerView::pressedShiftKey() const
{
    // While Shift is held the linking is suspended, so one pane can be scrolled or zoomed alone.
    return (pf::Event::currentModifierFlags() & pf::ShiftKeyMask) != 0;
}

void ZRLightBoxContainerView::notify(const pf::Notification& n)
{
    // Notifications are ignored while the container is out of the view tree.
    if (!superview())
        return;
    const std::string& name = n.name();
    if (name == kZRLightBoxFocusChangeNotification) {
        if (owns(n.object()))
            updateImageViewActive();
    } else if (name == kZRLightBoxActiveChangeNotification) {
        if (owns(n.object()))
            updateImageViewActive();
    } else if (name == kCTevNSImageEditViewWillScroll) {
        linkScroll(n);
    } else if (name == kZREditViewMagnificationForOriginalIsChangedNotification) {
        linkMagnification(n);
        // Updated even if the link is off, since the focussed pane's own zoom may have changed.
        updateMagnificationStatusBar();
    } else if (name == "zrOptionDlgPushedOkButtonNotification") {
        const bool retina = defaults().boolForKey("TevUDSupportRetinaDisplay");
        for (auto& p : panes_) {
            // The display setting changes first; then the frame is adjusted and the screen image
            // discarded, so that it is drawn anew under the new setting.
            p->imageView()->setSupportRetinaDisplay(retina);
            p->imageView()->adjustFrameSize();
            p->imageView()->invalidateScreenImage();
            p->imageView()->setNeedsDisplay();
        }
    }
}

void ZRLightBoxContainerView::linkScroll(const pf::Notification& n)
{
    // isScrolling_ stops the answers: the panes moved below can send the same notification.
    if (restrainScrollSync_ || isSetMagnification_ || !synchronizeOperation() || pressedShiftKey() || isScrolling_)
        return;
    auto* leader = paneOfImageView(n.object());
    if (!leader || n.object() != leader->imageView().get() || leader->imageViewMode() != KVRawDevView::kViewModeFree)
        return;
    auto it = n.userInfo().find("kCTevNSImageEditViewRectValue");
    // The new rectangle must come as four numbers; otherwise the scroll is not linked.
    if (it == n.userInfo().end() || !it->second.isArray() || it->second.arrayValue().size() != 4)
        return;
    const auto& a = it->second.arrayValue();
    const pf::Rect N(a[0].realValue(), a[1].realValue(), a[2].realValue(), a[3].realValue());
    isScrolling_ = true;
    // The notification comes before the scroll, so the leader still reports its old rectangle
    // while N is the new one.
    const pf::Rect O = leader->imageViewVisibleRect();
    const pf::Size F = leader->imageView()->navigatorImageSize();
    // A picture that fits exactly has no range to scroll, and dividing by zero gives infinity or
    // not a number; both count as no movement.
    auto ratio = [](double move, double range) {
        const float r = float(float(move) / float(range));
        return std::isnan(r) || std::isinf(r) ? 0.0f : r;
    };
    // The movement is passed on as a share of the free range. If the leader moves 200 of 3000 -
    // 1000 = 2000 points the ratio is 0.1, and a pane with 5000 - 1000 = 4000 points of range
    // moves 400.
    const float rx = ratio(N.midX() - O.midX(), F.width - O.width());
    const float ry = ratio(N.midY() - O.midY(), F.height - O.height());
    for (auto* p : visibleViewsSortedByAdding()) {
        if (p == leader || !p->imagePath() || p->imageViewMode() != KVRawDevView::kViewModeFree)
            continue;
        const pf::Rect V = p->imageViewVisibleRect();
        const pf::Size G = p->imageView()->navigatorImageSize();
        const pf::Rect moved((G.width - V.width()) * rx + V.minX(), (G.height - V.height()) * ry + V.minY(), V.width(),
                             V.height());
        p->setImageViewVisibleRect(moved);
        p->setNeedsDisplay();
    }
    isScrolling_ = false;
}

void ZRLightBoxContainerView::linkMagnification(const pf::Notification& n)
{
    // isSetMagnification_ marks a zoom that this class is making itself, so the followers'
    // notifications end here.
    if (!synchronizeOperation() || pressedShiftKey() || isImageRemoved_ || isSetMagnification_)
        return;
    auto* leader = paneOfImageView(n.object());
    if (!leader || n.object() != leader->imageView().get())
        return;
    // Scrolling may already be restrained by a caller and is restored afterwards.
    // isSetMagnification_ was false at the test above, so it can simply be cleared.
    const bool restrain = restrainScrollSync_;
    restrainScrollSync_ = isSetMagnification_ = true;
    if (leader->imageViewMode() == KVRawDevView::kViewModeFit) {
        // Freely zoomed panes follow a fit only while setViewModeToFit is running, which sets
        // fitEventFlag_. A leader that is fitted for another reason does not pull them along.
        for (auto* p : visibleViewsSortedByAdding())
            if (p != leader && p->imagePath() && p->imageViewMode() == KVRawDevView::kViewModeFree && fitEventFlag_)
                p->setViewModeToFitWithViewArray({p});
        for (auto& p : panes_)
            p->imageView()->adjustFrameSize();
    } else {
        syncMagnification(n, leader);
    }
    restrainScrollSync_ = restrain;
    isSetMagnification_ = false;
}

void ZRLightBoxContainerView::syncMagnification(const pf::Notification& n, ZRLightBoxDividedView* leader)
{
    const auto& info = n.userInfo();
    auto value = [&](const char* key) {
        auto it = info.find(key);
        // A missing value counts as 0; if both are missing they are equal and nothing is linked.
        return it == info.end() ? 0.0 : double(float(it->second.realValue()));
    };
    const double now = value("zrEditViewNewOriginalMagnification"), old = value("zrEditViewOldOriginalMagnification");
    if (now == old)
        return;
    auto& L = *leader->imageView();
    int iNew, iOld;
    // The old and the new magnification are looked up with opposite direction flags, and the flags
    // swap between zooming in and out.
    if (now > old) {
        iNew = L.indexOfMagArrayWithMag_forZoomIn(now, true);
        iOld = L.indexOfMagArrayWithMag_forZoomIn(old, false);
    } else {
        iNew = L.indexOfMagArrayWithMag_forZoomIn(now, false);
        iOld = L.indexOfMagArrayWithMag_forZoomIn(old, true);
    }
    // The panes share the number of steps, not the magnification: a leader that goes from index 4
    // to 6 moves each of the others by 2 from where it stands.
    const int d = iNew - iOld;
    for (auto* p : visibleViewsSortedByAdding()) {
        if (p != leader && p->imagePath())
            p->imageView()->setMagnificationByIncrementingIndex(d);
        else if (p->imageViewMode() != KVRawDevView::kViewModeFree)
            p->imageView()->KVRawDevView::setViewMode(KVRawDevView::kViewModeFree);
    }
}

void ZRLightBoxContainerView::setViewModeToFit(pf::Object* sender)
{
    // Set only around the call, so linkMagnification can tell this command from other causes of a
    // fit.
    fitEventFlag_ = true;
    syncMode_ = 1;
    if (auto* f = focussedView())
        f->setViewModeToFit(sender);
    fitEventFlag_ = false;
    syncMode_ = 0;
}

void ZRLightBoxContainerView::setViewModeToActualSize(pf::Object* sender)
{
    if (auto* f = focussedView())
        f->setViewModeToActualSizeWithRestrainScrollSync(sender);
}

// Tools and zoom.

void ZRLightBoxContainerView::onSelectTool(pf::Object* sender)
{
    if (auto* m = dynamic_cast<pf::Matrix*>(sender))
        if (auto cell = m->selectedCell())
            setToolWithMatrixTag(int(cell->tag()));
}

void ZRLightBoxContainerView::setToolWithMatrixTag(int tag)
{
    // Choosing the tool that is already chosen zooms by one step. After tags 2, 0, 0 only the last
    // call zooms in.
    setToolWithMatrixTag_changeZoom(tag, tag == prevTool_);
    prevTool_ = tag;
}

void ZRLightBoxContainerView::setToolWithMatrixTag_changeZoom(int tag, bool zoom)
{
    for (auto& p : panes_) {
        p->setToolWithMatrixTag(tag);
        p->setNeedsDisplay();
    }
    // Only tags 0 and 1 zoom, in and out; for the others the work ends with the choice of the
    // tool.
    if (!zoom || (tag != 0 && tag != 1))
        return;
    // Development is barred before pending starts are cancelled and running ones stopped, so that
    // none begins during the zoom. didZoom lifts the bar again, which makes the timer at the end
    // necessary.
    setNeverRunDevelopmentThread_withTimeout(true, kZoomStopLimit);
    removeDidZoomProcTimer();
    cancelDelayedRunDevelopmentThread();
    stopDevelopmentThreadWithTimeout(kZoomStopLimit);
    const bool restrain = restrainScrollSync_;
    // Keeps the scrolling that comes with the zoom from being linked; the magnification itself
    // still is.
    restrainScrollSync_ = true;
    if (auto* f = focussedView()) {
        if (f->imageViewMode() != KVRawDevView::kViewModeFree)
            f->imageView()->KVRawDevView::setViewMode(KVRawDevView::kViewModeFree);
        tag == 0 ? f->imageView()->onZoomIn() : f->imageView()->onZoomOut();
    }
    restrainScrollSync_ = restrain;
    // Further zoom steps restart the timer, so development resumes once, after the last of them.
    installDidZoomProcTimer();
}

void ZRLightBoxContainerView::doDividedViewButtonZoomIn(pf::Object* sender)
{
    zoomPaneOfButton(sender, true);
}

void ZRLightBoxContainerView::doDividedViewButtonZoomOut(pf::Object* sender)
{
    zoomPaneOfButton(sender, false);
}

void ZRLightBoxContainerView::zoomPaneOfButton(pf::Object* sender, bool in)
{
    // The button's tag is the pane number times 100 (plus 1 for zooming out).
    auto* b = dynamic_cast<pf::Control*>(sender);
    // Tag 301 gives 3, zooming out in pane 3. A sender that is not a control gives 0.
    const int n = b ? int(b->tag() / 100) : 0;
    for (auto* p : visibleViews())
        if (p->getNumber() == n) {
            if (p->imageViewMode() != KVRawDevView::kViewModeFree)
                p->imageView()->KVRawDevView::setViewMode(KVRawDevView::kViewModeFree);
            in ? p->imageView()->onZoomIn() : p->imageView()->onZoomOut();
            p->imageView()->adjustFrameSize();
        }
    const int tool = in ? 0 : 1;
    // The tool matrix follows the button: column 0 for zooming in, column 1 for zooming out.
    if (auto c = plugin_ ? plugin_->controlAreaViewController() : nullptr; c && c->toolMatrix())
        c->toolMatrix()->selectCellAtRow_column(0, tool);
    // The pane has been zoomed already, so the tool is set without a second step.
    setToolWithMatrixTag_changeZoom(tool, false);
}

void ZRLightBoxContainerView::setNeverRunDevelopmentThread_withTimeout(bool never, double seconds)
{
    for (auto& p : panes_)
        p->imageView()->setNeverRunDevelopmentThread_withTimeout(never, seconds);
}

bool ZRLightBoxContainerView::stopDevelopmentThreadWithTimeout(double seconds)
{
    bool all = true;
    // The call stands before the && so that each pane is stopped even after an earlier one has
    // failed. True means that all of them stopped.
    for (auto& p : panes_)
        all = p->imageView()->stopDevelopmentThreadWithTimeout(seconds) && all;
    return all;
}

void ZRLightBoxContainerView::cancelDelayedRunDevelopmentThread()
{
    for (auto& p : panes_)
        p->imageView()->cancelDelayedRunDevelopmentThread();
}

void ZRLightBoxContainerView::installDidZoomProcTimer()
{
    // At most one delay is pending; a new one replaces it together with the staggered starts of
    // the last zoom.
    removeDidZoomProcTimer();
    std::weak_ptr<bool> alive = alive_;
    didZoomTimer_ = pf::Timer::scheduledTimerWithTimeInterval_target_repeats(
        kDidZoomDelay, this,
        [this, alive](pf::Timer&) {
            if (!alive.lock())
                return;
            // The timer does not repeat and is dropped before didZoom runs.
            didZoomTimer_.reset();
            didZoom();
        },
        false);
}

void ZRLightBoxContainerView::removeDidZoomProcTimer()
{
    if (didZoomTimer_) {
        didZoomTimer_->invalidate();
        didZoomTimer_.reset();
    }
    // Starts still waiting from an earlier zoom are cancelled too, otherwise they would lift the
    // bar during the next one.
    for (auto& t : stagger_)
        t->invalidate();
    stagger_.clear();
}

void ZRLightBoxContainerView::didZoom()
{
    // The panes start one after another, 0.05 s apart, without holding the main thread.
    std::weak_ptr<bool> alive = alive_;
    for (std::size_t i = 0; i < panes_.size(); ++i) {
        auto start = [this, alive, i] {
            if (!alive.lock())
                return;
            const bool restrain = restrainScrollSync_;
            restrainScrollSync_ = true;
            auto& view = *panes_[i]->imageView();
            // The bar is lifted on each pane, but only one with a raw decoder has something to
            // develop.
            view.setNeverRunDevelopmentThread_withTimeout(false, kZoomStopLimit);
            if (view.rawDecoderWithLock())
                view.runDevelopmentThread();
            restrainScrollSync_ = restrain;
        };
        // Pane 1 starts at once; the third, at index 2, waits 2 x 0.05 = 0.1 s.
        if (i == 0) {
            start();
            continue;
        }
        stagger_.push_back(pf::Timer::scheduledTimerWithTimeInterval_target_repeats(
            kPaneStagger * double(i), this,
            [this, start, alive](pf::Timer& t) {
                if (!alive.lock())
                    return;
                start();
                // A timer that has fired takes itself out, so the list holds only starts that are
                // still to come.
                std::erase_if(stagger_, [&](const pf::TimerRef& r) { return r.get() == &t; });
            },
            false));
    }
}

ZRLightBoxFullScreenRecord ZRLightBoxContainerView::getDividedsViewAndAttributes() const
{
    // The record covers all four panes, hidden ones too. It holds plain pointers, so it must not
    // be used after the panes are gone.
    ZRLightBoxFullScreenRecord r;
    r.divideMode = divideMode_;
    r.focussedView = focussedView();
    for (auto* p : dividedViews()) {
        const auto& v = p->imageView();
        ZRLightBoxFullScreenPane a;
        a.dividedView = p;
        a.imageView = v.get();
        a.imageRotate = v->angle();
        a.imageViewMode = v->viewMode();
        a.imageViewMagnification = v->magnificationForOriginal();
        a.multiAspectViewMode = v->multiAspectViewMode();
        a.multiAspectTrimmingRect = v->multiAspectTrimmingRect();
        a.originalImageSize = v->originalImageSize();
        a.documentVisibleRect = v->navigatorVisibleImageRect();
        r.dividedViewsAndAttributes.push_back(a);
    }
    return r;
}

void ZRLightBoxContainerView::doAdditionalSetting(pf::Object*)
{
    ZRLightBoxAdditionalSettingDialog dialog;
    dialog.setAddBySelecting(addBySelecting_);
    dialog.setSelectNextWhenAdding(selectNextWhenAdding_);
    // Only an answer other than 0 takes over the boxes. The values stay in memory until
    // saveSelectAddingFlag writes them, which the destructor does at the latest.
    if (dialog.show() != 0) {
        addBySelecting_ = dialog.addBySelecting();
        selectNextWhenAdding_ = dialog.selectNextWhenAdding();
    }
}

void ZRLightBoxContainerView::saveSelectAddingFlag() const
{
    // The constructor reads these two keys, so the options carry over to the next container.
    defaults().setBool_forKey(selectNextWhenAdding_, kSelectNextKey);
    defaults().setBool_forKey(addBySelecting_, kAddBySelectingKey);
    defaults().synchronize();
}

void ZRLightBoxContainerView::thumbnailViewDidPrepareDataSource()
{
    // Hidden panes are told as well, since they keep their pictures.
    for (auto& p : panes_)
        p->thumbnailViewDidPrepareDataSource();
}
