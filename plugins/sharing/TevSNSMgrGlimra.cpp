/*
 * Signs a member in with OAuth 2.0, prepares pictures as JPEG files and posts them to a web
 * service, over the manager's one connection. authorizationURL starts a sign-in,
 * setAuthorizationResultURL_isError_isUserDenied checks the answer and stores the token, and every
 * later request carries it as a Bearer header. An upload runs check-in, begin, one request per
 * picture and check-out, in that order. Each step sets the shared upload context's status to 1 and
 * then turns the run loop until a connection callback changes it: 0 is done, 2 failed, 3 ended by
 * the user. Sending therefore looks sequential here, while the answers arrive in the callbacks
 * further down.
 */
#include "plugins/sharing/TevSNSMgrGlimra.h"

#include "plugins/sharing/TevSNSAddress.h"
#include "plugins/sharing/TevSNSGlimraLoginWindowController.h"
#include "plugins/sharing/TevSNSUploadContext.h"
#include "plugins/sharing/TevSNSUploadListController.h"

#include "platform/Digest.h"
#include "platform/FileManager.h"
#include "platform/ModalSession.h"
#include "platform/Path.h"
#include "platform/RunLoop.h"
#include "platform/UserDefaults.h"
#include "platform/Workspace.h"
#include "platform/web/HTTPCookieStorage.h"
#include "sdk/batch/KVBatchProcessFileSaver.h"
#include "sdk/core/TevBase64.h"
#include "sdk/core/TevJSON.h"
#include "sdk/imaging/ITevImage.h"
#include "sdk/imaging/TevImage.h"
#include "sdk/imaging/ZRExifInfo.h"
#include "sdk/imaging/ZRImageFilter.h"
#include "sdk/imaging/ZRUtilsFileType.h"
#include "sdk/plugin/ZRUtilsCheckURL.h"
#include "sdk/thumbnails/TevKV3Thumbnail.h"
#include "sdk/thumbnails/TevKV3ThumbnailView.h"
#include "sdk/ui/ZRAlertDialogController.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>

namespace {

using namespace snsaddress;

pf::UserDefaults& defaults()
{
    return pf::UserDefaults::standardUserDefaults();
}

// The test key's value when it is set (an empty one too), else the setting's.
std::string overridden(const char* testKey, const char* key)
{
    // An empty test value wins over the setting as well. The address then comes out empty, and the
    // callers treat that as a service they cannot reach.
    if (auto v = defaults().optionalStringForKey(testKey))
        return *v;
    return defaults().stringForKey(key);
}

// The address as it stands when it is https, or http to a loopback host; else empty.
std::string safeAddress(const std::string& url)
{
    // safeBase serves purely as the test here. The address is returned unchanged, so its path,
    // trailing slash and query survive.
    return safeBase(url).empty() ? std::string() : url;
}

bool equalsIgnoringCase(const std::string& a, const std::string& b)
{
    // The lengths are compared first because std::equal reads b for as many characters as a has.
    // The casts to unsigned char are needed because std::tolower is undefined for negative char
    // values.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

bool isOK(const TevZKProtocolNode& root)
{
    // Decides by the "stat" attribute alone, in any case: "OK" and "ok" both pass, and a root
    // without a matching value counts as a failure.
    return equalsIgnoringCase(root.attribute("stat"), "ok");
}

// A missing child and an empty one both give an empty string, so callers cannot tell them apart.
std::string childText(const TevZKProtocolNode& root, const std::string& name)
{
    auto child = root.childNodeWithName(name);
    return child ? child->text() : std::string();
}

// Path, query and fragment play no part, but the port does: the same host on another port is
// another origin.
bool sameOrigin(const URLParts& a, const URLParts& b)
{
    return a.scheme == b.scheme && a.host == b.host && a.port == b.port;
}

} // namespace

// Registered defaults act as fallbacks, so a value the user or a test has set still takes
// precedence. The grant type "code" selects the PKCE flow in authorizationURL; "token" selects the
// implicit one.
void TevSNSMgrGlimra::registerDefaults()
{
    defaults().registerDefaults({
        {kTevUDSNSGQAuthorizationURL, pf::Value("https://signin.glimra.tevarne.example/oauth/authorize/")},
        {kTevUDSNSGQTokenURL, pf::Value("https://signin.glimra.tevarne.example/oauth/token/")},
        {kTevUDSNSGQRedirectURL, pf::Value("https://glimra.tevarne.example/oauth/client/")},
        {kTevUDSNSGQAPIURL, pf::Value("https://api.glimra.tevarne.example/")},
        {kTevUDSNSGQWebURL, pf::Value("https://glimra.tevarne.example/")},
        {kTevUDSNSGQClientID, pf::Value("2d9f6b0c4e8a1d73b5c2f09e6a4d8b17")},
        {kTevUDSNSGQGrantType, pf::Value("code")},
    });
}

TevSNSMgrGlimra::TevSNSMgrGlimra()
{
    // Registered on each construction, before any instance reads an address. Repeating it does no
    // harm, since the same fallbacks are registered again.
    registerDefaults();
}

TevSNSMgrGlimra::~TevSNSMgrGlimra()
{
    *alive_ = false;
    // The panel may still be held elsewhere, so its pointer back to this object is cleared before
    // the object goes. The delayed sign-in is withdrawn for the same reason.
    if (progress_)
        progress_->setDelegate(nullptr);
    pf::cancelPreviousPerformRequestsWithTarget(this);
}

// Beyond what copyInto carries over, the pending information requests and the cancel flag are
// taken along. The state and verifier of a sign-in under way are not copied here, so an answer to
// it has to go to the original object.
std::shared_ptr<TevSNSMgr> TevSNSMgrGlimra::copy() const
{
    auto c = std::make_shared<TevSNSMgrGlimra>();
    copyInto(*c);
    c->expected_ = expected_;
    c->didCancel_ = didCancel_;
    return c;
}

// --- Addresses

std::string TevSNSMgrGlimra::authorizationEndpoint()
{
    return safeAddress(overridden(kUDGlimraTestAuthorizationURL, kTevUDSNSGQAuthorizationURL));
}

std::string TevSNSMgrGlimra::tokenEndpoint()
{
    return safeAddress(defaults().stringForKey(kTevUDSNSGQTokenURL));
}

std::string TevSNSMgrGlimra::redirectURL()
{
    return safeAddress(overridden(kUDGlimraTestAuthorizationRedirectURI, kTevUDSNSGQRedirectURL));
}

std::string TevSNSMgrGlimra::apiBase()
{
    const std::string base = safeAddress(overridden(kUDGlimraTestAPIHost, kTevUDSNSGQAPIURL));
    return base.empty() || base.back() == '/' ? base : base + "/";
}

std::string TevSNSMgrGlimra::webURL()
{
    return safeBase(defaults().stringForKey(kTevUDSNSGQWebURL));
}

std::string TevSNSMgrGlimra::checkInURL()
{
    // An unusable base gives an empty address instead of a bare relative path. The other service
    // addresses below follow the same rule.
    const std::string base = apiBase();
    return base.empty() ? base : base + "photopost/services/checkin/";
}

std::string TevSNSMgrGlimra::memberURL()
{
    const std::string base = apiBase();
    return base.empty() ? base : base + "photopost/services/member/";
}

std::string TevSNSMgrGlimra::beginUploadURL()
{
    const std::string base = apiBase();
    return base.empty() ? base : base + "photopost/services/begin/";
}

std::string TevSNSMgrGlimra::uploadFileURL()
{
    const std::string base = apiBase();
    return base.empty() ? base : base + "photopost/services/upl/";
}

std::string TevSNSMgrGlimra::checkOutURL()
{
    const std::string base = apiBase();
    return base.empty() ? base : base + "photopost/services/checkout/";
}

// Used to decide whether an address sent by the service may be shown as a link or opened in the
// browser. The given address must pass safeBase too, so matching the host is not enough.
bool TevSNSMgrGlimra::isWebSiteURL(const std::string& url)
{
    const auto web = parseURL(webURL()), given = parseURL(url);
    return web && given && !safeBase(url).empty() && sameOrigin(*web, *given);
}

// Wider than isWebSiteURL: the API's origin is accepted along with the web site's. fetchRedirect
// is called only for addresses that pass this test.
bool TevSNSMgrGlimra::isServiceURL(const std::string& url)
{
    const auto given = parseURL(url);
    if (!given || safeBase(url).empty())
        return false;
    // An own address that is empty or cannot be parsed is skipped, so a missing setting matches
    // nothing.
    for (const std::string& own : {webURL(), apiBase()})
        if (const auto p = parseURL(own); p && sameOrigin(*p, *given))
            return true;
    return false;
}

std::string TevSNSMgrGlimra::signUpPageURL() const
{
    const std::string web = webURL();
    return web.empty() ? web : web + "/";
}

// --- Token

std::optional<std::string> TevSNSMgrGlimra::accessToken() const
{
    return storedSecret(kTevUDSNSToken5);
}

bool TevSNSMgrGlimra::setAccessToken(const std::optional<std::string>& token)
{
    return storeSecret(kTevUDSNSToken5, token);
}

bool TevSNSMgrGlimra::checkLoginStatus()
{
    // This looks at the stored token without asking the service. A token the service no longer
    // accepts still counts as signed in until a request is answered with 401, which removes it.
    return accessToken().has_value();
}

void TevSNSMgrGlimra::deleteCookie()
{
    auto& store = pf::HTTPCookieStorage::sharedHTTPCookieStorage();
    if (const auto web = parseURL(webURL())) {
        const std::string port = web->port == 443 || web->port == 80 ? "" : ":" + std::to_string(web->port);
        store.deleteCookiesForURL("https://" + web->host + port + "/");
        store.deleteCookiesForURL("http://" + web->host + port + "/");
    }
    if (auto api = defaults().optionalStringForKey(kUDGlimraTestAPIHost); api && !api->empty())
        store.deleteCookiesForURL(*api);
}

// --- Sign-in

std::string TevSNSMgrGlimra::authorizationURL()
{
    // Every call issues a new state and drops the old verifier, so an answer to a sign-in page
    // opened earlier no longer matches. Build the address once per sign-in, just before loading
    // it.
    state_ = randomURLSafeText(16);
    verifier_.clear();
    const std::string endpoint = authorizationEndpoint(), redirect = redirectURL();
    if (endpoint.empty() || redirect.empty())
        return {};
    // The endpoint may already have a query, in which case the parameters continue it with "&"
    // instead of starting a second "?".
    std::string url = endpoint + (endpoint.find('?') == std::string::npos ? "?" : "&") +
                      "client_id=" + encoded(defaults().stringForKey(kTevUDSNSGQClientID)) +
                      "&redirect_uri=" + encoded(redirect) + "&state=" + state_;
    // The implicit grant has no code to exchange, so verifier_ stays empty on this path.
    if (defaults().stringForKey(kTevUDSNSGQGrantType) == "token")
        return url + "&response_type=token";
    // Only the challenge derived from the verifier travels with this address. The verifier itself
    // is sent later with the code, which ties the token request to the client that started the
    // sign-in.
    verifier_ = randomURLSafeText(32);
    return url + "&response_type=code&code_challenge=" + pkceChallenge(verifier_) +
           "&code_challenge_method=S256";
}

bool TevSNSMgrGlimra::isAuthorizationResultURL(const std::string& url) const
{
    // Without a usable redirect address no address counts as the callback. The test comes first so
    // that an empty setting is never compared.
    const std::string redirect = redirectURL();
    return !redirect.empty() && sameEndpoint(url, redirect);
}

void TevSNSMgrGlimra::setAuthorizationResultURL_isError_isUserDenied(const std::string& url, bool* isError,
                                                                     bool* isUserDenied)
{
    *isError = true;
    *isUserDenied = false;
    // The stored token is dropped before the answer is examined, so every failing path below
    // leaves the user signed out. Both results are preset to "error, not denied", and the early
    // returns rely on that.
    setAccessToken(std::nullopt);
    if (!isAuthorizationResultURL(url))
        return;
    const auto parts = parseURL(url);
    const auto query = queryOf(parts->query);
    // The implicit grant answers in the fragment, the code grant in the query.
    const bool implicit = defaults().stringForKey(kTevUDSNSGQGrantType) == "token";
    const auto answer = implicit ? queryOf(parts->fragment) : query;
    auto entry = [](const std::map<std::string, std::string>& m, const char* k) {
        const auto it = m.find(k);
        return it == m.end() ? std::string() : it->second;
    };
    // The state is good for one answer only.
    const std::string issued = std::exchange(state_, std::string());
    // Taking the verifier out along with the state makes an answer usable once. A second delivery
    // of the same callback finds an empty state and is refused below.
    const std::string verifier = std::exchange(verifier_, std::string());
    // An error may arrive in the query even under the implicit grant, whose normal answer is in
    // the fragment. The query is therefore read first and the answer's own part second.
    const std::string error = entry(query, "error").empty() ? entry(answer, "error") : entry(query, "error");
    if (!error.empty()) {
        *isUserDenied = equalsIgnoringCase(error, "access_denied");
        return;
    }
    // The test for an empty issued state matters: without it, an answer with no state at all would
    // equal a state that was never issued or is already used up.
    if (issued.empty() || entry(answer, "state") != issued)
        return;
    if (implicit) {
        const std::string token = entry(answer, "access_token");
        // Success needs the key store to accept the token as well. A token that could not be
        // stored is reported as an error.
        if (!token.empty() && setAccessToken(token))
            *isError = false;
        return;
    }
    const std::string code = entry(answer, "code"), endpoint = tokenEndpoint();
    // The verifier is empty when the address was built under the "token" grant and the setting
    // changed to "code" before the answer came. The exchange could not succeed then, so none is
    // tried.
    if (code.empty() || verifier.empty() || endpoint.empty())
        return;
    // OAuth 2.0 requires the redirect address here to equal the one sent with the authorization
    // request, so both are read through redirectURL.
    const std::string form = "grant_type=authorization_code&code=" + encoded(code) +
                             "&redirect_uri=" + encoded(redirectURL()) +
                             "&client_id=" + encoded(defaults().stringForKey(kTevUDSNSGQClientID)) +
                             "&code_verifier=" + encoded(verifier);
    // The TokenExchange type leads connectionDidFinishLoading_transactionID to read the answer as
    // JSON instead of treating it as an upload step.
    if (const auto token = exchangeForAccessToken(endpoint, form, TokenExchange); token && setAccessToken(*token))
        *isError = false;
}

std::shared_ptr<TevSNSGlimraLoginWindowController> TevSNSMgrGlimra::newLoginWindowController()
{
    auto w = std::make_shared<TevSNSGlimraLoginWindowController>();
    // The window gets a plain pointer to this manager, so the manager has to outlive the window's
    // use of it. defaultLoginProcess meets this by running the window before it returns.
    w->setGlimraMgr(this);
    return w;
}

void TevSNSMgrGlimra::login(pf::Object* argument)
{
    loginWithStoredToken(argument, checkLoginStatus());
}

void TevSNSMgrGlimra::defaultLoginProcess(pf::Object*)
{
    runLoginWindow(*newLoginWindowController());
}

void TevSNSMgrGlimra::logout(pf::Object*)
{
    // Cookies go along with the token; otherwise the web view could sign the same member in again
    // without asking.
    deleteCookie();
    setAccessToken(std::nullopt);
}

// --- Requests

std::int64_t TevSNSMgrGlimra::sendRequestWithURL_accessToken_transactionType_context_parameters(
    const std::string& url, const std::string& token, std::int32_t type, const std::shared_ptr<TevSNSUploadContext>& context,
    const std::vector<std::pair<std::string, std::string>>& parameters)
{
    // Names and values are encoded separately and joined as a form: {mode, standby} gives
    // "mode=standby". With no parameters the request gets no body.
    std::string form;
    for (const auto& [name, value] : parameters)
        form += (form.empty() ? "" : "&") + encoded(name) + "=" + encoded(value);
    auto request = form.empty() ? TevZKConnectionRequest::connectionRequestWithURL(url)
                                : TevZKConnectionRequest::connectionRequestWithURL_httpBody_contentType(
                                      url, pf::Data(form.begin(), form.end()), "application/x-www-form-urlencoded");
    // Set explicitly for both kinds of request, since the one without a body must be a POST too.
    request->setHttpMethod("POST");
    request->setHeaderField_withValue("Authorization", "Bearer " + token);
    request->setTransactionType(type);
    // The context travels with the request, and the callbacks find it again through userInfo.
    // Information requests pass none, which keeps the callbacks from touching any upload's status.
    request->setUserInfo(context);
    // Status 1 has to be set before the request is queued. pumpWhileRunning returns at once for
    // any other value, and an answer must not be overwritten afterwards.
    if (context)
        context->setStatus(1);
    return connection()->request_highPriority(request, false);
}

std::shared_ptr<TevReadStream> TevSNSMgrGlimra::uploadBody(const std::string& boundary, const std::string& taskID,
                                                           const std::string& file)
{
    // The order and the blank lines are part of the multipart format: each part's headers end with
    // an empty line, and the line break before the next boundary belongs to the boundary. The file
    // name is quoted because it stands inside a header.
    const std::string head = "--" + boundary + "\r\nContent-Disposition: form-data; name=\"client_task_id\"\r\n\r\n" +
                             taskID + "\r\n--" + boundary +
                             "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"" +
                             quotedParameter(pf::path::lastComponent(file)) + "\"\r\nContent-Type: image/jpeg\r\n\r\n";
    // The picture is a referenced file between two short strings, so its content is not built into
    // the head or the tail here.
    return TevReadStream::streamWithItems({TevReadStreamItem::itemWithString(head),
                                           TevReadStreamItem::itemWithReferencingFile(file),
                                           TevReadStreamItem::itemWithString("\r\n--" + boundary + "--\r\n")});
}

std::int64_t TevSNSMgrGlimra::sendUploadFile_withClientTaskID_accessToken_setting_uploadContext(
    const std::string& file, const std::optional<std::string>& taskID, const std::string& token, TevSNSSetting&,
    const std::shared_ptr<TevSNSUploadContext>& context)
{
    // A missing task ID is sent as an empty field rather than left out, unlike in the form
    // requests, which omit it.
    const std::string id = taskID.value_or("");
    std::string boundary;
    // A new boundary is drawn while the task ID contains it, because a boundary inside the field
    // would end that part early.
    do
        boundary = TevZKConnection::newBoundary();
    while (id.find(boundary) != std::string::npos);
    auto stream = uploadBody(boundary, id, file);
    // As the stream's delegate this object receives streamDidWrite, which moves the progress bar,
    // and streamDidError, which fails the context.
    stream->setDelegate(this);
    auto request = TevZKConnectionRequest::connectionRequestWithURL_httpBodyStream_contentType(
        uploadFileURL(), stream, "multipart/form-data; boundary=" + boundary);
    request->setHttpMethod("POST");
    request->setHeaderField_withValue("Authorization", "Bearer " + token);
    request->setTransactionType(Upload);
    request->setUserInfo(context);
    if (context)
        context->setStatus(1);
    return connection()->request_highPriority(request, false);
}

// --- Information

void TevSNSMgrGlimra::beginCollectInformation()
{
    auto s = setting();
    // Values from an earlier collection are cleared first, so a failed request cannot leave them
    // looking current. A remaining count of -1 stands for "not known".
    s->setGlimraClientTaskID(std::nullopt);
    s->setGlimraRemainImageCount(-1);
    const auto token = accessToken();
    // Without a token or an address nothing is sent, but the delegate is still told, so that it
    // does not wait for an answer that cannot come.
    if (!token || apiBase().empty()) {
        expected_.clear();
        if (delegate())
            delegate()->snsMgrDidCollectInformation(*this);
        return;
    }
    // Both types are entered before the first request is sent. Otherwise an early answer could
    // empty the list and report completion while the second request is still to go.
    expected_ = {InfoCheckIn, Member};
    sendRequestWithURL_accessToken_transactionType_context_parameters(checkInURL(), *token, InfoCheckIn, nullptr, {});
    sendRequestWithURL_accessToken_transactionType_context_parameters(memberURL(), *token, Member, nullptr, {});
}

void TevSNSMgrGlimra::connectionDidReceiveCheckInResponseForUpdateField(const TevZKProtocolNode& root)
{
    auto s = setting();
    if (isOK(root)) {
        const std::string limit = childText(root, "limit");
        // A missing or non-numeric limit gives 0, since strtol returns 0 when it finds no digits;
        // "7" gives 7. Zero is then treated as nothing left to post.
        s->setGlimraRemainImageCount(std::int32_t(std::strtol(limit.c_str(), nullptr, 10)));
        const std::string id = childText(root, "client_task_id");
        // An empty element becomes "no ID", so later requests omit the field instead of sending an
        // empty one.
        s->setGlimraClientTaskID(id.empty() ? std::nullopt : std::optional<std::string>(id));
    } else if (auto err = root.childNodeWithName("err"); err && equalsIgnoringCase(err->attribute("code"), "C030005"))
        s->setGlimraRemainImageCount(10);
}

void TevSNSMgrGlimra::connectionDidReceiveGetMemberResponse(const TevZKProtocolNode& root)
{
    // On a failed answer the nickname held so far stays as it is.
    if (isOK(root))
        setting()->setGlimraNickName(childText(root, "nickName"));
}

// Tells "try again later" answers from other failures.
// uploadWithSetting_uploadListController_uploadContext uses it to choose the message shown at the
// end.
bool TevSNSMgrGlimra::isBusyErrorCode(const std::optional<std::string>& code)
{
    return code && (equalsIgnoringCase(*code, "C030002") || equalsIgnoringCase(*code, "C030004"));
}

// Handles the parsed document of an answer, and counts on running before
// connectionDidFinishLoading_transactionID for the same request. It records failures and details
// in the context but leaves a good answer at status 1; the later callback turns that into 0.
void TevSNSMgrGlimra::connection_didFinishLoadingRootNode_transactionID(TevZKConnection& c,
                                                                       const std::shared_ptr<TevZKProtocolNode>& root,
                                                                       std::int64_t)
{
    const auto request = c.currentRequest();
    if (!request || !root)
        return;
    const std::int32_t type = request->transactionType();
    // These two kinds of answer are judged from the raw body when loading finishes, so a document
    // parsed from them is ignored.
    if (type == TokenExchange || type == RedirectFetch)
        return;
    if (type == InfoCheckIn || type == CheckIn)
        connectionDidReceiveCheckInResponseForUpdateField(*root);
    else if (type == Member)
        connectionDidReceiveGetMemberResponse(*root);
    // The flag tells the finishing callback that a real service document came. A well-formed page
    // with another root name leaves it unset, and the step fails.
    if (auto* context = dynamic_cast<TevSNSUploadContext*>(request->userInfo().get()); context && root->name() == "rsp") {
        answeredRsp_ = true;
        if (!isOK(*root))
            context->setStatus(2);
        // Cleared first because one context serves all steps of an upload; an error code from an
        // earlier step would otherwise seem to belong to this one.
        context->setErrorCode({});
        if (auto err = root->childNodeWithName("err"))
            context->setErrorCode(err->attribute("code"));
        // Overwritten by each answer, with the attribute's value even when it is empty. After the
        // check-out the context thus holds the redirect of the last document received.
        context->setRedirectURLString(root->attribute("redirecturl"));
    }
    if (type == InfoCheckIn || type == Member) {
        // The delegate is told once, when the last awaited answer arrives. An answer coming after
        // a failure has emptied the list finds nothing expected and reports nothing.
        const bool wasExpected = std::find(expected_.begin(), expected_.end(), type) != expected_.end();
        expected_.erase(std::remove(expected_.begin(), expected_.end(), type), expected_.end());
        if (wasExpected && expected_.empty() && delegate())
            delegate()->snsMgrDidCollectInformation(*this);
    }
}

void TevSNSMgrGlimra::connectionDidFinishLoading_transactionID(TevZKConnection& c, std::int64_t)
{
    const auto request = c.currentRequest();
    if (!request)
        return;
    // No HTTP response gives 0, which falls outside the 2xx range, so the token exchange fails.
    const int status = c.httpResponse() ? c.httpResponse()->statusCode : 0;
    if (request->transactionType() == TokenExchange) {
        auto* response = dynamic_cast<TevSNSResponse*>(request->userInfo().get());
        if (!response)
            return;
        const std::string body = c.receivedText();
        const auto v = TevJSON::decodeString(body);
        const pf::Value* token = nullptr;
        // The type checks come before any access: a body that is not JSON, an array, or a token
        // that is not a string leaves the pointer null and ends in status -1.
        if (v && v->isDictionary())
            if (auto it = v->dictionaryValue().find("access_token"); it != v->dictionaryValue().end() && it->second.isString())
                token = &it->second;
        if (status >= 200 && status < 300 && token && !token->stringValue().empty()) {
            response->setResponseValue_forKey(*token, "access_token");
            response->setStatus(1);
        } else
            response->setStatus(-1);
        return;
    }
    if (request->transactionType() == RedirectFetch) {
        // Any body at all counts as an answer here, because the content is not used. An empty one
        // gives -1 and makes fetchRedirect try again.
        if (auto* response = dynamic_cast<TevSNSResponse*>(request->userInfo().get()))
            response->setStatus(c.receivedData().empty() ? -1 : 1);
        return;
    }
    auto* context = dynamic_cast<TevSNSUploadContext*>(request->userInfo().get());
    if (!context)
        return;
    // An answer that is no "rsp" document proves nothing.
    if (!std::exchange(answeredRsp_, false))
        context->setStatus(2);
    // Only a step still marked as running becomes done, so the 2 set for a bad answer survives.
    if (context->status() == 1)
        context->setStatus(0);
}

// Ends the step that failed, then decides between an alert, a new sign-in and a plain failure
// report. The request, the HTTP status and the login flag are read before the connection is
// cancelled, since cancelling may clear them.
void TevSNSMgrGlimra::connection_didFailWithError_transactionID(TevZKConnection& c, const pf::Error&, std::int64_t)
{
    const auto request = c.currentRequest();
    // A failure without any HTTP response is given 200, so a broken network is not mistaken for a
    // refused token and does not sign the user out.
    const int status = c.httpResponse() ? c.httpResponse()->statusCode : 200;
    const bool wasLoginProcess = isLoginProcess();
    c.cancel();
    const std::int32_t type = request ? request->transactionType() : 0;
    if (type == TokenExchange || type == RedirectFetch) {
        if (auto* response = dynamic_cast<TevSNSResponse*>(request->userInfo().get()))
            response->setStatus(-1);
        return;
    }
    // One failed information request ends the whole collection. A good answer to the other one
    // arriving later does not report completion again.
    expected_.clear();
    if (request)
        if (auto* context = dynamic_cast<TevSNSUploadContext*>(request->userInfo().get()))
            context->setStatus(2);
    if (type == InfoCheckIn || type == Member) {
        if (delegate())
            delegate()->snsMgrDidCollectInformation(*this);
        // Only the check-in raises the alert, so two failing requests do not show it twice. A 401
        // is left out because a new sign-in follows from it.
        if (type == InfoCheckIn && status != 401)
            alert(text("IDGM_ZR5_ERR_COMSRV"));
    }
    if (status == 401) {
        setAccessToken(std::nullopt);
        deleteCookie();
        // Once per user action: a server that refuses every token gets no loop of sign-ins.
        if (!reloginAsked_) {
            reloginAsked_ = true;
            // Any sign-in already scheduled is withdrawn, so at most one is waiting. The new one
            // runs after a short delay, outside this callback, and checks that the manager still
            // exists.
            pf::cancelPreviousPerformRequestsWithTarget(this);
            std::weak_ptr<bool> alive = alive_;
            pf::performAfterDelay(this, 0.1, [this, alive] {
                if (!alive.expired())
                    login(nullptr);
            });
            // Returns before the failure report below, as the sign-in is about to be tried again.
            // A second 401 in the same action goes on to that report.
            return;
        }
    }
    if (wasLoginProcess && delegate())
        delegate()->snsMgrFailedLogin(*this);
}

void TevSNSMgrGlimra::streamDidWrite(TevReadStream&, std::int64_t written, std::int64_t total)
{
    const auto request = connection()->currentRequest();
    if (!request || request->transactionType() != Upload || !progress_)
        return;
    auto* context = dynamic_cast<TevSNSUploadContext*>(request->userInfo().get());
    if (!context)
        return;
    // At least 1, so an empty list cannot cause a division by zero.
    const double n = double(std::max<std::size_t>(1, context->uploadFileArray().size()));
    const double part = total > 0 ? double(written) / double(total) : 0;
    // Each picture owns an equal share of the bar whatever its size. With 4 pictures, 1 sent and
    // half of the next written, this is 25 + 12.5 = 37.5, shown as "37%".
    const double value = context->uploadedFileCount() / n * 100.0 + (1.0 / n) * part * 100.0;
    progress_->setMessage3(std::to_string(int(value)) + "%");
    progress_->setDoubleValue(value);
}

void TevSNSMgrGlimra::streamDidError(TevReadStream&, const pf::Error&)
{
    // Fetched before the cancel, after which the connection may no longer know its current
    // request. Status 2 then releases the loop that waits on this context.
    const auto request = connection()->currentRequest();
    connection()->cancel();
    if (request)
        if (auto* context = dynamic_cast<TevSNSUploadContext*>(request->userInfo().get()))
            context->setStatus(2);
}

void TevSNSMgrGlimra::progressDidCancel(ZRProgress2DlgController& progress)
{
    // Only notes the wish. The upload loop reads the flag after the current picture has been
    // answered, so that picture is not broken off. The button is disabled because a second press
    // would add nothing.
    didCancel_ = true;
    progress.setCancelButtonEnabled(false);
}

// --- Validation

bool TevSNSMgrGlimra::isValidSetting_uploadListController_canInteract(TevSNSSetting& setting,
                                                                      TevSNSUploadListController* list,
                                                                      bool canInteract)
{
    // A missing list counts as no pictures.
    const long n = list ? long(list->count()) : 0;
    const std::int32_t r = setting.glimraRemainImageCount();
    if (equalsIgnoringCase(setting.glimraPostType().value_or(""), TevSNSSettingGlimraPostTypeAlbum)) {
        // An album takes 5 to 10 pictures and uses one post, so its size is not compared with the
        // remaining count; that count merely must not be 0.
        if (n >= 5 && n <= 10 && r != 0)
            return true;
        if (canInteract)
            alert(r == 0 ? text("IDGZ_KL2_ERR_CAN_NOT_UPLOAD") + "\n" + text("IDGZ_KL2_ERR_CAN_UPLOAD_DAY_TEN")
                         : text("IDGZ_KL2_ERR_CAN_NOT_UPLOAD_ALBUM_TYPE"));
        return false;
    }
    // Single posts use one each: with 3 left, 3 pictures pass and 4 do not. A false canInteract
    // gives the same result without an alert.
    if (n <= r)
        return true;
    if (canInteract)
        alert(text(r == 0 ? "IDGZ_KL2_ERR_CAN_NOT_UPLOAD" : "IDGZ_KL2_ERR_CAN_NOT_UPLOAD_TO_MANY") + "\n" +
              text("IDGZ_KL2_ERR_CAN_UPLOAD_DAY_TEN"));
    return false;
}

void TevSNSMgrGlimra::alert(const std::string& message)
{
    // An upload task has no user to answer a modal alert, so the message is dropped there.
    if (inUploadTask())
        return;
    ZRAlertDialogController a;
    a.doAlert(message);
}

void TevSNSMgrGlimra::selfIntroductionAlert(const std::string& redirect)
{
    ZRAlertDialogController a;
    // The redirect comes from the service's answer, so it becomes a link only when it points to
    // the web site. The message itself appears either way.
    if (isWebSiteURL(redirect))
        a.setLinkViewWithString_urlString(text("IDGZ_KL2_REGIST_SELF_INTRODUCTION"), redirect);
    a.doAlert(text("IDGZ_KL2_ERR_NO_SELF_INTRODUCTION"));
}

// Waits until the context's status leaves 1, keeping the modal panel responsive meanwhile. The
// result says whether the session still runs, not whether the request succeeded; for that the
// caller reads the status.
bool TevSNSMgrGlimra::pumpWhileRunning(TevSNSUploadContext& context, const pf::ModalSessionRef& session)
{
    bool goesOn = session != nullptr;
    while (context.status() == 1) {
        if (!goesOn) {
            // No session (or one the user ended): the run loop alone.
            waitWhile([&] { return context.status() == 1; });
            break;
        }
        // When the user ends the session, the request is cancelled and status 3 is set, which also
        // ends the loop. Without that change the loop would wait for an answer that no longer
        // comes.
        if (pf::runModalSessionWaiting(session, 0.005) != pf::kModalResponseContinue) {
            goesOn = false;
            connection()->cancel();
            context.setStatus(3);
        }
    }
    return goesOn;
}

// --- Pictures

bool TevSNSMgrGlimra::checkNeedConvert_applyMultiAspectTrimming(const std::string& path, bool trimming)
{
    // Answers whether a file needs exporting or can be copied as it is. Anything but a JPEG must
    // be converted, since uploadBody declares every picture as image/jpeg.
    if (ZRUtilsGetFileType(path) != kZRFileTypeJPEG)
        return true;
    // A JPEG without Exif data, or without an orientation tag, is upright.
    auto exif = ZRExifInfo::initWithPath(path);
    if (!exif)
        return false;
    // 0xFFFF is the value for a missing orientation tag and 1 means upright; any other value needs
    // the pixels turned.
    if (const auto orientation = exif->orientation(); orientation != 0xFFFF && orientation != 1)
        return true;
    if (!trimming)
        return false;
    const pf::Size size = exif->imageSize();
    const pf::Rect r = exif->multiAspectTrimmingRectApplyOrientation(true);
    // Trimming matters only when the rectangle is smaller than the picture and lies within it. For
    // 4000 x 3000, a 4000 x 2250 rectangle at y 375 ends at row 2624 and asks for conversion; the
    // full rectangle does not.
    const bool differs = r.width() != size.width || r.height() != size.height;
    const bool inside = r.minX() >= 0 && r.minY() >= 0 && r.minX() + r.width() - 1 < size.width && r.minY() + r.height() - 1 < size.height;
    return differs && inside && r.width() > 0 && r.height() > 0;
}

bool TevSNSMgrGlimra::
    exportForGlimraWithSrcFilePath_tmpFilePath_session_autoImageCorrection_applyMultiAspectTrimming_cropArea_rotateAngle_embedProfile_glimraImageSize(
        const std::string& src, const std::string& dst, const std::function<bool()>& pump, bool autoImageCorrection,
        bool trimming, const pf::Rect& crop, int angle, bool embedProfile, int imageSize)
{
    // Called between the slow steps to keep the panel alive. A cancel makes the export return
    // false just as a failure does, so the caller checks the run for cancellation to tell them
    // apart.
    auto goOn = [&] { return !pump || pump(); };
    auto image = ZRImageFilter::imageWithContentsOfFile_applyOrientation_useScreennail_doDevelopIfNoScreennail_applyMultiAspectTrimming_option(
        src, true, false, true, trimming, autoImageCorrection ? 2 : 0);
    if (!image || !image->object() || !goOn())
        return false;
    if (autoImageCorrection &&
        (!KVBatchProcessFileSaver::applyAutoImageCorrectionToImage_withFilePath(image->object(), src) || !goOn()))
        return false;
    // Cropping comes before resizing, so the size limit applies to the part that is kept. A
    // rectangle without width or height means no crop.
    if (crop.width() > 0 && crop.height() > 0) {
        image = cropImage(image, crop);
        if (!image || !goOn())
            return false;
    }
    // Codes 1, 2 and 3 limit the sides to 800, 1024 and 1600 pixels; any other code leaves the
    // size alone. With code 1, a 1600 x 1200 picture is resized and a 700 x 500 one is not.
    const int side = imageSize == 1 ? 800 : imageSize == 2 ? 1024 : imageSize == 3 ? 1600 : 0;
    if (side > 0) {
        ITevImage* object = image->object();
        // Only pictures larger than the square in a direction shrink.
        if ((object->GetWidth() > side || object->GetHeight() > side) && !resizeImageObject_imageSize(object, side))
            return false;
        if (!goOn())
            return false;
    }
    // Whole turns are skipped: 360 leaves the picture untouched, 90 turns it. Turning comes last
    // because the crop rectangle applies to the unturned picture.
    if (angle % 360 != 0) {
        if (!rotateImageObject_angle(image->object(), angle) || !goOn())
            return false;
    }
    return saveJPEG(image->object(), src, dst, embedProfile);
}

bool TevSNSMgrGlimra::prepareForUploadWithSetting_uploadListController_uploadContext(TevSNSSetting& setting,
                                                                                   TevSNSUploadListController* list,
                                                                                   TevSNSUploadContext& context)
{
    // A new user action may ask for a sign-in once more after a 401.
    reloginAsked_ = false;
    const auto thumbs = list ? list->workPaneThumbView()->getAllThumbObj() : std::vector<TevKV3ThumbnailRef>();
    const std::size_t n = thumbs.size();
    Preparation run("IDGZ_KL2_UPLOAD_GLIMRA", n);
    auto pump = [&] { return run.pump(); };
    // The check-in: a member without a self-introduction cannot post.
    auto shared = std::shared_ptr<TevSNSUploadContext>(&context, [](TevSNSUploadContext*) {});
    // The empty deleter above means the context stays the caller's. It has to outlive the request,
    // which holds because the wait below ends before this method returns.
    if (const auto token = accessToken()) {
        sendRequestWithURL_accessToken_transactionType_context_parameters(checkInURL(), *token, CheckIn, shared, {});
        if (!pumpWhileRunning(context, run.session()))
            run.cancel();
        // Only the missing self-introduction stops the preparation here. Other check-in failures
        // are passed over, and the status is reset to 0 so they do not count against the pictures.
        if (context.status() == 2 && context.errorCode() == "C030005") {
            run.close();
            selfIntroductionAlert(context.redirectURLString());
            return false;
        }
        context.setStatus(0);
    }
    enum class Reason { None, PixelSize, FileSize };
    Reason reason = Reason::None;
    bool lastOK = true;
    const bool embed = defaults().boolForKey("zrUDOptionSaveProfileKey");
    const bool correction = setting.shouldDoAutoImageCorrection();
    const int code = setting.glimraImageSize();
    for (std::size_t i = 0; i < n && !run.cancelled() && lastOK; ++i) {
        const auto& thumb = thumbs[i];
        // The correction starts from the original file; without it, the list's own file for this
        // entry is used.
        const std::string source = correction ? thumb->fullPath() : list->fileAtIndex(i);
        const std::string dst = temporaryFileForFile(source);
        const pf::Rect crop = list->cropAreaAtIndex(i);
        const int angle = list->rotationAngleOfFile(thumb->fullPath());
        // An empty name means there is no place to write to, so the picture fails before any work
        // is done.
        if (dst.empty())
            lastOK = false;
        else if (code == 4 && angle % 360 == 0 && !correction && !(crop.width() > 0) && !(crop.height() > 0) &&
                 !checkNeedConvert_applyMultiAspectTrimming(source, false))
            lastOK = pf::FileManager::defaultManager().copyItemAtPath_toPath(source, dst).ok();
        else {
            // Trimming is passed as false here and in the copy test above, so both paths treat the
            // picture alike.
            lastOK = exportForGlimraWithSrcFilePath_tmpFilePath_session_autoImageCorrection_applyMultiAspectTrimming_cropArea_rotateAngle_embedProfile_glimraImageSize(
                source, dst, pump, correction, false, crop, angle, embed, code);
            pump();
        }
        if (lastOK && !run.cancelled()) {
            // The finished file is measured, not the source, because export can change both its
            // length and its pixel size.
            struct stat st {};
            if (::stat(dst.c_str(), &st) != 0)
                lastOK = false;
            else if (std::uint64_t(st.st_size) >= kMaxFileSize) {
                // The limit itself is already too large, as the comparison is "greater or equal".
                lastOK = false;
                reason = Reason::FileSize;
            } else {
                auto info = ZRExifInfo::initWithPath(dst);
                const pf::Size px = info ? info->pixelsSize() : pf::Size();
                const auto w = std::uint32_t(px.width), h = std::uint32_t(px.height);
                // The shorter side needs 240 pixels and the longer one 320, in either orientation:
                // 320 x 240 and 240 x 320 pass, 300 x 300 fails on its longer side.
                if (std::min(w, h) < 240 || std::max(w, h) < 320) {
                    lastOK = false;
                    reason = Reason::PixelSize;
                }
            }
        }
        // Only files that passed every check are handed to the run for the upload. The first
        // failure ends the loop through lastOK.
        if (lastOK && !run.cancelled())
            run.keep(dst, thumb->fullPath(), setting);
        if (!run.cancelled())
            run.advance(i + 1);
    }
    const bool ok = run.finish(context, lastOK);
    // A specific reason takes precedence over the general conversion message, which is also
    // withheld after a cancel.
    if (reason == Reason::PixelSize)
        alert(text("IDGZ_KL2_ERR_CAN_NOT_UPLOAD_PIXEL_SIZE"));
    else if (reason == Reason::FileSize)
        alert(text("IDGZ_KL2_ERR_CAN_NOT_UPLOAD_FILE_SIZE"));
    else if (!run.cancelled() && !ok)
        alert(text("IDGM_FAILED_TO_CONVERT_FORMAT"));
    return ok;
}

// --- Upload

void TevSNSMgrGlimra::uploadWithSetting_uploadListController_uploadContext(TevSNSSetting& setting,
                                                                          TevSNSUploadListController* list,
                                                                          TevSNSUploadContext& context)
{
    reloginAsked_ = false;
    // A copy of the list, so the count and the indexes stay fixed while the run loop handles other
    // events.
    const auto files = context.uploadFileArray();
    const std::size_t n = files.size();
    const std::string format = text("IDGM_KV2_UPLOADING_FILES_FORMAT");
    auto counted = [&](std::size_t i) {
        std::string s = format;
        // Replaces the first two "%d" in turn with the index and the total. A translated format
        // with fewer placeholders simply shows fewer numbers.
        for (const std::string& value : {std::to_string(i), std::to_string(n)})
            if (auto at = s.find("%d"); at != std::string::npos)
                s.replace(at, 2, value);
        return s;
    };
    progress_ = std::make_shared<ZRProgress2DlgController>();
    auto& progress = *progress_;
    progress.setWindowTitle(text("IDGZ_KL2_UPLOAD_GLIMRA"));
    progress.setMessage1(counted(0));
    progress.setMessage3("0%");
    progress.setDoubleValue(0);
    const auto session = progress.showProgressWithCancel();
    // The session the user has not ended, or none.
    pf::ModalSessionRef live = session;
    // live becomes null once the user has ended the session and never returns to it, while session
    // is kept so that close can end it. The steps below test live before they go on.
    if (live && pf::runModalSession(live) != pf::kModalResponseContinue)
        live = nullptr;
    auto pump = [&] {
        if (!pumpWhileRunning(context, live))
            live = nullptr;
    };
    // Resets progress_, which the reference named progress refers to, so the panel must not be
    // used after this call.
    auto close = [&] {
        if (session)
            pf::endModalSession(session);
        progress.CloseProgress();
        progress_.reset();
    };
    auto shared = std::shared_ptr<TevSNSUploadContext>(&context, [](TevSNSUploadContext*) {});
    // The ID is read from the setting at each call rather than once, so a step sends the value
    // held at that moment.
    auto withTaskID = [&](std::vector<std::pair<std::string, std::string>> parameters) {
        if (auto id = setting.glimraClientTaskID())
            parameters.emplace_back("client_task_id", *id);
        return parameters;
    };
    const std::string token = accessToken().value_or("");

    sendRequestWithURL_accessToken_transactionType_context_parameters(checkInURL(), token, CheckIn, shared,
                                                                      withTaskID({{"mode", "standby"}}));
    pump();
    // Nothing has been begun at this point, so the method leaves without a check-out.
    if (context.status() == 2 && context.errorCode() == "C030005") {
        const std::string redirect = context.redirectURLString();
        close();
        selfIntroductionAlert(redirect);
        return;
    }
    // The check is repeated after the check-in because the answer can change the remaining count
    // since the list was last validated.
    if (live && context.status() != 2 && !isValidSetting_uploadListController_canInteract(setting, list, true)) {
        close();
        if (delegate())
            delegate()->snsMgrDidCollectInformation(*this);
        setting.setGlimraClientTaskID(std::nullopt);
        return;
    }
    if (live && context.status() != 2) {
        auto begin = withTaskID({});
        if (auto type = setting.glimraPostType())
            begin.emplace_back("type", *type);
        sendRequestWithURL_accessToken_transactionType_context_parameters(beginUploadURL(), token, Begin, shared, begin);
        pump();
    }
    if (live && context.status() != 2) {
        progress.setStopModal(false);
        // From here a cancel reaches progressDidCancel and sets a flag. The flag is cleared after
        // the delegate is set and before the first picture goes out.
        progress.setDelegate(this);
        didCancel_ = false;
        for (std::size_t i = 0; i < n && live && context.status() != 2; ++i) {
            sendUploadFile_withClientTaskID_accessToken_setting_uploadContext(files[i], setting.glimraClientTaskID(), token,
                                                                            setting, shared);
            pump();
            // Only a confirmed picture is counted; the count also feeds the progress value and the
            // remaining posts at the end.
            if (context.status() == 0) {
                progress.setMessage1(counted(i + 1));
                context.setUploadedFileCount(context.uploadedFileCount() + 1);
            }
            // Dropping the session ends the loop and marks the upload as ended by the user.
            if (didCancel_)
                live = nullptr;
        }
    }
    progress.setStopModal(true);
    progress.setDelegate(nullptr);
    // Saved before the check-out, which uses the same context: sending it sets the status to 1,
    // and its answer replaces the error code.
    const bool ended = live == nullptr;
    const std::int32_t status = context.status();
    const std::string error = context.errorCode();
    // The check-out follows whatever happened before, a cancel too.
    sendRequestWithURL_accessToken_transactionType_context_parameters(checkOutURL(), token, CheckOut, shared,
                                                                      withTaskID({}));
    // Its result does not change the outcome, which rests on the values saved above. Its redirect
    // address is used below, though.
    pump();
    if (!ended && status == 0) {
        progress.setCancelButtonTitle(text("IDGZ_CLOSE"));
        progress.setCancelButtonEnabled(true);
        progress.setMessage1(text("IDGM_KV2_UPLOAD_IS_COMPLATE") + text("IDGZ_KL2_MSG_GLIMRA_UPLOAD_COMPLETE"));
        progress.expandMessage1WithHeight(20);
        progress.setMessage3("100%");
        progress.setDoubleValue(100);
        // Keeps the finished panel open until the user closes it. Without a session there is
        // nothing to wait for.
        while (session && pf::runModalSessionWaiting(session, 0.05) == pf::kModalResponseContinue) {
        }
        if (list)
            removeSNSUploadFlagOfFileFromUploadListController(*list);
        const std::string redirect = context.redirectURLString();
        // An address outside the web site is not opened; the site's start page takes its place.
        const std::string page = isWebSiteURL(redirect) ? redirect : signUpPageURL();
        if (!page.empty())
            (void)pf::Workspace::sharedWorkspace().openURL(page);
        close();
        const bool set = equalsIgnoringCase(setting.glimraPostType().value_or(""), TevSNSSettingGlimraPostTypeAlbum);
        // An album uses one post, single pictures one each: from 10 left, an album of 5 leaves 9
        // and 3 single pictures leave 7. An unknown count (-1) stays unknown, and the result does
        // not fall below 0.
        if (const std::int32_t r = setting.glimraRemainImageCount(); r >= 0)
            setting.setGlimraRemainImageCount(std::max(0, r - (set ? 1 : context.uploadedFileCount())));
        if (delegate())
            delegate()->snsMgrDidCollectInformation(*this);
    } else if (ended && status != 2) {
        // Cancelled: the service may still be at work on what it got.
        const std::string redirect = context.redirectURLString();
        // The API's origin is accepted here as well, since the address is only requested and not
        // shown to the user.
        if (isServiceURL(redirect))
            fetchRedirect(redirect);
        close();
    } else {
        close();
        // After a 401 the token is already gone, so this is false and no communication alert
        // appears on top of the sign-in.
        if (checkLoginStatus())
            alert(text(isBusyErrorCode(error) || isBusyErrorCode(context.errorCode())
                           ? "IDGZ_KL2_ERR_SERVER_PLEASE_TRY_AGAIN"
                           : "IDGM_ZR5_ERR_COMSRV"));
    }
    // The ID belongs to one upload, so it is dropped on success, cancel and failure alike.
    setting.setGlimraClientTaskID(std::nullopt);
}

void TevSNSMgrGlimra::fetchRedirect(const std::string& url)
{
    // At most six tries with a two-second wait before each, so giving up takes at least 12
    // seconds. The waits turn the run loop instead of blocking it.
    for (int attempt = 0; attempt < 6; ++attempt) {
        // Two seconds apart: the service may still be at work on what it got.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        waitWhile([&] { return std::chrono::steady_clock::now() < until; });
        // Sent without the Authorization header, so the access token does not go to this address.
        auto request = TevZKConnectionRequest::connectionRequestWithURL(url);
        request->setTransactionType(RedirectFetch);
        auto response = std::make_shared<TevSNSResponse>();
        request->setUserInfo(response);
        connection()->request_highPriority(request, false);
        // The response starts at 0 and the callbacks set 1 or -1. Each attempt uses a new response
        // object, so an earlier result cannot end this wait.
        waitWhile([&] { return response->status() == 0; });
        if (response->status() == 1)
            return;
    }
}
