// Internal to the web layer: the engine objects behind a WebView.
#pragma once

#include "platform/web/WebView.h"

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

struct WebView::Private {
    WebView* owner = nullptr;
    QPointer<QWebEngineView> view;
    QWebEnginePage* page = nullptr;
    QWebChannel* channel = nullptr;
    WebHostObject* host = nullptr;
    WebFrameLoadDelegate* frameLoadDelegate = nullptr;
    WebUIDelegate* uiDelegate = nullptr;
    WebPolicyDelegate* policyDelegate = nullptr;
    ScriptMessageHandler messageHandler;
    struct PendingScript {
        QString script;
        std::function<void(const Value&)> completion;
    };
    std::deque<PendingScript> pendingScripts;
    bool loading = false;
    int responseStatusCode = 0; // of the page shown
    bool maintainsBackForwardList = true;
    bool ownNavigation = false; // the next main-frame navigation was started by the host
    QUrl approvedLink;          // a clicked link the policy allowed, about to load

    void linkActivated(const QUrl& url, bool newWindow);

    void runScript(const PendingScript& s);
    void flushScripts();
};

} // namespace pf
