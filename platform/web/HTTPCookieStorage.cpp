#include "platform/web/HTTPCookieStorage.h"

#include "platform/web/WebBackend_p.h"

namespace pf {

// The engine's store, or none when the engine is not installed (then there are no cookies).
struct HTTPCookieStorage::Impl {
    WebCookieEngine* engine = nullptr;
};

HTTPCookieStorage::HTTPCookieStorage() : d(std::make_unique<Impl>()) {
    if (auto* library = web::engineLibrary()) d->engine = &library->cookieEngine();
}

HTTPCookieStorage& HTTPCookieStorage::sharedHTTPCookieStorage() {
    // Kept for the program's life, like the engine's profile it watches.
    static HTTPCookieStorage* storage = new HTTPCookieStorage();
    return *storage;
}

std::vector<HTTPCookie> HTTPCookieStorage::cookies() const { return d->engine ? d->engine->cookies() : std::vector<HTTPCookie>(); }

std::vector<HTTPCookie> HTTPCookieStorage::cookiesForURL(const std::string& url) const {
    return d->engine ? d->engine->cookiesForURL(url) : std::vector<HTTPCookie>();
}

void HTTPCookieStorage::deleteCookie(const HTTPCookie& cookie) {
    if (d->engine) d->engine->deleteCookie(cookie);
}

std::size_t HTTPCookieStorage::deleteCookiesForURL(const std::string& url) {
    const auto list = cookiesForURL(url);
    for (const HTTPCookie& c : list) deleteCookie(c);
    return list.size();
}

} // namespace pf
