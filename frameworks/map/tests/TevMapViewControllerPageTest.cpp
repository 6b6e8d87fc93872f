// The real controller and page in an offscreen web view, with tiles from a server
// on 127.0.0.1: the start sequence, modes, zoom and what the page shows.
#include "MapTestSupport.h"

#include "frameworks/map/TevMapViewController.h"

#include "platform/UserDefaults.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace maptest;

namespace {

struct Recording : TevMapViewControllerDelegate {
    std::vector<std::string> heard; // "<operation>|<message>"
    void mapViewControllerInitialized(TevMapViewController*) override { heard.push_back("initialized"); }
    void mapViewControllerTilesLoaded(TevMapViewController*) override { heard.push_back("tilesloaded"); }
    void mapViewController_changedZoomLevel(TevMapViewController*, const std::string& m) override { heard.push_back("zoom|" + m); }
    void mapViewController_receiveNotifyWithMessage(TevMapViewController*, const std::string& m) override
    {
        heard.push_back("any|" + m);
    }
    bool heardAny(const std::string& prefix) const
    {
        for (const auto& h : heard)
            if (h.rfind(prefix, 0) == 0)
                return true;
        return false;
    }
};

} // namespace

// The page reports "ajaxapiloaded", the controller answers with loadMapsApi, whose
// parameter rides on every tile request; then "initialized" and "tilesloaded".
TEST(MapPageStart, MapParamCasesAsSeenOnTileRequests)
{
    struct Case {
        const char* name;
        std::optional<pf::Dictionary> param;
        bool propertyMode;
        std::string query; // expected query of the tile requests
    };
    const std::vector<Case> cases{
        {"no file", std::nullopt, true, ""},
        {"empty client", pf::Dictionary{{"client", ""}, {"channel-prop", "prop-x"}}, true, ""},
        {"channel-prop over channel-map", pf::Dictionary{{"client", "client=gme-test"}, {"channel-prop", "channel=prop-1"}, {"channel-map", "channel=map-1"}}, true,
         "client=gme-test&channel=prop-1"},
        {"channel-map in map mode", pf::Dictionary{{"client", "client=gme-test"}, {"channel-prop", "channel=prop-1"}, {"channel-map", "channel=map-1"}}, false,
         "client=gme-test&channel=map-1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestServer server;
        ASSERT_GT(server.port(), 0);
        if (c.param)
            writeMapParam(*c.param);
        else
            removeMapParam();
        MapHarness h(server.origin());
        auto rec = std::make_shared<Recording>();
        h.map->setDelegate(rec);
        ASSERT_TRUE(h.loadAndWait(c.propertyMode));
        ASSERT_TRUE(waitFor([&] { return !server.requestsUnder("/tiles/").empty(); }));
        ASSERT_TRUE(waitFor([&] { return rec->heardAny("tilesloaded"); }));
        for (const auto& r : server.requestsUnder("/tiles/"))
            EXPECT_EQ(r.query, c.query) << r.path;
        // The catch-all heard the start first, then the specific operations.
        EXPECT_TRUE(rec->heardAny("any|ajaxapiloaded:"));
        EXPECT_TRUE(rec->heardAny("initialized"));
        EXPECT_EQ(h.state()["maxZoom"].integerValue(), c.propertyMode ? 15 : 21);
        EXPECT_EQ(h.state()["markerMode"].stringValue(), c.propertyMode ? "Property" : "MapFunc");
        // A second load once the page runs does nothing: the page does not start again.
        auto starts = [&] { return std::count(rec->heard.begin(), rec->heard.end(), "any|ajaxapiloaded:"); };
        EXPECT_EQ(starts(), 1);
        h.map->loadPropertyMap();
        spin(500);
        EXPECT_EQ(starts(), 1);
        EXPECT_EQ(std::count(rec->heard.begin(), rec->heard.end(), "initialized"), 1);
    }
    removeMapParam();
}

TEST(MapPageStart, TheServicesIdentifierStaysOutOfThePage)
{
    TestServer server;
    removeMapParam();
    pf::UserDefaults::standardUserDefaults().setObject_forKey(pf::Value("secret-client-id"),
                                                              TevMapViewController::kClientIdentifierKey);
    MapHarness h(server.origin());
    ASSERT_TRUE(h.loadAndWait(true));
    ASSERT_TRUE(waitFor([&] { return !server.requestsUnder("/tiles/").empty(); }));
    for (const auto& r : server.requestsUnder("/tiles/"))
        EXPECT_EQ(r.query.find("secret-client-id"), std::string::npos);
    EXPECT_EQ(h.eval("document.documentElement.outerHTML").stringValue().find("secret-client-id"), std::string::npos);
    pf::UserDefaults::standardUserDefaults().removeObjectForKey(TevMapViewController::kClientIdentifierKey);
}

// zoomIn and zoomOut step from the level the page last reported, within 0 .. 15.
TEST(MapPageZoom, StepsWithinTheLimits)
{
    TestServer server;
    MapHarness h(server.origin());
    ASSERT_TRUE(h.loadAndWait(true));
    h.map->changeZoomLevel(14);
    ASSERT_TRUE(waitFor([&] { return h.map->zoomLevel() == 14; }));
    h.map->zoomIn();
    ASSERT_TRUE(waitFor([&] { return h.map->zoomLevel() == 15; }));
    h.map->zoomIn(); // at 15: only asks
    spin(400);
    EXPECT_EQ(h.map->zoomLevel(), 15);
    EXPECT_EQ(h.state()["zoom"].integerValue(), 15);
    h.map->changeZoomLevel(0);
    ASSERT_TRUE(waitFor([&] { return h.map->zoomLevel() == 0; }));
    h.map->zoomOut(); // at 0: only asks
    spin(400);
    EXPECT_EQ(h.state()["zoom"].integerValue(), 0);
    h.map->zoomIn();
    EXPECT_TRUE(waitFor([&] { return h.map->zoomLevel() == 1; }));
}
