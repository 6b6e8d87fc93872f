/*
 * Builds one window in the constructor and reuses it for each modal run. The caller sets the text
 * and, if wanted, the help handler, calls showDialog and then reads the text back. OK and Cancel
 * only end the modal run, with code 1 or 0, and showDialog turns that code into its result.
 */
#include "sdk/ui/ZRCommentDialogController.h"

#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/Window.h"
#include "sdk/ui/TevPropPushButton.h"

namespace {
std::shared_ptr<pf::Button> dialogButton(const pf::Rect& frame, const std::string& titleID, std::function<void(pf::Control&)> h) {
    auto b = std::make_shared<pf::Button>(frame, pf::ButtonType::MomentaryPushIn);
    b->setTitle(TevLocalizedText(titleID));
    b->setHandler(std::move(h));
    return b;
}
} // namespace

ZRCommentDialogController::ZRCommentDialogController() { build(); }

ZRCommentDialogController::~ZRCommentDialogController() {
    // The help button's handler holds a plain pointer to this controller, so the window should not
    // stay on screen after it.
    if (window_) window_->orderOut();
}

void ZRCommentDialogController::build() {
    window_ = pf::Window::windowWithContentRect(pf::Rect(0, 0, 420, 220), pf::TitledWindowMask);
    window_->setIdentifier(kWindowIdentifier);
    window_->setTitle(TevLocalizedText("IDGZ_EDIT_COMMENT"));
    const auto content = window_->contentView();
    auto label = std::make_shared<pf::TextField>(pf::Rect(20, 186, 380, 20));
    label->setEditable(false);
    label->setBezeled(false);
    label->setDrawsBackground(false);
    label->setStringValue(TevLocalizedText("IDGZ_ZR5_COMMENT_LABEL"));
    content->addSubview(label);
    auto scroll = std::make_shared<pf::ScrollView>(pf::Rect(20, 60, 380, 122));
    text_ = std::make_shared<pf::TextView>(pf::Rect(0, 0, 376, 118));
    text_->setEditable(true);
    scroll->setDocumentView(text_);
    content->addSubview(scroll);
    content->addSubview(dialogButton(pf::Rect(304, 16, 96, 28), "IDGZ_OK",
                                     [](pf::Control&) { pf::Application::sharedApplication().stopModalWithCode(1); }));
    content->addSubview(dialogButton(pf::Rect(200, 16, 96, 28), "IDGZ_CANCEL",
                                     [](pf::Control&) { pf::Application::sharedApplication().stopModalWithCode(0); }));
}

void ZRCommentDialogController::setComment(const std::string& c) { text_->setString(c); }

// Neither button changes the text: after Cancel this still returns what was typed, so use it only
// when showDialog gave true.
std::string ZRCommentDialogController::comment() const { return text_->string(); }

bool ZRCommentDialogController::showDialog() {
    const auto content = window_->contentView();
    // The button is made on the first run that needs it; tag 99 finds it on later runs, so a
    // second one is not stacked on top.
    if (showHelp_ && !content->viewWithTag(99)) {
        auto help = dialogButton(pf::Rect(20, 16, 28, 28), "?", [this](pf::Control&) {
            if (help_) help_();
        });
        help->setTag(99);
        help->setToolTip(TevLocalizedText("IDGZ_HELP"));
        content->addSubview(help);
    }
    window_->center();
    const pf::ModalResponse code = pf::Application::sharedApplication().runModalForWindow(*window_);
    // The window leaves the screen whichever way the run ended, and a code other than 1 counts as
    // a cancel.
    window_->orderOut();
    return code == 1;
}
