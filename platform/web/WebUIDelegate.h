// WebUIDelegate: the page's requests for windows, panels and menus.
//
// Every operation is optional. A query answering std::nullopt (the default)
// does not respond: the view then shows the page's alert, confirmation or
// prompt itself as a modal Alert (named "alert:<message>" for test scripts),
// opens no new window, and chooses no file. The delegate is not retained.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace pf {

class WebView;

class WebUIDelegate {
public:
    virtual ~WebUIDelegate() = default;
    // The web view a new window's page loads in; null opens no window.
    virtual WebView* webView_createWebViewWithRequest(WebView*, const std::string& /*url*/) { return nullptr; }
    virtual void webViewClose(WebView*) {}
    // Answers true when the delegate showed the message itself.
    virtual bool webView_runJavaScriptAlertPanelWithMessage(WebView*, const std::string& /*message*/) { return false; }
    virtual std::optional<bool> webView_runJavaScriptConfirmPanelWithMessage(WebView*, const std::string& /*message*/) {
        return std::nullopt;
    }
    // The inner optional is the answer: a text, or none when the prompt was cancelled.
    virtual std::optional<std::optional<std::string>> webView_runJavaScriptTextInputPanelWithPrompt_defaultText(
        WebView*, const std::string& /*prompt*/, const std::string& /*defaultText*/) {
        return std::nullopt;
    }
    // The files chosen for a file button of the page; none (or an empty list) cancels.
    virtual std::optional<std::vector<std::string>> webView_runOpenPanelForFileButtonWithResultListener(
        WebView*, bool /*allowsMultipleFiles*/) { return std::nullopt; }
};

} // namespace pf
