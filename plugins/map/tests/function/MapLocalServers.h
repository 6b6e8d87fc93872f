// The map's web services for the function's tests: a tile server and a signed web-service
// server on 127.0.0.1, and the defaults that point the map at them.
#pragma once

#include "app/shell/ZRAppController.h"
#include "frameworks/map/TevMapViewController.h"
#include "frameworks/map/tests/MapTestSupport.h"

#include "platform/UserDefaults.h"
#include "platform/ui/Application.h"

namespace maptest {

inline constexpr const char* kKey = "vNIXE0xscrmjlyV-12Nj_BvUPaw=";

struct LocalMapServers {
    static inline TestServer* tiles = nullptr;
    static inline TestServer* services = nullptr;
    static inline ZRAppController* appController = nullptr;

    static void start()
    {
        tiles = new TestServer();
        services = new TestServer(kKey, true);
        appController = new ZRAppController();
        pf::Application::sharedApplication().setApplicationDelegate(appController);
    }
    static void stop()
    {
        delete tiles;
        delete services;
        tiles = services = nullptr;
    }
    // The map's tiles and services come from the local servers; the guide counts as seen.
    static void pointDefaults()
    {
        auto& d = pf::UserDefaults::standardUserDefaults();
        d.setObject_forKey(pf::Value("http://" + tiles->origin() + "/tiles/{z}/{x}/{y}.png"),
                           TevMapViewController::kTileURLTemplateKey);
        d.setObject_forKey(pf::Value("Test tiles"), TevMapViewController::kTileAttributionKey);
        d.setObject_forKey(pf::Value(services->origin()), TevMapViewController::kWebServiceHostKey);
        d.setObject_forKey(pf::Value("clientID"), TevMapViewController::kClientIdentifierKey);
        d.setObject_forKey(pf::Value(kKey), TevMapViewController::kSigningKeyKey);
        d.setObject_forKey(pf::Value(services->certificateFile()), TevMapViewController::kTrustedCAFileKey);
        d.setBool_forKey(true, "TevUDMapGuideDisplayed");
    }
};

} // namespace maptest
