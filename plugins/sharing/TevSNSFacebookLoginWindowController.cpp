/*
 * Loads the manager's authorization address in the web view and watches navigation until the
 * result address turns up, which the manager evaluates before the window finishes.
 */
#include "plugins/sharing/TevSNSFacebookLoginWindowController.h"

#include "plugins/sharing/TevSNSMgrFacebook.h"

#include "platform/web/WebView.h"

TevSNSFacebookLoginWindowController::TevSNSFacebookLoginWindowController()
    : TevSNSLoginWindowController("TevSNSFBLoginWindow", "IDGZ_KL2_FACEBOOK",
                                  "IDGZ_KL2_MSG_CLICK_SIGN_UP_TO_FACEBOOK",
                                  "IDGZ_KL2_SIGN_UP_TO_FACEBOOK")
{
}

std::string TevSNSFacebookLoginWindowController::signUpPageURL() const
{
    return facebookMgr_ ? facebookMgr_->signUpPageURL() : std::string();
}

bool TevSNSFacebookLoginWindowController::startSignIn()
{
    const std::string address = facebookMgr_ ? facebookMgr_->authorizationURL() : std::string();
    // Without a manager or an address nothing is loaded and the start counts as failed.
    if (address.empty())
        return false;
    webView_->loadURL(address);
    return true;
}

std::optional<pf::WebPolicyAction>
TevSNSFacebookLoginWindowController::decideNavigation(const pf::WebNavigationAction& action)
{
    // No value means that this class takes no decision on the navigation.
    if (!facebookMgr_ || !facebookMgr_->isAuthorizationResultURL(action.url))
        return std::nullopt;
    // Starts as an error, so the run ends with 1 only if the manager clears the flag.
    bool isError = true, denied = false;
    facebookMgr_->setAuthorizationResultURL_isError_isUserDenied(action.url, &isError, &denied);
    finish(isError ? 0 : 1);
    return pf::WebPolicyAction::Ignore;
}
