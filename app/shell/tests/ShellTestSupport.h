// Support of the shell's tests: a private home for the process, a log of every
// outside call (the real parts do the work), and a run of the application with a guard.
#pragma once

#include "app/shell/ZRAppController.h"
#include "app/shell/ZRShellOutside.h"

#include "platform/Geometry.h"
#include "platform/ui/Window.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace shelltest {

// Points HOME and the XDG folders of this process into a fresh temporary folder.
struct PrivateHome {
    std::string root;
    PrivateHome();
    ~PrivateHome();
};

class RecordingBrowseWindow;

// Records every outside call in `log`; forwards to the real part except where a
// test sets an answer and except for ending helper processes (other tests' helpers
// run meanwhile).
class RecordingOutside : public ZRShellOutside {
public:
    std::vector<std::string> log;
    ZRSystemDescription system {"Linux", 6, 1, "Test Linux"};
    bool skipCheck = false;
    std::vector<std::string> running;
    bool singleInstance = true;
    std::vector<bool> answers; // askYesNo, in turn (YES when used up)
    std::vector<std::string> questions;
    std::vector<std::string> alerts;
    std::string skinFileLoaded;
    bool fakeColorMarks = false;
    std::map<int, ColorMark> marks;
    std::function<void()> onLaunchComplete;
    std::function<void()> onQuitComplete;
    std::shared_ptr<RecordingBrowseWindow> browse;

    void record(const std::string& s) { log.push_back(s); }
    long count(const std::string& s) const;
    // The log's entries from the first `from` on (all when absent).
    std::vector<std::string> from(const std::string& first) const;

    void seedRandomNumbers() override;
    void initializeBatchClientID() override;
    void terminateFaceHelpers() override;
    void terminateRedEyeHelpers() override;
    bool skipsSystemCheck() override;
    ZRSystemDescription systemDescription() override;
    void showCriticalAlert(const std::string& message, const std::string& button) override;
    std::shared_ptr<TevOperationQueue> createOperationQueue() override;
    void setMainThread() override;
    void initImageFilterLibrary() override;
    std::shared_ptr<ZRFileManagerWrapper> createFileManagerWrapper() override;
    std::vector<std::string> runningApplicationNames() override;
    bool acquireSingleInstance() override;
    std::shared_ptr<TevFaceDetector> createFaceDetector() override;
    std::shared_ptr<TevFaceRecognizer> createFaceRecognizer() override;
    void createInformationObject() override;
    std::shared_ptr<TevDirectoryWatcher> createSharedDirectoryWatcher() override;
    std::shared_ptr<ZRSkin> loadSkin(const std::string& designFile, const std::string& profileFile) override;
    std::shared_ptr<TevSharedGUIParts> createSharedGUIParts() override;
    void createThumbIconDataSource() override;
    void createHelpDataSource() override;
    std::shared_ptr<ZRPluginModel> createPluginModel() override;
    bool initializeCatalogueLibrary(const std::string& catalogueFolder) override;
    void upgradeCatalogue(ZRAppController& controller) override;
    std::shared_ptr<ZRDB> openZRDB(const std::string& parentFolder) override;
    std::shared_ptr<KVDB> openKVDB(const std::string& parentFolder, const std::shared_ptr<ZRDB>& zrdb) override;
    std::vector<pf::Color> colorMarkPalette() override;
    std::optional<ColorMark> colorMark(int which) override;
    void setColorMarkColor(int which, const pf::Color& color) override;
    void setColorMarkName(int which, const std::string& name) override;
    void initializeRawLibraries() override;
    std::shared_ptr<ZRDBVirtualFolder> lastSearchResultFolder() override;
    std::shared_ptr<TevDCComPelkHandler> createPelkHandler(const std::string& token, const std::string& bundleID,
                                                           const std::string& interfaceID) override;
    std::shared_ptr<TevDCComPTPHandler> createPTPHandler() override;
    std::shared_ptr<ZRShellBrowseWindow> createBrowseWindow(ZRAppController& controller, const pf::Rect& frame) override;
    void setAccessLogReady(bool ready) override;
    void quitBatchHelper() override;
    void launchDidComplete() override;
    void quitDidComplete() override;
    void saveConstellationInfo() override;
    bool askYesNo(const std::string& message) override;
    void trimEditCache(ZRAppController& controller) override;
    void releaseExportJobProgressWindow() override;
    void saveAndClearFolderStore(ZRDB* zrdb) override;
    void removeVirtualFolderTemporaryFiles(ZRDB* zrdb) override;
    void deleteTemporaryFiles() override;
    void releaseBatchClientID() override;
    void releaseFaceHelpers() override;
    void releaseRedEyeHelpers() override;
    void releaseSharedDirectoryWatcher(TevDirectoryWatcher* watcher) override;
    void releaseDBChangesNotifyQueue() override;
    void releaseCatalogueLibrary() override;
    void releaseImageFilterLibrary() override;
    void finalizeRawLibraries() override;
};

// The real browse window the launch makes, with what the shell asks of it noted in
// the log in the order it is asked.
class RecordingBrowseWindow : public ZRShellBrowseWindow {
public:
    RecordingBrowseWindow(RecordingOutside& out, std::shared_ptr<ZRShellBrowseWindow> real)
        : out_(out), real_(std::move(real))
    {
    }
    pf::Window* window() override { return real_->window(); }
    void showWindow() override { note("browse:showWindow", [&] { real_->showWindow(); }); }
    std::optional<bool> windowShouldClose() override
    {
        out_.record("browse:windowShouldClose");
        return real_->windowShouldClose();
    }
    bool checkBackgroundExport() override
    {
        out_.record("browse:checkBackgroundExport");
        return real_->checkBackgroundExport();
    }
    void setPluginObj_browse() override { note("browse:setPluginObj", [&] { real_->setPluginObj_browse(); }); }
    void refreshTreeView() override { note("browse:refreshTreeView", [&] { real_->refreshTreeView(); }); }
    void restoreSourceList() override { note("browse:restoreSourceList", [&] { real_->restoreSourceList(); }); }
    void showDataAvailableInLibrary() override
    {
        note("browse:showDataAvailableInLibrary", [&] { real_->showDataAvailableInLibrary(); });
    }
    void setSourceListSelectedTab(int tab) override
    {
        note("browse:setSourceListSelectedTab " + std::to_string(tab), [&] { real_->setSourceListSelectedTab(tab); });
    }
    int getCurrentPluginType() override { return real_->getCurrentPluginType(); }
    void registerAlbum_defaultTargetAlbumID(const std::vector<std::string>& paths, std::uint64_t albumID) override
    {
        real_->registerAlbum_defaultTargetAlbumID(paths, albumID);
    }
    void doDownloadUpdater(pf::Object* sender) override { real_->doDownloadUpdater(sender); }
    void setVisibleOfDeviceTable(bool visible) override
    {
        note(std::string("browse:setVisibleOfDeviceTable ") + (visible ? "YES" : "NO"),
             [&] { real_->setVisibleOfDeviceTable(visible); });
    }

private:
    template <class F>
    void note(const std::string& call, F&& f)
    {
        out_.record(call);
        f();
    }
    RecordingOutside& out_;
    std::shared_ptr<ZRShellBrowseWindow> real_;
};

// Runs the application with the controller as its delegate until it ends (or a
// guard of 120 s ends it; *timedOut tells). Answers run()'s code.
int runApplication(const std::shared_ptr<ZRAppController>& controller, bool* timedOut = nullptr);

// A controller on the standard defaults with a recording outside.
std::shared_ptr<ZRAppController> makeController(const std::shared_ptr<RecordingOutside>& out);

// Defaults that skip the first-run guide and the consent window.
void presetLaunchedBefore();

} // namespace shelltest
