// A Flickr server on 127.0.0.1 for the sharing function's tests: the OAuth 1.0a
// request token, the authorisation page (redirecting to the callback with the token and
// a verifier, or asking with a link to it first), the access token, the REST methods and the upload form. It records every
// request byte for byte; the signatures are checked afterwards by python3-oauthlib.
#pragma once

#include "platform/UserDefaults.h"
#include "platform/testing/RecordingHTTPServer.h"
#include "plugins/sharing/TevSNSMgrFlicker.h"
#include "plugins/sharing/tests/FakeFacebook.h"

#include <atomic>
#include <map>
#include <mutex>
#include <string>

namespace sharingtest {

// The name="value" pairs of an OAuth Authorization header, decoded.
inline std::map<std::string, std::string> oauthHeader(const std::string& header)
{
    // Pairs must be joined by a bare comma, since whitespace after it would become part of the
    // next name. For oauth_token="abc" the "=\"" is found at 11 and the closing quote at 16, so
    // the value is the 3 characters from 13, and pos moves on to 17, where the comma is skipped.
    std::map<std::string, std::string> out;
    // Another scheme or a missing header gives an empty map, which answer() treats as a request
    // without OAuth parameters.
    if (header.rfind("OAuth ", 0) != 0)
        return out;
    std::string rest = header.substr(6);
    std::size_t pos = 0;
    while (pos < rest.size()) {
        const auto eq = rest.find("=\"", pos);
        const auto end = eq == std::string::npos ? eq : rest.find('"', eq + 2);
        // Without a further name or a closing quote the parsing stops and keeps the pairs read so
        // far.
        if (end == std::string::npos)
            break;
        // Borrows queryOf's decoding by making the value a one-pair query named "v"; at("v") is
        // sure to succeed because the text starts with "v=".
        out[rest.substr(pos, eq - pos)] = queryOf("v=" + rest.substr(eq + 2, end - eq - 2)).at("v");
        pos = end + 1;
        if (pos < rest.size() && rest[pos] == ',')
            ++pos;
    }
    return out;
}

// Follows the three OAuth steps with fixed tokens: req-token is given out first, then exchanged
// together with the verifier v-42 for acc-token, which the REST and upload paths demand. Just the
// callback address is carried from one step to the next.
class FakeFlickr {
public:
    FakeFlickr()
        : server_([this](const RecordedRequest& r) { return answer(r); })
    {
    }
    std::string origin() const { return server_.origin(); }
    // The address that pointDefaultsAt gives the client. It has no query of its own, because the
    // authorisation step appends "?oauth_token=" to whatever callback the client sent.
    std::string callback() const { return origin() + "/soft/kv20/check/index.html"; }
    std::vector<RecordedRequest> requests() const { return server_.requests(); }
    // Status and proof vary separately, so an upload can fail by its HTTP status, by a "fail"
    // answer sent with status 200, or by both.
    std::atomic<int> uploadStatus{200};
    std::atomic<bool> uploadProof{true};
    // Clearing this makes a token that was already issued stop working, while the sign-in steps
    // still succeed.
    std::atomic<bool> acceptsTokens{true};
    // The authorisation page asks (a link to the callback) instead of redirecting at once.
    std::atomic<bool> authorizationAsks{false};

private:
    Reply answer(const RecordedRequest& r)
    {
        const auto oauth = oauthHeader(r.header("Authorization"));
        // Absent parameters read as empty, so the comparisons below fail instead of throwing.
        auto value = [&](const char* k) { return oauth.count(k) ? oauth.at(k) : std::string(); };
        if (r.path == "/")
            return Reply::text(200, "reachable");
        if (r.path == "/services/oauth/request_token") {
            std::lock_guard lock(mutex_);
            // Remembered from the signed header, as the authorisation request that comes next
            // carries just the token in its query.
            callback_ = value("oauth_callback");
            return Reply::text(200, "oauth_callback_confirmed=true&oauth_token=req-token&oauth_token_secret=req-secret");
        }
        if (r.path == "/services/oauth/authorize") {
            std::lock_guard lock(mutex_);
            // The [] on the temporary map gives an empty token when the query has none, where at()
            // would throw.
            const std::string target = callback_ + "?oauth_token=" + queryOf(r.query)["oauth_token"] + "&oauth_verifier=v-42";
            if (authorizationAsks)
                return Reply::text(200, "<html><body><a id=\"allow\" href=\"" + target + "\">Allow</a></body></html>",
                                   "text/html; charset=utf-8");
            return Reply::redirect(target);
        }
        if (r.path == "/services/oauth/access_token") {
            if (value("oauth_token") != "req-token" || value("oauth_verifier") != "v-42")
                return Reply::text(401, "oauth_problem=token_rejected");
            // The values are form-encoded: "12345%40N01" decodes to 12345@N01, the same user id
            // that flickr.test.login reports below.
            return Reply::text(200, "fullname=Ann%20Example&oauth_token=acc-token&oauth_token_secret=acc-secret"
                                    "&user_nsid=12345%40N01&username=ann");
        }
        // Stands after the sign-in steps, which have no access token yet. Unknown paths are also
        // refused here with 401 unless they carry the token; with it they reach the 404 at the
        // end.
        if (value("oauth_token") != "acc-token" || !acceptsTokens)
            return Reply::xml("<rsp stat=\"fail\"><err code=\"98\" msg=\"Invalid auth token\"/></rsp>", 401);
        if (r.method == "POST" && r.path == "/services/rest") {
            const auto form = queryOf(r.body);
            // The REST methods share one path and are told apart by this form field. A missing one
            // becomes empty and ends in "Method not found".
            const std::string method = form.count("method") ? form.at("method") : "";
            if (method == "flickr.test.echo")
                return Reply::xml("<rsp stat=\"ok\"><method>flickr.test.echo</method></rsp>");
            if (method == "flickr.test.login")
                return Reply::xml("<rsp stat=\"ok\"><user id=\"12345@N01\"><username>Ann Example</username></user></rsp>");
            if (method == "flickr.photosets.create")
                return Reply::xml("<rsp stat=\"ok\"><photoset id=\"777\" url=\"https://www.example.test/photos/ann/sets/777/\"/></rsp>");
            if (method == "flickr.photosets.addPhoto")
                return Reply::xml("<rsp stat=\"ok\"/>");
            return Reply::xml("<rsp stat=\"fail\"><err code=\"112\" msg=\"Method not found\"/></rsp>");
        }
        if (r.method == "POST" && r.path == "/services/upload") {
            std::lock_guard lock(mutex_);
            // Counts refused uploads as well, so if the first is refused and the second accepted,
            // the second gets photo id 2.
            ++photos_;
            return Reply::xml(uploadProof ? "<rsp stat=\"ok\"><photoid>" + std::to_string(photos_) + "</photoid></rsp>"
                                          : "<rsp stat=\"fail\"><err code=\"5\" msg=\"Filetype was not recognised\"/></rsp>",
                              uploadStatus);
        }
        return Reply::text(404, "unknown");
    }

    std::mutex mutex_;
    std::string callback_;
    int photos_ = 0;
    // Must stay the last member: its handler uses the mutex, the callback and the counter, which
    // have to exist before it and outlast it.
    pf::testing::RecordingHTTPServer server_;
};

// An overload chosen by the service's type. The settings stay in the process-wide defaults until
// forgetFlickrDefaults() removes them.
inline void pointDefaultsAt(const FakeFlickr& service)
{
    auto& d = pf::UserDefaults::standardUserDefaults();
    d.setObject_forKey(pf::Value(service.origin()), kTevUDSNSFLWebURL);
    d.setObject_forKey(pf::Value(service.origin()), kTevUDSNSFLAPIURL);
    d.setObject_forKey(pf::Value(service.callback()), kTevUDSNSFLCallbackURL);
    d.setObject_forKey(pf::Value(service.origin() + "/"), "TevUDInternetCheckURL");
}

// Has its own name because, without a parameter, it could not be told apart from forgetDefaults()
// in the same namespace.
inline void forgetFlickrDefaults()
{
    auto& d = pf::UserDefaults::standardUserDefaults();
    for (const char* k : {kTevUDSNSFLWebURL, kTevUDSNSFLAPIURL, kTevUDSNSFLCallbackURL, "TevUDInternetCheckURL"})
        d.removeObjectForKey(k);
}

} // namespace sharingtest
