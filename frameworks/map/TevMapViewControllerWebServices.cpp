// The map web services: reverse geocoding, distances, time zones and the place
// search of the page, as signed requests.
#include "frameworks/map/TevMapViewController.h"

#include "sdk/core/TevBase64.h"
#include "sdk/core/TevHMACSHA1.h"
#include "sdk/core/TevJSON.h"

#include "platform/MainQueue.h"
#include "platform/UserDefaults.h"
#include "platform/net/URLConnection.h"

#include <cctype>
#include <charconv>
#include <cstdio>
#include <thread>

namespace {

// Stands in when the settings hold no host under kWebServiceHostKey; serviceOrigin makes that
// choice for each request.
constexpr const char* kDefaultServiceHost = "maps.googleapis.com";
constexpr double kRequestTimeout = 15;
// 1 << 20 is 1,048,576, so one answer may take up to 1 MiB; requestOptions passes it on as
// maxBodySize.
constexpr std::size_t kMaxAnswerSize = 1 << 20;

// %f as the services read it: six decimals, never the user's decimal comma.
std::string sixDecimals(double v)
{
    // A coordinate such as -179.500000 takes 11 characters, so 64 leave ample room. A double like
    // 1e300 would need over 300 digits; to_chars then reports an error and the text becomes
    // "0.000000".
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 6);
    return r.ec == std::errc() ? std::string(buf, r.ptr) : std::string("0.000000");
}

// Form-style escaping for one query value: the UTF-8 text "a b&é" becomes "a+b%26%C3%A9". It works
// byte by byte, so a multi-byte character yields one %XX group per byte. Escape single values with
// it, not a whole query, whose '&' and '=' would be escaped too.
std::string queryEscaped(const std::string& s)
{
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    // The unsigned type matters: with a signed char, bytes from 0x80 up would be negative, which
    // std::isalnum does not accept and which would make c >> 4 a negative index into hex.
    for (unsigned char c : s) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += char(c);
        } else if (c == ' ') {
            out += '+';
        } else {
            out += '%';
            // High half first, then low: '&' is 0x26, so hex[2] and hex[6] give "%26".
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// Judges the text of the host alone, without a name lookup; a port may follow, as in
// "localhost:8080".
bool isLoopbackHost(const std::string& hostAndPort)
{
    std::string host = hostAndPort;
    // Bracketed IPv6 has to be handled before the cut at the first colon, because the address
    // itself contains colons. "[::1]:8080" passes, "[::2]:8080" does not.
    if (!host.empty() && host[0] == '[')
        return host.rfind("[::1]", 0) == 0;
    // Without a colon find answers npos, and substr then keeps the whole host.
    host = host.substr(0, host.find(':'));
    return host == "localhost" || host.rfind("127.", 0) == 0;
}

// The decoded answer when its "status" is "OK".
std::optional<pf::Value> okAnswer(const std::optional<pf::Data>& data)
{
    // A missing body is accepted and stays missing, so callers can wrap a request directly in
    // okAnswer and test for failure once.
    if (!data)
        return std::nullopt;
    // The view carries its own length, since the body is raw bytes with no terminating zero to
    // rely on.
    auto v = TevJSON::decodeString(std::string_view(reinterpret_cast<const char*>(data->data()), data->size()));
    if (!v.ok() || !v.value().isDictionary())
        return std::nullopt;
    // A well-formed answer with another status, such as "ZERO_RESULTS", is treated like a failed
    // request: the caller gets nullopt either way.
    const pf::Value& status = v.value()["status"];
    if (!status.isString() || status.stringValue() != "OK")
        return std::nullopt;
    return v.value();
}

// Whole entries are compared, so "sublocality" does not match "sublocality_level_1". Anything but
// an array counts as containing nothing.
bool typesContain(const pf::Value& types, const std::string& type)
{
    if (!types.isArray())
        return false;
    for (const auto& t : types.arrayValue())
        if (t.isString() && t.stringValue() == type)
            return true;
    return false;
}

// Takes a null pointer so that the result of a search can be passed straight in. The address is
// copied out, so it stays valid after the decoded answer is gone.
std::optional<std::string> formattedAddress(const pf::Dictionary* result)
{
    if (!result)
        return std::nullopt;
    auto it = result->find("formatted_address");
    if (it == result->end() || !it->second.isString())
        return std::nullopt;
    return it->second.stringValue();
}

} // namespace

std::string TevMapViewController::serviceOrigin(bool secure) const
{
    std::string host = pf::UserDefaults::standardUserDefaults().stringForKey(kWebServiceHostKey);
    if (host.empty())
        host = kDefaultServiceHost;
    // Plain HTTP goes nowhere but this machine.
    return (secure || !isLoopbackHost(host) ? "https://" : "http://") + host;
}

// The key is Base64 text and has to be decoded to raw bytes before it can key the HMAC. A key that
// cannot be decoded, or that decodes to nothing, gives nullopt rather than a signature made with
// an empty key.
std::optional<std::string> TevMapViewController::signatureWithString_key(const std::string& text, const std::string& key)
{
    auto bytes = TevBase64::decode(key, true);
    if (!bytes || bytes->empty())
        return std::nullopt;
    // The order is fixed: initialize, set the key, feed the text, finalize. The inner hash of an
    // HMAC begins with the key, so the text cannot go in before it.
    TevHMACSHA1Context context;
    TevHMACSHA1Initialize(&context);
    TevHMACSHA1SetKey(&context, bytes->data(), bytes->size());
    TevHMACSHA1Update(&context, text.data(), text.size());
    std::uint8_t digest[kTevHMACSHA1DigestLength];
    TevHMACSHA1Finalize(&context, digest);
    // digest is an array, not a pointer, so sizeof covers the full digest: 20 bytes for HMAC-SHA1.
    return TevBase64::encode(pf::Data(digest, digest + sizeof digest), true);
}

// Looks the key up at each call, so a key changed in the settings is used from the next signature
// on.
std::optional<std::string> TevMapViewController::signatureWithString(const std::string& text) const
{
    return signatureWithString_key(text, pf::UserDefaults::standardUserDefaults().stringForKey(kSigningKeyKey));
}

namespace {

// Reads the settings, so pageMessage calls it before its thread starts and hands the finished
// options over by value.
pf::URLRequestOptions requestOptions()
{
    pf::URLRequestOptions options;
    options.timeout = kRequestTimeout;
    options.maxBodySize = kMaxAnswerSize;
    options.extraTrustedCAFile =
        pf::UserDefaults::standardUserDefaults().stringForKey(TevMapViewController::kTrustedCAFileKey);
    return options;
}

// A free function that needs no controller, which lets the thread of pageMessage use it even if
// the controller goes away meanwhile. It blocks its caller until the request ends.
std::optional<pf::Data> fetchURL(const std::string& url, const pf::URLRequestOptions& options)
{
    auto r = pf::sendSynchronousRequest(url, "GET", options);
    // Only status 200 counts; a transport error and any other HTTP status both end as nullopt, so
    // the cause is not passed on.
    if (!r.ok() || r.value().statusCode != 200)
        return std::nullopt;
    return r.value().body;
}

} // namespace

// Runs the request on the calling thread, which is blocked meanwhile; the synchronous lookups
// below all go through here.
std::optional<pf::Data> TevMapViewController::fetch(const std::string& url) const
{
    return fetchURL(url, requestOptions());
}

namespace {

// Path and query with the client fragment and its signature; nullopt when the
// request would need a signature that cannot be made.
std::optional<std::string> signedPathAndQuery(const TevMapViewController& c, std::string pathAndQuery)
{
    // Without a client fragment the request goes out unsigned and unchanged, so a signing key
    // alone has no effect.
    const std::string client = c.clientFragment();
    if (client.empty())
        return pathAndQuery;
    // Joined with '&', so the text passed in must already contain a '?' and at least one
    // parameter, as it does in the callers here.
    pathAndQuery += "&" + client;
    // Signs the path and query including the client fragment, but not scheme or host. The
    // signature has to come last: a parameter added or reordered afterwards would no longer match
    // what was signed.
    auto signature = c.signatureWithString(pathAndQuery);
    if (!signature)
        return std::nullopt;
    return pathAndQuery + "&signature=" + *signature;
}

} // namespace

std::optional<pf::Data> TevMapViewController::requestReverseGeoCodingWithLatitude_longitude(double latitude,
                                                                                          double longitude)
{
    // For 35.5 and 139.75 the query reads "latlng=35.500000,139.750000&sensor=false". The comma
    // between the two numbers is a separator, which is why sixDecimals must not produce one
    // itself.
    auto q = signedPathAndQuery(*this, "/maps/api/geocode/json?latlng=" + sixDecimals(latitude) + "," +
                                           sixDecimals(longitude) + "&sensor=false");
    return q ? fetch(serviceOrigin(false) + *q) : std::nullopt;
}

std::optional<pf::Data> TevMapViewController::requestDistanceMatrixWithStartLatitude_startLongitude_endLatitude_endLongitude(
    double startLatitude, double startLongitude, double endLatitude, double endLongitude)
{
    // One origin and one destination, so the matrix asked for has a single row with a single
    // element.
    auto q = signedPathAndQuery(*this, "/maps/api/distancematrix/json?origins=" + sixDecimals(startLatitude) + "," +
                                           sixDecimals(startLongitude) + "&destinations=" + sixDecimals(endLatitude) +
                                           "," + sixDecimals(endLongitude) + "&sensor=false");
    return q ? fetch(serviceOrigin(false) + *q) : std::nullopt;
}

std::optional<pf::Data> TevMapViewController::requestTimeZoneWithLatitude_longitude_atTime(double latitude,
                                                                                         double longitude,
                                                                                         std::int64_t unixTime)
{
    auto q = signedPathAndQuery(*this, "/maps/api/timezone/json?location=" + sixDecimals(latitude) + "," +
                                           sixDecimals(longitude) + "&timestamp=" + std::to_string(unixTime) +
                                           "&sensor=false");
    // Asks for the secure origin, unlike the geocoding and distance requests: here even a loopback
    // host is reached over https, so a local server must speak TLS.
    return q ? fetch(serviceOrigin(true) + *q) : std::nullopt;
}

// The number behind the first entry with the prefix: ["political", "sublocality_level_4"] gives 4.
// Zero means that no level was found; a plain "sublocality" lacks the prefix and does not count.
std::int64_t TevMapViewController::sublocalityLevelWithTypesArray(const pf::Array& types)
{
    static const std::string prefix = "sublocality_level_";
    for (const auto& t : types) {
        if (!t.isString() || t.stringValue().rfind(prefix, 0) != 0)
            continue;
        std::int64_t level = 0;
        const std::string& s = t.stringValue();
        // from_chars leaves level untouched when no digits follow the prefix, so the initial 0 is
        // then the answer.
        std::from_chars(s.data() + prefix.size(), s.data() + s.size(), level);
        return level;
    }
    return 0;
}

// Finds the first result that carries all the given types, in the order of the answer. The pointer
// leads into the answer passed in, so it may be used only while that value lives unchanged; null
// means no match.
const pf::Dictionary* TevMapViewController::findAddressComponentsHasType_withRespDict(
    const std::vector<std::string>& types, const pf::Value& answer)
{
    const pf::Value& results = answer["results"];
    if (!results.isArray())
        return nullptr;
    for (const auto& r : results.arrayValue()) {
        if (!r.isDictionary())
            continue;
        const pf::Value& rt = r["types"];
        // Results without types are passed over here, because an empty list of wanted types would
        // otherwise match them.
        if (!rt.isArray() || rt.arrayValue().empty())
            continue;
        bool all = true;
        for (const auto& t : types)
            all = all && typesContain(rt, t);
        if (all)
            return &r.dictionaryValue();
    }
    return nullptr;
}

std::optional<std::string> TevMapViewController::findAddressComponentsHasTypeLocality(const pf::Value& answer)
{
    return formattedAddress(findAddressComponentsHasType_withRespDict({"locality"}, answer));
}

// Picks the sublocality with the highest level number: among levels 2, 4 and 3 the second result
// wins. A sublocality without a numbered level is not considered.
std::optional<std::string> TevMapViewController::findAddressComponentsHasTypeDeepSublocality(const pf::Value& answer)
{
    const pf::Value& results = answer["results"];
    if (!results.isArray())
        return std::nullopt;
    const pf::Dictionary* best = nullptr;
    std::int64_t bestLevel = 0;
    for (const auto& r : results.arrayValue()) {
        // typesContain also establishes that "types" is an array, which the arrayValue call below
        // depends on.
        if (!r.isDictionary() || !typesContain(r["types"], "sublocality"))
            continue;
        const std::int64_t level = sublocalityLevelWithTypesArray(r["types"].arrayValue());
        // The comparison is strict, so of two results with the same level the earlier one stays.
        if (level >= 1 && level > bestLevel) {
            best = &r.dictionaryValue();
            bestLevel = level;
        }
    }
    // best is still null when nothing qualified, and formattedAddress turns that into nullopt.
    return formattedAddress(best);
}

// Goes from the narrowest area to the widest and stops at the first step that has a result. An
// answer with only "administrative_area_level_1" and "country" results therefore yields the
// former, whichever comes first in the answer.
std::optional<std::string> TevMapViewController::findAddressComponentsForList(const pf::Value& answer)
{
    static const char* steps[] = {"locality", "administrative_area_level_3", "administrative_area_level_2",
                                  "administrative_area_level_1", "country"};
    for (const char* s : steps)
        if (const auto* r = findAddressComponentsHasType_withRespDict({s, "political"}, answer))
            return formattedAddress(r);
    return std::nullopt;
}

// Takes the first result that has an address, whatever its types; results without one are skipped.
std::optional<std::string> TevMapViewController::findAddressComponentsForDetail(const pf::Value& answer)
{
    const pf::Value& results = answer["results"];
    if (!results.isArray())
        return std::nullopt;
    for (const auto& r : results.arrayValue())
        if (r.isDictionary())
            if (auto a = formattedAddress(&r.dictionaryValue()))
                return a;
    return std::nullopt;
}

std::optional<std::string> TevMapViewController::addressWithLatitude_longitude_matchingType(double latitude,
                                                                                          double longitude,
                                                                                          std::int64_t matchingType)
{
    // Checked before the request, so an unknown kind costs no network traffic. It also means that
    // the default case below stands for 3 alone.
    if (matchingType < 0 || matchingType > 3)
        return std::nullopt;
    auto answer = okAnswer(requestReverseGeoCodingWithLatitude_longitude(latitude, longitude));
    if (!answer)
        return std::nullopt;
    switch (matchingType) {
    case 0: return findAddressComponentsHasTypeLocality(*answer);
    case 1: return findAddressComponentsHasTypeDeepSublocality(*answer);
    case 2: return findAddressComponentsForList(*answer);
    default: return findAddressComponentsForDetail(*answer);
    }
}

// Each element has a status of its own: the answer as a whole can be "OK" while this pair of
// places has no route. Only an element that is itself "OK" and has a text is used.
std::optional<std::string> TevMapViewController::findDistanceFromRowDict(const pf::Value& row)
{
    const pf::Value& elements = row["elements"];
    if (!elements.isArray())
        return std::nullopt;
    for (const auto& e : elements.arrayValue()) {
        const pf::Value& status = e["status"];
        const pf::Value& text = e["distance"]["text"];
        if (status.isString() && status.stringValue() == "OK" && text.isString())
            return text.stringValue();
    }
    return std::nullopt;
}

std::optional<std::string> TevMapViewController::distanceBetweenLatitude_longitude_latitude_longitude(
    double startLatitude, double startLongitude, double endLatitude, double endLongitude)
{
    auto answer = okAnswer(requestDistanceMatrixWithStartLatitude_startLongitude_endLatitude_endLongitude(
        startLatitude, startLongitude, endLatitude, endLongitude));
    if (!answer)
        return std::nullopt;
    const pf::Value& rows = (*answer)["rows"];
    if (!rows.isArray())
        return std::nullopt;
    // Rows are tried in turn, and the first one with a usable element decides.
    for (const auto& row : rows.arrayValue())
        if (auto d = findDistanceFromRowDict(row))
            return d;
    return std::nullopt;
}

bool TevMapViewController::getGMTOffsetSecond_withLatitude_longitude_atTime(std::int64_t* offset, double latitude,
                                                                          double longitude, std::int64_t unixTime)
{
    auto answer = okAnswer(requestTimeZoneWithLatitude_longitude_atTime(latitude, longitude, unixTime));
    if (!answer)
        return false;
    // The zone's own offset is required and its absence makes the call fail, whereas a missing
    // daylight saving part counts as 0.
    const auto raw = (*answer)["rawOffset"].toInteger();
    if (!raw)
        return false;
    // The offset in force at that moment: the zone's own plus daylight saving.
    const std::int64_t dst = (*answer)["dstOffset"].toInteger().value_or(0);
    // With -18000 and 3600 the result is -14400. Both parts are narrowed to 32 bits and then added
    // in 64, so the sum cannot overflow. offset may be null, and on failure it is left as it was.
    if (offset)
        *offset = std::int64_t(std::int32_t(*raw)) + std::int64_t(std::int32_t(dst));
    return true;
}

std::optional<std::string> TevMapViewController::timeZoneIDWithLatitude_longitude_atTime(double latitude,
                                                                                      double longitude,
                                                                                      std::int64_t unixTime)
{
    auto answer = okAnswer(requestTimeZoneWithLatitude_longitude_atTime(latitude, longitude, unixTime));
    if (!answer)
        return std::nullopt;
    // The same request as for the offset; an empty identifier is treated like a missing one.
    const pf::Value& id = (*answer)["timeZoneId"];
    if (!id.isString() || id.stringValue().empty())
        return std::nullopt;
    return id.stringValue();
}

namespace {

// The place of a geocoding answer: its first result's position, address and view.
std::optional<pf::Dictionary> placeOfGeocodingAnswer(const std::optional<pf::Data>& data)
{
    auto answer = okAnswer(data);
    if (!answer)
        return std::nullopt;
    const pf::Value& results = (*answer)["results"];
    if (!results.isArray() || results.arrayValue().empty())
        return std::nullopt;
    // Only the first result is looked at, and front() is valid because an empty array has already
    // been turned away.
    const pf::Value& first = results.arrayValue().front();
    const pf::Value& geometry = first["geometry"];
    const auto lat = geometry["location"]["lat"].toReal();
    const auto lng = geometry["location"]["lng"].toReal();
    // A place without both coordinates is no place at all; address and view, by contrast, are
    // simply left out when missing.
    if (!lat || !lng)
        return std::nullopt;
    pf::Dictionary place{{"latitude", *lat}, {"longitude", *lng}};
    if (first["formatted_address"].isString())
        place["address"] = first["formatted_address"].stringValue();
    const pf::Value& vp = geometry["viewport"];
    const auto s = vp["southwest"]["lat"].toReal(), w = vp["southwest"]["lng"].toReal();
    const auto n = vp["northeast"]["lat"].toReal(), e = vp["northeast"]["lng"].toReal();
    // The view is added whole or not at all, so a reader that finds "south" can count on the other
    // three edges.
    if (s && w && n && e) {
        place["south"] = *s;
        place["west"] = *w;
        place["north"] = *n;
        place["east"] = *e;
    }
    return place;
}

} // namespace

// Only builds the URL and sends nothing, which lets pageMessage do this part before it starts its
// thread. "Tokyo Station" becomes "address=Tokyo+Station". nullopt means that a needed signature
// could not be made.
std::optional<std::string> TevMapViewController::geocodingURLWithAddress(const std::string& address) const
{
    auto q = signedPathAndQuery(*this, "/maps/api/geocode/json?address=" + queryEscaped(address) + "&sensor=false");
    if (!q)
        return std::nullopt;
    return serviceOrigin(false) + *q;
}

// The page's messages to the host: a place to look up. The request is made on the
// main thread and sent from a thread of its own; the answer comes back to the main
// thread, where the controller is asked whether it is still there.
void TevMapViewController::pageMessage(const std::string& name, const pf::Value& body)
{
    if (name != "searchLocation" || !body.isDictionary())
        return;
    const pf::Value& text = body["text"];
    const pf::Value& serial = body["serial"];
    // A message without a text or an integer serial is dropped without a reply, as there would be
    // no serial to answer under.
    if (!text.isString() || !serial.toInteger())
        return;
    const std::int64_t request = *serial.toInteger();
    // Held weakly, so a pending search does not keep the flag alive. A flag that is gone and a
    // flag set to false both mean that the controller must not be touched.
    std::weak_ptr<std::atomic<bool>> alive = alive_;
    // Captures a bare this, so the flag has to be checked before any member is used, and the check
    // holds only on the main thread. The other thread merely carries the closure along and never
    // calls it.
    auto answer = [this, alive, request](std::optional<pf::Dictionary> found) {
        auto a = alive.lock();
        if (!a || !a->load())
            return;
        // The page gets its serial back with every reply and can tell which search it belongs to.
        // A failed request and a search without a hit look the same: a reply with no "place".
        pf::Dictionary reply{{"serial", request}};
        if (found)
            reply["place"] = *found;
        auto json = TevJSON::jsonRepresentationWithDictionary(reply);
        if (json.ok())
            callPage("searchLocationAnswered", json.value());
    };
    auto url = geocodingURLWithAddress(text.stringValue());
    if (!url) {
        // Already on the main thread, so the reply can be given at once, without a detour through
        // the queue.
        answer(std::nullopt);
        return;
    }
    // URL, options and closure are copied into the thread, which thus depends on no local of this
    // call and reads no settings. Being detached, it is not waited for and may outlive the
    // controller.
    std::thread([url = *url, options = requestOptions(), answer] {
        auto found = placeOfGeocodingAnswer(fetchURL(url, options));
        pf::mainQueue().async([answer, found] { answer(found); });
    }).detach();
}
