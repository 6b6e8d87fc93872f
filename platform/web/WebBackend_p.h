// Internal to the web layer: the engine is a library of Frameworks/
// ("libpfwebengine.so") loaded by the first web view or cookie query, so a
// program that shows no page never maps Qt WebEngine. These are the calls the
// views and the cookie store make into it.
#pragma once

#include "platform/Object.h"
#include "platform/Value.h"
#include "platform/web/HTTPCookieStorage.h"
#include "platform/web/WebView.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QVariant;

namespace pf {

// What a web view keeps of its own; the engine reads the delegates and the
// message handler from it.
struct WebView::Private {
    WebView* owner = nullptr;
    WebFrameLoadDelegate* frameLoadDelegate = nullptr;
    WebUIDelegate* uiDelegate = nullptr;
    WebPolicyDelegate* policyDelegate = nullptr;
    ScriptMessageHandler messageHandler;
    std::unique_ptr<class WebViewEngine> engine; // null when the engine is not installed
};

// One page of the engine behind a web view.
class WebViewEngine {
public:
    virtual ~WebViewEngine();
    virtual void loadURL(const std::string& url) = 0;
    virtual void loadHTMLString_baseURL(const std::string& html, const std::string& baseURL) = 0;
    virtual void stopLoading() = 0;
    virtual void reload() = 0;
    virtual bool isLoading() const = 0;
    virtual std::string mainFrameURL() const = 0;
    virtual std::string mainFrameTitle() const = 0;
    virtual int mainFrameResponseStatusCode() const = 0;
    virtual bool canGoBack() const = 0;
    virtual bool canGoForward() const = 0;
    virtual bool goBack() = 0;
    virtual bool goForward() = 0;
    virtual bool maintainsBackForwardList() const = 0;
    virtual void setMaintainsBackForwardList(bool on) = 0;
    virtual std::string backForwardListCurrentItemOriginalURLString() const = 0;
    virtual void evaluateWebScript(const std::string& script, std::function<void(const Value&)> completion) = 0;
};

class WebCookieEngine {
public:
    virtual ~WebCookieEngine();
    virtual std::vector<HTTPCookie> cookies() const = 0;
    virtual std::vector<HTTPCookie> cookiesForURL(const std::string& url) const = 0;
    virtual void deleteCookie(const HTTPCookie& cookie) = 0;
};

// The engine library's principal object (class name kWebEngineLibraryName).
class WebEngineLibrary : public Object {
public:
    ~WebEngineLibrary() override;
    std::string className() const override { return "WebEngineLibrary"; }
    // Makes the engine's page for a new view, its widget already in the view.
    virtual std::unique_ptr<WebViewEngine> makeViewEngine(WebView::Private* view) = 0;
    virtual WebCookieEngine& cookieEngine() = 0;
};

namespace web {

inline constexpr const char* kWebEngineLibraryName = "pfwebengine";

// The engine, loaded on the first call and kept for the process; null (with the
// reason on stderr, once) when the library is missing or broken.
WebEngineLibrary* engineLibrary();

// JSON text of a value: strings escaped for a script, numbers written without
// the user's locale, data as base64 text, dates as seconds since 1970; objects
// are null.
std::string jsonText(const Value& value);
// A value of JSON text (any JSON value, not only objects); nullopt when malformed.
std::optional<Value> valueOfJSON(const std::string& text);
// A value of a script's result.
Value valueOfVariant(const QVariant& v);

} // namespace web

} // namespace pf
