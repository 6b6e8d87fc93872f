// TevSNSFacebookLoginWindowController: the Facebook sign-in window ("TevSNSFBLoginWindow").
// Its first page says why and offers sign-in, sign-up and cancel; signing in shows the
// service's page in a web view. The redirect back (a page's link or a server redirect)
// is caught by the navigation policy and never loaded: the manager takes its code and
// stores the token; the window's modal run ends with 1 then, 0 otherwise.
#pragma once

#include "platform/Object.h"
#include "platform/web/WebFrameLoadDelegate.h"
#include "platform/web/WebPolicyDelegate.h"

#include <memory>
#include <string>

namespace pf {
class Button;
class TextField;
class View;
class WebView;
class Window;
} // namespace pf
class TevSNSMgrFacebook;

class TevSNSFacebookLoginWindowController : public pf::Object,
                                            public pf::WebPolicyDelegate,
                                            public pf::WebFrameLoadDelegate {
public:
    TevSNSFacebookLoginWindowController();
    ~TevSNSFacebookLoginWindowController() override;
    std::string className() const override { return "TevSNSFacebookLoginWindowController"; }

    void setFacebookMgr(TevSNSMgrFacebook* manager) { facebookMgr_ = manager; }
    const std::shared_ptr<pf::Window>& window() const { return window_; }
    const std::shared_ptr<pf::WebView>& webView() const { return webView_; }
    const std::shared_ptr<pf::Button>& loginButton() const { return loginButton_; }
    const std::shared_ptr<pf::Button>& cancelButton() const { return cancelButton_; }

    // Shows the window modally until it stops; answers the stop code (1 signed in).
    long runModal();
    void close();
    // The sign-in button: the web view with the service's page.
    void login();
    void cancel();
    void showLoginMessage();
    void showWebView();
    // Whether the sign-in has ended (the modal run then stops with code()).
    bool hasEnded() const { return ended_; }
    long code() const { return code_; }

    std::optional<pf::WebPolicyAction> webView_decidePolicyForNavigationAction_request_frame_decisionListener(
        pf::WebView*, const pf::WebNavigationAction& action) override;
    std::optional<pf::WebPolicyAction> webView_decidePolicyForNewWindowAction_request_newFrameName_decisionListener(
        pf::WebView*, const pf::WebNavigationAction& action) override;
    void webView_didFailProvisionalLoadWithError_forFrame(pf::WebView*, const pf::WebError& error) override;

private:
    void finish(long code);

    TevSNSMgrFacebook* facebookMgr_ = nullptr;
    std::shared_ptr<pf::Window> window_;
    std::shared_ptr<pf::View> loginMessageView_, webViewContainerView_;
    std::shared_ptr<pf::TextField> messageField_;
    std::shared_ptr<pf::Button> linkToFacebookPage_, loginButton_, cancelButton_;
    std::shared_ptr<pf::WebView> webView_;
    bool ended_ = false;
    long code_ = 0;
};
