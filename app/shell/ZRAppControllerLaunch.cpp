// Start-up of the application delegate: the main interface file, stage 1 and stage 2.
#include "app/shell/ZRAppController.h"
#include "app/shell/ZRMenuWindowController.h"

#include "app/browse/ZRBrowsWindowController.h"
#include "app/navigation/TevSourceList.h"
#include "app/navigation/device/TevBrowseExtensionDevice.h"
#include "app/properties/jobs/TevBrowseExtensionExportJob.h"
#include "app/properties/jobs/TevBrowseExtensionUploadTask.h"
#include "app/properties/people/TevBrowseExtensionPeoples.h"
#include "app/shell/TevBrowseExtensionCapture.h"
#include "app/shell/TevDateDescription.h"
#include "app/shell/TevKL3ClientImp.h"
#include "sdk/catalogue/ZRDBVirtualFolder.h"
#include "app/browse/ZRSelectionBoxController.h"

#include "app/shell/TevAskSendInfoWindowController.h"
#include "app/shell/TevOldCatalogueFolder.h"
#include "app/shell/TevSelectModeWindowController.h"
#include "app/shell/ZRAboutWindowController.h"

#include "platform/Path.h"
#include "platform/Bundle.h"
#include "platform/FileManager.h"
#include "platform/Folders.h"
#include "platform/MainQueue.h"
#include "platform/NotificationCenter.h"
#include "platform/SystemInfo.h"
#include "platform/Workspace.h"
#include "platform/ui/Application.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MenuItem.h"
#include "platform/ui/Screen.h"
#include "sdk/catalogue/KVDB.h"
#include "sdk/catalogue/ZRDB.h"
#include "sdk/core/ZRFormatString.h"
#include "sdk/core/ZRInformation.h"
#include "sdk/core/ZRLocalize.h"
#include "sdk/ui/ZRAlertDialogController.h"
#include "sdk/shellparts/TevAsyncNotifyWindowController.h"
#include "sdk/shellparts/TevSharedGUIParts.h"
#include "sdk/ui/ZRSkin.h"
#include "sdk/ui/ZRUtilitiesDialog.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

// Takes the delegate from its first menu to a shown browse window. awakeFromNib loads the strings
// and the menu; applicationDidFinishLaunching decides whether this process may go on, shows the
// splash and queues applicationDidFinishLaunching2 on the main queue. That second stage loads the
// skin, opens the catalogue, sets up the devices, runs the modal guide and consent windows and
// then shows the browser. Both stages reach the system largely through outside(), share their
// results in members and stop early once the application is terminating. Their order matters, as
// later steps read settings and members that earlier ones set.
ZRAppController* gAppController = nullptr;

constexpr const char* kLaunchDateKey = "zrUDBrowseCurrentAppLaunchDateKey";
constexpr const char* kHoskBundleID = "com.tevarne.TEVARNELumio3.hosk";

// The main menu as it starts: the application menu with preferences and quit.
std::shared_ptr<pf::Menu> makeMainMenu(pf::Responder* delegate)
{
    // The titles beginning with IDGZ are keys, turned into text when awakeFromNib localises the
    // menu. The action strings are names that performAction resolves, since the delegate is the
    // target.
    auto menu = std::make_shared<pf::Menu>("MainMenu");
    auto appItem = std::make_shared<pf::MenuItem>(TevApplicationName, "", "");
    menu->addItem(appItem);
    auto appMenu = std::make_shared<pf::Menu>(TevApplicationName);
    auto about = std::make_shared<pf::MenuItem>("IDGZ_KL3_ABOUT_MENU", "doAbout:", "");
    about->setKeyEquivalentModifierMask(0);
    about->setTarget(delegate);
    appMenu->addItem(about);
    appMenu->addItem(pf::MenuItem::separatorItem());
    auto prefs = std::make_shared<pf::MenuItem>("IDGZ_PREFERENCES", "doMenu:", ",");
    prefs->setTag(1000);
    prefs->setTarget(delegate);
    appMenu->addItem(prefs);
    appMenu->addItem(pf::MenuItem::separatorItem());
    auto quit = std::make_shared<pf::MenuItem>("IDGZ_KL3_MENU_QUIT", "terminate:", "q");
    quit->setTarget(delegate);
    appMenu->addItem(quit);
    menu->setSubmenu_forItem(appMenu, appItem.get());
    return menu;
}

} // namespace

// Null until stage 1 has passed its checks, and null again once the registered delegate is
// destroyed.
ZRAppController* ZRAppController::getZRAppController() { return gAppController; }

ZRAppController::~ZRAppController()
{
    menuWContoroller_.reset();
    setAsyncDBProvideThreadMustExit();
    // The observers and the timer hold a bare pointer to this object, so they must be gone before
    // it is. Observers were added to two centres, hence two removals.
    pf::Workspace::sharedWorkspace().notificationCenter().removeObserver(this);
    pf::NotificationCenter::defaultCenter().removeObserver(this);
    if (timerToWatchFirmUpdater_)
        timerToWatchFirmUpdater_->invalidate();
    // Only the registered delegate clears the pointer; destroying another instance leaves it
    // alone.
    if (gAppController == this)
        gAppController = nullptr;
}

std::string ZRAppController::catalogueParentFolder() { return ZRInformation::catalogueParentFolder(); }

std::string ZRAppController::catalogueFolder() const
{
    // A usable setting is an absolute path, cleaned of its closing slashes: "/data/cat//" gives
    // "/data/cat". An empty setting, "/" and a relative "cat" all give the factory folder under
    // catalogueParentFolder(). The length is tested first, so folder[0] is not read from an empty
    // string.
    std::string folder = pf::expandTilde(userDefaults().stringForKey("TevUDDBDirectory"));
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    if (folder.size() < 2 || folder[0] != '/')
        return catalogueParentFolder() + "/" + ZRDB::kRootFolderName;
    return folder;
}

void ZRAppController::awakeFromNib()
{
    auto bundle = pf::Bundle::mainBundle();
    const std::string table = bundle ? bundle->pathForResource_ofType("localizeStrings", "tlc") : std::string();
    // A missing or unreadable table is only reported on stderr; the launch goes on.
    if (table.empty())
        std::fprintf(stderr, "%s: the localisation table localizeStrings.tlc is missing\n", TevApplicationName);
    else if (auto st = ZRLocalize::localizeObject(table); !st)
        std::fprintf(stderr, "%s: %s\n", TevApplicationName, st.errorMessage().c_str());
    if (!mainMenu_)
        mainMenu_ = makeMainMenu(this);
    // Has to follow both the loading of the table and the making of the menu, as it replaces the
    // keys in the one with the texts of the other.
    ZRLocalize::getLocalizeObject()->localizeObjectsRelativeTo(mainMenu_.get());
    printContextDatePointer_ = nullptr;
    virtualFolderSelectionA = virtualFolderSelectionB = virtualFolderLastSearchResult = nullptr;
    virtualFolderLastImport = virtualFolderFavorite = virtualFolderCaptureImported = nullptr;
    banner_ = std::make_shared<TevAsyncNotifyWindowController>();
    timerToWatchFirmUpdater_ = nullptr;
}

// ---- stage 1

void ZRAppController::applicationDidFinishLaunching(const pf::Notification&)
{
    ZRShellOutside& out = outside();
    out.seedRandomNumbers();
    out.initializeBatchClientID();
    out.terminateFaceHelpers();
    out.terminateRedEyeHelpers();
    // An unsupported system ends the launch here, before this stage registers or stores a setting.
    if (!checkSystemEnvironment()) {
        pf::Application::sharedApplication().terminate(nullptr);
        return;
    }
    registerUserDefaultsFirst();
    setOperationQueue(out.createOperationQueue());
    out.setMainThread();
    out.initImageFilterLibrary();
    // Must be read before kLaunchDateKey is written further down, or each launch would look like a
    // later one. The key is written only after the checks, so a launch refused by them does not
    // use up the first one.
    firstLaunch_ = userDefaults().objectForKey(kLaunchDateKey).isNil();
    splash_ = nullptr;
    highlightColor_ = pf::Color::colorWithCalibratedRed(0.89, 0.988, 0.0, 1.0);
    disabledHighlightColor_ = pf::Color::colorWithCalibratedWhite(0.831, 1.0);
    asyncProvideEnded_ = asyncThumbCreateEnded_ = asyncProvideMustExit_ = false;
    startupComplete_ = false;
    fileManager_ = out.createFileManagerWrapper();
    if (checkIsOtherKVLaunched()) {
        pf::Application::sharedApplication().terminate(this);
        // Not ended (the quit was refused): the launch goes on.
        if (pf::Application::sharedApplication().isTerminating())
            return;
    }
    // A second instance of this user ends quietly; the lock holds while the first runs.
    if (!out.acquireSingleInstance()) {
        pf::Application::sharedApplication().terminate(nullptr);
        return;
    }
    faceDetector_ = out.createFaceDetector();
    faceRecognizer_ = out.createFaceRecognizer();
    browseWindow_ = nullptr;
    // Published after the checks, so a process that ends at one of them does not hand out its
    // delegate through getZRAppController.
    gAppController = this;
    userDefaults().setObject_forKey(pf::Value(TevDateDescription(std::time(nullptr))), kLaunchDateKey);
    userDefaults().synchronize();
    userDefaults().setObject_forKey(pf::Value(0), "zrImageEditTempImageAngle");
    out.createInformationObject();
    splash_ = ZRAboutWindowController::initWithWindowNibName("ZRAboutWindow");
    splash_->doAbout(false);
    // Queued rather than called, so this function returns before stage 2 begins. The captured
    // shared pointer keeps the delegate alive until then, which requires that the delegate is
    // itself owned by a shared pointer.
    pf::mainQueue().async([self = std::static_pointer_cast<ZRAppController>(shared_from_this())] {
        self->applicationDidFinishLaunching2();
    });
}

bool ZRAppController::isSupportedSystem(const ZRSystemDescription& system)
{
    pf::KernelVersion kernel;
    kernel.major = system.kernelMajor;
    kernel.minor = system.kernelMinor;
    return pf::SystemInfo::isSupportedSystem(system.systemName, kernel, nullptr);
}

bool ZRAppController::checkSystemEnvironment()
{
    // The skip is asked first, so with it no system description is fetched and no alert can
    // appear.
    if (outside().skipsSystemCheck())
        return true;
    if (isSupportedSystem(outside().systemDescription()))
        return true;
    ZRLocalize* l = ZRLocalize::getLocalizeObject();
    // The alert only tells the user; the quit itself is left to the caller, which acts on the
    // false result.
    outside().showCriticalAlert(l->getLocalizedString("IDGM_KL3_NOT_SUPPORT_LAUNCH_VERSION"),
                                l->getLocalizedString("IDGZ_OK"));
    return false;
}

bool ZRAppController::isOtherKVLaunchedIn(const std::vector<std::string>& runningNames)
{
    // One match is not enough. "TEVARNE Vistra" alone gives false; together with "TEVARNE Vistra
    // 2", or listed twice, it gives true. Names must match in full, case included.
    int matches = 0;
    for (const auto& name : runningNames)
        if (name == "TEVARNE Vistra" || name == "TEVARNE Vistra 2" || name == "TEVARNE Atrel 2")
            if (++matches == 2)
                return true;
    return false;
}

bool ZRAppController::checkIsOtherKVLaunched() { return isOtherKVLaunchedIn(outside().runningApplicationNames()); }

// ---- stage 2

void ZRAppController::applicationDidFinishLaunching2()
{
    ZRShellOutside& out = outside();
    // A quit may have been asked for between the two stages, while this call was waiting in the
    // queue.
    if (pf::Application::sharedApplication().isTerminating())
        return;
    directoryWatcher_ = out.createSharedDirectoryWatcher();
    registerStartupObservers();
    loadSkinOfDefaults();
    guiParts_ = out.createSharedGUIParts();
    // The thumbnail cells draw the shared images.
    TevSharedGUIParts::setSharedParts(guiParts_);
    // The colour set in stage 1 is the fallback and stays when no skin was loaded or the skin
    // lacks this entry.
    if (skin_)
        if (auto c = skin_->colorWithInfoID(0x10000005))
            highlightColor_ = *c;
    out.createThumbIconDataSource();
    out.createHelpDataSource();
    pluginModel_ = out.createPluginModel();
    // The items are noted before createBrowsWindow calls adoptWindowMenus, so the list holds those
    // of the start-up menu.
    defaultMenuItems_.clear();
    if (mainMenu_)
        for (const auto& item : mainMenu_->itemArray())
            defaultMenuItems_.push_back(item);

    // Comes before catalogueFolder() is asked: it can remove the setting that function reads, and
    // the folder opened below would then be the wrong one.
    bringOldCatalogueToItsPlace();
    const std::string parent = catalogueParentFolder();
    const std::string catalogue = catalogueFolder();
    // The upgrade runs only on a library that initialised, and before the catalogue is opened.
    if (out.initializeCatalogueLibrary(catalogue))
        out.upgradeCatalogue(*this);
    zrdb_ = out.openZRDB(catalogue);
    // The catalogue may fail to open and the launch still goes on, so users of zrdb_ such as
    // deviceIsConnected test it for null.
    if (zrdb_) {
        zrdb_->clearDirContentsCache();
        installCacheServices();
    }
    // Takes the parent folder, not the catalogue folder, and zrdb_ as it is, which may be null.
    kvdb_ = out.openKVDB(parent, zrdb_);
    fillColorMarks();
    installSampleFolders();
    out.initializeRawLibraries();
    virtualFolderLastSearchResult = out.lastSearchResultFolder();
    registerUserDefaults();
    // Test hook: quit once the settings are registered (the windows of the launch are then closed by the quit).
    if (std::getenv("LUMIO_QUIT_AFTER_LAUNCH"))
        pf::mainQueue().async([] { pf::Application::sharedApplication().terminate(nullptr); });
    initDeviceCommunication();
    // The client is set up early but told it is ready only near the end of this function, after
    // the windows of the start-up.
    if (TevKL3ClientImp::isAvailable()) {
        client_ = std::make_shared<TevKL3ClientImp>();
        client_->setup();
    }
    // The makers are registered ahead of the first browse window and of restoreSourceList.
    TevBrowseExtensionCapture::registerMaker();
    TevBrowseExtensionDevice::registerMaker();
    TevBrowseExtensionExportJob::registerMaker();
    TevBrowseExtensionUploadTask::registerMaker();
    TevBrowseExtensionPeoples::registerMaker();
    if (!browseWindow_)
        browseWindow_ = createBrowsWindow();
    // The guide is modal and finishes inside this call, so a quit made in it is noticed by the
    // test that follows.
    if (!userDefaults().boolForKey("TevUDDidShowFirstLaunchGuide"))
        showFirstLaunchGuide();
    // A quit from inside a window of the start-up ends the launch here.
    if (pf::Application::sharedApplication().isTerminating())
        return;
    out.setAccessLogReady(true);
    runAskSendInfoDialog();
    if (pf::Application::sharedApplication().isTerminating())
        return;
    // Set only after the modal windows, so a launch that was quit in one of them leaves it false.
    startupComplete_ = true;
    doAutoUpdateOnlineServices();
    showMenuOrBrowseWindow();
    if (browseWindow_) {
        // The source list is restored before the capture row is added, so the row joins the
        // restored list.
        browseWindow_->restoreSourceList();
        browseWindow_->showDataAvailableInLibrary();
        // Files the capture program announced in an earlier run keep their row.
        if (auto captured = ZRDBVirtualFolder::captureImported(); captured && !captured->allPaths().empty())
            if (auto* window = ZRBrowsWindowController::sharedController())
                if (TevSourceList* list = window->sourceListController())
                    list->addCaptureItem();
    }
    out.quitBatchHelper();
    out.checkDailyFreeSpace(*this);
    debugAction();
    if (client_)
        client_->setReady(true);
    out.launchDidComplete();
}

void ZRAppController::registerStartupObservers()
{
    // Three names of the default centre lead to notified(), which tells them apart by name. The
    // unmount notice comes from the workspace's own centre and has its own method. A name added to
    // the list needs a branch in notified() too, or it is dropped without a word.
    auto& center = pf::NotificationCenter::defaultCenter();
    for (const char* name :
         {"zrFreeSpacesAreNotAvalableNotification", "zrRequireCloseAboutDialog", "zrSelectionBoxHadBeenCreatedNotification"})
        center.addObserver_selector_name_object(this, [this](const pf::Notification& n) { notified(n); }, name, nullptr);
    pf::Workspace::sharedWorkspace().notificationCenter().addObserver_selector_name_object(
        this, [this](const pf::Notification& n) { didUnmountDriveNotification(n); },
        pf::kWorkspaceDidUnmountNotification, nullptr);
}

void ZRAppController::loadSkinOfDefaults()
{
    // Written at each load, so any other value stored under this key is replaced.
    userDefaults().setObject_forKey(pf::Value("Pro"), "zrUDOptionSkinKey");
    userDefaults().registerDefaults({{"TevUDSkinDesign", pf::Value("tsb")}});
    std::string design = userDefaults().stringForKey("TevUDSkinDesign");
    // The registered default serves a setting that was not stored; this test serves one stored as
    // an empty string.
    if (design.empty())
        design = "tsb";
    auto bundle = pf::Bundle::mainBundle();
    std::string file = bundle ? bundle->pathForResource_ofType_inDirectory(design, "zrs", "Skins") : std::string();
    // A design whose file is gone falls back to "tsb" for this load, while the setting keeps the
    // name it had.
    if (file.empty() || !pf::FileManager::defaultManager().fileExistsAtPath(file))
        file = bundle ? bundle->pathForResource_ofType_inDirectory("tsb", "zrs", "Skins") : std::string();
    const std::string profile =
        bundle ? bundle->pathForResource_ofType_inDirectory("sRGBColorSpace", "icm", "Profiles") : std::string();
    // The result may be null, which stage 2 allows for before it reads a colour from it.
    skin_ = outside().loadSkin(file, profile);
}

void ZRAppController::skinChangeTo(const std::string& designName)
{
    // Only a design of the resources, by its plain name; anything else keeps the skin.
    if (designName.empty() || designName.find('/') != std::string::npos || designName.find("..") != std::string::npos)
        return;
    const auto designs = getSkinKeyName();
    if (std::find(designs.begin(), designs.end(), designName) == designs.end())
        return;
    // Stored before the reload, because loadSkinOfDefaults takes the design from the settings and
    // not from an argument.
    userDefaults().setObject_forKey(pf::Value(designName), "TevUDSkinDesign");
    loadSkinOfDefaults();
}

void ZRAppController::fillColorMarks()
{
    // Only gaps are filled: a mark that has a colour or a name keeps it. Marks count from 1 and
    // the tables from 0, so mark 2 takes palette entry 3 and the name IDGZ_KV2_MARK_2.
    const auto palette = outside().colorMarkPalette();
    static const int kPaletteIndex[3] = {0, 3, 5};
    static const char* const kNameID[3] = {"IDGZ_KV2_MARK_1", "IDGZ_KV2_MARK_2", "IDGZ_KV2_MARK_3"};
    for (int which = 1; which <= 3; ++which) {
        auto mark = outside().colorMark(which);
        if (!mark)
            continue;
        const std::size_t index = std::size_t(kPaletteIndex[which - 1]);
        // A short palette leaves the colour unset: with 4 entries marks 1 and 2 are served, but
        // mark 3 needs index 5.
        if (!mark->color && index < palette.size())
            outside().setColorMarkColor(which, palette[index]);
        if (mark->name.empty())
            outside().setColorMarkName(which, ZRLocalize::getLocalizeObject()->getLocalizedString(kNameID[which - 1]));
    }
}

void ZRAppController::bringOldCatalogueToItsPlace()
{
    // The destination is the factory folder and not catalogueFolder(), whose setting may still
    // name the old place.
    const std::string oldFolder = TevOldCatalogueFolder::oldCatalogueFolder();
    const auto report = TevOldCatalogueFolder::moveToCurrentPlace(
        oldFolder, catalogueParentFolder() + "/" + ZRDB::kRootFolderName);
    if (report.outcome == TevOldCatalogueFolder::Outcome::NothingToMove)
        return;
    // Settings that name the old folder follow the catalogue (the factory folder applies again).
    for (const char* key : {"TevUDDBDirectory", "TevUDThumbnailCacheDirectory"})
        if (auto stored = userDefaults().optionalStringForKey(key))
            if (pf::expandTilde(*stored) == oldFolder || pf::expandTilde(*stored) == oldFolder + "/")
                userDefaults().removeObjectForKey(key);
    if (report.outcome == TevOldCatalogueFolder::Outcome::Moved) {
        userDefaults().synchronize();
        return;
    }
    std::fprintf(stderr, "%s: the catalogue in \"%s\" was not moved to \"%s\": %s\n", TevApplicationName,
                 report.oldFolder.c_str(), report.newFolder.c_str(), report.reason.c_str());
    // Told once per old folder; the move is tried again at every start.
    constexpr const char* kReportedKey = "TevUDOldCatalogueFolderReported";
    // The key holds the reported path instead of a plain flag, so a different old folder is told
    // about again.
    if (userDefaults().stringForKey(kReportedKey) == report.oldFolder)
        return;
    // The splash is closed before the alert goes up; the later closeSplash calls then find nothing
    // to do.
    closeSplash();
    ZRAlertDialogController alert;
    alert.doAlert(ZRFormatString(ZRLocalize::getLocalizeObject()->getLocalizedString("IDGM_KL3_OLD_CATALOGUE_LEFT_IN_PLACE"),
                                 {report.oldFolder, report.newFolder, report.reason}));
    userDefaults().setObject_forKey(pf::Value(report.oldFolder), kReportedKey);
    userDefaults().synchronize();
}

void ZRAppController::installSampleFolders()
{
    if (userDefaults().boolForKey("UDDidInstallSampleImages"))
        return;
    auto bundle = pf::Bundle::mainBundle();
    pf::FileManager fm;
    std::string copiedSample;
    if (bundle) {
        const std::string& app = bundle->bundlePath();
        const std::string beside = pf::path::parent(app);
        const std::string target = pf::folderPath(pf::FolderKind::Pictures) + "/" + TevApplicationName;
        pf::Status made;
        // The status keeps its default value when the target folder exists. If creating it fails,
        // no copy is tried and that same error is printed for each source folder present.
        if (!fm.isDirectoryAtPath(target))
            made = fm.createDirectoryAtPath_withIntermediateDirectories(target, true);
        for (const char* name : {"Sample", "Panorama"}) {
            const std::string source = beside + "/" + name;
            // A sample folder that was not delivered beside the application is skipped without a
            // message.
            if (!fm.fileExistsAtPath(source)) continue;
            const pf::Status copied = made ? fm.copyItemAtPath_toPath(source, target + "/" + name) : made;
            if (!copied) std::fprintf(stderr, "sample folder %s not copied: %s\n", name, copied.errorMessage().c_str());
        }
        copiedSample = target + "/Sample";
    }
    // Set after one attempt whatever came of it, so a failed copy is not tried again at the next
    // launch.
    userDefaults().setBool_forKey(true, "UDDidInstallSampleImages");
    userDefaults().registerDefaults({{"zrBWOpenDirPathKey", pf::Value(copiedSample)}});
}

void ZRAppController::initDeviceCommunication()
{
    pelkHandler_ = outside().createPelkHandler(std::string(kHoskBundleID) + kTevDCComHoskClientTokenSuffix,
                                               kHoskBundleID, std::string(kHoskBundleID) + ".ClientInterface");
    ptpHandler_ = outside().createPTPHandler();
    // The cameras present are announced once more when the delegate listens.
    deviceDetector_ = TevDeviceDetector::init();
    // The observer is added before the detector is set up again, so that the announcements reach
    // deviceIsConnected.
    pf::NotificationCenter::defaultCenter().addObserver_selector_name_object(
        this, [this](const pf::Notification& n) { deviceIsConnected(n); }, kTevDeviceDetectorDeviceIsConnected,
        deviceDetector_.get());
    // The detector is taken down and armed anew, which is what brings the repeated announcement.
    deviceDetector_->removeDeviceNotificationObserver();
    deviceDetector_->setupDeviceNotificationObserverWithRunLoopMode(pf::kDefaultRunLoopMode);
    // Without a monitor the launch goes on; only the detection of newly plugged cameras is lost.
    if (!deviceDetector_->isArmed())
        std::fprintf(stderr, "%s: cameras plugged into USB are not detected: no udev monitor\n", TevApplicationName);
}

void ZRAppController::deviceIsConnected(const pf::Notification&)
{
    // Both the catalogue and its shared store can be absent; the notice is then dropped.
    if (zrdb_)
        if (const auto& store = zrdb_->folderDBSharedDataStore())
            store->upgradeCache();
}

std::shared_ptr<ZRShellBrowseWindow> ZRAppController::createBrowsWindow()
{
    pf::Rect frame;
    const pf::Value stored = userDefaults().objectForKey("zrUDBrowsWindowFrameIntel64Key");
    // The stored frame is used only if it is text that parses as a rectangle. Failing that the
    // visible part of the main screen is taken, and with no screen at all the frame stays as
    // constructed.
    std::optional<pf::Rect> rect = stored.isString() ? pf::rectFromString(stored.stringValue()) : std::nullopt;
    if (rect)
        frame = *rect;
    else if (!pf::Screen::screens().empty())
        frame = pf::Screen::mainScreen().visibleFrame();
    auto window = outside().createBrowseWindow(*this, frame);
    adoptWindowMenus(window.get());
    return window;
}

void ZRAppController::closeSplash()
{
    // Several paths may close the splash: the guide, the alert about the old catalogue, a
    // notification and the first showing of the browser. The first one closes it and the others
    // return here.
    if (!splash_)
        return;
    splash_->doClose(false);
    splash_ = nullptr;
}

void ZRAppController::showMenuOrBrowseWindow()
{
    startMenuWindowAlive_ = false;
    // Stage 2 has normally made the window already; this makes another attempt if it got none. The
    // tests below allow for a second failure.
    if (!browseWindow_)
        browseWindow_ = createBrowsWindow();
    if (browseWindow_)
        browseWindow_->setPluginObj_browse();
    closeSplash();
    if (browseWindow_) {
        browseWindow_->showWindow();
        browseWindow_->refreshTreeView();
    }
}

void ZRAppController::showFirstLaunchGuide()
{
    closeSplash();
    auto guide = std::make_shared<TevSelectModeWindowController>(*this);
    guide->showWindow(nullptr);
    outside().launchWindowShown("first-run guide");
    // Starts at 0, so a guide without a window counts as nothing chosen, just like one left by its
    // close box.
    pf::ModalResponse answer = 0;
    if (pf::Window* w = guide->window())
        answer = pf::Application::sharedApplication().runModalForWindow(*w);
    guide->close();
    // Left by its close box, Escape or a quit: nothing was chosen and the guide comes
    // again at the next launch; this launch goes on.
    if (answer != 1 || pf::Application::sharedApplication().isTerminating())
        return;
    userDefaults().setBool_forKey(true, "TevUDDidShowFirstLaunchGuide");
    userDefaults().synchronize();
}

bool ZRAppController::shouldAskSendInfo(const std::optional<std::string>& storedVersion,
                                        const std::string& currentVersion, bool agreed)
{
    // The same version does not ask again, whatever the answer was.
    if (storedVersion && *storedVersion == currentVersion)
        return false;
    // Only the leading digits count, and no stored version counts as 0. From "1300" to "1400" an
    // agreed user is not asked, but one who had not agreed is. From "1100" the question comes even
    // after an agreement, as 1100 is below 1200.
    long stored = 0;
    if (storedVersion)
        stored = std::strtol(storedVersion->c_str(), nullptr, 10);
    return !(stored >= 1200 && agreed);
}

void ZRAppController::runAskSendInfoDialog()
{
    const pf::Value stored = userDefaults().objectForKey("TevUDLastAppVersion");
    // A stored value that is not text is treated like none, which leads to the question.
    std::optional<std::string> storedVersion;
    if (stored.isString())
        storedVersion = stored.stringValue();
    ZRInformation* info = ZRInformation::getInformationObject();
    const std::string current = info ? info->getVersionForWeb() : std::string();
    if (!shouldAskSendInfo(storedVersion, current, userDefaults().boolForKey("TevUDAgreeSendInfo")))
        return;
    auto ask = std::make_shared<TevAskSendInfoWindowController>();
    ask->showWindow(nullptr);
    outside().launchWindowShown("consent window");
    pf::ModalResponse answer = 0;
    if (pf::Window* w = ask->window())
        answer = pf::Application::sharedApplication().runModalForWindow(*w);
    // A quit during the question is no answer, so the earlier agreement setting stays untouched.
    if (pf::Application::sharedApplication().isTerminating()) {
        ask->close();
        return;
    }
    // Closed by its close box or Escape: not agreed.
    userDefaults().setBool_forKey(answer == 1 && ask->isAgreed(), "TevUDAgreeSendInfo");
    userDefaults().synchronize();
    ask->close();
}

void ZRAppController::debugAction()
{
    // The import framework's chapter export is not part of this program; the switch is read and left.
    [[maybe_unused]] const bool exportChapters = userDefaults().boolForKey("TevUDDebugExportMRChapters");
}

void ZRAppController::notified(const pf::Notification& n)
{
    if (n.name() == "zrFreeSpacesAreNotAvalableNotification") {
        ZRUtilitiesDialog::showMessage(ZRLocalize::getLocalizeObject()->getLocalizedString("IDGM_NOT_ENOUGH_DISKSPACE"));
    } else if (n.name() == "zrRequireCloseAboutDialog") {
        closeSplash();
    } else if (n.name() == "zrSelectionBoxHadBeenCreatedNotification") {
        // The cast gives null for a missing sender or one of another type, and the notice is
        // ignored. The shared pointer then taken from the sender makes the receiver a co-owner
        // instead of passing the bare pointer on.
        if (auto* boxes = dynamic_cast<ZRSelectionBoxController*>(n.object()))
            selectionBoxHadBeenCreated(std::static_pointer_cast<ZRSelectionBoxController>(boxes->shared_from_this()));
    }
}

void ZRAppController::didUnmountDriveNotification(const pf::Notification& n)
{
    // A notice without a device path, with one that is not text, or without an open catalogue is
    // dropped.
    auto it = n.userInfo().find(pf::kWorkspaceDevicePathKey);
    if (it == n.userInfo().end() || !it->second.isString() || !zrdb_)
        return;
    // Only the folders of the volume that went away.
    zrdb_->clearDirContentsCacheForDirectory(it->second.stringValue());
}

namespace {
// Joins an action name, its colon included, to the method that serves it. respondsToAction and
// performAction walk the same table, so a command added there is known to both.
struct DelegateAction {
    const char* name;
    void (ZRAppController::*run)(pf::Object*);
};
const DelegateAction kDelegateActions[] = {
    {"doOption:", &ZRAppController::doOption}, {"doMenu:", &ZRAppController::doMenu},
    {"doHelp:", &ZRAppController::doHelp},     {"doHelpEX:", &ZRAppController::doHelpEX},
    {"goHP:", &ZRAppController::goHP},
    {"doAbout:", &ZRAppController::doAbout},   {"showStartMenu:", &ZRAppController::showStartMenu},
    {"doFirmUpdate:", &ZRAppController::doFirmUpdate}, {"doDownloadUpdater:", &ZRAppController::doDownloadUpdater},
    {"launchAGPSUtility:", &ZRAppController::launchAGPSUtility},
};
} // namespace

bool ZRAppController::respondsToAction(const std::string& action) const
{
    // Quitting is not in the table, as it goes to the application and not to a method of the
    // delegate; performAction treats it apart as well.
    if (action == "terminate:")
        return true;
    for (const auto& a : kDelegateActions)
        if (action == a.name)
            return true;
    return false;
}

bool ZRAppController::performAction(const std::string& action, pf::Object* sender)
{
    for (const auto& a : kDelegateActions)
        if (action == a.name) {
            (this->*a.run)(sender);
            return true;
        }
    if (action != "terminate:")
        return false;
    // The result says that the action was recognised, not that the program ends: a quit can still
    // be refused.
    pf::Application::sharedApplication().terminate(this);
    return true;
}
