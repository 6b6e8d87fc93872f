// The web view's own side: its delegates and handler, and the calls it hands
// to the engine's page (the engine library loads with the first view).
#include "platform/web/WebView.h"

#include "platform/Workspace.h"
#include "platform/net/WebError.h"
#include "platform/ui/ViewPrivate.h"
#include "platform/web/WebBackend_p.h"
#include "platform/web/WebFrameLoadDelegate.h"

#include <QString>
#include <QUrl>

namespace pf {

// Forwards a web view's calls to an engine object made by the engine library, and gives fixed
// answers when there is none. The constructor asks for the engine; the calls below only test
// whether it is there and do not ask again. Delegates and the message handler are stored in the
// Private object, to which the engine is given a pointer. Without an engine, loads report a
// failure to the frame load delegate and scripts complete with nil. openURLInDefaultBrowser stands
// apart and needs no engine.
WebView::WebView(const Rect& frame) : View(frame, std::make_unique<View::Impl>(true)), p_(std::make_unique<Private>()) {
    // Set before the engine is made, since makeViewEngine receives this Private object and may
    // look up its view through it.
    p_->owner = this;
    if (auto* library = web::engineLibrary()) p_->engine = library->makeViewEngine(p_.get());
}

// The engine was given a raw pointer to the Private object, so it is destroyed first, while the
// delegates, the handler and the view itself still exist.
WebView::~WebView() { p_->engine.reset(); }

WebFrameLoadDelegate* WebView::frameLoadDelegate() const { return p_->frameLoadDelegate; }
void WebView::setFrameLoadDelegate(WebFrameLoadDelegate* delegate) { p_->frameLoadDelegate = delegate; }
WebUIDelegate* WebView::UIDelegate() const { return p_->uiDelegate; }
void WebView::setUIDelegate(WebUIDelegate* delegate) { p_->uiDelegate = delegate; }
WebPolicyDelegate* WebView::policyDelegate() const { return p_->policyDelegate; }
void WebView::setPolicyDelegate(WebPolicyDelegate* delegate) { p_->policyDelegate = delegate; }

namespace {
// Without the engine a load fails at once, saying why.
void failWithoutEngine(WebView* view, WebFrameLoadDelegate* delegate, const std::string& url) {
    if (!delegate) return;
    WebError error;
    error.code = URLErrorUnknown;
    error.localizedDescription = "the web support is not installed";
    error.failingURL = url;
    delegate->webView_didFailProvisionalLoadWithError_forFrame(view, error);
}
} // namespace

void WebView::loadURL(const std::string& url) {
    if (p_->engine) p_->engine->loadURL(url);
    else failWithoutEngine(this, p_->frameLoadDelegate, url);
}

void WebView::loadHTMLString_baseURL(const std::string& html, const std::string& baseURL) {
    if (p_->engine) p_->engine->loadHTMLString_baseURL(html, baseURL);
    else failWithoutEngine(this, p_->frameLoadDelegate, baseURL);
}

void WebView::stopLoading() {
    if (p_->engine) p_->engine->stopLoading();
}
void WebView::reload() {
    if (p_->engine) p_->engine->reload();
}
bool WebView::isLoading() const { return p_->engine && p_->engine->isLoading(); }
std::string WebView::mainFrameURL() const { return p_->engine ? p_->engine->mainFrameURL() : std::string(); }
std::string WebView::mainFrameTitle() const { return p_->engine ? p_->engine->mainFrameTitle() : std::string(); }
int WebView::mainFrameResponseStatusCode() const { return p_->engine ? p_->engine->mainFrameResponseStatusCode() : 0; }
bool WebView::canGoBack() const { return p_->engine && p_->engine->canGoBack(); }
bool WebView::canGoForward() const { return p_->engine && p_->engine->canGoForward(); }
bool WebView::goBack() { return p_->engine && p_->engine->goBack(); }
bool WebView::goForward() { return p_->engine && p_->engine->goForward(); }
// Without an engine this answers true, the same default as the stored setting, and the setter
// below has no effect, so switching the list off is not remembered.
bool WebView::maintainsBackForwardList() const { return !p_->engine || p_->engine->maintainsBackForwardList(); }
void WebView::setMaintainsBackForwardList(bool on) {
    if (p_->engine) p_->engine->setMaintainsBackForwardList(on);
}
std::string WebView::backForwardListCurrentItemOriginalURLString() const {
    return p_->engine ? p_->engine->backForwardListCurrentItemOriginalURLString() : std::string();
}

void WebView::evaluateWebScript(const std::string& script, std::function<void(const Value&)> completion) {
    if (p_->engine) p_->engine->evaluateWebScript(script, std::move(completion));
    else if (completion) completion(Value());
}

void WebView::stringByEvaluatingJavaScriptFromString(const std::string& script) { evaluateWebScript(script); }

// Builds the call as script text: the name "show" with the arguments "a" and 3 gives show("a",3);
// and no arguments give show();. The name goes in as written, so a dotted name works too. Each
// argument becomes a JSON literal, so nil and objects arrive as null. The text then takes the same
// path as any other script, including its order and its answer without an engine.
void WebView::callWebScriptMethod_withArguments(const std::string& name, const Array& arguments,
                                               std::function<void(const Value&)> completion) {
    std::string script = name + "(";
    for (size_t i = 0; i < arguments.size(); ++i) {
        if (i) script += ',';
        script += web::jsonText(arguments[i]);
    }
    script += ");";
    evaluateWebScript(script, std::move(completion));
}

void WebView::setScriptMessageHandler(ScriptMessageHandler handler) { p_->messageHandler = std::move(handler); }

Status WebView::openURLInDefaultBrowser(const std::string& url) {
    const QUrl u(QString::fromStdString(url));
    const QString scheme = u.scheme().toLower();
    // The host test refuses addresses that have the right scheme but name no server.
    if (!u.isValid() || (scheme != u"http" && scheme != u"https") || u.host().isEmpty())
        return Error::withMessage("not an http or https address: " + url);
    // Passes on the parsed address written out again, not the caller's text, so what is opened is
    // what was checked above.
    return Workspace::sharedWorkspace().openURL(u.toString(QUrl::FullyEncoded).toStdString());
}

} // namespace pf
