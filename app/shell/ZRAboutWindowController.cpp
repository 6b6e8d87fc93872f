/*
 * Shows a borderless about window made of two stacked images with the version text over them.
 * doAbout drives it: it obtains the window, lets the view load its images, fits the window to
 * their joint size, fills in the version and brings the window to the front. The view keeps the
 * loaded images for its later draw calls.
 */
#include "app/shell/ZRAboutWindowController.h"

#include "platform/ui/GraphicsContext.h"
#include "sdk/core/ZRFormatString.h"
#include "sdk/core/ZRInformation.h"
#include "sdk/core/ZRLocalize.h"

// The width comes from the upper image alone and the heights are added: 480x200 over 480x84 gives
// 480x284. If either image is missing the size is empty, and doAbout then shows nothing.
pf::Size ZRAboutWindowView::setup(int)
{
    upper_ = pf::Image::imageNamed(upperName_);
    lower_ = pf::Image::imageNamed(lowerName_);
    if (!upper_ || !lower_)
        return pf::Size();
    return pf::Size(upper_->size().width, upper_->size().height + lower_->size().height);
}

void ZRAboutWindowView::draw(const pf::Rect& dirty)
{
    View::draw(dirty);
    auto* gc = pf::GraphicsContext::current();
    if (!gc)
        return;
    gc->setFillColor(pf::Color::clearColor());
    // Copy replaces the pixels, alpha included; blending a clear colour over them would leave the
    // old ones visible.
    gc->fillRect_usingOperation(bounds(), pf::CompositingOperation::Copy);
    if (!upper_ || !lower_)
        return;
    // The view is not flipped: the lower image sits at the bottom.
    lower_->drawInRect_fromRect_operation_fraction(pf::Rect(0, 0, lower_->size().width, lower_->size().height),
                                                   pf::Rect(), pf::CompositingOperation::SourceOver, 1.0);
    upper_->drawInRect_fromRect_operation_fraction(
        pf::Rect(0, lower_->size().height, upper_->size().width, upper_->size().height), pf::Rect(),
        pf::CompositingOperation::SourceOver, 1.0);
}

std::shared_ptr<ZRAboutWindowController> ZRAboutWindowController::initWithWindowNibName(const std::string& nibName)
{
    return std::make_shared<ZRAboutWindowController>(nibName);
}

ZRAboutWindowController::ZRAboutWindowController(const std::string& nibName) : WindowController(nibName) {}

pf::WindowRef ZRAboutWindowController::loadWindow()
{
    if (windowNibName() != "ZRAboutWindow")
        return WindowController::loadWindow();
    auto w = pf::Window::windowWithContentRect(pf::Rect(0, 0, 480, 284), pf::BorderlessWindowMask);
    w->setIdentifier("ZRAboutWindow");
    aboutImageView_ = std::make_shared<ZRAboutWindowView>(pf::Rect(0, 0, 480, 284));
    w->contentView()->addSubview(aboutImageView_);
    verionText_ = pf::TextField::labelWithString("");
    verionText_->setFrame(pf::Rect(16, 20, 448, 20));
    verionText_->setTextColor(pf::Color::whiteColor());
    verionText_->setAlignment(pf::TextAlignment::Right);
    // The label grows with the window and keeps its 16-point margins when doAbout resizes the
    // content.
    verionText_->setAutoresizingMask(pf::ViewWidthSizable);
    w->contentView()->addSubview(verionText_);
    return w;
}

void ZRAboutWindowController::windowDidLoad()
{
    ZRLocalize::getLocalizeObject()->localizeObjectsRelativeTo(window());
}

void ZRAboutWindowController::doAbout(bool)
{
    pf::Window* w = window();
    // The view and the version label are created together in loadWindow, so testing the view
    // covers both.
    if (!w || !aboutImageView_)
        return;
    const pf::Size size = aboutImageView_->setup(0);
    if (size.width == 0 || size.height == 0)
        return;
    w->setContentSize(size);
    aboutImageView_->setFrameSize(size);
    ZRInformation* info = ZRInformation::getInformationObject();
    const std::string version = info ? info->getVersion() : std::string();
    verionText_->setStringValue(
        ZRFormatString(ZRLocalize::getLocalizeObject()->getLocalizedString("IDGZ_ABOUT_VERSION"), {version}));
    w->center();
    w->makeKeyAndOrderFront();
}

void ZRAboutWindowController::doClose(bool) { close(); }
