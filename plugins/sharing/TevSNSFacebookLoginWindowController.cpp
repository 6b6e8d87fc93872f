#include "plugins/sharing/TevSNSFacebookLoginWindowController.h"

#include "plugins/sharing/TevSNSMgrFacebook.h"

#include "platform/ModalSession.h"
#include "platform/UserDefaults.h"
#include "platform/ui/Button.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "platform/net/WebError.h"
#include "platform/web/WebView.h"
#include "sdk/core/ZRLocalize.h"
#include "sdk/plugin/ZRUtilsCheckURL.h"
#include "sdk/ui/ZRAlertDialogController.h"

namespace {

std::string text(const std::string& id)
{
    auto* l = ZRLocalize::getLocalizeObject();
    return l ? l->getLocalizedString(id) : id;
}

constexpr double kMessageWidth = 460, kMessageHeight = 170, kWebWidth = 640, kWebHeight = 440;

} // namespace

TevSNSFacebookLoginWindowController::TevSNSFacebookLoginWindowController()
{
    // "TevSNSFBLoginWindow": the message page first.
    window_ = std::make_shared<pf::Window>(pf::Rect(100, 100, kMessageWidth, kMessageHeight), pf::TitledWindowMask);
    window_->setIdentifier("TevSNSFBLoginWindow");
    window_->setTitle(text("IDGZ_KL2_FACEBOOK"));
    loginMessageView_ = std::make_shared<pf::View>(pf::Rect(0, 0, kMessageWidth, kMessageHeight));
    messageField_ = pf::TextField::labelWithString(text("IDGZ_KL2_MSG_PLEASE_LOGIN"));
    messageField_->setFrame(pf::Rect(20, 124, kMessageWidth - 40, 20));
    loginMessageView_->addSubview(messageField_);
    auto signUp = pf::TextField::labelWithString(text("IDGZ_KL2_MSG_CLICK_SIGN_UP_TO_FACEBOOK"));
    signUp->setFrame(pf::Rect(20, 84, kMessageWidth - 40, 20));
    loginMessageView_->addSubview(signUp);
    linkToFacebookPage_ = std::make_shared<pf::Button>(pf::Rect(20, 44, 240, 22));
    linkToFacebookPage_->setTitle(text("IDGZ_KL2_SIGN_UP_TO_FACEBOOK"));
    linkToFacebookPage_->setHandler([this](pf::Control&) {
        if (facebookMgr_)
            if (auto page = facebookMgr_->signUpPageURL(); !page.empty())
                (void)pf::WebView::openURLInDefaultBrowser(page);
    });
    loginMessageView_->addSubview(linkToFacebookPage_);
    cancelButton_ = std::make_shared<pf::Button>(pf::Rect(kMessageWidth - 220, 10, 100, 24));
    cancelButton_->setTitle(text("IDGZ_CANCEL"));
    cancelButton_->setHandler([this](pf::Control&) { cancel(); });
    loginMessageView_->addSubview(cancelButton_);
    loginButton_ = std::make_shared<pf::Button>(pf::Rect(kMessageWidth - 110, 10, 100, 24));
    loginButton_->setTitle(text("IDGZ_KL2_SIGN_IN"));
    loginButton_->setHandler([this](pf::Control&) { login(); });
    loginMessageView_->addSubview(loginButton_);
    webViewContainerView_ = std::make_shared<pf::View>(pf::Rect(0, 0, kWebWidth, kWebHeight));
    showLoginMessage();
}

TevSNSFacebookLoginWindowController::~TevSNSFacebookLoginWindowController()
{
    if (webView_) {
        webView_->setPolicyDelegate(nullptr);
        webView_->setFrameLoadDelegate(nullptr);
    }
}

void TevSNSFacebookLoginWindowController::showLoginMessage()
{
    window_->setFrame(pf::Rect(100, 100, kMessageWidth, kMessageHeight + 22));
    for (const auto& v : std::vector<std::shared_ptr<pf::View>>(window_->contentView()->subviews()))
        v->removeFromSuperview();
    loginMessageView_->setFrameOrigin(pf::Point(0, 0));
    window_->contentView()->addSubview(loginMessageView_);
}

void TevSNSFacebookLoginWindowController::showWebView()
{
    for (const auto& v : std::vector<std::shared_ptr<pf::View>>(window_->contentView()->subviews()))
        v->removeFromSuperview();
    if (!webView_) {
        webView_ = std::make_shared<pf::WebView>(pf::Rect(0, 0, kWebWidth, kWebHeight));
        webView_->setPolicyDelegate(this);
        webView_->setFrameLoadDelegate(this);
        webView_->setAutoresizingMask(pf::ViewWidthSizable | pf::ViewHeightSizable);
        webViewContainerView_->addSubview(webView_);
    }
    const pf::Rect f = window_->frame();
    const double dw = kWebWidth - kMessageWidth, dh = kWebHeight - kMessageHeight;
    window_->setFrame(pf::Rect(f.minX() - double(int(dw) / 2), f.minY() - dh, f.width() + dw, f.height() + dh));
    window_->contentView()->addSubview(webViewContainerView_);
}

void TevSNSFacebookLoginWindowController::login()
{
    std::string checkURL = pf::UserDefaults::standardUserDefaults().stringForKey(kTevUDInternetCheckURL);
    if (checkURL.empty())
        checkURL = kTevInternetCheckURLDefault;
    if (auto failure = ZRUtilsCheckURLConnection(checkURL); failure && failure->code < -999) {
        ZRAlertDialogController a;
        a.setFromWindow(window_.get());
        a.doAlert(text("IDIS_ERR_CONNECT_TO_INTERNET"));
        return;
    }
    if (!facebookMgr_)
        return;
    const std::string address = facebookMgr_->authorizationURL();
    if (address.empty())
        return finish(0);
    showWebView();
    webView_->loadURL(address);
}

void TevSNSFacebookLoginWindowController::finish(long code)
{
    if (ended_)
        return;
    ended_ = true;
    code_ = code;
    if (webView_) {
        webView_->setPolicyDelegate(nullptr);
        webView_->setFrameLoadDelegate(nullptr);
        webView_->stopLoading();
    }
    pf::stopModalWithCode(code);
}

void TevSNSFacebookLoginWindowController::cancel()
{
    finish(0);
}

std::optional<pf::WebPolicyAction>
TevSNSFacebookLoginWindowController::webView_decidePolicyForNavigationAction_request_frame_decisionListener(
    pf::WebView*, const pf::WebNavigationAction& action)
{
    if (facebookMgr_ && facebookMgr_->isAuthorizationResultURL(action.url)) {
        bool isError = true, denied = false;
        facebookMgr_->setAuthorizationResultURL_isError_isUserDenied(action.url, &isError, &denied);
        finish(isError ? 0 : 1);
        return pf::WebPolicyAction::Ignore;
    }
    if (action.navigationType == pf::WebNavigationTypeLinkClicked) {
        (void)pf::WebView::openURLInDefaultBrowser(action.url);
        return pf::WebPolicyAction::Ignore;
    }
    return pf::WebPolicyAction::Use;
}

std::optional<pf::WebPolicyAction>
TevSNSFacebookLoginWindowController::webView_decidePolicyForNewWindowAction_request_newFrameName_decisionListener(
    pf::WebView*, const pf::WebNavigationAction& action)
{
    (void)pf::WebView::openURLInDefaultBrowser(action.linkURL.empty() ? action.url : action.linkURL);
    return pf::WebPolicyAction::Ignore;
}

void TevSNSFacebookLoginWindowController::webView_didFailProvisionalLoadWithError_forFrame(pf::WebView*,
                                                                                        const pf::WebError& error)
{
    if (error.code < -999 && !ended_) {
        ZRAlertDialogController a;
        a.setFromWindow(window_.get());
        a.doAlert(text("IDIS_ERR_CONNECT_TO_INTERNET"));
    }
}

long TevSNSFacebookLoginWindowController::runModal()
{
    ended_ = false;
    // The window's own stop ends the run: 1 once a token is stored; a restart request runs it again.
    long code = pf::runModalForWindow(*window_);
    while (code == pf::kModalResponseAbort && !ended_)
        code = pf::runModalForWindow(*window_);
    return ended_ ? code_ : code;
}

void TevSNSFacebookLoginWindowController::close()
{
    if (webView_) {
        webView_->setPolicyDelegate(nullptr);
        webView_->setFrameLoadDelegate(nullptr);
    }
    window_->close();
}
