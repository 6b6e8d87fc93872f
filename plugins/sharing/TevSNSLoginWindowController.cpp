/*
 * Drives a modal sign-in window with two pages, a message with buttons and a web view made on
 * first use. login() checks the network, swaps the pages and hands over to the subclass's
 * startSignIn; the delegate callbacks then steer the page until finish() records a code and stops
 * the modal run. ended_ is the state they share: the first finish sets it, later ones are ignored,
 * and runModal clears it for a new run.
 */
#include "plugins/sharing/TevSNSLoginWindowController.h"

#include "plugins/sharing/TevSNSAddress.h"

#include "platform/ModalSession.h"
#include "platform/UserDefaults.h"
#include "platform/net/WebError.h"
#include "platform/ui/Button.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "platform/web/WebView.h"
#include "sdk/plugin/ZRUtilsCheckURL.h"
#include "sdk/ui/ZRAlertDialogController.h"

using snsaddress::text;

namespace {

constexpr double kMessageWidth = 460, kMessageHeight = 170, kWebWidth = 640, kWebHeight = 440;

} // namespace

TevSNSLoginWindowController::TevSNSLoginWindowController(const std::string& identifier, const std::string& titleID,
                                                         const std::string& signUpMessageID, const std::string& signUpLinkID)
{
    window_ = std::make_shared<pf::Window>(pf::Rect(100, 100, kMessageWidth, kMessageHeight), pf::TitledWindowMask);
    window_->setIdentifier(identifier);
    window_->setTitle(text(titleID));
    loginMessageView_ = std::make_shared<pf::View>(pf::Rect(0, 0, kMessageWidth, kMessageHeight));
    messageField_ = pf::TextField::labelWithString(text("IDGZ_KL2_MSG_PLEASE_LOGIN"));
    messageField_->setFrame(pf::Rect(20, 124, kMessageWidth - 40, 20));
    loginMessageView_->addSubview(messageField_);
    auto signUp = pf::TextField::labelWithString(text(signUpMessageID));
    signUp->setFrame(pf::Rect(20, 84, kMessageWidth - 40, 20));
    loginMessageView_->addSubview(signUp);
    linkView_ = std::make_shared<pf::Button>(pf::Rect(20, 44, 240, 22));
    linkView_->setTitle(text(signUpLinkID));
    linkView_->setHandler([this](pf::Control&) {
        if (auto page = signUpPageURL(); !page.empty())
            (void)pf::WebView::openURLInDefaultBrowser(page);
    });
    loginMessageView_->addSubview(linkView_);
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
    // window() hands out shared ownership, so the window may outlive this controller; the
    // destructor therefore takes the delegate back.
    window_->setDelegate(this);
}

TevSNSLoginWindowController::~TevSNSLoginWindowController()
{
    window_->setDelegate(nullptr);
    detachWebView();
}

void TevSNSLoginWindowController::windowWillClose(pf::Window&)
{
    // Needed besides cancel(), because finish returns before its own detach when the run has
    // already ended.
    detachWebView();
    cancel();
}

bool TevSNSLoginWindowController::webView_runJavaScriptAlertPanelWithMessage(pf::WebView*, const std::string& message)
{
    showAlert(message);
    return true;
}

std::optional<bool> TevSNSLoginWindowController::webView_runJavaScriptConfirmPanelWithMessage(pf::WebView*,
                                                                                             const std::string& message)
{
    ZRAlertDialogController a;
    a.setFromWindow(window_.get());
    return a.doAlertWithCancel(message);
}

std::optional<std::optional<std::string>>
TevSNSLoginWindowController::webView_runJavaScriptTextInputPanelWithPrompt_defaultText(pf::WebView*,
                                                                                      const std::string& prompt,
                                                                                      const std::string& defaultText)
{
    ZRAlertDialogController a;
    a.setFromWindow(window_.get());
    return a.doAlertWithInputText_defaultText(prompt, defaultText);
}

void TevSNSLoginWindowController::detachWebView()
{
    // Null until showWebView has run once, for example when the user cancels on the message page.
    if (webView_) {
        webView_->setPolicyDelegate(nullptr);
        webView_->setFrameLoadDelegate(nullptr);
        webView_->setUIDelegate(nullptr);
    }
}

void TevSNSLoginWindowController::showLoginMessage()
{
    window_->setFrame(pf::Rect(100, 100, kMessageWidth, kMessageHeight + 22));
    // Walks a copy of the list, since removing a view changes the window's own one.
    for (const auto& v : std::vector<std::shared_ptr<pf::View>>(window_->contentView()->subviews()))
        v->removeFromSuperview();
    loginMessageView_->setFrameOrigin(pf::Point(0, 0));
    window_->contentView()->addSubview(loginMessageView_);
}

void TevSNSLoginWindowController::showWebView()
{
    // Ends up as the size of the page being replaced; the message size stands in when the window
    // is empty.
    pf::Size last(kMessageWidth, kMessageHeight);
    for (const auto& v : std::vector<std::shared_ptr<pf::View>>(window_->contentView()->subviews())) {
        last = v->frame().size;
        v->removeFromSuperview();
    }
    // Made once and kept, so the delegates are set only here. After detachWebView a later
    // showWebView does not connect them again.
    if (!webView_) {
        webView_ = std::make_shared<pf::WebView>(pf::Rect(0, 0, kWebWidth, kWebHeight));
        webView_->setPolicyDelegate(this);
        webView_->setFrameLoadDelegate(this);
        webView_->setUIDelegate(this);
        webView_->setAutoresizingMask(pf::ViewWidthSizable | pf::ViewHeightSizable);
        webViewContainerView_->addSubview(webView_);
    }
    // Grows the window by the difference between the pages. From the message page dw is 180 and dh
    // is 270, so a frame at (100, 100) sized 460 x 192 becomes (10, -170) sized 640 x 462: it
    // widens evenly to both sides and its upper edge stays at 292. Between pages of equal size
    // nothing moves.
    const pf::Rect f = window_->frame();
    const int dw = int(kWebWidth - last.width), dh = int(kWebHeight - last.height);
    window_->setFrame(pf::Rect(f.minX() - double(dw / 2), f.minY() - dh, f.width() + dw, f.height() + dh));
    window_->contentView()->addSubview(webViewContainerView_);
}

void TevSNSLoginWindowController::showAlert(const std::string& message)
{
    ZRAlertDialogController a;
    a.setFromWindow(window_.get());
    a.doAlert(message);
}

void TevSNSLoginWindowController::login()
{
    std::string checkURL = pf::UserDefaults::standardUserDefaults().stringForKey(kTevUDInternetCheckURL);
    if (checkURL.empty())
        checkURL = kTevInternetCheckURLDefault;
    // Only codes below -999 count as no connection: -1009 stops here with the alert, -999 goes on.
    // The run is not ended, so the message page stays and the user can press the button again.
    if (auto failure = ZRUtilsCheckURLConnection(checkURL); failure && failure->code < -999)
        return showAlert(text("IDIS_ERR_CONNECT_TO_INTERNET"));
    // Has to come before startSignIn, which may load into webView_ at once.
    showWebView();
    if (!startSignIn())
        finish(0);
}

void TevSNSLoginWindowController::finish(long code)
{
    // The first code wins. After finish(1), closing the window leads through cancel to finish(0),
    // which returns here and leaves code_ at 1.
    if (ended_)
        return;
    ended_ = true;
    code_ = code;
    // Detached before stopLoading, so that a failure reported by the stop cannot reach this
    // controller.
    detachWebView();
    if (webView_)
        webView_->stopLoading();
    pf::stopModalWithCode(code);
}

void TevSNSLoginWindowController::cancel()
{
    finish(0);
}

std::optional<pf::WebPolicyAction>
TevSNSLoginWindowController::webView_decidePolicyForNavigationAction_request_frame_decisionListener(
    pf::WebView*, const pf::WebNavigationAction& action)
{
    // The subclass is asked first, so it can catch its result address even when that arrives as a
    // clicked link, which would otherwise go to the browser.
    if (auto own = decideNavigation(action))
        return own;
    if (action.navigationType == pf::WebNavigationTypeLinkClicked) {
        (void)pf::WebView::openURLInDefaultBrowser(action.url);
        return pf::WebPolicyAction::Ignore;
    }
    return pf::WebPolicyAction::Use;
}

// The new window's target goes to the default browser and nothing loads here. linkURL is
// preferred, with the action's own address used when it is empty.
std::optional<pf::WebPolicyAction>
TevSNSLoginWindowController::webView_decidePolicyForNewWindowAction_request_newFrameName_decisionListener(
    pf::WebView*, const pf::WebNavigationAction& action)
{
    (void)pf::WebView::openURLInDefaultBrowser(action.linkURL.empty() ? action.url : action.linkURL);
    return pf::WebPolicyAction::Ignore;
}

void TevSNSLoginWindowController::webView_didFailProvisionalLoadWithError_forFrame(pf::WebView*,
                                                                                const pf::WebError& error)
{
    // Uses the same limit as login(), and stays silent once the run is over.
    if (error.code < -999 && !ended_)
        showAlert(text("IDIS_ERR_CONNECT_TO_INTERNET"));
}

long TevSNSLoginWindowController::runModal()
{
    // code_ needs no reset here, because the result below reads it only after finish has set both.
    ended_ = false;
    // The window's own stop ends the run; a restart request runs it again.
    long code = pf::runModalForWindow(*window_);
    // An abort that did not come from finish starts the window again; with ended_ set the loop
    // must stop, or a finished sign-in would reappear.
    while (code == pf::kModalResponseAbort && !ended_)
        code = pf::runModalForWindow(*window_);
    // The code given to finish takes precedence over what the modal loop answered; without a
    // finish the loop's own response is passed on.
    return ended_ ? code_ : code;
}

void TevSNSLoginWindowController::close()
{
    // After a finished run, a windowWillClose caused by this close finds ended_ set and changes
    // nothing.
    detachWebView();
    window_->close();
}
