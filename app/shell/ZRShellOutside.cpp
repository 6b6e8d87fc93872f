// The real outside parts behind start-up and quit.
#include "app/shell/ZRShellOutside.h"

#include "app/shell/TevAppDataUpdater.h"
#include "app/shell/TevEditCacheUpdater.h"
#include "app/shell/ZRAppController.h"
#include "app/shell/ZRPluginModel.h"
#include "app/shell/ZRShellBrowseWindow.h"

#include "frameworks/redeye/TevKlrManager.h"
#include "platform/MappedSharedObjects.h"
#include "platform/SingleInstanceLock.h"
#include "platform/SystemInfo.h"
#include "platform/Workspace.h"
#include "platform/ui/Alert.h"
#include "sdk/batch/KVBatchProcessFileSaver.h"
#include "sdk/catalogue/KVDB.h"
#include "sdk/catalogue/TevAccessLogDB.h"
#include "sdk/catalogue/TevDBChangesNotifyQueue.h"
#include "sdk/catalogue/TevDatabase.h"
#include "sdk/catalogue/ZRDB.h"
#include "sdk/catalogue/ZRDBColorMark.h"
#include "sdk/catalogue/ZRDBVirtualFolder.h"
#include "sdk/core/TevDebugParam.h"
#include "sdk/core/TevTemporaryFileManager.h"
#include "sdk/core/ZRInformation.h"
#include "sdk/faceclient/TevKlfManager.h"
#include "sdk/imaging/ZRImageFilter.h"
#include "sdk/imaging/ZRRawDevelopEngine.h"
#include "sdk/shellparts/TevConstellationInfo.h"
#include "sdk/shellparts/TevDirectoryWatcher.h"
#include "sdk/shellparts/TevExportJobProgressWindowController.h"
#include "sdk/shellparts/TevFaceObjects.h"
#include "sdk/shellparts/TevSharedGUIParts.h"
#include "sdk/shellparts/ZRFileManagerWrapper.h"
#include "sdk/shellparts/ZRHelpDataSource.h"
#include "sdk/shellparts/ZRThumbIconDataSourceFramework.h"
#include "sdk/shellparts/ZRUtilsShell.h"
#include "sdk/ui/ZRAlertDialogController.h"
#include "sdk/ui/ZRSkin.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

void ZRShellOutside::seedRandomNumbers()
{
    // The time counts in whole seconds, so two starts within the same second get the same random
    // sequences. Both rand() and random() are seeded, as callers may use either.
    const auto now = static_cast<unsigned>(std::time(nullptr));
    std::srand(now);
    srandom(now);
}

void ZRShellOutside::initializeBatchClientID()
{
    // A failed registration is reported on the error output and the start goes on; the caller is
    // not told.
    if (!KVBatchProcessFileSaver::initializeClientID())
        std::fprintf(stderr, "%s: the batch saver's client registration failed\n", TevApplicationName);
}

void ZRShellOutside::terminateFaceHelpers()
{
    // Ends the clients but keeps the shared manager, so it can be used afterwards.
    // releaseFaceHelpers, at quit, ends them and gives up the manager too.
    if (auto m = TevKlfManager::sharedManager())
        m->terminateAllClients();
}

void ZRShellOutside::terminateRedEyeHelpers()
{
    // As with the face helpers, the manager stays; releaseRedEyeHelpers is the one that releases
    // it.
    if (auto m = TevKlrManager::sharedManager())
        m->terminateAllClients();
}

bool ZRShellOutside::skipsSystemCheck() { return TevDebugParam().boolForKey("SkipCheckSystemEnvironment"); }

ZRSystemDescription ZRShellOutside::systemDescription()
{
    ZRSystemDescription d;
    d.systemName = pf::SystemInfo::systemName();
    const pf::KernelVersion k = pf::SystemInfo::kernelVersion();
    d.kernelMajor = k.major;
    d.kernelMinor = k.minor;
    d.distribution = pf::SystemInfo::operatingSystemName();
    return d;
}

void ZRShellOutside::showCriticalAlert(const std::string& message, const std::string& button)
{
    ZRAlertDialogController alert;
    // Style and button title are set first because doAlert puts the dialog up with what it has
    // been given by then.
    alert.setAlertStyle(pf::AlertStyle::Critical);
    alert.setOKButtonTitle(button);
    alert.doAlert(message);
}

// The delegate's queue is the one queue that exports, batch jobs, the backup and face
// detection go to, so that the quit asks about, cancels and waits for that work.
// Its path-only edit-cache rebuilds develop RAW files with their records.
std::shared_ptr<TevOperationQueue> ZRShellOutside::createOperationQueue()
{
    auto queue = TevOperationQueue::sharedQueue();
    // The updater is attached to the shared queue before the caller receives it, so work the
    // caller adds finds it in place.
    queue->setAsyncCacheUpdater(std::make_shared<TevEditCacheUpdater>());
    return queue;
}

void ZRShellOutside::setMainThread() { ZRUtilsSetMainThread(); }

void ZRShellOutside::initImageFilterLibrary() { ZRImageFilter::initLibrary(); }

std::shared_ptr<ZRFileManagerWrapper> ZRShellOutside::createFileManagerWrapper()
{
    return ZRFileManagerWrapper::createInstance();
}

std::vector<std::string> ZRShellOutside::runningApplicationNames()
{
    std::vector<std::string> names;
    // These are localised display names, not identifiers, and repeated names are not folded into
    // one.
    for (const auto& app : pf::Workspace::sharedWorkspace().runningApplications())
        names.push_back(app.localizedName);
    return names;
}

bool ZRShellOutside::acquireSingleInstance()
{
    // Held for the life of the process; the kernel lets it go with the process.
    static pf::SingleInstanceLock* lock = new pf::SingleInstanceLock("com.tevarne.TEVARNELumio3");
    // Once this process holds the lock, later calls answer true without trying again. After a
    // failed attempt the lock object remains, so another call makes a new try.
    if (lock->isLocked())
        return true;
    return lock->tryLock().ok();
}

std::shared_ptr<TevFaceDetector> ZRShellOutside::createFaceDetector() { return std::make_shared<TevFaceDetector>(); }

std::shared_ptr<TevFaceRecognizer> ZRShellOutside::createFaceRecognizer() { return std::make_shared<TevFaceRecognizer>(); }

void ZRShellOutside::createInformationObject() { ZRInformation::createInformationObject(); }

std::shared_ptr<TevDirectoryWatcher> ZRShellOutside::createSharedDirectoryWatcher()
{
    return TevDirectoryWatcher::sharedDirectoryWatcher();
}

std::shared_ptr<ZRSkin> ZRShellOutside::loadSkin(const std::string& designFile, const std::string& profileFile)
{
    auto skin = std::make_shared<ZRSkin>();
    skin->setTasteIndex(100);
    // A design that fails to load is reported but not fatal: the skin is still announced and
    // returned, so the caller gets an object in either case and cannot tell from the pointer
    // whether the load worked.
    if (auto st = skin->loadSkinWithContentsOfFile_colorProfileFile(designFile, profileFile); !st)
        std::fprintf(stderr, "%s: %s\n", TevApplicationName, st.errorMessage().c_str());
    skin->notifySkinIsChanged();
    return skin;
}

std::shared_ptr<TevSharedGUIParts> ZRShellOutside::createSharedGUIParts() { return std::make_shared<TevSharedGUIParts>(); }

void ZRShellOutside::createThumbIconDataSource() { ZRThumbIconDataSourceFramework::createThumbIconDataSourceObject(); }

void ZRShellOutside::createHelpDataSource() { ZRHelpDataSource::createHelpDataSource(); }

// Constructing the model scans the built-in plug-ins folder, so the bundles are already opened and
// asked for their records when this returns.
std::shared_ptr<ZRPluginModel> ZRShellOutside::createPluginModel() { return std::make_shared<ZRPluginModel>(); }

bool ZRShellOutside::initializeCatalogueLibrary(const std::string& catalogueFolder)
{
    auto st = TevDatabase::initializeLibrary(catalogueFolder);
    // The reason goes to the error output here; the caller learns just true or false.
    if (!st)
        std::fprintf(stderr, "%s: the catalogue cannot be opened: %s\n", TevApplicationName, st.errorMessage().c_str());
    return st.ok();
}

// The updater takes nothing from the controller, so the parameter stays unnamed.
void ZRShellOutside::upgradeCatalogue(ZRAppController&) { TevAppDataUpdater().updateDatabase(); }

std::shared_ptr<ZRDB> ZRShellOutside::openZRDB(const std::string& catalogueFolder)
{
    return ZRDB::initWithRootDirectory(catalogueFolder);
}

std::shared_ptr<KVDB> ZRShellOutside::openKVDB(const std::string& parentFolder, const std::shared_ptr<ZRDB>& zrdb)
{
    auto kvdb = KVDB::initWithParentDirectory(parentFolder);
    // The catalogue is attached before the KVDB is handed out, so the caller never receives one
    // without that step done. When it cannot be opened, null is returned.
    if (kvdb)
        kvdb->setZRDB(zrdb);
    return kvdb;
}

std::vector<pf::Color> ZRShellOutside::colorMarkPalette() { return ZRUtilsGetColorMarkColors(); }

std::optional<ZRShellOutside::ColorMark> ZRShellOutside::colorMark(int which)
{
    auto mark = ZRDBColorMark::colorMarkWhich(which);
    // Two kinds of absence are kept apart: no such mark gives nullopt as a whole, while a mark
    // without a colour gives a ColorMark whose colour is empty and whose name is still filled in.
    if (!mark)
        return std::nullopt;
    ColorMark m;
    const ZRDBColor& c = mark->color();
    // A mark never given a colour is stored fully transparent.
    if (c.alpha > 0)
        m.color = pf::Color {c.red, c.green, c.blue, c.alpha};
    m.name = mark->identifier();
    return m;
}

void ZRShellOutside::setColorMarkColor(int which, const pf::Color& color)
{
    auto mark = ZRDBColorMark::colorMarkWhich(which);
    // An unknown mark is passed over silently; a message appears when the mark exists but the
    // catalogue refuses the colour. A colour with alpha 0 is read back by colorMark as no colour,
    // whatever its red, green and blue.
    if (mark && !mark->setColor(ZRDBColor {color.red, color.green, color.blue, color.alpha}))
        std::fprintf(stderr, "colour mark %d: its colour was not stored in the catalogue\n", which);
}

void ZRShellOutside::setColorMarkName(int which, const std::string& name)
{
    auto mark = ZRDBColorMark::colorMarkWhich(which);
    // Same rule as for the colour: no mark, no message. The name is kept as the mark's identifier,
    // which is where colorMark reads it.
    if (mark && !mark->setIdentifier(name))
        std::fprintf(stderr, "colour mark %d: its name was not stored in the catalogue\n", which);
}

// The engine is a framework loaded here, on first use; LibRaw only with the first RAW file.
// Without the RAW support the first RAW file says so; the start goes on.
void ZRShellOutside::initializeRawLibraries()
{
    // The test is on the result of shared(), and *engine is the engine pointer inside it;
    // dereferencing before the test would fail where the engine could not be had.
    if (auto engine = ZRRawDevelopEngine::shared())
        (*engine)->initializeLibraries();
}

std::shared_ptr<ZRDBVirtualFolder> ZRShellOutside::lastSearchResultFolder() { return ZRDBVirtualFolder::lastSearchResult(); }

std::shared_ptr<TevDCComPelkHandler> ZRShellOutside::createPelkHandler(const std::string& token,
                                                                       const std::string& bundleID,
                                                                       const std::string& interfaceID)
{
    return TevDCComPelkHandler::initWithHoskClientToken_bundleIdentifier_interfaceID(token, bundleID, interfaceID);
}

std::shared_ptr<TevDCComPTPHandler> ZRShellOutside::createPTPHandler() { return TevDCComPTPHandler::createPTPHandler(); }

std::shared_ptr<ZRShellBrowseWindow> ZRShellOutside::createBrowseWindow(ZRAppController& controller,
                                                                        const pf::Rect& frame)
{
    return ZRShellMakeBrowseWindow(controller, frame);
}

void ZRShellOutside::setAccessLogReady(bool ready) { TevAccessLogDB::setAccessLogIsReady(ready); }

void ZRShellOutside::quitBatchHelper() { KVBatchProcessFileSaver::quitKle(); }

namespace {
// Prints a line when LUMIO_TRACE_STARTUP is present in the environment. Its value is not looked
// at, so setting it to "0" turns the trace on as well.
void trace(const char* what)
{
    if (std::getenv("LUMIO_TRACE_STARTUP")) {
        std::printf("%s\n", what);
        // Output to a pipe or file is normally buffered in blocks; the flush lets a waiting reader
        // see each step as it happens.
        std::fflush(stdout);
    }
}
} // namespace

void ZRShellOutside::launchDidComplete()
{
    // trace makes the same test, but its argument would be built first; testing here spares an
    // untraced start the listing of the mapped objects.
    if (std::getenv("LUMIO_TRACE_STARTUP"))
        trace(("shared objects mapped: " + std::to_string(pf::mappedSharedObjects().size())).c_str());
    trace("launch complete: browse window shown");
}

void ZRShellOutside::quitDidComplete() { trace("quit complete"); }

// The joined string is a temporary that lives until the end of the full expression, long enough
// because trace keeps no pointer to it.
void ZRShellOutside::launchWindowShown(const std::string& what) { trace((what + " shown").c_str()); }

void ZRShellOutside::saveConstellationInfo()
{
    TevConstellationInfo info;
    // The same object builds the dictionary and saves it. A failure is printed and does not hold
    // up the quit.
    if (auto st = info.saveConstellationDictionary(info.constellationDictionary()); !st)
        std::fprintf(stderr, "%s: %s\n", TevApplicationName, st.errorMessage().c_str());
}

bool ZRShellOutside::askYesNo(const std::string& message)
{
    ZRAlertDialogController alert;
    return alert.doAlertWithYESorNO(message);
}

void ZRShellOutside::trimEditCache(ZRAppController& controller) { controller.trimEditCacheAtQuit(); }

void ZRShellOutside::releaseExportJobProgressWindow() { TevExportJobProgressWindowController::releaseSharedController(); }

void ZRShellOutside::saveAndClearFolderStore(ZRDB* zrdb)
{
    // Both the catalogue and its folder store may be missing, for example when the start ended
    // early; then there is nothing to save.
    if (!zrdb || !zrdb->folderDBSharedDataStore())
        return;
    // Saving has to come before clearing, since clearing first would drop the changes not yet
    // written.
    zrdb->folderDBSharedDataStore()->saveIfChanged();
    zrdb->folderDBSharedDataStore()->clearSharedData();
}

void ZRShellOutside::removeVirtualFolderTemporaryFiles(ZRDB* zrdb)
{
    // The temporary files are removed even without a catalogue; just the directory cache needs
    // one.
    ZRDBVirtualFolder::removeTemporaryFiles();
    if (zrdb)
        zrdb->clearDirContentsCache();
}

void ZRShellOutside::deleteTemporaryFiles()
{
    // Files that cannot be deleted are reported and left behind, and the quit carries on.
    if (auto deleted = TevTemporaryFileManager::sharedTemporaryFileManager().deleteTemporaryFiles(); !deleted)
        std::fprintf(stderr, "temporary files left: %s\n", deleted.errorMessage().c_str());
}

void ZRShellOutside::releaseBatchClientID() { KVBatchProcessFileSaver::releaseClientID(); }

void ZRShellOutside::releaseFaceHelpers()
{
    // The clients are ended while the manager can still be reached; after the release below it
    // could no longer be asked to do so. The release itself runs whether or not a manager was
    // found.
    if (auto m = TevKlfManager::sharedManager())
        m->terminateAllClients();
    TevKlfManager::releaseSharedManager();
}

void ZRShellOutside::releaseRedEyeHelpers()
{
    // Same order as for the face helpers: end the clients, then give up the manager.
    if (auto m = TevKlrManager::sharedManager())
        m->terminateAllClients();
    TevKlrManager::releaseSharedManager();
}

void ZRShellOutside::releaseSharedDirectoryWatcher(TevDirectoryWatcher* watcher)
{
    // Watching is stopped through the caller's pointer before the shared instance is released, so
    // the pointer must still be valid on entry. With null the stop is skipped, but the release is
    // still done.
    if (watcher)
        watcher->stopWatchingDirectory();
    TevDirectoryWatcher::releaseSharedDirectoryWatcher();
}

void ZRShellOutside::releaseDBChangesNotifyQueue() { TevDBChangesNotifyQueue::releaseSharedQueue(); }

void ZRShellOutside::releaseCatalogueLibrary() { TevDatabase::releaseLibrary(); }

void ZRShellOutside::releaseImageFilterLibrary() { ZRImageFilter::releaseLibrary(); }

void ZRShellOutside::finalizeRawLibraries()
{
    // Without an installed engine shared() is not called at all. The inner test covers an engine
    // that is installed but could not be obtained.
    if (ZRRawDevelopEngine::isInstalled())
        if (auto engine = ZRRawDevelopEngine::shared())
            (*engine)->finalizeLibraries();
}
