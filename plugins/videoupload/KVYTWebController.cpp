/*
 * Runs a small browser pane: the constructor lays out a button bar above a web view and makes the
 * controller that view's policy, frame-load and UI delegate. The buttons call the public
 * navigation methods, and the web view's callbacks come back here to drive the spinner and the
 * enabled state of the buttons. The pane starts on a blank page with history off; goStartPage()
 * turns history on and goes home. showingBlank_ remembers that the blank page was the last one put
 * up, which changes what reload() does.
 */
#include "plugins/videoupload/KVYTWebController.h"

#include "plugins/videoupload/KVYTSettings.h"

#include "platform/UserDefaults.h"
#include "platform/net/WebError.h"
#include "platform/ui/Button.h"
#include "platform/ui/ProgressIndicator.h"
#include "platform/ui/SavePanel.h"
#include "platform/ui/View.h"
#include "platform/web/WebView.h"
#include "sdk/core/ZRLocalize.h"
#include "sdk/ui/ZRUtilitiesDialog.h"

namespace {

// Without a localization object the identifier itself is returned, so a tooltip still gets some
// text.
std::string text(const std::string& id)
{
    auto* l = ZRLocalize::getLocalizeObject();
    return l ? l->getLocalizedString(id) : id;
}

constexpr double kBarHeight = 34;
constexpr const char* kBlankPage = "<html><head><title></title></head><body></body></html>";

} // namespace

KVYTWebController::KVYTWebController()
{
    kvyt::registerSettings();
    view_ = std::make_shared<pf::View>(pf::Rect(0, 0, 800, 600));
    view_->setAutoresizesSubviews(true);
    const double W = 800, H = 600;
    // The bar is the top 34 units of the view. With H = 600 the web view ends at y = 566 and a
    // button spans 571 to 595; 40-wide buttons placed 44 apart leave gaps of 4. The flexible lower
    // margin keeps them at the top edge when the view grows.
    auto button = [this, H](const char* title, const char* tipID, double x, std::function<void()> action) {
        auto b = std::make_shared<pf::Button>(pf::Rect(x, H - kBarHeight + 5, 40, 24));
        b->setTitle(title);
        b->setToolTip(text(tipID));
        b->setAutoresizingMask(pf::ViewMinYMargin);
        b->setHandler([action](pf::Control&) { action(); });
        view_->addSubview(b);
        return b;
    };
    backButton_ = button("\u25C0", "IDGZ_KV2_SHOW_PREVIOUS_PAGE", 8, [this] { goBackWebView(); });
    fowordButton_ = button("\u25B6", "IDGZ_KV2_SHOW_NEXT_PAGE", 52, [this] { goForwardWebView(); });
    reloadButton_ = button("\u21BB", "IDGZ_REFRESH", 96, [this] { reload(); });
    homeButton_ = button("\u2302", "IDGZ_KV2_BACK_TO_MY_VIDEOS", 140, [this] { goHome(); });
    progressCircle_ = std::make_shared<pf::ProgressIndicator>(pf::Rect(W - 32, H - kBarHeight + 7, 20, 20));
    progressCircle_->setAutoresizingMask(pf::ViewMinXMargin | pf::ViewMinYMargin);
    progressCircle_->setIndeterminate(true);
    progressCircle_->setDisplayedWhenStopped(false);
    view_->addSubview(progressCircle_);
    webView_ = std::make_shared<pf::WebView>(pf::Rect(0, 0, W, H - kBarHeight));
    webView_->setAutoresizingMask(pf::ViewWidthSizable | pf::ViewHeightSizable);
    webView_->setPolicyDelegate(this);
    webView_->setFrameLoadDelegate(this);
    webView_->setUIDelegate(this);
    view_->addSubview(webView_);
    // Has to come last: it uses the spinner, the web view and the buttons, which must all exist by
    // now.
    clearBackForwardList();
}

// webView() hands out shared ownership, so the web view may outlive the controller. Its delegates
// are cleared so that no callback reaches a destroyed object.
KVYTWebController::~KVYTWebController()
{
    webView_->setPolicyDelegate(nullptr);
    webView_->setFrameLoadDelegate(nullptr);
    webView_->setUIDelegate(nullptr);
}

std::string KVYTWebController::homePageURL()
{
    const std::string url = kvyt::serviceBase(kTevUDYTMyVideosURL);
    return url;
}

// Looks only at the external-browser list. An entry that is not a string ends the list just as an
// empty one does, so entries after it have no effect.
bool KVYTWebController::needToOpenDefaultBrowser(const std::string& url)
{
    // The list ends at its first empty entry.
    for (const auto& d : pf::UserDefaults::standardUserDefaults().arrayForKey(kTevUDYTExternalBrowserDomains)) {
        if (!d.isString() || d.stringValue().empty())
            break;
        if (kvyt::isHostUnder(url, d.stringValue()))
            return true;
    }
    return false;
}

void KVYTWebController::open(const std::string& url)
{
    if (openInBrowser_)
        openInBrowser_(url);
    else
        (void)pf::WebView::openURLInDefaultBrowser(url);
}

void KVYTWebController::loadURL(const std::string& url)
{
    // An empty address leaves the current page and showingBlank_ as they are; goHome() relies on
    // this when there is no home address.
    if (url.empty())
        return;
    showingBlank_ = false;
    webView_->loadURL(url);
}

void KVYTWebController::goHome()
{
    loadURL(homePageURL());
}

void KVYTWebController::goStartPage()
{
    // clearBackForwardList() switched history off, so it is switched on again before the home page
    // is loaded.
    webView_->setMaintainsBackForwardList(true);
    goHome();
}

void KVYTWebController::reload()
{
    // Reloading the blank page would show nothing new, so reload goes to the home page instead.
    if (showingBlank_)
        return goHome();
    webView_->reload();
}

void KVYTWebController::clearBackForwardList()
{
    // The running load is stopped first, so that it cannot replace the blank page. Switching the
    // list off is what drops the history, and the buttons are refreshed at the end to match.
    stopLoding();
    webView_->setMaintainsBackForwardList(false);
    showingBlank_ = true;
    webView_->loadHTMLString_baseURL(kBlankPage, "about:blank");
    updateButtons();
}

void KVYTWebController::stopLoding()
{
    // The flag and the spinner are reset here directly, without waiting for a callback from the
    // web view.
    progressCircleLoding_ = false;
    progressCircle_->stopAnimation();
    webView_->stopLoading();
}

void KVYTWebController::goForwardWebView()
{
    webView_->goForward();
}

void KVYTWebController::goBackWebView()
{
    webView_->goBack();
}

bool KVYTWebController::isEnabledbBackButton() const { return webView_->canGoBack(); }
bool KVYTWebController::isEnabledbFowordButton() const { return webView_->canGoForward(); }
bool KVYTWebController::isEnabledbHomeButton() const { return !homePageURL().empty(); }

// The states are read from the web view and the home setting at each call and not cached, so this
// must run again whenever either may have changed.
void KVYTWebController::updateButtons()
{
    backButton_->setEnabled(isEnabledbBackButton());
    fowordButton_->setEnabled(isEnabledbFowordButton());
    homeButton_->setEnabled(isEnabledbHomeButton());
}

std::optional<pf::WebPolicyAction>
KVYTWebController::webView_decidePolicyForNavigationAction_request_frame_decisionListener(
    pf::WebView*, const pf::WebNavigationAction& action)
{
    // Only clicked links are checked against the list; other navigation, such as loadURL() or a
    // form, stays in the pane. Ignore goes with open(), or the page would load in both places.
    if (action.navigationType == pf::WebNavigationTypeLinkClicked && needToOpenDefaultBrowser(action.url)) {
        open(action.url);
        return pf::WebPolicyAction::Ignore;
    }
    return pf::WebPolicyAction::Use;
}

std::optional<pf::WebPolicyAction>
KVYTWebController::webView_decidePolicyForNewWindowAction_request_newFrameName_decisionListener(
    pf::WebView*, const pf::WebNavigationAction& action)
{
    // The address of the link is preferred, with the action's own address as the fallback. The
    // pane has no second window, so the request is refused even when both are empty.
    const std::string link = action.linkURL.empty() ? action.url : action.linkURL;
    if (!link.empty())
        open(link);
    return pf::WebPolicyAction::Ignore;
}

void KVYTWebController::webView_didStartProvisionalLoadForFrame(pf::WebView*)
{
    progressCircleLoding_ = true;
    progressCircle_->startAnimation();
    updateButtons();
}

void KVYTWebController::webView_didReceiveTitle_forFrame(pf::WebView*, const std::string&)
{
    // Refreshes back and forward on the title too, without waiting for the load to finish.
    updateButtons();
}

void KVYTWebController::webView_didFinishLoadForFrame(pf::WebView*)
{
    progressCircleLoding_ = false;
    progressCircle_->stopAnimation();
    updateButtons();
}

std::optional<std::vector<std::string>>
KVYTWebController::webView_runOpenPanelForFileButtonWithResultListener(pf::WebView*, bool allowsMultipleFiles)
{
    auto panel = pf::OpenPanel::openPanel();
    panel->setCanChooseFiles(true);
    panel->setCanChooseDirectories(false);
    panel->setAllowsMultipleSelection(allowsMultipleFiles);
    // A cancelled panel answers with an empty list, not with nullopt.
    if (panel->runModal() != pf::ModalResponseOK)
        return std::vector<std::string>{};
    return panel->paths();
}

void KVYTWebController::webView_didFailProvisionalLoadWithError_forFrame(pf::WebView*, const pf::WebError& error)
{
    progressCircleLoding_ = false;
    progressCircle_->stopAnimation();
    // The listed codes bring up the connection message. For another code, such as -1001, the load
    // just ends with the spinner stopped.
    switch (error.code) {
    case -1009:
    case -1006:
    case -1005:
    case -1004:
    case -1003:
    case -1002:
    case -2000:
        ZRUtilitiesDialog::showMessage("IDIS_ERR_CONNECT_TO_INTERNET", view_->window());
        break;
    default:
        break;
    }
}
