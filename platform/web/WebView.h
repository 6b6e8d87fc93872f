// WebView: a view that shows a web page (Qt WebEngine behind it).
//
// Loading: loadURL for an address, loadHTMLString_baseURL for a page given as
// text; relative addresses of the page resolve against the base address.
// Pages of our own come from the private scheme (WebResourceScheme.h).
//
// Scripts: evaluateWebScript runs a script in the page without waiting for it.
// Calls run in the order they were made; calls made while a page loads wait
// for its load to end and then run in order. The completion, when given,
// receives the script's value (nil when it failed or gave none).
//
// Page to host: the page calls host.postMessage(name, body) (body: any value
// JSON can carry); the script message handler receives the name and the body
// as a Value, in the order posted. The call is there from the page's start.
//
// Delegates (frame load, UI, policy; none retained) hear loads, decide
// navigations and answer the page's panels; see their headers for the
// defaults when a delegate does not respond. A click on a link (by the user or
// a script's click()) is decided by the host: the page does not follow it, the
// policy delegate is asked with WebNavigationTypeLinkClicked (a new window's
// link: the new-window query) and an allowed link loads here. Other moves of
// the page by script are reported as client redirects before the policy is
// asked. Links and window requests are only ever opened outside for http and
// https addresses. Addresses the view cannot show (unknown schemes) never load
// and are never handed to another program.
//
// Drags offering a type registered with registerForDraggedTypes go to the
// View drag operations (subclasses override them); other drags are the page's.
// The engine's own context menu is never shown.
#pragma once

#include "platform/Result.h"
#include "platform/Value.h"
#include "platform/ui/View.h"

#include <functional>
#include <memory>
#include <string>

namespace pf {

class WebFrameLoadDelegate;
class WebUIDelegate;
class WebPolicyDelegate;

class WebView : public View {
public:
    explicit WebView(const Rect& frame = Rect());
    ~WebView() override;
    std::string className() const override { return "WebView"; }

    WebFrameLoadDelegate* frameLoadDelegate() const;
    void setFrameLoadDelegate(WebFrameLoadDelegate* delegate);
    WebUIDelegate* UIDelegate() const;
    void setUIDelegate(WebUIDelegate* delegate);
    WebPolicyDelegate* policyDelegate() const;
    void setPolicyDelegate(WebPolicyDelegate* delegate);

    void loadURL(const std::string& url);
    void loadHTMLString_baseURL(const std::string& html, const std::string& baseURL);
    void stopLoading();
    void reload();
    bool isLoading() const;
    // The address of the page shown (after redirects) and its title.
    std::string mainFrameURL() const;
    std::string mainFrameTitle() const;
    // The HTTP status of the response the page shown came from: the status of
    // an error answer (400 and above), 200 for any other http or https answer
    // (the engine does not tell success statuses apart), 0 when the page did not
    // come over HTTP or nothing has loaded.
    int mainFrameResponseStatusCode() const;

    bool canGoBack() const;
    bool canGoForward() const;
    bool goBack();
    bool goForward();
    // Off: the history is emptied after every load, so back and forward stay off.
    bool maintainsBackForwardList() const;
    void setMaintainsBackForwardList(bool on);
    // The address the history's current item was first asked for (before any
    // server redirect); empty when there is no current item.
    std::string backForwardListCurrentItemOriginalURLString() const;

    void evaluateWebScript(const std::string& script, std::function<void(const Value&)> completion = {});
    // Runs the script in order with the other calls, without waiting and without
    // a value (callers that need the value use evaluateWebScript's completion).
    void stringByEvaluatingJavaScriptFromString(const std::string& script);
    // Runs name(arg, ...) with each argument written as JSON text.
    void callWebScriptMethod_withArguments(const std::string& name, const Array& arguments,
                                           std::function<void(const Value&)> completion = {});

    // Drags of registered types: draggingEntered asks draggingUpdated, which
    // subclasses override (none by default); performDragOperation takes drops.
    unsigned draggingEntered(DraggingInfo& info) override { return draggingUpdated(info); }
    unsigned draggingUpdated(DraggingInfo&) override { return 0; }

    using ScriptMessageHandler = std::function<void(const std::string& name, const Value& body)>;
    void setScriptMessageHandler(ScriptMessageHandler handler);

    // Opens an http or https address in the user's browser; refuses any other.
    static Status openURLInDefaultBrowser(const std::string& url);

    struct Private;

private:
    std::unique_ptr<Private> p_;
};

} // namespace pf
