// ZRAppController: the application delegate, hub of the process-wide services.
//
// It starts the program in two stages (the second queued on the main queue by
// the first), owns the shared services every component reaches through it, and
// quits in a fixed order. Every call to an outside part goes through its
// ZRShellOutside, so a test can record the order.
//
// Settings: the factory values are registered in two steps at start-up and the
// per-run states reset at every launch. The first step runs before any window
// exists, the second after the catalogue is open; registration never
// overwrites a value the user stored, the resets do. The registration domain
// lives in memory only and is rebuilt at every launch.
#pragma once

#include "platform/Geometry.h"
#include "app/browse/ZRBrowsWindowOwner.h"
#include "app/shell/ZRShellOutside.h"
#include "frameworks/map/TevMapViewControllerProvider.h"
#include "sdk/plugin/ZRZKSignInMemory.h"
#include "libraries/optiondialog/ZROptionDlgApplicationDelegate.h"

#include "platform/Lock.h"
#include "platform/ModalSession.h"
#include "platform/Object.h"
#include "platform/UserDefaults.h"
#include "platform/Value.h"
#include "platform/ui/ApplicationDelegate.h"
#include "platform/ui/Color.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Responder.h"
#include "sdk/devicecom/TevDCCom.h"
#include "sdk/devicecom/TevDeviceDetector.h"
#include "sdk/operations/TevOperationQueue.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class ZRBitmap;
class TevMapViewController;
class ZRExifInfo;
class TevThumbnailCacheService;
struct ZRExifDateTime;
namespace pf {
class Lock;
}
struct ZRAppControllerCacheState;
class ZRSelectionBoxController;
class TevKV3ThumbnailView;

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class ZRPluginModel;
class TevKL3ClientImp;

namespace pf {
class Menu;
class MenuItem;
class Window;
class Timer;
}
class ZRAboutWindowController;
class ZRMenuWindowController;
class ZRVersionInformationDialog;
class TevAsyncNotifyWindowController;
class ZRProgress2DlgController;
class ZRLocalize;
class ZRInformation;
class KVBatchProcessFileSaver;

class ZRAppController : public pf::Responder,
                        public pf::ApplicationDelegate,
                        public TevOperationQueueSingleton,
                        public TevDCComPelkHandlerSingleton,
                        public TevDeviceDetectorSingleton,
                        public ZRBrowsWindowOwner,
                        public ZROptionDlgApplicationDelegate,
                        public TevMapViewControllerProvider,
                        public ZRZKSignInMemory {
public:
    // Works on the application's standard defaults.
    ZRAppController();
    // Works on the given defaults (kept by reference; they must outlive this object).
    explicit ZRAppController(pf::UserDefaults& defaults);

    std::string className() const override { return "ZRAppController"; }

    // The factory catalogue folder, with its leading tilde kept: the application
    // support folder, "TEVARNE", the application name.
    static std::string defaultDBDirectory();

    // Stage 1: the first registration and the first per-run writes; no synchronise.
    void registerUserDefaultsFirst();
    // Stage 2: the second registration, the one-time switch-on of automatic
    // updates and the second per-run writes; ends with a synchronise.
    void registerUserDefaults();
    // A state that describes one run only, written by a step of the launch: the
    // value it starts with (nil: the key is removed).
    struct PerRunState {
        const char* key;
        pf::Value value;
        int step; // 1 registerUserDefaultsFirst, 2 registerUserDefaults
    };
    static const std::vector<PerRunState>& perRunStates();

    pf::UserDefaults& userDefaults() const { return defaults_; }

    ~ZRAppController() override;

    // The outside parts start-up and quit call (the real ones unless a test set others).
    ZRShellOutside& outside() const { return *outside_; }
    void setOutside(std::shared_ptr<ZRShellOutside> outside) { outside_ = std::move(outside); }

    // ---- Launch (ZRAppControllerLaunch.cpp)
    // The main interface file is loaded: localisation table and the delegate's first state.
    void awakeFromNib();
    // Stage 1.
    void applicationDidFinishLaunching(const pf::Notification& n) override;
    // Stage 2; queued on the main queue by stage 1 only.
    void applicationDidFinishLaunching2();
    // The delegate stored by stage 1; nullptr before.
    static ZRAppController* getZRAppController();
    bool checkSystemEnvironment();
    // YES on the systems this build runs on (pf::SystemInfo's rule: Linux with a kernel of 5.8 or later).
    static bool isSupportedSystem(const ZRSystemDescription& system);
    bool checkIsOtherKVLaunched();
    // YES when two of the running programs are older products.
    static bool isOtherKVLaunchedIn(const std::vector<std::string>& runningNames);
    std::shared_ptr<ZRShellBrowseWindow> createBrowsWindow();
    void showMenuOrBrowseWindow();
    void initDeviceCommunication();
    void showFirstLaunchGuide();
    void runAskSendInfoDialog();
    // Whether the consent window is offered for a stored version, the running one and the stored agreement.
    static bool shouldAskSendInfo(const std::optional<std::string>& storedVersion, const std::string& currentVersion,
                                  bool agreed);
    void debugAction();
    void notified(const pf::Notification& n);
    void didUnmountDriveNotification(const pf::Notification& n);
    bool isFirstLaunch() const { return firstLaunch_; }
    bool isStartupComplete() const { return startupComplete_; }
    // The catalogue's parent folder (ZRInformation::catalogueParentFolder).
    static std::string catalogueParentFolder();
    // The catalogue folder of this start: "TevUDDBDirectory" when it names an absolute
    // folder (tilde expanded), else the factory folder in catalogueParentFolder().
    std::string catalogueFolder() const;
    // Switches the application's skin to a design ("tsb", "tsb2"); a name that is
    // not a design of the resources changes nothing.
    void skinChangeTo(const std::string& designName);
    // The main interface file's menu.
    void setMainMenu(std::shared_ptr<pf::Menu> menu) { mainMenu_ = std::move(menu); }
    bool performAction(const std::string& action, pf::Object* sender) override;
    bool respondsToAction(const std::string& action) const override;

    // ---- Quit (ZRAppControllerQuit.cpp)
    pf::TerminateReply applicationShouldTerminate(pf::Application& app) override;
    std::optional<bool> applicationShouldTerminateAfterLastWindowClosed(pf::Application& app) override;
    void exitLibraries();
    void endDeviceCommunication();
    void saveAppVersion();
    void saveConstellationInfo();

    // ---- Shared objects and conveniences (ZRAppControllerServices.cpp)
    const std::shared_ptr<ZRDB>& getDatabase() const { return zrdb_; }
    const std::shared_ptr<ZRDB>& getDatabese() const { return zrdb_; }
    const std::shared_ptr<KVDB>& getKVDatabase() const { return kvdb_; }
    const std::shared_ptr<ZRSkin>& getSkinObject() const { return skin_; }
    const std::shared_ptr<pf::Menu>& getMainMenu() const { return mainMenu_; }
    const std::shared_ptr<ZRShellBrowseWindow>& browseWindowController() const { return browseWindow_; }
    int getCurrentPluginType();
    // Hands files to the browse window's album tool (ZRAppControllerAlbum.cpp); albumID 0:
    // the user picks the album.
    void registerAlbum_defaultTargetAlbumID(const std::vector<std::string>& paths, std::uint64_t albumID);
    void browsWindowDidClose(bool) override { startMenuWindowAlive_ = false; }
    std::shared_ptr<TevOperationQueue> sharedOperationQueue() const override { return operationQueue(); }
    std::shared_ptr<TevOperationQueue> operationQueue() const;
    void setOperationQueue(std::shared_ptr<TevOperationQueue> queue);
    std::shared_ptr<TevDCComPelkHandler> sharedDCComPelkHandler() const override { return pelkHandler_; }
    // The camera detector: made in the second stage of the launch, released at the quit.
    std::shared_ptr<TevDeviceDetector> sharedDeviceDetector() const override { return deviceDetector_; }
    // A camera was connected: the folder records of the catalogue are brought up to date.
    void deviceIsConnected(const pf::Notification& n);
    const std::shared_ptr<TevDCComPelkHandler>& pelkHandler() const { return pelkHandler_; }
    const std::shared_ptr<TevDCComPTPHandler>& sharedDCComPTPHandler() const { return ptpHandler_; }
    const std::shared_ptr<TevDCComPTPHandler>& ptpHandler() const { return ptpHandler_; }
    const std::shared_ptr<TevFaceDetector>& sharedFaceDetector() const { return faceDetector_; }
    const std::shared_ptr<TevFaceRecognizer>& sharedFaceRecognizer() const { return faceRecognizer_; }
    const std::shared_ptr<TevSharedGUIParts>& guiParts() const { return guiParts_; }
    const std::shared_ptr<TevAsyncNotifyWindowController>& asyncNotifyWindowController() const { return banner_; }
    const std::shared_ptr<ZRFileManagerWrapper>& fileManagerWrapper() const { return fileManager_; }
    const std::shared_ptr<TevDirectoryWatcher>& directoryWatcher() const { return directoryWatcher_; }
    const std::shared_ptr<ZRAboutWindowController>& splashController() const { return splash_; }
    // Handed out; never locked by the delegate itself.
    pf::RecursiveLock& qtLock() { return qtLock_; }
    ZRInformation* getInformationObject() const;
    std::string getApplicationName() const;
    ZRLocalize* getLocalizeObject() const;
    const pf::Color& getHighlightColor() const { return highlightColor_; }
    const pf::Color& getDisabledHighlightColor() const { return disabledHighlightColor_; }
    pf::Color defaultCellFrameColor();
    pf::Color defaultCellShadowColor();
    const pf::TextAttributes& defaultCellTextAttr();
    bool isCameraConnected() const { return false; }
    std::string getDSSDurationString(const pf::Value&) const { return "--:--"; }
    bool check_zk_wevra_Usable() const { return true; }
    bool checkOnlineServiceUsable() const override;
    void* getPrintContextDatePointer() const { return printContextDatePointer_; }
    void setPrintContextDatePointer(void* p) { printContextDatePointer_ = p; }
    std::shared_ptr<KVBatchProcessFileSaver> newBatchProcessFileSaver() const;
    void closeColorPanel() const;
    // The text of a localisation ID; the ID itself when the table has none.
    std::string getLocalizedString(const std::string& id) const;
    void shodAlertDialog(const std::string& text) const;
    void shodAlertDialogLocalizeID(const std::string& id) const;
    bool showAlertWithCancelDialog(const std::string& text) const;
    std::shared_ptr<ZRProgress2DlgController> prepareConvertProgress_message(pf::ModalSessionRef* session,
                                                                           const std::string& message) const;
    std::shared_ptr<ZRProgress2DlgController> prepareConvertProgress(pf::ModalSessionRef* session) const;
    void finishConvertProgress(const std::shared_ptr<ZRProgress2DlgController>& dialog) const;
    bool pressedShiftKey() const;
    // The login to the photo-storage service kept while the process runs; it expires at local midnight.
    void setZKLoginID(const std::string& loginID) override;
    void setZKUUID(const std::string& uuid) override;
    void setZKLastLoginDate(std::optional<pf::Date> date) { zkLastLoginDate_ = date; }
    std::optional<pf::Date> zkLastLoginDate() const { return zkLastLoginDate_; }
    bool isValidZKLoginIDAndUUID() const;
    std::optional<std::string> zkLoginID() const override;
    std::optional<std::string> zkUUID() const override;
    // The six virtual folders the shell keeps (cleared at quit).
    std::shared_ptr<ZRDBVirtualFolder> virtualFolderSelectionA, virtualFolderSelectionB, virtualFolderLastSearchResult,
        virtualFolderLastImport, virtualFolderFavorite, virtualFolderCaptureImported;

    // ---- Map (ZRAppControllerMap.cpp)
    // The one map view controller, made on the first call and kept for the life of the delegate.
    std::shared_ptr<TevMapViewController> sharedMapViewController() override;

    // ---- Asynchronous catalogue provider (ZRAppControllerAsyncDB.cpp)
    // A record is shared: a reader keeps what it got although the queue is cleaned up meanwhile.
    using DBRecord = std::shared_ptr<const pf::Dictionary>;
    void startAsyncDBProvide();
    void setObjectToArrayForDBAsyncProvide(DBRecord record);
    DBRecord getDBDictionaryInQueByIndex(std::uint32_t index);
    bool isAsyncDBProvideDidEndAndGetAllObject(std::uint32_t taken);
    bool isAsyncDBProvideDidEnd() const { return asyncProvideEnded_; }
    bool isAsyncDBProvideDidStart() const;
    void finishAsyncDBProvide();
    void finishAsyncThumbCreate();
    void cleanUpVariablesForAsyncDBProvide();
    // Asks the provider thread to end and returns once it has (the thread is joined).
    void setAsyncDBProvideThreadMustExit() override;
    bool isAsyncDBProvideThreadMustExit() const { return asyncProvideMustExit_; }
    // Runs the provider body on a thread of the delegate; it ends with finishAsyncDBProvide.
    // A provider still running is asked to exit and joined first.
    void startAsyncDBProvideThread(std::function<void(ZRAppController&)> body);
    bool isAsyncDBProvideThreadRunning() const { return asyncThreadRunning_; }
    // The time a consumer waits for the queue lock.
    static constexpr double kAsyncDBLockTimeout = 5.0;

    // The registry of function plug-ins; nil until start-up's second stage made it.
    std::shared_ptr<ZRPluginModel> getZRPluginModel() const { return pluginModel_; }
    void setZRPluginModel(std::shared_ptr<ZRPluginModel> model) { pluginModel_ = std::move(model); }

    // --- Thumbnail-cache files and the catalogue's Exif record (ZRAppControllerCache.cpp).
    // Large thumbnails: JPEG at quality 0.5, at most 640 pixels on the long side, in the
    // catalogue's large-thumbnail folder below the source's own absolute path (the middle
    // thumbnail is the same file). Cache files are written to a temporary file and renamed
    // into place; a picture without width or height writes nothing; a cache path never
    // leads out of the cache folder (nor through a link inside it to elsewhere).
    static constexpr int kSaveLargeThumbNoImage = -1;
    static constexpr int kSaveLargeThumbNotWritten = -2; // folder or write failure
    // The fit rule: the size of source fitted to target, keeping the ratio.
    static pf::Size fitSize(pf::Size source, pf::Size target);
    // nullopt when the file was written, else one of the two codes above.
    std::optional<int> saveLargeThumbnail_dstPath_size(const std::string& sourcePath, const std::string& dstPath,
                                                       pf::Size size);
    // The image written (the resized one when resized), or null.
    std::shared_ptr<ZRBitmap> saveLargeThumbnail_dstPath_size_needResize(const std::shared_ptr<ZRBitmap>& image,
                                                                         const std::string& dstPath, pf::Size size,
                                                                         bool needResize);
    // The small-thumbnail record, or nil.
    pf::Value saveLargeThumbnail_dstPath_size_andMakeSmallThumb_smallSize_kind(const std::string& sourcePath,
                                                                                const std::string& dstPath,
                                                                                pf::Size largeSize,
                                                                                const pf::Data* fallbackImageData,
                                                                                pf::Size smallSize,
                                                                                const pf::Value& kind);
    // {"thumbImage", "kind", "repInfo": {"width", "height", "bps", "spp", "hasAlpha",
    // "isPlanar", "rBytes", "pBits"}} of the image fitted to size; nil for no image.
    pf::Value makeSmallThumb_size_kind(const std::shared_ptr<ZRBitmap>& image, pf::Size size, const pf::Value& kind);
    std::shared_ptr<ZRBitmap> getAndSaveMiddleImageByOriginalPath(const std::string& sourcePath);
    std::string getLargeThumbPathByOriginalFullpath(const std::string& sourcePath) const;
    std::string getMiddleThumbPathByOriginalFullpath(const std::string& sourcePath) const;
    std::shared_ptr<ZRBitmap> getLargeThumbImageByPath(const std::string& path) const;
    std::shared_ptr<ZRBitmap> getMiddleThumbImageByPath(const std::string& path) const;
    std::shared_ptr<ZRBitmap> getOriginalThumbImage800pxByPath(const std::string& path) const;
    std::shared_ptr<ZRBitmap> readJPEGFast(const std::string& path) const;
    std::shared_ptr<ZRBitmap> getLargeThumbImageByOriginalFullpath(const std::string& sourcePath) const;
    void removeLargeMiddleThumbByOriginalFullpath(const std::string& sourcePath);
    pf::Value createFolderDataBaseDictionaryAtPath(const std::string& folderPath);
    pf::Value createFolderDataBaseDictionaryAtPath_createLargeThumb_registFlag(const std::string& folderPath,
                                                                                bool createLargeThumb,
                                                                                bool registFlag);
    bool makeDirectories(const std::string& folderPath);
    // {"format", "calendar", "orient", "thumbOrient", "panoMode", "panoNum", "driveMode",
    // "driveNum", "MULTIASPECT_TRIMMING_DICT"}: see the catalogue's file records.
    pf::Value getExifDictionaryForDB(const std::string& path);
    pf::Value getExifDictionaryForDB_exifInfo(const std::string& path, const ZRExifInfo* exifInfo);
    // The lock of a path (plain); the same object for the life of the process.
    std::shared_ptr<pf::Lock> lockForPath(const std::string& path);
    // The thumbnail cache over the shared catalogue's cache folder, taking these
    // per-path locks; never null.
    std::shared_ptr<TevThumbnailCacheService> thumbnailCacheService();
    // Makes it the thumbnail views' cache service; call once the catalogue is open.
    void installCacheServices();

    // --- Selection boxes, colour marks and file-record clean-up (ZRAppControllerSelection.cpp).
    // The selection-box pane's views and the window's selection-box controller; not
    // retained, nil until they exist.
    // The pane's controller and its two box views, learnt when the pane is built (not retained).
    void selectionBoxHadBeenCreated(const std::shared_ptr<ZRSelectionBoxController>& controller);
    bool isPathInSelectionA(const std::string& path);
    bool isPathInSelectionB(const std::string& path);
    bool checkPathFromArrayInSelectionA(const std::vector<std::string>& paths) override;
    bool checkPathFromArrayInSelectionB(const std::vector<std::string>& paths) override;
    std::vector<std::string> pathArrayInSelectionA();
    std::vector<std::string> pathArrayInSelectionB();
    void replaceDirPathInSelectionBoxFrom_to(const std::string& from, const std::string& to) override;
    int markNumForPath(const std::string& path);
    // The mark's colour {red, green, blue, alpha} and name; nullopt / empty for no such mark.
    std::optional<std::vector<double>> markColor(int markNum);
    std::string markName(int markNum);
    std::vector<std::vector<double>> colorMarkColors();
    bool updateMarkNum_with(const std::vector<std::string>& oldPaths, const std::vector<std::string>& newPaths);
    // nil items post the notification without user information.
    void notifyImportedItems(const pf::Value& items);
    void removeAllInfoOfFile(const std::string& path);

    // --- File helpers (ZRAppControllerFileHelpers.cpp).
    std::optional<ZRExifDateTime> suitableDateFromPath(const std::string& path);
    // A TIFF file (type 2) with LZW compression (code 5).
    static bool isCompressTiffPath(const std::string& path);
    std::vector<std::string> removeCompressTiffPathFromArray_isRemove(const std::vector<std::string>& paths,
                                                                      bool* isRemove);
    template <class Thumb>
    std::vector<Thumb> removeCompressTiffThumbnailsFromArray_isRemove(const std::vector<Thumb>& thumbs, bool* isRemove)
    {
        if (isRemove)
            *isRemove = false;
        std::vector<Thumb> out;
        for (const auto& t : thumbs) {
            if (t && isCompressTiffPath(t->fullPath())) {
                if (isRemove)
                    *isRemove = true;
            } else
                out.push_back(t);
        }
        return out;
    }
    pf::Data imageDataOfMPOFile_atIndex(const std::string& path, std::int32_t index);
    std::optional<std::string> getKV1xDBPath();
    void doKV1xDB(pf::Object* sender) { doKV1xDB_needAlert(sender, true); }
    void doKV1xDB_needAlert(pf::Object*, bool) {}
    void doGetZR4Album(pf::Object* sender) { doGetZR4Album_needAlert(sender, true); }
    void doGetZR4Album_needAlert(pf::Object*, bool) {}
    void updateDBByPaths(const std::vector<std::string>&) {}

    // --- Main menu, help, web pages and skins (ZRAppControllerMenu.cpp).
    // The main menu: the application menu (preferences, quit) first, then the
    // browse window's menus, which start-up adopts once the window exists.
    // A function's menu replaces the window's menus while it is current: its items
    // with a submenu are its menus; an item without one names, by its title, one of
    // the application's menus to keep. A menu of commands (items with an action or
    // a tag, no submenu) is the function's one menu, shown after the application
    // menu before the window's.
    // nil brings the application's menus back. Answers YES (the delegate built it).
    bool setPluginMenuToMainMenu(const std::shared_ptr<pf::Menu>& menu) override;
    // The items the main menu starts with (application menu first).
    const std::vector<std::shared_ptr<pf::MenuItem>>& defaultMenuItems() const { return defaultMenuItems_; }
    // Start-menu buttons: the tag opens its function in the browse window (100 quits).
    void menuWindowButtonAction_doHide(std::int32_t tag, std::int32_t doHide);
    void menuWindowDidClose();
    std::int32_t getTagID() const { return lastButtonTag_; }
    void setTagID(std::int32_t tag) { lastButtonTag_ = tag; }
    bool isQSGAlive() const { return quickStartAlive_; }
    // Menu items by tag: 1000 the preferences.
    void doMenu(pf::Object* sender);
    // The help page of the current function (the main page when it has none).
    void doHelp(pf::Object* sender);
    void doHelpEX(pf::Object* sender);
    // The help topic of a function type and its trigger tag.
    static std::string helpIDForPluginType_triggerTag(int pluginType, int triggerTag);
    // Opens a help address; a missing address or file, or a failed open, is told.
    void openHelpWithURL(const std::optional<std::string>& url);
    // The maker's home page, in the web browser.
    void goHP(pf::Object* sender);
    // The designs of the resources' "Skins" folder, in listing order.
    std::vector<std::string> getSkinKeyName() const;
    // Opens the help page of a topic (the main page when it has none).
    void openHelpTopic(const std::string& helpID);
    // The version information dialog, run modally.
    void doAbout(pf::Object* sender);
    // The dialog while it runs (nullptr otherwise).
    ZRVersionInformationDialog* versionInformationDialog() const { return versionDialog_; }
    // A window acting as a modal dialog: it floats, and the main menu's items are off until the end.
    void beginSimulatedModalForWindow(pf::Window& window);
    void endSimulatedModal() { simulatedModal_ = false; }
    bool shouldDisableMenuItem(const pf::MenuItem&) override { return simulatedModal_; }
    // The start-menu window, opened from the Help menu.
    void showStartMenu(pf::Object* sender);
    const std::shared_ptr<ZRMenuWindowController>& menuWContoroller() const { return menuWContoroller_; }

    // --- Preferences (ZRAppControllerOption.cpp).
    // Opens the preferences dialog on the page shown last, announced by
    // "zrOptionDialogWillOpen" and "zrOptionDialogDidClose".
    void doOption(pf::Object* sender) override;
    // Opens it on a page; YES when it was closed with OK.
    bool doOptionWithTab(int tab);
    // Hands the catalogue move to the mover helper "Dbvoy"; on failure the
    // folder setting goes back to oldFolder (removed for nullopt).
    void moveDBLocation(const std::optional<std::string>& oldFolder) override;

    // --- Software update (ZRAppControllerUpdate.cpp).
    // Once per launch, before the browse window shows: at most once an interval, after a question.
    void doAutoUpdateOnlineServices();
    // The manual update command: the browse window's, when there is one.
    void doDownloadUpdater(pf::Object* sender);
    // The interval of "zrUDOptionAutoUpdateIntervalKey" in seconds; nullopt for an unknown index.
    static std::optional<double> autoUpdateInterval(const pf::Value& stored);
    // The installer helper Elevon2 (started here, talked to by its pid) installs a verified image.
    int installSoftwareUpdate(const std::string& imagePath, const std::string& volumeName,
                              const std::string& packageName) override;

    // --- Firmware updater and helper programs (ZRAppControllerFirmware.cpp).
    static constexpr const char* kFirmUpdaterName = "TEVARNE Corvane";
    static constexpr const char* kFirmUpdaterBundleID = "jp.tevarne-imaging.TevDCFWUpdater";
    // The firmware-update site (scheme and host); none: the updater's alert offers Cancel only.
    static constexpr const char* kFirmwareUpdateSiteKey = "TevUDFirmwareUpdateSiteURL";
    void doFirmUpdate(pf::Object* sender) override;
    void installTimerToWatchFirmUpdater();
    void watchFirmUpdaterTimerProc(pf::Timer* timer);
    const std::shared_ptr<pf::Timer>& timerToWatchFirmUpdater() const { return timerToWatchFirmUpdater_; }
    void launchAGPSUtility(pf::Object* sender) override;
    void launchCameraControl() override;
    bool canLaunchAGPSUtility() const override;
    bool canLaunchCameraControl() const override;
    // The firmware-update page with "Ctry" and "Lang"; empty without a valid site.
    std::string firmwareUpdatePageURL() const;

    // --- Capture link (TevKL3ClientImp): made and set up in stage 2, ready at its end, cleaned up at a quit.
    const std::shared_ptr<TevKL3ClientImp>& client() const { return client_; }

    // --- Cache clearing (TevAutoCacheClearCommand, TevManualCacheClearCommand).
    // The edit-cache trimming of the quit: runs TevAutoCacheClearCommand once.
    void trimEditCacheAtQuit();
    // The manual cache clearing of the browse window's menu command; YES when it ran.
    // The window then refreshes and drops the answered dead paths from selection boxes.
    bool runManualCacheClear(std::vector<std::string>* clearedVirtualFolderFiles = nullptr) override;
    // The daily free-space check of the start-up (TevFreeSpaceCheckCommand).
    void runDailyFreeSpaceCheck();

private:
    pf::UserDefaults& defaults_;
    std::shared_ptr<ZRPluginModel> pluginModel_;
    std::shared_ptr<ZRAppControllerCacheState> cacheState_;
    ZRAppControllerCacheState& cacheState();
    std::shared_ptr<ZRShellOutside> outside_ = std::make_shared<ZRShellOutside>();
    void registerStartupObservers();
    void observeSettingsStores();
    void fillColorMarks();
    void installSampleFolders();
    // A catalogue left at the folder of earlier builds comes to its place, once.
    void bringOldCatalogueToItsPlace();
    void loadSkinOfDefaults();
    void closeSplash();
    void writeUsageRecord(std::uint64_t flag, std::int64_t history);
    std::string cameraControlPath() const;
    pf::TerminateReply cancelQuit();

    // Start-up state.
    bool firstLaunch_ = false;
    bool startupComplete_ = false;
    bool startMenuWindowAlive_ = false;
    bool simulatedModal_ = false;
    bool librariesExited_ = false;
    std::shared_ptr<pf::Menu> mainMenu_;
    std::vector<std::shared_ptr<pf::MenuItem>> defaultMenuItems_;
    // The window's menus join the main menu once, when the window is made.
    void adoptWindowMenus(ZRShellBrowseWindow* window);
    void addHelpItems(pf::Menu& help);
    std::int32_t lastButtonTag_ = 0;
    std::shared_ptr<ZRMenuWindowController> menuWContoroller_;
    ZRVersionInformationDialog* versionDialog_ = nullptr;
    bool quickStartAlive_ = false;
    std::shared_ptr<TevOperationQueue> operationQueue_;
    mutable std::mutex queueSlotLock_;
    std::shared_ptr<ZRAboutWindowController> splash_;
    std::shared_ptr<TevAsyncNotifyWindowController> banner_;
    std::shared_ptr<ZRFileManagerWrapper> fileManager_;
    std::shared_ptr<TevFaceDetector> faceDetector_;
    std::shared_ptr<TevFaceRecognizer> faceRecognizer_;
    std::shared_ptr<TevDirectoryWatcher> directoryWatcher_;
    std::shared_ptr<ZRSkin> skin_;
    std::shared_ptr<TevSharedGUIParts> guiParts_;
    std::shared_ptr<ZRDB> zrdb_;
    std::shared_ptr<KVDB> kvdb_;
    std::shared_ptr<TevDCComPelkHandler> pelkHandler_;
    std::shared_ptr<TevDeviceDetector> deviceDetector_;
    std::shared_ptr<TevDCComPTPHandler> ptpHandler_;
    std::shared_ptr<ZRShellBrowseWindow> browseWindow_;
    std::shared_ptr<pf::Timer> timerToWatchFirmUpdater_;
    std::shared_ptr<TevKL3ClientImp> client_;
    pf::RecursiveLock qtLock_;
    pf::Color highlightColor_, disabledHighlightColor_;
    std::optional<pf::Color> cellFrameColor_, cellShadowColor_;
    std::optional<pf::TextAttributes> cellTextAttr_;
    void* printContextDatePointer_ = nullptr;
    std::optional<std::string> zkLoginID_, zkUUID_;
    std::optional<pf::Date> zkLastLoginDate_;
    std::shared_ptr<TevMapViewController> mapViewController_;

    // Asynchronous catalogue provider.
    std::atomic<bool> asyncProvideEnded_{false}, asyncThumbCreateEnded_{false}, asyncProvideMustExit_{false};
    std::atomic<bool> asyncThreadRunning_{false};
    mutable std::timed_mutex asyncQueueLock_;
    std::shared_ptr<std::vector<DBRecord>> asyncQueue_;
    std::mutex asyncThreadLock_;
    std::condition_variable asyncThreadEnded_;
    std::thread asyncThread_;
};
