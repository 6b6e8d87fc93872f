/*
 * Builds form-encoded POST requests to an OAuth token address and reads the tokens out of the JSON
 * answer. A refresh takes the client's id and secret from the user defaults and goes through the
 * same request builder as any other grant. The random string and the SHA-256 challenge share one
 * encoding, URL-safe base64 with the padding cut off, so both can stand in a URL unescaped.
 */
#include "plugins/videoupload/KVYTOAuth.h"

#include "plugins/videoupload/KVYTSettings.h"

#include "platform/Digest.h"
#include "platform/UserDefaults.h"
#include "sdk/core/TevBase64.h"
#include "sdk/core/TevPercentEncoding.h"
#include "sdk/core/TevJSON.h"
#include "sdk/zknet/TevZKConnectionRequest.h"

#include <cctype>

namespace kvyt {

std::string percentEncoded(const std::string& s) { return TevPercentEncoded(s); }

namespace {

std::string unpadded(std::string s)
{
    while (!s.empty() && s.back() == '=')
        s.pop_back();
    return s;
}

} // namespace

std::string randomURLSafe(std::size_t bytes)
{
    // The text is longer than the input: 32 bytes encode to 44 characters with one '=' at the end,
    // so 43 remain.
    const auto r = pf::randomBytes(bytes);
    return unpadded(TevBase64::encode(pf::Data(r.begin(), r.end()), true));
}

std::string pkceChallenge(const std::string& verifier)
{
    const auto digest = pf::Digest::of(pf::DigestAlgorithm::Sha256, verifier);
    return unpadded(TevBase64::encode(pf::Data(digest.begin(), digest.end()), true));
}

std::string formEncoded(const std::vector<std::pair<std::string, std::string>>& fields)
{
    std::string out;
    for (const auto& [k, v] : fields) {
        // The separator goes in before each pair but the first, so an empty field list gives an
        // empty form.
        if (!out.empty())
            out += '&';
        out += percentEncoded(k) + "=" + percentEncoded(v);
    }
    return out;
}

std::optional<pf::Dictionary> jsonObject(const pf::Data& body)
{
    // Tested before parsing, so an oversized answer costs no parse; exactly 1 MiB still passes.
    if (body.size() > kMaxAnswerBytes)
        return std::nullopt;
    auto v = TevJSON::decodeString(std::string_view(reinterpret_cast<const char*>(body.data()), body.size()));
    if (!v || !v->isDictionary())
        return std::nullopt;
    return v->dictionaryValue();
}

std::optional<Tokens> tokensFromAnswer(const pf::Data& body)
{
    const auto d = jsonObject(body);
    if (!d)
        return std::nullopt;
    Tokens t;
    if (auto it = d->find("access_token"); it != d->end() && it->second.isString())
        t.accessToken = it->second.stringValue();
    if (auto it = d->find("refresh_token"); it != d->end() && it->second.isString())
        t.refreshToken = it->second.stringValue();
    if (auto it = d->find("expires_in"); it != d->end() && it->second.isNumber())
        t.expiresIn = it->second.realValue();
    // The access token alone is required. An answer without a refresh token is accepted and leaves
    // that field empty, so callers must test it.
    if (t.accessToken.empty())
        return std::nullopt;
    return t;
}

std::shared_ptr<TevZKConnectionRequest> tokenRequest(const std::vector<std::pair<std::string, std::string>>& fields)
{
    registerSettings();
    const std::string base = serviceBase(kTevUDYTOAuthURL);
    if (base.empty())
        return nullptr;
    const std::string form = formEncoded(fields);
    return TevZKConnectionRequest::connectionRequestWithURL_httpBody_contentType(
        base + "/o/oauth2/token", pf::Data(form.begin(), form.end()), "application/x-www-form-urlencoded");
}

std::shared_ptr<TevZKConnectionRequest> refreshRequest(const std::string& refreshToken)
{
    auto& d = pf::UserDefaults::standardUserDefaults();
    return tokenRequest({{"client_id", d.stringForKey(kTevUDYTClientID)},
                         {"client_secret", d.stringForKey(kTevUDYTClientSecret)},
                         {"refresh_token", refreshToken},
                         {"grant_type", "refresh_token"}});
}

} // namespace kvyt
