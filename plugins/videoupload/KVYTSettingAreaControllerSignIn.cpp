// The settings pane's sign-in: the consent window, the code exchange, the refresh and
// the channel check, each request waited for on the main loop. Tokens stay in memory.
#include "plugins/videoupload/KVYTSettingAreaController.h"

#include "plugins/videoupload/KVYTOAuth.h"
#include "plugins/videoupload/KVYTSettings.h"
#include "plugins/videoupload/TevYTAuthWindowController.h"

#include "platform/RunLoop.h"
#include "platform/UserDefaults.h"
#include "sdk/core/ZRFormatString.h"
#include "sdk/core/ZRLocalize.h"
#include "sdk/ui/ZRAlertDialogController.h"
#include "sdk/zknet/TevZKConnection.h"

namespace {

// Falls back to the id itself when there is no localizer, so a message built from it still shows
// something.
std::string text(const std::string& id)
{
    auto* l = ZRLocalize::getLocalizeObject();
    return l ? l->getLocalizedString(id) : id;
}

constexpr std::int32_t kTokenExchange = 1, kChannelStatus = 4, kTokenRefresh = 5;

} // namespace

// The connection's answers, kept for the request being waited for.
class KVYTSettingAreaController::SignInConnection : public TevZKConnectionDelegate {
public:
    SignInConnection()
    {
        // Error answers are wanted with their body: channelsFromServer keeps that JSON, and
        // checkUserHasChannelWithReason looks in it for the cause.
        connection.setReceiveDataOnHTTPStatusError(true);
        connection.setMaxAnswerSize(kvyt::kMaxAnswerBytes);
        connection.setConnectTimeout(30);
        connection.setIdleTimeout(30);
    }
    // The connection is the first member declared and so the last destroyed. Detaching the
    // delegate here keeps it from calling back into an object whose other members are already
    // gone.
    ~SignInConnection() override { connection.setDelegate(nullptr); }
    // Sends and waits; answers the status (0 without an answer) and the body.
    int send(const std::shared_ptr<TevZKConnectionRequest>& request, std::int32_t type, pf::Data* body)
    {
        // All three are reset before each request: a done left over from the last one would end
        // the wait at once and hand back the previous answer.
        done = false;
        status = 0;
        received.clear();
        request->setTransactionType(type);
        connection.request_highPriority(request, false);
        // The connection's callbacks run inside this loop and set done, so the calling thread's
        // run loop keeps turning while the caller waits. The fields hold one answer, so a second
        // send must not start before this one returns.
        while (!done)
            pf::RunLoop::currentRunLoop().runMode_beforeDate(pf::kDefaultRunLoopMode, pf::dateWithTimeIntervalSinceNow(0.1));
        if (body)
            *body = received;
        return status;
    }
    void connectionDidFinishLoading_transactionID(TevZKConnection& c, std::int64_t) override
    {
        status = c.httpResponse() ? c.httpResponse()->statusCode : 0;
        received = c.receivedData();
        done = true;
    }
    void connection_didFailWithError_transactionID(TevZKConnection&, const pf::Error&, std::int64_t) override
    {
        // status stays 0 and received stays empty from the reset in send, which is how callers
        // tell a lost connection from an HTTP error.
        done = true;
    }

    TevZKConnection connection{this};
    bool done = false;
    int status = 0;
    pf::Data received;
};

// The lifetime of tokens handed in is unknown, so the expiry is dropped and tokenExpired answers
// false. If the access token is in fact too old, the 401 in channelsFromServer brings the refresh.
void KVYTSettingAreaController::setTokens(std::string access, std::string refresh)
{
    accessToken_ = std::move(access);
    refreshToken_ = std::move(refresh);
    tokenExpiry_.reset();
}

void KVYTSettingAreaController::clearTokens()
{
    accessToken_.clear();
    refreshToken_.clear();
    tokenExpiry_.reset();
}

// Uses the steady clock, so changing the system time neither expires a token nor prolongs it.
// Without a known expiry the token counts as valid.
bool KVYTSettingAreaController::tokenExpired() const
{
    return tokenExpiry_ && std::chrono::steady_clock::now() >= *tokenExpiry_;
}

// Tries the tokens in memory first and opens the consent window if there are none or the channel
// request with them fails. A proper answer that shows no linked channel ends the sign-in without
// the window. True means that the tokens are set and a linked channel was seen; every path to
// false leaves the tokens cleared.
bool KVYTSettingAreaController::doLoginInfoSetting()
{
    lastFailedStatusCode_ = 0;
    if (!accessToken_.empty() && !refreshToken_.empty()) {
        // The result is not needed: if the refresh fails, the channel request goes out with the
        // old token, and a 401 there leads to one more attempt.
        if (tokenExpired())
            refreshTokenWithServer();
        if (channelsFromServer()) {
            if (checkUserHasChannelWithChannelsStatus(channelsDictionary_))
                return true;
            clearTokens();
            showNoChannelError();
            return false;
        }
    }
    // Old tokens and an old code must not survive into the new sign-in, where a closed window has
    // to leave nothing behind.
    clearTokens();
    authorizationCode_.clear();
    if (doAuthDialog() && getAccessTokenFromServer()) {
        if (channelsFromServer()) {
            if (checkUserHasChannelWithChannelsStatus(channelsDictionary_))
                return true;
            clearTokens();
            showNoChannelError();
            return false;
        }
        // The exchange worked but the channel request did not. clearTokens leaves
        // channelsDictionary_ alone, so the error answer can still be examined for its reason.
        clearTokens();
        std::string reason;
        if (checkUserHasChannelWithReason(&reason))
            alertMessage(ZRFormatString(ZRLocalize::replaceEscapes(text("IDGM_ZR5_ERR_COMSRV_NO")), {reason}));
        else
            showNoChannelError();
        return false;
    }
    // Reports HTTP errors by number, for example "(400)" for a refused code. A window closed with
    // no earlier failure leaves the value at 0 and shows no message.
    if (lastFailedStatusCode_ > 399)
        alertMessage(ZRFormatString(text("IDGM_KV2_ERR_COM_SRV_REBOOT"), {text("IDGZ_KV2_TEVARNE_ATREL")}) + "(" +
              std::to_string(lastFailedStatusCode_) + ")");
    return false;
}

// Blocks until the consent window is done. The redirect address and the verifier belong to the
// code just issued, and the exchange must send the same ones, so the three are taken together
// before the window closes. An empty code means that no consent was given.
bool KVYTSettingAreaController::doAuthDialog()
{
    TevYTAuthWindowController window;
    window.runModal();
    authorizationCode_ = window.authorizationCode();
    redirectURI_ = window.redirectURI();
    codeVerifier_ = window.codeVerifier();
    window.window()->close();
    return !authorizationCode_.empty();
}

// Trades the code for tokens. A status outside 200 to 299 is recorded for the caller's message,
// with 0 standing for no answer; a good status whose body holds no tokens fails without recording
// anything.
bool KVYTSettingAreaController::getAccessTokenFromServer()
{
    if (authorizationCode_.empty())
        return false;
    auto& d = pf::UserDefaults::standardUserDefaults();
    auto request = kvyt::tokenRequest({{"code", authorizationCode_},
                                       {"client_id", d.stringForKey(kTevUDYTClientID)},
                                       {"client_secret", d.stringForKey(kTevUDYTClientSecret)},
                                       {"redirect_uri", redirectURI_},
                                       {"grant_type", "authorization_code"},
                                       {"code_verifier", codeVerifier_}});
    if (!request)
        return false;
    if (!signIn_)
        signIn_ = std::make_shared<SignInConnection>();
    pf::Data body;
    const int status = signIn_->send(request, kTokenExchange, &body);
    authorizationCode_.clear(); // a code is good once
    if (status < 200 || status > 299) {
        lastFailedStatusCode_ = std::uint32_t(status);
        return false;
    }
    const auto tokens = kvyt::tokensFromAnswer(body);
    if (!tokens)
        return false;
    accessToken_ = tokens->accessToken;
    refreshToken_ = tokens->refreshToken;
    // The lifetime in seconds becomes a point in time: 3600 gives now plus 3,600,000 ms. Zero or
    // less means no known expiry.
    tokenExpiry_ = tokens->expiresIn > 0 ? std::optional(std::chrono::steady_clock::now() +
                                                         std::chrono::milliseconds(std::int64_t(tokens->expiresIn * 1000)))
                                         : std::nullopt;
    return !accessToken_.empty();
}

// Replaces the access token without the user. On failure the tokens in hand stay as they are, and
// the caller decides whether to drop them.
bool KVYTSettingAreaController::refreshTokenWithServer()
{
    auto request = refreshToken_.empty() ? nullptr : kvyt::refreshRequest(refreshToken_);
    if (!request)
        return false;
    if (!signIn_)
        signIn_ = std::make_shared<SignInConnection>();
    pf::Data body;
    const int status = signIn_->send(request, kTokenRefresh, &body);
    const auto tokens = status >= 200 && status <= 299 ? kvyt::tokensFromAnswer(body) : std::nullopt;
    if (!tokens) {
        // Without an answer the status is 0, and an earlier recorded failure is kept instead of
        // being overwritten.
        if (status)
            lastFailedStatusCode_ = std::uint32_t(status);
        return false;
    }
    accessToken_ = tokens->accessToken;
    // An answer to a refresh may leave out the refresh token; the present one then stays in use.
    if (!tokens->refreshToken.empty())
        refreshToken_ = tokens->refreshToken;
    tokenExpiry_ = tokens->expiresIn > 0 ? std::optional(std::chrono::steady_clock::now() +
                                                         std::chrono::milliseconds(std::int64_t(tokens->expiresIn * 1000)))
                                         : std::nullopt;
    return true;
}

// True means a 2xx answer without an "error" object, not that a channel exists:
// checkUserHasChannelWithChannelsStatus decides that from the dictionary stored here.
bool KVYTSettingAreaController::channelsFromServer()
{
    channelsDictionary_.clear();
    if (accessToken_.empty())
        return false;
    const std::string base = kvyt::serviceBase(kTevUDYTDataAPIURL);
    if (base.empty())
        return false;
    if (!signIn_)
        signIn_ = std::make_shared<SignInConnection>();
    // One refresh for an expired token.
    for (int round = 0; round < 2; ++round) {
        auto request = TevZKConnectionRequest::connectionRequestWithURL(
            base + "/youtube/v3/channels?part=status&fields=items/status/isLinked&mine=true");
        // Set anew in each round, because the refresh between them changes accessToken_.
        request->setHeaderField_withValue("Authorization", "Bearer " + accessToken_);
        pf::Data body;
        const int status = signIn_->send(request, kChannelStatus, &body);
        // A 401 in round 0 followed by a good refresh leads to round 1 with the new token. A 401
        // in round 1 falls through, is recorded and clears the tokens, so the loop can't go on
        // refreshing.
        if (status == 401 && round == 0 && refreshTokenWithServer())
            continue;
        // Stored before the status is judged, so that error answers are kept too. A body that
        // isn't a JSON object leaves the dictionary empty.
        if (auto d = kvyt::jsonObject(body))
            channelsDictionary_ = *d;
        if (status < 200 || status > 299) {
            lastFailedStatusCode_ = std::uint32_t(status);
            if (status == 401)
                clearTokens();
            return false;
        }
        const auto error = channelsDictionary_.find("error");
        return !(error != channelsDictionary_.end() && error->second.isDictionary());
    }
    return false;
}

// Expects {"items":[{"status":{"isLinked":true}}]} and looks at the first item alone. The text
// "true" counts as well; a missing key or another type, such as the number 1, means no linked
// channel.
bool KVYTSettingAreaController::checkUserHasChannelWithChannelsStatus(const pf::Dictionary& answer)
{
    const auto items = answer.find("items");
    if (items == answer.end() || !items->second.isArray() || items->second.arrayValue().empty())
        return false;
    const auto& first = items->second.arrayValue().front();
    if (!first.isDictionary())
        return false;
    const auto status = first.dictionaryValue().find("status");
    if (status == first.dictionaryValue().end() || !status->second.isDictionary())
        return false;
    const auto linked = status->second.dictionaryValue().find("isLinked");
    if (linked == status->second.dictionaryValue().end())
        return false;
    const auto& v = linked->second;
    return (v.isBool() && v.boolValue()) || (v.isString() && v.stringValue() == "true");
}

// False just for an error that says the account has no channel yet: code 401 with
// "youtubeSignupRequired" gives false, code 403 with another reason gives true and passes that
// reason out. With no error object the answer is true and *reason is left untouched.
bool KVYTSettingAreaController::checkUserHasChannelWithReason(std::string* reason) const
{
    const auto error = channelsDictionary_.find("error");
    if (error == channelsDictionary_.end() || !error->second.isDictionary())
        return true;
    const auto& e = error->second.dictionaryValue();
    std::string why;
    // Each step checks the type first, since the body comes from the network. If one is missing,
    // why stays empty and the result is true.
    if (auto errors = e.find("errors"); errors != e.end() && errors->second.isArray() && !errors->second.arrayValue().empty())
        if (const auto& first = errors->second.arrayValue().front(); first.isDictionary())
            if (auto r = first.dictionaryValue().find("reason"); r != first.dictionaryValue().end() && r->second.isString())
                why = r->second.stringValue();
    if (reason)
        *reason = why;
    std::int64_t codeValue = 0;
    if (auto c = e.find("code"); c != e.end() && c->second.isNumber())
        codeValue = c->second.integerValue();
    return !(codeValue >= 400 && why == "youtubeSignupRequired");
}

void KVYTSettingAreaController::showNoChannelError()
{
    alert("IDGM_KL3_ERR_YOUTUBE_CHANNEL");
}
