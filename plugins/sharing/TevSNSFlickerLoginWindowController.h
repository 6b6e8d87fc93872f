// TevSNSFlickerLoginWindowController: the Flickr sign-in window ("TevSNSFLLoginWindow").
// Signing in asks the manager for a request token, then shows the service's
// authorisation page. The callback (a link or a server redirect) is caught by the
// navigation policy and never loaded: the manager exchanges its verifier for the
// access token, and the run ends with 1. A page that finishes loading after the
// authorisation page without being either ends the sign-in (the user declined).
//
// A page that opens a window without a link gets an extra window of this class
// (isSubWindow) above this one; the run then answers 11 and runs the extra window's
// loop until it closes (10), then this one's again.
#pragma once

#include "plugins/sharing/TevSNSLoginWindowController.h"

class TevSNSMgrFlicker;

class TevSNSFlickerLoginWindowController : public TevSNSLoginWindowController {
public:
    TevSNSFlickerLoginWindowController();
    std::string className() const override { return "TevSNSFlickerLoginWindowController"; }

    TevSNSMgrFlicker* flickerMgr() const { return flickerMgr_; }
    void setFlickerMgr(TevSNSMgrFlicker* manager) { flickerMgr_ = manager; }
    bool didReceiveAuthorizationPage() const { return didReceiveAuthorizationPage_; }
    bool isSubWindow() const { return isSubWindow_; }
    const std::shared_ptr<TevSNSFlickerLoginWindowController>& subWindowController() const { return sub_; }

    long runModal() override;
    void showLoginPage();
    void didReceiveRequestToken_andSecretToken(const std::string& token, const std::string& secret);
    void didReceiveAccessToken();

    void webView_didFinishLoadForFrame(pf::WebView*) override;
    pf::WebView* webView_createWebViewWithRequest(pf::WebView*, const std::string& url) override;
    void webViewClose(pf::WebView*) override;
    void windowWillClose(pf::Window&) override;
    // The extra window's panels show nothing; this window's show above it.
    bool webView_runJavaScriptAlertPanelWithMessage(pf::WebView*, const std::string& message) override;
    std::optional<bool> webView_runJavaScriptConfirmPanelWithMessage(pf::WebView*, const std::string& message) override;
    std::optional<std::optional<std::string>> webView_runJavaScriptTextInputPanelWithPrompt_defaultText(
        pf::WebView*, const std::string& prompt, const std::string& defaultText) override;

protected:
    bool startSignIn() override;
    std::string signUpPageURL() const override;
    std::optional<pf::WebPolicyAction> decideNavigation(const pf::WebNavigationAction& action) override;

private:
    TevSNSMgrFlicker* flickerMgr_ = nullptr;
    bool didReceiveAuthorizationPage_ = false, isSubWindow_ = false;
    std::shared_ptr<TevSNSFlickerLoginWindowController> sub_;
};
