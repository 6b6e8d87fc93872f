/*
 * Shows a picture, the old name and a field for the new one, and reports how the user left. The
 * caller sets these, calls runModal and, on the answer 1, reads newName; the fields outlive the
 * run, so their text is still there after the window has gone.
 */
#include "libraries/utilitiesdialog/ZRRenameDialogController.h"

#include "libraries/utilitiesdialog/ZRUtilitiesDialogParts.h"

#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"

using namespace zrutil;

ZRRenameDialogController::ZRRenameDialogController() {
    window_ = dialogWindow("ZRRenameDialogController", "IDGZ_RENAME_DIALOG_TITLE", 480, 212);
    auto content = window_->contentView();
    image_ = std::make_shared<pf::ImageView>(pf::Rect(20, 40, 160, 160));
    image_->setImageScaling(pf::ImageScaling::ProportionallyUpOrDown);
    content->addSubview(image_);
    content->addSubview(label(pf::Rect(196, 172, 264, 20), text("IDGZ_RENAME_OLD_NAME")));
    oldName_ = label(pf::Rect(196, 148, 264, 22), {});
    content->addSubview(oldName_);
    content->addSubview(label(pf::Rect(196, 116, 264, 20), text("IDGZ_RENAME_NEW_NAME")));
    newName_ = field(pf::Rect(196, 88, 264, 26), {});
    content->addSubview(newName_);
    cancel_ = button(pf::Rect(250, 12, 100, 28), "IDGZ_CANCEL", [] { stopWith(0); });
    ok_ = button(pf::Rect(360, 12, 100, 28), "IDGZ_OK", [] { stopWith(1); });
    ok_->setKeyEquivalent("\r");
    content->addSubview(cancel_);
    content->addSubview(ok_);
    // The keyboard starts in the new name, so the user can type at once.
    window_->setInitialFirstResponder(newName_.get());
}

ZRRenameDialogController::~ZRRenameDialogController() = default;

void ZRRenameDialogController::setThumbnailImage(const pf::ImageRef& image) { image_->setImage(image); }
void ZRRenameDialogController::setOldName(const std::string& name) { oldName_->setStringValue(name); }
void ZRRenameDialogController::setNewName(const std::string& name) { newName_->setStringValue(name); }

// Cuts the field's text from the first to the last character that is not white space: "  Trip \n"
// has them at 2 and 5, giving 5 - 2 + 1 = 4 characters. Text of nothing but white space gives an
// empty string.
std::string ZRRenameDialogController::newName() const {
    const std::string s = newName_->stringValue();
    const auto b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return {};
    return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

long ZRRenameDialogController::runModal() {
    if (from_) window_->center();
    // Any code other than 1 counts as Cancel.
    return runModalResponse(*window_) == 1 ? 1 : 0;
}

void ZRRenameDialogController::close() { window_->orderOut(); }
