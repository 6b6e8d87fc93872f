/*
 * Checks how the web view reports failed and stopped loads, how cookies are listed and deleted,
 * which drags reach the view, and how its history is switched off. The load and cookie tests run
 * against a local HTTP server whose recorded requests show what the engine really sent; the others
 * use pages of the private scheme. Most outcomes arrive through the event loop, so a test starts
 * an action, waits for a recorded event or a state, and only then compares.
 */
#include "HttpTestServer.h"
#include "WebTestSupport.h"

#include "platform/ui/Pasteboard.h"
#include "platform/ui/ViewPrivate.h"
#include "platform/web/HTTPCookieStorage.h"
#include "platform/web/engine/WebEngine_p.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QNetworkCookie>
#include <QWebEngineCookieStore>
#include <QWebEngineProfile>

#include <gtest/gtest.h>

#include <algorithm>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace pf;
using namespace webtest;

namespace {

// A loopback port bound but not listening: connections are refused, and no
// other process can take the port while the test holds it.
struct ClosedPort {
    int fd = -1;
    // Stays 0 if the socket, the bind or the lookup fails; the test asserts on that before it uses
    // the port.
    int port = 0;
    ClosedPort() {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // sin_port was left at 0, so bind lets the system choose a free port and getsockname reads
        // back which one it took.
        socklen_t len = sizeof a;
        if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
            port = ntohs(a.sin_port);
    }
    ~ClosedPort() {
        if (fd >= 0) ::close(fd);
    }
};

bool hasCookie(const std::vector<HTTPCookie>& list, const std::string& name) {
    return std::any_of(list.begin(), list.end(), [&](const HTTPCookie& c) { return c.name == name; });
}

} // namespace

TEST(WebViewErrors, FailedLoadsReportThePlatformCodes) {
    HttpTestServer server;
    // The fourth field is closeWithoutAnswer: the connection is made and then dropped, unlike the
    // closed port, where it is never made.
    server.answer("/drop", HttpAnswer{200, "", {}, true});
    ClosedPort closed;
    ASSERT_NE(closed.port, 0);
    struct Case { std::string url; int code; };
    const Case cases[] = {
        {"http://127.0.0.1:" + std::to_string(closed.port) + "/", URLErrorCannotConnectToHost},
        {server.url("/drop"), URLErrorNetworkConnectionLost},
        {pageURL("no-such-page.html"), URLErrorFileDoesNotExist},
    };
    for (const auto& c : cases) {
        // A new harness for each address starts the counts at 0, so exactly one failure and no
        // finish can be demanded.
        Harness h;
        ASSERT_TRUE(h.loadAndWait(c.url)) << c.url;
        // This must stop the test on a mismatch, because the next lines read errors[0].
        ASSERT_EQ(h.rec.failed, 1) << c.url;
        EXPECT_EQ(h.rec.errors[0].code, c.code) << c.url;
        EXPECT_EQ(h.rec.errors[0].domain, kURLErrorDomain);
        EXPECT_EQ(h.rec.errors[0].failingURL, c.url);
        EXPECT_EQ(h.rec.finished, 0);
        // Scripts still run after a failed load.
        EXPECT_EQ(h.eval("1 + 1"), Value(2)) << c.url;
    }
}

TEST(WebViewErrors, AnHttpErrorStatusIsAPageAndAStopIsACancel) {
    HttpTestServer server;
    server.answer("/missing", {404, "<html><head><title>gone</title></head><body>gone</body></html>"});
    // The fifth field is neverAnswer, which keeps this load pending until the test stops it.
    server.answer("/slow", HttpAnswer{200, "", {}, false, true});
    Harness h;
    ASSERT_TRUE(h.loadAndWait(server.url("/missing")));
    // The server did answer, so a 404 with a body counts as a finished load and not as a failure.
    EXPECT_EQ(h.rec.failed, 0);
    EXPECT_EQ(h.rec.finished, 1);
    EXPECT_EQ(h.rec.finishedURL, server.url("/missing"));

    h.web->loadURL(server.url("/slow"));
    // Stopping only once the server has seen the request makes sure a load under way is cancelled,
    // not one that has yet to start.
    ASSERT_TRUE(waitFor([&] { return server.saw("/slow"); }));
    EXPECT_TRUE(h.web->isLoading());
    h.web->stopLoading();
    // failed was still 0 after the first page, so any rise comes from the stopped load.
    ASSERT_TRUE(waitFor([&] { return h.rec.failed > 0; }));
    EXPECT_EQ(h.rec.errors.back().code, URLErrorCancelled);
    EXPECT_FALSE(h.web->isLoading());
}

TEST(WebViewErrors, EngineErrorsMapToThePlatformCodes) {
    // Several engine codes may share one platform code, as -7 and -118 both give URLErrorTimedOut,
    // so the mapping cannot be turned round.
    const std::pair<int, int> table[] = {
        {-3, URLErrorCancelled},          {-7, URLErrorTimedOut},
        {-118, URLErrorTimedOut},         {-105, URLErrorCannotFindHost},
        {-137, URLErrorDNSLookupFailed},  {-102, URLErrorCannotConnectToHost},
        {-101, URLErrorNetworkConnectionLost}, {-324, URLErrorNetworkConnectionLost},
        {-106, URLErrorNotConnectedToInternet}, {-202, URLErrorServerCertificateUntrusted},
        {-300, URLErrorBadURL},           {-302, URLErrorUnsupportedURL},
        {-310, URLErrorHTTPTooManyRedirects}, {-6, URLErrorFileDoesNotExist},
        {-9999, URLErrorUnknown},
    };
    for (auto [engine, platform] : table) EXPECT_EQ(urlErrorCodeForEngineError(engine), platform) << engine;
}

TEST(WebViewCookies, CookiesOfOneSiteAreDeletedAndNoLongerSent) {
    HttpTestServer server;
    server.answer("/set", {200, "<html><body>set</body></html>",
                           {{"Set-Cookie", "sid=abc; Path=/"}, {"Set-Cookie", "pref=1; Path=/sub"}}});
    server.answer("/sub/check", {200, "<html><body>check</body></html>"});
    auto& store = HTTPCookieStorage::sharedHTTPCookieStorage();
    {
        // This harness is gone before the checks begin, so the cookies are looked up and deleted
        // without the view that received them.
        Harness h;
        ASSERT_TRUE(h.loadAndWait(server.url("/set")));
        ASSERT_TRUE(h.loadAndWait(server.url("/set", "localhost")));
    }
    const std::string site = "http://127.0.0.1/";
    // The end of a load does not promise that the store already lists its cookies, so the test
    // waits for both hosts.
    ASSERT_TRUE(waitFor([&] { return hasCookie(store.cookiesForURL(site), "sid") && hasCookie(store.cookiesForURL("http://localhost/"), "sid"); }));
    // Path and scheme rules: "/sub" cookies only below /sub; plain cookies also over https.
    EXPECT_FALSE(hasCookie(store.cookiesForURL(site), "pref"));
    EXPECT_TRUE(hasCookie(store.cookiesForURL(server.url("/sub/x")), "pref"));
    // A cookie path matches whole segments: /sub covers /sub/x, but /subway merely begins with the
    // same letters.
    EXPECT_FALSE(hasCookie(store.cookiesForURL(server.url("/subway")), "pref"));
    EXPECT_TRUE(hasCookie(store.cookiesForURL("https://127.0.0.1/"), "sid"));

    // The engine confirms each deletion; loads after that no longer carry the cookie.
    std::vector<std::string> removed;
    QObject listening; // ends the connection before `removed` goes
    // Connected before the first deletion, so that no confirmation can be missed.
    QObject::connect(pf::web::profile()->cookieStore(), &QWebEngineCookieStore::cookieRemoved, &listening,
                     [&](const QNetworkCookie& c) {
                         // localhost has cookies of the same names, so only the domain tells whose
                         // removal this is.
                         if (c.domain() == QStringLiteral("127.0.0.1")) removed.push_back(c.name().toStdString());
                     });
    // Sign-out style: everything the store gives for the site over http and https.
    size_t deleted = 0;
    for (const std::string& url : {std::string("http://127.0.0.1/"), std::string("https://127.0.0.1/")})
        for (const HTTPCookie& c : store.cookiesForURL(url)) {
            store.deleteCookie(c);
            ++deleted;
        }
    // Only sid counts here: pref has the path /sub and is not listed for "/", and by the https
    // pass sid must already be gone.
    EXPECT_EQ(deleted, 1u);
    EXPECT_FALSE(hasCookie(store.cookiesForURL(site), "sid"));
    EXPECT_TRUE(hasCookie(store.cookiesForURL("http://localhost/"), "sid"));
    // pref was left over from the loop above, and an address below /sub finds it.
    EXPECT_EQ(store.deleteCookiesForURL(server.url("/sub/")), 1u);

    // Both names must be confirmed before the next load, or the engine might still send a cookie
    // that the store no longer lists.
    ASSERT_TRUE(waitFor([&] {
        return std::count(removed.begin(), removed.end(), "sid") && std::count(removed.begin(), removed.end(), "pref");
    }));
    Harness h;
    ASSERT_TRUE(h.loadAndWait(server.url("/sub/check")));
    ASSERT_TRUE(h.loadAndWait(server.url("/sub/check", "localhost")));
    std::vector<HttpRequestSeen> checks;
    for (const auto& r : server.requests())
        if (r.path == "/sub/check") checks.push_back(r);
    ASSERT_EQ(checks.size(), 2u);
    EXPECT_EQ(checks[0].cookie, "");                // 127.0.0.1: both gone
    EXPECT_NE(checks[1].cookie.find("sid=abc"), std::string::npos); // the other site keeps its own
    EXPECT_NE(checks[1].cookie.find("pref=1"), std::string::npos);
}

namespace {

// A web view that takes drops of one type, as the map view does.
class DropView : public WebView {
public:
    using WebView::WebView;
    int updates = 0, drops = 0;
    // Answers both questions, whether a drag may continue and whether the drop was taken.
    bool accept = true;
    unsigned draggingUpdated(DraggingInfo& info) override {
        ++updates;
        // Overwritten on each update and emptied when there is no pasteboard, so it describes the
        // latest drag only.
        lastTypes = info.pasteboard ? info.pasteboard->types() : std::vector<std::string>{};
        return accept ? DragOperationCopy : DragOperationNone;
    }
    // The comma counts the drop first and then returns accept, so a refused drop is counted too.
    bool performDragOperation(DraggingInfo&) override { return ++drops, accept; }
    std::vector<std::string> lastTypes;
};

} // namespace

TEST(WebViewDrags, DragsOfRegisteredTypesReachTheViewOthersThePage) {
    writePage("drop.html", "<html><body style='height:400px'>drop</body></html>");
    Harness h;
    auto view = std::make_shared<DropView>(Rect(0, 0, 300, 300));
    h.window->contentView()->addSubview(view);
    // The recorder now hears two views, so the wait below looks for a rise in finished rather than
    // a fixed number.
    view->setFrameLoadDelegate(&h.rec);
    view->registerForDraggedTypes({"TevThumbnailPboardType"});
    int before = h.rec.finished;
    view->loadURL(pageURL("drop.html"));
    ASSERT_TRUE(waitFor([&] { return h.rec.finished > before; }));
    QWidget* w = ui::widgetOf(view.get());
    ASSERT_NE(w, nullptr);

    // Plays a whole drag by hand at the view's widget. sendEvent delivers at once, so the accepted
    // flags can be read as soon as the three calls return.
    auto send = [&](QMimeData* data, Qt::DropActions actions) {
        QDragEnterEvent enter(QPoint(20, 20), actions, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w, &enter);
        QDragMoveEvent move(QPoint(30, 30), actions, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w, &move);
        QDropEvent drop(QPointF(30, 30), actions, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w, &drop);
        return std::make_tuple(enter.isAccepted(), move.isAccepted(), drop.isAccepted());
    };

    QMimeData thumbs;
    // The widget sees MIME types, so the registered pasteboard type is put under the MIME name
    // that Pasteboard gives it.
    thumbs.setData(QString::fromStdString(Pasteboard::mimeTypeForType("TevThumbnailPboardType")), "index set");
    auto [entered, moved, dropped] = send(&thumbs, Qt::CopyAction);
    EXPECT_TRUE(entered);
    EXPECT_TRUE(moved);
    EXPECT_TRUE(dropped);
    EXPECT_EQ(view->updates, 2); // entering asks the same question as moving
    EXPECT_EQ(view->drops, 1);
    EXPECT_NE(std::find(view->lastTypes.begin(), view->lastTypes.end(), "TevThumbnailPboardType"), view->lastTypes.end());

    // The same data again, now refused by the view: what the page might do with it must not make
    // the drag count as accepted.
    view->accept = false;
    auto [e2, m2, d2] = send(&thumbs, Qt::CopyAction);
    EXPECT_FALSE(e2);
    EXPECT_FALSE(d2);
    (void)m2;

    QMimeData text;
    text.setText("plain words");
    // The earlier drags have raised the counts, so the test compares with these values: text is
    // not a registered type and must leave them as they are.
    int updates = view->updates, drops = view->drops;
    send(&text, Qt::CopyAction);
    EXPECT_EQ(view->updates, updates);
    EXPECT_EQ(view->drops, drops);
    // The recorder belongs to h, so this second view, which the harness does not know, has to be
    // detached by hand.
    view->setFrameLoadDelegate(nullptr);
    view->removeFromSuperview();
}

TEST(WebViewHistory, BackForwardListCanBeSwitchedOff) {
    writePage("h1.html", "<html><body>1</body></html>");
    writePage("h2.html", "<html><body>2</body></html>");
    Harness h;
    ASSERT_TRUE(h.loadAndWait(pageURL("h1.html")));
    ASSERT_TRUE(h.loadAndWait(pageURL("h2.html")));
    EXPECT_TRUE(h.web->canGoBack());
    EXPECT_FALSE(h.web->canGoForward());
    ASSERT_TRUE(h.web->goBack());
    // goBack only starts the move. The address and the loading state are both awaited, since
    // either alone could hold before the page is done.
    ASSERT_TRUE(waitFor([&] { return h.web->mainFrameURL() == pageURL("h1.html") && !h.web->isLoading(); }));
    EXPECT_TRUE(h.web->canGoForward());

    h.web->setMaintainsBackForwardList(false);
    // h2 now lies ahead and the page from before h1 does not exist, so the next load is what shows
    // that no new entry is kept.
    EXPECT_FALSE(h.web->canGoBack());
    ASSERT_TRUE(h.loadAndWait(pageURL("h2.html")));
    EXPECT_FALSE(h.web->canGoBack());
    EXPECT_FALSE(h.web->goBack());

    h.web->setMaintainsBackForwardList(true);
    // Recording starts again with this load: h2 becomes the entry behind h1.
    ASSERT_TRUE(h.loadAndWait(pageURL("h1.html")));
    EXPECT_TRUE(h.web->canGoBack());
}
