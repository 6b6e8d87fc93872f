#include "plugins/lightbox/ZRLightBoxToolView.h"

#include "platform/NotificationCenter.h"
#include "platform/ui/Button.h"
#include "platform/ui/GraphicsContext.h"
#include "plugins/lightbox/ZRLightBoxContainerView.h"
#include "plugins/lightbox/ZRLightBoxDividedView.h"
#include "plugins/lightbox/ZRLightBoxImageView.h"
#include "sdk/core/ZRLocalize.h"

ZRLightBoxToolView::ZRLightBoxToolView(const pf::Rect& frame, ZRLightBoxDividedView* pane) : pf::View(frame), pane_(pane)
{
    auto make = [this](const std::string& title, double width, bool toggle) {
        auto b = std::make_shared<pf::Button>(pf::Rect(0, 2, width, kHeight - 4));
        b->setTitle(title);
        if (toggle)
            b->setButtonType(pf::ButtonType::PushOnPushOff);
        addSubview(b);
        return b;
    };
    numberButton_ = make("1", 28, true);
    numberButton_->setHandler([this](pf::Control& c) { pane_->doNumButton(&c); });
    lockButton_ = make("\U0001F512", 28, true);
    lockButton_->setToolTip(ZRLocalize::getLocalizeObject()->getLocalizedString("IDGZ_XLB_LOCK_TIP"));
    lockButton_->setHandler([this](pf::Control& c) { pane_->doLockedImage(&c); });
    zoomIn_ = make("+", 26, false);
    zoomIn_->setHandler([this](pf::Control& c) { pane_->doZoomButton(&c, true); });
    zoomOut_ = make("\u2212", 26, false);
    zoomOut_->setHandler([this](pf::Control& c) { pane_->doZoomButton(&c, false); });
}

void ZRLightBoxToolView::setNumber(int n)
{
    number_ = n;
    numberButton_->setTitle(std::to_string(n));
    zoomIn_->setTag(n * 100);
    zoomOut_->setTag(n * 100 + 1);
}

void ZRLightBoxToolView::layoutControls(bool linked)
{
    const double w = bounds().width();
    // The number and the lock at the left; the zoom buttons at the right.
    double x = 4;
    for (const auto& b : {numberButton_, lockButton_}) {
        b->setFrameOrigin(pf::Point(x, 2));
        x += b->frame().width() + 4;
        b->setHidden(x > w);
    }
    double right = w - 4;
    for (const auto& b : {zoomOut_, zoomIn_}) {
        right -= b->frame().width();
        b->setFrameOrigin(pf::Point(right, 2));
        b->setHidden(linked || right < x);
        right -= 2;
    }
}

bool ZRLightBoxToolView::becomeFirstResponder()
{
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

void ZRLightBoxToolView::mouseDown(pf::Event&)
{
    if (window())
        window()->makeFirstResponder(this);
    pane_->updateStatusAndProperty();
}

void ZRLightBoxToolView::draw(const pf::Rect&)
{
    auto* gc = pf::GraphicsContext::current();
    if (!gc)
        return;
    const bool active = pane_->container() && pane_->container()->isActive();
    const bool focus = pane_->isFocus();
    // The focused pane's bar is lit; an inactive light box is drawn dim.
    const double w = focus ? (active ? 0.42 : 0.34) : (active ? 0.30 : 0.24);
    gc->setFillColor(pf::Color::colorWithCalibratedWhite(w));
    gc->fillRect(bounds());
    if (focus) {
        gc->setFillColor(active ? pf::Color::colorWithSRGBRed(0.25, 0.55, 0.95) : pf::Color::colorWithCalibratedWhite(0.55));
        gc->fillRect(pf::Rect(0, bounds().height() - 2, bounds().width(), 2));
    }
    numberButton_->setEnabled(true);
}
