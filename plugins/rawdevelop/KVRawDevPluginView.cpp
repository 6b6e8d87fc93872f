#include "plugins/rawdevelop/KVRawDevPluginView.h"

#include "platform/NotificationCenter.h"
#include "platform/ui/Color.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"
#include "platform/ui/Window.h"
#include "sdk/thumbnails/ZRThumbImageBridge.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

int32_t normalAngle(int32_t a)
{
    a %= 360;
    return a < 0 ? a + 360 : a;
}

constexpr double kMinMagnification = 0.05, kMaxMagnification = 8.0;

} // namespace

KVRawDevPluginView::KVRawDevPluginView(const pf::Rect& frame) : pf::View(frame)
{
    setAcceptsFirstResponder(true);
    setAcceptsMouseMoved(true);
}

KVRawDevPluginView::~KVRawDevPluginView()
{
    KVNavigator::targetWillGo(this);
}

void KVRawDevPluginView::setImage_originalSize(const ZRBitmapRef& image, const pf::Size& originalSize)
{
    source_ = image;
    const bool given = originalSize.width > 0 && originalSize.height > 0;
    originalSize_ = given || !image ? originalSize : pf::Size(image->width(), image->height());
    rebuildShown();
}

void KVRawDevPluginView::clearImage()
{
    source_.reset();
    shown_.reset();
    originalSize_ = pf::Size();
    setNeedsDisplay();
    KVNavigator::noteTargetChanged(this);
}

pf::Size KVRawDevPluginView::displayedOriginalSize() const
{
    if (angle_ % 180 != 0)
        return pf::Size(originalSize_.height, originalSize_.width);
    return originalSize_;
}

void KVRawDevPluginView::setAngle(int32_t degrees)
{
    degrees = normalAngle(degrees);
    if (degrees % 90 != 0 || degrees == angle_)
        return;
    angle_ = degrees;
    rebuildShown();
    if (viewMode_ == 2)
        magnificationChanged();
}

void KVRawDevPluginView::setViewMode(int mode)
{
    if (mode != 0 && mode != 2)
        return;
    viewMode_ = mode;
    if (mode == 2)
        scroll_ = pf::Point();
    clampScroll();
    setNeedsDisplay();
    magnificationChanged();
}

double KVRawDevPluginView::magnification() const
{
    if (viewMode_ != 2)
        return magnification_;
    const pf::Size s = displayedOriginalSize();
    if (s.width <= 0 || s.height <= 0)
        return 1.0;
    const pf::Rect b = bounds();
    const double w = std::max(1.0, b.width() - 2 * margin_), h = std::max(1.0, b.height() - 2 * margin_);
    return std::min(w / s.width, h / s.height);
}

void KVRawDevPluginView::setMagnification(double m)
{
    m = std::clamp(m, kMinMagnification, kMaxMagnification);
    const bool changed = viewMode_ != 0 || m != magnification_;
    viewMode_ = 0;
    magnification_ = m;
    clampScroll();
    setNeedsDisplay();
    if (changed)
        magnificationChanged();
}

void KVRawDevPluginView::zoomIn()
{
    setMagnification(magnification() * 2.0);
}

void KVRawDevPluginView::zoomOut()
{
    setMagnification(magnification() / 2.0);
}

pf::Rect KVRawDevPluginView::imageRect() const
{
    const pf::Size s = displayedOriginalSize();
    if (s.width <= 0 || s.height <= 0)
        return pf::Rect();
    const double m = magnification();
    const double w = s.width * m, h = s.height * m;
    const pf::Rect b = bounds();
    return pf::Rect(b.minX() + (b.width() - w) / 2 + scroll_.x, b.minY() + (b.height() - h) / 2 + scroll_.y, w, h);
}

pf::Point KVRawDevPluginView::displayedPointForOriginalPoint_angle_originalSize(const pf::Point& p, int32_t angle,
                                                                             const pf::Size& original)
{
    const double x = std::floor(p.x), y = std::floor(p.y);
    const double w = std::floor(original.width), h = std::floor(original.height);
    if (w <= 0 || h <= 0)
        return pf::Point(x, y);
    switch (normalAngle(angle)) {
    case 90: return pf::Point(h - 1 - y, x);
    case 180: return pf::Point(w - 1 - x, h - 1 - y);
    case 270: return pf::Point(y, w - 1 - x);
    default: return pf::Point(x, y);
    }
}

std::optional<pf::Point> KVRawDevPluginView::originalPointForViewPoint(const pf::Point& p) const
{
    const pf::Rect r = imageRect();
    if (r.width() <= 0 || !r.contains(p))
        return std::nullopt;
    const double m = magnification();
    // The displayed picture's pixel, from its top-left corner.
    const double dx = std::floor((p.x - r.minX()) / m), dy = std::floor((r.maxY() - p.y) / m);
    const double w = originalSize_.width, h = originalSize_.height;
    double ox = dx, oy = dy;
    switch (angle_) {
    case 90: ox = dy; oy = h - 1 - dx; break;
    case 180: ox = w - 1 - dx; oy = h - 1 - dy; break;
    case 270: ox = w - 1 - dy; oy = dx; break;
    default: break;
    }
    return pf::Point(std::clamp(ox, 0.0, std::max(0.0, w - 1)), std::clamp(oy, 0.0, std::max(0.0, h - 1)));
}

ZRBitmapRef KVRawDevPluginView::rotatedBitmap(const ZRBitmapRef& src, int32_t angle)
{
    angle = normalAngle(angle);
    if (!src || angle == 0 || angle % 90 != 0)
        return src;
    const int w = src->width(), h = src->height();
    const int bpp = src->samplesPerPixel() * src->bitsPerSample() / 8;
    const bool quarter = angle != 180;
    auto out = ZRBitmap::create(quarter ? h : w, quarter ? w : h, src->samplesPerPixel(), src->bitsPerSample());
    if (!out)
        return src;
    for (int y = 0; y < h; ++y) {
        const std::uint8_t* row = src->row(y);
        for (int x = 0; x < w; ++x) {
            int dx = x, dy = y;
            if (angle == 90) { dx = h - 1 - y; dy = x; }
            else if (angle == 180) { dx = w - 1 - x; dy = h - 1 - y; }
            else { dx = y; dy = w - 1 - x; }
            std::memcpy(out->row(dy) + std::size_t(dx) * bpp, row + std::size_t(x) * bpp, std::size_t(bpp));
        }
    }
    return out;
}

void KVRawDevPluginView::rebuildShown()
{
    const ZRBitmapRef turned = source_ ? rotatedBitmap(source_, angle_) : nullptr;
    shown_ = turned ? ZRImageFromBitmap(turned) : nullptr;
    // The warning layer: transparent but for the clipped and blocked pixels.
    warnings_.reset();
    hiliteCount_ = shadowCount_ = 0;
    if (turned && (hilite_ || shadow_)) {
        auto layer = ZRBitmap::create(turned->width(), turned->height(), 4, 8);
        const int spp = turned->samplesPerPixel();
        const bool wide = turned->bitsPerSample() == 16;
        for (int y = 0; layer && y < turned->height(); ++y) {
            const std::uint8_t* row = turned->row(y);
            std::uint8_t* out = layer->row(y);
            for (int x = 0; x < turned->width(); ++x) {
                int hi = 0, lo = 255;
                for (int c = 0; c < std::min(spp, 3); ++c) {
                    const int v = wide ? reinterpret_cast<const std::uint16_t*>(row)[x * spp + c] >> 8 : row[x * spp + c];
                    hi = std::max(hi, v);
                    lo = std::min(lo, v);
                }
                std::uint8_t* px = out + x * 4;
                px[0] = px[1] = px[2] = px[3] = 0;
                if (hilite_ && hi >= 250) {
                    px[0] = 255;
                    px[3] = 255;
                    ++hiliteCount_;
                } else if (shadow_ && lo <= 5 && hi <= 5) {
                    px[2] = 255;
                    px[3] = 255;
                    ++shadowCount_;
                }
            }
        }
        if (layer)
            warnings_ = ZRImageFromBitmap(layer);
    }
    clampScroll();
    setNeedsDisplay();
    KVNavigator::noteTargetChanged(this);
}

void KVRawDevPluginView::setShowsHilite(bool on)
{
    if (hilite_ == on)
        return;
    hilite_ = on;
    rebuildShown();
}

void KVRawDevPluginView::setShowsShadow(bool on)
{
    if (shadow_ == on)
        return;
    shadow_ = on;
    rebuildShown();
}

void KVRawDevPluginView::setFocusFrameRects_visible(const std::vector<pf::Rect>& rects, bool visible)
{
    frames_ = rects;
    framesVisible_ = visible;
    setNeedsDisplay();
}

pf::Rect KVRawDevPluginView::viewRectForOriginalRect(const pf::Rect& f) const
{
    const pf::Rect r = imageRect();
    const double m = magnification();
    const double w = originalSize_.width, h = originalSize_.height;
    // The frame turned as the picture is (top-left origin), then flipped into the view.
    pf::Rect d = f;
    switch (angle_) {
    case 90: d = pf::Rect(h - f.maxY(), f.minX(), f.height(), f.width()); break;
    case 180: d = pf::Rect(w - f.maxX(), h - f.maxY(), f.width(), f.height()); break;
    case 270: d = pf::Rect(f.minY(), w - f.maxX(), f.height(), f.width()); break;
    default: break;
    }
    return pf::Rect(r.minX() + d.minX() * m, r.maxY() - d.maxY() * m, d.width() * m, d.height() * m);
}

void KVRawDevPluginView::magnificationChanged()
{
    pf::NotificationCenter::defaultCenter().postNotificationName_object(kMagnificationChangedNotification, this);
    KVNavigator::noteTargetChanged(this);
}

pf::Rect KVRawDevPluginView::navigatorVisibleImageRect() const
{
    const pf::Rect r = imageRect(), b = bounds();
    const double m = magnification();
    if (r.width() <= 0 || m <= 0)
        return pf::Rect();
    const double left = std::max(b.minX(), r.minX()), right = std::min(b.maxX(), r.maxX());
    const double bottom = std::max(b.minY(), r.minY()), top = std::min(b.maxY(), r.maxY());
    if (right <= left || top <= bottom)
        return pf::Rect();
    return pf::Rect((left - r.minX()) / m, (r.maxY() - top) / m, (right - left) / m, (top - bottom) / m);
}

void KVRawDevPluginView::navigatorCenterOnImagePoint(const pf::Point& p)
{
    if (viewMode_ == 2 || !shown_)
        return;
    const pf::Size s = displayedOriginalSize();
    const double m = magnification_;
    scroll_ = pf::Point(s.width * m / 2 - p.x * m, p.y * m - s.height * m / 2);
    clampScroll();
    setNeedsDisplay();
    KVNavigator::noteTargetChanged(this);
}

void KVRawDevPluginView::clampScroll()
{
    if (viewMode_ == 2) {
        scroll_ = pf::Point();
        return;
    }
    const pf::Size s = displayedOriginalSize();
    const double m = magnification_;
    const double freeX = std::max(0.0, (s.width * m - bounds().width()) / 2 + margin_);
    const double freeY = std::max(0.0, (s.height * m - bounds().height()) / 2 + margin_);
    scroll_.x = std::clamp(scroll_.x, -freeX, freeX);
    scroll_.y = std::clamp(scroll_.y, -freeY, freeY);
}

void KVRawDevPluginView::draw(const pf::Rect&)
{
    auto* gc = pf::GraphicsContext::current();
    if (!gc)
        return;
    if (shown_) {
        gc->saveGraphicsState();
        gc->clipToRect(bounds());
        gc->drawImage(*shown_, imageRect());
        if (warnings_)
            gc->drawImage(*warnings_, imageRect());
        if (framesVisible_) {
            gc->setStrokeColor(pf::Color::fromRGB(0x40ff40));
            for (const auto& f : frames_)
                gc->strokeRect(viewRectForOriginalRect(f), 1.5);
        }
        gc->restoreGraphicsState();
    }
}

int KVRawDevPluginView::toolForEvent(const pf::Event& e) const
{
    if (e.modifierFlags & pf::AlternateKeyMask)
        return slots_[2];
    if (spaceHeld_)
        return slots_[1];
    return slots_[0];
}

void KVRawDevPluginView::mouseDown(pf::Event& e)
{
    if (window())
        window()->makeFirstResponder(this);
    const pf::Point p = convertPoint_fromView(e.locationInWindow, nullptr);
    dragStart_ = p;
    scrollAtDragStart_ = scroll_;
    switch (toolForEvent(e)) {
    case ToolZoomIn: zoomIn(); break;
    case ToolZoomOut: zoomOut(); break;
    default: break;
    }
}

void KVRawDevPluginView::mouseDragged(pf::Event& e)
{
    if (toolForEvent(e) != ToolHand || viewMode_ == 2)
        return;
    const pf::Point p = convertPoint_fromView(e.locationInWindow, nullptr);
    scroll_ = pf::Point(scrollAtDragStart_.x + p.x - dragStart_.x, scrollAtDragStart_.y + p.y - dragStart_.y);
    clampScroll();
    setNeedsDisplay();
    KVNavigator::noteTargetChanged(this);
}

void KVRawDevPluginView::mouseMoved(pf::Event& e)
{
    if (delegate_)
        delegate_->rawDevView_mouseMovedToOriginalPoint(*this,
                                                        originalPointForViewPoint(convertPoint_fromView(e.locationInWindow, nullptr)));
}

void KVRawDevPluginView::keyDown(pf::Event& e)
{
    if (e.keyCode == pf::KeyCode::Space) {
        spaceHeld_ = true;
        return;
    }
    if (delegate_ && delegate_->rawDevView_keyDown(*this, e))
        return;
    pf::View::keyDown(e);
}

void KVRawDevPluginView::keyUp(pf::Event& e)
{
    if (e.keyCode == pf::KeyCode::Space)
        spaceHeld_ = false;
}

void KVRawDevPluginView::frameSizeDidChange(const pf::Size&)
{
    clampScroll();
    if (viewMode_ == 2)
        magnificationChanged();
}
