// The delegate's commands that start other programs of the maker: the camera
// firmware updater (watched while it runs), the assisted-GPS utility and the
// camera-control program. Each is a desktop entry; its Exec is run as an
// argument vector.
#include "app/shell/ZRAppController.h"

#include "app/shell/ZRShellBrowseWindow.h"
#include "platform/Bundle.h"
#include "platform/FileManager.h"
#include "platform/Timer.h"
#include "platform/Workspace.h"
#include "sdk/catalogue/TevAccessLogDB.h"
#include "sdk/core/ZRInformation.h"
#include "sdk/core/ZRLocalize.h"
#include "sdk/shellparts/TevAppSearch.h"
#include "sdk/shellparts/ZRUtilsShell.h"
#include "sdk/ui/ZRUtilitiesDialog.h"

namespace {

// Starts the companion programs and records the use of two of them in the access log. doFirmUpdate
// launches the updater, hides the device table and installs a repeating timer, whose
// watchFirmUpdaterTimerProc shows the table again once no updater runs. If no entry starts, the
// same command offers the page built by firmwareUpdatePageURL. Camera control is taken from the
// application's own resources and leaves no usage record.
constexpr std::uint32_t logFlagTypeFunction = 2;
constexpr std::uint64_t logFlagFunctionIDFirmUp = 0x10000;
constexpr std::uint64_t logFlagFunctionIDAGPS = 0x20000;
constexpr std::int64_t TevAccessLogDBHistIDFunctionFirmUp = 116;
constexpr std::int64_t TevAccessLogDBHistIDFunctionAGPS = 117;

} // namespace

void ZRAppController::writeUsageRecord(std::uint64_t flag, std::int64_t history)
{
    // The agreement setting is read anew for each record, so a changed answer applies from the
    // next command on. The commit comes last, after both the flag and the history entry were
    // added.
    TevAccessLogDB log(defaults_.boolForKey(TevAccessLogDB::kAgreementDefaultsKey));
    log.addLogDataFlagWithLogType_flag(logFlagTypeFunction, flag);
    log.addHistoryData(history);
    log.commit();
}

std::string ZRAppController::firmwareUpdatePageURL() const
{
    std::string base = defaults_.optionalStringForKey(kFirmwareUpdateSiteKey).value_or("");
    if (base.rfind("https://", 0) != 0 && base.rfind("http://", 0) != 0)
        return {};
    while (!base.empty() && base.back() == '/')
        base.pop_back();
    const std::string scheme = base.substr(0, base.find("://") + 3);
    // A path and a query are appended below, so a base that already holds a question mark, a hash
    // or a space after its scheme is turned down.
    if (base.size() == scheme.size() || base.find_first_of("?# ", scheme.size()) != std::string::npos)
        return {};
    ZRInformation* info = ZRInformation::getInformationObject();
    const std::string country = info ? info->geoIDStringOfCurrentUser() : std::string("0");
    const std::string language = info ? info->getLanguageName() : std::string("ENU");
    // Passing the country through a number drops leading zeros: "081" is sent as 81.
    return base + "/ns/lsCameraFirmwareUpdateDispatcher/index?Ctry=" + std::to_string(std::stol(country)) +
           "&Lang=" + language;
}

void ZRAppController::doFirmUpdate(pf::Object*)
{
    const auto entries = TevAppSearch::searchApplicationNamed(kFirmUpdaterName);
    bool launched = false;
    // The entries are tried in order and the first that starts ends the search, so at most one
    // updater is launched here.
    for (const auto& entry : entries)
        if (TevAppSearch::launchEntry(entry)) {
            launched = true;
            break;
        }
    if (launched) {
        if (browseWindow_)
            browseWindow_->setVisibleOfDeviceTable(false);
        installTimerToWatchFirmUpdater();
    } else {
        ZRUtilitiesDialog dialog;
        dialog.loadDialogType(11);
        dialog.setOKButtonTitle("IDGZ_KL2_CAMERA_UPDATER_DL");
        dialog.setCancelButtonTitle("IDGZ_CANCEL");
        const std::string page = firmwareUpdatePageURL();
        if (page.empty()) {
            // Without a page there is nothing to open: the alert offers Cancel only.
            dialog.setOKButtonTitle("IDGZ_CANCEL");
            dialog.doAlert("IDGM_KL2_MSG_CAMERA_UPDATER_NOT_FOUND");
        } else if (dialog.doAlertWithCancel("IDGM_KL2_MSG_CAMERA_UPDATER_NOT_FOUND"))
            (void)pf::Workspace::sharedWorkspace().openURL(page);
    }
    // Reached on both paths, so the command is recorded even when no updater was found or the
    // dialog was cancelled.
    writeUsageRecord(logFlagFunctionIDFirmUp, TevAccessLogDBHistIDFunctionFirmUp);
}

void ZRAppController::installTimerToWatchFirmUpdater()
{
    // One watch at a time: a second update command while the timer exists keeps the running one.
    if (timerToWatchFirmUpdater_)
        return;
    timerToWatchFirmUpdater_ = pf::Timer::scheduledTimerWithTimeInterval_target_repeats(
        0.5, this, [this](pf::Timer& t) { watchFirmUpdaterTimerProc(&t); }, true);
}

void ZRAppController::watchFirmUpdaterTimerProc(pf::Timer*)
{
    if (ZRUtilsCountOfRunningApplicationWithBundleID(kFirmUpdaterBundleID) != 0)
        return;
    // The firing timer stays alive until this pass ends.
    auto firing = timerToWatchFirmUpdater_;
    if (firing)
        firing->invalidate();
    if (browseWindow_)
        browseWindow_->setVisibleOfDeviceTable(true);
    // The null member is what lets installTimerToWatchFirmUpdater start a new watch at the next
    // update.
    timerToWatchFirmUpdater_ = nullptr;
}

bool ZRAppController::canLaunchAGPSUtility() const { return !TevAppSearch::searchAGPSUtility().empty(); }

void ZRAppController::launchAGPSUtility(pf::Object*)
{
    // Recorded before the search, so a request counts even if no utility is found.
    writeUsageRecord(logFlagFunctionIDAGPS, TevAccessLogDBHistIDFunctionAGPS);
    // The last entry found is the one launched, whereas doFirmUpdate begins with the first.
    const auto found = TevAppSearch::searchAGPSUtility();
    if (found.empty())
        return;
    (void)TevAppSearch::launchEntry(found.back());
}

std::string ZRAppController::cameraControlPath() const
{
    auto bundle = pf::Bundle::mainBundle();
    return bundle ? bundle->pathForResource_ofType("Kaf", "app") : std::string();
}

bool ZRAppController::canLaunchCameraControl() const { return !cameraControlPath().empty(); }

void ZRAppController::launchCameraControl()
{
    // An empty path means there is no camera control; canLaunchCameraControl judges by the same
    // path.
    const std::string kaf = cameraControlPath();
    if (!kaf.empty())
        (void)pf::Workspace::sharedWorkspace().launchApplicationAtPath(kaf);
}
