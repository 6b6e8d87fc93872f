/*
 * Asks for a person's name beside a picture in a small modal window. The window is built once, on
 * first use by an accessor or by runModal(), so a caller can fill the picture and name before the
 * run and read the name after it. The buttons end the run through the shared application, and the
 * window is hidden afterwards, not destroyed.
 */
#include "sdk/ui/TevIndividualNameWindowController.h"

#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "sdk/core/ZRLocalize.h"

namespace {

std::string text(const std::string& id) {
    auto* loc = ZRLocalize::getLocalizeObject();
    return loc ? loc->getLocalizedString(id) : id;
}

} // namespace

TevIndividualNameWindowController::TevIndividualNameWindowController() = default;
TevIndividualNameWindowController::~TevIndividualNameWindowController() = default;

pf::Window* TevIndividualNameWindowController::window() {
    // build() sets window_, the mark each accessor tests, so the controls exist before a pointer
    // to them is handed out.
    if (!window_) build();
    return window_.get();
}
pf::TextField* TevIndividualNameWindowController::nameTextField() {
    if (!window_) build();
    return name_.get();
}
pf::ImageView* TevIndividualNameWindowController::imageView() {
    if (!window_) build();
    return image_.get();
}
pf::Button* TevIndividualNameWindowController::okButton() {
    if (!window_) build();
    return ok_.get();
}

void TevIndividualNameWindowController::build() {
    window_ = pf::Window::windowWithContentRect(pf::Rect(0, 0, 400, 250), pf::TitledWindowMask);
    window_->setIdentifier("TevIndividualNameWindow");
    window_->setTitle(text("IDGZ_KL3_INDIVIDUAL_NAME_TITLE"));
    auto content = window_->contentView();
    image_ = std::make_shared<pf::ImageView>(pf::Rect(20, 70, kImageSide, kImageSide));
    image_->setImageScaling(pf::ImageScaling::ProportionallyUpOrDown);
    content->addSubview(image_);
    auto label = std::make_shared<pf::TextField>(pf::Rect(196, 196, 184, 20));
    label->setEditable(false);
    label->setBezeled(false);
    label->setDrawsBackground(false);
    label->setStringValue(text("IDGZ_KL3_INDIVIDUAL_NAME_LABEL"));
    content->addSubview(label);
    name_ = std::make_shared<pf::TextField>(pf::Rect(196, 166, 184, 26));
    content->addSubview(name_);
    cancel_ = std::make_shared<pf::Button>(pf::Rect(170, 16, 100, 28), pf::ButtonType::MomentaryPushIn);
    cancel_->setTitle(text("IDGZ_CANCEL"));
    // The handlers capture nothing: they only stop the modal run, and runModal() receives their
    // code.
    cancel_->setHandler([](pf::Control&) { pf::Application::sharedApplication().stopModalWithCode(0); });
    ok_ = std::make_shared<pf::Button>(pf::Rect(280, 16, 100, 28), pf::ButtonType::MomentaryPushIn);
    ok_->setTitle(text("IDGZ_OK"));
    // The Return key presses OK.
    ok_->setKeyEquivalent("\r");
    ok_->setHandler([](pf::Control&) { pf::Application::sharedApplication().stopModalWithCode(1); });
    content->addSubview(cancel_);
    content->addSubview(ok_);
}

long TevIndividualNameWindowController::runModal() {
    if (!window_) build();
    window_->center();
    const pf::ModalResponse code = pf::Application::sharedApplication().runModalForWindow(*window_);
    // Stopping the run does not itself take the window off the screen, so it is ordered out here
    // for either answer.
    window_->orderOut();
    // Any code other than 1 counts as cancel, including a run ended from elsewhere.
    return code == 1 ? 1 : 0;
}

void TevIndividualNameWindowController::close() {
    // Only hides the window and does nothing before the first build; the controls keep their
    // contents for the next run.
    if (window_) window_->orderOut();
}
