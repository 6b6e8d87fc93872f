// The delegate's software-update check of the launch, the manual update command
// and the installation of a verified update by the installer helper.
#include "app/shell/ZRAppController.h"

#include "app/shell/TevDateDescription.h"
#include "app/shell/ZRAboutWindowController.h"
#include "app/shell/ZRShellBrowseWindow.h"
#include "app/shell/ZRUpdateProgressWindowController.h"
#include "platform/Bundle.h"
#include "platform/DistributedObjects.h"
#include "platform/RunLoop.h"
#include "platform/Workspace.h"
#include "sdk/ui/ZRAlertDialogController.h"
#include "sdk/ui/ZRUtilitiesDialog.h"
#include "sdk/update/ZRNetworkUtilities.h"
#include "sdk/update/ZRUpdate.h"

#include <ctime>

namespace {

constexpr const char* kInstallerHelperName = "Elevon2";
constexpr const char* kInstallerServiceName = "com.tevarne.Elevon2.client";

} // namespace

// Turns the stored choice into seconds: 0 is one day (86400), 1 is seven days (604800) and 2 is
// thirty days (2592000). With nothing stored the week applies. Another index gives no interval,
// which the caller takes as no check once a last date is known.
std::optional<double> ZRAppController::autoUpdateInterval(const pf::Value& stored)
{
    if (stored.isNil())
        return 604800.0;
    const auto index = stored.integerValue();
    switch (index) {
    case 0: return 86400.0;
    case 1: return 604800.0;
    case 2: return 2592000.0;
    default: return std::nullopt;
    }
}

void ZRAppController::doAutoUpdateOnlineServices()
{
    const pf::Value on = defaults_.objectForKey("zrUDOptionAutoUpdateKey");
    // A missing setting counts as on; a stored 0 turns the check off.
    if (!on.isNil() && on.integerValue() == 0)
        return;
    // Without an update address nothing is checked.
    if (!ZRUpdate::isConfigured(defaults_))
        return;
    const std::time_t now = std::time(nullptr);
    ZRNetworkUtilities network;
    // With no readable last date the interval is not consulted and the check goes ahead at once.
    if (auto last = TevParseDateDescription(defaults_.optionalStringForKey("zrUDBrowseLastUpdateDateKey").value_or(""))) {
        const auto interval = autoUpdateInterval(defaults_.objectForKey("zrUDOptionAutoUpdateIntervalKey"));
        // With the weekly interval, a check 6 days ago gives 518400 < 604800 and returns. A last
        // date in the future gives a negative difference and returns as well.
        if (!interval || double(now - *last) < *interval)
            return;
    }
    // Stored before the question is asked, so a refusal or a missing network also counts as this
    // interval's check and the user is not asked again at the next launch.
    defaults_.setObject_forKey(pf::Value(TevDateDescription(now)), "zrUDBrowseLastUpdateDateKey");
    (void)defaults_.synchronize();
    closeSplash();

    ZRUtilitiesDialog question;
    question.loadDialogType(11);
    if (!question.doAlertWithCancel("IDGM_KV2_AUTO_SOFTUPDATE"))
        return;
    auto progress = std::make_shared<ZRUpdateProgressWindowController>();
    if (pf::Window* w = progress->window()) {
        w->center();
        progress->showWindow(nullptr);
    }
    // Runs the event loop for a second so that the progress window can appear before the network
    // work below holds up this thread.
    pf::RunLoop::currentRunLoop().runUntilDate(pf::Date::fromUnix(double(std::time(nullptr)) + 1.0));
    if (network.isNetworkConnected()) {
        // As with the check itself, a missing setting means that the user is asked before an
        // update is installed.
        const pf::Value notifyValue = defaults_.objectForKey("zrUDOptionDispUpdateNotifyKey");
        const bool notify = notifyValue.isNil() || notifyValue.integerValue() != 0;
        ZRUpdate update(defaults_);
        // The manifest names the volume and the package; the helper needs both to find the package
        // inside the image.
        update.setInstaller([this](const std::string& image, const ZRUpdateManifest& m) {
            return installSoftwareUpdate(image, m.volume, m.package);
        });
        bool timeout = false, failed = false;
        if (update.needUpdateSoftware_isTimeout_tryCount_showAlertWhenError(&timeout, &failed, 1, false)) {
            if (notify) {
                ZRAlertDialogController confirm;
                confirm.setCheckBoxTitle("IDGZ_KL3_UPDATE_DO_NOT_ASK");
                bool checked = false;
                const bool yes = confirm.doAlertWithCancelAndCheck_isCheckResult("IDGM_ZR5_NEWSOFT_UPDATE_COMFIRM", &checked);
                // The tick is saved whatever the answer was, so it also holds after a refusal.
                // From then on a found update goes to doUpdateSoftware without this confirmation.
                if (checked) {
                    defaults_.setObject_forKey(pf::Value(std::int64_t(0)), "zrUDOptionDispUpdateNotifyKey");
                    (void)defaults_.synchronize();
                }
                if (yes)
                    update.doUpdateSoftware();
            } else
                update.doUpdateSoftware();
        }
    }
    progress->close();
}

void ZRAppController::doDownloadUpdater(pf::Object* sender)
{
    // Without a browse window the command does nothing; none is created for it.
    if (browseWindow_)
        browseWindow_->doDownloadUpdater(sender);
}

// Starts the helper from the bundle, waits for its service and passes the three names on. The
// answer is the helper's own number, or -1 when the tool is missing, does not start, cannot be
// reached or answers with no integer.
int ZRAppController::installSoftwareUpdate(const std::string& imagePath, const std::string& volumeName,
                                           const std::string& packageName)
{
    // Only the installer this process starts is talked to.
    auto bundle = pf::Bundle::mainBundle();
    const std::string tool = bundle ? bundle->pathForAuxiliaryExecutable(kInstallerHelperName) : std::string();
    if (tool.empty())
        return -1;
    auto started = pf::Workspace::sharedWorkspace().launchApplicationAtPath(tool);
    if (!started)
        return -1;
    pf::Connection::LookUp how;
    // The helper needs time to register its service after the launch: 50 tries with 0.1 s between
    // them give it about five seconds.
    how.tries = 50;
    how.delay = 0.1;
    how.expectedPid = *started;
    auto proxy = pf::Connection::lookUpRootProxy(kInstallerServiceName, how);
    if (!proxy)
        return -1;
    auto answer = (*proxy)->call("silentInstallPackageInDmg_volumeName_packageName",
                                 {pf::RemoteValue(imagePath), pf::RemoteValue(volumeName), pf::RemoteValue(packageName)});
    return answer ? int(answer->toInteger().value_or(-1)) : -1;
}
