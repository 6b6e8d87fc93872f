// The orderly quit of the application delegate.
#include "app/shell/ZRAppController.h"
#include "app/shell/TevKL3ClientImp.h"

#include "platform/NotificationCenter.h"
#include "platform/Timer.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"
#include "sdk/catalogue/ZRDB.h"
#include "sdk/core/ZRInformation.h"
#include "sdk/core/ZRLocalize.h"
#include "sdk/shellparts/TevAsyncNotifyWindowController.h"
#include "sdk/shellparts/TevDirectoryWatcher.h"
#include "sdk/shellparts/TevFaceObjects.h"

namespace {
// Decides whether the program may quit and takes its work down in a fixed order.
// applicationShouldTerminate first settles exports, imports and uploads with the user; once the
// shared queue has been shut, a "no" goes through cancelQuit, which opens it again. Then
// background work is stopped and waited for, the catalogue's reader is ended, and after that the
// folder store is saved, the window closed and the helpers released. The window can still refuse,
// in which case a new queue is set up and a restart is announced.
constexpr const char* kExitAllAsyncOperations = "kTevExitAllAsyncOperations";
constexpr const char* kRestartAllAsyncOperations = "kTevRestartAllAsyncOperations";

std::string localized(const char* id) { return ZRLocalize::getLocalizeObject()->getLocalizedString(id); }
} // namespace

// Lets the queues notify and accept work again and returns the cancelling reply, so a caller can
// leave with it directly. The delegate's own queue may be absent.
pf::TerminateReply ZRAppController::cancelQuit()
{
    if (auto q = operationQueue())
        q->setDontNotify(false);
    TevOperationQueue::sharedQueue()->setDontAccept(false);
    return pf::TerminateReply::TerminateCancel;
}

// The questions come before the long waits and releases, so a "no" leaves the operation queue and
// the catalogue in place.
pf::TerminateReply ZRAppController::applicationShouldTerminate(pf::Application&)
{
    ZRShellOutside& out = outside();
    // The capture link ends first and stays down, also when the quit is cancelled.
    if (client_)
        client_->cleanup();
    saveAppVersion();
    saveConstellationInfo();
    // Leaves without cancelQuit because the shared queue has not been closed to new work yet. A
    // hidden or missing window is not asked.
    if (browseWindow_ && browseWindow_->window() && browseWindow_->window()->isVisible() &&
        !browseWindow_->checkBackgroundExport())
        return pf::TerminateReply::TerminateCancel;
    if (banner_) {
        banner_->closeBanner();
        banner_ = nullptr;
    }
    auto shared = TevOperationQueue::sharedQueue();
    // Closed before the questions, so that no new work is accepted while the user is still
    // deciding.
    shared->setDontAccept(true);

    std::shared_ptr<TevOperationQueue> queue = operationQueue();
    if (queue && queue->isImporting()) {
        if (!out.askYesNo(localized("IDGM_KL3_IMPORTING_CANCEL_MSG")))
            return cancelQuit();
        if (auto scan = queue->scanImportOperation())
            scan->cancel();
        if (auto import = queue->importOperation())
            import->cancel();
        queue->setScanImportOperation(nullptr);
        queue->setImportOperation(nullptr);
    }
    if (queue && queue->remainUploadOperationsCount() != 0) {
        if (!out.askYesNo(localized("IDGM_KL3_MSG_EXIT_UPLOAD_TASK")))
            return cancelQuit();
        queue->cancelUploadingWaitUntilDone(true);
    }
    if (queue && queue->hasFailedUploadTask() && !out.askYesNo(localized("IDGM_KL3_UPLOAD_FAILED_CHECK_STATUS")))
        return cancelQuit();

    out.trimEditCache(*this);
    out.releaseExportJobProgressWindow();
    // Silenced before the cancelling below, so that operations which end because of the quit do
    // not report it.
    if (queue)
        queue->setDontNotify(true);
    pf::NotificationCenter::defaultCenter().postNotificationName_object(kExitAllAsyncOperations, this);
    if (auto* autoImport = shared->autoImportManager()) {
        autoImport->cancel();
        autoImport->waitUntilDone();
    }
    if (queue) {
        if (auto* jobs = queue->exportJobManager())
            jobs->cancelAllJobs();
        // Cancelling comes first to keep the wait short, and the wait makes sure the work has
        // ended before the catalogue's folder store is saved and cleared.
        queue->cancel();
        queue->waitUntilDone();
    }
    setOperationQueue(nullptr);
    // The provider thread reads the catalogue: it ends before the catalogue is let go.
    setAsyncDBProvideThreadMustExit();
    out.saveAndClearFolderStore(zrdb_.get());

    if (browseWindow_) {
        pf::Window* w = browseWindow_->window();
        if (w && w->isVisible()) {
            // No answer from the window counts as consent.
            if (!browseWindow_->windowShouldClose().value_or(true)) {
                // The window refused: work may start again on the queue, which accepts and
                // notifies again; its work was cancelled and has ended.
                shared->setDontNotify(false);
                if (auto* autoImport = shared->autoImportManager())
                    autoImport->resume();
                // The former queue was let go above, so a new one is needed. It is in place and
                // the shared queue accepts work again before the restart is announced, so that
                // receivers can add operations at once.
                setOperationQueue(out.createOperationQueue());
                shared->setDontAccept(false);
                pf::NotificationCenter::defaultCenter().postNotificationName_object(kRestartAllAsyncOperations, this);
                return pf::TerminateReply::TerminateCancel;
            }
            // It agreed: it closes as a close does, retiring its function and keeping its state.
            w->close();
        } else {
            // No close takes place without a visible window, so the libraries are released
            // directly.
            exitLibraries();
        }
    }

    virtualFolderSelectionA = nullptr;
    virtualFolderSelectionB = nullptr;
    virtualFolderLastSearchResult = nullptr;
    virtualFolderLastImport = nullptr;
    virtualFolderFavorite = nullptr;
    virtualFolderCaptureImported = nullptr;
    out.removeVirtualFolderTemporaryFiles(zrdb_.get());
    out.deleteTemporaryFiles();
    // Stopped before it is let go, so that it does not fire into a controller being taken down.
    if (timerToWatchFirmUpdater_)
        timerToWatchFirmUpdater_->invalidate();
    timerToWatchFirmUpdater_ = nullptr;
    endDeviceCommunication();
    out.releaseBatchClientID();
    out.releaseFaceHelpers();
    out.releaseRedEyeHelpers();
    // The release needs the watcher's address, so the member is cleared only afterwards.
    out.releaseSharedDirectoryWatcher(directoryWatcher_.get());
    directoryWatcher_ = nullptr;
    out.releaseDBChangesNotifyQueue();
    out.quitDidComplete();
    return pf::TerminateReply::TerminateNow;
}

std::optional<bool> ZRAppController::applicationShouldTerminateAfterLastWindowClosed(pf::Application&)
{
    // False during startup, so that a window closing early on does not end the program.
    return startupComplete_;
}

void ZRAppController::exitLibraries()
{
    if (librariesExited_)
        return;
    // Set before the releases, so that a second or nested call returns at once and nothing is
    // released twice.
    librariesExited_ = true;
    faceDetector_ = nullptr;
    faceRecognizer_ = nullptr;
    outside().releaseCatalogueLibrary();
    outside().releaseImageFilterLibrary();
    outside().finalizeRawLibraries();
}

void ZRAppController::endDeviceCommunication()
{
    // The observer was registered for this detector, so it is removed while the pointer is still
    // there to name it.
    if (deviceDetector_)
        pf::NotificationCenter::defaultCenter().removeObserver_name_object(this, kTevDeviceDetectorDeviceIsConnected,
                                                               deviceDetector_.get());
    deviceDetector_ = nullptr;
    ptpHandler_ = nullptr;
    pelkHandler_ = nullptr;
}

void ZRAppController::saveAppVersion()
{
    ZRInformation* info = ZRInformation::getInformationObject();
    if (!info)
        return;
    const std::string version = info->getVersionForWeb();
    // Without a version the stored one is left as it was, rather than overwritten with an empty
    // text.
    if (version.empty())
        return;
    userDefaults().setObject_forKey(pf::Value(version), "TevUDLastAppVersion");
    userDefaults().synchronize();
}

void ZRAppController::saveConstellationInfo() { outside().saveConstellationInfo(); }
