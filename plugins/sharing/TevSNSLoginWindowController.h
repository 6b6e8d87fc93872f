// TevSNSLoginWindowController: the base of the services' sign-in windows. The first
// page says why and offers sign-in, sign-up and cancel; signing in shows the service's
// page in a web view. A link the user clicks opens in the default browser; the window's
// modal run ends with the code its subclass stops it with (1 signed in, 0 otherwise).
#pragma once

#include "platform/Object.h"
#include "platform/ui/Window.h"
#include "platform/web/WebFrameLoadDelegate.h"
#include "platform/web/WebPolicyDelegate.h"
#include "platform/web/WebUIDelegate.h"

#include <memory>
#include <string>

namespace pf {
class Button;
class TextField;
class View;
class WebView;
} // namespace pf

class TevSNSLoginWindowController : public pf::Object,
                                    public pf::WebPolicyDelegate,
                                    public pf::WebFrameLoadDelegate,
                                    public pf::WebUIDelegate,
                                    public pf::WindowDelegate {
public:
    // identifier: the window's name; the texts are IDs.
    TevSNSLoginWindowController(const std::string& identifier, const std::string& titleID,
                                const std::string& signUpMessageID, const std::string& signUpLinkID);
    ~TevSNSLoginWindowController() override;

    const std::shared_ptr<pf::Window>& window() const { return window_; }
    const std::shared_ptr<pf::WebView>& webView() const { return webView_; }
    const std::shared_ptr<pf::Button>& loginButton() const { return loginButton_; }
    const std::shared_ptr<pf::Button>& cancelButton() const { return cancelButton_; }

    // Shows the window modally until it stops; answers the stop code.
    virtual long runModal();
    void close();
    // The sign-in button: with the network reachable, startSignIn.
    void login();
    void cancel();
    void showLoginMessage();
    void showWebView();
    bool hasEnded() const { return ended_; }
    long code() const { return code_; }
    // An alert above this window.
    void showAlert(const std::string& message);

    std::optional<pf::WebPolicyAction> webView_decidePolicyForNavigationAction_request_frame_decisionListener(
        pf::WebView*, const pf::WebNavigationAction& action) override;
    std::optional<pf::WebPolicyAction> webView_decidePolicyForNewWindowAction_request_newFrameName_decisionListener(
        pf::WebView*, const pf::WebNavigationAction& action) override;
    void webView_didFailProvisionalLoadWithError_forFrame(pf::WebView*, const pf::WebError& error) override;
    // The page's alert, confirmation and prompt above this window.
    bool webView_runJavaScriptAlertPanelWithMessage(pf::WebView*, const std::string& message) override;
    std::optional<bool> webView_runJavaScriptConfirmPanelWithMessage(pf::WebView*, const std::string& message) override;
    std::optional<std::optional<std::string>> webView_runJavaScriptTextInputPanelWithPrompt_defaultText(
        pf::WebView*, const std::string& prompt, const std::string& defaultText) override;
    // Closing the window ends the sign-in.
    void windowWillClose(pf::Window&) override;
    // No file of the page's file buttons.
    std::optional<std::vector<std::string>> webView_runOpenPanelForFileButtonWithResultListener(pf::WebView*, bool) override
    {
        return std::vector<std::string>();
    }

protected:
    // Shows the service's page; false ends the sign-in.
    virtual bool startSignIn() = 0;
    virtual std::string signUpPageURL() const = 0;
    // The service's own reading of a navigation; none: a clicked link opens in the
    // browser, anything else loads.
    virtual std::optional<pf::WebPolicyAction> decideNavigation(const pf::WebNavigationAction&) { return std::nullopt; }
    // Ends the modal run with the code; the web view stops and hears nothing more.
    void finish(long code);
    void detachWebView();

    std::shared_ptr<pf::Window> window_;
    std::shared_ptr<pf::View> loginMessageView_, webViewContainerView_;
    std::shared_ptr<pf::TextField> messageField_;
    std::shared_ptr<pf::Button> linkView_, loginButton_, cancelButton_;
    std::shared_ptr<pf::WebView> webView_;
    bool ended_ = false;
    long code_ = 0;
};
