// The panes of the browse window: tool strip, status bar, navigation, property
// and selection-box panes, the divider limits and the least window width.
#include "app/browse/ZRBrowsWindowController.h"
#include "app/browse/ZRBrowsFunctionHost.h"
#include "app/browse/ZRBrowsToolbar.h"
#include "app/browse/ZRBrowsStatusBar.h"

#include "app/browse/ZRSelectionBoxController.h"
#include "app/navigation/TevBrowseExtension.h"
#include "app/properties/TevPropertyViewController.h"
#include "platform/UserDefaults.h"
#include "sdk/plugin/ZRLightBoxPluginProtocol.h"
#include "sdk/plugin/ZRPlugin.h"
#include "platform/ui/MenuItem.h"
#include "platform/ui/Screen.h"
#include "sdk/thumbnails/TevKV3ThumbnailView.h"
#include "sdk/ui/TevKV3View.h"
#include "sdk/ui/ZRHorizontalSplitView.h"

#include <algorithm>
#include <cmath>

namespace {

// Opens, closes and sizes the panes around the thumbnails and sets how far dividers and window
// edge may move. The browse function keeps its panes in the window's split view, while the light
// box takes the property and selection-box panes into a split view supplied by its plugin, so
// those commands branch on the plugin type first. Each pane command changes the view tree, records
// the new state in a flag or in the defaults, and has the layout adjusted. The divider limits read
// the same flags, so a flag that disagrees with the view tree gives wrong limits.
constexpr double kNavigationMin = 260;
constexpr double kThumbnailMin = 200;
constexpr double kPropertyMin = 280;
// Floor for the property pane when it opens in a narrow window; it lies below the 280 that the
// divider limits reserve for it.
constexpr double kPropertySqueezed = 80;
// Width kept for the content beside the panes, used by both the divider limits and the least
// window width.
constexpr double kRoomBesidePanes = 570;

// Compares addresses among the direct children only; a view nested deeper is not found.
bool contains(const pf::View& parent, const pf::View* v) {
    for (const auto& s : parent.subviews())
        if (s.get() == v) return true;
    return false;
}

// What the property panel's panes ask of the window.
class ZRBrowsPropertyPanelHost : public TevPropertyPanelHost {
public:
    // Keeps a plain reference: the window owns this host and has to outlive it.
    explicit ZRBrowsPropertyPanelHost(ZRBrowsWindowController& w) : w_(w) {}
    void doPluginToolButton_tag(pf::Object* sender, long tag) override { w_.doPluginToolButton_tag(sender, ZRBrowseCommandTag(tag)); }
    // The window validates menu items, so a temporary one carrying just the tag is made. When the
    // window gives no answer the command counts as enabled.
    bool validateCommandTag(long tag) override {
        pf::MenuItem item;
        item.setTag(tag);
        return w_.validateMenuItem(item).value_or(true);
    }
    void showGroupMovie(pf::Object* sender) override { w_.showGroupMovie(sender); }
    void redrawThumbnailViews() override {
        for (const auto& v : w_.thumbsViewArray())
            if (v) v->setNeedsDisplay();
    }

private:
    ZRBrowsWindowController& w_;
};

} // namespace

// The window keeps ownership of the host and hands the controller a bare pointer, so the host must
// live as long as the controller uses it.
void ZRBrowsWindowController::initPropertyPanel() {
    propertyViewController_ = std::make_shared<TevPropertyViewController>(*defaults_);
    propertyPanelHost_ = std::make_unique<ZRBrowsPropertyPanelHost>(*this);
    propertyViewController_->setHost(propertyPanelHost_.get());
}

// The window changes height by the strip's height, so the display area needn't give up room. The
// origin is at the bottom: hiding a 40-high strip in a window at y 100 with height 600 gives y 140
// and height 560, and the top edge stays at 700.
void ZRBrowsWindowController::doToolbarShowHide(pf::Object*) {
    if (!window_) return;
    pf::Rect wf = window_->frame();
    auto& strip = toolbar_->view();
    const double h = strip.frame().height();
    const unsigned mask = displayView_->autoresizingMask();
    if (toolbar_->isShown()) {
        strip.removeFromSuperview();
        // Resizing is switched off while the window changes height, otherwise the display view
        // would stretch or shrink with it. The saved mask is put back afterwards.
        displayView_->setAutoresizingMask(pf::ViewNotSizable);
        wf.size.height -= h;
        wf.origin.y += h;
        window_->setFrame_display(wf, true);
        displayView_->setAutoresizingMask(mask);
        toolbar_->setShown(false);
    } else {
        wf.size.height += h;
        const double visible = pf::Screen::mainScreen().visibleFrame().height();
        if (visible > 0 && wf.size.height > visible) wf.size.height = visible;
        else wf.origin.y -= h;
        displayView_->setAutoresizingMask(pf::ViewNotSizable);
        window_->setFrame_display(wf, true);
        auto content = window_->contentView();
        const double top = content->bounds().height() - h;
        pf::Rect df = displayView_->frame();
        // The display view may reach into the strip's place. With content 640 high and a strip of
        // 40, top is 600; a view at y 20 with height 600 is cut to 580.
        if (df.origin.y + df.size.height > top) {
            df.size.height = top - df.origin.y;
            displayView_->setFrame(df);
        }
        strip.setFrame(pf::Rect(strip.frame().origin.x, top, wf.size.width, h));
        content->addSubview(toolbar_->viewRef());
        displayView_->setAutoresizingMask(mask);
        toolbar_->setShown(true);
    }
    layoutDisplayView();
}

void ZRBrowsWindowController::doStatusBarShowHide(pf::Object*) {
    if (!window_) return;
    // The window keeps its frame: the bar takes its room from the display area.
    if (statusBar_->isShown())
        statusBar_->hide();
    else
        statusBar_->showIn(*window_->contentView());
    layoutDisplayView();
    window_->contentView()->setNeedsDisplay();
    // Written after the toggle from the bar's real state, so the next check in
    // changedApplicationOptions finds both in agreement and doesn't toggle again.
    defaults_->setInteger_forKey(statusBar_->isShown() ? 1 : 0, "zrUDBrowsStatusBarKey");
}

// The parent view stays in the split view at width 0 when the tree is hidden, so the order of the
// panes is unchanged. The tree view keeps its own width, which is used again on showing, except
// for the calendar, which gets 260.
void ZRBrowsWindowController::doTreeShowHide(pf::Object*) {
    pf::View* content = treeView_.get();
    if (isTreeShow_) {
        content->removeFromSuperview();
        treeViewParent_->setFrameSize(pf::Size(0, treeViewParent_->frame().height()));
    } else {
        double w = navigationTab() == "calendar" ? kNavigationMin : content->frame().width();
        pf::Size s(w, treeViewParent_->frame().height());
        content->setFrameSize(s);
        treeViewParent_->setFrameSize(s);
        treeViewParent_->addSubview(treeView_);
    }
    // Both divider limits read this flag, and while it is false they pin the first divider at 0.
    // It is therefore changed before the layout is adjusted.
    isTreeShow_ = !isTreeShow_;
    adjustSplitSubviews();
    splitView_->setCanCollapse(isTreeShow_);
}

void ZRBrowsWindowController::doPropertyShowHide(pf::Object*) {
    const int type = functionHost_->info().pluginType;
    auto* pv = getPropertyView();
    if (!pv || (type != ZRPluginTypeBrowse && type != ZRPluginTypeLightBox)) return;
    // Each function stores the panel's visible position under its own key, so the key is switched
    // before the pane is shown or hidden.
    if (type == ZRPluginTypeLightBox) {
        // The light box has a split view of its own: the pane goes into it or out of it.
        propertyViewController_->setVisibleRectUserDefaultsKey("TevUDPropertyVisibleRectXLB");
        auto plugin = functionHost_->plugin();
        if (auto split = plugin ? plugin->pluginSplitView() : std::nullopt; split && *split) {
            if (contains(**split, pv)) {
                pv->removeFromSuperview();
            } else {
                pv->setFrameSize(pf::Size(pv->frame().width(), splitView_->frame().height()));
                (*split)->addSubview(propertyViewController_->view());
                propertyViewController_->refresh();
            }
            (*split)->adjustSubviews();
        }
        adjustSplitSubviews();
        // The flag first: the function's button reads it.
        isPropertyShowAtXLB_ = pv->window() != nullptr;
        // The plugin may be absent or may not offer this protocol; the cast gives null in both
        // cases and the button is left alone.
        if (auto* box = dynamic_cast<ZRLightBoxPluginProtocol*>(plugin.get())) box->checkAndChangePropertyToolButton();
        return;
    }
    propertyViewController_->setVisibleRectUserDefaultsKey("TevUDPropertyVisibleRectBrows");
    if (isPropertyShow_) {
        hidePropertyWithChangeFlag(true);
    } else {
        const double t = splitView_->dividerThickness();
        // The navigation pane counts with its real width only when its parent has tag 2, otherwise
        // with 260. With a divider of 1 and 260 for navigation, f is 461. A 280 pane in a split
        // view of 700 doesn't fit, so it gets 239; at 500 only 39 would be left, so it gets 80.
        const double n = (treeViewParent_->tag() == 2 ? treeViewParent_->frame().width() : kNavigationMin) + t;
        const double f = double(float(n + kThumbnailMin));
        double w = pv->frame().width();
        const double splitW = splitView_->frame().width();
        if (w + f > splitW) w = std::max(kPropertySqueezed, splitW - f);
        pv->setFrameSize(pf::Size(w, splitView_->frame().height()));
        splitView_->addSubview(propertyViewController_->view());
        isPropertyShow_ = true;
    }
    adjustSplitSubviews();
    propertyViewController_->refresh();
}

// Works for the browse function alone. With changeFlag false the pane leaves the view tree but
// isPropertyShow_ stays true, so the flag alone doesn't prove that the pane is visible.
void ZRBrowsWindowController::hidePropertyWithChangeFlag(bool changeFlag) {
    auto* pv = getPropertyView();
    if (functionHost_->info().pluginType != ZRPluginTypeBrowse || !pv || !pv->window()) return;
    pv->removeFromSuperview();
    if (changeFlag) isPropertyShow_ = false;
    adjustSplitSubviews();
}

void ZRBrowsWindowController::showProperty() {
    auto* pv = getPropertyView();
    if (!pv || pv->window()) return;
    // The flag can still be true after hidePropertyWithChangeFlag(false). Clearing it makes the
    // browse toggle take its showing branch.
    isPropertyShow_ = false;
    doPropertyShowHide(nullptr);
}

std::shared_ptr<pf::SplitView> ZRBrowsWindowController::getSplitView() const { return splitView_; }

void ZRBrowsWindowController::setPropertyThumbnail(const std::shared_ptr<TevKV3Thumbnail>& thumb) {
    if (!propertyViewController_) return;
    propertyViewController_->setThumbnail(thumb);
    propertyViewController_->refresh();
}

bool ZRBrowsWindowController::getDefaultPropertyShowFlagAtXLB() const {
    return defaults_->boolForKey("zrSavedXLBPropertyShowFlag");
}

// Created on first use and given the current settings at once; later changes reach it through
// changedApplicationOptions. Both handlers capture this window, so they must not be called after
// it is gone.
ZRSelectionBoxController* ZRBrowsWindowController::selectionBoxController() {
    if (!selectionBoxController_) {
        selectionBoxController_ = ZRSelectionBoxController::selectionBoxController(this);
        selectionBoxController_->setRawJpegUseJpegAsMain(defaults_->boolForKey("TevUDRawJpegUseJpegAsMain"));
        selectionBoxController_->setCreateRawJpegGroups(shouldCreateRawJpegGroups());
        selectionBoxController_->setMembershipHandler([this](const std::vector<std::string>& paths) { followSelectionBoxMembership(paths); });
        selectionBoxController_->setEraseHandler([this](const std::vector<std::string>& paths,
                                                        const std::vector<std::shared_ptr<TevKV3Thumbnail>>& thumbs) {
            doFileDeleteWithCheckPluginType_filePathArray_thumbnailsArray_thumbnailsForPaired(false, &paths, nullptr, &thumbs);
        });
    }
    return selectionBoxController_.get();
}

// Unlike selectionBoxController(), this never creates the controller: null comes back until it
// exists, and for numbers other than 1 and 2.
std::shared_ptr<TevKV3ThumbnailView> ZRBrowsWindowController::selectionBoxThumbnailView(int which) const {
    if (!selectionBoxController_) return nullptr;
    return which == 1 ? selectionBoxController_->getSelectionBoxThumbnailViewA()
                      : which == 2 ? selectionBoxController_->getSelectionBoxThumbnailViewB() : nullptr;
}

pf::View* ZRBrowsWindowController::getSelectionBoxPaneView() {
    auto* pane = selectionBoxController()->getSelectionBoxPaneView();
    if (pane) pane->setTag(1);
    return pane;
}

// For the browse function the open state lives in the defaults, not in a member. A temporary
// change moves the pane but leaves that stored state as it was. The light box goes by whether the
// pane is in its split view and ignores the temporary argument.
void ZRBrowsWindowController::doSelectionBoxShowHide_temporary(pf::Object*, bool temporary) {
    const int type = functionHost_->info().pluginType;
    if (type != ZRPluginTypeBrowse && type != ZRPluginTypeLightBox) return;
    pf::View* pane = getSelectionBoxPaneView();
    if (type == ZRPluginTypeLightBox) {
        auto plugin = functionHost_->plugin();
        if (auto split = plugin ? plugin->pluginSplitView() : std::nullopt; split && *split) {
            if (contains(**split, pane)) {
                // The pane is placed relative to the first subview, so an empty split view gets
                // none.
                pane->removeFromSuperview();
            } else if (!(*split)->subviews().empty()) {
                pane->setFrameSize(pf::Size(pane->frame().width(), splitView_->frame().height()));
                (*split)->addSubview_positioned_relativeTo(pane->sharedFromThis(), pf::WindowOrderingMode::Above,
                                                           (*split)->subviews().front().get());
            }
            (*split)->adjustSubviews();
        }
        adjustSplitSubviews();
        if (auto* box = dynamic_cast<ZRLightBoxPluginProtocol*>(plugin.get())) box->checkAndChangeSelectionBoxToolButton();
        return;
    }
    bool open = defaults_->boolForKey("zrUDBrowsSelectionBoxBrowseStateKey");
    // A page without the boxes keeps them closed.
    if (!open && browsMode_ == 1 && !TevBrowseExtensionAnswer::selectionBox(browseExtension_.get())) return;
    bool state;
    if (open) {
        pane->removeFromSuperview();
        state = false;
    } else {
        pane->setFrameSize(pf::Size(pane->frame().width(), splitView_->frame().height()));
        // After a temporary show the stored state still says closed while the pane is already in
        // place; this check keeps it from being added twice.
        if (!contains(*splitView_, pane)) {
            pf::ViewRef ref = pane->sharedFromThis();
            splitView_->addSubview_positioned_relativeTo(ref, pf::WindowOrderingMode::Above, thumbnailViewParent_.get());
        }
        state = true;
    }
    if (!temporary) defaults_->setBool_forKey(state, "zrUDBrowsSelectionBoxBrowseStateKey");
    adjustSplitSubviews();
}

// Looks exactly two levels below the plugin's parent view and toggles the first match, then stops.
void ZRBrowsWindowController::doShowHideAreaThumbnail(pf::Object*) {
    for (const auto& sub : pluginParentView_->subviews())
        for (const auto& v : sub->subviews())
            if (auto* s = dynamic_cast<ZRHorizontalSplitView*>(v.get())) {
                s->setCollapse(!s->getIsCollapse());
                return;
            }
}

// Searches in the same order as doShowHideAreaThumbnail, so it reports on the very view that
// command toggles. Without such a view the answer is false.
bool ZRBrowsWindowController::isAreaThumbCollapse() const {
    for (const auto& sub : pluginParentView_->subviews())
        for (const auto& v : sub->subviews())
            if (auto* s = dynamic_cast<ZRHorizontalSplitView*>(v.get())) return s->getIsCollapse();
    return false;
}

// Gives the lowest position for divider i, where p is the limit proposed by the split view. Behind
// the first divider 200 is kept for the thumbnails, so a proposed 260 becomes 460.
std::optional<double> ZRBrowsWindowController::splitView_constrainMinCoordinate_ofSubviewAt(pf::SplitView&, double p,
                                                                                           long i) {
    switch (i) {
    case 0:
        if (!isTreeShow_) return 0.0;
        if (navigationTab() != "calendar") return kNavigationMin;
        // The upper limit for the calendar is this same width, so the divider can't be moved.
        return treeView_->frame().width();
    case 1: return p + kThumbnailMin;
    case 2: return (functionHost_->info().pluginType == ZRPluginTypeBrowse && isPropertyShow_) ? p + kThumbnailMin : p;
    default: return p;
    }
}

std::optional<double> ZRBrowsWindowController::splitView_constrainMaxCoordinate_ofSubviewAt(pf::SplitView& sv, double p,
                                                                                           long i) {
    const bool browse = functionHost_->info().pluginType == ZRPluginTypeBrowse;
    const double t = sv.dividerThickness();
    const auto& subs = sv.subviews();
    const std::size_t n = subs.size();
    switch (i) {
    case 2: return (browse && isPropertyShow_) ? p - kPropertyMin : p;
    case 1:
        if (browse) return isPropertyShow_ ? p - kPropertyMin : p - kThumbnailMin;
        // Outside the browse function the limit doesn't fall below the space the first two panes
        // take now. With p 1000, widths 260 and 200 and a divider of 1, the result is the larger
        // of 461 and 430.
        if (n >= 2) return std::max(subs[0]->frame().width() + subs[1]->frame().width() + t, p - kRoomBesidePanes);
        return p;
    case 0: {
        if (!isTreeShow_) return 0.0;
        if (navigationTab() == "calendar") return treeView_->frame().width();
        // With two panes, a p of 1000 and a divider of 1, browse mode 1 allows the navigation pane
        // up to 799, other cases up to 489.
        if (n == 2) return (browse && browsMode_ == 1) ? p - (t + kThumbnailMin) : p - (t + 510);
        // Panes from the third on keep their current widths. For three panes with the last at 280,
        // p 1000 and a divider of 1, the limit is 1000 - (200 + 280 + 3) = 517.
        double others = 0;
        for (std::size_t k = 2; k < n; ++k) others += subs[k]->frame().width();
        return p - (kThumbnailMin + others + t * double(n));
    }
    default: return p;
    }
}

// Limits narrowing only; widening and the proposed height pass unchanged. Import and browse accept
// any width here.
std::optional<pf::Size> ZRBrowsWindowController::windowWillResize_toSize(pf::Window& w, const pf::Size& proposed) {
    if (proposed.width >= w.frame().width()) return proposed;
    const int type = functionHost_->info().pluginType;
    if (type == ZRPluginTypeImport || type == ZRPluginTypeBrowse) return proposed;
    pf::SplitView* sv = splitView_.get();
    if (type == ZRPluginTypeBackupMenu || type == ZRPluginTypeDiscAlbum || type == ZRPluginTypeVideoDisc) {
        // These functions have their split view as the first child of the display view's first
        // child. If it isn't there, the proposed size stands.
        sv = nullptr;
        if (!displayView_->subviews().empty() && !displayView_->subviews()[0]->subviews().empty())
            sv = dynamic_cast<pf::SplitView*>(displayView_->subviews()[0]->subviews()[0].get());
    }
    if (!sv) return proposed;
    const auto& subs = sv->subviews();
    const double t = sv->dividerThickness();
    const std::size_t n = subs.size();
    if (n == 0) return proposed;
    // Starts with the dividers between n panes plus the 570 for the content; the fixed panes are
    // added below.
    double least = double(n - 1) * t + kRoomBesidePanes;
    // In the light box the content is the middle pane, so the outer ones are added: with widths
    // 200 and 280 and dividers of 1 the least is 2 + 570 + 480 = 1052. Elsewhere the last pane is
    // the content and those before it are added.
    if (type == ZRPluginTypeLightBox) {
        least += subs[0]->frame().width();
        if (n == 3) least += subs[2]->frame().width();
    } else {
        for (std::size_t k = 0; k + 1 < n; ++k) least += subs[k]->frame().width();
    }
    return pf::Size(std::max(proposed.width, least), proposed.height);
}
