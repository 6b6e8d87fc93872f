// TevYTAuthWindowController: the consent window ("TevYTAuthWindow"). It shows the
// provider's consent page in a web view for an installed application's sign-in: the
// redirect goes to 127.0.0.1 on a port reserved for this sign-in, carries a state
// and the code; the navigation to it is caught, never loaded. The code is taken only
// from an exact redirect (scheme, host, port and path) with the state it was sent.
// The modal run ends with 1; code() is then the code or empty.
#pragma once

#include "platform/Object.h"
#include "platform/web/WebFrameLoadDelegate.h"
#include "platform/web/WebPolicyDelegate.h"

#include <memory>
#include <optional>
#include <string>

namespace pf {
class WebView;
class Window;
} // namespace pf

class TevYTAuthWindowController : public pf::Object, public pf::WebPolicyDelegate, public pf::WebFrameLoadDelegate {
public:
    TevYTAuthWindowController();
    ~TevYTAuthWindowController() override;
    std::string className() const override { return "TevYTAuthWindowController"; }

    const std::shared_ptr<pf::Window>& window() const { return window_; }
    const std::shared_ptr<pf::WebView>& webView() const { return webView_; }
    // The loopback redirect of this sign-in ("http://127.0.0.1:<port>/"); empty when no
    // port could be reserved.
    const std::string& redirectURI() const { return redirectURI_; }
    const std::string& codeVerifier() const { return verifier_; }
    const std::string& state() const { return state_; }
    // The consent page's address with the sign-in's parameters.
    std::string consentPageURL() const;
    // Loads the consent page and runs the window modally until it stops.
    long runModal();
    const std::string& authorizationCode() const { return code_; }
    // Why the consent ended without a code ("access_denied" ...), or empty.
    const std::string& failure() const { return failure_; }
    // Whether the address is this sign-in's redirect, and what it carries.
    bool takeRedirect(const std::string& url);

    std::optional<pf::WebPolicyAction> webView_decidePolicyForNavigationAction_request_frame_decisionListener(
        pf::WebView*, const pf::WebNavigationAction& action) override;
    std::optional<pf::WebPolicyAction> webView_decidePolicyForNewWindowAction_request_newFrameName_decisionListener(
        pf::WebView*, const pf::WebNavigationAction& action) override;
    void webView_didFailProvisionalLoadWithError_forFrame(pf::WebView*, const pf::WebError& error) override;

private:
    void finish();

    std::shared_ptr<pf::Window> window_;
    std::shared_ptr<pf::WebView> webView_;
    int listener_ = -1; // keeps the redirect's port ours while the window runs
    int port_ = 0;
    std::string redirectURI_, verifier_, state_, code_, failure_;
    bool ended_ = false;
};
