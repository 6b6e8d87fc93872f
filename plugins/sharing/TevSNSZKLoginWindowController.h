// TevSNSZKLoginWindowController: the photo storage service's sign-in window ("TevSNSZKLoginWindow"):
// mail address, password (a secure field holding at most 32 characters), the
// automatic sign-in box, three links (about the service, forgotten password, new
// registration) and the sign-in and cancel buttons. It only collects the credentials
// for the manager, which signs in afterwards; its modal run ends with 1 (sign in)
// or 0 (cancelled or closed). Sign-in is enabled while the manager is not signing
// in, the mail address is not empty and the password has more than 5 characters;
// Return in a field signs in while it is enabled.
#pragma once

#include "platform/Object.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"

#include <memory>
#include <string>

namespace pf {
class Button;
class SecureTextField;
class Window;
} // namespace pf
class TevSNSMgrZK;
class TevSecureTextFieldDelegate;
class TevSkinImageView;
class ZRLinkView;

class TevSNSZKLoginWindowController : public pf::Object, public pf::TextFieldDelegate, public pf::WindowDelegate {
public:
    TevSNSZKLoginWindowController();
    ~TevSNSZKLoginWindowController() override;
    std::string className() const override { return "TevSNSZKLoginWindowController"; }

    // Builds the window ("TevSNSZKLoginWindow") on first use.
    const std::shared_ptr<pf::Window>& window();
    void windowDidLoad();
    // Shows the window modally until it stops; answers the stop code.
    long runModal();
    void close();

    void login(pf::Object* sender);
    void cancel(pf::Object* sender);
    // Closing the window is a cancel.
    void windowWillClose();
    void windowWillClose(pf::Window&) override { windowWillClose(); }

    TevSNSMgrZK* snsMgr() const { return snsMgr_; }
    void setSNSMgr(TevSNSMgrZK* manager) { snsMgr_ = manager; }
    std::string email();
    // Ignores none; so does setPassword.
    void setEmail(const std::optional<std::string>& email);
    std::string password();
    void setPassword(const std::optional<std::string>& password);
    bool isAutoLogin();
    void setAutoLogin(bool on);
    void adjustControlState();

    void controlTextDidChange(pf::TextField& field) override;
    void controlTextDidEndEditing(pf::TextField& field, int movement) override;

    // Outlets, for the window's tests.
    const std::shared_ptr<pf::TextField>& emailField() { window(); return emailField_; }
    const std::shared_ptr<pf::SecureTextField>& passwordField() { window(); return passwordField_; }
    const std::shared_ptr<pf::Button>& autoLoginCheck() { window(); return autoLoginCheck_; }
    const std::shared_ptr<pf::Button>& loginButton() { window(); return loginButton_; }
    const std::shared_ptr<pf::Button>& cancelButton() { window(); return cancelButton_; }
    const std::shared_ptr<ZRLinkView>& aboutZKLink() { window(); return aboutZKLink_; }
    const std::shared_ptr<ZRLinkView>& forgotPasswordLink() { window(); return forgotPasswordLink_; }
    const std::shared_ptr<ZRLinkView>& createAccountLink() { window(); return createAccountLink_; }
    const std::shared_ptr<TevSkinImageView>& logoImageView() { window(); return logoImageView_; }
    bool hasEnded() const { return ended_; }
    long code() const { return code_; }

private:
    void loadWindow();
    void finish(long code);

    std::shared_ptr<pf::Window> window_;
    std::shared_ptr<pf::TextField> emailField_;
    std::shared_ptr<pf::SecureTextField> passwordField_;
    std::shared_ptr<pf::Button> autoLoginCheck_, loginButton_, cancelButton_;
    std::shared_ptr<ZRLinkView> aboutZKLink_, forgotPasswordLink_, createAccountLink_;
    std::shared_ptr<TevSkinImageView> logoImageView_;
    TevSNSMgrZK* snsMgr_ = nullptr;
    std::shared_ptr<TevSecureTextFieldDelegate> passwordFieldDelegate_;
    bool ended_ = false;
    long code_ = 0;
};
