/*
 * Shows a target's whole picture in a small floating panel, with a red frame around the part the
 * target has in view; a click in the panel centres the target on that point. Drawing and clicks
 * share pictureRect, so both convert between panel and image coordinates in the same way. The
 * single navigator is made at first use, and a target must call targetWillGo before it goes, so
 * that the panel stops asking it. Window position and visibility go to the user defaults under the
 * keys from setStateKeys, which must be set before restoreWindowState.
 */
#include "sdk/navigator/KVNavigator.h"

#include "platform/UserDefaults.h"
#include "platform/ui/Event.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"
#include "sdk/core/ZRLocalize.h"
#include "sdk/thumbnails/ZRThumbImageBridge.h"

#include <algorithm>

namespace {
KVNavigator* gShared = nullptr;
constexpr double kSide = 200;
} // namespace

KVNavigatorImageView::KVNavigatorImageView(const pf::Rect& frame) : pf::View(frame) {}

void KVNavigatorImageView::setTevImage(const ZRBitmapRef& image)
{
    image_ = ZRImageFromBitmap(image);
    setNeedsDisplay();
}

std::shared_ptr<pf::Image> KVNavigatorImageView::shownImage() const
{
    // The target's own screen image comes first if wanted; when there is none, the image from
    // setTevImage is used.
    if (useTarget_ && target_)
        if (auto i = target_->navigatorScreenImage())
            return i;
    return image_;
}

pf::Rect KVNavigatorImageView::pictureRect() const
{
    pf::Size s = target_ ? target_->navigatorImageSize() : pf::Size();
    if (s.width <= 0 || s.height <= 0) {
        if (auto i = shownImage())
            s = i->size();
    }
    const pf::Rect b = bounds().inset(4, 4);
    if (s.width <= 0 || s.height <= 0 || b.isEmpty())
        return pf::Rect();
    // The smaller scale makes the whole picture fit. A 200 x 150 view leaves 192 x 142 inside the
    // margin; a 6000 x 4000 image gets min(0.032, 0.0355) = 0.032, so 192 x 128 at (4, 11).
    const double m = std::min(b.width() / s.width, b.height() / s.height);
    const double w = s.width * m, h = s.height * m;
    return pf::Rect(b.minX() + (b.width() - w) / 2, b.minY() + (b.height() - h) / 2, w, h);
}

pf::Rect KVNavigatorImageView::visibleFrameRect() const
{
    if (!target_)
        return pf::Rect();
    const pf::Size s = target_->navigatorImageSize();
    const pf::Rect p = pictureRect();
    if (s.width <= 0 || p.isEmpty())
        return pf::Rect();
    const double m = p.width() / s.width;
    // The part in view can reach beyond the picture, so it is cut to the image first. At a scale
    // of 0.032 with the picture at (4, 11), the part (1500, 1000, 3000, 2000) becomes (52, 43, 96,
    // 64).
    const pf::Rect v = target_->navigatorVisibleImageRect().intersection(pf::Rect(0, 0, s.width, s.height));
    return pf::Rect(p.minX() + v.minX() * m, p.minY() + v.minY() * m, v.width() * m, v.height() * m);
}

void KVNavigatorImageView::draw(const pf::Rect& dirty)
{
    auto* gc = pf::GraphicsContext::current();
    if (!gc)
        return;
    gc->setFillColor(pf::Color::colorWithCalibratedWhite(0.2));
    gc->fillRect(dirty);
    const auto image = shownImage();
    const pf::Rect p = pictureRect();
    if (!image || p.isEmpty())
        return;
    gc->drawImage(*image, p);
    const pf::Rect f = visibleFrameRect();
    if (!f.isEmpty()) {
        gc->setStrokeColor(pf::Color::redColor());
        // Moved out by one unit on each side, so the line covers less of the part it marks.
        gc->strokeRect(f.inset(-1, -1), 2.0);
    }
}

void KVNavigatorImageView::mouseDown(pf::Event& e)
{
    const pf::Rect p = pictureRect();
    if (!target_ || p.isEmpty())
        return;
    const pf::Point at = convertPoint_fromView(e.locationInWindow, nullptr);
    const pf::Size s = target_->navigatorImageSize();
    // The inverse of the scale in visibleFrameRect: 6000 / 192 = 31.25 image units for each view
    // unit.
    const double m = s.width / p.width();
    // Clamping turns a click in the margin into one on the nearest picture edge. With the numbers
    // above, a click at (100, 75) gives (96, 64) * 31.25 = (3000, 2000), the image's centre.
    const pf::Point image(std::clamp(at.x - p.minX(), 0.0, p.width()) * m, std::clamp(at.y - p.minY(), 0.0, p.height()) * m);
    target_->navigatorCenterOnImagePoint(image);
    setNeedsDisplay();
}

KVNavigator::KVNavigator()
{
    auto panel = std::make_shared<pf::Panel>(pf::Rect(0, 0, kSide, kSide * 0.75),
                                             pf::TitledWindowMask | pf::ClosableWindowMask | pf::ResizableWindowMask);
    panel->setFloatingPanel(true);
    panel->setBecomesKeyOnlyIfNeeded(true);
    window_ = panel;
    window_->setTitle(ZRLocalize::getLocalizeObject()->getLocalizedString("IDGZ_NAVIGATOR"));
    imageView_ = std::make_shared<KVNavigatorImageView>(window_->contentView()->bounds());
    imageView_->setAutoresizingMask(pf::ViewWidthSizable | pf::ViewHeightSizable);
    window_->contentView()->addSubview(imageView_);
    window_->setDelegate(this);
}

KVNavigator* KVNavigator::sharedNavigator()
{
    if (!gShared)
        gShared = new KVNavigator(); // lives as long as the application
    return gShared;
}

// Tests gShared instead of calling sharedNavigator, so a change in some view does not create the
// panel. Changes in views other than the current target are ignored.
void KVNavigator::noteTargetChanged(const KVNavigatorTarget* target)
{
    if (gShared && target && gShared->targetView() == target)
        gShared->imageView_->setNeedsDisplay();
}

void KVNavigator::targetWillGo(const KVNavigatorTarget* target)
{
    // Compared first, so the end of another view does not clear the current target.
    if (gShared && target && gShared->targetView() == target)
        gShared->setTargetView(nullptr);
}

void KVNavigator::setTargetView(KVNavigatorTarget* target) { imageView_->setTarget(target); }

void KVNavigator::showWindow()
{
    if (!window_->isVisible())
        window_->orderFront();
    saveWindowState();
}

void KVNavigator::hideWindow()
{
    // Without the delegate, hiding cannot call back into the window methods below; the state is
    // saved once, afterwards.
    window_->setDelegate(nullptr);
    window_->orderOut();
    window_->setDelegate(this);
    saveWindowState();
}

bool KVNavigator::isWindowVisible() const { return window_->isVisible(); }

void KVNavigator::setStateKeys(const std::string& visibleKey, const std::string& frameKey)
{
    visibleKey_ = visibleKey;
    frameKey_ = frameKey;
}

bool KVNavigator::restoreWindowState()
{
    if (frameKey_.empty())
        return false;
    auto& d = pf::UserDefaults::standardUserDefaults();
    const auto frame = pf::rectFromString(d.stringForKey(frameKey_));
    // A missing, unreadable or very small frame is refused, which leaves the window as it is.
    if (!frame || frame->width() < 40 || frame->height() < 40)
        return false;
    window_->setFrame(*frame);
    // Hides the window just for a stored false. A value that was never stored does not count as
    // one.
    if (!visibleKey_.empty() && d.objectForKey(visibleKey_).isBool() && !d.boolForKey(visibleKey_))
        hideWindow();
    return true;
}

void KVNavigator::saveWindowState() const
{
    // With saving_ off, nothing is written; an empty key likewise skips its own value.
    if (!saving_)
        return;
    auto& d = pf::UserDefaults::standardUserDefaults();
    if (!frameKey_.empty())
        d.setObject_forKey(pf::Value(pf::stringFromRect(window_->frame())), frameKey_);
    if (!visibleKey_.empty())
        d.setBool_forKey(window_->isVisible(), visibleKey_);
}

void KVNavigator::windowDidMove(pf::Window&) { saveWindowState(); }
void KVNavigator::windowDidResize(pf::Window&) { saveWindowState(); }

void KVNavigator::windowWillClose(pf::Window&)
{
    if (!saving_ || visibleKey_.empty())
        return;
    // Writes false outright, because the window is still about to close and isVisible need not say
    // so yet. The stored frame is left alone.
    pf::UserDefaults::standardUserDefaults().setBool_forKey(false, visibleKey_);
}
