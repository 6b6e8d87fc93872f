// The engine's cookie store, kept current as pages set and clear cookies.
#include "platform/web/engine/WebEngine_p.h"

#include <QDateTime>
#include <QNetworkCookie>
#include <QUrl>
#include <QWebEngineCookieStore>
#include <QWebEngineProfile>

#include <algorithm>

namespace pf {

namespace {

// Mirrors the web profile's cookies in a plain list, so that they can be read at once although the
// Qt store reports them only through signals. EngineCookies connects to the store, asks it to load
// its cookies, and from then on its handlers keep the CookieList current. Both queries read that
// list alone, while deleteCookie changes the store and the list. Name, domain and path together
// identify a cookie; its value does not count.
struct CookieList {
    QWebEngineCookieStore* store = nullptr;
    std::vector<QNetworkCookie> cookies;

    static bool sameCookie(const QNetworkCookie& a, const QNetworkCookie& b) {
        return a.name() == b.name() && a.domain() == b.domain() && a.path() == b.path();
    }
    void remove(const QNetworkCookie& c) {
        cookies.erase(std::remove_if(cookies.begin(), cookies.end(), [&](const QNetworkCookie& x) { return sameCookie(x, c); }),
                      cookies.end());
    }
};

// The expiry date is not carried over, only whether the cookie lasts for the session, so any date
// test has to be made on the Qt cookie before this conversion.
HTTPCookie fromQt(const QNetworkCookie& c) {
    HTTPCookie h;
    h.name = c.name().toStdString();
    h.value = c.value().toStdString();
    h.domain = web::ss(c.domain());
    h.path = c.path().isEmpty() ? "/" : web::ss(c.path());
    h.isSecure = c.isSecure();
    h.isHTTPOnly = c.isHttpOnly();
    h.isSessionOnly = c.isSessionCookie();
    return h;
}

bool domainMatches(const QString& cookieDomain, const QString& host) {
    if (cookieDomain.startsWith(u'.')) {
        const QString bare = cookieDomain.mid(1);
        return host.compare(bare, Qt::CaseInsensitive) == 0 || host.endsWith(cookieDomain, Qt::CaseInsensitive);
    }
    return host.compare(cookieDomain, Qt::CaseInsensitive) == 0;
}

bool pathMatches(const QString& cookiePath, const QString& path) {
    if (cookiePath.isEmpty() || cookiePath == u"/") return true;
    if (path == cookiePath) return true;
    // A prefix counts only at a folder boundary: "/docs" covers "/docs/a" but not "/docsold".
    // Equal paths have returned above, so a path that starts with cookiePath is longer here and
    // at() stays in range.
    return path.startsWith(cookiePath) && (cookiePath.endsWith(u'/') || path.at(cookiePath.size()) == u'/');
}

} // namespace

class EngineCookies : public WebCookieEngine {
public:
    EngineCookies() {
        d.store = web::profile()->cookieStore();
        // The handlers keep this raw pointer and are tied to the store, not to this object, so the
        // object must neither move nor be deleted while the store lives.
        CookieList* list = &d;
        QObject::connect(d.store, &QWebEngineCookieStore::cookieAdded, d.store, [list](const QNetworkCookie& c) {
            // A changed cookie is announced as added again; dropping the old entry first keeps one
            // entry per cookie.
            list->remove(c);
            list->cookies.push_back(c);
        });
        QObject::connect(d.store, &QWebEngineCookieStore::cookieRemoved, d.store,
                         [list](const QNetworkCookie& c) { list->remove(c); });
        // Comes after both connections, because the stored cookies arrive through cookieAdded.
        // They come in later, so the list can still be incomplete just after construction.
        d.store->loadAllCookies();
    }

    std::vector<HTTPCookie> cookies() const override {
        std::vector<HTTPCookie> out;
        for (const QNetworkCookie& c : d.cookies) out.push_back(fromQt(c));
        return out;
    }

    std::vector<HTTPCookie> cookiesForURL(const std::string& url) const override {
        const QUrl u(web::qs(url));
        std::vector<HTTPCookie> out;
        if (!u.isValid() || u.host().isEmpty()) return out;
        const bool secure = u.scheme().compare(u"https", Qt::CaseInsensitive) == 0;
        const QString path = u.path().isEmpty() ? QStringLiteral("/") : u.path();
        const QDateTime now = QDateTime::currentDateTimeUtc();
        for (const QNetworkCookie& c : d.cookies) {
            if (!domainMatches(c.domain(), u.host())) continue;
            if (!pathMatches(c.path(), path)) continue;
            if (c.isSecure() && !secure) continue;
            // Session cookies have no expiry date and skip this test. Expired ones are left out of
            // this answer but stay in the list, so cookies() can still return them.
            if (!c.isSessionCookie() && c.expirationDate() < now) continue;
            out.push_back(fromQt(c));
        }
        return out;
    }

    void deleteCookie(const HTTPCookie& cookie) override {
        QNetworkCookie c(QByteArray::fromStdString(cookie.name), QByteArray::fromStdString(cookie.value));
        c.setDomain(web::qs(cookie.domain));
        c.setPath(web::qs(cookie.path));
        d.store->deleteCookie(c);
        // Updates the list at once instead of waiting for the store's signal; when cookieRemoved
        // arrives later, it finds no match and changes nothing.
        d.remove(c);
    }

private:
    CookieList d;
};

namespace web {

// The first call creates the object and so also reaches for the profile; later calls return the
// same one.
WebCookieEngine& engineCookies() {
    // Kept for the program's life, like the profile it watches.
    static EngineCookies* cookies = new EngineCookies();
    return *cookies;
}

} // namespace web

} // namespace pf
