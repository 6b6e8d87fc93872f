/*
 * Runs a modal dialog for cropping one picture and editing its title and description. The crop
 * view keeps the rectangle in picture pixels and converts to or from view points only for drawing
 * and the mouse, so the result does not depend on the view's size. The switch and the view keep
 * each other in step through callbacks, and the switch's state decides whether a crop is reported.
 * Set the limits before the texts, and the image before the crop.
 */
#include "sdk/ui/TevImageEditWindowController.h"

#include "platform/ModalSession.h"
#include "platform/ui/Button.h"
#include "platform/ui/Event.h"
#include "platform/ui/Formatter.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "sdk/core/ZRLocalize.h"
#include "sdk/ui/TevUTF8LengthLimitFormatter.h"

#include <algorithm>

namespace {

std::string text(const std::string& id)
{
    auto* l = ZRLocalize::getLocalizeObject();
    return l ? l->getLocalizedString(id) : id;
}

constexpr double kWidth = 640, kHeight = 600;

} // namespace

// --- The crop view

TevImageCropView::TevImageCropView(const pf::Rect& frame) : pf::View(frame) {}

void TevImageCropView::setImage(std::shared_ptr<pf::Image> image, pf::Size pixels)
{
    image_ = std::move(image);
    pixels_ = pixels;
    // The old rectangle was in the former picture's pixels, so it is dropped; the enabled flag
    // stays as it was.
    crop_ = pf::Rect();
    setNeedsDisplay();
}

void TevImageCropView::setCropEnabled(bool on)
{
    cropEnabled_ = on;
    setNeedsDisplay();
}

void TevImageCropView::setCropRect(const pf::Rect& r)
{
    // min and max sort the edges, since a drag up and left gives negative sizes: from (500, 400)
    // to (200, 100) becomes origin (200, 100), 300 by 300. Clamping edges rather than sizes keeps
    // just the part inside the picture.
    const double x0 = std::clamp(std::min(r.minX(), r.maxX()), 0.0, pixels_.width);
    const double y0 = std::clamp(std::min(r.minY(), r.maxY()), 0.0, pixels_.height);
    const double x1 = std::clamp(std::max(r.minX(), r.maxX()), 0.0, pixels_.width);
    const double y1 = std::clamp(std::max(r.minY(), r.maxY()), 0.0, pixels_.height);
    crop_ = pf::Rect(x0, y0, x1 - x0, y1 - y0);
    setNeedsDisplay();
}

pf::Rect TevImageCropView::imageFrame() const
{
    const pf::Rect b = bounds();
    if (pixels_.width <= 0 || pixels_.height <= 0)
        return pf::Rect();
    // The smaller ratio keeps the whole picture in view: 1200 by 1200 in a 600 by 360 view gives
    // 0.3, so 360 by 360 with 120 points free at left and right.
    const double scale = std::min(b.width() / pixels_.width, b.height() / pixels_.height);
    const double w = pixels_.width * scale, h = pixels_.height * scale;
    return pf::Rect(b.minX() + (b.width() - w) / 2, b.minY() + (b.height() - h) / 2, w, h);
}

pf::Point TevImageCropView::pixelAtPoint(const pf::Point& p) const
{
    const pf::Rect f = imageFrame();
    if (f.width() <= 0 || f.height() <= 0)
        return pf::Point(0, 0);
    // With that picture, view point (270, 180) lies 150 points into the frame and gives pixel
    // (500, 600). A point beside the picture lands on its edge, so a drag may run past it.
    const double x = (p.x - f.minX()) / f.width() * pixels_.width, y = (p.y - f.minY()) / f.height() * pixels_.height;
    return pf::Point(std::clamp(x, 0.0, pixels_.width), std::clamp(y, 0.0, pixels_.height));
}

void TevImageCropView::draw(const pf::Rect&)
{
    auto* g = pf::GraphicsContext::current();
    if (!g)
        return;
    g->setFillColor(pf::Color::darkGrayColor());
    g->fillRect(bounds());
    const pf::Rect f = imageFrame();
    if (image_)
        g->drawImage(*image_, f);
    if (!cropEnabled_ || crop_.width() <= 0 || crop_.height() <= 0 || pixels_.width <= 0)
        return;
    const double sx = f.width() / pixels_.width, sy = f.height() / pixels_.height;
    const pf::Rect c(f.minX() + crop_.minX() * sx, f.minY() + crop_.minY() * sy, crop_.width() * sx, crop_.height() * sy);
    // The parts that go are dimmed.
    g->setFillColor(pf::Color::blackColor().colorWithAlphaComponent(0.5));
    // The bands above and below take the full width, those at the sides only the crop's height;
    // they must not overlap, or the half-transparent black would darken twice.
    g->fillRect(pf::Rect(f.minX(), f.minY(), f.width(), c.minY() - f.minY()));
    g->fillRect(pf::Rect(f.minX(), c.maxY(), f.width(), f.maxY() - c.maxY()));
    g->fillRect(pf::Rect(f.minX(), c.minY(), c.minX() - f.minX(), c.height()));
    g->fillRect(pf::Rect(c.maxX(), c.minY(), f.maxX() - c.maxX(), c.height()));
    g->setStrokeColor(pf::Color::whiteColor());
    g->strokeRect(c, 1.5);
}

void TevImageCropView::mouseDown(pf::Event& e)
{
    // Only the start is stored; the present crop stays until a drag follows, so a plain click does
    // not lose it.
    anchor_ = pixelAtPoint(convertPoint_fromView(e.locationInWindow, nullptr));
}

void TevImageCropView::mouseDragged(pf::Event& e)
{
    const pf::Point p = pixelAtPoint(convertPoint_fromView(e.locationInWindow, nullptr));
    cropEnabled_ = true;
    setCropRect(pf::Rect(anchor_.x, anchor_.y, p.x - anchor_.x, p.y - anchor_.y));
    if (changed_)
        changed_();
}

// --- The dialog

TevImageEditWindowController::TevImageEditWindowController()
{
    window_ = std::make_shared<pf::Window>(pf::Rect(0, 0, kWidth, kHeight), pf::TitledWindowMask);
    window_->setIdentifier("TevImageEditWindow");
    window_->setTitle(text("IDGZ_KL3_EDIT_PICTURE"));
    auto* content = window_->contentView().get();
    cropView_ = std::make_shared<TevImageCropView>(pf::Rect(20, 220, kWidth - 40, 360));
    content->addSubview(cropView_);
    cropButton_ = std::make_shared<pf::Button>(pf::Rect(20, 190, 300, 20), pf::ButtonType::Switch);
    cropButton_->setTitle(text("IDGZ_KL3_CROP"));
    // Switching off leaves the rectangle in the view, so switching on again brings it back.
    cropButton_->setHandler([this](pf::Control&) {
        const bool on = cropButton_->state() == 1;
        cropView_->setCropEnabled(on);
        // Switched on without a rectangle: the whole picture, to be narrowed by dragging.
        if (on && (cropView_->cropRect().width() <= 0 || cropView_->cropRect().height() <= 0))
            cropView_->setCropRect(pf::Rect(0, 0, cropView_->pixelSize().width, cropView_->pixelSize().height));
    });
    content->addSubview(cropButton_);
    // A drag must tick the switch too, or cropRect() would answer none for the new rectangle.
    cropView_->setCropDidChange([this] { cropButton_->setState(1); });
    titleLabel_ = pf::TextField::labelWithString(text("IDGZ_KL3_TITLE"));
    titleLabel_->setFrame(pf::Rect(20, 162, 110, 18));
    content->addSubview(titleLabel_);
    titleField_ = std::make_shared<pf::TextField>(pf::Rect(140, 160, kWidth - 160, 22));
    content->addSubview(titleField_);
    descriptionLabel_ = pf::TextField::labelWithString(text("IDGZ_KL3_DESCRIPTION"));
    descriptionLabel_->setFrame(pf::Rect(20, 132, 110, 18));
    content->addSubview(descriptionLabel_);
    descriptionScroll_ = std::make_shared<pf::ScrollView>(pf::Rect(140, 56, kWidth - 160, 94));
    descriptionScroll_->setHasVerticalScroller(true);
    descriptionView_ = std::make_shared<pf::TextView>(pf::Rect(0, 0, kWidth - 160, 94));
    descriptionView_->setDelegate(this);
    descriptionScroll_->setDocumentView(descriptionView_);
    content->addSubview(descriptionScroll_);
    cancelButton_ = std::make_shared<pf::Button>(pf::Rect(kWidth - 230, 12, 100, 24));
    cancelButton_->setTitle(text("IDGZ_CANCEL"));
    cancelButton_->setHandler([this](pf::Control&) { cancel(); });
    content->addSubview(cancelButton_);
    okButton_ = std::make_shared<pf::Button>(pf::Rect(kWidth - 120, 12, 100, 24));
    okButton_->setTitle(text("IDGZ_OK"));
    okButton_->setHandler([this](pf::Control&) { ok(); });
    content->addSubview(okButton_);
}

TevImageEditWindowController::~TevImageEditWindowController()
{
    // The text view was given this object as its delegate and is shared with the scroll view, so
    // the link is cut before the controller goes.
    descriptionView_->setDelegate(nullptr);
}

void TevImageEditWindowController::setTitleLimit_treatInUTF8(std::size_t count, bool utf8)
{
    if (count == 0)
        titleField_->setFormatter(nullptr);
    else if (utf8)
        titleField_->setFormatter(std::make_shared<TevUTF8LengthLimitFormatter>(count));
    else
        titleField_->setFormatter(std::make_shared<pf::LengthLimitFormatter>(count, pf::LengthLimitFormatter::Unit::Characters));
}

void TevImageEditWindowController::setDescriptionLimit(std::size_t characters)
{
    // Text already in the view is not cut here; the next edit or setDescription() does that.
    descriptionLimit_ = characters;
}

void TevImageEditWindowController::setCanCrop_canEditTitle_canEditDescription(bool crop, bool title, bool description)
{
    // Hiding does not clear: title() and description() still return their text, while cropRect()
    // answers none once the switch is hidden.
    cropButton_->setHidden(!crop);
    titleLabel_->setHidden(!title);
    titleField_->setHidden(!title);
    descriptionLabel_->setHidden(!description);
    descriptionScroll_->setHidden(!description);
}

void TevImageEditWindowController::setImage(std::shared_ptr<pf::Image> image, pf::Size pixels)
{
    cropView_->setImage(std::move(image), pixels);
}

void TevImageEditWindowController::setTitle(const std::string& s)
{
    // The text is cut to the limit in force now, so the limit has to be set first. With no
    // formatter the cast gives null and the text is taken whole.
    const auto* f = dynamic_cast<const pf::LengthLimitFormatter*>(titleField_->formatter().get());
    titleField_->setStringValue(f ? f->truncate(s) : s);
}

std::string TevImageEditWindowController::title() const
{
    return titleField_->stringValue();
}

void TevImageEditWindowController::setDescription(const std::string& s)
{
    descriptionView_->setString(s);
    // Called by hand so that text set by the program meets the same limit as typed text.
    textDidChange(*descriptionView_);
}

std::string TevImageEditWindowController::description() const
{
    return descriptionView_->string();
}

void TevImageEditWindowController::textDidChange(pf::TextView& view)
{
    if (descriptionLimit_ == 0)
        return;
    const pf::LengthLimitFormatter limit(descriptionLimit_, pf::LengthLimitFormatter::Unit::Characters);
    const std::string now = view.string();
    // The string is replaced only when it is too long, so ordinary typing leaves it alone.
    if (!limit.isPartialStringValid(now))
        view.setString(limit.truncate(now));
}

void TevImageEditWindowController::setCropRect(const std::optional<pf::Rect>& r)
{
    cropView_->setCropRect(r.value_or(pf::Rect()));
    // Tested after clamping: in a picture 1200 wide, a rectangle from x 1300 to 1400 shrinks to
    // width 0, so the crop goes off.
    const bool on = r && cropView_->cropRect().width() > 0 && cropView_->cropRect().height() > 0;
    cropView_->setCropEnabled(on);
    cropButton_->setState(on ? 1 : 0);
}

std::optional<pf::Rect> TevImageEditWindowController::cropRect() const
{
    const pf::Rect& r = cropView_->cropRect();
    if (cropButton_->isHidden() || cropButton_->state() != 1 || r.width() <= 0 || r.height() <= 0)
        return std::nullopt;
    return r;
}

// Returns the code given by ok() or cancel(). Cancel does not restore the former values, so
// callers should read the results only after 1.
long TevImageEditWindowController::runModal()
{
    window_->center();
    return pf::runModalForWindow(*window_);
}

void TevImageEditWindowController::ok()
{
    pf::stopModalWithCode(1);
}

void TevImageEditWindowController::cancel()
{
    pf::stopModalWithCode(0);
}
