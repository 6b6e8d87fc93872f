// The engine's page behind a WebView: loads, the script bridge, policy and panels.
#include "platform/web/engine/EngineWebView_p.h"

#include "platform/Workspace.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewPrivate.h"
#include "platform/web/engine/WebEngine_p.h"
#include "platform/web/WebFrameLoadDelegate.h"
#include "platform/web/WebPolicyDelegate.h"
#include "platform/web/WebResourceScheme.h"
#include "platform/web/WebUIDelegate.h"

#include <QFile>
#include <QMimeData>
#include <QUrl>
#include <QWebChannel>
#include <QWebEngineHistory>
#include <QWebEngineLoadingInfo>
#include <QWebEngineNewWindowRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include <cstdio>

namespace pf {

namespace {
// A link the page's delegate leaves alone goes to the browser; a failure is told on stderr.
void openOutside(const std::string& address) {
    // The result converts to true on success, so only a failed hand-over reaches the print.
    // Nothing is returned to the caller: the link counts as dealt with either way.
    if (auto opened = WebView::openURLInDefaultBrowser(address); !opened)
        std::fprintf(stderr, "WebView: %s\n", opened.errorMessage().c_str());
}
} // namespace

// The object the page's script reaches as channel.objects.host. The bridge script calls its
// invokable methods by their names as text, so renaming postMessage or linkActivated here means
// changing the strings in bridgeScript() too.
class WebHostObject : public QObject {
    Q_OBJECT
public:
    explicit WebHostObject(EngineWebView* d) : d_(d) {}
    Q_INVOKABLE void postMessage(const QString& name, const QString& json) {
        // With no handler set, the message is dropped, not kept for a later one.
        if (!d_ || !d_->messageHandler) return;
        // Text that does not parse as JSON still reaches the handler, with a default Value as its
        // body.
        auto body = web::valueOfJSON(json.toStdString());
        auto handler = d_->messageHandler; // the handler may replace itself
        handler(name.toStdString(), body.value_or(Value()));
    }
    // A link the user (or a script's click) activated in the page; the page did not follow it.
    Q_INVOKABLE void linkActivated(const QString& url, bool newWindow) {
        if (d_) d_->linkActivated(QUrl(url), newWindow);
    }
    // Set to null by ~EngineWebView before the page is deleted, so a late call from the channel
    // does nothing.
    EngineWebView* d_;
};

namespace {

// Addresses the view shows itself; anything else is neither loaded nor handed on.
bool isLoadableScheme(const QString& scheme) {
    // Entries must be in lower case, since the argument is lowered before the lookup: "HTTP"
    // matches "http", while "mailto" matches nothing and gives false.
    static const QStringList schemes = {QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("file"),
                                        QStringLiteral("data"), QStringLiteral("about"), QStringLiteral("blob"),
                                        QString::fromLatin1(kWebResourceScheme)};
    return schemes.contains(scheme.toLower());
}

WebNavigationType navigationTypeOf(QWebEnginePage::NavigationType t) {
    switch (t) {
    case QWebEnginePage::NavigationTypeLinkClicked: return WebNavigationTypeLinkClicked;
    case QWebEnginePage::NavigationTypeFormSubmitted: return WebNavigationTypeFormSubmitted;
    case QWebEnginePage::NavigationTypeBackForward: return WebNavigationTypeBackForward;
    case QWebEnginePage::NavigationTypeReload: return WebNavigationTypeReload;
    // Kinds without a case of their own, redirects among them, are reported as Other.
    default: return WebNavigationTypeOther;
    }
}

// Blocks until the user has answered. The first title in the list is the one that gives
// AlertFirstButtonReturn, so callers must put the accepting button first. The input field is
// shared, which lets the caller read its text after the panel has gone.
ModalResponse runPageAlert(const std::string& message, const std::vector<std::string>& buttons,
                           const std::shared_ptr<TextField>& input = nullptr) {
    auto alert = std::make_shared<Alert>();
    alert->setMessageText(message);
    alert->setAlertStyle(AlertStyle::Informational);
    for (const auto& b : buttons) alert->addButtonWithTitle(b);
    if (input) alert->setAccessoryView(input);
    return alert->runModal();
}

// The page's bridge: host.postMessage is there at once and forwards, in order,
// as soon as the channel is up.
QString bridgeScript() {
    // The channel library's source goes first, because connect() in the bridge needs the
    // QWebChannel constructor it defines.
    QFile f(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    QString source;
    if (f.open(QIODevice::ReadOnly)) source = QString::fromUtf8(f.readAll());
    // Calls go through a first-in, first-out queue. A postMessage("a", 1) made before the channel
    // is up is stored as ["postMessage", ["a", "1"]]; once connect() sets target, send() delivers
    // it ahead of later calls. Bodies JSON cannot express, such as a function or a cycle, become
    // "null". The click listener runs in the bubbling phase, so a page handler nearer the link can
    // cancel the click first. A jump within the page, from "p" to "p#x", is left to the engine.
    source += QStringLiteral(R"JS(
;(function () {
  if (window.host && window.host.__bridge) return;
  var queue = [], target = null;
  function send() {
    while (target && queue.length) { var m = queue.shift(); target[m[0]].apply(target, m[1]); }
  }
  function call(method, args) { queue.push([method, args]); send(); }
  window.host = {
    __bridge: true,
    postMessage: function (name, body) {
      var text;
      try { text = JSON.stringify(body === undefined ? null : body); } catch (e) { text = "null"; }
      if (text === undefined) text = "null";
      call("postMessage", [String(name), text]);
    }
  };
  // Clicked links are the host's to decide: the engine cannot tell them from a script's moves.
  window.addEventListener("click", function (e) {
    if (e.defaultPrevented || e.button !== 0) return;
    var a = e.target && e.target.closest ? e.target.closest("a[href], area[href]") : null;
    if (!a || a.hasAttribute("download")) return;
    var href = a.href;
    if (!href || /^javascript:/i.test(href)) return;
    var t = (a.getAttribute("target") || "").toLowerCase();
    var newWindow = e.ctrlKey || e.shiftKey || e.metaKey || (t !== "" && t !== "_self" && t !== "_top" && t !== "_parent");
    if (!newWindow && a.hash && href.split("#")[0] === location.href.split("#")[0]) return;
    e.preventDefault();
    call("linkActivated", [href, !!newWindow]);
  }, false);
  function connect() {
    if (typeof qt === "undefined" || !qt.webChannelTransport) { setTimeout(connect, 0); return; }
    new QWebChannel(qt.webChannelTransport, function (channel) { target = channel.objects.host; send(); });
  }
  connect();
})();
)JS");
    return source;
}

// Passes the engine's questions on to the view's delegates and falls back to a plain panel or a
// default answer where none replies. d_ becomes null during teardown, so each override that uses
// it tests it first.
class Page : public QWebEnginePage {
public:
    Page(EngineWebView* d, QObject* parent) : QWebEnginePage(web::profile(), parent), d_(d) {}
    EngineWebView* d_;

protected:
    // Decides in a fixed order: a link already approved passes at once, a script's move is
    // announced to the load delegate, then the policy delegate is asked, and last the scheme
    // decides.
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override {
        if (!d_ || !d_->owner) return false;
        WebView* v = d_->owner;
        const std::string address = url.toString(QUrl::FullyEncoded).toStdString();
        const bool loadable = isLoadableScheme(url.scheme());
        // Read before the next line clears it: the flag vouches for one main-frame navigation
        // only. A subframe's request leaves it set for the main frame's.
        const bool ours = isMainFrame && d_->ownNavigation;
        if (isMainFrame) d_->ownNavigation = false;
        // linkActivated() has already put this address to the policy delegate, so it is not asked
        // twice. The approval is used up here, and a later move to the same address is asked about
        // again.
        if (isMainFrame && d_->approvedLink.isValid() && url == d_->approvedLink) {
            d_->approvedLink = QUrl(); // a clicked link the policy already allowed
            return loadable;
        }
        // Clicks on links come through the page's bridge, so a "link" here is a
        // script's move (or a frame's own load).
        const bool scriptMove = isMainFrame && !ours &&
                                (type == NavigationTypeLinkClicked || type == NavigationTypeOther ||
                                 (type == NavigationTypeRedirect && !loadable));
        if (scriptMove) {
            if (auto* fl = d_->frameLoadDelegate) fl->webView_willPerformClientRedirectToURL_delay_fireDate_forFrame(v, address);
            if (!d_ || d_->owner != v) return false;
        }
        WebNavigationAction action;
        // The link-clicked type is kept for linkActivated(), so a delegate can take it as a real
        // click.
        action.navigationType = type == NavigationTypeLinkClicked ? WebNavigationTypeOther : navigationTypeOf(type);
        action.url = address;
        action.isMainFrame = isMainFrame;
        if (auto* pd = d_->policyDelegate) {
            auto decision = pd->webView_decidePolicyForNavigationAction_request_frame_decisionListener(v, action);
            // Only Ignore ends the matter here. With any other outcome, or no delegate, the scheme
            // still has the last word, so an allowed "mailto:" address is refused below.
            if (decision == WebPolicyAction::Ignore) return false;
        }
        return loadable;
    }

    void javaScriptAlert(const QUrl&, const QString& msg) override {
        WebView* v = d_ ? d_->owner : nullptr;
        // A delegate returning true has dealt with the alert itself; otherwise the plain panel is
        // shown.
        if (v && d_->uiDelegate && d_->uiDelegate->webView_runJavaScriptAlertPanelWithMessage(v, msg.toStdString())) return;
        runPageAlert(msg.toStdString(), {"OK"});
    }

    bool javaScriptConfirm(const QUrl&, const QString& msg) override {
        WebView* v = d_ ? d_->owner : nullptr;
        // An empty answer means the delegate leaves the question to the plain panel; false is a
        // real answer and is returned as such.
        if (v && d_->uiDelegate)
            if (auto answer = d_->uiDelegate->webView_runJavaScriptConfirmPanelWithMessage(v, msg.toStdString())) return *answer;
        // Whatever ends the panel other than the first button, OK, counts as a refusal.
        return runPageAlert(msg.toStdString(), {"OK", "Cancel"}) == AlertFirstButtonReturn;
    }

    bool javaScriptPrompt(const QUrl&, const QString& msg, const QString& defaultValue, QString* result) override {
        WebView* v = d_ ? d_->owner : nullptr;
        if (v && d_->uiDelegate) {
            // The answer has two levels. An empty outer value means the delegate did not handle
            // the prompt, so the plain panel follows; an empty inner value means the user
            // cancelled. An empty string is still an answer: the page gets "" and the method
            // returns true.
            if (auto answer = d_->uiDelegate->webView_runJavaScriptTextInputPanelWithPrompt_defaultText(
                    v, msg.toStdString(), defaultValue.toStdString())) {
                if (!*answer) return false;
                *result = web::qs(**answer);
                return true;
            }
        }
        // Held here as well as by the alert, because its text is read after the panel has closed.
        auto field = std::make_shared<TextField>(Rect(0, 0, 300, 24));
        field->setStringValue(defaultValue.toStdString());
        if (runPageAlert(msg.toStdString(), {"OK", "Cancel"}, field) != AlertFirstButtonReturn) return false;
        *result = web::qs(field->stringValue());
        return true;
    }

    QStringList chooseFiles(FileSelectionMode mode, const QStringList&, const QStringList&) override {
        WebView* v = d_ ? d_->owner : nullptr;
        QStringList out;
        // An empty list tells the page that nothing was chosen; there is no panel to fall back on.
        if (!v || !d_->uiDelegate) return out;
        auto files = d_->uiDelegate->webView_runOpenPanelForFileButtonWithResultListener(v, mode == FileSelectOpenMultiple);
        if (!files) return out;
        for (const auto& f : *files) {
            out << web::qs(f);
            // Outside multiple mode the page gets one file at most: if the delegate returns a and
            // b, only a is passed on.
            if (mode != FileSelectOpenMultiple) break;
        }
        return out;
    }

    // The empty body keeps the page's console output out of the program's own log.
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString&, int, const QString&) override {}
};

// The engine's view: drags of registered types go to the View operations, the
// rest to the page; the engine's context menu is not shown.
class EngineView : public ui::Hosted<QWebEngineView> {
public:
    explicit EngineView(View::Impl* d) : Hosted<QWebEngineView>(d) {}

protected:
    // Registered types are the View's own names, so each is turned into its MIME type before it is
    // compared with what the drag carries. One match is enough.
    bool offersRegisteredType(const QMimeData* data) const {
        View* v = viewImpl()->owner;
        if (!v || !data) return false;
        for (const std::string& t : v->registeredDraggedTypes())
            if (data->hasFormat(QString::fromStdString(Pasteboard::mimeTypeForType(t)))) return true;
        return false;
    }
    // Enter, move and drop each repeat the same test, so one drag stays with the same receiver as
    // long as its data and the registered types do not change.
    void dragEnterEvent(QDragEnterEvent* e) override {
        if (offersRegisteredType(e->mimeData())) ui::dispatchDrag(viewImpl(), e);
        else QWebEngineView::dragEnterEvent(e);
    }
    void dragMoveEvent(QDragMoveEvent* e) override {
        if (offersRegisteredType(e->mimeData())) ui::dispatchDrag(viewImpl(), e);
        else QWebEngineView::dragMoveEvent(e);
    }
    // A leave event carries no data to test, so both possible receivers are told and either can
    // clear its drag state.
    void dragLeaveEvent(QDragLeaveEvent* e) override {
        ui::dispatchDragLeave(viewImpl(), e);
        QWebEngineView::dragLeaveEvent(e);
    }
    void dropEvent(QDropEvent* e) override {
        if (offersRegisteredType(e->mimeData())) ui::dispatchDrag(viewImpl(), e);
        else QWebEngineView::dropEvent(e);
    }
    // Accepting the event keeps it from travelling on to the parent widget.
    void contextMenuEvent(QContextMenuEvent* e) override { e->accept(); }
};

} // namespace

// The engine names a page without a title after its address; such a page has no title.
static QString pageTitle(QWebEnginePage* page) {
    const QString t = page->title();
    const QUrl u = page->url();
    if (t == u.toString() || t == u.toDisplayString() || t == u.toString(QUrl::RemoveScheme).mid(2)) return QString();
    return t;
}

// Takes a click reported by the bridge, whose script has already cancelled the engine's own
// handling. Whatever is to happen must therefore be started here: the browser, another view or a
// load in this page.
void EngineWebView::linkActivated(const QUrl& url, bool newWindow) {
    WebView* v = owner;
    if (!v || !url.isValid()) return;
    const std::string address = url.toString(QUrl::FullyEncoded).toStdString();
    WebNavigationAction action;
    action.navigationType = WebNavigationTypeLinkClicked;
    action.url = address;
    action.linkURL = address;
    // Stays empty both without a policy delegate and when the delegate gives no answer; either way
    // the link goes to the browser, even if this view could show it.
    std::optional<WebPolicyAction> decision;
    if (policyDelegate)
        decision = newWindow ? policyDelegate->webView_decidePolicyForNewWindowAction_request_newFrameName_decisionListener(v, action)
                             : policyDelegate->webView_decidePolicyForNavigationAction_request_frame_decisionListener(v, action);
    // The delegate may have let go of the view while deciding, so nothing is done for a view that
    // is no longer the owner.
    if (owner != v) return;
    if (!decision) {
        openOutside(address);
        return;
    }
    if (*decision == WebPolicyAction::Ignore) return;
    if (newWindow) {
        // If the UI delegate supplies no view, the link is dropped; it does not fall back to
        // loading in this page.
        WebView* target = uiDelegate ? uiDelegate->webView_createWebViewWithRequest(v, address) : nullptr;
        if (target) target->loadURL(address);
        return;
    }
    if (!isLoadableScheme(url.scheme())) return;
    // Must be set before load(), since acceptNavigationRequest() compares the coming request with
    // it.
    approvedLink = url;
    // Set without waiting for the engine's start signal, so that scripts evaluated from now on
    // queue for the new page.
    loading = true;
    page->load(url);
}

void EngineWebView::runScript(const PendingScript& s) {
    if (!page) return;
    // The result arrives later, when the caller's PendingScript may be gone, so the callback works
    // on its own copy. Scripts run in the main world and so see the page's globals, window.host
    // included.
    auto completion = s.completion;
    if (completion)
        page->runJavaScript(s.script, QWebEngineScript::MainWorld, [completion](const QVariant& r) { completion(web::valueOfVariant(r)); });
    else
        page->runJavaScript(s.script, QWebEngineScript::MainWorld);
}

void EngineWebView::flushScripts() {
    // The flag is read again on each round, so a load that begins in between holds back the rest.
    // Each entry leaves the queue before it runs.
    while (!loading && !pendingScripts.empty()) {
        PendingScript s = std::move(pendingScripts.front());
        pendingScripts.pop_front();
        runScript(s);
    }
}

// The delegate and handler members are references to the front's own fields, so a change made
// there is seen here at once, and the front's fields must outlive this object. The owner must
// already be set, as its impl() is needed for the view.
EngineWebView::EngineWebView(WebView::Private* front)
    : owner(front->owner), frameLoadDelegate(front->frameLoadDelegate), uiDelegate(front->uiDelegate),
      policyDelegate(front->policyDelegate), messageHandler(front->messageHandler) {
    EngineWebView* d = this;
    auto* view = new EngineView(owner->impl());
    d->view = view;
    d->page = new Page(d, view);
    // The cookie store watches the profile from before the first page sets a cookie.
    web::engineCookies();
    d->page->settings()->setAttribute(QWebEngineSettings::FocusOnNavigationEnabled, false);
    // Every unknown scheme comes to acceptNavigationRequest, which refuses it: the
    // engine then never hands an address to another program itself.
    d->page->settings()->setUnknownUrlSchemePolicy(QWebEngineSettings::AllowAllUnknownUrlSchemes);
    // The page owns the channel and the channel owns the host object, so deleting the page removes
    // all three. The registered name "host" must match channel.objects.host in the bridge script.
    d->channel = new QWebChannel(d->page);
    d->host = new WebHostObject(d);
    d->host->setParent(d->channel);
    d->channel->registerObject(QStringLiteral("host"), d->host);
    d->page->setWebChannel(d->channel, QWebEngineScript::MainWorld);
    QWebEngineScript bridge;
    bridge.setName(QStringLiteral("host-bridge"));
    // Injected at document creation so that window.host exists before the page's own scripts run.
    bridge.setInjectionPoint(QWebEngineScript::DocumentCreation);
    bridge.setWorldId(QWebEngineScript::MainWorld);
    // Subframes get no bridge: a link clicked in one comes to acceptNavigationRequest() and not to
    // linkActivated().
    bridge.setRunsOnSubFrames(false);
    bridge.setSourceCode(bridgeScript());
    d->page->scripts().insert(bridge);
    view->setPage(d->page);
    view->setContextMenuPolicy(Qt::NoContextMenu);

    QObject::connect(d->page, &QWebEnginePage::loadingChanged, d->page, [d](const QWebEngineLoadingInfo& info) {
        WebView* v = d->owner;
        if (!v) return;
        switch (info.status()) {
        case QWebEngineLoadingInfo::LoadStartedStatus:
            // Also covers loads the page starts itself, which pass through none of the methods
            // that set the flag early.
            d->loading = true;
            if (auto* fl = d->frameLoadDelegate) fl->webView_didStartProvisionalLoadForFrame(v);
            return;
        case QWebEngineLoadingInfo::LoadSucceededStatus: {
            d->loading = false;
            const QString scheme = info.url().scheme().toLower();
            // A success reports no HTTP status here, so 200 stands for any http or https page, and
            // 0 for schemes without one, such as file.
            d->responseStatusCode = scheme == u"http" || scheme == u"https" ? 200 : 0;
            // With the list switched off, the history is emptied after each successful load, so
            // there is nothing to go back to.
            if (!d->maintainsBackForwardList_) d->page->history()->clear();
            if (auto* fl = d->frameLoadDelegate) fl->webView_didFinishLoadForFrame(v);
            break;
        }
        case QWebEngineLoadingInfo::LoadStoppedStatus:
        case QWebEngineLoadingInfo::LoadFailedStatus: {
            d->loading = false;
            if (info.status() == QWebEngineLoadingInfo::LoadFailedStatus &&
                info.errorDomain() == QWebEngineLoadingInfo::HttpStatusCodeDomain) {
                // An HTTP error status is a page like any other.
                d->responseStatusCode = info.errorCode();
                if (auto* fl = d->frameLoadDelegate) fl->webView_didFinishLoadForFrame(v);
                break;
            }
            WebError error;
            error.code = info.status() == QWebEngineLoadingInfo::LoadStoppedStatus
                             ? int(URLErrorCancelled)
                             : urlErrorCodeForEngineError(info.errorCode());
            // Zero would read as no error, so a failure without a known code gets the unknown one.
            // responseStatusCode keeps its value on this path.
            if (error.code == 0) error.code = URLErrorUnknown;
            error.localizedDescription = info.errorString().toStdString();
            error.failingURL = info.url().toString(QUrl::FullyEncoded).toStdString();
            if (auto* fl = d->frameLoadDelegate) fl->webView_didFailProvisionalLoadWithError_forFrame(v, error);
            break;
        }
        }
        // Scripts run after the delegate has been told. The owner is tested again because that
        // call may have let go of the view, and if it started a new load, the queue stays put.
        if (d->owner) d->flushScripts();
    });
    QObject::connect(d->page, &QWebEnginePage::titleChanged, d->page, [d](const QString&) {
        const QString title = pageTitle(d->page);
        // Untitled pages are not reported, so the delegate never receives an address posing as a
        // title.
        if (!title.isEmpty() && d->owner && d->frameLoadDelegate)
            d->frameLoadDelegate->webView_didReceiveTitle_forFrame(d->owner, title.toStdString());
    });
    QObject::connect(d->page, &QWebEnginePage::windowCloseRequested, d->page, [d] {
        // The view does not close itself; without a UI delegate the request has no effect.
        if (d->owner && d->uiDelegate) d->uiDelegate->webViewClose(d->owner);
    });
    QObject::connect(d->page, &QWebEnginePage::newWindowRequested, d->page, [d](QWebEngineNewWindowRequest& request) {
        WebView* v = d->owner;
        if (!v) return;
        const std::string address = request.requestedUrl().toString(QUrl::FullyEncoded).toStdString();
        // Links opening windows come through the bridge; this is a script's window.open.
        WebNavigationAction action;
        action.navigationType = WebNavigationTypeOther;
        action.url = address;
        std::optional<WebPolicyAction> decision;
        if (auto* pd = d->policyDelegate)
            decision = pd->webView_decidePolicyForNewWindowAction_request_newFrameName_decisionListener(v, action);
        // Follows the same rules as a clicked link: no answer goes to the browser, Ignore drops
        // it, and otherwise the UI delegate supplies the view.
        if (!decision) {
            openOutside(address);
            return;
        }
        if (*decision == WebPolicyAction::Ignore || !d->uiDelegate) return;
        WebView* target = d->uiDelegate->webView_createWebViewWithRequest(v, address);
        // A window.open() without an address has nothing to load, so the new view is left as the
        // delegate made it.
        if (target && !address.empty()) target->loadURL(address);
    });
    View::Impl::replaceWidget(owner, view, true);
}

EngineWebView::~EngineWebView() {
    EngineWebView* d = this;
    // These are references, so the front's own fields are cleared. That comes first, so callbacks
    // arriving during the teardown find no owner and return.
    d->owner = nullptr;
    d->messageHandler = nullptr;
    if (d->host) d->host->d_ = nullptr;
    if (d->page) {
        static_cast<Page*>(d->page)->d_ = nullptr;
        // The signal handlers hold a plain pointer to this object, so they are cut off before the
        // page is taken out of the view and deleted.
        QObject::disconnect(d->page, nullptr, nullptr, nullptr);
        if (d->view) d->view->setPage(nullptr);
        delete d->page;
        d->page = nullptr;
    }
}

void EngineWebView::loadURL(const std::string& url) {
    const QUrl u(web::qs(url));
    ownNavigation = true;
    // Scripts called from now on are for the new page.
    if (u.isValid() && !u.isEmpty()) loading = true;
    page->load(u);
}

void EngineWebView::loadHTMLString_baseURL(const std::string& html, const std::string& baseURL) {
    ownNavigation = true;
    loading = true;
    page->setHtml(web::qs(html), QUrl(web::qs(baseURL)));
}

void EngineWebView::stopLoading() {
    page->triggerAction(QWebEnginePage::Stop);
    // A load stopped before the engine started it reports nothing: scripts
    // must not wait for it.
    ownNavigation = false;
    // ownNavigation is cleared above so that the next script's move is not mistaken for the
    // host's. With loading off, the waiting scripts run in whatever page is there.
    loading = false;
    flushScripts();
}

void EngineWebView::reload() {
    // Marks the navigation as the host's, but leaves loading to the engine's start signal, unlike
    // loadURL().
    ownNavigation = true;
    page->triggerAction(QWebEnginePage::Reload);
}

std::string EngineWebView::mainFrameURL() const { return page->url().toString(QUrl::FullyEncoded).toStdString(); }
std::string EngineWebView::mainFrameTitle() const { return pageTitle(page).toStdString(); }

bool EngineWebView::canGoBack() const { return page->history()->canGoBack(); }
bool EngineWebView::canGoForward() const { return page->history()->canGoForward(); }

bool EngineWebView::goBack() {
    // Returns before the flag is set: with no navigation to use it up, it would hide the next
    // script's move.
    if (!canGoBack()) return false;
    ownNavigation = true;
    page->history()->back();
    return true;
}

bool EngineWebView::goForward() {
    if (!canGoForward()) return false;
    ownNavigation = true;
    page->history()->forward();
    return true;
}

void EngineWebView::setMaintainsBackForwardList(bool on) {
    maintainsBackForwardList_ = on;
    // Drops the entries held so far; the loadingChanged handler then clears after each later
    // success.
    if (!on) page->history()->clear();
}

std::string EngineWebView::backForwardListCurrentItemOriginalURLString() const {
    const QWebEngineHistoryItem item = page->history()->currentItem();
    if (!item.isValid()) return {};
    return item.originalUrl().toString(QUrl::FullyEncoded).toStdString();
}

void EngineWebView::evaluateWebScript(const std::string& script, std::function<void(const Value&)> completion) {
    PendingScript s{web::qs(script), std::move(completion)};
    // A script also waits while older ones are queued, which keeps the call order. If A was queued
    // during a load and the delegate evaluates B on being told it finished, loading is already
    // false but B still goes behind A.
    if (loading || !pendingScripts.empty()) {
        pendingScripts.push_back(std::move(s));
        return;
    }
    runScript(s);
}

namespace web {

std::unique_ptr<WebViewEngine> makeEngineWebView(WebView::Private* view) { return std::make_unique<EngineWebView>(view); }

} // namespace web

} // namespace pf

#include "EngineWebView.moc"
