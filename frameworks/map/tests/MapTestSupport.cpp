/*
 * Sets up the surroundings of a map test and clears them away afterwards. The static gHome points
 * settings, caches and the bundle path at a temporary folder, and the path helpers hand out places
 * beneath it. TestServer starts a Python process and deals with it through files in a folder of
 * its own: the port and the request log are read from there, the answers written there. MapHarness
 * stores the server's address in the user defaults before it creates the controller, so the server
 * has to be running first. Waiting runs the Qt event loop, so that queued callbacks get their
 * turn.
 */
#include "MapTestSupport.h"

#include "sdk/core/TevJSON.h"

#include "platform/PropertyList.h"
#include "platform/UserDefaults.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"
#include "platform/ui/View.h"
#include "platform/web/WebResourceScheme.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace maptest {

namespace {

// mkdtemp replaces the six X in place, so it needs a writable buffer that ends with them. An empty
// string means that no folder could be made.
std::string makeTempDir(const char* tag)
{
    std::string tmpl = (fs::temp_directory_path() / (std::string("lumio-map-") + tag + "-XXXXXX")).string();
    char* made = mkdtemp(tmpl.data());
    return made ? std::string(made) : std::string();
}

// Settings, caches and the application folder of this test process only.
struct PrivateHome {
    // Initialized before the constructor body, which builds the paths from it. As gHome is a
    // static object, the variables are set before a test body runs.
    std::string root = makeTempDir("home");
    PrivateHome()
    {
        setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
        setenv("XDG_CACHE_HOME", (root + "/cache").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
        const fs::path app = fs::path(root) / "apps" / "TEVARNE Lumio 3";
        fs::create_directories(app);
        // With an error code a link that cannot be made does not throw; during static
        // initialization an exception would end the process.
        std::error_code ec;
        fs::create_directory_symlink(fs::path(LUMIO_BUILD_BUNDLE_DIR) / "Resources", app / "Resources", ec);
        fs::create_directory_symlink(fs::path(LUMIO_BUILD_BUNDLE_DIR) / "Frameworks", app / "Frameworks", ec);
        setenv("LUMIO_BUNDLE_PATH", app.c_str(), 1);
        pf::WebResourceScheme::registerScheme();
    }
    ~PrivateHome()
    {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
} gHome;

} // namespace

// pred runs many times and once more after the loop, so it should be cheap and free of side
// effects. A condition that comes true just as the time runs out still counts.
bool waitFor(const std::function<bool()>& pred, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!pred() && t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return pred();
}

// Always uses up the full time, which suits tests that something does not happen.
void spin(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

std::string applicationParentFolder() { return gHome.root + "/apps"; }

std::string temporaryFolder()
{
    const std::string d = gHome.root + "/work";
    fs::create_directories(d);
    return d;
}

void writeMapParam(const pf::Dictionary& param)
{
    (void)pf::PropertyList::writeToFile(pf::Value(param), applicationParentFolder() + "/MapParam.plist");
}

std::string writePhoto(const std::string& name, double w, double h)
{
    const std::string dir = temporaryFolder() + "/photos";
    fs::create_directories(dir);
    const std::string path = dir + "/" + name;
    auto image = pf::Image::imageWithSize(pf::Size(w, h), 1.0);
    // Drawing goes to the current context, which is the image's between lockFocus and unlockFocus,
    // so both fill calls must stay inside that pair.
    image->lockFocus();
    pf::GraphicsContext::current()->setFillColor(pf::Color::colorWithSRGBRed(0.2, 0.5, 0.8, 1));
    pf::GraphicsContext::current()->fillRect(pf::Rect(0, 0, w, h));
    image->unlockFocus();
    image->writeToFile(path);
    return path;
}

void removeMapParam()
{
    // A file that is not there is no error for fs::remove, so this may be called without a
    // preceding writeMapParam.
    std::error_code ec;
    fs::remove(applicationParentFolder() + "/MapParam.plist", ec);
}

TestServer::TestServer(const std::string& key, bool tls) : dir_(makeTempDir("server"))
{
    log_ = dir_ + "/requests.log";
    answers_ = dir_ + "/answers.json";
    // The answers file exists before the process starts, so its path is valid from the beginning;
    // "{}" means no prepared answers.
    std::ofstream(answers_) << "{}";
    std::vector<std::string> args{std::string(LUMIO_TEST_DATA_DIR) + "/map_test_server.py", "--port-file",
                                  dir_ + "/port", "--log", log_, "--answers", answers_};
    if (!key.empty()) {
        args.push_back("--key");
        args.push_back(key);
    }
    if (tls) {
        cert_ = dir_ + "/cert.pem";
        const std::string certKey = dir_ + "/key.pem";
        auto made = pf::Task::run("/usr/bin/openssl",
                                  {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=127.0.0.1",
                                   "-addext", "subjectAltName=IP:127.0.0.1", "-keyout", certKey, "-out", cert_});
        // Leaves the server unstarted: port() stays 0 and task_ stays null, which the destructor
        // allows for.
        if (!made.ok() || made.value().status != 0)
            return;
        args.insert(args.end(), {"--cert", cert_, "--certkey", certKey});
    }
    task_ = std::make_shared<pf::Task>();
    task_->setLaunchPath("/usr/bin/python3");
    task_->setArguments(args);
    if (!task_->launch().ok())
        return;
    // Waits for the process to write its port: 500 rounds of 20,000 microseconds are about 10
    // seconds. A missing or still empty file fails to parse and leads to another round; if none
    // succeeds, port() stays 0.
    for (int i = 0; i < 500 && !port_; ++i) {
        std::ifstream f(dir_ + "/port");
        int p = 0;
        if (f >> p)
            port_ = p;
        else
            usleep(20000);
    }
}

TestServer::~TestServer()
{
    // The process is ended before its folder is removed, as it works with files in there.
    if (task_)
        task_->terminate(1.0);
    std::error_code ec;
    fs::remove_all(dir_, ec);
}

std::string TestServer::origin() const { return "127.0.0.1:" + std::to_string(port_); }

void TestServer::setAnswers(const pf::Dictionary& answers)
{
    auto json = TevJSON::jsonRepresentationWithDictionary(answers);
    // Written aside and then renamed over the old file, so the server reads either the old answers
    // or the new ones, never half a file. The unnamed stream closes at the end of its statement,
    // which puts the text on file before the rename.
    const std::string tmp = answers_ + ".tmp";
    std::ofstream(tmp) << (json.ok() ? json.value() : std::string("{}"));
    fs::rename(tmp, answers_);
}

// Reads the whole log afresh on each call, one JSON object per line. A line that does not decode,
// such as one still being written, is skipped.
std::vector<Request> TestServer::requests() const
{
    std::vector<Request> out;
    std::ifstream f(log_);
    std::string line;
    while (std::getline(f, line)) {
        auto v = TevJSON::decodeString(line);
        if (!v.ok())
            continue;
        Request r;
        r.path = v.value()["path"].toString().value_or("");
        r.query = v.value()["query"].toString().value_or("");
        // signed_ says only that the server reported on a signature, signatureOK that it matched.
        // An unsigned request has both false.
        r.signed_ = v.value().contains("signature_ok");
        r.signatureOK = v.value()["signature_ok"].boolValue();
        r.signedPart = v.value()["signed"].toString().value_or("");
        out.push_back(r);
    }
    return out;
}

std::vector<Request> TestServer::requestsUnder(const std::string& prefix) const
{
    std::vector<Request> out;
    for (auto& r : requests())
        if (r.path.rfind(prefix, 0) == 0)
            out.push_back(r);
    return out;
}

MapHarness::MapHarness(const std::string& tileOrigin, double width, double height)
{
    auto& d = pf::UserDefaults::standardUserDefaults();
    if (!tileOrigin.empty())
        d.setObject_forKey(pf::Value("http://" + tileOrigin + "/tiles/{z}/{x}/{y}.png"),
                           TevMapViewController::kTileURLTemplateKey);
    d.setObject_forKey(pf::Value("Test tiles"), TevMapViewController::kTileAttributionKey);
    // Web services never leave this machine.
    d.setObject_forKey(pf::Value(tileOrigin.empty() ? std::string("127.0.0.1:9") : tileOrigin),
                       TevMapViewController::kWebServiceHostKey);
    window = pf::Window::windowWithContentRect(pf::Rect(100, 100, width, height),
                                               pf::TitledWindowMask | pf::ClosableWindowMask);
    map = std::make_shared<TevMapViewController>();
    auto view = map->view();
    view->setFrame(window->contentView()->bounds());
    window->contentView()->addSubview(view);
    window->orderFront();
}

MapHarness::~MapHarness()
{
    // A test may have reset map to drop the controller early; the window is closed in either case.
    if (map)
        map->view()->removeFromSuperview();
    window->close();
}

bool MapHarness::loadAndWait(bool propertyMode)
{
    // The mode is set before the page is loaded, and each mode has its own load call.
    map->setPropertyMode(propertyMode);
    if (propertyMode)
        map->loadPropertyMap();
    else
        map->load();
    return waitFor([&] { return map->didInitialize(); });
}

pf::Value MapHarness::eval(const std::string& script)
{
    bool done = false;
    pf::Value out;
    // The value arrives through a callback, so the event loop has to run until done is set.
    map->webView()->evaluateWebScript(script, [&](const pf::Value& v) {
        out = v;
        done = true;
    });
    waitFor([&] { return done; });
    return out;
}

} // namespace maptest
