// The page's events: parsing the messages, the order of many events of one script
// turn, which events reach the delegate, and delegates that answer everything,
// nothing, or are gone.
#include "MapTestSupport.h"

#include "frameworks/map/TevMapViewController.h"

#include "frameworks/map/TevGPSLogGroup.h"

#include "sdk/thumbnails/TevKV3Thumbnail.h"


#include <gtest/gtest.h>

#include <algorithm>

using namespace maptest;

// These static parsers run on plain strings, so no page or controller is created. Output variables
// start with odd values such as "stale", 9 or 99, so a parser that rejects a message but leaves
// its outputs untouched fails here.
TEST(MapEventParsing, MessagesAsTables)
{
    struct Zoom {
        const char* msg;
        std::int64_t level;
    };
    // The event name matches without regard to case, but as a whole: "zoomx:3" is another event.
    // Level 0 is also the answer for an empty or unreadable number, so a caller can't tell those
    // from a real zoom level 0.
    for (const Zoom& z : std::vector<Zoom>{{"zoom:12", 12}, {"ZOOM:7", 7}, {"zoom:", 0}, {"zoomx:3", 0}, {"zoom:abc", 0}})
        EXPECT_EQ(TevMapViewController::zoomLevelWithMsg(z.msg), z.level) << z.msg;

    struct Moved {
        const char* msg;
        std::string path;
        float lat, lon;
    };
    // Fields are split at commas before the path is percent-decoded; otherwise "%2Fa%2Cb.jpg"
    // would break at its own comma. An invalid escape stays as written, so "%2Fa%zz.jpg" becomes
    // "/a%zz.jpg", and the unreadable latitude "x" becomes 0. A message with too few fields loses
    // its path as well.
    for (const Moved& m : std::vector<Moved>{
             {"markerpositionchanged:%2Fa%2Cb.jpg,35.5,139.25", "/a,b.jpg", 35.5f, 139.25f},
             {"MarkerPositionChanged:%2Fx.jpg,-12.75,0", "/x.jpg", -12.75f, 0},
             {"markerpositionchanged:%2Fx.jpg,35.5", "", 0, 0},   // fewer than three fields
             {"markerremoved:%2Fx.jpg,1,2", "", 0, 0},             // another event
             {"markerpositionchanged:%2F%E5%86%99%E7%9C%9F.jpg,1,2", "/\xE5\x86\x99\xE7\x9C\x9F.jpg", 1, 2},
             {"markerpositionchanged:%2Fa%zz.jpg,x,2", "/a%zz.jpg", 0, 2}}) {
        std::string path = "stale";
        float lat = 9, lon = 9;
        TevMapViewController::parseMarkerPositionChangedMsg_fullPath_latitude_longitude(m.msg, &path, &lat, &lon);
        EXPECT_EQ(path, m.path) << m.msg;
        EXPECT_FLOAT_EQ(lat, m.lat) << m.msg;
        EXPECT_FLOAT_EQ(lon, m.lon) << m.msg;
    }

    // One variable is reused for the three calls, so the final check shows that a message of
    // another event clears the path left by the call before it.
    std::string path = "stale";
    TevMapViewController::parseMarkerRemovedMsg_fullPath("markerremoved:%2FUsers%2Fa%2Fb.JPG", &path);
    EXPECT_EQ(path, "/Users/a/b.JPG");
    TevMapViewController::parseShowPreviewDialogMsg_fullPath("showpreviewdlg:%2Fa%2Cb%2C.jpg", &path);
    EXPECT_EQ(path, "/a,b,.jpg");
    TevMapViewController::parseShowPreviewDialogMsg_fullPath("markerremoved:%2Fa", &path);
    EXPECT_EQ(path, "");

    // With the y field missing, the path "/b.jpg" is still delivered and just the point falls back
    // to (0, 0). That differs from a position change, where a short message clears the path too.
    pf::Point p(5, 5);
    TevMapViewController::parseMarkerRightClickedMsg_fullPath_location("markerrightclicked:%2Fa.jpg,10,20", &path, &p);
    EXPECT_EQ(path, "/a.jpg");
    EXPECT_EQ(p, pf::Point(10, 20));
    TevMapViewController::parseMarkerRightClickedMsg_fullPath_location("markerrightclicked:%2Fb.jpg,10", &path, &p);
    EXPECT_EQ(path, "/b.jpg");
    EXPECT_EQ(p, pf::Point(0, 0));

    struct Track {
        const char* msg;
        bool answer;
        pf::Point point;
        std::uint64_t id;
    };
    // The answer is true when the event name matches and the file ID is present. The point is
    // filled independently: "10,20" without an ID answers false yet still sets (10, 20). The
    // largest ID, 18446744073709551615, must survive, which rules out parsing through a signed
    // 64-bit integer or a double.
    for (const Track& t : std::vector<Track>{{"trackrightclicked:10,20", false, {10, 20}, 0},
                                             {"trackrightclicked:10,20,18446744073709551615", true, {10, 20}, UINT64_MAX},
                                             {"trackrightclicked:1", false, {0, 0}, 0},
                                             {"zoom:1,2,3", false, {0, 0}, 0}}) {
        pf::Point q(7, 7);
        std::uint64_t id = 99;
        EXPECT_EQ(TevMapViewController::parseTrackRightClickedMsg_location_fileID(t.msg, &q, &id), t.answer) << t.msg;
        EXPECT_EQ(q, t.point) << t.msg;
        EXPECT_EQ(id, t.id) << t.msg;
    }
    // Here the answer reports the event name, not the number: "trackselected:abc" is true with ID
    // 0. A name that merely begins alike, such as "tracks", is refused and resets the ID from 42
    // to 0.
    std::uint64_t id = 5;
    EXPECT_TRUE(TevMapViewController::parseTrackSelectedMsg_logFileID("trackselected:abc", &id));
    EXPECT_EQ(id, 0u);
    EXPECT_TRUE(TevMapViewController::parseTrackSelectedMsg_logFileID("TRACKSELECTED:42", &id));
    EXPECT_EQ(id, 42u);
    EXPECT_FALSE(TevMapViewController::parseTrackSelectedMsg_logFileID("tracks:42", &id));
    EXPECT_EQ(id, 0u);

    // The size is pinned, so adding or dropping an event scheme means changing this number too. An
    // ordinary web scheme must stay outside the set, or normal navigation would count as an event.
    EXPECT_EQ(TevMapViewController::notifySchemeSet().size(), 13u);
    EXPECT_TRUE(TevMapViewController::isNotifyScheme("ajaxapiloaded"));
    EXPECT_FALSE(TevMapViewController::isNotifyScheme("http"));
}

TEST(MapScriptStrings, EscapesForAQuotedPlace)
{
    struct Case {
        std::string in, out;
    };
    // The result is meant to stand between double quotes in a script, so quotes, backslashes and
    // control characters are escaped. U+2028 and U+2029 are escaped because older JavaScript
    // engines end a line at them, even inside a string literal. "</script>" passes unchanged, as
    // HTML escaping is not part of this function.
    for (const Case& c : std::vector<Case>{{"plain", "plain"},
                                          {"a\"b", "a\\\"b"},
                                          {"back\\slash", "back\\\\slash"},
                                          {"line\nbreak\x01", "line\\nbreak\\u0001"},
                                          {"sep\xE2\x80\xA8par\xE2\x80\xA9", "sep\\u2028par\\u2029"},
                                          {"</script>", "</script>"}})
        EXPECT_EQ(TevMapViewController::escapeStringForJavaScript(c.in), c.out) << c.in;
}

namespace {

// Answers every operation and records it.
struct Everything : TevMapViewControllerDelegate {
    // Both kinds of callback write to this one list in order of arrival. An event with its own
    // operation therefore leaves two entries, for example "any zoom:3" followed by "zoom:3".
    std::vector<std::string> heard;
    void mapViewControllerInitialized(TevMapViewController*) override { heard.push_back("initialized"); }
    void mapViewControllerTilesLoaded(TevMapViewController*) override { heard.push_back("tilesloaded"); }
    void mapViewController_changedZoomLevel(TevMapViewController*, const std::string& m) override { heard.push_back(m); }
    void mapViewController_markerPositionChanged(TevMapViewController*, const std::string& m) override { heard.push_back(m); }
    void mapViewController_markerRemoved(TevMapViewController*, const std::string& m) override { heard.push_back(m); }
    void mapViewController_markerRightClicked(TevMapViewController*, const std::string& m) override { heard.push_back(m); }
    void mapViewController_showPreviewDialog(TevMapViewController*, const std::string& m) override { heard.push_back(m); }
    void mapViewController_searchFailed(TevMapViewController*, const std::string& m) override { heard.push_back(m); }
    void mapViewController_receiveNotifyWithMessage(TevMapViewController*, const std::string& m) override
    {
        // The "any " prefix is what specific() filters on; change both together.
        heard.push_back("any " + m);
    }
    void mapViewControllerOpenedBalloon(TevMapViewController*) override { heard.push_back("opened"); }
    void mapViewControllerClosedBalloon(TevMapViewController*) override { heard.push_back("closed"); }
    void mapViewController_trackRightClicked(TevMapViewController*, const std::string& m) override { heard.push_back(m); }
    void mapViewController_trackSelected(TevMapViewController*, const std::string& m) override { heard.push_back(m); }
    std::vector<std::string> specific() const
    {
        std::vector<std::string> out;
        for (const auto& h : heard)
            if (h.rfind("any ", 0) != 0)
                out.push_back(h);
        return out;
    }
    // What the test's own moves caused: tiles that arrive late and zoom steps left out.
    std::vector<std::string> caused() const
    {
        std::vector<std::string> out;
        // The text is searched anywhere in the entry, not just at its start, so "any zoom:5" is
        // dropped together with "zoom:5". Counts based on this list still include the catch-all
        // entries of the remaining events.
        for (const auto& h : heard)
            if (h.find("tilesloaded") == std::string::npos && h.find("zoom:") == std::string::npos)
                out.push_back(h);
        return out;
    }
};

// Implements nothing.
struct Nothing : TevMapViewControllerDelegate {};

// Points belong to the file through the shared fileID, and their dates rise by one per point. The
// file is set visible because a group whose files are all hidden yields no track.
TevGPSLogGroupRef trackGroup(std::uint64_t fileID, int points)
{
    auto file = std::make_shared<TevGPSLogFile>();
    file->setLogFileID(fileID);
    file->setVisible(true);
    std::vector<TevGPSLogRef> logs;
    for (int i = 0; i < points; ++i) {
        auto log = std::make_shared<TevGPSLog>();
        log->setLogFileID(fileID);
        log->setLatitude(35.0f + 0.01f * float(i));
        log->setLongitude(139.0f + 0.01f * float(i));
        log->setDateULL(std::uint64_t(1000 + i));
        logs.push_back(log);
    }
    return TevGPSLogGroup::groupWithLogFileArray_logArray({file}, logs);
}

// The path need not name a real file; it is the key under which the controller's table holds the
// pin.
TevKV3ThumbnailRef pin(const std::string& path, float lat, float lon)
{
    auto t = std::make_shared<TevKV3Thumbnail>();
    t->setFullPath(path);
    t->setLocation(lat, lon);
    return t;
}

// Escapes first and adds the outer quotes afterwards, giving a complete string literal to paste
// into a script. Paths with quotes of their own depend on this.
std::string quoted(const std::string& s) { return "\"" + TevMapViewController::escapeStringForJavaScript(s) + "\""; }

// Makes the page send one event of every kind, through Leaflet's own events where the page has them.
void sendEveryEvent(MapHarness& h, const std::string& path)
{
    // This is script text, not a marker: the page looks the marker up again in each eval that uses
    // it. The scripts end in "; 1" so that their value is a plain number instead of a Leaflet
    // object.
    const std::string m = "mapMarker(" + quoted(path) + ")";
    h.map->changeZoomLevel(3);
    h.map->jumpToThumbnail(pin(path, 0, 0));
    // The balloon opens asynchronously, and the image clicked next exists only inside it. The
    // click script answers 0 when no image is found, so a missing image surfaces in the caller's
    // check for "showpreviewdlg:".
    waitFor([&] { return h.state()["balloonOpen"].isString(); });
    h.eval("document.querySelector('.map-balloon img') ? document.querySelector('.map-balloon img').click() : 0; 1");
    h.eval(m + ".fire('contextmenu', {containerPoint: L.point(12, 34)}); 1");
    h.eval(m + ".fire('dragend'); 1");
    h.eval(m + ".closePopup(); 1");
    h.map->addTrackWithLogGroupArray({trackGroup(77, 3)});
    // mapTrack(77) finds nothing until the page has drawn the track, so the clicks have to wait
    // for it.
    EXPECT_TRUE(waitFor([&] { return h.state()["tracks"].integerValue() == 1; })) << h.state().description();
    // The click selects track 77, and the context menu at (5, 6) produces the
    // "trackrightclicked:5,6,77" that one caller looks for.
    EXPECT_EQ(h.eval("(function(){var l = mapTrack(77); l.fire('click');"
                     "l.fire('contextmenu', {containerPoint: L.point(5, 6)}); return 1;})()")
                  .integerValue(),
              1);
    h.map->searchLocationWithString("Nowhere at all");
    // Removal comes last because the steps above need the marker on the page. Neither this event
    // nor the failed search is awaited here; callers wait for what they check.
    h.map->removeMarkerWithPath(path);
}

} // namespace

TEST(MapEvents, AHundredEventsOfOneTurnArriveInOrder)
{
    // The server is declared before the harness, so it is destroyed after it and stays up as long
    // as the page may still request tiles.
    TestServer server;
    MapHarness h(server.origin());
    ASSERT_TRUE(h.loadAndWait(false));
    // The controller doesn't keep its delegate alive, so this local pointer must last for the
    // whole test.
    auto d = std::make_shared<Everything>();
    h.map->setDelegate(d);
    std::vector<TevKV3ThumbnailRef> pins;
    for (int i = 0; i < 100; ++i)
        pins.push_back(pin("/photos/p" + std::to_string(i) + ".jpg", 10.0f + float(i) * 0.01f, 20));
    ASSERT_EQ(h.map->addThumbnailsFromArray(pins).size(), 100u);
    // Lets late events from loading and adding pins arrive, then discards them, so the counts
    // below concern the drags.
    spin(500);
    d->heard.clear();
    // One script turn: a hundred drags end.
    h.eval("(function(){ for (var i = 0; i < 100; ++i) mapMarker('/photos/p' + i + '.jpg').fire('dragend'); return 1; })()");
    // A hundred drags give 200 entries: one from the catch-all and one from the specific operation
    // for each.
    ASSERT_TRUE(waitFor([&] { return d->caused().size() >= 200; }));
    const auto got = d->specific();
    std::vector<std::string> moved;
    for (const auto& g : got)
        if (g.rfind("markerpositionchanged:", 0) == 0)
            moved.push_back(g);
    ASSERT_EQ(moved.size(), 100u);
    // The i-th message must name the i-th photo, which fails if events are lost, doubled or
    // reordered. The parser accepts null for coordinates the caller doesn't want.
    for (int i = 0; i < 100; ++i) {
        std::string path;
        TevMapViewController::parseMarkerPositionChangedMsg_fullPath_latitude_longitude(moved[std::size_t(i)], &path,
                                                                                        nullptr, nullptr);
        EXPECT_EQ(path, "/photos/p" + std::to_string(i) + ".jpg");
    }
}

TEST(MapEvents, DelegateThatAnswersEverything)
{
    TestServer server;
    MapHarness h(server.origin());
    auto d = std::make_shared<Everything>();
    // Set before loading, unlike in the test above, so that the start events are recorded as well.
    h.map->setDelegate(d);
    ASSERT_TRUE(h.loadAndWait(false));
    ASSERT_TRUE(waitFor([&] { return std::count(d->heard.begin(), d->heard.end(), "tilesloaded") > 0; }));
    // The comma, space and quotes in this name test both directions: escaping in scripts sent to
    // the page and percent-encoding in messages coming back.
    const std::string path = writePhoto("a,b \"c\".jpg");
    ASSERT_EQ(h.map->addThumbnailsFromArray({pin(path, 35.5f, 139.25f)}).size(), 1u);
    sendEveryEvent(h, path);
    // Removal and the failed search are requested last and answered asynchronously, so both must
    // be in before the list is copied.
    ASSERT_TRUE(waitFor([&] {
        const auto s = d->specific();
        return std::any_of(s.begin(), s.end(), [](const std::string& x) { return x.rfind("markerremoved:", 0) == 0; }) &&
               std::any_of(s.begin(), s.end(), [](const std::string& x) { return x.rfind("geocodingfailed:", 0) == 0; });
    }));
    const auto s = d->specific();
    auto has = [&](const std::string& prefix) {
        return std::any_of(s.begin(), s.end(), [&](const std::string& x) { return x.rfind(prefix, 0) == 0; });
    };
    // Entries ending in a colon accept any content, while those with numbers also check it: track
    // 77 and the point (5, 6).
    for (const char* e : {"initialized", "tilesloaded", "zoom:", "opened", "closed", "showpreviewdlg:", "markerrightclicked:",
                          "markerpositionchanged:", "trackselected:77", "trackrightclicked:5,6,77", "geocodingfailed:",
                          "markerremoved:"})
        EXPECT_TRUE(has(e)) << e;
    // The catch-all came first for every event, ajaxapiloaded included.
    EXPECT_EQ(d->heard.front(), "any ajaxapiloaded:");
    // The controller keeps its own state besides informing the delegate: the clicked track is
    // selected and the removed pin has left the table.
    EXPECT_EQ(h.map->selectedTrackID(), 77u);
    EXPECT_TRUE(h.map->pinInfoDict().empty());
}

TEST(MapEvents, DelegateThatAnswersNothingOrIsGone)
{
    for (bool gone : {false, true}) {
        SCOPED_TRACE(gone ? "gone" : "silent");
        TestServer server;
        MapHarness h(server.origin());
        auto d = std::make_shared<Nothing>();
        h.map->setDelegate(d);
        // Dropping the sole owner leaves the controller with an expired reference, which
        // delegate() reports as null.
        if (gone)
            d.reset();
        EXPECT_EQ(h.map->delegate() == nullptr, gone);
        ASSERT_TRUE(h.loadAndWait(false));
        const std::string path = "/photos/x.jpg";
        ASSERT_EQ(h.map->addThumbnailsFromArray({pin(path, 1, 2)}).size(), 1u);
        sendEveryEvent(h, path);
        // The controller's own handling still runs.
        EXPECT_TRUE(waitFor([&] { return h.map->pinInfoDict().empty() && h.map->selectedTrackID() == 77; }));
        // sendEveryEvent asked for level 3, so reaching 6 proves that a new zoom report was
        // handled after all the other events.
        h.map->changeZoomLevel(6);
        EXPECT_TRUE(waitFor([&] { return h.map->zoomLevel() == 6; }));
    }
}

TEST(MapEvents, OnlyPinsAndOurFrameMakeEvents)
{
    TestServer server;
    MapHarness h(server.origin());
    auto d = std::make_shared<Everything>();
    h.map->setDelegate(d);
    ASSERT_TRUE(h.loadAndWait(false));
    ASSERT_EQ(h.map->addThumbnailsFromArray({pin("/photos/known.jpg", 1, 2)}).size(), 1u);
    spin(300);
    d->heard.clear();
    // A removal naming a path without a pin must reach neither the catch-all nor the specific
    // operation. The pauses between these navigations keep one from replacing another before it is
    // handled.
    h.eval("window.location.href = 'markerremoved:%2Fphotos%2Funknown.jpg'; 1");
    spin(300);
    h.eval("window.location.href = 'showpreviewdlg:%2Fetc%2Fpasswd'; 1");
    spin(300);
    h.eval("window.location.href = 'notanevent:1'; 1");
    spin(300);
    // A frame inside the page moving itself is no event either.
    h.eval("(function(){var f = document.createElement('iframe'); document.body.appendChild(f);"
           "try { f.contentWindow.location.href = 'zoom:9'; } catch (e) {} return 1;})()");
    spin(500);
    // The streamed front() is evaluated only if the check fails, so it isn't called on an empty
    // list.
    EXPECT_TRUE(d->caused().empty()) << d->caused().front();
    EXPECT_EQ(h.map->pinInfoDict().size(), 1u);
    h.eval("window.location.href = 'markerremoved:%2Fphotos%2Fknown.jpg'; 1");
    ASSERT_TRUE(waitFor([&] { return d->caused().size() >= 2; }));
    // The catch-all hears the message first, and both receive it verbatim, with the path still
    // percent-encoded.
    EXPECT_EQ(d->caused(), (std::vector<std::string>{"any markerremoved:%2Fphotos%2Fknown.jpg",
                                                     "markerremoved:%2Fphotos%2Fknown.jpg"}));
    EXPECT_TRUE(h.map->pinInfoDict().empty());
}
