#include "sdk/browsefunction/ZRBrowseImageView.h"

#include "platform/ui/Color.h"
#include "platform/ui/Event.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "sdk/slideshow/ZRScreenImageLoader.h"

#include <algorithm>

ZRBrowseImageView::ZRBrowseImageView(const pf::Rect& frame)
    : pf::View(frame), loader_(std::make_shared<ZRScreenImageLoader>()), alive_(std::make_shared<bool>(true))
{
    setAcceptsFirstResponder(true);
    const auto screens = pf::Screen::screens();
    decodeSize_ = screens.empty() ? pf::Size(1920, 1080) : screens.front().frame().size;
}

ZRBrowseImageView::~ZRBrowseImageView()
{
    *alive_ = false;
}

void ZRBrowseImageView::setPaths_index(const std::vector<std::string>& paths, std::size_t index)
{
    paths_ = paths;
    index_ = paths_.empty() ? 0 : std::min(index, paths_.size() - 1);
    load();
}

void ZRBrowseImageView::reload()
{
    // A fresh loader: the old one's cache holds the picture as it was.
    loader_->cancelAll();
    loader_ = std::make_shared<ZRScreenImageLoader>();
    load();
}

void ZRBrowseImageView::showNext()
{
    if (!canShowNext())
        return;
    ++index_;
    load();
}

void ZRBrowseImageView::showPrevious()
{
    if (!canShowPrevious())
        return;
    --index_;
    load();
}

void ZRBrowseImageView::load()
{
    image_.reset();
    offset_ = pf::Point();
    setNeedsDisplay(true);
    if (paths_.empty()) {
        loading_ = false;
        if (changed_)
            changed_();
        return;
    }
    loading_ = true;
    const std::size_t want = index_;
    std::weak_ptr<bool> alive = alive_;
    loader_->loadImageAtPath_size_completion(paths_[index_], decodeSize_,
                                             [this, alive, want](const std::string&, const pf::ImageRef& img) {
                                                 auto a = alive.lock();
                                                 if (!a || !*a || want != index_)
                                                     return; // a later entry was asked for meanwhile
                                                 image_ = img;
                                                 loading_ = false;
                                                 ++loadedCount_;
                                                 clampOffset();
                                                 setNeedsDisplay(true);
                                                 if (changed_)
                                                     changed_();
                                             });
    if (changed_)
        changed_();
}

void ZRBrowseImageView::setZoom(Zoom z)
{
    zoom_ = z;
    offset_ = pf::Point();
    setNeedsDisplay(true);
}

double ZRBrowseImageView::drawScale() const
{
    if (!image_)
        return 1.0;
    const pf::Size s = image_->pixelSize();
    if (zoom_ == Zoom::ActualSize || s.width <= 0 || s.height <= 0)
        return 1.0;
    const pf::Rect b = bounds();
    // Fit never enlarges a picture smaller than the view.
    return std::min({1.0, b.size.width / s.width, b.size.height / s.height});
}

pf::Rect ZRBrowseImageView::imageRect() const
{
    if (!image_)
        return pf::Rect();
    const pf::Size s = image_->pixelSize();
    const double scale = drawScale();
    const double w = s.width * scale, h = s.height * scale;
    const pf::Rect b = bounds();
    return pf::Rect((b.size.width - w) / 2 + offset_.x, (b.size.height - h) / 2 + offset_.y, w, h);
}

void ZRBrowseImageView::clampOffset()
{
    if (!image_ || zoom_ == Zoom::Fit) {
        offset_ = pf::Point();
        return;
    }
    const pf::Size s = image_->pixelSize();
    const pf::Rect b = bounds();
    const double mx = std::max(0.0, (s.width - b.size.width) / 2);
    const double my = std::max(0.0, (s.height - b.size.height) / 2);
    offset_.x = std::clamp(offset_.x, -mx, mx);
    offset_.y = std::clamp(offset_.y, -my, my);
}

void ZRBrowseImageView::scrollBy(double dx, double dy)
{
    offset_.x += dx;
    offset_.y += dy;
    clampOffset();
    setNeedsDisplay(true);
}

void ZRBrowseImageView::draw(const pf::Rect&)
{
    auto* gc = pf::GraphicsContext::current();
    if (!gc)
        return;
    gc->setFillColor(pf::Color::colorWithCalibratedWhite(0.12));
    gc->fillRect(bounds());
    if (image_)
        image_->drawInRect(imageRect());
}

void ZRBrowseImageView::keyDown(pf::Event& e)
{
    switch (e.keyCode) {
    case pf::KeyCode::RightArrow:
    case pf::KeyCode::DownArrow:
        showNext();
        break;
    case pf::KeyCode::LeftArrow:
    case pf::KeyCode::UpArrow:
        showPrevious();
        break;
    default:
        pf::View::keyDown(e);
    }
}

void ZRBrowseImageView::scrollWheel(pf::Event& e)
{
    scrollBy(-e.deltaX * 10, e.deltaY * 10);
}

void ZRBrowseImageView::mouseDown(pf::Event& e)
{
    dragFrom_ = e.locationInWindow;
}

void ZRBrowseImageView::mouseDragged(pf::Event& e)
{
    scrollBy(e.locationInWindow.x - dragFrom_.x, e.locationInWindow.y - dragFrom_.y);
    dragFrom_ = e.locationInWindow;
}

void ZRBrowseImageView::frameSizeDidChange(const pf::Size&)
{
    clampOffset();
}
