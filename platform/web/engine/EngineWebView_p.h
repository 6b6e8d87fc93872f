// Internal to the web engine library: the engine objects behind a WebView.
#pragma once

#include "platform/web/WebBackend_p.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <deque>
#include <functional>

class QWebEngineView;
class QWebEnginePage;
class QWebChannel;

namespace pf {

class WebHostObject;

class EngineWebView : public WebViewEngine {
public:
    explicit EngineWebView(WebView::Private* front);
    ~EngineWebView() override;

    void loadURL(const std::string& url) override;
    void loadHTMLString_baseURL(const std::string& html, const std::string& baseURL) override;
    void stopLoading() override;
    void reload() override;
    bool isLoading() const override { return loading; }
    std::string mainFrameURL() const override;
    std::string mainFrameTitle() const override;
    int mainFrameResponseStatusCode() const override { return responseStatusCode; }
    bool canGoBack() const override;
    bool canGoForward() const override;
    bool goBack() override;
    bool goForward() override;
    bool maintainsBackForwardList() const override { return maintainsBackForwardList_; }
    void setMaintainsBackForwardList(bool on) override;
    std::string backForwardListCurrentItemOriginalURLString() const override;
    void evaluateWebScript(const std::string& script, std::function<void(const Value&)> completion) override;

    // The view's own fields, which it may change at any time.
    WebView*& owner;
    WebFrameLoadDelegate*& frameLoadDelegate;
    WebUIDelegate*& uiDelegate;
    WebPolicyDelegate*& policyDelegate;
    WebView::ScriptMessageHandler& messageHandler;

    QPointer<QWebEngineView> view;
    QWebEnginePage* page = nullptr;
    QWebChannel* channel = nullptr;
    WebHostObject* host = nullptr;
    struct PendingScript {
        QString script;
        std::function<void(const Value&)> completion;
    };
    std::deque<PendingScript> pendingScripts;
    bool loading = false;
    int responseStatusCode = 0; // of the page shown
    bool maintainsBackForwardList_ = true;
    bool ownNavigation = false; // the next main-frame navigation was started by the host
    QUrl approvedLink;          // a clicked link the policy allowed, about to load

    void linkActivated(const QUrl& url, bool newWindow);

    void runScript(const PendingScript& s);
    void flushScripts();
};

} // namespace pf
