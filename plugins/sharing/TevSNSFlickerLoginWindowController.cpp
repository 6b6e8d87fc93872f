/*
 * Runs a sign-in whose steps are answers to one another: the request token leads to the
 * authorization page, the callback to the access token, and that token to the end of the run. The
 * manager makes the requests and reports back through the didReceive methods. Pages may also open
 * an extra window, an instance of the same class marked by isSubWindow_, whose modal loop runs in
 * between. Most handlers therefore first ask which of the two windows they serve.
 */
#include "plugins/sharing/TevSNSFlickerLoginWindowController.h"

#include "plugins/sharing/TevSNSMgrFlicker.h"

#include "platform/ModalSession.h"
#include "platform/web/WebView.h"

namespace {

constexpr long kSubWindowAsked = 11, kSubWindowClosed = 10;

} // namespace

TevSNSFlickerLoginWindowController::TevSNSFlickerLoginWindowController()
    : TevSNSLoginWindowController("TevSNSFLLoginWindow", "IDGZ_KL2_FLICKR",
                                  "IDGZ_KL2_MSG_CLICK_SIGN_UP_TO_FLICKR",
                                  "IDGZ_KL2_SIGN_UP_TO_FLICKR")
{
}

std::string TevSNSFlickerLoginWindowController::signUpPageURL() const
{
    return flickerMgr_ ? flickerMgr_->signUpPageURL() : std::string();
}

bool TevSNSFlickerLoginWindowController::startSignIn()
{
    if (!flickerMgr_)
        return false;
    showLoginPage();
    return true;
}

// Needs flickerMgr_ to be set; startSignIn checks that before calling.
void TevSNSFlickerLoginWindowController::showLoginPage()
{
    // Cleared for a new attempt, or the first page to load before the authorization page would
    // count as leaving it.
    didReceiveAuthorizationPage_ = false;
    flickerMgr_->sendGetRequestTokenAndSecretTokenWithLoginWindowController(*this);
}

void TevSNSFlickerLoginWindowController::didReceiveRequestToken_andSecretToken(const std::string& token,
                                                                               const std::string&)
{
    // With no manager or no address for the token there is no page to show, so the sign-in is
    // cancelled.
    if (auto address = flickerMgr_ ? flickerMgr_->authorizationURLWithRequestToken(token) : std::nullopt)
        webView_->loadURL(*address);
    else
        cancel();
}

void TevSNSFlickerLoginWindowController::didReceiveAccessToken()
{
    finish(1);
}

std::optional<pf::WebPolicyAction>
TevSNSFlickerLoginWindowController::decideNavigation(const pf::WebNavigationAction& action)
{
    // A callback address inside a subframe is not taken as the result.
    if (!flickerMgr_ || !action.isMainFrame || !flickerMgr_->isAuthorizationResultURL(action.url))
        return std::nullopt;
    // The verifier goes to the service; its answer ends the run. A callback that does
    // not carry the token issued ends it at once.
    if (!flickerMgr_->takeAuthorizationResultURL(action.url, *this))
        cancel();
    return pf::WebPolicyAction::Ignore;
}

// Pages that load before the authorization page change nothing. Once that page has been seen, the
// next different page to finish loading cancels. The callback does not get here, because
// decideNavigation stops it from loading.
void TevSNSFlickerLoginWindowController::webView_didFinishLoadForFrame(pf::WebView* view)
{
    if (!flickerMgr_ || isSubWindow_ || ended_)
        return;
    const std::string url = view ? view->mainFrameURL() : std::string();
    if (flickerMgr_->isAuthorizationURL(url))
        didReceiveAuthorizationPage_ = true;
    else if (didReceiveAuthorizationPage_)
        cancel(); // the user left the authorisation page
}

// The extra window gets no manager, so its decideNavigation takes no decisions and its page loads
// are not judged. It cannot open a further window itself.
pf::WebView* TevSNSFlickerLoginWindowController::webView_createWebViewWithRequest(pf::WebView*, const std::string&)
{
    if (isSubWindow_ || ended_)
        return nullptr;
    sub_ = std::make_shared<TevSNSFlickerLoginWindowController>();
    sub_->isSubWindow_ = true;
    sub_->showWebView();
    sub_->window()->makeKeyAndOrderFront();
    // Stops this window's loop so that runModal can start the extra one. sub_ has to be set by
    // then, since runModal returns the code to its caller without it.
    pf::stopModalWithCode(kSubWindowAsked);
    // sub_ keeps the controller of the returned view alive after this call.
    return sub_->webView().get();
}

void TevSNSFlickerLoginWindowController::webViewClose(pf::WebView*)
{
    if (isSubWindow_)
        finish(kSubWindowClosed);
    else
        cancel();
}

void TevSNSFlickerLoginWindowController::windowWillClose(pf::Window&)
{
    detachWebView();
    if (isSubWindow_)
        finish(kSubWindowClosed);
    else
        cancel();
}

bool TevSNSFlickerLoginWindowController::webView_runJavaScriptAlertPanelWithMessage(pf::WebView*,
                                                                                    const std::string& message)
{
    if (!isSubWindow_)
        showAlert(message);
    return true;
}

std::optional<bool> TevSNSFlickerLoginWindowController::webView_runJavaScriptConfirmPanelWithMessage(pf::WebView*,
                                                                                                    const std::string&)
{
    // Answers the question with no, without showing a panel.
    if (isSubWindow_)
        return false;
    return std::nullopt;
}

std::optional<std::optional<std::string>>
TevSNSFlickerLoginWindowController::webView_runJavaScriptTextInputPanelWithPrompt_defaultText(pf::WebView*,
                                                                                             const std::string&,
                                                                                             const std::string&)
{
    // The outer value says that the prompt is dealt with, the empty inner one that no text was
    // entered. The plain nullopt below gives no answer at all.
    if (isSubWindow_)
        return std::optional<std::string>();
    return std::nullopt;
}

// A run with one extra window goes: 11 from this window, the extra loop until it closes, then this
// window's loop again, whose 1 is returned after a successful sign-in. The extra window's own code
// is dropped.
long TevSNSFlickerLoginWindowController::runModal()
{
    for (;;) {
        const long code = TevSNSLoginWindowController::runModal();
        if (code != kSubWindowAsked || !sub_)
            return code;
        // The extra window's loop, then this window's again.
        sub_->window()->center();
        sub_->runModal();
        sub_->close();
        // While ended_ is set, finished pages and requests for new windows are ignored, so it is
        // cleared before this window's loop resumes.
        ended_ = false;
    }
}
