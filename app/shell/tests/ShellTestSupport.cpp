/*
 * Sets up and runs the whole program inside a test process, with its contacts to the outside
 * logged. A PrivateHome comes first, because it turns the environment to fresh folders; settings
 * are then preset if wanted, makeController joins a controller to the recorder, and runApplication
 * drives the launch, the test's hook and the quit. The recorder logs a call by name and then
 * mostly passes it on to the real ZRShellOutside. Calls that end the face and red-eye helpers are
 * only logged, and checks, alerts and questions use values that the test has set.
 */
#include "ShellTestSupport.h"

#include "app/shell/ZRPluginModel.h"
#include "platform/MainQueue.h"
#include "platform/ModalSession.h"
#include "platform/RunLoop.h"
#include "platform/Timer.h"
#include "platform/UserDefaults.h"
#include "platform/ui/Application.h"
#include "sdk/catalogue/KVDB.h"
#include "sdk/catalogue/ZRDB.h"
#include "sdk/catalogue/ZRDBVirtualFolder.h"
#include "sdk/core/ZRInformation.h"
#include "sdk/shellparts/TevDirectoryWatcher.h"
#include "sdk/shellparts/TevFaceObjects.h"
#include "sdk/shellparts/TevSharedGUIParts.h"
#include "sdk/shellparts/ZRFileManagerWrapper.h"
#include "sdk/ui/ZRSkin.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;

namespace shelltest {

// The environment belongs to the whole process and is not put back, so a home must be made before
// anything reads the settings, and of two homes the later one counts.
PrivateHome::PrivateHome()
{
    // An array and not a pointer to the literal, because mkdtemp writes the unique name over the
    // X's in place.
    char tmpl[] = "/tmp/lumio-shell-XXXXXX";
    root = ::mkdtemp(tmpl);
    // No "share" folder is made, so XDG_DATA_DIRS below names a path that does not exist and data
    // files installed on the machine are not found through it.
    for (const char* sub : {"config", "data", "cache", "tmp", "runtime", "Pictures"})
        fs::create_directories(root + "/" + sub);
    // The XDG rules want the runtime folder open to its owner alone; replace sets exactly these
    // rights, whatever the umask has left.
    fs::permissions(root + "/runtime", fs::perms::owner_all, fs::perm_options::replace);
    ::setenv("HOME", root.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (root + "/cache").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", (root + "/runtime").c_str(), 1);
    ::setenv("TMPDIR", (root + "/tmp").c_str(), 1);
    ::setenv("XDG_DATA_DIRS", (root + "/share").c_str(), 1);
}

PrivateHome::~PrivateHome()
{
    // What the settings hold is stored now, not into the removed home when the process ends.
    pf::UserDefaults::standardUserDefaults().synchronize();
    // With an error code the removal reports failure without throwing, which matters in a
    // destructor.
    std::error_code ec;
    fs::remove_all(root, ec);
}

// Compares complete entries, so a mark's number is part of the text: "ZRDBColorMark setColor 1" is
// counted, "ZRDBColorMark setColor" is not.
long RecordingOutside::count(const std::string& s) const { return std::count(log.begin(), log.end(), s); }

// Starts at the first of several equal entries. When the entry is absent the whole log comes back,
// not an empty list, so a caller that must know has to ask count first.
std::vector<std::string> RecordingOutside::from(const std::string& first) const
{
    auto it = std::find(log.begin(), log.end(), first);
    return std::vector<std::string>(it == log.end() ? log.begin() : it, log.end());
}

// Logged before the real call, here and in the other forwarding methods, so an entry made during
// that call comes after its own.
void RecordingOutside::seedRandomNumbers() { record("seedRandomNumbers"); ZRShellOutside::seedRandomNumbers(); }
void RecordingOutside::initializeBatchClientID() { record("KVBatchProcessFileSaver initializeClientID"); ZRShellOutside::initializeBatchClientID(); }
void RecordingOutside::terminateFaceHelpers() { record("TevKlfManager terminateAllClients"); }
void RecordingOutside::terminateRedEyeHelpers() { record("TevKlrManager terminateAllClients"); }
bool RecordingOutside::skipsSystemCheck() { record("TevDebugParam SkipCheckSystemEnvironment"); return skipCheck; }
ZRSystemDescription RecordingOutside::systemDescription() { record("system information"); return system; }
void RecordingOutside::showCriticalAlert(const std::string& message, const std::string&)
{
    record("critical alert");
    alerts.push_back(message);
}
std::shared_ptr<TevOperationQueue> RecordingOutside::createOperationQueue() { record("TevOperationQueue new"); return ZRShellOutside::createOperationQueue(); }
void RecordingOutside::setMainThread() { record("ZRUtilsSetMainThread"); ZRShellOutside::setMainThread(); }
void RecordingOutside::initImageFilterLibrary() { record("ZRImageFilter initLibrary"); ZRShellOutside::initImageFilterLibrary(); }
std::shared_ptr<ZRFileManagerWrapper> RecordingOutside::createFileManagerWrapper() { record("ZRFileManagerWrapper createInstance"); return ZRShellOutside::createFileManagerWrapper(); }
std::vector<std::string> RecordingOutside::runningApplicationNames() { record("running applications"); return running; }
bool RecordingOutside::acquireSingleInstance() { record("single-instance lock"); return singleInstance; }
std::shared_ptr<TevFaceDetector> RecordingOutside::createFaceDetector() { record("TevFaceDetector new"); return ZRShellOutside::createFaceDetector(); }
std::shared_ptr<TevFaceRecognizer> RecordingOutside::createFaceRecognizer() { record("TevFaceRecognizer new"); return ZRShellOutside::createFaceRecognizer(); }
void RecordingOutside::createInformationObject() { record("ZRInformation createInformationObject"); ZRShellOutside::createInformationObject(); }
std::shared_ptr<TevDirectoryWatcher> RecordingOutside::createSharedDirectoryWatcher() { record("TevDirectoryWatcher sharedDirectoryWatcher"); return ZRShellOutside::createSharedDirectoryWatcher(); }
// A later load overwrites the path, so skinFileLoaded holds the last design asked for; a first
// launch loads twice, the second time from the guide.
std::shared_ptr<ZRSkin> RecordingOutside::loadSkin(const std::string& designFile, const std::string& profileFile)
{
    record("ZRSkin load");
    skinFileLoaded = designFile;
    return ZRShellOutside::loadSkin(designFile, profileFile);
}
std::shared_ptr<TevSharedGUIParts> RecordingOutside::createSharedGUIParts() { record("TevSharedGUIParts new"); return ZRShellOutside::createSharedGUIParts(); }
void RecordingOutside::createThumbIconDataSource() { record("ZRThumbIconDataSourceFramework create"); ZRShellOutside::createThumbIconDataSource(); }
void RecordingOutside::createHelpDataSource() { record("ZRHelpDataSource create"); ZRShellOutside::createHelpDataSource(); }
std::shared_ptr<ZRPluginModel> RecordingOutside::createPluginModel() { record("ZRPluginModel new"); return ZRShellOutside::createPluginModel(); }
bool RecordingOutside::initializeCatalogueLibrary(const std::string& f) { record("TevDatabase initializeLibrary"); return ZRShellOutside::initializeCatalogueLibrary(f); }
void RecordingOutside::upgradeCatalogue(ZRAppController& c) { record("TevAppDataUpdater updateDatabase"); ZRShellOutside::upgradeCatalogue(c); }
std::shared_ptr<ZRDB> RecordingOutside::openZRDB(const std::string& p) { record("ZRDB initWithParentDirectory"); return ZRShellOutside::openZRDB(p); }
std::shared_ptr<KVDB> RecordingOutside::openKVDB(const std::string& p, const std::shared_ptr<ZRDB>& z) { record("KVDB initWithParentDirectory"); return ZRShellOutside::openKVDB(p, z); }
std::vector<pf::Color> RecordingOutside::colorMarkPalette() { record("ZRUtilsGetColorMarkColors"); return ZRShellOutside::colorMarkPalette(); }
// With fakeColorMarks on, the marks come from the test's map and the real catalogue is not asked.
// A mark missing from the map gives nullopt, while one in the map without a colour or name is
// returned with that part empty.
std::optional<ZRShellOutside::ColorMark> RecordingOutside::colorMark(int which)
{
    record("ZRDBColorMark colorMarkWhich " + std::to_string(which));
    if (!fakeColorMarks)
        return ZRShellOutside::colorMark(which);
    auto it = marks.find(which);
    return it == marks.end() ? std::nullopt : std::optional<ColorMark>(it->second);
}
void RecordingOutside::setColorMarkColor(int which, const pf::Color& color)
{
    record("ZRDBColorMark setColor " + std::to_string(which));
    if (fakeColorMarks)
        marks[which].color = color;
    else
        ZRShellOutside::setColorMarkColor(which, color);
}
void RecordingOutside::setColorMarkName(int which, const std::string& name)
{
    record("ZRDBColorMark setIdentifier " + std::to_string(which));
    if (fakeColorMarks)
        marks[which].name = name;
    else
        ZRShellOutside::setColorMarkName(which, name);
}
void RecordingOutside::initializeRawLibraries() { record("TevRawProcedure initializeLibraries"); ZRShellOutside::initializeRawLibraries(); }
std::shared_ptr<ZRDBVirtualFolder> RecordingOutside::lastSearchResultFolder() { record("ZRDBVirtualFolder lastSearchResult"); return ZRShellOutside::lastSearchResultFolder(); }
std::shared_ptr<TevDCComPelkHandler> RecordingOutside::createPelkHandler(const std::string& t, const std::string& b, const std::string& i)
{
    record("TevDCComPelkHandler new");
    return ZRShellOutside::createPelkHandler(t, b, i);
}
std::shared_ptr<TevDCComPTPHandler> RecordingOutside::createPTPHandler() { record("TevDCComPTPHandler createPTPHandler"); return ZRShellOutside::createPTPHandler(); }
std::shared_ptr<ZRShellBrowseWindow> RecordingOutside::createBrowseWindow(ZRAppController& c, const pf::Rect& frame)
{
    record("browse:create");
    auto real = ZRShellOutside::createBrowseWindow(c, frame);
    // The controller gets the wrapper, so that calls on the window are logged too, and the test
    // reaches the same window through browse. If the real one could not be made, null is passed on
    // and no wrapper hides that.
    browse = real ? std::make_shared<RecordingBrowseWindow>(*this, real) : nullptr;
    return browse;
}
void RecordingOutside::setAccessLogReady(bool r) { record("TevAccessLogDB setAccessLogIsReady"); ZRShellOutside::setAccessLogReady(r); }
void RecordingOutside::quitBatchHelper() { record("KVBatchProcessFileSaver quitKle"); }
void RecordingOutside::launchDidComplete()
{
    record("launch complete");
    // Queued, so that the hook starts after the launch code has returned; a terminate called from
    // here directly would begin the quit in the middle of the launch.
    if (onLaunchComplete)
        pf::mainQueue().async(onLaunchComplete);
}
void RecordingOutside::quitDidComplete()
{
    record("quit complete");
    // Called at once, unlike the launch hook: a block queued at this point might not run any more,
    // with the loop about to end.
    if (onQuitComplete)
        onQuitComplete();
}
void RecordingOutside::saveConstellationInfo() { record("TevConstellationInfo save"); ZRShellOutside::saveConstellationInfo(); }
bool RecordingOutside::askYesNo(const std::string& message)
{
    record("question");
    questions.push_back(message);
    // Answers are used up from the front and then it is Yes: with {false}, the first question is
    // refused and a second one agreed to.
    if (answers.empty())
        return true;
    const bool a = answers.front();
    answers.erase(answers.begin());
    return a;
}
void RecordingOutside::trimEditCache(ZRAppController& c) { record("TevAutoCacheClearCommand main"); ZRShellOutside::trimEditCache(c); }
void RecordingOutside::releaseExportJobProgressWindow() { record("TevExportJobProgressWindowController releaseSharedController"); ZRShellOutside::releaseExportJobProgressWindow(); }
void RecordingOutside::saveAndClearFolderStore(ZRDB* z) { record("folder store saveIfChanged clearSharedData"); ZRShellOutside::saveAndClearFolderStore(z); }
void RecordingOutside::removeVirtualFolderTemporaryFiles(ZRDB* z) { record("ZRDBVirtualFolder removeTemporaryFiles"); ZRShellOutside::removeVirtualFolderTemporaryFiles(z); }
void RecordingOutside::deleteTemporaryFiles() { record("TevTemporaryFileManager deleteTemporaryFiles"); ZRShellOutside::deleteTemporaryFiles(); }
void RecordingOutside::releaseBatchClientID() { record("KVBatchProcessFileSaver releaseClientID"); ZRShellOutside::releaseBatchClientID(); }
void RecordingOutside::releaseFaceHelpers() { record("TevKlfManager terminateAllClients releaseSharedManager"); }
void RecordingOutside::releaseRedEyeHelpers() { record("TevKlrManager terminateAllClients releaseSharedManager"); }
void RecordingOutside::releaseSharedDirectoryWatcher(TevDirectoryWatcher* w) { record("TevDirectoryWatcher stop release"); ZRShellOutside::releaseSharedDirectoryWatcher(w); }
void RecordingOutside::releaseDBChangesNotifyQueue() { record("TevDBChangesNotifyQueue releaseSharedQueue"); ZRShellOutside::releaseDBChangesNotifyQueue(); }
void RecordingOutside::releaseCatalogueLibrary() { record("TevDatabase releaseLibrary"); ZRShellOutside::releaseCatalogueLibrary(); }
void RecordingOutside::releaseImageFilterLibrary() { record("ZRImageFilter releaseLibrary"); ZRShellOutside::releaseImageFilterLibrary(); }
void RecordingOutside::finalizeRawLibraries() { record("TevRawProcedure finalizeLibraries"); ZRShellOutside::finalizeRawLibraries(); }

int runApplication(const std::shared_ptr<ZRAppController>& controller, bool* timedOut)
{
    auto& app = pf::Application::sharedApplication();
    app.setApplicationDelegate(controller.get());
    app.setDelegate(controller.get());
    controller->awakeFromNib();
    bool fired = false;
    auto guard = pf::Timer::scheduledTimerWithTimeInterval_target_repeats(
        120, nullptr,
        [&](pf::Timer&) {
            fired = true;
            // Modal runs nest inside the main loop and must be ended first, or the quit would not
            // get back to it. 99 tells this end from the 0 of an orderly quit.
            pf::abortAllModalRuns();
            pf::RunLoop::quit(99);
        },
        false);
    // The common modes include the one used by modal dialogs, so the 120-second limit also holds
    // while a dialog is open and the default mode is not served.
    pf::RunLoop::mainRunLoop().addTimer_forMode(guard, pf::kRunLoopCommonModes);
    const int code = app.run();
    guard->invalidate();
    // The application is shared by the tests of this process and holds plain pointers, which would
    // outlive the controller if left set.
    app.setApplicationDelegate(nullptr);
    app.setDelegate(nullptr);
    if (timedOut)
        *timedOut = fired;
    return code;
}

std::shared_ptr<ZRAppController> makeController(const std::shared_ptr<RecordingOutside>& out)
{
    auto c = std::make_shared<ZRAppController>();
    c->setOutside(out);
    return c;
}

void presetLaunchedBefore()
{
    pf::UserDefaults& d = pf::UserDefaults::standardUserDefaults();
    d.setBool_forKey(true, "TevUDDidShowFirstLaunchGuide");
    // Storing the running program's own version makes stored and current equal, which keeps the
    // consent window away. The call goes to the class directly, so it leaves no log entry.
    d.setObject_forKey(pf::Value(ZRInformation::createInformationObject()->getVersionForWeb()), "TevUDLastAppVersion");
    d.setObject_forKey(pf::Value("2026-01-01 10:00:00 +0000"), "zrUDBrowseCurrentAppLaunchDateKey");
    d.synchronize();
}

} // namespace shelltest
