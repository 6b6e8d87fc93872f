// WebPolicyDelegate: decides whether a navigation loads in the web view.
//
// Both queries are optional: std::nullopt means "does not respond", and the
// view then applies its default: a clicked link and a new-window request are
// not loaded but opened in the default browser (http and https only);
// everything else loads. The delegate is not retained.
#pragma once

#include <optional>
#include <string>

namespace pf {

class WebView;

enum WebNavigationType {
    WebNavigationTypeLinkClicked = 0,
    WebNavigationTypeFormSubmitted = 1,
    WebNavigationTypeBackForward = 2,
    WebNavigationTypeReload = 3,
    WebNavigationTypeFormResubmitted = 4,
    WebNavigationTypeOther = 5,
};

enum class WebPolicyAction { Use, Ignore };

struct WebNavigationAction {
    WebNavigationType navigationType = WebNavigationTypeOther;
    std::string url;     // the request's address
    std::string linkURL; // the clicked link's address; empty when no link caused it
    bool isMainFrame = true;
};

class WebPolicyDelegate {
public:
    virtual ~WebPolicyDelegate() = default;
    virtual std::optional<WebPolicyAction> webView_decidePolicyForNavigationAction_request_frame_decisionListener(
        WebView*, const WebNavigationAction&) { return std::nullopt; }
    virtual std::optional<WebPolicyAction> webView_decidePolicyForNewWindowAction_request_newFrameName_decisionListener(
        WebView*, const WebNavigationAction&) { return std::nullopt; }
};

} // namespace pf
