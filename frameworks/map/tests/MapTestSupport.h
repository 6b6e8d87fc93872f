// Helpers of the map tests: a private home and application folder (so each test
// process has its own settings and MapParam.plist), the tile and web-service
// server on 127.0.0.1 (a Python process, started and ended by the test), and a
// shown window holding a map controller's view.
#pragma once

#include "frameworks/map/TevMapViewController.h"

#include "platform/Task.h"
#include "platform/Value.h"
#include "platform/ui/Window.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace maptest {

// Runs the event loop until pred holds or ms pass; answers pred().
bool waitFor(const std::function<bool()>& pred, int ms = 20000);
void spin(int ms);

// The folder that holds the test's application folder (where MapParam.plist lies).
std::string applicationParentFolder();
std::string temporaryFolder();
void writeMapParam(const pf::Dictionary& param);
// A real JPEG of a coloured rectangle in the test's folder; answers its path.
std::string writePhoto(const std::string& name, double width = 320, double height = 200);
void removeMapParam();

struct Request {
    std::string path, query, signedPart;
    bool signed_ = false, signatureOK = false;
};

class TestServer {
public:
    // key: the URL-safe Base64 signing key the server checks signatures with.
    explicit TestServer(const std::string& key = "", bool tls = false);
    ~TestServer();
    int port() const { return port_; }
    std::string origin() const;            // "127.0.0.1:<port>"
    std::string certificateFile() const { return cert_; }
    // {path: {"status", "body", "repeat", "silent"}}
    void setAnswers(const pf::Dictionary& answers);
    std::vector<Request> requests() const;
    std::vector<Request> requestsUnder(const std::string& pathPrefix) const;

private:
    std::string dir_, cert_, log_, answers_;
    int port_ = 0;
    std::shared_ptr<pf::Task> task_;
};

// A controller of its own in a shown window; the tile and web-service settings
// point at a server on 127.0.0.1.
struct MapHarness {
    std::shared_ptr<pf::Window> window;
    std::shared_ptr<TevMapViewController> map;

    explicit MapHarness(const std::string& tileOrigin = "", double width = 640, double height = 480);
    ~MapHarness();
    // Loads the page in the mode and waits for "initialized".
    bool loadAndWait(bool propertyMode);
    // Runs a script in the page and waits for its value.
    pf::Value eval(const std::string& script);
    pf::Value state() { return eval("mapState()"); }
};

} // namespace maptest
