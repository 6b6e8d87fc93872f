/*
 * Signs a user in to Flickr with OAuth 1.0a and uploads prepared JPEG copies one at a time,
 * gathering them in a photoset when the setting names one. Requests to the service are signed by
 * sign() and carry a transaction type and a user object: the login window, the upload context or a
 * response. The connection's finish and failure callbacks use that type and object to pass the
 * result on. The login and upload loops wait on a status which those callbacks change, so it has
 * to be in its waiting state before a request goes out. Sign-in runs in a fixed order: request
 * token, authorisation page, redirect, access token.
 */
#include "plugins/sharing/TevSNSMgrFlicker.h"

#include "plugins/sharing/TevSNSAddress.h"
#include "plugins/sharing/TevSNSFlickerLoginWindowController.h"
#include "plugins/sharing/TevSNSUploadContext.h"
#include "plugins/sharing/TevSNSUploadListController.h"

#include "platform/Digest.h"
#include "platform/ModalSession.h"
#include "platform/Path.h"
#include "platform/RunLoop.h"
#include "platform/UserDefaults.h"
#include "platform/web/HTTPCookieStorage.h"
#include "sdk/core/TevBase64.h"
#include "sdk/core/TevHMACSHA1.h"
#include "sdk/imaging/ITevImage.h"
#include "sdk/plugin/ZRUtilsCheckURL.h"
#include "sdk/ui/ZRAlertDialogController.h"
#include "sdk/ui/ZRProgress2DlgController.h"
#include "sdk/zknet/TevZKProtocolNode.h"

#include <algorithm>
#include <ctime>

namespace {

using namespace snsaddress;

pf::UserDefaults& defaults()
{
    return pf::UserDefaults::standardUserDefaults();
}

// Sent with each request and read back in the callbacks. The value also settles what the request's
// user object is: the login window for the two token steps, the upload context for Picture,
// SetCreation and SetAddition, and a TevSNSResponse, which may be null, for TokenCheck and
// UserCheck.
enum Type : std::int32_t {
    RequestToken = 1,
    AccessToken = 2,
    Picture = 3,
    TokenCheck = 4,
    SetCreation = 5,
    SetAddition = 6,
    UserCheck = 7
};

// An "a=b&c=d" answer.
std::map<std::string, std::string> formOf(const pf::Data& data)
{
    return queryOf(std::string(data.begin(), data.end()));
}

// An empty value counts as missing, so "oauth_token=" gives no token and the callers need only one
// test.
std::optional<std::string> entry(const std::map<std::string, std::string>& form, const char* key)
{
    const auto it = form.find(key);
    if (it == form.end() || it->second.empty())
        return std::nullopt;
    return it->second;
}

// Names and values are encoded one by one and then joined, so an "&" or "=" inside a value cannot
// split it. The result has no leading "?" or "&". Empty input gives an empty string.
std::string joined(const std::vector<TevOAuthParameter>& parameters)
{
    std::string out;
    for (const auto& [name, value] : parameters)
        out += (out.empty() ? "" : "&") + encoded(name) + "=" + encoded(value);
    return out;
}

// A root "rsp" node of an answer, or none.
std::shared_ptr<TevZKProtocolNode> rsp(const pf::Data& data, bool* ok)
{
    auto root = TevZKProtocolDecoder::rootNodeWithXMLData(data);
    *ok = false;
    // A missing or differently named root gives null. A proper "rsp" root comes back even when its
    // "stat" is not "ok", so a caller has to look at both the pointer and the flag.
    if (!root || root->name() != "rsp")
        return nullptr;
    const auto attributes = root->attributes();
    const auto stat = attributes.find("stat");
    *ok = stat != attributes.end() && stat->second.isString() && stat->second.stringValue() == "ok";
    return root;
}

std::optional<std::string> attribute(const TevZKProtocolNode& node, const char* name)
{
    const auto attributes = node.attributes();
    const auto it = attributes.find(name);
    if (it == attributes.end() || !it->second.isString())
        return std::nullopt;
    return it->second.stringValue();
}

} // namespace

void TevSNSMgrFlicker::registerDefaults()
{
    defaults().registerDefaults({
        {kTevUDSNSFLWebURL, pf::Value("https://www.flickr.com")},
        {kTevUDSNSFLAPIURL, pf::Value("https://api.flickr.com")},
        {kTevUDSNSFLCallbackURL, pf::Value("https://www.tevarne.example/soft/kv20/check/index.html")},
        {kTevUDSNSFLConsumerKey, pf::Value("5c0d9e17b2f84a63c1e07d5b9f2a6c48")},
        {kTevUDSNSFLConsumerSecret, pf::Value("f317f2ecd57abc34")},
    });
}

std::string TevSNSMgrFlicker::webURL()
{
    return safeBase(defaults().stringForKey(kTevUDSNSFLWebURL));
}

std::string TevSNSMgrFlicker::apiURL()
{
    return safeBase(defaults().stringForKey(kTevUDSNSFLAPIURL));
}

// safeBase only decides whether the address is accepted. The address is returned exactly as
// configured, path included, because the redirect is later compared with it.
std::string TevSNSMgrFlicker::callbackURL()
{
    const std::string url = defaults().stringForKey(kTevUDSNSFLCallbackURL);
    return safeBase(url).empty() ? std::string() : url;
}

TevSNSMgrFlicker::TevSNSMgrFlicker()
{
    registerDefaults();
}

TevSNSMgrFlicker::~TevSNSMgrFlicker()
{
    *alive_ = false;
}

std::shared_ptr<TevSNSMgr> TevSNSMgrFlicker::copy() const
{
    auto c = std::make_shared<TevSNSMgrFlicker>();
    copyInto(*c);
    return c;
}

// Tells only that both halves of the token pair are stored. Whether the service still accepts them
// is found out in login().
bool TevSNSMgrFlicker::checkLoginStatus()
{
    return accessToken() && secretToken();
}

// --- Signing

std::string TevSNSMgrFlicker::signatureBaseString(const std::string& method, const std::string& url,
                                                  std::vector<TevOAuthParameter> parameters)
{
    // Builds the OAuth 1.0 signature base string: upper-case method, address without query, and
    // sorted parameters, joined by "&". The service computes the same string on its side, so a
    // difference of one character makes it refuse the request. An address that does not parse
    // gives an empty string.
    const auto p = parseURL(url);
    if (!p)
        return {};
    // The port is named only when it is not the scheme's own: https on 443 gives just the host,
    // https on 8443 gives the host and ":8443".
    const bool defaultPort = (p->scheme == "http" && p->port == 80) || (p->scheme == "https" && p->port == 443);
    const std::string base = p->scheme + "://" + p->host + (defaultPort ? "" : ":" + std::to_string(p->port)) + p->path;
    std::size_t pos = 0;
    // Parameters in the address are decoded here and encoded again below, so they get the same
    // form as those passed in. For "a=1&&b" the steps are "a=1", then an empty piece that is
    // skipped, then "b" with an empty value; pos is then 7, past the size of 6, and the loop ends.
    while (!p->query.empty() && pos <= p->query.size()) {
        auto amp = p->query.find('&', pos);
        if (amp == std::string::npos)
            amp = p->query.size();
        const std::string pair = p->query.substr(pos, amp - pos);
        if (!pair.empty()) {
            const auto eq = pair.find('=');
            parameters.emplace_back(decoded(pair.substr(0, eq)), eq == std::string::npos ? "" : decoded(pair.substr(eq + 1)));
        }
        pos = amp + 1;
    }
    std::vector<std::pair<std::string, std::string>> normal;
    for (const auto& [name, value] : parameters)
        normal.emplace_back(encoded(name), encoded(value));
    // Sorting comes after encoding because OAuth orders the encoded bytes. Pairs compare by name
    // first and then by value, which gives repeated names a fixed order too.
    std::sort(normal.begin(), normal.end());
    std::string list;
    for (const auto& [name, value] : normal)
        list += (list.empty() ? "" : "&") + name + "=" + value;
    std::string upper = method;
    for (auto& c : upper)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return upper + "&" + encoded(base) + "&" + encoded(list);
}

std::string TevSNSMgrFlicker::signatureOf(const std::string& baseString, const std::string& consumerSecret,
                                          const std::string& tokenSecret)
{
    // The "&" stays even when there is no token secret yet, as in the request token step; OAuth
    // defines the key that way.
    const std::string key = encoded(consumerSecret) + "&" + encoded(tokenSecret);
    TevHMACSHA1Context context;
    TevHMACSHA1Initialize(&context);
    TevHMACSHA1SetKey(&context, key.data(), key.size());
    TevHMACSHA1Update(&context, baseString.data(), baseString.size());
    std::uint8_t digest[kTevHMACSHA1DigestLength];
    TevHMACSHA1Finalize(&context, digest);
    // The raw digest is encoded, not its hexadecimal form. SHA-1 gives 20 bytes, which become 28
    // Base64 characters.
    return TevBase64::encode(pf::Data(digest, digest + kTevHMACSHA1DigestLength));
}

std::optional<std::string> TevSNSMgrFlicker::makeSignatureFromBaseString_withSecretToken(
    const std::optional<std::string>& base, const std::optional<std::string>& tokenSecret)
{
    // A missing base string or token secret gives no signature. An empty token secret is allowed,
    // and the first sign-in step relies on it.
    if (!base || !tokenSecret)
        return std::nullopt;
    registerDefaults();
    return signatureOf(*base, defaults().stringForKey(kTevUDSNSFLConsumerSecret), *tokenSecret);
}

std::string TevSNSMgrFlicker::newNonce()
{
    static const char* hex = "0123456789abcdef";
    std::string out;
    // Each byte becomes two digits, high half first: 0xAF gives "a" and then "f". The 16 random
    // bytes therefore make 32 characters, new for each signed request.
    for (auto b : pf::randomBytes(16)) {
        out += hex[std::uint8_t(b) >> 4];
        out += hex[std::uint8_t(b) & 15];
    }
    return out;
}

TevSNSMgrFlicker::Signed TevSNSMgrFlicker::sign(const std::string& method, const std::string& endpoint,
                                                const std::vector<TevOAuthParameter>& query,
                                                const std::vector<TevOAuthParameter>& form,
                                                std::vector<TevOAuthParameter> oauth, const std::string& tokenSecret)
{
    // Expects an endpoint without a query. The query parameters are added to the address here, the
    // form parameters are only signed and must be put in the body by the caller, and the oauth
    // parameters go in the Authorization header.
    registerDefaults();
    oauth.emplace_back("oauth_consumer_key", defaults().stringForKey(kTevUDSNSFLConsumerKey));
    oauth.emplace_back("oauth_nonce", newNonce());
    oauth.emplace_back("oauth_signature_method", "HMAC-SHA1");
    oauth.emplace_back("oauth_timestamp", std::to_string(std::int64_t(std::time(nullptr))));
    oauth.emplace_back("oauth_version", "1.0");
    std::sort(oauth.begin(), oauth.end());
    // The signature covers all three groups. It is computed before "oauth_signature" joins the
    // list, since it cannot cover itself.
    std::vector<TevOAuthParameter> all = query;
    all.insert(all.end(), form.begin(), form.end());
    all.insert(all.end(), oauth.begin(), oauth.end());
    const auto signature = makeSignatureFromBaseString_withSecretToken(signatureBaseString(method, endpoint, all), tokenSecret);
    oauth.emplace_back("oauth_signature", signature.value_or(""));
    Signed s;
    s.url = endpoint + (query.empty() ? "" : "?" + joined(query));
    s.authorization = "OAuth ";
    // Each value is encoded before it is quoted, so a quote or comma inside it cannot break the
    // header. Base64 signatures need this as well, as they can hold "+", "/" and "=".
    for (std::size_t i = 0; i < oauth.size(); ++i)
        s.authorization += (i ? "," : "") + encoded(oauth[i].first) + "=\"" + encoded(oauth[i].second) + "\"";
    return s;
}

// --- Sign-in

std::shared_ptr<TevSNSFlickerLoginWindowController> TevSNSMgrFlicker::newLoginWindowController()
{
    auto w = std::make_shared<TevSNSFlickerLoginWindowController>();
    // The window gets a plain pointer without ownership, so this manager has to outlive its use by
    // the window.
    w->setFlickerMgr(this);
    return w;
}

std::string TevSNSMgrFlicker::signUpPageURL() const
{
    const std::string web = webURL();
    return web.empty() ? std::string() : web + "/signup/";
}

void TevSNSMgrFlicker::sendGetRequestTokenAndSecretTokenWithLoginWindowController(TevSNSFlickerLoginWindowController& window)
{
    // A new attempt drops the token pair of an earlier one, so a late redirect from the old
    // attempt no longer matches.
    requestToken_.clear();
    requestSecret_.clear();
    const std::string web = webURL(), callback = callbackURL();
    // Without a usable web address and callback nothing is sent, and the window is closed through
    // cancel().
    if (web.empty() || callback.empty()) {
        window.cancel();
        return;
    }
    const auto s = sign("GET", web + "/services/oauth/request_token", {}, {}, {{"oauth_callback", callback}}, "");
    auto request = TevZKConnectionRequest::connectionRequestWithURL(s.url);
    request->setHeaderField_withValue("Authorization", s.authorization);
    request->setTransactionType(RequestToken);
    // The window travels with the request; the callbacks find it there and report the token or the
    // failure to it.
    request->setUserInfo(window.shared_from_this());
    connection()->request_highPriority(request, false);
}

std::optional<std::string> TevSNSMgrFlicker::authorizationURLWithRequestToken(const std::string& token) const
{
    const std::string web = webURL();
    if (token.empty() || web.empty())
        return std::nullopt;
    return web + "/services/oauth/authorize?oauth_token=" + encoded(token) + "&perms=write";
}

bool TevSNSMgrFlicker::isAuthorizationURL(const std::string& url) const
{
    const auto web = parseURL(webURL()), given = parseURL(url);
    // Scheme, host and port must equal those of the configured web address. The path is compared
    // by its beginning, and the query plays no part.
    return web && given && given->scheme == web->scheme && given->host == web->host && given->port == web->port &&
           given->path.rfind("/services/oauth/authorize", 0) == 0;
}

bool TevSNSMgrFlicker::isAuthorizationResultURL(const std::string& url) const
{
    const std::string callback = callbackURL();
    return !callback.empty() && sameEndpoint(url, callback);
}

bool TevSNSMgrFlicker::takeAuthorizationResultURL(const std::string& url, TevSNSFlickerLoginWindowController& window)
{
    if (!isAuthorizationResultURL(url))
        return false;
    const auto query = queryOf(parseURL(url)->query);
    // The callback names the request token issued, once.
    const std::string issued = std::exchange(requestToken_, std::string());
    // The issued token was taken out of the member before any comparison, so a redirect that fails
    // these tests uses it up as well. A second redirect finds an empty value and is refused, and
    // sign-in has to start again from the request token.
    const auto token = entry(query, "oauth_token"), verifier = entry(query, "oauth_verifier");
    if (issued.empty() || !token || *token != issued || !verifier)
        return false;
    sendGetAccessTokenWithWindowController_requestToken_verifier(window, *token, *verifier);
    return true;
}

void TevSNSMgrFlicker::sendGetAccessTokenWithWindowController_requestToken_verifier(
    TevSNSFlickerLoginWindowController& window, const std::string& token, const std::string& verifier)
{
    const std::string web = webURL();
    // The access token request is signed with the request token's secret, which is moved out of
    // the member and so serves for one exchange only.
    const auto s = sign("GET", web + "/services/oauth/access_token", {}, {},
                        {{"oauth_token", token}, {"oauth_verifier", verifier}}, std::exchange(requestSecret_, std::string()));
    auto request = TevZKConnectionRequest::connectionRequestWithURL(s.url);
    request->setHeaderField_withValue("Authorization", s.authorization);
    request->setTransactionType(AccessToken);
    request->setUserInfo(window.shared_from_this());
    connection()->request_highPriority(request, false);
}

void TevSNSMgrFlicker::login(pf::Object* argument)
{
    // Confirms a stored sign-in with two requests, or opens the login window. It returns only when
    // the checks have been answered or the window's run has ended, although the connection itself
    // works through callbacks.
    setIsLoginProcess(true);
    const auto token = accessToken(), secret = secretToken();
    std::string checkURL = defaults().stringForKey(kTevUDInternetCheckURL);
    if (checkURL.empty())
        checkURL = kTevInternetCheckURLDefault;
    if (!token || !secret) {
        if (!keyStoreError().empty() && !inUploadTask()) {
            // The tokens cannot be read: say why before asking to sign in again.
            ZRAlertDialogController a;
            a.doAlert(text("IDGM_KL3_KEY_STORE_UNAVAILABLE") + "\n" + keyStoreError());
        }
        return defaultLoginProcess(argument);
    }
    // A connection error with a code below -999 goes straight to the login window and leaves the
    // stored tokens alone: -1000 takes this path, while -999 goes on to the token check.
    if (auto failure = ZRUtilsCheckURLConnection(checkURL); failure && failure->code < -999)
        return defaultLoginProcess(argument);
    ZRProgress2DlgController progress;
    progress.setMessage2(text("IDGM_ZR5__PRG_CONECT_SRV"));
    progress.setIndeterminate(true);
    auto session = progress.showProgressSimple();
    // Status 0 means no answer yet; the callbacks set 1 or -1. The run loop has to turn here in
    // slices of 0.05 seconds so that the callbacks can arrive. When there is a modal session, it
    // gets its turn in each round too.
    auto pumpWhile = [&](const std::shared_ptr<TevSNSResponse>& r) {
        while (r->status() == 0) {
            if (session)
                pf::runModalSession(session);
            pf::RunLoop::currentRunLoop().runMode_beforeDate(pf::kDefaultRunLoopMode, pf::dateWithTimeIntervalSinceNow(0.05));
        }
    };
    auto response = std::make_shared<TevSNSResponse>();
    sendCheckAccessToken_secretToken_response(*token, *secret, response);
    pumpWhile(response);
    if (response->status() == 1) {
        // The second check needs a new response object. The first one already holds 1, so waiting
        // on it would end at once, before the user check had been answered.
        response = std::make_shared<TevSNSResponse>();
        sendTestLoginWithAccessToken_secretToken_response(*token, *secret, response);
        pumpWhile(response);
    }
    if (session)
        pf::endModalSession(session);
    progress.CloseProgress();
    if (response->status() == 1)
        return; // the user check told the delegate already
    // Reached when either check ended in -1. The pair is removed before the window opens, so the
    // new sign-in does not start beside old tokens.
    setAccessToken(std::nullopt);
    setSecretToken(std::nullopt);
    defaultLoginProcess(argument);
}

void TevSNSMgrFlicker::defaultLoginProcess(pf::Object*)
{
    // The temporary shared pointer lives until the end of this statement, which keeps the window
    // alive for the whole of runLoginWindow.
    runLoginWindow(*newLoginWindowController());
}

// --- Requests

void TevSNSMgrFlicker::sendREST(const std::string& token, const std::string& secret,
                                std::vector<TevOAuthParameter> parameters, std::int32_t type, pf::ObjectRef userInfo)
{
    // The parameters are passed as form values: they are signed but do not appear in the address.
    // The body below is built from the same list, so what is sent is what was signed.
    const auto s = sign("POST", apiURL() + "/services/rest", {}, parameters, {{"oauth_token", token}}, secret);
    const std::string form = joined(parameters);
    auto request = TevZKConnectionRequest::connectionRequestWithURL_httpBody_contentType(
        s.url, pf::Data(form.begin(), form.end()), "application/x-www-form-urlencoded");
    request->setHttpMethod("POST");
    request->setHeaderField_withValue("Authorization", s.authorization);
    request->setTransactionType(type);
    request->setUserInfo(std::move(userInfo));
    connection()->request_highPriority(request, false);
}

void TevSNSMgrFlicker::sendCheckAccessToken_secretToken_response(const std::string& token, const std::string& secret,
                                                                 std::shared_ptr<TevSNSResponse> response)
{
    sendREST(token, secret, {{"method", "flickr.test.echo"}}, TokenCheck, std::move(response));
}

void TevSNSMgrFlicker::sendTestLoginWithAccessToken_secretToken_response(const std::string& token,
                                                                         const std::string& secret,
                                                                         std::shared_ptr<TevSNSResponse> response)
{
    sendREST(token, secret, {{"method", "flickr.test.login"}}, UserCheck, std::move(response));
}

void TevSNSMgrFlicker::sendCreatePhotoSetWithAccessToken_secretToken_uploadContext_photoID_photoSetName(
    const std::string& token, const std::string& secret, TevSNSUploadContext& context, const std::string& photoID,
    const std::string& name)
{
    // The status is still 0 from the finished picture. It must go back to 1 before sending, or the
    // upload loop's wait would end before the set exists. The picture becomes the set's primary
    // photo, so it has to be uploaded already.
    context.setStatus(1);
    sendREST(token, secret, {{"method", "flickr.photosets.create"}, {"title", name}, {"primary_photo_id", photoID}},
             SetCreation, context.shared_from_this());
}

void TevSNSMgrFlicker::sendAddToPhotoSetWithAccessToken_secretToken_uploadContext_photoID_photosetID(
    const std::string& token, const std::string& secret, TevSNSUploadContext& context, const std::string& photoID,
    const std::string& setID)
{
    // Back to 1 for the same wait in the upload loop. The set must exist by now, since only its ID
    // is sent.
    context.setStatus(1);
    sendREST(token, secret, {{"method", "flickr.photosets.addPhoto"}, {"photoset_id", setID}, {"photo_id", photoID}},
             SetAddition, context.shared_from_this());
}

std::shared_ptr<TevReadStream> TevSNSMgrFlicker::photoBody(const std::string& boundary,
                                                           const std::vector<TevOAuthParameter>& fields,
                                                           const std::string& file)
{
    // Each field becomes a part of its own, with its value written unchanged; the caller therefore
    // picks a boundary that occurs in none of them. The picture is the last part.
    std::string head;
    for (const auto& [name, value] : fields)
        head += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + quotedParameter(name) + "\"\r\n\r\n" +
                value + "\r\n";
    head += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"photo\"; filename=\"" +
            quotedParameter(pf::path::lastComponent(file)) + "\"\r\nContent-Type: image/jpeg\r\n\r\n";
    // The picture goes in as a reference between two strings, so its bytes are not copied into
    // them. The file has to stay in place until the body has been sent. The final "--" after the
    // boundary marks the end of the multipart body.
    return TevReadStream::streamWithItems({TevReadStreamItem::itemWithString(head),
                                           TevReadStreamItem::itemWithReferencingFile(file),
                                           TevReadStreamItem::itemWithString("\r\n--" + boundary + "--\r\n")});
}

void TevSNSMgrFlicker::sendUploadFile_withAccessToken_secretToken_setting_uploadContext_index(
    const std::string& file, const std::string& token, const std::string& secret, TevSNSSetting& setting,
    TevSNSUploadContext& context, std::size_t index)
{
    std::string title = setting.titleAtIndex(long(index)).value_or("");
    // Without a title the file name is used, less its last extension: "beach.old.jpg" gives
    // "beach.old". A name whose only dot comes first, such as ".jpg", is kept whole, because
    // cutting it would leave nothing.
    if (title.empty()) {
        title = pf::path::lastComponent(file);
        if (auto dot = title.rfind('.'); dot != std::string::npos && dot > 0)
            title.erase(dot);
    }
    std::vector<TevOAuthParameter> fields;
    if (auto description = setting.descriptionAtIndex(long(index)); description && !description->empty())
        fields.emplace_back("description", *description);
    fields.emplace_back("is_family", setting.isFlickrFamilyCanSee() ? "1" : "0");
    fields.emplace_back("is_friend", setting.isFlickrFriendsCanSee() ? "1" : "0");
    // Only privacy type 1 makes the picture public. The family and friends flags are sent in
    // either case.
    fields.emplace_back("is_public", setting.flickrPrivacyType() == 1 ? "1" : "0");
    fields.emplace_back("title", title);
    // A boundary that none of the text parts holds.
    std::string boundary;
    auto inText = [&] {
        for (const auto& f : fields)
            if (f.second.find(boundary) != std::string::npos)
                return true;
        return false;
    };
    do
        boundary = TevZKConnection::newBoundary();
    while (inText());
    // The fields are passed as query parameters, so they appear in the address and in the
    // signature, and the multipart body repeats them. OAuth 1.0 does not sign multipart bodies, so
    // the picture's bytes are not covered.
    const auto s = sign("POST", apiURL() + "/services/upload", fields, {}, {{"oauth_token", token}}, secret);
    auto stream = photoBody(boundary, fields, file);
    stream->setDelegate(this);
    auto request = TevZKConnectionRequest::connectionRequestWithURL_httpBodyStream_contentType(
        s.url, stream, "multipart/form-data; boundary=" + boundary);
    request->setHttpMethod("POST");
    request->setHeaderField_withValue("Authorization", s.authorization);
    request->setTransactionType(Picture);
    request->setUserInfo(context.shared_from_this());
    // A picture goes out once: a connection lost mid-body fails it rather than post it twice.
    request->setResendsAfterLostConnection(false);
    request->setLargeBodyWrites(true);
    context.setStatus(1);
    connection()->request_highPriority(request, false);
}

// --- Answers

bool TevSNSMgrFlicker::checkResponseData(const pf::Data& data)
{
    bool ok = false;
    rsp(data, &ok);
    return ok;
}

bool TevSNSMgrFlicker::checkUploadImageResponseData_photoID(const pf::Data& data, std::optional<std::string>* photoID)
{
    bool ok = false;
    auto root = rsp(data, &ok);
    // The output is cleared first, so an ID left from an earlier picture cannot be taken for this
    // one's. The result and the ID are separate answers: an "rsp" that is ok but has no "photoid"
    // returns true with no ID, and the caller tests both.
    photoID->reset();
    if (!root)
        return false;
    if (auto node = root->childNodeWithName("photoid"); node && !node->text().empty())
        *photoID = node->text();
    return ok;
}

bool TevSNSMgrFlicker::checkPhotoSetsCreateResponseData_photosetID_urlString(const pf::Data& data,
                                                                             std::optional<std::string>* id,
                                                                             std::optional<std::string>* url)
{
    bool ok = false;
    auto root = rsp(data, &ok);
    id->reset();
    url->reset();
    if (!root)
        return false;
    // An ok answer without a "photoset" node still returns true with both outputs empty, so the
    // caller has to check the ID as well.
    if (auto set = root->childNodeWithName("photoset")) {
        *id = attribute(*set, "id");
        *url = attribute(*set, "url");
    }
    return ok;
}

bool TevSNSMgrFlicker::checkTestLoginResponseData_userID_userName(const pf::Data& data,
                                                                  std::optional<std::string>* userID,
                                                                  std::optional<std::string>* userName)
{
    bool ok = false;
    auto root = rsp(data, &ok);
    userID->reset();
    userName->reset();
    // Here a "stat" other than "ok" ends the reading, so no ID or name comes out of a refused
    // login. With an ok answer both outputs may still be empty if their nodes are missing.
    if (!root || !ok)
        return false;
    if (auto user = root->childNodeWithName("user")) {
        *userID = attribute(*user, "id");
        if (auto name = user->childNodeWithName("username"))
            *userName = name->text();
    }
    return true;
}

void TevSNSMgrFlicker::connectionDidFinishLoading_transactionID(TevZKConnection& c, std::int64_t)
{
    const auto request = c.currentRequest();
    if (!request)
        return;
    // Without an HTTP response the status is 0, which is outside 200 to 299 and so counts as no
    // success.
    const int status = c.httpResponse() ? c.httpResponse()->statusCode : 0;
    const bool success = status >= 200 && status < 300;
    const pf::Data& data = c.receivedData();
    // One user object is tried as three types; those that do not fit, or a null object, give null.
    // Each case below tests the pointer it needs.
    auto* window = dynamic_cast<TevSNSFlickerLoginWindowController*>(request->userInfo().get());
    auto* context = dynamic_cast<TevSNSUploadContext*>(request->userInfo().get());
    auto* response = dynamic_cast<TevSNSResponse*>(request->userInfo().get());
    switch (request->transactionType()) {
    case RequestToken: {
        if (!window)
            return;
        const auto form = formOf(data);
        const auto token = entry(form, "oauth_token"), secret = entry(form, "oauth_token_secret");
        const auto confirmed = entry(form, "oauth_callback_confirmed");
        // OAuth 1.0a requires "oauth_callback_confirmed=true" with the request token. If it is
        // absent, the comparison with the empty optional is false and sign-in stops.
        if (success && token && secret && confirmed == "true") {
            requestToken_ = *token;
            requestSecret_ = *secret;
            window->didReceiveRequestToken_andSecretToken(*token, *secret);
        } else {
            window->showAlert(text("IDGZ_KL2_ERR_AUTHENTICATION"));
            window->cancel();
        }
        return;
    }
    case AccessToken: {
        if (!window)
            return;
        const auto form = formOf(data);
        const auto token = entry(form, "oauth_token"), secret = entry(form, "oauth_token_secret");
        // The calls run from left to right and stop at the first failure. If the token is stored
        // but the secret is not, the branch below removes both, so no half pair stays behind.
        if (success && token && secret && setAccessToken(token) && setSecretToken(secret)) {
            setUserNSID(entry(form, "user_nsid"));
            window->didReceiveAccessToken();
        } else {
            setAccessToken(std::nullopt);
            setSecretToken(std::nullopt);
            window->showAlert(text(keyStoreError().empty() ? "IDGM_ZR5_ERR_COMSRV" : "IDGM_KL3_KEY_STORE_UNAVAILABLE"));
            window->cancel();
        }
        return;
    }
    case Picture:
        if (context) {
            std::optional<std::string> photoID;
            // Stored only with the service's proof: a 2xx "rsp" that is ok and names the picture.
            if (success && checkUploadImageResponseData_photoID(data, &photoID) && photoID) {
                // Kept for the upload loop, which needs the ID for the photoset request right
                // after this picture. Status 0 comes last and lets that loop go on.
                lastPhotoID_ = *photoID;
                context->setUploadedFileCount(context->uploadedFileCount() + 1);
                context->setProgressValuePerFile(100);
                context->setStatus(0);
            } else
                context->setStatus(2);
        }
        return;
    case SetCreation:
        if (context) {
            std::optional<std::string> id, url;
            if (success && checkPhotoSetsCreateResponseData_photosetID_urlString(data, &id, &url) && id) {
                if (auto s = context->setting()) {
                    // Storing the ID in the setting is what makes the next picture join this set
                    // and not create another one.
                    s->setFlickrPhotosetID(id);
                    // The set's address is optional and kept only when safeBase accepts it,
                    // because completePageURL() later returns it as the page to show.
                    if (url && !safeBase(*url).empty())
                        s->setFlickrPhotosetURL(url);
                }
                context->setStatus(0);
            } else
                context->setStatus(2);
        }
        return;
    case SetAddition:
        if (context)
            context->setStatus(success && checkResponseData(data) ? 0 : 2);
        return;
    case TokenCheck:
        if (response)
            response->setStatus(success && checkResponseData(data) ? 1 : -1);
        return;
    case UserCheck: {
        std::optional<std::string> userID, userName;
        const bool ok = success && checkTestLoginResponseData_userID_userName(data, &userID, &userName);
        if (response)
            response->setStatus(ok ? 1 : -1);
        // User ID and name change only after a good answer, but the delegate is told in both
        // cases, so whoever waits for the information gets an end either way.
        if (ok) {
            setUserNSID(userID);
            setting()->setUserName(userName);
        }
        if (delegate())
            delegate()->snsMgrDidCollectInformation(*this);
        return;
    }
    default:
        return;
    }
}

void TevSNSMgrFlicker::failed()
{
    setHasFailed(true);
    if (delegate())
        delegate()->snsMgrFailed(*this);
}

void TevSNSMgrFlicker::connection_didFailWithError_transactionID(TevZKConnection& c, const pf::Error&, std::int64_t)
{
    const auto request = c.currentRequest();
    // With no HTTP response, as after a lost connection, the status is taken as 200. The stored
    // tokens are then not dropped here; only a real 401 does that. Request and status are read
    // before the cancel.
    const int status = c.httpResponse() ? c.httpResponse()->statusCode : 200;
    c.cancel();
    if (!request)
        return;
    const std::int32_t type = request->transactionType();
    if (auto* window = dynamic_cast<TevSNSFlickerLoginWindowController*>(request->userInfo().get())) {
        window->showAlert(text(type == RequestToken ? "IDGZ_KL2_ERR_AUTHENTICATION" : "IDGM_ZR5_ERR_COMSRV"));
        window->cancel();
        return;
    }
    if (type == Picture || type == SetCreation || type == SetAddition) {
        // Ends the wait in the upload loop, which would otherwise stay at status 1.
        if (auto* context = dynamic_cast<TevSNSUploadContext*>(request->userInfo().get()))
            context->setStatus(2);
    } else {
        if (auto* response = dynamic_cast<TevSNSResponse*>(request->userInfo().get()))
            response->setStatus(-1);
        if (type == UserCheck && delegate())
            delegate()->snsMgrDidCollectInformation(*this);
    }
    // In an upload task nobody is asked to sign in again: a 401 logs out, and the delegate hears
    // of the failure.
    if (inUploadTask()) {
        if (status == 401)
            logout(nullptr);
        failed();
        return;
    }
    if (status == 401) {
        setAccessToken(std::nullopt);
        setSecretToken(std::nullopt);
        // A stored sign-in being confirmed asks again by itself.
        if (type != TokenCheck && type != UserCheck) {
            // The block runs 0.1 seconds later, when the manager may be gone. The weak reference
            // expires together with the manager's alive_ member, so login() is not called on a
            // destroyed object.
            std::weak_ptr<bool> alive = alive_;
            pf::performAfterDelay(nullptr, 0.1, [this, alive] {
                if (!alive.expired())
                    login(this);
            });
        }
    }
}

void TevSNSMgrFlicker::beginCollectInformation()
{
    const auto token = accessToken(), secret = secretToken();
    // Without a token pair the delegate is told at once. Otherwise it is told when the user check
    // is answered or fails; the response is null because nobody waits on it.
    if (!token || !secret) {
        if (delegate())
            delegate()->snsMgrDidCollectInformation(*this);
        return;
    }
    sendTestLoginWithAccessToken_secretToken_response(*token, *secret, nullptr);
}

// --- Validation and preparation

bool TevSNSMgrFlicker::isValidSetting_uploadListController_canInteract(TevSNSSetting& setting,
                                                                       TevSNSUploadListController* list, bool)
{
    const std::size_t n = list ? list->count() : 0;
    // Exactly 200 pictures pass and 201 do not. The alert is left out in an upload task. A null
    // list counts as 0 pictures.
    if (n > 200) {
        if (!inUploadTask()) {
            ZRAlertDialogController a;
            a.doAlert(text("IDGZ_KL2_ERR_MAXIMUM_200_PICS"));
        }
        return false;
    }
    // Counts bytes, not characters: 64 pass and 65 do not, so a name with multi-byte letters
    // reaches the limit sooner. No name is valid and means no photoset.
    return setting.flickrImageSetName().value_or("").size() < 65;
}

bool TevSNSMgrFlicker::exportForFlickrWithSrcFilePath_tmpFilePath_autoImageCorrection_cropArea_rotationAngle_flickrImageSize(
    const std::string& src, const std::string& dst, bool autoImageCorrection, const pf::Rect& crop, int angle,
    int sizeCode, bool embedProfile)
{
    // Cropping comes before resizing, so the chosen side applies to the part that is kept.
    auto image = cropImage(loadImage(src, autoImageCorrection), crop);
    if (!image)
        return false;
    // The size code is the index: 3 gives 800. Code 0 or one outside 1 to 4 leaves the size as it
    // is.
    static const int sides[] = {0, 320, 640, 800, 1024};
    if (sizeCode >= 1 && sizeCode <= 4 && !resizeImageObject_imageSize(image->object(), sides[sizeCode]))
        return false;
    // If turning fails, the && stops before saving and no JPEG is written.
    return rotateImageObject_angle(image->object(), angle) && saveJPEG(image->object(), src, dst, embedProfile);
}

bool TevSNSMgrFlicker::prepareForUploadWithSetting_uploadListController_uploadContext(TevSNSSetting& setting,
                                                                                    TevSNSUploadListController* list,
                                                                                    TevSNSUploadContext& context)
{
    const int size = setting.flickrImageSize();
    // The shared preparation does the walk over the pictures and calls this function for the
    // export. It hands over the angle before the crop rectangle, while the export takes them the
    // other way round.
    return prepareJPEGCopies(setting, list, context, "IDGZ_KL2_UPLOAD_FLICKR",
                             [size](const std::string& src, const std::string& dst, bool correction, int angle,
                                    const pf::Rect& crop, bool embed) {
                                 return exportForFlickrWithSrcFilePath_tmpFilePath_autoImageCorrection_cropArea_rotationAngle_flickrImageSize(
                                     src, dst, correction, crop, angle, size, embed);
                             });
}

// --- Upload

void TevSNSMgrFlicker::uploadWithSetting_uploadListController_uploadContext(TevSNSSetting& setting,
                                                                           TevSNSUploadListController* list,
                                                                           TevSNSUploadContext& context)
{
    // Context statuses used here: 0 done, 1 waiting, 2 failed, 3 stop and cancel the connection.
    // The member holds the context for the length of the upload.
    running_ = std::static_pointer_cast<TevSNSUploadContext>(context.shared_from_this());
    context.setSetting(std::static_pointer_cast<TevSNSSetting>(setting.shared_from_this()));
    context.setStatus(1);
    const auto token = accessToken(), secret = secretToken();
    const auto files = context.uploadFileArray();
    // Status 2 keeps the loop below from starting, which matters because its body dereferences
    // token and secret without another test.
    if (!token || !secret || apiURL().empty())
        context.setStatus(2);
    const std::string setName = setting.flickrImageSetName().value_or("");
    // One picture is finished, including its photoset step, before the next begins. A status of 2
    // or 3 after either wait ends the loop. An ID already in the setting is used from the first
    // picture on, so no new set is made then.
    for (std::size_t i = 0; i < files.size() && context.status() != 2 && context.status() != 3; ++i) {
        lastPhotoID_.clear();
        sendUploadFile_withAccessToken_secretToken_setting_uploadContext_index(files[i], *token, *secret, setting,
                                                                               context, i);
        waitWhile([&] { return context.status() == 1; });
        if (context.status() != 0 || setName.empty())
            continue;
        // The first picture makes the set, the others join it.
        if (const auto set = setting.flickrPhotosetID(); set && !set->empty())
            sendAddToPhotoSetWithAccessToken_secretToken_uploadContext_photoID_photosetID(*token, *secret, context,
                                                                                        lastPhotoID_, *set);
        else
            sendCreatePhotoSetWithAccessToken_secretToken_uploadContext_photoID_photoSetName(*token, *secret, context,
                                                                                           lastPhotoID_, setName);
        waitWhile([&] { return context.status() == 1; });
    }
    if (context.status() == 3)
        connection()->cancel();
    // The loop stops at the first failure, so a final 0 means that all pictures went through. Only
    // then are the upload flags removed.
    if (context.status() == 0 && list)
        removeSNSUploadFlagOfFileFromUploadListController(*list);
    // With no files the status is still 1 here, so in an upload task an empty upload is reported
    // as failed too.
    if (context.status() != 0 && context.status() != 3 && inUploadTask())
        failed();
    running_.reset();
}

std::optional<std::string> TevSNSMgrFlicker::completePageURL() const
{
    // The most specific page wins: the photoset's address, then the user's photo page, then the
    // front page of the service.
    if (const auto& s = const_cast<TevSNSMgrFlicker*>(this)->setting())
        if (auto url = s->flickrPhotosetURL(); url && !url->empty())
            return *url;
    const std::string web = webURL();
    if (web.empty())
        return std::nullopt;
    if (auto id = userNSID())
        return web + "/photos/" + encoded(*id);
    return web + "/";
}

void TevSNSMgrFlicker::deleteCookies()
{
    const auto web = parseURL(webURL());
    if (!web)
        return;
    std::string domain = web->host;
    if (domain.rfind("www.", 0) == 0)
        domain.erase(0, 4);
    auto& store = pf::HTTPCookieStorage::sharedHTTPCookieStorage();
    store.deleteCookiesForURL("https://" + domain + "/");
    store.deleteCookiesForURL("http://" + domain + "/");
    store.deleteCookiesForURL(webURL() + "/");
}

void TevSNSMgrFlicker::logout(pf::Object*)
{
    // A running upload of this class is cancelled before its tokens are removed. Without the
    // cookies the login page cannot silently reuse the last web session.
    cancelUploadTaskWithSNSMgrClass(className());
    deleteCookies();
    setAccessToken(std::nullopt);
    setSecretToken(std::nullopt);
}
