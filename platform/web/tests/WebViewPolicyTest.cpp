/*
 * Checks which navigations a web view carries out itself, hands to the user's browser or drops,
 * and what its delegates are told about them. Pages come from files written by the tests or from a
 * local HttpTestServer, whose record of requests shows whether an address was really fetched.
 * Outcomes arrive through the main loop, so a test notes a count, triggers the move and waits for
 * the recorder to change. Where nothing should happen, it lets the loop spin for a while and then
 * checks that all is as before.
 */
#include "HttpTestServer.h"
#include "WebTestSupport.h"

#include "platform/Workspace.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

using namespace pf;
using namespace webtest;

namespace {

// Addresses handed to the user's browser are written to a file instead.
struct OpenerLog {
    // The process id in the name keeps test processes that run side by side from reading each
    // other's lines.
    std::string path = pagesFolder() + "/../opened-" + std::to_string(::getpid()) + ".txt";
    OpenerLog() {
        // An earlier test in the same process uses the same path, and its lines would spoil the
        // counts made here.
        std::filesystem::remove(path);
        // With sh -c the first argument after the script becomes $0, so the address reaches printf
        // as data and is not read as shell text. Each address ends up on a line of its own.
        Workspace::sharedWorkspace().setOpenerCommand({"/bin/sh", "-c", "printf '%s\\n' \"$0\" >> '" + path + "'"});
    }
    // The opener command belongs to the shared workspace and outlives the test, so it has to be
    // put back.
    ~OpenerLog() { Workspace::sharedWorkspace().setOpenerCommand({"xdg-open"}); }
    // Reads the file anew on each call, because a separate shell process writes it. A file that
    // does not exist yet gives an empty list, so a wait can simply poll this.
    std::vector<std::string> lines() const {
        std::ifstream in(path);
        std::vector<std::string> out;
        for (std::string l; std::getline(in, l);) out.push_back(l);
        return out;
    }
};

// Neither argument is escaped, so they must not contain a single quote, which would end the
// attribute early. An empty target leaves the attribute out.
std::string linkPage(const std::string& href, const std::string& target = "") {
    return "<html><body><a id='a' href='" + href + "'" + (target.empty() ? "" : " target='" + target + "'") +
           ">go</a></body></html>";
}

// Does not wait for the navigation to be decided; callers wait on the recorder or the opener's
// file afterwards.
void click(Harness& h) { h.web->evaluateWebScript("document.getElementById('a').click();"); }

} // namespace

TEST(WebViewPolicy, LinkClicksOpenOutsideByDefaultAndOnlyForHttp) {
    HttpTestServer server;
    server.answer("/away", {200, "<html><body>away</body></html>"});
    OpenerLog opened;
    struct Case { std::string href; bool opensOutside; };
    const Case cases[] = {
        {server.url("/away"), true},
        {"mailto:someone@example.org", false},
        {"ftp://127.0.0.1/file", false},
        {"file:///etc/passwd", false},
    };
    // Each case gets a fresh view, while the opener's file spans all four. That is why the count
    // after the loop is 1: only the http case may add a line.
    for (const auto& c : cases) {
        writePage("link.html", linkPage(c.href));
        Harness h;
        ASSERT_TRUE(h.loadAndWait(pageURL("link.html")));
        // Loading link.html was recorded as a navigation too; clearing the list makes entry 0 the
        // click.
        h.rec.navigations.clear();
        click(h);
        ASSERT_TRUE(waitFor([&] { return !h.rec.navigations.empty(); })) << c.href;
        EXPECT_EQ(h.rec.navigations[0].navigationType, WebNavigationTypeLinkClicked) << c.href;
        EXPECT_EQ(h.rec.navigations[0].linkURL, h.rec.navigations[0].url);
        if (c.opensOutside) {
            ASSERT_TRUE(waitFor([&] { return !opened.lines().empty(); })) << c.href;
            EXPECT_EQ(opened.lines().back(), c.href);
        }
        // Nothing signals a move that does not happen, so the loop runs on for a while to let a
        // wrong load show itself.
        spin(150);
        EXPECT_EQ(h.web->mainFrameURL(), pageURL("link.html")) << c.href;
        // The replaced opener only writes a line and fetches nothing, so a request seen here could
        // only come from the view.
        EXPECT_FALSE(server.saw("/away"));
    }
    EXPECT_EQ(opened.lines().size(), 1u);
}

TEST(WebViewPolicy, DelegateDecidesEachNavigationWithItsType) {
    HttpTestServer server;
    server.answer("/in", {200, "<html><head><title>inside</title></head><body>"
                               "<form id='f' action='/sent' method='get'><input name='q' value='1'></form></body></html>"});
    server.answer("/sent", {200, "<html><body>sent</body></html>"});
    server.answer("/refused", {200, "<html><body>no</body></html>"});
    OpenerLog opened;
    writePage("link2.html", linkPage(server.url("/in")));
    Harness h;
    // Answering Use makes the view load http links itself, where no answer would send them outside
    // as in the test above.
    h.rec.navigationPolicy = [](const WebNavigationAction& a) -> std::optional<WebPolicyAction> {
        if (a.url.find("/refused") != std::string::npos) return WebPolicyAction::Ignore;
        return WebPolicyAction::Use;
    };
    ASSERT_TRUE(h.loadAndWait(pageURL("link2.html")));
    ASSERT_FALSE(h.rec.navigations.empty());
    EXPECT_EQ(h.rec.navigations[0].navigationType, WebNavigationTypeOther); // the host's own load

    // The first page's load is already counted in finished, so the wait compares with the count
    // before the click; waiting for a value above zero would end at once.
    int before = h.rec.finished;
    click(h);
    ASSERT_TRUE(waitFor([&] { return h.rec.finished > before; }));
    EXPECT_TRUE(server.saw("/in"));
    EXPECT_EQ(h.web->mainFrameURL(), server.url("/in"));
    EXPECT_EQ(h.rec.navigations.back().navigationType, WebNavigationTypeLinkClicked);

    before = h.rec.finished;
    h.web->evaluateWebScript("document.getElementById('f').submit();");
    ASSERT_TRUE(waitFor([&] { return h.rec.finished > before; }));
    EXPECT_EQ(h.rec.navigations.back().navigationType, WebNavigationTypeFormSubmitted);
    // A form sent with GET puts its fields into the query: the field q with value 1 turns /sent
    // into /sent?q=1.
    EXPECT_TRUE(server.saw("/sent?q=1"));

    before = h.rec.finished;
    h.web->reload();
    ASSERT_TRUE(waitFor([&] { return h.rec.finished > before; }));
    EXPECT_EQ(h.rec.navigations.back().navigationType, WebNavigationTypeReload);

    ASSERT_TRUE(h.web->canGoBack());
    // The history now holds link2.html, /in and /sent?q=1, as the reload added no entry. One step
    // back therefore lands on /in.
    before = h.rec.finished;
    EXPECT_TRUE(h.web->goBack());
    ASSERT_TRUE(waitFor([&] { return h.rec.finished > before; }));
    EXPECT_EQ(h.rec.navigations.back().navigationType, WebNavigationTypeBackForward);
    EXPECT_EQ(h.web->mainFrameURL(), server.url("/in"));

    // A refused navigation never reaches the server and leaves the page where it is.
    h.web->evaluateWebScript("location.href = '" + server.url("/refused") + "';");
    // Refused addresses are recorded as well, so finding this one at the end of the list proves
    // that the delegate was asked.
    ASSERT_TRUE(waitFor([&] { return h.rec.navigations.back().url == server.url("/refused"); }));
    spin(150);
    EXPECT_FALSE(server.saw("/refused"));
    EXPECT_EQ(h.web->mainFrameURL(), server.url("/in"));
    // Ignore is an answer like Use, so the refused address is dropped and not passed to the
    // browser.
    EXPECT_TRUE(opened.lines().empty());
}

TEST(WebViewPolicy, ScriptMovesToEventAddressesAreClientRedirectsThatNeverLoad) {
    OpenerLog opened;
    writePage("events.html", "<html><body>map</body></html>");
    Harness h;
    ASSERT_TRUE(h.loadAndWait(pageURL("events.html")));
    // The escapes %2F and %2C have to arrive undecoded, since the redirects are compared with
    // these strings as they stand.
    const std::vector<std::string> sent = {"zoom:12", "markerremoved:%2FUsers%2Fa%2Cb.JPG", "initialized:", "tilesloaded:"};
    // The moves are sent back to back without a wait, so the comparison below also shows that they
    // keep their order and that a later one does not swallow an earlier one.
    for (const auto& url : sent) h.web->evaluateWebScript("location.href = '" + url + "';");
    std::vector<std::string> redirects;
    ASSERT_TRUE(waitFor([&] {
        // The events are gathered afresh on each poll; without the clear, the same redirect would
        // be counted again each time.
        redirects.clear();
        // The prefix is 9 characters long, so "redirect:zoom:12" yields "zoom:12". Other kinds of
        // event are passed over.
        for (const auto& e : h.rec.events)
            if (e.rfind("redirect:", 0) == 0) redirects.push_back(e.substr(9));
        // An extra redirect also ends the wait, and then fails the exact comparison instead of
        // running into the time limit.
        return redirects.size() >= sent.size();
    }));
    EXPECT_EQ(redirects, sent);
    spin(150);
    EXPECT_EQ(h.web->mainFrameURL(), pageURL("events.html"));
    EXPECT_TRUE(opened.lines().empty());
    // The page keeps running.
    EXPECT_EQ(h.eval("document.body.textContent"), Value("map"));
}

TEST(WebViewPolicy, NewWindowsOpenOutsideOrInTheViewTheDelegateGives) {
    HttpTestServer server;
    server.answer("/popup", {200, "<html><head><title>popup</title></head><body>p</body></html>"});
    OpenerLog opened;
    writePage("blank.html", linkPage(server.url("/popup"), "_blank"));
    {
        Harness h; // does not answer: the address goes to the browser
        // With no policy delegate set, nobody answers for the new window and the view's default
        // applies.
        h.web->setPolicyDelegate(nullptr);
        ASSERT_TRUE(h.loadAndWait(pageURL("blank.html")));
        click(h);
        ASSERT_TRUE(waitFor([&] { return !opened.lines().empty(); }));
        EXPECT_EQ(opened.lines().back(), server.url("/popup"));
        EXPECT_FALSE(server.saw("/popup"));
    }
    {
        Harness h; // allows it and gives a second view
        Harness other;
        h.rec.newWindowPolicy = [](const WebNavigationAction&) { return std::optional<WebPolicyAction>(WebPolicyAction::Use); };
        // Two answers are needed for a new window: the policy has to allow it, and then the
        // delegate has to supply the view that loads it.
        h.rec.createTarget = other.web.get();
        ASSERT_TRUE(h.loadAndWait(pageURL("blank.html")));
        click(h);
        // The load ends in the second view, so its own recorder is watched; the first view stays
        // on blank.html.
        ASSERT_TRUE(waitFor([&] { return other.rec.finished > 0; }));
        EXPECT_EQ(other.web->mainFrameURL(), server.url("/popup"));
        ASSERT_EQ(h.rec.newWindows.size(), 1u);
        EXPECT_EQ(h.rec.newWindows[0].url, server.url("/popup"));
        EXPECT_EQ(h.rec.createRequests, std::vector<std::string>{server.url("/popup")});
        EXPECT_EQ(h.web->mainFrameURL(), pageURL("blank.html"));
    }
    {
        Harness h; // refuses it: nothing loads, nothing opens
        h.rec.newWindowPolicy = [](const WebNavigationAction&) { return std::optional<WebPolicyAction>(WebPolicyAction::Ignore); };
        ASSERT_TRUE(h.loadAndWait(pageURL("blank.html")));
        // The file still holds the line from the first block, so the count is compared with its
        // value now and not with zero.
        size_t openedBefore = opened.lines().size();
        click(h);
        ASSERT_TRUE(waitFor([&] { return !h.rec.newWindows.empty(); }));
        spin(150);
        EXPECT_EQ(opened.lines().size(), openedBefore);
        // A refusal settles the matter before the delegate is asked for a view.
        EXPECT_TRUE(h.rec.createRequests.empty());
    }
    size_t popups = 0;
    // The comparison counts as 0 or 1, so this adds up the fetches of /popup over all three
    // blocks.
    for (const auto& r : server.requests()) popups += r.path == "/popup";
    EXPECT_EQ(popups, 1u); // only the second view's load
}

TEST(WebViewPolicy, PageAskingToCloseReachesTheDelegate) {
    writePage("closer.html", "<html><body>c</body></html>");
    Harness h;
    ASSERT_TRUE(h.loadAndWait(pageURL("closer.html")));
    h.web->evaluateWebScript("window.close();");
    // The close request arrives as one event among others, so the whole list is searched.
    ASSERT_TRUE(waitFor([&] { return std::find(h.rec.events.begin(), h.rec.events.end(), "close") != h.rec.events.end(); }, 3000));
}

TEST(WebViewPolicy, OnlyHttpAddressesGoToTheBrowser) {
    OpenerLog opened;
    // Besides other schemes, this covers the empty string and an http address that names no host.
    // Refusal shows in the returned status.
    for (const std::string bad : {"mailto:a@b.c", "file:///etc/passwd", "javascript:alert(1)", "zoom:3", "", "http://"})
        EXPECT_FALSE(WebView::openURLInDefaultBrowser(bad).ok()) << bad;
    EXPECT_TRUE(WebView::openURLInDefaultBrowser("https://127.0.0.1/x").ok());
    ASSERT_TRUE(waitFor([&] { return !opened.lines().empty(); }));
    // The whole list is compared, so a line left by one of the refused addresses would fail here
    // too.
    EXPECT_EQ(opened.lines(), std::vector<std::string>{"https://127.0.0.1/x"});
}

TEST(WebViewPolicy, RefusedLoadsOfTheHostDoNotHoldBackScripts) {
    writePage("stay.html", "<html><body>stay</body></html>");
    Harness h;
    ASSERT_TRUE(h.loadAndWait(pageURL("stay.html")));
    h.rec.navigationPolicy = [](const WebNavigationAction& a) -> std::optional<WebPolicyAction> {
        // Only refused.html is turned down here. For the rest nullopt leaves the choice to the
        // view, which must not load zoom:1 either.
        if (a.url.find("refused.html") != std::string::npos) return WebPolicyAction::Ignore;
        return std::nullopt;
    };
    for (const std::string& url : {pageURL("refused.html"), std::string("zoom:1")}) {
        h.web->loadURL(url);
        // Runs right after loadURL with no wait between. If scripts were held until the pending
        // load ended, a load that never starts would hold this one for good.
        EXPECT_EQ(h.eval("document.body.textContent"), Value("stay")) << url;
        EXPECT_FALSE(h.web->isLoading()) << url;
        EXPECT_EQ(h.web->mainFrameURL(), pageURL("stay.html")) << url;
    }
}

TEST(WebViewPolicy, ScriptOpenedWindowsComeWithoutALink) {
    HttpTestServer server;
    server.answer("/opened", {200, "<html><body>opened</body></html>"});
    OpenerLog opened;
    writePage("opener.html", "<html><body>o</body></html>");
    {
        Harness h;
        Harness other;
        h.rec.newWindowPolicy = [](const WebNavigationAction& a) -> std::optional<WebPolicyAction> {
            // Allows the window only when no link is reported, so a linkURL filled in by mistake
            // would make the wait below fail.
            return a.linkURL.empty() ? WebPolicyAction::Use : WebPolicyAction::Ignore;
        };
        h.rec.createTarget = other.web.get();
        ASSERT_TRUE(h.loadAndWait(pageURL("opener.html")));
        h.web->evaluateWebScript("window.open('" + server.url("/opened") + "', 'side', 'width=300,height=200');");
        ASSERT_TRUE(waitFor([&] { return other.rec.finished > 0; }));
        ASSERT_EQ(h.rec.newWindows.size(), 1u);
        EXPECT_EQ(h.rec.newWindows[0].navigationType, WebNavigationTypeOther);
        EXPECT_TRUE(h.rec.newWindows[0].linkURL.empty());
        EXPECT_EQ(other.web->mainFrameURL(), server.url("/opened"));
    }
    {
        Harness h; // no answer: the browser gets it
        h.web->setPolicyDelegate(nullptr);
        ASSERT_TRUE(h.loadAndWait(pageURL("opener.html")));
        // The query sets this address apart from the one in the block above, so a late line from
        // there could not pass for it.
        h.web->evaluateWebScript("window.open('" + server.url("/opened?again") + "');");
        ASSERT_TRUE(waitFor([&] { return !opened.lines().empty(); }));
        EXPECT_EQ(opened.lines().back(), server.url("/opened?again"));
    }
}

TEST(WebViewPolicy, ServerRedirectsEndOnTheAddressTheAnswerCameFrom) {
    HttpTestServer server;
    // The Location has no host, so it is resolved against the server's own address; the %2F in its
    // query must come through that unchanged.
    server.answer("/authorize", {302, "", {{"Location", "/callback?code=a%2Fb&state=1"}}});
    server.answer("/callback", {200, "<html><head><title>done</title></head><body>ok</body></html>"});
    Harness h;
    ASSERT_TRUE(h.loadAndWait(server.url("/authorize")));
    EXPECT_EQ(h.rec.failed, 0);
    // A redirect is one load for the delegate, though it takes two requests: one finish, no
    // failure, and the final address as finishedURL.
    EXPECT_EQ(h.rec.finished, 1);
    EXPECT_EQ(h.rec.finishedURL, server.url("/callback?code=a%2Fb&state=1"));
    EXPECT_EQ(h.web->mainFrameTitle(), "done");
    for (const auto& e : h.rec.events) EXPECT_NE(e.rfind("redirect:", 0), 0u) << e; // not a script's move
    // One entry is for the address asked for and one for the redirect's target.
    ASSERT_GE(h.rec.navigations.size(), 2u);
    EXPECT_EQ(h.rec.navigations.back().url, server.url("/callback?code=a%2Fb&state=1"));
}

TEST(WebViewPolicy, HistoryRemembersTheAddressAskedForBeforeARedirect) {
    HttpTestServer server;
    server.answer("/home", {302, "", {{"Location", "/landing"}}});
    server.answer("/landing", {200, "<html><body>landing</body></html>", {}});
    server.answer("/other", {200, "<html><body>other</body></html>", {}});
    Harness h;
    // Before the first load there is no current item, which reads as an empty string.
    EXPECT_EQ(h.web->backForwardListCurrentItemOriginalURLString(), "");
    ASSERT_TRUE(h.loadAndWait(server.url("/home")));
    EXPECT_EQ(h.web->mainFrameURL(), server.url("/landing"));
    // The two addresses part here: the view shows /landing while the history item keeps /home, the
    // one that was asked for.
    EXPECT_EQ(h.web->backForwardListCurrentItemOriginalURLString(), server.url("/home"));
    ASSERT_TRUE(h.loadAndWait(server.url("/other")));
    EXPECT_EQ(h.web->backForwardListCurrentItemOriginalURLString(), server.url("/other"));

    // Without a kept history the current item is still the page shown.
    h.web->setMaintainsBackForwardList(false);
    // Coming after /other, this load would normally leave a page to go back to. With the list off
    // there is none, yet the current item still tells /home and not /landing.
    ASSERT_TRUE(h.loadAndWait(server.url("/home")));
    EXPECT_FALSE(h.web->canGoBack());
    EXPECT_EQ(h.web->backForwardListCurrentItemOriginalURLString(), server.url("/home"));
}

TEST(WebViewPolicy, ThePageShownKnowsItsResponseStatusAndKeepsARedirectsFragment) {
    HttpTestServer server;
    server.answer("/ok", {200, "<html><body>ok</body></html>", {}});
    server.answer("/denied", {403, "<html><body>denied</body></html>", {}});
    server.answer("/broken", {500, "<html><body>broken</body></html>", {}});
    server.answer("/authorize", {302, "", {{"Location", "/callback#access_token=t%2F1&expires_in=60"}}});
    server.answer("/callback", {200, "<html><body>cb</body></html>", {}});
    writePage("plain.html", "<html><body>plain</body></html>");
    Harness h;
    // 0 stands for "no HTTP status": it is the value before the first load and also for a page
    // read from a file.
    EXPECT_EQ(h.web->mainFrameResponseStatusCode(), 0);
    struct Case { std::string url; int status; std::string shown; };
    // The order matters: the file page follows the 403, so a status carried over from the page
    // before would show up as 403 where 0 is expected. In the last case the status is that of
    // /callback, not the 302, and the fragment of the Location stays in the address shown.
    const Case cases[] = {
        {server.url("/ok"), 200, server.url("/ok")},
        {server.url("/denied"), 403, server.url("/denied")},
        {pageURL("plain.html"), 0, pageURL("plain.html")},
        {server.url("/broken"), 500, server.url("/broken")},
        {server.url("/authorize"), 200, server.url("/callback#access_token=t%2F1&expires_in=60")},
    };
    for (const auto& c : cases) {
        int before = h.rec.finished;
        ASSERT_TRUE(h.loadAndWait(c.url)) << c.url;
        // Pages answered with 403 or 500 still finish as loads, exactly once, just as the redirect
        // does.
        ASSERT_EQ(h.rec.finished, before + 1) << c.url;
        EXPECT_EQ(h.web->mainFrameResponseStatusCode(), c.status) << c.url;
        EXPECT_EQ(h.rec.finishedURL, c.shown) << c.url;
    }
    // A load stopped at once changes no status and holds back no script.
    h.web->loadURL(server.url("/ok"));
    h.web->stopLoading();
    EXPECT_EQ(h.eval("1 + 1"), Value(2));
    ASSERT_TRUE(waitFor([&] { return !h.web->isLoading(); }));
    EXPECT_EQ(h.web->mainFrameResponseStatusCode(), 200);
}

TEST(WebViewPolicy, ANewWindowAnsweredWithTheSameViewLoadsInIt) {
    HttpTestServer server;
    server.answer("/consent", {200, "<html><head><title>consent</title></head><body>c</body></html>", {}});
    OpenerLog opened;
    // Pairs a page with the script that makes it ask for a window: once through a link with target
    // _blank, once through window.open.
    struct Case { std::string page; std::string script; };
    const Case cases[] = {
        {linkPage(server.url("/consent"), "_blank"), "document.getElementById('a').click();"},
        {"<html><body>w</body></html>", "window.open('" + server.url("/consent") + "');"},
    };
    for (const auto& c : cases) {
        writePage("self.html", c.page);
        Harness h;
        h.rec.newWindowPolicy = [](const WebNavigationAction&) { return std::optional<WebPolicyAction>(WebPolicyAction::Use); };
        // The view that asks is itself given as the new window, so the new address replaces its
        // page.
        h.rec.createTarget = h.web.get();
        ASSERT_TRUE(h.loadAndWait(pageURL("self.html")));
        int before = h.rec.finished;
        h.web->evaluateWebScript(c.script);
        ASSERT_TRUE(waitFor([&] { return h.rec.finished > before; })) << c.script;
        EXPECT_EQ(h.web->mainFrameURL(), server.url("/consent")) << c.script;
        EXPECT_EQ(h.web->mainFrameTitle(), "consent");
        // One request for a view per case: the load that follows in the same view must not ask for
        // another window.
        EXPECT_EQ(h.rec.createRequests, std::vector<std::string>{server.url("/consent")});
        for (const auto& e : h.rec.events) EXPECT_NE(e.rfind("redirect:", 0), 0u) << e; // the host's own load
    }
    EXPECT_TRUE(opened.lines().empty());
}
