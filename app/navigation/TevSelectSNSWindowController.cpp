/*
 * Builds the service dialog and translates a service's tag into the type of function that serves
 * it. The service table is filtered once into a cached menu, and the pop-up, the OK button's state
 * and hasServices all rely on that menu. The buttons end the caller's modal loop with 1 or 0,
 * after which the choice is read from the pop-up.
 */
#include "app/navigation/TevSelectSNSWindowController.h"

#include "platform/ModalSession.h"
#include "platform/ui/Button.h"
#include "platform/ui/Menu.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "sdk/core/ZRLocalize.h"
#include "sdk/ui/ZRSkin.h"

namespace {

std::string text(const char* id)
{
    // Without a localizer the key itself is shown.
    auto* loc = ZRLocalize::getLocalizeObject();
    return loc ? loc->getLocalizedString(id) : std::string(id);
}

struct Service {
    long tag;
    const char* label;
};
// The menu keeps this order. A new tag also needs a case in pluginTypeForTag, or it is checked as
// type 0.
constexpr Service kServices[] = {{2100, "IDGZ_KL3_SERVICE_VIDEO"},
                                 {2101, "IDGZ_KL3_SERVICE_FACEBOOK"},
                                 {2102, "IDGZ_KL3_SERVICE_FLICKR"},
                                 {2103, "IDGZ_KL3_SERVICE_ZK"},
                                 {2207, "IDGZ_KL3_SERVICE_GLIMRA"}};

} // namespace

TevSelectSNSWindowController::TevSelectSNSWindowController(InstalledCheck installed) : installed_(std::move(installed)) {}

std::int64_t TevSelectSNSWindowController::pluginTypeForTag(long tag)
{
    switch (tag) {
    case 2100:
        return kVideoUploadPluginType;
    case 2101:
    case 2102:
    case 2103:
    case 2207:
        return kPhotoSharingPluginType;
    default:
        return 0;
    }
}

const std::shared_ptr<pf::Menu>& TevSelectSNSWindowController::serviceMenu()
{
    // The menu is built once per controller, so a function installed later does not show up in it.
    if (!serviceMenu_) {
        serviceMenu_ = pf::Menu::menuWithTitle("serviceMenu");
        for (const auto& s : kServices) {
            // Without a check every service is offered. The check gets the type, not the tag:
            // 2101, 2102, 2103 and 2207 all ask for 41 and so appear or vanish together.
            if (installed_ && !installed_(pluginTypeForTag(s.tag)))
                continue;
            auto item = pf::MenuItem::itemWithTitle(text(s.label));
            item->setTag(s.tag);
            serviceMenu_->addItem(item);
        }
    }
    return serviceMenu_;
}

bool TevSelectSNSWindowController::hasServices() { return serviceMenu()->numberOfItems() > 0; }

const std::shared_ptr<pf::PopUpButton>& TevSelectSNSWindowController::servicePopup()
{
    // Asking for the window makes loadWindow run, which creates the pop-up.
    window();
    return servicePopup_;
}

std::int64_t TevSelectSNSWindowController::selectedPluginType() const
{
    // This does not load the window, so the answer is 0 before loadWindow has run, and also when
    // the menu is empty.
    if (!servicePopup_ || !servicePopup_->selectedItem())
        return 0;
    return pluginTypeForTag(servicePopup_->selectedItem()->tag());
}

pf::WindowRef TevSelectSNSWindowController::loadWindow()
{
    auto w = pf::Window::windowWithContentRect(pf::Rect(0, 0, 380, 130), pf::TitledWindowMask);
    w->setIdentifier(kWindowIdentifier);
    w->setTitle(text("IDGZ_KL3_SELECT_SERVICE_TITLE"));
    auto prompt = pf::TextField::labelWithString(text("IDGM_KL3_SELECT_SERVICE"));
    prompt->setFrame(pf::Rect(20, 92, 340, 20));
    w->contentView()->addSubview(prompt);
    servicePopup_ = std::make_shared<pf::PopUpButton>(pf::Rect(20, 56, 340, 26));
    servicePopup_->setMenu(serviceMenu());
    servicePopup_->synchronizeTitleAndSelectedItem();
    w->contentView()->addSubview(servicePopup_);
    // The controller owns the buttons and they own their handlers, so a strong reference would
    // form a cycle. The controller itself must be held by a shared_ptr, or the handlers find
    // nothing to call.
    std::weak_ptr<pf::Object> weak = weak_from_this();
    cancelButton_ = std::make_shared<pf::Button>(pf::Rect(164, 12, 96, 30));
    cancelButton_->setTitle(text("IDGZ_CANCEL"));
    cancelButton_->setHandler([weak](pf::Control& c) {
        if (auto s = std::static_pointer_cast<TevSelectSNSWindowController>(weak.lock()))
            s->cacel(&c);
    });
    w->contentView()->addSubview(cancelButton_);
    okButton_ = std::make_shared<pf::Button>(pf::Rect(264, 12, 96, 30));
    okButton_->setTitle(text("IDGZ_OK_SELECT_SERVICE"));
    okButton_->setKeyEquivalent("\r");
    // With an empty menu just Cancel can be pressed.
    okButton_->setEnabled(serviceMenu()->numberOfItems() > 0);
    okButton_->setHandler([weak](pf::Control& c) {
        if (auto s = std::static_pointer_cast<TevSelectSNSWindowController>(weak.lock()))
            s->ok(&c);
    });
    w->contentView()->addSubview(okButton_);
    w->center();
    return w;
}

// The pop-up stays a member after the loop ends, so selectedPluginType still answers.
void TevSelectSNSWindowController::ok(pf::Object*) { pf::stopModalWithCode(1); }

void TevSelectSNSWindowController::cacel(pf::Object*) { pf::stopModalWithCode(0); }
