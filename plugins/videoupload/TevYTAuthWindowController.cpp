/*
 * Runs the browser part of an OAuth sign-in with PKCE in a modal window. The constructor reserves
 * a loopback port and creates the verifier and the state, which consentPageURL() puts into the
 * request. runModal() loads that page, and the policy callback passes each navigation to
 * takeRedirect(). Once the redirect is recognised, its code or failure is stored and finish() ends
 * the modal run. The result is read from authorizationCode() and failure(), since runModal()
 * returns 1 in every case.
 */
#include "plugins/videoupload/TevYTAuthWindowController.h"

#include "plugins/videoupload/KVYTOAuth.h"
#include "plugins/videoupload/KVYTSettings.h"

#include "platform/ModalSession.h"
#include "platform/UserDefaults.h"
#include "platform/net/WebError.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "platform/web/WebView.h"
#include "sdk/core/ZRLocalize.h"
#include "sdk/ui/ZRAlertDialogController.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <map>

namespace {

std::string text(const std::string& id)
{
    auto* l = ZRLocalize::getLocalizeObject();
    return l ? l->getLocalizedString(id) : id;
}

// Decodes one form-encoded name or value: "a%20b" and "a+b" both give "a b". A '%' without two hex
// digits after it, as in "50%", is kept as it stands; the digit check also keeps std::stoi from
// throwing.
std::string percentDecoded(const std::string& s)
{
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '+')
            out += ' ';
        else if (s[i] == '%' && i + 2 < s.size() && std::isxdigit(static_cast<unsigned char>(s[i + 1])) &&
                 std::isxdigit(static_cast<unsigned char>(s[i + 2]))) {
            out += char(std::stoi(s.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else
            out += s[i];
    }
    return out;
}

// Splits first and decodes afterwards, so an encoded "%26" inside a value does not split it. For a
// repeated name the first value wins, because emplace does not overwrite: "a=1&a=2" gives "1". A
// name without '=' gets an empty value.
std::map<std::string, std::string> queryOf(const std::string& query)
{
    std::map<std::string, std::string> q;
    std::size_t at = 0;
    // at may equal the size after a trailing '&'; substr then gives an empty pair, which is
    // skipped.
    while (at <= query.size()) {
        const std::size_t amp = query.find('&', at);
        const std::string pair = query.substr(at, amp == std::string::npos ? std::string::npos : amp - at);
        const std::size_t eq = pair.find('=');
        if (!pair.empty())
            q.emplace(percentDecoded(pair.substr(0, eq)), eq == std::string::npos ? "" : percentDecoded(pair.substr(eq + 1)));
        if (amp == std::string::npos)
            break;
        at = amp + 1;
    }
    return q;
}

constexpr double kWidth = 640, kHeight = 560;

} // namespace

TevYTAuthWindowController::TevYTAuthWindowController()
{
    kvyt::registerSettings();
    // "TevYTAuthWindow".
    window_ = std::make_shared<pf::Window>(pf::Rect(100, 100, kWidth, kHeight), pf::TitledWindowMask | pf::ClosableWindowMask);
    window_->setIdentifier("TevYTAuthWindow");
    window_->setTitle(text("IDGZ_KV2_SIGN_IN"));
    webView_ = std::make_shared<pf::WebView>(pf::Rect(0, 0, kWidth, kHeight));
    webView_->setAutoresizingMask(pf::ViewWidthSizable | pf::ViewHeightSizable);
    webView_->setPolicyDelegate(this);
    webView_->setFrameLoadDelegate(this);
    window_->contentView()->addSubview(webView_);
    window_->center();

    // A port of our own on the loopback address for the redirect.
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    // The port in the address is 0, so bind lets the system pick a free one and getsockname reads
    // it back. If a step fails, redirectURI_ stays empty and runModal() returns without showing
    // the window.
    if (listener_ >= 0 && ::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::listen(listener_, 1) == 0 &&
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len) == 0) {
        port_ = ntohs(a.sin_port);
        redirectURI_ = "http://127.0.0.1:" + std::to_string(port_) + "/";
    }
    // The verifier itself stays out of the consent address, which carries only its S256 challenge.
    // The state is what ties the redirect to this sign-in.
    verifier_ = kvyt::randomURLSafe(32);
    state_ = kvyt::randomURLSafe(16);
}

// The web view is shared through webView() and may live on, so it must not keep pointers to this
// object.
TevYTAuthWindowController::~TevYTAuthWindowController()
{
    webView_->setPolicyDelegate(nullptr);
    webView_->setFrameLoadDelegate(nullptr);
    if (listener_ >= 0)
        ::close(listener_);
}

// Returns an empty string unless both service addresses and the redirect are available. The scope
// is built on the data API's address, and "offline" asks for a refresh token along with the access
// token.
std::string TevYTAuthWindowController::consentPageURL() const
{
    const std::string base = kvyt::serviceBase(kTevUDYTOAuthURL);
    const std::string api = kvyt::serviceBase(kTevUDYTDataAPIURL);
    if (base.empty() || api.empty() || redirectURI_.empty())
        return {};
    auto& d = pf::UserDefaults::standardUserDefaults();
    return base + "/o/oauth2/auth?" +
           kvyt::formEncoded({{"client_id", d.stringForKey(kTevUDYTClientID)},
                              {"redirect_uri", redirectURI_},
                              {"scope", api + "/auth/youtube"},
                              {"response_type", "code"},
                              {"access_type", "offline"},
                              {"state", state_},
                              {"code_challenge", kvyt::pkceChallenge(verifier_)},
                              {"code_challenge_method", "S256"}});
}

long TevYTAuthWindowController::runModal()
{
    const std::string page = consentPageURL();
    if (page.empty())
        return 1;
    ended_ = false;
    webView_->loadURL(page);
    // ended_ tells an alert's abort from the end of the sign-in: an abort before finish() starts a
    // new run. Any other code leaves the loop, even if no redirect has arrived.
    long code = pf::runModalForWindow(*window_);
    // A window alert ends a run and begins another.
    while (code == pf::kModalResponseAbort && !ended_)
        code = pf::runModalForWindow(*window_);
    window_->orderOut();
    return 1;
}

void TevYTAuthWindowController::finish()
{
    if (ended_)
        return;
    // Set before stopLoading(), so that a load failure this causes is ignored by the failure
    // callback. The check above keeps the modal run from being stopped twice.
    ended_ = true;
    webView_->stopLoading();
    pf::stopModalWithCode(1);
}

bool TevYTAuthWindowController::takeRedirect(const std::string& url)
{
    if (redirectURI_.empty() || url.compare(0, redirectURI_.size(), redirectURI_) != 0)
        return false;
    const std::string rest = url.substr(redirectURI_.size());
    if (!rest.empty() && rest[0] != '?' && rest[0] != '#')
        return false; // another path on our port
    // Cuts off the fragment: for "?a=b#f", '#' is at 4 and three characters, "a=b", are taken.
    // Without '#' the count stays huge and the rest is taken; with '#' in front it wraps to the
    // maximum and the fragment is parsed.
    const auto q = queryOf(rest.empty() ? std::string() : rest.substr(1, rest.find('#') - 1));
    const auto state = q.find("state");
    // The state is checked before anything else is read, so neither a code nor an error text is
    // taken from an answer with a different state. Such an answer still returns true and ends the
    // sign-in.
    if (state == q.end() || state->second != state_) {
        failure_ = "state";
    } else if (auto e = q.find("error"); e != q.end()) {
        failure_ = e->second;
    } else if (auto c = q.find("code"); c != q.end() && !c->second.empty()) {
        code_ = c->second;
    } else {
        failure_ = "no code";
    }
    return true;
}

std::optional<pf::WebPolicyAction>
TevYTAuthWindowController::webView_decidePolicyForNavigationAction_request_frame_decisionListener(
    pf::WebView*, const pf::WebNavigationAction& action)
{
    // Checks every navigation, not just clicks, because the provider sends the redirect itself. It
    // must be ignored: the listener never accepts a connection, so nothing would answer the load.
    if (takeRedirect(action.url)) {
        finish();
        return pf::WebPolicyAction::Ignore;
    }
    return pf::WebPolicyAction::Use;
}

std::optional<pf::WebPolicyAction>
TevYTAuthWindowController::webView_decidePolicyForNewWindowAction_request_newFrameName_decisionListener(
    pf::WebView*, const pf::WebNavigationAction& action)
{
    // Links that want a window of their own go to the default browser, which leaves the consent
    // page in place.
    const std::string link = action.linkURL.empty() ? action.url : action.linkURL;
    if (!link.empty())
        (void)pf::WebView::openURLInDefaultBrowser(link);
    return pf::WebPolicyAction::Ignore;
}

void TevYTAuthWindowController::webView_didFailProvisionalLoadWithError_forFrame(pf::WebView*, const pf::WebError& error)
{
    // Codes from -999 upwards are passed over, while -1009, for example, is reported. After the
    // end nothing may overwrite the stored result.
    if (ended_ || error.code >= -999)
        return;
    failure_ = "connection";
    ZRAlertDialogController a;
    a.setFromWindow(window_.get());
    a.doAlert(text("IDIS_ERR_CONNECT_TO_INTERNET"));
    // Follows the alert, because ended_ must still be false while the alert shows for runModal()
    // to resume after an abort.
    finish();
}
