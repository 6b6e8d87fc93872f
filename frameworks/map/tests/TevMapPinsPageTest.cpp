// Pins on the real page: property and map mode, replacing pins, names shown as
// text, and a marker dragged through Leaflet reporting its path and place.
#include "MapTestSupport.h"

#include "frameworks/map/TevMapViewController.h"

#include "sdk/thumbnails/TevKV3Thumbnail.h"


#include <gtest/gtest.h>

#include <filesystem>

using namespace maptest;
namespace fs = std::filesystem;

namespace {

// Goes through thumbnailWithPath with files that writePhoto has created. The location is set
// afterwards, so the photo itself needs none.
TevKV3ThumbnailRef located(const std::string& path, float lat, float lon)
{
    auto t = TevKV3Thumbnail::thumbnailWithPath(path);
    t->setLocation(lat, lon);
    return t;
}

// Records just the specific operations, in separate lists, so the order between a move and a
// removal can't be read from it.
struct Heard : TevMapViewControllerDelegate {
    std::vector<std::string> moved, removed;
    void mapViewController_markerPositionChanged(TevMapViewController*, const std::string& m) override { moved.push_back(m); }
    void mapViewController_markerRemoved(TevMapViewController*, const std::string& m) override { removed.push_back(m); }
};

} // namespace

TEST(MapPinsOnPage, PropertyModePinsAreFixedAndReplaced)
{
    TestServer server;
    MapHarness h(server.origin());
    ASSERT_TRUE(h.loadAndWait(true));
    const std::vector<TevKV3ThumbnailRef> photos{located(writePhoto("a.jpg"), 35.5f, 139.25f),
                                                 located(writePhoto("b.jpg"), 35.6f, 139.30f),
                                                 located(writePhoto("c.jpg"), 35.7f, 139.35f)};
    // A photo without a location can't be placed, so it is left out of both the returned list and
    // the table: four go in, three come back.
    auto unlocated = TevKV3Thumbnail::thumbnailWithPath(writePhoto("d.jpg"));
    std::vector<TevKV3ThumbnailRef> all = photos;
    all.push_back(unlocated);
    // The request to fit the view works once: adding the pins clears it again, so later additions
    // don't move the map.
    h.map->setShouldAdjustViewAreaWithThumbnail(true);
    auto added = h.map->addThumbnailsFromArray(all);
    EXPECT_EQ(added.size(), 3u);
    EXPECT_FALSE(h.map->shouldAdjustViewAreaWithThumbnail());
    EXPECT_EQ(h.map->pinInfoDict().size(), 3u);
    // The table is filled as soon as the call returns, but the page draws its markers later, hence
    // the wait.
    ASSERT_TRUE(waitFor([&] { return h.state()["markers"].integerValue() == 3; }));
    EXPECT_EQ(h.state()["draggable"].integerValue(), 0);
    for (const auto& [path, pin] : h.map->pinInfoDict()) {
        // Property mode prepares a thumbnail image file for the balloon but no pin image; the map
        // mode test below expects a pin image.
        EXPECT_FALSE(pin->pinImageFilePath()) << path;
        ASSERT_TRUE(pin->thumbnailImagePath()) << path;
        EXPECT_TRUE(fs::exists(*pin->thumbnailImagePath()));
    }
    // The map was fitted to the pins.
    const pf::Value center = h.state()["center"];
    // The latitudes 35.5, 35.6 and 35.7 centre on 35.6; the tolerance leaves room for how the page
    // fits its view.
    EXPECT_NEAR(center.arrayValue()[0].realValue(), 35.6, 0.2);
    // The same photo again replaces its pin.
    h.map->addThumbnailsFromArray({photos[0]});
    EXPECT_EQ(h.map->pinInfoDict().size(), 3u);
    // The marker count is 3 before and after the replacement, so waiting for 3 would return at
    // once. A fixed pause gives a wrong fourth marker time to show up.
    spin(300);
    EXPECT_EQ(h.state()["markers"].integerValue(), 3);
    // The accumulation counts additions, not pins present: 3 + 1 = 4, although the table still
    // holds 3.
    EXPECT_EQ(h.map->accumulationPinCount(), 4);
    h.map->removeAllMarkers();
    EXPECT_TRUE(waitFor([&] { return h.state()["markers"].integerValue() == 0; }));
    // removeAllMarkers clears the page but leaves the controller's table as it was.
    EXPECT_EQ(h.map->pinInfoDict().size(), 3u);
}

TEST(MapPinsOnPage, NamesAndDatesAreTextNotMarkup)
{
    TestServer server;
    MapHarness h(server.origin());
    ASSERT_TRUE(h.loadAndWait(true));
    // If this name were inserted as HTML, the broken image would run its handler and set
    // window.hacked.
    const std::string path = writePhoto("<img src=x onerror=\"window.hacked=1\">.jpg");
    auto t = located(path, 10, 20);
    ASSERT_EQ(h.map->addThumbnailsFromArray({t}).size(), 1u);
    h.map->jumpToThumbnail(t);
    ASSERT_TRUE(waitFor([&] { return h.state()["balloonOpen"].isString(); }));
    EXPECT_EQ(h.state()["balloonOpen"].stringValue(), path);
    // Getting the whole file name back as text content shows that none of it was parsed as markup.
    EXPECT_EQ(h.eval("document.querySelector('.map-balloon .map-name').textContent").stringValue(),
              fs::path(path).filename().string());
    EXPECT_EQ(h.eval("document.querySelectorAll('.map-balloon img[onerror]').length").integerValue(), 0);
    // An image error is reported asynchronously, so the handler gets time to run before its
    // absence is checked.
    spin(300);
    EXPECT_TRUE(h.eval("window.hacked === undefined").boolValue());
}

TEST(MapPinsOnPage, MapModeDragReportsPathAndPlace)
{
    TestServer server;
    MapHarness h(server.origin());
    ASSERT_TRUE(h.loadAndWait(false));
    auto heard = std::make_shared<Heard>();
    h.map->setDelegate(heard);
    // The comma and space must survive the message, whose fields are themselves separated by
    // commas.
    const std::string path = writePhoto("drag, me.jpg");
    auto t = located(path, 35.5f, 139.25f);
    ASSERT_EQ(h.map->addThumbnailsFromArray({t}).size(), 1u);
    auto pin = h.map->pinInfoDict().at(path);
    ASSERT_TRUE(pin->pinImageFilePath());
    EXPECT_TRUE(fs::exists(*pin->pinImageFilePath()));
    ASSERT_TRUE(waitFor([&] { return h.state()["draggable"].integerValue() == 1; }));
    // In Leaflet, setLatLng moves the marker without a drag, so dragend is fired by hand to make
    // the page report the new place. Both 36.25 and 140.5 are exact in a float, so rounding can't
    // blur the comparison.
    h.eval("(function(){var m = mapMarker(" + std::string("\"") + TevMapViewController::escapeStringForJavaScript(path) +
           "\"); m.setLatLng([36.25, 140.5]); m.fire('dragend'); return 1;})()");
    ASSERT_TRUE(waitFor([&] { return !heard->moved.empty(); }));
    std::string got;
    float lat = 0, lon = 0;
    TevMapViewController::parseMarkerPositionChangedMsg_fullPath_latitude_longitude(heard->moved[0], &got, &lat, &lon);
    EXPECT_EQ(got, path);
    EXPECT_FLOAT_EQ(lat, 36.25f);
    EXPECT_FLOAT_EQ(lon, 140.5f);
    // Removing it from the page takes it out of the table before the delegate hears it.
    h.map->removeMarkerWithPath(path);
    ASSERT_TRUE(waitFor([&] { return !heard->removed.empty(); }));
    EXPECT_TRUE(h.map->pinInfoDict().empty());
}
