/*
 * Builds the dialog on first use and keeps it, so later runs reuse the same window and controls.
 * runModal refreshes the message and the OK button from the counts set beforehand, runs the window
 * until a button handler stops it with a code, and then hides it. Typing in the name field comes
 * back through controlTextDidChange to update.
 */
#include "sdk/ui/TevSplitAlbumWindowController.h"

#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "sdk/core/ZRLocalize.h"

namespace {

// Without a localisation object the ID itself is shown.
std::string text(const std::string& id) {
    auto* loc = ZRLocalize::getLocalizeObject();
    return loc ? loc->getLocalizedString(id) : id;
}

// "%u" of a localised text filled in (the text is never a format).
std::string withCount(const std::string& s, std::size_t n) {
    // Just the first "%u" is replaced, its two characters skipped by at + 2: "Move %u" with 3
    // gives "Move 3". A text without it is returned as it is.
    const auto at = s.find("%u");
    return at == std::string::npos ? s : s.substr(0, at) + std::to_string(n) + s.substr(at + 2);
}

} // namespace

TevSplitAlbumWindowController::TevSplitAlbumWindowController() = default;
TevSplitAlbumWindowController::~TevSplitAlbumWindowController() = default;

std::size_t TevSplitAlbumWindowController::movingCount() const {
    // The index counts from 0: with 10 pictures and index 7, pictures 7, 8 and 9 go, so the result
    // is 3. An index at or past the end gives 0 instead of an unsigned wrap-around.
    if (selectedCount_ == 1) return albumCount_ > selectedIndex_ ? albumCount_ - selectedIndex_ : 0;
    return selectedCount_;
}

pf::Window* TevSplitAlbumWindowController::window() {
    if (!window_) build();
    return window_.get();
}

pf::TextField* TevSplitAlbumWindowController::albumNameField() {
    if (!window_) build();
    return name_.get();
}

void TevSplitAlbumWindowController::build() {
    window_ = pf::Window::windowWithContentRect(pf::Rect(0, 0, 420, 150), pf::TitledWindowMask);
    window_->setIdentifier("TevSplitAlbumWindow");
    window_->setTitle(text("IDGZ_KL3_SPLIT_ALBUM_TITLE"));
    auto content = window_->contentView();
    message_ = std::make_shared<pf::TextField>(pf::Rect(20, 108, 380, 20));
    message_->setEditable(false);
    message_->setBezeled(false);
    message_->setDrawsBackground(false);
    content->addSubview(message_);
    auto label = std::make_shared<pf::TextField>(pf::Rect(20, 80, 380, 20));
    label->setEditable(false);
    label->setBezeled(false);
    label->setDrawsBackground(false);
    label->setStringValue(text("IDGZ_KL3_SPLIT_ALBUM_NAME"));
    content->addSubview(label);
    name_ = std::make_shared<pf::TextField>(pf::Rect(20, 52, 380, 26));
    name_->setStringValue(text("IDGZ_ALBUM_NEW_DEFAULT_NAME"));
    // Set after the default name is in place: update, which the delegate callback runs, needs ok_,
    // and that button is made further down.
    name_->setDelegate(this);
    content->addSubview(name_);
    cancel_ = std::make_shared<pf::Button>(pf::Rect(190, 10, 100, 28), pf::ButtonType::MomentaryPushIn);
    cancel_->setTitle(text("IDGZ_CANCEL"));
    cancel_->setHandler([](pf::Control&) { pf::Application::sharedApplication().stopModalWithCode(0); });
    ok_ = std::make_shared<pf::Button>(pf::Rect(300, 10, 100, 28), pf::ButtonType::MomentaryPushIn);
    ok_->setTitle(text("IDGZ_OK"));
    ok_->setKeyEquivalent("\r");
    ok_->setHandler([this](pf::Control&) {
        // An empty name leaves the dialog running.
        if (!name_->stringValue().empty()) pf::Application::sharedApplication().stopModalWithCode(1);
    });
    content->addSubview(cancel_);
    content->addSubview(ok_);
}

// Uses message_ and ok_, which are null until build has run.
void TevSplitAlbumWindowController::update() {
    message_->setStringValue(withCount(text("IDGZ_KL3_SPLIT_ALBUM_COUNT"), movingCount()));
    ok_->setEnabled(!name_->stringValue().empty() && movingCount() > 0);
}

long TevSplitAlbumWindowController::runModal() {
    if (!window_) build();
    update();
    window_->center();
    const pf::ModalResponse code = pf::Application::sharedApplication().runModalForWindow(*window_);
    window_->orderOut();
    // Any end of the run other than code 1 counts as cancelled.
    return code == 1 ? 1 : 0;
}

void TevSplitAlbumWindowController::close() {
    if (window_) window_->orderOut();
}
