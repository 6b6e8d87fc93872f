// Helpers of the web view tests: a private data home, waiting on the run
// loop, a window holding a web view, and a delegate that records what it hears.
#pragma once

#include "platform/ui/Window.h"
#include "platform/web/WebFrameLoadDelegate.h"
#include "platform/web/WebPolicyDelegate.h"
#include "platform/web/WebUIDelegate.h"
#include "platform/web/WebView.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <functional>
#include <ostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pf {
inline void PrintTo(const Value& v, std::ostream* os) { *os << v.description(); }
} // namespace pf

namespace webtest {

// Runs the event loop until pred holds or ms pass; answers pred().
inline bool waitFor(const std::function<bool()>& pred, int ms = 15000) {
    QElapsedTimer t;
    t.start();
    while (!pred() && t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return pred();
}

inline void spin(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

struct Recorder : pf::WebFrameLoadDelegate, pf::WebPolicyDelegate, pf::WebUIDelegate {
    std::vector<std::string> events; // "start", "finish", "fail:<code>", "title:<t>", "redirect:<url>", "close"
    std::vector<pf::WebError> errors;
    std::vector<pf::WebNavigationAction> navigations, newWindows;
    std::vector<std::string> alerts, confirms, prompts, createRequests;
    int finished = 0, failed = 0;
    std::string finishedURL;
    // Answers; nullopt: does not respond.
    std::function<std::optional<pf::WebPolicyAction>(const pf::WebNavigationAction&)> navigationPolicy;
    std::function<std::optional<pf::WebPolicyAction>(const pf::WebNavigationAction&)> newWindowPolicy;
    bool handleAlerts = false;
    std::optional<bool> confirmAnswer;
    std::optional<std::optional<std::string>> promptAnswer;
    pf::WebView* createTarget = nullptr;

    void webView_didStartProvisionalLoadForFrame(pf::WebView*) override { events.push_back("start"); }
    void webView_didReceiveTitle_forFrame(pf::WebView*, const std::string& t) override { events.push_back("title:" + t); }
    void webView_didFinishLoadForFrame(pf::WebView* v) override {
        events.push_back("finish");
        finishedURL = v->mainFrameURL();
        ++finished;
    }
    void webView_didFailProvisionalLoadWithError_forFrame(pf::WebView*, const pf::WebError& e) override {
        events.push_back("fail:" + std::to_string(e.code));
        errors.push_back(e);
        ++failed;
    }
    void webView_willPerformClientRedirectToURL_delay_fireDate_forFrame(pf::WebView*, const std::string& url) override {
        events.push_back("redirect:" + url);
    }
    std::optional<pf::WebPolicyAction> webView_decidePolicyForNavigationAction_request_frame_decisionListener(
        pf::WebView*, const pf::WebNavigationAction& a) override {
        navigations.push_back(a);
        return navigationPolicy ? navigationPolicy(a) : std::nullopt;
    }
    std::optional<pf::WebPolicyAction> webView_decidePolicyForNewWindowAction_request_newFrameName_decisionListener(
        pf::WebView*, const pf::WebNavigationAction& a) override {
        newWindows.push_back(a);
        return newWindowPolicy ? newWindowPolicy(a) : std::nullopt;
    }
    pf::WebView* webView_createWebViewWithRequest(pf::WebView*, const std::string& url) override {
        createRequests.push_back(url);
        return createTarget;
    }
    void webViewClose(pf::WebView*) override { events.push_back("close"); }
    bool webView_runJavaScriptAlertPanelWithMessage(pf::WebView*, const std::string& m) override {
        alerts.push_back(m);
        return handleAlerts;
    }
    std::optional<bool> webView_runJavaScriptConfirmPanelWithMessage(pf::WebView*, const std::string& m) override {
        confirms.push_back(m);
        return confirmAnswer;
    }
    std::optional<std::optional<std::string>> webView_runJavaScriptTextInputPanelWithPrompt_defaultText(
        pf::WebView*, const std::string& p, const std::string&) override {
        prompts.push_back(p);
        return promptAnswer;
    }
};

// A shown window with a web view filling it; the recorder is its three delegates.
struct Harness {
    std::shared_ptr<pf::Window> window;
    std::shared_ptr<pf::WebView> web;
    Recorder rec;

    Harness();
    ~Harness();
    // Loads a page and waits for its load to end (finished or failed).
    bool loadAndWait(const std::string& url);
    bool loadHTMLAndWait(const std::string& html, const std::string& base);
    // Runs a script and waits for its value.
    pf::Value eval(const std::string& script);
    // Waits for the value a promise-giving expression settles to.
    pf::Value evalAsync(const std::string& expression);
};

// A folder of pages served under the private scheme host "test".
std::string pagesFolder();
std::string pageURL(const std::string& name);
void writePage(const std::string& name, const std::string& text);

} // namespace webtest
