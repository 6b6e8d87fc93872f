// A Graph API and sign-in server on 127.0.0.1 for the sharing function's tests: the
// sign-in dialog (redirecting back with a code and the state), the token exchange
// checked against the PKCE challenge, the user, two pages of albums, album creation
// and pictures. It records every request byte for byte.
#pragma once

#include "platform/Digest.h"
#include "platform/UserDefaults.h"
#include "platform/testing/RecordingHTTPServer.h"
#include "plugins/sharing/TevSNSMgrFacebook.h"
#include "sdk/core/TevBase64.h"

#include <atomic>
#include <map>
#include <mutex>
#include <string>

namespace sharingtest {

using pf::testing::RecordedRequest;
using pf::testing::Reply;

// Splits a URL query or a form body into a map. Names stay undecoded; values have their percent
// escapes and '+' decoded, so "code=a%2Fb&state=x+y" gives code "a/b" and state "x y". A name
// without '=' maps to an empty string, a repeated name keeps its last value, and empty input gives
// an empty map.
inline std::map<std::string, std::string> queryOf(const std::string& q)
{
    std::map<std::string, std::string> out;
    std::size_t pos = 0;
    while (pos < q.size()) {
        auto amp = q.find('&', pos);
        if (amp == std::string::npos)
            amp = q.size();
        const std::string pair = q.substr(pos, amp - pos);
        const auto eq = pair.find('=');
        std::string v = eq == std::string::npos ? "" : pair.substr(eq + 1), d;
        // An escape needs two characters after the '%', so one cut short at the end, as in "50%2",
        // is copied unchanged. A pair such as "zz" makes std::stoi throw.
        for (std::size_t i = 0; i < v.size(); ++i)
            if (v[i] == '%' && i + 2 < v.size()) {
                d += char(std::stoi(v.substr(i + 1, 2), nullptr, 16));
                i += 2;
            } else
                d += v[i] == '+' ? ' ' : v[i];
        out[pair.substr(0, eq)] = d;
        // For the last pair amp is q.size(), so pos ends up one past the end and the loop stops.
        pos = amp + 1;
    }
    return out;
}

// The service: sign-in dialog, token exchange checked against the PKCE challenge,
// the user, two pages of albums, album creation and pictures.
class FakeFacebook {
public:
    FakeFacebook()
        : server_([this](const RecordedRequest& r) { return answer(r); })
    {
    }
    std::string origin() const { return server_.origin(); }
    std::vector<RecordedRequest> requests() const { return server_.requests(); }
    // Status and content of the picture reply are set independently: photoProof false with status
    // 200 gives a successful reply that has no picture id. Both are atomic, so a test may change
    // them while requests are being answered.
    std::atomic<int> photoStatus{200};
    std::atomic<bool> photoProof{true};

private:
    Reply answer(const RecordedRequest& r)
    {
        const auto q = queryOf(r.query);
        if (r.path == "/")
            return Reply::text(200, "reachable"); // the network test
        if (r.path == "/dialog/oauth") {
            std::lock_guard lock(mutex_);
            // Kept for the token exchange that follows. A dialog request without a challenge
            // clears the previous one, and the exchange is then refused, since an encoded digest
            // is not empty.
            challenge_ = q.count("code_challenge") ? q.at("code_challenge") : "";
            return Reply::redirect(q.at("redirect_uri") + "?code=granted-code&state=" + q.at("state"));
        }
        if (r.path == "/oauth/access_token") {
            const auto form = queryOf(r.body);
            const auto digest = pf::Digest::of(pf::DigestAlgorithm::Sha256, form.count("code_verifier") ? form.at("code_verifier") : "");
            // PKCE's S256 challenge is unpadded base64url. The 32 digest bytes encode to 44
            // characters ending in one '=', which the loop below strips to leave 43.
            std::string expected = TevBase64::encode(pf::Data(digest.begin(), digest.end()), true);
            while (!expected.empty() && expected.back() == '=')
                expected.pop_back();
            std::lock_guard lock(mutex_);
            if (form.count("code") && form.at("code") == "granted-code" && expected == challenge_)
                return Reply::json("{\"access_token\":\"EAAB-issued\",\"token_type\":\"bearer\"}");
            return Reply::json("{\"error\":{\"message\":\"bad verifier\"}}", 400);
        }
        // The sign-in paths are handled above because the client has no token yet. From here on a
        // request without the issued token gets 401, even for an unknown path.
        if (r.header("Authorization") != "OAuth EAAB-issued")
            return Reply::json("{\"error\":{\"code\":190}}", 401);
        if (r.method == "GET" && r.path == "/me")
            return Reply::json("{\"name\":\"Ann Example\",\"id\":\"42\"}");
        if (r.method == "GET" && r.path == "/me/albums") {
            // The request must carry an offset, as at() throws without one. The first page mixes
            // ordinary albums with a profile type, an upper-case name, an empty name, a missing
            // type and a count of 150. Offset 25 gives one more album, other offsets an empty
            // list.
            if (q.at("offset") == "0")
                return Reply::json(R"({"data":[{"id":"1","name":"Cats","count":7,"type":"normal","link":"https://www.example.test/album/1"},)"
                                   R"({"id":"2","name":"Profile Pictures","count":3,"type":"profile"},)"
                                   R"({"id":"3","name":"WALL PHOTOS","count":2,"type":"normal"},)"
                                   R"({"id":"4","name":"","count":2,"type":"normal"},{"id":"5","name":"Untyped","count":1},)"
                                   R"({"id":"6","name":"Trip","count":150,"type":"normal","link":"https://www.example.test/album/6"}]})");
            if (q.at("offset") == "25")
                return Reply::json(R"({"data":[{"id":"7","name":"Mobile","count":1,"type":"mobile"}]})");
            return Reply::json(R"({"data":[]})");
        }
        if (r.method == "POST" && r.path == "/me/albums")
            return Reply::json("{\"id\":\"555\"}");
        // "/photos" has 7 characters and something must precede it, so "/555/photos" matches and
        // "/photos" alone does not. The id is "p" and the body's length: a body of 2048 bytes
        // gives "p2048".
        if (r.method == "POST" && r.path.size() > 7 && r.path.substr(r.path.size() - 7) == "/photos")
            return Reply::json(photoProof ? "{\"id\":\"p" + std::to_string(r.body.size()) + "\"}" : "{\"error\":\"no\"}", photoStatus);
        return Reply::text(404, "unknown");
    }

    std::mutex mutex_;
    std::string challenge_;
    // Declared last so that it is built after the state answer() uses and destroyed before it.
    pf::testing::RecordingHTTPServer server_;
};

// Points the service's addresses and the network test at the server.
inline void pointDefaultsAt(const FakeFacebook& service)
{
    // These defaults are shared by the whole process and outlive the service object, so a test
    // should end with forgetDefaults().
    auto& d = pf::UserDefaults::standardUserDefaults();
    d.setObject_forKey(pf::Value(service.origin()), kTevUDSNSFBGraphURL);
    d.setObject_forKey(pf::Value(service.origin()), kTevUDSNSFBWebURL);
    d.setObject_forKey(pf::Value(service.origin() + "/connect/login_success.html"), kTevUDSNSFBRedirectURL);
    d.setObject_forKey(pf::Value(service.origin() + "/"), "TevUDInternetCheckURL");
}

// Removes the four keys set by pointDefaultsAt(const FakeFacebook&). The network test's key is
// also used by the Flickr and Glimra helpers, so this clears their setting too.
inline void forgetDefaults()
{
    auto& d = pf::UserDefaults::standardUserDefaults();
    for (const char* k : {kTevUDSNSFBGraphURL, kTevUDSNSFBWebURL, kTevUDSNSFBRedirectURL, "TevUDInternetCheckURL"})
        d.removeObjectForKey(k);
}

} // namespace sharingtest
