// HTTPCookieStorage: the web views' shared cookie store.
//
// cookiesForURL answers the cookies a request to the address would carry
// (domain, path and secure rules); deleteCookie removes one from the engine's
// store (and from disk). The store is read from the engine when it is first
// used and kept current as pages set and clear cookies. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace pf {

struct HTTPCookie {
    std::string name;
    std::string value;
    std::string domain; // ".example.com" for a domain cookie, the bare host for a host-only one
    std::string path = "/";
    bool isSecure = false;
    bool isHTTPOnly = false;
    bool isSessionOnly = true;
};

class HTTPCookieStorage {
public:
    static HTTPCookieStorage& sharedHTTPCookieStorage();

    std::vector<HTTPCookie> cookies() const;
    std::vector<HTTPCookie> cookiesForURL(const std::string& url) const;
    void deleteCookie(const HTTPCookie& cookie);
    // Deletes every cookie cookiesForURL gives for the address; answers how many.
    std::size_t deleteCookiesForURL(const std::string& url);

    struct Impl;

private:
    HTTPCookieStorage();
    std::unique_ptr<Impl> d;
};

} // namespace pf
