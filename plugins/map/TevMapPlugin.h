// TevMapPlugin: the map function (type 43, the whole display area).
//
// It moves the one shared map view of the process into its map area, shows the photos of
// the page that opened it in a strip of its own (the page's data source) and as pins on the
// map, and shows the GPS logs of the photos' period (or the logs imported while it is open)
// as tracks. Pins moved or removed on the map are pending edits (TevMapEditInfo) until the
// user leaves the map and answers YES to the save prompt; then each position is written into
// the file (a checked copy renamed over it) and the catalogue, a RAW file's "JPG" partner
// too; files that could not be written are listed once. Matching gives photos positions from
// the logs by their shooting time (TevGPSLogMatcher): automatically, with the zone of each
// log's place asked of the time-zone service off the main thread, or manually with an offset.
//
// The interface "MapPlugin" is built in code: title bar with the go-back button, the strip,
// the control bar (search, zoom 0-21, cluster pins, remove pin, open log, GPS logs, matching)
// and the map container. Timers and observers go through the base class.
#pragma once

#include "frameworks/map/TevMapViewControllerDelegate.h"
#include "plugins/map/TevGPSLogManagerWindowController.h"
#include "plugins/map/TevGPSLogMatcher.h"
#include "plugins/map/TevMapNavigatorWindowController.h"

#include "platform/Value.h"
#include "platform/ui/Event.h"
#include "platform/ui/Menu.h"
#include "sdk/plugin/ZRPlugin.h"
#include "sdk/catalogue/TevKV3Date.h"
#include "sdk/thumbnails/TevKV3Thumbnail.h"
#include "sdk/thumbnails/TevKV3ThumbnailViewDelegate.h"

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
class OperationQueue;
class Responder;
class Button;
class Menu;
class MenuItem;
class PopUpButton;
class ScrollView;
class Slider;
class TextField;
class View;
} // namespace pf
class TevGPSLogData;
class TevGPSLogGroup;
class TevGPSLogGroupedData;
class TevKV3ThumbnailView;
class TevMapEditInfo;
class TevGPSLogMatchingManualWindowController;
class TevMapViewController;
class TevThumbLoadLocationDataOperation;
class ZRProgress2DlgController;
namespace pf {
class ModalSession;
class Timer;
} // namespace pf

class TevMapPlugin : public ZRPlugin,
                     public TevMapViewControllerDelegate,
                     public TevKV3ThumbnailViewDelegate,
                     public TevGPSLogManagerWindowControllerDelegate,
                     public TevMapNavigatorWindowControllerDelegate {
public:
    static constexpr const char* kGPSLogTermTypeKey = "TevUDGPSLogTermType";
    static constexpr const char* kAutoCatTimeIntervalKey = "TevUDGPSLogAutoCatTimeInterval";
    static constexpr const char* kLastSelectedLogDirectoryKey = "TevUDMapPluginLastSelectedLogDirectory";
    static constexpr const char* kDBDirectoryKey = "TevUDDBDirectory";
    static constexpr const char* kAutoCatTimeIntervalChangedNotification = "kTevGPSLogAutoCatTimeIntervalChanged";
    static constexpr const char* kLogManagerIsVisibleKey = "TevUDGPSLogManagerIsVisible";
    static constexpr const char* kTermStartDateKey = "TevUDGPSLogTermStartDate";
    static constexpr const char* kHideMapNavigatorKey = "TevUDHideMapNavigator";
    static constexpr const char* kMapNavigatorFrameName = "TevUDMapNavigatorFrame";
    static constexpr const char* kTermLastDateKey = "TevUDGPSLogTermLastDate";
    static constexpr std::int64_t kPinCountWarningLimit = 100000;
    static constexpr int kMemoryWarningOpening = 20;

    // Tags of the function's commands.
    enum Tag : int {
        kTagSetPin = 2224,
        kTagRemovePin = 2225,
        kTagViewPin = 2240,
        kTagNextLog = 2254,
        kTagPrevLog = 2255,
        kTagDeleteTrack = 2256,
        kTagLogManager = 2258,
        kTagRemoveMarker = 2260,
        kTagMatchLastClickedAuto = 2261,
        kTagMatchLastClickedManual = 2262,
        kTagMatchAllLogs = 2263,
        kTagMatchSelectedAuto = 2264,
        kTagMatchSelectedManual = 2265,
        kTagOpenLogFile = 2266,
        kTagSelectGroupMembers = 2278,
    };

    TevMapPlugin();
    ~TevMapPlugin() override;
    std::string className() const override { return "TevMapPlugin"; }

    // --- Class operations ---
    static ZRPluginInfo getPluginInfo() { return {ZRPluginTypeMap, ZRPluginFormWholeDisplay, 0, 0}; }
    static bool pluginCheckUsableThumbnailsAvailable(const ZRThumbnailViewArray& views);
    static bool checkPluginNeedsInternet() { return true; }
    // Openings of the map in this run of the application (counted in the bundle's code).
    virtual std::int64_t openingCount() const;

    // --- Plug-in contract ---
    bool init() override;
    std::shared_ptr<pf::View> initPluginWithFrame_andPath_parentObj(const pf::Rect& frame,
                                                                    const std::optional<ZRPathArray>& paths,
                                                                    ZRPluginHost* parent) override;
    std::optional<std::shared_ptr<pf::View>> initPluginToolWithFrame_parentObj(const pf::Rect&, ZRPluginHost*) override
    {
        return std::shared_ptr<pf::View>();
    }
    std::optional<std::shared_ptr<pf::Menu>> getPluginMenu() override;
    void pluginViewDidAdd() override;
    std::optional<bool> pluginWillFinish() override;
    std::shared_ptr<TevKV3ThumbnailView> pluginThumbnailView() override { return thumbnailView_; }
    void setupThumbnailView() override;
    std::optional<bool> validateMenuItem(pf::MenuItem& item) override;
    std::optional<bool> validatePluginMenuItem(pf::MenuItem& item) override { return validateMenuItem(item); }

    // --- State ---
    TevMapEditInfo& editInfo() { return *editInfo_; }
    const std::shared_ptr<TevMapViewController>& mapViewController() const { return mapViewController_; }
    const std::shared_ptr<pf::View>& mapViewContainer() const { return mapViewContainer_; }
    bool isVisibleGPSLogData() const;
    bool balloonOpened() const { return balloonOpened_; }
    bool locationDataDidLoad() const { return locationDataDidLoad_; }
    std::int64_t accumulationPinCount() const { return accumulationPinCount_; }
    std::int64_t logType() const { return logType_; }
    const std::set<std::string>& importedLogFiles() const { return importedLogFiles_; }
    std::shared_ptr<TevGPSLogGroupedData> gpsLogGroupedDataTerm() const { return termSet_; }
    std::shared_ptr<TevGPSLogGroupedData> gpsLogGroupedDataImportedFiles() const { return importedSet_; }
    // Paths that the last save could not write (listed to the user once).
    const std::vector<std::string>& lastSaveProblems() const { return saveProblems_; }
    // The manual matching dialog while it runs, else null.
    TevGPSLogMatchingManualWindowController* manualMatchingDialog() const { return manualDialog_; }
    // The progress dialog while the photos' positions load, else null.
    ZRProgress2DlgController* progressDialog() const { return progressDlg_.get(); }
    // YES while an automatic matching waits for the time-zone answers.
    bool isMatching() const { return matching_; }

    // Test accessors: called only by tests.
    // Pins counted as added before (the warning's limit without that many photos).
    void setAccumulationPinCount(std::int64_t count) { accumulationPinCount_ = count; }

    // --- Controls (the control bar) ---
    const std::shared_ptr<pf::TextField>& searchField() const { return searchField_; }
    const std::shared_ptr<pf::Slider>& zoomSlider() const { return zoomSlider_; }
    const std::shared_ptr<pf::Button>& clusterPinsButton() const { return clusterButton_; }
    const std::shared_ptr<pf::Button>& deleteButton() const { return deleteButton_; }
    const std::shared_ptr<pf::Button>& openLogFileButton() const { return openLogButton_; }
    const std::shared_ptr<pf::PopUpButton>& gpsLogMatchingButton() const { return matchingButton_; }
    const std::shared_ptr<pf::Menu>& pluginMenu() const { return pluginMenu_; }

    // --- Control-area commands ---
    void controlAreaViewControllerSearch(pf::Object* sender);
    void controlAreaViewControllerChangeZoomScale(pf::Object* sender);
    void controlAreaViewControllerClusterPins(pf::Object* sender);
    void controlAreaViewControllerDeleteSelection(pf::Object* sender);
    void controlAreaViewControllerOpenLogFile(pf::Object* sender);
    void controlAreaViewControllerGPSLogMatchingWithAllLog(pf::Object* sender);
    void controlAreaViewControllerGPSLogMatchingWithSelectedLogAuto(pf::Object* sender);
    void controlAreaViewControllerGPSLogMatchingWithSelectedLogManual(pf::Object* sender);
    std::optional<bool> controlAreaViewController_validateMenuItem(pf::MenuItem& item);

    // --- Pins and marker edits ---
    void setPin(pf::Object* sender);
    void jumpToPin(pf::Object* sender);
    void removePin(pf::Object* sender);
    void removeSelectedPin(pf::Object* sender);
    void setMarkerPositionChangedInfo_latitude_longitude(const std::string& path, float latitude, float longitude);
    void removeMarkerWithFullPath(const std::string& path);
    void insertThumbnailsHaveLocationData();
    void applyMarkerEditInfo();
    void applyLogEditInfo();
    void selectAllThumbnails(pf::Object* sender);
    void selectSameGroupMemberThumbnails(pf::Object* sender);
    // A host command of the strip's menus (the item's tag).
    void doHostCommand(pf::Object* sender);
    // The JPEG beside a RAW file: the same name with the extension "JPG" in any case.
    static std::optional<std::string> jpegPartnerOf(const std::string& rawPath);

    // --- GPS logs ---
    // Imports log files (the chooser's answer, or the paths given) and shows them.
    void importLogFiles(const std::vector<std::string>& paths);
    void addImportedLogFiles(const std::vector<std::string>& paths);
    void updateGPSLogDataWithThumbnailArray(const std::vector<TevKV3ThumbnailRef>& thumbs);
    void reloadGPSLogData();
    void selectGPSLogGroupedData_withGroupArray(const std::shared_ptr<TevGPSLogGroupedData>& set,
                                               const std::vector<std::shared_ptr<TevGPSLogGroup>>& groups);
    void selectNextTrack(pf::Object* sender);
    void selectPrevTrack(pf::Object* sender);
    void deleteTrack(pf::Object* sender);
    static std::uint64_t prevDateUll(std::uint64_t value);
    static std::uint64_t nextDateUll(std::uint64_t value);
    void regroupingGPSLogData();
    void gpsLogAutoCatTimeIntervalChanged();
    void trackSelectedWithGPSLogFileID(std::uint64_t logFileID);
    void changeVisibilityOfLogGroups_withGroupedData_toVisible(const std::vector<std::shared_ptr<TevGPSLogGroup>>& groups,
                                                               const std::shared_ptr<TevGPSLogGroupedData>& set,
                                                               bool visible);
    // The log files found but not imported whose period meets the photos' (offered for import).
    static std::vector<std::shared_ptr<TevGPSLogData>> findAutoImportGPSLogFileWithDataArray_thumbnailArray(
        const std::vector<std::shared_ptr<TevGPSLogData>>& logs, const std::vector<TevKV3ThumbnailRef>& thumbs);
    // Offers to import the logs found for the shown photos (once the pins are in).
    void offerAutoImportGPSLogFiles();
    void showGPSLogManager(pf::Object* sender);

    // --- Preview and guide ---
    void mapViewController_showPreviewDialog(TevMapViewController*, const std::string& message) override;
    void showPreviewDialog(const std::string& message);
    void previewImageFileWithThumbnail(const TevKV3ThumbnailRef& thumb);
    void previewMovieFileWithThumbnail(const TevKV3ThumbnailRef& thumb);
    // The guide, the first time a user opens the map.
    void showGuideWindow();

    // --- Navigator (photos page) ---
    void showMapNavigator();
    void hideMapNavigator();
    void toggleVisibleOfMapNavigator(pf::Object* sender);
    TevMapNavigatorWindowController* mapNavigator() const { return mapNavigator_.get(); }
    const std::shared_ptr<pf::Button>& mapNavigatorButton() const { return mapNavigatorButton_; }
    bool openedFromPhotosPage() const;
    void mapNavigatorWindowController_timeLineViewDidSelectActiveRangeBoth(TevMapNavigatorWindowController*,
                                                                          TevMapNavigatorView* view) override;

    // --- GPS-log manager window and log edits ---
    void initGPSLogManagerWindowController();
    void exitGPSLogManagerWindowController();
    TevGPSLogManagerWindowController* gpsLogManagerWindowController() const { return manager_.get(); }
    const std::shared_ptr<pf::Button>& gpsLogButton() const { return gpsLogButton_; }
    bool confirmDeleteTrack();
    void deleteTrackWithLogGroup(const std::shared_ptr<TevGPSLogGroup>& group);
    // Pending log edits applied to a loaded set, in their recorded order.
    static void applyEditInfo_toGPSLogGroupedData(const TevMapEditInfo& edits, TevGPSLogGroupedData& set);
    void gpsLogManagerWindowController_deleteLogGroup(TevGPSLogManagerWindowController*, const TevGPSLogGroupRef&) override;
    void gpsLogManagerWindowController_logMatchingWithLogGroup_isAuto(TevGPSLogManagerWindowController*,
                                                                     const TevGPSLogGroupRef&, bool isAuto) override;
    void gpsLogManagerWindowController_changeVisibility_withLogItem(TevGPSLogManagerWindowController*, bool visible,
                                                                   const pf::ObjectRef& item) override;
    void gpsLogManagerWindowControllerChangeType(TevGPSLogManagerWindowController*) override;
    void gpsLogManagerWindowController_splitGPSLogGroup_withLogFile(TevGPSLogManagerWindowController*,
                                                                   const TevGPSLogGroupRef& group,
                                                                   const TevGPSLogFileRef& file) override;
    void gpsLogManagerWindowController_combineGPSLogGroup_toGPSLogGroup(TevGPSLogManagerWindowController*,
                                                                       const TevGPSLogGroupRef& src,
                                                                       const TevGPSLogGroupRef& dst) override;
    bool gpsLogManagerWindowController_defaultLogTermStartDate_lastDate(TevGPSLogManagerWindowController*,
                                                                       std::optional<pf::Date>* start,
                                                                       std::optional<pf::Date>* last) override;
    void gpsLogManagerWindowControllerChangeTerm(TevGPSLogManagerWindowController*) override;

    // --- Matching ---
    // Automatic matching of the shown photos with the groups (the zones of the logs' places
    // are asked off the main thread; the result comes on the main thread).
    void logMatchingAutoWithGroupedData_logGroupArray_nomatchingMessageKey_changeVisibility(
        const std::shared_ptr<TevGPSLogGroupedData>& set, const std::vector<std::shared_ptr<TevGPSLogGroup>>& groups,
        const std::string& messageKey, bool changeVisibility);
    // Manual matching: the dialog asks the offset and whether to match again.
    void logMatchingManualWithGroupedData_logGroupArray(const std::shared_ptr<TevGPSLogGroupedData>& set,
                                                        const std::vector<std::shared_ptr<TevGPSLogGroup>>& groups);
    void logMatchingWithLastClickedLogAuto(pf::Object* sender);
    void logMatchingWithLastClickedLogManual(pf::Object* sender);
    // The matches of the shown photos against the groups; simulation changes nothing.
    std::vector<TevKV3ThumbnailRef> runMatching(const std::vector<std::shared_ptr<TevGPSLogGroup>>& groups,
                                                const TevGPSLogMatchOptions& options,
                                                const std::vector<TevKV3ThumbnailRef>& thumbs,
                                                const std::map<std::uint64_t, pf::TimeZone>& zones, bool simulation);

    // --- Map page events ---
    void mapViewControllerInitialized(TevMapViewController* controller) override;
    void mapViewController_changedZoomLevel(TevMapViewController*, const std::string& message) override;
    void mapViewController_markerPositionChanged(TevMapViewController*, const std::string& message) override;
    void mapViewController_markerRemoved(TevMapViewController*, const std::string& message) override;
    void mapViewController_markerRightClicked(TevMapViewController*, const std::string& message) override;
    void mapViewController_trackRightClicked(TevMapViewController*, const std::string& message) override;
    void mapViewController_trackSelected(TevMapViewController*, const std::string& message) override;
    void mapViewController_searchFailed(TevMapViewController*, const std::string& message) override;
    std::optional<bool> mapViewController_performDragOperation(TevMapViewController*, pf::DraggingInfo& info) override;
    void mapViewControllerOpenedBalloon(TevMapViewController*) override;
    void mapViewControllerClosedBalloon(TevMapViewController*) override;

    // The menus a right click on the map opens (built at each click); for tests and the page.
    std::shared_ptr<pf::Menu> markerMenu();
    std::shared_ptr<pf::Menu> trackMenu();
    std::uint64_t lastRightClickedTrackID() const { return lastRightClickedTrackID_; }
    const std::optional<std::string>& lastRightClickedMarkerFullPath() const { return lastRightClickedMarkerFullPath_; }
    // Pops a map menu up for the track or marker (the field is set while it is open).
    void popUpTrackMenuForLogFileID(std::uint64_t logFileID, const pf::Point& pagePoint);
    void popUpMarkerMenuForPath(const std::string& path, const pf::Point& pagePoint);

    // --- Thumbnail view delegate ---
    void thumbnailViewReloaded(TevKV3ThumbnailView* view) override;
    std::optional<std::shared_ptr<pf::Menu>> thumbnailView_needMenuForEvent(TevKV3ThumbnailView* view,
                                                                            const pf::Event& event) override;

private:
    void loadInterface(const pf::Rect& frame);
    void buildPluginMenu();
    std::shared_ptr<pf::MenuItem> menuItem(const std::string& titleID, int tag, void (TevMapPlugin::*action)(pf::Object*));
    void startLoadingLocationData();
    void locationDataFinished(const pf::Notification& n);
    void scheduleInsertion();
    // The progress dialog of a loading run (cancel stops the loading; the photos known get pins).
    void showProgressWithCancel(bool cancellable);
    void closeProgress();
    void progressTimerProc();
    bool addThumbsProgressProc();
    void checkAccumulationPinCount();
    std::vector<TevKV3ThumbnailRef> shownThumbnails() const;
    TevKV3ThumbnailRef thumbnailWithPath(const std::string& path) const;
    TevKV3ThumbnailRef selectedGroupOfOne() const;
    std::shared_ptr<TevGPSLogGroup> groupOfSelectedTrack() const;
    std::shared_ptr<TevGPSLogGroup> groupOfTrack(std::uint64_t logFileID) const;
    void selectAndFitGroup(const std::shared_ptr<TevGPSLogGroup>& group);
    pf::Event rightClickAt(const pf::Point& pagePoint) const;
    void finishMatching(const std::vector<std::shared_ptr<TevGPSLogGroup>>& groups, const TevGPSLogMatchOptions& options,
                        const std::map<std::uint64_t, pf::TimeZone>& zones, const std::string& messageKey);
    void notifyBanner(const std::string& text);
    std::shared_ptr<TevGPSLogGroupedData> otherSetOf(const std::shared_ptr<TevGPSLogGroupedData>& set) const;
    void importedFilesShown(const std::string& firstPath);
    // The months the photos page shows (year and month of both ends); NO when there are none.
    bool navigatorRange(TevKV3DateComponents* from, TevKV3DateComponents* to) const;

    std::shared_ptr<pf::View> pluginView_;
    std::shared_ptr<pf::View> mapViewContainer_;
    std::shared_ptr<pf::View> controlAreaView_;
    std::shared_ptr<pf::ScrollView> thumbScrollView_;
    std::shared_ptr<TevKV3ThumbnailView> thumbnailView_;
    std::shared_ptr<pf::Button> goBackButton_;
    std::shared_ptr<pf::TextField> searchField_;
    std::shared_ptr<pf::Slider> zoomSlider_;
    std::shared_ptr<pf::Button> clusterButton_, deleteButton_, openLogButton_, gpsLogButton_;
    std::shared_ptr<TevGPSLogManagerWindowController> manager_;
    std::shared_ptr<TevMapNavigatorWindowController> mapNavigator_;
    std::shared_ptr<pf::Button> mapNavigatorButton_;
    bool autoImportOffered_ = false;
    bool showProgress_ = false;
    bool askingHost_ = false;
    std::shared_ptr<ZRProgress2DlgController> progressDlg_;
    std::shared_ptr<pf::ModalSession> progressSession_;
    std::shared_ptr<pf::Timer> progressTimer_;
    bool skipInsertGPSLog_ = false;
    std::shared_ptr<pf::PopUpButton> matchingButton_;
    std::shared_ptr<pf::Menu> pluginMenu_;
    std::shared_ptr<TevMapViewController> mapViewController_;
    std::shared_ptr<TevMapEditInfo> editInfo_;
    std::shared_ptr<pf::OperationQueue> loadQueue_;
    std::shared_ptr<TevThumbLoadLocationDataOperation> loadOperation_;
    std::shared_ptr<TevGPSLogGroupedData> termSet_, importedSet_;
    std::set<std::string> importedLogFiles_;
    std::vector<std::string> saveProblems_;
    std::optional<std::string> lastRightClickedMarkerFullPath_;
    std::uint64_t lastRightClickedTrackID_ = 0;
    std::int64_t accumulationPinCount_ = 0;
    std::int64_t logType_ = 0;
    bool balloonOpened_ = false;
    bool locationDataDidLoad_ = false;
    bool insertionScheduled_ = false;
    bool inInsertion_ = false;
    bool matching_ = false;
    TevGPSLogMatchingManualWindowController* manualDialog_ = nullptr;
    std::shared_ptr<pf::Responder> menuTarget_;
    std::shared_ptr<std::atomic<bool>> alive_ = std::make_shared<std::atomic<bool>>(true);
};
