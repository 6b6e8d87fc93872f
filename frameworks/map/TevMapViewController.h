// TevMapViewController: the one map view of the process. It hosts the map page
// (Resources/map/map.html on Leaflet) in a TevMapView, calls the page's functions,
// hears its events, puts photos on the map as pins and GPS-log groups as tracks,
// and asks the map web services (addresses, distances, time zones).
//
// The application delegate makes it on the first request (sharedController) and
// keeps it for its own life. Two users take turns: the property panel's map pane
// (property mode, loadPropertyMap) and the map function (map mode, load). Each
// sets itself as the delegate when it takes the controller; the delegate is held
// weakly, so a user that is gone never hears an event.
//
// The page is loaded once: after its "initialized" event (didInitialize) loading
// does nothing, and both users share the running page. Every page call is one
// script whose arguments are written as JSON text. Events are the page's moves of
// its own main frame to "<event>:<arguments>"; any other address is no event.
//
// Settings (user defaults): the tile server's address template and attribution,
// the web-service host, the client identifier and the signing key; see the k...Key
// constants. Key and identifier never reach the page or a log.
//
// Main thread only, except the web-service operations, which may be called on any
// thread and block the caller for one bounded request each.
#pragma once

#include "frameworks/map/TevMapPinInfo.h"
#include "frameworks/map/TevMapView.h"
#include "frameworks/map/TevMapViewControllerDelegate.h"
#include "frameworks/map/TevMapViewControllerProvider.h"
#include "frameworks/map/TevMapViewDelegate.h"

#include "sdk/thumbnails/TevKV3Thumbnail.h"

#include "platform/Geometry.h"
#include "platform/Object.h"
#include "platform/Value.h"
#include "platform/web/WebFrameLoadDelegate.h"
#include "platform/web/WebPolicyDelegate.h"
#include "platform/web/WebUIDelegate.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace pf {
class View;
}

class TevGPSLogGroup;
class TevGPSLogGroupedData;
class TevMapViewController;

class TevMapViewController : public pf::Object,
                             public TevMapViewDelegate,
                             public pf::WebFrameLoadDelegate,
                             public pf::WebUIDelegate,
                             public pf::WebPolicyDelegate {
public:
    // Settings.
    static constexpr const char* kTileURLTemplateKey = "TevUDMapTileURLTemplate";   // "{z}/{x}/{y}" and "{s}"
    static constexpr const char* kTileAttributionKey = "TevUDMapTileAttribution";   // plain text
    static constexpr const char* kWebServiceHostKey = "TevUDMapWebServiceHost";     // "host[:port]"
    static constexpr const char* kClientIdentifierKey = "TevUDMapClientIdentifier"; // may be empty
    static constexpr const char* kSigningKeyKey = "TevUDMapSigningKey";             // URL-safe Base64, 20 bytes
    // An extra certificate authority (PEM file) trusted by the web-service requests.
    static constexpr const char* kTrustedCAFileKey = "TevUDMapTrustedCAFile";
    static constexpr const char* kMapParamFileName = "MapParam.plist";

    static constexpr std::size_t kMaxPinCount = 10000;
    static constexpr std::int64_t kAccumulationLimit = 400001;
    static constexpr std::size_t kMaxTrackPointsPerCall = 50000;

    TevMapViewController();
    ~TevMapViewController() override;
    std::string className() const override { return "TevMapViewController"; }

    // The application delegate's controller; null when the delegate has none.
    static std::shared_ptr<TevMapViewController> sharedController();
    // The 13 page events.
    static const std::set<std::string>& notifySchemeSet();
    static bool isNotifyScheme(const std::string& name);

    // The controller's view (made on first use, with the web view in it).
    const std::shared_ptr<pf::View>& view();
    TevMapView* webView();

    // Fields.
    std::map<std::string, TevMapPinInfoRef>& pinInfoDict() { return pinInfoDict_; }
    void setPinInfoDict(std::map<std::string, TevMapPinInfoRef> pins) { pinInfoDict_ = std::move(pins); }
    std::shared_ptr<TevMapViewControllerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<TevMapViewControllerDelegate>& delegate) { delegate_ = delegate; }
    bool enableDropThumb() const { return enableDropThumb_; }
    void setEnableDropThumb(bool on) { enableDropThumb_ = on; }
    bool shouldAdjustViewAreaWithThumbnail() const { return shouldAdjustViewAreaWithThumbnail_; }
    void setShouldAdjustViewAreaWithThumbnail(bool on) { shouldAdjustViewAreaWithThumbnail_ = on; }
    bool didInitialize() const { return didInitialize_.load(); }
    void setDidInitialize(bool on) { didInitialize_ = on; }
    std::int64_t zoomLevel() const { return zoomLevel_.load(); }
    void setZoomLevel(std::int64_t level) { zoomLevel_ = level; }
    bool propertyMode() const { return propertyMode_; }
    // Stores the mode and tells the page its zoom limit (15 / 21) and marker mode.
    void setPropertyMode(bool on);
    std::int64_t accumulationPinCount() const { return accumulationPinCount_; }
    void setAccumulationPinCount(std::int64_t n) { accumulationPinCount_ = n; }
    std::int64_t accumulationTrackCount() const { return accumulationTrackCount_; }
    void setAccumulationTrackCount(std::int64_t n) { accumulationTrackCount_ = n; }
    std::shared_ptr<TevGPSLogGroupedData> gpsLogData() const;
    void setGpsLogData(std::shared_ptr<TevGPSLogGroupedData> data);
    std::uint64_t selectedTrackID() const { return selectedTrackID_.load(); }
    void setSelectedTrackID(std::uint64_t id) { selectedTrackID_ = id; }
    bool hideAccumulationPinAndTrackCountError() const { return hideAccumulationError_; }
    void setHideAccumulationPinAndTrackCountError(bool on) { hideAccumulationError_ = on; }

    // Loading the page (the sender is ignored): map mode and property mode.
    void load(pf::Object* sender = nullptr);
    void loadPropertyMap(pf::Object* sender = nullptr);

    // Page control.
    void searchLocationWithString(const std::string& text);
    void jumpToCurLocaleRegion();
    void changeZoomLevel(std::int64_t level);
    void updateZoomLevel();
    void zoomIn(pf::Object* sender = nullptr);
    void zoomOut(pf::Object* sender = nullptr);
    void setClusterPins(bool on);
    void setMaxZoomLevel(std::int64_t level);
    void setMarkerModeBeforeMakeMarkers(const std::string& mode);
    void jumpToThumbnail(const TevKV3ThumbnailRef& thumbnail);
    void removeCurrentMarker();
    void removeMarkerWithPath(const std::string& path);
    // The text's escapes for a place between double quotes of a script: backslash,
    // quote, control characters, U+2028 and U+2029.
    static std::string escapeStringForJavaScript(const std::string& text);

    // Pins and tracks.
    // before, when given, runs before each thumbnail; false stops the run.
    std::vector<TevKV3ThumbnailRef> addThumbnailsFromArray_withInvocation(const std::vector<TevKV3ThumbnailRef>& thumbs,
                                                                          const std::function<bool()>& before);
    std::vector<TevKV3ThumbnailRef> addThumbnailsFromArray(const std::vector<TevKV3ThumbnailRef>& thumbs);
    std::vector<TevKV3ThumbnailRef> addThumbnailsFromArray_withPoint(const std::vector<TevKV3ThumbnailRef>& thumbs,
                                                                     pf::Point point);
    void clear();
    void removeAllMarkers();
    std::optional<std::string> createThumbnailImageWithThumb(const TevKV3ThumbnailRef& thumb);
    std::optional<std::string> createPinImageWithThumb_pinImage(const TevKV3ThumbnailRef& thumb, const pf::ImageRef& pin);
    bool checkAccumulationPinAndTrack();
    void addTrackWithLogGroupArray(const std::vector<std::shared_ptr<TevGPSLogGroup>>& groups);
    void clearGPSLogData();
    void fitToGPSLogDataWithLogFileID(std::uint64_t logFileID);
    void selectTrackWithLogFileID(std::uint64_t logFileID);
    void removeTrackWithLogFileID(std::uint64_t logFileID);
    // The JSON objects the page receives: {"photos": [...]} and {"positions": [...]}.
    static pf::Dictionary markerListWithPins(const std::vector<TevMapPinInfoRef>& pins);
    static pf::Dictionary trackListWithGroups(const std::vector<std::shared_ptr<TevGPSLogGroup>>& groups,
                                              std::size_t* pointCount);

    // Event messages (see TevMapViewControllerDelegate).
    static std::int64_t zoomLevelWithMsg(const std::string& msg);
    static void parseMarkerPositionChangedMsg_fullPath_latitude_longitude(const std::string& msg, std::string* fullPath,
                                                                          float* latitude, float* longitude);
    static void parseMarkerRemovedMsg_fullPath(const std::string& msg, std::string* fullPath);
    static void parseShowPreviewDialogMsg_fullPath(const std::string& msg, std::string* fullPath);
    static void parseMarkerRightClickedMsg_fullPath_location(const std::string& msg, std::string* fullPath,
                                                             pf::Point* location);
    static bool parseTrackRightClickedMsg_location_fileID(const std::string& msg, pf::Point* location,
                                                          std::uint64_t* fileID);
    static bool parseTrackSelectedMsg_logFileID(const std::string& msg, std::uint64_t* logFileID);

    // Web services (any thread; each blocks for one bounded request).
    std::optional<std::string> addressWithLatitude_longitude_matchingType(double latitude, double longitude,
                                                                          std::int64_t matchingType);
    std::optional<std::string> distanceBetweenLatitude_longitude_latitude_longitude(double startLatitude,
                                                                                    double startLongitude,
                                                                                    double endLatitude,
                                                                                    double endLongitude);
    // The offset of the place's zone from UTC at the given moment (seconds since
    // 1970), daylight saving included; NO (offset untouched) when it cannot be had.
    bool getGMTOffsetSecond_withLatitude_longitude_atTime(std::int64_t* offset, double latitude, double longitude,
                                                        std::int64_t unixTime);
    // The IANA name of the place's zone ("timeZoneId" of the answer); nullopt when it cannot be had.
    std::optional<std::string> timeZoneIDWithLatitude_longitude_atTime(double latitude, double longitude,
                                                                       std::int64_t unixTime);
    std::optional<pf::Data> requestReverseGeoCodingWithLatitude_longitude(double latitude, double longitude);
    std::optional<pf::Data> requestDistanceMatrixWithStartLatitude_startLongitude_endLatitude_endLongitude(
        double startLatitude, double startLongitude, double endLatitude, double endLongitude);
    std::optional<pf::Data> requestTimeZoneWithLatitude_longitude_atTime(double latitude, double longitude,
                                                                         std::int64_t unixTime);
    // The URL-safe Base64 HMAC-SHA1 of the text under the signing key; nullopt without a usable key.
    static std::optional<std::string> signatureWithString_key(const std::string& text, const std::string& key);
    std::optional<std::string> signatureWithString(const std::string& text) const;
    // Address choosers over a decoded geocoding answer.
    static std::optional<std::string> findAddressComponentsHasTypeLocality(const pf::Value& answer);
    static std::optional<std::string> findAddressComponentsHasTypeDeepSublocality(const pf::Value& answer);
    static std::optional<std::string> findAddressComponentsForList(const pf::Value& answer);
    static std::optional<std::string> findAddressComponentsForDetail(const pf::Value& answer);
    static const pf::Dictionary* findAddressComponentsHasType_withRespDict(const std::vector<std::string>& types,
                                                                          const pf::Value& answer);
    static std::int64_t sublocalityLevelWithTypesArray(const pf::Array& types);
    static std::optional<std::string> findDistanceFromRowDict(const pf::Value& row);
    // The client fragment ("client=..." or MapParam's "client"); empty sends no client.
    std::string clientFragment() const;
    // The parameter loadMapsApi gets: "&<client>&<channel>", or empty without a client.
    std::string mapsApiParameter() const;

    // TevMapViewDelegate.
    std::optional<bool> mapView_performDragOperation(TevMapView* view, pf::DraggingInfo& info) override;
    std::optional<bool> mapViewCanDropThumbnail(TevMapView* view) override;

    // Web view delegates.
    void webView_didFailProvisionalLoadWithError_forFrame(pf::WebView*, const pf::WebError& error) override;
    void webView_willPerformClientRedirectToURL_delay_fireDate_forFrame(pf::WebView*, const std::string& url) override;
    pf::WebView* webView_createWebViewWithRequest(pf::WebView*, const std::string& url) override;
    bool webView_runJavaScriptAlertPanelWithMessage(pf::WebView*, const std::string& message) override;
    std::optional<bool> webView_runJavaScriptConfirmPanelWithMessage(pf::WebView*, const std::string& message) override;
    std::optional<std::optional<std::string>> webView_runJavaScriptTextInputPanelWithPrompt_defaultText(
        pf::WebView*, const std::string& prompt, const std::string& defaultText) override;
    std::optional<std::vector<std::string>> webView_runOpenPanelForFileButtonWithResultListener(pf::WebView*,
                                                                                                bool) override;
    std::optional<pf::WebPolicyAction> webView_decidePolicyForNavigationAction_request_frame_decisionListener(
        pf::WebView*, const pf::WebNavigationAction& action) override;
    std::optional<pf::WebPolicyAction> webView_decidePolicyForNewWindowAction_request_newFrameName_decisionListener(
        pf::WebView*, const pf::WebNavigationAction& action) override;

    // The page's base address and the folder of the pins' temporary pictures.
    static constexpr const char* kPageURL = "lumio-resource://map/map.html";
    std::string imageFolder();
    // The page text as it is loaded: the map resources with the tile settings filled in.
    std::optional<std::string> pageText() const;

private:
    void awakeFromNib();
    void loadPage();
    void callPage(const std::string& function, const std::string& jsonArgument);
    void callPage(const std::string& function);
    void sendScript(const std::string& script);
    void handleEvent(const std::string& url);
    void ajaxApiLoaded();
    void initMapNlsData();
    void pageMessage(const std::string& name, const pf::Value& body);
    void sendMarkers(const std::string& function, const std::vector<TevMapPinInfoRef>& pins, bool withZero);
    TevMapPinInfoRef makePin(const TevKV3ThumbnailRef& thumb, bool withPinPicture, const pf::ImageRef& pin);
    // The one placing of pins: located thumbnails (before, when given, runs before each),
    // or with a drop point every thumbnail at that point.
    std::vector<TevKV3ThumbnailRef> addPins(const std::vector<TevKV3ThumbnailRef>& thumbs, const std::function<bool()>& before,
                                            const std::optional<pf::Point>& dropPoint);
    pf::ImageRef pinGraphic() const;
    std::optional<pf::Data> fetch(const std::string& url) const;
    std::optional<std::string> geocodingURLWithAddress(const std::string& address) const;
    std::string serviceOrigin(bool secure) const;
    pf::Dictionary mapParam() const;

    std::shared_ptr<pf::View> view_;
    std::shared_ptr<TevMapView> webView_;
    std::map<std::string, TevMapPinInfoRef> pinInfoDict_;
    std::weak_ptr<TevMapViewControllerDelegate> delegate_;
    bool enableDropThumb_ = false;
    bool shouldAdjustViewAreaWithThumbnail_ = true;
    std::atomic<bool> didInitialize_{false};
    std::atomic<std::int64_t> zoomLevel_{0};
    bool propertyMode_ = true;
    std::int64_t accumulationPinCount_ = 0;
    std::int64_t accumulationTrackCount_ = 0;
    std::shared_ptr<TevGPSLogGroupedData> gpsLogData_;
    std::atomic<std::uint64_t> selectedTrackID_{0};
    bool hideAccumulationError_ = false;
    std::string imageFolder_;
    bool pageRequested_ = false;
    std::vector<std::string> beforePage_;
    std::shared_ptr<std::atomic<bool>> alive_;
};
