/*
 * Builds a sign-in window on first use, runs it modally and hands the entered address, password
 * and auto-login choice to the manager. The sign-in button, the Return key and the window's
 * closing all end in finish, which accepts one result per run; ended_ and code_ carry that result
 * back to runModal. The same check of the fields decides whether the button is enabled and whether
 * a sign-in goes through. The addresses behind the links come from the manager and are set again
 * at each run.
 */
#include "plugins/sharing/TevSNSZKLoginWindowController.h"

#include "plugins/sharing/TevSNSAddress.h"
#include "plugins/sharing/TevSNSMgrZK.h"

#include "platform/ModalSession.h"
#include "platform/ui/Button.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "sdk/core/ZRLocalize.h"
#include "sdk/ui/TevSecureTextFieldDelegate.h"
#include "sdk/ui/TevKV3View.h"
#include "sdk/ui/TevSkinImageView.h"
#include "sdk/ui/ZRLinkView.h"
#include "sdk/ui/ZRSkin.h"
#include "sdk/ui/ZRStringFormatter.h"

using snsaddress::text;

namespace {

constexpr double kWidth = 460, kHeight = 290;

} // namespace

TevSNSZKLoginWindowController::TevSNSZKLoginWindowController()
    : passwordFieldDelegate_(std::make_shared<TevSecureTextFieldDelegate>())
{
}

TevSNSZKLoginWindowController::~TevSNSZKLoginWindowController()
{
    // The field is null if the window was never built. The window's delegate is cleared only while
    // it is still this object, so one set by somebody else stays.
    if (emailField_)
        emailField_->setDelegate(nullptr);
    if (window_ && window_->delegate() == this)
        window_->setDelegate(nullptr);
}

const std::shared_ptr<pf::Window>& TevSNSZKLoginWindowController::window()
{
    // The window is built on first access. window_ is assigned at the start of loadWindow, so the
    // calls to window() made while it is still loading return here instead of building a second
    // one.
    if (!window_)
        loadWindow();
    return window_;
}

void TevSNSZKLoginWindowController::loadWindow()
{
    // "TevSNSZKLoginWindow".
    window_ = std::make_shared<pf::Window>(pf::Rect(100, 100, kWidth, kHeight), pf::TitledWindowMask | pf::ClosableWindowMask);
    window_->setIdentifier("TevSNSZKLoginWindow");
    window_->setTitle("IDGZ_KL2_ZK_SIGN_IN_TITLE");
    auto content = window_->contentView();
    // A label sits 2 above the origin of its 24-high field and is 20 high, so both share a centre
    // line: the first label spans 186 to 206, its field 184 to 208.
    auto label = [&](const char* id, double y) {
        auto l = pf::TextField::labelWithString(id);
        l->setFrame(pf::Rect(20, y, 140, 20));
        // Added before the colour is chosen, because the background is looked up from the label's
        // place in the window.
        content->addSubview(l);
        // Read against what the window paints behind the label, not a pane's skin colour.
        if (auto c = ZRSkin::currentTextColor())
            l->setTextColor(ZRSkin::readableTextColor(*c, TevBackgroundColorBehindView(*l)));
        return l;
    };
    logoImageView_ = std::make_shared<TevSkinImageView>(pf::Rect(20, kHeight - 64, 200, 48));
    content->addSubview(logoImageView_);
    label("IDGZ_KL2_MAIL_ADDRESS", kHeight - 104);
    emailField_ = std::make_shared<pf::TextField>(pf::Rect(160, kHeight - 106, kWidth - 180, 24));
    content->addSubview(emailField_);
    label("IDGZ_KL2_PASSWORD", kHeight - 138);
    passwordField_ = std::make_shared<pf::SecureTextField>(pf::Rect(160, kHeight - 140, kWidth - 180, 24));
    content->addSubview(passwordField_);
    autoLoginCheck_ = std::make_shared<pf::Button>(pf::Rect(160, kHeight - 170, kWidth - 180, 20), pf::ButtonType::Switch);
    autoLoginCheck_->setTitle("IDGZ_KL2_AUTO_LOGIN");
    content->addSubview(autoLoginCheck_);
    aboutZKLink_ = std::make_shared<ZRLinkView>(pf::Rect(160, kHeight - 196, kWidth - 180, 18));
    forgotPasswordLink_ = std::make_shared<ZRLinkView>(pf::Rect(160, kHeight - 218, kWidth - 180, 18));
    createAccountLink_ = std::make_shared<ZRLinkView>(pf::Rect(160, kHeight - 240, kWidth - 180, 18));
    for (const auto& link : {aboutZKLink_, forgotPasswordLink_, createAccountLink_})
        content->addSubview(link);
    cancelButton_ = std::make_shared<pf::Button>(pf::Rect(kWidth - 240, 12, 104, 28));
    cancelButton_->setTitle("IDGZ_CANCEL");
    cancelButton_->setHandler([this](pf::Control&) { cancel(nullptr); });
    content->addSubview(cancelButton_);
    loginButton_ = std::make_shared<pf::Button>(pf::Rect(kWidth - 124, 12, 104, 28));
    loginButton_->setTitle("IDGZ_KL2_SIGN_IN");
    loginButton_->setHandler([this](pf::Control&) { login(nullptr); });
    content->addSubview(loginButton_);
    // Has to come last: it uses the fields, links and buttons created above.
    windowDidLoad();
}

void TevSNSZKLoginWindowController::windowDidLoad()
{
    if (auto* l = ZRLocalize::getLocalizeObject())
        l->localizeObjectsRelativeTo(window_.get());
    window_->center();
    window_->setDelegate(this);
    emailField_->setDelegate(this);
    // The secure delegate needs its field before adjustControlState below reads the password
    // through it.
    passwordFieldDelegate_->setTextField(passwordField_);
    passwordFieldDelegate_->setDelegate(this);
    // The three links end flush right where the first one ends.
    const double right = aboutZKLink_->frame().maxX();
    const std::pair<std::shared_ptr<ZRLinkView>, std::pair<const char*, std::string>> links[] = {
        {aboutZKLink_, {"IDGZ_KL2_CLICK_HERE_TO_LEAM_MORE", snsMgr_ ? snsMgr_->aboutZKURL() : std::string()}},
        {forgotPasswordLink_, {"IDGZ_KL2_FORGOT_PASSWORD", snsMgr_ ? snsMgr_->forgotPasswordURL() : std::string()}},
        {createAccountLink_, {"IDGZ_KL2_NEW_REGISTRATION", snsMgr_ ? snsMgr_->createAccountURL() : std::string()}},
    };
    for (const auto& [link, what] : links) {
        link->setLinkString_urlString(text(what.first), what.second);
        link->setFrameOrigin(pf::Point(right - link->frame().width(), link->frame().minY()));
    }
    logoImageView_->setSkinKey("TEV_IDC_DLG_ZK_WEVRA_LOGO");
    // Caps the password's length at the manager's maximum; the minimum is checked in
    // adjustControlState.
    passwordField_->setFormatter(std::make_shared<ZRStringFormatter>(TevSNSMgrZK::kPasswordMaximum));
    adjustControlState();
}

long TevSNSZKLoginWindowController::runModal()
{
    // Makes sure the links exist before they are touched below.
    window();
    // The addresses depend on the manager, which may have come after the window.
    if (snsMgr_) {
        aboutZKLink_->setLinkString_urlString(aboutZKLink_->linkString(), snsMgr_->aboutZKURL());
        forgotPasswordLink_->setLinkString_urlString(forgotPasswordLink_->linkString(), snsMgr_->forgotPasswordURL());
        createAccountLink_->setLinkString_urlString(createAccountLink_->linkString(), snsMgr_->createAccountURL());
    }
    // Clears the result of an earlier run or close; with ended_ still set, login and finish would
    // do nothing.
    ended_ = false;
    // setEmail and setPassword don't refresh the button, so values filled in before the run are
    // taken into account here.
    adjustControlState();
    long code = pf::runModalForWindow(*window_);
    // An abort that didn't come through finish is not the user's answer, so the dialog goes on
    // running. Any other code ends the loop.
    while (code == pf::kModalResponseAbort && !ended_)
        code = pf::runModalForWindow(*window_);
    // The code kept by finish takes precedence over the one the modal loop returned.
    return ended_ ? code_ : code;
}

void TevSNSZKLoginWindowController::finish(long code)
{
    // The first result wins. After a sign-in has ended the run with 1, the window's closing calls
    // cancel, and its 0 is dropped here.
    if (ended_)
        return;
    ended_ = true;
    code_ = code;
    pf::stopModalWithCode(code);
}

void TevSNSZKLoginWindowController::close()
{
    if (window_) {
        // A close after the run ended is no second cancel.
        ended_ = true;
        window_->close();
    }
}

std::string TevSNSZKLoginWindowController::email()
{
    return emailField()->stringValue();
}

void TevSNSZKLoginWindowController::setEmail(const std::optional<std::string>& email)
{
    // No value leaves the field as it is, while an empty string clears it.
    if (email)
        emailField()->setStringValue(*email);
}

std::string TevSNSZKLoginWindowController::password()
{
    window();
    // The text comes from the secure delegate, not from the field's own string value; window()
    // above ensures that the two are connected.
    return passwordFieldDelegate_->protectedString();
}

void TevSNSZKLoginWindowController::setPassword(const std::optional<std::string>& password)
{
    window();
    if (password)
        passwordFieldDelegate_->setProtectedString(*password);
}

bool TevSNSZKLoginWindowController::isAutoLogin()
{
    return autoLoginCheck()->state() == 1;
}

void TevSNSZKLoginWindowController::setAutoLogin(bool on)
{
    autoLoginCheck()->setState(on ? 1 : 0);
}

void TevSNSZKLoginWindowController::adjustControlState()
{
    const bool signingIn = snsMgr_ && snsMgr_->isLoginProcess();
    // More than 5 means at least 6 characters: "abcde" keeps the button disabled, "abcdef" enables
    // it once an address is entered. A sign-in in progress disables it whatever the fields hold.
    loginButton()->setEnabled(!signingIn && !email().empty() &&
                              pf::LengthLimitFormatter::characterCount(password()) > 5);
}

void TevSNSZKLoginWindowController::controlTextDidChange(pf::TextField&)
{
    // Both fields: the password's notices come through its secure delegate.
    adjustControlState();
}

void TevSNSZKLoginWindowController::controlTextDidEndEditing(pf::TextField&, int movement)
{
    // Refreshed first, so that Return is judged by the final text. Leaving a field in another way,
    // such as by Tab, doesn't sign in.
    adjustControlState();
    if (movement == pf::ReturnTextMovement && loginButton_->isEnabled())
        login(nullptr);
}

void TevSNSZKLoginWindowController::login(pf::Object*)
{
    // The Return key also leads here, so the button's state is checked again rather than relied
    // on.
    if (ended_ || !loginButton()->isEnabled())
        return;
    if (snsMgr_) {
        // Raised first, so the button is disabled while the values are handed over. As long as the
        // manager reports this flag, adjustControlState keeps the button disabled, in a later run
        // as well.
        snsMgr_->setIsLoginProcess(true);
        adjustControlState();
        snsMgr_->setAutoLogin(isAutoLogin());
        snsMgr_->setEmail(email());
        snsMgr_->setPassword(password());
    }
    // Comes after the manager has its values, so they are in place when runModal returns 1.
    // Without a manager the run still ends with 1, and the caller can read the fields itself.
    finish(1);
}

void TevSNSZKLoginWindowController::cancel(pf::Object*)
{
    // Ends the run with 0 and leaves the manager untouched, so what was typed is not passed on.
    finish(0);
}

void TevSNSZKLoginWindowController::windowWillClose()
{
    // Closing the window by its title bar counts as a cancel; without this the modal loop would go
    // on with no window to answer it.
    cancel(nullptr);
}
