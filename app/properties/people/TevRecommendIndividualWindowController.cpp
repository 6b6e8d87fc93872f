/*
 * Builds a one-line balloon with a message and two buttons, sizes it to its text and centres it
 * over the browse window's control area. The views are made once, on first need; after that each
 * showing only changes text, colour, size and place. The balloon lives either in a borderless
 * child window or directly in the browse window's content view, and the overlay flag decides which
 * branch runs in showing, closing and the visibility test. Clicks go to the delegate, and
 * detachAndClose() undoes either form.
 */
#include "app/properties/people/TevRecommendIndividualWindowController.h"

#include "app/browse/ZRBrowsWindowController.h"
#include "sdk/core/ZRFormatString.h"
#include "sdk/core/ZRLocalize.h"
#include "sdk/ui/TevKV3LayoutManager.h"
#include "sdk/ui/TevKV3View.h"
#include "sdk/ui/TevLCRImageComposer.h"
#include "sdk/ui/ZRButton.h"
#include "sdk/ui/ZRSkin.h"

#include "platform/ui/Color.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"

#include <cmath>

namespace {

constexpr double kBalloonHeight = 40;

// Without a localizer the id itself is shown, so a label is never blank for that reason.
std::string text(const char* id)
{
    auto* loc = ZRLocalize::getLocalizeObject();
    return loc ? loc->getLocalizedString(id) : std::string(id);
}

// A button as wide as its title.
std::shared_ptr<ZRButton> titledButton(const std::string& title)
{
    auto b = std::make_shared<ZRButton>(pf::Rect(0, 0, 60, 24));
    b->setTitle(title);
    // The 60-point width above is provisional: a title 41.3 points wide gives 42 + 20 = 62.
    b->setFrameSize(pf::Size(std::ceil(b->font().sizeOfString(title).width) + 20, 24));
    return b;
}

// The colour in the middle of the balloon's plate; the window's when the skin paints none.
pf::Color plateColor()
{
    auto skin = ZRSkin::currentSkin();
    pf::ImageRef plate = skin ? skin->imageForSkinKey("TEV_IDC_COMMNT_BALLOON_CENTER_SIDE") : nullptr;
    if (!plate || !plate->isValid())
        return pf::Color::windowBackgroundColor();
    const pf::Size px = plate->pixelSize();
    const unsigned rgba = plate->pixelRGBA(int(px.width / 2), int(px.height / 2));
    // The lowest byte is alpha. A fully transparent pixel has no usable colour, so the window's is
    // taken.
    if ((rgba & 0xff) == 0)
        return pf::Color::windowBackgroundColor();
    // The channels run red, green, blue from the top byte: 0x336699ff gives 0.2, 0.4 and 0.6.
    // Partial alpha is dropped and the colour taken as opaque.
    return pf::Color::colorWithSRGBRed(((rgba >> 24) & 0xff) / 255.0, ((rgba >> 16) & 0xff) / 255.0,
                                       ((rgba >> 8) & 0xff) / 255.0);
}

} // namespace

// The interface is not built here, because the button handlers need a weak pointer to this object
// and none exists until a shared pointer owns it.
TevRecommendIndividualWindowController::TevRecommendIndividualWindowController()
    : overlay_(!pf::Window::canPlaceWindows())
{
}

// Takes the balloon off the browse window without telling the delegate.
TevRecommendIndividualWindowController::~TevRecommendIndividualWindowController() { detachAndClose(); }

void TevRecommendIndividualWindowController::RecommendWindow()
{
    if (balloon_)
        return;
    std::weak_ptr<pf::Object> weak = weak_from_this();
    // Wraps a member function as a click handler. The weak pointer avoids a cycle through the
    // buttons, and the locked one keeps the controller alive during the action.
    auto act = [weak](void (TevRecommendIndividualWindowController::*action)(pf::Object*)) {
        return [weak, action](pf::Control& sender) {
            if (auto self = std::static_pointer_cast<TevRecommendIndividualWindowController>(weak.lock()))
                ((*self).*action)(&sender);
        };
    };
    auto balloon = std::make_shared<TevKV3View>(pf::Rect(0, 0, 400, kBalloonHeight));
    messageField_ = pf::TextField::labelWithString("");
    messageField_->setFont(ZRSkin::controlFont());
    messageField_->setFrame(pf::Rect(0, 0, 200, 18));
    confirmButton_ = titledButton(text("IDGZ_KL3_SHOW_SUGGESTION"));
    confirmButton_->setHandler(act(&TevRecommendIndividualWindowController::confirm));
    closeButton_ = titledButton("\u00d7");
    closeButton_->setToolTip(text("IDGZ_CLOSE"));
    closeButton_->setHandler(act(&TevRecommendIndividualWindowController::closeSimilarGroupFoundMessage));
    for (const auto& v : std::vector<std::shared_ptr<pf::View>>{messageField_, confirmButton_, closeButton_})
        balloon->addSubview(v);
    auto layout = std::make_shared<TevKV3LayoutManager>(2);
    layout->setMargin(pf::Size(5, 0));
    layout->setViewSpacing(pf::Size(5, 0));
    balloon->addLayoutManager(layout);
    auto frame = TevLCRImageComposer::composerWithSkinKeys("TEV_IDC_COMMNT_BALLOON_LEFT",
                                                          "TEV_IDC_COMMNT_BALLOON_CENTER_SIDE",
                                                          "TEV_IDC_COMMNT_BALLOON_RIGHT");
    frame->setSkinEnabled(true);
    balloon->setFrameImageComposer(frame);
    // Set last, since a filled balloon_ is what makes the next call return early.
    balloon_ = balloon;
}

// Null in overlay mode. Otherwise the window is made on the first call and kept, even after
// detachAndClose().
pf::Window* TevRecommendIndividualWindowController::window()
{
    RecommendWindow();
    if (overlay_)
        return nullptr;
    if (!window_) {
        window_ = pf::Window::windowWithContentRect(balloon_->frame(),
                                                    pf::BorderlessWindowMask | pf::UtilityWindowMask);
        window_->setIdentifier("RecommendWindow");
        // Only the balloon is seen.
        window_->setOpaque(false);
        window_->setBackgroundColor(pf::Color::clearColor());
        balloon_->setFrame(window_->contentView()->bounds());
        // The balloon fills the window and follows its size, so from now on sizing the window
        // sizes the balloon.
        balloon_->setAutoresizingMask(pf::ViewWidthSizable | pf::ViewHeightSizable);
        window_->contentView()->addSubview(balloon_);
    }
    return window_.get();
}

void TevRecommendIndividualWindowController::showRecommendWithName_individualID_browse(
    const std::string& name, std::uint64_t, ZRBrowsWindowController* browse)
{
    RecommendWindow();
    auto* loc = ZRLocalize::getLocalizeObject();
    const std::string format = loc ? loc->getLocalizedStringWithReplaceEscape("IDGM_KL3_FIND_NEW_PERSON_FORMAT")
                                   : std::string("%s");
    messageField_->setStringValue(ZRFormatString(format, {name}));
    // The skin's text colour where it reads on the plate of the current design.
    messageField_->setTextColor(
        ZRSkin::readableTextColor(ZRSkin::currentTextColor().value_or(pf::Color::controlTextColor()), plateColor()));
    // The label gets its final width before the layout below, which places the buttons after it. A
    // text of 120.4 points gives 121 + 6 = 127.
    messageField_->setFrameSize(
        pf::Size(std::ceil(messageField_->font().sizeOfString(messageField_->stringValue()).width) + 6, 18));
    // Laid out from the left: as wide as far as the close button reaches; the height stays.
    balloon_->layoutSubviewsWithLayoutManager();
    const double width = closeButton_->frame().minX() + closeButton_->frame().width();
    if (!window_)
        balloon_->setFrameSize(pf::Size(width, kBalloonHeight));
    pf::View* area = browse ? browse->controlAreaView() : nullptr;
    pf::Window* host = browse ? browse->window() : nullptr;
    // With nothing to sit over, the balloon is prepared and sized but not shown.
    if (!area || !host) {
        balloon_->setFrameSize(pf::Size(width, kBalloonHeight));
        return;
    }
    const pf::Rect inWindow = area->convertRect_toView(area->bounds(), nullptr);
    // An area 1000 wide and a balloon 331 wide give 334.5, rounded down to 334. A balloon wider
    // than the area gives a negative offset and sticks out on both sides.
    const double offsetX = std::floor((inWindow.width() - width) / 2);
    if (overlay_) {
        // At the same place inside the browse window, above its other views.
        balloon_->setFrame(pf::Rect(inWindow.minX() + offsetX, inWindow.minY() + kHeightAboveControlArea, width,
                                    kBalloonHeight));
        balloon_->layoutSubviewsWithLayoutManager();
        if (balloon_->superview() != host->contentView().get())
            host->contentView()->addSubview(balloon_);
        parent_ = host;
        return;
    }
    pf::Window* w = window();
    // A window is placed in screen coordinates, unlike the overlay, so the area's origin is
    // converted first.
    const pf::Point origin = host->convertBaseToScreen(inWindow.origin);
    w->setFrame_display(pf::Rect(origin.x + offsetX, origin.y + kHeightAboveControlArea, width, kBalloonHeight), true);
    balloon_->layoutSubviewsWithLayoutManager();
    w->orderFront();
    host->addChildWindow(w);
    // A plain pointer that detachAndClose() uses again, so that call has to come before the host
    // window goes.
    parent_ = host;
}

void TevRecommendIndividualWindowController::confirm(pf::Object*)
{
    // The delegate may drop the last outside reference during the call; this one keeps the object
    // alive until the method returns.
    auto keep = shared_from_this();
    if (delegate_)
        delegate_->recommendWindowControllerClickedConfirm(*this);
}

void TevRecommendIndividualWindowController::closeSimilarGroupFoundMessage(pf::Object*)
{
    auto keep = shared_from_this();
    if (delegate_)
        delegate_->recommendWindowControllerClosed(*this);
}

void TevRecommendIndividualWindowController::detachAndClose()
{
    if (window_) {
        if (parent_)
            parent_->removeChildWindow(window_.get());
        window_->close();
    }
    if (overlay_ && balloon_ && balloon_->superview())
        balloon_->removeFromSuperview();
    // Cleared so that a second call does not touch the host window again.
    parent_ = nullptr;
}

bool TevRecommendIndividualWindowController::isShown() const
{
    if (overlay_)
        return balloon_ && balloon_->superview();
    return window_ && window_->isVisible();
}
