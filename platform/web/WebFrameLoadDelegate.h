// WebFrameLoadDelegate: hears how the main frame of a web view loads.
//
// Every operation is optional: the empty defaults stand for a delegate that
// does not implement it. Calls come on the main thread. The delegate is not
// retained; its owner clears it (WebView::setFrameLoadDelegate(nullptr)) first.
#pragma once

#include "platform/net/WebError.h"

#include <string>

namespace pf {

class WebView;

class WebFrameLoadDelegate {
public:
    virtual ~WebFrameLoadDelegate() = default;
    virtual void webView_didStartProvisionalLoadForFrame(WebView*) {}
    virtual void webView_didReceiveTitle_forFrame(WebView*, const std::string& /*title*/) {}
    // The load ended; WebView::mainFrameURL() is the address the response came from.
    virtual void webView_didFinishLoadForFrame(WebView*) {}
    // The load failed before the page was shown (or was cancelled: URLErrorCancelled).
    virtual void webView_didFailProvisionalLoadWithError_forFrame(WebView*, const WebError&) {}
    // The page moved its frame by script (location assignment or a timed refresh);
    // reported before the navigation is decided, also for addresses it cannot show.
    virtual void webView_willPerformClientRedirectToURL_delay_fireDate_forFrame(WebView*, const std::string& /*url*/) {}
};

} // namespace pf
