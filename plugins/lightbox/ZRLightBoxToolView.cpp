/*
 * Builds the control bar of one light-box pane and turns presses on it into commands for that
 * pane. The button handlers decide nothing themselves: they forward to the pane given to the
 * constructor, which is kept as a raw pointer and so has to outlive the bar. A press on the bar's
 * own area takes the keyboard focus and then ends either as a click, which refreshes the pane's
 * status, or as a drag that hands out the pane's file. The number from setNumber feeds both the
 * zoom buttons' tags and the choice of skin image in draw.
 */
#include "plugins/lightbox/ZRLightBoxToolView.h"

#include "platform/NotificationCenter.h"
#include "platform/ui/Button.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Pasteboard.h"
#include "plugins/lightbox/ZRLightBoxPlugin.h"
#include "sdk/thumbnails/TevKV3Thumbnail.h"
#include "plugins/lightbox/ZRLightBoxContainerView.h"
#include "plugins/lightbox/ZRLightBoxDividedView.h"
#include "plugins/lightbox/ZRLightBoxImageView.h"
#include "sdk/core/ZRLocalize.h"
#include "sdk/ui/ZRButton.h"
#include "sdk/ui/ZRSkin.h"

#include <cmath>

ZRLightBoxToolView::ZRLightBoxToolView(const pf::Rect& frame, ZRLightBoxDividedView* pane) : pf::View(frame), pane_(pane)
{
    // Buttons are created at x = 0 with a fixed width and become children of the bar at once.
    // layoutControls later moves and hides them without resizing, so the widths passed here are
    // the ones its fitting sums add up.
    auto make = [this](const std::string& title, double width, bool toggle) -> std::shared_ptr<pf::Button> {
        // Toggles are skinned buttons: their on state has a look of its own in both designs.
        std::shared_ptr<pf::Button> b;
        if (toggle) {
            auto z = std::make_shared<ZRButton>(pf::Rect(0, 2, width, kHeight - 4), pf::ButtonType::PushOnPushOff);
            z->setOnOffStates(true);
            b = z;
        } else {
            b = std::make_shared<pf::Button>(pf::Rect(0, 2, width, kHeight - 4));
        }
        b->setTitle(title);
        addSubview(b);
        return b;
    };
    numberButton_ = make("1", 34, true);
    numberButton_->setHandler([this](pf::Control& c) { pane_->doNumButton(&c); });
    lockButton_ = make(ZRLocalize::getLocalizeObject()->getLocalizedString("IDGZ_XLB_LOCK"), 56, true);
    lockButton_->setToolTip(ZRLocalize::getLocalizeObject()->getLocalizedString("IDGZ_XLB_LOCK_TIP"));
    lockButton_->setHandler([this](pf::Control& c) { pane_->doLockedImage(&c); });
    auto& l = *ZRLocalize::getLocalizeObject();
    selectionA_ = make("A", 30, true);
    selectionA_->setToolTip(l.getLocalizedString("IDGZ_ADD_SELECTION_A"));
    selectionA_->setHandler([this](pf::Control& c) { pane_->doAddSelection(1, &c); });
    selectionB_ = make("B", 30, true);
    selectionB_->setToolTip(l.getLocalizedString("IDGZ_ADD_SELECTION_B"));
    selectionB_->setHandler([this](pf::Control& c) { pane_->doAddSelection(2, &c); });
    static const char* const kMarkTips[] = {"IDGZ_KV2_MARK_1", "IDGZ_KV2_MARK_2", "IDGZ_KV2_MARK_3"};
    for (int m = 1; m <= 3; ++m) {
        auto b = make(std::to_string(m), 28, true);
        b->setToolTip(l.getLocalizedString(kMarkTips[m - 1]));
        b->setTag(m);
        // m is captured by value because the handler runs long after the loop variable is gone.
        // Mark m sits at index m - 1, the same shift colorMarkToggleButton makes.
        b->setHandler([this, m](pf::Control&) { pane_->doAddColorMark(m); });
        marks_[std::size_t(m - 1)] = b;
    }
    zoomIn_ = make("+", 32, false);
    zoomIn_->setHandler([this](pf::Control& c) { pane_->doZoomButton(&c, true); });
    zoomOut_ = make("\u2212", 32, false);
    zoomOut_->setHandler([this](pf::Control& c) { pane_->doZoomButton(&c, false); });
}

void ZRLightBoxToolView::setNumber(int n)
{
    number_ = n;
    numberButton_->setTitle(std::to_string(n));
    // The tag carries the pane number and the direction: pane 3 gets 300 for zooming in and 301
    // for zooming out.
    zoomIn_->setTag(n * 100);
    zoomOut_->setTag(n * 100 + 1);
}

void ZRLightBoxToolView::layoutControls(bool linked)
{
    const double w = bounds().width();
    // The number and the lock at the left; the zoom buttons at the right.
    double x = 4;
    // x ends one 4-point gap past the button just placed, so the number (34 wide) is hidden below
    // a bar width of 42 and the lock (56 wide) below 102.
    for (const auto& b : {numberButton_, lockButton_}) {
        b->setFrameOrigin(pf::Point(x, 2));
        x += b->frame().width() + 4;
        b->setHidden(x > w);
    }
    double right = w - 4;
    // Placed from the right edge inwards, so zoom out is outermost: at width 400 it starts at 364
    // and zoom in at 330. The x left over from the first loop is the border they may not cross.
    for (const auto& b : {zoomOut_, zoomIn_}) {
        right -= b->frame().width();
        b->setFrameOrigin(pf::Point(right, 2));
        b->setHidden(linked || right < x);
        right -= 2;
    }
    const double limit = zoomIn_->isHidden() ? w - 4 : zoomIn_->frame().minX() - 4;
    bool fits = true;
    x += 4;
    // fits stays false once a toggle fails, so a later one can't show behind a hidden one. With
    // the widths set above, the last mark ends at 264: a linked bar needs a width of 268 to show
    // all five, an unlinked one 338.
    for (const auto& b : {selectionA_, selectionB_, marks_[0], marks_[1], marks_[2]}) {
        if (b == marks_[0])
            x += 6;
        b->setFrameOrigin(pf::Point(x, 2));
        x += b->frame().width() + 2;
        fits = fits && x - 2 <= limit;
        b->setHidden(!fits);
    }
}

bool ZRLightBoxToolView::becomeFirstResponder()
{
    // Taking the keys announces the focused pane first and the active state second;
    // resignFirstResponder posts just the active change.
    auto& nc = pf::NotificationCenter::defaultCenter();
    nc.postNotificationName_object(kZRLightBoxFocusChangeNotification, this);
    nc.postNotificationName_object(kZRLightBoxActiveChangeNotification, this);
    return true;
}

bool ZRLightBoxToolView::resignFirstResponder()
{
    pf::NotificationCenter::defaultCenter().postNotificationName_object(kZRLightBoxActiveChangeNotification, this);
    return true;
}

void ZRLightBoxToolView::mouseDown(pf::Event& e)
{
    if (window())
        window()->makeFirstResponder(this);
    down_ = convertPoint_fromView(e.locationInWindow, nullptr);
    pressed_ = true;
}

void ZRLightBoxToolView::mouseDragged(pf::Event& e)
{
    if (!pressed_)
        return;
    const pf::Point p = convertPoint_fromView(e.locationInWindow, nullptr);
    // The limit holds for each axis by itself: a move of (2, 2) is still a click, (3, 0) starts a
    // drag.
    if (std::abs(p.x - down_.x) <= 2 && std::abs(p.y - down_.y) <= 2)
        return;
    // Cleared before the drag starts, so further drag events of the same press return early and
    // mouseUp doesn't refresh the status a second time.
    pressed_ = false;
    if (!pane_->imagePath())
        return;
    auto pb = pf::Pasteboard::pasteboardWithUniqueName();
    if (pane_->writePaneDragToPasteboard(pb)) {
        ++drags_;
        auto t = pane_->plugin() ? pane_->plugin()->thumbnailForPath(*pane_->imagePath()) : nullptr;
        // The state from before the drag is needed for the comparison below: without it, a file
        // already in a selection box would leave its pane on a drag dropped anywhere.
        const int flags = t ? t->selectionBoxFlags() : 0;
        dragPasteboard(pb, pane_->imageView()->draggingImage(), pf::DragOperationEvery);
        // Dropped on a selection box: the file is there now, and an unlocked pane lets it go.
        if (t && t->selectionBoxFlags() != flags && t->selectionBoxFlags() != 0 && !pane_->isLockedImage())
            pane_->setImagePath(std::nullopt);
    }
    pane_->updateStatusAndProperty();
}

void ZRLightBoxToolView::mouseUp(pf::Event&)
{
    // Still set here means that no drag began, so the press counts as a click on the pane.
    if (pressed_)
        pane_->updateStatusAndProperty();
    pressed_ = false;
}

void ZRLightBoxToolView::draw(const pf::Rect&)
{
    auto* gc = pf::GraphicsContext::current();
    if (!gc)
        return;
    const bool active = pane_->container() && pane_->container()->isActive();
    const bool focus = pane_->isFocus();
    // The skin's bar, placed after the width of the pane's button image.
    auto skin = ZRSkin::currentSkin();
    const std::string look = active ? "ACTIVE" : "INACTIVE";
    // Numbers 2 to 4 stand for themselves, 1 and below (0 until setNumber is called) become 1, and
    // above 4 the result is 0, which skips the image lookup.
    const int n = number_ >= 2 && number_ <= 4 ? number_ : (number_ <= 1 ? 1 : 0);
    double w = 0;
    if (skin && n > 0)
        if (auto button = skin->imageForSkinKey("TEV_IDC_XLB_CMPRISN_AREA_CNTRL_BTN_" + std::to_string(n) + (focus ? "_ON_" : "_OFF_")
                                                + (active ? "NORMAL" : "DISABLE")))
            w = button->size().width;
    pf::Rect bar = bounds();
    bar = pf::Rect(bar.minX() + w - 6, bar.minY(), bar.width() + 6, bar.height());
    auto left = skin ? skin->imageForSkinKey("TEV_IDC_XLB_CMPRISN_AREA_CNTRL_BAR_LEFT_" + look) : nullptr;
    auto centre = skin ? skin->imageForSkinKey("TEV_IDC_XLB_CMPRISN_AREA_CNTRL_BAR_CENTER_" + look) : nullptr;
    auto right = skin ? skin->imageForSkinKey("TEV_IDC_XLB_CMPRISN_AREA_CNTRL_BAR_RIGHT_" + look) : nullptr;
    if (left)
        bar = pf::Rect(bar.minX() + left->size().width, bar.minY(), bar.width() - left->size().width, bar.height());
    if (right)
        bar = pf::Rect(bar.minX(), bar.minY(), bar.width() - right->size().width, bar.height());
    if (centre) {
        gc->drawImage(*centre, bar);
    } else {
        // Without a skin: a plain bar, lit for the focused pane.
        gc->setFillColor(pf::Color::colorWithCalibratedWhite(focus ? (active ? 0.42 : 0.34) : (active ? 0.30 : 0.24)));
        gc->fillRect(bounds());
    }
    // Painted after the bar in both branches, so the skin's centre image can't cover the focus
    // line.
    if (focus) {
        gc->setFillColor(active ? pf::Color::colorWithSRGBRed(0.25, 0.55, 0.95) : pf::Color::colorWithCalibratedWhite(0.55));
        gc->fillRect(pf::Rect(0, bounds().height() - 2, bounds().width(), 2));
    }
}
