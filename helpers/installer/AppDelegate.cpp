/*
 * Runs the installer tool from launch to termination. Launch records the process's own identity in
 * authRef_, tests the system, gets the helper ready and then publishes a client object under a
 * registered name; a failure in the system test or the helper step queues a quit with code 1. The
 * helper step needs authRef_ set first, and the client reads the same member later through a
 * callback. A failed name registration is logged and the tool keeps running.
 */
#include "helpers/installer/AppDelegate.h"

#include "helpers/installer/ElevonCommands.h"

#include "platform/Bundle.h"
#include "platform/FileManager.h"
#include "platform/MainQueue.h"
#include "platform/RunLoop.h"
#include "platform/SystemInfo.h"
#include "platform/Task.h"

#include <syslog.h>

AppDelegate::AppDelegate(ElevonToolOptions options) : options_(std::move(options)) {}

bool AppDelegate::shouldUseSMJobBless() const
{
    std::string why;
    if (pf::SystemInfo::isSupportedSystem(&why))
        return true;
    syslog(LOG_ERR, "unsupported system: %s", why.c_str());
    return false;
}

// A unit file in one of the folders is not enough: systemctl must also report the unit as enabled.
// With an empty folder list the answer is false and systemctl is not started.
bool AppDelegate::isHelperServiceInstalled(const std::string& label) const
{
    const std::string socketUnit = label + ".socket";
    bool present = false;
    for (const auto& folder : options_.unitFolders)
        present = present || pf::FileManager::defaultManager().fileExistsAtPath(folder + "/" + socketUnit);
    if (!present)
        return false;
    auto enabled = pf::Task::run("/usr/bin/systemctl", {"is-enabled", "--quiet", socketUnit});
    // A systemctl that could not be started or was ended by a signal counts as not enabled,
    // because status is an exit code only after a normal exit.
    return enabled && enabled->reason == pf::Task::TerminationReason::Exit && enabled->status == 0;
}

bool AppDelegate::blessHelperWithLabel_error(const std::string& label, pf::Error* error)
{
    auto fail = [&](pf::Error e) {
        if (error)
            *error = std::move(e);
        return false;
    };
    if (!authRef_)
        return fail(pf::Error{EACCES, "no authorization"});
    // With an explicit socket path nothing is installed and the unit files are not consulted. The
    // version request serves as a probe: its answer is checked for an error, but the version
    // itself is not compared.
    if (!options_.helperSocketPath.empty()) {
        // A helper started by its administrator: it must answer on its socket.
        pf::Dictionary request{{kBASCommandKey, pf::Value(kElevonGetVersionCommand)}};
        pf::Dictionary response;
        const std::int32_t s = BASExecuteRequestInHelperTool(*authRef_, kElevonCommandSet, label, request, &response,
                                                             options_.helperSocketPath, 65);
        // Both checks are needed: s covers the exchange itself, while the response carries the
        // helper's own status.
        if (s != kBASNoErr || BASGetErrorFromResponse(response) != kBASNoErr)
            return fail(pf::Error{ECONNREFUSED, "the helper does not answer at " + options_.helperSocketPath});
        return true;
    }
    if (isHelperServiceInstalled(label))
        return true;
    // Installing a root service needs the administrator: pkexec asks for consent.
    const std::string installer = pf::Bundle::mainBundle()->helpersPath() + "/elevon2-install-helper";
    auto run = pf::Task::run("/usr/bin/pkexec", {installer});
    if (!run)
        return fail(run.error());
    if (run->reason != pf::Task::TerminationReason::Exit || run->status != 0)
        return fail(pf::Error{EACCES, "installing the helper was refused or failed: " + run->standardError});
    // The installer's exit code 0 is not taken as proof, so the unit is looked up again.
    if (!isHelperServiceInstalled(label))
        return fail(pf::Error{ENOENT, "the helper's service is not enabled after its installation"});
    return true;
}

void AppDelegate::applicationDidFinishLaunching()
{
    // This must come before blessHelperWithLabel_error, which fails with EACCES while authRef_ is
    // empty.
    authRef_ = BASAuthorization::current();
    if (!shouldUseSMJobBless()) {
        pf::mainQueue().async([] { pf::RunLoop::quit(1); });
        return;
    }
    pf::Error error;
    if (!blessHelperWithLabel_error(kElevonHelperIdentifier, &error)) {
        syslog(LOG_ERR, "the helper is not available: %s", error.message.c_str());
        pf::mainQueue().async([] { pf::RunLoop::quit(1); });
        return;
    }
    // The callback captures this and reads authRef_ when called, so it sees later changes, and
    // this object must outlive any call the client makes through it.
    auto client = std::make_shared<TevElevonClientImp>([this] { return authRef_; }, options_.helperSocketPath);
    auto connection = std::make_shared<pf::Connection>();
    connection->setRootObject(client->remoteObject());
    setClient(client);
    setConnection(connection);
    if (pf::Status s = connection->registerName(std::string(kElevonToolIdentifier) + ".client"); !s)
        syslog(LOG_ERR, "cannot register %s.client: %s", kElevonToolIdentifier, s.errorMessage().c_str());
}

void AppDelegate::applicationWillTerminate()
{
    setConnection(nullptr);
    setClient(nullptr);
    destroyRights(authRef_);
}

void AppDelegate::destroyRights(std::optional<BASAuthorization>& authRef)
{
    // The reference is refilled with the process's current ids rather than emptied, so it still
    // holds a value afterwards.
    authRef = BASAuthorization::current();
}
