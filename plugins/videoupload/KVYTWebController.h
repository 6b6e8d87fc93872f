// KVYTWebController: the user's videos on the video service, shown inside the function:
// a web view with back, forward, reload and home buttons and a spinning indicator.
// Home is the my-videos page (a setting, https). Addresses off the service's hosts and
// the pages of the external-browser list open in the default browser, by host.
#pragma once

#include "platform/Object.h"
#include "platform/web/WebFrameLoadDelegate.h"
#include "platform/web/WebPolicyDelegate.h"
#include "platform/web/WebUIDelegate.h"

#include <functional>
#include <memory>
#include <string>

namespace pf {
class Button;
class ProgressIndicator;
class View;
class WebView;
} // namespace pf

class KVYTWebController : public pf::Object,
                          public pf::WebPolicyDelegate,
                          public pf::WebFrameLoadDelegate,
                          public pf::WebUIDelegate {
public:
    KVYTWebController();
    ~KVYTWebController() override;
    std::string className() const override { return "KVYTWebController"; }

    const std::shared_ptr<pf::View>& view() const { return view_; }
    const std::shared_ptr<pf::WebView>& webView() const { return webView_; }
    const std::shared_ptr<pf::Button>& backButton() const { return backButton_; }
    const std::shared_ptr<pf::Button>& fowordButton() const { return fowordButton_; }
    const std::shared_ptr<pf::Button>& reloadButton() const { return reloadButton_; }
    const std::shared_ptr<pf::Button>& homeButton() const { return homeButton_; }
    bool progressCircleLoding() const { return progressCircleLoding_; }

    void goHome();
    void reload();
    void goStartPage();
    void clearBackForwardList();
    void stopLoding();
    void loadURL(const std::string& url);
    void goForwardWebView();
    void goBackWebView();
    // Whether each button acts now; the buttons show these states.
    bool isEnabledbBackButton() const;
    bool isEnabledbFowordButton() const;
    bool isEnabledbHomeButton() const;
    // The home page's address; empty when the setting is not https.
    static std::string homePageURL();
    // Whether the address belongs in the default browser: a host off the service's, or
    // one of the external-browser list.
    static bool needToOpenDefaultBrowser(const std::string& url);
    // Where addresses for the default browser go (tests record them).
    void setOpenInBrowser(std::function<void(const std::string&)> open) { openInBrowser_ = std::move(open); }

    std::optional<pf::WebPolicyAction> webView_decidePolicyForNavigationAction_request_frame_decisionListener(
        pf::WebView*, const pf::WebNavigationAction& action) override;
    std::optional<pf::WebPolicyAction> webView_decidePolicyForNewWindowAction_request_newFrameName_decisionListener(
        pf::WebView*, const pf::WebNavigationAction& action) override;
    void webView_didStartProvisionalLoadForFrame(pf::WebView*) override;
    void webView_didReceiveTitle_forFrame(pf::WebView*, const std::string& title) override;
    void webView_didFinishLoadForFrame(pf::WebView*) override;
    void webView_didFailProvisionalLoadWithError_forFrame(pf::WebView*, const pf::WebError& error) override;
    // A file button of the page: the files chosen in an open panel; none when cancelled.
    std::optional<std::vector<std::string>> webView_runOpenPanelForFileButtonWithResultListener(
        pf::WebView*, bool allowsMultipleFiles) override;

private:
    void updateButtons();
    void open(const std::string& url);

    std::shared_ptr<pf::View> view_;
    std::shared_ptr<pf::WebView> webView_;
    std::shared_ptr<pf::Button> backButton_, fowordButton_, reloadButton_, homeButton_;
    std::shared_ptr<pf::ProgressIndicator> progressCircle_;
    bool progressCircleLoding_ = false, showingBlank_ = true;
    std::function<void(const std::string&)> openInBrowser_;
};
