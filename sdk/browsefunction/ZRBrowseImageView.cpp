/*
 * Shows one picture of a list of files and decodes it away from the main thread in two passes: a
 * quick one at about screen size, then the whole picture if the first had fewer pixels. Each load
 * raises generation_, and a result is taken on the main queue only if its number is still current,
 * so fast stepping does not bring up an old picture. Workers use captured copies, while the view's
 * state changes on the main thread. zoom_, scale_ and offset_ feed drawScale and imageRect, from
 * which drawing and wheel scrolling follow.
 */
#include "sdk/browsefunction/ZRBrowseImageView.h"

#include "platform/FileManager.h"
#include "platform/MainQueue.h"
#include "platform/ui/Color.h"
#include "platform/ui/Event.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "sdk/core/ZRFormatString.h"
#include "sdk/core/ZRLocalize.h"
#include "sdk/imaging/ZRExifInfo.h"
#include "sdk/imaging/ZRMakeThumbnail.h"
#include "sdk/thumbnails/ZRThumbImageBridge.h"

#include <algorithm>
#include <cmath>
#include <sys/stat.h>

// Result of one decode, handed from the worker to the main queue by copy. Either image is set or
// error holds the message; pixels is the size of the whole picture even when image is smaller, and
// full tells that nothing is missing.
struct ZRBrowseImageView::Decoded {
    pf::ImageRef image;
    pf::Size pixels;
    bool full = false, damaged = false;
    std::string error;
};

namespace {

constexpr double kMinScale = 0.05, kMaxScale = 8;
// A box no picture exceeds: the whole picture is decoded.
constexpr double kWholePicture = 1e6;

std::string text(const char* id)
{
    auto* loc = ZRLocalize::getLocalizeObject();
    return loc ? loc->getLocalizedString(id) : std::string(id);
}

// The file's pixel size, upright, as its header tells it.
pf::Size headerPixelSize(const std::string& path)
{
    auto exif = ZRExifInfo::initWithPath_readOnly(path, true);
    if (!exif)
        return {};
    pf::Size s = exif->pixelsSize();
    // Orientations 5 to 8 lie on their side, so the sides are swapped: 6000 x 4000 with
    // orientation 6 becomes 4000 x 6000.
    const std::uint16_t o = exif->orientation();
    if (o >= 5 && o <= 8)
        std::swap(s.width, s.height);
    return s;
}

// A picture of the file fitted into box, with what the view needs to know of it.
ZRBrowseImageView::Decoded decode(const std::string& path, const pf::Size& box, bool whole)
{
    ZRBrowseImageView::Decoded d;
    auto bitmap = ZRMakeThumbnail::makeViewableBitmapFromImagePath_thumbSize(path, box);
    const std::string name = pf::FileManager::lastPathComponent(path);
    if (!bitmap) {
        // The file is examined after a failed decode to choose the message: stat fails, size 0, or
        // present but not decodable.
        struct stat st{};
        const char* reason = "IDGM_BF_IMAGE_UNREADABLE";
        if (::stat(path.c_str(), &st) != 0)
            reason = "IDGM_BF_IMAGE_MISSING";
        else if (st.st_size == 0)
            reason = "IDGM_BF_IMAGE_EMPTY";
        d.error = ZRFormatString(text(reason), {name});
        return d;
    }
    d.image = ZRImageFromBitmap(bitmap);
    d.damaged = bitmap->isDamaged();
    const pf::Size decoded = bitmap->size();
    // A quick decode of 1920 x 1280 keeps a header size of 6000 x 4000. Had it come out as 1280 x
    // 1920, the shapes would disagree and the decoded size would be used.
    d.pixels = whole ? decoded : headerPixelSize(path);
    // A header that disagrees with the picture's shape (or none) gives way to the picture.
    if (d.pixels.width <= 0 || d.pixels.height <= 0 ||
        (d.pixels.width > d.pixels.height) != (decoded.width > decoded.height))
        d.pixels = decoded;
    // In the first case above this is false and load() goes on to the whole picture. A small
    // picture, or one whose header was set aside, is full at once and needs no second pass.
    d.full = decoded.width >= d.pixels.width && decoded.height >= d.pixels.height;
    return d;
}

} // namespace

ZRBrowseImageView::ZRBrowseImageView(const pf::Rect& frame)
    : pf::View(frame), queue_(std::make_shared<pf::OperationQueue>()), alive_(std::make_shared<bool>(true))
{
    setAcceptsFirstResponder(true);
    queue_->setName("ZRBrowseImageView");
    // One decode at a time, so the quick and the whole decode do not compete, nor do those of two
    // pictures.
    queue_->setMaxConcurrentOperationCount(1);
    const auto screens = pf::Screen::screens();
    decodeSize_ = screens.empty() ? pf::Size(1920, 1080) : screens.front().frame().size;
}

ZRBrowseImageView::~ZRBrowseImageView()
{
    *alive_ = false;
    // The flag is cleared first, so results already waiting in the main queue are dropped. Then a
    // running decode is waited for, because its block still holds this.
    queue_->cancelAllOperations();
    queue_->waitUntilAllOperationsAreFinished();
}

// An index past the end becomes the last one: 9 with four paths gives 3. The picture is loaded
// even if list and index are unchanged.
void ZRBrowseImageView::setPaths_index(const std::vector<std::string>& paths, std::size_t index)
{
    paths_ = paths;
    index_ = paths_.empty() ? 0 : std::min(index, paths_.size() - 1);
    load();
}

void ZRBrowseImageView::reload() { load(); }

void ZRBrowseImageView::showNext()
{
    if (canShowNext())
        showIndex(index_ + 1);
}

void ZRBrowseImageView::showPrevious()
{
    if (canShowPrevious())
        showIndex(index_ - 1);
}

void ZRBrowseImageView::showIndex(std::size_t index)
{
    // Asking for the current picture does nothing; reload() is the way to read it again.
    if (index >= paths_.size() || index == index_)
        return;
    index_ = index;
    load();
}

// Clears the old picture, starts the quick decode and reports the change at once, so listeners see
// the new index before any image exists.
void ZRBrowseImageView::load()
{
    // Must rise before anything is queued. Cancelling may come too late for a decode already
    // running, and its result is then refused by this number.
    const std::uint64_t generation = ++generation_;
    queue_->cancelAllOperations();
    image_.reset();
    pixelSize_ = pf::Size();
    full_ = damaged_ = false;
    error_.clear();
    offset_ = pf::Point();
    setNeedsDisplay(true);
    if (paths_.empty()) {
        loading_ = false;
        notifyChanged();
        return;
    }
    loading_ = true;
    const std::string path = paths_[index_];
    // The box is in pixels: a 1920 x 1080 screen at a scale factor of 2 asks for 3840 x 2160.
    const double k = std::max(1.0, backingScaleFactor());
    const pf::Size box{decodeSize_.width * k, decodeSize_.height * k};
    std::weak_ptr<bool> alive = alive_;
    queue_->addOperationWithBlock([this, alive, generation, path, box] {
        Decoded d = decode(path, box, false);
        pf::mainQueue().async([this, alive, generation, path, d] {
            auto a = alive.lock();
            if (!a || !*a || generation != generation_)
                return; // a later entry was asked for meanwhile
            take(generation, d);
            if (!d.error.empty() || d.full)
                return;
            loadWhole(generation, path);
        });
    });
    notifyChanged();
}

// The whole picture, decoded once the quick one is shown.
void ZRBrowseImageView::loadWhole(std::uint64_t generation, const std::string& path)
{
    std::weak_ptr<bool> alive = alive_;
    queue_->addOperationWithBlock([this, alive, generation, path] {
        Decoded d = decode(path, pf::Size{kWholePicture, kWholePicture}, true);
        pf::mainQueue().async([this, alive, generation, d] {
            auto a = alive.lock();
            // A whole decode that failed is dropped, so the quick picture stays on view. load()
            // does take a failed result, because its error has to be shown.
            if (!a || !*a || generation != generation_ || !d.image)
                return;
            take(generation, d);
        });
    });
}

void ZRBrowseImageView::take(std::uint64_t, const Decoded& d)
{
    // Compared with the new rectangle further down. If the whole picture has the size the header
    // promised, the user's panning is kept; if the size differs, the picture is centred again.
    // After a fresh load there is no old image and the rectangle is empty.
    const pf::Rect before = imageRect();
    image_ = d.image;
    // The quick picture's size stands in until the whole one is known.
    if (d.full || pixelSize_.width <= 0)
        pixelSize_ = d.pixels;
    full_ = d.full;
    damaged_ = d.damaged;
    error_ = d.error;
    loading_ = false;
    ++loadedCount_;
    if (image_ && before.size.width > 0 && imageRect().size != before.size)
        offset_ = pf::Point();
    clampOffset();
    setNeedsDisplay(true);
    notifyChanged();
}

void ZRBrowseImageView::notifyChanged()
{
    if (changed_)
        changed_();
}

pf::Size ZRBrowseImageView::pointSize() const
{
    // One file pixel a screen pixel: points are screen pixels divided by the scale factor.
    const double k = std::max(1.0, backingScaleFactor());
    // 6000 x 4000 file pixels at a factor of 2 are 3000 x 2000 points.
    return pf::Size{pixelSize_.width / k, pixelSize_.height / k};
}

double ZRBrowseImageView::fitScale() const
{
    const pf::Size s = pointSize();
    if (s.width <= 0 || s.height <= 0)
        return 1.0;
    const pf::Rect b = bounds();
    // Fit never enlarges a picture smaller than the view.
    return std::min({1.0, b.size.width / s.width, b.size.height / s.height});
}

void ZRBrowseImageView::setZoom(Zoom z)
{
    zoom_ = z;
    if (z == Zoom::ActualSize)
        scale_ = 1;
    offset_ = pf::Point();
    clampOffset();
    setNeedsDisplay(true);
    notifyChanged();
}

void ZRBrowseImageView::zoomBy(double factor)
{
    if (!image_ || factor <= 0)
        return;
    const double before = drawScale();
    // The lower limit gives way to the fit scale, so a huge picture that fits at 0.02 can still be
    // zoomed out that far.
    const double after = std::clamp(before * factor, std::min(kMinScale, fitScale()), kMaxScale);
    // The point at the view's centre stays there.
    offset_.x *= after / before;
    offset_.y *= after / before;
    scale_ = after;
    // Fit is tested first, so a small picture at scale 1 counts as Fit and follows the view's
    // size. The tolerance absorbs rounding from repeated steps.
    zoom_ = std::abs(after - fitScale()) < 1e-9 ? Zoom::Fit : std::abs(after - 1) < 1e-9 ? Zoom::ActualSize : Zoom::Scaled;
    clampOffset();
    setNeedsDisplay(true);
    notifyChanged();
}

// Fit is worked out on each call, so it follows a resized view without any stored value.
double ZRBrowseImageView::drawScale() const
{
    switch (zoom_) {
    case Zoom::Fit:
        return fitScale();
    case Zoom::ActualSize:
        return 1.0;
    case Zoom::Scaled:
        break;
    }
    return scale_;
}

pf::Rect ZRBrowseImageView::imageRect() const
{
    if (!image_)
        return pf::Rect();
    const pf::Size s = pointSize();
    const double scale = drawScale();
    const double w = s.width * scale, h = s.height * scale;
    const pf::Rect b = bounds();
    // Centred, then moved by the offset. The origin is negative for a picture larger than the
    // view: 3000 wide in 1200 starts at -900.
    return pf::Rect((b.size.width - w) / 2 + offset_.x, (b.size.height - h) / 2 + offset_.y, w, h);
}

void ZRBrowseImageView::clampOffset()
{
    if (!image_ || zoom_ == Zoom::Fit) {
        offset_ = pf::Point();
        return;
    }
    const pf::Size s = pointSize();
    const double scale = drawScale();
    const pf::Rect b = bounds();
    // Half the overhang: 3000 in 1200 allows 900 either way, which just brings an edge of the
    // picture to the edge of the view. A side that fits gets 0 and stays centred.
    const double mx = std::max(0.0, (s.width * scale - b.size.width) / 2);
    const double my = std::max(0.0, (s.height * scale - b.size.height) / 2);
    offset_.x = std::clamp(offset_.x, -mx, mx);
    offset_.y = std::clamp(offset_.y, -my, my);
}

// No change is reported, as index, size and scale stay the same.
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
    const pf::Rect b = bounds();
    gc->setFillColor(pf::Color::colorWithCalibratedWhite(0.12));
    gc->fillRect(b);
    if (image_)
        image_->drawInRect(imageRect());
    const std::string name = pf::FileManager::lastPathComponent(currentPath());
    // An error takes precedence; the damage notice appears over a picture that could be decoded in
    // part.
    std::string message = error_;
    if (message.empty() && damaged_)
        message = ZRFormatString(text("IDGM_BF_IMAGE_DAMAGED"), {name});
    if (message.empty())
        return;
    pf::TextAttributes a;
    a.font = pf::Font::systemFontOfSize(error_.empty() ? 13 : 15);
    a.color = pf::Color::colorWithCalibratedWhite(0.92);
    a.alignment = pf::TextAlignment::Center;
    a.lineBreak = pf::LineBreakMode::WordWrap;
    // Between 40 and 640 wide, with 20 left free on each side where the view allows it.
    const double width = std::max(40.0, std::min(b.size.width - 40, 640.0));
    const double height = a.font.heightOfString_forWidth(message, width) + 16;
    // A file without a picture: the message in the middle. A damaged one: a band at the top.
    const double y = error_.empty() ? b.size.height - height - 12 : (b.size.height - height) / 2;
    const pf::Rect band{pf::Point{(b.size.width - width) / 2 - 12, y}, pf::Size{width + 24, height}};
    gc->setFillColor(error_.empty() ? pf::Color::fromRGB(0x8e1c1c, 0.9) : pf::Color::colorWithCalibratedWhite(0.2));
    gc->fillPath(pf::BezierPath::bezierPathWithRoundedRect_xRadius_yRadius(band, 6, 6));
    gc->drawStringInRect(message, pf::Rect{pf::Point{band.origin.x + 12, band.origin.y + 8}, pf::Size{width, height - 16}}, a);
}

void ZRBrowseImageView::keyDown(pf::Event& e)
{
    switch (e.keyCode) {
    case pf::KeyCode::RightArrow:
    case pf::KeyCode::DownArrow:
    case pf::KeyCode::PageDown:
        showNext();
        return;
    case pf::KeyCode::LeftArrow:
    case pf::KeyCode::UpArrow:
    case pf::KeyCode::PageUp:
        showPrevious();
        return;
    case pf::KeyCode::Home:
        showIndex(0);
        return;
    case pf::KeyCode::End:
        // Without this test size() - 1 would wrap around on an empty list.
        if (!paths_.empty())
            showIndex(paths_.size() - 1);
        return;
    case pf::KeyCode::Escape:
        if (back_) {
            back_();
            return;
        }
        break;
    default:
        if (e.characters == "+" || e.characters == "=") {
            zoomBy(1.25);
            return;
        }
        if (e.characters == "-") {
            zoomBy(1 / 1.25);
            return;
        }
        break;
    }
    pf::View::keyDown(e);
}

void ZRBrowseImageView::scrollWheel(pf::Event& e)
{
    // With the command key the wheel zooms: a delta of 2 multiplies the scale by 1.5625, a delta
    // of -1 by 0.8.
    if (e.modifierFlags & pf::CommandKeyMask) {
        if (e.deltaY != 0)
            zoomBy(std::pow(1.25, e.deltaY));
        return;
    }
    const pf::Rect r = imageRect();
    const pf::Rect b = bounds();
    // Half a point of slack keeps rounding in a fitted picture from being taken for overhang,
    // which would stop the wheel from changing pictures.
    if (image_ && (r.size.width > b.size.width + 0.5 || r.size.height > b.size.height + 0.5)) {
        // A picture larger than the view moves under the wheel.
        scrollBy(-e.deltaX * 40, e.deltaY * 40);
        return;
    }
    // One notch (or a touchpad's worth of it) steps: up to the previous picture, down to the next.
    wheelSteps_ += e.deltaY;
    // The sum goes back to 0 after a step, so a delta of 3 moves by one picture, while three
    // deltas of 0.4 add up to one step.
    if (wheelSteps_ >= 1) {
        wheelSteps_ = 0;
        showPrevious();
    } else if (wheelSteps_ <= -1) {
        wheelSteps_ = 0;
        showNext();
    }
}

void ZRBrowseImageView::mouseDown(pf::Event& e)
{
    if (window())
        window()->makeFirstResponder(this);
    if (e.clickCount >= 2 && back_) {
        back_();
        return;
    }
    dragFrom_ = e.locationInWindow;
}

void ZRBrowseImageView::mouseDragged(pf::Event& e)
{
    // Moves by the distance since the last event, then makes this point the new start. In Fit the
    // offset is put back to zero, so dragging has no effect there.
    scrollBy(e.locationInWindow.x - dragFrom_.x, e.locationInWindow.y - dragFrom_.y);
    dragFrom_ = e.locationInWindow;
}

void ZRBrowseImageView::frameSizeDidChange(const pf::Size&)
{
    // The allowed range depends on the view's size; a larger view may leave less overhang than the
    // present offset assumes.
    clampOffset();
}
