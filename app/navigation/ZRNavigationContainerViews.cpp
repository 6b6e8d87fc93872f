/*
 * Lays out two kinds of container by setting their subviews' frames by hand. The folder side
 * builds a table of paddings once in awakeFromNib, so the outlets must be connected before that
 * call; relocationView then walks the table from y = 0 whenever the header plate reports a change.
 * A skin change only swaps the images that draw reads. The placeholders lay themselves out again
 * on a new frame, a changed hide flag or a notification from the virtual folder's data source, and
 * give the main view what the list leaves over.
 */
#include "app/navigation/ZRNavigationContainerViews.h"

#include "app/navigation/ZRVirtualFolderView.h"
#include "app/navigation/ZRNavigationContainerViews.h"

#include "platform/ui/GraphicsContext.h"
#include "platform/ui/ScrollView.h"

#include <algorithm>
#include <cmath>

ZRFolderTreeParentView::ZRFolderTreeParentView(const pf::Rect& frame) : ZRView(frame) {}

// The observer's lambda captures this, so it has to be removed before the view goes away.
ZRFolderTreeParentView::~ZRFolderTreeParentView() { pf::NotificationCenter::defaultCenter().removeObserver(this); }

void ZRFolderTreeParentView::awakeFromNib() {
    // The plate's height is read once here and kept in the tree's top padding. A plate resized
    // later needs awakeFromNib's table rebuilt, or the tree will overlap it or leave a gap.
    double plate = directoryNavigationPlateView_ ? std::floor(directoryNavigationPlateView_->frame().height()) : 0;
    // Each record is view, left, right, top, bottom, in stacking order from y = 0. The last one is
    // special: it takes the height that remains, so the tree has to stay last.
    layoutDatas_ = {
        {shortcutControlView, 0, 0, 0, 4},
        {shortcutView, 9, 9, 9, 4},
        {expandView, 0, 0, 0, 0},
        {treeView, 9, 9, plate + 20, 2},
    };
    // Registered for every sender, which is why notify compares the object with this view's own
    // expandView.
    pf::NotificationCenter::defaultCenter().addObserver_selector_name_object(this, [this](const pf::Notification& n) { notify(n); },
                                                                          kExpandChangedNotification, nullptr);
    relocationView();
}

void ZRFolderTreeParentView::notify(const pf::Notification& n) {
    if (n.name() == kExpandChangedNotification && expandView && n.object() == expandView.get()) relocationView();
}

void ZRFolderTreeParentView::relocationView() {
    // Without an isExpanded callback the plate counts as expanded.
    bool expanded = isExpanded ? isExpanded() : true;
    auto isSub = [this](const pf::ViewRef& v) { return v && v->superview() == this; };
    // Adding or removing happens only when the state really differs, so repeated calls don't
    // disturb the subviews. The control plate follows shortcutView and is not checked by itself.
    if (expanded && shortcutView && !isSub(shortcutView)) {
        addSubview(shortcutView);
        if (shortcutControlView) addSubview(shortcutControlView);
    } else if (!expanded && isSub(shortcutView)) {
        // The parent's outlets keep both alive while they are out of the view.
        shortcutView->removeFromSuperview();
        if (shortcutControlView) shortcutControlView->removeFromSuperview();
    }
    pf::Rect b = bounds();
    double y = 0;
    // With bounds 600 high, a plate of 30, and control, shortcut and header heights of 20, 100 and
    // 24, the control lies at 4, the shortcuts at 28, the header at 137 and the tree at 163 with
    // height 600 - 163 - 50 = 387. Collapsed, the first two are skipped without using up padding,
    // so the header lies at 0 and the tree at 26.
    for (size_t i = 0; i < layoutDatas_.size(); ++i) {
        const auto& rec = layoutDatas_[i];
        bool last = i + 1 == layoutDatas_.size();
        if (!expanded && (rec.view == shortcutView || rec.view == shortcutControlView)) continue;
        double x = rec.left;
        y += rec.bottom;
        double width = b.width() - rec.left - rec.right;
        double height = last ? b.origin.y + b.height() - y - rec.top : (rec.view ? rec.view->frame().height() : 0);
        if (rec.view) {
            rec.view->setFrame(pf::Rect{x, y, width, height});
            if (last) rec.view->setAutoresizingMask(pf::ViewWidthSizable | pf::ViewHeightSizable);
        }
        y += height + rec.top;
    }
    // The plate is not in the table: it hangs on the tree's final frame, 20 beyond its end. In the
    // example above that is 550 + 20 = 570, and its 30 end exactly at 600.
    if (directoryNavigationPlateView_ && treeView) {
        pf::Rect t = treeView->frame();
        directoryNavigationPlateView_->setFrame(pf::Rect{0, t.origin.y + t.height() + 20, b.width(), directoryNavigationPlateView_->frame().height()});
    }
    setNeedsDisplay();
}

void ZRFolderTreeParentView::draw(const pf::Rect&) {
    auto* c = pf::GraphicsContext::current();
    if (!c) return;
    pf::Rect b = bounds();
    pf::Rect r{b.origin.x, b.origin.y + (isFlipped() ? 1 : 2), b.width(), b.height() - 3};
    if (backImage_) c->drawImage(*backImage_, r);
    // The strip is drawn only with all three images, as the middle piece is sized from what the
    // others leave.
    if (topLeftImage_ && topMiddleImage_ && topRightImage_) {
        double top = r.origin.y + r.height(), right = r.origin.x + r.width();
        pf::Size l = topLeftImage_->size(), m = topMiddleImage_->size();
        c->drawImage(*topLeftImage_, pf::Rect{0, top - l.height, l.width, l.height});
        c->drawImage(*topRightImage_, pf::Rect{right - m.width, top - l.height, m.width, l.height});
        c->drawImage(*topMiddleImage_, pf::Rect{l.width, top - m.height, r.width() - m.width - l.width, m.height});
    }
}

void ZRFolderTreeParentView::handleSkinChanged(const pf::Notification& n) {
    ZRView::handleSkinChanged(n);
    // Cleared first, so that a skin lacking an image leaves none of the previous skin's behind;
    // draw skips what is null.
    backImage_ = topLeftImage_ = topMiddleImage_ = topRightImage_ = nullptr;
    auto it = n.userInfo().find("ZRSKeySkinInfo");
    if (it == n.userInfo().end() || !it->second.isDictionary()) return;
    const auto& info = it->second.dictionaryValue();
    auto image = [&](const char* key) -> pf::ImageRef {
        auto i = info.find(key);
        return i == info.end() ? nullptr : i->second.objectAs<pf::Image>();
    };
    backImage_ = image("TEV_IDC_NAVI_AREA_BASE_CENTER");
    topLeftImage_ = image("TEV_IDC_NAVI_TAB_BTN_LEFT_ACTIVE");
    topMiddleImage_ = image("TEV_IDC_NAVI_TAB_BTN_CENTER_ACTIVE");
    topRightImage_ = image("TEV_IDC_NAVI_TAB_BTN_CENTER_ACTIVE");
}

ZRVirtualFolderPlaceholderView::ZRVirtualFolderPlaceholderView(const pf::Rect& frame) : View(frame) {
    pf::NotificationCenter::defaultCenter().addObserver_selector_name_object(this, [this](const pf::Notification& n) { notify(n); },
                                                                          ZRVirtualFolderDataSource::kChangedHide, nullptr);
}

ZRVirtualFolderPlaceholderView::~ZRVirtualFolderPlaceholderView() { pf::NotificationCenter::defaultCenter().removeObserver(this); }

// The subviews' frames come from the bounds, so each resize lays them out again; the call is
// virtual and reaches the subclass's layout too.
void ZRVirtualFolderPlaceholderView::setFrame(const pf::Rect& frame) {
    View::setFrame(frame);
    relocationView();
}

// The hide flag is not touched here; the layout runs again because the list's demanded height may
// have changed, and the tree's owner is then told to redraw.
void ZRVirtualFolderPlaceholderView::notify(const pf::Notification& n) {
    if (n.name() != ZRVirtualFolderDataSource::kChangedHide) return;
    relocationView();
    pf::NotificationCenter::defaultCenter().postNotificationName_object(kTreeViewNeedsDisplayNotification, this);
}

void ZRVirtualFolderPlaceholderView::relocationView() {
    pf::Rect b = bounds();
    if (hide_ || !virtualFolderView) {
        if (virtualFolderView) virtualFolderView->setHidden(true);
        if (mainView) mainView->setFrame(pf::Rect{0, 0, b.width(), b.origin.y + b.height()});
        return;
    }
    virtualFolderView->setHidden(false);
    double h = list ? list->demandedHeight() : 0;
    pf::Rect r{0, 0, b.width(), h};
    virtualFolderView->setFrame(r);
    if (list) list->setFrame(r);
    // A gap of 4 separates the two: with bounds 500 high and a list of 120, the main view starts
    // at 124 and is 376 high.
    if (mainView) mainView->setFrame(pf::Rect{0, h + 4, b.width(), b.origin.y + b.height() - (h + 4)});
    if (list) {
        // The frame is set once more after the reload, so the list ends at the reserved height
        // whatever the reload did to it.
        list->reloadData();
        list->setFrame(r);
    }
}

// Unlike the base class, this keeps both views' own widths and centres them, with a gap of 15. In
// bounds 401 wide, a list 300 wide gets x = round(50.5) = 51; a list 120 high puts the main view
// at y = 135. The view is flipped, so the list is on top. When hidden, y stays 0.
void ZRVirtualFolderPlaceholderView2::relocationView() {
    pf::Rect b = bounds();
    double y = 0;
    if (hide_ || !virtualFolderView) {
        if (virtualFolderView) virtualFolderView->setHidden(true);
    } else {
        virtualFolderView->setHidden(false);
        double w = virtualFolderView->frame().width();
        double x = std::round((b.width() - w) * 0.5);
        double h = list ? list->demandedHeight() : 0;
        virtualFolderView->setFrame(pf::Rect{x, 0, w, h});
        if (list) list->setFrame(pf::Rect{x, 0, w, h});
        y = h + 15;
    }
    if (mainView) {
        double m = mainView->frame().width();
        mainView->setFrame(pf::Rect{std::round((b.width() - m) * 0.5), y, m, b.origin.y + b.height() - y});
    }
}
