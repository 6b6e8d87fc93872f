/*
 * Draws one light-box picture, or its number while there is none, and sorts the zoom, mouse and
 * key input it gets. A zoom step scales the shown picture at once and leaves the development to a
 * one-shot timer, which a further step restarts. A plain click gives the pane the focus and then
 * goes to the base view; in full-screen mode mouse events and key releases go to the next
 * responder, so that the window around the view can end the showing. Timer and colour observer
 * watch alive_ to learn whether the view still exists.
 */
#include "plugins/lightbox/ZRLightBoxImageView.h"

#include "plugins/lightbox/CTevIVImageFileDragTool.h"

#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"
#include "platform/ui/Menu.h"
#include "plugins/lightbox/ZRLightBoxContainerView.h"
#include "plugins/lightbox/ZRLightBoxDividedView.h"
#include "sdk/core/ZRInformation.h"
#include "sdk/ui/ZRUtilsDrawString.h"

#include <algorithm>
#include <cmath>

ZRLightBoxImageView::ZRLightBoxImageView(const pf::Rect& frame) : KVRawDevView(frame)
{
    setHighResImagePolicy(2);
    setMultiAspectViewMode(1);
    setViewColor();
    // The block holds a bare this, so it also takes a weak reference to alive_: once the view's
    // members are destroyed, lock() fails and the block returns.
    std::weak_ptr<bool> alive = alive_;
    colorToken_ = pf::NotificationCenter::defaultCenter().addObserverForName_object_usingBlock(
        "zrThumbBackColorChangeNotification", nullptr, [this, alive](const pf::Notification&) {
            if (!alive.lock())
                return;
            setViewColor();
            setNeedsDisplay();
        });
}

ZRLightBoxImageView::~ZRLightBoxImageView()
{
    *alive_ = false;
    cancelDelayedRunDevelopmentThread();
    pf::NotificationCenter::defaultCenter().removeObserver(colorToken_);
}

void ZRLightBoxImageView::setViewColor()
{
    auto& d = pf::UserDefaults::standardUserDefaults();
    // The key is tested for nil because a stored 0 is a valid index; only a missing setting falls
    // back to 8.
    const long index = d.objectForKey(kBackColorIndexKey).isNil() ? 8 : long(d.integerForKey(kBackColorIndexKey));
    ZRInformation* info = ZRInformation::getInformationObject();
    if (!info)
        info = ZRInformation::createInformationObject();
    // Without a colour for the index, bkColor_ keeps its grey, 0.25 at first, and only the text
    // colour is worked out again.
    if (auto c = info ? info->getThumbViewBackColorByIndex(index) : std::nullopt) {
        // A grey of the colour's lightness.
        const double w = 0.2126 * c->red + 0.7152 * c->green + 0.0722 * c->blue;
        bkColor_ = pf::Color::colorWithCalibratedWhite(w);
        setBackColor(bkColor_);
    }
    // Text that reads on the background.
    const double w = bkColor_.red;
    // Dark text goes on a light ground and light text on a dark one: a grey of 0.6 gets 0.2, a
    // grey of 0.25 gets 0.85.
    textColor_ = pf::Color::colorWithCalibratedWhite(w > 0.55 ? 0.2 : 0.85);
}

void ZRLightBoxImageView::setBackColor(const pf::Color& c)
{
    setLowDrawBackColor(c);
}

pf::Size ZRLightBoxImageView::imageSize() const
{
    return hasImage() ? originalImageSize() : pf::Size();
}

int ZRLightBoxImageView::indexOfMagArrayWithMag_forZoomIn(double g, bool zoomIn) const
{
    const std::vector<double> steps = magnificationArray();
    if (steps.empty())
        return -1;
    const int n = int(steps.size());
    // The steps must ascend. With 0.25, 0.5 and 1, a g of 0.6 gives index 2 for zooming in and 1
    // for zooming out; a g that is itself a step gives its own index both ways.
    if (zoomIn) {
        for (int i = 0; i < n; ++i)
            if (!(steps[std::size_t(i)] < g))
                return i;
        return n - 1;
    }
    for (int i = n - 1; i >= 0; --i)
        if (!(steps[std::size_t(i)] > g))
            return i;
    return 0;
}

void ZRLightBoxImageView::setMagnificationByIncrementingIndex(int s)
{
    const std::vector<double> steps = magnificationArray();
    if (steps.empty())
        return;
    // The start is taken on the far side of the movement, so a magnification between two steps
    // moves to its neighbour. With steps 0.25, 0.5 and 1 at 0.6, s = 1 starts from index 1 and
    // lands on 1; s = -1 starts from index 2 and lands on 0.5.
    const int base = indexOfMagArrayWithMag_forZoomIn(magnificationForOriginal(), s <= 0);
    const int index = std::clamp(base + s, 0, int(steps.size()) - 1);
    if (viewMode() != kViewModeFree)
        KVRawDevView::setViewMode(kViewModeFree);
    setMagnificationForOriginal_adjustScroll(steps[std::size_t(index)], true);
    runDevelopmentThreadAfterDelay(kDevelopmentDelay);
}

void ZRLightBoxImageView::runDevelopmentThreadAfterDelay(double)
{
    cancelDelayedRunDevelopmentThread();
    std::weak_ptr<bool> alive = alive_;
    delayed_ = pf::Timer::scheduledTimerWithTimeInterval_target_repeats(
        kDevelopmentDelay, this,
        [this, alive](pf::Timer&) {
            if (!alive.lock())
                return;
            // Cleared before the start, so that isDevelopmentPending is false once the development
            // is under way.
            delayed_.reset();
            callRunDevelopmentThread();
        },
        false);
}

void ZRLightBoxImageView::cancelDelayedRunDevelopmentThread()
{
    if (delayed_) {
        delayed_->invalidate();
        delayed_.reset();
    }
}

void ZRLightBoxImageView::callRunDevelopmentThread()
{
    if (!isDevelopmentThreadRunning() && rawDecoderWithLock())
        runDevelopmentThread();
}

void ZRLightBoxImageView::setViewMode(int mode)
{
    // Read before the base class stores the new mode, since only a repeated mode is fitted again
    // here.
    const int before = viewMode();
    KVRawDevView::setViewMode(mode);
    if (mode != kViewModeFree && mode == before && pane_ && pane_->container() && pane_->container()->synchronizeOperation())
        adjustFrameSize();
}

std::shared_ptr<pf::Image> ZRLightBoxImageView::draggingImage() const
{
    auto screen = screenImage();
    return screen ? CTevIVImageFileDragTool::dragImageOfScreenImage(*screen, 0.5) : nullptr;
}

bool ZRLightBoxImageView::becomeFirstResponder()
{
    auto& nc = pf::NotificationCenter::defaultCenter();
    nc.postNotificationName_object(kZRLightBoxFocusChangeNotification, this);
    nc.postNotificationName_object(kZRLightBoxActiveChangeNotification, this);
    return true;
}

bool ZRLightBoxImageView::resignFirstResponder()
{
    pf::NotificationCenter::defaultCenter().postNotificationName_object(kZRLightBoxActiveChangeNotification, this);
    return true;
}

void ZRLightBoxImageView::keyDown(pf::Event& e)
{
    const std::string& c = e.characters;
    if (c == "a" || c == "b" || c == "A" || c == "B") {
        KVRawDevView::keyDown(e);
        return;
    }
    if (auto* next = nextResponder())
        next->keyDown(e);
}

void ZRLightBoxImageView::mouseDown(pf::Event& e)
{
    if (fullScreenMode_) {
        if (auto* next = nextResponder())
            next->mouseDown(e);
        return;
    }
    const bool menuClick = e.type == pf::Event::Type::RightMouseDown || (e.modifierFlags & pf::ControlKeyMask);
    if ((e.modifierFlags & pf::ShiftKeyMask) && e.clickCount > 1 && !menuClick)
        return; // a slide show of the panes is not offered
    if (menuClick) {
        // The pane takes the focus before the menu opens, because the plugin sends the pane
        // commands to the visible pane that has it.
        if (pane_ && pane_->imagePath() && pane_->paneMenu()) {
            pane_->setFocus(true);
            pf::Menu::popUpContextMenu_withEvent_forView(pane_->paneMenu(), e, this);
        }
        return;
    }
    if (pane_)
        pane_->setFocus(true);
    if (window())
        window()->makeFirstResponder(this);
    KVRawDevView::mouseDown(e);
}

void ZRLightBoxImageView::mouseDragged(pf::Event& e)
{
    if (fullScreenMode_) {
        if (auto* next = nextResponder())
            next->mouseDragged(e);
        return;
    }
    KVRawDevView::mouseDragged(e);
}

void ZRLightBoxImageView::mouseUp(pf::Event& e)
{
    if (fullScreenMode_) {
        if (auto* next = nextResponder())
            next->mouseUp(e);
        return;
    }
    KVRawDevView::mouseUp(e);
}

void ZRLightBoxImageView::keyUp(pf::Event& e)
{
    // Passing the release on lets the full-screen window's keyUp end the showing.
    if (fullScreenMode_) {
        if (auto* next = nextResponder())
            next->keyUp(e);
        return;
    }
    KVRawDevView::keyUp(e);
}

void ZRLightBoxImageView::draw(const pf::Rect& dirty)
{
    KVRawDevView::draw(dirty);
    if (hasImage())
        return;
    // The middle third, made square.
    const pf::Rect b = bounds();
    // For bounds of 600 x 300 the side is 100, and the square starts at (250, 100), centred both
    // ways.
    const double side = std::min(b.width(), b.height()) / 3;
    const pf::Rect r(b.midX() - side / 2, b.midY() - side / 2, side, side);
    ZRUtilsDrawStringCenterAdjustedFontSize(numberString_, r, pf::Font::systemFontOfSize(50), textColor_);
}
