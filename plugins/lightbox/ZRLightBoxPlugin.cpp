#include "plugins/lightbox/ZRLightBoxPlugin.h"

#include "platform/UserDefaults.h"
#include "platform/ui/Button.h"
#include "platform/ui/Matrix.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MenuItem.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Window.h"
#include "plugins/lightbox/ZRLightBoxContainerView.h"
#include "plugins/lightbox/ZRLightBoxDividedView.h"
#include "libraries/printcommon/PrintManager.h"
#include "libraries/printcommon/ZRPrintCommon.h"
#include "sdk/core/ZRLocalize.h"
#include "sdk/imaging/ZRUtilsFileType.h"
#include "sdk/thumbnails/TevControlAreaDispInfo.h"
#include "sdk/thumbnails/TevKV3Thumbnail.h"
#include "sdk/thumbnails/TevKV3ThumbnailView.h"
#include "sdk/ui/ZRAlertDialogController.h"

#include <array>
#include <filesystem>

namespace {

constexpr double kStripHeight = 110;
pf::UserDefaults& defaults() { return pf::UserDefaults::standardUserDefaults(); }
std::string text(const char* id) { return ZRLocalize::getLocalizeObject()->getLocalizedString(id); }

bool isStill(const TevKV3Thumbnail& t)
{
    if (t.kind() == kTevThumbKindImage)
        return true;
    if (t.kind() != kTevThumbKindGroup)
        return false;
    for (const auto& m : t.memberThumbnails())
        if (m && m->kind() == kTevThumbKindImage)
            return true;
    return false;
}

} // namespace

ZRLightBoxPlugin::ZRLightBoxPlugin() = default;

ZRLightBoxPlugin::~ZRLightBoxPlugin()
{
    if (fileCheckTimer_)
        fileCheckTimer_->invalidate();
    if (container_) {
        container_->removeObserver();
        saveSelectedDividedMenuItem();
        for (auto* p : container_->dividedViews())
            p->removeFromSuperview();
    }
}

bool ZRLightBoxPlugin::pluginCheckUsableThumbnailsAvailable(const ZRThumbnailViewArray& views)
{
    for (const auto& v : views)
        if (v)
            for (const auto& t : v->thumbnailsIgnoreFilter(false))
                if (t && isStill(*t))
                    return true;
    return false;
}

bool ZRLightBoxPlugin::init()
{
    if (!ZRPlugin::init())
        return false;
    defaults().removeObjectForKey("TevUDPropertyVisibleRectXLB");
    loadInterface(pf::Rect(0, 0, 1000, 700));
    return true;
}

void ZRLightBoxPlugin::loadInterface(const pf::Rect& frame)
{
    // "ZRLightBoxPlugin": the split view holds the main area; the host adds its panes to it.
    splitView_ = std::make_shared<pf::SplitView>(frame);
    splitView_->setVertical(true);
    splitView_->setAutoresizingMask(pf::ViewWidthSizable | pf::ViewHeightSizable);
    mainView_ = std::make_shared<pf::View>(pf::Rect(0, 0, frame.width(), frame.height()));
    mainView_->setAutoresizesSubviews(true);
    splitView_->addSubview(mainView_);
    const double W = frame.width(), H = frame.height();
    thumbScroll_ = std::make_shared<pf::ScrollView>(pf::Rect(0, H - kStripHeight, W, kStripHeight));
    thumbScroll_->setHasHorizontalScroller(true);
    thumbScroll_->setHasVerticalScroller(false);
    thumbScroll_->setAutoresizingMask(pf::ViewWidthSizable | pf::ViewMinYMargin);
    thumbnailView_ = std::make_shared<TevKV3ThumbnailView>(pf::Rect(0, 0, W, kStripHeight));
    thumbScroll_->setDocumentView(thumbnailView_);
    thumbParentScrollView = thumbScroll_;
    mainView_->addSubview(thumbScroll_);
    controlAreaView_ = std::make_shared<pf::View>(
        pf::Rect(0, H - kStripHeight - TevControlAreaViewController::kHeight, W, TevControlAreaViewController::kHeight));
    controlAreaView_->setAutoresizingMask(pf::ViewWidthSizable | pf::ViewMinYMargin);
    mainView_->addSubview(controlAreaView_);
    container_ = std::make_shared<ZRLightBoxContainerView>(
        pf::Rect(0, 0, W, H - kStripHeight - TevControlAreaViewController::kHeight), this);
    container_->setAutoresizingMask(pf::ViewWidthSizable | pf::ViewHeightSizable);
    mainView_->addSubview(container_);

    auto info = TevControlAreaDispInfo::dispInfo();
    info->setVisibleThumbnailSizeSlider(false);
    info->setVisibleSortPopUp(false);
    info->setVisibleQueryMarkButtons(false);
    info->setVisibleMarkButtons(false);
    info->setVisibleDeleteButton(false);
    info->setVisibleQuerySNSUploadFlagButton(false);
    info->setVisibleRotateButtons(true);
    info->setVisibleHiliteShadowButtons(true);
    info->setVisibleFitActualSizeButtons(true);
    info->setVisibleScaleScrollButtons(true);
    info->setVisibleXLBButtons(true);
    controlArea_ = std::make_shared<TevControlAreaViewController>(info, this);
    controlArea_->addControlsToView(controlAreaView_);
    if (auto link = controlArea_->screenLinkButton())
        link->setState(pf::OnState);
    buildMenus();
    for (auto* p : container_->dividedViews())
        p->setPaneMenu(paneMenu_);
    container_->awake();
    initializeXLBPopup();
    if (auto tools = controlArea_->toolMatrix())
        tools->selectCellWithTag(2);
    setVisibleFocusFrame(defaults().boolForKey(kFocusFrameKey));
    if (auto b = controlArea_->focusFrameButton())
        b->setState(visibleFocusFrame() ? pf::OnState : pf::OffState);
    if (auto* l = ZRLocalize::getLocalizeObject()) {
        l->localizeObjectsRelativeTo(splitView_.get());
        l->localizeObjectsRelativeTo(pluginMenu_.get());
        l->localizeObjectsRelativeTo(paneMenu_.get());
    }
}

void ZRLightBoxPlugin::buildMenus()
{
    validator_.plugin = this;
    pluginMenu_ = std::make_shared<pf::Menu>(text("IDGZ_LIGHT_BOX"));
    auto add = [this](const std::shared_ptr<pf::Menu>& menu, const char* id, int tag, bool toPane) {
        auto item = pf::MenuItem::itemWithTitle(text(id));
        item->setTag(tag);
        if (toPane)
            item->setHandler([this](pf::MenuItem& i) {
                // The pane the menu was shown for is the item's target.
                if (auto* pane = dynamic_cast<ZRLightBoxDividedView*>(i.target()))
                    pane->doMenuItem(i);
                else if (auto* f = container_->focussedView())
                    f->doMenuItem(i);
            });
        else {
            item->setTarget(&validator_);
            item->setHandler([this](pf::MenuItem& i) { doPluginMenuSelect(&i); });
        }
        menu->addItem(item);
    };
    add(pluginMenu_, "IDGZ_XLB_REGIST_ORDER", 770, false);
    add(pluginMenu_, "IDGZ_XLB_REGIST_1", 740, false);
    add(pluginMenu_, "IDGZ_XLB_REGIST_2", 741, false);
    add(pluginMenu_, "IDGZ_XLB_REGIST_3", 742, false);
    add(pluginMenu_, "IDGZ_XLB_REGIST_4", 743, false);
    pluginMenu_->addItem(pf::MenuItem::separatorItem());
    add(pluginMenu_, "IDGZ_XLB_LOCK_1", 744, false);
    add(pluginMenu_, "IDGZ_XLB_LOCK_2", 745, false);
    add(pluginMenu_, "IDGZ_XLB_LOCK_3", 746, false);
    add(pluginMenu_, "IDGZ_XLB_LOCK_4", 747, false);
    pluginMenu_->addItem(pf::MenuItem::separatorItem());
    add(pluginMenu_, "IDGZ_XLB_LAYOUT_21", 748, false);
    add(pluginMenu_, "IDGZ_XLB_LAYOUT_31", 749, false);
    add(pluginMenu_, "IDGZ_XLB_LAYOUT_12", 750, false);
    add(pluginMenu_, "IDGZ_XLB_LAYOUT_13", 751, false);
    add(pluginMenu_, "IDGZ_XLB_LAYOUT_22", 752, false);
    pluginMenu_->addItem(pf::MenuItem::separatorItem());
    add(pluginMenu_, "IDGZ_KV2_SHOW_HILITE_TIP", 756, false);
    add(pluginMenu_, "IDGZ_KV2_SHOW_SHADOW_TIP", 757, false);

    paneMenu_ = std::make_shared<pf::Menu>("pane");
    add(paneMenu_, "IDGZ_XLB_LOCK", 758, true);
    add(paneMenu_, "IDGZ_XLB_REMOVE", 759, true);
    paneMenu_->addItem(pf::MenuItem::separatorItem());
    add(paneMenu_, "IDGZ_KV2_TOOL_ZOOM_IN", 850, true);
    add(paneMenu_, "IDGZ_KV2_TOOL_ZOOM_OUT", 851, true);
    add(paneMenu_, "IDGZ_KV2_ACTUAL_SIZE_TIP", 852, true);
    add(paneMenu_, "IDGZ_KV2_FIT_TIP", 853, true);
    add(paneMenu_, "IDGZ_XLB_SCREEN_LINK", 854, true);
    paneMenu_->addItem(pf::MenuItem::separatorItem());
    add(paneMenu_, "IDGZ_ROTATE_CLOCKWISE", 855, true);
    add(paneMenu_, "IDGZ_ROTATE_COUNTERCLOCKWISE", 856, true);
    add(paneMenu_, "IDGZ_XLB_ROTATE_180", 857, true);
    paneMenu_->addItem(pf::MenuItem::separatorItem());
    add(paneMenu_, "IDGZ_KV2_SHOW_HILITE_TIP", 858, true);
    add(paneMenu_, "IDGZ_KV2_SHOW_SHADOW_TIP", 859, true);
}

void ZRLightBoxPlugin::initializeXLBPopup()
{
    auto popup = controlArea_->xlbLayoutPopup();
    if (!popup || defaults().objectForKey(kSavedLayoutKey).isNil())
        return;
    const long tag = long(defaults().integerForKey(kSavedLayoutKey));
    if (popup->indexOfItemWithTag(tag) > 0)
        container_->setDivideMode(int(tag));
}

void ZRLightBoxPlugin::saveSelectedDividedMenuItem()
{
    if (!controlArea_ || !controlArea_->xlbLayoutPopup())
        return;
    defaults().setInteger_forKey(controlArea_->xlbLayoutPopup()->selectedTag(), kSavedLayoutKey);
    defaults().synchronize();
}

std::shared_ptr<pf::View> ZRLightBoxPlugin::initPluginWithFrame_andPath_parentObj(const pf::Rect& frame,
                                                                                  const std::optional<ZRPathArray>& paths,
                                                                                  ZRPluginHost* parent)
{
    ZRPlugin::initPluginWithFrame_andPath_parentObj(frame, paths, parent);
    splitView_->setFrame(frame);
    if (parent) {
        parent->setThumbnailToolViewType_withParentView_andSubview(4, nullptr, nullptr);
        if (auto active = parent->activeThumbnailView(); active && active->dataSource()) {
            thumbnailView_->setDataSource(active->dataSource());
            thumbnailView_->setSection(active->section());
        }
    }
    thumbnailView_->setDelegate(this);
    thumbnailView_->setWidthSpread(true);
    thumbnailView_->setShowSubFolder(false);
    thumbnailView_->setThumbnailSize(thumbnailView_->calcThumbnailSizeBySelfHeight());
    thumbnailView_->setVisibleLightBoxViewCount(container_->visibleViewsCount());
    if (thumbnailView_->dataSource())
        thumbnailView_->reloadData();
    std::weak_ptr<bool> none;
    fileCheckTimer_ = pf::Timer::scheduledTimerWithTimeInterval_target_repeats(
        kFileCheckInterval, this, [this](pf::Timer&) { checkFilesExist(); }, true);
    observeNotification("zrThumbnailDeleteNotification", nullptr, [this](const pf::Notification&) { checkFilesExist(); });
    return splitView_;
}

void ZRLightBoxPlugin::pluginViewDidAdd()
{
    ZRPlugin::pluginViewDidAdd();
    insertEditMenu();
    thumbnailView_->adjustViewFrame(true);
    container_->relocationViews();
    if (auto* w = splitView_->window())
        if (auto* f = container_->focussedView())
            w->makeFirstResponder(f->imageView().get());
}

void ZRLightBoxPlugin::thumbnailViewReloaded(TevKV3ThumbnailView* view)
{
    ZRPlugin::thumbnailViewReloaded(view);
    if (view == thumbnailView_.get() && container_) {
        container_->thumbnailViewDidPrepareDataSource();
        thumbnailView_->setNeedsDisplay();
    }
}

void ZRLightBoxPlugin::checkFilesExist()
{
    if (container_)
        for (auto* p : container_->dividedViews())
            p->checkFileExistAndClear();
}

void ZRLightBoxPlugin::addObjectPaths_originalPaths_sender(const ZRPathArray& paths, const ZRPathArray& originals,
                                                           pf::Object*)
{
    std::vector<std::string> taken;
    bool missing = false;
    std::error_code ec;
    for (std::size_t i = 0; i < originals.size(); ++i) {
        if (!std::filesystem::exists(originals[i], ec)) {
            missing = true;
            continue;
        }
        const std::string shown = i < paths.size() && !paths[i].empty() && std::filesystem::exists(paths[i], ec)
                                      ? paths[i]
                                      : originals[i];
        taken.push_back(shown);
    }
    container_->setImagePaths(taken);
    if (auto* w = splitView_->window())
        if (auto* f = container_->focussedView())
            w->makeFirstResponder(f->imageView().get());
    if (missing)
        ZRLightBoxContainerView::alert("IDGM_KL3_ERR_ADD_MISSINGFILE");
    if (!taken.empty()) {
        setSelThumbPathArray(taken);
        std::vector<TevKV3ThumbnailRef> found;
        for (const auto& p : taken)
            if (auto t = thumbnailView_->thumbnailWithPath_ignoreFilter(p, false))
                found.push_back(t);
        if (!found.empty()) {
            thumbnailView_->selectThumbnailsInArray_hitThumbnail_expandSelection_postNotification(found, nullptr, false,
                                                                                                  false);
            thumbnailView_->scrollToThumbnail(found.front());
            thumbnailView_->setNeedsDisplay();
        }
    }
}

void ZRLightBoxPlugin::selectedPaths(std::vector<std::string>* originals, std::vector<std::string>* caches) const
{
    for (const auto& t : thumbnailView_->selectedThumbnailsSetIgnoreFilter(false)) {
        if (t->fullPath().empty())
            continue;
        if (originals)
            originals->push_back(t->fullPath());
        if (caches)
            caches->push_back(t->cacheFullPath());
    }
}

std::shared_ptr<TevKV3Thumbnail> ZRLightBoxPlugin::thumbnailForPath(const std::string& path) const
{
    return thumbnailView_->thumbnailWithPath_ignoreFilter(path, true);
}

void ZRLightBoxPlugin::placeSelection(int paneIndex)
{
    std::vector<std::string> originals, caches;
    selectedPaths(&originals, &caches);
    auto panes = container_->dividedViews();
    if (paneIndex >= 0 && paneIndex < 4) {
        panes[std::size_t(paneIndex)]->updateStatusAndProperty();
        container_->setImagePaths_withOriginalPaths_toView(caches, originals, panes[std::size_t(paneIndex)]);
    } else {
        container_->setImagePaths_withOriginalPaths(caches, originals);
    }
}

void ZRLightBoxPlugin::doPluginAction_isFromMenu(pf::Object* sender, bool fromMenu)
{
    auto* control = dynamic_cast<pf::Control*>(sender);
    auto* item = dynamic_cast<pf::MenuItem*>(sender);
    const long tag = control ? control->tag() : item ? item->tag() : -1;
    auto panes = container_->dividedViews();
    auto firstFocused = [&]() -> ZRLightBoxDividedView* {
        for (int i = 0; i < 3; ++i)
            if (panes[std::size_t(i)]->isFocus())
                return panes[std::size_t(i)];
        return panes[3];
    };
    if (tag == 70) {
        if (auto manager = PrintManager::sharedTemporaryPrintManager())
            ZRPrintCommon::runPageLayout(*manager, true);
    } else if (tag >= 740 && tag <= 743)
        placeSelection(int(tag - 740));
    else if (tag == 770)
        placeSelection(-1);
    else if (tag >= 744 && tag <= 747)
        panes[std::size_t(tag - 744)]->toggleLockedImage();
    else if (tag >= 748 && tag <= 752)
        container_->setDivideMode(std::array<int, 5>{21, 31, 12, 13, 22}[std::size_t(tag - 748)]);
    else if (tag == 754) {
        if (container_->isActive())
            if (auto* f = container_->focussedView())
                f->clearImagePathForcibly();
    } else if (tag == 756)
        container_->toggleHighlightState();
    else if (tag == 757)
        container_->toggleShadowState();
    else if ((tag == 759 || (tag >= 850 && tag <= 857)) && item)
        firstFocused()->doMenuItem(*item);
    else if (!fromMenu && host())
        host()->doPluginToolButton_tag(sender, int(tag));
}

bool ZRLightBoxPlugin::stripIsFirstResponder() const
{
    auto* w = splitView_->window();
    return w && w->firstResponder() == thumbnailView_.get();
}

std::optional<bool> ZRLightBoxPlugin::validatePluginMenuItem(pf::MenuItem& item)
{
    const long tag = item.tag();
    auto panes = container_->dividedViews();
    if (tag == 70)
        return true;
    if (tag >= 748 && tag <= 752) {
        // The layout shown is checked; choosing it again would change nothing.
        const bool current = container_->divideMode() == std::array<int, 5>{21, 31, 12, 13, 22}[std::size_t(tag - 748)];
        item.setState(current ? pf::OnState : pf::OffState);
        return !current;
    }
    if (tag >= 740 && tag <= 743) {
        const int n = int(tag - 740) + 1;
        std::vector<std::string> originals;
        selectedPaths(&originals, nullptr);
        return container_->visibleViewsCount() >= n && container_->containPathsCanSetImage(originals)
               && !panes[std::size_t(n - 1)]->isLockedImage();
    }
    if (tag == 770) {
        std::vector<std::string> originals;
        selectedPaths(&originals, nullptr);
        return container_->containPathsCanSetImage(originals);
    }
    if (tag >= 744 && tag <= 747) {
        // Only a pane that shows a file can be locked.
        auto* pane = panes[std::size_t(tag - 744)];
        item.setState(pane->isLockedImage() ? pf::OnState : pf::OffState);
        return container_->visibleViewsCount() > int(tag - 744) && pane->imagePath().has_value();
    }
    if (tag == 754)
        return false;
    if (tag == 756 || tag == 757) {
        item.setState((tag == 756 ? container_->highlightState() : container_->shadowState()) ? pf::OnState : pf::OffState);
        return true;
    }
    if (tag >= 850 && tag <= 854)
        if (auto* f = container_->focussedView())
            return f->validateMenuItem(item);
    return false;
}

std::optional<bool> ZRLightBoxPlugin::validateMenuItem(pf::MenuItem& item)
{
    return validatePluginMenuItem(item);
}

std::optional<bool> ZRLightBoxPlugin::validateRotateMenu()
{
    if (container_->isActive()) {
        auto* f = container_->focussedView();
        return f && f->imagePath().has_value();
    }
    return stripIsFirstResponder() && !thumbnailView_->selectedThumbnailsSetIgnoreFilter(false).empty();
}

void ZRLightBoxPlugin::rotateImageOccur(int angle)
{
    if (container_->isActive()) {
        if (angle == 90)
            container_->onRotateClockwise(this);
        else if (angle == 180)
            container_->onRotate180(this);
        else if (angle == 270 || angle == -90)
            container_->onRotateCounterClockwise(this);
    } else if (stripIsFirstResponder() && host()) {
        std::vector<std::string> originals;
        selectedPaths(&originals, nullptr);
        host()->rotateThumbAngle_withPathArray(uint32_t(angle == 270 ? -90 : angle), originals);
    }
}

std::optional<std::string> ZRLightBoxPlugin::getSelectedPath()
{
    if (container_->isActive()) {
        if (auto* f = container_->focussedView(); f && f->imagePath())
            return f->imagePath();
        return std::nullopt;
    }
    if (stripIsFirstResponder()) {
        std::vector<std::string> originals;
        selectedPaths(&originals, nullptr);
        if (!originals.empty())
            return originals.front();
    }
    return std::nullopt;
}

std::optional<std::shared_ptr<pf::View>> ZRLightBoxPlugin::containerView()
{
    return std::static_pointer_cast<pf::View>(container_);
}

std::optional<std::shared_ptr<pf::View>> ZRLightBoxPlugin::focussedView()
{
    for (auto* p : container_->dividedViews())
        if (p == container_->focussedView())
            return std::shared_ptr<pf::View>(container_, p);
    return std::nullopt;
}

void ZRLightBoxPlugin::replaceDirPathFrom_to(const std::string& oldPath, const std::string& newPath)
{
    for (auto* p : container_->dividedViews())
        p->replaceDirPathFrom_to(oldPath, newPath);
}

void ZRLightBoxPlugin::rotateXLBImageAngle_atNumber(int angle, int paneNumber)
{
    if (paneNumber >= 1 && paneNumber <= 4)
        container_->dividedViews()[std::size_t(paneNumber - 1)]->rotateImageAngle_refresh(angle, true);
}

void ZRLightBoxPlugin::dividedViewsRefresh()
{
    if (container_->synchronizeOperation())
        for (auto* p : container_->dividedViews())
            p->setNeedsDisplay();
}

void ZRLightBoxPlugin::setVisibleFocusFrame(bool on)
{
    for (auto* p : container_->dividedViews())
        p->imageView()->setVisibleFocusFrame(on);
    defaults().setBool_forKey(on, kFocusFrameKey);
}

bool ZRLightBoxPlugin::visibleFocusFrame() const
{
    return container_->dividedViews().front()->imageView()->visibleFocusFrame();
}

void ZRLightBoxPlugin::updateStatusBar()
{
    if (host())
        host()->updateStatusBar();
}

std::optional<bool> ZRLightBoxPlugin::pluginWillFinish()
{
    if (finished_)
        return true;
    finished_ = true;
    for (auto* p : container_->dividedViews()) {
        p->imageView()->setShowHilite(false);
        p->imageView()->setShowShadow(false);
        p->imageView()->cancelDelayedRunDevelopmentThread();
        p->imageView()->stopDevelopmentThreadWithTimeout(ZRLightBoxContainerView::kPlaceStopLimit);
        p->removeLightBoxNumFromThumb();
    }
    container_->removeDidZoomProcTimer();
    if (fileCheckTimer_) {
        fileCheckTimer_->invalidate();
        fileCheckTimer_.reset();
    }
    thumbnailView_->setVisibleLightBoxViewCount(0);
    thumbnailView_->setDelegate(nullptr);
    defaults().synchronize();
    controlArea_->setDelegate(nullptr);
    return true;
}

// Control area.

void ZRLightBoxPlugin::controlAreaViewControllerSelectedTool(TevControlAreaViewController& c)
{
    if (&c == controlArea_.get())
        container_->onSelectTool(c.toolMatrix().get());
}
void ZRLightBoxPlugin::controlAreaViewControllerFit(TevControlAreaViewController& c)
{
    if (&c == controlArea_.get())
        container_->setViewModeToFit(c.fitButton().get());
}
void ZRLightBoxPlugin::controlAreaViewControllerActualSize(TevControlAreaViewController& c)
{
    if (&c == controlArea_.get())
        container_->setViewModeToActualSize(c.actualSizeButton().get());
}
void ZRLightBoxPlugin::controlAreaViewControllerShowHilite(TevControlAreaViewController& c)
{
    if (&c == controlArea_.get())
        container_->doHighlightDisplayButton(c.hiliteButton().get());
}
void ZRLightBoxPlugin::controlAreaViewControllerShowShadow(TevControlAreaViewController& c)
{
    if (&c == controlArea_.get())
        container_->doShadowDisplayButton(c.shadowButton().get());
}
void ZRLightBoxPlugin::controlAreaViewControllerToggleFocusFrame(TevControlAreaViewController& c)
{
    if (&c == controlArea_.get() && c.focusFrameButton())
        setVisibleFocusFrame(c.focusFrameButton()->state() == pf::OnState);
}
void ZRLightBoxPlugin::controlAreaViewControllerRotateCW(TevControlAreaViewController& c)
{
    if (&c == controlArea_.get())
        container_->onRotateClockwise(c.rotateCWButton().get());
}
void ZRLightBoxPlugin::controlAreaViewControllerRotateCCW(TevControlAreaViewController& c)
{
    if (&c == controlArea_.get())
        container_->onRotateCounterClockwise(c.rotateCCWButton().get());
}
void ZRLightBoxPlugin::controlAreaViewControllerToggleScreenLink(TevControlAreaViewController& c)
{
    if (&c == controlArea_.get() && c.screenLinkButton())
        container_->setSynchronizeOperation(c.screenLinkButton()->state() == pf::OnState);
}
void ZRLightBoxPlugin::controlAreaViewControllerChangeXLBLayout(TevControlAreaViewController& c)
{
    if (&c == controlArea_.get())
        container_->doChangeDivided(c.xlbLayoutPopup().get());
}
