/*
 * Builds a small modal dialog for typing a name and holds the rules that decide whether the name
 * can be used. runModal blocks in the application's modal loop until a button handler stops it
 * with a code, 1 from onOK or 0 from onCancel. onOK first passes the field's text through
 * checkName; a refusal goes to showError and leaves the loop running, so the user can correct the
 * text.
 */
#include "plugins/rawdevelop/KVMySettingsNameWindowController.h"

#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "sdk/core/ZRLocalize.h"
#include "sdk/ui/ZRAlertDialogController.h"

#include <algorithm>
#include <cctype>

KVMySettingsNameWindowController::KVMySettingsNameWindowController()
{
    window_ = pf::Window::windowWithContentRect(pf::Rect(0, 0, 360, 120), pf::TitledWindowMask);
    window_->setIdentifier(kWindowIdentifier);
    auto content = window_->contentView();
    auto label = pf::TextField::labelWithString(ZRAlertDialogController::localized("IDGZ_KV2_MY_SETTING_NAME"));
    label->setFrame(pf::Rect(20, 86, 320, 18));
    content->addSubview(label);
    field_ = std::make_shared<pf::TextField>(pf::Rect(20, 58, 320, 22));
    field_->setEditable(true);
    content->addSubview(field_);
    auto ok = std::make_shared<pf::Button>(pf::Rect(244, 14, 96, 28));
    ok->setTitle(ZRAlertDialogController::localized("IDGZ_OK"));
    ok->setKeyEquivalent("\r");
    // The handlers keep a plain this, so the buttons must not fire once the controller is gone.
    ok->setHandler([this](pf::Control&) { onOK(); });
    auto cancel = std::make_shared<pf::Button>(pf::Rect(140, 14, 96, 28));
    cancel->setTitle(ZRAlertDialogController::localized("IDGZ_CANCEL"));
    cancel->setHandler([this](pf::Control&) { onCancel(); });
    content->addSubview(ok);
    content->addSubview(cancel);
    if (auto* l = ZRLocalize::getLocalizeObject())
        l->localizeObjectsRelativeTo(content.get());
}

KVMySettingsNameWindowController::~KVMySettingsNameWindowController()
{
    if (window_)
        window_->orderOut();
}

std::string KVMySettingsNameWindowController::name() const { return field_->stringValue(); }

void KVMySettingsNameWindowController::setWindowTitleString(const std::string& title)
{
    // An empty title leaves the window's present one.
    if (!title.empty())
        window_->setTitle(title);
}

int KVMySettingsNameWindowController::runModal()
{
    window_->center();
    window_->makeFirstResponder(field_.get());
    const pf::ModalResponse code = pf::Application::sharedApplication().runModalForWindow(*window_);
    // Hiding the window leaves the field and its text alone, so name() can still be read after the
    // run.
    window_->orderOut();
    return code == 1 ? 1 : 0;
}

bool KVMySettingsNameWindowController::checkConsistOfValidCharacters(const std::string& name)
{
    return name.find_first_of("\"*/:<>?\\|") == std::string::npos;
}

// The first rule that fails picks the message, so ".a/b" is refused for its dot and not for the
// slash.
std::optional<std::string> KVMySettingsNameWindowController::checkName(const std::string& name)
{
    if (name.empty())
        return std::string("IDGM_TYPE_TITLE");
    if (name.front() == '.')
        return std::string("IDGM_KV2_ERR_DOT_START_FILE_NAME");
    const bool control = std::any_of(name.begin(), name.end(), [](char c) {
        // Where char is signed, the bytes of non-ASCII UTF-8 letters are negative and would count
        // as below 0x20; the cast keeps such names allowed.
        const auto u = static_cast<unsigned char>(c);
        return u < 0x20 || u == 0x7f;
    });
    if (!checkConsistOfValidCharacters(name) || control)
        return std::string("IDGM_ZR5_PROHIBITION_STR");
    // The 5 is the length of ".myst". size() counts bytes, not letters: 250 bytes pass with 255 in
    // all, 251 are refused.
    if (name.size() + 5 > 255)
        return std::string("IDGM_KV2_ERR_LONG_SETTING_NAME");
    std::string lower = name;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    if (lower == "000")
        return std::string("IDGM_KV2_ERR_RESERVED_SETTING_NAME");
    return std::nullopt;
}

void KVMySettingsNameWindowController::showError(const std::string& messageID)
{
    window_->orderOut();
    ZRAlertDialogController alert;
    alert.doAlert(ZRAlertDialogController::localized(messageID));
    window_->makeKeyAndOrderFront();
}

void KVMySettingsNameWindowController::onOK()
{
    if (auto refused = checkName(name())) {
        showError(*refused);
        return;
    }
    pf::Application::sharedApplication().stopModalWithCode(1);
}

void KVMySettingsNameWindowController::onCancel() { pf::Application::sharedApplication().stopModalWithCode(0); }
