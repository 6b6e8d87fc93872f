/*
 * Runs the map page in a web view and carries the traffic both ways. Outgoing calls become script
 * text in callPage and go through sendScript, which holds them in beforePage_ until loadPage has
 * asked for the page. Incoming events arrive as client redirects such as "zoom:12"; handleEvent
 * updates the controller's own state, then tells the delegate, then lets the page send its next
 * one. The parse methods take such messages apart. The views are built on first use, and the
 * picture folder is kept until the destructor removes it.
 */
#include "frameworks/map/TevMapViewController.h"

#include "frameworks/map/TevMapPageText.h"

#include "sdk/core/TevJSON.h"
#include "sdk/core/TevTemporaryFileManager.h"
#include "sdk/core/ZRInformation.h"
#include "sdk/core/ZRLocalize.h"
#include "sdk/thumbnails/TevKV3ThumbnailTypes.h"
#include "sdk/ui/ZRAlertDialogController.h"

#include "platform/Bundle.h"
#include "platform/FileContents.h"
#include "platform/MainQueue.h"
#include "platform/PropertyList.h"
#include "platform/UserDefaults.h"
#include "platform/ui/Application.h"
#include "platform/ui/View.h"
#include "platform/web/WebResourceScheme.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <thread>
#include <utility>

namespace fs = std::filesystem;

namespace {

constexpr const char* kPageHost = "map";
constexpr const char* kLeafletHost = "leaflet";
constexpr const char* kLeafletFolder = "/usr/share/javascript/leaflet";

// One lock serves all controllers, as it stands outside the class. It guards only the gpsLogData_
// pointer, not the data behind it.
std::mutex gGpsLogDataLock;

std::string lower(std::string s)
{
    // The cast matters: tolower is undefined for most negative values, and a plain char can be
    // negative for bytes above 127.
    for (char& c : s)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Percent escapes replaced, byte for byte; a malformed escape stays as it is.
std::string percentDecoded(const std::string& s)
{
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        // i + 2 must still be an index of the text, so a cut-off "%4" at the end is copied as it
        // is. "%2C" gives 2 * 16 + 12 = 44, a comma. Decoded characters are not looked at again:
        // "%2541" becomes "%41".
        if (s[i] == '%' && i + 2 < s.size()) {
            const int hi = hexValue(s[i + 1]), lo = hexValue(s[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out += char(hi * 16 + lo);
                i += 2;
                continue;
            }
        }
        out += s[i];
    }
    return out;
}

// The message after "<event>:" (the prefix compared without case), or nullopt.
std::optional<std::string> restAfterPrefix(const std::string& msg, const std::string& event)
{
    // The event must be given in lower case, since only the message is lowered. "Zoom:12" with
    // "zoom" gives "12", and "zoom" without a colon gives nullopt.
    const std::string prefix = event + ":";
    if (msg.size() < prefix.size() || lower(msg.substr(0, prefix.size())) != prefix)
        return std::nullopt;
    return msg.substr(prefix.size());
}

// Gives at least one field, even for an empty text, which is why callers may read fields[0]
// without checking the size. Empty fields are kept: "a,,b" gives "a", "" and "b".
std::vector<std::string> splitFields(const std::string& s)
{
    std::vector<std::string> out;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = s.find(',', start);
        out.push_back(s.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    return out;
}

// Leading integer of the text as strtoll reads it ("12abc" is 12); 0 when none.
template <class Int>
Int leadingIntegerOf(const std::string& s)
{
    Int v = 0;
    const char* b = s.data();
    const char* e = b + s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(*b)))
        ++b;
    if (b < e && *b == '+')
        ++b;
    // from_chars skips neither spaces nor a plus sign, hence the steps above. It leaves v at 0
    // when there are no digits or the number does not fit, where strtoll would give the limit. For
    // the unsigned type, "-5" also gives 0.
    std::from_chars(b, e, v);
    return v;
}

std::int64_t integerOf(const std::string& s) { return leadingIntegerOf<std::int64_t>(s); }
std::uint64_t unsignedOf(const std::string& s) { return leadingIntegerOf<std::uint64_t>(s); }

float floatOf(const std::string& s)
{
    float v = 0;
    const char* b = s.data();
    const char* e = b + s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(*b)))
        ++b;
    if (b < e && *b == '+')
        ++b;
    // from_chars reads a point as the decimal sign under any locale, so the page's "35.5" does not
    // depend on the user's settings.
    std::from_chars(b, e, v);
    return v;
}

// A text argument of a page call, between double quotes.
std::string jsonString(const std::string& s)
{
    return "\"" + TevMapViewController::escapeStringForJavaScript(s) + "\"";
}

std::string localized(const char* id)
{
    return ZRAlertDialogController::localized(id);
}

void alert(const char* id)
{
    ZRAlertDialogController a;
    a.doAlert(localized(id));
}

} // namespace

// ---- life cycle -------------------------------------------------------------

TevMapViewController::TevMapViewController() : alive_(std::make_shared<std::atomic<bool>>(true)) {}

TevMapViewController::~TevMapViewController()
{
    // The flag goes down first, so that a script message still on its way finds it false. The web
    // view is shared and can be kept alive by others, so its pointers back to this controller are
    // cleared as well.
    alive_->store(false);
    if (webView_) {
        webView_->setFrameLoadDelegate(nullptr);
        webView_->setUIDelegate(nullptr);
        webView_->setPolicyDelegate(nullptr);
        webView_->setMapViewDelegate(nullptr);
        webView_->setScriptMessageHandler({});
    }
    // Errors are collected and ignored: the overloads that take an error code do not throw when a
    // file cannot be removed, and a destructor must not throw.
    std::error_code ec;
    for (const auto& [path, pin] : pinInfoDict_) {
        if (!pin)
            continue;
        if (auto p = pin->thumbnailImagePath())
            fs::remove(*p, ec);
        if (auto p = pin->pinImageFilePath())
            fs::remove(*p, ec);
    }
    if (!imageFolder_.empty()) {
        pf::WebResourceScheme::setFolder_forHost("", TevMapPinInfo::kImageHost);
        fs::remove_all(imageFolder_, ec);
    }
}

std::shared_ptr<TevMapViewController> TevMapViewController::sharedController()
{
    auto* provider = dynamic_cast<TevMapViewControllerProvider*>(pf::Application::sharedApplication().applicationDelegate());
    return provider ? provider->sharedMapViewController() : nullptr;
}

const std::set<std::string>& TevMapViewController::notifySchemeSet()
{
    // The names are in lower case because handleEvent lowers an event's name before looking it up;
    // a new event has to be added here as well as there.
    static const std::set<std::string> names{
        "tilesloaded", "initialized", "markerpositionchanged", "markerremoved", "closeballoon",
        "openballoon", "markerrightclicked", "zoom", "geocodingfailed", "showpreviewdlg",
        "ajaxapiloaded", "trackrightclicked", "trackselected"};
    return names;
}

bool TevMapViewController::isNotifyScheme(const std::string& name)
{
    return notifySchemeSet().count(name) != 0;
}

const std::shared_ptr<pf::View>& TevMapViewController::view()
{
    if (!view_) {
        view_ = std::make_shared<pf::View>(pf::Rect(0, 0, 400, 300));
        view_->setAutoresizingMask(pf::ViewWidthSizable | pf::ViewHeightSizable);
        webView_ = std::make_shared<TevMapView>(view_->bounds());
        webView_->setAutoresizingMask(pf::ViewWidthSizable | pf::ViewHeightSizable);
        view_->addSubview(webView_);
        // Called only once webView_ is set, since it uses that pointer without a check. view_ is
        // set too by then, so a call to view() from there would not build a second view.
        awakeFromNib();
    }
    return view_;
}

TevMapView* TevMapViewController::webView()
{
    view();
    return webView_.get();
}

void TevMapViewController::awakeFromNib()
{
    webView_->setFrameLoadDelegate(this);
    webView_->setUIDelegate(this);
    webView_->setPolicyDelegate(this);
    webView_->setMapViewDelegate(this);
    webView_->registerForDraggedTypes({kTevThumbnailPboardType});
    // The handler captures a plain this, so it needs a way to learn that the controller is gone:
    // lock fails once alive_ is destroyed, and the flag is false from the start of the destructor.
    std::weak_ptr<std::atomic<bool>> alive = alive_;
    webView_->setScriptMessageHandler([this, alive](const std::string& name, const pf::Value& body) {
        auto a = alive.lock();
        if (a && a->load())
            pageMessage(name, body);
    });
}

std::shared_ptr<TevGPSLogGroupedData> TevMapViewController::gpsLogData() const
{
    std::lock_guard<std::mutex> g(gGpsLogDataLock);
    return gpsLogData_;
}

void TevMapViewController::setGpsLogData(std::shared_ptr<TevGPSLogGroupedData> data)
{
    std::lock_guard<std::mutex> g(gGpsLogDataLock);
    gpsLogData_ = std::move(data);
}

std::string TevMapViewController::imageFolder()
{
    // The folder is made on first need and registered with the picture host at once. When no
    // directory can be made, imageFolder_ stays empty and the next call tries again.
    if (imageFolder_.empty()) {
        // In the application's temporary folder, which is emptied at quit.
        auto made = TevTemporaryFileManager::sharedTemporaryFileManager().makeTemporaryDirectory();
        if (made.ok()) {
            imageFolder_ = made.value();
            pf::WebResourceScheme::setFolder_forHost(imageFolder_, TevMapPinInfo::kImageHost);
        }
    }
    return imageFolder_;
}

// ---- the page ---------------------------------------------------------------

void TevMapViewController::load(pf::Object*) { loadPage(); }

void TevMapViewController::loadPropertyMap(pf::Object*) { loadPage(); }

std::optional<std::string> TevMapViewController::pageText() const
{
    auto bundle = pf::Bundle::mainBundle();
    if (!bundle)
        return std::nullopt;
    const std::string path = bundle->pathForResource_ofType_inDirectory("map", "html", "map");
    if (path.empty())
        return std::nullopt;
    pf::FileReadOptions options;
    options.maxSize = 1 << 20;
    auto text = pf::readFileContents(path, options);
    if (!text.ok())
        return std::nullopt;
    auto& d = pf::UserDefaults::standardUserDefaults();
    return TevMapPageText::pageWithTileSettings(std::string(text.value().begin(), text.value().end()),
                                                d.optionalStringForKey(kTileURLTemplateKey).value_or(
                                                    TevMapPageText::kDefaultTileURLTemplate),
                                                d.optionalStringForKey(kTileAttributionKey).value_or(
                                                    TevMapPageText::kDefaultTileAttribution));
}

void TevMapViewController::loadPage()
{
    // Once the page has reported "initialized", further calls do nothing; until then each call
    // loads it anew.
    if (didInitialize())
        return;
    auto bundle = pf::Bundle::mainBundle();
    if (!bundle)
        return;
    const std::string page = bundle->pathForResource_ofType_inDirectory("map", "html", "map");
    if (page.empty())
        return;
    auto text = pageText();
    if (!text)
        return;
    std::error_code ec;
    const fs::path folder = fs::canonical(fs::path(page).parent_path(), ec);
    if (ec)
        return;
    pf::WebResourceScheme::setFolder_forHost(folder.string(), kPageHost);
    pf::WebResourceScheme::setFolder_forHost(kLeafletFolder, kLeafletHost);
    // Called for its effect: the picture host gets its folder before the page can ask for a
    // picture.
    imageFolder();
    // The base address has to be kPageURL, because the redirect method compares the main frame's
    // address with it and would otherwise ignore the page's events.
    webView()->loadHTMLString_baseURL(*text, kPageURL);
    // Must be set before the loop, or sendScript would queue the same scripts again. The exchange
    // empties beforePage_, so they are handed over once, in the order of the calls.
    pageRequested_ = true;
    for (const auto& script : std::exchange(beforePage_, {}))
        sendScript(script);
}

void TevMapViewController::callPage(const std::string& function, const std::string& jsonArgument)
{
    sendScript(function + "(" + jsonArgument + ");");
}

void TevMapViewController::callPage(const std::string& function)
{
    sendScript(function + "();");
}

void TevMapViewController::sendScript(const std::string& script)
{
    // Calls made before the page is asked for wait for it (the web view would
    // run them in the empty page it shows until then).
    if (!pageRequested_) {
        beforePage_.push_back(script);
        return;
    }
    webView()->stringByEvaluatingJavaScriptFromString(script);
}

std::string TevMapViewController::escapeStringForJavaScript(const std::string& text)
{
    // The JSON writer does the escaping, and its outer quotes are then cut off: a"b becomes "a\"b"
    // as JSON and a\"b as the result. jsonString puts the quotes back.
    auto r = TevJSON::jsonRepresentationWithString(text);
    // Text that is no UTF-8 is sent as an empty string rather than damaged.
    if (!r.ok() || r.value().size() < 2)
        return {};
    return r.value().substr(1, r.value().size() - 2);
}

void TevMapViewController::searchLocationWithString(const std::string& text)
{
    if (text.empty())
        return;
    callPage("searchLocation", jsonString(text));
}

void TevMapViewController::jumpToCurLocaleRegion()
{
    ZRInformation* info = ZRInformation::getInformationObject();
    if (!info)
        return;
    const std::string region = info->regionCodeStringOfCurrentUser();
    if (!region.empty())
        searchLocationWithString(region);
}

void TevMapViewController::changeZoomLevel(std::int64_t level)
{
    callPage("changeZoomLevel", std::to_string(std::int32_t(level)));
}

void TevMapViewController::updateZoomLevel() { callPage("getZoomLevel"); }

void TevMapViewController::zoomIn(pf::Object*)
{
    // The stored level follows the "zoom" events that handleEvent takes. A step in goes from 14 to
    // 15 at most; from 15 on, no new level is sent.
    updateZoomLevel();
    if (zoomLevel() <= 14)
        changeZoomLevel(zoomLevel() + 1);
}

void TevMapViewController::zoomOut(pf::Object*)
{
    updateZoomLevel();
    if (zoomLevel() > 0)
        changeZoomLevel(zoomLevel() - 1);
}

void TevMapViewController::setClusterPins(bool on) { callPage(on ? "summarize" : "unsummarize"); }

void TevMapViewController::setMaxZoomLevel(std::int64_t level)
{
    callPage("setMaxZoomLevel", std::to_string(std::int32_t(level)));
}

void TevMapViewController::setMarkerModeBeforeMakeMarkers(const std::string& mode)
{
    callPage("setMarkerModeBeforeMakeMarkers", jsonString(mode));
}

void TevMapViewController::setPropertyMode(bool on)
{
    // Choose the mode before the page asks for its maps parameter, as mapsApiParameter picks
    // "channel-prop" or "channel-map" by this flag. The two page calls below wait in beforePage_
    // if the page is not requested yet.
    propertyMode_ = on;
    setMaxZoomLevel(on ? 15 : 21);
    setMarkerModeBeforeMakeMarkers(on ? "Property" : "MapFunc");
}

void TevMapViewController::jumpToThumbnail(const TevKV3ThumbnailRef& thumbnail)
{
    if (!thumbnail)
        return;
    callPage("thumbnailClicked", jsonString(thumbnail->fullPath()));
}

void TevMapViewController::removeCurrentMarker() { callPage("removeCurrentMarker"); }

void TevMapViewController::removeMarkerWithPath(const std::string& path)
{
    callPage("removeMarkerWithPath", jsonString(path));
}

pf::Dictionary TevMapViewController::mapParam() const
{
    auto bundle = pf::Bundle::mainBundle();
    if (!bundle)
        return {};
    // The file is looked for beside the bundle, not inside it. A missing or unreadable file, or
    // one whose root is not a dictionary, gives an empty dictionary, so the callers use their
    // defaults.
    const fs::path file = fs::path(bundle->bundlePath()).parent_path() / kMapParamFileName;
    auto v = pf::PropertyList::readFromFile(file.string());
    if (!v.ok() || !v.value().isDictionary())
        return {};
    return v.value().dictionaryValue();
}

std::string TevMapViewController::clientFragment() const
{
    const pf::Dictionary param = mapParam();
    // MapParam.plist goes first, and its value is taken as a whole fragment, "client=" included;
    // only the identifier from the user defaults gets that prefix added.
    if (auto it = param.find("client"); it != param.end() && it->second.isString())
        return it->second.stringValue();
    const std::string id = pf::UserDefaults::standardUserDefaults().stringForKey(kClientIdentifierKey);
    return id.empty() ? std::string() : "client=" + id;
}

std::string TevMapViewController::mapsApiParameter() const
{
    // The page gets the client only from MapParam.plist: the service's own
    // identifier is for the signed web-service requests and stays out of the page.
    ZRInformation* info = ZRInformation::getInformationObject();
    std::string channel = "channel=kl3." + (info ? info->getVersion() : std::string()) + ".map.m";
    const pf::Dictionary param = mapParam();
    std::string client;
    if (auto it = param.find("client"); it != param.end() && it->second.isString())
        client = it->second.stringValue();
    if (auto it = param.find(propertyMode_ ? "channel-prop" : "channel-map"); it != param.end() && it->second.isString())
        channel = it->second.stringValue();
    // Without a client the channel is dropped too. With the client "client=abc", version 1.2 and
    // no channel in the file, the result is "&client=abc&channel=kl3.1.2.map.m".
    return client.empty() ? std::string() : "&" + client + "&" + channel;
}

void TevMapViewController::ajaxApiLoaded() { callPage("loadMapsApi", jsonString(mapsApiParameter())); }

void TevMapViewController::initMapNlsData()
{
    ZRLocalize* loc = ZRLocalize::getLocalizeObject();
    pf::Dictionary nls;
    if (loc && loc->hasLocalizedString("IDGZ_SHOOTING_DATE_TIME"))
        nls["Baloon.ShootingDate"] =
            pf::Dictionary{{"descStr", loc->getLocalizedStringWithReplaceEscape("IDGZ_SHOOTING_DATE_TIME")}};
    if (loc && loc->hasLocalizedString("IDGZ_KL3_GPS_ALTITUDE"))
        nls["Baloon.Altitude"] = pf::Dictionary{
            {"descStr", loc->getLocalizedStringWithReplaceEscape("IDGZ_KL3_GPS_ALTITUDE")},
            {"unitMeterStr", "m"},
            {"unitImperialStr", "ft"}};
    auto json = TevJSON::jsonRepresentationWithDictionary(nls);
    // The JSON goes as a quoted string argument, escaped a second time by jsonString, so the page
    // receives text and not an object. Labels without a translation have been left out of it.
    if (json.ok())
        callPage("initNlsData", jsonString(json.value()));
}

// ---- events -----------------------------------------------------------------

void TevMapViewController::webView_willPerformClientRedirectToURL_delay_fireDate_forFrame(pf::WebView* view,
                                                                                         const std::string& url)
{
    // Only moves of our page's own frame are events.
    if (!webView_ || view != webView_.get() || view->mainFrameURL() != kPageURL)
        return;
    handleEvent(url);
}

void TevMapViewController::handleEvent(const std::string& url)
{
    const std::size_t colon = url.find(':');
    if (colon == std::string::npos)
        return;
    const std::string name = lower(url.substr(0, colon));
    // An unknown name leaves before next exists, so no mapEventDelivered is sent for it.
    if (!isNotifyScheme(name))
        return;
    // The page sends its next queued event once this one is taken.
    struct Next {
        TevMapViewController* c;
        // Runs on each return below, also when the pin is unknown or there is no delegate, so that
        // the page's queue goes on. It comes after the delegate calls, since next is destroyed at
        // the end of the method.
        ~Next() { c->callPage("mapEventDelivered"); }
    } next{this};

    // An event about a photo must name one of our pins.
    bool knownPin = true;
    // A message that cannot be parsed leaves the path empty, which is refused unless a pin is
    // stored under the empty path.
    auto pinKnown = [this](const std::string& path) { return pinInfoDict_.count(path) != 0; };
    if (name == "markerpositionchanged") {
        std::string path;
        parseMarkerPositionChangedMsg_fullPath_latitude_longitude(url, &path, nullptr, nullptr);
        knownPin = pinKnown(path);
    } else if (name == "markerremoved") {
        std::string path;
        parseMarkerRemovedMsg_fullPath(url, &path);
        // Looked up before the erase, or the removal would make its own event count as unknown and
        // the delegate would miss it. The entry is already gone when the delegate is told.
        knownPin = pinKnown(path);
        pinInfoDict_.erase(path);
    } else if (name == "markerrightclicked") {
        std::string path;
        parseMarkerRightClickedMsg_fullPath_location(url, &path, nullptr);
        knownPin = pinKnown(path);
    } else if (name == "showpreviewdlg") {
        std::string path;
        parseShowPreviewDialogMsg_fullPath(url, &path);
        knownPin = pinKnown(path);
    } else if (name == "initialized") {
        setDidInitialize(true);
        initMapNlsData();
    } else if (name == "zoom") {
        // The state changes before the delegate is told, so zoomLevel() already gives the new
        // level inside its callback.
        setZoomLevel(zoomLevelWithMsg(url));
    } else if (name == "ajaxapiloaded") {
        ajaxApiLoaded();
    } else if (name == "trackselected") {
        std::uint64_t id = 0;
        if (parseTrackSelectedMsg_logFileID(url, &id))
            setSelectedTrackID(id);
    }
    if (!knownPin)
        return;

    auto d = delegate();
    if (!d)
        return;
    d->mapViewController_receiveNotifyWithMessage(this, url);
    // The delegate may have been replaced during the general notice; the special callback is then
    // left out, so the old one is not called again. "ajaxapiloaded" has no special callback.
    if (delegate() != d)
        return;
    if (name == "tilesloaded")
        d->mapViewControllerTilesLoaded(this);
    else if (name == "initialized")
        d->mapViewControllerInitialized(this);
    else if (name == "markerpositionchanged")
        d->mapViewController_markerPositionChanged(this, url);
    else if (name == "markerremoved")
        d->mapViewController_markerRemoved(this, url);
    else if (name == "closeballoon")
        d->mapViewControllerClosedBalloon(this);
    else if (name == "openballoon")
        d->mapViewControllerOpenedBalloon(this);
    else if (name == "markerrightclicked")
        d->mapViewController_markerRightClicked(this, url);
    else if (name == "zoom")
        d->mapViewController_changedZoomLevel(this, url);
    else if (name == "geocodingfailed")
        d->mapViewController_searchFailed(this, url);
    else if (name == "showpreviewdlg")
        d->mapViewController_showPreviewDialog(this, url);
    else if (name == "trackrightclicked")
        d->mapViewController_trackRightClicked(this, url);
    else if (name == "trackselected")
        d->mapViewController_trackSelected(this, url);
}

std::int64_t TevMapViewController::zoomLevelWithMsg(const std::string& msg)
{
    auto rest = restAfterPrefix(msg, "zoom");
    return rest ? integerOf(*rest) : 0;
}

void TevMapViewController::parseMarkerPositionChangedMsg_fullPath_latitude_longitude(const std::string& msg,
                                                                                    std::string* fullPath,
                                                                                    float* latitude, float* longitude)
{
    if (fullPath)
        fullPath->clear();
    if (latitude)
        *latitude = 0;
    if (longitude)
        *longitude = 0;
    auto rest = restAfterPrefix(msg, "markerpositionchanged");
    if (!rest)
        return;
    // Splitting comes before decoding, so a comma in the path has to arrive as "%2C":
    // "/a%2Cb.jpg,35.5,139.5" gives "/a,b.jpg", 35.5 and 139.5. With fewer than three fields the
    // outputs keep their cleared values.
    const auto fields = splitFields(*rest);
    if (fields.size() < 3)
        return;
    if (fullPath)
        *fullPath = percentDecoded(fields[0]);
    if (latitude)
        *latitude = floatOf(fields[1]);
    if (longitude)
        *longitude = floatOf(fields[2]);
}

void TevMapViewController::parseMarkerRemovedMsg_fullPath(const std::string& msg, std::string* fullPath)
{
    if (!fullPath)
        return;
    fullPath->clear();
    // The whole rest is the path, so a plain comma in it is kept here, unlike in the events that
    // carry several fields.
    if (auto rest = restAfterPrefix(msg, "markerremoved"))
        *fullPath = percentDecoded(*rest);
}

void TevMapViewController::parseShowPreviewDialogMsg_fullPath(const std::string& msg, std::string* fullPath)
{
    if (!fullPath)
        return;
    fullPath->clear();
    if (auto rest = restAfterPrefix(msg, "showpreviewdlg"))
        *fullPath = percentDecoded(*rest);
}

void TevMapViewController::parseMarkerRightClickedMsg_fullPath_location(const std::string& msg, std::string* fullPath,
                                                                        pf::Point* location)
{
    if (fullPath)
        fullPath->clear();
    if (location)
        *location = pf::Point();
    auto rest = restAfterPrefix(msg, "markerrightclicked");
    if (!rest)
        return;
    const auto fields = splitFields(*rest);
    // The path is given even when the coordinates are missing, which is enough for handleEvent to
    // find the pin; the location then stays at its cleared value.
    if (fullPath)
        *fullPath = percentDecoded(fields[0]);
    if (location && fields.size() >= 3)
        *location = pf::Point(double(integerOf(fields[1])), double(integerOf(fields[2])));
}

bool TevMapViewController::parseTrackRightClickedMsg_location_fileID(const std::string& msg, pf::Point* location,
                                                                     std::uint64_t* fileID)
{
    if (location)
        *location = pf::Point();
    if (fileID)
        *fileID = 0;
    auto rest = restAfterPrefix(msg, "trackrightclicked");
    if (!rest)
        return false;
    const auto fields = splitFields(*rest);
    // A message with two fields still fills in the location, although the method then returns
    // false for the missing file ID. A false result therefore does not mean that the location is
    // untouched.
    if (location && fields.size() >= 2)
        *location = pf::Point(double(integerOf(fields[0])), double(integerOf(fields[1])));
    if (fields.size() < 3)
        return false;
    if (fileID)
        *fileID = unsignedOf(fields[2]);
    return true;
}

bool TevMapViewController::parseTrackSelectedMsg_logFileID(const std::string& msg, std::uint64_t* logFileID)
{
    if (logFileID)
        *logFileID = 0;
    auto rest = restAfterPrefix(msg, "trackselected");
    if (!rest)
        return false;
    // True means only that the event matched: an ID that is not a number gives 0 and still counts
    // as parsed, and handleEvent then selects track 0.
    if (logFileID)
        *logFileID = unsignedOf(*rest);
    return true;
}

// ---- the web view's questions -----------------------------------------------

void TevMapViewController::webView_didFailProvisionalLoadWithError_forFrame(pf::WebView*, const pf::WebError& error)
{
    if (error.code <= -1000)
        alert("IDIS_ERR_CONNECT_TO_INTERNET");
}

pf::WebView* TevMapViewController::webView_createWebViewWithRequest(pf::WebView*, const std::string&)
{
    // No window is ever opened, and the map never leaves its page.
    return nullptr;
}

bool TevMapViewController::webView_runJavaScriptAlertPanelWithMessage(pf::WebView*, const std::string& message)
{
    ZRAlertDialogController a;
    a.doAlert(message);
    return true;
}

std::optional<bool> TevMapViewController::webView_runJavaScriptConfirmPanelWithMessage(pf::WebView*,
                                                                                       const std::string& message)
{
    ZRAlertDialogController a;
    return a.doAlertWithCancel(message);
}

std::optional<std::optional<std::string>> TevMapViewController::webView_runJavaScriptTextInputPanelWithPrompt_defaultText(
    pf::WebView*, const std::string& prompt, const std::string& defaultText)
{
    ZRAlertDialogController a;
    return a.doAlertWithInputText_defaultText(prompt, defaultText);
}

std::optional<std::vector<std::string>> TevMapViewController::webView_runOpenPanelForFileButtonWithResultListener(
    pf::WebView*, bool)
{
    return std::vector<std::string>{};
}

std::optional<pf::WebPolicyAction> TevMapViewController::webView_decidePolicyForNavigationAction_request_frame_decisionListener(
    pf::WebView*, const pf::WebNavigationAction& action)
{
    // A clicked link goes to the user's browser and is cancelled here, so the map stays in place.
    // linkURL is preferred, and url serves when it is empty.
    if (action.navigationType == pf::WebNavigationTypeLinkClicked) {
        // http and https only; anything else is refused by the web view.
        (void)pf::WebView::openURLInDefaultBrowser(action.linkURL.empty() ? action.url : action.linkURL);
        return pf::WebPolicyAction::Ignore;
    }
    // The map's own frame shows our page and nothing else.
    const std::string scheme = lower(action.url.substr(0, action.url.find(':')));
    // Only the main frame is held back: a subframe may still load these schemes. Other schemes in
    // the main frame, such as those of the page's events, get Use.
    if (action.isMainFrame && (scheme == "http" || scheme == "https" || scheme == "file" || scheme == "ftp"))
        return pf::WebPolicyAction::Ignore;
    return pf::WebPolicyAction::Use;
}

// Hands over whatever asks for a new window, not only clicked links as the method above does, and
// then cancels it here.
std::optional<pf::WebPolicyAction> TevMapViewController::webView_decidePolicyForNewWindowAction_request_newFrameName_decisionListener(
    pf::WebView*, const pf::WebNavigationAction& action)
{
    (void)pf::WebView::openURLInDefaultBrowser(action.linkURL.empty() ? action.url : action.linkURL);
    return pf::WebPolicyAction::Ignore;
}

// ---- drops ------------------------------------------------------------------

std::optional<bool> TevMapViewController::mapViewCanDropThumbnail(TevMapView*) { return enableDropThumb_; }

std::optional<bool> TevMapViewController::mapView_performDragOperation(TevMapView*, pf::DraggingInfo& info)
{
    auto d = delegate();
    // With no delegate, or one that gives no answer, the drop is refused, so TevMapView gets a
    // definite false.
    if (!d)
        return false;
    return d->mapViewController_performDragOperation(this, info).value_or(false);
}
