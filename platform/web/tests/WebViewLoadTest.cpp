/*
 * Checks page loads from the private scheme, from strings and from file addresses, and the traffic
 * between program and page. Most tests write small pages into the served folder, load them through
 * a harness, and read back variables that the page's scripts have set. Values cross in both
 * directions, as script results and arguments and as messages the page posts, and the tests
 * compare their order as well as their content. Calls that return nothing are checked by a later
 * call that does, because the page handles them in turn.
 */
#include "WebTestSupport.h"

#include "platform/web/WebResourceScheme.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace pf;
using namespace webtest;

TEST(WebViewLoad, PrivateSchemePageLoadsWithItsFilesAndTitle) {
    writePage("site/index.html",
              "<html><head><title>Private page</title><script src='lib/app.js'></script></head>"
              "<body><p id='p'>hello</p></body></html>");
    writePage("site/lib/app.js", "window.fromScript = 6 * 7;");
    Harness h;
    ASSERT_TRUE(h.loadAndWait(pageURL("site/index.html")));
    EXPECT_EQ(h.rec.failed, 0);
    EXPECT_EQ(h.rec.finished, 1);
    EXPECT_EQ(h.web->mainFrameTitle(), "Private page");
    EXPECT_EQ(h.rec.finishedURL, pageURL("site/index.html"));
    // 42 can only come from lib/app.js, so it shows that the relative address was resolved, served
    // and run.
    EXPECT_EQ(h.eval("window.fromScript"), Value(42));
    EXPECT_EQ(h.eval("document.getElementById('p').textContent"), Value("hello"));
    // Start comes before the end; the title arrived along the way.
    ASSERT_FALSE(h.rec.events.empty());
    EXPECT_EQ(h.rec.events.front(), "start");
    EXPECT_NE(std::find(h.rec.events.begin(), h.rec.events.end(), "title:Private page"), h.rec.events.end());
}

TEST(WebViewLoad, PrivateSchemeServesNothingOutsideItsFolder) {
    // A secret beside the pages folder, and a link inside it pointing out.
    namespace fs = std::filesystem;
    // pagesFolder lies directly in the private home, so its parent is a place the scheme must not
    // reach, and the file goes away with the home.
    const fs::path outside = fs::path(pagesFolder()).parent_path() / "secret.txt";
    std::ofstream(outside) << "window.leaked = true;";
    std::error_code ec;
    fs::create_symlink(outside, fs::path(pagesFolder()) / "link.js", ec);
    ASSERT_FALSE(ec) << ec.message();
    writePage("fine.js", "window.fine = true;");
    writePage("probe.html", "<html><body>probe</body></html>");
    Harness h;
    ASSERT_TRUE(h.loadAndWait(pageURL("probe.html")));
    // A script element tells whether the scheme served the address.
    auto status = [&](const std::string& url) {
        return h.evalAsync("new Promise(done => { var s = document.createElement('script'); s.src = '" + url +
                           "'; s.onload = () => done('ok'); s.onerror = () => done('failed'); document.head.appendChild(s); })");
    };
    // The addresses are spelled out so that their escapes stay visible: %2F is a slash and %2E a
    // dot, so both ..%2Fsecret.txt and %2E%2E/secret.txt decode to ../secret.txt.
    const std::string base = "lumio-resource://test/";
    // A file that is served comes first, to show that the probe can answer 'ok' and that 'failed'
    // below means a refusal.
    EXPECT_EQ(status(base + "fine.js"), Value("ok"));
    EXPECT_EQ(h.eval("window.fine === true"), Value(true));
    for (const std::string& bad : {base + "..%2Fsecret.txt", base + "%2E%2E/secret.txt", base + "link.js",
                                   base + "missing.js", std::string("lumio-resource://nohost/fine.js")}) {
        Value v = status(bad);
        EXPECT_EQ(v, Value("failed")) << bad;
    }
    // A second witness beside the element's events: had the secret run through any of the
    // addresses, this variable would be set.
    EXPECT_EQ(h.eval("window.leaked === undefined"), Value(true));
}

TEST(WebViewLoad, HTMLStringResolvesAgainstItsBase) {
    writePage("base/style.js", "window.loadedFromBase = 'yes';");
    Harness h;
    // No base/page.html is written: the base is only an address, against which style.js becomes
    // base/style.js.
    ASSERT_TRUE(h.loadHTMLAndWait("<html><head><title>T</title><script src='style.js'></script></head><body></body></html>",
                                  pageURL("base/page.html")));
    EXPECT_EQ(h.eval("window.loadedFromBase"), Value("yes"));
    EXPECT_EQ(h.web->mainFrameTitle(), "T");
}

TEST(WebViewLoad, FileBaseLoadsItsNeighboursAndUntitledPagesHaveNoTitle) {
    namespace fs = std::filesystem;
    // Beside the pages folder, not in it, so the script can be reached by its file address but not
    // through the private scheme.
    const fs::path dir = fs::path(pagesFolder()).parent_path() / "bundle" / "Resources";
    fs::create_directories(dir);
    std::ofstream(dir / "map.js") << "window.mapScript = 'loaded';";
    Harness h;
    ASSERT_TRUE(h.loadHTMLAndWait("<html><head><script src='map.js'></script></head><body>m</body></html>",
                                  "file://" + (dir / "map.html").string()));
    EXPECT_EQ(h.eval("window.mapScript"), Value("loaded"));
    EXPECT_EQ(h.web->mainFrameTitle(), "");
    // rfind with start 0 tests only the beginning: it gives 0 for a text that starts with "title:"
    // and npos otherwise.
    for (const auto& e : h.rec.events) EXPECT_NE(e.rfind("title:", 0), 0u) << e;
}

TEST(WebViewLoad, ScriptCallsRunInOrderWithoutWaitingAlsoDuringALoad) {
    writePage("order.html", "<html><body><script>window.log = [];</script></body></html>");
    Harness h;
    ASSERT_TRUE(h.loadAndWait(pageURL("order.html")));
    // None of these calls is waited for. The eval below is queued behind them, so its answer must
    // already hold 0 to 49 in order.
    for (int i = 0; i < 50; ++i) h.web->evaluateWebScript("window.log.push(" + std::to_string(i) + ");");
    Array expected;
    for (int i = 0; i < 50; ++i) expected.push_back(Value(i));
    EXPECT_EQ(h.eval("window.log"), Value(expected));

    // Calls made while the next page loads reach that page, still in order.
    int before = h.rec.finished;
    // The page's own script sets window.log to a new array, so the fifty numbers vanish and only
    // the calls made after this line may show.
    h.web->loadURL(pageURL("order.html"));
    // A quote, a backslash and a closing script tag would each break a call built by plain
    // pasting, so they must arrive unchanged.
    h.web->callWebScriptMethod_withArguments("window.log.push", Array{Value("a\"b\\c</script>"), Value(1.5)});
    h.web->callWebScriptMethod_withArguments("window.log.push", Array{Value(Dictionary{{"k", Value(Array{Value(true), Value()})}})});
    ASSERT_TRUE(waitFor([&] { return h.rec.finished > before; }));
    Value log = h.eval("window.log");
    EXPECT_EQ(log, Value(Array{Value("a\"b\\c</script>"), Value(1.5), Value(Dictionary{{"k", Value(Array{Value(true), Value()})}})}));
}

TEST(WebViewLoad, ValuelessScriptCallsKeepTheirPlaceAmongTheOthers) {
    writePage("mixed.html", "<html><body><script>window.log = [];</script></body></html>");
    Harness h;
    // Round 0 calls into a page at rest, round 1 into one that is still loading; both must give
    // the same log.
    ASSERT_TRUE(h.loadAndWait(pageURL("mixed.html")));
    // Made before, during and after a load of the same page: only those after its start count.
    for (int round = 0; round < 2; ++round) {
        // Taken before loadURL, so that this round's load cannot finish unnoticed.
        int before = h.rec.finished;
        if (round == 1) h.web->loadURL(pageURL("mixed.html"));
        h.web->stringByEvaluatingJavaScriptFromString("window.log.push('s1');");
        h.web->evaluateWebScript("window.log.push('e');");
        h.web->callWebScriptMethod_withArguments("window.log.push", Array{Value("c")});
        // The script ends in a value nobody asks for, which must not disturb the order.
        h.web->stringByEvaluatingJavaScriptFromString("window.log.push('s2'); 'ignored';");
        if (round == 1) { ASSERT_TRUE(waitFor([&] { return h.rec.finished > before; })); }
        EXPECT_EQ(h.eval("window.log"), Value(Array{Value("s1"), Value("e"), Value("c"), Value("s2")})) << "round " << round;
        // Leaves an empty log for the next round and, after the last one, for the check of the
        // throwing script.
        h.eval("window.log = []");
    }
    // A script that throws stops nothing after it.
    h.web->stringByEvaluatingJavaScriptFromString("throw new Error('x');");
    h.web->stringByEvaluatingJavaScriptFromString("window.log.push('after');");
    EXPECT_EQ(h.eval("window.log"), Value(Array{Value("after")}));
}

TEST(WebViewLoad, MessagesFromThePageArriveInOrderWithTheirBodies) {
    writePage("post.html",
              "<html><body><script>"
              "host.postMessage('early', {at: 'start'});"
              "</script></body></html>");
    Harness h;
    std::vector<std::pair<std::string, Value>> got;
    // Set before the load, because the page posts 'early' while it is still being read.
    h.web->setScriptMessageHandler([&](const std::string& name, const Value& body) { got.emplace_back(name, body); });
    ASSERT_TRUE(h.loadAndWait(pageURL("post.html")));
    h.web->evaluateWebScript("for (var i = 0; i < 20; ++i) host.postMessage('n', i);"
                             "host.postMessage('zoom', {level: 12, path: '/a,b \\u00e9.jpg', list: [1, 'x', null]});"
                             "host.postMessage('none');");
    // 23 is one early message, twenty numbers, zoom and none. The wait accepts more, so that the
    // exact check after it can report a surplus.
    ASSERT_TRUE(waitFor([&] { return got.size() >= 23; }));
    ASSERT_EQ(got.size(), 23u);
    EXPECT_EQ(got[0].first, "early");
    EXPECT_EQ(got[0].second, Value(Dictionary{{"at", Value("start")}}));
    // The early message holds index 0, so number i is found at 1 + i, and zoom and none follow at
    // 21 and 22.
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(got[1 + i].first, "n");
        EXPECT_EQ(got[1 + i].second, Value(i));
    }
    EXPECT_EQ(got[21].first, "zoom");
    EXPECT_EQ(got[21].second, Value(Dictionary{{"level", Value(12)},
                                               {"path", Value("/a,b \xc3\xa9.jpg")},
                                               {"list", Value(Array{Value(1), Value("x"), Value()})}}));
    EXPECT_EQ(got[22].first, "none");
    // postMessage without a body still reaches the handler, with a nil value.
    EXPECT_TRUE(got[22].second.isNil());

    // Without a handler messages are dropped, and a later handler hears only new ones.
    h.web->setScriptMessageHandler(nullptr);
    h.web->evaluateWebScript("host.postMessage('lost', 1);");
    // The page's messages and script results come back in order: once this
    // value is here, the message before it has been received (and dropped).
    EXPECT_EQ(h.eval("'fence'"), Value("fence"));
    got.clear();
    h.web->setScriptMessageHandler([&](const std::string& name, const Value& body) { got.emplace_back(name, body); });
    h.web->evaluateWebScript("host.postMessage('kept', 2);");
    ASSERT_TRUE(waitFor([&] { return !got.empty(); }));
    // If 'lost' had been kept for the new handler, it would stand first here.
    EXPECT_EQ(got.front().first, "kept");
}
