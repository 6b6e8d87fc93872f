/*
 * Runs a modal dialog that yields an album ID, either from the given list or from the maker for a
 * new name. The window is built once and kept, while fill reloads its contents from list_ and
 * maker_ on each runModal. The pop-up's item index ties the parts together: indexes below
 * list_.size() are albums, and the one after them is the new album item. OK ends the modal loop
 * with 1 once an ID is chosen, Cancel with 0.
 */
#include "sdk/ui/TevSelectAlbumWindowController.h"

#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "sdk/core/ZRLocalize.h"

namespace {

// Falls back to the ID itself when there is no localisation object.
std::string text(const std::string& id) {
    auto* loc = ZRLocalize::getLocalizeObject();
    return loc ? loc->getLocalizedString(id) : id;
}

std::shared_ptr<pf::TextField> label(const pf::Rect& frame, const std::string& s) {
    auto f = std::make_shared<pf::TextField>(frame);
    f->setEditable(false);
    f->setBezeled(false);
    f->setDrawsBackground(false);
    f->setStringValue(s);
    return f;
}

std::shared_ptr<pf::Button> button(const pf::Rect& frame, const std::string& titleID, std::function<void()> action) {
    auto b = std::make_shared<pf::Button>(frame, pf::ButtonType::MomentaryPushIn);
    b->setTitle(text(titleID));
    b->setHandler([action = std::move(action)](pf::Control&) { action(); });
    return b;
}

void stopWith(pf::ModalResponse code) { pf::Application::sharedApplication().stopModalWithCode(code); }

// Strips blanks at both ends: for two spaces, "Trip" and one space, b is 2 and the last kept index
// is 5, so 5 - 2 + 1 = 4 characters remain. A text of blanks alone gives an empty string, which
// doOK rejects.
std::string trimmed(const std::string& s) {
    const auto b = s.find_first_not_of(" \t\r\n");
    return b == std::string::npos ? std::string() : s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

} // namespace

TevSelectAlbumWindowController::TevSelectAlbumWindowController() = default;
TevSelectAlbumWindowController::~TevSelectAlbumWindowController() = default;

void TevSelectAlbumWindowController::setAlbums(std::vector<Album> albums) { list_ = std::move(albums); }

void TevSelectAlbumWindowController::setAlbumMaker(std::function<std::uint64_t(const std::string&)> maker) {
    maker_ = std::move(maker);
}

pf::Window* TevSelectAlbumWindowController::window() {
    if (!window_) build();
    return window_.get();
}

void TevSelectAlbumWindowController::build() {
    window_ = pf::Window::windowWithContentRect(pf::Rect(0, 0, 440, 190), pf::TitledWindowMask);
    window_->setIdentifier("ZRAlbumSelectDialog");
    window_->setTitle(text("IDGZ_ALBUM_SELECT_DIALOG_TITLE"));
    auto content = window_->contentView();
    content->addSubview(label(pf::Rect(20, 150, 400, 20), text("IDGZ_ALBUM_SELECT_EXISTING")));
    albums_ = std::make_shared<pf::PopUpButton>(pf::Rect(20, 122, 400, 26));
    // The name field follows the selection, so it is enabled only while the new album item is
    // chosen.
    albums_->setHandler([this](pf::Control&) { updateNameField(); });
    content->addSubview(albums_);
    newLabel_ = label(pf::Rect(20, 94, 400, 20), text("IDGZ_ALBUM_SELECT_NEW"));
    content->addSubview(newLabel_);
    newName_ = std::make_shared<pf::TextField>(pf::Rect(20, 66, 400, 26));
    content->addSubview(newName_);
    message_ = label(pf::Rect(20, 44, 400, 20), {});
    content->addSubview(message_);
    cancel_ = button(pf::Rect(210, 10, 100, 28), "IDGZ_CANCEL", [] { stopWith(0); });
    ok_ = button(pf::Rect(320, 10, 100, 28), "IDGZ_OK", [this] { doOK(); });
    ok_->setKeyEquivalent("\r");
    content->addSubview(cancel_);
    content->addSubview(ok_);
}

void TevSelectAlbumWindowController::fill() {
    albums_->removeAllItems();
    // Items must be added in the order of list_, because doOK uses the selected index directly as
    // an index into it.
    for (const auto& a : list_) albums_->addItemWithTitle(a.name);
    if (maker_) albums_->addItemWithTitle(text("IDGZ_ALBUM_SELECT_NEW_ITEM"));
    albums_->selectItemAtIndex(0);
    newName_->setStringValue(text("IDGZ_ALBUM_NEW_DEFAULT_NAME"));
    message_->setStringValue({});
    updateNameField();
}

// The last item of the pop-up stands for a new album.
void TevSelectAlbumWindowController::updateNameField() {
    // With three albums, indexes 0 to 2 are albums and 3 is the new one. With no albums but a
    // maker, index 0 is already the new one.
    const bool isNew = maker_ && albums_->indexOfSelectedItem() == long(list_.size());
    newName_->setEnabled(isNew);
    newLabel_->setEnabled(isNew);
    newName_->setHidden(!maker_);
    newLabel_->setHidden(!maker_);
    // Without albums and without a maker there is nothing to choose.
    ok_->setEnabled(!list_.empty() || maker_);
}

void TevSelectAlbumWindowController::doOK() {
    const long i = albums_->indexOfSelectedItem();
    // An existing album needs no further check, so its ID is taken and the loop ends.
    if (i >= 0 && i < long(list_.size())) {
        chosen_ = list_[std::size_t(i)].albumID;
        stopWith(1);
        return;
    }
    if (!maker_) return;
    const std::string name = trimmed(newName_->stringValue());
    // Returning without stopWith leaves the modal loop running, so the user can correct the name
    // or cancel.
    if (name.empty()) {
        message_->setStringValue(text("IDGM_ALBUM_NAME_EMPTY"));
        return;
    }
    // The maker runs while the dialog is still open, so its failure, an ID of 0, can be shown in
    // the dialog.
    chosen_ = maker_(name);
    if (!chosen_) {
        message_->setStringValue(text("IDGM_ALBUM_ADD_FAILED"));
        return;
    }
    stopWith(1);
}

long TevSelectAlbumWindowController::runModal() {
    if (!window_) build();
    fill();
    // Clears the choice of an earlier run, so a cancelled dialog leaves selectedAlbumID at 0.
    chosen_ = 0;
    window_->center();
    const pf::ModalResponse code = pf::Application::sharedApplication().runModalForWindow(*window_);
    window_->orderOut();
    // Both the OK code and a non-zero ID are needed, so an album whose ID is 0 counts as no
    // choice.
    return code == 1 && chosen_ ? 1 : 0;
}

void TevSelectAlbumWindowController::close() {
    if (window_) window_->orderOut();
}
