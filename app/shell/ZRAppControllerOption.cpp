// The delegate's preferences command and the hand-off of a catalogue move to the mover helper.
#include "app/shell/ZRAppController.h"

#include "libraries/optiondialog/ZROptionDlgController.h"
#include "platform/Bundle.h"
#include "platform/DistributedObjects.h"
#include "platform/NotificationCenter.h"
#include "platform/Workspace.h"
#include "platform/ui/Application.h"
#include "sdk/ui/ZRAlertDialogController.h"

#include <cstdio>
#include <string>
#include <unistd.h>

namespace {
// Runs the options dialog, and moves the catalogue by starting a helper process and giving it
// orders over a connection. moveDBLocation expects the new folder to be stored already under
// TevUDDBDirectory. It starts the helper, tells it the folders, lets it prepare, and quits the
// program once the helper has accepted the run order. When a step fails, the setting goes back to
// the old folder.
constexpr const char* kMoverServiceName = "com.tevarne.Dbvoy.ClientInterface";
constexpr const char* kMoverHelperName = "Dbvoy";
} // namespace

namespace {
// Full-screen windows step down while the dialog is open, so that it is seen.
struct FullScreenWindowsBelow {
    FullScreenWindowsBelow()
    {
        pf::NotificationCenter::defaultCenter().postNotificationName_object("zrFullScreenWindowShouldSetLevelToNormal", nullptr);
    }
    // As a destructor this runs on each way out of the scope, an exception included, so the
    // windows do not stay lowered.
    ~FullScreenWindowsBelow()
    {
        pf::NotificationCenter::defaultCenter().postNotificationName_object("zrFullScreenWindowShouldSetLevelToOverlay", nullptr);
    }
};
} // namespace

void ZRAppController::doOption(pf::Object*)
{
    // Declared first and so destroyed last: the windows go back up after the closing notification
    // has been posted.
    FullScreenWindowsBelow below;
    auto dialog = std::make_shared<ZROptionDlgController>(defaults_);
    auto& center = pf::NotificationCenter::defaultCenter();
    center.postNotificationName_object("zrOptionDialogWillOpen", nullptr);
    const bool ok = dialog->doOptionDialog(this);
    center.postNotificationName_object_userInfo("zrOptionDialogDidClose", nullptr,
                                                pf::Dictionary{{"zrOptionDialogResult", pf::Value(ok)}});
}

// Opens the dialog on the given tab and hands its result back to the caller, without the open and
// close notifications that doOption posts.
bool ZRAppController::doOptionWithTab(int tab)
{
    FullScreenWindowsBelow below;
    auto dialog = std::make_shared<ZROptionDlgController>(defaults_);
    return dialog->doOptionDialogWithOption_tab_regist(this, tab, true);
}

void ZRAppController::moveDBLocation(const std::optional<std::string>& oldFolder)
{
    // Shows the message and puts the folder setting back. No old folder means the key was unset,
    // so it is removed. It does not leave the method, so each caller has to return after it.
    auto fail = [&](const char* message) {
        ZRAlertDialogController alert;
        alert.doAlert(message);
        if (oldFolder)
            defaults_.setObject_forKey(pf::Value(*oldFolder), "TevUDDBDirectory");
        else
            defaults_.removeObjectForKey("TevUDDBDirectory");
        defaults_.synchronize();
    };
    // Only the mover this process starts is talked to; it serves this process alone.
    auto bundle = pf::Bundle::mainBundle();
    const std::string mover = bundle ? bundle->pathForAuxiliaryExecutable(kMoverHelperName) : std::string();
    // Stays 0 both when the helper is not in the bundle and when it cannot be started, so one test
    // covers the two.
    pid_t pid = 0;
    if (!mover.empty())
        if (auto started = pf::Workspace::sharedWorkspace().launchApplicationAtPath(
                mover, {"--starter", std::to_string(::getpid())}))
            pid = *started;
    if (pid <= 0) {
        fail("IDGM_KL3_ERR_DATABASE_CONVERT");
        return;
    }
    pf::Connection::LookUp how;
    // The helper needs a moment after its launch to offer its service, hence the repeated tries.
    how.tries = 20;
    how.delay = 0.1;
    how.expectedPid = pid;
    auto proxy = pf::Connection::lookUpRootProxy(kMoverServiceName, how);
    if (!proxy) {
        fail("IDGM_KL3_ERR_DATABASE_CONVERT");
        return;
    }
    const std::string newFolder = defaults_.stringForKey("TevUDDBDirectory");
    const auto& mover_ = *proxy;
    // A mover that did not take the folders is not asked to move anything.
    const bool told = mover_->call("setDbLocation", {pf::RemoteValue(newFolder)}).ok() &&
                      mover_->call("setOldDBLocation", {pf::RemoteValue::stringOrNil(oldFolder)}).ok() &&
                      mover_->call("setApplicationPath", {pf::RemoteValue(bundle->bundlePath())}).ok();
    if (!told) {
        fail("IDGM_KL3_ERR_DATABASE_CONVERT");
        return;
    }
    const auto prepared = mover_->call("prepare");
    // A failed call or an answer that is no integer counts as 1, which ends in the general
    // message. Only 0 lets the move go on.
    const std::int64_t code = prepared ? prepared->toInteger().value_or(1) : 1;
    if (code != 0) {
        fail(code == -2 ? "IDGM_KL3_ERR_DATABASE_CONVERT_NOT_ENOUGH_SPACE"
             : code == -1 ? "IDGM_KL3_ERR_DATABASE_CONVERT_CREATE_FOLDER"
                          : "IDGM_KL3_ERR_DATABASE_CONVERT");
        return;
    }
    // Kept so that the cache folder can be put back if the run order fails.
    const pf::Value oldCache = defaults_.objectForKey("TevUDThumbnailCacheDirectory");
    defaults_.setObject_forKey(pf::Value(newFolder), "TevUDThumbnailCacheDirectory");
    defaults_.synchronize();
    // The program quits for the move only when the mover took the order.
    if (auto ran = mover_->call("run"); !ran) {
        std::fprintf(stderr, "catalogue move not started: %s\n", ran.errorMessage().c_str());
        // Put back before fail, whose synchronize then stores both restored settings.
        defaults_.setObject_forKey(oldCache, "TevUDThumbnailCacheDirectory");
        fail("IDGM_KL3_ERR_DATABASE_CONVERT");
        return;
    }
    pf::Application::sharedApplication().terminate(nullptr);
}
