// TevSNSGlimraLoginWindowController: the Glimra sign-in window ("TevSNSGQLoginWindow").
// The redirect back (a link or a server redirect) is caught by the navigation policy
// and never loaded: the manager takes the token out of it and the modal run ends with
// 1, else 0. A page that opens a window loads into this web view. Closing the window
// without a sign-in clears the token and the service's cookies.
#pragma once

#include "plugins/sharing/TevSNSLoginWindowController.h"

class TevSNSMgrGlimra;

class TevSNSGlimraLoginWindowController : public TevSNSLoginWindowController {
public:
    TevSNSGlimraLoginWindowController();
    std::string className() const override { return "TevSNSGlimraLoginWindowController"; }

    TevSNSMgrGlimra* glimraMgr() const { return glimraMgr_; }
    void setGlimraMgr(TevSNSMgrGlimra* manager) { glimraMgr_ = manager; }
    bool deleteCookieOnClose() const { return deleteCookieOnClose_; }
    // Loads the service's sign-in page into the web view; NO without an address.
    bool showLoginPage();

    pf::WebView* webView_createWebViewWithRequest(pf::WebView*, const std::string& url) override;
    void webViewClose(pf::WebView*) override;
    void windowWillClose(pf::Window&) override;

protected:
    bool startSignIn() override;
    std::string signUpPageURL() const override;
    std::optional<pf::WebPolicyAction> decideNavigation(const pf::WebNavigationAction& action) override;

private:
    TevSNSMgrGlimra* glimraMgr_ = nullptr;
    bool deleteCookieOnClose_ = true;
};
