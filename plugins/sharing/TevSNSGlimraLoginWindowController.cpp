/*
 * Runs one service's web sign-in inside the base class's modal window. The base's login() calls
 * startSignIn, which loads the manager's authorization address; navigations then pass through
 * decideNavigation, which ends the run once the main frame reaches the result address. glimraMgr_
 * is a plain pointer set from outside, so it has to be set before login() and stay alive until the
 * window has closed.
 */
#include "plugins/sharing/TevSNSGlimraLoginWindowController.h"

#include "plugins/sharing/TevSNSMgrGlimra.h"

#include "platform/ui/Button.h"
#include "platform/web/WebView.h"

TevSNSGlimraLoginWindowController::TevSNSGlimraLoginWindowController()
    : TevSNSLoginWindowController("TevSNSGQLoginWindow", "IDGZ_KL2_GLIMRA", "IDGZ_KL2_MSG_CLICK_SIGN_UP_TO_GLIMRA",
                                  "IDGZ_KL2_SIGN_UP_TO_GLIMRA")
{
    loginButton_->setKeyEquivalent("\r");
}

std::string TevSNSGlimraLoginWindowController::signUpPageURL() const
{
    return glimraMgr_ ? glimraMgr_->signUpPageURL() : std::string();
}

bool TevSNSGlimraLoginWindowController::startSignIn()
{
    return showLoginPage();
}

bool TevSNSGlimraLoginWindowController::showLoginPage()
{
    if (!glimraMgr_)
        return false;
    const std::string address = glimraMgr_->authorizationURL();
    if (address.empty())
        return false;
    webView_->loadURL(address);
    return true;
}

std::optional<pf::WebPolicyAction>
TevSNSGlimraLoginWindowController::decideNavigation(const pf::WebNavigationAction& action)
{
    if (!glimraMgr_ || !action.isMainFrame || !glimraMgr_->isAuthorizationResultURL(action.url))
        return std::nullopt;
    // isError starts as true, so a result that the manager leaves unset ends the run with 0.
    bool isError = true, denied = false;
    glimraMgr_->setAuthorizationResultURL_isError_isUserDenied(action.url, &isError, &denied);
    // Without this, windowWillClose would throw away the token just received.
    if (!isError)
        deleteCookieOnClose_ = false;
    finish(isError ? 0 : 1);
    return pf::WebPolicyAction::Ignore;
}

pf::WebView* TevSNSGlimraLoginWindowController::webView_createWebViewWithRequest(pf::WebView*, const std::string&)
{
    // A page's new window loads here.
    return ended_ ? nullptr : webView_.get();
}

void TevSNSGlimraLoginWindowController::webViewClose(pf::WebView*)
{
    cancel();
}

void TevSNSGlimraLoginWindowController::windowWillClose(pf::Window& window)
{
    // The base's cancel does nothing once finish has run, so closing after a sign-in keeps code 1.
    TevSNSLoginWindowController::windowWillClose(window);
    if (deleteCookieOnClose_ && glimraMgr_) {
        glimraMgr_->setAccessToken(std::nullopt);
        glimraMgr_->deleteCookie();
    }
}
