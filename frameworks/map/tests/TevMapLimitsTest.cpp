// The controller's limits and JSON without a page: pin JSON per mode and drop
// point, 9999/10000 pins, the accumulation test, and 50001 track points.
#include "MapTestSupport.h"

#include "frameworks/map/TevGPSLogGroup.h"
#include "frameworks/map/TevMapViewController.h"

#include "sdk/catalogue/TevKV3Date.h"
#include "sdk/thumbnails/TevKV3Thumbnail.h"

#include "platform/testing/ModalScript.h"

#include <gtest/gtest.h>

#include <cstdio>

using namespace maptest;
using pf::testing::ModalScript;

namespace {

// The paths used here name no real files, so the thumbnail is marked as completely loaded by hand.
// Pins may share the default place, because they are told apart by path.
TevKV3ThumbnailRef located(const std::string& path, float lat = 1, float lon = 2)
{
    auto t = std::make_shared<TevKV3Thumbnail>();
    t->setFullPath(path);
    t->setLocation(lat, lon);
    t->setCompleteLoadData(true);
    return t;
}

// Builds two files, id and id + 1, and deals the points out in turn: even indexes go to the first
// file, odd ones to the second. Ten points thus give five to each file, dated one second apart.
TevGPSLogGroupRef group(std::uint64_t id, std::size_t points, bool secondFileHidden = false)
{
    auto a = std::make_shared<TevGPSLogFile>();
    a->setLogFileID(id);
    a->setVisible(true);
    auto b = std::make_shared<TevGPSLogFile>();
    b->setLogFileID(id + 1);
    b->setVisible(!secondFileHidden);
    std::vector<TevGPSLogRef> logs;
    for (std::size_t i = 0; i < points; ++i) {
        auto l = std::make_shared<TevGPSLog>();
        l->setLogFileID(i % 2 ? id + 1 : id);
        l->setDateULL(TevKV3Date::ullValueWithDate(pf::Date{double(i)}));
        logs.push_back(l);
    }
    return TevGPSLogGroup::groupWithLogFileArray_logArray({a, b}, logs);
}

} // namespace

TEST(MapPinJSON, PerModeAndDropPoint)
{
    struct Case {
        const char* name;
        pf::Point point;
        bool withPin;
        std::vector<std::string> keys;
    };
    auto t = located("/photos/x.jpg", 35.5f, 139.25f);
    t->setShootingDateTime(TevKV3Date::ullValueWithDate(pf::Date::fromUnix(1720000000)));
    t->setAltitude(12.5f);
    t->setDirection(90);
    // A view point of (0, 0) stands for "not dropped" and selects latitude and longitude; any
    // other point used here selects point_x and point_y instead. Keys are listed alphabetically
    // because the comparison below depends on order.
    for (const Case& c : std::vector<Case>{
             {"placed by location", {0, 0}, false, {"altitude", "direction", "latitude", "longitude", "original_path", "shooting_datetime"}},
             {"dropped", {10.9, -3.7}, false, {"altitude", "direction", "original_path", "point_x", "point_y", "shooting_datetime"}}}) {
        SCOPED_TRACE(c.name);
        TevMapPinInfo pin;
        pin.setThumbnail(t);
        pin.setViewPoint(c.point);
        auto d = pin.jsonDictionary();
        ASSERT_TRUE(d);
        std::vector<std::string> keys;
        for (const auto& [k, v] : *d)
            keys.push_back(k);
        EXPECT_EQ(keys, c.keys);
        // The expected text is built from the same date helper, so the test holds whatever time
        // zone that helper applies. Seconds are left out of the format.
        const auto c6 = TevKV3Date::dateComponentsWithUllValue(t->shootingDateTime());
        char expected[32];
        std::snprintf(expected, sizeof expected, "%04d/%02d/%02d %02d:%02d", c6->year, c6->month, c6->day, c6->hour,
                      c6->minute);
        EXPECT_EQ((*d)["shooting_datetime"].stringValue(), expected);
        // Drop coordinates are cut toward zero, not rounded or floored: 10.9 becomes 10 and -3.7
        // becomes -3, where flooring would give -4.
        if (c.point.x != 0) {
            EXPECT_EQ((*d)["point_x"].integerValue(), 10);
            EXPECT_EQ((*d)["point_y"].integerValue(), -3);
        } else {
            EXPECT_FLOAT_EQ(float((*d)["latitude"].realValue()), 35.5f);
        }
    }
    // A pin without a thumbnail has no JSON, and neither has one whose thumbnail has had nothing
    // set. Callers must be ready for an empty result.
    TevMapPinInfo none;
    EXPECT_FALSE(none.jsonDictionary());
    none.setThumbnail(std::make_shared<TevKV3Thumbnail>());
    EXPECT_FALSE(none.jsonDictionary());
}

TEST(MapPinLimits, TenThousandPinsAndOneAlert)
{
    ModalScript script;
    script.answer("alert:IDGM_KL3_ERR_ADD_TO_MAP_TO_MANY", pf::kModalResponseStop);
    TevMapViewController map;
    std::vector<TevKV3ThumbnailRef> first;
    // 9999 pins and then one more land exactly on the limit of 10000, which is still allowed and
    // raises no alert.
    for (int i = 0; i < 9999; ++i)
        first.push_back(located("/p/" + std::to_string(i)));
    EXPECT_EQ(map.addThumbnailsFromArray(first).size(), 9999u);
    EXPECT_EQ(map.addThumbnailsFromArray({located("/p/new-1")}).size(), 1u); // 10000 in the table
    EXPECT_TRUE(script.answeredWindows().empty());
    // Over the limit, neither photo of the batch is added, and the two refusals share a single
    // alert.
    EXPECT_EQ(map.addThumbnailsFromArray({located("/p/new-2"), located("/p/new-3")}).size(), 0u);
    EXPECT_EQ(map.pinInfoDict().size(), 10000u);
    EXPECT_EQ(script.answeredWindows(), std::vector<std::string>{"alert:IDGM_KL3_ERR_ADD_TO_MAP_TO_MANY"});
    // A photo already on the map still moves: its old pin leaves first.
    EXPECT_EQ(map.addThumbnailsFromArray({located("/p/5", 3, 4)}).size(), 1u);
    EXPECT_TRUE(script.problems().empty());
}

TEST(MapPinLimits, AccumulationBoundary)
{
    struct Case {
        std::int64_t pins, points;
        bool passes;
    };
    // Pins and track points draw on one shared budget. Alone, 400000 pins or 333334 points still
    // pass; with 399999 pins, one point fits and a second doesn't.
    for (const Case& c : std::vector<Case>{{0, 333334, true}, {0, 333335, false}, {400000, 0, true}, {400001, 0, false},
                                           {399999, 1, true}, {399999, 2, false}}) {
        ModalScript script;
        // An answer is scripted just for the failing rows, and only once, which is how the second
        // check below shows that it raises no further alert.
        if (!c.passes)
            script.answer("alert:IDGM_KL3_WARNING_MAP_MEMORY_LEAK", pf::kModalResponseStop);
        TevMapViewController map;
        // The counters are set directly, which reaches the boundary without creating hundreds of
        // thousands of pins.
        map.setAccumulationPinCount(c.pins);
        map.setAccumulationTrackCount(c.points);
        EXPECT_EQ(map.checkAccumulationPinAndTrack(), c.passes) << c.pins << " " << c.points;
        // This flag is raised by the first refusal and silences later warnings. It doesn't change
        // the answer: the repeated check is still refused.
        EXPECT_EQ(map.hideAccumulationPinAndTrackCountError(), !c.passes);
        // The warning comes once; later refusals are silent.
        EXPECT_EQ(map.checkAccumulationPinAndTrack(), c.passes);
        EXPECT_TRUE(script.problems().empty());
        EXPECT_TRUE(script.isFullyConsumed());
    }
}

TEST(MapTracks, PointLimitAndHiddenFiles)
{
    {
        ModalScript script;
        script.answer("alert:IDGM_KL3_MAP_LIMIT_PIN_AND_LOG", pf::kModalResponseStop);
        TevMapViewController map;
        auto big = group(100, 50001);
        // One point over the limit brings an alert, yet the track is added all the same: all 50001
        // points are counted and the group is marked as added.
        map.addTrackWithLogGroupArray({big});
        EXPECT_EQ(map.accumulationTrackCount(), 50001);
        EXPECT_TRUE(big->addedToView());
        EXPECT_TRUE(script.isFullyConsumed());
        EXPECT_FALSE(map.hideAccumulationPinAndTrackCountError()); // no accumulation test for this call
    }
    std::size_t points = 0;
    // The first group has ten points, half of them in a hidden file. The count still includes all
    // ten, hence 10 + 4 = 14, while the list carries only the five visible ones. A track goes by
    // the ID of its first file, here 7.
    auto list = TevMapViewController::trackListWithGroups({group(7, 10, true), group(20, 4)}, &points);
    EXPECT_EQ(points, 14u);
    const auto& tracks = list["positions"].arrayValue();
    ASSERT_EQ(tracks.size(), 2u);
    EXPECT_EQ(tracks[0]["fileId"].integerValue(), 7);
    EXPECT_EQ(tracks[0]["logs"].arrayValue().size(), 5u); // only the first file's points
    EXPECT_EQ(tracks[1]["logs"].arrayValue().size(), 4u);
    EXPECT_TRUE(tracks[0].contains("d1"));
    // A group whose files are all hidden is no track.
    auto hidden = group(30, 3);
    // Visibility is read when the list is built, so hiding the files after grouping takes effect.
    // The count is overwritten, going from 14 to 0, not added to.
    for (const auto& f : hidden->memberLogFilesArraySorted())
        f->setVisible(false);
    EXPECT_TRUE(TevMapViewController::trackListWithGroups({hidden}, &points)["positions"].arrayValue().empty());
    EXPECT_EQ(points, 0u);
}
