/*
 * Runs the light box: a strip of thumbnails, a control area and a container of panes, with the
 * menus, full-screen showing and slideshow around them. The order is init, which builds the views
 * and menus, then initPluginWithFrame_andPath_parentObj, which ties the strip to the host's data
 * and starts the file check and observers, then pluginViewDidAdd, which restores sizes and focus.
 * Commands arrive as tags or control-area callbacks and mostly end in container_, which holds the
 * panes. pluginWillFinish undoes these ties and saves the settings.
 */
#include "plugins/lightbox/ZRLightBoxPlugin.h"

#include "platform/Trash.h"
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
#include "plugins/lightbox/ZRLightBoxFullScreenWindow.h"
#include "libraries/printcommon/PrintManager.h"
#include "libraries/printcommon/ZRPrintCommon.h"
#include "sdk/core/ZRLocalize.h"
#include "sdk/imaging/ZRUtilsFileType.h"
#include "sdk/thumbnails/TevControlAreaDispInfo.h"
#include "sdk/thumbnails/TevKV3Thumbnail.h"
#include "sdk/thumbnails/TevKV3ThumbnailView.h"
#include "sdk/slideshow/KVSlideshowController.h"
#include "sdk/thumbnails/TevKV3ThumbnailTypes.h"
#include "sdk/ui/ZRAlertDialogController.h"
#include "sdk/ui/ZRButton.h"
#include "sdk/plugin/ZRPluginEditCache.h"
#include "sdk/ui/ZRHorizontalSplitView.h"
#include "sdk/operations/TevOperationQueue.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <filesystem>
#include <functional>

namespace {

// The strip's first height, before the thumbnails' own.
constexpr double kStripHeight = 110;
// The layout pop-up's width when there is room.
constexpr double kLayoutPopupWidth = 150;
// The gap between the control area's groups when they close up.
constexpr double kPackedGap = 4;
pf::UserDefaults& defaults() { return pf::UserDefaults::standardUserDefaults(); }
std::string text(const char* id) { return ZRLocalize::getLocalizeObject()->getLocalizedString(id); }

// A group counts as a still picture as soon as one of its members is an image. Only direct members
// are looked at, so an image in a group inside the group is not found.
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

// The control area: the right-hand group follows its width.
struct ControlAreaView : pf::View {
    using pf::View::View;
    std::function<void()> onResize;
    // onResize stays empty until buildControlAreaButtons sets it, so frames set before that lay
    // nothing out.
    void setFrame(const pf::Rect& f) override
    {
        pf::View::setFrame(f);
        if (onResize)
            onResize();
    }
};

} // namespace

std::string ZRLightBoxPlugin::sizeString(const pf::Size& size)
{
    // "{w, h}" in the C locale, whatever the user's.
    auto number = [](double v) {
        char buf[32];
        // Writes the shortest digits that read back as the same value, with no closing zero, so
        // r.ptr marks the end: 60 x 60 becomes "{60, 60}".
        auto r = std::to_chars(buf, buf + sizeof buf, v);
        return std::string(buf, r.ptr);
    };
    return "{" + number(size.width) + ", " + number(size.height) + "}";
}

ZRLightBoxPlugin::ZRLightBoxPlugin() = default;

ZRLightBoxPlugin::~ZRLightBoxPlugin()
{
    if (fullScreenWindow_) {
        // The window holds a bare pointer to the container. It is cleared first so that endShowing
        // does not call into a container that is being taken down.
        fullScreenWindow_->setContainerView(nullptr);
        if (fullScreenWindow_->isShowing()) {
            // The base version is called by name: the window's own orderOut would end the showing
            // with the focus restored, and no pane should take the keys during the teardown.
            fullScreenWindow_->pf::Window::orderOut();
            fullScreenWindow_->endShowing(false);
        }
    }
    if (fileCheckTimer_)
        fileCheckTimer_->invalidate();
    // The container exists only if init got as far as loadInterface. The strip is made before it
    // there, so thumbnailView_ can be used without a test of its own.
    if (container_) {
        container_->removeObserver();
        saveSelectedDividedMenuItem();
        defaults().setObject_forKey(pf::Value(sizeString(thumbnailView_->thumbnailSize())), kSavedThumbnailSizeKey);
        defaults().synchronize();
        for (auto* p : container_->dividedViews())
            p->removeFromSuperview();
    }
}

bool ZRLightBoxPlugin::pluginCheckUsableThumbnailsAvailable(const ZRThumbnailViewArray& views)
{
    // Null views and null thumbnails are passed over, and the first still picture ends the search.
    // An empty list of views gives false.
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

// Builds from the outside in: the split view, the main area, then the strip and the area under it,
// which holds the control area and the container. The menus and buttons come after these, because
// their code reads the control area and the panes.
void ZRLightBoxPlugin::loadInterface(const pf::Rect& frame)
{
    // "ZRLightBoxPlugin": the split view holds the main area; the host adds its panes to it.
    splitView_ = std::make_shared<pf::SplitView>(frame);
    splitView_->setVertical(true);
    splitView_->setAutoresizingMask(pf::ViewWidthSizable | pf::ViewHeightSizable);
    splitView_->setDelegate(this);
    mainView_ = std::make_shared<pf::View>(pf::Rect(0, 0, frame.width(), frame.height()));
    mainView_->setAutoresizesSubviews(true);
    splitView_->addSubview(mainView_);
    const double W = frame.width(), H = frame.height();
    // The strip above the main area, the divider between them movable.
    thumbAreaSplitView_ = std::make_shared<ZRHorizontalSplitView>(pf::Rect(0, 0, W, H));
    thumbAreaSplitView_->setVertical(false);
    thumbAreaSplitView_->setKnobHidden(true);
    thumbAreaSplitView_->setCanCollapse(false);
    thumbAreaSplitView_->setDividerThickness(3.0);
    thumbAreaSplitView_->setAutoresizingMask(pf::ViewWidthSizable | pf::ViewHeightSizable);
    thumbAreaSplitView_->setDelegate(this);
    mainView_->addSubview(thumbAreaSplitView_);
    thumbScroll_ = std::make_shared<pf::ScrollView>(pf::Rect(0, 0, W, kStripHeight));
    thumbScroll_->setHasHorizontalScroller(true);
    thumbScroll_->setHasVerticalScroller(false);
    thumbScroll_->setAutoresizingMask(pf::ViewWidthSizable);
    thumbnailView_ = std::make_shared<TevKV3ThumbnailView>(pf::Rect(0, 0, W, kStripHeight));
    thumbScroll_->setDocumentView(thumbnailView_);
    thumbParentScrollView = thumbScroll_;
    thumbAreaSplitView_->addSubview(thumbScroll_);
    // With the 700 points init passes, 700 - 110 - 3 leaves 587 for the main area. The control
    // area takes kHeight of it at the end with the larger y, and the container gets the rest.
    const double MH = H - kStripHeight - thumbAreaSplitView_->dividerThickness();
    auto mainArea = std::make_shared<pf::View>(pf::Rect(0, 0, W, MH));
    mainArea->setAutoresizesSubviews(true);
    mainArea->setAutoresizingMask(pf::ViewWidthSizable | pf::ViewHeightSizable);
    thumbAreaSplitView_->addSubview(mainArea);
    controlAreaView_ = std::make_shared<ControlAreaView>(
        pf::Rect(0, MH - TevControlAreaViewController::kHeight, W, TevControlAreaViewController::kHeight));
    controlAreaView_->setAutoresizingMask(pf::ViewWidthSizable | pf::ViewMinYMargin);
    mainArea->addSubview(controlAreaView_);
    container_ = std::make_shared<ZRLightBoxContainerView>(
        pf::Rect(0, 0, W, MH - TevControlAreaViewController::kHeight), this);
    container_->setAutoresizingMask(pf::ViewWidthSizable | pf::ViewHeightSizable);
    mainArea->addSubview(container_);
    setThumbAreaHeightWithThumbSize_stringLineCount_scrollView_thumbView(pf::Size(60, 60), stripLineCount(),
                                                                        thumbScroll_.get(), thumbnailView_.get());
    // Comes after the strip has been sized, because the divider is placed from the strip's height
    // at that moment.
    placeStripDivider();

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
    // The controls the control area shows: they give way at its right end.
    if (!controlAreaView_->subviews().empty())
        for (const auto& c : controlAreaView_->subviews().front()->subviews())
            if (!c->isHidden())
                leftControls_.push_back(c);
    if (auto link = controlArea_->screenLinkButton())
        link->setState(pf::OnState);
    buildMenus();
    buildControlAreaButtons();
    // Each pane gets a menu of its own, built for that pane, so this has to wait until the
    // container has made its panes.
    for (auto* p : container_->dividedViews())
        p->setPaneMenu(createContextMenuMainWithView(p));
    container_->awake();
    initializeXLBPopup();
    if (auto tools = controlArea_->toolMatrix())
        tools->selectCellWithTag(2);
    // The stored setting goes through the setter, which hands it to the panes and writes the same
    // value back; the button below then shows what the first pane reports.
    setVisibleFocusFrame(defaults().boolForKey(kFocusFrameKey));
    if (auto b = controlArea_->focusFrameButton())
        b->setState(visibleFocusFrame() ? pf::OnState : pf::OffState);
    if (auto* l = ZRLocalize::getLocalizeObject()) {
        l->localizeObjectsRelativeTo(splitView_.get());
        l->localizeObjectsRelativeTo(pluginMenu_.get());
    }
}

void ZRLightBoxPlugin::buildMenus()
{
    validator_.plugin = this;
    pluginMenu_ = std::make_shared<pf::Menu>(text("IDGZ_LIGHT_BOX"));
    // The tag is the command. doPluginAction_isFromMenu and the two validating methods compare the
    // same numbers, so a tag changed here has to change there as well.
    auto add = [this](const char* id, int tag) {
        auto item = pf::MenuItem::itemWithTitle(text(id));
        item->setTag(tag);
        item->setTarget(&validator_);
        item->setHandler([this](pf::MenuItem& i) { doPluginMenuSelect(&i); });
        pluginMenu_->addItem(item);
    };
    add("IDGZ_XLB_REGIST_ORDER", 770);
    add("IDGZ_XLB_REGIST_1", 740);
    add("IDGZ_XLB_REGIST_2", 741);
    add("IDGZ_XLB_REGIST_3", 742);
    add("IDGZ_XLB_REGIST_4", 743);
    pluginMenu_->addItem(pf::MenuItem::separatorItem());
    add("IDGZ_XLB_LOCK_1", 744);
    add("IDGZ_XLB_LOCK_2", 745);
    add("IDGZ_XLB_LOCK_3", 746);
    add("IDGZ_XLB_LOCK_4", 747);
    add("IDGZ_XLB_REMOVE", 754);
    pluginMenu_->addItem(pf::MenuItem::separatorItem());
    add("IDGZ_XLB_LAYOUT_21", 748);
    add("IDGZ_XLB_LAYOUT_31", 749);
    add("IDGZ_XLB_LAYOUT_12", 750);
    add("IDGZ_XLB_LAYOUT_13", 751);
    add("IDGZ_XLB_LAYOUT_22", 752);
    pluginMenu_->addItem(pf::MenuItem::separatorItem());
    add("IDGZ_XLB_FULL_SCREEN", 753);
    add("IDGZ_SLIDESHOW", 755);
    add("IDGZ_KV2_SHOW_HILITE_TIP", 756);
    add("IDGZ_KV2_SHOW_SHADOW_TIP", 757);
    pluginMenu_->addItem(pf::MenuItem::separatorItem());
    add("IDGZ_PAGE_SETUP", 70);
    // The placing options: always at hand.
    optionsItem_ = pf::MenuItem::itemWithTitle(text("IDGZ_XLB_ADDITIONAL_SETTING"));
    // This item has neither a tag nor the validator as its target: it calls the container directly
    // and takes no part in the tag checks.
    optionsItem_->setHandler([this](pf::MenuItem& i) { container_->doAdditionalSetting(&i); });
    pluginMenu_->addItem(optionsItem_);
    buildStripMenus();
}

void ZRLightBoxPlugin::buildControlAreaButtons()
{
    // At the right end: the colour-mark filter, then the selection-box and property pane toggles.
    const double H = TevControlAreaViewController::kHeight, h = 22, y = (H - h) / 2;
    // x is the left edge of what was placed last and moves leftwards from 6 points inside the
    // right end. These are only first positions, since layoutControlAreaButtons at the end sets
    // them again.
    double x = controlAreaView_->bounds().width() - 6;
    auto toggle = [&](const std::string& title, const char* tip, long tag, double w) {
        x -= w;
        auto b = std::make_shared<ZRButton>(pf::Rect(x, y, w, h), pf::ButtonType::PushOnPushOff);
        b->setTitle(title);
        b->setToolTip(text(tip));
        b->setTag(tag);
        b->setOnOffStates(true);
        b->setAutoresizingMask(pf::ViewMinXMargin);
        b->setHandler([this](pf::Control& c) { doPluginToolButton(&c); });
        controlAreaView_->addSubview(b);
        x -= 4;
        return b;
    };
    x -= 30;
    optionsButton_ = std::make_shared<ZRButton>(pf::Rect(x, y, 30, h), pf::ButtonType::MomentaryPushIn);
    optionsButton_->setTitle("\u2026");
    optionsButton_->setToolTip(text("IDGZ_XLB_ADDITIONAL_SETTING_TIP"));
    optionsButton_->setAutoresizingMask(pf::ViewMinXMargin);
    optionsButton_->setHandler([this](pf::Control& c) { container_->doAdditionalSetting(&c); });
    controlAreaView_->addSubview(optionsButton_);
    x -= 4;
    propertyToolButton_ = toggle("i", "IDGZ_ZR5_DISP_PROPATY", 80, 26);
    selectionBoxToolButton_ = toggle("AB", "IDGZ_XLB_SELECTION_BOX_TIP", 91, 34);
    x -= 8;
    // Five buttons of 26 points with four gaps of 2 need 138 points. The loop steps by 28, so the
    // last button starts at 112 and ends at 138.
    auto filter = std::make_shared<pf::View>(pf::Rect(0, y, 5 * 26 + 4 * 2, h));
    const std::pair<long, const char*> rows[] = {{1610, "IDGZ_COLOR_MARK_FILTER_ALL"}, {1611, "IDGZ_COLOR_MARK_1"},
                                                 {1612, "IDGZ_COLOR_MARK_2"}, {1613, "IDGZ_COLOR_MARK_3"},
                                                 {1614, "IDGZ_COLOR_MARK_FILTER_NONE"}};
    double bx = 0;
    for (const auto& [tag, tip] : rows) {
        auto b = std::make_shared<ZRButton>(pf::Rect(bx, 0, 26, h), pf::ButtonType::PushOnPushOff);
        // The three colour marks are titled by their number, tag 1612 giving "2"; the first button
        // has a short word and the last a dash.
        b->setTitle(tag == 1610 ? text("IDGZ_COLOR_MARK_FILTER_ALL_SHORT") : tag == 1614 ? "-" : std::to_string(tag - 1610));
        b->setToolTip(text(tip));
        b->setTag(tag);
        b->setOnOffStates(true);
        b->setHandler([this](pf::Control& c) { doShowHideWithColorMark(&c); });
        filter->addSubview(b);
        bx += 28;
    }
    _showHideColorMarkButtonsView = filter;
    addShowHideColorMarkButtonsViewIfNeedItToTheView_theRightNextViewIs(controlAreaView_.get(), selectionBoxToolButton_.get());
    filter->setAutoresizingMask(pf::ViewMinXMargin);
    // Set once the controls exist; from now on a new frame of the area lays them out again.
    if (auto* area = dynamic_cast<ControlAreaView*>(controlAreaView_.get()))
        area->onResize = [this] { layoutControlAreaButtons(); };
    layoutControlAreaButtons();
}

void ZRLightBoxPlugin::layoutControlAreaButtons()
{
    // From the right: options, property and box toggles, the filter; a control that
    // would cover the layout pop-up is hidden (the menus keep its command).
    const double gap = 4;
    auto popup = controlArea_->xlbLayoutPopup();
    // The natural places are read before this method first moves anything and are then kept. Later
    // frames may be shifted already, so reading them again would let the controls creep to the
    // left for good.
    if (leftNaturalX_.size() != leftControls_.size()) {
        leftNaturalX_.clear();
        for (const auto& c : leftControls_)
            leftNaturalX_.push_back(c->frame().minX());
    }
    double popupX = 0;
    for (std::size_t k = 0; k < leftControls_.size(); ++k)
        if (leftControls_[k] == popup)
            popupX = leftNaturalX_[k];
    // The right-hand group has to leave the pop-up its full width and 8 points more: a pop-up at
    // 400 gives 400 + 150 + 8 = 558. Without a pop-up the group may use the whole width.
    const double minX = popup ? popupX + kLayoutPopupWidth + 8 : 0;
    double x = controlAreaView_->bounds().width() - 6;
    std::vector<pf::View*> group{optionsButton_.get(), propertyToolButton_.get(), selectionBoxToolButton_.get(),
                                 _showHideColorMarkButtonsView.get()};
    // Once a control does not fit, fits stays false, so the ones further left are hidden too and
    // no gap opens in the middle of the group.
    bool fits = true;
    double limit = controlAreaView_->bounds().width() - 6;
    for (auto* v : group) {
        if (!v)
            continue;
        pf::Rect f = v->frame();
        x -= f.width();
        fits = fits && x >= minX;
        f.origin.x = x;
        v->setFrameOrigin(f.origin);
        v->setHidden(!fits);
        if (fits)
            limit = x - 8;
        // The box toggle is followed by 12 points where the others have 4, which sets the filter
        // apart.
        x -= v == selectionBoxToolButton_.get() ? gap + 8 : gap;
    }
    // The controls at the left end: where the layout pop-up has no room at its own place,
    // the gaps between the groups close up; the pop-up then narrows to the room left
    // while its titles fit, and what still runs past the end is hidden.
    double needed = 0;
    if (popup)
        for (long i = 0; i < popup->numberOfItems(); ++i)
            needed = std::max(needed, popup->font().sizeOfString(popup->itemAtIndex(i)->title()).width + 24);
    // The test uses the narrowest useful pop-up, its widest title plus 24 points. With the pop-up
    // at 400, 120 points needed and a limit of 500, 520 runs past the limit and the gaps close up.
    const bool packed = popup && popupX + needed > limit;
    double next = leftNaturalX_.empty() ? 0 : leftNaturalX_.front();
    for (std::size_t k = 0; k < leftControls_.size(); ++k) {
        const auto& c = leftControls_[k];
        pf::Rect f = c->frame();
        f.origin.x = leftNaturalX_[k];
        // The first control keeps its place, and each later one follows the end of the one before.
        // Gaps only shrink: a natural gap of 12 becomes 4, one of 2 stays 2.
        if (packed && k > 0) {
            const double natural = leftNaturalX_[k] - (leftNaturalX_[k - 1] + leftControls_[k - 1]->frame().width());
            f.origin.x = next + std::min(natural, kPackedGap);
        }
        // The width lies between what the titles need and 150. At x = 370 with a limit of 500 it
        // is 130; if the room is less than needed, the pop-up keeps the needed width and is hidden
        // by the test below.
        if (c == popup)
            f.size.width = std::max(needed, std::min(limit - f.minX(), kLayoutPopupWidth));
        c->setFrame(f);
        c->setHidden(f.maxX() > limit);
        next = f.maxX();
    }
}

void ZRLightBoxPlugin::placeStripDivider()
{
    // The base class sizes the strip as in a view whose y grows upwards; in the flipped
    // strip area the strip starts at the top, and the divider goes below it.
    const double h = thumbScroll_->frame().height();
    thumbScroll_->setFrameOrigin(pf::Point(0, 0));
    thumbAreaSplitView_->setPosition_ofDividerAtIndex(h, 0);
}

void ZRLightBoxPlugin::initializeXLBPopup()
{
    auto popup = controlArea_->xlbLayoutPopup();
    if (!popup || defaults().objectForKey(kSavedLayoutKey).isNil())
        return;
    const long tag = long(defaults().integerForKey(kSavedLayoutKey));
    // The index has to be above 0, so neither an unknown tag nor the pop-up's first item changes
    // the layout.
    if (popup->indexOfItemWithTag(tag) > 0)
        container_->setDivideMode(int(tag));
}

void ZRLightBoxPlugin::saveSelectedDividedMenuItem()
{
    if (!controlArea_ || !controlArea_->xlbLayoutPopup())
        return;
    // The selected item's tag is stored, and that tag is itself the divide mode which
    // initializeXLBPopup hands to the container next time.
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
        // The strip shows the same data as the host's active thumbnail view, by sharing its data
        // source and section. If that view has none, the strip is left as it is, and the reload
        // further down depends on a source being set.
        if (auto active = parent->activeThumbnailView(); active && active->dataSource()) {
            thumbnailView_->setDataSource(active->dataSource());
            thumbnailView_->setSection(active->section());
        }
        lendThumbnailMenus(parent->activeThumbnailView().get());
    }
    thumbnailView_->setDelegate(this);
    thumbnailView_->setWidthSpread(true);
    thumbnailView_->setShowSubFolder(false);
    // The size is worked out from the strip's present height, so the strip must already have been
    // given its height.
    thumbnailView_->setThumbnailSize(thumbnailView_->calcThumbnailSizeBySelfHeight());
    thumbnailView_->setVisibleLightBoxViewCount(container_->visibleViewsCount());
    if (thumbnailView_->dataSource())
        thumbnailView_->reloadData();
    // A file can vanish without the delete notification, so the panes also check theirs at each
    // interval. The timer repeats until pluginWillFinish or the destructor invalidates it.
    fileCheckTimer_ = pf::Timer::scheduledTimerWithTimeInterval_target_repeats(
        kFileCheckInterval, this, [this](pf::Timer&) { checkFilesExist(); }, true);
    observeLightBoxNotifications();
    adjustShowHideColorMarkButtons();
    return splitView_;
}

void ZRLightBoxPlugin::observeLightBoxNotifications()
{
    observeNotification("zrThumbnailDeleteNotification", nullptr, [this](const pf::Notification& n) {
        // The deleted files leave the strip; the panes check theirs.
        std::vector<TevKV3ThumbnailRef> gone;
        auto it = n.userInfo().find("deletedPath");
        // Without the key this is an empty value, which is no array: nothing leaves the strip
        // then, but the panes still check their files. Thumbnails hidden by the filter are looked
        // up as well.
        const pf::Value paths = it == n.userInfo().end() ? pf::Value() : it->second;
        if (paths.isArray())
            for (const auto& p : paths.arrayValue())
                if (p.isString())
                    if (auto t = thumbnailView_->thumbnailWithPath_ignoreFilter(p.stringValue(), true))
                        gone.push_back(t);
        if (!gone.empty())
            thumbnailView_->removeThumbnailsInArray(gone);
        checkFilesExist();
    });
    observeNotification(kClickedThumbnailNotification, nullptr, [this](const pf::Notification& n) {
        // Only a click in the plugin's own strip places a picture, and only while adding by
        // selecting is on. Status bar and property follow clicks in other thumbnail views too.
        if (container_->addBySelecting() && n.object() == thumbnailView_.get())
            doThumbAdd(this);
        if (host())
            host()->updateStatusBar();
        updateProperty();
    });
    observeNotification("zrSlideshowReturnNotification", nullptr, [this](const pf::Notification& n) {
        // The observer is not tied to one sender, so the flag tells whether doSlideshow here
        // started the show that has returned.
        if (!slideshowRunning_)
            return;
        slideshowRunning_ = false;
        auto* show = dynamic_cast<KVSlideshowController*>(n.object());
        // The path the show stopped at picks the pane to focus. The first visible pane with that
        // file wins; if none has it, the focus stays where it was.
        const std::string path = show ? show->getCurrentPath() : std::string();
        for (auto* p : container_->visibleViews())
            if (p->imagePath() && *p->imagePath() == path) {
                p->setFocus(true);
                break;
            }
        container_->setFullScreenMode(false);
    });
    observeNotification("DeleteKeyDownInExtThumbnailNotification", nullptr, [this](const pf::Notification& n) {
        // The delete key counts only when it comes from the host's active thumbnail view; other
        // senders are ignored.
        if (host() && n.object() && n.object() == host()->activeThumbnailView().get())
            doFileDelete(this);
    });
}

void ZRLightBoxPlugin::doThumbAdd(pf::Object*)
{
    std::vector<std::string> originals;
    selectedPaths(&originals, nullptr);
    if (originals.empty()) {
        ZRLightBoxContainerView::alert("IDGM_IMG_NOT_SELECTED");
        return;
    }
    std::vector<std::string> caches;
    // Read from the same selection as the originals, so that entry i of both lists belongs to the
    // same thumbnail, as addObjectPaths_originalPaths_sender expects.
    selectedPaths(nullptr, &caches);
    addObjectPaths_originalPaths_sender(caches, originals, this);
}

void ZRLightBoxPlugin::removeSelectionCommand(pf::Object* sender)
{
    // While a pane is active the command clears the focused pane and stops, even if there is none.
    // Files are deleted only when the panes are not active.
    if (paneFocused()) {
        if (auto* f = container_->focussedView())
            f->clearImagePathForcibly();
        return;
    }
    doFileDelete(sender);
}

void ZRLightBoxPlugin::doFileDelete(pf::Object*)
{
    auto* w = splitView_->window();
    // The deletion works on whichever thumbnail view has the keys, not just the light box's own
    // strip; with any other first responder nothing happens.
    auto* view = w ? dynamic_cast<TevKV3ThumbnailView*>(w->firstResponder()) : nullptr;
    if (!view || !host())
        return;
    // The selection is kept here, because the thumbnails and their pairs are still needed after
    // the host has deleted the files and the view's own selection may have changed.
    const auto thumbs = view->selectedThumbnailsSetIgnoreFilter(false);
    std::vector<std::string> paths;
    for (const auto& t : thumbs)
        if (!t->fullPath().empty())
            paths.push_back(t->fullPath());
    if (paths.empty())
        return;
    host()->doFileDeleteWithCheckPluginType_filePathArray_thumbnailsArray_thumbnailsForPaired(false, &paths, nullptr,
                                                                                              &thumbs);
    // The pairs of deleted files follow them into the Trash, unless the window took them already.
    std::vector<std::string> pairs;
    std::error_code ec;
    // A pair goes only if the thumbnail's own file is gone by now. If the host left the file in
    // place, for instance after a refusal, its pair stays as well.
    for (const auto& t : thumbs) {
        if (!std::filesystem::exists(t->fullPath(), ec))
            if (auto pair = t->pairedThumbnail(); pair && !pair->fullPath().empty()
                                                  && std::filesystem::is_regular_file(pair->fullPath(), ec))
                pairs.push_back(pair->fullPath());
        t->setLightBoxNumber(0);
        t->setLightBoxVisible(false);
    }
    for (const auto& p : pairs)
        (void)pf::Trash::trashItemAtPath(p);
    // Empties the panes that showed a deleted file at once, without waiting for the timer.
    checkFilesExist();
}

void ZRLightBoxPlugin::doFullScreen(pf::Object*)
{
    // The window is made at the first use and kept; later showings only hand it a new record.
    if (!fullScreenWindow_) {
        fullScreenWindow_ = std::make_shared<ZRLightBoxFullScreenWindow>(pf::Rect(0, 0, 800, 600));
        fullScreenWindow_->setContainerView(container_.get());
    }
    auto record = container_->getDividedsViewAndAttributes();
    container_->setFullScreenMode(true);
    // Has to come before relocateViews, which lays out nothing while the window has no record.
    fullScreenWindow_->setDividedViewsAntAttributes(record);
    // The screen with most of the browse window.
    pf::Rect frame;
    if (auto* w = splitView_->window())
        if (auto screen = w->screen())
            frame = screen->frame();
    fullScreenWindow_->setFrame_display(frame, true);
    fullScreenWindow_->relocateViews();
    fullScreenWindow_->makeKeyAndOrderFront();
    if (!fullScreenWindow_->isFullScreen())
        fullScreenWindow_->toggleFullScreen();
    // Laid out a second time, because going to full screen can change the bounds the cells were
    // placed in.
    fullScreenWindow_->relocateViews();
    fullScreenWindow_->contentView()->setNeedsDisplay();
}

void ZRLightBoxPlugin::doSlideshow(pf::Object*)
{
    // A slideshow of the panes is not offered: only the strip starts one.
    if (paneFocused() || !stripIsFirstResponder() || !host())
        return;
    container_->setFullScreenMode(true);
    slideshowRunning_ = true;
    host()->doSlideshow(this);
    // If the host did not get a show running, no return notification will follow to undo the two
    // settings above, so they are taken back here.
    if (!KVSlideshowController::runningSlideshow()) {
        slideshowRunning_ = false;
        container_->setFullScreenMode(false);
    }
}

void ZRLightBoxPlugin::pluginViewDidAdd()
{
    ZRPlugin::pluginViewDidAdd();
    insertEditMenu();
    checkAndChangePropertyToolButton();
    // The order matters: the strip's saved height comes back first, the divider is placed from
    // that height, the strip is fitted to its area, and only then are the panes laid out in the
    // room that is left.
    restoreThumbAreaHeightWithKey(kThumbAreaHeightKey);
    placeStripDivider();
    fitStripToItsArea();
    container_->relocationViews();
    if (host()) {
        host()->doSelectionBoxShowHide(this);
        // The property pane comes back only if it was on when pluginWillFinish stored its state.
        if (defaults().boolForKey(kPropertyStateKey))
            host()->doPropertyShowHide(this);
    }
    if (auto* w = splitView_->window())
        if (auto* f = container_->focussedView())
            w->makeFirstResponder(f->imageView().get());
}

void ZRLightBoxPlugin::thumbnailViewReloaded(TevKV3ThumbnailView* view)
{
    ZRPlugin::thumbnailViewReloaded(view);
    // Reloads of other thumbnail views go to the base class alone; the container has to hear of
    // the strip's, since it works with the strip's thumbnails.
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
    // taken collects the paths to show. The other two lists run in parallel and name the caches
    // that are not on disk yet, each with the original it belongs to.
    std::vector<std::string> taken, pairOriginals, pairCaches;
    bool missing = false;
    std::error_code ec;
    for (std::size_t i = 0; i < originals.size(); ++i) {
        // A missing original is skipped and the rest go on. The alert comes once after the
        // placing, however many were missing.
        if (!std::filesystem::exists(originals[i], ec)) {
            missing = true;
            continue;
        }
        // The cache path is preferred; the original stands in where the cache list is shorter or
        // has an empty entry. Caches {"", "b2"} with originals {"a", "b"} give "a" and "b2".
        const std::string shown = i < paths.size() && !paths[i].empty() ? paths[i] : originals[i];
        taken.push_back(shown);
        if (shown != originals[i] && !std::filesystem::exists(shown, ec)) {
            pairOriginals.push_back(originals[i]);
            pairCaches.push_back(shown);
        }
    }
    if (!pairOriginals.empty()) {
        // The result is not used, because each cache is looked for on disk right after. One cache
        // that failed therefore does not hold back the others.
        requestUpdateEditCacheWithOriginalPathArray_cachePathArray(pairOriginals, pairCaches);
        // A cache still missing: its original is shown instead.
        for (std::size_t k = 0; k < pairCaches.size(); ++k)
            if (!std::filesystem::exists(pairCaches[k], ec))
                std::replace(taken.begin(), taken.end(), pairCaches[k], pairOriginals[k]);
    }
    container_->setImagePaths(taken);
    // The keys go to the focused pane's picture, so that the next key press acts on what has just
    // been placed.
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
            // The last argument asks for no notification. The click observer could otherwise call
            // doThumbAdd again while adding by selecting is on, and the placing would start over.
            thumbnailView_->selectThumbnailsInArray_hitThumbnail_expandSelection_postNotification(found, nullptr, false,
                                                                                                  false);
            thumbnailView_->scrollToThumbnail(found.front());
            thumbnailView_->setNeedsDisplay();
        }
    }
}

bool ZRLightBoxPlugin::requestUpdateEditCacheWithOriginalPathArray_cachePathArray(
    const std::vector<std::string>& originals, const std::vector<std::string>& caches, double limit)
{
    return ZRWaitForEditCaches(originals, caches, limit);
}

void ZRLightBoxPlugin::selectedPaths(std::vector<std::string>* originals, std::vector<std::string>* caches) const
{
    // A thumbnail without a path is left out of both lists, which keeps their entries in step.
    // Either pointer may be null if that list is not wanted.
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

ZRLightBoxDividedView* ZRLightBoxPlugin::commandPane() const
{
    // Only a pane the user can see: a hidden pane keeps its focus flag from an earlier layout.
    for (auto* p : container_->visibleViews())
        if (p->isFocus())
            return p;
    return nullptr;
}

void ZRLightBoxPlugin::placeInPane(int paneIndex, const std::vector<std::string>& originals,
                                   const std::vector<std::string>& caches)
{
    auto panes = container_->dividedViews();
    // Indexes 0 to 3 name a pane; any other value, such as the -1 sent for tag 770, leaves the
    // choice of panes to the container.
    if (paneIndex >= 0 && paneIndex < 4) {
        panes[std::size_t(paneIndex)]->updateStatusAndProperty();
        container_->setImagePaths_withOriginalPaths_toView(caches, originals, panes[std::size_t(paneIndex)]);
    } else {
        container_->setImagePaths_withOriginalPaths(caches, originals);
    }
}

void ZRLightBoxPlugin::placeSelection(int paneIndex)
{
    std::vector<std::string> originals, caches;
    selectedPaths(&originals, &caches);
    placeInPane(paneIndex, originals, caches);
}

void ZRLightBoxPlugin::doPluginAction_isFromMenu(pf::Object* sender, bool fromMenu)
{
    auto* control = dynamic_cast<pf::Control*>(sender);
    auto* item = dynamic_cast<pf::MenuItem*>(sender);
    // Buttons and menu items both carry the tag. Any other sender, a null one included, gives -1,
    // which matches none of the plugin's own commands.
    const long tag = control ? control->tag() : item ? item->tag() : -1;
    auto panes = container_->dividedViews();
    // Most ranges turn the tag into an index: 742 places in pane index 2, 745 toggles the lock of
    // pane index 1, and 751 picks mode 13, one column of three rows. A tag that no branch claims
    // goes to the host, unless it came from a menu.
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
    else if (tag == 753)
        doFullScreen(sender);
    else if (tag == 754)
        removeSelectionCommand(sender);
    else if (tag == 755)
        paneFocused() ? void() : doSlideshow(sender);
    else if (tag == 756)
        container_->toggleHighlightState();
    else if (tag == 757)
        container_->toggleShadowState();
    else if (tag == 759 || (tag >= 850 && tag <= 857)) {
        // Goes to the focused pane if it is visible, and needs a real menu item, since doMenuItem
        // takes one; a control with such a tag does nothing.
        if (auto* pane = commandPane(); pane && item)
            pane->doMenuItem(*item);
    } else if (tag >= 1610 && tag <= 1614)
        doShowHideWithColorMark(sender);
    else if (!fromMenu && host())
        host()->doPluginToolButton_tag(sender, int(tag));
}

bool ZRLightBoxPlugin::stripIsFirstResponder() const
{
    auto* w = splitView_->window();
    // False while the split view is in no window, so the strip's commands stay off until it has
    // been added to one.
    return w && w->firstResponder() == thumbnailView_.get();
}

bool ZRLightBoxPlugin::paneFocused() const
{
    return container_->isActive();
}

bool ZRLightBoxPlugin::stripHasSelection() const
{
    return !thumbnailView_->selectedThumbnailsSetIgnoreFilter(false).empty();
}

std::optional<bool> ZRLightBoxPlugin::validatePluginMenuItem(pf::MenuItem& item)
{
    const long tag = item.tag();
    auto panes = container_->dividedViews();
    auto* focused = container_->focussedView();
    // The strip's commands need both: the strip has the keys, and its thumbnails are not still
    // loading.
    const bool stripReady = stripIsFirstResponder() && !thumbnailView_->isLoading();
    if (tag == 70 || tag == 753)
        return true;
    if (tag >= 748 && tag <= 752) {
        // The list has to keep the order used in doPluginAction_isFromMenu, or the check mark
        // would sit on a different layout from the one the item sets.
        const bool current = container_->divideMode() == std::array<int, 5>{21, 31, 12, 13, 22}[std::size_t(tag - 748)];
        item.setState(current ? pf::OnState : pf::OffState);
        // The layout shown is checked; choosing it again would change nothing.
        return !current;
    }
    if (tag >= 740 && tag <= 743) {
        // Tag 742 gives n = 3: at least three panes must be visible, the selection must hold
        // something that can be shown, and the third pane must not be locked.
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
        // Only a visible pane that shows a file can be locked: the item of any other would do nothing.
        auto* pane = panes[std::size_t(tag - 744)];
        item.setState(pane->isLockedImage() ? pf::OnState : pf::OffState);
        return container_->visibleViewsCount() > int(tag - 744) && pane->imagePath().has_value();
    }
    if (tag == 754)
        return false;
    if (tag == 755) {
        if (paneFocused())
            return std::any_of(panes.begin(), panes.end(), [](ZRLightBoxDividedView* p) { return p->imagePath().has_value(); });
        return stripReady && !thumbnailView_->thumbnailsIgnoreFilter(false).empty();
    }
    if (tag == 756 || tag == 757) {
        // These two are plain switches and stay enabled; only their check mark changes with the
        // container's state.
        item.setState((tag == 756 ? container_->highlightState() : container_->shadowState()) ? pf::OnState : pf::OffState);
        return true;
    }
    if ((tag >= 700 && tag <= 703) || tag == 803 || tag == 823 || tag == 824) {
        // The side that has the focus decides the test: an active pane needs a file, otherwise the
        // strip must be ready with a fitting selection.
        if (paneFocused())
            return focused && focused->imagePath().has_value();
        return stripReady && thumbnailView_->isThumbSelectedWithoutDirectory();
    }
    if (tag >= 1610 && tag <= 1614)
        return validateShowHideColorMarkMenuItem(item);
    if (tag >= 850 && tag <= 854)
        if (auto* pane = commandPane())
            return pane->validateMenuItem(item);
    // A tag not named above is disabled here, as is a pane command when no visible pane has the
    // focus. validateMenuItem does the reverse and enables the tags it does not know.
    return false;
}

std::optional<bool> ZRLightBoxPlugin::validateMenuItem(pf::MenuItem& item)
{
    const long tag = item.tag();
    auto panes = container_->dividedViews();
    auto* focused = container_->focussedView();
    auto shows = [](ZRLightBoxDividedView* p) { return p && p->imagePath().has_value(); };
    // The focused pane can be one that the present layout hides, so commands on it also ask
    // whether it is among the visible ones.
    auto visible = [this](ZRLightBoxDividedView* p) {
        auto v = container_->visibleViews();
        return p && std::find(v.begin(), v.end(), p) != v.end();
    };
    switch (tag) {
    case 80: case 90: case 700: case 701: case 702: case 703: case 2202: case 2203: case 2211: case 2212: case 2270:
        // The host decides for these tags; no host, or a host without an answer, counts as
        // disabled.
        return host() ? host()->validateMenuItem(item).value_or(false) : false;
    case 120: case 121: case 122:
        if (paneFocused())
            return visible(focused) && shows(focused);
        return stripIsFirstResponder() && stripHasSelection();
    case 231: case 232: case 233: case 234:
        return validateThumbSizeMenuItem_withThumbnailView(item, thumbnailView_.get());
    case 740: case 741: case 742: case 743: {
        const int n = int(tag - 740) + 1;
        std::vector<std::string> originals;
        selectedPaths(&originals, nullptr);
        return container_->visibleViewsCount() >= n && container_->containPathsCanSetImage(originals)
               && !panes[std::size_t(n - 1)]->isLockedImage();
    }
    case 754:
        // A locked pane cannot be cleared. With no pane active the test follows doFileDelete: any
        // thumbnail view that has the keys and a selection will do.
        if (paneFocused())
            return visible(focused) && shows(focused) && !focused->isLockedImage();
        if (auto* w = splitView_->window())
            if (auto* view = dynamic_cast<TevKV3ThumbnailView*>(w->firstResponder()))
                return !view->selectedThumbnailsSetIgnoreFilter(false).empty();
        return false;
    case 759: {
        auto* pane = commandPane();
        // A pane that is locked, empty or hidden disables the item; a null pane stops the test
        // before it is used.
        return pane && !pane->isLockedImage() && shows(pane);
    }
    case 770:
        return focused && !focused->isLockedImage() && stripHasSelection();
    case 855: case 856: case 857: {
        auto* pane = commandPane();
        return visible(pane) && shows(pane);
    }
    case 860: case 861: case 862:
        // The tags count from 860, so 861 asks the host for the name of mark 2. An empty name
        // leaves the title as it is.
        if (host())
            if (auto name = host()->markName(int(tag - 859)); !name.empty())
                item.setTitle(name);
        return true;
    case 1610: case 1611: case 1612: case 1613: case 1614:
        return validateShowHideColorMarkMenuItem(item);
    case 2244:
        item.setState(defaults().boolForKey(kShowFileNameKey) ? pf::OnState : pf::OffState);
        return true;
    case 2271:
        item.setState(visibleFocusFrame() ? pf::OnState : pf::OffState);
        return true;
    case 16000: {
        auto active = host() ? host()->activeThumbnailView() : nullptr;
        // Without a host or an active view the item is shown unchecked but stays enabled.
        item.setState(active && active->snsUploadFlagVisibility() == 1 ? pf::OnState : pf::OffState);
        return true;
    }
    default:
        return true;
    }
}

std::optional<bool> ZRLightBoxPlugin::validateRotateMenu()
{
    // The same split as in rotateImageOccur: an active container answers for its focused pane
    // alone, and the strip is asked only when no pane is active.
    if (container_->isActive()) {
        auto* f = container_->focussedView();
        return f && f->imagePath().has_value();
    }
    return stripIsFirstResponder() && !thumbnailView_->selectedThumbnailsSetIgnoreFilter(false).empty();
}

void ZRLightBoxPlugin::rotateImageOccur(int angle)
{
    if (container_->isActive()) {
        // For panes only a quarter turn either way and a half turn do anything; 270 and -90 mean
        // the same, and other angles are ignored.
        if (angle == 90)
            container_->onRotateClockwise(this);
        else if (angle == 180)
            container_->onRotate180(this);
        else if (angle == 270 || angle == -90)
            container_->onRotateCounterClockwise(this);
    } else if (stripIsFirstResponder() && host()) {
        std::vector<std::string> originals;
        selectedPaths(&originals, nullptr);
        // The host gets 270 as -90. The parameter is unsigned, so -90 travels as 4294967206, the
        // same 32 bits, and has to be read back as signed.
        host()->rotateThumbAngle_withPathArray(uint32_t(angle == 270 ? -90 : angle), originals);
    }
}

std::optional<std::string> ZRLightBoxPlugin::getSelectedPath()
{
    if (container_->isActive()) {
        // An active but empty pane gives no path at all; the strip's selection is not used in its
        // place.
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
    // The panes come as bare pointers, so the result shares ownership of container_ while pointing
    // at the pane: the container lives as long as the caller holds it. Without a focused pane
    // nothing matches and the result is empty.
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
    // Pane numbers start at 1, as on the screen, so number 2 is index 1; a number outside 1 to 4
    // is ignored.
    if (paneNumber >= 1 && paneNumber <= 4)
        container_->dividedViews()[std::size_t(paneNumber - 1)]->rotateImageAngle_refresh(angle, true);
}

void ZRLightBoxPlugin::dividedViewsRefresh()
{
    // The panes are redrawn together only while the screen link is on.
    if (container_->synchronizeOperation())
        for (auto* p : container_->dividedViews())
            p->setNeedsDisplay();
}

void ZRLightBoxPlugin::setVisibleFocusFrame(bool on)
{
    // All the panes get the same value, which is why visibleFocusFrame can read it from the first
    // one alone. The setting is stored right away and not at the end.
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
    // A second call answers true and does nothing, so the settings are not saved again from views
    // that are already detached.
    if (finished_)
        return true;
    finished_ = true;
    if (fullScreenWindow_ && fullScreenWindow_->isShowing()) {
        // As in the destructor, the base version hides the window and the showing ends without
        // giving a pane the focus.
        fullScreenWindow_->pf::Window::orderOut();
        fullScreenWindow_->endShowing(false);
    }
    for (auto* p : container_->dividedViews()) {
        p->imageView()->setShowHilite(false);
        p->imageView()->setShowShadow(false);
        // The delayed start is cancelled before the running development is stopped; the other way
        // round, the timer could start a new one in between.
        p->imageView()->cancelDelayedRunDevelopmentThread();
        p->imageView()->stopDevelopmentThreadWithTimeout(ZRLightBoxContainerView::kPlaceStopLimit);
        p->removeLightBoxNumFromThumb();
    }
    container_->removeDidZoomProcTimer();
    if (fileCheckTimer_) {
        // The timer's block holds a bare this, so it must not fire once the plugin is finished.
        fileCheckTimer_->invalidate();
        fileCheckTimer_.reset();
    }
    giveBackThumbnailMenus();
    // Stored under the key that pluginViewDidAdd reads, so the strip opens at this height next
    // time.
    saveThumbAreaHeightWithKey(kThumbAreaHeightKey);
    if (host())
        defaults().setBool_forKey(host()->getPropertyShowHideAtXLB(), kPropertyStateKey);
    thumbnailView_->setVisibleLightBoxViewCount(0);
    // The strip and the split view can be held elsewhere for longer than the plugin, so they and
    // the control area let go of it as their delegate here.
    thumbnailView_->setDelegate(nullptr);
    defaults().synchronize();
    controlArea_->setDelegate(nullptr);
    thumbAreaSplitView_->setDelegate(nullptr);
    return true;
}

// Control area.

void ZRLightBoxPlugin::controlAreaViewControllerSelectedTool(TevControlAreaViewController& c)
{
    // This callback and those below act only for the plugin's own control area; a call from
    // another controller is ignored. The container gets the control itself as the sender.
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
    // The button has already changed when this is called, so its state is the new setting and is
    // passed on as it is, not toggled again.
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
    // The button's new state switches the link between the panes. It is set to on when the
    // interface is built, so the first click turns the link off.
    if (&c == controlArea_.get() && c.screenLinkButton())
        container_->setSynchronizeOperation(c.screenLinkButton()->state() == pf::OnState);
}
void ZRLightBoxPlugin::controlAreaViewControllerChangeXLBLayout(TevControlAreaViewController& c)
{
    if (&c == controlArea_.get())
        container_->doChangeDivided(c.xlbLayoutPopup().get());
}
