/*
 * Sets up a throwaway home for the process, a folder of pages behind the private scheme, and a
 * window with a web view whose loads and scripts can be waited for. The home comes first, as a
 * static object, and the pages folder is made inside it on first use. Loads and scripts are
 * asynchronous, so the helpers start one and then run the event loop until a delegate count or a
 * callback flag changes.
 */
#include "WebTestSupport.h"

#include "platform/web/WebResourceScheme.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace webtest {

namespace {

std::string makeTempDir(const char* tag) {
    std::string tmpl = (fs::temp_directory_path() / (std::string("lumio-web-") + tag + "-XXXXXX")).string();
    char* made = mkdtemp(tmpl.data());
    return made ? std::string(made) : std::string();
}

// The engine's profile and caches go to a folder of this run, never the real home.
struct PrivateHome {
    // Initialised before the constructor body, which builds the three XDG paths from it.
    std::string root = makeTempDir("home");
    PrivateHome() {
        setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
        setenv("XDG_CACHE_HOME", (root + "/cache").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
        pf::WebResourceScheme::registerScheme();
    }
    ~PrivateHome() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
} gHome;

} // namespace

std::string pagesFolder() {
    // The lambda runs on the first call only, so the folder is made and mapped to the host once.
    static std::string dir = [] {
        std::string d = gHome.root + "/pages";
        fs::create_directories(d);
        pf::WebResourceScheme::setFolder_forHost(d, "test");
        return d;
    }();
    return dir;
}

std::string pageURL(const std::string& name) {
    // Called for its effect: the host "test" must have its folder before an address under it is
    // loaded.
    pagesFolder();
    return pf::WebResourceScheme::urlForHost_path("test", name);
}

void writePage(const std::string& name, const std::string& text) {
    fs::path p = fs::path(pagesFolder()) / name;
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

Harness::Harness() {
    window = pf::Window::windowWithContentRect(pf::Rect(100, 100, 640, 440), pf::TitledWindowMask | pf::ClosableWindowMask);
    web = std::make_shared<pf::WebView>(pf::Rect(0, 0, 640, 440));
    window->contentView()->addSubview(web);
    web->setFrameLoadDelegate(&rec);
    web->setPolicyDelegate(&rec);
    web->setUIDelegate(&rec);
    window->orderFront();
}

Harness::~Harness() {
    // rec is declared last and so destroyed first; the view must drop its pointers to it before
    // that.
    web->setFrameLoadDelegate(nullptr);
    web->setPolicyDelegate(nullptr);
    web->setUIDelegate(nullptr);
    web->removeFromSuperview();
    window->close();
}

bool Harness::loadAndWait(const std::string& url) {
    // Earlier loads have already counted, so the wait is for a rise: after one finished load
    // before is 1 and the sum must reach 2. A failed load gives true as well; false means the time
    // ran out.
    int before = rec.finished + rec.failed;
    web->loadURL(url);
    return waitFor([&] { return rec.finished + rec.failed > before; });
}

bool Harness::loadHTMLAndWait(const std::string& html, const std::string& base) {
    int before = rec.finished + rec.failed;
    web->loadHTMLString_baseURL(html, base);
    return waitFor([&] { return rec.finished + rec.failed > before; });
}

pf::Value Harness::eval(const std::string& script) {
    // A flag of its own ends the wait, since null is a valid script result and out could not show
    // that it had arrived.
    bool done = false;
    pf::Value out;
    web->evaluateWebScript(script, [&](const pf::Value& v) {
        out = v;
        done = true;
    });
    waitFor([&] { return done; });
    return out;
}

pf::Value Harness::evalAsync(const std::string& expression) {
    // The value is wrapped as {v: ...} so that a promise settling to undefined or null still
    // differs from one not yet settled. A rejection gives the string 'rejected', and the closing 0
    // keeps the promise itself from being the script's result.
    eval("window.__settled = undefined; Promise.resolve(" + expression +
         ").then(v => { window.__settled = {v: v}; }, e => { window.__settled = {v: 'rejected'}; }); 0");
    pf::Value out;
    waitFor([&] {
        out = eval("window.__settled === undefined ? null : window.__settled");
        return out.isDictionary();
    });
    return out["v"];
}

} // namespace webtest
