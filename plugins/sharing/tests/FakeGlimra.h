// A Glimra server on 127.0.0.1 for the sharing function's tests: the sign-in page
// (redirecting back with a code and the state, or with a token in the fragment), the
// token exchange checked against the PKCE challenge, and the community API (check-in,
// member, begin, upl, check-out) answering by script. It records every request byte
// for byte.
#pragma once

#include "platform/Digest.h"
#include "platform/UserDefaults.h"
#include "platform/testing/RecordingHTTPServer.h"
#include "plugins/sharing/TevSNSMgrGlimra.h"
#include "plugins/sharing/tests/FakeFacebook.h"
#include "sdk/core/TevBase64.h"

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace sharingtest {

// Sign-in leaves a PKCE challenge behind that the token exchange checks; the API then accepts just
// kToken as a bearer token. API answers are built by rsp() from the scripted values, which a test
// may change between requests or while one is running.
class FakeGlimra {
public:
    FakeGlimra()
        : server_([this](const RecordedRequest& r) { return answer(r); })
    {
    }
    std::string origin() const { return server_.origin(); }
    std::string redirect() const { return origin() + "/oauth/client/"; }
    std::vector<RecordedRequest> requests() const { return server_.requests(); }
    // Returns copies in the order the server lists them. The path must match exactly, including
    // its final slash, and is compared without the query.
    std::vector<RecordedRequest> requestsTo(const std::string& path) const
    {
        std::vector<RecordedRequest> out;
        for (const auto& r : server_.requests())
            if (r.path == path)
                out.push_back(r);
        return out;
    }

    // What the API answers: the day's remaining count, an error code for a path
    // (empty: none), a status for every API request, a "redirecturl".
    std::atomic<int> limit{10};
    // Applies to the answers built by rsp(). The refusal of a token keeps its own 401, and the
    // sign-in paths ignore this value.
    std::atomic<int> apiStatus{200};
    std::atomic<bool> silentUpload{false};
    // Affects the API paths alone, so a client can still sign in and then find its new token
    // refused.
    std::atomic<bool> refusesTokens{false};
    // How long each picture's answer takes.
    std::atomic<int> uploadDelayMs{0};
    // The path is the full request path, such as "/photopost/services/upl/". The error stays in
    // force for every later request to it until an empty code is set.
    void setError(const std::string& path, const std::string& code)
    {
        std::lock_guard lock(mutex_);
        errors_[path] = code;
    }
    // The address goes into an XML attribute as it is, so an '&' in it must be passed as "&amp;".
    // An empty string drops the attribute.
    void setRedirectURL(const std::string& url)
    {
        std::lock_guard lock(mutex_);
        redirectURL_ = url;
    }
    static constexpr const char* kToken = "gq-token-1";

private:
    // Takes the mutex itself, so callers must not hold it: std::mutex is not recursive. The
    // content must already be valid XML, and it is left out when an error is scripted for the
    // path. The redirect address is sent with successes and failures alike.
    Reply rsp(const std::string& path, const std::string& content)
    {
        std::lock_guard lock(mutex_);
        const std::string redirect = redirectURL_.empty() ? "" : " redirecturl=\"" + redirectURL_ + "\"";
        if (auto e = errors_.find(path); e != errors_.end() && !e->second.empty())
            return Reply::xml("<rsp stat=\"fail\"" + redirect + "><err code=\"" + e->second + "\"/></rsp>", apiStatus);
        return Reply::xml("<?xml version=\"1.0\"?>\n<rsp stat=\"ok\"" + redirect + ">" + content + "</rsp>", apiStatus);
    }
    Reply answer(const RecordedRequest& r)
    {
        if (r.path == "/")
            return Reply::text(200, "reachable");
        if (r.path == "/oauth/authorize/") {
            const auto q = queryOf(r.query);
            std::lock_guard lock(mutex_);
            challenge_ = q.count("code_challenge") ? q.at("code_challenge") : "";
            const std::string state = q.count("state") ? q.at("state") : "";
            // The implicit flow returns the token itself in the fragment, so the token exchange is
            // not needed. Other response types, or none, get a code in the query.
            if (q.count("response_type") && q.at("response_type") == "token")
                return Reply::redirect(q.at("redirect_uri") + "#access_token=" + kToken + "&token_type=bearer&state=" + state);
            return Reply::redirect(q.at("redirect_uri") + "?code=gq-code&state=" + state);
        }
        if (r.path == "/oauth/token/") {
            const auto form = queryOf(r.body);
            std::string challenge;
            {
                // Copies the challenge in a short scope, so that hashing and encoding run without
                // the lock.
                std::lock_guard lock(mutex_);
                challenge = challenge_;
            }
            const auto verifier = form.count("code_verifier") ? form.at("code_verifier") : "";
            const auto digest = pf::Digest::of(pf::DigestAlgorithm::Sha256, verifier);
            std::string expected = TevBase64::encode(pf::Data(digest.begin(), digest.end()), true);
            while (!expected.empty() && expected.back() == '=')
                expected.pop_back();
            // The empty check refuses an exchange that no sign-in page request with a challenge
            // came before. A missing verifier is hashed as an empty string and so has to match
            // like any other.
            if (form.count("code") == 0 || form.at("code") != "gq-code" || challenge.empty() || expected != challenge)
                return Reply::json("{\"error\":\"invalid_grant\"}", 400);
            return Reply::json(std::string("{\"access_token\":\"") + kToken + "\",\"token_type\":\"bearer\"}");
        }
        if (r.path == "/redirected/")
            return Reply::text(200, "done");
        // Paths outside the API get 404 before the token is looked at, unlike in the Facebook and
        // Flickr servers, where the token check comes first.
        if (r.path.rfind("/photopost/services/", 0) != 0)
            return Reply::text(404, "unknown");
        if (r.method != "POST" || r.header("Authorization") != std::string("Bearer ") + kToken || refusesTokens)
            return Reply::xml("<rsp stat=\"fail\"><err code=\"C000401\"/></rsp>", 401);
        // Uploads do not lower the count; it stays at what the test has set.
        if (r.path == "/photopost/services/checkin/")
            return rsp(r.path, "<limit>" + std::to_string(limit) + "</limit><client_task_id>task-7</client_task_id>");
        // The escaped name reads "Ann & Bo" once the XML is parsed, which shows whether a client
        // decodes entities.
        if (r.path == "/photopost/services/member/")
            return rsp(r.path, "<nickName>Ann &amp; Bo</nickName>");
        // Sleeps without holding the mutex, so setError() and setRedirectURL() are not blocked
        // meanwhile. The delay also comes before a silent or failing answer.
        if (r.path == "/photopost/services/upl/" && uploadDelayMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(int(uploadDelayMs)));
        // Comes before rsp(), so a scripted error for uploads has no effect while this is on.
        if (r.path == "/photopost/services/upl/" && silentUpload) {
            Reply silent;
            silent.kind = Reply::Kind::Silent;
            return silent;
        }
        // Begin, upload, check-out and any other path below the prefix share this answer: an empty
        // success, or the error scripted for that path.
        return rsp(r.path, "");
    }

    std::mutex mutex_;
    std::string challenge_, redirectURL_;
    std::map<std::string, std::string> errors_;
    // Comes last because its handler reads the members above from the moment it starts answering.
    pf::testing::RecordingHTTPServer server_;
};

// The API host and web address end in a slash here, while the Facebook and Flickr helpers pass the
// bare origin.
inline void pointDefaultsAt(const FakeGlimra& service)
{
    auto& d = pf::UserDefaults::standardUserDefaults();
    d.setObject_forKey(pf::Value(service.origin() + "/oauth/authorize/"), kUDGlimraTestAuthorizationURL);
    d.setObject_forKey(pf::Value(service.redirect()), kUDGlimraTestAuthorizationRedirectURI);
    d.setObject_forKey(pf::Value(service.origin() + "/"), kUDGlimraTestAPIHost);
    d.setObject_forKey(pf::Value(service.origin() + "/oauth/token/"), kTevUDSNSGQTokenURL);
    d.setObject_forKey(pf::Value(service.origin() + "/"), kTevUDSNSGQWebURL);
    d.setObject_forKey(pf::Value(service.origin() + "/"), "TevUDInternetCheckURL");
}

// Also removes the grant type, which pointDefaultsAt does not set, so that a test's own choice of
// sign-in flow does not leak into the next one.
inline void forgetGlimraDefaults()
{
    auto& d = pf::UserDefaults::standardUserDefaults();
    for (const char* k : {kUDGlimraTestAuthorizationURL, kUDGlimraTestAuthorizationRedirectURI, kUDGlimraTestAPIHost,
                          kTevUDSNSGQTokenURL, kTevUDSNSGQWebURL, kTevUDSNSGQGrantType, "TevUDInternetCheckURL"})
        d.removeObjectForKey(k);
}

} // namespace sharingtest
