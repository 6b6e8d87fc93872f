// ZRShellOutside: every call that start-up and quit make to the outside parts,
// in one place, so that a test can put a recording double in its stead.
//
// The default implementation makes the real objects and calls the real class
// operations; each operation is one step of the start-up or the quit.
#pragma once

#include "platform/Geometry.h"
#include "platform/ui/Color.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pf {
class Menu;
class Object;
class Window;
}
class TevOperationQueue;
class TevDirectoryWatcher;
class TevSharedGUIParts;
class TevFaceDetector;
class TevFaceRecognizer;
class ZRFileManagerWrapper;
class ZRSkin;
class ZRDB;
class KVDB;
class ZRDBVirtualFolder;
class TevDCComPelkHandler;
class TevDCComPTPHandler;
class ZRAppController;
class ZRPluginModel;

// What the shell asks of the browse window (the window controller behind it).
class ZRShellBrowseWindow {
public:
    virtual ~ZRShellBrowseWindow() = default;
    virtual pf::Window* window() = 0;
    virtual void showWindow() = 0;
    // The window's own checks before it closes (sender the application delegate).
    virtual std::optional<bool> windowShouldClose() = 0;
    virtual bool checkBackgroundExport() = 0;
    virtual void setPluginObj_browse() = 0;
    virtual void refreshTreeView() = 0;
    virtual void restoreSourceList() = 0;
    virtual void showDataAvailableInLibrary() = 0;
    virtual void setSourceListSelectedTab(int tab) = 0;
    // 0 before the first function is current.
    virtual int getCurrentPluginType() = 0;
    virtual void registerAlbum_defaultTargetAlbumID(const std::vector<std::string>& paths, std::uint64_t albumID) = 0;
    // The window's own menus (File, Edit, ... Help), or null.
    virtual pf::Menu* windowMenu() { return nullptr; }
    // Makes the registry's function of the type current; false when it refused or is missing.
    virtual bool setPluginObjOfType(std::int32_t /*type*/) { return false; }
    // The trigger tag the current function was started with.
    virtual std::int32_t currentTriggerTag() { return 0; }
    virtual void doDownloadUpdater(pf::Object* /*sender*/) {}
    // Off while the firmware updater runs (a device view shown goes back).
    virtual void setVisibleOfDeviceTable(bool /*visible*/) {}
};

// The system as the check of the system sees it.
struct ZRSystemDescription {
    std::string systemName;  // uname's sysname
    int kernelMajor = 0, kernelMinor = 0;
    std::string distribution; // os-release PRETTY_NAME
};

class ZRShellOutside {
public:
    virtual ~ZRShellOutside() = default;

    // ---- start-up, stage 1
    virtual void seedRandomNumbers();
    virtual void initializeBatchClientID();
    virtual void terminateFaceHelpers();
    virtual void terminateRedEyeHelpers();
    virtual bool skipsSystemCheck();
    virtual ZRSystemDescription systemDescription();
    virtual void showCriticalAlert(const std::string& message, const std::string& button);
    virtual std::shared_ptr<TevOperationQueue> createOperationQueue();
    virtual void setMainThread();
    virtual void initImageFilterLibrary();
    virtual std::shared_ptr<ZRFileManagerWrapper> createFileManagerWrapper();
    virtual std::vector<std::string> runningApplicationNames();
    // NO when another instance of this user holds the single-instance lock.
    virtual bool acquireSingleInstance();
    virtual std::shared_ptr<TevFaceDetector> createFaceDetector();
    virtual std::shared_ptr<TevFaceRecognizer> createFaceRecognizer();
    virtual void createInformationObject();

    // ---- start-up, stage 2
    virtual std::shared_ptr<TevDirectoryWatcher> createSharedDirectoryWatcher();
    virtual std::shared_ptr<ZRSkin> loadSkin(const std::string& designFile, const std::string& profileFile);
    virtual std::shared_ptr<TevSharedGUIParts> createSharedGUIParts();
    virtual void createThumbIconDataSource();
    virtual void createHelpDataSource();
    virtual std::shared_ptr<ZRPluginModel> createPluginModel();
    virtual bool initializeCatalogueLibrary(const std::string& catalogueFolder);
    virtual void upgradeCatalogue(ZRAppController& controller);
    // The catalogue object of the catalogue folder (its root path).
    virtual std::shared_ptr<ZRDB> openZRDB(const std::string& catalogueFolder);
    virtual std::shared_ptr<KVDB> openKVDB(const std::string& parentFolder, const std::shared_ptr<ZRDB>& zrdb);
    virtual std::vector<pf::Color> colorMarkPalette();
    // The mark's colour (nullopt: none) and name (empty: none); nullopt when there is no such mark.
    struct ColorMark {
        std::optional<pf::Color> color;
        std::string name;
    };
    virtual std::optional<ColorMark> colorMark(int which);
    virtual void setColorMarkColor(int which, const pf::Color& color);
    virtual void setColorMarkName(int which, const std::string& name);
    virtual void initializeRawLibraries();
    virtual std::shared_ptr<ZRDBVirtualFolder> lastSearchResultFolder();
    virtual std::shared_ptr<TevDCComPelkHandler> createPelkHandler(const std::string& token, const std::string& bundleID,
                                                                   const std::string& interfaceID);
    virtual std::shared_ptr<TevDCComPTPHandler> createPTPHandler();
    virtual std::shared_ptr<ZRShellBrowseWindow> createBrowseWindow(ZRAppController& controller, const pf::Rect& frame);
    virtual void setAccessLogReady(bool ready);
    virtual void quitBatchHelper();
    // The daily free-space check (ZRAppControllerCacheClear.cpp).
    virtual void checkDailyFreeSpace(ZRAppController& controller);
    // The launch has shown the browse window; the quit has done its last step. With
    // "LUMIO_TRACE_STARTUP" set in the environment each is told on the standard output.
    virtual void launchDidComplete();
    virtual void quitDidComplete();
    // A window of the launch is shown and waits for the user.
    virtual void launchWindowShown(const std::string& what);

    // ---- quit
    virtual void saveConstellationInfo();
    // A yes/no question; YES when the user agreed.
    virtual bool askYesNo(const std::string& message);
    virtual void trimEditCache(ZRAppController& controller);
    virtual void releaseExportJobProgressWindow();
    virtual void saveAndClearFolderStore(ZRDB* zrdb);
    virtual void removeVirtualFolderTemporaryFiles(ZRDB* zrdb);
    virtual void deleteTemporaryFiles();
    virtual void releaseBatchClientID();
    virtual void releaseFaceHelpers();
    virtual void releaseRedEyeHelpers();
    virtual void releaseSharedDirectoryWatcher(TevDirectoryWatcher* watcher);
    virtual void releaseDBChangesNotifyQueue();
    virtual void releaseCatalogueLibrary();
    virtual void releaseImageFilterLibrary();
    virtual void finalizeRawLibraries();
};
