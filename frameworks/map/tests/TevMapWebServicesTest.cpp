// The map web services against a server on 127.0.0.1 in a process of its own,
// which recomputes every signature with Python's hmac.
#include "MapTestSupport.h"

#include "frameworks/map/TevMapViewController.h"

#include "sdk/core/TevJSON.h"

#include "platform/UserDefaults.h"
#include "platform/ui/Application.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace maptest;

namespace {

// The test server and the controller get the same key, so the server can recompute what the
// controller signs. It is written in the URL-safe base64 alphabet, with '-' and '_' in place of
// '+' and '/'.
constexpr const char* kKey = "vNIXE0xscrmjlyV-12Nj_BvUPaw=";

// One server and one controller joined through the process-wide user defaults. The controller is
// built before the constructor body writes those defaults, so the tests depend on settings being
// read when a request is made.
struct Services {
    TestServer server;
    std::shared_ptr<TevMapViewController> map = std::make_shared<TevMapViewController>();
    explicit Services(const std::string& client = "clientID", bool tls = false) : server(kKey, tls)
    {
        pf::Application::sharedApplication();
        auto& d = pf::UserDefaults::standardUserDefaults();
        // Defaults outlive the fixture, so the host is overwritten here with the address of this
        // fixture's own server.
        d.setObject_forKey(pf::Value(server.origin()), TevMapViewController::kWebServiceHostKey);
        d.setObject_forKey(pf::Value(client), TevMapViewController::kClientIdentifierKey);
        d.setObject_forKey(pf::Value(kKey), TevMapViewController::kSigningKeyKey);
        // Settings left by an earlier test would change the outcome: a stored authority would
        // affect the TLS case, and a client in MapParam would win over the identifier set above.
        d.removeObjectForKey(TevMapViewController::kTrustedCAFileKey);
        removeMapParam();
    }
    void answer(const std::string& path, const std::string& body, int status = 200)
    {
        server.setAnswers(pf::Dictionary{{path, pf::Dictionary{{"body", body}, {"status", status}}}});
    }
};

// Serves both as the key of the canned answer and as the start of the text that is signed.
const char* kGeocode = "/maps/api/geocode/json";

// Builds a geocoding reply. The first string of a pair is pasted between square brackets and so
// must already be quoted JSON, and nothing is escaped: the pair "locality" (with its quotes) and
// Town becomes {"types":["locality"],"formatted_address":"Town"}.
std::string results(const std::vector<std::pair<std::string, std::string>>& typesAndAddress, const char* status = "OK")
{
    std::string r = std::string("{\"status\":\"") + status + "\",\"results\":[";
    for (std::size_t i = 0; i < typesAndAddress.size(); ++i) {
        if (i)
            r += ",";
        r += "{\"types\":[" + typesAndAddress[i].first + "],\"formatted_address\":\"" + typesAndAddress[i].second + "\"}";
    }
    return r + "]}";
}

} // namespace

// Checks the signing alone, without a server. The signed text is the path and query without scheme
// or host, and the 28 base64 characters stand for a 20-byte digest.
TEST(MapSigning, PublishedVector)
{
    EXPECT_EQ(TevMapViewController::signatureWithString_key("/maps/api/geocode/json?address=New+York&client=clientID", kKey),
              "chaRF2hTJKOScPr-RQCEhZbSzIE=");
    EXPECT_FALSE(TevMapViewController::signatureWithString_key("/x", ""));
    // A space and '!' lie outside the base64 alphabet, so the key cannot be decoded and no
    // signature comes back.
    EXPECT_FALSE(TevMapViewController::signatureWithString_key("/x", "not base64!"));
}

TEST(MapWebServices, ReverseGeocodingByMatchingType)
{
    Services s;
    // The list is arranged so that a wrong rule picks a wrong address. Level three stands after
    // level one, so taking the first sublocality fails, and it occurs twice, so taking the last of
    // equal levels fails too.
    s.answer(kGeocode, results({{"\"route\"", "1 Main St"},
                                {"\"political\",\"sublocality\",\"sublocality_level_1\"", "Level one"},
                                {"\"political\",\"sublocality\",\"sublocality_level_3\"", "Level three"},
                                {"\"political\",\"sublocality\",\"sublocality_level_3\"", "Level three later"},
                                {"\"administrative_area_level_2\",\"political\"", "County"},
                                {"\"locality\"", "Town without politics"},
                                {"\"country\",\"political\"", "Country"}}));
    struct Case {
        std::int64_t type;
        std::optional<std::string> address;
    };
    // Type 0 must accept a locality that lacks "political", type 1 the highest sublocality level,
    // and type 2 the second-level administrative area ahead of the country.
    for (const Case& c : std::vector<Case>{{0, "Town without politics"},
                                          {1, "Level three"},
                                          {2, "County"},
                                          {3, "1 Main St"},
                                          {7, std::nullopt}}) {
        EXPECT_EQ(s.map->addressWithLatitude_longitude_matchingType(35.5, 139.25, c.type), c.address) << c.type;
    }
    const auto seen = s.server.requestsUnder(kGeocode);
    // Four of the five cases reach the server although the coordinates are the same, so an answer
    // kept from an earlier call would also fail here.
    ASSERT_EQ(seen.size(), 4u); // type 7 asks nothing
    for (const auto& r : seen) {
        // The signature is cut off and checked by the server's own calculation. What remains fixes
        // the parameter order and six decimals: 35.5 is sent as 35.500000.
        EXPECT_EQ(r.query.substr(0, r.query.find("&signature=")), "latlng=35.500000,139.250000&sensor=false&client=clientID");
        EXPECT_TRUE(r.signed_);
        EXPECT_TRUE(r.signatureOK) << r.signedPart;
    }
}

TEST(MapWebServices, FallbacksAndRefusals)
{
    Services s;
    // Type 2 steps down to the country; type 1 needs a level of 1 or more.
    s.answer(kGeocode, results({{"\"sublocality\",\"political\"", "No level"}, {"\"country\",\"political\"", "Japan"}}));
    EXPECT_EQ(s.map->addressWithLatitude_longitude_matchingType(1, 2, 2), "Japan");
    EXPECT_EQ(s.map->addressWithLatitude_longitude_matchingType(1, 2, 1), std::nullopt);
    // Neither a sublocality nor a country stands in for a locality, so type 0 has no fallback in
    // this list.
    EXPECT_EQ(s.map->addressWithLatitude_longitude_matchingType(1, 2, 0), std::nullopt);
    // A status other than OK, an error status, damaged JSON.
    s.answer(kGeocode, results({{"\"locality\"", "Town"}}, "OVER_QUERY_LIMIT"));
    // The body does hold a matching locality, so the status alone accounts for the missing
    // address. The same holds for the HTTP 500 case below.
    EXPECT_EQ(s.map->addressWithLatitude_longitude_matchingType(1, 2, 0), std::nullopt);
    s.answer(kGeocode, results({{"\"locality\"", "Town"}}), 500);
    EXPECT_EQ(s.map->addressWithLatitude_longitude_matchingType(1, 2, 0), std::nullopt);
    s.answer(kGeocode, "{\"status\":\"OK\",");
    EXPECT_EQ(s.map->addressWithLatitude_longitude_matchingType(1, 2, 0), std::nullopt);
    // An over-long answer is cut off and answers nil.
    s.server.setAnswers(pf::Dictionary{
        {kGeocode, pf::Dictionary{{"body", results({{"\"locality\"", "Town"}}) + std::string(1000, ' ')}, {"repeat", 2000}}}});
    // One copy of the body is a little over 1000 bytes, so 2000 of them come to more than 2
    // million.
    EXPECT_EQ(s.map->addressWithLatitude_longitude_matchingType(1, 2, 0), std::nullopt);
}

TEST(MapWebServices, ASilentServerAnswersNilInBoundedTime)
{
    Services s;
    s.server.setAnswers(pf::Dictionary{{kGeocode, pf::Dictionary{{"silent", true}}}});
    const auto start = std::chrono::steady_clock::now();
    // Type 3 is one that sends a request. An unknown type such as 7 would answer nil at once and
    // measure nothing.
    EXPECT_EQ(s.map->addressWithLatitude_longitude_matchingType(1, 2, 3), std::nullopt);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(40));
}

// The inner scopes end one server before the next starts, so the request counts of the two cases
// stay apart.
TEST(MapWebServices, ClientFragmentCases)
{
    {
        // No identifier: neither client nor signature ("client=&signature=" would be sent otherwise).
        Services s("");
        s.answer(kGeocode, results({{"\"locality\"", "Town"}}));
        EXPECT_EQ(s.map->addressWithLatitude_longitude_matchingType(35.5, 139.25, 0), "Town");
        const auto seen = s.server.requestsUnder(kGeocode);
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].query, "latlng=35.500000,139.250000&sensor=false");
        EXPECT_FALSE(seen[0].signed_);
    }
    {
        // MapParam's client wins, and is signed with the rest.
        Services s;
        // The stored value is the whole "client=..." fragment, not a bare identifier. It is
        // written after Services is built, because that constructor removes MapParam.
        writeMapParam(pf::Dictionary{{"client", "client=gme-param"}});
        s.answer(kGeocode, results({{"\"locality\"", "Town"}}));
        EXPECT_EQ(s.map->addressWithLatitude_longitude_matchingType(-1.25, 2, 0), "Town");
        const auto seen = s.server.requestsUnder(kGeocode);
        ASSERT_EQ(seen.size(), 1u);
        // The signed part is path and query up to the signature. The coordinates also show that a
        // minus sign is kept and that a whole number gets six decimals.
        EXPECT_EQ(seen[0].signedPart, std::string(kGeocode) + "?latlng=-1.250000,2.000000&sensor=false&client=gme-param");
        EXPECT_TRUE(seen[0].signatureOK);
        // The page search test does not build a Services, so its constructor would not clear a
        // leftover there.
        removeMapParam();
    }
}

// The first row holds two failed elements and the second a good one, so the search has to go on
// across rows. The answer is the distance's text, not its value of 12500.
TEST(MapWebServices, DistanceTakesTheFirstGoodElement)
{
    Services s;
    const char* path = "/maps/api/distancematrix/json";
    s.answer(path, R"({"status":"OK","rows":[{"elements":[{"status":"ZERO_RESULTS"},{"status":"NOT_FOUND"}]},)"
                   R"({"elements":[{"status":"OK","distance":{"text":"12.5 km","value":12500}}]}]})");
    EXPECT_EQ(s.map->distanceBetweenLatitude_longitude_latitude_longitude(35, 139, 35.1, 139.1), "12.5 km");
    const auto seen = s.server.requestsUnder(path);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].query.substr(0, seen[0].query.find("&signature=")),
              "origins=35.000000,139.000000&destinations=35.100000,139.100000&sensor=false&client=clientID");
    EXPECT_TRUE(seen[0].signatureOK);
    // An element marked OK but without a distance gives no answer.
    s.answer(path, R"({"status":"OK","rows":[{"elements":[{"status":"OK"}]}]})");
    EXPECT_EQ(s.map->distanceBetweenLatitude_longitude_latitude_longitude(35, 139, 35.1, 139.1), std::nullopt);
}

TEST(MapWebServices, TimeZoneOverTLSWithTheTestsAuthority)
{
    Services s("clientID", true);
    ASSERT_FALSE(s.server.certificateFile().empty());
    const char* path = "/maps/api/timezone/json";
    s.answer(path, R"({"status":"OK","rawOffset":-18000,"dstOffset":3600,"timeZoneId":"America/New_York"})");
    // A value no reply here produces, so the check after the refused call shows that failure
    // leaves the caller's variable alone.
    std::int64_t offset = 42;
    // The server's certificate is trusted only once the setting names it.
    EXPECT_FALSE(s.map->getGMTOffsetSecond_withLatitude_longitude_atTime(&offset, 40.7, -74.0, 1720000000));
    EXPECT_EQ(offset, 42);
    pf::UserDefaults::standardUserDefaults().setObject_forKey(pf::Value(s.server.certificateFile()),
                                                              TevMapViewController::kTrustedCAFileKey);
    ASSERT_TRUE(s.map->getGMTOffsetSecond_withLatitude_longitude_atTime(&offset, 40.7, -74.0, 1720000000));
    // The result is rawOffset plus dstOffset: -18000 + 3600 = -14400 seconds.
    EXPECT_EQ(offset, -14400); // daylight saving counted at that moment
    EXPECT_EQ(s.map->timeZoneIDWithLatitude_longitude_atTime(40.7, -74.0, 1720000000), "America/New_York");
    const auto seen = s.server.requestsUnder(path);
    // Two, not three: the call made before the authority was set failed without a request being
    // recorded.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].query.substr(0, seen[0].query.find("&signature=")),
              "location=40.700000,-74.000000&timestamp=1720000000&sensor=false&client=clientID");
    EXPECT_TRUE(seen[0].signatureOK);
    // Without rawOffset there is no total, even though dstOffset is present, and the missing
    // timeZoneId fails the second query.
    s.answer(path, R"({"status":"OK","dstOffset":0})");
    EXPECT_FALSE(s.map->getGMTOffsetSecond_withLatitude_longitude_atTime(&offset, 40.7, -74.0, 1720000000));
    EXPECT_EQ(s.map->timeZoneIDWithLatitude_longitude_atTime(40.7, -74.0, 1720000000), std::nullopt);
    // The zone name is there, but a status other than OK overrules it.
    s.answer(path, R"({"status":"INVALID_REQUEST","timeZoneId":"Europe/Berlin"})");
    EXPECT_EQ(s.map->timeZoneIDWithLatitude_longitude_atTime(40.7, -74.0, 1720000000), std::nullopt);
    // The setting would otherwise outlive this server and its certificate.
    pf::UserDefaults::standardUserDefaults().removeObjectForKey(TevMapViewController::kTrustedCAFileKey);
}

// The page's search goes through the controller, off the main thread, and back.
TEST(MapWebServices, PageSearchFindsAPlaceOrReportsFailure)
{
    TestServer server(kKey);
    MapHarness h(server.origin());
    auto& d = pf::UserDefaults::standardUserDefaults();
    d.setObject_forKey(pf::Value("clientID"), TevMapViewController::kClientIdentifierKey);
    d.setObject_forKey(pf::Value(kKey), TevMapViewController::kSigningKeyKey);
    ASSERT_TRUE(h.loadAndWait(true));
    // Written out by hand because results() gives no geometry, and the map needs the location to
    // move its centre.
    server.setAnswers(pf::Dictionary{{kGeocode, pf::Dictionary{{"body",
        R"({"status":"OK","results":[{"formatted_address":"New York, NY, USA","geometry":{"location":{"lat":40.7128,"lng":-74.006}}}]})"}}}});
    h.map->searchLocationWithString("New York");
    // The search returns before its answer arrives, so the test polls the page until the centre's
    // latitude is within 0.01 of the reply.
    ASSERT_TRUE(waitFor([&] { return std::abs(h.state()["center"].arrayValue()[0].realValue() - 40.7128) < 0.01; }));
    const auto seen = server.requestsUnder(kGeocode);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].signedPart, std::string(kGeocode) + "?address=New+York&sensor=false&client=clientID");
    EXPECT_TRUE(seen[0].signatureOK);
    // A text with quotes and a backslash reaches the service unchanged.
    h.map->searchLocationWithString("a \"b\" \\c");
    ASSERT_TRUE(waitFor([&] { return server.requestsUnder(kGeocode).size() == 2; }));
    // The first 21 characters end just after the encoded backslash: quotes become %22, spaces '+',
    // and the backslash %5C.
    EXPECT_EQ(server.requestsUnder(kGeocode)[1].query.substr(0, 21), "address=a+%22b%22+%5C");
    d.removeObjectForKey(TevMapViewController::kClientIdentifierKey);
}
