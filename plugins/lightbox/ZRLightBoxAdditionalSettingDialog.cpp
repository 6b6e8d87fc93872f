/*
 * Builds a small modal window with two check boxes and an OK and a Cancel button. The caller sets
 * the boxes, runs showDialog and reads the boxes back if the answer is not 0; the dialog itself
 * stores nothing beyond its boxes. The push buttons end the modal loop with their own code, which
 * runModalForWindow hands back to showDialog.
 */
#include "plugins/lightbox/ZRLightBoxAdditionalSettingDialog.h"

#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Window.h"
#include "sdk/core/ZRLocalize.h"

namespace {

std::string text(const char* id) { return ZRLocalize::getLocalizeObject()->getLocalizedString(id); }

} // namespace

ZRLightBoxAdditionalSettingDialog::ZRLightBoxAdditionalSettingDialog()
{
    window_ = pf::Window::windowWithContentRect(pf::Rect(0, 0, 420, 150), pf::TitledWindowMask);
    window_->setIdentifier(kWindowIdentifier);
    window_->setTitle(text("IDGZ_XLB_ADDITIONAL_SETTING"));
    const auto content = window_->contentView();
    addBySelecting_ = std::make_shared<pf::Button>(pf::Rect(20, 106, 380, 22), pf::ButtonType::Switch);
    addBySelecting_->setTitle(text("IDGZ_XLB_ADD_BY_SELECTING"));
    content->addSubview(addBySelecting_);
    selectNext_ = std::make_shared<pf::Button>(pf::Rect(20, 76, 380, 22), pf::ButtonType::Switch);
    selectNext_->setTitle(text("IDGZ_XLB_SELECT_NEXT_WHEN_ADDING"));
    content->addSubview(selectNext_);
    auto button = [&](const pf::Rect& frame, const char* id, pf::ModalResponse code) {
        auto b = std::make_shared<pf::Button>(frame, pf::ButtonType::MomentaryPushIn);
        b->setTitle(text(id));
        // The code is captured by value because the handler runs long after this constructor's
        // locals are gone.
        b->setHandler([code](pf::Control&) { pf::Application::sharedApplication().stopModalWithCode(code); });
        content->addSubview(b);
        return b;
    };
    auto ok = button(pf::Rect(304, 16, 96, 28), "IDGZ_OK", 1);
    button(pf::Rect(200, 16, 96, 28), "IDGZ_CANCEL", 0);
    window_->setDefaultButtonCell(ok.get());
}

// Takes the window off the screen even if showDialog was not the last to use it.
ZRLightBoxAdditionalSettingDialog::~ZRLightBoxAdditionalSettingDialog()
{
    if (window_)
        window_->orderOut();
}

void ZRLightBoxAdditionalSettingDialog::setAddBySelecting(bool on)
{
    addBySelecting_->setState(on ? pf::OnState : pf::OffState);
}

void ZRLightBoxAdditionalSettingDialog::setSelectNextWhenAdding(bool on)
{
    selectNext_->setState(on ? pf::OnState : pf::OffState);
}

bool ZRLightBoxAdditionalSettingDialog::addBySelecting() const { return addBySelecting_->state() == pf::OnState; }

bool ZRLightBoxAdditionalSettingDialog::selectNextWhenAdding() const { return selectNext_->state() == pf::OnState; }

long ZRLightBoxAdditionalSettingDialog::showDialog()
{
    // Without a window the answer is 0, the same as Cancel, so a caller keeps its old options.
    if (!window_)
        return 0;
    window_->center();
    const pf::ModalResponse code = pf::Application::sharedApplication().runModalForWindow(*window_);
    // The window is only ordered out, so the boxes can still be read after the call.
    window_->orderOut();
    return long(code);
}
