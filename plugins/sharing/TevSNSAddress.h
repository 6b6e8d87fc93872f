// Address helpers the services share: RFC 3986 percent-encoding, address parts, query
// forms, the https rule for service addresses and RFC 7578 parameter quoting.
#pragma once

#include <map>
#include <optional>
#include <string>

namespace snsaddress {

// Unreserved characters stay; every other byte becomes %XX (upper-case hex).
std::string encoded(const std::string& s);
// %XX and "+" decoded.
std::string decoded(const std::string& s);

struct URLParts {
    std::string scheme, host, path, query, fragment;
    int port = 0;
};
// Scheme and host lower-cased, the default port filled in; none for an address with
// user information, a bad port or no host.
std::optional<URLParts> parseURL(const std::string& url);
// Whether two addresses name the same scheme, host, port and path.
bool sameEndpoint(const std::string& a, const std::string& b);
std::map<std::string, std::string> queryOf(const std::string& query);
bool isLoopback(const std::string& host);
// The address without trailing "/" when it is https, or http to a loopback host; else empty.
std::string safeBase(const std::string& url);
// A multipart parameter value of RFC 7578: quotes, backslashes and line ends escaped.
std::string quotedParameter(const std::string& s);
// At most limit bytes of s, never cutting a UTF-8 sequence.
std::string utf8Prefix(const std::string& s, std::size_t limit);
// bytes from the system's random source, base64url without padding (states, PKCE verifiers).
std::string randomURLSafeText(std::size_t bytes);
// The PKCE S256 challenge of a verifier (RFC 7636).
std::string pkceChallenge(const std::string& verifier);
// The localised text of an ID.
std::string text(const std::string& id);

} // namespace snsaddress
